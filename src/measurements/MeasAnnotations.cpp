/*
 * Manages the labels that mark on the screens which points a measured parameter used.
 * AnnotateMeasParameter chooses a list entry and writes texts, colours and views into that entry's
 * own label records; the measuring code fills in the positions. RefreshMeasAnnotation then
 * switches the records on or off by the result and passes them to the annotation layers through
 * ShowAnnLabels. The index annotated for each kind and the kind now shown live in gAnnotated,
 * while gLabelledPage remembers which page was drawn last. ClearAnnotations resets the shown kind
 * but keeps the indices, so a page brought back can show its labels again.
 */
#include "measurements/MeasAnnotations.h"

#include <cmath>

#include "acquisition/HandOver.h"
#include "display/AnnotationLayer.h"
#include "display/ScreenContainer.h"
#include "common/Rounding.h"
#include "framework/Hooks.h"
#include "framework/PageControl.h"
#include "measurements/MeasParamTable.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasSettings.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "waveforms/BaseTypes.h"

namespace {

TAnnotatedParametrs gAnnotated;
// Null until the eye measurement installs it; until then the Eye page counts as a page without
// labels.
void (*gEyeRefresh)() = nullptr;
KESTRA_SLOT_VIEW(gEyeRefreshView, "MeasAnnotations.EyeRefresh", gEyeRefresh);

QString MessageText(const char* key) { return GetS(QLatin1String(key)); }

// The fundamental's mark of a spectrum: the name of a frequency, the same in
// every language, with no entry in the message table.
QString FundamentalMark() { return QStringLiteral("F1"); }

} // namespace

// ============================================================================
// TAnnsAray
// ============================================================================

int TAnnsAray::Check0(int i)
{
    // The index is zero-based but the message counts from 1: Label(9) arrives here as 8 and is
    // reported as label 9.
    if (i < 0 || i >= kAnnLabels) throw ERangeError(QStringLiteral("Annotation label %1 out of range").arg(i + 1));
    return i;
}

TAnnLabelParam& TAnnsAray::Label(int n) { return FL[Check0(n - 1)]; }
const TAnnLabelParam& TAnnsAray::Label(int n) const { return FL[Check0(n - 1)]; }

void TAnnsAray::SetAnnLabelY(int n, double y)
{
    // Rounding comes before the range test, so 1024.4 is kept as 1024, while 1024.6 becomes 1025
    // and loses its place.
    const int q = NearestIntClamped(y);
    Label(n).QuantY = (q < 1 || q > 1024) ? kAnnNoPlace : q;
}

void TAnnsAray::SetAnnLabelYX(int n, double y, double x)
{
    SetAnnLabelY(n, y);
    SetAnnLabelX(n, x);
}

// Unlike y, a horizontal position is stored without a range test.
void TAnnsAray::SetAnnLabelX(int n, double x) { Label(n).QuantX = NearestIntClamped(x); }
void TAnnsAray::SetAnnLabelX2(int n, double x) { Label(n).QuantX2 = NearestIntClamped(x); }

void TAnnsAray::SetSinglePeriodOfLabels1To4(bool Value)
{
    for (int n = 1; n <= 4; ++n) Label(n).SinglePeriod = Value;
}

void TAnnsAray::SetSinglePeriodOfLabels3To4(bool Value)
{
    for (int n = 3; n <= 4; ++n) Label(n).SinglePeriod = Value;
}

void TAnnsAray::SetAnnLabelCountText(int n, const QString& text, int count)
{
    // A count of 3 turns "Max" into "Max (3)"; a count of 1 or less leaves the text alone.
    Label(n).NewText = count > 1 ? text + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')') : text;
}

void TAnnsAray::SetAllAnnLabelsOn(bool Value)
{
    for (TAnnLabelParam& l : FL) l.OnA = Value;
}

void TAnnsAray::CopyAnnLabelPos(int dst, int src)
{
    // Only the place is copied: text, view, source and on state of the target stay its own.
    Label(dst).QuantX = Label(src).QuantX;
    Label(dst).QuantY = Label(src).QuantY;
    Label(dst).QuantX2 = Label(src).QuantX2;
}

void TAnnsAray::InitAnnLabel(int n, int Src, bool YellowColor, const QString& text, TAnnotView View)
{
    TAnnLabelParam& l = Label(n);
    // NoAnns selects the annotation layer in ShowAnnLabels. Positions and SinglePeriod are not
    // touched here, so a record set up anew keeps the ones it had.
    l.NoAnns = 1;
    l.OnA = true;
    l.Src = Src;
    l.YellowColor = YellowColor;
    l.NewText = text;
    l.View = View;
}

void TAnnsAray::InitAnnLabel2(int n, int Src, bool YellowColor, const QString& text, TAnnotView View)
{
    InitAnnLabel(n, Src, YellowColor, text, View);
    // Must follow InitAnnLabel, which sets NoAnns to 1. Layer 2 carries the labels of the second
    // source in delay, phase and gain parameters.
    Label(n).NoAnns = 2;
}

void TAnnsAray::Clear()
{
    for (TAnnLabelParam& l : FL) l = TAnnLabelParam();
}

// ============================================================================
// TAnnotatedParametrs
// ============================================================================

TAnnotatedParametrs::TAnnotatedParametrs()
{
    // -1 stands for "no parameter of this kind is annotated".
    for (int& p : FAnnotatedParams) p = -1;
}

void TAnnotatedParametrs::SetAnnotatedParametr(TKindOfAnnotation aKindOfAnnot, int Value)
{
    // The array has a slot for tkaNone too; as it cannot be set, asking for it gives -1.
    KASSERT(aKindOfAnnot != tkaNone && aKindOfAnnot < kAnnotationKinds, QStringLiteral("Assertion failure"));
    FAnnotatedParams[aKindOfAnnot] = Value;
}

TAnnotatedParametrs& AnnotatedParametrs() { return gAnnotated; }
void InitAnnotations() { gAnnotated = TAnnotatedParametrs(); }
void FinalizeAnnotations() { gAnnotated = TAnnotatedParametrs(); }

void SetEyeAnnotationRefresh(void (*refresh)()) { gEyeRefresh = refresh; }

// ============================================================================
// Unit operations
// ============================================================================

void ShowAnnLabels(const TAnnsAray& Anns)
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    for (int n = 1; n <= kAnnLabels; ++n) {
        const TAnnLabelParam& l = Anns.Label(n);
        // A record with another NoAnns belongs to no layer and is passed over.
        if (l.NoAnns != 1 && l.NoAnns != 2) continue;
        // Labels that are off are handed over as well, because the layer gets the whole record and
        // with it the OnA state.
        if (TAnnotationLayer* layer = crt->GetAnnotationLayer(l.NoAnns, l.Src)) layer->AddMoveOrClearLabel(n, l);
    }
}

void ClearAnnotations()
{
    if (TScopeCRT* crt = ScopeCRT()) {
        crt->DestroyAnnotationLayer(1);
        crt->DestroyAnnotationLayer(2);
    }
    // The annotated index is left in place on purpose of reuse: RefreshMeasAnnotation reads it to
    // bring the labels back.
    gAnnotated.SetKindOfAnnotation(tkaNone);
}

void ShiftAnnotatedParamOnRemove(int index)
{
    // Keeps the index on the same entry while the list shrinks. With entry 4 annotated, removing 2
    // moves the index to 3, removing 6 changes nothing, and removing 4 sets -1 and clears the
    // labels. Only the kind now shown is adjusted.
    const TKindOfAnnotation k = gAnnotated.KindOfAnnotation();
    if (k == tkaNone || index < 0) return;
    const int annotated = gAnnotated.GetAnnotatedParametr(k);
    if (annotated < index) return;
    if (annotated == index) {
        gAnnotated.SetAnnotatedParametr(k, -1);
        ClearAnnotations();
    } else {
        gAnnotated.SetAnnotatedParametr(k, annotated - 1);
    }
}

void AnnotateMeasParameter(int index)
{
    // An entry that is already shown keeps its records, and with them the positions placed so far.
    if (gAnnotated.GetAnnotatedParametr(tkaMeasure) == index && gAnnotated.KindOfAnnotation() == tkaMeasure) return;
    TMeasList& l = MeasList();
    if (index < 0 || index >= l.Count()) return;
    // Has to come before the kind is set, since clearing puts the kind back to tkaNone.
    ClearAnnotations();
    gAnnotated.SetAnnotatedParametr(tkaMeasure, index);
    gAnnotated.SetKindOfAnnotation(tkaMeasure);
    TParameterOfMeas* p = l.GetParams(index);
    TAnnsAray& a = p->Anns;
    const int s = p->FIstoch, s2 = p->FIstoch2;
    const TMeasParamDef& d = MeasParamDef(p->FParamsGroup, p->FParamsNumber);
    const QString plus = QStringLiteral(" + "), minus = QStringLiteral(" - ");
    const auto crossings = [&] {
        a.InitAnnLabel(1, s, false, MessageText("an_L_Cross"), avLeft);
        a.InitAnnLabel(2, s, false, MessageText("an_R_Cross"), avRight);
    };
    const auto topBase = [&] {
        a.InitAnnLabel(1, s, false, MessageText("an_Top"), avVolt);
        a.InitAnnLabel(2, s, false, MessageText("an_Base"), avVolt);
    };
    switch (d.Ann) {
    case makNone: break;
    case makCrossings: crossings(); break;
    case makPosDuty:
    // The two crossings use labels 1 and 2, so the yellow width labels take 3 and 4; both carry
    // the same text and differ in their view.
    case makNegDuty: {
        crossings();
        const QString w = MessageText("anWidth") + (d.Ann == makPosDuty ? plus : minus);
        a.InitAnnLabel(3, s, true, w, avDutyLeft);
        a.InitAnnLabel(4, s, true, w, avDutyRight);
        break;
    }
    case makPosCross:
    case makNegCross: a.InitAnnLabel(1, s, false, MessageText("an_Cross") + (d.Ann == makPosCross ? plus : minus), avLeft); break;
    case makPosPeak:
    case makNegPeak: a.InitAnnLabel(1, s, false, MessageText("an_Peak") + (d.Ann == makPosPeak ? plus : minus), avLeft); break;
    case makJitter:
        a.InitAnnLabel(1, s, false, MessageText("an_L"), avEyeLeft);
        a.InitAnnLabel(2, s, false, MessageText("an_R"), avEyeRight);
        break;
    case makLevel: a.InitAnnLabel(1, s, false, MessageText(d.AnnLabel), avVolt); break;
    case makCycleLevel: a.InitAnnLabel(1, s, false, MessageText(d.AnnLabel), avVoltPer); break;
    case makMaxMin:
        a.InitAnnLabel(1, s, false, MessageText("Max"), avVolt);
        a.InitAnnLabel(2, s, false, MessageText("Min"), avVolt);
        break;
    case makTopBase: topBase(); break;
    case makPosOvershoot:
    case makNegOvershoot:
        topBase();
        a.InitAnnLabel(3, s, false, MessageText("an_Peak") + (d.Ann == makPosOvershoot ? plus : minus), avLeft);
        break;
    case makDelay:
    case makPhase:
        a.InitAnnLabel(1, s, false, MessageText("an_L_Cross"), avLeft);
        // The right crossing lies on the second source, hence the second layer and s2.
        a.InitAnnLabel2(2, s2, false, MessageText("an_R_Cross"), avRight);
        if (d.Ann == makPhase) a.InitAnnLabel(3, s, false, MessageText("an_Cross2"), avLeft);
        break;
    case makGain:
        a.InitAnnLabel(1, s, false, MessageText("an_Top1"), avVolt);
        a.InitAnnLabel(2, s, false, MessageText("an_Base1"), avVolt);
        a.InitAnnLabel2(3, s2, false, MessageText("an_Top2"), avVolt);
        a.InitAnnLabel2(4, s2, false, MessageText("an_Base2"), avVolt);
        break;
    case makSpectrumPeak:
    case makSpectrumPeaks:
    case makFundamental:
        // The fundamental keeps number 3 even when it is the sole label, because 1 and 2 are
        // reserved for the left and right peak.
        a.InitAnnLabel(3, s, true, FundamentalMark(), avLeft);
        if (d.Ann != makFundamental) a.InitAnnLabel(1, s, false, MessageText("anPeakL_Ques"), avRight);
        if (d.Ann == makSpectrumPeaks) a.InitAnnLabel(2, s, false, MessageText("anPeakR_Ques"), avRight);
        break;
    }
}

void RefreshMeasAnnotation()
{
    // Set before the index is checked, as a page change may have reset the kind. ClearAnnotations
    // takes it back when the index no longer names an entry.
    gAnnotated.SetKindOfAnnotation(tkaMeasure);
    const int index = gAnnotated.GetAnnotatedParametr(tkaMeasure);
    TMeasList& l = MeasList();
    if (index < 0 || index >= l.Count()) {
        ClearAnnotations();
        return;
    }
    TParameterOfMeas* p = l.GetParams(index);
    // An absent result switches off all eight labels, so that none stays at the points of an
    // earlier measurement.
    p->Anns.SetAllAnnLabelsOn(p->FResultat > kAbsentPoint);
    ShowAnnLabels(p->Anns);
}

namespace {

// The page whose labels the last update drew: Measure, Eye, or none.
TMeasAreaPages gLabelledPage = mrtNone;

TMeasAreaPages LabelledPageNow()
{
    // The Measure page is asked first and wins if both pages are visible, in the same order as in
    // UpdateAnnotationsOfActivePage.
    if (IsMeasAreaPageMarkerVisible(mrtMeas)) return mrtMeas;
    if (IsMeasAreaPageMarkerVisible(mrtEye) && gEyeRefresh) return mrtEye;
    return mrtNone;
}

} // namespace

void UpdateAnnotationsOfActivePage()
{
    // The page brought to the front draws only the labels its parameter
    // has; labels of the other page's parameter (an eye's "0 Open") must
    // not stay beside them, nor outlive that page's measurement.
    const TKindOfAnnotation k = gAnnotated.KindOfAnnotation();
    // Noted before drawing, so that AnnotationsRefreshStep sees no page change until another page
    // comes to the front.
    gLabelledPage = LabelledPageNow();
    if (IsMeasAreaPageMarkerVisible(mrtMeas)) {
        if (k != tkaMeasure && k != tkaNone) ClearAnnotations();
        RefreshMeasAnnotation();
    } else if (IsMeasAreaPageMarkerVisible(mrtEye) && gEyeRefresh) {
        if (k != tkaNRZ && k != tkaRZ && k != tkaPAM4 && k != tkaNone) ClearAnnotations();
        gEyeRefresh();
    } else {
        ClearAnnotations();
    }
}

void AnnotationsRefreshStep()
{
    // While acquiring, the measurements draw their labels each time they
    // measure; a pass then only follows a change of the page in front.
    if (RefreshPassIsFull() || LabelledPageNow() != gLabelledPage) UpdateAnnotationsOfActivePage();
}

void ReannotateMeasAfterLanguageChange()
{
    if (IsMeasOff()) return;
    const int index = gAnnotated.GetAnnotatedParametr(tkaMeasure);
    if (index < 0) return;
    // The label texts were fetched when the entry was annotated, so a new language needs them
    // written again. ShiftAnnotatedParamOnRemove works on the shown kind, which therefore has to
    // be tkaMeasure here.
    gAnnotated.SetKindOfAnnotation(tkaMeasure);
    // Nothing leaves the list. "Removing" the entry sets its index to -1, without which
    // AnnotateMeasParameter would return early and keep the old texts.
    ShiftAnnotatedParamOnRemove(index);
    AnnotateMeasParameter(index);
}

void AnnotationNoOp() {}
