#include "instrument/LanConfig.h"

#include <QDir>
#include <QFileInfo>

#include "common/IniFileDot.h"
#include "platform/Errors.h"
#include "framework/DataFolders.h"

namespace {

const QString kSectionLan = QStringLiteral("Common_LAN_Settings");
const QString kSectionList = QStringLiteral("LAN_Instruments_List");
const QString kSectionStartup = QStringLiteral("Startup Instrument");
const QString kKeyList = QStringLiteral("IP Addresses");
const QString kKeyInterface = QStringLiteral("Interface");

bool NeedsQuotes(const QString& s)
{
    if (s.isEmpty()) return true;
    for (const QChar c : s)
        if (c.unicode() <= u' ' || c == QLatin1Char('"') || c == QLatin1Char(',')) return true;
    return false;
}

// The Others folder exists once the program has started; a first write
// before that (or after the user removed it) creates it.
void EnsureFolder()
{
    QDir().mkpath(QFileInfo(SystemConfigurationFileName()).absolutePath());
}

bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= u' '; }

} // namespace

QString SystemConfigurationFileName()
{
    return GetDataFolder(TDataFolder::Others) + QStringLiteral("System_Configuration.ini");
}

// ---- common LAN settings ------------------------------------------------------------

TCommonLAN_Settings::TCommonLAN_Settings()
{
    const TIniFile_Dot ini(SystemConfigurationFileName());
    FSubnetMask = ini.ReadString(kSectionLan, QStringLiteral("SubnetMask"), QLatin1String(kDefaultSubnetMask));
    FFirstIP = ini.ReadString(kSectionLan, QStringLiteral("FirstIP"), QLatin1String(kDefaultFirstIP));
    FLastIP = ini.ReadString(kSectionLan, QStringLiteral("LastIP"), QLatin1String(kDefaultLastIP));
    FGateway = ini.ReadString(kSectionLan, QStringLiteral("Gateway"), QLatin1String(kDefaultGateway));
}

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
    if (value.isEmpty()) value = defaultText;
    if (value != defaultText) return CommaTextToStrings(value);
    return {keepDefaultText ? defaultText : ExtractIpAddress(defaultText)};
}

void WriteLanInstrumentList(const QStringList& list)
{
    EnsureFolder();
    TIniFile_Dot ini(SystemConfigurationFileName());
    ini.WriteString(kSectionList, kKeyList, StringsToCommaText(list));
}

QString ReadStartupInstrument()
{
    const TIniFile_Dot ini(SystemConfigurationFileName());
    const QString value = ini.ReadString(kSectionStartup, kKeyInterface, QLatin1String(kDefaultStartupInstrument));
    if (value == QLatin1String("USB") || value == QLatin1String("AutoDetect") || value.startsWith(QLatin1String("LAN")))
        return value;
    return QStringLiteral("Demo");
}

void WriteStartupInstrument(const QString& text)
{
    EnsureFolder();
    TIniFile_Dot ini(SystemConfigurationFileName());
    ini.WriteString(kSectionStartup, kKeyInterface, text);
}

// ---- comma text ----------------------------------------------------------------------------

QString StringsToCommaText(const QStringList& list)
{
    QString out;
    for (qsizetype k = 0; k < list.size(); ++k) {
        if (k) out += QLatin1Char(',');
        const QString& s = list[k];
        if (NeedsQuotes(s)) {
            QString quoted = s;
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            out += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            out += s;
        }
    }
    return out;
}

QStringList CommaTextToStrings(const QString& text)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && IsBlank(text[i])) ++i;
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i].unicode() > u' ' && text[i] != QLatin1Char(',')) ++i;
            item = text.mid(start, i - start);
            // A stray control character (NUL) is skipped so that reading always advances.
            if (i == start && text[i] != QLatin1Char(',')) {
                ++i;
                continue;
            }
        }
        out << item;
        while (i < n && IsBlank(text[i])) ++i;
        if (i < n && text[i] == QLatin1Char(',')) {
            if (i + 1 == n) out << QString();
            ++i;
            while (i < n && IsBlank(text[i])) ++i;
        }
    }
    return out;
}
