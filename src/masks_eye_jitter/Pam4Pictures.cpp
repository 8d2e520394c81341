/*
 * Paints a small schematic PAM4 eye and highlights on it what the selected parameter measures.
 * ShowForButton turns a button index into a picture number and requests a repaint; paintEvent then
 * lays out a TSketch for the current widget size, draws the plain eye and lets the function for
 * the group add its marks. No measured data enters: each position is a fixed fraction of the
 * widget or a fixed pixel offset. The drawing helpers set the pen they need themselves, so their
 * order only decides what covers what.
 */
#include "masks_eye_jitter/Pam4Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

#include "masks_eye_jitter/EyeParams.h"

namespace {

// The sketch's geometry inside the widget: four levels, two crossings one
// unit interval apart, and the three eyes between them.
struct TSketch {
    QRectF R;
    double Level[4];
    double XA, XB, Tw;

    explicit TSketch(const QRectF& r) : R(r)
    {
        // Widget y grows downwards, so level 0 gets the largest y. In a rectangle from 0 to 100
        // the levels lie at 86, 62, 38 and 14.
        for (int i = 0; i < 4; ++i)
            Level[i] = r.bottom() - r.height() * (0.14 + 0.72 * i / 3.0);
        XA = r.left() + 0.2 * r.width();
        XB = r.left() + 0.8 * r.width();
        // Half the width of a transition: with a width of 200 the crossings are at 40 and 160, and
        // each transition reaches 18 to either side.
        Tw = 0.09 * r.width();
    }
    double Centre() const { return (XA + XB) / 2; }
    // Middle row of eye m (0 Low, 1 Mid, 2 Up).
    double EyeMiddle(int m) const { return (Level[m] + Level[m + 1]) / 2; }
    // The eye opens a little outside the crossing point itself, about halfway along the
    // transition, so that arrows end near the drawn edges.
    double EyeLeft() const { return XA + 0.55 * Tw; }
    double EyeRight() const { return XB - 0.55 * Tw; }
};

const QColor kTrace(90, 170, 150);
const QColor kMark(255, 220, 60);
// Partly transparent, so the level line below a band stays visible.
const QColor kBand(255, 220, 60, 90);

void DrawEye(QPainter& p, const TSketch& s)
{
    p.setPen(QPen(kTrace, 1.2));
    for (int i = 0; i < 4; ++i) {
        const double y = s.Level[i];
        p.drawLine(QPointF(s.R.left(), y), QPointF(s.XA - s.Tw, y));
        p.drawLine(QPointF(s.XA + s.Tw, y), QPointF(s.XB - s.Tw, y));
        p.drawLine(QPointF(s.XB + s.Tw, y), QPointF(s.R.right(), y));
    }
    // Twelve curves per crossing, one for each change from one level to another. Both control
    // points lie at x, which makes the curves leave and arrive horizontally and join the level
    // lines at x - Tw and x + Tw.
    for (double x : {s.XA, s.XB})
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                if (i == j)
                    continue;
                QPainterPath path(QPointF(x - s.Tw, s.Level[i]));
                path.cubicTo(QPointF(x, s.Level[i]), QPointF(x, s.Level[j]), QPointF(x + s.Tw, s.Level[j]));
                p.drawPath(path);
            }
}

// Uses the direction from the start to the tip to set two corners 5 pixels back and 3 to each
// side: tip (10, 0) from (0, 0) gives (5, -3) and (5, 3). Below one pixel there is no usable
// direction, and the division is avoided.
void ArrowHead(QPainter& p, QPointF tip, QPointF from)
{
    const double dx = tip.x() - from.x(), dy = tip.y() - from.y();
    const double len = std::hypot(dx, dy);
    if (len < 1)
        return;
    const double ux = dx / len, uy = dy / len;
    const QPointF a(tip.x() - 5 * ux + 3 * uy, tip.y() - 5 * uy - 3 * ux);
    const QPointF b(tip.x() - 5 * ux - 3 * uy, tip.y() - 5 * uy + 3 * ux);
    p.setBrush(kMark);
    p.drawPolygon(QPolygonF({tip, a, b}));
    // The brush must be reset, or the curves drawn later with drawPath would be filled.
    p.setBrush(Qt::NoBrush);
}

void Arrow(QPainter& p, QPointF a, QPointF b)
{
    p.setPen(QPen(kMark, 1.5));
    p.drawLine(a, b);
    ArrowHead(p, a, b);
    ArrowHead(p, b, a);
}

void OneWayArrow(QPainter& p, QPointF from, QPointF to)
{
    p.setPen(QPen(kMark, 1.5));
    p.drawLine(from, to);
    ArrowHead(p, to, from);
}

void Dashed(QPainter& p, QPointF a, QPointF b)
{
    p.setPen(QPen(kMark, 1, Qt::DashLine));
    p.drawLine(a, b);
}

// Leaves the painter without a pen, so whatever draws a line next has to set its own.
void Dot(QPainter& p, QPointF c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kMark);
    p.drawEllipse(c, 3, 3);
    p.setBrush(Qt::NoBrush);
}

void Band(QPainter& p, double x0, double x1, double y, double half)
{
    p.fillRect(QRectF(QPointF(x0, y - half), QPointF(x1, y + half)), kBand);
}

void Label(QPainter& p, QPointF at, const QString& text)
{
    p.setPen(Qt::white);
    p.drawText(at, text);
}

void MarkLevel(QPainter& p, const TSketch& s, int level)
{
    p.setPen(QPen(kMark, 2.5));
    p.drawLine(QPointF(s.XA + s.Tw, s.Level[level]), QPointF(s.XB - s.Tw, s.Level[level]));
}

// Marks a symbolic level window of 10 percent of the interval around the centre; it does not
// follow the configured width.
void WindowLines(QPainter& p, const TSketch& s)
{
    const double half = 0.05 * (s.XB - s.XA);
    for (double x : {s.Centre() - half, s.Centre() + half})
        Dashed(p, QPointF(x, s.R.top()), QPointF(x, s.R.bottom()));
}

// n is the parameter number within the group, in the order ComputePam4Param uses: eyes from Up to
// Low and levels from 3 to 0, hence the reversed indexes.
void DrawX(QPainter& p, const TSketch& s, int n)
{
    const double cx = s.Centre();
    if (n <= 2) {  // eye widths, Up first
        const int eye = 2 - n;
        Arrow(p, QPointF(s.EyeLeft(), s.EyeMiddle(eye)), QPointF(s.EyeRight(), s.EyeMiddle(eye)));
    } else if (n <= 5) {  // eye skews: the eye's centre against the mean centre
        const int eye = 2 - (n - 3);
        const double y = s.EyeMiddle(eye);
        const double at = cx + 0.06 * s.R.width();
        Dashed(p, QPointF(cx, s.R.top()), QPointF(cx, s.R.bottom()));
        OneWayArrow(p, QPointF(cx, y), QPointF(at, y));
        Dot(p, QPointF(at, y));
    } else if (n <= 9) {  // minimum ISI of a level, level 3 first
        const int level = 3 - (n - 6);
        Band(p, cx - 0.04 * s.R.width(), cx + 0.04 * s.R.width(), s.Level[level], 3);
        Dot(p, QPointF(cx, s.Level[level]));
    } else if (n <= 13) {  // level skews
        const int level = 3 - (n - 10);
        const double y = s.Level[level];
        const double at = cx + 0.06 * s.R.width();
        Dashed(p, QPointF(cx, s.R.top()), QPointF(cx, s.R.bottom()));
        // Drawn 6 pixels below the level so that the arrow does not hide in the level line.
        OneWayArrow(p, QPointF(cx, y + 6), QPointF(at, y + 6));
        Dot(p, QPointF(at, y));
    } else {  // bit rate, symbol rate and unit interval: one interval between the crossings
        const double y = s.R.top() + 6;
        Dashed(p, QPointF(s.XA, y), QPointF(s.XA, s.R.bottom()));
        Dashed(p, QPointF(s.XB, y), QPointF(s.XB, s.R.bottom()));
        Arrow(p, QPointF(s.XA, y), QPointF(s.XB, y));
        static const char* const kText[3] = {"2 / UI", "1 / UI", "UI"};
        // kText has three entries, so n must be 14 to 16 in this branch.
        Label(p, QPointF(cx - 14, y + 12), QLatin1String(kText[n - 14]));
    }
}

void DrawY(QPainter& p, const TSketch& s, int n)
{
    const double cx = s.Centre();
    const double w = s.R.width();
    if (n <= 2) {  // eye heights
        const int eye = 2 - n;
        // The upper level has the smaller y, so + 3 and - 3 both shorten the arrow and keep its
        // tips off the level lines.
        Arrow(p, QPointF(cx, s.Level[eye + 1] + 3), QPointF(cx, s.Level[eye] - 3));
    } else if (n <= 5) {  // eye levels: the middle of the opening
        const int eye = 2 - (n - 3);
        Dashed(p, QPointF(s.EyeLeft(), s.EyeMiddle(eye)), QPointF(s.EyeRight(), s.EyeMiddle(eye)));
        Dot(p, QPointF(cx, s.EyeMiddle(eye)));
    } else if (n <= 9) {  // level means, in the level window
        WindowLines(p, s);
        MarkLevel(p, s, 3 - (n - 6));
    } else if (n <= 13) {  // level RMS
        WindowLines(p, s);
        Band(p, cx - 0.05 * w, cx + 0.05 * w, s.Level[3 - (n - 10)], 3);
    } else if (n <= 17) {  // level peak to peak
        WindowLines(p, s);
        const double y = s.Level[3 - (n - 14)];
        Arrow(p, QPointF(cx, y - 10), QPointF(cx, y + 10));
    } else if (n <= 19) {  // linearity and level deviation: the three spacings
        for (int k = 0; k < 3; ++k) {
            // The three arrows stand side by side, 8 percent of the width apart, so that their
            // heads do not run into each other.
            const double x = cx + (k - 1) * 0.08 * w;
            Arrow(p, QPointF(x, s.Level[k] - 1), QPointF(x, s.Level[k + 1] + 1));
        }
    } else if (n <= 21) {  // ES2 and ES1: outer levels against the middle
        const double m = (s.Level[0] + s.Level[3]) / 2;
        Dashed(p, QPointF(s.EyeLeft(), m), QPointF(s.EyeRight(), m));
        // Number 20 compares levels 2 and 3 with the middle, 21 levels 1 and 0, matching the two
        // quotients in ComputePam4Param.
        const int near = n == 20 ? 2 : 1, far = n == 20 ? 3 : 0;
        OneWayArrow(p, QPointF(cx - 0.05 * w, m), QPointF(cx - 0.05 * w, s.Level[near]));
        OneWayArrow(p, QPointF(cx + 0.05 * w, m), QPointF(cx + 0.05 * w, s.Level[far]));
    } else if (n == 22) {  // level thickness
        for (double y : s.Level)
            Band(p, s.XA + s.Tw, s.XB - s.Tw, y, 3);
    } else if (n == 23) {  // peak to peak
        Arrow(p, QPointF(cx, s.Level[3]), QPointF(cx, s.Level[0]));
    } else {  // overshoot above level 3, undershoot below level 0
        const bool over = n == 24;
        const double base = over ? s.Level[3] : s.Level[0];
        const double peak = base + (over ? -14 : 14);
        QPainterPath bump(QPointF(s.XA, base));
        // A quadratic curve reaches only halfway to its control point, so that point is placed
        // twice as far out: base 38 and peak 24 put it at 10, and the curve tops out at 24.
        bump.quadTo(QPointF(s.XA + s.Tw, 2 * peak - base), QPointF(s.XA + 2 * s.Tw, base));
        p.setPen(QPen(kMark, 1.5));
        p.drawPath(bump);
        Arrow(p, QPointF(s.XA + 3 * s.Tw, base), QPointF(s.XA + 3 * s.Tw, peak));
    }
}

void DrawOptic(QPainter& p, const TSketch& s, int n)
{
    const double cx = s.Centre();
    if (n <= 1) {  // rise and fall: the outer transition between 20 % and 80 %
        const double from = s.Level[n == 0 ? 0 : 3], to = s.Level[n == 0 ? 3 : 0];
        QPainterPath edge(QPointF(s.XA - s.Tw, from));
        edge.cubicTo(QPointF(s.XA, from), QPointF(s.XA, to), QPointF(s.XA + s.Tw, to));
        p.setPen(QPen(kMark, 2));
        p.drawPath(edge);
        for (double f : {0.2, 0.8}) {
            // Counted from level 0 in both directions of the edge: levels at y 86 and 14 give
            // lines at 71.6 and 28.4.
            const double y = s.Level[0] + f * (s.Level[3] - s.Level[0]);
            Dashed(p, QPointF(s.XA - 1.5 * s.Tw, y), QPointF(s.XA + 1.5 * s.Tw, y));
        }
    } else if (n == 2) {  // average power
        const double mean = (s.Level[0] + s.Level[1] + s.Level[2] + s.Level[3]) / 4;
        Dashed(p, QPointF(s.R.left(), mean), QPointF(s.R.right(), mean));
    } else if (n == 3) {  // extinction ratio: the outer levels
        MarkLevel(p, s, 3);
        MarkLevel(p, s, 0);
    } else if (n == 4) {  // outer modulation amplitude
        Arrow(p, QPointF(cx, s.Level[3]), QPointF(cx, s.Level[0]));
    } else {  // the penalty is measured in the window at the eye centre
        WindowLines(p, s);
    }
}

} // namespace

TPam4Picture::TPam4Picture(int Group, QWidget* Parent) : QWidget(Parent), FGroup(Group)
{
    // Qt then no longer clears the background, so paintEvent has to fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int TPam4Picture::PictureCount() const
{
    int n = 0;
    EyeParamTable(etPAM4, FGroup, n);
    // One more than the table has parameters, because picture 0 is the plain eye.
    return n + 1;
}

void TPam4Picture::ShowForButton(int ButtonIndex)
{
    // In group 2 button indexes below -900 are shifted by 1000 first, so -998 selects parameter 2.
    if (FGroup == 2 && ButtonIndex < -900)
        ButtonIndex += 1000;
    // An index outside the table falls back to the plain eye: with 6 parameters, 5 gives picture
    // 6, while 6 and -1 give 0.
    const int picture = ButtonIndex >= 0 && ButtonIndex < PictureCount() - 1 ? ButtonIndex + 1 : 0;
    if (picture == FPicture)
        return;
    FPicture = picture;
    update();
}

void TPam4Picture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    // The margin of 4 pixels keeps lines and arrow heads at the border from being cut off.
    const TSketch s(QRectF(rect()).adjusted(4, 4, -4, -4));
    DrawEye(p, s);
    if (FPicture == 0)
        return;
    const int n = FPicture - 1;
    switch (FGroup) {
    case 0: DrawX(p, s, n); break;
    case 1: DrawY(p, s, n); break;
    default: DrawOptic(p, s, n); break;
    }
}
