/*
 * Keeps the text and colour of the trigger and acquisition status cells in one static state and
 * passes changes on to the installed sink. The Show functions read the present settings or the
 * last stored value, build a text and put it in place through Colour and Write. Since a new colour
 * empties a cell, the colour has to be set before the text. A frequency write also lights the dot,
 * which a single-shot timer removes. The timebase and high-resolution functions at the end keep
 * nothing here: they hand their texts or values to hooks.
 */
#include "acquisition/AcqTopTexts.h"

#include <QTimer>
#include <algorithm>
#include <memory>

#include "acquisition/AcqSettings.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TriggerSettings.h"
#include "common/EngNumber.h"
#include "framework/Handlers.h"
#include "framework/LanguageStrings.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "instrument/ModelCatalogue.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/ScreenElements.h"

namespace {

// Colours with red in the low byte.
constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }
constexpr uint32_t kCream = Rgb(255, 251, 240);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kYellow = Rgb(255, 255, 0);
constexpr uint32_t kGreen = Rgb(0, 255, 0);

struct TCell {
    QString Text;
    uint32_t Color = kCream;
};

struct TAcqTopCells {
    TCell Trig[2][3];
    TCell Acq[2][3];
    // Zero matches the untouched cell, so a first call with state 0 returns early and leaves it
    // empty and cream.
    int LastState = 0;
    // In Hz; 0 also stands for a value dropped by BlinkTriggerDotTopText.
    double ShownFrequency = 0;
    int LastRunControl = 0;
    // Chooses between "Stop" and "Start..." while no waveform is counted; it agrees with
    // LastRunControl = 0 at the start.
    bool JustStopped = true;
    std::unique_ptr<QTimer> DotTimer;
    TTopTextCellSink Sink = nullptr;
};

TAcqTopCells& AcqTopState()
{
    // Built on first use, so a call made during static initialisation elsewhere still finds it
    // ready.
    static TAcqTopCells s;
    return s;
}

TCell* Cell(int zone, int row, int column)
{
    // Null for an unknown zone or position: writers then do nothing, and readers return an empty
    // text or colour 0.
    if (row < 0 || row > 1 || column < 0 || column > 2) return nullptr;
    if (zone == kZoneTrig) return &AcqTopState().Trig[row][column];
    if (zone == kZoneAcqTB) return &AcqTopState().Acq[row][column];
    return nullptr;
}

void Write(int zone, int row, int column, const QString& text)
{
    TCell* c = Cell(zone, row, column);
    if (!c) return;
    c->Text = text;
    // The cell is stored first, so it can be read back even without a sink. An unchanged text is
    // sent again too.
    if (AcqTopState().Sink) AcqTopState().Sink(zone, row, column, c->Text, c->Color);
}

// A colour change clears the cell, as the zone control does.
void Colour(int zone, int row, int column, uint32_t color)
{
    TCell* c = Cell(zone, row, column);
    // An equal colour must leave the cell alone, or repeated calls would wipe texts that are not
    // rewritten afterwards.
    if (!c || c->Color == color) return;
    c->Color = color;
    c->Text.clear();
    if (AcqTopState().Sink) AcqTopState().Sink(zone, row, column, c->Text, c->Color);
}

// The trace colour of the channel, without its opacity.
uint32_t ChannelColour(int channel) { return GetScrElementColor(channel) & 0x00FFFFFFu; }

// The frequency meter's readout belongs to the measurements, a layer above
// that registers it after the acquisition: it is reached by its path.
bool PeriodDisplay()
{
    // Looked up at each call; while the handler does not exist the readout shows the frequency.
    auto* p = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("Meas:FMeterParam"));
    return p && p->GetValueForProgram() == 1;
}

} // namespace

void SetTopTextCellSink(TTopTextCellSink sink) { AcqTopState().Sink = sink; }

QString TopTextCell(int zone, int row, int column)
{
    const TCell* c = Cell(zone, row, column);
    return c ? c->Text : QString();
}

uint32_t TopTextCellColor(int zone, int row, int column)
{
    const TCell* c = Cell(zone, row, column);
    return c ? c->Color : 0;
}

void ShowTriggerSourceTopText()
{
    static const char* const kStyles[5] = {"Edge", "Divider", "CDR", "Int. Clk", "Ext. Presc"};
    const TTrigBasicStyle style = GetTrigBasicStyle();
    QString source, sensitivity;
    uint32_t colour = kCream;
    // These two styles use no source: cells 0 and 2 of row 0 are written empty below, and the dot
    // and frequency cells turn white.
    if (style == tasIntClock || style == tasExtPrescaler) {
        Colour(kZoneTrig, 1, 1, kWhite);
        Colour(kZoneTrig, 1, 2, kWhite);
    } else {
        const int raw = GetTrigSourceRaw();
        source = GetTrigSourceName();
        // Raw source 4 keeps the cream colour and gets neither a slope mark nor a sensitivity.
        if (raw != 4) {
            const int s = GetTrigSource();
            // An index of 4 or more takes the colour of channel 0, so the colour lookup stays
            // within 0..3 at the top.
            colour = ChannelColour(s >= 4 ? 0 : s);
            QString mark = QStringLiteral(" ");
            if (style == tasEdge) {
                static const char* const kSlopes[3] = {"/", "\\", "X"};
                mark = QLatin1String(kSlopes[std::clamp(GetTrigSlope(s), 0, 2)]);
            }
            source += QStringLiteral("  ") + mark;
            static const char* const kSens[3] = {"High", "Low", "Var"};
            sensitivity = QLatin1String(kSens[std::clamp(GetTrigSensitivity(s), 0, 2)]);
        }
        // The style cell between these two keeps its colour. In row 1 a new colour also removes
        // the dot and frequency until their next write.
        for (int cell : {0, 2}) Colour(kZoneTrig, 0, cell, colour);
        Colour(kZoneTrig, 1, 1, colour);
        Colour(kZoneTrig, 1, 2, colour);
    }
    Write(kZoneTrig, 0, 0, source);
    Write(kZoneTrig, 0, 1, QLatin1String(kStyles[std::clamp(int(style), 0, 4)]));
    Write(kZoneTrig, 0, 2, sensitivity);
}

void ShowTriggerStateTopText(int state)
{
    // Repeated states cost nothing; a cell is rewritten only on a change.
    if (state == AcqTopState().LastState) return;
    AcqTopState().LastState = state;
    switch (state) {
    case 1:
        Colour(kZoneTrig, 1, 0, Rgb(95, 95, 255));
        Write(kZoneTrig, 1, 0, GetS(QStringLiteral("Trig_d")));
        break;
    case 2:
        Colour(kZoneTrig, 1, 0, Rgb(255, 240, 240));
        Write(kZoneTrig, 1, 0, GetS(QStringLiteral("NotTrig")));
        break;
    case 3:
        Colour(kZoneTrig, 1, 0, kYellow);
        Write(kZoneTrig, 1, 0, GetS(QStringLiteral("Freerun")));
        break;
    default:
        Colour(kZoneTrig, 1, 0, kGreen);
        Write(kZoneTrig, 1, 0, QString());
        break;
    }
}

int TriggerStateShown() { return AcqTopState().LastState; }

void SetTriggerFrequencyTopText(double hz)
{
    AcqTopState().ShownFrequency = hz;
    ShowTriggerFrequencyTopText();
}

double ShownTriggerFrequency() { return AcqTopState().ShownFrequency; }

void ShowTriggerFrequencyTopText()
{
    // The limit is tested before the division, so 0 Hz gives "T > 10 s" and never 1/0. At 2000 Hz
    // the period branch formats 1/2000 = 0.0005 s with the prefix chosen by the formatter.
    const double f = AcqTopState().ShownFrequency;
    QString text;
    if (PeriodDisplay())
        text = f < 0.09 ? QStringLiteral("T > 10 s")
                        : QStringLiteral("T=") + FormatValueWithEngPrefix(ammBoth, 7, false, 1.0 / f) + QLatin1Char('s');
    else
        text = f < 0.09 ? QStringLiteral("f<0.1 Hz")
                        : QStringLiteral("f=") + FormatValueWithEngPrefix(ammBoth, 7, false, f) + QStringLiteral("Hz");
    Write(kZoneTrig, 1, 2, text);
    Write(kZoneTrig, 1, 1, QStringLiteral("●"));
    // Made on first use and again after a reset. Starting a running timer restarts its 40 ms, so
    // writes that follow faster than that keep the dot lit.
    if (!AcqTopState().DotTimer) {
        AcqTopState().DotTimer = std::make_unique<QTimer>();
        AcqTopState().DotTimer->setSingleShot(true);
        AcqTopState().DotTimer->setInterval(40);
        QObject::connect(AcqTopState().DotTimer.get(), &QTimer::timeout, [] { ClearTriggerDotAfterDelay(); });
    }
    AcqTopState().DotTimer->start();
}

void ClearTriggerDotAfterDelay() { Write(kZoneTrig, 1, 1, QString()); }

void BlinkTriggerDotTopText()
{
    Write(kZoneTrig, 1, 1, QStringLiteral("●"));
    // Exactly 30 kHz stays, 50 kHz goes. With the stored value at 0 the next blink does not empty
    // the cell again. No timer is started here for the dot.
    if (AcqTopState().ShownFrequency > 30e3) {
        AcqTopState().ShownFrequency = 0;
        Write(kZoneTrig, 1, 2, QString());
    }
}

void ShowSegmentTopText(int segment)
{
    // Shares its cell with the dot, so whichever is written last is seen.
    Write(kZoneTrig, 1, 1, segment > 0 ? QStringLiteral("Sg %1").arg(segment) : QString());
}

void ShowRunStateTopText(bool clear)
{
    const int rc = GetRunControl();
    // Colour and JustStopped move only when the run control changes. Going from 0 to 1 clears
    // JustStopped, so the cell reads "Start..." until the first waveform is counted.
    if (rc != AcqTopState().LastRunControl) {
        Colour(kZoneAcqTB, 1, 2, rc == 2 ? kGreen : kYellow);
        AcqTopState().LastRunControl = rc;
        AcqTopState().JustStopped = rc == 0;
    }
    QString text;
    // Roll comes first: it shows neither a waveform count nor the cleared cell.
    if (IsRollSampling()) {
        text = rc == 0 ? QStringLiteral("Stop") : QStringLiteral("Roll...");
    } else if (clear) {
    } else if (AcquisitionCount() == 0) {
        text = AcqTopState().JustStopped ? QStringLiteral("Stop") : QStringLiteral("Start...");
    } else {
        // With a prefix from 1000 on ("23.82 kWfm"): the general form turns
        // to an exponent past 9999, which leaves no room for the unit.
        text = FormatValueWithEngPrefix(ammMega, 4, false, double(AcquisitionCount())) + QStringLiteral("Wfm");
    }
    Write(kZoneAcqTB, 1, 2, text);
}

void ResetTopTexts()
{
    // Assigning a fresh state would drop the sink, so it is carried over. The sink is not called
    // for the emptied cells.
    TTopTextCellSink sink = AcqTopState().Sink;
    AcqTopState().DotTimer.reset();
    AcqTopState() = TAcqTopCells();
    AcqTopState().Sink = sink;
}

THook<void(int, int, const QString&)> WriteChannelZoneTextHook{"WriteChannelZoneText"};
THook<void(int, const QString&)> SetAcqTimebaseTopTextHook{"SetAcqTimebaseTopText"};
THook<void()> ShowAcquisitionKindTopTextHook{"ShowAcquisitionKindTopText"};
THook<void()> ShowAcquisitionModeTopTextHook{"ShowAcquisitionModeTopText"};
THook<void(uint8_t, double)> ShowChannelBitsTopTextHook{"ShowChannelBitsTopText"};

void ShowTimebaseScaleTopText()
{
    SetAcqTimebaseTopTextHook(0, FormatValueWithEngPrefix(ammBoth, 5, false, GetTBScale()) + QStringLiteral("s/"));
}

void ShowSampleRateTopText()
{
    QString unit = GetS(QStringLiteral("Sampl_s"));
    if (unit.isEmpty()) unit = QStringLiteral("S/s");
    // Four digits and the short unit keep the widest rate ("888.8 MS/s")
    // inside the 60-pixel column of its cell.
    SetAcqTimebaseTopTextHook(1, FormatValueWithEngPrefix(ammBoth, 4, false, GetTBSampleRate()) + unit);
}

void ShowRecordLengthTopText()
{
    // Dividing by 1000.0 keeps the fraction: 1250 points become 1.25 before formatting, while 999
    // stays a plain number with " S".
    const int32_t length = GetTBRecLen();
    SetAcqTimebaseTopTextHook(2, length >= 1000
                                     ? FormatValueWithEngPrefix(ammBoth, 3, false, length / 1000.0) + QStringLiteral("KS")
                                     : QString::number(length) + QStringLiteral(" S"));
}

void ShowHighResolutionTopText()
{
    // 6 is the position of HighRes in the Acq:Mode item list. The other modes send an empty mask,
    // which takes away bits shown before.
    if (GetAcqModeForCalc() == 6) ShowChannelBitsTopTextHook(GetHiResChannelMask(), GetAcqHiResBits());
    else ShowChannelBitsTopTextHook(0, 0);
}
