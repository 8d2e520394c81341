// Eye masks of the older instrument family: plain text files with regions
// made of a standard outline and optional outer and inner margin outlines.
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "instrument/ModelCatalogue.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskFiles.h"
#include "masks_eye_jitter/TextMasks.h"

namespace {
const QString kSignature = QStringLiteral("MASK_FILE_OVQ310");
const QString kBitPeriod = QStringLiteral(":MTES:SCAL:XDEL ");
const QString kRegionNumber = QStringLiteral("/* Region Number         */  ");
const QString kRegionType = QStringLiteral("/* Region Type           */");
const QString kVertexCount = QStringLiteral("/* Number of vertices    */  ");
const QString kTypeStd = QStringLiteral("/* Region Type           */  STD");
const QString kTypeMax = QStringLiteral("/* Region Type           */  MARGIN_MAX");
const QString kTypeMin = QStringLiteral("/* Region Type           */  MARGIN_MIN");

// Thrown by ToInt and ToCoordinate on unreadable text. It unwinds through the region readers to
// the catch in LoadOVQ310Polygons, which returns false even when earlier regions are already in
// the current mask.
struct TConvertFailure {};

// Splits at LF and drops one CR at the end of a line, so files with either line ending read alike.
bool ReadLines(const QString& FileName, QStringList& Lines)
{
    // Text masks are no larger than ini masks.
    QByteArray bytes;
    if (platform::ReadRegularFile(FileName, kMaxIniFileBytes, bytes) != platform::TReadError::None)
        return false;
    Lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString& l : Lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return true;
}

int ToInt(const QString& t)
{
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    if (!ok)
        throw TConvertFailure();
    return v;
}

// MAX and MIN become plus and minus 1000000, so far outside the screen that the clamp in
// BuildRegionPolygon pins them to its edge: x MAX ends at 3999, y MIN at 1.
double ToCoordinate(const QString& t)
{
    const QString u = t.trimmed().toUpper();
    if (u == QLatin1String("MAX"))
        return 1000000;
    if (u == QLatin1String("MIN"))
        return -1000000;
    bool ok = false;
    const double v = DotStrToFloatDef(u, 0, &ok);
    if (!ok || !std::isfinite(v))
        throw TConvertFailure();
    return v;
}

// Reads the regions of one file; a reader walks the lines from the start for
// every region.
class TRegionReader {
public:
    explicit TRegionReader(const QStringList& Lines) : FLines(Lines) {}
    void Restart() { FPos = 0; }
    // Next non-empty trimmed line; false at the end of the file.
    bool Next(QString& Line)
    {
        while (FPos < FLines.size()) {
            Line = FLines[FPos++].trimmed();
            if (!Line.isEmpty())
                return true;
        }
        return false;
    }
    // Searches forward from the current position, not from the start. ReadRegion relies on this:
    // once a header of region n is consumed, the next call finds the following block with the same
    // number. A failed search leaves the reader at the end of the file.
    bool FindRegionHeader(int n)
    {
        QString l;
        while (Next(l))
            if (l.startsWith(kRegionNumber) && ToInt(l.mid(kRegionNumber.size())) == n)
                return true;
        return false;
    }
    // Reads a vertex count line and its vertex lines; Count fixed by the first outline.
    bool ReadRegionVertices(int& Count, std::vector<TMaskFileVertex>& V)
    {
        QString l;
        if (!Next(l) || !l.startsWith(kVertexCount))
            return false;
        const int c = ToInt(l.mid(kVertexCount.size()));
        // The upper bound keeps the count well inside the uint16_t that BuildRegionPolygon stores
        // it in.
        if (c <= 0 || c > 1000)
            return false;
        // A negative Count means that no outline has been read yet. Later outlines must have the
        // same number of vertices, because BuildRegionPolygon pairs them by index.
        if (Count < 0)
            Count = c;
        else if (c != Count)
            return false;
        V.clear();
        for (int i = 0; i < c; ++i) {
            if (!Next(l))
                return false;
            l = l.toUpper();
            const int comma = l.indexOf(QLatin1Char(','));
            if (comma < 0)
                return false;
            QString ys = l.mid(comma + 1);
            // A comma after the y value is dropped: "0.2, 0.5," gives x 0.2 and y 0.5.
            const int second = ys.indexOf(QLatin1Char(','));
            if (second >= 0)
                ys.remove(second, 1);
            V.push_back({ToCoordinate(l.left(comma)), ToCoordinate(ys)});
        }
        return true;
    }

private:
    // Held by reference, so the line list must outlive the reader.
    const QStringList& FLines;
    int FPos = 0;
};

// Writes one outline into the current mask. With m = 0 region n goes to slot n - 1; otherwise m is
// the margin in percent and regions 1 to 4 go to slots 4 to 7. Region numbers outside these ranges
// are ignored without an error.
void BuildRegionPolygon(int n, const std::vector<TMaskFileVertex>& Std, const std::vector<TMaskFileVertex>& Marg,
                        int m, int count, bool& Centred)
{
    TCurrentMask& mask = CurrentMask();
    if (n < 1 || n > 8 || (m != 0 && n > 4))
        return;
    int slot;
    if (m == 0) {
        slot = n - 1;
        if (mask.FQuantityOfPolyGons < n)
            mask.SetQuantityOfPolyGons(n);
    } else {
        slot = n + 3;
        if (mask.FQuantityOfMarginsPoly < n)
            mask.FQuantityOfMarginsPoly = static_cast<uint8_t>(n);
    }
    TMaskPolyRec& p = mask.FPolygons[slot];
    p.nOfVertex = static_cast<uint16_t>(count);
    // One entry more than there are vertices: the last one keeps -1, which no clamped vertex can
    // have.
    p.MX.assign(count + 1, -1.0);
    p.MY.assign(count + 1, -1.0);
    const double f = m / 100.0;
    // Once set, the flag stays set for the later regions of the file, even if their own first
    // vertex is not negative.
    if (!Std.empty() && Std[0].X < -0.1)
        Centred = true;
    const double offset = Centred ? 2000 : 800;
    for (int i = 0; i < count; ++i) {
        double x = Std[i].X, y = Std[i].Y;
        // The margin moves each vertex from the standard outline towards the margin outline: with
        // m = 50, x 0.2 and margin x 0.4 give 0.3.
        if (m != 0 && i < static_cast<int>(Marg.size())) {
            x += (Marg[i].X - Std[i].X) * f;
            y += (Marg[i].Y - Std[i].Y) * f;
        }
        // Mask units become screen quanta: x 0.5, y 0.5 gives X = 1200 + 800 = 2000 and Y = 0.5 *
        // 1024 = 512. In a centred mask x 0 already lies at 2000.
        const double X = 2400 * x + offset, Y = (0.5 * y + 0.25) * 1024;
        // NaN is replaced first, since std::clamp would pass it through.
        p.MX[i] = std::isnan(X) ? 1.0 : std::clamp(X, 1.0, 3999.0);
        p.MY[i] = std::isnan(Y) ? 1.0 : std::clamp(Y, 1.0, 1023.0);
    }
}

// Expects the blocks of a region in the order STD, MARGIN_MAX, MARGIN_MIN, each under its own
// region header. The standard polygon is stored before the margins are looked at, so it stays in
// the mask even when a margin block is missing and the result is false.
bool ReadRegion(TRegionReader& r, int n, bool& Centred)
{
    r.Restart();
    if (!r.FindRegionHeader(n))
        return false;
    QString l;
    if (!r.Next(l) || !l.contains(kTypeStd))
        return false;
    int count = -1;
    std::vector<TMaskFileVertex> std, marg;
    if (!r.ReadRegionVertices(count, std))
        return false;
    BuildRegionPolygon(n, std, marg, 0, count, Centred);
    const int margins = CurrentMask().FMaskMargins;
    if (margins == 0)
        return true;
    if (!r.FindRegionHeader(n) || !r.Next(l) || !l.contains(kTypeMax))
        return false;
    if (margins > 0 && r.ReadRegionVertices(count, marg)) {
        BuildRegionPolygon(n, std, marg, margins, count, Centred);
        return true;
    }
    // A negative margin arrives here with the vertices of the maximum block unread; the header
    // search skips them. The sign is then turned, so -30 moves the outline 30 % towards the
    // minimum one.
    if (!r.FindRegionHeader(n) || !r.Next(l) || !l.contains(kTypeMin))
        return false;
    if (!r.ReadRegionVertices(count, marg))
        return false;
    BuildRegionPolygon(n, std, marg, -margins, count, Centred);
    return true;
}
}  // namespace

// MaskRecord is untouched until the signature is found as the first non-empty line. After that it
// is reset and filled step by step, so a later false can leave it partly filled.
bool TListOfMasksInCurrentStandard::LoadMaskAsOVQ310(const QString& FileName, TMaskRecord& MaskRecord)
{
    QStringList lines;
    if (!ReadLines(FileName, lines))
        return false;
    bool first = true;
    int stdCount = 0, maxCount = 0, minCount = 0;
    for (const QString& raw : lines) {
        const QString l = raw.trimmed();
        if (l.isEmpty())
            continue;
        if (first) {
            if (l != kSignature)
                return false;
            first = false;
            MaskRecord = TMaskRecord();
            MaskRecord.FMaskName = QFileInfo(FileName).completeBaseName();
            MaskRecord.FKindOfMask = komStdEye;
            continue;
        }
        if (l.startsWith(QLatin1Char('"'))) {
            MaskRecord.FMaskName = l.mid(1, l.size() - 2);
        } else if (l.startsWith(kBitPeriod)) {
            bool ok = false;
            const double period = DotStrToFloatDef(l.mid(kBitPeriod.size()), 0, &ok);
            // Written as !(period > 0) so that NaN fails too; the second test rejects a period so
            // small that its inverse overflows. A period of 1e-10 gives a bit rate of 1e10.
            if (!ok || !(period > 0) || !std::isfinite(1 / period))
                return false;
            MaskRecord.FBitRate = 1 / period;
            if (IsBitRateBeyondBandwidth(MaskRecord.FBitRate))
                return false;
            MaskRecord.FBitRateS = FormatValueWithEngPrefix(ammBoth, 6, false, MaskRecord.FBitRate) + QStringLiteral("bps");
        } else if (l.startsWith(kRegionType)) {
            if (l.contains(QLatin1String("MARGIN_MAX")))
                ++maxCount;
            else if (l.contains(QLatin1String("MARGIN_MIN")))
                ++minCount;
            else if (l.contains(QLatin1String("STD")))
                ++stdCount;
        }
    }
    if (first)
        return false;
    // Margins are offered only when the outlines of the three types are equal in number; which
    // regions they belong to is not checked here.
    MaskRecord.FTypeOfMargins = (stdCount == maxCount && maxCount == minCount) ? tomQ310 : tomQ310NoneMargins;
    return true;
}

// Stops at the first region that cannot be read, so region 3 is not tried when region 2 is
// missing. Regions read before that stay in the current mask.
bool LoadOVQ310Polygons(const QString& FileName)
{
    QStringList lines;
    if (!ReadLines(FileName, lines))
        return false;
    TRegionReader reader(lines);
    bool centred = false;
    bool first = false;
    try {
        for (int n = 1; n <= 8; ++n) {
            if (!ReadRegion(reader, n, centred))
                break;
            if (n == 1)
                first = true;
        }
    } catch (const TConvertFailure&) {
        return false;
    }
    return first;
}
