// Layers on a signal screen: front-to-back composition with opacity, the
// layer table's order and the rectangle that reaches the window.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "display/ScreenLayers.h"
#include "display/SignalScreen.h"
#include "platform/Errors.h"

namespace {

// A layer that counts how often the screen asks it for a colour.
class TCountingLayer : public TScreenLayer {
public:
    using TScreenLayer::TScreenLayer;
    uint32_t GetColorOfPoint(int ImageIndex, int x, int y) const override
    {
        ++Asked;
        return TScreenLayer::GetColorOfPoint(ImageIndex, x, y);
    }
    mutable int Asked = 0;
};

struct TComposition : ::testing::Test {
    QWidget parent;
    TSignalScreen* scr = nullptr;
    std::vector<std::unique_ptr<TScreenLayer>> layers;
    // A YT screen: 21-pixel left margin, layers 40 x 20.
    void SetUp() override
    {
        scr = new TSignalScreen(&parent);
        scr->SetColor(0x000000);
        scr->SetDimensionAndScreenColor(0, 0, 40 + 36, 20);
        scr->FillScrWithDefaultColor();
    }
    void TearDown() override
    {
        for (auto& l : layers)
            if (l->GetSignalScreen()) l->UnRegisterSelfFromScreen();
    }
    template <class T = TCountingLayer>
    T* Add(uint8_t rank, uint32_t color)
    {
        auto l = std::make_unique<T>(QStringLiteral("L%1").arg(rank), 40, 20, rank, false);
        T* raw = l.get();
        layers.push_back(std::move(l));
        raw->SetSignalScreenAndRegisterSelfInIt(scr);
        raw->SetLayerColorAndOpacity(color);
        return raw;
    }
    TScreenColor ScreenPixel(int layerX, int y) const { return scr->BMP().GetSLPixels(layerX + kLeftMargin, y); }
};

TEST(MulDiv255Test, RoundsTheProductDividedBy255)
{
    const struct {
        uint32_t a, b, want;
    } table[] = {{255, 255, 255}, {128, 255, 128}, {0, 77, 0}, {128, 127, 63}, {127, 127, 63}, {255, 1, 1}, {1, 1, 0}};
    for (const auto& r : table) EXPECT_EQ(MulDiv255(r.a, r.b), r.want) << r.a << " x " << r.b;
    EXPECT_EQ(ScaleColor255(0xFFFFFF, 128), 0x808080u);
}

TEST_F(TComposition, BlendsFrontToBackWithExactPixelValues)
{
    // Screen blue; front half-transparent red (rank 5), back half-transparent green (rank 30).
    scr->SetColor(0xFF0000);
    TScreenLayer* front = Add(5, 0x800000FFu);
    TScreenLayer* back = Add(30, 0x8000FF00u);
    front->SetCell(10, 5, 1);
    back->SetCell(10, 5, 1);
    back->SetCell(11, 5, 1);
    // Front weighs 128, then T = 127; back weighs 63, then T = 63; the screen weighs 63.
    EXPECT_EQ(ScreenPixel(10, 5), 0x3F3F80);
    // Only the back layer: 128 of green over 127 of blue.
    EXPECT_EQ(ScreenPixel(11, 5), 0x7F8000);
    // Nothing: the screen colour.
    EXPECT_EQ(ScreenPixel(12, 5), 0xFF0000);
    // The window received the same pixels.
    EXPECT_EQ(scr->GetWindowPixel(10 + kLeftMargin, 5), 0x3F3F80);
}

TEST_F(TComposition, OpaqueFrontHidesEverythingBehindWithoutAskingIt)
{
    scr->SetColor(0xFFFFFF);
    TScreenLayer* front = Add(12, 0xFF123456u);
    auto* back = Add(18, 0xFFABCDEFu);
    back->SetCell(7, 7, 1);
    front->SetCell(7, 7, 1);
    back->Asked = 0;
    EXPECT_EQ(scr->ComposePixel(7 * 20 + 7, 7, 7), 0x123456);
    EXPECT_EQ(back->Asked, 0);
    EXPECT_EQ(ScreenPixel(7, 7), 0x123456);
}

TEST_F(TComposition, RemainingTransparencyBelowThreeDropsTheScreenColour)
{
    // Opacity 254 leaves T = 1: the white screen no longer adds anything.
    scr->SetColor(0xFFFFFF);
    TScreenLayer* l = Add(18, 0xFE000000u | 0xFFFFFF);
    l->SetCell(3, 3, 1);
    EXPECT_EQ(ScreenPixel(3, 3), 0xFEFEFE);
    // Opacity 250 leaves T = 5: the screen still shows through a little.
    l->SetLayerColorAndOpacity(0xFA000000u | 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(3, 3), 0xFAFAFA + 0x050505);
}

TEST_F(TComposition, FirstAndLastColumnOfABaseLayerNeverShow)
{
    scr->SetColor(0x000000);
    TScreenLayer* l = Add(18, 0xFFFFFFFFu);
    l->SetCell(0, 4, 1);
    l->SetCell(39, 4, 1);
    l->SetCell(1, 4, 1);
    EXPECT_EQ(ScreenPixel(0, 4), 0);
    EXPECT_EQ(ScreenPixel(39, 4), 0);
    EXPECT_EQ(ScreenPixel(1, 4), 0xFFFFFF);
}

TEST_F(TComposition, LowerRankInFrontUnlessTheExtraLayerIsSet)
{
    TScreenLayer* gratic = Add(47, 0xFFFF0000u);  // blue
    TScreenLayer* trace = Add(18, 0xFF0000FFu);   // red
    gratic->SetCell(5, 5, 1);
    trace->SetCell(5, 5, 1);
    ASSERT_EQ(scr->LayerCount(), 2);
    EXPECT_EQ(scr->LayerEntry(0).LayerRank, 18);
    EXPECT_EQ(scr->LayerEntry(0).Name, QStringLiteral("Channel 1"));
    EXPECT_EQ(scr->LayerEntry(1).Name, QStringLiteral("Шкала"));
    EXPECT_EQ(ScreenPixel(5, 5), 0x0000FF);
    scr->SetExtraLayer(47);
    EXPECT_EQ(scr->LayerEntry(0).LayerRank, 47);
    EXPECT_EQ(ScreenPixel(5, 5), 0xFF0000);
    // A third layer keeps the extra layer in front and sorts the rest.
    Add(12, 0x40FFFFFFu);
    EXPECT_EQ(scr->LayerEntry(0).LayerRank, 47);
    EXPECT_EQ(scr->LayerEntry(1).LayerRank, 12);
    EXPECT_EQ(scr->LayerEntry(2).LayerRank, 18);
}

TEST_F(TComposition, DuplicateOrMissingRankFails)
{
    Add(18, 0xFFFFFFFFu);
    TScreenLayer other(QStringLiteral("x"), 40, 20, 18, false);
    try {
        scr->Register_Unregister_Layer(18, &other);
        FAIL() << "duplicate rank accepted";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("Bad Layer Add/Subtract"));
    }
    EXPECT_THROW(scr->Register_Unregister_Layer(19, nullptr), EAssertionFailed);
    EXPECT_THROW(other.UnRegisterSelfFromScreen(), EAssertionFailed);  // never on a screen
    EXPECT_THROW(other.SetLayerColorAndOpacity(0xFF00FF00u), EAssertionFailed);
}

TEST_F(TComposition, ABatchOfLayerChangesReachesTheWindowAsOneRectangle)
{
    TScreenLayer* l = Add(18, 0xFFFFFFFFu);
    const int before = scr->WindowCopyCount();
    scr->BeginUpdate();
    l->SetCell(5, 7, 1);
    l->SetCell(20, 3, 1);
    scr->EndUpdate();
    EXPECT_EQ(scr->WindowCopyCount(), before + 1);
    EXPECT_EQ(scr->LastWindowCopy(), QRect(QPoint(5 + kLeftMargin, 3), QPoint(20 + kLeftMargin, 7)));

    // A colour change repaints exactly the layer's set pixels.
    l->SetLayerColorAndOpacity(0xFF00FF00u);
    EXPECT_EQ(scr->WindowCopyCount(), before + 2);
    EXPECT_EQ(scr->LastWindowCopy(), QRect(QPoint(5 + kLeftMargin, 3), QPoint(20 + kLeftMargin, 7)));
    EXPECT_EQ(scr->GetWindowPixel(20 + kLeftMargin, 3), 0x00FF00);
    EXPECT_EQ(scr->GetWindowPixel(6 + kLeftMargin, 7), 0x000000);

    // Clearing the layer restores the screen colour under it.
    l->ClearMe();
    EXPECT_EQ(ScreenPixel(20, 3), 0x000000);
    EXPECT_FALSE(l->ExistPointInRegion(0, 39, 0, 19));
}

TEST_F(TComposition, ScreenColourChangeRecomposesEveryPixel)
{
    TScreenLayer* l = Add(18, 0x80FFFFFFu);
    l->SetCell(4, 4, 1);
    scr->SetColor(0x0000FE);
    EXPECT_EQ(ScreenPixel(4, 4), 0x8080FE);  // 128 of white, 127 of 0xFE: 126
    EXPECT_EQ(ScreenPixel(5, 4), 0x0000FE);
    EXPECT_EQ(scr->GetWindowPixel(0, 0), 0x0000FE);
}

TEST_F(TComposition, QuantaMapTheGraticuleOntoFourThousandBy1024)
{
    TSignalScreen big(&parent);
    big.SetDimensionAndScreenColor(0, 0, 787, 577);  // layer 751 x 577
    const struct {
        int pixel, xq, yq;
    } table[] = {{0, 0, 1024}, {749, 4000, -1}, {375, 2003, -1}, {288, -1, 512}, {576, -1, 0}, {144, -1, 768}};
    for (const auto& r : table) {
        if (r.xq >= 0) {
            EXPECT_EQ(big.XToQuanta(r.pixel), r.xq) << r.pixel;
        }
        if (r.yq >= 0) {
            EXPECT_EQ(big.YToQuanta(r.pixel), r.yq) << r.pixel;
        }
    }
    TSignalScreen narrow(&parent);
    narrow.SetDimensionAndScreenColor(0, 0, 38, 10);
    EXPECT_THROW(narrow.XToQuanta(1), ERangeError);
}

} // namespace

namespace {

TEST_F(TComposition, AWholeRecompositionGivesEachPixelWhatItsOwnCompositionGives)
{
    // Plain layers, an opaque one that covers some pixels, and a kind with its
    // own colours, each with cells in its own pattern.
    const struct {
        uint8_t rank;
        uint32_t color;
        int period;
        bool own;
    } stack[] = {{12, 0x80FF0000u, 3, false}, {16, 0xFF00FF00u, 7, false}, {18, 0x400000FFu, 2, true},
                 {21, 0xC0FFFFFFu, 5, false}, {47, 0xFF202020u, 1, false}};
    for (const auto& s : stack) {
        TScreenLayer* l = s.own ? static_cast<TScreenLayer*>(Add<TCountingLayer>(s.rank, s.color))
                                : static_cast<TScreenLayer*>(Add<TScreenLayer>(s.rank, s.color));
        for (int x = 1; x < 39; ++x)
            for (int y = 0; y < 20; ++y)
                if ((x * 3 + y) % s.period == 0) l->GetExistPoints()[size_t(x) * 20 + size_t(y)] = 1;
    }
    scr->SetColor(0x102030);
    scr->RecomposeScreen();
    for (int X = 0; X < scr->BMP().Width(); ++X)
        for (int y = 0; y < 20; ++y) {
            const int x = X - kLeftMargin;
            ASSERT_EQ(scr->BMP().GetSLPixels(X, y), scr->ComposePixel(x * 20 + y, x, y)) << X << "," << y;
        }
}

} // namespace
