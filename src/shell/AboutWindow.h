#pragma once
// The About window (model, program version, the maker, the way to the
// instrument information and, for LAN models, the TCP/IP properties; it fades
// in and out in steps of 50 ms). Sizes are pixels; the alpha value runs 0..255.
// The maker's logo on the main window is in shell/Logo.h.
#include <QString>

#include "framework/LanguageForm.h"

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

// The maker's name, its notice and its web address as the About window shows them.
QString MakerName();
QString MakerNotice();
QString MakerHomePage();

class TAboutForm : public TLanguageForm {
public:
    explicit TAboutForm(QWidget* Owner = nullptr);
    ~TAboutForm() override;

    // Caption, version, product line and the maker's labels.
    void FormShow();
    // One tick of the fade (50 ms).
    void TimerTick();
    int AlphaValue() const { return FAlpha; }
    bool Closing() const { return FClosing; }

    // The instrument information window, modally over its owner.
    static void ShowInstrumentInfoDlg(QWidget* Owner);
    // The TCP/IP properties window, modally over its owner.
    static void ShowTCPIP_PropertiesDlg(QWidget* Owner);

    QWidget* PaintBox1 = nullptr;
    QLabel* lblCorp = nullptr;
    QLabel* lblShell = nullptr;
    QLabel* lblLabSwVer = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyRight = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* lblHomePage = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* btnInstrumentInfo = nullptr;
    QPushButton* btnTCP_IP_Properties = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetAlpha(int value);
    int FAlpha = 22;
    bool FClosing = false;
};

// Creates the About window, shows it modally over the main window and frees it.
void ShowAboutWindow();
// The open About window, or null.
TAboutForm* AboutWindow();
// The Help menu's "About..." and "Instrument Info..." services.
void InstallAboutServices();
