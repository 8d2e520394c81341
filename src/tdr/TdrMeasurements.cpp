/*
 * Measures reflection peaks, propagation delay and gain on the two input channels and two math
 * waveforms. TdrParamsChanged turns the checked items into TReflectParam objects, held in one list
 * for TDR and one for TDT. UpdateTdrMeasurements runs those of the current mode once per hand-over
 * of each source: MeasureReflectParam finds the window between the margins, and MeasureTdr or
 * MeasureTdt fills the result and places the labels. The state behind TdrMeas also tracks which
 * parameter carries the annotation, by index, so removals have to keep that index in step. The
 * margins share the 0-based source numbering with the lists.
 */
#include "tdr/TdrMeasurements.h"

#include <algorithm>
#include <cmath>

#include "acquisition/HandOver.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "display/DisplayCommands.h"
#include "display/MarkerLayers.h"
#include "display/ScreenContainer.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "tdr/TdrSettings.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformDatabase.h"

namespace {

// The limit holds for the TDR and the TDT list separately.
constexpr int kMaxParams = 4;
// Text keys in the order of the check items; the enums below and the bits of the check groups use
// the same order.
const char* const kTdrItems[2] = {"MinReflect", "MaxReflect"};
const char* const kTdtItems[3] = {"tdtPropDelay", "tdtpGain", "tdtpGainDb"};
enum { kMinReflect = 0, kMaxReflect = 1 };
enum { kPropDelay = 0, kGain = 1, kDbGain = 2 };

// Owns the selected parameters. AnnotatedIndex counts within the list of AnnotatedMode and is -1
// when none is annotated.
struct TMeasState {
    std::vector<std::unique_ptr<TReflectParam>> Lists[2];  // TDR, TDT
    int AnnotatedMode = tdrmTDR;
    int AnnotatedIndex = -1;
    // -1 differs from a real hand-over count, so a source not measured yet is measured at the next
    // update.
    int64_t MeasuredAt[4] = {-1, -1, -1, -1};  // hand-over of the last measurement per source
};

TMeasState& TdrMeas()
{
    static TMeasState s;
    return s;
}

int ListOf(int mode) { return mode == tdrmTDT ? 1 : 0; }

// Sources 0 and 1 are the channels, 2 and 3 the math waveforms derived for them. Source 3 reads
// the second math signal but takes its calibration from channel 1, as 3 % 2 = 1.
int SignalOfSource(int s) { return s < 2 ? s : MathFunctionSignals[s - 2]; }
int ChannelOfSource(int s) { return s % 2; }

int SourceOfHandler(const TAppleHandler* h)
{
    const QString path = UpperAscii(h->Command());
    static const char* const kNames[4] = {"TDR:CH1:", "TDR:CH2:", "TDR:NORMCH1:", "TDR:NORMCH2:"};
    // The names are matched from the start of the path, so "TDR:NORMCH1:" is not taken for
    // "TDR:CH1:". An unknown path counts as Ch1.
    for (int s = 0; s < 4; ++s)
        if (path.startsWith(QLatin1String(kNames[s]))) return s;
    return tsrcCh1;
}

// Null when the source has no such margin; callers check or use a default.
TIntEditApplHandler* Margin(int s, bool right)
{
    return HandlerAt<TIntEditApplHandler>(TdrSourcePath(s, right ? "RightMargins" : "LeftMargins"));
}

TCheckSwApplHandler* Group(int s, int mode)
{
    return HandlerAt<TCheckSwApplHandler>(TdrSourcePath(s, mode == tdrmTDT ? "TdtParams" : "TdrParams"));
}

void SetDisabled(TAppleHandler* h, bool d)
{
    if (h) h->SetDisabled(d);
}

// Label n of a parameter: its text key, view and colour (4 marks a level).
void InitLabel(TReflectParam& p, int n, const char* key, int view, int color)
{
    p.Anns.InitAnnLabel(n, p.FSn, color == 4, GetS(QLatin1String(key)), TAnnotView(view));
}

// The label numbers given here must agree with those placed by MeasureTdr and MeasureTdt. A
// propagation delay has two labels, the others three.
void InitLabels(TReflectParam& p)
{
    p.Anns.Clear();
    InitLabel(p, 1, "an_RefPlane", 1, 2);
    if (p.FTypeOfTdr == tdrmTDR) {
        InitLabel(p, 2, "an_Lvl50Ohm", 0, 4);
        InitLabel(p, 3, p.CheckButtonNumber == kMinReflect ? "anMinusPeak" : "anPlusPeak", 0, 1);
    } else if (p.CheckButtonNumber == kPropDelay) {
        InitLabel(p, 2, "an_Edge", 0, 1);
    } else {
        InitLabel(p, 2, "an_Stimulus", 0, 4);
        InitLabel(p, 3, "an_Gain", 0, 1);
    }
}

// A label at a main time and a shown value of the source's screen.
void PlaceLabel(TReflectParam& p, int n, const TSignalObj& s, double time, double value)
{
    // The value must be in the unit now shown on the screen, since it is converted to a position
    // with the current zoom.
    p.Anns.SetAnnLabelYX(n, s.Get_Y_MarkerOfVoltZoom(value), s.Get_X_QuantumOf_MainTime(time));
}

void AddParam(int mode, int source, int item)
{
    auto& list = TdrMeas().Lists[ListOf(mode)];
    for (const auto& p : list)
        if (p->FTDRSource == source && p->CheckButtonNumber == item) return;
    // Clearing the oldest item runs TdrParamsChanged, which calls RemoveParam and shortens the
    // list. The second size test erases the entry directly if that did not happen, as when the
    // check group is missing.
    if (int(list.size()) >= kMaxParams) {
        // The oldest goes by clearing its item, which removes it here.
        const TReflectParam& first = *list.front();
        if (TCheckSwApplHandler* g = Group(first.FTDRSource, mode)) g->SetValueOfCheckBoxVarFromProgram(first.CheckButtonNumber, false);
        if (int(list.size()) >= kMaxParams) list.erase(list.begin());
    }
    list.push_back(std::make_unique<TReflectParam>(source, item, mode));
    ClearAnnotations();
    TdrMeas().AnnotatedMode = mode;
    // The newest parameter takes over the annotation, replacing what was annotated before.
    TdrMeas().AnnotatedIndex = int(list.size()) - 1;
    AnnotatedParametrs().SetAnnotatedParametr(tkaReflect, TdrMeas().AnnotatedIndex);
    AnnotatedParametrs().SetKindOfAnnotation(tkaReflect);
    InitLabels(*list.back());
}

void RemoveParam(int mode, int source, int item)
{
    auto& list = TdrMeas().Lists[ListOf(mode)];
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->FTDRSource != source || list[i]->CheckButtonNumber != item) continue;
        list.erase(list.begin() + std::ptrdiff_t(i));
        // Later entries move down by one, so an annotated index of 2 becomes 1 when entry 0 goes.
        // Removing the annotated entry itself leaves -1 and clears its labels, unless another kind
        // of annotation is showing.
        if (TdrMeas().AnnotatedMode == mode) {
            if (TdrMeas().AnnotatedIndex == int(i)) {
                TdrMeas().AnnotatedIndex = -1;
                if (AnnotatedParametrs().KindOfAnnotation() == tkaReflect) ClearAnnotations();
            } else if (TdrMeas().AnnotatedIndex > int(i)) {
                --TdrMeas().AnnotatedIndex;
            }
            AnnotatedParametrs().SetAnnotatedParametr(tkaReflect, TdrMeas().AnnotatedIndex);
        }
        return;
    }
}

// The waveform's values in volts, read with its TDR/TDT view suspended.
class TVoltsView {
public:
    // The old state is read in the initializer list, before the body changes it, so the destructor
    // restores what was there and nested views work.
    explicit TVoltsView(TSignalObj& s) : FS(s), FOld(s.TDRTDT_SuppressionVerticalScale())
    {
        s.SetTDRTDT_SuppressionVerticalScale(true);
    }
    ~TVoltsView() { FS.SetTDRTDT_SuppressionVerticalScale(FOld); }
    TVoltsView(const TVoltsView&) = delete;
    TVoltsView& operator=(const TVoltsView&) = delete;

private:
    TSignalObj& FS;
    bool FOld;
};

int QuantumToPoint(const TSignalObj& s, int q, int last)
{
    // Turns a margin's screen position into a point index within the waveform. A position that is
    // not finite becomes 0, and the inner clamp keeps the rounding within int.
    const double p = s.GetPointOfSignal_for_X_Quantum(q);
    if (!std::isfinite(p)) return 0;
    return std::clamp(NearestInt(std::clamp(p, -1e9, 1e9)), 0, std::min(65535, last));
}

// Finds the lowest or highest point in the window and gives it as a percentage of the reference
// step. With a baseline of 0.1 V, a step of 0.25 V and a maximum of 0.15 V the result is 0.05 /
// 0.25 * 100 = 20 %.
void MeasureTdr(TReflectParam& p, TSignalObj& s, int first, int last)
{
    const int c = ChannelOfSource(p.FTDRSource);
    const double B = TdrChannelValue(c, "BaseLineTDR");
    const double A = TdrChannelValue(c, "RefAmplTDR");
    const double T = TdrChannelValue(c, "RefPlane");
    // With inverted polarity the samples and the baseline are both negated, so a maximum keeps its
    // meaning: -0.15 V on a baseline of -0.1 V also gives 20 %.
    const double u = TdrChannelItem(c, "Polar") == 1 ? -1.0 : 1.0;
    const bool wantMax = p.CheckButtonNumber == kMaxReflect;
    int at = -1;
    double best = 0;
    {
        // The inner block ends the volts view before the labels are placed, because those need
        // values in the shown unit.
        TVoltsView volts(s);
        for (int i = first; i <= last; ++i) {
            const double v = s.GetReAbs(i);
            if (IsAbsentPoint(v)) continue;
            const double x = u * v;
            // The first present point is taken whatever its value; after that the comparison is
            // strict, so the earliest of equal peaks wins.
            if (at < 0 || (wantMax ? x > best : x < best)) {
                best = x;
                at = i;
            }
        }
    }
    p.FDimens = QStringLiteral("%");
    // A window without present points, or a reference step of 0, gives no result.
    p.FResultat = at >= 0 && A != 0 ? (best - u * B) / A * 100 : kAbsentPoint;
    const int unit = s.TDRTDT_Vert_Scale();
    // The height of an undisturbed 50-ohm line in the shown unit: 0 in rho, 50 in ohm, otherwise
    // the baseline voltage.
    const double level = unit == tvsRho ? 0.0 : unit == tvsOhm ? 50.0 : B;
    PlaceLabel(p, 1, s, T, level);
    PlaceLabel(p, 2, s, T, level);
    if (at >= 0) PlaceLabel(p, 3, s, s.GetMainTimeOf_PointOfSignal(at), s.GetReAbs(at));
}

// Measures the delay of the steepest edge, or the gain at the highest point in the stimulus's
// direction. The sign f turns a negative step upright for the search.
void MeasureTdt(TReflectParam& p, TSignalObj& s, int first, int last)
{
    const int c = ChannelOfSource(p.FTDRSource);
    const double E = s.TDRTDT_AmplitudeWithPolarity();
    const double Z = s.TDRTDT_Zero();
    const double T = TdrChannelValue(c, "RefPlane");
    const double f = E < 0 ? -1.0 : 1.0;
    TVoltsView volts(s);
    int at = -1;
    double best = 0;
    if (p.CheckButtonNumber == kPropDelay) {
        // The steepest edge: the largest slope of the smoothed derivative.
        const double dt = s.ArgNaTchkMain();
        const int n = s.KolPointsAbs();
        // Central difference per nanosecond. It is absent at the waveform's ends and beside absent
        // points.
        auto slope = [&](int i) -> double {
            if (i <= 0 || i >= n - 1 || dt <= 0) return kAbsentPoint;
            const double a = s.GetReAbs(i - 1), b = s.GetReAbs(i + 1);
            if (IsAbsentPoint(a) || IsAbsentPoint(b)) return kAbsentPoint;
            return (b - a) / (2 * dt) * f * 1e-9;
        };
        for (int i = first; i <= last; ++i) {
            double sum = 0;
            int count = 0;
            // Averages up to five neighbouring slopes so that noise on one sample does not pass
            // for the edge. Absent slopes are left out of the divisor: at point 0 the mean is
            // taken over points 1 and 2.
            for (int k = i - 2; k <= i + 2; ++k) {
                const double d = slope(k);
                if (IsAbsentPoint(d)) continue;
                sum += d;
                ++count;
            }
            if (count == 0) continue;
            const double x = sum / count;
            if (at < 0 || x > best) {
                best = x;
                at = i;
            }
        }
        p.FDimens = QStringLiteral("s");
        // Counted from the reference plane, so an edge ahead of it gives a negative delay.
        p.FResultat = at >= 0 ? s.GetMainTimeOf_PointOfSignal(at) - T : kAbsentPoint;
    } else {
        for (int i = first; i <= last; ++i) {
            const double v = s.GetReAbs(i);
            if (IsAbsentPoint(v)) continue;
            if (at < 0 || f * v > best) {
                best = f * v;
                at = i;
            }
        }
        double gain = kAbsentPoint;
        // Multiplying by f again restores the sample's own sign. With a step of -0.4 V, a zero of
        // 0 and a peak at -0.3 V, best is 0.3 and the gain is -0.3 / -0.4 = 0.75.
        if (at >= 0 && E != 0) gain = (f * best - Z) / E;
        if (p.CheckButtonNumber == kDbGain && !IsAbsentPoint(gain)) {
            p.FResultat = AmplitudeRatioToDB(gain);
            p.FDimens = QStringLiteral("dB");
        } else {
            p.FResultat = gain;
            p.FDimens = QString();
        }
    }
    // The full stimulus is gain 1 on the gain scale, and zero plus step in volts.
    const double stimulus = s.TDRTDT_Vert_Scale() == tvsGane ? 1.0 : Z + E;
    PlaceLabel(p, 1, s, T, stimulus);
    const bool delay = p.CheckButtonNumber == kPropDelay;
    if (!delay) PlaceLabel(p, 2, s, T, stimulus);
    // A delay has no stimulus label, so its edge takes number 2, where a gain uses 3.
    if (at >= 0) PlaceLabel(p, delay ? 2 : 3, s, s.GetMainTimeOf_PointOfSignal(at), s.GetReAbs(at));
}

// The margins of the "TDR:Source" on the screen that shows it.
void DrawTdrMargins()
{
    TScopeCRT* crt = ScopeCRT();
    const int s = TdrItem("TDR:Source");
    const int signal = SignalOfSource(s);
    if (!crt || !IsSignalShownOnScreen(signal)) return;
    auto* l = Margin(s, false);
    auto* r = Margin(s, true);
    // Both margins and the layer must exist, otherwise nothing is drawn.
    if (T_TDR_MarginsLayer* layer = crt->GetTDR_MarginsLayer(signal); layer && l && r)
        layer->PaintTDR_Margins(l->GetValueForProgram(), r->GetValueForProgram());
}

} // namespace

// ---- the parameter -------------------------------------------------------------------------

TReflectParam::TReflectParam(int source, int item, int mode)
    : FTypeOfTdr(mode), FResultat(kAbsentPoint), FSn(SignalOfSource(source)), FTDRSource(source), CheckButtonNumber(item)
{
    FStat.SetMode(smPermanent, 8);
    FStat.NewStat();
}

QString TReflectParam::DisplayName() const
{
    // The item number indexes the key table, so it is checked first; an unknown mode or item gives
    // an empty name.
    if (FTypeOfTdr == tdrmTDR && CheckButtonNumber >= 0 && CheckButtonNumber < 2) return GetS(QLatin1String(kTdrItems[CheckButtonNumber]));
    if (FTypeOfTdr == tdrmTDT && CheckButtonNumber >= 0 && CheckButtonNumber < 3) return GetS(QLatin1String(kTdtItems[CheckButtonNumber]));
    return QString();
}

// ---- queries --------------------------------------------------------------------------------

const std::vector<std::unique_ptr<TReflectParam>>& TdrParamList(int mode) { return TdrMeas().Lists[ListOf(mode)]; }
int TdrAnnotatedMode() { return TdrMeas().AnnotatedMode; }
int TdrAnnotatedIndex() { return TdrMeas().AnnotatedIndex; }

bool IsTdrMeasurementActive()
{
    // Without a step generator no measurement runs, whatever the settings hold.
    return HasStepGenerator() && GetTdrModeValue() != tdrmOff && TdrOn("TDR:Measure");
}

void ResetReflectParamStatistics()
{
    for (auto& list : TdrMeas().Lists)
        for (auto& p : list) p->FStat.NewStat();
}

void ClearTdrMeasurements()
{
    for (auto& list : TdrMeas().Lists) list.clear();
    // Resets the hand-over counts too, so parameters added later are measured even without new
    // data. Clearing destroys the parameters, and pointers taken from the lists become invalid.
    TdrMeas() = TMeasState();
}

void UpdateTdrSourceItems()
{
    auto* source = HandlerAt<TRadioSwApplHandler>(QStringLiteral("TDR:Source"));
    if (!source) return;
    // One bit per source whose waveform has no layer on the screen.
    uint64_t off = 0;
    for (int s = 0; s < 4; ++s)
        if (!LayersOfSignals().GetLayerOfSignal(SignalOfSource(s))) off |= uint64_t(1) << s;
    // With none of the four shown, nothing is blocked and the selection stays.
    if (off == 15) off = 0;
    const int selected = source->GetValueForProgram();
    // The selected source has gone. The buttons are freed before the selection moves, and the new
    // mask is applied afterwards. With Ch1 hidden and selected the mask is 1, bit 1 is clear, and
    // Ch2 is chosen.
    if (off & (uint64_t(1) << selected)) {
        source->SetDisableBtns(0);
        source->ChangeValueFromProgram((off & 2) == 0 ? tsrcCh2 : tsrcCh1);
    }
    source->SetDisableBtns(off);
}

// ---- measuring -------------------------------------------------------------------------------

void MeasureReflectParam(TReflectParam& p)
{
    const int c = ChannelOfSource(p.FTDRSource);
    TTdrChannelFlags& flags = TdrChannelFlags(c);
    if (!flags.WizardConfirmed && !flags.CalWarningShown) {
        // Set before the dialog opens, so a measurement started while it is on display does not
        // show it again. This call ends without a result; later ones measure even if the wizard is
        // still unconfirmed.
        flags.CalWarningShown = true;
        const QString word = p.FTypeOfTdr == tdrmTDT ? QStringLiteral("TDT") : QStringLiteral("TDR");
        platform::Dialogs().MessageDlg(FillPercentS(GetS(QStringLiteral("CalCorBeforeMeas")), {word, word, c + 1}),
                                       platform::TMsgDlgType::mtInformation, platform::mbOK);
        return;
    }
    TSignalObj& s = SignalObj(p.FSn);
    const int last = s.KolPointsAbs() - 1;
    double result = kAbsentPoint;
    if (last >= 0) {
        auto* l = Margin(p.FTDRSource, false);
        auto* r = Margin(p.FTDRSource, true);
        // A missing margin falls back to position 0 or 4000.
        int first = QuantumToPoint(s, l ? l->GetValueForProgram() : 0, last);
        int end = QuantumToPoint(s, r ? r->GetValueForProgram() : 4000, last);
        // The searches run upwards from first, so an inverted pair would find nothing.
        if (first > end) std::swap(first, end);
        if (p.FTypeOfTdr == tdrmTDT) MeasureTdt(p, s, first, end);
        else MeasureTdr(p, s, first, end);
        result = p.FResultat;
    }
    if (!std::isfinite(result)) result = kAbsentPoint;
    // Compares addresses, because two parameters can share the same mode and only the one in the
    // annotated slot may change the labels.
    const bool annotated = TdrMeas().AnnotatedMode == p.FTypeOfTdr && TdrMeas().AnnotatedIndex >= 0 &&
                           TdrMeas().AnnotatedIndex < int(TdrMeas().Lists[ListOf(p.FTypeOfTdr)].size()) &&
                           TdrMeas().Lists[ListOf(p.FTypeOfTdr)][size_t(TdrMeas().AnnotatedIndex)].get() == &p;
    if (annotated) {
        // Labels disappear when there is no result, so they do not mark an outdated point.
        p.Anns.SetAllAnnLabelsOn(!IsAbsentPoint(result));
        AnnotatedParametrs().SetKindOfAnnotation(tkaReflect);
        ShowAnnLabels(p.Anns);
    }
    if (IsAbsentPoint(result)) p.FDimens.clear();
    p.FResultat = result;
    // Absent results stay out of the statistics, where they would distort the mean.
    if (result > kAbsentPoint) p.FStat.AddItem(result, 1);
}

void UpdateTdrMeasurements()
{
    if (!IsTdrMeasurementActive()) return;
    const int mode = GetTdrModeValue();
    const int64_t now = AcqHandOverCount();
    const TFlagOfScalesChange& scales = FlagOfScalesChange();
    for (int src = 0; src < 4; ++src) {
        const int signal = SignalOfSource(src);
        // The hand-over count makes repeated updates cheap: a source already measured on the
        // current data is skipped.
        if (!SignalSources().GetEnablity(signal) || TdrMeas().MeasuredAt[src] == now) continue;
        // The margins are kept as screen positions but shown as times, so a changed scale alters
        // their text though not their value.
        if (scales.GetSignalScaleChangedSinceHandOver(signal))
            for (bool right : {false, true})
                if (auto* m = Margin(src, right)) m->UpdateAllSwitchers();
        // A copy: a measurement may show a message, during which the lists stay put.
        std::vector<TReflectParam*> params;
        for (auto& p : TdrMeas().Lists[ListOf(mode)])
            if (p->FTDRSource == src) params.push_back(p.get());
        for (TReflectParam* p : params) MeasureReflectParam(*p);
        TdrMeas().MeasuredAt[src] = now;
    }
    if (TdrOn("TDR:ViewMargins")) DrawTdrMargins();
}

// ---- after-change actions ---------------------------------------------------------------

void TdrMeasureChanged(TAppleHandler*)
{
    const bool on = TdrOn("TDR:Measure");
    // Annotations of another kind belong to other measurements and are left alone.
    if (AnnotatedParametrs().KindOfAnnotation() == tkaReflect) ClearAnnotations();
    SetDisabled(HandlerAt(QStringLiteral("TDR:Source")), !on);
    SetDisabled(HandlerAt(QStringLiteral("TDR:ViewMargins")), !on);
    for (int s = 0; s < 4; ++s) {
        for (const char* suffix : {"TdrParams", "TdtParams", "LeftMargins", "RightMargins"})
            SetDisabled(HandlerAt(TdrSourcePath(s, suffix)), !on);
    }
    // Switching in either direction starts the statistics afresh.
    ResetReflectParamStatistics();
}

void TdrParamsChanged(TAppleHandler* h)
{
    auto* g = static_cast<TCheckSwApplHandler*>(h);
    const int source = SourceOfHandler(h);
    const int mode = UpperAscii(h->Command()).endsWith(QLatin1String("TDTPARAMS")) ? tdrmTDT : tdrmTDR;
    const int items = mode == tdrmTDT ? 3 : 2;
    // Compares each item's bit with the list and adds or removes the difference, so a repeated
    // call without a change does nothing.
    for (int i = 0; i < items; ++i) {
        // Read anew: making room may clear an item of this very group.
        const bool set = (g->GetValueForProgram() & ItemBit(i)) != 0;
        bool present = false;
        for (const auto& p : TdrMeas().Lists[ListOf(mode)])
            present = present || (p->FTDRSource == source && p->CheckButtonNumber == i);
        if (set && !present) AddParam(mode, source, i);
        else if (!set && present) RemoveParam(mode, source, i);
    }
}

void TdrMarginChanged(TAppleHandler* h)
{
    const int s = SourceOfHandler(h);
    auto* l = Margin(s, false);
    auto* r = Margin(s, true);
    if (!l || !r) return;
    const bool right = h == r;
    // The moved margin pushes the other ahead of it, and equal positions count as crossing: left
    // set to 1500 with right at 1500 moves right to 1501. The pushed margin then finds the order
    // correct, so the exchange stops.
    if (!right && l->GetValueForProgram() >= r->GetValueForProgram())
        r->ChangeValueFromProgram(l->GetValueForProgram() + 1);
    else if (right && r->GetValueForProgram() <= l->GetValueForProgram())
        l->ChangeValueFromProgram(r->GetValueForProgram() - 1);
}

void TdrViewMarginsChanged(TAppleHandler*)
{
    // Switching on needs no action here, since UpdateTdrMeasurements draws the margins at its next
    // run.
    if (TdrOn("TDR:ViewMargins")) return;
    if (TScopeCRT* crt = ScopeCRT()) crt->DestroyMarkerLayer(1);
}

void MoveTdrMargin(int line, int q)
{
    const int s = TdrItem("TDR:Source");
    if (auto* m = Margin(s, line == 1)) {
        TAppleHandler::TCauseScope cause(m, wcvFromSwitcherA);
        m->ChangeValueFromProgram(q);
    }
}

QString TdrMarginToText(double quantum, TAppleHandler* h)
{
    const TSignalObj& s = SignalObj(SignalOfSource(SourceOfHandler(h)));
    // The text is a time on the source's own auxiliary scale, so one position reads differently
    // after a change of that scale.
    return FormatValueWithEngPrefix(ammBoth, 5, false, s.GetAuxTimeOf_X_Quantum(quantum)) + s.Dimens_X_Auxiliary();
}

void TdrMarginFromText(double& value, TAppleHandler* h)
{
    const TSignalObj& s = SignalObj(SignalOfSource(SourceOfHandler(h)));
    const double q = s.Get_X_QuantumOf_AuxTime(value);
    // The inverse of TdrMarginToText, rounded to a whole position. If the time has no finite
    // position, value is left as it was entered.
    if (std::isfinite(q)) value = std::nearbyint(q);
}
