/*
 * Draws the logo picture in memory and shows it in a single widget on a panel. PlaceLogo creates
 * or moves that widget, using LogoRectOnPanel for its place, and has to be called again when the
 * panel's size changes. The widget registers with the handler of the background colour setting, so
 * that a change there repaints it.
 */
#include "shell/Logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/Handlers.h"
#include "framework/TreeLookup.h"
#include "waveforms/ScreenElements.h"

namespace {
QPointer<TThe_Logo_Img>& Logo()
{
    // The panel owns the widget as its parent; the guarded pointer turns null when the panel
    // deletes it.
    static QPointer<TThe_Logo_Img> logo;
    return logo;
}
} // namespace

QImage MakerLogoImage()
{
    QImage image(256, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before painting.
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
    // Text is drawn with the pen, so the gradient has to be the pen's brush.
    p.setPen(QPen(QBrush(g), 1));
    p.drawText(QRect(52, 0, 204, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("CARROW SW"));
    return image;
}

// Ties the widget to the colour handler, whichever goes first: the destructor unregisters from a
// living handler, and HandlerDestroyed clears the pointer so that a dead one is not called.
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
    // Before the command tree exists there is no link; the logo still paints but does not follow
    // the setting by itself.
    if (TAppleHandler* h = RootTreeSpider ? HandlerAt(path) : nullptr) {
        FColourLink = std::make_unique<TColourLink>();
        FColourLink->Logo = this;
        FColourLink->Handler = h;
        h->RegisterSwitcher(FColourLink.get());
    }
}

// Defined here because unique_ptr needs the complete TColourLink to delete it, and the header only
// declares that type.
TThe_Logo_Img::~TThe_Logo_Img() = default;

void TThe_Logo_Img::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The colour is read at each paint, so an update() is enough to pick up a change.
    p.fillRect(rect(), QColor::fromRgb(ColorWordToQRgb(GetScrElementColor(kScreenElementBackground)) | 0xFF000000u));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), bmpLogo);
}

// A 256 x 24 logo on a 1200 x 30 panel gets left 939, top 2 and full size. At panel width 1000
// only 178 pixels remain from 817 on, and the height shrinks to 17. Widths up to 822 leave no
// room.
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
    int h = NearestInt(double(w) * LogoHeight / LogoWidth);
    // A low panel limits the height and the width follows, while the left edge stays put: height
    // 20 gives 171 x 16.
    if (h > PanelHeight - 4) {
        h = PanelHeight - 4;
        w = NearestInt(double(h) / LogoHeight * LogoWidth);
    }
    if (w <= 0 || h <= 0) return QRect();
    return QRect(left, 2, w, h);
}

void PlaceLogo(QWidget* Panel)
{
    if (!Panel) return;
    QPointer<TThe_Logo_Img>& logo = Logo();
    // A widget on another panel is deleted and made anew, so there is never a second logo.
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
