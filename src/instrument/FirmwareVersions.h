#pragma once
// The connected instrument's firmware versions and definition, and the
// predicates built on them. The instrument start's identity reading fills them.
#include <QString>
#include <array>

// A software or firmware version.
// Numbers are the version parts and YMD the date; -1 marks a part that is
// not present.
struct TSHW_Ver {
    QString Name;
    std::array<int, 4> Numbers{0, 0, 0, 0};
    std::array<int, 3> YMD{-1, -1, -1};
    QString Date;
    QString Comment;
    QString Target;
};

// True when version is at least the given numbers, compared number by number
// up to lastIndex (0..3).
bool VersionAtLeast(const TSHW_Ver& version, const std::array<int, 4>& numbers, int lastIndex);

// The connected instrument's firmware ("Info:GetVer:SW?") and FPGA firmware
// ("Info:GetVer:FPGAFW?"), read at start and after a reconnect.
TSHW_Ver& InstrumentFirmwareVersion();
TSHW_Ver& InstrumentFpgaVersion();
// The instrument's definition marks ("VER2" = hardware version 2).
QString InstrumentDefinition();
void SetInstrumentDefinition(const QString& text);
// No instrument is connected any more: what it told of itself goes with it.
void ForgetInstrumentVersions();

bool FWHasHoldoffTime();        // at least 3.1.0.0
bool FWHasFeatureValue();       // the firmware reports hardware feature values
void SetFWHasFeatureValue(bool value);
bool FWHasFrontPanelAlarm();    // at least 3.4
bool FWHasProbeInterrupt();     // at least 3.4.1
// The calibrator group's "InstLowJit" flag: not with feature values, and
// without an instrument link or from 4.2.3 on.
bool FWHasInstallLowJitter();
// The time-base constant "Interp:Delay" in place of "Future": without an
// instrument link or from 4.2.6.2 on.
bool FWHasInterpDelay();
// Identification stamps of the calibration flash groups: on a connected
// instrument from 4.4.6.12 on (the demo has none).
bool FWHasFlashIdent();
