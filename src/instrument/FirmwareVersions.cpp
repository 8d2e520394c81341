#include "instrument/FirmwareVersions.h"

#include "instrument/CommandProtocol.h"

namespace {
struct TFirmwareState {
    TSHW_Ver Firmware;
    TSHW_Ver Fpga;
    QString Definition;
    bool HasFeatureValue = false;
};
TFirmwareState& F()
{
    static TFirmwareState s;
    return s;
}
} // namespace

bool VersionAtLeast(const TSHW_Ver& version, const std::array<int, 4>& numbers, int lastIndex)
{
    if (lastIndex > 3) lastIndex = 3;
    for (int i = 0; i <= lastIndex; ++i) {
        if (version.Numbers[size_t(i)] > numbers[size_t(i)]) return true;
        if (version.Numbers[size_t(i)] < numbers[size_t(i)]) return false;
    }
    return true;
}

TSHW_Ver& InstrumentFirmwareVersion() { return F().Firmware; }
TSHW_Ver& InstrumentFpgaVersion() { return F().Fpga; }
QString InstrumentDefinition() { return F().Definition; }
void SetInstrumentDefinition(const QString& text) { F().Definition = text; }
void ForgetInstrumentVersions() { F() = TFirmwareState(); }

bool FWHasHoldoffTime() { return VersionAtLeast(F().Firmware, {3, 1, 0, 0}, 3); }
bool FWHasFeatureValue() { return F().HasFeatureValue; }
void SetFWHasFeatureValue(bool value) { F().HasFeatureValue = value; }
bool FWHasFrontPanelAlarm() { return VersionAtLeast(F().Firmware, {3, 4, 0, 0}, 1); }
bool FWHasProbeInterrupt() { return VersionAtLeast(F().Firmware, {3, 4, 1, 0}, 2); }
bool FWHasInstallLowJitter()
{
    return !FWHasFeatureValue() && (!IsInstrumentConnected() || VersionAtLeast(F().Firmware, {4, 2, 3, 0}, 2));
}
bool FWHasInterpDelay() { return !IsInstrumentConnected() || VersionAtLeast(F().Firmware, {4, 2, 6, 2}, 3); }
bool FWHasFlashIdent() { return IsInstrumentConnected() && VersionAtLeast(F().Firmware, {4, 4, 6, 12}, 3); }
