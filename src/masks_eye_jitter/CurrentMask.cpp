/*
 * Keeps the one mask in use, places its polygons on the screen in quanta, turns the mask into text
 * and back, and builds automatic masks around a trace. Vertices arrive from a mask file, from text
 * or from a column profile and end in FPolygons, from which BuildRasterAndShow makes the raster.
 * Slots 0..7 hold mask polygons, but with margins in use slots 4..7 belong to the margin polygons
 * and the mask keeps at most four. SetQuantityOfPolyGons(0) also clears the kind of mask, so code
 * that starts a new mask sets its kind after emptying the old one. The command handler records the
 * mask for undo before it replaces it.
 */
#include "masks_eye_jitter/CurrentMask.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/CommaText.h"
#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/OtherHandlers.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskLayers.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "masks_eye_jitter/MaskTest.h"
#include "platform/Errors.h"

namespace {
std::unique_ptr<TCurrentMask> GCurrentMask;
// Stays null until RegisterCurrentMaskHandler runs, and FinalizeCurrentMask clears it without
// deleting the handler.
TApplComplexObjHandler* GCurrentMaskHandler = nullptr;

// Blanks around the number are accepted. Empty text raises too, which is how FromText rejects a
// missing numeric item.
int TextToInt(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError::NotAnInteger(s);
    return v;
}
}  // namespace

// Creates the mask on first use, so a call after FinalizeCurrentMask brings an empty one into
// being.
TCurrentMask& CurrentMask()
{
    if (!GCurrentMask)
        GCurrentMask = std::make_unique<TCurrentMask>();
    return *GCurrentMask;
}

void InitCurrentMask()
{
    // Replaces an existing mask; references taken from CurrentMask() earlier are invalid
    // afterwards.
    GCurrentMask = std::make_unique<TCurrentMask>();
}

void FinalizeCurrentMask()
{
    FreeMaskImage();
    GCurrentMask.reset();
    GCurrentMaskHandler = nullptr;
}

void TCurrentMask::SetQuantityOfPolyGons(int Value)
{
    // Clamping comes before the narrowing to eight bits; otherwise 256 would turn into 0 and -1
    // into 255.
    FQuantityOfPolyGons = static_cast<uint8_t>(std::clamp(Value, 0, 8));
    // Without polygons there is neither a selection nor a kind. The slots themselves are not
    // emptied here; SetInitValueOfCurrentMask does that.
    if (FQuantityOfPolyGons == 0) {
        FSelectedPoly = -1;
        FKindOfMask = komNone;
    }
    UpdateMaskEditCommands();
}

void TCurrentMask::SetMaskMargins(int Value)
{
    FMaskMargins = std::clamp(Value, -100, 100);
    // A margin of zero takes the margins type with it; any other value leaves the type as it is.
    if (FMaskMargins == 0)
        FMarginsType = tomNone;
}

void TCurrentMask::SetMask_MasterSignal(int Value)
{
    // Needs both the old and the new source, so it must run before the field is overwritten.
    DropMaskLayersOnSourceChange(FMask_MasterSignal, Value);
    FMask_MasterSignal = Value;
    UpdateMaskLayer();
}

void TCurrentMask::SetStandardIndex(int Value)
{
    FStandardIndex = Value;
    SelectStdIndexFromProgram(Value);
}

void TCurrentMask::SetMskIndex(int Value)
{
    FMskIndex = Value;
    SelectMaskIndexFromProgram(Value);
}

// Empties polygons, kind and selection only. Scales, margins value, indexes and name keep their
// last values.
void TCurrentMask::SetInitValueOfCurrentMask()
{
    SetQuantityOfPolyGons(0);
    FQuantityOfMarginsPoly = 0;
    for (auto& p : FPolygons)
        p = TMaskPolyRec();
}

// The parameter has no effect. On return the kind is komNone, so a caller building a new mask sets
// the kind afterwards.
void TCurrentMask::DestroyMask(bool /*WithoutUpdateScreen*/)
{
    MaskTestingOff();
    FreeMaskImage();
    DestroyMaskEditLayer();
    SetInitValueOfCurrentMask();
    UpdateMaskTopText();
}

void TCurrentMask::SetUserMaskKind()
{
    FKindOfMask = komUserMask;
    SetMaskMargins(0);
}

void TCurrentMask::BuildMaskImage()
{
    TMask_Image* img = MaskImage();
    // Without a raster there is nothing to fill; BuildRasterAndShow creates one first.
    if (!img)
        return;
    for (int i = 0; i < FQuantityOfPolyGons && i < 8; ++i) {
        const TMaskPolyRec& p = FPolygons[i];
        // The smallest of the three counts guards against reading past either vector when
        // nOfVertex and the stored coordinates differ.
        const int n = std::min<int>({p.nOfVertex, static_cast<int>(p.MX.size()), static_cast<int>(p.MY.size())});
        img->AddCurveOfPolygon(false, n, p.MX.data(), p.MY.data(), false);
    }
    // Margin polygons start at slot 4 and are passed with the flag true, which tells them from the
    // mask polygons.
    for (int i = 0; i < FQuantityOfMarginsPoly && i < 4; ++i) {
        const TMaskPolyRec& p = FPolygons[4 + i];
        const int n = std::min<int>({p.nOfVertex, static_cast<int>(p.MX.size()), static_cast<int>(p.MY.size())});
        img->AddCurveOfPolygon(true, n, p.MX.data(), p.MY.data(), false);
    }
}

void TCurrentMask::BuildRasterAndShow()
{
    TMask_Image* img = CreateMaskImage();
    // The margin flags are set on the new raster before any polygon is added; the sign matters
    // only when there is a margin.
    img->SetMarginsEnable(FMaskMargins != 0);
    if (FMaskMargins != 0)
        img->SetMarginsIsNegative(FMaskMargins < 0);
    BuildMaskImage();
    UpdateMaskLayer();
}

namespace {
// Scales the distance from v to the nearer edge, +1 or -1, by kMinus. With kMinus 0.8, 0.5 becomes
// 1 - 0.5 * 0.8 = 0.6 and -0.5 becomes -0.6; a value beyond the edge comes back towards it.
double MoveTowardEdge(double v, double kMinus)
{
    // Values this large are the file's MAX and MIN marks and must stay far off the screen.
    if (std::fabs(v) > 10000)
        return v;
    if (v >= 0)
        return 1 - (1 - v) * kMinus;
    return -1 + (1 + v) * kMinus;
}
}  // namespace

// Reads FKindOfMask, FMarginsType and, for pulse masks, the scales, so these must be set before
// the call. The steps are: file units to a range centred on zero, then the margin, then screen
// quanta with clamping.
void TCurrentMask::SetPolygonFromMaskUnits(int n, const std::vector<TMaskFileVertex>& V, int M, int count)
{
    // Margin polygons have only slots 4..7, hence the limit of 4 when M is not zero.
    if (n < 1 || n > 8 || (M != 0 && n > 4))
        return;
    count = std::clamp(count, 0, static_cast<int>(V.size()));
    int slot;
    if (M == 0) {
        slot = n - 1;
        // The quantity only grows here, so polygons may be placed in any order.
        if (FQuantityOfPolyGons < n)
            SetQuantityOfPolyGons(n);
    } else {
        // Margin polygon 1 goes to slot 4, margin polygon 4 to slot 7.
        slot = n + 3;
        if (FQuantityOfMarginsPoly < n)
            FQuantityOfMarginsPoly = static_cast<uint8_t>(n);
    }
    TMaskPolyRec& p = FPolygons[slot];
    p.nOfVertex = static_cast<uint16_t>(count);
    // One element more than the vertices: the trailing -1 pair is an end mark that nOfVertex does
    // not count.
    p.MX.assign(count + 1, -1.0);
    p.MY.assign(count + 1, -1.0);
    // For M = 20 the factors are 1.2 and 0.8, for M = -20 they are 0.8 and 1.2. For M = 0 both are
    // 1, so a mask polygon keeps its shape whatever the margins type.
    const double kPlus = (100.0 + M) / 100.0;
    const double kMinus = (100.0 - M) / 100.0;
    for (int i = 0; i < count; ++i) {
        double x = V[i].X, y = V[i].Y;
        if (FKindOfMask == komStdEye) {
            // Eye masks use 0..1 across the eye; this maps them to -1..1 with the centre at 0, so
            // 0.25 becomes -0.5.
            x = (x - 0.5) * 2;
            y = (y - 0.5) * 2;
        }
        if (FMarginsType != tomNone) {
            // A negative margin shrinks the polygon towards the centre, while vertices at or
            // beyond the levels move outwards: at M = -20, y 0.5 becomes 0.4 and y 1.5 becomes
            // 1.8.
            if (M < 0) {
                if (x > -0.999 && x < 0.991)
                    x *= kPlus;
                if (y > -1 && y < 1)
                    y *= kPlus;
                else
                    y *= (2 - kPlus);
            } else if (y < -1 || y > 1) {
                // Vertices above or below the eye move in y only, towards the level: 1.5 becomes
                // 1.4 at M = 20.
                y = MoveTowardEdge(y, kMinus);
            } else {
                switch (FMarginsType) {
                case tomSquare:
                    x = MoveTowardEdge(x, kMinus);
                    y = MoveTowardEdge(y, kMinus);
                    break;
                case tomHexagon:
                    // The side tips lie at y = 0 and move sideways; the other vertices move
                    // vertically. The exact comparison works for eye masks because 0.5 in the file
                    // maps to exactly 0.
                    if (y == 0)
                        x = MoveTowardEdge(x, kMinus);
                    else
                        y = MoveTowardEdge(y, kMinus);
                    break;
                // Scales from the centre, so each vertex moves along its own ray: 0.5 becomes 0.6
                // at M = 20.
                case tomPolar:
                    x *= kPlus;
                    y *= kPlus;
                    break;
                default:
                    break;
                }
            }
        }
        double X, Y;
        if (FKindOfMask == komStdEye) {
            // The eye spans columns 800..3200 for x = -1..1 and rows 256..768 for y = -1..1.
            X = 1200 * x + 2000;
            Y = (0.25 * y + 0.5) * 1024;
        } else if (FKindOfMask == komStdPulse) {
            // x counts bit periods from column Fx0, at 400 columns a division: with FRazv half of
            // FBitPeriod, one bit is 800 columns. A scale that is not positive puts the vertex at
            // Fx0.
            X = (FRazv > 0) ? x * FBitPeriod / FRazv * 400 + Fx0 : Fx0;
            // Eight divisions of 128 rows, with the level FVolt128 on the middle row 512.
            Y = (FVoltDiv > 0) ? ((y - FVolt128) / FVoltDiv + 4) * 1024 / 8 : 512;
        } else {
            X = x;
            Y = y;
        }
        // A scale that is no number puts the vertex on the screen's first column or row.
        p.MX[i] = std::isnan(X) ? 1.0 : std::clamp(X, 1.0, 3999.0);
        // The clamp is what brings the MAX and MIN marks onto the edge rows 1023 and 1.
        p.MY[i] = std::isnan(Y) ? 1.0 : std::clamp(Y, 1.0, 1023.0);
    }
}

void TCurrentMask::RemovePolygon(int p)
{
    if (p < 0 || p >= FQuantityOfPolyGons)
        return;
    for (int i = p; i + 1 < FQuantityOfPolyGons; ++i)
        FPolygons[i] = std::move(FPolygons[i + 1]);
    // The last slot was moved from or is the removed one, so it is reset before the quantity
    // drops. Removing the only polygon also clears the kind.
    FPolygons[FQuantityOfPolyGons - 1] = TMaskPolyRec();
    SetQuantityOfPolyGons(FQuantityOfPolyGons - 1);
}

// ---- text image -------------------------------------------------------------------

QStringList SplitCommaText(const QString& Text)
{
    return ItemsOfCommaText(Text, {.BlanksSeparate = true, .EmptyItemAfterCommaAndBlanks = false, .NulIsBlank = true});
}

QString JoinCommaText(const QStringList& Items)
{
    QStringList parts;
    for (const QString& s : Items) {
        bool quote = false;
        // Blanks, control characters, commas and quotes would split or spoil an item on reading.
        // Items with polygon vertices contain commas, so they are quoted.
        for (QChar c : s)
            if (c <= QChar(' ') || c == QChar(',') || c == QChar('"'))
                quote = true;
        if (quote) {
            QString q = s;
            q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            parts << QStringLiteral("\"") + q + QStringLiteral("\"");
        } else {
            parts << s;
        }
    }
    return parts.join(QChar(','));
}

QString MaskPolygonToText(const TMaskPolyRec& p)
{
    QString s;
    const int n = std::min<int>({p.nOfVertex, static_cast<int>(p.MX.size()), static_cast<int>(p.MY.size())});
    // Coordinates are rounded to whole quanta, so an automatic or file mask comes back rounded:
    // 799.6 and 512.2 are written as 800,512_.
    for (int i = 0; i < n; ++i)
        s += QString::number(NearestInt(p.MX[i])) + QChar(',') + QString::number(NearestInt(p.MY[i])) + QChar('_');
    return s;
}

void MaskPolygonFromText(const QString& Text, TMaskPolyRec& p)
{
    // The old polygon goes first and nOfVertex is stored last, so text that raises midway leaves a
    // polygon of zero vertices.
    p = TMaskPolyRec();
    int count = 0;
    int pos = 0;
    const int n = Text.size();
    // Takes the number up to the stop character, or to the end of the text if there is none. The
    // last underscore may therefore be missing, but an x without its y reads as empty and raises.
    auto takeInt = [&](QChar stop) {
        const int e = Text.indexOf(stop, pos);
        const QString t = Text.mid(pos, (e < 0 ? n : e) - pos);
        pos = (e < 0) ? n : e + 1;
        const int v = TextToInt(t);
        if (v < -32768 || v > 32767)
            throw EConvertError(QStringLiteral("'%1' is not a valid coordinate").arg(t));
        return v;
    };
    while (pos < n && p.MX.size() < 1001) {
        const int x = takeInt(QChar(','));
        const int y = takeInt(QChar('_'));
        p.MX.push_back(x);
        p.MY.push_back(y);
        // A pair with x = -1 is an end mark: it is stored but not counted as a vertex.
        if (x != -1)
            ++count;
    }
    p.nOfVertex = static_cast<uint16_t>(count);
}

QString TCurrentMask::ToText() const
{
    QStringList l;
    // An empty mask is this single item, and FromText reads nothing further when it is 0.
    l << QStringLiteral("#Poly=%1").arg(FQuantityOfPolyGons);
    if (FQuantityOfPolyGons != 0) {
        l << QStringLiteral("BitP=") + DotFloatToStrF(FBitPeriod, ffGeneral, 6, 0);
        l << QStringLiteral("TB=") + DotFloatToStrF(FRazv, ffGeneral, 6, 0);
        l << QStringLiteral("X0=%1").arg(Fx0);
        l << QStringLiteral("VDiv=") + DotFloatToStrF(FVoltDiv, ffGeneral, 3, 0);
        l << QStringLiteral("V0=") + DotFloatToStrF(FVolt128, ffGeneral, 3, 0);
        l << QStringLiteral("StdI=%1").arg(FStandardIndex);
        l << QStringLiteral("MskI=%1").arg(FMskIndex);
        l << QStringLiteral("MskNm=") + FStdMskName;
        l << QStringLiteral("Marg=%1").arg(FMaskMargins);
        l << QStringLiteral("Kind=%1").arg(static_cast<int>(FKindOfMask));
        for (int i = 0; i < FQuantityOfPolyGons; ++i)
            l << QStringLiteral("Poly%1=").arg(i + 1) + MaskPolygonToText(FPolygons[i]);
        // Margin items exist only with a nonzero margin; FromText uses the same condition and
        // would raise on a missing #MgPly.
        if (FMaskMargins != 0) {
            l << QStringLiteral("#MgPly=%1").arg(FQuantityOfMarginsPoly);
            for (int i = 0; i < FQuantityOfMarginsPoly; ++i)
                l << QStringLiteral("MgPly%1=").arg(i + 1) + MaskPolygonToText(FPolygons[4 + i]);
        }
    }
    return JoinCommaText(l);
}

void TCurrentMask::FromText(const QString& Text)
{
    const QStringList items = SplitCommaText(Text);
    // The first item with the name wins, whatever its case. A missing item gives empty text:
    // numbers then raise, while a name or a polygon just comes out empty.
    auto value = [&](const QString& name) {
        for (const QString& it : items) {
            const int eq = it.indexOf(QChar('='));
            if (eq >= 0 && it.left(eq).compare(name, Qt::CaseInsensitive) == 0)
                return it.mid(eq + 1);
        }
        return QString();
    };
    SetQuantityOfPolyGons(TextToInt(value(QStringLiteral("#Poly"))));
    const int nPoly = FQuantityOfPolyGons;
    if (nPoly == 0)
        return;
    FBitPeriod = DotStrToFloat(value(QStringLiteral("BitP")));
    FRazv = DotStrToFloat(value(QStringLiteral("TB")));
    Fx0 = static_cast<uint16_t>(TextToInt(value(QStringLiteral("X0"))));
    FVoltDiv = DotStrToFloat(value(QStringLiteral("VDiv")));
    FVolt128 = DotStrToFloat(value(QStringLiteral("V0")));
    SetStandardIndex(TextToInt(value(QStringLiteral("StdI"))));
    SetMaskMargins(TextToInt(value(QStringLiteral("Marg"))));
    const int kind = TextToInt(value(QStringLiteral("Kind")));
    // Checked before the cast, so that no value outside the enumeration reaches FKindOfMask.
    if (kind < komNone || kind > komUserMask)
        throw EConvertError(QStringLiteral("Bad mask kind %1").arg(kind));
    FKindOfMask = static_cast<TKindOfMask>(kind);
    SetMskIndex(TextToInt(value(QStringLiteral("MskI"))));
    FStdMskName = value(QStringLiteral("MskNm"));
    // Slots 4..7 are about to receive margin polygons, so mask polygons beyond the fourth are
    // given up.
    if (FMaskMargins != 0 && nPoly > 4)
        SetQuantityOfPolyGons(4);
    for (int i = 0; i < FQuantityOfPolyGons; ++i)
        MaskPolygonFromText(value(QStringLiteral("Poly%1").arg(i + 1)), FPolygons[i]);
    if (FMaskMargins != 0) {
        FQuantityOfMarginsPoly = static_cast<uint8_t>(std::clamp(TextToInt(value(QStringLiteral("#MgPly"))), 0, 4));
        for (int i = 0; i < FQuantityOfMarginsPoly; ++i)
            MaskPolygonFromText(value(QStringLiteral("MgPly%1").arg(i + 1)), FPolygons[4 + i]);
    }
    BuildRasterAndShow();
}

// ---- automatic mask ------------------------------------------------------------------

namespace {
// Marks a column that gives no vertex. It lies outside the rows 1..1023, so it cannot be mistaken
// for a real one.
constexpr int kDropped = -555;

// Tells whether every column between a and b lies within t rows of the straight line joining their
// rows. A dropped column lies hundreds of rows off a line between real rows, so no line can bridge
// a thinned flat run.
bool SegmentFitsBound(const std::vector<int>& B, int a, int b, double t)
{
    // Neighbouring columns have nothing between them and fit; this also keeps the division below
    // from b = a.
    if (b < a + 2)
        return true;
    const double slope = static_cast<double>(B[b] - B[a]) / (b - a);
    auto fits = [&](int k) { return std::fabs(B[k] - (B[a] + slope * (k - a))) <= t; };
    // Starts at the middle, where a bow departs most from its chord, so many misfits end early;
    // the order does not change the result.
    for (int k = (a + b) / 2 + 1; k <= b; ++k)
        if (!fits(k))
            return false;
    for (int k = (a + b) / 2; k >= a + 1; --k)
        if (!fits(k))
            return false;
    return true;
}
}  // namespace

// Each pass shifts the profile by dY, widens it sideways by dX, thins the outline to few vertices
// and closes it along the screen edge. Pass 0 makes the polygon below the trace, pass 1 the one
// above.
void TCurrentMask::BuildAutoMaskFromProfile(const std::vector<int>& P, int dX, int dY)
{
    // At least 1 and at most 1000, so the outline from dX to 4000 - dX keeps 2000 columns or more.
    dX = std::clamp(dX, 1, 1000);
    // DestroyMask resets the kind again; what lasts from this call is the cleared margins.
    SetUserMaskKind();
    DestroyMask();
    for (int pass = 0; pass < 2; ++pass) {
        const bool upper = pass == 1;
        std::vector<int> T(4001), B(4001);
        for (int c = 0; c <= 4000; ++c) {
            const int p = c < static_cast<int>(P.size()) ? P[c] : 512;
            T[c] = std::clamp(upper ? p + dY : p - dY, 1, 1023);
        }
        // B is widened while T stays as the source; widening B from itself would spread extremes
        // further than dX columns.
        B = T;
        for (int k = -dX; k <= dX; ++k) {
            if (k == 0)
                continue;
            const int ak = std::abs(k);
            // Takes the lowest (below) or highest (above) row within dX columns either side, so
            // steep edges keep their horizontal distance. The limits keep c + k inside 0..4000.
            for (int c = ak; c <= 4000 - ak; ++c)
                B[c] = upper ? std::max(B[c], T[c + k]) : std::min(B[c], T[c + k]);
        }
        // The outermost dX columns had no full window on both sides and are left out of the
        // polygon.
        for (int c = 0; c < dX; ++c)
            B[c] = kDropped;
        for (int c = 4001 - dX; c <= 4000; ++c)
            B[c] = kDropped;
        // Long flat runs keep only their ends.
        int i = dX;
        while (i < 4000 - dX - 100) {
            // Comparing the far end first skips most columns cheaply; a flat run needs 101 equal
            // columns to be thinned.
            if (B[i] != B[i + 100]) {
                ++i;
                continue;
            }
            int j = i + 1;
            while (j <= i + 99 && B[j] == B[i])
                ++j;
            if (j <= i + 99) {
                // Column j is the first that differs, and no long run can start between i and j.
                i = j;
                continue;
            }
            int e = i;
            while (e + 1 <= 4000 - dX && B[e + 1] == B[i])
                ++e;
            for (int c = i + 1; c <= e - 1; ++c)
                B[c] = kDropped;
            i = e + 1;
        }
        // Straight stretches keep only their ends.
        const double tol = std::max(std::min(dX, dY) / 10.0, 0.53);
        i = dX;
        while (i < 4000 - dX) {
            // Searches for the longest chord from i by halving steps: a fit lengthens it, a misfit
            // shortens it. From 512 the steps 256, 128 down to 1 allow up to 1023 columns, in ten
            // tests at most.
            int len = std::min(512, 4000 - dX - i), step = 512, last = i;
            bool fitted = false;
            int end = i;
            do {
                step /= 2;
                end = i + len;
                fitted = SegmentFitsBound(B, i, end, tol);
                if (fitted) {
                    last = end;
                    len = std::min(len + step, 4000 - dX - i);
                } else {
                    len -= step;
                }
            } while (!(step == 0 || (fitted && end == 4000 - dX)));
            for (int c = i + 1; c <= last - 1; ++c)
                B[c] = kDropped;
            // Near the right end the start length is short, and subtracting steps can bring it to
            // zero or below. Going on by at least one column keeps the loop from standing still.
            i = last > i ? last : i + 1;
        }
        const int edge = upper ? 1023 : 1;
        std::vector<TMaskFileVertex> v;
        v.push_back({static_cast<double>(dX), static_cast<double>(edge)});
        // The columns dX and 4000 - dX are never dropped, since thinning removes only the inside
        // of a run, so the outline meets both edge vertices vertically.
        for (int c = dX; c <= 4000 - dX; ++c)
            if (B[c] != kDropped)
                v.push_back({static_cast<double>(c), static_cast<double>(B[c])});
        v.push_back({static_cast<double>(4000 - dX), static_cast<double>(edge)});
        if (FQuantityOfPolyGons < 8) {
            TMaskPolyRec& p = FPolygons[FQuantityOfPolyGons];
            p.nOfVertex = static_cast<uint16_t>(v.size());
            p.MX.clear();
            p.MY.clear();
            for (const auto& vv : v) {
                p.MX.push_back(vv.X);
                p.MY.push_back(vv.Y);
            }
            SetQuantityOfPolyGons(FQuantityOfPolyGons + 1);
        }
        // Set after DestroyMask and after the quantity, as emptying the mask had reset the kind.
        FKindOfMask = komAutoMask;
    }
    BuildRasterAndShow();
}

// ---- the handler ------------------------------------------------------------------------

void CurrentMaskControlFunction(QString& s, bool UndoSetup, bool WriteMode)
{
    if (!WriteMode) {
        s = CurrentMask().ToText();
        return;
    }
    // Must come before the erasing, or undo would record an empty mask. FromText then works on a
    // cleared mask.
    RecordCurrentMaskForUndo(UndoSetup);
    EraseMaskAsCommand();
    CurrentMask().FromText(s);
}

void RecordCurrentMaskForUndo(bool UndoSetup)
{
    if (GCurrentMaskHandler)
        GCurrentMaskHandler->UpdateUndo(UndoSetup);
}

void RegisterCurrentMaskHandler()
{
    // Without a command tree the handler stays null and recording for undo does nothing.
    if (!RootTreeSpider)
        return;
    GCurrentMaskHandler =
        RootTreeSpider->AddComplexObjectHandler(QStringLiteral("NOGPIB:Mask:CurrentMask"), &CurrentMaskControlFunction);
    // The mask is recorded by the action that changes it, into that action's
    // undo step: one undo takes back the change and the mask with it.
    GCurrentMaskHandler->SetDisableOfStartNewUndoKadr(true);
}

// ---- automatic mask from a trace, alignment ------------------------------------------

#include "acquisition/AcquisitionServices.h"
#include "acquisition/TimebaseCommands.h"
#include "common/EngNumber.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"

// Reduces the trace to one row per column, fills the columns without a point, and hands the
// profile to BuildAutoMaskFromProfile.
void CreateAutoMask(int Source, double DeltaXDiv, double DeltaYDiv)
{
    if (Source < 0 || Source >= 12)
        return;
    // A division is 400 columns or 128 rows: 0.1 and 0.5 divisions give 40 and 64.
    const int dX = NearestInt(400 * DeltaXDiv);
    const int dY = NearestInt(1024.0 / 8 * DeltaYDiv);
    TSignalObj& s = SignalObj(Source);
    std::vector<int> P(4003, 0);
    std::vector<bool> has(4001, false);
    const double nReal = s.GetPointOfSignal_for_X_Quantum(4000);
    // -1 makes the loop below run no times, which leads to the flat profile at row 512.
    const int N = std::isfinite(nReal) ? std::clamp(NearestInt(nReal), -1, s.KolPointsAbs() - 1) : -1;
    for (int k = 0; k <= N; ++k) {
        const double xq = s.GetX_Quantum_for_PointOfSignal(k);
        if (!std::isfinite(xq))
            continue;
        const int c = NearestInt(xq);
        if (c < 0 || c > 4000)
            continue;
        const double v = s.GetReAbs(k);
        if (IsAbsentPoint(v))
            continue;
        const double yq = s.Get_Y_MarkerOfVoltZoom(v);
        // When several points share a column the last one counts. The inner clamp keeps huge
        // values within the range of an int before rounding.
        P[c] = std::clamp(NearestInt(std::isfinite(yq) ? std::clamp(yq, -1e6, 1e6) : 1.0), 1, 1023);
        has[c] = true;
    }
    int prev = -1;
    for (int c = 0; c <= 4000; ++c) {
        if (!has[c])
            continue;
        // Columns left of the first point take its row; gaps between points are interpolated. With
        // row 100 at column 10 and row 120 at column 14, column 12 gets 110.
        if (prev < 0) {
            for (int j = 0; j < c; ++j)
                P[j] = P[c];
        } else {
            for (int j = prev + 1; j < c; ++j)
                P[j] = NearestInt(P[prev] + static_cast<double>(P[c] - P[prev]) * (j - prev) / (c - prev));
        }
        prev = c;
    }
    if (prev < 0)
        std::fill(P.begin(), P.end(), 512);
    else
        for (int j = prev + 1; j <= 4000; ++j)
            P[j] = P[prev];
    P.resize(4001);
    CurrentMask().BuildAutoMaskFromProfile(P, dX, dY);
}

void SetScalesOfChannelsForCurrentMask()
{
    TCurrentMask& m = CurrentMask();
    if (!m.StandardMaskAtTheScreen() || !IsMaskAlignOn())
        return;
    // Only pulse masks carry a voltage scale; for eye masks just the timebase is set.
    if (m.FKindOfMask == komStdPulse) {
        // The limited values are written back to the mask, so its text shows what the channels
        // were given.
        m.FVoltDiv = std::clamp(m.FVoltDiv, 0.001, 0.255);
        m.FVolt128 = std::clamp(m.FVolt128, -1.0, 1.0);
        for (int ch = 0; ch < 4; ++ch) {
            SetChannelScale(ch, m.FVoltDiv);
            SetChannelOffset(ch, m.FVolt128);
        }
    }
    // The timebase goes first to about four times the mask's scale and then to the scale itself.
    // The second call must stay last, since it leaves the scale the mask was drawn for.
    SetTBScaleFromMask(RoundTo125(4 * m.FRazv));
    SetTBScaleFromMask(m.FRazv);
    // The aligned timebase is what the user asked for by aligning: it becomes
    // the solver's fixed values, as a scale typed in would, so that a later
    // recalculation (another channel count, a new record-length limit) keeps
    // it instead of going back to the scale the user had before the mask.
    FixAllTBParameters();
}
