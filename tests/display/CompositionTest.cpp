// Layers on a signal screen: front-to-back composition with opacity, the
// layer table's order and the rectangle that reaches the window.
#include <gtest/gtest.h>

#include <QWidget>
#include <bit>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <random>

#include "display/AnnotationLayer.h"
#include "display/Inks.h"
#include "display/MarkerLayers.h"
#include "display/ScreenLayers.h"
#include "display/SignalScreen.h"
#include "display/TraceLayer.h"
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

TEST(NonZeroCellsTest, AnswersTheAskedRowsWhoseCellIsNotZero)
{
    // Against a plain loop: cells of every kind of value (a single high or
    // low bit counts), row sets sparse and dense, with the cells ending at
    // the highest row asked (a read beyond it would be seen) or going on
    // past the word, with values that must not leak into the answer.
    std::mt19937_64 random(47);
    const uint32_t values[] = {0u, 0u, 1u, 0x80000000u, 0x00FF0000u, 0xFFFFFFFFu};
    for (const bool pastTheWord : {false, true})
        for (int round = 0; round < 2000; ++round) {
            uint64_t rows = random();
            if (round % 3 == 1) rows &= random() & random();
            if (round % 5 == 2) rows >>= random() % 64;
            if (round == 0) rows = 0;
            if (round == 1) rows = ~uint64_t(0);
            const int asked = rows ? 64 - std::countl_zero(rows) : 1;
            const int size = pastTheWord ? 64 + int(random() % 8) : asked;
            std::vector<uint32_t> cells(static_cast<size_t>(size));
            for (uint32_t& c : cells) c = values[random() % std::size(values)];
            uint64_t want = 0;
            for (int k = 0; k < asked; ++k)
                if ((rows >> k & 1) && cells[size_t(k)] != 0) want |= uint64_t(1) << k;
            ASSERT_EQ(NonZeroCells(cells.data(), rows, size), want) << "round " << round << " size " << size;
        }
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
    TScreenLayer* holder = Add(18, 0xFFFFFFFFu);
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
    // Refused when it asks for the screen itself, the layer is on no screen,
    // so that letting it go leaves the layer holding the rank in place.
    EXPECT_THROW(other.SetSignalScreenAndRegisterSelfInIt(scr), EAssertionFailed);
    EXPECT_EQ(other.GetSignalScreen(), nullptr);
    EXPECT_THROW(other.UnRegisterSelfFromScreen(), EAssertionFailed);
    EXPECT_EQ(scr->LayerOfRank(18), holder);
    EXPECT_EQ(scr->LayerCount(), 1);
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

TEST_F(TComposition, PixelsChangedInABatchAreComposedOnceWhenTheWindowIsLookedAt)
{
    TCountingLayer* back = Add(20, 0xFF0000FFu);
    TScreenLayer* front = Add(18, 0x80FFFFFFu);
    back->SetCell(5, 7, 1);
    back->Asked = 0;
    scr->BeginUpdate();
    for (int k = 1; k <= 9; ++k) front->SetCell(5, 7, uint32_t(k % 2));
    scr->EndUpdate();
    EXPECT_EQ(back->Asked, 0);
    // The window shows the last state of the pixel, asked for once.
    const uint32_t weight = MulDiv255(0x80, 255);
    const uint32_t want = ScaleColor255(0xFFFFFFu, weight) + ScaleColor255(0x0000FFu, MulDiv255(255, 255 - weight));
    EXPECT_EQ(scr->GetWindowPixel(5 + kLeftMargin, 7), TScreenColor(want));
    EXPECT_EQ(scr->LastWindowCopy(), QRect(5 + kLeftMargin, 7, 1, 1));
    EXPECT_EQ(back->Asked, 1);
    // Drawing straight into the bitmap finds the pixel composed too.
    scr->BeginUpdate();
    front->SetCell(5, 7, 0);
    scr->EndUpdate();
    EXPECT_EQ(ScreenPixel(5, 7), 0x0000FF);
    EXPECT_EQ(back->Asked, 2);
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

namespace {

// The screen pixel as the layers' own colours make it, asking every layer
// (no shortcut of the screen), front to back over the screen colour.
TScreenColor ReferencePixel(const TSignalScreen& s, int X, int y)
{
    const int x = s.IsXY() ? X : X - kLeftMargin;
    uint32_t T = 255, sum = 0;
    for (int i = 0; i < s.LayerCount(); ++i) {
        const TScreenLayer* l = s.LayerEntry(i).LayerObject;
        const uint32_t c = l->GetColorOfPoint(x * l->XFactor() + y, x, y);
        if (c == 0) continue;
        const uint32_t alpha = c >> 24;
        sum += ScaleColor255(c & 0xFFFFFFu, MulDiv255(alpha, T));
        T = MulDiv255(T, 255 - alpha);
        if (T < 3) return TScreenColor(sum);
    }
    return TScreenColor(sum + ScaleColor255(uint32_t(s.Color()), T));
}

// Every pixel of the bitmap and of the window against the reference.
::testing::AssertionResult MatchesReference(const TSignalScreen& s)
{
    for (int y = 0; y < s.BMP().Height(); ++y)
        for (int X = 0; X < s.BMP().Width(); ++X) {
            const TScreenColor want = ReferencePixel(s, X, y);
            if (s.BMP().GetSLPixels(X, y) != want || s.GetWindowPixel(X, y) != want) {
                auto f = ::testing::AssertionFailure() << "pixel " << X << "," << y << ": bitmap " << std::hex
                                                       << s.BMP().GetSLPixels(X, y) << ", window "
                                                       << s.GetWindowPixel(X, y) << ", composed " << want;
                for (int i = 0; i < s.LayerCount(); ++i) {
                    const TScreenLayer* l = s.LayerEntry(i).LayerObject;
                    const int x = X - kLeftMargin;
                    f << "; " << l->Name().toStdString() << " " << l->GetColorOfPoint(x * l->XFactor() + y, x, y)
                      << (l->MayShow(x, y) ? " may show" : "");
                }
                return f;
            }
        }
    return ::testing::AssertionSuccess();
}

// A screen whose layers are W x H pixels, between the margins, on parent.
TSignalScreen* ScreenForLayers(QWidget& parent, int W, int H, uint32_t colour)
{
    auto* scr = new TSignalScreen(&parent);
    scr->SetColor(colour);
    scr->SetDimensionAndScreenColor(0, 0, W + kLeftMargin + kRightMargin, H);
    return scr;
}

// Repeatable picks below n from a seeded source.
struct TPicks {
    std::mt19937 rnd;
    int operator()(int n) { return int(rnd() % uint32_t(n)); }
};

// Layers of several kinds drawn, cleared, aged and moved at random: after
// every step the screen shows what the layers hold, whatever the screen
// skipped as transparent. 150 rows: three words of rows, the last one short.
TEST(CompositionAgainstLayers, EveryStepShowsWhatTheLayersHold)
{
    constexpr int W = 90, H = 150;
    QWidget parent;
    TSignalScreen* scr = ScreenForLayers(parent, W, H, 0x203040);
    TGraticLayer gratic(QStringLiteral("Grig"), W, H, kGraticuleRank, false);
    gratic.SetSignalScreenAndRegisterSelfInIt(scr);
    gratic.SetLayerColorAndOpacity(0xFF808080u);
    gratic.SetGratic(tgFull);
    TScreenLayer plain(QStringLiteral("Plain"), W, H, 12, false);
    plain.SetSignalScreenAndRegisterSelfInIt(scr);
    plain.SetLayerColorAndOpacity(0x90FF00FFu);
    TLabelOfSignalLayer label(QStringLiteral("Label"), W, H, 32, false);
    label.SetSignalScreenAndRegisterSelfInIt(scr);
    label.SetLayerColorAndOpacity(0xFF00FF00u);
    TTotalSignalLayer trace(QStringLiteral("SignalLayer_Ch1"), W, H, 18, false);
    trace.SetSignalOfLayer(0);
    trace.SetSignalScreenAndRegisterSelfInIt(scr);
    trace.SetLayerColorAndOpacity(0xFF00FFFFu);
    trace.ChangeKindOfSignalLayer(tpkVector, 0.4, tikPersist, 0);
    TTotalSignalLayer dots(QStringLiteral("SignalLayer_Ch2"), W, H, 19, false);
    dots.SetSignalOfLayer(1);
    dots.SetSignalScreenAndRegisterSelfInIt(scr);
    dots.SetLayerColorAndOpacity(0xC0FFFF00u);
    dots.ChangeKindOfSignalLayer(tpkPoint, 0.3, tikPersist, 0);
    // Captions in front of everything, two of them overlapping, in colours
    // of their own.
    TAnnotationLayer notes(QStringLiteral("Notes"), W, H, 5, false);
    notes.SetSignalScreenAndRegisterSelfInIt(scr);
    const auto note = [&notes](int n, int step) {
        TAnnLabelParam p;
        p.OnA = step % 7 != 3;
        // Steps close together keep the place and change the value.
        p.QuantX = 1600 + 200 * n + 150 * (step / 4 % 5);
        p.QuantY = 300 + 90 * (step / 4 % 6);
        p.NewText = (n == 1 ? QStringLiteral("Rise ") : QStringLiteral("Ampl ")) + QString::number(step % 3);
        p.View = avLeft;
        p.YellowColor = n == 2;
        notes.AddMoveOrClearLabel(n, p);
    };
    note(1, 0);
    note(2, 0);
    // The measurement gate: a frame with three dotted levels that move
    // alone or with it.
    T_Meas_ParamLayer gate(QStringLiteral("Gate"), W, H, 8, false);
    gate.SetSignalScreenAndRegisterSelfInIt(scr);
    gate.SetLayerColorAndOpacity(0xA0FF8000u);
    const auto paintGate = [&gate](int step) {
        const int shift = step % 4 == 0 ? 40 * (step % 3) : 0;
        gate.PaintMeas_Params(500 + shift, 900, 3500 - shift, 100, 700 + 20 * (step % 5), 500 + 30 * (step % 3), 300);
    };
    paintGate(0);
    ASSERT_TRUE(MatchesReference(*scr));

    TPicks pick{std::mt19937(7)};
    uint32_t now = 1000;
    const auto paint = [&](TTotalSignalLayer& t) {
        // A record of one length moves its samples; another length clears the trace.
        const int n = pick(8) == 0 ? 50 : 64;
        const double amplitude = 0.5 + pick(40) / 10.0, phase = pick(100) / 10.0;
        t.NewBeginSignalPainting(n, 0.0, 0.0, 1.0, pick(2) == 0, 0.5, 1e-6, 0.0, false, 1.0);
        std::vector<double> volts(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            volts[size_t(i)] = pick(9) == 0 ? NAN : amplitude * std::sin(i * 0.3 + phase);
        // The dots take the record as one run, the joined trace sample by sample.
        if (&t == &dots) t.NewAddPoints(0, 1, n, volts.data(), 1e-5 / n, 0.0);
        else
            for (int i = 0; i < n; ++i) t.NewAddPoint_Or_NaN_OfSignal(i * 1e-5 / n, i, volts[size_t(i)]);
        t.FinishOfSignal(false);
    };
    for (int step = 0; step < 60; ++step) {
        const bool batch = pick(2) == 0;
        if (batch) scr->BeginUpdate();
        switch (pick(10)) {
        case 0:
            for (int k = 0; k < 30; ++k) plain.SetCell(pick(W), pick(H), uint32_t(pick(2)));
            // Counts written into a trace past its samples.
            for (int k = 0; k < 3; ++k) dots.SetCell(1 + pick(W - 2), 1 + pick(H - 2), uint32_t(pick(2)));
            break;
        case 1: paint(trace); break;
        case 2:
            // Two records before the screen is looked at again, at times.
            paint(dots);
            if (pick(2)) paint(dots);
            break;
        case 3:
            // A tick of the persistence clock: kept pixels fade and go.
            SetTekTime(now += 7);
            if (!batch) scr->BeginUpdate();
            trace.SostaritjTochki(false);
            dots.SostaritjTochki(false);
            if (!batch) scr->EndUpdate();
            break;
        case 4: (pick(2) ? trace : dots).FadeLiveGraph(); break;
        case 5:
            label.DrawLabelText(QStringLiteral("Ch%1").arg(step), uint8_t(1 + pick(8)), uint8_t(pick(3)));
            // At times a caption and the gate move twice before the screen
            // is looked at again.
            if (pick(2)) {
                note(1 + step % 2, step + 2);
                paintGate(step + 1);
            }
            note(1 + step % 2, step);
            paintGate(step);
            break;
        case 6:
            // Cells written straight into the map, then the whole screen.
            for (int k = 0; k < 20; ++k) plain.GetExistPoints()[size_t(pick(W) * H + pick(H))] = uint32_t(pick(2));
            scr->RecomposeScreen();
            break;
        case 7:
            // Off the screen, drawn, and back.
            plain.SetSignalScreenAndRegisterSelfInIt(nullptr);
            for (int k = 0; k < 30; ++k) plain.SetCell(pick(W), pick(H), 1);
            plain.SetSignalScreenAndRegisterSelfInIt(scr);
            break;
        case 8: {
            // Another graticule, then some of its cells written straight into the map.
            static constexpr TGraticule kinds[] = {tgFull, tgFrame, tgAxis};
            gratic.SetGratic(kinds[pick(3)]);
            for (int k = 0; k < 20; ++k) gratic.GetExistPoints()[size_t(pick(W) * H + pick(H))] = uint32_t(pick(2));
            scr->RecomposeScreen();
            break;
        }
        default:
            if (pick(2)) {
                (pick(2) ? trace : dots).ClearMe();
            } else {
                plain.SetLayerColorAndOpacity(0x01000000u * uint32_t(1 + pick(255)) | 0x00FF40u);
                scr->SetExtraLayer(pick(3) == 0 ? 18 : 0);
            }
        }
        if (batch) scr->EndUpdate();
        ASSERT_TRUE(MatchesReference(*scr)) << "step " << step;
        // The graticule answers what its cells hold, however they were written.
        const TGraticLayer& g = gratic;
        for (int x = 1; x < W - 1; ++x)
            for (int y = 1; y < H - 1; ++y)
                ASSERT_EQ(g.GetColorOfPoint(x * H + y, x, y) != 0, g.GetExistPoints()[size_t(x * H + y)] != 0)
                    << "step " << step << " pixel " << x << "," << y;
    }
    // Long enough for every kept pixel to age away, through every level.
    for (int tick = 0; tick < 40; ++tick) {
        SetTekTime(now += 7);
        scr->BeginUpdate();
        trace.SostaritjTochki(false);
        dots.SostaritjTochki(false);
        scr->EndUpdate();
        ASSERT_TRUE(MatchesReference(*scr)) << "tick " << tick;
    }
    for (TScreenLayer* l : {static_cast<TScreenLayer*>(&trace), static_cast<TScreenLayer*>(&dots)}) l->ClearMe();
    notes.UnRegisterSelfFromScreen();
    gate.UnRegisterSelfFromScreen();
    for (TScreenLayer* l : {static_cast<TScreenLayer*>(&gratic), static_cast<TScreenLayer*>(&plain),
                            static_cast<TScreenLayer*>(&label), static_cast<TScreenLayer*>(&trace),
                            static_cast<TScreenLayer*>(&dots)})
        l->UnRegisterSelfFromScreen();
}

} // namespace

namespace {

// Lines, labels, captions and the graticule over a layer that changes
// behind them: however their cells are written (pixel by pixel, in a change
// that nets out, by SetCell, cleared, drawn again, or straight into the
// map), the screen shows what the
// cells hold, both for the pixels a step marked and for a whole
// recomposition, where the front layers are asked about every row.
TEST(CompositionAgainstLayers, OverlayCellsShowHoweverTheyAreWritten)
{
    constexpr int W = 90, H = 150;
    QWidget parent;
    TSignalScreen* scr = ScreenForLayers(parent, W, H, 0x102030);
    T_X_MarkerLayer xMarker(QStringLiteral("X"), W, H, 12, false);
    T_Y_MarkerLayer yMarker(QStringLiteral("Y"), W, H, 11, false);
    T_Meas_ParamLayer gate(QStringLiteral("Gate"), W, H, 8, false);
    TAnnotationLayer notes(QStringLiteral("Notes"), W, H, 5, false);
    TScreenLayer behind(QStringLiteral("Behind"), W, H, 20, false);
    TGraticLayer gratic(QStringLiteral("Grid"), W, H, kGraticuleRank, false);
    TScreenLayer* const all[] = {&xMarker, &yMarker, &gate, &notes, &behind, &gratic};
    for (TScreenLayer* l : all) l->SetSignalScreenAndRegisterSelfInIt(scr);
    xMarker.SetLayerColorAndOpacity(0xC0FFFF00u);
    yMarker.SetLayerColorAndOpacity(0x80FF00FFu);
    gate.SetLayerColorAndOpacity(0xFF80FFFFu);
    behind.SetLayerColorAndOpacity(0xFF4080C0u);
    gratic.SetLayerColorAndOpacity(0xFF1F2F00u);
    TPicks pick{std::mt19937(5)};
    const auto caption = [&notes](int n, int quantY, const QString& text, bool on) {
        TAnnLabelParam p;
        p.OnA = on;
        p.QuantX = 1000 + 1500 * n;
        p.QuantY = quantY;
        p.NewText = text;
        p.View = n == 2 ? avVolt : avLeft;
        notes.AddMoveOrClearLabel(n, p);
    };
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"graticule drawn", [&] { gratic.SetGratic(tgFull); }},
        {"markers drawn", [&] {
             xMarker.PaintXMarkerInMarkerPos(0.3);
             yMarker.PaintYMarkerInMarkerPos(0.6);
         }},
        {"gate drawn", [&] { gate.PaintMeas_Params(500, 900, 3500, 100, 700, 500, 300); }},
        {"captions drawn, one over a level line", [&] {
             caption(1, 600, QStringLiteral("Rise 1.0"), true);
             caption(2, 620, QStringLiteral("Ampl 2.0"), true);
         }},
        {"marker lines moved", [&] {
             xMarker.PaintXMarkerInMarkerPos(0.55);
             yMarker.PaintYMarkerInMarkerPos(0.2);
         }},
        {"gate levels moved, netting out where they stay",
         [&] { gate.PaintMeas_Params(500, 900, 3500, 100, 720, 500, 280); }},
        {"gate moved twice before a look", [&] {
             gate.PaintMeas_Params(400, 880, 3600, 120, 650, 450, 250);
             gate.PaintMeas_Params(600, 900, 3400, 100, 700, 520, 300);
         }},
        {"caption text changed in place", [&] { caption(1, 600, QStringLiteral("Rise 1.25"), true); }},
        {"caption moved off the line", [&] { caption(2, 300, QStringLiteral("Ampl 2.0"), true); }},
        {"pixels set and cleared one by one", [&] {
             for (int k = 0; k < 40; ++k) {
                 const int x = 1 + pick(W - 2), y = 1 + pick(H - 2);
                 pick(2) ? xMarker.SetMarkerPixel(x, y) : xMarker.ClearMarkerPixel(x, y);
             }
         }},
        {"cells set and cleared by SetCell", [&] {
             for (int k = 0; k < 40; ++k) yMarker.SetCell(pick(W), pick(H), uint32_t(pick(2)));
         }},
        {"label boxes", [&] {
             yMarker.PaintMarkerLabel(20, 40);
             yMarker.ClearLabelBox(25, 42);
         }},
        {"caption cleared", [&] { caption(1, 600, QStringLiteral("Rise 1.25"), false); }},
        {"cells written straight into the map, then the whole screen", [&] {
             for (int k = 0; k < 60; ++k) gate.GetExistPoints()[size_t(pick(W) * H + pick(H))] = uint32_t(pick(2));
             scr->RecomposeScreen();
         }},
        {"a marker cleared", [&] { xMarker.ClearMe(); }},
        {"graticule drawn as another kind", [&] { gratic.SetGratic(tgAxis); }},
        {"graticule cells set by SetCell", [&] {
             for (int k = 0; k < 40; ++k) gratic.SetCell(1 + pick(W - 2), 1 + pick(H - 2), uint32_t(pick(2)));
         }},
        {"the gate cleared and drawn again", [&] {
             gate.ClearMe();
             gate.PaintMeas_Params(500, 900, 3500, 100, 700, 500, 300);
         }},
    };
    for (const auto& s : steps) {
        scr->BeginUpdate();
        s.step();
        // Whole columns behind change with it: the screen asks the layers in
        // front about every row of them.
        for (int k = 0; k < 4; ++k) {
            const int x = 1 + pick(W - 2);
            for (int y = 0; y < H; ++y) behind.SetCell(x, y, uint32_t(pick(2)));
        }
        scr->EndUpdate();
        ASSERT_TRUE(MatchesReference(*scr)) << s.what;
        scr->RecomposeScreen();
        ASSERT_TRUE(MatchesReference(*scr)) << s.what << ", recomposed";
        // The reference asks the graticule for its colours as composition
        // does: inside the border they must be those of its cells.
        for (int x = 1; x < W - 1; ++x)
            for (int y = 1; y < H - 1; ++y)
                ASSERT_EQ(gratic.GetColorOfPoint(x * H + y, x, y), gratic.Cell(x, y) != 0 ? 0xFF1F2F00u : 0u)
                    << s.what << " at " << x << "," << y;
    }
    for (TScreenLayer* l : all) l->UnRegisterSelfFromScreen();
}

} // namespace

namespace {

// A kind whose every pixel has a colour of its own, opacity included.
class TMottledLayer : public TScreenLayer {
public:
    using TScreenLayer::TScreenLayer;
    uint32_t GetColorOfPoint(int ImageIndex, int x, int y) const override
    {
        if (TScreenLayer::GetColorOfPoint(ImageIndex, x, y) == 0) return 0;
        return Colours[size_t(ImageIndex) % Colours.size()];
    }
    std::vector<uint32_t> Colours;
};

// Words of rows where most pixels show on several layers, in many colours and
// opacities (none, a little, half, all), whole and in batches of changes.
TEST(CompositionAgainstLayers, DenseWordsOfManyColoursShowWhatTheLayersHold)
{
    constexpr int W = 70, H = 150;
    QWidget parent;
    TSignalScreen* scr = ScreenForLayers(parent, W, H, 0x405060);
    TPicks pick{std::mt19937(11)};
    static constexpr uint32_t kAlphas[] = {0x00, 0x01, 0x10, 0x80, 0xC0, 0xF6, 0xFE, 0xFF};
    const auto colour = [&] { return (kAlphas[pick(8)] << 24) | (pick.rnd() & 0xFFFFFFu); };
    std::vector<std::unique_ptr<TScreenLayer>> layers;
    const struct {
        uint8_t rank;
        bool mottled;
        int density;  // percent of pixels set
    } stack[] = {{10, true, 85}, {12, false, 70}, {15, true, 95}, {18, false, 30}, {20, true, 60}, {25, false, 90}};
    for (const auto& s : stack) {
        auto l = s.mottled ? std::unique_ptr<TScreenLayer>(new TMottledLayer(QStringLiteral("M"), W, H, s.rank, false))
                           : std::make_unique<TScreenLayer>(QStringLiteral("P"), W, H, s.rank, false);
        if (s.mottled) {
            auto* m = static_cast<TMottledLayer*>(l.get());
            m->Colours.resize(size_t(W) * H);
            for (uint32_t& c : m->Colours) c = colour();
        }
        l->SetSignalScreenAndRegisterSelfInIt(scr);
        l->SetLayerColorAndOpacity(s.mottled ? 0xFF000000u : colour() | 0x40000000u);
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y)
                if (pick(100) < s.density) l->GetExistPoints()[size_t(x) * H + size_t(y)] = 1;
        layers.push_back(std::move(l));
    }
    scr->RecomposeScreen();
    ASSERT_TRUE(MatchesReference(*scr));
    for (int step = 0; step < 12; ++step) {
        // Whole columns changed in one batch, composed when the batch ends.
        scr->BeginUpdate();
        for (int k = 0; k < 6; ++k) {
            TScreenLayer& l = *layers[size_t(pick(int(layers.size())))];
            const int x = 1 + pick(W - 2);
            for (int y = 0; y < H; ++y)
                if (pick(4) != 0) l.SetCell(x, y, uint32_t(pick(3) != 0));
        }
        scr->EndUpdate();
        ASSERT_TRUE(MatchesReference(*scr)) << "step " << step;
    }
    for (auto& l : layers) l->UnRegisterSelfFromScreen();
}

} // namespace
