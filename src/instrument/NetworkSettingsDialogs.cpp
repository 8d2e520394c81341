/*
 * Reads, shows and changes the TCP/IP properties and the MAC address held by the instrument, using
 * text commands and one-line answers. A single static state keeps the last values read; both
 * dialogs and the free accessor functions share it. In the TCP/IP dialog a show event reads the
 * properties, the set button loads the permitted range and swaps the two group boxes, and storing
 * parses the fields, writes them one by one and reads them back. The MAC dialog opens from that
 * one and switches between a read-only view and an editing mode, with a single change handler
 * deciding whether storing is enabled.
 */
#include "instrument/NetworkSettingsDialogs.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <functional>

#include "instrument/CommandProtocol.h"
#include "instrument/LanConfig.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "platform/TextFormat.h"
#include "framework/Buttons.h"
#include "framework/LanguageStrings.h"
#include "framework/WindowServices.h"
#include "waveforms/SignalIndex.h"

namespace {

// The three properties are replaced only by answers that parse as addresses. CurrentMac is all
// zeros until the MAC dialog has been shown, and afterwards it is the value that edits are
// compared with.
struct TNetworkState {
    TTcpIpProperty IP, Mask, Gateway;
    TMACAdr CurrentMac{};
};

// The state is built on first use, so no caller depends on the order in which static objects are
// initialised.
TNetworkState& NetworkState()
{
    static TNetworkState s;
    return s;
}

const QString kLanHelp = QStringLiteral(
    "If you need another TCP/IP setting:");
const QString kCorrupted = QStringLiteral(
    "Common LAN settings is corrupted.\r\r\nIf you need another TCP/IP setting:\r\r\n   1. Cancel this dialog;\r\n"
    "   2. Open the \"System\"->\"Common LAN Settings\" Menu;\r\n   3. Set the necessary common LAN settings;\r\n"
    "   4. Run this dialog again.\r\n");
const QString kRestoreQuestion = QStringLiteral(
    "All TCP/IP settings in Dravel 1k/2k will be restore\r\nto the facroty values.\r\r\nAre you sure?");

// Only OK counts as consent; any other result, Cancel included, is a refusal.
bool Confirm(const QString& text)
{
    return platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtConfirmation, platform::mbOK | platform::mbCancel)
        == platform::mrOk;
}

void Inform(const QString& text)
{
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtInformation, platform::mbOK);
}

void Complain(const QString& text)
{
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtError, platform::mbOK);
}

// Asks one property and keeps the answer when it is an address.
void ReadProperty(const char* command, TTcpIpProperty& property)
{
    SendCommand(QString::fromLatin1(command), true);
    bool ok = false;
    TTcpIpProperty read;
    IPv4TextToBytes(ReadAnswerLine(false), ok, read);
    // A failed parse leaves the earlier value in place, so the dialog goes on showing the last
    // good address instead of an empty one.
    if (ok) property = read;
}

// Writes one property and checks the instrument's echo.
bool WriteProperty(const char* command, const TTcpIpProperty& value)
{
    // The same text is sent and later expected back. The comparison is an exact string match, so
    // an echo that differs only in spacing or leading zeros counts as a failed write.
    const QString text = TcpIpPropertyToText(value, 0);
    SendCommand(QString::fromLatin1(command) + text);
    // The pause comes between command and answer; the echo is read once, with no retry.
    BusyWaitMs(500);
    return ReadAnswerLine(false) == text;
}

// Changes just the background and text roles on a copy of the edit's own palette, so its other
// colours stay as they were.
void SetEditColours(QLineEdit* edit, const QColor& base, const QColor& text)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    edit->setPalette(p);
}

QPushButton* Button(QWidget* parent, const char* text, int x, int y, int w)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setGeometry(x, y, w, 25);
    return b;
}

// A styled dialog button whose press runs the given action.
TApplePassiveBtn* PassiveButton(QWidget* parent, const char* name, const char* text, int x, int y, int w,
                                std::function<void()> action)
{
    auto* b = new TApplePassiveBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->SetCaption(QString::fromLatin1(text));
    b->setGeometry(x, y, w, 25);
    // The button keeps its own copy of the action. The actions given in this dialog capture the
    // form, which is also the button's parent, so the captured pointer lives as long as the button
    // does.
    b->OnUpdateMe = [action = std::move(action)](TAppl_Switcher*) { action(); };
    return b;
}

} // namespace

// ---- addresses ----------------------------------------------------------------------------------

TTcpIpProperty StoredInstrumentIP() { return NetworkState().IP; }
TTcpIpProperty StoredInstrumentSubnetMask() { return NetworkState().Mask; }
TTcpIpProperty StoredInstrumentGateway() { return NetworkState().Gateway; }
// Assigning a fresh state clears the current MAC as well, back to six zeros.
void ResetStoredTcpIp() { NetworkState() = TNetworkState(); }

// The output is written only after all six numbers have passed, so on false the caller's array is
// untouched.
bool ReadInstrumentMAC(TMACAdr& mac)
{
    if (!IsInstrumentConnected()) return false;
    SendCommand(QStringLiteral("Info:TCPIP:GETMAC?"), true);
    QString answer = ReadAnswerLine(false);
    // Commas become blanks and runs of blanks collapse, so "2,0,0,0,0,255" and "2 0 0  0 0 255"
    // both give six parts. A line end left on the answer disappears in the same step.
    answer.replace(QLatin1Char(','), QLatin1Char(' '));
    const QStringList parts = answer.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 6) return false;
    TMACAdr read{};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        // The instrument speaks decimal here, while the dialog shows hexadecimal: an answer part
        // "255" appears to the user as "ff".
        const int v = parts[i].toInt(&ok, 10);
        if (!ok || v < 0 || v > 255) return false;
        read[size_t(i)] = uint8_t(v);
    }
    mac = read;
    return true;
}

// ShowCurrentMac falls back on this whenever the read fails, which includes a connected instrument
// that gives an unusable answer.
void InitMACAddress(TMACAdr& mac)
{
    // A locally administered address, so that it can clash with no maker's.
    mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0xFF};
}

// The bytes 2, 0, 0, 0, 0, 255 give "2 0 0 0 0 255" in decimal, the form sent to the instrument
// and compared with its echo, and "02-00-00-00-00-ff" otherwise, the form put in the edit field
// and accepted by ParseMacText.
QString GetInterfaceAddressText(const TMACAdr& m, bool decimal)
{
    if (decimal) return FormatC("%d %d %d %d %d %d", m[0], m[1], m[2], m[3], m[4], m[5]);
    return FormatC("%.2x-%.2x-%.2x-%.2x-%.2x-%.2x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

bool ParseMacText(const QString& text, TMACAdr& mac)
{
    QString t = text;
    t.replace(QLatin1Char('-'), QLatin1Char(' '));
    // Empty parts are dropped, so doubled or trailing separators are tolerated:
    // "02--00-00-00-00-ff-" still has six parts.
    const QStringList parts = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 6) return false;
    TMACAdr read{};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const QString& p = parts[i];
        // A part longer than two characters is not converted at all, so ok stays false and the
        // text is refused. "001" fails for its length although its value would fit, while "1" and
        // "01" are the same byte.
        const uint v = p.size() <= 2 ? p.toUInt(&ok, 16) : 256;
        if (!ok || v > 255) return false;
        read[size_t(i)] = uint8_t(v);
    }
    mac = read;
    return true;
}

bool MacDiffers(const TMACAdr& a, const TMACAdr& b) { return a != b; }

TMACAdr CurrentMacAddress() { return NetworkState().CurrentMac; }

void ShowFormModal(QWidget* form)
{
    form->setWindowFlag(Qt::Dialog, true);
    // Callers here pass forms that live on the stack. Deleting on close would free an object that
    // was never allocated on the heap, and its scope would then destroy it a second time.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    // The loop ends once the window is hidden (closed).
    platform::ShowModalOnLocalLoop(form);
}

// ---- TCP / IP Properties ----------------------------------------------------------------------------

TTcpIpFrm::TTcpIpFrm(QWidget* parent) : TLanguageForm(parent, Qt::Dialog)
{
    setWindowTitle(QStringLiteral("TCP / IP Properties"));
    setObjectName(QStringLiteral("TcpIpFrm"));
    gbStoredParameters = new QGroupBox(QStringLiteral(" Stored TCP/IP Properties "), this);
    gbStoredParameters->setGeometry(8, 20, 330, 120);
    lbl_IP_AddressHead = new QLabel(gbStoredParameters);
    lbl_IP_AddressHead->setGeometry(10, 20, 110, 20);
    lbl_IP = new QLabel(gbStoredParameters);
    lbl_IP->setGeometry(130, 20, 190, 20);
    auto* maskHead = new QLabel(QStringLiteral("Subnet Mask:"), gbStoredParameters);
    maskHead->setGeometry(10, 50, 110, 20);
    lblScopeMask = new QLabel(gbStoredParameters);
    lblScopeMask->setGeometry(130, 50, 190, 20);
    auto* gatewayHead = new QLabel(QStringLiteral("Gateway:"), gbStoredParameters);
    gatewayHead->setGeometry(10, 80, 110, 20);
    lblScopeGateway = new QLabel(gbStoredParameters);
    lblScopeGateway->setGeometry(130, 80, 190, 20);

    gbNewParameters = new QGroupBox(QStringLiteral(" New TSP/ IP Properties "), this);
    gbNewParameters->setGeometry(8, 20, 330, 120);
    // The new group lies over the stored one: it names its fields as that does.
    const char* const rowNames[] = {"IP Address:", "Subnet Mask:", "Gateway:"};
    for (int row = 0; row < 3; ++row)
        (new QLabel(QString::fromLatin1(rowNames[row]), gbNewParameters))->setGeometry(10, 20 + 30 * row, 110, 20);
    edMyIP = new QLineEdit(gbNewParameters);
    edMyIP->setGeometry(130, 18, 120, 22);
    edSubMask = new QLineEdit(gbNewParameters);
    edSubMask->setGeometry(130, 48, 120, 22);
    edGateway = new QLineEdit(gbNewParameters);
    edGateway->setGeometry(130, 78, 120, 22);
    btnStore = PassiveButton(gbNewParameters, "btnStore", "Store", 260, 18, 60, [this] { btnStoreUpdateMe(); });
    btnCancel = PassiveButton(gbNewParameters, "btnCancel", "Cancel", 260, 48, 60, [this] { btnCancelUpdateMe(); });
    // The dialog starts in viewing mode. The visibility of this box is the editing flag: Editing()
    // has no other source.
    gbNewParameters->hide();

    // The y of 0 given to this button and the next three is provisional; FormShow moves them below
    // the group box.
    btOK = PassiveButton(this, "btOK", "Close", 8, 0, 70, [this] { close(); });
    btnSetTcpIpParameters = PassiveButton(this, "btnSetTcpIpParameters", "Set New TCP/ IP Properties", 84, 0, 170,
                                          [this] { btnSetTcpIpParametersUpdateMe(); });
    btnRestoreDefault = PassiveButton(this, "btnRestoreDefault", "Restore Default", 8, 0, 110,
                                      [this] { btnRestoreDefaultUpdateMe(); });
    btnMAC_Address =
        PassiveButton(this, "btnMAC_Address", "MAC Address", 124, 0, 110, [this] { btnMAC_AddressUpdateMe(); });
    // Each keystroke and each setText that alters the text runs the range check, so the store
    // button follows the field without a separate validation step.
    connect(edMyIP, &QLineEdit::textChanged, this, [this] { edMyIPChange(); });
    FormCreate();
    ApplyLanguage();
}

void TTcpIpFrm::showEvent(QShowEvent* event)
{
    TLanguageForm::showEvent(event);
    FormShow();
}

void TTcpIpFrm::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// The enabled state of the Close button doubles as permission to close. While it is disabled,
// closeEvent also refuses the window frame's own close button.
bool TTcpIpFrm::FormCloseQuery() { return btOK->isEnabled(); }

// Asks whether the box would be visible if the form were, so the answer holds even while the form
// itself is hidden.
bool TTcpIpFrm::Editing() const { return gbNewParameters->isVisibleTo(const_cast<TTcpIpFrm*>(this)); }

void TTcpIpFrm::FormShow()
{
    lbl_IP_AddressHead->setText(GetS(QStringLiteral("IPAddress_")));
    gbStoredParameters->move(gbStoredParameters->x(), 20);
    gbNewParameters->move(gbNewParameters->x(), 20);
    // bottom() is the last row inside the rectangle, so 1 is added to get the edge. With the box
    // at 20 and 120 high this gives 20 + 120 + 12 = 152; the second button row goes to 183, and
    // the form becomes 183 + 25 + 8 = 216 high.
    const int top = gbStoredParameters->geometry().bottom() + 1 + 12;
    btOK->move(btOK->x(), top);
    btnSetTcpIpParameters->move(btnSetTcpIpParameters->x(), top);
    btnRestoreDefault->move(btnRestoreDefault->x(), top + 31);
    btnMAC_Address->move(btnMAC_Address->x(), top + 31);
    resize(346, btnMAC_Address->geometry().bottom() + 1 + 8);
    // Over the middle of the main window, as the other dialogs open.
    CenterFormOnMainForm(this);
    ShowStoredTcpIp();
    btOK->setFocus();
}

void TTcpIpFrm::ShowStoredTcpIp()
{
    TNetworkState& s = NetworkState();
    // Without an instrument nothing is asked, and the labels show whatever the shared state still
    // holds from earlier reads.
    if (IsInstrumentConnected()) {
        ReadProperty("Info:TCPIP:MyIP?", s.IP);
        ReadProperty("Info:TCPIP:SubMask?", s.Mask);
        ReadProperty("Info:TCPIP:Gateway?", s.Gateway);
    }
    BusyWaitMs(100);
    lbl_IP->setText(TcpIpPropertyToText(s.IP, 1));
    lblScopeMask->setText(TcpIpPropertyToText(s.Mask, 1));
    lblScopeGateway->setText(TcpIpPropertyToText(s.Gateway, 1));
    // Draws the labels at once. Callers go on to a wait or a message box, and an ordinary update
    // would be left for the event loop.
    lbl_IP->repaint();
    lblScopeMask->repaint();
    lblScopeGateway->repaint();
}

void TTcpIpFrm::btnSetTcpIpParametersUpdateMe()
{
    // A new settings object is made on each press, and the form's limits are taken from it again,
    // not kept from an earlier edit.
    const TCommonLAN_Settings settings;
    FFirstIP = settings.FirstIP();
    FLastIP = settings.LastIP();
    FGateway = settings.Gateway();
    FSubnetMask = settings.SubnetMask();
    uint32_t mask = 0, gateway = 0;
    // All four texts must convert before editing may begin. The numeric mask and gateway serve
    // only as this check, while the two limits stay in the form for edMyIPChange. Evaluation stops
    // at the first failure, so the limits may then keep their previous values.
    if (!IPv4TextToCardinal(FSubnetMask, mask) || !IPv4TextToCardinal(FGateway, gateway) ||
        !IPv4TextToCardinal(FFirstIP, FFirstIP32) || !IPv4TextToCardinal(FLastIP, FLastIP32)) {
        Complain(kCorrupted);
        return;
    }
    const QString text = QStringLiteral("You can set any IP address in the interval\r\nfrom ") + FFirstIP +
                         QStringLiteral(" to ") + FLastIP + QStringLiteral("\r\r\n") + QStringLiteral("Subnet Mask is ") +
                         FSubnetMask + QStringLiteral("\r\r\n") + QStringLiteral("Gateway is ") + FGateway +
                         QStringLiteral("\r\r\n") + kLanHelp + QStringLiteral("\r\r\n") +
                         QStringLiteral("   1. Cancel this dialog;") + QStringLiteral("\r\n") +
                         QStringLiteral("   2. Open the \"System\"->\"Common LAN Settings\" Menu;") + QStringLiteral("\r\n") +
                         QStringLiteral("   3. Set the necessary common LAN settings;") + QStringLiteral("\r\n") +
                         QStringLiteral("   4. Run this dialog again.") + QStringLiteral("\r\n");
    // Refusing leaves the stored values on view; only the copied limits have changed by now.
    if (!Confirm(text)) return;
    gbNewParameters->show();
    gbStoredParameters->hide();
    // The last address read is offered as a starting point. If none was valid the field starts
    // empty, which the range check marks as wrong and which keeps storing disabled.
    const TTcpIpProperty ip = NetworkState().IP;
    edMyIP->setText(ip.correct ? TcpIpPropertyToText(ip, 2) : QString());
    edSubMask->setText(FSubnetMask);
    edGateway->setText(FGateway);
    btnSetTcpIpParameters->setEnabled(false);
    // Called directly because setText emits no change signal when the text stays the same, and the
    // limits may have moved since the field was last checked.
    edMyIPChange();
}

void TTcpIpFrm::edMyIPChange()
{
    uint32_t ip = 0;
    // Both ends of the range are allowed. Text that does not convert stops the expression early,
    // so the untouched zero in ip is never compared.
    const bool inZone = IPv4TextToCardinal(edMyIP->text(), ip) && ip >= FFirstIP32 && ip <= FLastIP32;
    btnStore->setEnabled(inZone);
    SetEditColours(edMyIP, inZone ? QColor(Qt::white) : QColor(0xFF, 0xAE, 0xAE), QColor(Qt::black));
}

void TTcpIpFrm::btnStoreUpdateMe()
{
    // The change handler checks only the IP address, so mask and gateway get their first check
    // here. The first bad field ends the method with its own message, before anything is sent.
    bool ok = false;
    TTcpIpProperty ip, mask, gateway;
    IPv4TextToBytes(edMyIP->text(), ok, ip);
    if (!ok) return Complain(GetS(QStringLiteral("incorrIPAddress")));
    IPv4TextToBytes(edSubMask->text(), ok, mask);
    if (!ok) return Complain(GetS(QStringLiteral("incorrSubnetMask")));
    IPv4TextToBytes(edGateway->text(), ok, gateway);
    if (!ok) return Complain(GetS(QStringLiteral("incorrSubnetGateway")));
    SetNewAddresses(ip, mask, gateway);
}

void TTcpIpFrm::SetNewAddresses(const TTcpIpProperty& adr, const TTcpIpProperty& snm, const TTcpIpProperty& gw)
{
    if (IsInstrumentConnected()) {
        // Items already written stay written when a later one fails.
        if (!WriteProperty("Info:TCPIP:Gateway? ", gw)) return Complain(GetS(QStringLiteral("ERR_WrGateway")));
        // Each write starts only after the previous echo matched. A failure returns before
        // EndEditing, so the typed values stay on screen and storing can be tried again.
        if (!WriteProperty("Info:TCPIP:SubMask? ", snm)) return Complain(GetS(QStringLiteral("ERR_WrSubnetMask")));
        if (!WriteProperty("Info:TCPIP:MyIP? ", adr)) return Complain(GetS(QStringLiteral("ERR_WrIPAddress")));
    } else if (!Confirm(GetS(QStringLiteral("Unit not connected.")))) {
        return;
    }
    // Reads the properties back while the stored box is still hidden, so the labels are already up
    // to date when EndEditing reveals them.
    ShowStoredTcpIp();
    BusyWaitMs(100);
    Inform(GetS(QStringLiteral("IPsuccessfullyStored")));
    EndEditing();
}

// Sets a fixed end state, not a toggle, so it can be called in either mode; restoring the defaults
// relies on this.
void TTcpIpFrm::EndEditing()
{
    gbNewParameters->hide();
    gbStoredParameters->show();
    btnSetTcpIpParameters->setEnabled(true);
}

void TTcpIpFrm::btnCancelUpdateMe()
{
    // The typed text stays in the hidden fields, but the next edit overwrites all three before
    // they can be stored.
    EndEditing();
    ShowStoredTcpIp();
}

void TTcpIpFrm::btnRestoreDefaultUpdateMe()
{
    if (platform::Dialogs().MessageDlg(kRestoreQuestion, platform::TMsgDlgType::mtConfirmation,
                                       platform::mbYes | platform::mbNo) != platform::mrYes)
        return;
    if (IsInstrumentConnected()) {
        SendCommand(QStringLiteral("Info:TCPIP:SetDefault"));
        // No echo is checked for this command. After the pause, ShowStoredTcpIp asks for the three
        // values again, and that is what the user sees of the result.
        BusyWaitMs(500);
    } else if (!Confirm(GetS(QStringLiteral("Unit not connected.")))) {
        return;
    }
    ShowStoredTcpIp();
    Inform(GetS(QStringLiteral("IPsuccessfullyDefault")));
    EndEditing();
}

void TTcpIpFrm::btnMAC_AddressUpdateMe()
{
    // The form is a child of this dialog yet lives on the stack. It is destroyed when the method
    // ends and leaves the parent's child list then, so the parent does not delete it again.
    TfrmMAC_Address form(this);
    ShowFormModal(&form);
}

// ---- MAC Address ---------------------------------------------------------------------------------------

TfrmMAC_Address::TfrmMAC_Address(QWidget* parent) : TLanguageForm(parent, Qt::Dialog)
{
    setWindowTitle(QStringLiteral("MAC Address"));
    setObjectName(QStringLiteral("frmMAC_Address"));
    lblNaim = new QLabel(this);
    lblNaim->setGeometry(8, 8, 220, 20);
    edMAC = new QLineEdit(this);
    edMAC->setGeometry(8, 32, 220, 22);
    btnChange = Button(this, "Change", 8, 64, 70);
    btnStore = Button(this, "Store", 84, 64, 70);
    btnClose = Button(this, "Close", 160, 64, 70);
    resize(238, 97);
    connect(btnChange, &QPushButton::clicked, this, [this] { btnChangeClick(); });
    connect(btnStore, &QPushButton::clicked, this, [this] { btnStoreClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(edMAC, &QLineEdit::textChanged, this, [this] { edMACChange(); });
    ApplyLanguage();
}

void TfrmMAC_Address::showEvent(QShowEvent* event)
{
    TLanguageForm::showEvent(event);
    FormShow();
}

void TfrmMAC_Address::FormShow()
{
    CenterFormOnMainForm(this);
    ShowCurrentMac();
}

void TfrmMAC_Address::ShowCurrentMac()
{
    TMACAdr mac{};
    if (!ReadInstrumentMAC(mac)) InitMACAddress(mac);
    // Must come before the setText below: a changed text runs edMACChange at once, and that
    // compares the field with CurrentMac.
    NetworkState().CurrentMac = mac;
    edMAC->setText(GetInterfaceAddressText(mac, false));
    btnChange->setEnabled(true);
    // On a cancel the form is still in editing mode during the setText above; this call ends the
    // mode and runs the change handler again with the final flag.
    SetEditing(false);
}

void TfrmMAC_Address::SetEditing(bool value)
{
    // Set first, because edMACChange at the end of this method reads it to choose colours and the
    // state of the store button.
    FEditing = value;
    btnChange->setText(GetS(value ? QStringLiteral("Cancel") : QStringLiteral("Change")));
    lblNaim->setText(GetS(value ? QStringLiteral("NewMACAddr") : QStringLiteral("CurrMAC_Addr")));
    edMAC->setReadOnly(!value);
    // Switching modes does not alter the text, so no signal would trigger this.
    edMACChange();
}

void TfrmMAC_Address::edMACChange()
{
    TMACAdr parsed{};
    const bool ok = ParseMacText(edMAC->text(), parsed);
    // Invalid text leaves the last valid address in FNewAddr. It cannot be stored from the button,
    // which the next statement disables for such text.
    if (ok) FNewAddr = parsed;
    // Storing needs editing mode, a valid address and a real change. The comparison is by bytes,
    // so retyping "ff" as "FF" does not enable it.
    btnStore->setEnabled(FEditing && ok && MacDiffers(parsed, NetworkState().CurrentMac));
    // Read-only text uses the form's normal colours. While editing, valid text is black on cyan
    // and invalid text yellow on red; an unchanged address is cyan too, although it cannot be
    // stored.
    if (!FEditing)
        SetEditColours(edMAC, palette().color(QPalette::Base), palette().color(QPalette::Text));
    else if (ok)
        SetEditColours(edMAC, QColor(0x00, 0xFF, 0xFF), QColor(Qt::black));
    else
        SetEditColours(edMAC, QColor(0xFF, 0x00, 0x00), QColor(0xFF, 0xFF, 0x00));
}

void TfrmMAC_Address::btnChangeClick()
{
    // Cancelling asks the instrument again instead of restoring remembered text.
    if (FEditing)
        ShowCurrentMac();
    else
        SetEditing(true);
}

void TfrmMAC_Address::btnStoreClick()
{
    QString text;
    // In Ethernet the lowest bit of the first byte marks a group address, so a station's own
    // address has an even first byte: 0x02 adds no hint, 0x03 does. It is only a warning, and the
    // user may still confirm.
    if (FNewAddr[0] & 1) text = GetS(QStringLiteral("UsuallyEven")) + QStringLiteral("\r\r\n");
    text += GetS(QStringLiteral("NetworkAdmin"));
    if (Confirm(text)) StoreNewMac();
}

void TfrmMAC_Address::StoreNewMac()
{
    if (IsInstrumentConnected()) {
        // Kept in a variable because the echo must equal exactly what was sent: 02-00-00-00-00-0a
        // goes out as "2 0 0 0 0 10".
        const QString bytes = GetInterfaceAddressText(FNewAddr, true);
        SendCommand(QStringLiteral("Info:TCPIP:GETMAC? ") + bytes);
        BusyWaitMs(1500);
        // On a mismatch the method returns with editing mode still on and the typed address in
        // place, so the user can retry or cancel.
        if (ReadAnswerLine(false) != bytes) return Complain(GetS(QStringLiteral("ERR_MAC")));
    }
    Inform(GetS(QStringLiteral("ToFinish")));
    ShowCurrentMac();
}

void ShowTCPIP_PropertiesDlg(QWidget* owner)
{
    // The form lives for this call only, while the addresses it read remain in the shared state
    // for the accessor functions.
    TTcpIpFrm form(owner);
    ShowFormModal(&form);
}
