#include "instrument/CalibrationState.h"

namespace {
struct TCalState {
    uint32_t FeatureWord = 854;
    uint32_t FeatureValue = 0;
    bool FastRandomMark = false;
    bool InstallLowJitter = false;
    bool InstallCdr = false;
    int InterpLow = 10000;
    int InterpHigh = 50000;
};
TCalState& C()
{
    static TCalState s;
    return s;
}
} // namespace

uint32_t GetInstrumentFeatureWord() { return C().FeatureWord; }
void SetInstrumentFeatureWord(uint32_t value) { C().FeatureWord = value; }
uint32_t GetFeatureValue() { return C().FeatureValue; }
void SetFeatureValue(uint32_t value) { C().FeatureValue = value; }
bool FastRandomFeatureMark() { return C().FastRandomMark; }
void SetFastRandomFeatureMark(bool value) { C().FastRandomMark = value; }
bool InstallLowJitterSetting() { return C().InstallLowJitter; }
void SetInstallLowJitterSetting(bool value) { C().InstallLowJitter = value; }
bool InstallCdrSetting() { return C().InstallCdr; }
void SetInstallCdrSetting(bool value) { C().InstallCdr = value; }
int GetInterpLowLevel() { return C().InterpLow; }
int GetInterpHighLevel() { return C().InterpHigh; }
void SetInterpLevels(int low, int high)
{
    C().InterpLow = low;
    C().InterpHigh = high;
}

THook<void()> ReadAllCalibrationFromFlashHook{"ReadAllCalibrationFromFlash"};
