/*
 * Lets the user place two markers on the traces and reads off their times, levels, differences and
 * ratios. Positions are kept as screen fractions 0..1 in command handlers; a change there repaints
 * the overlay layers, while the readout writer turns the fractions into units through the source
 * signal. Texts written to the readout table are also kept in a shared state, from which the
 * remote result query is answered. Mouse drags come in through hooks and are passed on as program
 * changes with a flag that makes them count as user moves. CreateMarkerHandlers has to run first;
 * before it, queries report markers off and default positions.
 */
#include "display/Markers.h"
#include "framework/TreeLookup.h"

#include <array>
#include <cmath>

#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "display/DisplaySettings.h"
#include "display/DisplayPages.h"
#include "display/MarkerLayers.h"
#include "display/ScreenContainer.h"
#include "display/ZoomZones.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/PageControl.h"
#include "framework/SelectorHandlers.h"
#include "framework/WindowServices.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/WaveformDatabase.h"

namespace {

// A ratio without divisor while the readout is written.
constexpr double kUndefinedRatio = 1.234567e95;

// Pointers to the registered commands of the markers. The arrays are indexed directly by marker
// number 1 or 2, so element 0 stays null. Generation records which command tree the pointers
// belong to.
struct TMarkerHandlers {
    TRadioSwApplHandler* Type = nullptr;
    std::array<TSourceApplHandler*, 3> Source{};
    std::array<TDoubleEditApplHandler*, 3> XPos{};
    std::array<TDoubleEditApplHandler*, 3> YPos{};
    TRadioSwApplHandler* Motion = nullptr;
    TOnOffAppleHandler* Refer = nullptr;
    TSideCommandAppleHandler* SetRef = nullptr;
    TApplStringHandler* Result = nullptr;
    int Generation = -1;
};

// State shared by the handlers, the readout, the painting and the drag hooks. It is reached
// through MarkerState(), which checks the handler pointers on the way.
struct TMarkerState {
    TMarkerHandlers H;
    double dX = 0.5, dY = 0.5;       // stored offsets M2 - M1 for paired motion
    // Asks the next readout that can show a difference to store it as the reference. While no
    // difference can be shown, the request stays pending.
    bool ReferenceRequest = false;
    // Differences taken as 100 percent. Zero means there is no usable reference, and the ratios
    // are then shown as undefined.
    double RefX = 0, RefY = 0;
    // Set per marker once painting has turned to the XY screen, so that DestroyMarkerLayers knows
    // there is something to remove there.
    std::array<bool, 3> XYNote{};
    // True while a drag is writing a position. Drags use program changes, and this flag makes
    // PositionChanged treat them like a move by the user.
    bool FromDrag = false;
    // The texts last written into the readout table, rows 1..3 and columns 0..7.
    std::array<std::array<QString, 8>, 4> Texts;
};

// When the command tree has been rebuilt since registration, the handler pointers are dropped
// before anyone can use them. The offsets, reference and texts survive; with Type null, the
// markers then count as off.
TMarkerState& MarkerState()
{
    static TMarkerState m;
    if (m.H.Type && m.H.Generation != RootTreeGeneration()) m.H = TMarkerHandlers();
    return m;
}

TMarkerHandlers& MarkerHandlers() { return MarkerState().H; }

// Guards the arrays indexed by marker number: anything but 1 or 2 throws before an element is
// touched.
void CheckMarker(int n)
{
    if (n < 1 || n > 2) throw EAssertionFailed(QStringLiteral("??? Bad marker Number !!!"), "Markers", 1);
}

// Without registered handlers the type reads as off, so callers that test MarkersOn() first may
// use the other handlers without null checks.
int TypeValue() { return MarkerHandlers().Type ? MarkerHandlers().Type->GetValueForProgram() : mtOff; }
bool MarkersOn() { return TypeValue() != mtOff; }
bool XShown(int kind) { return kind == mtX || kind == mtXY; }
bool YShown(int kind) { return kind == mtY || kind == mtXY; }

const TCustomSignalObj* Obj(int source) { return SignalObject(source); }

QString DimX(int n)
{
    const TCustomSignalObj* o = Obj(GetMarkerSource(n));
    return o ? o->Dimens_X_Auxiliary() : QString();
}

QString DimY(int n)
{
    const TCustomSignalObj* o = Obj(GetMarkerSource(n));
    return o ? o->OsnEdinicaYZoom() : QString();
}

bool SourceShown(int n) { return IsSignalShownOnScreen(GetMarkerSource(n)); }

// Position in the units of the readout. MarkerMainTime gives the time used for painting and for
// looking up the waveform; the two come from different conversions and must not be swapped.
double MarkerTime(int n)
{
    const TCustomSignalObj* o = Obj(GetMarkerSource(n));
    return o ? o->GetAuxTimeOf_X_Marker0_1(GetMarkerXPos(n)) : 0;
}

double MarkerMainTime(int n)
{
    const TCustomSignalObj* o = Obj(GetMarkerSource(n));
    return o ? o->GetMainTimeOf_X_Marker_0_1(GetMarkerXPos(n)) : 0;
}

double MarkerLevel(int n)
{
    const TCustomSignalObj* o = Obj(GetMarkerSource(n));
    return o ? o->GetVoltOf_Y_MarkerZoom_0_1(GetMarkerYPos(n)) : 0;
}

// Level of the waveform where the marker's X position crosses it, as opposed to MarkerLevel, which
// converts the marker's own Y position.
double WaveValue(int n)
{
    TCustomSignalObj* o = SignalObject(GetMarkerSource(n));
    return o ? o->CalcVoltageZoomForTime(MarkerMainTime(n)) : 0;
}

// The value the Y readout of marker n shows.
double MarkerYValue(int n) { return GetMarkerKind(n) == mtY ? MarkerLevel(n) : WaveValue(n); }

QString Eng(double v, int digits) { return FormatValueWithEngPrefix(ammBoth, uint8_t(digits), false, v); }
QString Plain(double v, int digits) { return FormatValueWithEngPrefix(ammNone, uint8_t(digits), false, v); }
QString Undefined() { return GetS(QStringLiteral("Undefined")); }

// A difference needs both sources on the screen and equal units on every axis the type shows;
// volts minus amperes, for instance, is refused. timeLike tells whether a reciprocal makes sense,
// that is seconds against hertz, and is false whenever the result is false.
bool CanShowMarkerDifference(bool& timeLike)
{
    timeLike = false;
    const int t = TypeValue();
    if (t == mtOff || !SourceShown(1) || !SourceShown(2)) return false;
    if (XShown(t) && DimX(1) != DimX(2)) return false;
    if (YShown(t) && DimY(1) != DimY(2)) return false;
    timeLike = DimX(1) == QLatin1String("s") || DimX(1) == QLatin1String("Hz");
    return true;
}

TBottomPage* MarkerPage() { return GetMeasAreaPage(mrtMarker); }

uint64_t SourceBits(int n) { return GetSourceColorBits(GetMarkerSource(n), true, false); }

// The text is stored even without a page, because ResultFunction reads Texts and not the table.
// Rows run 1..3 and columns 0..7.
void SetText(TBottomPage* p, int row, int col, const QString& text)
{
    MarkerState().Texts[size_t(row)][size_t(col)] = text;
    if (p) {
        p->AddNewLine_if_Absent(row);
        p->WriteCellValue(row, col, false, text);
    }
}

// Lays out the labels and colours; the values are left to WriteMarkerReadout. Even columns hold
// labels and odd ones values: marker 1 uses columns 0 and 1, marker 2 uses 2 and 3, the difference
// 4 and 5, and the reciprocal or slope 6 and 7. Row 3 exists while the reference is on and a
// difference can be shown.
void RebuildMarkerReadout()
{
    TMarkerState& m = MarkerState();
    // Cleared before the early return, so a remote query cannot pick up texts of an earlier marker
    // type or source.
    for (auto& row : m.Texts) row.fill(QString());
    TBottomPage* p = MarkerPage();
    if (!MarkersOn() || !p) return;
    p->BeginUpdate();
    p->ClearAllLines();
    p->SetAllHots(QStringLiteral("Columns=8"));
    p->SetColumnWidths(QStringLiteral("100,100,50,100,50,100,80,100"));
    p->SetRightAlign(QStringLiteral("0,2,4,6"));
    for (int row = 1; row <= 2; ++row) p->AddNewLine_if_Absent(row);
    for (int n = 1; n <= 2; ++n) {
        const int k = GetMarkerKind(n);
        SetText(p, 1, 2 * n - 2, XShown(k) ? DotFormat(QStringLiteral("XM%d ="), n) : QString());
        SetText(p, 2, 2 * n - 2, YShown(k) ? DotFormat(QStringLiteral("YM%d ="), n) : QString());
        for (int row = 1; row <= 2; ++row)
            for (int c = 2 * n - 2; c <= 2 * n - 1; ++c) p->SetCellColorBit(row, c, SourceBits(n));
    }
    bool timeLike = false;
    const bool diff = CanShowMarkerDifference(timeLike);
    const int t = TypeValue();
    // Cells that combine both markers take the source colour if the markers share it, otherwise 0,
    // since neither colour alone would fit.
    const uint64_t common = SourceBits(1) == SourceBits(2) ? SourceBits(1) : 0;
    if (diff && XShown(t)) {
        SetText(p, 1, 4, QStringLiteral("dXM ="));
        if (timeLike) SetText(p, 1, 6, QStringLiteral("1 / dXM ="));
    }
    if (diff && YShown(t)) {
        SetText(p, 2, 4, QStringLiteral("dYM ="));
        if (t == mtXY) SetText(p, 2, 6, QStringLiteral("dYM / dXM ="));
    }
    for (int row = 1; row <= 2; ++row)
        for (int c = 4; c <= 7; ++c) p->SetCellColorBit(row, c, common);
    if (diff && MarkerHandlers().Refer && MarkerHandlers().Refer->GetValueForProgram()) {
        p->AddNewLine_if_Absent(3);
        p->SetStringColorBit(3, common);
        if (XShown(t)) {
            // Both labels are the same on purpose of the layout: column 1 gives the ratio to the
            // reference in percent, column 3 in degrees. For dYM below, column 5 is percent and
            // column 7 decibels.
            SetText(p, 3, 0, QStringLiteral("dXM ="));
            SetText(p, 3, 2, QStringLiteral("dXM ="));
        }
        if (YShown(t)) {
            SetText(p, 3, 4, QStringLiteral("dYM ="));
            SetText(p, 3, 6, QStringLiteral("dYM ="));
        }
    } else if (p->LineExists(3)) {
        p->DeleteStr(3);
    }
    p->ReBuildPage();
    p->AllLinesCreated();
    p->EndUpdate();
}

// Fills in the values next to the labels and, on the way, takes over a requested reference. The
// order matters: the reference is stored before row 3 divides by it, so a fresh reference reads
// 100 percent at once.
void WriteMarkerReadout()
{
    if (GetMarkerKind(1) == mtOff) return;
    TBottomPage* p = MarkerPage();
    if (!p) return;
    // A page whose lines were destroyed has no labels or colours any more, so the layout is
    // restored before values go in.
    if (p->AllLinesWasDestroyed()) RebuildMarkerReadout();
    TMarkerState& m = MarkerState();
    p->BeginUpdate();
    // Unit for the Y difference by marker number. An entry stays empty if that marker shows no Y
    // value.
    std::array<QString, 3> diffUnit;
    for (int n = 1; n <= 2; ++n) {
        const int k = GetMarkerKind(n);
        SetText(p, 1, 2 * n - 1, XShown(k) ? Eng(MarkerTime(n), 6) + DimX(n) : QString());
        if (YShown(k)) {
            const double v = MarkerYValue(n);
            QString text;
            if (DimY(n) == QLatin1String("dBV")) {
                // Values within 0.001 of zero are written as a plain zero, which also avoids a
                // minus sign before zeros. The difference of two dBV levels is a ratio, hence dB
                // as its unit.
                text = Plain(std::fabs(v) < 0.001 ? 0.0 : v, 4);
                diffUnit[size_t(n)] = QStringLiteral("dB");
            } else {
                text = Eng(v, 6);
                diffUnit[size_t(n)] = DimY(n);
            }
            SetText(p, 2, 2 * n - 1, text + DimY(n));
        } else {
            SetText(p, 2, 2 * n - 1, QString());
        }
    }
    bool timeLike = false;
    if (CanShowMarkerDifference(timeLike)) {
        const int t = TypeValue();
        double dXM = 0;
        if (XShown(t)) {
            dXM = MarkerTime(2) - MarkerTime(1);
            // Stores the difference with its sign, so swapping the order of the markers later
            // gives a negative ratio.
            if (m.ReferenceRequest) m.RefX = dXM;
            SetText(p, 1, 5, Eng(dXM, 6) + DimX(1));
            if (timeLike)
                SetText(p, 1, 7,
                        dXM == 0 ? Undefined()
                                 : Eng(std::fabs(1 / dXM), 6) + (DimX(1) == QLatin1String("s") ? QStringLiteral("Hz")
                                                                                              : QStringLiteral("s")));
        }
        double dYM = 0;
        if (YShown(t)) {
            // Horizontal markers compare their own levels, XY markers the waveform at their two
            // times.
            const bool levels = GetMarkerKind(1) == mtY;
            dYM = levels ? MarkerLevel(2) - MarkerLevel(1) : WaveValue(2) - WaveValue(1);
            if (m.ReferenceRequest) m.RefY = dYM;
            // Marker 1 may show no Y value although the type is XY, see GetMarkerKind; its unit
            // then comes straight from the source.
            const QString du = diffUnit[1].isEmpty() ? DimY(1) : diffUnit[1];
            SetText(p, 2, 5, Eng(dYM, 6) + du);
            if (t == mtXY) {
                // The same constant is assigned here and compared below, unchanged in between, so
                // the exact comparison is reliable. With dYM = 0.5 V and dXM = 2 µs the slope is
                // 250000 V/s, and divided by 1e6 it is shown as 0.25 V / µs; for a frequency axis
                // the factor 1e9 gives the value per GHz.
                const double slope = dXM == 0 ? kUndefinedRatio : dYM / dXM;
                QString text;
                if (slope == kUndefinedRatio) text = Undefined();
                else if (DimX(1) == QLatin1String("Hz")) text = Eng(slope * 1e9, 5) + du + QStringLiteral(" / GHz");
                else if (DimX(1) == QLatin1String("s")) text = Eng(slope / 1e6, 5) + du + QString::fromUtf8(" / µs");
                else text = Eng(slope, 5) + DimY(1) + QStringLiteral(" / ") + DimX(1);
                SetText(p, 2, 7, text);
            }
        }
        // Reset inside the difference branch, so a request made while the difference cannot be
        // shown is served later.
        m.ReferenceRequest = false;
        if (MarkerHandlers().Refer && MarkerHandlers().Refer->GetValueForProgram()) {
            if (XShown(t)) {
                // The reference difference counts as one full period: half of it reads 50 percent
                // and 180 degrees.
                const double r = m.RefX == 0 ? kUndefinedRatio : dXM / m.RefX;
                SetText(p, 3, 1, r == kUndefinedRatio ? Undefined() : Plain(r * 100, 3) + QStringLiteral("%"));
                SetText(p, 3, 3, r == kUndefinedRatio ? Undefined() : Plain(r * 360, 3) + QString::fromUtf8("°"));
            }
            if (YShown(t)) {
                const double r = m.RefY == 0 ? kUndefinedRatio : dYM / m.RefY;
                SetText(p, 3, 5, r == kUndefinedRatio ? Undefined() : Plain(r * 100, 3) + QStringLiteral("%"));
                SetText(p, 3, 7,
                        r == kUndefinedRatio ? Undefined() : Plain(AmplitudeRatioToDB(std::fabs(r)), 3) + QStringLiteral("dB"));
            }
        }
    }
    p->EndUpdate();
}

// ---- enabling --------------------------------------------------------------------------------------

void UpdateMarkerPosCommands(int n)
{
    TMarkerHandlers& h = MarkerHandlers();
    if (!h.Type) return;
    const int s = GetMarkerSource(n);
    const bool enabled = s >= 0 && s <= 16 && SignalSources().GetEnablity(s);
    const int t = TypeValue();
    h.XPos[size_t(n)]->SetDisabled(!(enabled && t != mtY));
    h.YPos[size_t(n)]->SetDisabled(!(enabled && t == mtY));
    h.XPos[size_t(n)]->SetColorBits(GetSourceColorBits(s, false, false));
    h.YPos[size_t(n)]->SetColorBits(GetSourceColorBits(s, false, false));
}

void UpdateSetRefEnabled()
{
    TMarkerHandlers& h = MarkerHandlers();
    // SetRef is registered after Refer, so a non-null SetRef means that Refer can be used.
    if (h.SetRef) h.SetRef->SetDisabled(!(MarkersOn() && h.Refer->GetValueForProgram()));
}

// ---- after-change actions -----------------------------------------------------------------------

int MarkerOfHandler(const TAppleHandler* hnd)
{
    const TMarkerHandlers& h = MarkerHandlers();
    return hnd == h.Source[1] || hnd == h.XPos[1] || hnd == h.YPos[1] ? 1 : 2;
}

// Opens or closes the readout page, then brings the layout, the commands and the layers in line
// with the new type. The handler may be null, as when ApplyMarkerType calls it.
void MarkerTypeChanged(TAppleHandler* hnd)
{
    const bool on = MarkersOn();
    if (on) {
        if (TBottomPage* p = OpenMeasAreaPage(mrtMarker)) {
            // Closing the page switches the markers off. The handler is looked up at that moment
            // instead of being captured, so a rebuilt command tree leaves no stale pointer here.
            p->ProcedureDuringDestroy = [] {
                if (MarkerHandlers().Type) MarkerHandlers().Type->ChangeValueFromProgram(mtOff);
            };
            // The page is brought to the front for a change by the switcher or over GPIB, not for
            // one made by the program.
            if (hnd && (hnd->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA ||
                        hnd->GetWhoChangedVariableWithoutAssert() == wcvFromGPIBA))
                if (TMyPageControl* pc = ResultAreaPageControl()) pc->SetActivePage(mrtMarker);
        }
    } else if (TBottomPage* p = MarkerPage(); p && !p->CloseFromPageControl()) {
        // Skipped when the page is already being closed from the page control, which would
        // otherwise lead to deleting it a second time.
        DeleteMeasAreaPage(mrtMarker);
    }
    if (on) RebuildMarkerReadout();
    UpdateMarkerHandlersEnabled();
    // The marker type decides the class of the layer, so layers of the previous type cannot be
    // reused.
    DestroyMarkerLayers(1);
    DestroyMarkerLayers(2);
    ConditionOfHeterogeneityChangedHook();
}

void SourceChanged(TAppleHandler* hnd)
{
    const int n = MarkerOfHandler(hnd);
    RebuildMarkerReadout();
    if (!MarkersOn()) return;
    UpdateMarkerPosCommands(n);
    // Layers are requested for a particular source, so the old one goes before RefreshMarker asks
    // for a new one.
    DestroyMarkerLayers(n);
    RefreshMarker(n);
    ConditionOfHeterogeneityChangedHook();
}

// Repaints the moved marker and keeps the pair together. In paired motion, moving marker 1 carries
// marker 2 along, while moving marker 2 changes the distance. With dX = 0.5, marker 1 going from
// 0.25 to 0.30 sends marker 2 to 0.80.
void PositionChanged(TAppleHandler* hnd)
{
    const int n = MarkerOfHandler(hnd);
    TMarkerState& m = MarkerState();
    RefreshMarker(n);
    if (hnd->GetWhoChangedVariableWithoutAssert() != wcvFromProgramA || m.FromDrag) {
        TMarkerHandlers& h = MarkerHandlers();
        const bool paired = h.Motion && h.Motion->GetValueForProgram() == 1;
        if (paired && n == 1) {
            // M2 follows as a program change, which keeps the offsets.
            const bool drag = m.FromDrag;
            // Cleared so that the change of marker 2 is seen as a plain program change. Otherwise
            // it would enter the branch below and recompute the offsets between the two
            // assignments, before Y has followed.
            m.FromDrag = false;
            h.XPos[2]->ChangeValueFromProgram(GetMarkerXPos(1) + m.dX);
            h.YPos[2]->ChangeValueFromProgram(GetMarkerYPos(1) + m.dY);
            m.FromDrag = drag;
        } else {
            m.dX = GetMarkerXPos(2) - GetMarkerXPos(1);
            m.dY = GetMarkerYPos(2) - GetMarkerYPos(1);
        }
    }
    ReDrawHotAndDigitHook();
}

// The layout comes first because it adds or removes row 3 and empties the stored texts; the write
// then fills them and takes the present difference as the reference.
void ReferChanged(TAppleHandler*)
{
    RebuildMarkerReadout();
    UpdateSetRefEnabled();
    MarkerState().ReferenceRequest = true;
    WriteMarkerReadout();
}

void SetRefAction(TAppleHandler*)
{
    MarkerState().ReferenceRequest = true;
    WriteMarkerReadout();
}

// ---- shown values and typed values -----------------------------------------------------------------

QString XPosText(double V, TAppleHandler* hnd)
{
    const TCustomSignalObj* o = Obj(GetMarkerSource(MarkerOfHandler(hnd)));
    if (!o) return Eng(V, 6);
    return Eng(o->GetAuxTimeOf_X_Marker0_1(V), 6) + o->Dimens_X_Auxiliary();
}

// Turns a typed time or frequency into the stored fraction: horizontal quantum 1000 of 4000
// becomes 0.25. Without a signal object the input is kept as a fraction, matching what XPosText
// shows then.
void XPosTyped(double& V, TAppleHandler* hnd)
{
    if (const TCustomSignalObj* o = Obj(GetMarkerSource(MarkerOfHandler(hnd))))
        V = o->Get_X_QuantumOf_AuxTime(V) / 4000.0;
}

QString YPosText(double V, TAppleHandler* hnd)
{
    const TCustomSignalObj* o = Obj(GetMarkerSource(MarkerOfHandler(hnd)));
    if (!o) return Eng(V, 6);
    return Eng(o->GetVoltOf_Y_MarkerZoom_0_1(V), 6) + o->OsnEdinicaYZoom();
}

void YPosTyped(double& V, TAppleHandler* hnd)
{
    if (const TCustomSignalObj* o = Obj(GetMarkerSource(MarkerOfHandler(hnd)))) V = o->Get_Y_Marker_0_1_OfVoltZoom(V);
}

// ---- remote answers ----------------------------------------------------------------------------------

QString YValFunction(TAppleHandler*, const QString&, bool Querry, int Tag)
{
    if (!Querry) return QString();
    const int n = Tag;
    const int k = GetMarkerKind(n);
    const double v = k == mtY ? MarkerLevel(n) : (k == mtXY ? WaveValue(n) : 0.0);
    return (IsHeaderWanted(false) ? QStringLiteral(" ") : QString()) + Eng(v, 6) + DimY(n);
}

// Answers from the texts last written to the readout rather than computing anew, so the reply
// agrees with the table. An empty argument means M1; an unknown one gives an error text.
QString ResultFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    if (!Querry) return QString();
    QString arg = ins.trimmed().toUpper();
    if (arg.isEmpty()) arg = QStringLiteral("M1");
    const QString header = IsHeaderWanted(false) ? QStringLiteral(":") + arg + QStringLiteral("  ") : QString();
    const int t = TypeValue();
    if (t == mtOff) return header + QStringLiteral("Markers OFF");
    const auto& T = MarkerState().Texts;
    auto cell = [&](int row, int col) { return T[size_t(row)][size_t(col)].trimmed(); };
    QStringList parts;
    if (arg == QLatin1String("M1") || arg == QLatin1String("M2")) {
        const int n = arg == QLatin1String("M1") ? 1 : 2;
        if (XShown(t)) parts << DotFormat(QStringLiteral("XM%d = %s"), n, cell(1, 2 * n - 1));
        if (YShown(t)) parts << DotFormat(QStringLiteral("YM%d = %s"), n, cell(2, 2 * n - 1));
    } else if (arg == QLatin1String("DM")) {
        if (XShown(t)) parts << DotFormat(QStringLiteral("dXM = %s; 1/dXM = %s"), cell(1, 5), cell(1, 7));
        if (YShown(t)) {
            QString y = DotFormat(QStringLiteral("dYM = %s"), cell(2, 5));
            if (t == mtXY) y += DotFormat(QStringLiteral("; dYM/dXM = %s"), cell(2, 7));
            parts << y;
        }
    } else if (arg == QLatin1String("REF")) {
        if (!MarkerHandlers().Refer || !MarkerHandlers().Refer->GetValueForProgram()) return header + QStringLiteral("Reference OFF");
        if (XShown(t)) parts << DotFormat(QStringLiteral("dXM = %s; dXM = %s"), cell(3, 1), cell(3, 3));
        if (YShown(t)) parts << DotFormat(QStringLiteral("dYM = %s; dYM = %s"), cell(3, 5), cell(3, 7));
    } else {
        return header + QStringLiteral("Argument Error");
    }
    return header + parts.join(QStringLiteral("; "));
}

// ---- dragging --------------------------------------------------------------------------------------------

void DragX(int n, double f)
{
    TMarkerState& m = MarkerState();
    if (!m.H.XPos[size_t(n)]) return;
    m.FromDrag = true;
    m.H.XPos[size_t(n)]->ChangeValueFromProgram(f);
    m.FromDrag = false;
}

void DragY(int n, double f)
{
    TMarkerState& m = MarkerState();
    if (!m.H.YPos[size_t(n)]) return;
    m.FromDrag = true;
    m.H.YPos[size_t(n)]->ChangeValueFromProgram(f);
    m.FromDrag = false;
}

// Zone fraction to main-screen fraction; the left edge is in divisions, ten across. With the edge
// at 4, factor 5 and f = 0.5, the result is 0.4 + 0.1 = 0.5.
double ZoneXToMain(int zone, double f) { return GetZoomLeftEdge(zone) / 10.0 + f / GetZoomHorFactor(zone); }

// Undoes the vertical zoom about the screen centre, then the shift in divisions, eight over the
// height. With f = 0.75, factor 2 and position 1, this is 0.125 - 0.125 + 0.5 = 0.5. Sources
// outside 0..11 keep the fraction unchanged.
double ZoneYToMain(int zone, int marker, double f)
{
    const int s = GetMarkerSource(marker);
    if (s < 0 || s > 11) return f;
    return (f - 0.5) / GetZoomVertFactor(zone, s) - GetZoomVertPosition(zone, s) / 8.0 + 0.5;
}

} // namespace

// ---- registration ----------------------------------------------------------------------------------------

void CreateMarkerHandlers()
{
    TMarkerState& m = MarkerState();
    m = TMarkerState();
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    TMarkerHandlers& h = m.H;
    // Set before Type: once Type is non-null, a call to MarkerState() with an old generation would
    // discard the handlers registered so far.
    h.Generation = RootTreeGeneration();
    h.Type = r->AddRadioSwCommand(mtOff, QStringLiteral("Mark:Type"), QStringLiteral("Off,MX,MY,XY"), &MarkerTypeChanged);
    // Bits follow the item order of the list below and exclude XY, Hist, Constant and Don't Care.
    // What remains is 0..11 and 13, the range UpdateMarkerEditorsOnScaleChange relies on.
    const uint64_t notSources = ItemBit(12) | ItemBit(14) | ItemBit(15) | ItemBit(16);
    for (int n = 1; n <= 2; ++n) {
        const QString p = QStringLiteral("Mark:M%1:").arg(n);
        h.Source[size_t(n)] = r->AddSourceListBoxHandler(
            0, p + QStringLiteral("Source"),
            QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\""),
            &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, &SourceChanged, notSources);
        const double start = n == 1 ? 0.25 : 0.75;
        h.XPos[size_t(n)] = r->AddNumericSetting({.Path = p + QStringLiteral("XPos"), .Initial = start, .Digits = 6,
                                                  .Min = 0, .Mid = 0.5, .Max = 1, .CoarseMode = tasmValueAbs,
                                                  .CoarseStep = 0.005, .FineMode = tasmValueAbs, .FineStep = 0.0005,
                                                  .Atom = 0.000001, .Increment = itHorizontal,
                                                  .AfterChange = &PositionChanged, .ToText = &XPosText,
                                                  .AdjustTyped = &XPosTyped});
        h.YPos[size_t(n)] = r->AddNumericSetting({.Path = p + QStringLiteral("YPos"), .Initial = start, .Digits = 6,
                                                  .Min = 0, .Mid = 0.5, .Max = 1, .CoarseMode = tasmValueAbs,
                                                  .CoarseStep = 0.01, .FineMode = tasmValueAbs, .FineStep = 0.001,
                                                  .Atom = 0.000001, .AfterChange = &PositionChanged,
                                                  .ToText = &YPosText, .AdjustTyped = &YPosTyped});
        r->AddGpibStringHandler(p + QStringLiteral("YVal"), &YValFunction, n)->SetUndoDisabled(true);
    }
    h.Motion = r->AddRadioSwCommand(0, QStringLiteral("Mark:Motion"), QStringLiteral("Independ,Paired"));
    h.Refer = r->AddOnOffCommand(false, QStringLiteral("Mark:Refer"), &ReferChanged);
    h.SetRef = r->AddSideMenuCommand(QStringLiteral("Mark:SetRef"), &SetRefAction);
    h.Result = r->AddGpibStringHandler(QStringLiteral("Mark:Result"), &ResultFunction);
    h.Result->SetUndoDisabled(true);
    // Matches the initial positions, 0.75 - 0.25, so paired motion keeps the starting distance.
    m.dX = 0.5;
    m.dY = 0.5;
    RegisterMarkerPage();
    TMarkerDragHooks& d = MarkerDragHooks();
    d.MarkerX = &DragX;
    d.MarkerY = &DragY;
    d.ZoneXToMain = &ZoneXToMain;
    d.ZoneYToMain = &ZoneYToMain;
    // Has to come last: it tests Type alone and then uses the source, position, motion, reference
    // and result handlers.
    UpdateMarkerHandlersEnabled();
}

void ApplyMarkerType()
{
    if (MarkerHandlers().Type) MarkerTypeChanged(nullptr);
}

void SetMarkerTypeOffFromProgram()
{
    if (MarkerHandlers().Type) MarkerHandlers().Type->ChangeValueFromProgram(mtOff);
}

// ---- queries -----------------------------------------------------------------------------------------------

TMarkerType GetMarkerKind(int n)
{
    CheckMarker(n);
    const int t = TypeValue();
    if (t == mtXY && GetMarkerSource(n) == snDB) return mtX;
    return TMarkerType(t);
}

int GetMarkerSource(int n)
{
    CheckMarker(n);
    const TSourceApplHandler* s = MarkerHandlers().Source[size_t(n)];
    return s ? s->GetValueForProgram() : 0;
}

double GetMarkerXPos(int n)
{
    CheckMarker(n);
    const auto* x = MarkerHandlers().XPos[size_t(n)];
    return x ? x->GetValueForProgram() : (n == 1 ? 0.25 : 0.75);
}

double GetMarkerYPos(int n)
{
    CheckMarker(n);
    const auto* y = MarkerHandlers().YPos[size_t(n)];
    return y ? y->GetValueForProgram() : (n == 1 ? 0.25 : 0.75);
}

bool MarkersShown() { return MarkersOn() && IsMeasAreaPageMarkerVisible(mrtMarker); }

void RefreshMarker(int n)
{
    if (IsMeasAreaPageMarkerVisible(mrtMarker) && MarkersOn()) PaintMarkerLayers(n);
    else DestroyMarkerLayers(n);
}

// Draws marker n on the main screen, in the zoom zones and, if its source is an axis there, on the
// XY screen. The marker is converted to time and level first, so every layer places it by its own
// scale.
void PaintMarkerLayers(int n)
{
    CheckMarker(n);
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    const int s = GetMarkerSource(n);
    const tSigStatus st = MainStatusTable().GetSigStatus(s);
    // Without usable data the layer is cleared instead of keeping a line from earlier data.
    const bool data = st == ssCalculated || st == ssPainted || st == ssMustRepainting;
    const int kind = GetMarkerKind(n);
    const TCustomSignalObj* o = Obj(s);
    for (int z = 0; z <= GetZoomZoneCount(); ++z) {
        // Zone 0 is the main screen; sources above 11 get no marker in the zoom zones.
        if (z > 0 && s > 11) break;
        switch (kind) {
        case mtX: {
            T_X_MarkerLayer* l = z == 0 ? crt->Get_X_MarkerLayer(n, s) : crt->Get_X_ZZone_MarkerLayer(n, z, s);
            // Leaves the switch, not the loop, so a missing layer in one zone does not stop the
            // others.
            if (!l) break;
            if (!data) l->ClearMe();
            else l->PaintXMarkerOfTime(MarkerMainTime(n));
            break;
        }
        case mtY: {
            T_Y_MarkerLayer* l = z == 0 ? crt->Get_Y_MarkerLayer(n, s) : crt->Get_Y_ZZone_MarkerLayer(n, z, s);
            if (!l) break;
            if (!data) l->ClearMe();
            else l->PaintYMarkerOfVoltage(MarkerLevel(n));
            break;
        }
        case mtXY: {
            T_XY_MarkerLayer* l = z == 0 ? crt->Get_XY_MarkerLayer(n, s) : crt->Get_XY_ZZone_MarkerLayer(n, z, s);
            if (!l) break;
            if (!data) l->ClearMe();
            else l->PaintXYMarkerOfTimeAndVoltage(MarkerMainTime(n), WaveValue(n));
            break;
        }
        default: break;
        }
    }
    if (!IsXYDisplayFormat(GetDisplayFormat()) || crt->IndexOfXYScreen() == 0 || !o) return;
    auto* xh = HandlerAt<TSourceApplHandler>("Displ:XAxis");
    auto* yh = HandlerAt<TSourceApplHandler>("Displ:YAxis");
    const bool isX = xh && xh->GetValueForProgram() == s, isY = yh && yh->GetValueForProgram() == s;
    if (!isX && !isY) return;
    // Noted before any layer is requested, so a later DestroyMarkerLayers cleans up the XY screen
    // in each case.
    MarkerState().XYNote[size_t(n)] = true;
    if (kind == mtY) {
        if (isY) {
            if (T_Y_MarkerLayer* l = crt->Get_Y_Axis_Y_MarkerLayerFor_XY_Scr(n, s)) l->PaintYMarkerOfVoltage(MarkerLevel(n));
        } else if (T_X_MarkerLayer* l = crt->Get_X_Axis_Y_MarkerLayerFor_XY_Scr(n, s)) {
            // On the X axis the signal's level runs horizontally, so its Y marker becomes a
            // vertical line at the same fraction. A source used for both axes takes the Y branch
            // above.
            l->PaintXMarkerInMarkerPos(GetMarkerYPos(n));
        }
    } else if (T_Krest_MarkerLayer_XY_Scr* l = crt->Get_Krest_MarkerLayerFor_XY_Scr(n, s)) {
        // A time has no axis on the XY screen; the marker becomes a cross at the signal point that
        // belongs to the X position.
        l->PaintKrest_MarkerLayer_XY_Scr(NearestInt(o->GetPointOfSignal_for_X_Marker_0_1(GetMarkerXPos(n))));
    }
}

void DestroyMarkerLayers(int n)
{
    CheckMarker(n);
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    // The slots can hold layers of another kind, which must stay. XY markers derive from the X
    // marker class and are covered by its test; an empty slot yields null in the casts and is
    // passed over.
    auto isMarker = [](const TMarkerLayer* l) {
        return dynamic_cast<const T_X_MarkerLayer*>(l) || dynamic_cast<const T_Y_MarkerLayer*>(l) ||
               dynamic_cast<const T_Krest_MarkerLayer_XY_Scr*>(l);
    };
    if (isMarker(crt->MarkerSlot(n))) crt->DestroyMarkerLayer(n);
    // Goes through all four zone slots, not just the zones now open, so no layer is left from a
    // zone that was closed.
    for (int z = 1; z <= 4; ++z)
        if (isMarker(crt->ZoneMarkerSlot(n, z))) crt->DestroyZZoneMarkerLayer(n, z);
    if (MarkerState().XYNote[size_t(n)]) {
        crt->DestroyMarkerLayer_XY(n);
        MarkerState().XYNote[size_t(n)] = false;
    }
}

void UpdateMarkerReadout()
{
    if (GetMarkerKind(1) != mtOff) WriteMarkerReadout();
}

void UpdateMarkerHandlersEnabled()
{
    TMarkerHandlers& h = MarkerHandlers();
    if (!h.Type) return;
    const bool off = !MarkersOn();
    // Only one analysis of this kind runs: markers switch the TDR measurement off.
    if (!off) SwitchOffTDRMeasure(mrtMarker);
    for (int n = 1; n <= 2; ++n) h.Source[size_t(n)]->SetDisabled(off);
    h.Motion->SetDisabled(off);
    h.Refer->SetDisabled(off);
    h.Result->SetDisabled(off);
    for (int n = 1; n <= 2; ++n) UpdateMarkerPosCommands(n);
    UpdateSetRefEnabled();
}

// The stored fraction does not change with the scale, but the time and level shown for it do, so
// the editors are refreshed without a new value.
void UpdateMarkerEditorsOnScaleChange()
{
    if (!MarkersOn()) return;
    TFlagOfScalesChange& f = FlagOfScalesChange();
    for (int n = 1; n <= 2; ++n) {
        const int s = GetMarkerSource(n);
        if (s < 0 || s > 13 || s == 12 || !f.GetSignalScaleChanged(s)) continue;
        MarkerHandlers().XPos[size_t(n)]->UpdateAllSwitchers();
        MarkerHandlers().YPos[size_t(n)]->UpdateAllSwitchers();
    }
}

THook<void()> ConditionOfHeterogeneityChangedHook{"ConditionOfHeterogeneityChanged"};
THook<void()> ReDrawHotAndDigitHook{"ReDrawHotAndDigit"};
