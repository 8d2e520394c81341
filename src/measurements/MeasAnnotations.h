#pragma once
// Annotation labels: up to eight labels on the screens that mark what one
// measured parameter used (crossings, top and base lines, a peak, a jitter
// window). Every parameter owns its eight label records; one process-wide
// record tells which parameter of each kind (measurements, eye parameters,
// TDR/TDT parameters) is annotated and which kind is shown. Positions are
// screen quanta: horizontal 0..4000, vertical 1..1024.
#include <QString>
#include <cstdint>

#include "display/AnnotationLabel.h"

// The label record and its views are the display's (display/AnnotationLabel.h):
// TAnnLabelParam, TAnnotView, kAnnNoPlace.
enum TKindOfAnnotation : uint8_t { tkaNone, tkaMeasure, tkaNRZ, tkaRZ, tkaPAM4, tkaReflect };
inline constexpr int kAnnotationKinds = 6;
inline constexpr int kAnnLabels = 8;

// The eight labels of a parameter; the accessors number them 1..8, the
// index operator 0..7.
class TAnnsAray {
public:
    TAnnLabelParam& operator[](int i) { return FL[Check0(i)]; }
    const TAnnLabelParam& operator[](int i) const { return FL[Check0(i)]; }
    TAnnLabelParam* begin() { return FL; }
    TAnnLabelParam* end() { return FL + kAnnLabels; }
    const TAnnLabelParam* begin() const { return FL; }
    const TAnnLabelParam* end() const { return FL + kAnnLabels; }

    // y outside 1..1024 is kept as kAnnNoPlace; both rounded.
    void SetAnnLabelY(int n, double y);
    void SetAnnLabelYX(int n, double y, double x);
    void SetAnnLabelX(int n, double x);
    int GetAnnLabelX(int n) const { return Label(n).QuantX; }
    int GetAnnLabelY(int n) const { return Label(n).QuantY; }
    void SetAnnLabelX2(int n, double x);
    int GetAnnLabelX2(int n) const { return Label(n).QuantX2; }
    void SetAnnLabelSinglePeriod(int n, bool Value) { Label(n).SinglePeriod = Value; }
    void SetSinglePeriodOfLabels1To4(bool Value);
    void SetSinglePeriodOfLabels3To4(bool Value);
    void SetAnnLabelText(int n, const QString& text) { Label(n).NewText = text; }
    // text, and " (count)" when count > 1.
    void SetAnnLabelCountText(int n, const QString& text, int count);
    void SetAnnLabelOn(int n, bool Value) { Label(n).OnA = Value; }
    void SetAllAnnLabelsOn(bool Value);
    void CopyAnnLabelPos(int dst, int src);
    void InitAnnLabel(int n, int Src, bool YellowColor, const QString& text, TAnnotView View);
    void InitAnnLabel2(int n, int Src, bool YellowColor, const QString& text, TAnnotView View);
    void Clear();

    TAnnLabelParam& Label(int n);
    const TAnnLabelParam& Label(int n) const;

private:
    static int Check0(int i);
    TAnnLabelParam FL[kAnnLabels];
};

// Which parameter of each kind is annotated, and which kind is shown.
class TAnnotatedParametrs {
public:
    TAnnotatedParametrs();
    int GetAnnotatedParametr(TKindOfAnnotation aKindOfAnnot) const { return FAnnotatedParams[aKindOfAnnot]; }
    // Kind tkaNone raises "Assertion failure".
    void SetAnnotatedParametr(TKindOfAnnotation aKindOfAnnot, int Value);
    TKindOfAnnotation KindOfAnnotation() const { return FKindOfAnnotation; }
    void SetKindOfAnnotation(TKindOfAnnotation Value) { FKindOfAnnotation = Value; }

private:
    int FAnnotatedParams[kAnnotationKinds];
    TKindOfAnnotation FKindOfAnnotation = tkaNone;
};

TAnnotatedParametrs& AnnotatedParametrs();
void InitAnnotations();
void FinalizeAnnotations();

void ShowAnnLabels(const TAnnsAray& Anns);
void ClearAnnotations();
void ShiftAnnotatedParamOnRemove(int index);
void AnnotateMeasParameter(int index);
void RefreshMeasAnnotation();
void UpdateAnnotationsOfActivePage();
// The refresh pass's step: the update above in a full pass (stopped), and
// in any pass after the page in front changed.
void AnnotationsRefreshStep();
void ReannotateMeasAfterLanguageChange();
void AnnotationNoOp();
// The eye annotations of the Eye page, installed by the eye measurement
// (nothing while missing).
void SetEyeAnnotationRefresh(void (*refresh)());
