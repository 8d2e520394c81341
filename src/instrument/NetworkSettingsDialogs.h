#pragma once
// The network identity stored in the instrument itself: its IP address,
// subnet mask and gateway (shown, changed within the zone of the common LAN
// settings, or restored to the factory values) and its Ethernet MAC address,
// which the instrument takes at its next power-on.
#include <QString>
#include <array>
#include <cstdint>

#include "common/NumericHelpers.h"
#include "framework/LanguageForm.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TApplePassiveBtn;

using TMACAdr = std::array<uint8_t, 6>;

// ---- the instrument's addresses -----------------------------------------------------------
// The three properties last read from the instrument; invalid until read.
TTcpIpProperty StoredInstrumentIP();
TTcpIpProperty StoredInstrumentSubnetMask();
TTcpIpProperty StoredInstrumentGateway();
// Forgets them (start-up state).
void ResetStoredTcpIp();

// The instrument's MAC ("Info:TCPIP:GETMAC?"); false when there is no
// instrument or its answer is no six bytes.
bool ReadInstrumentMAC(TMACAdr& mac);
// The MAC shown without an instrument: the default with its last byte 255.
void InitMACAddress(TMACAdr& mac);
// "%.2x-%.2x-%.2x-%.2x-%.2x-%.2x", or "%d %d %d %d %d %d" when decimal.
QString GetInterfaceAddressText(const TMACAdr& mac, bool decimal);
// Six hexadecimal numbers 0..255 separated by blanks or '-'.
bool ParseMacText(const QString& text, TMACAdr& mac);
bool MacDiffers(const TMACAdr& a, const TMACAdr& b);

// ---- "TCP / IP Properties" -------------------------------------------------------------------
class TTcpIpFrm : public TLanguageForm {
public:
    explicit TTcpIpFrm(QWidget* parent = nullptr);

    void FormCreate() {}
    void FormShow();
    bool FormCloseQuery();
    void edMyIPChange();
    void btnSetTcpIpParametersUpdateMe();
    void btnStoreUpdateMe();
    void btnCancelUpdateMe();
    void btnRestoreDefaultUpdateMe();
    void btnMAC_AddressUpdateMe();
    void SetNewAddresses(const TTcpIpProperty& adr, const TTcpIpProperty& snm, const TTcpIpProperty& gw);
    // Reads and shows the instrument's three properties.
    void ShowStoredTcpIp();
    bool Editing() const;

    QGroupBox* gbStoredParameters = nullptr;
    QLabel* lbl_IP_AddressHead = nullptr;
    QLabel* lbl_IP = nullptr;
    QLabel* lblScopeMask = nullptr;
    QLabel* lblScopeGateway = nullptr;
    QGroupBox* gbNewParameters = nullptr;
    QLineEdit* edMyIP = nullptr;
    QLineEdit* edSubMask = nullptr;
    QLineEdit* edGateway = nullptr;
    TApplePassiveBtn* btnStore = nullptr;
    TApplePassiveBtn* btnCancel = nullptr;
    TApplePassiveBtn* btOK = nullptr;
    TApplePassiveBtn* btnSetTcpIpParameters = nullptr;
    TApplePassiveBtn* btnRestoreDefault = nullptr;
    TApplePassiveBtn* btnMAC_Address = nullptr;

    QString FFirstIP, FLastIP, FGateway, FSubnetMask;
    uint32_t FFirstIP32 = 0, FLastIP32 = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void EndEditing();
};

// ---- "MAC Address" -----------------------------------------------------------------------------
class TfrmMAC_Address : public TLanguageForm {
public:
    explicit TfrmMAC_Address(QWidget* parent = nullptr);

    void FormShow();
    void edMACChange();
    void btnChangeClick();
    void btnStoreClick();
    bool Editing() const { return FEditing; }
    void SetEditing(bool value);

    QLabel* lblNaim = nullptr;
    QLineEdit* edMAC = nullptr;
    QPushButton* btnChange = nullptr;
    QPushButton* btnStore = nullptr;
    QPushButton* btnClose = nullptr;
    TMACAdr FNewAddr{};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowCurrentMac();
    void StoreNewMac();
    bool FEditing = false;
};

// The MAC last shown as the current one.
TMACAdr CurrentMacAddress();

// Shows a translated window modally (owned by the caller) until it closes.
void ShowFormModal(QWidget* form);
// The About window's entry: "TCP / IP Properties" modally.
void ShowTCPIP_PropertiesDlg(QWidget* owner = nullptr);
