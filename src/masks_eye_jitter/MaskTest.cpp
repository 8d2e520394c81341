/*
 * Counts the points of waveforms or of the waveform database that hit the mask, and acts on the
 * result. During an acquisition TestScreenPointAgainstMask adds to the counters and raises
 * GHitFlag; CheckMaskRunUntil then updates the totals, checks the stop limit, beeps or saves, and
 * lowers the flags for the next round. The database takes another path: MaskDatabaseIdleRefresh
 * recounts it whole unless both it and the raster are marked as tested. Both paths go through
 * UpdateMaskResults, which passes the counters to the page, and MaskResAnswer reads the same
 * counters for queries.
 */
#include "masks_eye_jitter/MaskTest.h"

#include <QFile>
#include <algorithm>
#include <cmath>

#include "acquisition/AcquisitionServices.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "platform/FileAccess.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskSwitches.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "masks_eye_jitter/MaskResults.h"
#include "framework/DataFolders.h"
#include "waveforms/AutomaticSaves.h"
#include "waveforms/SignalObj.h"
#include "waveforms/WaveformDatabase.h"
#include "waveforms/WaveformFiles.h"
#include "masks_eye_jitter/MaskServices.h"

namespace {
TMaskTestCounters GCounters;
// Stays up until the acquisition is counted or the counters are reset, so many hits in one
// acquisition make one failed waveform.
bool GHitFlag = false;
// Set at run preparation and cleared after counting, so a second hand-over does not count the same
// acquisition again.
bool GNewAcquisition = false;
QString GFailedBase;
int GFailedCounter = 0;

// The run-until count of a kind; a negative setting counts as 0.
uint64_t LimitCount(int RunUntil)
{
    return static_cast<uint64_t>(std::max(0, GetMaskLimitCount(RunUntil)));
}
}  // namespace

TMaskTestCounters& MaskTestCounters()
{
    return GCounters;
}

void ResetMaskTestCounters()
{
    GCounters = TMaskTestCounters();
    GHitFlag = false;
    // The next acquisition writes failed samples and hits only when it has a
    // hit, so the page must show the zeros now or keep the old counts.
    RewriteMaskResultCells();
}

void SetMaskNewAcquisition()
{
    GNewAcquisition = true;
}

bool MaskHitFlag()
{
    return GHitFlag;
}

bool TestScreenPointAgainstMask(int Source, double XQuantum, double YQuantum, int Weight)
{
    const TMask_Image* img = MaskImage();
    if (!img || !std::isfinite(XQuantum) || !std::isfinite(YQuantum))
        return false;
    const double xr = std::nearbyint(XQuantum);
    if (xr < 0 || xr > 4000)
        return false;
    const int x = static_cast<int>(xr);
    // A point above or below the screen is tested on row 1 or 1023 rather than dropped, while one
    // beyond the left or right edge was rejected above.
    const int y = NearestInt(std::clamp(YQuantum, 1.0, 1023.0));
    const uint8_t bits = img->GetMaskOfPoint(x, static_cast<uint16_t>(y));
    if (bits == 0)
        return false;
    GHitFlag = true;
    const uint64_t weight = static_cast<uint64_t>(std::max(0, Weight));
    // One point adds its weight once here but to every polygon that holds it: bits 0x22 with
    // weight 3 add 3 to FailedSamples and 3 each to Hits[1] and Hits[5], so the hits can sum to
    // more than the samples.
    GCounters.FailedSamples += weight;
    for (int b = 0; b < 8; ++b)
        if (bits & (1u << b))
            GCounters.Hits[b] += weight;
    PaintMaskErrorPoint(Source, x, y);
    return true;
}

void UpdateMaskResults()
{
    // Counted for the mask page: it is open exactly while "Mask:TestOn" is on.
    if (!MaskResultsPage().Open)
        return;
    const TMask_Image* img = MaskImage();
    if (!img || img->PolygonCount(0) == 0)
        return;
    const int source = GetMaskCompareWith();
    const bool database = source == kMaskDatabaseSource;
    if (!IsMaskTesting() && !database)
        return;
    if (database) {
        const TDataBaseObj& db = GetDataBaseObj();
        // The database holds its own totals, so they replace the counters; waveforms are added up
        // one by one.
        GCounters.TotalWfms = static_cast<uint64_t>(std::max(0, db.GetSignalsCount()));
        GCounters.TotalSamples = static_cast<uint64_t>(std::max<int64_t>(0, db.GetNumberOfSamples()));
    } else {
        ++GCounters.TotalWfms;
        if (source >= 0 && source < 12)
            GCounters.TotalSamples += static_cast<uint64_t>(std::max(0, SignalObj(source).KolPointsAbs()));
    }
    // The database test raises GHitFlag whether or not anything hit, so there it says nothing
    // about a failed waveform.
    if (GHitFlag && !database)
        ++GCounters.FailedWfms;
    WriteMaskResultCells(GHitFlag);
}

void CheckMaskRunUntil()
{
    if (!IsMaskTestOn() || !MaskImage() || !IsMaskTesting() || GetMaskCompareWith() == kMaskDatabaseSource
        || !GNewAcquisition)
        return;
    UpdateMaskResults();
    bool reached = false;
    // Compared with >= because samples can grow by more than one at a time: with a limit of 100, a
    // step from 95 to 105 still stops. A limit of 0 is reached at the first check.
    switch (GetMaskRunUntil()) {
    case 1: reached = GCounters.FailedWfms >= LimitCount(1); break;
    case 2: reached = GCounters.FailedSamples >= LimitCount(2); break;
    case 3: reached = GCounters.TotalWfms >= LimitCount(3); break;
    case 4: reached = GCounters.TotalSamples >= LimitCount(4); break;
    default: break;
    }
    if (reached && IsMaskTesting()) {
        MaskTestingOff();
        // Through the run-control command, so that the acquisition really stops.
        ChangeRunControlHook(0);
        if (GetRunControl() == 2)
            ChangeRunControlHook(1);
    }
    if (GHitFlag) {
        if (IsMaskActionChecked(0))
            SoundBeep();
        if (IsMaskActionChecked(1))
            SaveFailedWaveform();
    }
    GHitFlag = false;
    GNewAcquisition = false;
}

QString MaskFailedBaseName()
{
    if (GFailedBase.isEmpty())
        GFailedBase = GetDataFolder(TDataFolder::MaskTestFiles) + QStringLiteral("Noname");
    return GFailedBase;
}

void SetMaskFailedBaseName(const QString& BaseName)
{
    GFailedBase = BaseName;
    GFailedCounter = 0;
}

int MaskFailedFileCounter()
{
    return GFailedCounter;
}

QString NextFailedWaveformName()
{
    QString name = MaskFailedBaseName();
    // The first file keeps the bare name; the next ones get -00001, -00002 and so on.
    if (GFailedCounter > 0)
        name += QStringLiteral("-%1").arg(GFailedCounter, 5, 10, QChar('0'));
    return name;
}

void SaveFailedWaveform()
{
    const int source = GetMaskCompareWith();
    const QString name = NextFailedWaveformName();
    const int type = std::clamp(GetMaskFileFormat(), 0, 2);
    static const char* const kExt[3] = {".wfm", ".txt", ".txty"};
    // A disk running short stops the saving before it fills the disk.
    if (!RoomForAutomaticSave(name + QLatin1String(kExt[type]))) {
        StopSavingFailedWaveforms();
        return;
    }
    // Advances before the file is written, so a failed save or a source without a waveform still
    // uses up a number.
    ++GFailedCounter;
    if (source < 0 || source >= 12)
        return;
    platform::TFileWriter w(name + QLatin1String(kExt[type]));
    if (!w.Open())
        return;
    TSignalObj& s = SignalObj(source);
    const bool ok = type == 0 ? StoreSignalIntoBinFile(s, w.Device()) : StoreSignalIntoTextFile(s, w.Device(), type == 2);
    if (ok)
        w.Commit();
}

void TestDataBaseAgainstMask()
{
    const TDataBaseObj& db = GetDataBaseObj();
    const TMask_Image* img = MaskImage();
    if (!db.DB_Open() || !img)
        return;
    // Raised even without a hit, so that the page also receives the failed samples and hits, which
    // restart from zero here and may stay there.
    GHitFlag = true;
    GCounters.FailedSamples = 0;
    for (uint64_t& h : GCounters.Hits)
        h = 0;
    const int n = db.KolPointsZoom();
    for (int k = 0; k < n; ++k) {
        const double xq = db.GetX_Quantum_for_PointOfSignal(k);
        if (!std::isfinite(xq))
            continue;
        const double xr = std::nearbyint(xq);
        // Relies on x rising with k: the first point past the screen ends the scan, while points
        // left of it are skipped.
        if (xr > 4000)
            break;
        if (xr < 0)
            continue;
        const int x = static_cast<int>(xr);
        for (int y = 0; y < 1024; ++y) {
            const uint32_t c = db.GetHintsOnThePoint(k, y);
            if (c == 0)
                continue;
            const uint8_t bits = img->GetMaskOfPoint(x, static_cast<uint16_t>(y));
            if (bits == 0)
                continue;
            GCounters.FailedSamples += c;
            for (int b = 0; b < 8; ++b)
                if (bits & (1u << b))
                    GCounters.Hits[b] += c;
            PaintMaskErrorPoint(kMaskDatabaseSource, x, y);
        }
    }
    BuildMaskResultsPage();
    UpdateMaskResults();
}

void MaskIdleRefresh()
{
    UpdateMaskLayer();
}

void MaskDatabaseIdleRefresh()
{
    TDataBaseObj& db = GetDataBaseObj();
    TMask_Image* img = MaskImage();
    // A new raster starts with its flag down, so a rebuilt mask is counted again even if the
    // database stayed the same. Both flags go up after the count, which spares the full scan on
    // later refreshes.
    if (img && IsMaskTestActiveForSource(kMaskDatabaseSource) && db.DB_Open()
        && !(db.MaskBuilded() && img->DataBaseBuilded())) {
        TestDataBaseAgainstMask();
        db.SetMaskBuilded(true);
        img->SetDataBaseMaskTestRealized(true);
    }
}


QString MaskResAnswer(const QString& Argument, bool Header)
{
    const QString arg = Argument.trimmed().toUpper();
    auto withHeader = [&](const QString& head, const QString& value) {
        return Header ? QStringLiteral(":") + head + QChar(' ') + value : value;
    };
    if (arg.startsWith(QLatin1String("ALLWFM")))
        return withHeader(QString(), QString::number(GCounters.TotalWfms));
    if (arg.startsWith(QLatin1String("FAILWFM")))
        return withHeader(QString(), QString::number(GCounters.FailedWfms));
    if (arg.startsWith(QLatin1String("ALLSMPL")))
        return withHeader(QString(), QString::number(GCounters.TotalSamples));
    if (arg.startsWith(QLatin1String("FAILSMPL")))
        return withHeader(QString(), QString::number(GCounters.FailedSamples));
    if (!arg.startsWith(QLatin1String("POLY")))
        return withHeader(arg, QStringLiteral("BAD PARAMETR"));
    if (arg.size() < 5 || arg[4] < QChar('1') || arg[4] > QChar('8'))
        return withHeader(arg, QStringLiteral("BAD POLYGON'S NUMBER"));
    const TCurrentMask& m = CurrentMask();
    // A number above the mask's count is lowered to the last polygon, and the header names the one
    // really read: POLY8 on a mask of three answers for polygon 3.
    int n = std::min(arg[4].digitValue(), static_cast<int>(m.FQuantityOfPolyGons));
    const bool margins = m.FMaskMargins != 0;
    if (margins)
        n = std::min(n, 4);
    // A mask without polygons has no counter to name.
    auto hits = [&](int bit) -> int64_t {
        return (n >= 1 && bit >= 0 && bit < 8) ? static_cast<int64_t>(GCounters.Hits[bit]) : 0;
    };
    QString selector;
    int64_t value = hits(n - 1);
    // With a positive margin, Hits[1] = 30 and Hits[5] = 50, POLY2 answers 30, POLY2ALL 50 and
    // POLY2MAR 20. With a negative margin the last two give 30 and 50. Another suffix is ignored,
    // and signed values let the difference go below zero without wrapping.
    if (margins) {
        const QString sel = arg.mid(5, 3);
        const bool positive = m.FMaskMargins > 0;
        if (sel == QLatin1String("MAR")) {
            selector = sel;
            value = positive ? hits(n + 3) - hits(n - 1) : hits(n + 3);
        } else if (sel == QLatin1String("ALL")) {
            selector = sel;
            value = positive ? hits(n + 3) : hits(n - 1);
        }
    }
    return withHeader(QString::number(n) + selector, QString::number(value));
}
