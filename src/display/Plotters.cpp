/*
 * Draws the line that connects the samples of a signal as one vertical run of rows per screen
 * column. RepaintPointOfSignal takes each sample's move, updates the TScrAbsciss of the columns
 * concerned and, when the pass enters a column further right, has Join compute the line between
 * two filled columns. Redraw and SetRun then change just the rows that differ, and DrawRow and
 * RemoveRow pass these to the layer or its ink. A pass begins with StartNewPartOfSignal and ends
 * with FinishPartOfSignal, which draws the last column still pending. Throughout, 0 stands for
 * "none" in rows, runs and neighbour columns.
 */
#include "display/Plotters.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>

#include "display/Inks.h"
#include "display/TraceLayer.h"
#include "platform/Errors.h"

// FX_Factor_PP is the number of cells per column, as pixel maps are stored column after column:
// with aYLast 255 it is 256, and pixel (2, 5) is cell 2 * 256 + 5 = 517.
TPlotter::TPlotter(TTotalSignalLayer* Papa, int aXLast, int aYLast)
    : FName(QStringLiteral("PntPlotter")), FPapa(Papa), FX_Factor_PP(aYLast + 1), FXLast(aXLast), FYLast(aYLast)
{
}

// ---- TScrAbsciss ---------------------------------------------------------------------------------

void TScrAbsciss::Reset()
{
    // The pointer to the sample rows is set once by the plotter's constructor, so it has to
    // survive the reset.
    const int32_t* rows = FpArrayOfPoints;
    *this = TScrAbsciss();
    FpArrayOfPoints = rows;
}

// Counts sample i in this column; i must not be counted here already. The samples with the lowest
// and highest index are kept apart because the line enters at the first and leaves at the last.
void TScrAbsciss::Add(int i, int row)
{
    if (FNumberPoint == 0) {
        FNumberPoint = 1;
        FMinInd = FMaxInd = i;
        F_Y_MinInd = F_Y_MaxInd = row;
        FLeftPointChanged = FRightPointChanged = true;
        FInternPntsChanged = false;
        FIntPoints_MaxY = FIntPoints_MinY = 0;
    } else {
        ++FNumberPoint;
        if (i < FMinInd) {
            FMinInd = i;
            F_Y_MinInd = row;
            FLeftPointChanged = true;
        }
        if (i > FMaxInd) {
            FMaxInd = i;
            F_Y_MaxInd = row;
            FRightPointChanged = true;
        }
        // From the third sample on, either the new sample or the end it replaced lies inside, so
        // the interior range is out of date.
        if (FNumberPoint > 2) FInternPntsChanged = true;
    }
    FAbscissChanged = true;
}

// Takes sample i out and finds a new end if i was one. The searches read the shared row array and
// take every sample with a row between the two ends as belonging to this column.
void TScrAbsciss::Remove(int i)
{
    KASSERT(FNumberPoint > 0, QStringLiteral("Assertion failure"));
    if (FNumberPoint == 1) {
        FNumberPoint = 0;
        FAbscissChanged = true;
        return;
    }
    // The remaining sample becomes both the first and the last.
    if (FNumberPoint == 2) {
        if (i == FMinInd) {
            FMinInd = FMaxInd;
            F_Y_MinInd = F_Y_MaxInd;
            FLeftPointChanged = true;
        } else {
            FMaxInd = FMinInd;
            F_Y_MaxInd = F_Y_MinInd;
            FRightPointChanged = true;
        }
    } else if (i == FMaxInd) {
        int j = i - 1;
        while (j > FMinInd && FpArrayOfPoints[j] <= 0) --j;
        KASSERT(j >= FMinInd, QStringLiteral("Assertion failure"));
        FMaxInd = j;
        F_Y_MaxInd = FpArrayOfPoints[j];
        FRightPointChanged = true;
        // The new end may have been the interior's highest or lowest row, so that range has to be
        // found again.
        FInternPntsChanged = true;
    } else if (i == FMinInd) {
        int j = i + 1;
        while (j < FMaxInd && FpArrayOfPoints[j] <= 0) ++j;
        FMinInd = j;
        // The search can stop at FMaxInd without having found a row; the former row is then kept.
        F_Y_MinInd = FpArrayOfPoints[j] > 0 ? FpArrayOfPoints[j] : F_Y_MinInd;
        FLeftPointChanged = true;
        FInternPntsChanged = true;
    } else if (FNumberPoint > 3) {
        FInternPntsChanged = true;
    } else {
        FInternPntsChanged = true;
    }
    --FNumberPoint;
    FAbscissChanged = true;
}

void TScrAbsciss::Update(int i, int row)
{
    KASSERT(FNumberPoint > 0, QStringLiteral("Assertion failure"));
    if (FNumberPoint == 1) {
        F_Y_MinInd = F_Y_MaxInd = row;
        FLeftPointChanged = FRightPointChanged = true;
    } else if (i == FMinInd) {
        F_Y_MinInd = row;
        FLeftPointChanged = true;
    } else if (i == FMaxInd) {
        F_Y_MaxInd = row;
        FRightPointChanged = true;
    } else {
        FInternPntsChanged = true;
    }
    FAbscissChanged = true;
}

// Scans the rows strictly between the two end samples. A FIntPoints_MinY of 0 means that none of
// them has a pixel.
void TScrAbsciss::RecomputeInterior()
{
    FIntPoints_MinY = FIntPoints_MaxY = 0;
    for (int j = FMinInd + 1; j < FMaxInd; ++j) {
        const int r = FpArrayOfPoints[j];
        if (r <= 0) continue;
        if (FIntPoints_MinY == 0 || r < FIntPoints_MinY) FIntPoints_MinY = r;
        if (r > FIntPoints_MaxY) FIntPoints_MaxY = r;
    }
    FInternPntsChanged = false;
}

// Combines end samples, interior and joins into one run, where top is the smaller row number. Ends
// at 40 and 50, an interior of 35..60 and a left join at 30 give 30..60.
bool TScrAbsciss::Run(int& top, int& bottom)
{
    if (FNumberPoint == 0) return false;
    if (FNumberPoint == 1) {
        top = bottom = F_Y_MinInd;
    } else {
        top = std::min(F_Y_MinInd, F_Y_MaxInd);
        bottom = std::max(F_Y_MinInd, F_Y_MaxInd);
        if (FNumberPoint > 2) {
            // The interior is scanned here and not on each change, so several moved samples cost
            // one scan.
            if (FInternPntsChanged) RecomputeInterior();
            if (FIntPoints_MinY > 0) {
                top = std::min(top, FIntPoints_MinY);
                bottom = std::max(bottom, FIntPoints_MaxY);
            }
        }
    }
    if (FLeftJoinY > 0) {
        top = std::min(top, FLeftJoinY);
        bottom = std::max(bottom, FLeftJoinY);
    }
    if (FRightJoinY > 0) {
        top = std::min(top, FRightJoinY);
        bottom = std::max(bottom, FRightJoinY);
    }
    // A run reaching row 0 holds a sample without pixel: the line breaks there.
    return top > 0;
}

// ---- TVectoredPlotter --------------------------------------------------------------------------------

TVectoredPlotter::TVectoredPlotter(TTotalSignalLayer* Papa, int aXLast, int aYLast) : TPlotter(Papa, aXLast, aYLast)
{
    FName = QStringLiteral("Vect.Plotter");
    // Lines use columns 1 to FXLast - 1 and rows 1 to FYLast - 1, so a last index of 2 is the
    // smallest that leaves one usable.
    if (aXLast < 2 || aYLast < 2) throw ERangeError();
    FM_ScrAbsciss.resize(size_t(aXLast + 1));
    for (TScrAbsciss& c : FM_ScrAbsciss) c.FpArrayOfPoints = Papa->GetPointerToArrayOfPoints();
    const size_t n = size_t(aXLast + 1);
    FM_iLeftAbsciss.assign(n, 0);
    FM_iRightAbsciss.assign(n, 0);
    FM_MaxY_BotOrZero.assign(n, 0);
    FM_MinY_TopNonZero.assign(n, 0);
    FY_MaxJoinOnScrAbsciss.assign(n, 0);
    FY_MinJoinOnScrAbsciss.assign(n, 0);
    // One byte per pixel; FVectorBits holds the same picture as bits, and DrawRow and RemoveRow
    // change both together.
    FVectorExistPoints.assign(size_t(aXLast + 1) * size_t(aYLast + 1), 0);
    FVectorBits.Resize(aXLast + 1, aYLast + 1, false);
}

const TScrAbsciss& TVectoredPlotter::Column(int x) const
{
    if (!ValidColumn(x)) throw ERangeError();
    return FM_ScrAbsciss[size_t(x)];
}

bool TVectoredPlotter::isVectorPoint(int Index) const
{
    if (Index < 0 || size_t(Index) >= FVectorExistPoints.size()) throw ERangeError();
    return FVectorExistPoints[size_t(Index)] != 0;
}

// Coordinates off the screen simply give false here, while isVectorPoint throws for a bad index.
bool TVectoredPlotter::isVectorPixel(int x, int y) const
{
    if (x < 0 || x > FXLast || y < 0 || y > FYLast) return false;
    return FVectorExistPoints[size_t(x) * size_t(FX_Factor_PP) + size_t(y)] != 0;
}

// Returns false and leaves top and bottom untouched when the column has no line.
bool TVectoredPlotter::DrawnRun(int x, int& top, int& bottom) const
{
    if (!ValidColumn(x) || FM_MaxY_BotOrZero[size_t(x)] == 0) return false;
    top = FM_MinY_TopNonZero[size_t(x)];
    bottom = FM_MaxY_BotOrZero[size_t(x)];
    return true;
}

bool TVectoredPlotter::LiveAt(int x, int y) const
{
    // Read through the constant map: the writable one counts as written.
    const TTotalSignalLayer& layer = *FPapa;
    return layer.GetExistPoints()[size_t(x) * size_t(FX_Factor_PP) + size_t(y)] != 0;
}

void TVectoredPlotter::StartNewPartOfSignal()
{
    FCurrentAbscissInAcq = 0;
    FLastVisibleInAcq = 0;
}

// Inserts a newly filled column into the chain of filled columns. With 3 and 9 filled, adding 6
// gives it the neighbours 3 and 9, and both of these now point to 6. Their facing ends are marked
// as changed, so that the next Join computes the line anew.
void TVectoredPlotter::LinkColumn(int x)
{
    int l = x - 1;
    while (l >= 1 && FM_ScrAbsciss[size_t(l)].Empty()) --l;
    int r = x + 1;
    while (r <= FXLast - 1 && FM_ScrAbsciss[size_t(r)].Empty()) ++r;
    l = l >= 1 ? l : 0;
    r = r <= FXLast - 1 ? r : 0;
    FM_iLeftAbsciss[size_t(x)] = l;
    FM_iRightAbsciss[size_t(x)] = r;
    if (l) {
        FM_iRightAbsciss[size_t(l)] = x;
        FM_ScrAbsciss[size_t(l)].FRightPointChanged = true;
    }
    if (r) {
        FM_iLeftAbsciss[size_t(r)] = x;
        FM_ScrAbsciss[size_t(r)].FLeftPointChanged = true;
    }
}

// Closes the chain over an emptied column: removing 6 from 3, 6, 9 makes 3 and 9 neighbours again.
void TVectoredPlotter::UnlinkColumn(int x)
{
    const int l = FM_iLeftAbsciss[size_t(x)], r = FM_iRightAbsciss[size_t(x)];
    if (l) {
        FM_iRightAbsciss[size_t(l)] = r;
        FM_ScrAbsciss[size_t(l)].FRightPointChanged = true;
    }
    if (r) {
        FM_iLeftAbsciss[size_t(r)] = l;
        FM_ScrAbsciss[size_t(r)].FLeftPointChanged = true;
    }
    FM_iLeftAbsciss[size_t(x)] = FM_iRightAbsciss[size_t(x)] = 0;
}

void TVectoredPlotter::AddSample(int x, int i, int row)
{
    TScrAbsciss& c = FM_ScrAbsciss[size_t(x)];
    // Has to be read before Add, which makes the column non-empty.
    const bool wasEmpty = c.Empty();
    c.Add(i, row);
    if (wasEmpty) LinkColumn(x);
}

void TVectoredPlotter::RemoveSample(int x, int i)
{
    TScrAbsciss& c = FM_ScrAbsciss[size_t(x)];
    c.Remove(i);
    if (c.Empty()) {
        UnlinkColumn(x);
        // Add does not touch the joins, so old values would stretch the run once the column is
        // filled again.
        c.FLeftJoinY = c.FRightJoinY = 0;
        // An emptied column keeps no line of its own.
        SetRun(x, 0, 0);
    }
}

// A row of 0 means the sample has no pixel. A move within one column is an Update; otherwise the
// sample leaves the old column and enters the new one, where either half may not apply. Lines are
// drawn one column behind: samples in columns 5, 5, 6 join and redraw column 5 when the third
// arrives, since only then is 5 known to be complete in this pass.
void TVectoredPlotter::RepaintPointOfSignal(int PointIndex, int OldX, int OldY, int NewX, int NewY, bool PointVisible)
{
    const bool moved = !(OldX == NewX && OldY == NewY) && !(OldY == 0 && NewY == 0);
    const bool inOld = OldY > 0 && ValidColumn(OldX);
    const bool inNew = PointVisible && NewY > 0 && ValidColumn(NewX);
    if (moved) {
        if (inOld && inNew && OldX == NewX) {
            FM_ScrAbsciss[size_t(NewX)].Update(PointIndex, NewY);
        } else {
            if (inOld) RemoveSample(OldX, PointIndex);
            if (inNew) AddSample(NewX, PointIndex, NewY);
        }
    }
    // Column contents always follow the samples; joining stops at the right edge.
    if (FCurrentAbscissInAcq >= FXLast || NewX <= FCurrentAbscissInAcq) return;
    const int c = FCurrentAbscissInAcq;
    if (FRandomSbor) {
        if (c > 0) {
            // With FRandomSbor the neighbours come from the chain of filled columns, because
            // columns filled earlier may lie between those this pass visits.
            if (FM_iLeftAbsciss[size_t(c)]) Join(FM_iLeftAbsciss[size_t(c)], c);
            const int r = FM_iRightAbsciss[size_t(c)];
            if (r > c) {
                Join(c, r);
                if (PointVisible) Redraw(r);
            }
        }
    } else if (inNew) {
        if (c == 0) {
            // The first visible column of a pass has nothing to its left: older lines there are
            // removed, and its left join becomes its own row, which adds nothing to the run.
            for (int x = 1; x < NewX; ++x) SetRun(x, 0, 0);
            TScrAbsciss& n = FM_ScrAbsciss[size_t(NewX)];
            if (n.FLeftJoinY != n.F_Y_MinInd) n.FAbscissChanged = true;
            n.FLeftJoinY = n.F_Y_MinInd;
        } else if (FLastVisibleInAcq > 0) {
            // From the last column the part drew in: columns passed by absent samples stay empty.
            Join(FLastVisibleInAcq, NewX);
        }
        FLastVisibleInAcq = NewX;
    }
    FCurrentAbscissInAcq = NewX;
}

// Connects the last sample of column a to the first sample of column b. It redraws a but not b,
// whose line to the right is still open; b is drawn by a later Join, Redraw or FinishPartOfSignal.
void TVectoredPlotter::Join(int a, int b)
{
    if (!ValidColumn(a) || !ValidColumn(b) || b <= a) return;
    TScrAbsciss& ca = FM_ScrAbsciss[size_t(a)];
    TScrAbsciss& cb = FM_ScrAbsciss[size_t(b)];
    if (ca.Empty() || cb.Empty()) return;
    const auto setJoin = [](TScrAbsciss& col, int& join, int v) {
        if (join != v) col.FAbscissChanged = true;
        join = v;
    };
    // Only neighbours in the record are joined: a gap (absent samples) breaks the line.
    if (ca.FMaxInd + 1 != cb.FMinInd) {
        // Samples 17 and 18 would be joined, 17 and 20 are not. Each side then joins to its own
        // row, so neither run is stretched, and the columns between are emptied.
        setJoin(ca, ca.FRightJoinY, ca.F_Y_MaxInd);
        setJoin(cb, cb.FLeftJoinY, cb.F_Y_MinInd);
        ca.FRightPointChanged = cb.FLeftPointChanged = false;
        if (ca.FAbscissChanged) Redraw(a);
        for (int x = a + 1; x < b; ++x) SetRun(x, 0, 0);
        return;
    }
    bool recomputed = false;
    // If neither facing end has changed, the line between the columns is still valid and is not
    // computed again.
    if (ca.FRightPointChanged || cb.FLeftPointChanged) {
        const int A = ca.F_Y_MaxInd, B = cb.F_Y_MinInd;
        for (int x = a; x <= b; ++x) {
            FY_MinJoinOnScrAbsciss[size_t(x)] = 0;
            FY_MaxJoinOnScrAbsciss[size_t(x)] = 0;
        }
        const auto record = [this](int x, int y) {
            int& mn = FY_MinJoinOnScrAbsciss[size_t(x)];
            int& mx = FY_MaxJoinOnScrAbsciss[size_t(x)];
            // The minimum has to be tested first, because it relies on mx being 0 for a column
            // without rows yet, and the next line ends that.
            if (mx == 0 || y < mn) mn = y;
            if (mx == 0 || y > mx) mx = y;
        };
        // Bresenham from (a, A) to (b, B), the major coordinate increasing.
        int x0 = a, y0 = A, x1 = b, y1 = B;
        const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
        // A steep line is stepped by row, with x and y swapped and swapped back in record. From
        // (10, 20) to (12, 25) dx is 5 and dy is 2, which gives rows 20..21 in column 10, 22..23
        // in column 11 and 24..25 in column 12.
        if (steep) {
            std::swap(x0, y0);
            std::swap(x1, y1);
        }
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int dx = x1 - x0, dy = std::abs(y1 - y0), ystep = y0 < y1 ? 1 : -1;
        int err = 0, y = y0;
        for (int x = x0; x <= x1; ++x) {
            if (steep) record(y, x);
            else record(x, y);
            err += dy;
            if (2 * err >= dx) {
                y += ystep;
                err -= dx;
            }
        }
        // Each end column takes the row where the line leaves it towards the other. In the example
        // above B is greater than A, so column 10 gets a right join of 21 and column 12 a left
        // join of 24.
        if (B < A) {
            setJoin(ca, ca.FRightJoinY, FY_MinJoinOnScrAbsciss[size_t(a)]);
            setJoin(cb, cb.FLeftJoinY, FY_MaxJoinOnScrAbsciss[size_t(b)]);
        } else {
            setJoin(ca, ca.FRightJoinY, FY_MaxJoinOnScrAbsciss[size_t(a)]);
            setJoin(cb, cb.FLeftJoinY, FY_MinJoinOnScrAbsciss[size_t(b)]);
        }
        ca.FRightPointChanged = cb.FLeftPointChanged = false;
        recomputed = true;
    }
    if (ca.FAbscissChanged) Redraw(a);
    if (recomputed)
        for (int x = a + 1; x < b; ++x) SetRun(x, FY_MinJoinOnScrAbsciss[size_t(x)], FY_MaxJoinOnScrAbsciss[size_t(x)]);
}

void TVectoredPlotter::Redraw(int c)
{
    TScrAbsciss& col = FM_ScrAbsciss[size_t(c)];
    int top = 0, bottom = 0;
    if (col.Run(top, bottom)) SetRun(c, top, bottom);
    else SetRun(c, 0, 0);
    col.FAbscissChanged = false;
}

// Replaces the column's run by top..bottom, kept within rows 1 to FYLast - 1; 0, 0 empties it.
// Going from 10..20 to 15..25 removes rows 10..14 and draws 21..25, while 15..20 stay untouched.
void TVectoredPlotter::SetRun(int c, int top, int bottom)
{
    if (!ValidColumn(c)) return;
    if (bottom <= 0 || top <= 0) top = bottom = 0;
    top = std::max(top, bottom ? 1 : 0);
    bottom = std::min(bottom, FYLast - 1);
    int& t = FM_MinY_TopNonZero[size_t(c)];
    int& u = FM_MaxY_BotOrZero[size_t(c)];
    if (t == top && u == bottom) return;
    // Rows of the old run outside the new one go; rows of the new outside the old come.
    if (u != 0)
        for (int y = t; y <= u; ++y)
            if (bottom == 0 || y < top || y > bottom) RemoveRow(c, y, true);
    if (bottom != 0)
        for (int y = top; y <= bottom; ++y)
            if (u == 0 || y < t || y > u) DrawRow(c, y);
    t = top;
    u = bottom;
}

void TVectoredPlotter::DrawRow(int x, int y)
{
    const size_t cell = size_t(x) * size_t(FX_Factor_PP) + size_t(y);
    if (FVectorExistPoints[cell]) return;
    FVectorExistPoints[cell] = 1;
    FVectorBits.Set(x, y);
    TInk* ink = FPapa->Ink();
    // IsArtful() has to be tested before the cast, as ClrPointFromPoloska is called on TArtfulInk.
    if (FInkIsPersist && ink && ink->IsArtful()) static_cast<TArtfulInk*>(ink)->ClrPointFromPoloska(x, y);
    // A pixel already set by a sample needs no recalculation. Both maps hold the new state by the
    // time RecalcPixel runs.
    if (!LiveAt(x, y)) FPapa->RecalcPixel(x, y);
}

void TVectoredPlotter::RemoveRow(int x, int y, bool fade)
{
    const size_t cell = size_t(x) * size_t(FX_Factor_PP) + size_t(y);
    if (!FVectorExistPoints[cell]) return;
    FVectorExistPoints[cell] = 0;
    FVectorBits.Clear(x, y);
    // A sample still occupies this pixel, so it must neither fade nor be recalculated.
    if (LiveAt(x, y)) return;
    TInk* ink = FPapa->Ink();
    if (fade && ink) ink->PixelFades(x, y, uint32_t(cell));
    else FPapa->RecalcPixel(x, y);
}

// Draws the column that was waiting for a successor. In ordinary mode its right join becomes its
// own row, so the line ends there, and unless Extreme is set, lines left further right are
// removed. With FRandomSbor it is joined to its chain neighbours instead, and the rest of the
// screen stays.
void TVectoredPlotter::FinishPartOfSignal(bool Extreme)
{
    int c = FCurrentAbscissInAcq;
    if (c == 0) return;
    if (FRandomSbor) {
        if (c < FXLast && ValidColumn(c)) {
            if (FM_iLeftAbsciss[size_t(c)]) Join(FM_iLeftAbsciss[size_t(c)], c);
            if (const int r = FM_iRightAbsciss[size_t(c)]) {
                Join(c, r);
                c = r;
            }
            Redraw(c);
        }
        return;
    }
    // A pass that ran past the right edge ends at the last column it drew in.
    if (c >= FXLast) c = FLastVisibleInAcq;
    if (!ValidColumn(c)) return;
    TScrAbsciss& col = FM_ScrAbsciss[size_t(c)];
    if (col.FRightJoinY != col.F_Y_MaxInd) col.FAbscissChanged = true;
    col.FRightJoinY = col.F_Y_MaxInd;
    Redraw(c);
    if (!Extreme)
        for (int x = c + 1; x <= FXLast - 1; ++x) SetRun(x, 0, 0);
}

// Removes the drawn rows and returns columns, chain and pass state to their initial values. With
// fade the pixels are handed to the ink, if there is one; otherwise they are recalculated at once.
void TVectoredPlotter::RemoveAll(bool fade)
{
    for (int x = 1; x <= FXLast - 1; ++x) {
        FM_ScrAbsciss[size_t(x)].Reset();
        int& t = FM_MinY_TopNonZero[size_t(x)];
        int& u = FM_MaxY_BotOrZero[size_t(x)];
        if (u != 0)
            for (int y = t; y <= u; ++y) RemoveRow(x, y, fade);
        t = u = 0;
    }
    std::fill(FM_iLeftAbsciss.begin(), FM_iLeftAbsciss.end(), 0);
    std::fill(FM_iRightAbsciss.begin(), FM_iRightAbsciss.end(), 0);
    std::fill(FY_MaxJoinOnScrAbsciss.begin(), FY_MaxJoinOnScrAbsciss.end(), 0);
    std::fill(FY_MinJoinOnScrAbsciss.begin(), FY_MinJoinOnScrAbsciss.end(), 0);
    FCurrentAbscissInAcq = 0;
    FLastVisibleInAcq = 0;
}

void TVectoredPlotter::ClearVectors() { RemoveAll(false); }

void TVectoredPlotter::FadeAllVectors() { RemoveAll(true); }

// Marks line pixels with the value 1, moved right by shift; in an indexed image this is a palette
// index. Pixels that fall outside aBMP are skipped, and the rest of the image is left as it was.
void TVectoredPlotter::CopyVectorsToDublBMP(QImage& aBMP, int shift) const
{
    for (int x = 1; x <= FXLast - 1; ++x)
        for (int y = 1; y <= FYLast - 1; ++y)
            if (FVectorExistPoints[size_t(x) * size_t(FX_Factor_PP) + size_t(y)] && aBMP.valid(x + shift, y))
                aBMP.setPixel(x + shift, y, 1);
}
