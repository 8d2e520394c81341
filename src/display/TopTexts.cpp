/*
 * Fills the row of status zones with texts drawn from the settings and from the acquisition.
 * InitTopTextZones finds or makes the seven controls on a panel, registers the function through
 * which the acquisition pushes its own cells, copies over the cells already written and runs a
 * refresh. RefreshTopTextZones rewrites the texts when the settings change count has moved or the
 * stale mark is set, so calling it often costs little. The controls are reached through one shared
 * static state of guarded pointers, and the cell writers do nothing while a control is absent.
 */
#include "display/TopTexts.h"

#include <QPointer>
#include <QWidget>
#include <array>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/LowJitter.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "display/DisplaySettings.h"
#include "framework/LanguageStrings.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/TopTextZone.h"
#include "framework/TreeLookup.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

// The first part sits in the low byte, so the value is 0xF0FBFF; the top byte stays 0, as
// ChannelColor leaves it too.
constexpr TColor kCream = 255 | (251 << 8) | (240 << 16);

// One state for the whole program. The zones are children of a window and die with it; QPointer
// then turns null, so a later call finds no control instead of a dangling one.
struct TTopZonesState {
    std::array<QPointer<TTopTextZone>, 7> Zones;
    // The settings change count the zones were last written at, and a
    // request to write them whatever it is.
    std::uint64_t WrittenAtChange = 0;
    // Starts true because WrittenAtChange starts at 0: a change count that is still 0 would
    // otherwise look as if the zones had been written.
    bool Stale = true;
    // Kept here and not just in the controls, because each refresh sets the channel zones'
    // visibility again and has to know what was asked for.
    bool ChannelsHidden = false;
};

TTopZonesState& TopTextState()
{
    static TTopZonesState t;
    return t;
}

// The index is not checked, so it must lie from 0 to 6. The answer is null before InitTopTextZones
// has run and after the window is gone.
TTopTextZone* TopZone(int i) { return TopTextState().Zones[size_t(i)].data(); }

// The value of the radio setting at this path, or the fallback when no handler of that kind is
// found there.
int Radio(const char* path, int fallback)
{
    auto* h = FindHandlerAt<TRadioSwApplHandler>(QLatin1String(path));
    return h ? h->GetValueForProgram() : fallback;
}

// An id the current language has no string for comes back empty, and the English text takes its
// place, so the cell does not go blank.
QString Msg(const char* id, const char* english)
{
    const QString s = GetS(QLatin1String(id));
    return s.isEmpty() ? QString::fromUtf8(english) : s;
}

TColor ChannelColor(int c) { return GetScrElementColor(c) & 0xFFFFFFu; }

void SetCell(TTopTextZone* z, int row, int col, const QString& text)
{
    if (z) z->SetStrVal(row, col, text);
}

// Compares first, so writing the same colour again leaves the control alone.
void SetCellColor(TTopTextZone* z, int row, int col, TColor c)
{
    if (z && z->GetNewStyleColor(row, col) != c) z->SetNewStyleColor(row, col, c);
}

// The acquisition keeps the trigger zone's cells and the run-state cell; the
// zones show what it writes.
void ShowAcquisitionCell(int zone, int row, int column, const QString& text, uint32_t color)
{
    // Just two of the acquisition's zones have a control here. Another zone number gives null, and
    // both setters below then do nothing.
    TTopTextZone* z = zone == kZoneTrig ? TopZone(ttzTrig) : zone == kZoneAcqTB ? TopZone(ttzAcqTB) : nullptr;
    SetCellColor(z, row, column, color);
    SetCell(z, row, column, text);
}

} // namespace

// May be called again for the same panel, for example on a resize: controls already placed keep
// their texts and column set-up, and get a new position, height and colour. A different panel gets
// controls of its own.
void InitTopTextZones(QWidget* panel)
{
    TTopZonesState& t = TopTextState();
    if (!panel) return;
    // A new window's zones start with the channels shown: a calibration that
    // hid them in a window before may have ended after that window was gone,
    // when nothing was left to show them again. (The zones of the same window,
    // placed again on a resize, keep what the calibration asked for.)
    if (!TopZone(ttzCh1) || TopZone(ttzCh1)->parentWidget() != panel) t.ChannelsHidden = false;
    // Widths and the gap before each zone, in zone order. From the left edge 15 the zones start at
    // 15, 128, 241, 354, 473, 652 and 807: the second at 15 + 110 + 3, the fifth at 354 + 110 + 9.
    static const int widths[7] = {110, 110, 110, 110, 170, 146, 150};
    static const int gaps[7] = {0, 3, 3, 3, 9, 9, 9};
    int left = 15;
    // Two pixels stay free above and below. A panel of 4 pixels or less still gives a height of 1,
    // not zero or a negative one.
    const int height = std::max(panel->height() - 4, 1);
    // The order must match TTopTextZoneIndex, since the same index picks the name, the width and
    // the slot in the state.
    static const char* const names[7] = {"ttzCh1", "ttzCh2", "ttzCh3", "ttzCh4", "ttzAcqTB", "ttzTrig", "ttzDisplay"};
    for (int i = 0; i < 7; ++i) {
        if (i > 0) left += widths[i - 1] + gaps[i];
        TTopTextZone* z = TopZone(i);
        // The set-up below runs once for each control on a panel. It is skipped while the stored
        // control is alive and still belongs to this panel.
        if (!z || z->parentWidget() != panel) {
            // The window's own zone control when it made one, else a new one.
            z = panel->findChild<TTopTextZone*>(QLatin1String(names[i]), Qt::FindDirectChildrenOnly);
            const bool made = !z;
            if (made) {
                z = new TTopTextZone(panel);
                z->setObjectName(QLatin1String(names[i]));
                // A control made here has to be shown explicitly when its parent is already
                // visible. One that the window made itself keeps the visibility it has.
                z->show();
            }
            t.Zones[size_t(i)] = z;
            z->SetDefaultBold(true);
            if (i <= ttzCh4) {
                z->SetWidthOfTheFirstColumn(59);
                z->SetWidthOfTheFirstColumnInSecondRow(59);
            } else if (i == ttzAcqTB) {
                z->SetNewStyle(3, 3);
                z->SetNewStyleColWidth(0, {67, 42});
                z->SetNewStyleColWidth(1, {60, 42});
            } else if (i == ttzTrig) {
                z->SetNewStyle(3, 3);
                z->SetNewStyleColWidth(0, {41, 57});
                z->SetNewStyleColWidth(1, {47, 8});
                z->CreateDelayTimer(40);
                z->DelayTimerCallBackProcedure = &ClearTriggerDotAfterDelay;
            } else {
                // The last column takes what the first leaves.
                z->SetNewStyle(2, 2);
                z->SetNewStyleColWidth(0, {111});
                z->SetNewStyleColWidth(1, {111});
            }
            // Every cell starts empty.
            const int columns = i <= ttzCh4 ? 2 : (i == ttzDisplay ? 2 : 3);
            // Inside the set-up branch on purpose: placing the same controls again on a resize
            // must not wipe texts that the acquisition wrote.
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < columns; ++col) z->SetStrVal(row, col, QString());
        }
        // Placed here; whether it is shown is the window's choice.
        z->setGeometry(left, 2, widths[i], height);
        // The channel zones have the indices 0 to 3, so the zone index serves as the channel
        // number for the colour.
        z->SetTextOrGraphColor(i <= ttzCh4 ? ChannelColor(i) : kCream);
    }
    // From here on the acquisition's writes reach the zones. What it wrote earlier had no control
    // to go to, so the loop below copies those cells once.
    SetTopTextCellSink(&ShowAcquisitionCell);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            // An empty trigger cell is passed over together with its colour; the zone's cell stays
            // as it is.
            if (!TopTextCell(kZoneTrig, row, col).isEmpty())
                ShowAcquisitionCell(kZoneTrig, row, col, TopTextCell(kZoneTrig, row, col),
                                    TopTextCellColor(kZoneTrig, row, col));
        }
    // The run-state cell is copied even when it is empty, unlike the trigger cells above.
    ShowAcquisitionCell(kZoneAcqTB, 1, 2, TopTextCell(kZoneAcqTB, 1, 2), TopTextCellColor(kZoneAcqTB, 1, 2));
    // New controls are blank although no setting changed, so the refresh must not rely on the
    // change count.
    t.Stale = true;
    RefreshTopTextZones();
}

// Unlike TopZone this takes any index; one outside 0 to 6 gives null.
TTopTextZone* TopTextZone(int index) { return index >= 0 && index < 7 ? TopZone(index) : nullptr; }

// ---- channels ---------------------------------------------------------------------------------------

void WriteChannelZoneText(int channel, int row, const QString& text)
{
    // The channel number is used directly as the zone index. Without this test, 4 would write into
    // the timebase zone.
    if (channel < 0 || channel > 3 || row < 0 || row > 1) return;
    SetCell(TopZone(channel), row, 0, text);
}

void ShowChannelBandwidthTopText(int channel)
{
    if (channel < 0 || channel > 3) return;
    // The bandwidth depends on the channel as well as on its band setting, so both are passed.
    const double hz = GetChannelBandwidthHz(TBandwidth(GetChannelBand(channel)), channel);
    SetCell(TopZone(channel), 0, 1, FormatValueWithEngPrefix(ammBoth, 4, false, hz) + QStringLiteral("Hz"));
}

void ShowChannelBitsTopText(uint8_t channelMask, double bits)
{
    // All four zones are written on each call: a channel whose bit is not set has its cell
    // cleared. Mask 5 with 9.5 bits gives channels 0 and 2 "9.5bits" and blanks channels 1 and 3.
    for (int c = 0; c < 4; ++c)
        SetCell(TopZone(c), 1, 1,
                (channelMask & (1u << c)) ? DotFloatToStrF(bits, ffGeneral, 3, 0) + QStringLiteral("bits") : QString());
}

// ---- acquisition and timebase -------------------------------------------------------------------------

void SetAcqTimebaseTopText(int cell, const QString& text)
{
    KASSERT(cell >= 0 && cell <= 2, QStringLiteral("Assertion failure"));
    // Turns the cell number into row and column. The zone's other cells have writers of their own:
    // (0, 1) the sampling kind, (0, 2) the acquisition mode and (1, 2) the run state.
    static const int rows[3] = {0, 1, 1}, cols[3] = {0, 0, 1};
    SetCell(TopZone(ttzAcqTB), rows[cell], cols[cell], text);
}

void ShowAcquisitionKindTopText()
{
    QString text;
    // A low-jitter mode wins over the sampling mode, which is then not asked for at all.
    if (GetLowJitterMode() != ljmOff) {
        text = QStringLiteral("PTB");
    } else {
        switch (GetSamplingMode()) {
        case smsRandom: text = QStringLiteral("ET"); break;
        case smsRoll: text = QStringLiteral("Roll"); break;
        // Segments are told apart by the raw mode, and just when sampling is neither random nor
        // roll, so "ET" and "Roll" take precedence over "Sgmt".
        default: text = GetAcqModeRaw() == 7 ? QStringLiteral("Sgmt") : QStringLiteral("RT"); break;
        }
    }
    SetCell(TopZone(ttzAcqTB), 0, 1, text);
}

void ShowAcquisitionModeTopText()
{
    QString text;
    switch (GetAcqModeForCalc()) {
    case 0: text = Msg("Sample", "Sample"); break;
    case 1: text = Msg("NAverages", "Avg ") + DotFloatToStrF(GetAcqNAvg(), ffGeneral, 5, 0); break;
    case 2:
    case 3:
    case 4:
        // The three envelope modes share one text. From 6000 acquisitions on the count gives way
        // to the word for continuous: 5999 shows the number, 6000 does not.
        text = Msg("NAcquisions", "Env ") + (GetAcqNEnv() >= 6000 ? Msg("Continuously", "Cont.")
                                                                   : DotFloatToStrF(GetAcqNEnv(), ffGeneral, 5, 0));
        break;
    case 5:
        text = QStringLiteral("Pk ") + FormatValueWithEngPrefix(ammBoth, 5, false, TPeakDetectParameters::GetDetectInterval()) +
               QStringLiteral("s");
        break;
    case 6: text = QStringLiteral("High Res"); break;
    // A mode outside 0 to 6 leaves the text empty, which clears what an earlier mode wrote in the
    // cell.
    default: break;
    }
    SetCell(TopZone(ttzAcqTB), 0, 2, text);
}

// ---- display ----------------------------------------------------------------------------------------------

void ShowDisplayTopText()
{
    TTopTextZone* z = TopZone(ttzDisplay);
    auto* sel = FindHandlerAt<TSourceApplHandler>(QStringLiteral("Displ:TraceSel"));
    // Without the selector trace 0 is described; a value beyond either end is pulled to the
    // nearest of 0 to 13 before it is used to look up a name.
    const int trace = sel ? std::clamp(sel->GetValueForProgram(), 0, 13) : 0;
    const QString name = DisplaySourceName(trace);
    // The path is built from the name of the selected trace. The pointer from qPrintable lives
    // until the end of this statement, which is long enough for the lookup.
    const int style = Radio(qPrintable(QStringLiteral("Displ:") + name + QStringLiteral(":Style")), 0);
    const int p = GetTracePersistence(trace);
    QString first;
    // The grade modes fill the cell on their own. The dots or vectors style is left out, as a
    // gradient trace is drawn with points whatever the style says.
    if (p == psVarGrayScal || p == psInfGrayScal) {
        first = Msg("GrayScale", "Gray Scale");
    } else if (p == psVColorGrad || p == psIColorGrad) {
        first = Msg("ColorGrade", "Color Grade");
    } else {
        // The outer brackets make the space follow whichever style word was chosen, not just the
        // last alternative.
        first = (style == 0 ? Msg("Dots", "Dots") : style == 1 ? Msg("Vectors", "Vect.") : QStringLiteral("??")) +
                QLatin1Char(' ');
        if (p == psSimple) first += Msg("Simple", "Simple");
        else if (p == psVarPersist || p == psInfinPers) first += Msg("Persist", "Persist.");
        else first += QStringLiteral("??");
    }
    auto time = [&](const char* leaf) {
        auto* h = HandlerAt<TDoubleEditApplHandler>(QStringLiteral("Displ:") + name + QLatin1Char(':') +
                                                            QLatin1String(leaf));
        // A trace without this setting gives an empty text, so the cell is cleared and does not
        // show the time of the trace selected before.
        return h ? DotFloatToStr(h->GetValueForProgram()) + QStringLiteral(" s") : QString();
    };
    QString second;
    // The variable modes show their time in seconds, simple display leaves the cell blank, and
    // whatever remains counts as infinite.
    if (p == psVarPersist) second = time("PersistTime");
    else if (p == psVarGrayScal || p == psVColorGrad) second = time("RefreshTime");
    else if (p != psSimple) second = QStringLiteral("Infin.");
    SetCell(z, 0, 0, first);
    SetCell(z, 0, 1, second);
}

void ShowMaskTopText()
{
    TTopTextZone* z = TopZone(ttzDisplay);
    const TDisplayQueryHooks& h = DisplayQueryHooks();
    // The mask text comes through a hook that may be unset; the cell is then blank. The cell
    // beside it is cleared either way.
    SetCell(z, 1, 0, h.MaskTopText ? h.MaskTopText() : QString());
    SetCell(z, 1, 1, QString());
}

void SetChannelTopTextsHidden(bool hidden)
{
    TTopZonesState& t = TopTextState();
    // Stored before the controls are touched and even when there are none, so the next refresh
    // comes to the same visibility.
    t.ChannelsHidden = hidden;
    // Showing the zones again does not bring up channels the instrument lacks: with a last channel
    // index of 1, zones 2 and 3 stay invisible.
    for (int c = 0; c < 4; ++c)
        if (TTopTextZone* z = TopZone(c)) z->SetInvisible(hidden || c > GetLastChannelIndex());
}

void RefreshTopTextZones()
{
    TTopZonesState& t = TopTextState();
    // The first zone stands for the whole row, since the zones are placed together. The channel
    // loop below uses its pointers without further tests.
    if (!TopZone(ttzCh1)) return;
    // The texts follow the settings: they are written again only after a
    // setting changed (or the language, or the zones were placed).
    const std::uint64_t changes = SettingChangeCount();
    if (!t.Stale && changes == t.WrittenAtChange) return;
    t.Stale = false;
    // The count was read and the mark cleared before any text is written, so a change or a stale
    // mark that comes up during the writing leads to another pass at the next refresh.
    t.WrittenAtChange = changes;
    for (int c = 0; c < 4; ++c) {
        TTopTextZone* z = TopZone(c);
        const bool exists = c <= GetLastChannelIndex();
        // The same rule as in SetChannelTopTextsHidden; the two must agree, or a refresh would
        // undo the hiding.
        z->SetInvisible(!exists || t.ChannelsHidden);
        // A channel acquired without being displayed shows its miniature trace.
        const bool preview = exists && SignalSources().GetEnablity(c) && !GetChannelDisplay(c);
        if (z->GraphicMode() != preview) z->SetGraphicMode(preview);
        z->SetTextOrGraphColor(ChannelColor(c));
        // A channel the instrument lacks gets its zone hidden and its colour set above, but its
        // settings are not asked for texts.
        if (!exists) continue;
        WriteChannelZoneText(c, 0, ChannelTopText(c, 0));
        WriteChannelZoneText(c, 1, ChannelTopText(c, 1));
        ShowChannelBandwidthTopText(c);
    }
    ShowHighResolutionTopText();
    ShowAcquisitionKindTopText();
    ShowAcquisitionModeTopText();
    // The timebase's own texts: scale, sample rate and record length.
    ShowTimebaseScaleTopText();
    ShowSampleRateTopText();
    ShowRecordLengthTopText();
    // The source text needs its setting; until the settings tree holds it the cell is left alone.
    if (FindHandlerAt(QStringLiteral("Trig:Analog:Source"))) ShowTriggerSourceTopText();
    ShowDisplayTopText();
    ShowMaskTopText();
}

void MarkTopTextsStale() { TopTextState().Stale = true; }

void UpdateChannelTopTextPreviews()
{
    if (!TopZone(ttzCh1)) return;
    // Bounded by the instrument's channels and by the four channel zones, whichever is fewer.
    for (int c = 0; c <= std::min(GetLastChannelIndex(), 3); ++c) {
        // The complement of the preview rule in RefreshTopTextZones: a channel that is not
        // acquired, or that has its trace on the screen, gets no miniature.
        if (!SignalSources().GetEnablity(c) || GetChannelDisplay(c)) continue;
        TTopTextZone* z = TopZone(c);
        // A channel may have become a preview since the last refresh, so the mode is put right
        // before points are sent.
        if (!z->GraphicMode()) z->SetGraphicMode(true);
        const TSignalObj& o = SignalObj(c);
        const int n = std::clamp(o.KolPointsAbs(), 0, kMaxSignalPoints);
        const double mid = o.Middle_Y_Value(), perDiv = o.VoltNaDelenieAbs();
        z->StartNewSignal(n);
        for (int i = 0; i < n; ++i) {
            // The height is scaled to divisions from the middle and then by 4, so four divisions
            // up give 1 and four down give -1. With 0.5 V per division, 1 V above the middle gives
            // 2 / 4 = 0.5. Absent samples, and all samples when the scale is zero, are skipped.
            const double v = o.GetReAbs(i);
            if (IsAbsentPoint(v) || perDiv == 0) z->SkipPoint();
            else z->PutPoint((v - mid) / perDiv / 4);
        }
        z->EndNewSignal();
    }
}
