/*
 * Adds up acquisitions of one live source in a grid of hit counts, writes and reads that grid as a
 * file, and paints it. A collection is opened by StartDB and given its source by SetSource; the
 * first AddSignalToDB then lays out the grid and fixes the mapping from value to cell, and later
 * ones only add hits. It stops on request, at a set count, or when the scale detector reports that
 * the source changed since the last hand-over. Only a successful write or read goes on to Finish,
 * which enables and draws the database. The detector and the database are single objects made on
 * first use.
 */
#include "waveforms/WaveformDatabase.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <memory>

#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "waveforms/AcquisitionState.h"
#include "framework/Hints.h"
#include "waveforms/DisplayHooks.h"
#include "framework/CommandTree.h"
#include "platform/BinaryPack.h"
#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "framework/FileRefusal.h"
#include "platform/Services.h"
#include "platform/TextFormat.h"
#include "framework/LanguageStrings.h"
#include "waveforms/ScalesPage.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformFiles.h"

TDatabaseLayerProvider OnGetDatabaseLayer = nullptr;

namespace {

// Both tolerances are absolute, not relative to the size of the values compared.
constexpr double kXTolerance = 1e-15;
constexpr double kYTolerance = 1e-6;
constexpr int kFinishedHintMs = 5000;

bool Differs(double a, double b, double tolerance) { return std::fabs(a - b) > tolerance; }

// "Save:Disk:RunUntil": the waveforms after which a collection stops (0: by hand).
int RunUntilCount()
{
    return GetValueForProgram(HandlerAt<TIntEditApplHandler>("Save:Disk:RunUntil"));
}

TOnOffAppleHandler* DatabaseVisibleHandler()
{
    return HandlerAt<TOnOffAppleHandler>("Save:Disk:DBVisible");
}

// The message of a file that could not be read, with the reason line when given.
QString DamagedText(const QString& reason)
{
    QString text = GetS(QStringLiteral("DatabaseDamaged"));
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    return text;
}

std::unique_ptr<TFlagOfScalesChange> gScales;
std::unique_ptr<TDataBaseObj> gDatabase;

} // namespace

// ============================================================================
// TFlagOfScalesChange
// ============================================================================

TFlagOfScalesChange::TFlagOfScalesChange()
{
    // Signals after the last Y-t one keep a point count of 0. A Y-t signal first seen with 512
    // points therefore reports no change of points, although its scales count as changed.
    for (int i = 0; i <= kLastYtSignal; ++i) {
        FScales[i].FPoints = 512;
        FScales[i].FOldPoints = 512;
    }
}

const TScalesOfSignal& TFlagOfScalesChange::ScalesOfSignal(int Signal) const
{
    if (Signal < 0 || Signal > kLastSignalDB) throw ERangeError();
    return FScales[Signal];
}

bool TFlagOfScalesChange::GetSignalScaleChanged(int Signal) const { return ScalesOfSignal(Signal).Changed; }

// Stays true through later checks that find no change, until ForgetChangesHandedOver clears it.
bool TFlagOfScalesChange::GetSignalScaleChangedSinceHandOver(int Signal) const
{
    return ScalesOfSignal(Signal).ChangedSinceHandOver;
}

void TFlagOfScalesChange::ForgetChangesHandedOver()
{
    for (TScalesOfSignal& r : FScales) r.ChangedSinceHandOver = false;
}

// OldPoints is filled in even when the result is false; it is then the count before the last
// recorded change.
bool TFlagOfScalesChange::GetChangeOfLuchPoints(int Signal, uint32_t& OldPoints) const
{
    const TScalesOfSignal& r = ScalesOfSignal(Signal);
    OldPoints = r.FOldPoints;
    return r.PointsChanged;
}

void TFlagOfScalesChange::RememberThatScreenErased()
{
    FFirstAcq = true;
    FSecondAcq = false;
}

void TFlagOfScalesChange::Check_Scales_of_All_Signals_and_Detect_Modifications()
{
    const uint8_t format = uint8_t(GetDisplayFormatHook());
    FDispChanged = format != FDispFormat;
    if (FDispChanged) FDispFormat = format;
    // The first check after a break overrides the other two cases, and the second one overrides a
    // change of display format.
    FAnyChanged = FFirstAcq ? true : FSecondAcq ? false : FDispChanged;

    for (int i = 0; i <= kLastSignalDB; ++i) {
        // A hidden signal keeps its stored scales and flags untouched, so when it is shown again
        // it is compared with what was last recorded, not with what it had while hidden.
        if (i == snXY || !SignalSources().SignalVisible(i)) continue;
        const TCustomSignalObj* o = SignalObject(i);
        if (!o) continue;
        TScalesOfSignal& r = FScales[i];
        const double x0 = o->Time_LeftScreen_Main();
        const double span = double(o->KolPointsAbs()) * o->ArgNaTchkMain();
        const QString xUnit = o->Dimens_X_Auxiliary();
        const double offset = o->SmartVertOffset();
        const double position = o->SmartVertPosition();
        const double perDiv = o->VoltByDivZoom();
        const QString yUnit = o->OsnEdinicaYZoom();
        // A negative count becomes 0 here; cast directly, it would turn into a huge unsigned
        // number.
        const uint32_t points = uint32_t(o->KolPointsZoom() < 0 ? 0 : o->KolPointsZoom());

        bool changed;
        if (FFirstAcq) changed = true;
        else if (FSecondAcq) changed = false;
        else if (FDispChanged) changed = true;
        else
            changed = Differs(x0, r.Fx0, kXTolerance) || Differs(span, r.Fx_Div, kXTolerance) || xUnit != r.Fx_Razm ||
                      Differs(offset, r.FMiddleVolt, kYTolerance) || Differs(position, r.FVertPos, kYTolerance) ||
                      Differs(perDiv, r.Fy_div, kYTolerance) || yUnit != r.Fy_Razm || points != r.FPoints;
        r.Changed = changed;
        if (changed) r.ChangedSinceHandOver = true;
        // The stored scales move only when a change is reported or on the second check. Slow drift
        // is thus measured from the last stored value: an offset creeping by 4e-7 per check is
        // reported on the third, at 1.2e-6, instead of slipping under the tolerance each time.
        if (changed || FSecondAcq) {
            FAnyChanged = true;
            r.Fx0 = x0;
            r.Fx_Div = span;
            r.Fx_Razm = xUnit;
            r.FMiddleVolt = offset;
            r.FVertPos = position;
            r.Fy_div = perDiv;
            r.Fy_Razm = yUnit;
            r.PointsChanged = points != r.FPoints;
            if (r.PointsChanged) {
                // The old count has to be saved before FPoints is overwritten.
                r.FOldPoints = r.FPoints;
                r.FPoints = points;
            }
            // The second check after a break takes over the new count but does not report it.
            if (FSecondAcq) r.PointsChanged = false;
        } else {
            r.PointsChanged = false;
        }
    }
    // Moves the state on from first to second to normal checks. FFirstAcq must be read here before
    // it is cleared.
    FSecondAcq = FFirstAcq;
    FFirstAcq = false;
}

TFlagOfScalesChange& FlagOfScalesChange()
{
    if (!gScales) gScales = std::make_unique<TFlagOfScalesChange>();
    return *gScales;
}

// References obtained earlier are invalid afterwards; a later FlagOfScalesChange call makes a new
// detector, which starts as after a break.
void FinalizeFlagOfScalesChange() { gScales.reset(); }

// ============================================================================
// TDB_CustomObj
// ============================================================================

uint32_t TDB_CustomObj::GetHintsOnThePoint(int XPoint, int YPoit) const
{
    if (XPoint < 0 || XPoint >= ColumnCount() || YPoit < 0 || YPoit >= kDatabaseCells)
        throw ERangeError(QStringLiteral("Database cell %1, %2 out of range").arg(XPoint).arg(YPoit));
    // Cells of one column lie together: column 2, cell 5 is element 2 * 1024 + 5 = 2053.
    return FDB[size_t(XPoint) * kDatabaseCells + size_t(YPoit)];
}

// ============================================================================
// TDataBaseObj
// ============================================================================

TDataBaseObj::TDataBaseObj() : TDB_CustomObj(snDB) { SetSignalFullName(QStringLiteral("Signal Database")); }

// The zero count is what makes the next AddSignalToDB lay out a new, empty grid; the old counts
// stay in memory until then.
void TDataBaseObj::StartDB()
{
    FSignalsCount = 0;
    FDBOpened = true;
}

void TDataBaseObj::DB_Close()
{
    FSignalsCount = 0;
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<uint32_t>().swap(FDB);
    FDBOpened = false;
    FInvalidate_DB = true;
}

// A number out of range throws before anything is changed. The waveform count is not reset here,
// so a new source needs StartDB as well, or its hits would go into the existing grid.
void TDataBaseObj::SetSource(int Value)
{
    if (Value < 0 || Value > kLastLiveSignal) throw ERangeError(QStringLiteral("Database source %1").arg(Value));
    FSource = tLiveSignals(Value);
    FCollecting2 = true;
}

void TDataBaseObj::SetCollecting(bool Value)
{
    FCollecting2 = Value;
    if (!Value) SignalSources().SetEnablity(snDB, true);
}

void TDataBaseObj::OnStartHint()
{
    const QString text = FillPercentS(GetS(QStringLiteral("StartCollectionDatabase")), {FFileName});
    // The id is kept because AddSignalToDB and Finish update this same hint.
    FHintID = THintStack::AddHint(text, 0, htInfo, true);
}

// Values off the screen are counted in the edge cells instead of being dropped. With a factor of
// 256 and an offset of 512, 0.5 falls in cell 640, while 3.0 gives 1280 and is held at 1023.
// Limiting comes before the conversion to int, which would be undefined for infinite or very large
// values; NaN gets no cell.
int TDataBaseObj::CellOfValue(double Value) const
{
    const double y = std::nearbyint(Value * FMultVoltToY + FAddVoltToY);
    if (std::isnan(y)) return -1;
    if (y <= 0) return 0;
    if (y >= kDatabaseCells - 1) return kDatabaseCells - 1;
    return int(y);
}

// Lays out an empty grid for the source as it is now. The label is copied first, since the cell
// mapping below is computed from this object's own scale fields.
void TDataBaseObj::PrepareFromSource()
{
    const TSignalObj& src = SignalObj(FSource);
    CopySignalEtiketkaIntoMe(&src);
    // The message only informs; the collection goes on.
    if (src.Spectrum())
        platform::Dialogs().MessageDlg(QStringLiteral("The Source is Spectrum"), platform::TMsgDlgType::mtInformation,
                                       platform::mbOK);
    FKolSourcePoints = std::clamp(src.KolPointsAbs(), 0, kMaxSignalPoints);
    // Real-time sampling gets the full 4000 columns whatever the record length, because its hits
    // are placed by screen quantum and not by point index.
    const int b = IsRealTimeSamplingHook() ? kDatabaseMaxCollectedColumns : FKolSourcePoints;
    // A record of 10000 points gives a factor of 2.5 and 4000 columns; one of 4000 or fewer keeps
    // one column per point.
    F_DB_X_CompressionFactor = b <= kDatabaseMaxCollectedColumns ? 1.0 : double(b) / kDatabaseMaxCollectedColumns;
    const int columns = NearestInt(b / F_DB_X_CompressionFactor);
    FKolPoints = columns;
    // The interval is stretched to the width of a column: 10000 points at 1 ns in 4000 columns
    // give 1 / 0.4 = 2.5 ns. The test keeps a zero out of both divisions.
    if (columns > 0 && FKolSourcePoints > 0)
        FArgNaTchk_Main = src.ArgNaTchkMain() / (double(columns) / double(FKolSourcePoints));
    // The vertical zoom takes no part: cells are the unzoomed screen quanta.
    FMultVoltToY = 128.0 / FVoltNaDelenie;
    FAddVoltToY = (FVoltPosition * 0.125 + 0.5) * kYQuantaPerScreen - FMiddle_Y_Value * FMultVoltToY;
    // The size of this array is what ColumnCount is derived from, so it must be set before any hit
    // is added.
    FDB.assign(size_t(columns) * kDatabaseCells, 0);
    FInvalidate_DB = true;
}

// Adds one hit for each usable point of the current record, using the mapping and the point count
// fixed by PrepareFromSource.
void TDataBaseObj::Accumulate()
{
    const TSignalObj& src = SignalObj(FSource);
    const int columns = ColumnCount();
    const bool realTime = IsRealTimeSamplingHook();
    int last = FKolSourcePoints;
    // A segment's points must stay inside the buffer.
    if (src.SegmentedSignal()) last = std::min(last, kMaxSignalPoints - src.CurrSegmentFirstIndex());
    for (int ps = 0; ps < last; ++ps) {
        int x;
        if (realTime) {
            const double q = std::nearbyint(src.GetX_Quantum_for_PointOfSignal(ps));
            if (std::isnan(q)) continue;
            // Ending the loop here relies on the quanta not falling as the point index rises.
            if (q >= columns) break;
            // Points left of the screen have no column.
            if (q < 0) continue;
            x = int(q);
        } else {
            // Truncation puts neighbouring points into one column: with a factor of 2.5, points 0
            // to 2 go to column 0 and points 3 and 4 to column 1. Each still adds its own hit.
            x = int(ps / F_DB_X_CompressionFactor);
            if (x >= columns) break;
        }
        const double v = src.GetReAbs(ps);
        if (IsAbsentPoint(v)) continue;
        const int y = CellOfValue(v);
        if (y < 0) continue;
        ++FDB[size_t(x) * kDatabaseCells + size_t(y)];
    }
}

void TDataBaseObj::AddSignalToDB()
{
    if (!FCollecting2) return;
    // Values of a new scale must never go into cells laid out for the old one.
    if (FSignalsCount > 0 && FlagOfScalesChange().GetSignalScaleChangedSinceHandOver(FSource)) {
        // The waveform that carries the change is not added; the database ends with the ones
        // before it. The first waveform is exempt because the grid is laid out from its scales,
        // but its flag must be forgotten after the hand-over, or the second waveform would end the
        // collection.
        StopDatabaseAcq_WriteDB_and_DrawDB();
        return;
    }
    if (FSignalsCount == 0) PrepareFromSource();
    Accumulate();
    ++FSignalsCount;
    FHintID = THintStack::UpdateHint(FHintID, FormatC("Database: Waveform No %d added", FSignalsCount), htInfo, true, 0);
    const int runUntil = RunUntilCount();
    // The waveform that reaches the limit is already counted, so a limit of 100 stores exactly
    // 100.
    if (runUntil > 0 && FSignalsCount >= runUntil) StopDatabaseAcq_WriteDB_and_DrawDB();
}

void TDataBaseObj::StopDatabaseAcq_WriteDB_and_DrawDB()
{
    // A repeated stop neither writes the file again nor draws.
    if (!FCollecting2) return;
    // The collection ends whether or not its file is written: a failure,
    // reported once, is not met again after every further acquisition. It
    // ends before the write, since for a remote client the failure's report
    // ends the command there.
    FCollecting2 = false;
    if (WriteToFile()) Finish();
}

void TDataBaseObj::LoadFromFile_and_DrawDB()
{
    // After a failed read the database has been closed and the failure reported, so nothing is
    // left to finish.
    if (ReadFromFile()) Finish();
}

void TDataBaseObj::Finish()
{
    SetCollecting(false);
    FHintID = THintStack::UpdateHint(FHintID, FormatC("Database contain %d Waveforms", FSignalsCount), htInfo, true,
                                     kFinishedHintMs);
    // Without this, DrawDataBase would return at once if the previous picture was still marked as
    // current.
    Invalidate555();
    TOnOffAppleHandler* visible = DatabaseVisibleHandler();
    // With no visibility handler in the tree the database is drawn directly.
    if (!visible || visible->GetValueForProgram()) DrawDataBase();
    else visible->ChangeValueFromProgram(true);  // its after-change action draws
}

void TDataBaseObj::FileFailed(const QString& text)
{
    // The state first: for a remote client the report ends the command.
    SignalSources().SetEnablity(snDB, false);
    ZoomDefinedScales().Update(true);
    ReportFileFailure(text);
}

// Builds the label, 17 bytes of database fields and then the counts, in the order ReadFrom
// expects. A grid of 4000 columns takes 361 + 4000 * 4096 = 16384361 bytes.
QByteArray TDataBaseObj::FileBytes() const
{
    const int columns = ColumnCount();
    QByteArray out;
    out.reserve(kDatabaseHeaderBytes + qsizetype(FDB.size()) * 4);
    TSignalLabelBlock label = SignalLabelBlockOf(*this);
    // The file announces exactly the rows it holds.
    label.Points = columns;
    WriteSignalLabelBlock(label, out);
    PackInt32(out, FKolSourcePoints);
    PackDouble(out, F_DB_X_CompressionFactor);
    PackInt32(out, FSignalsCount);
    PackUInt8(out, FSource);
    const qsizetype at = out.size();
    out.resize(at + qsizetype(FDB.size()) * 4);
    char* d = out.data() + at;
    // Counts are stored little-endian whatever the byte order of the machine; ReadFrom converts
    // them back.
    for (size_t i = 0; i < FDB.size(); ++i) qToLittleEndian<uint32_t>(FDB[i], d + i * 4);
    return out;
}

// Everything is read into locals and checked before the first member is assigned, so a refused
// file leaves the grid, the count and the source as they were.
bool TDataBaseObj::ReadFrom(QIODevice& file)
{
    if (!file.isOpen() || !file.isReadable()) return false;
    const QByteArray head = file.read(kDatabaseHeaderBytes);
    if (head.size() != kDatabaseHeaderBytes) return false;
    TBinaryReader in(head);
    TSignalLabelBlock label;
    if (!ReadSignalLabelBlock(in, label)) return false;
    int32_t sourcePoints = 0, signals = 0;
    double compression = 0;
    uint8_t source = 0;
    in.ReadInt32(sourcePoints);
    in.ReadDouble(compression);
    in.ReadInt32(signals);
    in.ReadUInt8(source);
    // One check covers the four reads above. The source must be a live signal, since it later
    // serves as an index into the signals.
    if (!in.Ok() || source > kLastLiveSignal) return false;
    // The label's point count is the row count; the file must end right after the rows.
    const int columns = label.Points;
    if (columns < 0 || columns > kDatabaseMaxColumns) return false;
    const qint64 rowBytes = qint64(columns) * kDatabaseCells * 4;
    // Comparing sizes before the allocation refuses a short file that announces many columns
    // without reserving up to 256 MiB for it. A sequential device has no usable size, so for it
    // the reads below decide.
    if (!file.isSequential() && file.size() - file.pos() != rowBytes) return false;
    std::vector<uint32_t> rows(size_t(columns) * kDatabaseCells);
    if (rowBytes > 0 && file.read(reinterpret_cast<char*>(rows.data()), rowBytes) != rowBytes) return false;
    // Any byte after the last row makes the file invalid.
    if (!file.read(1).isEmpty()) return false;
    for (uint32_t& c : rows) c = qFromLittleEndian(c);

    ApplySignalLabelBlock(label, *this);
    FKolSourcePoints = sourcePoints;
    F_DB_X_CompressionFactor = compression;
    FSignalsCount = signals;
    FSource = source;
    FDB = std::move(rows);
    FDBOpened = true;
    FInvalidate_DB = true;
    return true;
}

bool TDataBaseObj::WriteToFile()
{
    // A kill or a full disk during the write leaves the old file in place.
    // A write that failed is said as one, with what the system gave as its
    // reason (a full disk): the file is not damaged, it was not written.
    platform::TFileWriter w(FFileName);
    // The chain stops at the first failure, so Commit is reached only after the whole contents
    // were written.
    if (!w.Open() || !w.Write(FileBytes()) || !w.Commit()) {
        FileFailed(GetS(QStringLiteral("WriteFileError")) + FFileName + QLatin1Char('"') + QLatin1Char('\n') +
                   w.Reason());
        return false;
    }
    // The database line of the "Scales" page comes with its source.
    SignalSources().SetEnablity(snDB, true);
    ZoomDefinedScales().Update(true);
    return true;
}

bool TDataBaseObj::ReadFromFile()
{
    QFile f;
    const platform::TReadError e = platform::OpenRegularFile(FFileName, kDatabaseMaxFileBytes, f);
    // ReadFrom runs only on a file that was opened; refused contents therefore arrive here with
    // the error still None.
    if (e != platform::TReadError::None || !ReadFrom(f)) {
        // Also drops counts collected earlier, which ReadFrom itself had left alone. It comes
        // before the report because that may end the command.
        DB_Close();
        FileFailed(DamagedText(ReadRefusalText(e, kDatabaseMaxFileBytes)));
        return false;
    }
    SignalSources().SetEnablity(snDB, true);
    ZoomDefinedScales().Update(true);
    return true;
}

void TDataBaseObj::DrawDataBase()
{
    // Paints only after an invalidation. Leaving early for want of a layer keeps the mark set, so
    // the next call tries again.
    if (!FInvalidate_DB || !OnGetDatabaseLayer) return;
    TDatabaseLayer* layer = OnGetDatabaseLayer();
    if (!layer) return;
    layer->PrepareAsDatabaseLayer();
    layer->NewBeginSignalPainting(FKolPoints, false, 1, false, FTimeFreq_LeftScr, FTimeFreq_ToDiv, 0, FVoltNaDelenie,
                                  SmartVertPosition(), SmartVertOffset());
    const int columns = std::min(ColumnCount(), kDatabaseMaxColumns);
    for (int x = 0; x < columns; ++x) {
        const uint32_t* column = Column(x);
        for (int y = 0; y < kDatabaseCells; ++y)
            if (column[y] > 0)
                layer->Add_DB_Point(x, column[y], GetVoltOf_Y_MarkerZoom(y), FTimeFreq_LeftScr + x * FArgNaTchk_Main);
    }
    layer->FinishOfSignal();
    FInvalidate_DB = false;
}

// Adds up hits, not waveforms: 100 unsegmented waveforms of 4000 present points, one column each,
// give 400000. The sum has 64 bits because a single cell can already fill 32.
int64_t TDataBaseObj::GetNumberOfSamples() const
{
    const int columns = std::min({KolPointsZoom(), ColumnCount(), kDatabaseMaxColumns});
    int64_t sum = 0;
    for (int x = 0; x < columns; ++x) {
        const uint32_t* column = Column(x);
        for (int y = 0; y < kDatabaseCells; ++y) sum += column[y];
    }
    return sum;
}

// ============================================================================
// Module operations
// ============================================================================

void InitDataBaseObj()
{
    // gDatabase owns the object; the signal table only gets a pointer to it.
    gDatabase = std::make_unique<TDataBaseObj>();
    SetDatabaseSignalObject(gDatabase.get());
}

void FinalizeDataBaseObj()
{
    // The table's pointer is withdrawn before the object is destroyed, and only if it still refers
    // to this one.
    if (gDatabase && SignalObject(snDB) == gDatabase.get()) SetDatabaseSignalObject(nullptr);
    gDatabase.reset();
}

TDataBaseObj& GetDataBaseObj()
{
    // The returned reference holds only until FinalizeDataBaseObj or another InitDataBaseObj.
    if (!gDatabase) InitDataBaseObj();
    // The signal table may have been rebuilt since.
    if (!SignalObject(snDB)) SetDatabaseSignalObject(gDatabase.get());
    return *gDatabase;
}

// Only marks the picture as outdated, creating the database if there is none; painting needs a
// separate call.
void InvalidateDataBase() { GetDataBaseObj().Invalidate555(); }

void RedrawDataBaseIfShown()
{
    TDataBaseObj& db = GetDataBaseObj();
    // DrawDataBase still does nothing unless the database was invalidated, so a forced repaint
    // calls InvalidateDataBase first.
    if (db.DB_Open() && SignalSources().SignalVisible(snDB) && GetValueForProgram(DatabaseVisibleHandler()))
        db.DrawDataBase();
}
