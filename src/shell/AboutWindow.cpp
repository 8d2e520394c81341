/*
 * Builds the About window at fixed pixel positions, fills in its texts when it is shown and fades
 * it in and out. One timer drives both directions: showEvent starts it for the fade-in, and
 * closeEvent sets FClosing, refuses the close and starts it again for the fade-out, until the
 * window is dark enough for a close to be accepted. The window registers itself in a single static
 * pointer, which AboutWindow hands out while the window is open. The menu services at the end are
 * the way in from the Help menu.
 */
#include "shell/AboutWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "framework/WindowServices.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/NetworkSettingsDialogs.h"
#include "platform/DesktopServices.h"
#include "shell/InstrumentInfo.h"
#include "shell/InstrumentStart.h"
#include "shell/MainWindow.h"
#include "shell/ProgramVersion.h"

namespace {

// Returns a reference to the static pointer, so the constructor, the destructor and closeEvent can
// assign through the call. It is null while no window is open.
TAboutForm*& OpenAbout()
{
    static TAboutForm* form = nullptr;
    return form;
}

// The application's icon, or the logo's mark when the program has none.
class TIconBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) {
            icon.paint(&p, QRect(0, 0, 32, 32));
            return;
        }
        // Without an icon the mark is drawn by hand inside the same 32 by 32 square: a rounded
        // tile, then a wing of two curves closed back to its starting point.
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x1E, 0x5A, 0x9C));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
        QPainterPath wing;
        wing.moveTo(5, 22);
        wing.cubicTo(11, 8, 20, 6, 28, 9);
        wing.cubicTo(21, 12, 15, 16, 12, 24);
        wing.closeSubpath();
        p.setBrush(QColor(0xF2, 0xA9, 0x00));
        p.drawPath(wing);
    }
};

} // namespace

QString MakerName() { return QStringLiteral("Carrow SW"); }

QString MakerNotice()
{
    // The other product family was first sold later than ours.
    const int first = IsOtherBrandInstrument() ? 2012 : 2007;
    // The end year is today's, so in 2030 the text runs "2007-2030", or "2012-2030" for the other
    // brand. The space before the closing quote separates the years from the name.
    return QStringLiteral("Copyright © %1-%2 ").arg(first).arg(QDate::currentDate().year()) + MakerName();
}

QString MakerHomePage() { return QStringLiteral("www.carrow.example").toLower(); }

// ---- the About window ----------------------------------------------------------------------------

TAboutForm::TAboutForm(QWidget* Owner) : TLanguageForm(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    setProperty("HelpContext", 1610);
    setFixedSize(347, 210);

    PaintBox1 = new TIconBox(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setGeometry(12, 12, 32, 32);
    auto label = [this](const char* name, const QString& text, const QRect& r) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(r);
        return l;
    };
    lblCorp = label("lblCorp", QString(), QRect(56, 10, 280, 18));
    QFont bold = lblCorp->font();
    bold.setBold(true);
    lblCorp->setFont(bold);
    lblShell = label("lblShell", QString(), QRect(56, 30, 280, 18));
    lblLabSwVer = label("lblLabSwVer", QStringLiteral("SW Revision:"), QRect(56, 54, 90, 18));
    lblVersion = label("lblVersion", QString(), QRect(150, 54, 186, 18));
    lblCopyRight = label("lblCopyRight", QString(), QRect(56, 76, 280, 18));
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setGeometry(10, 124, 327, 4);
    lblHomePage = label("lblHomePage", QString(), QRect(56, 98, 280, 18));
    lblHomePage->setCursor(Qt::PointingHandCursor);
    QFont link = lblHomePage->font();
    link.setUnderline(true);
    lblHomePage->setFont(link);
    QPalette lp = lblHomePage->palette();
    lp.setColor(QPalette::WindowText, lp.color(QPalette::Highlight));
    lblHomePage->setPalette(lp);
    // A QLabel has no clicked signal, so its mouse events are routed through this window's
    // eventFilter.
    lblHomePage->installEventFilter(this);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(252, 172, 85, 28);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { close(); });
    btnInstrumentInfo = new QPushButton(QStringLiteral("Instrument Info..."), this);
    btnInstrumentInfo->setObjectName(QStringLiteral("btnInstrumentInfo"));
    btnInstrumentInfo->setGeometry(10, 136, 160, 28);
    connect(btnInstrumentInfo, &QPushButton::clicked, this, [this] { ShowInstrumentInfoDlg(this); });
    btnTCP_IP_Properties = new QPushButton(QStringLiteral("TCP / IP Properties..."), this);
    btnTCP_IP_Properties->setObjectName(QStringLiteral("btnTCP_IP_Properties"));
    btnTCP_IP_Properties->setGeometry(10, 172, 160, 28);
    connect(btnTCP_IP_Properties, &QPushButton::clicked, this, [this] { ShowTCPIP_PropertiesDlg(this); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, [this] { TimerTick(); });

    // Creation: the maker's labels shown; the TCP/IP entry only for LAN models,
    // without it the information button moves to the row of OK.
    lblCopyRight->setVisible(true);
    lblHomePage->setVisible(true);
    const bool lan = IsLanCapableModel();
    btnTCP_IP_Properties->setVisible(lan);
    // Moves the button from y 136 down to y 172, the place the hidden TCP/IP button leaves free.
    if (!lan) btnInstrumentInfo->move(btnInstrumentInfo->x(), Button1->y());
    // The window starts almost transparent, so the first showing does not flash at full strength
    // before the fade-in begins.
    SetAlpha(22);
    ApplyLanguage();
    OpenAbout() = this;
}

TAboutForm::~TAboutForm()
{
    if (OpenAbout() == this) OpenAbout() = nullptr;
}

// FAlpha keeps the exact step of the fade. TimerTick and closeEvent decide by it rather than by
// the window's opacity, which is only a fraction derived from it.
void TAboutForm::SetAlpha(int value)
{
    FAlpha = value;
    setWindowOpacity(value / 255.0);
}

void TAboutForm::FormShow()
{
    setWindowTitle(QStringLiteral("About ") + GetModelName());
    lblVersion->setText(GetProgramFileVersion());
    lblShell->setText(GetModelName() + QLatin1Char(' ') + GetInstrumentTypeText() + QStringLiteral(" GUI"));
    btnInstrumentInfo->setEnabled(true);
    lblCorp->setText(MakerName());
    lblCopyRight->setText(MakerNotice());
    lblHomePage->setText(MakerHomePage());
}

void TAboutForm::showEvent(QShowEvent* event)
{
    TLanguageForm::showEvent(event);
    FormShow();
    Timer1->start();
}

// Fading in, the alpha runs 22, 72, 122, 172, 222, 233 and the timer then stops. Fading out from
// 233 it runs 183, 133, 83, 33, 0. Each closing tick calls close(), which closeEvent refuses until
// the alpha is 20 or less, so only the last one takes effect.
void TAboutForm::TimerTick()
{
    if (!FClosing) {
        SetAlpha(FAlpha < 184 ? FAlpha + 50 : 233);
        if (FAlpha > 232) Timer1->stop();
        return;
    }
    SetAlpha(FAlpha <= 50 ? 0 : FAlpha - 50);
    close();
}

// Reached both from the user's close and from each tick of the fade-out. Setting FClosing first
// turns the timer's direction, even when the fade-in is still running; the fade-out then starts
// from whatever alpha was reached.
void TAboutForm::closeEvent(QCloseEvent* event)
{
    FClosing = true;
    if (FAlpha <= 20) {
        Timer1->stop();
        // Cleared here as well as in the destructor, because the form object still exists for a
        // while after its close is accepted.
        if (OpenAbout() == this) OpenAbout() = nullptr;
        TLanguageForm::closeEvent(event);
        return;
    }
    // Fades out first; the last tick closes again.
    event->ignore();
    // The timer is stopped once the fade-in is complete, so it has to be started again here. On
    // later ticks this merely restarts the 50 ms interval.
    Timer1->start();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release of the left button and consumes it; other events of the label go on to
    // the base class.
    if (watched == lblHomePage && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The label's text has no scheme; fromUserInput supplies one, which a plain QUrl would
        // not.
        platform::Desktop().OpenUrl(QUrl::fromUserInput(lblHomePage->text()));
        return true;
    }
    return TLanguageForm::eventFilter(watched, event);
}

// The leading :: picks the global function. Without it the member would call itself without end.
void TAboutForm::ShowInstrumentInfoDlg(QWidget* Owner) { ::ShowInstrumentInfoDlg(Owner); }
void TAboutForm::ShowTCPIP_PropertiesDlg(QWidget* Owner) { ::ShowTCPIP_PropertiesDlg(Owner); }

void ShowAboutWindow()
{
    // The form lives on the stack, so ShowFormModal must not return before the window is finished
    // with; the destructor runs straight after it.
    TAboutForm form(Morda_fr());
    CenterFormOnMainForm(&form);
    ShowFormModal(&form);
}

TAboutForm* AboutWindow() { return OpenAbout(); }

void InstallAboutServices()
{
    RegisterMenuService(QStringLiteral("About"), [] {
        ShowAboutWindow();
        return true;
    });
    RegisterMenuService(QStringLiteral("InstrumentInfo"), [] {
        TAboutForm::ShowInstrumentInfoDlg(Morda_fr());
        return true;
    });
}
