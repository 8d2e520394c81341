/*
 * Lets the user edit the stored LAN zone, probe it for instruments and choose which instrument the
 * program uses. The settings dialog writes the zone through TCommonLAN_Settings, and the scan
 * reads it back from there, so the two share data through the configuration and not through each
 * other. The scan is driven by socket signals: StartMoreProbes opens a bounded batch, ProbeDone
 * counts each result and refills the batch, and CountChanged ends the scan once the count reaches
 * the total. The change dialog only records a choice and a result code;
 * ApplyChangeInstrumentResult acts on them after it has closed. The switch itself is made by an
 * installed callback.
 */
#include "instrument/LanDialogs.h"

#include <QAbstractSocket>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "instrument/CommandProtocol.h"
#include "instrument/LanConfig.h"
#include "instrument/LanTransport.h"
#include "platform/Errors.h"
#include "framework/Dlg555.h"
#include "platform/FileAccess.h"
#include "platform/ModalLoop.h"
#include "platform/Retire.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "platform/UserPaths.h"

namespace {

// Used in window titles, in the shortcut's Name line and in its file name. The '/' inside it is
// legal in the first two but not in a file name, which is why InstrumentShortcutFileName replaces
// it.
const QString kProduct = QStringLiteral("Dravel 1k/2k");
const QColor kValidColour(255, 255, 255);
const QColor kInvalidColour(255, 175, 174);

// Both callbacks stay null until they are installed, and the callers test them before use.
TCurrentInstrumentTextProc gCurrentTextProc = nullptr;
TSwitchInstrumentProc gSwitchProc = nullptr;

void ShowMessage(const QString& text)
{
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtWarning, platform::mbOK);
}

void SetFieldColour(QLineEdit* edit, const QColor& colour)
{
    // Works on a copy of the field's own palette and replaces just the Base role, so the text and
    // selection colours stay as they were.
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, colour);
    edit->setPalette(p);
}

// Only the parse result matters here; the parsed bytes are dropped.
bool ValidAddress(const QString& text)
{
    bool ok = false;
    TTcpIpProperty address;
    IPv4TextToBytes(text, ok, address);
    return ok;
}

} // namespace

// ---- common LAN settings -------------------------------------------------------------------

TfrmCommonLanSettings::TfrmCommonLanSettings(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Zone of the Instrument IP Addresses:"), this));
    auto* grid = new QGridLayout;
    cbSubnetMask = new QComboBox(this);
    edFirstIP = new QLineEdit(this);
    edLastIP = new QLineEdit(this);
    edGateway = new QLineEdit(this);
    grid->addWidget(new QLabel(QStringLiteral("Subnet Mask:"), this), 0, 0);
    grid->addWidget(cbSubnetMask, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("First IP Address:"), this), 1, 0);
    grid->addWidget(edFirstIP, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Last IP Address:"), this), 2, 0);
    grid->addWidget(edLastIP, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Gateway:"), this), 3, 0);
    grid->addWidget(edGateway, 3, 1);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Please discuss these settings with your network administrator!"), this));
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    const TCommonLAN_Settings settings;
    // indexOf gives -1 for a stored mask that is not among the offered ones. The index is kept
    // because the combo box is filled at the first showing; until then its currentText is empty.
    FStoredMaskIndex = int(SubnetMaskList().indexOf(settings.SubnetMask()));
    edFirstIP->setText(settings.FirstIP());
    edLastIP->setText(settings.LastIP());
    edGateway->setText(settings.Gateway());

    // Connected after the texts are set, so filling the fields does not trigger the check. The
    // explicit CheckFields at the end of the constructor gives the first colours and the first
    // state of "OK".
    for (QLineEdit* edit : {edFirstIP, edLastIP, edGateway})
        connect(edit, &QLineEdit::textChanged, this, [this] { CheckFields(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancelResult); });
    CheckFields();
}

void TfrmCommonLanSettings::showEvent(QShowEvent* event)
{
    setWindowTitle(kProduct + QStringLiteral(" Common LAN Settings"));
    // The mask list is filled once. Filling it again at a later showing would throw away the mask
    // the user has picked.
    if (!FShownOnce) {
        FShownOnce = true;
        cbSubnetMask->clear();
        cbSubnetMask->addItems(SubnetMaskList());
        // A stored mask that is not offered (index -1) is replaced by the default mask in the
        // display; the file changes only when the user confirms with "OK".
        cbSubnetMask->setCurrentIndex(FStoredMaskIndex >= 0 ? FStoredMaskIndex
                                                            : int(SubnetMaskList().indexOf(QLatin1String(kDefaultSubnetMask))));
    }
    CheckFields();
    QDialog::showEvent(event);
}

void TfrmCommonLanSettings::CheckFields()
{
    bool allValid = true;
    for (QLineEdit* edit : {edFirstIP, edLastIP, edGateway}) {
        const bool valid = ValidAddress(edit->text());
        SetFieldColour(edit, valid ? kValidColour : kInvalidColour);
        // The loop does not stop at the first invalid field, because every field has to get its
        // colour.
        allValid = allValid && valid;
    }
    btnOK->setEnabled(allValid);
}

// Works on addresses as 32-bit numbers with the first octet highest, so the mask splits them by
// plain bit operations. The gateway takes no part in these checks; it only has to parse, which
// CheckFields sees to.
bool TfrmCommonLanSettings::SettingsAllowed()
{
    const QString maskText = cbSubnetMask->currentText();
    uint32_t mask = 0, first = 0, last = 0;
    if (!IPv4TextToCardinal(maskText, mask) || !IPv4TextToCardinal(edFirstIP->text(), first) ||
        !IPv4TextToCardinal(edLastIP->text(), last))
        return false;
    const uint32_t host = ~mask;
    for (const uint32_t address : {first, last}) {
        const uint32_t part = address & host;
        if (part == 0 || part == host) {
            ShowMessage(QStringLiteral("for Subnet Mask = %1 IP address = %2 is unallowed")
                            .arg(CardinalToIPv4Text(mask), CardinalToIPv4Text(address)));
            return false;
        }
    }
    if ((first & mask) != (last & mask)) {
        const uint32_t network = first & mask;
        const uint32_t broadcast = network | host;
        ShowMessage(QStringLiteral("for Subnet Mask = %1 and first IP address = %2")
                        .arg(CardinalToIPv4Text(mask), CardinalToIPv4Text(first)) +
                    QStringLiteral("\r\n") +
                    QStringLiteral("the last IP address must be from %1 to %2")
                        .arg(CardinalToIPv4Text(network + 1), CardinalToIPv4Text(broadcast - 1)));
        return false;
    }
    return true;
}

void TfrmCommonLanSettings::StoreSettings()
{
    uint32_t first = 0, last = 0;
    QString firstText = edFirstIP->text(), lastText = edLastIP->text();
    // Compared as numbers, since text order would put ".9" after ".10". A zone typed as .229 to
    // .220 is stored as .220 to .229; the fields on screen keep what was typed.
    if (IPv4TextToCardinal(firstText, first) && IPv4TextToCardinal(lastText, last) && last < first)
        std::swap(firstText, lastText);
    // The constructor loads the stored values, all four are then overwritten, and nothing reaches
    // the file before Update.
    TCommonLAN_Settings settings;
    settings.SetSubnetMask(cbSubnetMask->currentText());
    settings.SetFirstIP(firstText);
    settings.SetLastIP(lastText);
    settings.SetGateway(edGateway->text());
    settings.Update();
}

void TfrmCommonLanSettings::OkClicked()
{
    // SettingsAllowed has to come before the store, so that a zone that contradicts its mask never
    // reaches the file. On refusal the dialog stays open for correction.
    if (!SettingsAllowed()) return;
    try {
        StoreSettings();
    } catch (const EKestraError& e) {
        // The file could not be written: say so and leave the dialog open.
        ShowMessage(e.Message());
        return;
    }
    done(mrOkResult);
}

// ---- LAN scan ---------------------------------------------------------------------------------

TfrmScanLAN_Instrs::TfrmScanLAN_Instrs(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(kProduct + QStringLiteral(" LAN Instruments Scanning"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("List of LAN Instruments"), this));
    lbInstruments = new QListWidget(this);
    // Probes finish in no fixed order, so the list sorts itself. The order is that of text, not of
    // numbers: an address ending in .10 stands before one ending in .9.
    lbInstruments->setSortingEnabled(true);
    layout->addWidget(lbInstruments);
    lblScanning = new QLabel(QStringLiteral("Scanning"), this);
    layout->addWidget(lblScanning);
    pbProgress = new QProgressBar(this);
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    layout->addWidget(pbProgress);
    lblTime = new QLabel(this);
    layout->addWidget(lblTime);
    lblHint1 = new QLabel(QStringLiteral("Scanning may take a few minutes."), this);
    lblHint2 = new QLabel(QStringLiteral("To accelerate this process please reduce the IP addresses margins in "
                                         "System -> Common LAN Settings menu. "),
                          this);
    lblHint2->setWordWrap(true);
    layout->addWidget(lblHint1);
    layout->addWidget(lblHint2);
    auto* buttons = new QHBoxLayout;
    btnTerminate = new QPushButton(QStringLiteral("Terminate Scan"), this);
    btnDelete = new QPushButton(QStringLiteral("Delete Instrument"), this);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnDelete->setEnabled(false);
    // "OK" stays disabled until EndScan, so the list cannot be stored while probes are still
    // adding to it.
    btnOK->setEnabled(false);
    for (QPushButton* b : {btnTerminate, btnDelete, btnOK, btnCancel}) buttons->addWidget(b);
    layout->addLayout(buttons);
    tmElapsed = new QTimer(this);
    tmElapsed->setInterval(100);

    connect(tmElapsed, &QTimer::timeout, this, [this] { lblTime->setText(TimeText()); });
    connect(btnTerminate, &QPushButton::clicked, this, [this] { TerminateScan(); });
    connect(lbInstruments, &QListWidget::itemSelectionChanged, this, [this] {
        btnDelete->setEnabled(!lbInstruments->selectedItems().isEmpty());
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        const auto selected = lbInstruments->selectedItems();
        // takeItem removes the entry from the widget but does not free it, hence the delete. The
        // loop runs over its own copy of the selection, which the removals do not alter.
        for (QListWidgetItem* item : selected) delete lbInstruments->takeItem(lbInstruments->row(item));
        btnDelete->setEnabled(false);
    });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        try {
            // Stores what is listed now, so entries deleted by the user are left out. If writing
            // fails, the dialog stays open with its list intact and "OK" can be tried again.
            WriteLanInstrumentList(ListedAddresses());
        } catch (const EKestraError& e) {
            ShowMessage(e.Message());
            return;
        }
        done(mrOkResult);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancelResult); });
}

// Probes may still be open when the dialog is closed in mid-scan. They are aborted here, while the
// members that ProbeDone uses still exist.
TfrmScanLAN_Instrs::~TfrmScanLAN_Instrs() { AbortProbes(); }

void TfrmScanLAN_Instrs::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The scan starts with the first showing; showing the dialog again keeps the list and starts
    // no second scan.
    if (FShownOnce) return;
    FShownOnce = true;
    lbInstruments->clear();
    StartScan();
}

QStringList TfrmScanLAN_Instrs::ListedAddresses() const
{
    QStringList out;
    for (int i = 0; i < lbInstruments->count(); ++i) out << lbInstruments->item(i)->text();
    return out;
}

QString TfrmScanLAN_Instrs::TimeText() const
{
    // Before StartScan has started the clock it is not valid and the time reads 00:00. 125,000 ms
    // give 125 seconds, shown as 02:05; the width of 2 is a minimum, so 100 minutes show as three
    // digits.
    const qint64 seconds = FSince.isValid() ? FSince.elapsed() / 1000 : 0;
    return QStringLiteral("Time: %1:%2 ").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0')) +
           QStringLiteral("  (%1/%2 checked)").arg(FChecked).arg(FTotal);
}

bool TfrmScanLAN_Instrs::StartScan()
{
    const TCommonLAN_Settings settings;
    uint32_t first = 0, last = 0;
    const bool ok = IPv4TextToCardinal(settings.FirstIP(), first) && IPv4TextToCardinal(settings.LastIP(), last);
    // Must come before the width test: the numbers are unsigned, so a reversed zone would wrap
    // round to a huge difference and be refused as damaged.
    if (last < first) std::swap(first, last);
    // A zone wider than the widest mask offered can only come from a damaged
    // file; probing it would open sockets by the million.
    const bool sane = ok && last - first < 65536u;
    if (!sane) {
        ShowMessage(QStringLiteral("Common LAN settings is corrupted.\r\n") +
                    QStringLiteral("Please cancel this dialog, open the \"System\"->\"Common LAN Settings\" menu,\r\n") +
                    QStringLiteral("set the settings and run this dialog again."));
        // Closing from inside the showing would leave a modal loop without a
        // way out; close once the loop runs.
        platform::PostToEventLoop(this, [this] { done(mrCancelResult); });
        return false;
    }
    FFirst = first;
    // Both ends belong to the zone: .220 to .229 is a difference of 9 but 10 addresses. The limit
    // tested above keeps this at 65536 or less, well inside an int.
    FTotal = int(last - first + 1);
    FNext = 0;
    FChecked = 0;
    FFound = 0;
    FSkipAddress.clear();
    // An existing LAN link counts only while LAN is the current interface; otherwise FSkipAddress
    // stays empty and the whole zone is probed.
    if (TMyTSPIPPribor* link = LanConnection(); link && GetCurrentInterface() == QLatin1String("LAN"))
        FSkipAddress = link->GetIP();
    // The instrument this process is connected to takes no second client; it
    // counts as found at once.
    FSkip = false;
    if (!FSkipAddress.isEmpty() && IPv4TextToCardinal(FSkipAddress, FSkipValue) && FSkipValue >= first &&
        FSkipValue <= last) {
        FSkip = true;
        lbInstruments->addItem(CardinalToIPv4Text(FSkipValue));
        // Counted here because StartMoreProbes passes over this address without counting it.
        // Without this the count would end one short of the total and the scan would never finish.
        ++FChecked;
        ++FFound;
    }
    // Has to be set before StartMoreProbes and CountChanged, since both do nothing while it is
    // false.
    FScanning = true;
    FSince.start();
    tmElapsed->start();
    lblTime->setText(TimeText());
    StartMoreProbes();
    // Needed when no probe is there to report: if the zone is the single address already
    // connected, the count is 1 of 1 and this call ends the scan. If probes that failed at once
    // have already ended it, the call returns without effect.
    CountChanged();
    return true;
}

void TfrmScanLAN_Instrs::StartMoreProbes()
{
    // A probe that fails at once reports from inside connectToHost; the loop
    // below goes on with the next address instead of recursing.
    if (FStartingProbes) return;
    FStartingProbes = true;
    // The limit counts open sockets, not addresses tried, so each probe that finishes makes room
    // for one more.
    while (FScanning && FNext < FTotal && int(FProbes.size()) < kMaxOpenProbes) {
        // FNext moves on before the skip test below, so the skipped address is passed once and the
        // loop cannot stall on it.
        const uint32_t value = FFirst + uint32_t(FNext++);
        if (FSkip && value == FSkipValue) continue;  // counted already
        const QString address = CardinalToIPv4Text(value);
        auto* socket = new QTcpSocket(this);
        socket->setProperty("address", address);
        // Recorded before connectToHost, because a probe can fail inside that call. ProbeDone
        // would not find an unrecorded socket, would take it as already counted, and the address
        // would be missing from the total.
        FProbes.push_back(socket);
        connect(socket, &QAbstractSocket::connected, this, [this, socket] { ProbeDone(socket, true); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { ProbeDone(socket, false); });
        socket->connectToHost(address, LanInstrumentPort());
    }
    FStartingProbes = false;
}

// Gets the result of one probe and counts it exactly once. A socket can signal more than once, for
// example connected and later an error, so its presence in FProbes decides whether the report
// still matters.
void TfrmScanLAN_Instrs::ProbeDone(QTcpSocket* socket, bool found)
{
    auto it = std::find(FProbes.begin(), FProbes.end(), socket);
    if (it == FProbes.end()) return;  // already counted
    // Taken out before the abort below, so that a signal caused by the abort finds nothing to
    // count.
    FProbes.erase(it);
    // An accepted connection is enough to be listed; no data is exchanged to learn what answered
    // at that port.
    if (found) {
        lbInstruments->addItem(socket->property("address").toString());
        ++FFound;
    }
    // This runs inside one of the socket's own signals, where a plain delete would destroy the
    // object while it is still emitting. The abort that follows relies on the socket being still
    // alive after RetireObject.
    platform::RetireObject(socket);
    socket->abort();
    ++FChecked;
    // Refills the freed place. When this report came from inside connectToHost, the call returns
    // at once and the loop already running there goes on.
    StartMoreProbes();
    CountChanged();
}

void TfrmScanLAN_Instrs::CountChanged()
{
    if (!FScanning) return;
    // The division is done in floating point: 5 of 254 gives 1.97 and shows as 2, where integer
    // division would stay at 0 until the end.
    pbProgress->setValue(FTotal > 0 ? NearestInt(double(FChecked) / FTotal * 100.0) : 100);
    lblTime->setText(TimeText());
    if (FChecked >= FTotal) EndScan(false);
}

void TfrmScanLAN_Instrs::TerminateScan()
{
    // A second call, or one after the scan has finished, must not run EndScan again and replace
    // the "finished" text.
    if (!FScanning) return;
    tmElapsed->stop();
    EndScan(true);
}

void TfrmScanLAN_Instrs::EndScan(bool byUser)
{
    // Cleared before the probes are aborted, so that from here on StartMoreProbes opens no new
    // sockets and CountChanged cannot enter EndScan a second time.
    FScanning = false;
    // What is still probing no longer counts: the list stays as the user sees it.
    AbortProbes();
    btnTerminate->hide();
    lblHint1->hide();
    lblHint2->hide();
    pbProgress->hide();
    // Enabled for both endings, so the part of the list found before a user's stop can be stored
    // too.
    btnOK->setEnabled(true);
    btnOK->setFocus();
    tmElapsed->stop();
    // Written once more after the timer has stopped. The clock itself is not stopped, so this text
    // is what fixes the final time on screen.
    lblTime->setText(TimeText());
    // FFound counts the instruments that answered; entries the user deleted during the scan are
    // still included in it.
    lblScanning->setText(QStringLiteral("The scanning is %1.\r\r\n %2 Instruments was found.")
                             .arg(byUser ? QStringLiteral("terminated by user") : QStringLiteral("finished"))
                             .arg(FFound));
}

void TfrmScanLAN_Instrs::AbortProbes()
{
    // Does not count the aborted addresses: after a user's stop the time line keeps the number
    // that was really checked.
    for (QTcpSocket* socket : FProbes) {
        platform::RetireObject(socket);
        socket->abort();
    }
    FProbes.clear();
}

// ---- change of instrument -------------------------------------------------------------------

void SetCurrentInstrumentTextProc(TCurrentInstrumentTextProc proc) { gCurrentTextProc = proc; }
void SetSwitchInstrumentProc(TSwitchInstrumentProc proc) { gSwitchProc = proc; }

// The result is compared with the list entries by ChooseEntry, so an installed callback has to use
// the same form, such as "USB" or "LAN_IP=" followed by the address.
QString CurrentInstrumentText()
{
    if (gCurrentTextProc) return gCurrentTextProc();
    const QString i = GetCurrentInterface();
    if (i == QLatin1String("LAN")) return QStringLiteral("LAN_IP=") + LanAddress();
    return i;
}

TfrmChangeInstruments::TfrmChangeInstruments(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    lblCurrentValue = new QLabel(this);
    lblStartupValue = new QLabel(this);
    lblChosenValue = new QLabel(this);
    grid->addWidget(new QLabel(QStringLiteral("Current Instrument:"), this), 0, 0);
    grid->addWidget(lblCurrentValue, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Startup Instrument:"), this), 1, 0);
    grid->addWidget(lblStartupValue, 1, 1);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Choose Instrument"), this));
    lbInstruments = new QListWidget(this);
    layout->addWidget(lbInstruments);
    auto* chosen = new QHBoxLayout;
    chosen->addWidget(new QLabel(QStringLiteral("Chosen Instrument:"), this));
    chosen->addWidget(lblChosenValue);
    layout->addLayout(chosen);
    auto* buttons = new QHBoxLayout;
    btnSwitchNow = new QPushButton(QStringLiteral("Switch now"), this);
    btnSetAsStartup = new QPushButton(QStringLiteral("Set as Startup"), this);
    btnCreateShortcut = new QPushButton(QStringLiteral("Create special Shortcut"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* b : {btnSwitchNow, btnSetAsStartup, btnCreateShortcut, btnCancel}) buttons->addWidget(b);
    layout->addLayout(buttons);

    // The entry texts are more than labels: the chosen one is passed on unchanged to the switch
    // callback, the start-up setting and the shortcut's argument.
    lbInstruments->addItem(QStringLiteral("USB"));
    // Asking for the default text as it stands lets a first run show "LAN_IP=Default (...)", which
    // marks the entry as a default and not as something a scan found.
    for (const QString& entry : ReadLanInstrumentList(true)) lbInstruments->addItem(QStringLiteral("LAN_IP=") + entry);
    lbInstruments->addItem(QStringLiteral("AutoDetect"));
    lbInstruments->addItem(QStringLiteral("Demo"));
    FCurrent = CurrentInstrumentText();
    FStartup = ReadStartupInstrument();
    lblCurrentValue->setText(FCurrent);
    lblStartupValue->setText(FStartup);
    // Comes after FCurrent and FStartup are set, since ChooseEntry compares with both. Row -1
    // clears the choice and disables the three action buttons.
    ChooseEntry(-1);

    connect(lbInstruments, &QListWidget::currentRowChanged, this, [this](int row) { ChooseEntry(row); });
    connect(lbInstruments, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The choice is made before closing, because the caller reads ChosenInstrument once the
        // dialog has ended.
        ChooseEntry(lbInstruments->row(item));
        done(mrSwitchNow);
    });
    connect(btnSwitchNow, &QPushButton::clicked, this, [this] { done(mrSwitchNow); });
    connect(btnSetAsStartup, &QPushButton::clicked, this, [this] { done(mrSetAsStartup); });
    connect(btnCreateShortcut, &QPushButton::clicked, this, [this] { done(mrCreateShortcut); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancelResult); });
    // The dialog opens with nothing chosen: a list that took the focus first
    // would make its first entry current, which chooses "USB" on its own and
    // lets Enter switch to it.
    btnCancel->setDefault(true);
    btnCancel->setFocus();
}

void TfrmChangeInstruments::showEvent(QShowEvent* event)
{
    setWindowTitle(kProduct + QStringLiteral(" Change Instrument"));
    QDialog::showEvent(event);
}

void TfrmChangeInstruments::ChooseEntry(int row)
{
    // A row outside the list, such as the -1 reported when no entry is current, gives an empty
    // choice.
    FChosen = row >= 0 && row < lbInstruments->count() ? lbInstruments->item(row)->text() : QString();
    lblChosenValue->setText(FChosen);
    const bool any = !FChosen.isEmpty();
    btnCreateShortcut->setEnabled(any);
    // Choosing what is already in effect is pointless, so each button compares with its own value.
    // With "USB" current and "AutoDetect" at start-up, choosing "USB" disables "Switch now" but
    // leaves "Set as Startup" and the shortcut available.
    btnSwitchNow->setEnabled(any && FChosen != FCurrent);
    btnSetAsStartup->setEnabled(any && FChosen != FStartup);
}

// Returns false only when the switch callback does. The other results, including a start-up
// setting that could not be written, give true, because the value speaks of the switch alone.
bool ApplyChangeInstrumentResult(int result, const QString& chosen)
{
    if (chosen.isEmpty()) return true;
    switch (result) {
    case TfrmChangeInstruments::mrSwitchNow:
        return gSwitchProc ? gSwitchProc(chosen) : true;
    case TfrmChangeInstruments::mrSetAsStartup:
        try {
            WriteStartupInstrument(chosen);
        } catch (const EKestraError& e) {
            ShowMessage(e.Message());
        }
        return true;
    case TfrmChangeInstruments::mrCreateShortcut:
        CreateInstrumentShortcut(chosen);
        return true;
    // Takes in Cancel, and also Escape or the window's close button, which end a QDialog with 0.
    default:
        return true;
    }
}

// ---- dialogs as the menus show them ---------------------------------------------------------

void ShowCommonLanSettingsDialog(QWidget* parent)
{
    TfrmCommonLanSettings dlg(parent);
    platform::ExecModal(dlg);
}

void ShowScanLanInstrumentsDialog(QWidget* parent)
{
    // Leaving this function destroys the dialog, and its destructor ends the probes a cancelled
    // scan has left open.
    TfrmScanLAN_Instrs dlg(parent);
    platform::ExecModal(dlg);
}

bool ShowChangeInstrumentDialog(QWidget* parent)
{
    TfrmChangeInstruments dlg(parent);
    const int result = platform::ExecModal(dlg);
    // The dialog is closed here but still exists, so its choice can be read. The action runs after
    // the modal loop, so its messages do not appear on top of this dialog.
    return ApplyChangeInstrumentResult(result, dlg.ChosenInstrument());
}

// ---- desktop shortcut -------------------------------------------------------------------------

QString InstrumentShortcutFileName(const QString& instrument)
{
    // The replacement below covers the whole name, product and instrument alike: "1k/2k" becomes
    // "1k-2k". The Name line inside the entry keeps the '/'.
    QString name = kProduct + QStringLiteral(" - ") + instrument;
    // A file name holds no '/'.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + QStringLiteral(".desktop");
}

namespace {

// One argument of an Exec line, quoted as desktop entries require.
QString ExecArgument(const QString& arg)
{
    QString out = QStringLiteral("\"");
    // Two levels of escaping are applied in turn. For a$b this loop gives a\$b and the replacement
    // after it a\\$b; a single backslash becomes two here and four there. The order matters, since
    // the second level must also double the backslashes added by the first.
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    // The entry's own escape level doubles every backslash once more.
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return out;
}

} // namespace

bool CreateInstrumentShortcut(const QString& instrument, const QString& folder)
{
    QString dir = folder;
    if (dir.isEmpty()) dir = platform::ReachableUserPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    const QString path = QDir(dir).filePath(InstrumentShortcutFileName(instrument));
    const QString program = QCoreApplication::applicationFilePath();
    QString content = QStringLiteral("[Desktop Entry]\n");
    content += QStringLiteral("Type=Application\n");
    content += QStringLiteral("Name=") + kProduct + QStringLiteral(" - ") + instrument + QLatin1Char('\n');
    // Program and instrument are quoted separately, so a path with blanks or an entry like
    // "LAN_IP=Default (...)" reaches the program as one argument.
    content += QStringLiteral("Exec=") + ExecArgument(program) + QLatin1Char(' ') + ExecArgument(instrument) +
               QLatin1Char('\n');
    // The folder of the program becomes the working directory when it is started through the
    // entry.
    content += QStringLiteral("Path=") + QFileInfo(program).absolutePath() + QLatin1Char('\n');
    content += QStringLiteral("Terminal=false\n");

    // The test for an empty folder is needed because QDir takes an empty path as the current
    // directory, and the entry would end up there. mkpath also succeeds when the folder already
    // exists.
    bool ok = !dir.isEmpty() && QDir().mkpath(dir);
    if (ok) {
        ok = platform::WriteWholeFile(path, content.toUtf8());
        // The owner may also write, everyone may read and execute; some desktops start an entry
        // only if it is executable. The outcome of setting this is not part of ok, so the shortcut
        // counts as created once its content is written.
        if (ok)
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                QFileDevice::ExeOther);
    }
    if (!ok) {
        ShowMessage(GetS(QStringLiteral("ErrorCreatingShortcut")));
        return false;
    }
    const int answer = ShowDlg555(GetS(QStringLiteral("Information_")), GetS(QStringLiteral("ShortcutWasCreatedSuccessfully")),
                                  QStringLiteral("OK"), GetS(QStringLiteral("Show_")), QStringLiteral("N/U"));
    // The answer decides only whether the folder is opened, not the return value. A headless run
    // has no desktop to open it on.
    if (answer == kDlg555OK && !platform::IsHeadless())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    return true;
}
