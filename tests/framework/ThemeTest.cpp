// The face painter: faces per stage, square corners next to inner sides,
// narrow faces, the focus ring's extent and the progress strip.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "framework/Theme.h"

namespace {

const QColor kParent(0x10, 0x20, 0x30);

QRgb Px(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFF;
}

// Draws one face with frame (fx, fy, fw, fh) on a sentinel-filled image.
QImage Face(TImageState stage, int fw, int fh, void (*tweak)(TThemaRecord&) = nullptr, int fx = 10, int fy = 10)
{
    QImage img(fx + fw + 20, fy + fh + 20, QImage::Format_RGB32);
    img.fill(QColor(0x01, 0x02, 0x03));
    QPainter p(&img);
    TThemaRecord r;
    InitThemaRecord(r, &p, {fx, fy, fx + fw, fy + fh}, kParent);
    r.Caption = QString();
    r.Stage = stage;
    r.EditBgColor = QColor(0x22, 0x44, 0x66);
    r.EditTextColor = Qt::white;
    if (tweak) tweak(r);
    Thema().DrawThema(r);
    return img;
}

} // namespace

TEST(Theme, FacesPerStage)
{
    struct Case { TImageState stage; QRgb centre; QRgb border; };
    const QRgb parent = kParent.rgb() & 0xFFFFFF;
    const Case cases[] = {
        {isUp, 0xEEEEEE, 0x4F4F4F},
        {isDownAfterUp, 0xF6F6F6, 0x4F4F4F},
        {isExclusive, 0x74AAC6, 0x4F4F4F},
        {isDisabled, parent, 0},             // hollow; border checked below
        {isEditor, 0x224466, 0x4F4F4F},
    };
    for (const Case& c : cases) {
        // Frame 60 x 21: drawn 61 x 22, middle 41 x 2; the centre covers x 20..60, y 20..21.
        const QImage img = Face(c.stage, 60, 21);
        EXPECT_EQ(Px(img, 40, 20), c.centre) << int(c.stage);
        if (c.border) {
            EXPECT_EQ(Px(img, 10, 20), c.border) << int(c.stage);
        }
        // The white edge falls one pixel outside the frame (faint), the
        // parent colour shows at the rounded corner, nothing beyond.
        EXPECT_EQ(Px(img, 10, 10), parent) << int(c.stage);
        EXPECT_EQ(Px(img, 72, 20), 0x010203u) << int(c.stage);
    }
    // The disabled border is a faint darkening of the parent colour.
    const QImage d = Face(isDisabled, 60, 21);
    const QRgb b = Px(d, 10, 20);
    EXPECT_LT(qRed(b), qRed(kParent.rgb()));
    EXPECT_GT(qRed(b), 0);
}

TEST(Theme, InnerSidesGiveSquareCornersAndNoWhiteEdge)
{
    const QImage rounded = Face(isUp, 60, 21);
    const QImage square = Face(isUp, 60, 21, [](TThemaRecord& r) { r.InnerLeft = r.InnerRight = true; });
    EXPECT_EQ(Px(rounded, 10, 10), kParent.rgb() & 0xFFFFFF);
    EXPECT_EQ(Px(square, 10, 10), 0x4F4F4Fu);
    // Inner right: drawn width is the frame width, so column 70 stays untouched.
    EXPECT_NE(Px(rounded, 70, 20), 0x010203u);
    EXPECT_EQ(Px(square, 70, 20), 0x010203u);
}

TEST(Theme, NarrowFaceSplitsBetweenCornerSlices)
{
    // Frame 12 wide: drawn 13, no middle; left slice 6, right slice 7 taken
    // from the cell's right end, so both borders are present and nothing is
    // drawn beyond.
    const QImage img = Face(isUp, 12, 21);
    EXPECT_EQ(Px(img, 10, 20), 0x4F4F4Fu);
    EXPECT_EQ(Px(img, 21, 20), 0x4F4F4Fu);
    EXPECT_NE(Px(img, 22, 20), 0x010203u);  // the faint white edge
    EXPECT_EQ(Px(img, 23, 20), 0x010203u);
}

TEST(Theme, FocusRingCoversTheClientRectangleExactly)
{
    // A control at (10, 10) of 80 x 24: the frame is the client rectangle
    // shrunk by 2; the ring grows back by 2 and must stay inside 10..89 x 10..33.
    const QImage img = Face(isFocus, 76, 20, nullptr, 12, 12);
    EXPECT_EQ(Px(img, 50, 9), 0x010203u);
    EXPECT_NE(Px(img, 50, 10), 0x010203u);
    EXPECT_NE(Px(img, 89, 20), 0x010203u);
    EXPECT_EQ(Px(img, 90, 20), 0x010203u);
    EXPECT_NE(Px(img, 50, 33), 0x010203u);
    EXPECT_EQ(Px(img, 50, 34), 0x010203u);
    EXPECT_EQ(Px(img, 50, 20), 0x010203u);  // transparent inside
}

TEST(Theme, ProgressStrip)
{
    // Frame 10..110 x 10..30: R = 11..109 x 11..29 (right/bottom exclusive).
    struct Case { TEditProgressType type; double value; int barFrom, barTo; bool marker; };
    const Case cases[] = {
        {teptBipolar, 50, 59, 83, true},    // x0 = 59; 24.5 pixels round to even: 24
        {teptPositive, -50, 11, 11, false}, // one pixel wide at the left end, no marker
        {teptPositive, 100, 11, 108, true},
        {teptPositive, 101, 11, 108, false},  // (109 lies under the border)
        {teptNegative, -100, 11, 108, true},
    };
    for (const Case& c : cases) {
        static Case cur;
        cur = c;
        const QImage img = Face(isProgress, 100, 20, [](TThemaRecord& r) {
            r.EditProgressType = cur.type;
            r.EditProgressVal = cur.value;
        });
        const int y = 20;
        const QRgb bar = 0x8337F7, marker = 0xB30000;
        for (int x = c.barFrom; x <= c.barTo; ++x) {
            const QRgb px = Px(img, x, y);
            EXPECT_TRUE(px == bar || px == marker || px == 0x575757u) << c.value << " x=" << x;
        }
        if (c.barTo + 1 < 109) {
            EXPECT_NE(Px(img, c.barTo + 1, y), bar) << c.value;
        }
        bool seen = false;
        for (int x = 11; x < 109; ++x) seen = seen || Px(img, x, y) == marker;
        EXPECT_EQ(seen, c.marker) << c.value;
    }
}

TEST(Theme, SkinLayout)
{
    const QImage skin = BuildButtonSkin();
    ASSERT_EQ(skin.size(), QSize(336, 21));
    // Middle pixel of every face as its table gives it.
    EXPECT_EQ(skin.pixel(3 * 21 + 10, 10) & 0xFFFFFF, 0x74AAC6u);
    EXPECT_EQ(skin.pixel(0 * 21 + 10, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(skin.pixel(0 * 21 + 10, 18) & 0xFFFFFF, 0xDDDDDDu);
    EXPECT_EQ(qAlpha(skin.pixel(2 * 21 + 10, 10)), 0);     // disabled: transparent inside
    EXPECT_EQ(qAlpha(skin.pixel(0 * 21 + 10, 20)), 26);    // the faint white edge
    EXPECT_EQ(qAlpha(skin.pixel(5 * 21 + 10, 0)), 59);     // focus ring, outermost
    EXPECT_EQ(qAlpha(skin.pixel(5 * 21 + 10, 2)), 191);
    EXPECT_EQ(qAlpha(skin.pixel(0, 0)), 0);                // rounded corner
    EXPECT_EQ(skin.pixel(168, 0) & 0xFFFFFF, 0x4F4F4Fu);   // square corner
    EXPECT_EQ(LoadBitmapResource(QStringLiteral("icon_bg2")).size(), QSize(24, 16));
    EXPECT_TRUE(LoadBitmapResource(QStringLiteral("NO_SUCH_BITMAP")).isNull());
}

namespace {

QImage CaptionFace(const QString& caption, int h, const QImage* icon = nullptr)
{
    QImage img(100, h + 10, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    QFont f(ControlFontFamily());
    f.setPixelSize(11);
    p.setFont(f);
    TThemaRecord r;
    InitThemaRecord(r, &p, {5, 5, 85, 5 + h}, kParent);
    r.Caption = caption;
    r.Stage = isUp;
    r.aIcone = icon;
    Thema().DrawThema(r);
    return img;
}

QRect Extent(const QImage& img, QRgb c)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (Px(img, x, y) == c) box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(Theme, CaptionLayout)
{
    const QString two = QStringLiteral("Ch1") + QChar(0x00A6) + QStringLiteral("Scale");
    // 24 high: only the first part, exactly as if it were alone.
    EXPECT_EQ(CaptionFace(two, 24), CaptionFace(QStringLiteral("Ch1"), 24));
    // 32 high: two lines.
    EXPECT_NE(CaptionFace(two, 32), CaptionFace(QStringLiteral("Ch1"), 32));

    // A caption with an icon on a 24-pixel face: the icon centred in the first
    // 31 pixels (after the 2-pixel inset), the text after them.
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(255, 0, 0));
    const QImage img = CaptionFace(QStringLiteral("Go"), 24, &icon);
    EXPECT_EQ(Extent(img, 0xFF0000), QRect(5 + 7, 5 + 1 + 3, 16, 16));
    const QRect text = Extent(img, 0x434343);
    ASSERT_FALSE(text.isNull());
    EXPECT_GE(text.left(), 5 + 31);
    // Without text the icon is centred on the whole face.
    const QImage alone = CaptionFace(QString(), 24, &icon);
    EXPECT_EQ(Extent(alone, 0xFF0000), QRect(5 + 2 + (76 - 16) / 2, 5 + 1 + 3, 16, 16));
}
