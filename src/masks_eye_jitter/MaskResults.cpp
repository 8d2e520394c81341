/*
 * Keeps the mask test's result page as a model of text cells and copies that model into the window
 * when the page exists there. BuildMaskResultsPage lays out the labels for the mask in force,
 * FillCounterCells writes the numbers beside them, and SyncPage transfers both.
 * WriteMaskResultCells serves the counted acquisitions and builds the layout first if an earlier
 * attempt had no raster to work from. The model's Open flag also tells the mask test whether to
 * count, so closing the page resets the whole model.
 */
#include "masks_eye_jitter/MaskResults.h"

#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskSwitches.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "masks_eye_jitter/MaskTest.h"
#include "framework/LanguageStrings.h"
#include "waveforms/ScreenElements.h"

namespace {
TMaskResultsPageModel GPage;
// While set, OpenOrCloseMaskResultsPage clears the model but leaves the window's page alone, since
// that page is already being destroyed.
bool GClosingByUser = false;

TBottomPage* Page(bool open)
{
    TBottomPage* p = open ? OpenMeasAreaPage(mrtMask) : GetMeasAreaPage(mrtMask);
    // Set once per page, so that closing it in the window also switches the test off.
    if (p && !p->ProcedureDuringDestroy)
        p->ProcedureDuringDestroy = [] { MaskResultsPageClosedByUser(); };
    return p;
}

// Shows the model on the page of the window.
void SyncPage(bool layout)
{
    TBottomPage* p = Page(false);
    if (!p)
        return;
    p->BeginUpdate();
    if (layout) {
        p->ClearAllLines();
        p->SetAllHots(QStringLiteral("Columns=%1").arg(GPage.Columns));
        p->SetColumnWidths(GPage.Widths);
        p->SetRightAlign(GPage.RightAligned);
    }
    int last = 0;
    for (int line = 1; line < int(GPage.Cells.size()); ++line)
        for (const QString& c : GPage.Cells[size_t(line)])
            if (!c.isEmpty())
                last = line;
    for (int line = 1; line <= last; ++line) {
        p->AddNewLine_if_Absent(line);
        for (int c = 0; c < GPage.Columns && c < 6; ++c)
            p->WriteCellValue(line, c, false, GPage.Cells[size_t(line)][size_t(c)]);
        if (line <= 5)
            p->SetStringColorBit(line, GPage.LinesColor);
    }
    p->AllLinesCreated();
    p->EndUpdate();
    p->ReBuildPage();
}

QString Count(double v, int digits)
{
    return FormatValueWithEngPrefix(ammNone, static_cast<unsigned char>(digits), true, v);
}

void ClearCells()
{
    for (auto& line : GPage.Cells)
        for (QString& c : line)
            c.clear();
}

bool CanBuildPage()
{
    const TMask_Image* img = MaskImage();
    return GPage.Open && IsMaskTestOn() && img && img->PolygonCount(0) > 0;
}

// The counter cells of the built layout. Failures adds failed samples and the
// per-polygon values; an acquisition without a hit leaves them as they are,
// while a new layout or reset counters need every cell written, zeros
// included, so that the page reads what "Mask:Res" answers.
void FillCounterCells(bool Failures)
{
    const TMaskTestCounters& c = MaskTestCounters();
    GPage.Cells[1][1] = Count(c.TotalWfms, 6);
    if (!Failures)
        return;
    const QString hits = GetS(QStringLiteral("Hits"));
    GPage.Cells[2][1] = Count(c.FailedSamples, 6) + hits;
    const TCurrentMask& m = CurrentMask();
    const int polygons = m.FQuantityOfPolyGons;
    if (m.FMaskMargins == 0) {
        for (int n = 1; n <= polygons && n <= 8; ++n) {
            const QString v = Count(c.Hits[n - 1], 7) + hits;
            if (n <= 3)
                GPage.Cells[size_t(n + 2)][1] = v;
            else
                GPage.Cells[size_t(n - 3)][3] = v;
        }
        return;
    }
    for (int n = 1; n <= polygons && n <= 4; ++n) {
        const double mask = c.Hits[n - 1], margin = c.Hits[n + 3];
        // Hits[n + 3] belongs to margin polygon n. With a positive margin, 30 mask hits and 50
        // margin hits show as 50, 30 and 20; with a negative one as 30, 30 and 50. The subtraction
        // is done in double because unsigned counters would wrap below zero.
        double a = margin, b = mask, d = double(margin) - double(mask);
        if (m.FMaskMargins < 0) {
            a = mask;
            b = mask;
            d = margin;
        }
        GPage.Cells[size_t(n + 2)][1] = Count(a, 7) + hits;
        GPage.Cells[size_t(n + 2)][3] = Count(b, 7) + hits;
        GPage.Cells[size_t(n + 2)][5] = Count(d, 7) + hits;
    }
}
} // namespace

const TMaskResultsPageModel& MaskResultsPage()
{
    return GPage;
}

void OpenOrCloseMaskResultsPage(bool TestOn, bool UserChange)
{
    if (TestOn) {
        GPage.Open = true;
        if (Page(true) && UserChange)
            if (TMyPageControl* c = ResultAreaPageControl())
                c->SetActivePage(mrtMask);
        // Leaves Built false when no raster with polygons exists yet; WriteMaskResultCells then
        // tries again.
        BuildMaskResultsPage();
    } else {
        GPage = TMaskResultsPageModel();
        if (!GClosingByUser)
            DeleteMeasAreaPage(mrtMask);
    }
}

// The flag is held around the switch-off, so a close request coming back from that call does not
// delete the page a second time.
void MaskResultsPageClosedByUser()
{
    GClosingByUser = true;
    GPage = TMaskResultsPageModel();
    MaskTestOnOffFromProgram(false);
    GClosingByUser = false;
}

void BuildMaskResultsPage()
{
    if (!CanBuildPage())
        return;
    const TMask_Image* img = MaskImage();
    // Cells of the previous layout must go first, or a mask with fewer polygons would still show
    // the old lines.
    ClearCells();
    const bool margins = img->MarginsEnable();
    if (margins) {
        GPage.Columns = 6;
        GPage.Widths = QStringLiteral("120,120,120,120,120,120");
        GPage.RightAligned = QStringLiteral("0,2,4");
    } else {
        GPage.Columns = 4;
        GPage.Widths = QStringLiteral("150,150,150,150");
        GPage.RightAligned = QStringLiteral("0,2");
    }
    GPage.LinesColor = GetSourceColorBits(GetMaskCompareWith(), true, false);
    GPage.Cells[1][0] = GetS(QStringLiteral("TotalWfms"));
    GPage.Cells[2][0] = GetS(QStringLiteral("FailedSamples"));
    const int polygons = CurrentMask().FQuantityOfPolyGons;
    auto inPolygon = [](int n) { return FillPercentS(GetS(QStringLiteral("InPolygonN")), {n}); };
    if (margins) {
        GPage.Cells[2][2] = GetS(QStringLiteral("MaskHits"));
        GPage.Cells[1][4] = GetS(QStringLiteral("Margin"));
        GPage.Cells[1][5] = FormatValueWithEngPrefix(ammNone, 3, true, CurrentMask().FMaskMargins) + QStringLiteral("%");
        GPage.Cells[2][4] = GetS(QStringLiteral("MarginHits"));
        for (int n = 1; n <= polygons && n <= 4; ++n)
            for (int c : {0, 2, 4})
                GPage.Cells[size_t(n + 2)][size_t(c)] = inPolygon(n);
    } else {
        for (int n = 1; n <= polygons && n <= 8; ++n) {
            if (n <= 3)
                GPage.Cells[size_t(n + 2)][0] = inPolygon(n);
            else
                GPage.Cells[size_t(n - 3)][2] = inPolygon(n);
        }
    }
    GPage.Built = true;
    FillCounterCells(true);
    SyncPage(true);
}

void WriteMaskResultCells(bool HitFlag)
{
    if (!GPage.Open)
        return;
    if (!GPage.Built)
        BuildMaskResultsPage();
    if (!GPage.Built)
        return;
    FillCounterCells(HitFlag);
    SyncPage(false);
}

void RewriteMaskResultCells()
{
    // Laid out anew for the mask in force, which may have changed since the
    // page was built; the build writes the counters too.
    if (CanBuildPage()) {
        BuildMaskResultsPage();
        return;
    }
    // When no layout can be made, the existing one stays and just its counters are refreshed.
    if (!GPage.Open || !GPage.Built)
        return;
    FillCounterCells(true);
    SyncPage(false);
}
