#include "instrument/FirmwareVersions.h"

#include "instrument/CommandProtocol.h"

namespace {
struct TFirmwareState {
    TSHW_Ver Firmware;
    TSHW_Ver Fpga;
    QString Definition;
    bool HasFeatureValue = false;
};
TFirmwareState& FirmwareState()
{
    static TFirmwareState s;
    return s;
}
} // namespace

bool VersionAtLeast(const TSHW_Ver& version, const std::array<int, 4>& numbers, int lastIndex)
{
    if (lastIndex > 3) lastIndex = 3;
    for (int i = 0; i <= lastIndex; ++i) {
        // The first number that differs decides: 4.3.0 passes a 4.2.3 threshold at index 1,
        // although its third number is smaller.
        if (version.Numbers[size_t(i)] > numbers[size_t(i)]) return true;
        if (version.Numbers[size_t(i)] < numbers[size_t(i)]) return false;
    }
    return true;
}

TSHW_Ver& InstrumentFirmwareVersion() { return FirmwareState().Firmware; }
TSHW_Ver& InstrumentFpgaVersion() { return FirmwareState().Fpga; }
QString InstrumentDefinition() { return FirmwareState().Definition; }
void SetInstrumentDefinition(const QString& text) { FirmwareState().Definition = text; }
// Assigns into the same object, so references handed out earlier stay valid and see the cleared
// values.
void ForgetInstrumentVersions() { FirmwareState() = TFirmwareState(); }

bool FWHasHoldoffTime() { return VersionAtLeast(FirmwareState().Firmware, {3, 1, 0, 0}, 3); }
bool FWHasFeatureValue() { return FirmwareState().HasFeatureValue; }
void SetFWHasFeatureValue(bool value) { FirmwareState().HasFeatureValue = value; }
bool FWHasFrontPanelAlarm() { return VersionAtLeast(FirmwareState().Firmware, {3, 4, 0, 0}, 1); }
bool FWHasProbeInterrupt() { return VersionAtLeast(FirmwareState().Firmware, {3, 4, 1, 0}, 2); }
bool FWHasInstallLowJitter()
{
    return !FWHasFeatureValue() && (!IsInstrumentConnected() || VersionAtLeast(FirmwareState().Firmware, {4, 2, 3, 0}, 2));
}
bool FWHasInterpDelay() { return !IsInstrumentConnected() || VersionAtLeast(FirmwareState().Firmware, {4, 2, 6, 2}, 3); }
bool FWHasFlashIdent() { return IsInstrumentConnected() && VersionAtLeast(FirmwareState().Firmware, {4, 4, 6, 12}, 3); }
