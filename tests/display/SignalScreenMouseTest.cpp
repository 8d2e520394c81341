// Mouse handling on a graticule screen: dragging a trace with its ghost, and
// drawing a frame whose pop-up action receives the frame in quanta.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include "acquisition/AcquisitionLoop.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"

namespace {

struct TShift {
    int Signal = -1, Zone = -1;
    double Dy = 0, Dx = 0;
    int Calls = 0;
} gShift;

struct TFrame {
    QString Item;
    int X1 = 0, X2 = 0, YTop = 0, YBottom = 0;
    uint32_t Sources = 0;
    int Calls = 0;
} gFrame;

struct TMouse : ::testing::Test {
    QWidget window;
    TScopeCRT* crt = nullptr;
    TSignalScreen* scr = nullptr;
    TTotalSignalLayer* trace = nullptr;
    void SetUp() override
    {
        gShift = TShift();
        gFrame = TFrame();
        SetTraceShiftHook([](int s, int z, double dy, double dx) { gShift = {s, z, dy, dx, gShift.Calls + 1}; });
        SetFrameActionHook([](int, const QString& item, int x1, int x2, int yt, int yb, uint32_t src, int) {
            gFrame = {item, x1, x2, yt, yb, src, gFrame.Calls + 1};
        });
        window.resize(900, 700);
        crt = new TScopeCRT(&window);
        crt->SetScreenFormat(sfYT);
        crt->SetSizeAndPosition(0, 0, 801, 604);  // screen 787 x 577, layer 751 x 577
        scr = crt->Screen(1);
        trace = crt->GetSignalLayer(0, tpkPoint, tikSimple);
        // A flat trace at 0 V on row 288 across the screen.
        trace->NewBeginSignalPainting(750, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
        for (int i = 0; i < 750; ++i) trace->NewAddPoint_Or_NaN_OfSignal(i * 1e-6 / 75.0, i, 0.0);
    }
    void TearDown() override
    {
        SetTraceShiftHook(nullptr);
        SetFrameActionHook(nullptr);
        delete crt;
    }
    bool WindowEqualsBitmap() const { return scr->WindowImage() == scr->BMP().Image(); }
    // What a paint of the screen puts on the display is what its window holds.
    bool PaintShowsWindow() const
    {
        return scr->grab().toImage().convertToFormat(QImage::Format_RGB32) == scr->WindowImage();
    }
};

TEST_F(TMouse, DraggingATraceShowsAGhostAndShiftsTheTraceOnRelease)
{
    const int X = kLeftMargin + 301, Y = 288;
    scr->ScreenMouseMove(Qt::NoButton, Qt::NoModifier, X, Y);
    ASSERT_EQ(scr->LayerUnderTheMouse(), trace);
    scr->ScreenMouseDown(Qt::LeftButton, Qt::NoModifier, X, Y);
    EXPECT_TRUE(scr->DublBMP_on_the_Screen());
    EXPECT_TRUE(AcqStepsSuspended);

    // Without Shift the drag follows the dominant axis: one division up, the small x offset dropped.
    // The application cursor shows the axis of the drag; with Shift both axes.
    const auto cursor = [] { return QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::BitmapCursor; };
    scr->ScreenMouseMove(Qt::LeftButton, Qt::NoModifier, X + 30, Y - 5);
    EXPECT_EQ(cursor(), Qt::SizeHorCursor);
    scr->ScreenMouseMove(Qt::LeftButton, Qt::ShiftModifier, X + 30, Y - 5);
    EXPECT_EQ(scr->DragOffset(), QPoint(30, -5));
    EXPECT_EQ(cursor(), Qt::SizeAllCursor);
    scr->ScreenMouseMove(Qt::LeftButton, Qt::NoModifier, X + 10, Y - 72);
    EXPECT_EQ(scr->DragOffset(), QPoint(0, -72));
    EXPECT_EQ(cursor(), Qt::SizeVerCursor);
    // The ghost shows inverted over the bitmap at the new place; the bitmap itself is untouched.
    EXPECT_EQ(scr->GetWindowPixel(X, Y - 72), scr->BMP().GetSLPixels(X, Y - 72) ^ 0xFFFFFF);
    EXPECT_EQ(scr->GetWindowPixel(X, Y), scr->BMP().GetSLPixels(X, Y));
    EXPECT_TRUE(PaintShowsWindow());

    scr->ScreenMouseUp(Qt::LeftButton, X + 10, Y - 72);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the release resets the application cursor";
    EXPECT_FALSE(scr->DublBMP_on_the_Screen());
    EXPECT_FALSE(AcqStepsSuspended);
    EXPECT_TRUE(WindowEqualsBitmap());  // no ghost left behind
    EXPECT_TRUE(PaintShowsWindow());
    ASSERT_EQ(gShift.Calls, 1);
    EXPECT_EQ(gShift.Signal, 0);
    EXPECT_EQ(gShift.Zone, 0);
    EXPECT_DOUBLE_EQ(gShift.Dy, 0.125);  // one of eight divisions, upwards
    EXPECT_DOUBLE_EQ(gShift.Dx, 0.0);
}

TEST_F(TMouse, RemovingTheLayerUnderTheMouseForgetsIt)
{
    scr->ScreenMouseMove(Qt::NoButton, Qt::NoModifier, kLeftMargin + 200, 289);
    ASSERT_EQ(scr->LayerUnderTheMouse(), trace);
    crt->DestroySignalLayer(0);
    EXPECT_EQ(scr->LayerUnderTheMouse(), nullptr);
    // The left margin holds the zero label: hovering it highlights the label.
    trace = crt->GetSignalLayer(0, tpkPoint, tikSimple);
    trace->NewBeginSignalPainting(750, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
    scr->ScreenMouseMove(Qt::NoButton, Qt::NoModifier, 18, 288);
    EXPECT_EQ(scr->MouseOnZeroLayer(), trace);
    EXPECT_TRUE(trace->ZeroSelected());
    scr->ScreenMouseLeave();
    EXPECT_FALSE(trace->ZeroSelected());
}

TEST_F(TMouse, AFrameNeedsARealDragAndItsActionGetsTheFrameInQuanta)
{
    const int X = kLeftMargin + 100, Y = 100;
    scr->ScreenMouseMove(Qt::NoButton, Qt::NoModifier, X, Y);
    ASSERT_EQ(scr->LayerUnderTheMouse(), nullptr);
    scr->ScreenMouseDown(Qt::LeftButton, Qt::NoModifier, X, Y);
    EXPECT_TRUE(scr->ZoomFrameDragging());
    scr->ScreenMouseMove(Qt::LeftButton, Qt::NoModifier, X + 3, Y + 20);  // too narrow
    EXPECT_EQ(scr->LayerOfRank(0), nullptr);
    scr->ScreenMouseMove(Qt::LeftButton, Qt::NoModifier, X + 8, Y + 7);  // |dx| + |dy| of 15
    EXPECT_EQ(scr->LayerOfRank(0), nullptr);
    scr->ScreenMouseMove(Qt::LeftButton, Qt::NoModifier, X + 30, Y + 20);
    ASSERT_NE(scr->LayerOfRank(0), nullptr);
    // The frame's corner is white, in front of everything.
    EXPECT_EQ(scr->BMP().GetSLPixels(X + 30, Y + 20), 0xFFFFFF);
    scr->ScreenMouseUp(Qt::LeftButton, X + 30, Y + 20);

    const QStringList items = scr->ZoomPopupItemNames();
    scr->ZoomPopupAction(int(items.indexOf(QStringLiteral("zfiScaleX"))));
    EXPECT_EQ(scr->LayerOfRank(0), nullptr);
    ASSERT_EQ(gFrame.Calls, 1);
    EXPECT_EQ(gFrame.Item, QStringLiteral("zfiScaleX"));
    EXPECT_EQ(gFrame.X1, 534);  // 100 of 749 pixels
    EXPECT_EQ(gFrame.X2, 694);
    EXPECT_EQ(gFrame.YTop, 846);
    EXPECT_EQ(gFrame.YBottom, 811);
    EXPECT_EQ(gFrame.Sources, 1u);  // Ch1's trace is on this screen
    // "Cancel" does nothing.
    scr->ZoomPopupAction(int(items.indexOf(QStringLiteral("zfiCancel"))));
    EXPECT_EQ(gFrame.Calls, 1);
}

} // namespace
