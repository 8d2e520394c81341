#pragma once
// The waveform database (signal DB, 13): many acquisitions of one live source
// accumulated into a hit count per horizontal point and vertical screen cell,
// with its ".wdb" file. Also the scale-change detector that tells the
// database (and the other accumulating features) when the scales of a source
// changed, so that old and new hits never mix.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "waveforms/SignalObj.h"

class QIODevice;

// Vertical cells of one database column (the vertical screen quanta).
inline constexpr int kDatabaseCells = 1024;
// Columns a collected database has at most.
inline constexpr int kDatabaseMaxCollectedColumns = 4000;
// Columns that drawing, the histogram copy and the sample sum walk; a file
// with more is refused as damaged.
inline constexpr int kDatabaseMaxColumns = 65536;
// Label block and the four database fields before the rows.
inline constexpr int kDatabaseHeaderBytes = 361;
// The largest database file: the header and the most columns the format holds.
inline constexpr qint64 kDatabaseMaxFileBytes = kDatabaseHeaderBytes + qint64(kDatabaseMaxColumns) * kDatabaseCells * 4;

// ============================================================================
// Scale-change detection
// ============================================================================

// The last seen scales of one signal.
struct TScalesOfSignal {
    double Fx0 = 0;           // left screen X
    double Fx_Div = 0;        // X span of the record
    QString Fx_Razm;          // auxiliary X unit
    double FMiddleVolt = 0;   // shown vertical offset
    double FVertPos = 0;      // shown vertical position
    double Fy_div = 0;        // shown units per division
    QString Fy_Razm;          // shown vertical unit
    uint32_t FPoints = 0;     // shown point count
    uint32_t FOldPoints = 0;  // the one before its last change
    bool Changed = false;
    bool PointsChanged = false;
    // Some check since the last hand-over reported a change.
    bool ChangedSinceHandOver = false;
};

class TFlagOfScalesChange {
public:
    TFlagOfScalesChange();

    // Run after each acquisition: records which visible signals changed scale.
    void Check_Scales_of_All_Signals_and_Detect_Modifications();
    bool GetSignalScaleChanged(int Signal) const;
    // A waveform may take several launches, each with its own check (the
    // averages, the passes of equivalent time); after a break only the first
    // reports the change. What the hand-over's consumers of a whole waveform
    // ask is whether any of them did, since the last complete hand-over.
    bool GetSignalScaleChangedSinceHandOver(int Signal) const;
    // The hand-over's consumers have seen the waveform: changes count anew.
    void ForgetChangesHandedOver();
    bool GetChangeOfLuchPoints(int Signal, uint32_t& OldPoints) const;
    // After an acquisition break: the next acquisition reports every visible
    // signal as changed, the one after none.
    void RememberThatScreenErased();
    bool DispChanged() const { return FDispChanged; }
    bool AnyChanged() const { return FAnyChanged; }
    const TScalesOfSignal& ScalesOfSignal(int Signal) const;

private:
    uint8_t FDispFormat = 0;
    bool FDispChanged = false;
    bool FAnyChanged = false;
    TScalesOfSignal FScales[kLastSignalDB + 1];
    bool FFirstAcq = true;
    bool FSecondAcq = false;
};

// The process-wide detector (created on first use).
TFlagOfScalesChange& FlagOfScalesChange();
void FinalizeFlagOfScalesChange();

// ============================================================================
// Database records
// ============================================================================

// A signal record owning a hit array: one column of 1,024 counts per point.
class TDB_CustomObj : public TCustomSignalObj {
public:
    explicit TDB_CustomObj(int Sn) : TCustomSignalObj(Sn) {}

    // The count of one cell; a column beyond the array or a cell of 1,024 or
    // more is a range error.
    uint32_t GetHintsOnThePoint(int XPoint, int YPoit) const;
    void Invalidate555() { FInvalidate_DB = true; }
    int ColumnCount() const { return int(FDB.size() / kDatabaseCells); }
    const uint32_t* Column(int x) const { return FDB.data() + size_t(x) * kDatabaseCells; }

    // Rows one after another, kDatabaseCells counts each.
    std::vector<uint32_t> FDB;
    bool FInvalidate_DB = true;
};

// The layer the database paints into: the display's point layer of signal 13
// with gradient ink.
class TDatabaseLayer {
public:
    virtual ~TDatabaseLayer() = default;
    // Not mouse-sensitive, marked as the database layer, cleared.
    virtual void PrepareAsDatabaseLayer() = 0;
    virtual void NewBeginSignalPainting(int Length, bool TriggerLabel, double XZoom, bool Random, double LeftScreenX,
                                        double XPerDiv, double TriggerVolt, double UnitsPerDiv, double Position,
                                        double ZeroValue) = 0;
    virtual void Add_DB_Point(int X, uint32_t Count, double Value, double Time) = 0;
    virtual void FinishOfSignal() = 0;
};
// Installed by the display once the main window's post-show start has run;
// returns null while there is no layer for the database.
using TDatabaseLayerProvider = TDatabaseLayer* (*)();
extern TDatabaseLayerProvider OnGetDatabaseLayer;

class TDataBaseObj : public TDB_CustomObj {
public:
    TDataBaseObj();

    // ---- collection ----
    void StartDB();
    void DB_Close();
    bool DB_Open() const { return FDBOpened; }
    // Stores the source (0..7) and starts collecting.
    void SetSource(int Value);
    int Source() const { return FSource; }
    bool Collecting() const { return FCollecting2; }
    // Switching it off makes the database a source that exists.
    void SetCollecting(bool Value);
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    void OnStartHint();
    // After each acquisition.
    void AddSignalToDB();
    // While collecting: writes the file and, when that succeeds, finishes.
    void StopDatabaseAcq_WriteDB_and_DrawDB();
    // Reads the file and, when that succeeds, finishes.
    void LoadFromFile_and_DrawDB();

    // ---- file ----
    // False after the failure was reported (a write error with the system's
    // reason, or "DatabaseDamaged"); the source DB is then disabled.
    bool WriteToFile();
    bool ReadFromFile();
    // The whole contents of the file.
    QByteArray FileBytes() const;
    // Takes the file only when it is whole; false otherwise (nothing changed).
    bool ReadFrom(QIODevice& file);

    // ---- use ----
    void DrawDataBase();
    // Every occupied cell into a two-dimensional hit histogram.
    template <class THist>
    void CopyMeIntoHist(THist& Hist) const;
    int64_t GetNumberOfSamples() const;
    int32_t GetSignalsCount() const { return FSignalsCount; }
    int32_t KolSourcePoints() const { return FKolSourcePoints; }
    double CompressionFactor() const { return F_DB_X_CompressionFactor; }
    // Cell of a value: round(value x mult + add), 0..1023; -1 for no cell.
    int CellOfValue(double Value) const;
    int HintID() const { return FHintID; }

    bool HistBuilded() const { return FHistBuilded; }
    void SetHistBuilded(bool v) { FHistBuilded = v; }
    bool EyeCalculated() const { return FEyeCalculated; }
    void SetEyeCalculated(bool v) { FEyeCalculated = v; }
    bool MaskBuilded() const { return FMaskBuilded; }
    void SetMaskBuilded(bool v) { FMaskBuilded = v; }

    // ---- fields, in declaration order ----
    int32_t FKolSourcePoints = 0;
    double F_DB_X_CompressionFactor = 1;
    int32_t FSignalsCount = 0;
    tLiveSignals FSource = 0;
    int FHintID = -1;
    QString FFileName;
    bool FCollecting2 = false;
    bool FHistBuilded = false, FEyeCalculated = false, FMaskBuilded = false;
    bool FDBOpened = false;
    double FMultVoltToY = 0, FAddVoltToY = 0;

private:
    void PrepareFromSource();
    void Accumulate();
    void Finish();
    // Reports a failure of the file: a box, or the error of the remote
    // command in progress.
    void FileFailed(const QString& text);
};

// The one database of the program (created on first use and installed as
// signal 13 of the signal table).
TDataBaseObj& GetDataBaseObj();
void InitDataBaseObj();
void FinalizeDataBaseObj();
void InvalidateDataBase();
// Draws the database when it holds data, DB is visible and
// "Save:Disk:DBVisible" is on.
void RedrawDataBaseIfShown();

template <class THist>
void TDataBaseObj::CopyMeIntoHist(THist& Hist) const
{
    const int columns = ColumnCount() < kDatabaseMaxColumns ? ColumnCount() : kDatabaseMaxColumns;
    for (int x = 0; x < columns; ++x) {
        const uint32_t* column = Column(x);
        for (int y = 0; y < kDatabaseCells; ++y)
            if (column[y] > 0) Hist.AddValue(x, column[y], GetVoltOf_Y_MarkerZoom(y));
    }
    Hist.Set_DB_NWfms(FSignalsCount);
}
