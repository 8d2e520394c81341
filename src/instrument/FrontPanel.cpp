/*
 * Turns the accessory's sense codes into one presence flag per channel and shows changes on the
 * adapter labels and the input power. Polling compares all codes with a fixed limit, while the
 * alarm path re-arms a window around the code of each alarmed channel until the alarms cease. Both
 * end in ShowIfChanged, which compares with the shared state. The detected flag has to be set
 * first, because the scheduled, initial and alarm checks do nothing while the accessory counts as
 * unavailable.
 */
#include "instrument/FrontPanel.h"

#include "waveforms/AcquisitionState.h"
#include "instrument/AcquisitionHooks.h"
#include "common/NumericHelpers.h"
#include "framework/Handlers.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Services.h"
#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"
#include "waveforms/SignalIndex.h"

namespace {

// Every accessory read waits out the all-FF "not ready" answer, pausing 2 ms.
constexpr int kProbePauseMs = 2;

struct TFrontPanelState {
    bool Detected = false;
    TFrontPanelInputs Presence{false, false, false, false};
    // The code of each channel when its alarm was last handled; unknown reads as absent.
    TFrontPanelCodes LastCodes{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    // Borrowed pointers: nothing here deletes them, so a handler that goes away has to be replaced
    // by null first.
    std::array<TAppleHandler*, 4> Labels{nullptr, nullptr, nullptr, nullptr};
};

TFrontPanelState& FrontPanelState()
{
    static TFrontPanelState s;
    return s;
}

QString Read(const QString& frame, int bytes) { return ProbeTransact(frame, bytes, true, kProbePauseMs); }

// The new presence is stored before it is shown, so FrontPanelPresence already agrees with what
// the labels are being set to.
void ShowIfChanged(const TFrontPanelInputs& present)
{
    if (present == FrontPanelState().Presence) return;
    FrontPanelState().Presence = present;
    UpdateFrontPanelInputs(present);
}

} // namespace

int GetFrontPanelAdcOfChannel(int channel)
{
    static const int kAdc[4] = {4, 5, 2, 3};
    return channel >= 0 && channel < 4 ? kAdc[channel] : kFrontPanelNoChannel;
}

int GetFrontPanelChannelOfAdc(int adc)
{
    switch (adc) {
    case 2: return 2;
    case 3: return 3;
    case 4: return 0;
    case 5: return 1;
    default: return kFrontPanelNoChannel;
    }
}

bool IsFrontPanelAdcInput(int adc) { return adc >= 2 && adc <= 5; }

bool FrontPanelDetected() { return FrontPanelState().Detected; }
void SetFrontPanelDetected(bool value) { FrontPanelState().Detected = value; }
bool IsFrontPanelAvailable() { return HasFrontPanelInterface() && FrontPanelState().Detected; }
TFrontPanelInputs FrontPanelPresence() { return FrontPanelState().Presence; }

void SetFrontPanelAdapterLabel(int channel, TAppleHandler* handler)
{
    if (channel >= 0 && channel < 4) FrontPanelState().Labels[size_t(channel)] = handler;
}

void ResetFrontPanelState() { FrontPanelState() = TFrontPanelState(); }

// ---- frames -------------------------------------------------------------------------------------

void SendProbeCommand(const QString& frame) { SendCommand(QStringLiteral("Probe:Sendcommand ") + frame, true); }

bool DetectFrontPanel() { return Read(QStringLiteral("1"), 8).contains(QLatin1String("32 41")); }

QString ReadFrontPanelSenseText()
{
    const QString low = Read(QStringLiteral("2 60 0"), 8);
    const QString high = Read(QStringLiteral("2 60 1"), 8);
    return low + QLatin1Char(' ') + high;
}

bool ReadFrontPanelSenseCodes(TFrontPanelSenseCodes& codes)
{
    // One more slot than needed, so that an answer with too many numbers shows.
    uint32_t bytes[17] = {};
    if (HexListToArray(ReadFrontPanelSenseText(), bytes, 16) != 16) return false;
    for (int k = 0; k < 8; ++k) {
        // High byte first: F5 30 gives 245 * 256 + 48 = 62768, the first code that polling takes
        // as absent.
        const uint32_t code = bytes[2 * k] * 256u + bytes[2 * k + 1];
        codes[size_t(k)] = code <= 0xFFFF ? uint16_t(code) : 0;
    }
    return true;
}

TFrontPanelInputs ReadFrontPanelStatus()
{
    Read(QStringLiteral("2 07 0"), 2);
    const QString answer = Read(QStringLiteral("2 07 0"), 2);
    uint32_t bytes[3] = {};
    TFrontPanelInputs alarms{false, false, false, false};
    // An answer that is no status reports no alarm.
    if (HexListToArray(answer, bytes, 2) != 2) return alarms;
    // The shift binds tighter than the mask, so the bit tested is the one at the channel's ADC
    // index: a first byte of 10 hex alarms channel 0 (ADC 4). A non-zero second byte alarms all
    // four.
    for (int c = 0; c < 4; ++c)
        alarms[size_t(c)] = bytes[1] != 0 || (bytes[0] >> GetFrontPanelAdcOfChannel(c) & 1u) != 0;
    return alarms;
}

TFrontPanelCodes ReadFrontPanelAdcCodes()
{
    TFrontPanelSenseCodes all{};
    TFrontPanelCodes codes{0, 0, 0, 0};
    if (!ReadFrontPanelSenseCodes(all)) return codes;
    for (int c = 0; c < 4; ++c) codes[size_t(c)] = all[size_t(GetFrontPanelAdcOfChannel(c))];
    return codes;
}

void CalcFrontPanelAlarmWindow(int code, int& high, int& low)
{
    // Codes from 65436 on would pass 16 bits when 100 is added, so the upper edge is held; code 50
    // gives the window 0 to 150.
    high = code >= 65436 ? 0xFFFF : code + 100;
    low = code < 100 ? 0 : code - 100;
}

QString FrontPanelAlarmWindowFrame(int adc, int high, int low)
{
    const int bytes[7] = {2, 0x70, adc, high >> 8 & 0xFF, high & 0xFF, low >> 8 & 0xFF, low & 0xFF};
    QString frame;
    // Bytes are not zero-padded and the frame starts with a blank: ADC 4 with the window 1100 to
    // 900 becomes " 2 70 4 4 4C 3 84".
    for (int b : bytes) frame += QLatin1Char(' ') + QString::number(b, 16).toUpper();
    return frame;
}

void SetFrontPanelAlarmWindow(int adc, int high, int low) { SendProbeCommand(FrontPanelAlarmWindowFrame(adc, high, low)); }

QString FrontPanelPowerFrame(const TFrontPanelInputs& present)
{
    // These bits follow the channel number, not the ADC index: channels 0 and 2 give 04 + 10 = 14
    // hex, and no channel gives "00".
    int bits = 0;
    for (int c = 0; c < 4; ++c)
        if (present[size_t(c)]) bits |= 0x04 << c;
    return QStringLiteral("2 93 0 ") + QStringLiteral("%1").arg(bits, 2, 16, QLatin1Char('0')).toUpper() +
           QStringLiteral(" 3C 3C 3C");
}

// ---- presence and alarms -------------------------------------------------------------------------

void PollFrontPanelInputs()
{
    // Stays all false without an available accessory, so adapter labels shown before are then
    // hidden.
    TFrontPanelInputs present{false, false, false, false};
    if (IsFrontPanelAvailable()) {
        TFrontPanelSenseCodes codes{};
        // A read that did not come back changes nothing.
        if (!ReadFrontPanelSenseCodes(codes)) return;
        for (int c = 0; c < 4; ++c)
            present[size_t(c)] = codes[size_t(GetFrontPanelAdcOfChannel(c))] < kFrontPanelPollAbsentCode;
    }
    ShowIfChanged(present);
}

void UpdateFrontPanelInputs(const TFrontPanelInputs& present)
{
    for (int c = 0; c < 4; ++c)
        if (TAppleHandler* label = FrontPanelState().Labels[size_t(c)]) label->SetInvisible(!present[size_t(c)]);
    // Sent after the labels, which are updated even when no accessory can take the frame.
    if (IsFrontPanelAvailable()) SendProbeCommand(FrontPanelPowerFrame(present));
}

void HandleFrontPanelAlarm(bool force)
{
    TFrontPanelState& s = FrontPanelState();
    // Starting from the shown presence makes a call that finds no alarm leave the display alone.
    TFrontPanelInputs present = s.Presence;
    for (int pass = 0; pass < kFrontPanelMaxAlarmPasses; ++pass) {
        TFrontPanelInputs alarms = ReadFrontPanelStatus();
        // Only the first pass is forced; later ones follow the real status, otherwise the loop
        // would always run to its pass limit.
        if (pass == 0 && force) alarms = {true, true, true, true};
        if (alarms == TFrontPanelInputs{false, false, false, false}) break;
        const TFrontPanelCodes codes = ReadFrontPanelAdcCodes();
        for (int c = 0; c < 4; ++c) {
            if (!alarms[size_t(c)]) continue;
            s.LastCodes[size_t(c)] = codes[size_t(c)];
            int high = 0, low = 0;
            CalcFrontPanelAlarmWindow(codes[size_t(c)], high, low);
            SetFrontPanelAlarmWindow(GetFrontPanelAdcOfChannel(c), high, low);
        }
        // Channels without an alarm keep the code of their last one. The limit is lower than in
        // polling: code 62500 counts as absent here but as present there.
        for (int c = 0; c < 4; ++c) present[size_t(c)] = s.LastCodes[size_t(c)] < kFrontPanelAlarmAbsentCode;
    }
    // Shown once after the loop, so intermediate codes do not make the labels or the input power
    // flicker.
    ShowIfChanged(present);
}

void CheckFrontPanelAlarm(bool force)
{
    if (IsConnectionLost() || !IsFrontPanelAvailable()) return;
    // Force skips the query altogether. An answer other than ON or OFF marks the connection as
    // lost and reads as false, so nothing is handled then.
    if (force || QueryOnOff(QStringLiteral("Probe:Getalarm"), false, true)) HandleFrontPanelAlarm(force);
}

void HandleFrontPanelAlarmNow()
{
    // The inputs change under the run: it starts again from its first waveform.
    BreakAcquisitionHook(true);
    BusyWaitMs(50);
    // Goes straight to the status read, without the "Probe:Getalarm" query that
    // CheckFrontPanelAlarm makes first.
    HandleFrontPanelAlarm(false);
}

// ---- where the program calls in ------------------------------------------------------------------

void DetectFrontPanelAtStart()
{
    if (!HasFrontPanelInterface()) return;
    FrontPanelState().Detected = DetectFrontPanel();
    // The flag is stored either way, but the demo instrument gets no warning.
    if (IsInstrumentConnected() && !FrontPanelState().Detected)
        platform::Dialogs().MessageDlg(QStringLiteral("Front Panel is absent"), platform::TMsgDlgType::mtWarning,
                                       platform::mbOK);
}

void InitFrontPanelForInstrument()
{
    if (!IsFrontPanelAvailable()) return;
    if (FWHasProbeInterrupt()) SendProbeInterruptEnable(true);
    // The forced pass arms a window around the current code of all four inputs, giving later
    // alarms a reference. Firmware 3.4.0 gets this without the interrupt, and older firmware gets
    // neither and relies on polling.
    if (FWHasFrontPanelAlarm()) CheckFrontPanelAlarm(true);
}

void FrontPanelScheduledCheck()
{
    if (!IsFrontPanelAvailable()) return;
    // Firmware 3.3 is polled and 3.4.0 is asked for alarms on every check. From 3.4.1 on the
    // question is put only while run control is 0; otherwise alarms are left to the interrupt and
    // HandleFrontPanelAlarmNow.
    if (!FWHasFrontPanelAlarm())
        PollFrontPanelInputs();
    else if (GetRunControl() == 0 || !FWHasProbeInterrupt())
        CheckFrontPanelAlarm(false);
}
