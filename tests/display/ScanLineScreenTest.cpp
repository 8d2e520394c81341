// The scan-line surface: pixel layout, batching into one window copy, fills
// and aligned text placement.
#include <gtest/gtest.h>

#include <QWidget>

#include "display/ScanLineScreen.h"
#include "platform/Errors.h"

namespace {

// Exercises a TScanLinesTextScreen by comparing its two sides: the bitmap, read through
// GetSLPixels or the raw image, and the window, read through GetWindowPixel. Each test starts with
// a 120 x 60 surface filled with 0x102030, so a pixel still holding that value was not written.
// WindowCopyCount and LastWindowCopy tell how often the bitmap went to the window and which
// rectangle went last. Outside BeginUpdate and EndUpdate a pixel is copied at once; inside them,
// at the outermost end.
struct TSurface : ::testing::Test {
    QWidget parent;
    TScanLinesTextScreen* scr = nullptr;
    void SetUp() override
    {
        parent.resize(400, 200);
        scr = new TScanLinesTextScreen(&parent);
        scr->SetColor(0x102030);
        scr->SetDimensionAndScreenColor(0, 0, 120, 60);
        scr->FillScrWithDefaultColor();
    }
};

TEST_F(TSurface, PixelBytesAreBlueGreenRedAndReadBackAsColourWord)
{
    scr->PutPixel(3, 4, 0x00332211);  // red 0x11, green 0x22, blue 0x33
    // Four bytes per pixel: column 3 starts at byte 12 of row 4.
    const uchar* p = scr->BMP().Image().constScanLine(4) + 3 * 4;
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    EXPECT_EQ(scr->BMP().GetSLPixels(3, 4), 0x332211);
    // Outside a batch the window shows the pixel at once.
    EXPECT_EQ(scr->GetWindowPixel(3, 4), 0x332211);
    EXPECT_EQ(scr->LastWindowCopy(), QRect(QPoint(3, 4), QPoint(3, 4)));
}

TEST_F(TSurface, PixelAccessOutsideTheBitmapIsARangeError)
{
    // Rows run 0..59 and columns 0..119, so 60 and 120 are the first values outside.
    EXPECT_THROW(scr->PutPixel(0, 60, 0), ERangeError);
    EXPECT_THROW(scr->PutPixel(120, 0, 0), ERangeError);  // beyond the row: would touch the next row
    EXPECT_THROW(scr->PutPixel(-1, 0, 0), ERangeError);
    EXPECT_THROW(scr->PutPixel(0, 0, -1), ERangeError);
    EXPECT_THROW(scr->BMP().GetSLPixels(0, -1), ERangeError);
    TScanLinesScreen fresh(&parent);
    EXPECT_THROW(fresh.PutPixel(0, 0, 0), ERangeError);  // no rows before the first sizing
    EXPECT_THROW(fresh.SetDimensionAndScreenColor(0, 0, 65536, 10), ERangeError);
}

TEST_F(TSurface, NestedBatchesMakeOneCopyOfTheBoundingRectangleAtTheOutermostEnd)
{
    // The counter may already hold copies made in SetUp, so the checks compare differences.
    const int before = scr->WindowCopyCount();
    scr->BeginUpdate();
    scr->BeginUpdate();
    scr->BeginUpdate();
    scr->PutPixel(5, 7, 0xFFFFFF);
    scr->PutPixel(20, 3, 0xFFFFFF);
    scr->EndUpdate();
    scr->EndUpdate();
    // Three begins and two ends leave one batch open.
    EXPECT_EQ(scr->WindowCopyCount(), before);
    EXPECT_EQ(scr->GetWindowPixel(5, 7), 0x102030);  // not yet on the window
    scr->EndUpdate();
    EXPECT_EQ(scr->WindowCopyCount(), before + 1);
    // Both corners are included: columns 5..20 and rows 3..7 cover the two pixels, whatever order
    // they were written in.
    EXPECT_EQ(scr->LastWindowCopy(), QRect(QPoint(5, 3), QPoint(20, 7)));
    EXPECT_EQ(scr->GetWindowPixel(5, 7), 0xFFFFFF);
    EXPECT_EQ(scr->GetWindowPixel(20, 3), 0xFFFFFF);

    // A batch with nothing written copies nothing.
    scr->BeginUpdate();
    scr->EndUpdate();
    EXPECT_EQ(scr->WindowCopyCount(), before + 1);
    // Closing a batch that is not open is an assertion.
    EXPECT_THROW(scr->EndUpdate(), EAssertionFailed);
}

TEST_F(TSurface, FillRectExcludesRightAndBottomAndRestoresTheBrush)
{
    // A brush colour unlike the fill colour shows whether FillRect puts the old one back.
    scr->BMP().BrushColor = 0x0000FF;
    for (bool withUpdate : {false, true}) {
        const int before = scr->WindowCopyCount();
        // Left, top, right, bottom: columns 10..13 and rows 10..11 are filled.
        scr->FillRect({10, 10, 14, 12}, 0x00FF00, withUpdate);
        EXPECT_EQ(scr->BMP().BrushColor, 0x0000FF);
        EXPECT_EQ(scr->BMP().GetSLPixels(13, 11), 0x00FF00);
        EXPECT_EQ(scr->BMP().GetSLPixels(14, 11), 0x102030);
        EXPECT_EQ(scr->BMP().GetSLPixels(13, 12), 0x102030);
        EXPECT_EQ(scr->WindowCopyCount(), before + (withUpdate ? 1 : 0));
    }
    EXPECT_EQ(scr->GetWindowPixel(13, 11), 0x00FF00);
}

TEST_F(TSurface, ColourChangeRefillsTheWholeSurface)
{
    scr->PutPixel(1, 1, 0xFFFFFF);
    // No fill call follows: SetColor itself repaints the bitmap and the window.
    scr->SetColor(0x000080);
    EXPECT_EQ(scr->BMP().GetSLPixels(1, 1), 0x000080);
    EXPECT_EQ(scr->GetWindowPixel(119, 59), 0x000080);
}

TEST_F(TSurface, AlignedTextStaysInsideTheControl)
{
    parent.show();
    const QString wide = QString(40, QLatin1Char('W'));
    // The clamp at the left edge is tested only if the text is wider than the control.
    ASSERT_GT(scr->TextExtent(wide).width(), scr->width());
    scr->PutTextAlignedAndRefreshRect(0, 0, wide, haRight, vaTop);
    EXPECT_EQ(scr->LastWindowCopy().left(), 0);

    const QString s = QStringLiteral("Hi");
    const int w = scr->TextExtent(s).width();
    // Only two columns remain right of 118, so the text moves left until it ends at the edge.
    scr->PutTextAlignedAndRefreshRect(118, 5, s, haLeft, vaTop);
    EXPECT_EQ(scr->LastWindowCopy().left(), scr->width() - w);
    scr->PutTextAlignedAndRefreshRect(60, 30, s, haCenter, vaCenter);
    EXPECT_EQ(scr->LastWindowCopy().left(), 60 - w / 2);

    // Nothing changes on a hidden control.
    parent.hide();
    const int before = scr->WindowCopyCount();
    // A deep copy, so later drawing cannot alter the reference.
    const QImage pixels = scr->BMP().Image().copy();
    scr->PutTextAlignedAndRefreshRect(10, 10, s, haLeft, vaTop);
    scr->PutTextAtRectAndRefreshRect({0, 0, 50, 20}, 0, 0, s);
    scr->BeginUpdate();
    scr->PutTextAtRectWithoutRefreshRect({0, 20, 50, 40}, 0, 0, s);
    // Closing the batch would copy anything the hidden control had marked as changed.
    scr->EndUpdate();
    EXPECT_EQ(scr->WindowCopyCount(), before);
    EXPECT_EQ(scr->BMP().Image(), pixels);
}

} // namespace
