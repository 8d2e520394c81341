/*
 * Shows the newest entry of the hint stack as a strip of one or two lines over a given widget.
 * SetHintScrAndDimensions stores the place and registers ShowTopHint as the stack's view
 * procedure. That procedure creates the window when needed and hands it the text, which is split
 * to the width and kept for paintEvent.
 */
#include "display/HintWindow.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

#include "framework/Hints.h"
#include "waveforms/ScreenElements.h"

QString SplitToFitWidth(const QString& S0, int maxWidth, const QFontMetrics& fm, QString& rest)
{
    // Text beyond 2,048 characters is dropped and does not appear in rest either.
    const QString S = S0.left(2048);
    int n = 0, used = 0;
    while (n < S.size()) {
        const int cw = fm.horizontalAdvance(S[n]);
        if (used + cw > maxWidth) break;
        used += cw;
        ++n;
    }
    if (n >= S.size()) {
        rest.clear();
        return S;
    }
    int r = 0;
    for (int i = n; i < S.size(); ++i) r += fm.horizontalAdvance(S[i]);
    // If the remainder is too wide for a second line, the cut stays here, even inside a word.
    int cut = n;
    if (r <= maxWidth) {
        // Smallest k such that characters k+1..n move down without overflowing the second line.
        int k = n, moved = r;
        // With 10-pixel characters, a width of 100 and 14 characters, n is 10 and r is 40. Six
        // more characters fit below, so k ends at 4 and a separator from index 3 on is accepted.
        while (k > 0 && moved + fm.horizontalAdvance(S[k - 1]) <= maxWidth) {
            moved += fm.horizontalAdvance(S[k - 1]);
            --k;
        }
        // The order is a ranking: a usable backslash wins over a space further right. The
        // separator stays at the end of the first line.
        for (QChar sep : {QChar('\\'), QChar(' '), QChar('-')}) {
            const int at = S.left(n).lastIndexOf(sep);
            if (at >= std::max(k - 1, 0)) {
                cut = at + 1;
                break;
            }
        }
    }
    rest = S.mid(cut);
    return S.left(cut);
}

TMyHintWindow::TMyHintWindow(QWidget* AOwner) : QWidget(AOwner)
{
    static int counter = 0;
    setObjectName(QStringLiteral("MyHintWindow%1").arg(++counter));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt does not clear the background first, so paintEvent must fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMyHintWindow::DrawOrUpdateHint(const QString& S, uint32_t TextColor, uint32_t FonColor, int l, int t, int w,
                                     int maxL)
{
    const QFontMetrics fm(font());
    QString rest;
    // The 6 pixels are the two side margins of 3 that paintEvent leaves.
    FLine1 = SplitToFitWidth(S, w - 6, fm, rest);
    FLine2 = maxL > 1 ? rest : QString();
    const bool two = !FLine2.isEmpty();
    // Geometry is set on the first call and when the line count changes. Otherwise a new l, t or w
    // has no effect, so moving the strip takes a new window.
    if (!NotFirstTime || two != FTwoString) {
        const int lh = fm.height();
        setGeometry(l, t, w, lh * (two ? 2 : 1) + 3);
        NotFirstTime = true;
    }
    FTwoString = two;
    FText = TextColor;
    FBack = FonColor;
    show();
    raise();
    update();
}

void TMyHintWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The colours arrive without an alpha byte; the top byte is set to make them opaque.
    p.fillRect(rect(), QColor::fromRgb(ColorWordToQRgb(FBack | 0xFF000000u)));
    p.setPen(QColor::fromRgb(ColorWordToQRgb(FText | 0xFF000000u)));
    const int lh = fontMetrics().height();
    p.drawText(QRect(3, 1, width() - 6, lh + 1), Qt::AlignLeft | Qt::AlignTop, FLine1);
    if (FTwoString) p.drawText(QRect(3, 1 + lh, width() - 6, lh + 1), Qt::AlignLeft | Qt::AlignTop, FLine2);
}

namespace {
// The window is a child of CRT and is deleted with it; both pointers then read null.
struct THintPlace {
    QPointer<QWidget> CRT;
    QPointer<TMyHintWindow> Window;
    int L = 0, T = 0, W = 0;
};
THintPlace& Place()
{
    static THintPlace p;
    return p;
}

void ShowTopHint()
{
    THintPlace& p = Place();
    const auto& hints = THintStack::Hints();
    if (!p.CRT) return;
    if (hints.empty()) {
        if (p.Window) p.Window->hide();
        return;
    }
    if (!p.Window) p.Window = new TMyHintWindow(p.CRT);
    const THintEntry& top = hints.back();
    const bool error = top.Type == htError;
    p.Window->DrawOrUpdateHint(top.Text, error ? 0x00FFFFu : 0u, error ? 0x00007Fu : 0xCCFFFFu, p.L, p.T, p.W, 2);
}
} // namespace

void SetHintScrAndDimensions(QWidget* aCRT, int l, int t, int w)
{
    THintPlace& p = Place();
    // The old window would keep its geometry and parent, so it is deleted, and ShowTopHint makes a
    // new one at the stored place.
    if (p.Window) delete p.Window.data();
    p.CRT = aCRT;
    p.L = l;
    p.T = t;
    p.W = w;
    // The place must be complete before this, because the procedure reads it to draw.
    SetHintViewProc(&ShowTopHint);
    // The top hint's display time runs again from the rebuilt strip.
    if (aCRT) THintStack::ShowTopAgain();
}

TMyHintWindow* ShownHintWindow()
{
    THintPlace& p = Place();
    return p.Window && p.Window->isVisible() ? p.Window.data() : nullptr;
}
