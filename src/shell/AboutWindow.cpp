#include "shell/AboutWindow.h"
#include "framework/TreeLookup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "framework/CommandTree.h"
#include "framework/Handlers.h"
#include "framework/WindowServices.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/NetworkSettingsDialogs.h"
#include "platform/DesktopServices.h"
#include "shell/InstrumentInfo.h"
#include "shell/InstrumentStart.h"
#include "shell/MainWindow.h"
#include "shell/ProgramVersion.h"
#include "waveforms/ScreenElements.h"

namespace {

TAboutForm*& OpenAbout()
{
    static TAboutForm* form = nullptr;
    return form;
}

QPointer<TThe_Logo_Img>& Logo()
{
    static QPointer<TThe_Logo_Img> logo;
    return logo;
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
    if (!lan) btnInstrumentInfo->move(btnInstrumentInfo->x(), Button1->y());
    SetAlpha(22);
    ApplyLanguage();
    OpenAbout() = this;
}

TAboutForm::~TAboutForm()
{
    if (OpenAbout() == this) OpenAbout() = nullptr;
}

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

void TAboutForm::closeEvent(QCloseEvent* event)
{
    FClosing = true;
    if (FAlpha <= 20) {
        Timer1->stop();
        if (OpenAbout() == this) OpenAbout() = nullptr;
        TLanguageForm::closeEvent(event);
        return;
    }
    // Fades out first; the last tick closes again.
    event->ignore();
    Timer1->start();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblHomePage && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        platform::Desktop().OpenUrl(QUrl::fromUserInput(lblHomePage->text()));
        return true;
    }
    return TLanguageForm::eventFilter(watched, event);
}

void TAboutForm::ShowInstrumentInfoDlg(QWidget* Owner) { ::ShowInstrumentInfoDlg(Owner); }
void TAboutForm::ShowTCPIP_PropertiesDlg(QWidget* Owner) { ::ShowTCPIP_PropertiesDlg(Owner); }

void ShowAboutWindow()
{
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

// ---- the logo -----------------------------------------------------------------------------------------

QImage MakerLogoImage()
{
    QImage image(256, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A wing over the name.
    QPainterPath wing;
    wing.moveTo(4, 20);
    wing.cubicTo(14, 4, 30, 2, 46, 6);
    wing.cubicTo(32, 8, 22, 12, 16, 22);
    wing.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xA9, 0x00));
    p.drawPath(wing);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(19);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(f);
    QLinearGradient g(0, 0, 0, 24);
    g.setColorAt(0, QColor(0x9C, 0xC8, 0xF5));
    g.setColorAt(1, QColor(0x2A, 0x6F, 0xC0));
    p.setPen(QPen(QBrush(g), 1));
    p.drawText(QRect(52, 0, 204, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("CARROW SW"));
    return image;
}

struct TThe_Logo_Img::TColourLink : public TApplSwitcherLink {
    TThe_Logo_Img* Logo = nullptr;
    TAppleHandler* Handler = nullptr;
    ~TColourLink() override
    {
        if (Handler) Handler->UnRegisterSwitcher(this);
    }
    void UpdateFromHandler() override { Logo->update(); }
    void HandlerDestroyed(TAppleHandler*) override { Handler = nullptr; }
};

TThe_Logo_Img::TThe_Logo_Img(QWidget* Owner) : QWidget(Owner)
{
    setObjectName(QStringLiteral("The_Logo_Img"));
    bmpLogo = MakerLogoImage();
    FW = bmpLogo.width();
    FH = bmpLogo.height();
    const QString path = QStringLiteral("Displ:TransColor:") + GetScrElementCommandName(kScreenElementBackground);
    if (TAppleHandler* h = RootTreeSpider ? HandlerAt(path) : nullptr) {
        FColourLink = std::make_unique<TColourLink>();
        FColourLink->Logo = this;
        FColourLink->Handler = h;
        h->RegisterSwitcher(FColourLink.get());
    }
}

TThe_Logo_Img::~TThe_Logo_Img() = default;

void TThe_Logo_Img::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(ColorWordToQRgb(GetScrElementColor(kScreenElementBackground)) | 0xFF000000u));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), bmpLogo);
}

QRect LogoRectOnPanel(int PanelWidth, int PanelHeight, int LogoWidth, int LogoHeight)
{
    if (LogoWidth <= 0 || LogoHeight <= 0) return QRect();
    int w = PanelWidth - 822;
    int left = 817;
    if (w > 256) {
        w = 256;
        left = PanelWidth - 261;
    }
    if (w <= 0) return QRect();
    int h = int(std::nearbyint(double(w) * LogoHeight / LogoWidth));
    if (h > PanelHeight - 4) {
        h = PanelHeight - 4;
        w = int(std::nearbyint(double(h) / LogoHeight * LogoWidth));
    }
    if (w <= 0 || h <= 0) return QRect();
    return QRect(left, 2, w, h);
}

void PlaceLogo(QWidget* Panel)
{
    if (!Panel) return;
    QPointer<TThe_Logo_Img>& logo = Logo();
    if (!logo || logo->parentWidget() != Panel) {
        delete logo.data();
        logo = new TThe_Logo_Img(Panel);
    }
    int w = 0, h = 0;
    logo->GetImgSize(w, h);
    const QRect r = LogoRectOnPanel(Panel->width(), Panel->height(), w, h);
    if (r.isEmpty()) {
        logo->hide();
        return;
    }
    logo->setGeometry(r);
    logo->raise();
    logo->show();
}

void HideLogo()
{
    if (TThe_Logo_Img* logo = Logo()) logo->hide();
}

void InvalidateLogo()
{
    if (TThe_Logo_Img* logo = Logo()) logo->update();
}

TThe_Logo_Img* LogoControl() { return Logo(); }
