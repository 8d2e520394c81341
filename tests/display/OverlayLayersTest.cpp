// Overlay layers of the screen container: the shared marker slots, markers,
// histogram bars, annotations, mask layers and zoom frames, checked by the
// cells they set and the pixels the screen shows.
#include <gtest/gtest.h>

#include <QWidget>
#include <array>
#include <vector>

#include "display/AnnotationLayer.h"
#include "display/DisplayServices.h"
#include "display/MarkerLayers.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "platform/Errors.h"

namespace {

struct TOverlay : ::testing::Test {
    QWidget window;
    TScopeCRT* crt = nullptr;
    void SetUp() override
    {
        window.resize(900, 700);
        crt = new TScopeCRT(&window);
        crt->SetScreenFormat(sfYT);
        crt->SetSizeAndPosition(0, 0, 801, 604);
    }
    void TearDown() override { delete crt; }
    TTotalSignalLayer* Trace(int s) { return crt->GetSignalLayer(s, tpkPoint, tikSimple); }
};

TEST_F(TOverlay, MarkerSlotRuleSharesSlotOneAmongSingleKinds)
{
    Trace(0);
    auto* x1 = crt->Get_X_MarkerLayer(1, 0);
    auto* x2 = crt->Get_X_MarkerLayer(2, 0);
    ASSERT_TRUE(x1 && x2);
    EXPECT_EQ(crt->Get_X_MarkerLayer(1, 0), x1);
    EXPECT_EQ(x1->LayerRank(), 12);
    EXPECT_EQ(x2->LayerRank(), 11);
    // A single kind takes slot 1 and empties slot 2 too.
    auto* meas = crt->GetMeasParamsLayer(0);
    ASSERT_NE(meas, nullptr);
    EXPECT_EQ(crt->MarkerSlot(2), nullptr);
    // A marker request of another kind in slot 2 replaces only that slot.
    crt->Get_X_MarkerLayer(2, 0);
    crt->Get_Y_MarkerLayer(2, 0);
    EXPECT_EQ(crt->MarkerSlot(1), meas);
    // The XY marker is another kind than the X marker it derives from.
    crt->Get_X_MarkerLayer(1, 0);
    EXPECT_NE(dynamic_cast<T_XY_MarkerLayer*>(crt->Get_XY_MarkerLayer(1, 0)), nullptr);
    // No trace, no marker; switching the source off takes its markers with it.
    EXPECT_EQ(crt->Get_X_MarkerLayer(1, 5), nullptr);
    crt->Get_X_MarkerLayer(1, 0);
    crt->DestroyAllLayersOfSignal(0);
    EXPECT_EQ(crt->MarkerSlot(1), nullptr);
    EXPECT_EQ(crt->MarkerSlot(2), nullptr);
    EXPECT_THROW(crt->Get_X_MarkerLayer(3, 0), EAssertionFailed);
    EXPECT_THROW(crt->GetAnnotationLayer(0, 0), EAssertionFailed);
    // The histogram window needs the histogram layer.
    Trace(0);
    EXPECT_EQ(crt->GetHistWindowLayer(0), nullptr);
    crt->GetHistLayer();
    EXPECT_NE(crt->GetHistWindowLayer(0), nullptr);
}

TEST_F(TOverlay, MarkerLinesLabelsAndQuantaStayInsideTheLayer)
{
    Trace(0);
    auto* x1 = crt->Get_X_MarkerLayer(1, 0);
    auto* x2 = crt->Get_X_MarkerLayer(2, 0);
    const int L = x1->XLast(), H = x1->YLast();
    EXPECT_EQ(x1->X4000_To_ScrAbscissa(0), 1);
    EXPECT_EQ(x1->X4000_To_ScrAbscissa(4000), L - 1);
    EXPECT_EQ(x1->Y_To_ScrOrdinata(1024), 1);
    EXPECT_EQ(x1->Y_To_ScrOrdinata(0), H - 1);
    EXPECT_EQ(x1->ScrAbscissa_To_X4000(0), x1->ScrAbscissa_To_X4000(1));
    x1->PaintXMarkerInMarkerPos(1.0);
    EXPECT_EQ(x1->Left(), L - 1);
    x1->PaintXMarkerInMarkerPos(0.5);
    x2->PaintXMarkerInMarkerPos(0.25);
    const int c1 = x1->Left(), c2 = x2->Left();
    EXPECT_EQ(x1->Cell(c1, 8), 1u);
    EXPECT_EQ(x1->Cell(c1, 9), 1u);  // solid
    EXPECT_EQ(x2->Cell(c2, 8), 0u);  // dashed: rows 3..7 of each eight drawn
    EXPECT_EQ(x2->Cell(c2, 11), 1u);
    // The old column is cleared when the line moves.
    x1->PaintXMarkerInMarkerPos(0.75);
    EXPECT_EQ(x1->Cell(c1, 100), 0u);
    // What the screen shows at the line is the marker's colour.
    TSignalScreen* s = crt->Screen(1);
    EXPECT_EQ(uint32_t(s->ComposePixel(x1->Left() * H + H + 100, x1->Left(), 100)) & 0xFFFFFFu,
              x1->ColorAndOpacity() & 0xFFFFFFu);
}

TEST_F(TOverlay, HistogramBarsMergeBinsAndRepaintOnlyChanges)
{
    THistLayer* h = crt->GetHistLayer();
    ASSERT_NE(h, nullptr);
    const int L = h->XLast();
    std::vector<uint32_t> bins(4001, 0);
    bins[2000] = 10;
    bins[2001] = 5;  // shares the column of bin 2000 on a narrow screen
    h->HistPainting(true, 4001, 4000, bins.data(), false, 0.0, 1.0 / 8.0, 10);
    const int col = int(std::nearbyint(double(L) / 4000 * 2000));
    EXPECT_EQ(h->BarLength(col), h->YLast() - 1);  // full scale over 8 divisions
    EXPECT_EQ(h->Cell(col, h->YLast() - 1), 1u);
    bins[2000] = 5;
    bins[2001] = 0;
    h->HistPainting(true, 4001, 4000, bins.data(), false, 0.0, 1.0 / 8.0, 10);
    EXPECT_EQ(h->BarLength(col), int(std::nearbyint((h->YLast()) * 0.5)));
}

TEST_F(TOverlay, AnnotationsMoveWithoutRerenderAndFrontLabelWins)
{
    Trace(0);
    TAnnotationLayer* a = crt->GetAnnotationLayer(1, 0);
    ASSERT_NE(a, nullptr);
    TAnnLabelParam p;
    p.OnA = true;
    p.QuantX = 2000;
    p.QuantY = 512;
    p.NewText = QStringLiteral("Rise 1ns");
    p.View = avLeft;
    a->AddMoveOrClearLabel(1, p);
    a->AddMoveOrClearLabel(1, p);
    EXPECT_EQ(a->RenderCount(), 1);
    p.QuantX = 2400;
    a->AddMoveOrClearLabel(1, p);
    EXPECT_EQ(a->RenderCount(), 1);
    p.NewText = QStringLiteral("Fall");
    a->AddMoveOrClearLabel(1, p);
    EXPECT_EQ(a->RenderCount(), 2);
    // Texts given between two looks at the layer: only the newest is drawn.
    for (const char* text : {"Fall 1", "Fall 2", "Fall 3"}) {
        p.NewText = QString::fromLatin1(text);
        a->AddMoveOrClearLabel(1, p);
    }
    EXPECT_EQ(a->RenderCount(), 3);
    // Text below the line near the top, above it elsewhere.
    p.QuantY = a->ScrOrdinata_To_Y(20);
    a->AddMoveOrClearLabel(1, p);
    EXPECT_EQ(a->TextTop(1), 25);
    // Label 1 in front of label 2 where both cover a pixel; clearing 1 shows 2.
    TAnnLabelParam q = p;
    q.YellowColor = true;
    a->AddMoveOrClearLabel(2, q);
    const int x = a->X4000_To_ScrAbscissa(p.QuantX) - 40, y = 20;
    const int idx = x * (a->YLast() + 1) + y;
    EXPECT_EQ(a->GetColorOfPoint(idx, x, y), TAnnotationLayer::kCodeColors[3]);
    p.OnA = false;
    a->AddMoveOrClearLabel(1, p);
    EXPECT_FALSE(a->LabelDrawn(1));
    EXPECT_EQ(a->GetColorOfPoint(idx, x, y), TAnnotationLayer::kCodeColors[3]);  // label 2's line
    q.QuantY = kAnnNoPlace;
    a->AddMoveOrClearLabel(2, q);
    EXPECT_EQ(a->GetColorOfPoint(idx, x, y), 0u);
}

TEST_F(TOverlay, MaskMeasEyeFftAndEditLayersDrawAndHitTest)
{
    Trace(0);
    TMaskLayer* m = crt->GetMaskLayer(0);
    ASSERT_NE(m, nullptr);
    m->SetLayerColorAndOpacity(0x80FFFFFFu);
    EXPECT_EQ(m->MarginColor() >> 24, 0x40u);
    TMaskPicture pic;
    pic.TypeOfPoint = [](int x, int y) { return x < 1000 && y > 16384 ? 1 : (x < 1000 ? 2 : 0); };
    m->PaintMaskObject(pic);
    EXPECT_EQ(m->Cell(10, 10), 1u);
    EXPECT_EQ(m->Cell(10, m->YLast() - 10), 2u);
    EXPECT_EQ(m->Cell(m->XLast() - 10, 10), 0u);

    auto* fft = crt->GetFFT_MeasParamsLayer(0);
    EXPECT_THROW(fft->PaintMeas_Params(100, 200, 300), EAssertionFailed);
    fft->PaintMeas_Params(-1, 1000, 3000);
    EXPECT_EQ(fft->MarkerType(), fmtMargins);
    const int l = fft->X4000_To_ScrAbscissa(1000);
    EXPECT_EQ(fft->Cell(l, 10), 1u);
    fft->PaintMeas_Params(-1, -1, -1);
    EXPECT_EQ(fft->Cell(l, 10), 0u);

    auto* meas = crt->GetMeasParamsLayer(0);
    meas->PaintMeas_Params(1000, 900, 3000, 100, 800, 500, 200);
    const int top = meas->Top();
    // Two near lines: the nearer one is taken; a side line beats any level.
    meas->SetMouseDownPos(meas->Left() + 3, top + 1);
    EXPECT_EQ(meas->NearlyMeasLine(), nlLeft);
    meas->SetMouseDownPos(200, top + 2);
    EXPECT_EQ(meas->NearlyMeasLine(), nlTop);
    meas->SetMouseDownPos(200, top + 40);
    EXPECT_EQ(meas->NearlyMeasLine(), nlNone);

    auto* eye = crt->GetEyeParamsLayer(0);
    EXPECT_EQ(crt->GetLayerOfSource(14), eye);
    TEyeBoxParameters box{1000, 3000, 800, 3200, 800, 200, false, 400, 600};
    eye->PaintEye_Params(box);
    box.PAM4 = true;
    eye->PaintEye_Params(box);
    EXPECT_TRUE(eye->PAM4());
    EXPECT_EQ(eye->Cell(2, eye->Y_To_ScrOrdinata(400)), 0u);  // the NRZ threshold went with the switch

    TMaskEditLayer* ed = crt->GetMaskEditLayer(0);
    ed->ReBulildAndPaintPoly(3, 3, {1000, 2000, 1000}, {200, 200, 800}, true, 1);
    const TMaskEditPolyRec& poly = ed->Polygon(3);
    int v = 0;
    EXPECT_EQ(ed->CheckMousePosition(poly.MX[1], poly.MY[1], v), 3);
    EXPECT_EQ(v, 1);
    const int midX = (poly.MX[0] + poly.MX[1]) / 2, row = poly.MY[0];
    EXPECT_EQ(ed->CheckMousePosition(midX, row, v), 3);
    EXPECT_EQ(v, -1);
    ed->ClearAndDestroyPolygon(3, false);
    EXPECT_EQ(ed->CheckMousePosition(midX, row, v), 0);
}

// The measurement gate drawn again over itself, as its levels and sides
// move, holds what a gate drawn once with the last values holds: a frame and
// three dotted levels, whatever lay on what before.
TEST(MeasurementGate, RedrawnInPlaceHoldsWhatOneDrawingHolds)
{
    using TGate = std::array<int, 7>;  // left, top, right, bottom, up, mid, low in quanta
    const TGate base{1000, 900, 3000, 100, 800, 500, 200};
    const auto with = [&base](std::initializer_list<std::pair<int, int>> changes) {
        TGate g = base;
        for (const auto& [k, v] : changes) g[size_t(k)] = v;
        return g;
    };
    const struct {
        const char* name;
        std::vector<TGate> steps;
    } cases[] = {
        {"levels move alone", {base, with({{4, 820}, {5, 530}}), with({{4, 760}, {6, 240}})}},
        {"a level onto the top row and off again", {base, with({{4, 900}}), with({{4, 850}})}},
        {"a level onto the bottom row and off again", {base, with({{6, 100}}), with({{6, 150}})}},
        {"levels on one row, then apart", {base, with({{4, 500}, {6, 500}}), with({{4, 700}})}},
        {"levels beyond the frame", {base, with({{4, 1000}, {6, 0}}), base}},
        {"sides move with the levels", {base, with({{0, 1200}, {4, 830}}), with({{2, 2600}, {5, 450}})}},
        {"sides in reverse order", {with({{0, 3000}, {2, 1000}}), with({{0, 3000}, {2, 1000}, {4, 700}})}},
        {"sides one column apart", {with({{2, 1008}}), with({{2, 1008}, {5, 600}}), with({{2, 1008}, {5, 400}})}},
        {"sides on one column", {with({{2, 1000}}), with({{2, 1000}, {4, 600}})}},
    };
    constexpr int W = 401, H = 201;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        T_Meas_ParamLayer moved(QStringLiteral("Gate"), W, H, 12, false);
        for (const TGate& g : c.steps) moved.PaintMeas_Params(g[0], g[1], g[2], g[3], g[4], g[5], g[6]);
        const TGate& g = c.steps.back();
        T_Meas_ParamLayer once(QStringLiteral("Gate"), W, H, 12, false);
        once.PaintMeas_Params(g[0], g[1], g[2], g[3], g[4], g[5], g[6]);
        int differ = 0;
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y) differ += moved.Cell(x, y) != once.Cell(x, y);
        EXPECT_EQ(differ, 0);
    }
}

TEST_F(TOverlay, ZoomFrameExistsOnlyWithMainScreenAndDrawsItsHandle)
{
    EXPECT_EQ(crt->GetZoomFrameLayer(1), nullptr);
    crt->SetZoomFormat(sfz0_5YT1Z);
    TZoomFrameLayer* z = crt->GetZoomFrameLayer(1);
    ASSERT_NE(z, nullptr);
    z->SetLayerColorAndOpacity(0xFF00FF00u);
    z->PaintZoomWindow(2, 4, 6, -4);
    const int H = z->YLast();
    EXPECT_EQ(z->FrameTop(), 1);
    EXPECT_EQ(z->FrameBottom(), H - 1);
    const int x = z->FrameLeft() + 5;
    EXPECT_EQ(z->GetColorOfPoint(x * (H + 1) + H - 1, x, H - 1) >> 24, 255u);
    EXPECT_EQ(z->GetColorOfPoint(x * (H + 1) + H - 3, x, H - 3) >> 24, 195u);
    // A press in the handle moves, near the left edge above it resizes.
    z->SetMouseDownPos(x, H - 2);
    EXPECT_EQ(z->DragMode(), dmMove);
    z->SetMouseDownPos(z->FrameLeft() + 1, H / 2);
    EXPECT_EQ(z->DragMode(), dmSizeLeft);
    crt->SetZoomFormat(sfzOff);
    EXPECT_EQ(crt->ZoomFrameLayer(1), nullptr);
}

} // namespace
