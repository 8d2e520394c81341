#pragma once
// Annotation labels: up to eight labels on the screens that mark what one
// measured parameter used (crossings, top and base lines, a peak, a jitter
// window). Every parameter owns its eight label records; one process-wide
// record tells which parameter of each kind (measurements, eye parameters,
// TDR/TDT parameters) is annotated and which kind is shown. Positions are
// screen quanta: horizontal 0..4000, vertical 1..1024.
#include <QString>
#include <cstdint>

enum TAnnotView : uint8_t { avLeft, avRight, avDutyLeft, avDutyRight, avVolt, avVoltPer, avEyeLeft, avEyeRight };
enum TKindOfAnnotation : uint8_t { tkaNone, tkaMeasure, tkaNRZ, tkaRZ, tkaPAM4, tkaReflect };
inline constexpr int kAnnotationKinds = 6;
inline constexpr int kAnnLabels = 8;
// A vertical position outside the screen.
inline constexpr int kAnnOutsideY = 349525;

// One label.
struct TAnnLabelParam {
    uint8_t NoAnns = 0;  // annotation layer: 0 none, 1 the source's, 2 the second source's
    bool OnA = false;    // shown
    int Src = 0;         // source whose screen carries the label
    int QuantX = 0;
    int QuantY = 0;
    int QuantX2 = 0;     // end of a horizontal label
    bool SinglePeriod = false;
    QString NewText;
    TAnnotView View = avLeft;
    bool YellowColor = false;
};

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

    // y outside 1..1024 is kept as kAnnOutsideY; both rounded.
    void SetAnnLabelY(int n, double y);
    void SetAnnLabelYX(int n, double y, double x);
    void SetAnnLabelX(int n, double x);
    int GetAnnLabelX(int n) const { return L(n).QuantX; }
    int GetAnnLabelY(int n) const { return L(n).QuantY; }
    void SetAnnLabelX2(int n, double x);
    int GetAnnLabelX2(int n) const { return L(n).QuantX2; }
    void SetAnnLabelSinglePeriod(int n, bool Value) { L(n).SinglePeriod = Value; }
    void SetSinglePeriodOfLabels1To4(bool Value);
    void SetSinglePeriodOfLabels3To4(bool Value);
    void SetAnnLabelText(int n, const QString& text) { L(n).NewText = text; }
    // text, and " (count)" when count > 1.
    void SetAnnLabelCountText(int n, const QString& text, int count);
    void SetAnnLabelOn(int n, bool Value) { L(n).OnA = Value; }
    void SetAllAnnLabelsOn(bool Value);
    void CopyAnnLabelPos(int dst, int src);
    void InitAnnLabel(int n, int Src, bool YellowColor, const QString& text, TAnnotView View);
    void InitAnnLabel2(int n, int Src, bool YellowColor, const QString& text, TAnnotView View);
    void Clear();

    TAnnLabelParam& L(int n);
    const TAnnLabelParam& L(int n) const;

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

// The annotation layers of the screens, installed by the display: shows,
// moves or clears label n (1..8) on layer 1 or 2 of the label's source;
// destroys layers 1 and 2. Nothing is drawn while they are missing.
struct TAnnotationPainter {
    void (*AddMoveOrClearLabel)(int layer, int n, const TAnnLabelParam& label) = nullptr;
    void (*DestroyLayers)() = nullptr;
};
void SetAnnotationPainter(const TAnnotationPainter& painter);
const TAnnotationPainter& AnnotationPainter();

void ShowAnnLabels(const TAnnsAray& Anns);
void ClearAnnotations();
void ShiftAnnotatedParamOnRemove(int index);
void AnnotateMeasParameter(int index);
void RefreshMeasAnnotation();
void UpdateAnnotationsOfActivePage();
void ReannotateMeasAfterLanguageChange();
void AnnotationNoOp();
// The eye annotations of the Eye page, installed by the eye measurement
// (nothing while missing).
void SetEyeAnnotationRefresh(void (*refresh)());
