// The network configuration file and the three dialogs that edit it, driven
// through their widgets under the offscreen platform.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

#include "TestSupport.h"
#include "common/IniFileDot.h"
#include "instrument/CommandProtocol.h"
#include "instrument/LanConfig.h"
#include "instrument/LanDialogs.h"
#include "instrument/LanTransport.h"
#include "platform/Errors.h"
#include "platform/Services.h"

namespace {

// Checks how the LAN settings, the instrument list and the start-up instrument are stored and read
// back, and that the dialogs and the shortcut writer act on those stored values. The fixture
// points XDG_DATA_HOME at a temporary folder before a test body runs, so what a test writes stays
// out of the user's own data. Tests put values in place first, then show a dialog, click its
// widgets and read the stored result back. Message boxes are not seen by anyone but collected in
// the headless dialog record, which Messages turns into a list of texts. Where a dialog works on
// after show returns, PumpUntil turns the event loop until a condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = testsupport::kGuardMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // The condition is tested before the time, so one that already holds returns true without
        // a turn of the event loop.
        if (t.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        // The 5 ms timer is what ends the nested loop; without it exec could block for good when
        // no other event calls quit, and the time-out above would not be reached.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

class LanConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so the old value is kept for TearDown to
        // put back.
        FOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", FDir.File(QStringLiteral("data")).toLocal8Bit());
        // The record outlives a single test; messages left by an earlier one would upset the
        // counts and exact lists compared below.
        platform::HeadlessDialogs()->Clear();
        InitPriborInterface();
        // Makes Demo the current instrument, which the change dialog later shows as its current
        // value.
        CurrentInterface()->Define(QStringLiteral("Demo"));
    }
    void TearDown() override
    {
        FinalizePriborInterface();
        // The port and the switch procedure are process-wide too. The scan test changes the first
        // and the change dialog test the second, so both go back to their defaults for the next
        // test.
        SetLanInstrumentPort(kLanInstrumentPort);
        SetSwitchInstrumentProc(nullptr);
        qputenv("XDG_DATA_HOME", FOldData);
    }
    // Stores a zone without checking it here, so a test can also plant an address that is not
    // valid. The gateway stays as the settings object read it.
    void WriteZone(const QString& mask, const QString& first, const QString& last)
    {
        TCommonLAN_Settings s;
        s.SetSubnetMask(mask);
        s.SetFirstIP(first);
        s.SetLastIP(last);
        // The setters change only the object; a second object sees the values after Update.
        s.Update();
    }
    QStringList Messages() const
    {
        QStringList out;
        for (const auto& d : platform::HeadlessDialogs()->Shown()) out << d.Text;
        return out;
    }
    testsupport::TTempDir FDir;
    QByteArray FOldData;
};

TEST_F(LanConfigTest, AFirstRunReadsTheDefaults)
{
    // With a file already there, the values below would come from it and prove nothing about the
    // defaults.
    ASSERT_FALSE(QFile::exists(SystemConfigurationFileName()));
    const TCommonLAN_Settings s;
    EXPECT_EQ(s.SubnetMask(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(s.FirstIP(), QStringLiteral("192.168.0.220"));
    EXPECT_EQ(s.LastIP(), QStringLiteral("192.168.0.229"));
    EXPECT_EQ(s.Gateway(), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(ReadLanInstrumentList(false), QStringList{QStringLiteral("192.168.0.221")});
    // The flag selects the form of the same default entry: false gives the bare address, true the
    // text with "Default" around it.
    EXPECT_EQ(ReadLanInstrumentList(true), QStringList{QStringLiteral("Default (192.168.0.221)")});
    EXPECT_EQ(ReadStartupInstrument(), QStringLiteral("AutoDetect"));
    EXPECT_TRUE(SystemConfigurationFileName().endsWith(QStringLiteral("/Others/System_Configuration.ini")));
}

TEST_F(LanConfigTest, SettingsListsAndStartUpInstrumentAreWrittenAndReadBack)
{
    TCommonLAN_Settings s;
    s.SetSubnetMask(QStringLiteral("255.255.254.0"));
    s.SetFirstIP(QStringLiteral("10.1.0.10"));
    s.SetLastIP(QStringLiteral("10.1.1.20"));
    s.SetGateway(QStringLiteral("10.1.0.1"));
    s.Update();
    const TCommonLAN_Settings back;
    EXPECT_EQ(back.SubnetMask(), QStringLiteral("255.255.254.0"));
    EXPECT_EQ(back.FirstIP(), QStringLiteral("10.1.0.10"));
    EXPECT_EQ(back.LastIP(), QStringLiteral("10.1.1.20"));
    EXPECT_EQ(back.Gateway(), QStringLiteral("10.1.0.1"));

    // The last list holds a quote, a comma and an empty entry, which a plain join with commas
    // would bring back split or changed.
    const QStringList lists[] = {
        {QStringLiteral("10.1.0.12"), QStringLiteral("10.1.0.17")},
        {QStringLiteral("Default (192.168.0.221)")},  // quoted in the file, so no longer the default text
        {QStringLiteral("a\"b"), QStringLiteral("c,d"), QString()},
    };
    for (const QStringList& list : lists) {
        WriteLanInstrumentList(list);
        EXPECT_EQ(ReadLanInstrumentList(false), list);
    }
    WriteLanInstrumentList({QStringLiteral("10.1.0.12"), QStringLiteral("10.1.0.17")});
    // Reads the raw value past the list functions, to pin the section, the key and the
    // comma-separated form in the file.
    TIniFile_Dot ini(SystemConfigurationFileName());
    EXPECT_EQ(ini.ReadString(QStringLiteral("LAN_Instruments_List"), QStringLiteral("IP Addresses"), QString()),
              QStringLiteral("10.1.0.12,10.1.0.17"));
    // An emptied value reads as the default again.
    ini.WriteString(QStringLiteral("LAN_Instruments_List"), QStringLiteral("IP Addresses"), QString());
    EXPECT_EQ(ReadLanInstrumentList(false), QStringList{QStringLiteral("192.168.0.221")});

    const struct {
        const char* stored;
        const char* read;
    } startup[] = {
        {"USB", "USB"},
        {"AutoDetect", "AutoDetect"},
        {"LAN_IP=10.1.0.12", "LAN_IP=10.1.0.12"},
        {"lan_ip=10.1.0.12", "Demo"},
        {"usb", "Demo"},
        {"Demo", "Demo"},
        {"", "Demo"},
    };
    for (const auto& c : startup) {
        WriteStartupInstrument(QString::fromLatin1(c.stored));
        EXPECT_EQ(ReadStartupInstrument(), QString::fromLatin1(c.read)) << c.stored;
    }
}

TEST_F(LanConfigTest, CommaTextAndAddressExtraction)
{
    // An unquoted space separates entries just as a comma does, so "a b,c" gives three. A trailing
    // comma adds an empty entry, while an empty text gives no entry at all. Inside quotes a
    // doubled quote stands for one.
    const struct {
        const char* text;
        QStringList entries;
    } parse[] = {
        {"a,b", {"a", "b"}},
        {"a b,c", {"a", "b", "c"}},
        {" a , b ", {"a", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"", {}},
    };
    for (const auto& c : parse) EXPECT_EQ(CommaTextToStrings(QString::fromLatin1(c.text)), c.entries) << c.text;
    // "b c" has to be quoted because the reader would split it at the space, and the empty entry
    // is written as two quotes so that it is not lost.
    EXPECT_EQ(StringsToCommaText({"a", "b c", "", "d"}), QStringLiteral("a,\"b c\",\"\",d"));
    // A stray NUL does not stop the reader.
    EXPECT_EQ(CommaTextToStrings(QStringLiteral("a") + QChar(0) + QStringLiteral(",b")).last(), QStringLiteral("b"));

    // Text around the address is ignored, and of two addresses the first is taken.
    const struct {
        const char* text;
        const char* address;
    } extract[] = {
        {"Default (192.168.0.221)", "192.168.0.221"},
        {"192.168.0.5", "192.168.0.5"},
        {"IP 10.0.0.1 and 10.0.0.2", "10.0.0.1"},
    };
    for (const auto& c : extract) EXPECT_EQ(ExtractIpAddress(QString::fromLatin1(c.text)), QString::fromLatin1(c.address));
    EXPECT_THROW(ExtractIpAddress(QStringLiteral("no address")), EAssertionFailed);
}

TEST_F(LanConfigTest, CommonSettingsDialogChecksAndStoresTheZone)
{
    // The stored mask is preselected; one not in the list gives 255.255.255.0.
    for (const auto& [stored, shown] : {std::pair{"255.255.255.240", "255.255.255.240"},
                                        std::pair{"255.0.0.0", "255.255.255.0"}}) {
        WriteZone(QString::fromLatin1(stored), QStringLiteral("192.168.0.2"), QStringLiteral("192.168.0.9"));
        TfrmCommonLanSettings dlg;
        dlg.show();
        EXPECT_EQ(dlg.cbSubnetMask->count(), 7);
        EXPECT_EQ(dlg.cbSubnetMask->currentText(), QString::fromLatin1(shown));
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Dravel 1k/2k Common LAN Settings"));
    }

    TfrmCommonLanSettings dlg;
    dlg.show();
    // 300 is above the 255 an address byte can hold, so OK is disabled and the field coloured; the
    // valid text that follows must undo both.
    dlg.edFirstIP->setText(QStringLiteral("192.168.0.300"));
    EXPECT_FALSE(dlg.btnOK->isEnabled());
    EXPECT_EQ(dlg.edFirstIP->palette().color(QPalette::Base), QColor(255, 175, 174));
    dlg.edFirstIP->setText(QStringLiteral("192.168.0.5"));
    EXPECT_TRUE(dlg.btnOK->isEnabled());
    EXPECT_EQ(dlg.edFirstIP->palette().color(QPalette::Base), QColor(255, 255, 255));

    dlg.cbSubnetMask->setCurrentText(QStringLiteral("255.255.255.0"));
    const struct {
        const char* first;
        const char* last;
        const char* message;  // empty: accepted
    } cases[] = {
        {"192.168.0.0", "192.168.0.9", "for Subnet Mask = 255.255.255.0 IP address = 192.168.0.0 is unallowed"},
        {"192.168.0.255", "192.168.0.9", "for Subnet Mask = 255.255.255.0 IP address = 192.168.0.255 is unallowed"},
        {"192.168.0.5", "192.168.0.255", "for Subnet Mask = 255.255.255.0 IP address = 192.168.0.255 is unallowed"},
        {"192.168.0.5", "192.168.1.9",
         "for Subnet Mask = 255.255.255.0 and first IP address = 192.168.0.5\r\n"
         "the last IP address must be from 192.168.0.1 to 192.168.0.254"},
        {"192.168.0.40", "192.168.0.30", ""},
    };
    for (const auto& c : cases) {
        // Leaves only the messages of this click to compare.
        platform::HeadlessDialogs()->Clear();
        dlg.edFirstIP->setText(QString::fromLatin1(c.first));
        dlg.edLastIP->setText(QString::fromLatin1(c.last));
        dlg.btnOK->click();
        if (*c.message) {
            EXPECT_EQ(Messages(), QStringList{QString::fromLatin1(c.message)});
            EXPECT_TRUE(dlg.isVisible());
        } else {
            EXPECT_TRUE(Messages().isEmpty());
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), TfrmCommonLanSettings::mrOkResult);
        }
    }
    // Stored in ascending order.
    const TCommonLAN_Settings s;
    EXPECT_EQ(s.FirstIP(), QStringLiteral("192.168.0.30"));
    EXPECT_EQ(s.LastIP(), QStringLiteral("192.168.0.40"));
    EXPECT_EQ(s.SubnetMask(), QStringLiteral("255.255.255.0"));
}

TEST_F(LanConfigTest, AConfigurationThatCannotBeWrittenIsReportedAndTheDialogStays)
{
    // A file where the data folders should be.
    QDir().mkpath(FDir.File(QStringLiteral("data")));
    // The file takes a name that is needed for a folder, so nothing can be created beneath it.
    QFile blocker(FDir.File(QStringLiteral("data/Carrow SW")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TfrmCommonLanSettings dlg;
    dlg.show();
    // The default zone passes the checks, so the one message expected below comes from the failed
    // write and not from a refused address.
    ASSERT_TRUE(dlg.btnOK->isEnabled());
    dlg.btnOK->click();
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(LanConfigTest, ScanListsAnsweringInstrumentsAndTheOneInUse)
{
    // One instrument answers on 127.0.0.1; the one this process uses sits on
    // 127.0.0.3 and takes no second client.
    QTcpServer answering, inUse;
    // Port 0 lets the system pick a free port. The second server must then use the same number,
    // because one port setting serves all scanned addresses.
    ASSERT_TRUE(answering.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const uint16_t port = answering.serverPort();
    if (!inUse.listen(QHostAddress(QStringLiteral("127.0.0.3")), port)) GTEST_SKIP() << "127.0.0.3 not usable";
    SetLanInstrumentPort(port);
    SetLanAddress(QStringLiteral("127.0.0.3"));
    std::unique_ptr<TMyTSPIPPribor> link = ConnectLan(QStringLiteral("127.0.0.3"), 1.0);
    ASSERT_NE(link, nullptr);
    // Ownership passes to the protocol here, so link is null afterwards and had to be checked
    // before.
    SetLanTransport(std::move(link));
    CurrentInterface()->Define(QStringLiteral("LAN"));
    inUse.close();
    // From .1 to .4 is four addresses, hence the total of 4. Two of them are found: .1 answers and
    // .3 is in use.
    WriteZone(QStringLiteral("255.255.255.0"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.4"));

    TfrmScanLAN_Instrs dlg;
    dlg.show();
    EXPECT_EQ(dlg.Total(), 4);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.Scanning(); }, testsupport::kGuardMs));
    EXPECT_EQ(dlg.Checked(), 4);
    EXPECT_EQ(dlg.Found(), 2);
    EXPECT_EQ(dlg.ListedAddresses(), QStringList({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.3")}));
    EXPECT_EQ(dlg.lblScanning->text(), QStringLiteral("The scanning is finished.\r\r\n 2 Instruments was found."));
    EXPECT_TRUE(dlg.btnOK->isEnabled());
    EXPECT_TRUE(dlg.btnTerminate->isHidden());
    EXPECT_TRUE(dlg.pbProgress->isHidden());
    // The last digit of the seconds is left open, so the check holds for any scan shorter than ten
    // seconds.
    EXPECT_TRUE(dlg.TimeText().startsWith(QStringLiteral("Time: 00:0")));
    EXPECT_TRUE(dlg.TimeText().endsWith(QStringLiteral("   (4/4 checked)")));

    EXPECT_FALSE(dlg.btnDelete->isEnabled());
    dlg.lbInstruments->setCurrentRow(0);
    EXPECT_TRUE(dlg.btnDelete->isEnabled());
    dlg.btnDelete->click();
    EXPECT_FALSE(dlg.btnDelete->isEnabled());
    dlg.btnOK->click();
    EXPECT_EQ(dlg.result(), TfrmScanLAN_Instrs::mrOkResult);
    EXPECT_EQ(ReadLanInstrumentList(false), QStringList{QStringLiteral("127.0.0.3")});

    // Terminated before any probe answered: what was found so far stays.
    TfrmScanLAN_Instrs early;
    early.show();
    // No event loop is run by the test between show and this click, so the only entry is the
    // address in use, which needs no probe.
    early.btnTerminate->click();
    EXPECT_FALSE(early.Scanning());
    EXPECT_EQ(early.ListedAddresses(), QStringList{QStringLiteral("127.0.0.3")});
    EXPECT_EQ(early.lblScanning->text(), QStringLiteral("The scanning is terminated by user.\r\r\n 1 Instruments was found."));
    EXPECT_TRUE(early.btnOK->isEnabled());
}

TEST_F(LanConfigTest, ACorruptedZoneClosesTheScan)
{
    WriteZone(QStringLiteral("255.255.255.0"), QStringLiteral("192.168.0.x"), QStringLiteral("192.168.0.9"));
    TfrmScanLAN_Instrs dlg;
    dlg.show();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Common LAN settings is corrupted.")));
    // The message is there as soon as show returns, but the closing may need a turn of the event
    // loop.
    ASSERT_TRUE(PumpUntil([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), TfrmScanLAN_Instrs::mrCancelResult);
    EXPECT_EQ(dlg.Total(), 0);
}

QString gSwitchedTo;
// Stands in for the real switch and leaves the text in a global for the test to read. It returns
// false so that its result can be told from the true that the other outcomes give.
bool RecordSwitch(const QString& text)
{
    gSwitchedTo = text;
    return false;
}

TEST_F(LanConfigTest, ChangeInstrumentDialogOffersWhatDiffers)
{
    // Start-up is USB while the current instrument is Demo; the two must differ for the button
    // states below to tell them apart.
    WriteStartupInstrument(QStringLiteral("USB"));
    TfrmChangeInstruments dlg;
    dlg.show();
    QStringList entries;
    for (int i = 0; i < dlg.lbInstruments->count(); ++i) entries << dlg.lbInstruments->item(i)->text();
    EXPECT_EQ(entries, QStringList({QStringLiteral("USB"), QStringLiteral("LAN_IP=Default (192.168.0.221)"),
                                    QStringLiteral("AutoDetect"), QStringLiteral("Demo")}));
    EXPECT_EQ(dlg.lblCurrentValue->text(), QStringLiteral("Demo"));
    EXPECT_EQ(dlg.lblStartupValue->text(), QStringLiteral("USB"));
    EXPECT_EQ(dlg.ChosenInstrument(), QString());
    EXPECT_FALSE(dlg.btnSwitchNow->isEnabled());
    EXPECT_FALSE(dlg.btnCreateShortcut->isEnabled());

    // Switching is pointless for the current instrument (row 3, Demo) and setting the start-up for
    // the one already stored (row 0, USB). Row 1 is neither, so both buttons are on. It comes last
    // because the click after the loop acts on the row still selected.
    const struct {
        int row;
        bool switchNow, setStartup;
    } rows[] = {{0, true, false}, {3, false, true}, {1, true, true}};
    for (const auto& r : rows) {
        dlg.lbInstruments->setCurrentRow(r.row);
        EXPECT_EQ(dlg.ChosenInstrument(), entries[r.row]);
        EXPECT_EQ(dlg.lblChosenValue->text(), entries[r.row]);
        EXPECT_EQ(dlg.btnSwitchNow->isEnabled(), r.switchNow) << r.row;
        EXPECT_EQ(dlg.btnSetAsStartup->isEnabled(), r.setStartup) << r.row;
        EXPECT_TRUE(dlg.btnCreateShortcut->isEnabled());
    }
    dlg.btnSetAsStartup->click();
    EXPECT_EQ(dlg.result(), TfrmChangeInstruments::mrSetAsStartup);
    EXPECT_TRUE(ApplyChangeInstrumentResult(dlg.result(), dlg.ChosenInstrument()));
    EXPECT_EQ(ReadStartupInstrument(), QStringLiteral("LAN_IP=Default (192.168.0.221)"));

    // "Switch now" hands the chosen text to the instrument switch and returns its result.
    SetSwitchInstrumentProc(&RecordSwitch);
    TfrmChangeInstruments again;
    again.show();
    // The signal is emitted directly, with no row selected beforehand, so the double click alone
    // has to choose AutoDetect and close the dialog.
    Q_EMIT again.lbInstruments->itemDoubleClicked(again.lbInstruments->item(2));
    EXPECT_EQ(again.result(), TfrmChangeInstruments::mrSwitchNow);
    EXPECT_FALSE(ApplyChangeInstrumentResult(again.result(), again.ChosenInstrument()));
    EXPECT_EQ(gSwitchedTo, QStringLiteral("AutoDetect"));
    // Cancelling counts as success, unlike the false passed on from the switch procedure above.
    EXPECT_TRUE(ApplyChangeInstrumentResult(TfrmChangeInstruments::mrCancelResult, QStringLiteral("USB")));
}

TEST_F(LanConfigTest, ShortcutStartsTheProgramWithTheInstrument)
{
    // The folder is not made here, so a successful call shows that a missing one is no obstacle.
    const QString desktop = FDir.File(QStringLiteral("Desktop"));
    ASSERT_TRUE(CreateInstrumentShortcut(QStringLiteral("LAN_IP=Default (192.168.0.221)"), desktop));
    // A slash cannot stand in a file name, so "1k/2k" of the window titles becomes "1k-2k" here.
    QFile file(desktop + QStringLiteral("/Dravel 1k-2k - LAN_IP=Default (192.168.0.221).desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(content.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // The first quote closes the program path. The instrument text contains a space and must be
    // quoted itself to reach the program as one argument.
    EXPECT_TRUE(content.contains(QStringLiteral("\" \"LAN_IP=Default (192.168.0.221)\"\n"))) << content.toStdString();
    EXPECT_TRUE(file.permissions() & QFileDevice::ExeOwner);
    // Calling back on an empty record would be undefined, so the test stops here if nothing was
    // shown.
    ASSERT_FALSE(platform::HeadlessDialogs()->Shown().empty());
    EXPECT_EQ(platform::HeadlessDialogs()->Shown().back().Caption, QStringLiteral("Information"));
    EXPECT_EQ(platform::HeadlessDialogs()->Shown().back().Text, QStringLiteral("Shortcut was created successfully"));

    // A folder that cannot exist (a file stands in its way).
    QFile blocker(FDir.File(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Drops the success message, so the list below holds only what the failed call reports.
    platform::HeadlessDialogs()->Clear();
    EXPECT_FALSE(CreateInstrumentShortcut(QStringLiteral("USB"), blocker.fileName() + QStringLiteral("/sub")));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Error creating shortcut")});
}

} // namespace
