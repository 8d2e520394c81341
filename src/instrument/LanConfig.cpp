/*
 * Reads and writes the LAN part of the system configuration file: the common network settings, the
 * list of instrument addresses and the start-up instrument. Nothing is cached between calls; each
 * function opens the file anew, so a reader sees what was last written. Readers fall back to
 * defaults for missing entries, and writers first make sure that the folder exists. The address
 * list is stored as one line of comma text.
 */
#include "instrument/LanConfig.h"

#include <QDir>
#include <QFileInfo>

#include "common/CommaText.h"
#include "common/IniFileDot.h"
#include "platform/Errors.h"
#include "framework/DataFolders.h"

namespace {

// These names are part of the file format: after a change, settings already stored under the old
// names would no longer be found.
const QString kSectionLan = QStringLiteral("Common_LAN_Settings");
const QString kSectionList = QStringLiteral("LAN_Instruments_List");
const QString kSectionStartup = QStringLiteral("Startup Instrument");
const QString kKeyList = QStringLiteral("IP Addresses");
const QString kKeyInterface = QStringLiteral("Interface");

// The Others folder exists once the program has started; a first write
// before that (or after the user removed it) creates it.
void EnsureFolder()
{
    // An existing folder is no error for mkpath, so each writer can call this unconditionally.
    QDir().mkpath(QFileInfo(SystemConfigurationFileName()).absolutePath());
}

} // namespace

QString SystemConfigurationFileName()
{
    return GetDataFolder(TDataFolder::Others) + QStringLiteral("System_Configuration.ini");
}

// ---- common LAN settings ------------------------------------------------------------

TCommonLAN_Settings::TCommonLAN_Settings()
{
    // Each missing key takes its own default, so a partly filled file still gives four values.
    const TIniFile_Dot ini(SystemConfigurationFileName());
    FSubnetMask = ini.ReadString(kSectionLan, QStringLiteral("SubnetMask"), QLatin1String(kDefaultSubnetMask));
    FFirstIP = ini.ReadString(kSectionLan, QStringLiteral("FirstIP"), QLatin1String(kDefaultFirstIP));
    FLastIP = ini.ReadString(kSectionLan, QStringLiteral("LastIP"), QLatin1String(kDefaultLastIP));
    FGateway = ini.ReadString(kSectionLan, QStringLiteral("Gateway"), QLatin1String(kDefaultGateway));
}

// Writes all four values, changed or not; defaults taken by the constructor thereby become entries
// of the file.
void TCommonLAN_Settings::Update()
{
    EnsureFolder();
    TIniFile_Dot ini(SystemConfigurationFileName());
    ini.WriteString(kSectionLan, QStringLiteral("SubnetMask"), FSubnetMask);
    ini.WriteString(kSectionLan, QStringLiteral("FirstIP"), FFirstIP);
    ini.WriteString(kSectionLan, QStringLiteral("LastIP"), FLastIP);
    ini.WriteString(kSectionLan, QStringLiteral("Gateway"), FGateway);
}

const QStringList& SubnetMaskList()
{
    static const QStringList masks = {
        QStringLiteral("255.255.255.240"), QStringLiteral("255.255.255.224"), QStringLiteral("255.255.255.192"),
        QStringLiteral("255.255.255.128"), QStringLiteral("255.255.255.0"),   QStringLiteral("255.255.254.0"),
        QStringLiteral("255.255.252.0"),
    };
    return masks;
}

// ---- addresses and lists ----------------------------------------------------------------

QString ExtractIpAddress(const QString& text)
{
    // The same character test as in TryTextToInstrument; the two should stay alike.
    auto inRun = [](QChar c) { return c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && !inRun(text[i])) ++i;
    if (i >= n) KASSERT_FAIL(QStringLiteral("IP not found"));
    qsizetype j = i;
    while (j < n && inRun(text[j])) ++j;
    return text.mid(i, j - i);
}

QStringList ReadLanInstrumentList(bool keepDefaultText)
{
    const TIniFile_Dot ini(SystemConfigurationFileName());
    const QString defaultText = QLatin1String(kDefaultLanInstrument);
    QString value = ini.ReadString(kSectionList, kKeyList, defaultText);
    // A key that is present but empty reads like a missing one.
    if (value.isEmpty()) value = defaultText;
    // Only the untouched default goes through the address extraction below; a list of the user's
    // own is split and its entries are returned as they are written.
    if (value != defaultText) return CommaTextToStrings(value);
    return {keepDefaultText ? defaultText : ExtractIpAddress(defaultText)};
}

void WriteLanInstrumentList(const QStringList& list)
{
    EnsureFolder();
    TIniFile_Dot ini(SystemConfigurationFileName());
    ini.WriteString(kSectionList, kKeyList, StringsToCommaText(list));
}

// Lets through only the texts that name hardware. A LAN text is not checked for an address here;
// BuildInstrumentList does that and turns a bad one into Demo.
QString ReadStartupInstrument()
{
    const TIniFile_Dot ini(SystemConfigurationFileName());
    const QString value = ini.ReadString(kSectionStartup, kKeyInterface, QLatin1String(kDefaultStartupInstrument));
    if (value == QLatin1String("USB") || value == QLatin1String("AutoDetect") || value.startsWith(QLatin1String("LAN")))
        return value;
    return QStringLiteral("Demo");
}

// Stores the text as given; an unknown one reads back as Demo.
void WriteStartupInstrument(const QString& text)
{
    EnsureFolder();
    TIniFile_Dot ini(SystemConfigurationFileName());
    ini.WriteString(kSectionStartup, kKeyInterface, text);
}

// ---- comma text ----------------------------------------------------------------------------

QString StringsToCommaText(const QStringList& list) { return CommaTextOf(list); }

// Blanks are to separate items just as commas do, so a list typed by hand with either is split.
QStringList CommaTextToStrings(const QString& text)
{
    return ItemsOfCommaText(text, {.BlanksSeparate = true, .EmptyItemAfterCommaAndBlanks = false, .NulIsBlank = false});
}
