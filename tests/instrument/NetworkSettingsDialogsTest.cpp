// The instrument's network identity windows driven through their controls,
// against a scripted instrument and without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "TestSupport.h"
#include "framework/Buttons.h"
#include "instrument/CommandProtocol.h"
#include "instrument/LanConfig.h"
#include "instrument/NetworkSettingsDialogs.h"
#include "instrument/ScriptedTransport.h"
#include "platform/Services.h"

namespace {

// A click on a styled dialog button.
void Press(TApplePassiveBtn* b) { QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center()); }

// Each test talks to a scripted USB instrument and keeps its stored settings in a temporary
// directory of its own. Tests act on a window, then compare the recorded dialog texts and the
// command lines the script received.
class NetworkSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can put the variable back for whatever runs next in this process.
        FOldData = qgetenv("XDG_DATA_HOME");
        // Redirects the data directory before any settings are touched, so the corrupted zone one
        // test stores cannot reach another test or the user's own files.
        qputenv("XDG_DATA_HOME", FDir.File(QStringLiteral("data")).toLocal8Bit());
        platform::HeadlessDialogs()->Clear();
        ResetStoredTcpIp();
        Script = ConnectScriptedInstrument(TTransportKind::tkUsb);
        // Writes are echoed; reads answer the stored values.
        Script->AnswerWhen("Info:TCPIP:Gateway? ", "192 168 0 1\r\n");
        Script->AnswerWhen("Info:TCPIP:SubMask? ", "255 255 255 0\r\n");
        Script->AnswerWhen("Info:TCPIP:MyIP? ", "192 168 0 226\r\n");
        // A read has no blank after the question mark, a write has one followed by the numbers.
        // Reads answer with dots, write echoes with blanks.
        Script->AnswerWhen("Info:TCPIP:MyIP?", "192.168.0.225\r\n");
        Script->AnswerWhen("Info:TCPIP:SubMask?", "255.255.255.0\r\n");
        Script->AnswerWhen("Info:TCPIP:Gateway?", "192.168.0.1\r\n");
    }
    void TearDown() override
    {
        FinalizePriborInterface();
        platform::HeadlessDialogs()->Clear();
        qputenv("XDG_DATA_HOME", FOldData);
    }
    // The texts come in the order they were shown since the last Clear, so a test can check
    // sequence as well as content.
    static QStringList Messages()
    {
        QStringList out;
        for (const auto& d : platform::HeadlessDialogs()->Shown()) out << d.Text;
        return out;
    }
    // The blank after the question mark singles out the writes: "Info:TCPIP:MyIP? 192 168 0 226"
    // is kept, the plain read "Info:TCPIP:MyIP?" is not.
    QStringList Writes() const
    {
        QStringList out;
        for (const QString& l : Script->Lines())
            if (l.contains(QLatin1String("? "))) out << l;
        return out;
    }

    // A member, so the directory lasts through TearDown and each test gets a new one.
    testsupport::TTempDir FDir;
    QByteArray FOldData;
    std::shared_ptr<TTransportScript> Script;
};

} // namespace

TEST_F(NetworkSettingsTest, StoredPropertiesAreShownAndNewOnesWrittenWithinTheZone)
{
    TTcpIpFrm form;
    // Called directly, this fills the labels from the instrument without putting a window on
    // screen.
    form.FormShow();
    EXPECT_EQ(form.lbl_IP_AddressHead->text(), QStringLiteral("IP Address:"));
    // The label spreads the address out: two blanks in front and one on each side of every dot.
    EXPECT_EQ(form.lbl_IP->text(), QStringLiteral("  192 . 168 . 0 . 225"));
    EXPECT_EQ(form.lblScopeMask->text(), QStringLiteral("  255 . 255 . 255 . 0"));
    EXPECT_EQ(form.lblScopeGateway->text(), QStringLiteral("  192 . 168 . 0 . 1"));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The button starts 43
    // pixels below the group's lower edge.
    EXPECT_EQ(form.btnMAC_Address->y(), form.gbStoredParameters->geometry().bottom() + 1 + 12 + 31);

    Press(form.btnSetTcpIpParameters);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(
        QLatin1String("You can set any IP address in the interval\r\nfrom 192.168.0.220 to 192.168.0.229\r\r\n")));
    EXPECT_TRUE(form.Editing());
    EXPECT_FALSE(form.btnSetTcpIpParameters->isEnabled());
    // The fields start from the stored addresses in plain dotted form, not in the spread form of
    // the labels.
    EXPECT_EQ(form.edMyIP->text(), QStringLiteral("192.168.0.225"));
    EXPECT_EQ(form.edSubMask->text(), QStringLiteral("255.255.255.0"));
    // The new group covers the stored one: each field is named beside it.
    const struct {
        QLineEdit* edit;
        const char* name;
    } fields[] = {{form.edMyIP, "IP Address:"}, {form.edSubMask, "Subnet Mask:"}, {form.edGateway, "Gateway:"}};
    for (const auto& f : fields) {
        QLabel* named = nullptr;
        // Takes a label that ends left of the field and overlaps it vertically. The rectangle
        // starts at 0 and is 1000 wide, so in practice only the height decides the overlap.
        for (QLabel* l : form.gbNewParameters->findChildren<QLabel*>())
            if (l->geometry().right() < f.edit->x() && l->geometry().intersects(QRect(0, f.edit->y(), 1000, f.edit->height())))
                named = l;
        // ASSERT, because the next line dereferences the label.
        ASSERT_NE(named, nullptr) << f.name;
        EXPECT_EQ(named->text(), QLatin1String(f.name));
    }

    struct TRow {
        const char* Ip;
        bool Allowed;
    };
    // Both ends of the zone, 220 and 229, are allowed and their outer neighbours are not. The last
    // two rows fail as addresses: one has three bytes, the other a byte above 255.
    const TRow rows[] = {{"192.168.0.229", true}, {"192.168.0.220", true}, {"192.168.0.230", false},
                         {"192.168.0.219", false}, {"192.168.0", false}, {"192.168.0.300", false}};
    for (const TRow& row : rows) {
        form.edMyIP->setText(QString::fromLatin1(row.Ip));
        EXPECT_EQ(form.btnStore->isEnabled(), row.Allowed) << row.Ip;
        // Only white against not white is compared, so the colour used for a refused address is
        // left open.
        EXPECT_EQ(form.edMyIP->palette().color(QPalette::Base) == QColor(Qt::white), row.Allowed) << row.Ip;
    }

    form.edMyIP->setText(QStringLiteral("192.168.0.226"));
    Press(form.btnStore);
    // The order is part of the check: the IP address goes last, so a failure in the gateway or
    // mask leaves the unit's address untouched.
    EXPECT_EQ(Writes(), (QStringList{"Info:TCPIP:Gateway? 192 168 0 1", "Info:TCPIP:SubMask? 255 255 255 0",
                                     "Info:TCPIP:MyIP? 192 168 0 226"}));
    EXPECT_TRUE(Messages().last().startsWith(QLatin1String("New TCP/IP properties successfully stored into the ")));
    EXPECT_FALSE(form.Editing());
    EXPECT_TRUE(form.btnSetTcpIpParameters->isEnabled());
}

TEST_F(NetworkSettingsTest, AWrongEchoStopsTheWritesAtThatItem)
{
    struct TRow {
        const char* Broken;  // the write whose echo is wrong
        const char* Message;
        int Writes;
    };
    // The third value counts the writes sent up to and including the broken one: a bad mask echo
    // means gateway and mask went out, 2 in all, and the address did not.
    const TRow rows[] = {{"Info:TCPIP:Gateway? ", "ERROR in Writing Gateway into Unit", 1},
                         {"Info:TCPIP:SubMask? ", "ERROR in Writing Subnet Mask into Unit", 2},
                         {"Info:TCPIP:MyIP? ", "ERROR in Writing IP Address into Unit", 3}};
    for (const TRow& row : rows) {
        // Drops the lines of the previous row, since Writes counts whatever has been recorded.
        Script->Clear();
        platform::HeadlessDialogs()->Clear();
        // The loop below overwrites one echo. Restoring this copy at the end of the row keeps
        // exactly one rule broken at a time.
        auto saved = Script->Rules;
        for (auto& rule : Script->Rules)
            if (rule.first == row.Broken) rule.second = "0 0 0 0\r\n";
        TTcpIpFrm form;
        bool ok = false;
        TTcpIpProperty ip, mask, gw;
        IPv4TextToBytes(QStringLiteral("192.168.0.226"), ok, ip);
        IPv4TextToBytes(QStringLiteral("255.255.255.0"), ok, mask);
        IPv4TextToBytes(QStringLiteral("192.168.0.1"), ok, gw);
        // Called with parsed bytes, so the edit fields and their checks play no part here.
        form.SetNewAddresses(ip, mask, gw);
        EXPECT_EQ(Writes().size(), row.Writes) << row.Broken;
        // Comparing the whole list also proves that no success message follows the error.
        EXPECT_EQ(Messages(), QStringList{QString::fromLatin1(row.Message)}) << row.Broken;
        Script->Rules = saved;
    }
}

TEST_F(NetworkSettingsTest, BadInputAndMissingInstrument)
{
    // A corrupted zone: the message, and no editing.
    TCommonLAN_Settings settings;
    // The last part is not a number, so the start of the zone cannot be parsed.
    settings.SetFirstIP(QStringLiteral("192.168.0.x"));
    settings.Update();
    TTcpIpFrm form;
    Press(form.btnSetTcpIpParameters);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QLatin1String("Common LAN settings is corrupted.")));
    EXPECT_FALSE(form.Editing());

    // Malformed fields are refused before anything is sent.
    Script->Clear();
    platform::HeadlessDialogs()->Clear();
    form.edMyIP->setText(QStringLiteral("192.168.0.226"));
    // Only the mask is malformed, with three bytes; the other two fields are valid, so the message
    // can come from nothing else.
    form.edSubMask->setText(QStringLiteral("255.255.255"));
    form.edGateway->setText(QStringLiteral("192.168.0.1"));
    // The handler is called directly because editing never began in this window.
    form.btnStoreUpdateMe();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("incorrect Subnet Mask format")});
    EXPECT_TRUE(Script->Lines().isEmpty());

    // Without an instrument: the warning first; Cancel keeps everything as it is.
    CurrentInterface()->Define(QStringLiteral("Demo"));
    platform::HeadlessDialogs()->Clear();
    // Queued ahead, because the dialog is answered inside the call that shows it.
    platform::HeadlessDialogs()->QueueAnswer(platform::mrCancel);
    // The mask is now valid, which leaves the missing instrument as the only reason to stop.
    form.edSubMask->setText(QStringLiteral("255.255.255.0"));
    form.btnStoreUpdateMe();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QLatin1String("Unit not connected.")));
    // Restore Default refused by the user: nothing happens.
    platform::HeadlessDialogs()->QueueAnswer(platform::mrNo);
    Press(form.btnRestoreDefault);
    // One more message than before: the question answered with No. The line record has not been
    // cleared since the field checks, so the next line covers the refused store as well.
    EXPECT_EQ(Messages().size(), 2);
    EXPECT_TRUE(Script->Lines().isEmpty());

    // With an instrument, Restore Default sends the factory command.
    CurrentInterface()->Define(QStringLiteral("USB"));
    platform::HeadlessDialogs()->Clear();
    // No answer is queued this time, so anything the window asks gets the headless default, which
    // lets the command through.
    Press(form.btnRestoreDefault);
    EXPECT_TRUE(Script->Lines().contains(QStringLiteral("Info:TCPIP:SetDefault")));
    EXPECT_EQ(Messages().last(), QStringLiteral("Factory TCP/IP properties successfully recovered!!"));
}

TEST_F(NetworkSettingsTest, MacAddressIsEditedAndStored)
{
    // The commands carry decimal bytes and the window shows hexadecimal ones: 27 is 1b and 44 is
    // 2c, so the read answer 0 27 44 1 2 3 appears as 00-1b-2c-01-02-03.
    Script->AnswerWhen("Info:TCPIP:GETMAC? ", "1 27 44 1 2 4\r\n");
    Script->AnswerWhen("Info:TCPIP:GETMAC?", "0 27 44 1 2 3\r\n");
    TfrmMAC_Address form;
    form.FormShow();
    EXPECT_EQ(form.edMAC->text(), QStringLiteral("00-1b-2c-01-02-03"));
    EXPECT_TRUE(form.edMAC->isReadOnly());
    EXPECT_EQ(form.lblNaim->text(), QStringLiteral("Current MAC Address"));
    EXPECT_FALSE(form.btnStore->isEnabled());

    form.btnChange->click();
    EXPECT_TRUE(form.Editing());
    // The same button starts and abandons editing, which the final step of this test relies on.
    EXPECT_EQ(form.btnChange->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(form.lblNaim->text(), QStringLiteral("New MAC Address"));
    struct TRow {
        const char* Text;
        bool Store;
        QColor Background;
    };
    // Cyan means the text parses, red that it does not. Blanks, capitals and single digits are
    // accepted; five or seven bytes, 1ff (above 255) and zz are not. The current address parses
    // but cannot be stored, so the colour and the button are checked separately.
    const TRow rows[] = {
        {"01-1b-2c-01-02-04", true, QColor(0, 255, 255)},
        {"01 1B 2C 1 2 4", true, QColor(0, 255, 255)},
        {"00-1b-2c-01-02-03", false, QColor(0, 255, 255)},  // the current one
        {"00-1b-2c-01-02", false, QColor(255, 0, 0)},
        {"00-1b-2c-01-02-03-04", false, QColor(255, 0, 0)},
        {"00-1b-2c-01-02-1ff", false, QColor(255, 0, 0)},
        {"00-1b-2c-01-02-zz", false, QColor(255, 0, 0)},
    };
    for (const TRow& row : rows) {
        form.edMAC->setText(QString::fromLatin1(row.Text));
        EXPECT_EQ(form.btnStore->isEnabled(), row.Store) << row.Text;
        EXPECT_EQ(form.edMAC->palette().color(QPalette::Base), row.Background) << row.Text;
    }

    // An odd first byte: the warning comes before the administrator question.
    form.edMAC->setText(QStringLiteral("01-1b-2c-01-02-04"));
    platform::HeadlessDialogs()->Clear();
    form.btnStore->click();
    const QStringList shown = Messages();
    ASSERT_EQ(shown.size(), 2);
    // In Ethernet addresses, an odd first byte marks a group address, which a single device should
    // not carry; 01 triggers the warning.
    EXPECT_EQ(shown[0], QStringLiteral("!!! The first byte of the MAC address must be even!\r\r\n"
                                       "You must to consult with network Administrator About_4 new MAC address.\r\r\n"
                                       "Are you sure?"));
    EXPECT_TRUE(shown[1].startsWith(QLatin1String("A new MAC Address will be activated after power off the ")));
    EXPECT_TRUE(Script->Lines().contains(QStringLiteral("Info:TCPIP:GETMAC? 1 27 44 1 2 4")));
    EXPECT_FALSE(form.Editing());
    // After the store the field shows what the instrument reports, and the script still answers
    // with the old address. This fits the message that the new one takes effect after power off.
    EXPECT_EQ(form.edMAC->text(), QStringLiteral("00-1b-2c-01-02-03"));

    // An echo that differs: the error, editing goes on.
    Script->Rules[0].second = "9 9 9 9 9 9\r\n";
    form.btnChange->click();
    // 02 is even, so the odd-byte warning plays no part in this attempt.
    form.edMAC->setText(QStringLiteral("02-1b-2c-01-02-04"));
    platform::HeadlessDialogs()->Clear();
    form.btnStore->click();
    EXPECT_EQ(Messages().last(), QStringLiteral("ERROR in Writing MAC Address into Unit"));
    EXPECT_TRUE(form.Editing());

    // Without an instrument the default address is shown.
    CurrentInterface()->Define(QStringLiteral("Demo"));
    // Editing is still on after the failed store, so this click acts as Cancel and loads the
    // address again.
    form.btnChange->click();
    EXPECT_EQ(form.edMAC->text(), QStringLiteral("02-00-00-00-00-ff"));
}

TEST_F(NetworkSettingsTest, PropertiesWindowOpensModallyAndClosesByItsButton)
{
    // The window is looked for from the event loop while the call runs: a
    // modal window's own loop is the only one that turns before it returns.
    bool pressed = false, modal = false;
    // Set up before the window is opened, because that call does not return until something closes
    // the window. The function answers false until it finds a visible window and true once it has
    // pressed the button.
    testsupport::TPollWhileAlive press([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = dynamic_cast<TTcpIpFrm*>(w); form && form->isVisible()) {
                // Read before the press, since closing the window ends its modal state.
                modal = QApplication::activeModalWidget() == form;
                pressed = true;
                Press(form->btOK);
                return true;
            }
        return false;
    });
    ShowTCPIP_PropertiesDlg();
    // Stays false if the call came back without running an event loop, as a window shown without
    // waiting would.
    EXPECT_TRUE(pressed) << "the call returned before its window was closed";
    EXPECT_TRUE(modal) << "the window was not the application's modal one";
    // Looks at visibility, not existence, so a closed window that has not been destroyed yet does
    // not fail the test.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<TTcpIpFrm*>(w) && w->isVisible()) << "the window stayed open";
    // Opening the window by this route must also read the address from the instrument, as the
    // direct FormShow call does.
    EXPECT_TRUE(Script->Lines().contains(QStringLiteral("Info:TCPIP:MyIP?")));
}
