/*
 * Runs the histogram of a signal or of the waveform database: its settings in the command tree,
 * the counting object, the bars and window frame on the screen, and the result texts.
 * RegisterHistHandlers has to run first, because the rest finds the settings by their paths. The
 * axis setting creates and frees the TFullHist through CreateOrFreeHist. New data comes in through
 * HistHandOverStep, which calls UpdateHistogram(true); changed settings mostly call
 * UpdateHistogram(false), which repaints without counting. THistState is shared by all these
 * steps.
 */
#include "measurements/HistFunction.h"

#include <algorithm>
#include <memory>

#include "acquisition/HandOver.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/OtherHandlers.h"
#include "display/ScreenContainer.h"
#include "display/AnnotationLayer.h"
#include "framework/PageControl.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "framework/UndoBuffer.h"
#include "framework/WindowServices.h"
#include "framework/LanguageStrings.h"
#include "measurements/MeasCommands.h"
#include "measurements/MeasSettings.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformDatabase.h"

// While true, WindowEdgeAfter treats an edge change made by the program as one made by the user.
// It works once: the first edge change clears it.
bool HistWindowDragged = false;
// Called at the end of RegisterHistHandlers, when the Hist settings already exist.
THook<void()> RegisterHistSideMenuPageHook{"RegisterHistSideMenuPage"};

namespace {

// The values are the item positions in the lists registered for Hist:RunUntil and Hist:Limits, so
// the order there and here must agree.
enum THistRunUntil { hruStopSingle = 0, hruWfms = 1, hruSamples = 2 };
enum THistLimits { hlPaired = 0, hlIndepend = 1 };

// Width and Height are indexed by the axis kind, 1 vertical and 2 horizontal.
struct THistState {
    // Exists only while an axis is chosen; the other functions take null to mean that the
    // histogram is off.
    std::unique_ptr<TFullHist> Hist;
    // The window size that a paired move keeps. The start values follow from kDefaultWindow: 3000
    // - 1000 = 2000 wide, and 1023 - 1 = 1022 or 520 - 504 = 16 high.
    int Width[3] = {0, 2000, 2000};
    int Height[3] = {0, 1022, 16};
    // Filled by WriteHistResults and read by the remote query, so the texts are kept even when no
    // result page is open.
    QString Results[kHistResultCount];
    // Tells whether marker layer 1 was drawn by the histogram; without it the layer is not
    // destroyed from here.
    bool FrameDrawn = false;
    // Set while the page is closing by itself, so that CreateOrFreeHist does not delete it a
    // second time.
    bool PageClosedByUser = false;
};

// A local static, built at the first call, so it does not depend on the initialisation order of
// other source files.
THistState& HistState()
{
    static THistState s;
    return s;
}

// Default windows by axis kind (1 vertical, 2 horizontal).
constexpr THistRect kDefaultWindow[3] = {{1000, 1023, 3000, 1}, {1000, 1023, 3000, 1}, {1000, 520, 3000, 504}};

TRadioSwApplHandler* Radio(const char* path) { return FindHandlerAt<TRadioSwApplHandler>(QString::fromLatin1(path)); }
TIntEditApplHandler* IntEdit(const QString& path) { return HandlerAt<TIntEditApplHandler>(path); }
int RadioValue(const char* path) { return GetValueForProgram(Radio(path)); }
int IntValue(const QString& path) { return GetValueForProgram(IntEdit(path)); }
bool OnOffValue(const char* path)
{
    const auto* h = HandlerAt<TOnOffAppleHandler>(QString::fromLatin1(path));
    return h && h->GetValueForProgram();
}

QString XUnit(int source);

// ---- window edges in the user's units --------------------------------------------------
// Columns are horizontal quanta (0..4000), rows vertical quanta (1..1023).

bool IsColumnEdge(const TAppleHandler* h)
{
    const QString path = UpperAscii(h->Command());
    return path.endsWith(QLatin1String("LEFT")) || path.endsWith(QLatin1String("RIGHT"));
}

bool PercentUnits() { return RadioValue("Hist:Units") == 1; }

// Column 1000 shows as 1000 / 40 = 25 %, row 512 as 512 / 1024 = 50 %. In absolute units the
// source signal converts the quantum; without a signal object the bare quantum is shown.
QString EdgeToStr(double V, TAppleHandler* h)
{
    const bool column = IsColumnEdge(h);
    if (PercentUnits()) return FormatValueWithEngPrefix(ammNone, 5, false, column ? V / 40 : V / 1024 * 100) + QStringLiteral("%");
    const TCustomSignalObj* s = SignalObject(GetHistSource());
    if (!s) return QString::number(V);
    if (column) return FormatValueWithEngPrefix(ammBoth, 5, false, s->GetMainTimeOf_X_Quantum(V)) + XUnit(GetHistSource());
    return FormatValueWithEngPrefix(ammBoth, 5, false, s->GetVoltOf_Y_MarkerZoom(V)) + s->OsnEdinicaYZoom();
}

// The inverse of EdgeToStr for typed values: 25 % becomes column 1000, 50 % becomes row 512.
// Without a signal the number is left as it is and so counts as quanta, which matches what
// EdgeToStr shows then. A change to one of the two needs the same change in the other.
void EdgeFromUnits(double& V, TAppleHandler* h)
{
    const bool column = IsColumnEdge(h);
    if (PercentUnits()) {
        V = column ? V * 40 : V / 100 * 1024;
        return;
    }
    const TCustomSignalObj* s = SignalObject(GetHistSource());
    if (!s) return;
    V = column ? s->Get_X_QuantumOf_MainTime(V) : s->Get_Y_MarkerOfVoltZoom(V);
}

QString EdgePrefix(int a) { return a == 2 ? QStringLiteral("Hist:WHor:") : QStringLiteral("Hist:WVert:"); }
TIntEditApplHandler* Edge(int a, const char* edge) { return IntEdit(EdgePrefix(a) + QLatin1String(edge)); }

// Rows grow upwards, so Top is normally the larger number and the height is Top - Bottom.
THistRect EdgesOfAxis(int a)
{
    return THistRect{IntValue(EdgePrefix(a) + QLatin1String("Left")), IntValue(EdgePrefix(a) + QLatin1String("Top")),
                     IntValue(EdgePrefix(a) + QLatin1String("Right")),
                     IntValue(EdgePrefix(a) + QLatin1String("Bottom"))};
}

// Has to follow each deliberate change of the window size; otherwise the next paired move in
// WindowEdgeAfter brings back the old size.
void RememberSize(int a)
{
    const THistRect r = EdgesOfAxis(a);
    HistState().Width[a] = r.Right - r.Left;
    HistState().Height[a] = r.Top - r.Bottom;
}

// A missing histogram counts as reached, and StopSingle never does. UpdateHistogram asks before it
// adds a signal, so the one that crosses the sample limit is still counted in full.
bool RunUntilReached()
{
    TFullHist* h = HistState().Hist.get();
    if (!h) return true;
    switch (RadioValue("Hist:RunUntil")) {
    case hruWfms: return int64_t(h->GetN_Wfms()) >= IntValue(QStringLiteral("Hist:NWfm"));
    case hruSamples: return int64_t(h->GetN_Hits(hpWind)) >= IntValue(QStringLiteral("Hist:NSample"));
    default: return false;
    }
}

// Falls back to seconds both without a signal and when the signal names no horizontal unit.
QString XUnit(int source)
{
    const TCustomSignalObj* s = SignalObject(source);
    if (!s || s->Dimens_X_Main().isEmpty()) return QStringLiteral("s");
    return s->Dimens_X_Main();
}

QString YUnit(int source)
{
    const TCustomSignalObj* s = SignalObject(source);
    return s ? s->OsnEdinicaYZoom() : QStringLiteral("V");
}

// Scale and offset of the bars: linear ones as fractions of the peak per
// division, logarithmic ones in dB (first vertical, second horizontal).
struct TBarScale {
    bool Log;
    double Scale, Offset;
};
// The automatic scales make a full bar five divisions high on the vertical axis (5 * 20 % = 100 %,
// 5 * 12 dB = 60 dB) and four on the horizontal one (4 * 25 %, 4 * 15 dB). Linear settings are
// percents and are divided by 100, so a manual scale of 50 gives 0.5 of the peak per division; dB
// settings are used as they are.
TBarScale BarScale()
{
    const bool horizontal = GetHistAxisKind() == 2;
    const bool manual = RadioValue("Hist:ScaleMode") == 1;
    const QString ax = horizontal ? QStringLiteral("Hor") : QStringLiteral("Vert");
    TBarScale b;
    b.Log = RadioValue("Hist:ScaleType") == 1;
    if (b.Log) {
        b.Scale = manual ? IntValue(QStringLiteral("Hist:") + ax + QStringLiteral("DBScale")) : (horizontal ? 15 : 12);
        b.Offset = manual ? IntValue(QStringLiteral("Hist:") + ax + QStringLiteral("DBOffset")) : -60;
    } else {
        b.Scale = (manual ? IntValue(QStringLiteral("Hist:") + ax + QStringLiteral("Scale")) : (horizontal ? 25 : 20)) / 100.0;
        b.Offset = (manual ? IntValue(QStringLiteral("Hist:") + ax + QStringLiteral("Offset")) : 0) / 100.0;
    }
    return b;
}

TBottomPage* HistPage() { return GetMeasAreaPage(mrtHist); }

// Fills the result texts first and the page second, so remote queries get fresh texts even when
// the page is missing.
void WriteHistResults()
{
    THistState& st = HistState();
    TFullHist* h = st.Hist.get();
    if (!h) return;
    // Without hits the statistics mean nothing, so underscores take the place of the numbers while
    // the units stay.
    const bool empty = h->GetN_Hits(hpWind) == 0;
    const int source = GetHistSource();
    const QString unit = h->IsVertical() ? YUnit(source) : XUnit(source);
    const QString hits = GetS(QStringLiteral("Hits"));
    auto value = [&](double v, const QString& u) -> QString {
        return (empty ? QStringLiteral("_____ ") : FormatValueWithEngPrefix(ammBoth, 5, false, v)) + u;
    };
    auto count = [&](double v, const QString& u) -> QString {
        return (empty ? QStringLiteral("_____ ") : FormatValueWithEngPrefix(ammNone, 6, true, v)) + u;
    };
    st.Results[0] = count(double(h->GetN_Hits(hpWind)), hits);
    st.Results[1] = count(h->GetN_Wfms(), GetS(QStringLiteral("Wfms")));
    st.Results[2] = count(h->GetMaxPeak_Hits(hpWind), hits);
    st.Results[3] = value(h->GetAmplitudeOfArg_Abs(hpWind), unit);
    st.Results[4] = value(h->GetMedianOfArg_Abs(hpWind), unit);
    st.Results[5] = value(h->GetExpectat_Abs(hpWind), unit);
    st.Results[6] = value(h->GetDispers_Abs(hpWind), unit);
    // Shares for 1, 2 and 3 sigma land in entries 7 to 9, the indices that the Mean1S to Mean3S
    // keys use.
    for (int n = 1; n <= 3; ++n)
        st.Results[6 + n] = value(h->GetProbabilityInGateNSigma(n, hpWind), QStringLiteral("%"));
    st.Results[10] = value(h->GetMinOfArg_Abs(hpWind), unit);
    st.Results[11] = value(h->GetMaxOfArg_Abs(hpWind), unit);
    st.Results[12] = value(h->GetMax_Max_Abs(hpWind), unit);

    TBottomPage* page = HistPage();
    if (!page) return;
    // The labels have to be there again before values are written beside them.
    if (page->AllLinesWasDestroyed()) BuildHistResultPage();
    const TBarScale b = BarScale();
    const double peak = h->GetMaxPeak_Hits(hpWind);
    // Linear scales are shown in hits: a peak of 400 with scale 0.2 gives 80 hits per division.
    // Logarithmic ones do not depend on the peak.
    const QString scale = b.Log ? FormatValueWithEngPrefix(ammNone, 4, false, b.Scale) + QStringLiteral("dB/")
                                : value(peak * b.Scale, hits + QStringLiteral("/"));
    const QString offset = b.Log ? FormatValueWithEngPrefix(ammNone, 4, false, b.Offset) + QStringLiteral("dB")
                                 : value(peak * b.Offset, hits);
    const QString eq = QStringLiteral("  =   ");
    const struct {
        int line, column;
        QString text;
    } cells[] = {
        {1, 1, scale},          {2, 1, offset},         {3, 1, st.Results[0]},  {4, 1, st.Results[1]},
        {1, 3, st.Results[2]},  {2, 3, st.Results[3]},  {3, 3, st.Results[4]},  {4, 3, st.Results[5]},
        {1, 5, st.Results[6]},  {2, 5, st.Results[7]},  {3, 5, st.Results[8]},  {4, 5, st.Results[9]},
        {5, 1, st.Results[10]}, {5, 5, st.Results[11]}, {5, 3, st.Results[12]},
    };
    for (const auto& c : cells) page->WriteCellValue(c.line, c.column, false, eq + c.text);
    page->UpdateAllStringsSoon();
}

// Normal mode passes weight 0. A new histogram object knows nothing of the settings, so
// CreateOrFreeHist calls this as well.
void ApplyWeight()
{
    if (TFullHist* h = HistState().Hist.get())
        h->SetWeightOfExponential(RadioValue("Hist:Mode") == 1 ? IntValue(QStringLiteral("Hist:Weight")) : 0);
}

void SetDisabledOf(const QString& path, bool disabled)
{
    if (TAppleHandler* h = FindHandlerAt(path)) h->SetDisabled(disabled);
}

// Derives the state of all Hist controls afresh from the settings, so it can be called after any
// change and in any order. Missing handlers are skipped by SetDisabledOf.
void ApplyEnabling()
{
    const bool off = GetHistAxis() == 0;
    // While no histogram exists, only the axis can be chosen.
    for (const char* path : {"Hist:Source", "Hist:Visible", "Hist:RunUntil", "Hist:Mode", "Hist:Display", "Hist:SetDefWind",
                             "Hist:Limits", "Hist:Units", "Hist:ScaleType", "Hist:ScaleMode"})
        SetDisabledOf(QLatin1String(path), off);
    for (const char* w : {"Hist:WVert:", "Hist:WHor:"})
        for (const char* edge : {"Left", "Right", "Top", "Bottom"})
            SetDisabledOf(QLatin1String(w) + QLatin1String(edge), off);
    const int until = RadioValue("Hist:RunUntil");
    SetDisabledOf(QStringLiteral("Hist:NWfm"), off || until != hruWfms);
    SetDisabledOf(QStringLiteral("Hist:NSample"), off || until != hruSamples);
    SetDisabledOf(QStringLiteral("Hist:RunReset"), off);
    SetDisabledOf(QStringLiteral("Hist:Weight"), off || RadioValue("Hist:Mode") != 1);
    const bool manual = RadioValue("Hist:ScaleMode") == 1;
    const bool log = RadioValue("Hist:ScaleType") == 1;
    const int a = GetHistAxisKind();
    const QString axis = a == 2 ? QStringLiteral("Hor") : QStringLiteral("Vert");
    for (const char* ax : {"Vert", "Hor"})
        for (const char* kind : {"Scale", "Offset", "DBScale", "DBOffset"}) {
            const bool isLog = QLatin1String(kind).startsWith(QLatin1String("DB"));
            // At most one scale and offset pair is open: with Manual, Logarith and the vertical
            // axis these are VertDBScale and VertDBOffset. In Auto all of them are closed.
            const bool enabled = !off && manual && axis == QLatin1String(ax) && isLog == log;
            SetDisabledOf(QStringLiteral("Hist:") + QLatin1String(ax) + QLatin1String(kind), !enabled);
        }
}

// Edge limits of the current axis by the pairing mode.
void ApplyEdgeLimits()
{
    const int a = GetHistAxisKind();
    TIntEditApplHandler* left = Edge(a, "Left");
    TIntEditApplHandler* right = Edge(a, "Right");
    TIntEditApplHandler* top = Edge(a, "Top");
    TIntEditApplHandler* bottom = Edge(a, "Bottom");
    if (!left || !right || !top || !bottom) return;
    if (RadioValue("Hist:Limits") == hlIndepend) {
        left->ChangeConditions(TChangedConditions{.Max = right->GetValueForProgram()});
        top->ChangeConditions(TChangedConditions{.Min = bottom->GetValueForProgram()});
    } else {
        // In paired mode Left and Top get the whole range, since Right and Bottom are moved along
        // with them by WindowEdgeAfter.
        left->ChangeConditions(TChangedConditions{.Max = 4000});
        top->ChangeConditions(TChangedConditions{.Min = 1});
    }
    right->ChangeConditions(TChangedConditions{.Min = left->GetValueForProgram()});
    bottom->ChangeConditions(TChangedConditions{.Max = top->GetValueForProgram()});
}

// Runs after a change of any edge of either window. Only a change by the user, or one marked by
// HistWindowDragged, moves the paired edges or stores a new size; changes by the program just
// renew the limits and the picture.
void WindowEdgeAfter(TAppleHandler* hnd)
{
    const bool user = hnd->GetWhoChangedVariableWithoutAssert() != wcvFromProgramA || HistWindowDragged;
    // Cleared before the opposite edges are moved below, so that a nested call caused by those
    // moves does not count as a user change.
    HistWindowDragged = false;
    if (user) {
        const bool paired = RadioValue("Hist:Limits") == hlPaired;
        for (int a = 1; a <= 2; ++a) {
            TIntEditApplHandler* left = Edge(a, "Left");
            TIntEditApplHandler* top = Edge(a, "Top");
            TIntEditApplHandler* right = Edge(a, "Right");
            TIntEditApplHandler* bottom = Edge(a, "Bottom");
            if (!left || !top || !right || !bottom) continue;
            // Left and Top carry the window: with width 2000, moving Left to 1500 puts Right at
            // 3500; with height 16, Top at 800 puts Bottom at 784. Moving Right or Bottom resizes
            // the window instead, and the new size is remembered.
            if (paired && (hnd == left || hnd == top)) {
                // The limits left by the last ApplyEdgeLimits refer to the old position and would
                // hold the moved edges, so they are opened first and set again at the end.
                left->ChangeConditions(TChangedConditions{.Max = 4000});
                top->ChangeConditions(TChangedConditions{.Min = 1});
                right->ChangeConditions(TChangedConditions{.Min = 1});
                bottom->ChangeConditions(TChangedConditions{.Max = 1023});
                right->ChangeValueFromProgram(left->GetValueForProgram() + HistState().Width[a]);
                bottom->ChangeValueFromProgram(top->GetValueForProgram() - HistState().Height[a]);
            } else {
                RememberSize(a);
            }
        }
    }
    ApplyEdgeLimits();
    UpdateHistogram(false);
}

void SourceAfter(TAppleHandler*);

// The histogram bars and the window frame on the screens.
void RemoveHistLayers()
{
    if (TScopeCRT* crt = ScopeCRT()) {
        crt->DestroyHistLayer();
        if (HistState().FrameDrawn) crt->DestroyMarkerLayer(1);
    }
    HistState().FrameDrawn = false;
}

// Action of the axis setting, also run once at start-up with a null handler. Switching between
// vertical and horizontal keeps the object and only turns its axis; switching off frees it.
void CreateOrFreeHist(TAppleHandler* hnd)
{
    THistState& st = HistState();
    const int axis = GetHistAxis();
    // A null handler counts as an unknown origin, so start-up does not bring the result page to
    // the front.
    const TWhoChangedVariable who = hnd ? hnd->GetWhoChangedVariableWithoutAssert() : wcvUnknownA;
    const bool fromUser = who == wcvFromSwitcherA || who == wcvFromGPIBA;
    if (axis == 0) {
        // The layers go before the object and the page, while the state still says whether a frame
        // was drawn.
        RemoveHistLayers();
        st.Hist.reset();
        if (!st.PageClosedByUser) DeleteMeasAreaPage(mrtHist);
        SwitchPageToFirstPanel(SMHist);
    } else {
        if (!st.Hist) st.Hist = std::make_unique<TFullHist>();
        st.PageClosedByUser = false;
        if (TBottomPage* page = OpenMeasAreaPage(mrtHist)) page->ProcedureDuringDestroy = &HistPageClosedByUser;
        // The page opens first, so that showing it finds it.
        if (fromUser) SetMeasAreaActivePage(mrtHist);
        BuildHistResultPage();
        SwitchOffTDRMeasure(8);
        // The axis must be set before SourceAfter below, because the result texts choose their
        // unit by IsVertical.
        st.Hist->SetAxis(axis == 2 ? haHoriz : haVertic);
        ApplyWeight();
        ApplyEdgeLimits();
    }
    // Restarts the counting, since hits collected along the other axis cannot be used any more,
    // and builds the page and colours for the source.
    if (st.Hist) SourceAfter(nullptr);
    ApplyEnabling();
    if (axis != 0) UpdateHistogram(false);
}

// Action of the source setting. Counts of the old source are dropped, and the database mark is
// taken off, so that BuildHistogramFromDataBase does not mistake the emptied object for a finished
// one.
void SourceAfter(TAppleHandler*)
{
    TFullHist* h = HistState().Hist.get();
    if (!h) return;
    h->ClearOldAndStartNewHistogramm();
    h->SetDB_Source(false);
    BuildHistResultPage();
    WriteHistResults();
    const int source = GetHistSource();
    // Sources beyond the last Yt signal, such as the database, get 0 in place of signal colour
    // bits.
    const uint64_t bits = source <= kLastYtSignal ? GetSourceColorBits(source, false, false) : 0;
    QStringList paths = {QStringLiteral("Hist:NWfm"), QStringLiteral("Hist:NSample"), QStringLiteral("Hist:Weight")};
    for (const char* ax : {"Vert", "Hor"}) {
        for (const char* e : {"Left", "Right", "Top", "Bottom"})
            paths << QStringLiteral("Hist:W") + QLatin1String(ax) + QLatin1Char(':') + QLatin1String(e);
        for (const char* k : {"Scale", "Offset", "DBScale", "DBOffset"})
            paths << QStringLiteral("Hist:") + QLatin1String(ax) + QLatin1String(k);
    }
    for (const QString& p : paths)
        if (TAppleHandler* x = HandlerAt(p)) x->SetColorBits(bits);
}

void RunUntilAfter(TAppleHandler*) { ApplyEnabling(); }

// Clears the counts and rewrites the result texts from the restarted histogram at once, without
// waiting for the next acquisition.
void RunResetAfter(TAppleHandler*)
{
    RestartHistogram();
    WriteHistResults();
}

// Serves both Hist:Mode and Hist:Weight: the first decides whether the weight control is enabled,
// and both decide the weight handed to the histogram.
void ModeAfter(TAppleHandler*)
{
    ApplyEnabling();
    ApplyWeight();
    if (HistState().Hist) UpdateHistogram(false);
}

// Resets only the window of the current axis kind; the other axis keeps its edges. For the
// horizontal axis this gives columns 1000 to 3000 and rows 504 to 520.
void SetDefWindAfter(TAppleHandler*)
{
    const int a = GetHistAxisKind();
    const THistRect& r = kDefaultWindow[a];
    TIntEditApplHandler* left = Edge(a, "Left");
    TIntEditApplHandler* right = Edge(a, "Right");
    TIntEditApplHandler* top = Edge(a, "Top");
    TIntEditApplHandler* bottom = Edge(a, "Bottom");
    if (!left || !right || !top || !bottom) return;
    // Open the limits first so that no edge is held by its neighbour.
    left->ChangeConditions(TChangedConditions{.Max = 4000});
    right->ChangeConditions(TChangedConditions{.Min = 0});
    top->ChangeConditions(TChangedConditions{.Min = 1});
    bottom->ChangeConditions(TChangedConditions{.Max = 1023});
    left->ChangeValueFromProgram(r.Left);
    right->ChangeValueFromProgram(r.Right);
    top->ChangeValueFromProgram(r.Top);
    bottom->ChangeValueFromProgram(r.Bottom);
    // Stored explicitly, because paired moves work from the remembered size and not from the
    // present edges.
    RememberSize(a);
    ApplyEdgeLimits();
    UpdateHistogram(false);
}

// The edge editors of an axis show their values anew.
void RefreshEdgeControls(int a)
{
    for (const char* e : {"Left", "Right", "Top", "Bottom"})
        if (TIntEditApplHandler* h = Edge(a, e)) h->UpdateAllSwitchers();
}

void UnitsAfter(TAppleHandler*) { RefreshEdgeControls(GetHistAxisKind()); }

// The size at the moment of switching becomes the one that paired moves keep.
void LimitsAfter(TAppleHandler*)
{
    RememberSize(GetHistAxisKind());
    ApplyEdgeLimits();
}

void ScaleKindAfter(TAppleHandler*)
{
    ApplyEnabling();
    if (HistState().Hist) UpdateHistogram(false);
}

// Switching off removes only the bars and the frame. The object stays and goes on counting, and
// the results are still written. The cast holds because this action is registered for an on/off
// command.
void VisibleAfter(TAppleHandler* h)
{
    if (!static_cast<TOnOffAppleHandler*>(h)->GetValueForProgram()) RemoveHistLayers();
    if (HistState().Hist) UpdateHistogram(false);
}

void DisplayAfter(TAppleHandler*) { UpdateHistWindowFrame(); }

void RepaintAfter(TAppleHandler*)
{
    if (HistState().Hist) UpdateHistogram(false);
}

// Result keys of "Hist:Res" in the order they are tried, with the index of
// their result text.
struct TResKey {
    const char* Key;
    int Index;
};
// HistResFunction takes the first key that the request starts with, so a longer key must stand
// before its own beginning: with "Mean" ahead of "Mean2S" a request for Mean2S would get entry 5
// in place of 8. The same holds for "Max-Max" and "Max".
constexpr TResKey kResKeys[] = {
    {"InBox", 0}, {"Wfm", 1},    {"Peak", 2},   {"PP", 3},     {"Median", 4}, {"Mean1S", 7}, {"Mean2S", 8},
    {"Mean3S", 9}, {"Mean", 5}, {"StdDev", 6}, {"Min", 10},   {"Max-Max", 12}, {"Max", 11},
};

} // namespace

// Returns a Yt signal or the database; any other value, or a missing handler, becomes source 0, so
// callers need no check of their own.
int GetHistSource()
{
    const auto* h = HandlerAt<TSourceApplHandler>(QStringLiteral("Hist:Source"));
    const int v = h ? h->GetValueForProgram() : 0;
    if (v >= 0 && v <= kLastYtSignal) return v;
    return v == kLastSignalDB ? kLastSignalDB : 0;
}

namespace {
// Read at every hand-over of an acquisition.
TRadioSwApplHandler* AxisHandler()
{
    // Kept between calls, which spares a search of the command tree each time.
    static TKeptHandlerOf<TRadioSwApplHandler> kept;
    return kept.Get([] { return QStringLiteral("Hist:Axis"); });
}
} // namespace

// 0 off, 1 vertical, 2 horizontal, as the items of Hist:Axis are ordered.
int GetHistAxis() { return GetValueForProgram(AxisHandler()); }

void SetHistAxisOffFromProgram()
{
    if (TRadioSwApplHandler* axis = AxisHandler()) axis->ChangeValueFromProgram(0);
}

// Off counts as vertical, so the result can index the window and size arrays and choose an edge
// path even without a histogram.
int GetHistAxisKind() { return GetHistAxis() == 2 ? 2 : 1; }
// The pointer stays owned by the state and is null while the axis is off. It must not be kept,
// because CreateOrFreeHist frees the object when the axis is switched off.
TFullHist* GetHistogramObject() { return HistState().Hist.get(); }

QString HistResultText(int index)
{
    if (index < 0 || index >= kHistResultCount) return QString();
    return HistState().Results[index];
}

// Writes only the labels and clears everything else, so WriteHistResults has to follow before the
// page shows values. Does nothing when the page is not open.
void BuildHistResultPage()
{
    TBottomPage* page = HistPage();
    if (!page) return;
    page->ClearAllLines();
    page->SetAllHots(QStringLiteral("Columns=6"));
    page->SetColumnWidths(QStringLiteral("100,100,100,100,130,100"));
    page->SetRightAlign(QStringLiteral("0,2,4"));
    const int source = GetHistSource();
    const uint64_t bits = source <= kLastYtSignal ? GetSourceColorBits(source, true, false) : 0;
    auto nStdDev = [](int n) { return FillPercentS(GetS(QStringLiteral("MeanNStdDev")), {n}); };
    const QString labels[5][3] = {
        {GetS(QStringLiteral("Scale")), GetS(QStringLiteral("PeakHits")), GetS(QStringLiteral("StdDeviation"))},
        {GetS(QStringLiteral("Offset")), GetS(QStringLiteral("PkPk")), nStdDev(1)},
        {GetS(QStringLiteral("HitsInBox")), GetS(QStringLiteral("Median")), nStdDev(2)},
        {GetS(QStringLiteral("Waveforms")), GetS(QStringLiteral("Mean")), nStdDev(3)},
        {GetS(QStringLiteral("Min")), GetS(QStringLiteral("MaxMax")), GetS(QStringLiteral("Max"))},
    };
    for (int line = 1; line <= 5; ++line) {
        page->SetStringColorBit(line, bits);
        for (int k = 0; k < 3; ++k) page->WriteCellValue(line, 2 * k, false, labels[line - 1][k]);
    }
    page->ReBuildPage();
    page->AllLinesCreated();
}

// The frame needs a histogram and both Visible and Display. When one of them is missing, a frame
// drawn earlier is taken away; when the markers of the page are not visible, nothing is touched at
// all.
void UpdateHistWindowFrame()
{
    THistState& st = HistState();
    TScopeCRT* crt = ScopeCRT();
    if (!crt || !IsMeasAreaPageMarkerVisible(mrtHist)) return;
    if (st.Hist && OnOffValue("Hist:Visible") && OnOffValue("Hist:Display")) {
        const THistRect r = EdgesOfAxis(GetHistAxisKind());
        const int source = GetHistSource();
        // The database has no layer of its own signal number here, so its frame uses the one of
        // signal 0.
        if (THistWindowLayer* l = crt->GetHistWindowLayer(source <= kLastYtSignal ? source : 0)) {
            l->PaintFrame4000(r.Left, r.Top, r.Right, r.Bottom);
            st.FrameDrawn = true;
        }
    } else if (st.FrameDrawn) {
        crt->DestroyMarkerLayer(1);
        st.FrameDrawn = false;
    }
}

// Acts only when the bar layer is gone, so repeated refresh passes do not paint the same bars
// again.
void RepaintHistogramIfVisible()
{
    TScopeCRT* crt = ScopeCRT();
    if (HistState().Hist && OnOffValue("Hist:Visible") && crt && !crt->HistLayer()) UpdateHistogram(false);
}

// The single place where the histogram is counted, painted and written out. Add is true for new
// data; false repaints after a change of settings.
void UpdateHistogram(bool Add)
{
    TFullHist* h = HistState().Hist.get();
    // The window is set before the signal is added, so that the new data is counted against the
    // present edges.
    if (h) h->SetWindowHistogram(EdgesOfAxis(GetHistAxisKind()));
    // Once the run limit is reached new signals are ignored, but the bars and results below are
    // still refreshed.
    if (h && Add && !RunUntilReached()) h->AddNewSignal(GetHistSource());
    // Also reached when the axis was switched off from elsewhere: the picture is removed and
    // counts that remain are dropped.
    if (GetHistAxis() == 0 || !h) {
        RemoveHistLayers();
        if (h) h->ClearOldAndStartNewHistogramm();
        return;
    }
    TScopeCRT* crt = ScopeCRT();
    if (OnOffValue("Hist:Visible") && crt) {
        if (THistLayer* layer = crt->GetHistLayer()) {
            std::vector<uint32_t> bins;
            const int count = h->GetHistogram(bins, hpWind);
            // Two bins or fewer are not painted.
            if (count > 2) {
                const TBarScale b = BarScale();
                const bool horizontal = !h->IsVertical();
                // The full range is 4000 columns or 1024 rows, and the peak in hits is what the
                // linear scale and offset are fractions of.
                layer->HistPainting(horizontal, count, horizontal ? 4000 : 1024, bins.data(), b.Log, b.Offset, b.Scale,
                                    h->GetMaxPeak_Hits(hpWind));
            }
        }
        UpdateHistWindowFrame();
    }
    WriteHistResults();
}

void RestartHistogram()
{
    if (TFullHist* h = HistState().Hist.get()) h->ClearOldAndStartNewHistogramm();
}

// Skips the work only when both marks agree: the database says its histogram is built, and this
// object says its content came from the database. A new source clears the second mark through
// SourceAfter, which forces a rebuild.
void BuildHistogramFromDataBase()
{
    TFullHist* h = HistState().Hist.get();
    if (!h) return;
    TDataBaseObj& db = GetDataBaseObj();
    if (db.HistBuilded() && h->DB_Source()) return;
    // The database holds all its acquisitions: it replaces the content.
    h->ClearOldAndStartNewHistogramm();
    UpdateHistogram(true);
    // Both marks are set after counting, so the next pass finds them together and returns early.
    db.SetHistBuilded(true);
    h->SetDB_Source(true);
}

void DetachHistogramFromDataBase()
{
    if (TFullHist* h = HistState().Hist.get()) h->SetDB_Source(false);
}

// The histogram's step at the end of an acquisition. The database is counted as a whole when it is
// open, while an ordinary signal is added to the counts so far, and only when it is enabled.
void HistHandOverStep()
{
    if (GetHistAxis() == 0 || !HistState().Hist) return;
    const int source = GetHistSource();
    if (source == kLastSignalDB) {
        if (GetDataBaseObj().DB_Open()) BuildHistogramFromDataBase();
        return;
    }
    if (!SignalSources().GetEnablity(source)) return;
    UpdateHistogram(true);
    // The content now comes from a signal, so a later switch to the database must not find it
    // marked as built.
    DetachHistogramFromDataBase();
}

void HistRefreshStep()
{
    // Repeating this at each refresh is cheap, because BuildHistogramFromDataBase returns early
    // when its marks are still set.
    if (GetHistAxis() != 0 && GetHistSource() == kLastSignalDB && GetDataBaseObj().DB_Open())
        BuildHistogramFromDataBase();
    // Screens rebuilt since the last pass lost the bars; a hand-over paints
    // them in its own histogram step.
    if (RefreshPassIsFull()) RepaintHistogramIfVisible();
}

// Starts a histogram from a rectangle given in screen quanta. The corners may come in any order.
void StartHistogramFromScreenWindow(int Source, int Left, int Top, int Right, int Bottom, bool Vertical)
{
    UndoStartPutting();
    // The source is set before the axis, since CreateOrFreeHist reads the source when the axis
    // creates the histogram.
    if (auto* src = HandlerAt<TSourceApplHandler>(QStringLiteral("Hist:Source"))) src->ChangeValueFromProgram(Source);
    if (auto* axis = Radio("Hist:Axis")) axis->ChangeValueFromProgram(Vertical ? 1 : 2);
    const int a = Vertical ? 1 : 2;
    TIntEditApplHandler* left = Edge(a, "Left");
    TIntEditApplHandler* right = Edge(a, "Right");
    TIntEditApplHandler* top = Edge(a, "Top");
    TIntEditApplHandler* bottom = Edge(a, "Bottom");
    if (!left || !right || !top || !bottom) return;
    // Opened to the full range first; otherwise the limits of the former window could hold the new
    // edges.
    left->ChangeConditions(TChangedConditions{.Max = 4000});
    right->ChangeConditions(TChangedConditions{.Min = 0});
    top->ChangeConditions(TChangedConditions{.Min = 1});
    bottom->ChangeConditions(TChangedConditions{.Max = 1023});
    // Corners 3000 and 1200 become Left 1200 and Right 3000; of the rows the larger becomes Top.
    left->ChangeValueFromProgram(std::min(Left, Right));
    right->ChangeValueFromProgram(std::max(Left, Right));
    top->ChangeValueFromProgram(std::max(Top, Bottom));
    bottom->ChangeValueFromProgram(std::min(Top, Bottom));
    // Makes the drawn size the one that later paired moves keep.
    RememberSize(a);
    ApplyEdgeLimits();
    UpdateHistogram(false);
}

// Brings the object, page and enabling in line with the axis setting in force after start-up, as
// if the axis had just been chosen.
void ApplyHistSettingsAfterInit()
{
    CreateOrFreeHist(nullptr);
    ApplyWeight();
}

// Answers queries only. The answer begins with a line break and has one line for each point with
// hits: value, comma, tab, count. Points without hits are left out, so an empty histogram gives
// just the first line break.
QString HistDataFunction(TAppleHandler*, const QString&, bool Querry, int)
{
    if (!Querry) return QString();
    TFullHist* h = HistState().Hist.get();
    if (GetHistAxis() == 0 || !h) return QStringLiteral(" OFF");
    const bool vertical = h->IsVertical();
    // Rows run from 2 to 1022 and columns from 1 to 4000; values along the finer horizontal axis
    // are written with more digits.
    const int from = vertical ? 2 : 1;
    const int to = vertical ? 1022 : 4000;
    const int digits = vertical ? 4 : 6;
    QString answer = QStringLiteral("\r\n");
    for (int i = from; i <= to; ++i) {
        const uint32_t c = h->GetHistPointInWindow(i, hpWind);
        if (c == 0) continue;
        answer += DotFloatToStrF(h->GetAbsoluteValueOfPoint(i), ffGeneral, digits, 0) + QStringLiteral(",\t") +
                  DotFloatToStrF(c, ffGeneral, 6, 0) + QStringLiteral("\r\n");
    }
    return answer;
}

// Returns the text last written by WriteHistResults and calculates nothing itself. Only the start
// of the request is compared, without regard to case, and the header repeats the name as it was
// sent.
QString HistResFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    if (!Querry) return QString();
    const QString name = ins.trimmed();
    const QString header = IsHeaderWanted(false) ? QStringLiteral(":") + name + QLatin1Char(' ') : QString();
    for (const TResKey& k : kResKeys)
        if (name.startsWith(QLatin1String(k.Key), Qt::CaseInsensitive)) return header + HistState().Results[k.Index];
    return header + QStringLiteral("BAD PARAMETER");
}

// Creates the Hist settings with their ranges, start values and actions. Without a command tree
// nothing is registered, and the getters then have no handlers to find.
void RegisterHistHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    r->AddGpibStringHandler(QStringLiteral("Hist:Data"), &HistDataFunction)->SetUndoDisabled(true);
    r->AddGpibStringHandler(QStringLiteral("Hist:Res"), &HistResFunction)->SetUndoDisabled(true);
    r->AddRadioSwCommand(0, QStringLiteral("Hist:Axis"), QStringLiteral("Off,Vert,Horiz"), &CreateOrFreeHist);
    // XY, Hist, Constant and "Don't Care" cannot be histogrammed.
    r->AddSourceListBoxHandler(0, QStringLiteral("Hist:Source"),
                               QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\""),
                               &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, &SourceAfter,
                               ItemBit(12) | ItemBit(14) | ItemBit(15) | ItemBit(16));
    r->AddOnOffCommand(true, QStringLiteral("Hist:Visible"), &VisibleAfter);
    r->AddRadioSwCommand(hruStopSingle, QStringLiteral("Hist:RunUntil"), QStringLiteral("StopSingle,Wfms,Samples"),
                         &RunUntilAfter);
    // No action is attached here or to NSample: RunUntilReached reads the present limit when the
    // next signal arrives.
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Hist:NWfm"), .Initial = 10,
                                               .Unit = GetS(QStringLiteral("wfm")), .Digits = 7, .Min = 1, .Mid = 10,
                                               .Max = 1000000, .CoarseMode = tasm12510, .FineMode = tasmValueAbs,
                                               .FineStep = 1});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Hist:NSample"), .Initial = 10000, .Digits = 8,
                                               .Min = 500, .Mid = 10000, .Max = 10000000, .CoarseMode = tasm12510,
                                               .FineMode = tasmValueAbs, .FineStep = 500});
    r->AddSideMenuCommand(QStringLiteral("Hist:RunReset"), &RunResetAfter);
    r->AddRadioSwCommand(0, QStringLiteral("Hist:Mode"), QStringLiteral("Normal,Exponent"), &ModeAfter);
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Hist:Weight"), .Initial = 32, .Digits = 4,
                                               .Min = 8, .Mid = 32, .Max = 4096, .CoarseMode = tasmBy2Times,
                                               .FineMode = tasmValueAbs, .FineStep = 1, .AfterChange = &ModeAfter});
    r->AddOnOffCommand(true, QStringLiteral("Hist:Display"), &DisplayAfter);
    r->AddSideMenuCommand(QStringLiteral("Hist:SetDefWind"), &SetDefWindAfter);
    r->AddRadioSwCommand(hlPaired, QStringLiteral("Hist:Limits"), QStringLiteral("Paried,Independ"), &LimitsAfter);
    r->AddRadioSwCommand(0, QStringLiteral("Hist:Units"), QStringLiteral("Absolute,Percent"), &UnitsAfter);
    for (int a = 1; a <= 2; ++a) {
        const THistRect& d = kDefaultWindow[a];
        const QString p = EdgePrefix(a);
        // The four edges of the window share their steps, texts and action;
        // each copies them and adds its own.
        const TNumericSetting edge{.Digits = 4, .CoarseMode = tasmValueAbs, .FineMode = tasmValueAbs, .FineStep = 1,
                                   .AfterChange = &WindowEdgeAfter, .ToText = &EdgeToStr,
                                   .AdjustTyped = &EdgeFromUnits};
        const struct {
            const char* leaf;
            int initial;
            double min, mid, max, coarse;
        } edges[] = {
            {"Top", d.Top, 1, 512, 1023, 32},
            {"Bottom", d.Bottom, 1, 512, 1023, 32},
            {"Left", d.Left, 0, 2000, 4000, 200},
            {"Right", d.Right, 0, 2000, 4000, 200},
        };
        for (const auto& e : edges) {
            TNumericSetting s = edge;
            s.Path = p + QLatin1String(e.leaf);
            s.Initial = e.initial;
            s.Min = e.min;
            s.Mid = e.mid;
            s.Max = e.max;
            s.CoarseStep = e.coarse;
            r->AddNumericSetting<TIntEditApplHandler>(s);
        }
        // Matches the remembered size to the registered edges, so that the first paired move keeps
        // the right distance.
        HistState().Width[a] = d.Right - d.Left;
        HistState().Height[a] = d.Top - d.Bottom;
    }
    r->AddRadioSwCommand(0, QStringLiteral("Hist:ScaleType"), QStringLiteral("Linear,Logarith"), &ScaleKindAfter);
    r->AddRadioSwCommand(0, QStringLiteral("Hist:ScaleMode"), QStringLiteral("Auto,Manual"), &ScaleKindAfter);
    const QString perDiv = QStringLiteral("%") + GetS(QStringLiteral("ByDiv"));
    const QString dbPerDiv = QStringLiteral("dB") + GetS(QStringLiteral("ByDiv"));
    // The start values of the manual scales and offsets equal the automatic ones in BarScale (20
    // and 25 %, 12 and 15 dB, offsets 0 and -60), so the first switch to Manual leaves the picture
    // unchanged. Change them together.
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Hist:VertScale"), .Initial = 20, .Unit = perDiv,
                                               .Digits = 3, .Min = 10, .Mid = 20, .Max = 100,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 10, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &RepaintAfter});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Hist:HorScale"), .Initial = 25, .Unit = perDiv,
                                               .Digits = 3, .Min = 10, .Mid = 25, .Max = 100,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 10, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &RepaintAfter});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Hist:VertOffset"), .Initial = 0,
                                               .Unit = QStringLiteral("%"), .Digits = 3, .Min = 0, .Mid = 0,
                                               .Max = 100, .CoarseMode = tasmValueAbs, .CoarseStep = 10,
                                               .FineMode = tasmValueAbs, .FineStep = 1, .AfterChange = &RepaintAfter});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Hist:HorOffset"), .Initial = 0,
                                               .Unit = QStringLiteral("%"), .Digits = 3, .Min = 0, .Mid = 0,
                                               .Max = 100, .CoarseMode = tasmValueAbs, .CoarseStep = 10,
                                               .FineMode = tasmValueAbs, .FineStep = 1, .AfterChange = &RepaintAfter});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Hist:VertDBScale"), .Initial = 12,
                                               .Unit = dbPerDiv, .Digits = 2, .Min = 6, .Mid = 12, .Max = 60,
                                               .CoarseMode = tasm6101520, .FineMode = tasmValueAbs, .FineStep = 1,
                                               .AfterChange = &RepaintAfter});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Hist:HorDBScale"), .Initial = 15,
                                               .Unit = dbPerDiv, .Digits = 2, .Min = 6, .Mid = 15, .Max = 60,
                                               .CoarseMode = tasm6101520, .FineMode = tasmValueAbs, .FineStep = 1,
                                               .AfterChange = &RepaintAfter});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Hist:VertDBOffset"), .Initial = -60,
                                               .Unit = QStringLiteral("dB"), .Digits = 2, .Min = -60, .Mid = -60,
                                               .Max = 0, .CoarseMode = tasm6101520, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &RepaintAfter});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Hist:HorDBOffset"), .Initial = -60,
                                               .Unit = QStringLiteral("dB"), .Digits = 2, .Min = -60, .Mid = -60,
                                               .Max = 0, .CoarseMode = tasm6101520, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &RepaintAfter});
    // Comes after all registrations, because it looks up every control by its path and passes over
    // those that do not exist yet.
    ApplyEnabling();
    RegisterHistSideMenuPageHook();
}

// The edges are stored as screen quanta, so after a change of scale the window stays where it is
// and only its values in volts or seconds have to be shown anew. The database source is left out
// by the first test.
void UpdateHistWindowOnScaleChange(int a)
{
    if (GetHistAxis() == 0) return;
    const int source = GetHistSource();
    if (source > kLastYtSignal || !FlagOfScalesChange().GetSignalScaleChanged(source)) return;
    RefreshEdgeControls(a);
}

void HistPageClosedByUser()
{
    // Has to be set before the axis changes, because CreateOrFreeHist reads it to decide whether
    // to delete the page. Choosing an axis again clears it.
    HistState().PageClosedByUser = true;
    if (auto* axis = Radio("Hist:Axis")) axis->ChangeValueFromProgram(0);
}

// Frees the object and clears the texts without touching the screen; the frame flag is just reset,
// so no later call tries to remove that layer.
void FinalizeHistFunction()
{
    THistState& st = HistState();
    st.Hist.reset();
    st.FrameDrawn = false;
    for (QString& t : st.Results) t.clear();
    HistWindowDragged = false;
}
