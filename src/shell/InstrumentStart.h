#pragma once
// The identity of the current instrument (model, manufacturing date, serial
// number, firmware and FPGA versions, MAC address), the version text parsers,
// the demo instruments' identity file and the main window caption.
#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "instrument/FirmwareVersions.h"

class QLabel;

#include "instrument/NetworkSettingsDialogs.h"  // TMACAdr, ReadInstrumentMAC, InitMACAddress

struct TInstrumentIdentity {
    int Model = 0;  // TModelOfUnit
    int Year = 0;
    int Month = 0;
    int Day = 0;
    QString SerNo;
    TSHW_Ver FW_Ver;   // the same record as InstrumentFirmwareVersion()
    TSHW_Ver FPGAVer;  // the same record as InstrumentFpgaVersion()
    TMACAdr MAC_Address{};
};
// The one identity record. Its versions mirror the firmware records that the
// capability predicates read.
TInstrumentIdentity& InstrumentIdentity();

// Version texts. ParseVersionText reads "... ver <n>.<n>.<n>.<n> <y>-<m>-<d> ..."
// with its comment and " {## <target>" tail; ParseFPGAVersion reads the
// numbers from the start of the text.
void ParseVersionText(TSHW_Ver& Ver);
void ParseFPGAVersion(TSHW_Ver& Ver);
// Part by part from the first; a missing part (-1) is below any minimum.
bool VersionAtLeast(const TSHW_Ver& Ver, std::initializer_list<int> Min);
// The demo instrument's built-in firmware version.
TSHW_Ver DemoFirmwareVersion();

// MAC addresses: "00.1A.2B.3C.4D.5E" or blank-separated hex groups. On
// failure the bytes read so far are kept and the rest stay 255.
bool ParseMACAddress(const QString& Text, TMACAdr& MAC);

// The full identity reading. Terminate is set when the user chose to end
// the program; false means the instrument did not answer.
bool ReadInstrumentIdentity(bool& Terminate);
// Parses an "Info:IndivData?" answer into the identity record; false when
// it has fewer than five fields or a number is not one.
bool ParseIndividualData(const QString& Answer);

// DemoUnits.ini in the Others data folder, section Name + " Instrument".
QString DemoUnitsFileName();
void ReadDemoUnitIdentity(const QString& Name);
void WriteDemoUnitIdentity(const QString& Name, int ModelFlashCode, int Year, int Month, int Day,
                           const QString& SerNo);

// The instrument's definition answer contains "VER2".
bool Ver2DefinitionFlag();

// Captions.
QString BuildMainCaption(bool Connected);
QString GetModelName();
QString GetInstrumentTypeText();
void ReplaceModelInText(QString& Text);
void ReplaceModelInLabel(QLabel* Label);
