/*
 * Keeps one shared identity record for the current instrument and fills it from a connected
 * instrument's answers or, for the demo interface, from an ini file. ReadInstrumentIdentity picks
 * the source, sends the queries one after another and passes the answers to the text parsers. Both
 * sources also copy the versions into the firmware module's own records and set the current model,
 * so these have to change together. The captions are built from the current model, not from the
 * identity record.
 */
#include "shell/InstrumentStart.h"

#include <QDir>
#include <algorithm>
#include <cstring>
#include <QLabel>
#include <QStringList>

#include "common/IniFileDot.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"

namespace {
struct TIdentityState {
    TInstrumentIdentity Identity;
    bool Ver2 = false;
};
// Built on the first call and shared by the accessors, the parser of the identity answer and both
// readers.
TIdentityState& IS()
{
    static TIdentityState s;
    return s;
}

// Accepts ASCII digits only, because ReadNumbers turns a digit into its value by subtracting '0'.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

void SkipNonDigits(const QString& s, int& pos)
{
    while (pos < s.size() && !IsDigit(s[pos])) ++pos;
}

void SkipAnyOf(const QString& s, int& pos, const char* set)
{
    // The zero check matters because strchr also finds the terminating zero of the set. Characters
    // from 128 up are refused before the narrowing to char could turn them into a separator.
    while (pos < s.size() && s[pos].unicode() > 0 && s[pos].unicode() < 128
           && std::strchr(set, char(s[pos].unicode())))
        ++pos;
}

// Reads up to count numbers, each followed by any run of the separators;
// stops at the end or at a character that starts no number. Parts are
// 16-bit values: longer digit runs saturate instead of wrapping.
template <size_t N>
void ReadNumbers(const QString& s, int& pos, std::array<int, N>& out, int count, const char* separators)
{
    for (int i = 0; i < count && pos < s.size() && IsDigit(s[pos]); ++i) {
        int v = 0;
        while (pos < s.size() && IsDigit(s[pos])) {
            // Clamping after each digit keeps the next product in range: at most 32767 * 10 + 9 =
            // 327679. The digits "40000" give 32767.
            v = std::min(v * 10 + (s[pos].unicode() - '0'), 32767);
            ++pos;
        }
        out[size_t(i)] = v;
        SkipAnyOf(s, pos, separators);
    }
}

const QString kDemoIni = QStringLiteral("DemoUnits.ini");
} // namespace

TInstrumentIdentity& InstrumentIdentity() { return IS().Identity; }
bool Ver2DefinitionFlag() { return IS().Ver2; }

void ParseVersionText(TSHW_Ver& Ver)
{
    QString S = Ver.Name;
    const int at = S.indexOf(QLatin1String("VER"), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        S = S.mid(at + 3);
        int pos = 0;
        SkipNonDigits(S, pos);
        // Parts that are not found stay -1. In "4.2.2 (" the bracket starts no number, so the
        // fourth part remains missing.
        Ver.Numbers = {-1, -1, -1, -1};
        ReadNumbers(S, pos, Ver.Numbers, 4, " ,-.");
        SkipNonDigits(S, pos);
        Ver.YMD = {-1, -1, -1};
        // With fewer than six characters left no date is read and YMD stays at -1.
        if (S.size() - pos >= 6) {
            SkipNonDigits(S, pos);
            ReadNumbers(S, pos, Ver.YMD, 3, " ,-./");
        }
        SkipAnyOf(S, pos, " )-=");
        S = S.mid(pos);
    }
    const int t = S.indexOf(QLatin1String(" {## "));
    if (t >= 0) {
        // The marker is five characters long; the last two characters of the text close the tail
        // and are dropped from the target.
        Ver.Target = S.mid(t + 5);
        Ver.Target.chop(2);
        S.truncate(t);
    } else {
        Ver.Target = QStringLiteral("N/U");
    }
    Ver.Comment = S;
}

// The text has to begin with a digit, otherwise all four numbers stay -1. "2.10" gives 2, 10, -1,
// -1; the date is always marked missing.
void ParseFPGAVersion(TSHW_Ver& Ver)
{
    Ver.Numbers = {-1, -1, -1, -1};
    Ver.YMD = {-1, -1, -1};
    int pos = 0;
    ReadNumbers(Ver.Name, pos, Ver.Numbers, 4, " ,-.");
}

bool VersionAtLeast(const TSHW_Ver& Ver, std::initializer_list<int> Min)
{
    int i = 0;
    for (int m : Min) {
        if (i > 3) break;
        const int v = Ver.Numbers[size_t(i)];
        if (v != m) return v > m;
        ++i;
    }
    return true;
}

TSHW_Ver DemoFirmwareVersion()
{
    // Numbers and date are set directly; ParseVersionText would stop at the month name and take 20
    // for the year.
    TSHW_Ver v;
    v.Name = QStringLiteral("Ver 4.2.2 (20 Jan 2008)");
    v.Numbers = {4, 2, 2, -1};
    v.YMD = {2008, 1, 20};
    v.Target = QStringLiteral("N/U");
    return v;
}

bool ParseMACAddress(const QString& Text, TMACAdr& MAC)
{
    MAC.fill(255);
    QString s = Text;
    s.replace(QLatin1Char('.'), QLatin1Char(' '));
    int pos = 0;
    for (int g = 0; g < 6; ++g) {
        while (pos < s.size() && s[pos] == QLatin1Char(' ')) ++pos;
        QString group;
        if (g < 5) {
            // The first five groups must each be followed by a separator; the sixth takes the
            // whole rest, so extra text after it makes the conversion fail.
            const int end = s.indexOf(QLatin1Char(' '), pos);
            if (end < 0) return false;
            group = s.mid(pos, end - pos);
            pos = end;
        } else {
            group = s.mid(pos).trimmed();
        }
        bool ok = false;
        const uint v = group.toUInt(&ok, 16);
        // A group must be one byte: a longer one is not an address.
        if (!ok || group.isEmpty() || v > 0xFF) return false;
        MAC[size_t(g)] = std::uint8_t(v);
    }
    return true;
}


// Expects model code, year, month, day and serial number, separated by blanks; further fields are
// ignored. The record is touched only after all four numbers have converted, so a bad answer
// leaves the previous identity intact.
bool ParseIndividualData(const QString& Answer)
{
    const QStringList f = Answer.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() < 5) return false;
    bool ok[4] = {};
    const int code = f[0].toInt(&ok[0]);
    const int year = f[1].toInt(&ok[1]);
    const int month = f[2].toInt(&ok[2]);
    const int day = f[3].toInt(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3]) return false;
    TInstrumentIdentity& id = IS().Identity;
    id.Model = ModelFlashCodeToModel(code);
    id.Year = year & 0xFFFF;
    id.Month = month & 0xFFFF;
    id.Day = day & 0xFFFF;
    id.SerNo = f[4];
    // Blanks separate the fields, so the serial number carries underscores in their place:
    // "SN_0012" becomes "SN 0012".
    id.SerNo.replace(QLatin1Char('_'), QLatin1Char(' '));
    return true;
}

namespace {
// Reads the answer line right after sending, which keeps each answer paired with its own query.
QString QueryLine(const QString& command)
{
    SendCommand(command, true);
    return ReadAnswerLine(false);
}
} // namespace

bool ReadInstrumentIdentity(bool& Terminate)
{
    Terminate = false;
    TInstrumentIdentity& id = IS().Identity;
    // Without a connection this still succeeds. Only the demo interface loads an identity; with
    // another interface the record stays as it was.
    if (!IsInstrumentConnected()) {
        if (GetCurrentInterface().compare(QLatin1String("Demo"), Qt::CaseInsensitive) == 0)
            ReadDemoUnitIdentity(QStringLiteral("Demo"));
        SetFWHasFeatureValue(true);
        return true;
    }
    const QString answer = QueryLine(QStringLiteral("Info:IndivData?"));
    const QString upper = answer.toUpper();
    if (upper == QLatin1String("TIMEOUT") || upper.contains(QLatin1String("DISCONNECT"))) return false;
    // An answer that is no identity is a failed reading too, not a model 0.
    if (!ParseIndividualData(answer)) return false;
    SetCurrentModel(TModelOfUnit(id.Model));

    // Starts from a fresh record, because ParseVersionText leaves the numbers alone when the
    // answer has no "VER" and those of an earlier instrument would remain.
    id.FW_Ver = TSHW_Ver();
    id.FW_Ver.Name = QueryLine(QStringLiteral("Info:GetVer:SW?"));
    ParseVersionText(id.FW_Ver);
    InstrumentFirmwareVersion() = id.FW_Ver;

    id.FPGAVer = TSHW_Ver();
    id.FPGAVer.Name = QueryLine(QStringLiteral("Info:GetVer:FPGAFW?"));
    ParseFPGAVersion(id.FPGAVer);
    InstrumentFpgaVersion() = id.FPGAVer;

    if (IsLanCapableModel()) ReadInstrumentMAC(id.MAC_Address);
    SetFWHasFeatureValue(VersionAtLeast(id.FW_Ver, {4, 2, 5, 2}));
    IS().Ver2 = false;
    if (VersionAtLeast(id.FW_Ver, {4, 2, 5, 15})) {
        const QString def = QueryLine(QStringLiteral("Info:GETDEFINIT?"));
        SetInstrumentDefinition(def);
        IS().Ver2 = def.contains(QLatin1String("VER2"));
    }
    return true;
}

QString DemoUnitsFileName() { return GetDataFolder(TDataFolder::Others) + kDemoIni; }

// Every key has its own default, so a missing file or section still yields a full identity, dated
// 2018-2-18 with serial number "Nr.00001".
void ReadDemoUnitIdentity(const QString& Name)
{
    TIniFile_Dot ini(DemoUnitsFileName());
    const QString section = Name + QStringLiteral(" Instrument");
    TInstrumentIdentity& id = IS().Identity;
    const int code = ini.ReadInteger(section, QStringLiteral("Individual_Info_ModelFlashCode"),
                                     ModelToModelFlashCode(tou_ModelB03));
    id.Model = GetSelectableModelOrFirst(ModelFlashCodeToModel(code));
    id.Year = ini.ReadInteger(section, QStringLiteral("Individual_Info_Year"), 2018) & 0xFFFF;
    id.Month = ini.ReadInteger(section, QStringLiteral("Individual_Info_Month"), 2) & 0xFF;
    id.Day = ini.ReadInteger(section, QStringLiteral("Individual_Info_Day"), 18) & 0xFF;
    id.SerNo = ini.ReadString(section, QStringLiteral("Individual_Info_SerNo"), QStringLiteral("Nr.00001"));
    id.FW_Ver = DemoFirmwareVersion();
    id.FPGAVer = DemoFirmwareVersion();
    // A year of -1 is the mark the parsers use for a missing date; the FPGA record otherwise
    // equals the firmware one.
    id.FPGAVer.YMD[0] = -1;
    InstrumentFirmwareVersion() = id.FW_Ver;
    InstrumentFpgaVersion() = id.FPGAVer;
    InitMACAddress(id.MAC_Address);
    SetCurrentModel(TModelOfUnit(id.Model));
}

void WriteDemoUnitIdentity(const QString& Name, int ModelFlashCode, int Year, int Month, int Day,
                           const QString& SerNo)
{
    // The folder may not exist yet on the first write.
    QDir().mkpath(GetDataFolder(TDataFolder::Others));
    TIniFile_Dot ini(DemoUnitsFileName());
    const QString section = Name + QStringLiteral(" Instrument");
    ini.WriteInteger(section, QStringLiteral("Individual_Info_ModelFlashCode"), ModelFlashCode);
    ini.WriteInteger(section, QStringLiteral("Individual_Info_Year"), Year);
    ini.WriteInteger(section, QStringLiteral("Individual_Info_Month"), Month & 0xFF);
    ini.WriteInteger(section, QStringLiteral("Individual_Info_Day"), Day & 0xFF);
    ini.WriteString(section, QStringLiteral("Individual_Info_SerNo"), SerNo);
}

QString GetModelName() { return GetModelNameStr(CurrentModel(), false); }
QString GetInstrumentTypeText() { return GetS(QStringLiteral("CRW_Oscilloscope")); }

QString BuildMainCaption(bool Connected)
{
    const QString body = Connected ? QStringLiteral("Kestra IV    ") + GetModelName() + QStringLiteral("    ")
                                         + GetInstrumentTypeText() + QStringLiteral("    ") + GetModelSpecLine()
                                   : QStringLiteral("Kestra IV.    Instrument not connected");
    return QStringLiteral("   ") + body;
}

void ReplaceModelInText(QString& Text)
{
    const int at = Text.indexOf(QLatin1String("Orvane Q470"));
    // Replaces the first exact match only; 11 is the length of the searched name.
    if (at >= 0) Text.replace(at, 11, QStringLiteral("Dravel 1k/2k"));
}

void ReplaceModelInLabel(QLabel* Label)
{
    if (!Label) return;
    QString t = Label->text();
    ReplaceModelInText(t);
    Label->setText(t);
}
