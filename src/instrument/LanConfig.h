#pragma once
// The PC-side network configuration: the address zone searched for LAN
// instruments, the list of LAN instruments found there and the start-up
// instrument, kept in "System_Configuration.ini" in the Others folder. Every
// value is a string; a missing key reads as its default.
#include <QString>
#include <QStringList>

// Others folder + "System_Configuration.ini".
QString SystemConfigurationFileName();

inline constexpr const char* kDefaultSubnetMask = "255.255.255.0";
inline constexpr const char* kDefaultFirstIP = "192.168.0.220";
inline constexpr const char* kDefaultLastIP = "192.168.0.229";
inline constexpr const char* kDefaultGateway = "192.168.0.1";
// The LAN instrument list of a first run: one entry naming the address.
inline constexpr const char* kDefaultLanInstrument = "Default (192.168.0.221)";
inline constexpr const char* kDefaultStartupInstrument = "AutoDetect";

// The zone of the instrument addresses. Creating it reads the four values;
// Update writes them back.
class TCommonLAN_Settings {
public:
    TCommonLAN_Settings();
    void Update();

    const QString& SubnetMask() const { return FSubnetMask; }
    const QString& FirstIP() const { return FFirstIP; }
    const QString& Gateway() const { return FGateway; }
    const QString& LastIP() const { return FLastIP; }
    void SetSubnetMask(const QString& value) { FSubnetMask = value; }
    void SetFirstIP(const QString& value) { FFirstIP = value; }
    void SetGateway(const QString& value) { FGateway = value; }
    void SetLastIP(const QString& value) { FLastIP = value; }

private:
    QString FSubnetMask;
    QString FFirstIP;
    QString FGateway;
    QString FLastIP;
};

// The masks the settings dialog offers, narrowest first.
const QStringList& SubnetMaskList();

// The first run of '.' and digits in the text; a text without one is an
// internal error ("IP not found").
QString ExtractIpAddress(const QString& text);

// The LAN instruments. An unchanged (or empty) stored value gives one entry:
// the default text itself when keepDefaultText, else the address in it.
QStringList ReadLanInstrumentList(bool keepDefaultText);
void WriteLanInstrumentList(const QStringList& list);

// "USB", "AutoDetect", a text beginning with "LAN", or "Demo" for anything else.
QString ReadStartupInstrument();
void WriteStartupInstrument(const QString& text);

// Comma text of a string list: entries holding blanks, commas, quotes or
// control characters are quoted (quotes doubled); reading splits at commas
// and, outside quotes, at blanks.
QString StringsToCommaText(const QStringList& list);
QStringList CommaTextToStrings(const QString& text);
