// The waveform database: geometry of a collection, hit counts that accumulate,
// the stops (count limit, scale change), the ".wdb" file written and read back
// and refused when damaged, drawing and the histogram copy; and the
// scale-change detector the collection relies on.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "acquisition/AcquisitionServices.h"
#include "display/DisplayServices.h"
#include "framework/CommandTree.h"
#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "platform/Services.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/WaveformDatabase.h"
#include "shell/Startup.h"

namespace {

// Stands in for the display layer and records what the database draws. Painting calls arrive as
// prepare, begin, points, finish, and the counters let a test tell a real redraw from a call that
// found the picture still valid. The db pointer must be set before any drawing, since Add_DB_Point
// dereferences it.
struct TRecordingLayer : TDatabaseLayer {
    int prepared = 0, begun = 0, finished = 0, length = 0;
    double unitsPerDiv = 0;
    // The map is not cleared between drawings. A second drawing of the same data overwrites the
    // same keys, so the size counts distinct cells and not calls.
    std::map<std::pair<int, int>, uint32_t> points;  // (x, quanta of the value) -> count
    const TDataBaseObj* db = nullptr;
    void PrepareAsDatabaseLayer() override { ++prepared; }
    void NewBeginSignalPainting(int Length, bool, double, bool, double, double, double, double UnitsPerDiv, double,
                                double) override
    {
        ++begun;
        length = Length;
        unitsPerDiv = UnitsPerDiv;
    }
    void Add_DB_Point(int X, uint32_t Count, double Value, double) override
    {
        // Turns the value back into a vertical cell, so that tests can compare it with the cell
        // numbers used by GetHintsOnThePoint. At 0.5 V per division 0.25 V gives 576; rounding
        // absorbs floating-point error in the conversion.
        points[{X, int(std::lround(db->Get_Y_MarkerOfVoltZoom(Value)))}] = Count;
    }
    void FinishOfSignal() override { ++finished; }
};
// ProvideLayer takes no arguments, so the test hands over its local layer through this global.
// TearDown resets it because the layer dies with the test body.
TRecordingLayer* gLayer = nullptr;
TDatabaseLayer* ProvideLayer() { return gLayer; }

// Has no base class: CopyMeIntoHist works with it through the names AddValue and Set_DB_NWfms
// alone. The values stay in call order as column, count, value, and the initial -1 shows when the
// waveform count was not delivered.
struct THistProbe {
    std::vector<std::tuple<int, uint32_t, double>> values;
    int waveforms = -1;
    void AddValue(int x, uint32_t count, double value) { values.emplace_back(x, count, value); }
    void Set_DB_NWfms(int n) { waveforms = n; }
};

// Builds the global signal tables, the database and the settings it reads afresh for each test.
// Ch1 starts as 1000 points of 0.25 V at 0.5 V per division with zero offset. A cell is then 512 +
// value / 0.5 * 128, so 0.25 V falls into cell 576 and the 1024 cells span -2 V to 2 V.
class WaveformDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallLayerHooks();
        platform::HeadlessDialogs()->Clear();
        THintStack::Clear();
        // The tree has to exist before the settings can be registered on it; TearDown destroys it
        // after everything that was set up on top of it.
        TRootTreeSpider* root = CreateRootTreeSpider();
        // The save page's database settings, as the save feature registers them.
        FRunUntil = root->AddNumericSetting<TIntEditApplHandler>(
                {.Path = QStringLiteral("Save:Disk:RunUntil"), .Initial = 0, .Unit = QStringLiteral("Wfm"),
                 .MegaMicro = ammBoth, .Digits = 12, .Min = 0, .Mid = 1000, .Max = 10000000,
                 .CoarseMode = tasmAccurasy, .CoarseStep = 0.1, .FineMode = tasmValueAbs, .FineStep = 1});
        FVisible = root->AddOnOffCommand(false, QStringLiteral("Save:Disk:DBVisible"));
        InitSignalSources();
        InitSignalStatusTables();
        InitSignalObjects();
        InitDataBaseObj();
        // With random sampling on, columns follow the point index; with it off they follow the
        // time position on the screen. Tests that need the second mapping switch it off
        // themselves.
        SetRandomSampling(true);
        // Drops the detector left from before, so that its remembered scales cannot show up as
        // changes here. No scale moves between the two checks that follow, which leaves the second
        // with nothing new to report.
        FinalizeFlagOfScalesChange();
        FlagOfScalesChange().Check_Scales_of_All_Signals_and_Detect_Modifications();
        FlagOfScalesChange().Check_Scales_of_All_Signals_and_Detect_Modifications();
        // Those waveforms were handed over: the tests start with no change pending.
        FlagOfScalesChange().ForgetChangesHandedOver();
        TSignalObj& ch1 = SignalObj(0);
        ch1.SetVoltNaDelenieAbs(0.5);
        ch1.SetVerticalPosition(0);
        ch1.SetMiddle_Y_Value(0);
        ch1.SetArgNaTchkMain(1e-9);
        SetPoints(1000);
    }
    void TearDown() override
    {
        // The hook and the layer pointer go first: they lead to an object on the finished test's
        // stack, and nothing in the clean-up below may draw into it.
        OnGetDatabaseLayer = nullptr;
        gLayer = nullptr;
        // The database goes before the signal objects, status tables and sources, all of which
        // were set up ahead of it.
        FinalizeDataBaseObj();
        FinalizeFlagOfScalesChange();
        FinalizeSignalObjects();
        FinalizeSignalStatusTables();
        FinalizeSignalSources();
        DestroyRootTreeSpider();
        // The sampling mode is global and would otherwise carry over into tests outside this
        // fixture.
        SetRandomSampling(false);
        THintStack::Clear();
        platform::HeadlessDialogs()->Clear();
    }
    // Gives Ch1 n points of one value, so that each column has a single occupied cell unless a
    // test changes a point afterwards.
    static void SetPoints(int n, double value = 0.25)
    {
        TSignalObj& ch1 = SignalObj(0);
        ch1.SetKolPointsAbs(n);
        for (int i = 0; i < n; ++i) ch1.FReVAW[size_t(i)] = value;
    }
    // Starts collecting Ch1 into a file of the temp folder.
    TDataBaseObj& Start(const char* name = "db.wdb")
    {
        TDataBaseObj& db = GetDataBaseObj();
        db.DB_Close();
        // Closing first and then starting lets a test call Start repeatedly on the one global
        // database, as the loops over cases do. The file name is only noted here; the file appears
        // when the collection is written.
        db.StartDB();
        db.SetFileName(FDir.File(QString::fromLatin1(name)));
        db.OnStartHint();
        db.SetSource(0);
        return db;
    }
    static QStringList Messages()
    {
        QStringList out;
        for (const auto& d : platform::HeadlessDialogs()->Shown()) out << d.Text;
        return out;
    }
    // Returns the text of the first hint with this key, or an empty string if there is none, so a
    // missing hint fails the comparison in the caller.
    static QString HintText(int key)
    {
        for (const THintEntry& h : THintStack::Hints())
            if (h.Key == key) return h.Text;
        return QString();
    }

    testsupport::TTempDir FDir;
    TIntEditApplHandler* FRunUntil = nullptr;
    TOnOffAppleHandler* FVisible = nullptr;
};

} // namespace

// A record of up to 4000 points keeps one column per point; a longer one is squeezed into 4000
// columns. For 10000 points the factor is 10000 / 4000 = 2.5, and the last point lands in column
// 9999 / 2.5 = 3999.6, cut to 3999. With 4001 points the factor is barely above 1 and the last
// column is still 3999.
TEST_F(WaveformDatabaseTest, GeometryOfACollection)
{
    struct Case {
        int sourcePoints;
        bool realTime;
        int columns;
        double compression;
        int lastColumn;  // column of the source's last point
    } cases[] = {
        {10000, false, 4000, 2.5, 3999},
        {1000, false, 1000, 1, 999},
        {4000, false, 4000, 1, 3999},
        {4001, false, 4000, 4001.0 / 4000, 3999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourcePoints);
        SetRandomSampling(!c.realTime);
        SetPoints(c.sourcePoints);
        TSignalObj& ch1 = SignalObj(0);
        // The other points stay at 0.25 V in cell 576, so a hit in cell 768 can only come from the
        // last point, even where several points share its column.
        ch1.FReVAW[size_t(c.sourcePoints - 1)] = 1.0;  // cell 768
        TDataBaseObj& db = Start();
        db.AddSignalToDB();
        EXPECT_EQ(db.ColumnCount(), c.columns);
        EXPECT_EQ(db.KolPointsAbs(), c.columns);
        EXPECT_DOUBLE_EQ(db.CompressionFactor(), c.compression);
        EXPECT_EQ(db.KolSourcePoints(), c.sourcePoints);
        // The interval grows with the compression so that the columns cover the same time span:
        // 10000 points of 1 ns become 4000 columns of 2.5 ns.
        EXPECT_DOUBLE_EQ(db.ArgNaTchkMain(), 1e-9 * c.sourcePoints / c.columns);
        EXPECT_EQ(db.GetHintsOnThePoint(c.lastColumn, 768), 1u);
        // Squeezing merges columns but drops no samples: all 10000 points are counted although
        // there are only 4000 columns.
        EXPECT_EQ(db.GetNumberOfSamples(), c.sourcePoints);
    }
}

TEST_F(WaveformDatabaseTest, RealTimeColumnsAreScreenQuantaAndPointsOffScreenAreSkipped)
{
    SetRandomSampling(false);
    TSignalObj& ch1 = SignalObj(0);
    SetPoints(2000);
    ch1.SetTimeFreq_ToDiv(1e-7);       // 1e-6 across the screen: 4 quanta per 1 ns point
    ch1.SetTime_LeftScreen_Main(0);
    ch1.SetFactFirstPointTime(-2e-7);  // the first 200 points lie left of the screen
    TDataBaseObj& db = Start();
    db.AddSignalToDB();
    EXPECT_EQ(db.ColumnCount(), 4000);
    // Point 200 is at time 0 (quantum 0), point 1199 at quantum 3996; the
    // points after it lie right of the screen.
    EXPECT_EQ(db.GetHintsOnThePoint(0, 576), 1u);
    EXPECT_EQ(db.GetHintsOnThePoint(3996, 576), 1u);
    EXPECT_EQ(db.GetHintsOnThePoint(4, 576), 1u);
    // Points fall on every fourth quantum, so the columns between them stay empty: column 4 is
    // point 201 and column 5 has no point.
    EXPECT_EQ(db.GetHintsOnThePoint(5, 576), 0u);
    // Of the 2000 points, 200 lie left of the screen and 800 right of it. Point 1200 would be
    // quantum 4000, one past the last column.
    EXPECT_EQ(db.GetNumberOfSamples(), 1000);
}

// Values outside the 1024 cells are held at the edge cells instead of being dropped: 2 V would be
// cell 1024 and goes to 1023. The 1e300 cases show that the limit also holds for values far too
// large for an integer cell number.
TEST_F(WaveformDatabaseTest, ValuesLandInTheirCellsAndHitsAccumulate)
{
    TDataBaseObj& db = Start();
    SetPoints(100, 0);
    TSignalObj& ch1 = SignalObj(0);
    const struct {
        int point;
        double value;
        int cell;
    } cells[] = {{0, 0, 512}, {1, 2, 1023}, {2, -2, 0}, {3, 0.5, 640}, {4, 1e300, 1023}, {5, -1e300, 0}};
    for (const auto& c : cells) ch1.FReVAW[size_t(c.point)] = c.value;
    ch1.FReVAW[6] = kAbsentPoint;
    // The same waveform is added three times, so each occupied cell must rise by one per pass
    // while the waveform number in the hint follows.
    for (int n = 1; n <= 3; ++n) {
        db.AddSignalToDB();
        EXPECT_EQ(db.GetSignalsCount(), n);
        EXPECT_EQ(HintText(db.HintID()), QStringLiteral("Database: Waveform No %1 added").arg(n));
    }
    for (const auto& c : cells) EXPECT_EQ(db.GetHintsOnThePoint(c.point, c.cell), 3u) << c.point;
    EXPECT_EQ(db.GetNumberOfSamples(), 3 * 99);  // the absent point is not counted
    // Valid columns run from 0 to 99 and valid cells from 0 to 1023; the first index past either
    // range throws.
    EXPECT_THROW(db.GetHintsOnThePoint(100, 0), ERangeError);
    EXPECT_THROW(db.GetHintsOnThePoint(0, 1024), ERangeError);
    EXPECT_TRUE(db.Collecting());
}

// The tenth waveform reaches the limit and in one call ends the collection, writes the file,
// enables the database source and turns the display switch on. Nine waveforms must do none of
// this.
TEST_F(WaveformDatabaseTest, CountLimitWritesShowsAndStoresTheFile)
{
    FRunUntil->ChangeValueFromProgram(10);
    TDataBaseObj& db = Start();
    // Switched off beforehand, so that finding it enabled later proves the database did it.
    SignalSources().SetEnablity(snDB, false);
    TRecordingLayer layer;
    layer.db = &db;
    gLayer = &layer;
    OnGetDatabaseLayer = &ProvideLayer;
    for (int n = 1; n <= 9; ++n) db.AddSignalToDB();
    EXPECT_TRUE(db.Collecting());
    EXPECT_FALSE(QFile::exists(db.FileName()));
    db.AddSignalToDB();
    EXPECT_FALSE(db.Collecting());
    EXPECT_TRUE(SignalSources().GetEnablity(snDB));
    // A column takes 1024 cells of 4 bytes, which is 4096 bytes, so 1000 columns give 4096000
    // bytes after the header.
    EXPECT_EQ(QFile(db.FileName()).size(), kDatabaseHeaderBytes + 4096 * 1000);
    EXPECT_EQ(HintText(db.HintID()), QStringLiteral("Database contain 10 Waveforms"));
    // The switch was off: it is turned on (its own action would draw); with it
    // already on the database draws itself.
    EXPECT_TRUE(FVisible->GetValueForProgram());
    EXPECT_EQ(layer.begun, 0);
    db.LoadFromFile_and_DrawDB();
    EXPECT_EQ(layer.prepared, 1);
    EXPECT_EQ(layer.finished, 1);
    EXPECT_EQ(layer.length, 1000);
    EXPECT_EQ(layer.unitsPerDiv, 0.5);
    ASSERT_EQ(layer.points.size(), 1000u);
    // Ten identical waveforms put ten hits into one cell per column, which is why 1000 points are
    // drawn and not 1000 x 1024: empty cells are not sent to the layer.
    EXPECT_EQ((layer.points[{0, 576}]), 10u);
    // A valid picture is not drawn again until invalidated.
    db.DrawDataBase();
    EXPECT_EQ(layer.begun, 1);
    RedrawDataBaseIfShown();
    EXPECT_EQ(layer.begun, 1);
    InvalidateDataBase();
    RedrawDataBaseIfShown();
    EXPECT_EQ(layer.begun, 2);
    EXPECT_TRUE(Messages().isEmpty());

    THistProbe hist;
    db.CopyMeIntoHist(hist);
    EXPECT_EQ(hist.waveforms, 10);
    ASSERT_EQ(hist.values.size(), 1000u);
    // With one occupied cell per column, entry 7 is column 7, and its value is the cell turned
    // back into volts.
    EXPECT_EQ(hist.values[7], std::make_tuple(7, 10u, 0.25));
}

// Each waveform takes one or more launches, each with its own scale check;
// only the first after the change reports it. Whichever it was, the
// collection ends at the hand-over that follows.
TEST_F(WaveformDatabaseTest, ScaleChangeEndsTheCollection)
{
    TFlagOfScalesChange& f = FlagOfScalesChange();
    const double scales[] = {0.2, 0.1, 0.05};
    // With one launch the last check still reports the change. With two or three, a later check
    // has already cleared it, and only the flag kept since the hand-over can tell the database to
    // stop.
    for (int launches = 1; launches <= 3; ++launches) {
        SCOPED_TRACE(launches);
        // A file name per round keeps the later existence check from being met by the file of an
        // earlier round.
        TDataBaseObj& db = Start((QStringLiteral("db%1.wdb").arg(launches)).toLatin1().constData());
        for (int n = 0; n < 2; ++n) {
            for (int l = 0; l < launches; ++l) f.Check_Scales_of_All_Signals_and_Detect_Modifications();
            db.AddSignalToDB();
            // Follows the order of real use: checks, then the waveform is added, then the changes
            // are forgotten. Forgetting before the add would hide the change from the database.
            f.ForgetChangesHandedOver();
        }
        // The scales differ from round to round, and each round begins with the scale the last one
        // ended on, so the first two waveforms of a round see no change.
        SignalObj(0).SetVoltNaDelenieAbs(scales[launches - 1]);
        for (int l = 0; l < launches; ++l) f.Check_Scales_of_All_Signals_and_Detect_Modifications();
        EXPECT_EQ(f.GetSignalScaleChanged(0), launches == 1) << "the last check";
        EXPECT_TRUE(f.GetSignalScaleChangedSinceHandOver(0));
        db.AddSignalToDB();  // not accumulated: the old hits would mean other values
        f.ForgetChangesHandedOver();
        EXPECT_FALSE(db.Collecting());
        EXPECT_EQ(db.GetSignalsCount(), 2);
        EXPECT_TRUE(QFile::exists(db.FileName()));
        EXPECT_FALSE(f.GetSignalScaleChangedSinceHandOver(0)) << "counted anew after the hand-over";
    }
}

// Loading must bring back the columns, hits, waveform count and scale. Here -0.75 V is cell 512 -
// 192 = 320 and 1.5 V is cell 512 + 384 = 896.
TEST_F(WaveformDatabaseTest, FileRoundTripAndDamagedFiles)
{
    TDataBaseObj& db = Start();
    SetPoints(300, -0.75);
    SignalObj(0).FReVAW[5] = 1.5;
    for (int n = 0; n < 4; ++n) db.AddSignalToDB();
    db.StopDatabaseAcq_WriteDB_and_DrawDB();
    const QString file = db.FileName();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    ASSERT_EQ(bytes.size(), kDatabaseHeaderBytes + 4096 * 300);

    db.DB_Close();
    db.StartDB();
    db.SetFileName(file);
    db.LoadFromFile_and_DrawDB();
    EXPECT_TRUE(db.DB_Open());
    EXPECT_EQ(db.ColumnCount(), 300);
    EXPECT_EQ(db.GetSignalsCount(), 4);
    EXPECT_EQ(db.KolSourcePoints(), 300);
    EXPECT_EQ(db.GetHintsOnThePoint(5, 896), 4u);
    EXPECT_EQ(db.GetHintsOnThePoint(6, 320), 4u);
    EXPECT_EQ(db.VoltNaDelenieAbs(), 0.5);
    EXPECT_TRUE(SignalSources().GetEnablity(snDB));
    EXPECT_TRUE(Messages().isEmpty());

    // The size must match the header exactly, so one byte too few or too many is refused. The last
    // case keeps the size right and changes only the byte at offset 360, so it must be refused for
    // its content.
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"one byte short", bytes.left(bytes.size() - 1)},
        {"one byte more", bytes + 'x'},
        {"header only", bytes.left(kDatabaseHeaderBytes)},
        {"half a header", bytes.left(100)},
        {"source out of range", bytes.left(360) + char(9) + bytes.mid(361)},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        platform::HeadlessDialogs()->Clear();
        const QString path = FDir.File(QStringLiteral("bad.wdb"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(d.bytes);
        out.close();
        db.DB_Close();
        db.StartDB();
        db.SetFileName(path);
        db.LoadFromFile_and_DrawDB();
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Database File is  Absent or Damaged")});
        // A refused file leaves the database closed, without columns and with its source disabled,
        // so nothing of a half-read file can be shown.
        EXPECT_FALSE(db.DB_Open());
        EXPECT_EQ(db.ColumnCount(), 0);
        EXPECT_FALSE(SignalSources().GetEnablity(snDB));
    }
    platform::HeadlessDialogs()->Clear();
    db.SetFileName(FDir.File(QStringLiteral("missing.wdb")));
    db.LoadFromFile_and_DrawDB();
    EXPECT_EQ(Messages().size(), 1);
}

// Saves are killed at some point while they run, and after each kill the file must equal one of
// the two known databases byte for byte. A torn file, or a missing one that reads as empty, equals
// neither.
TEST_F(WaveformDatabaseTest, AKillDuringAWriteLeavesTheOldOrTheNewFile)
{
    TDataBaseObj& db = Start("kill/db.wdb");
    const QString folder = FDir.File(QStringLiteral("kill"));
    // Start only notes the name; the folder has to exist before the first write.
    QDir().mkpath(folder);
    SetPoints(4000, 0.5);
    for (int n = 0; n < 3; ++n) db.AddSignalToDB();
    const QString file = db.FileName();
    auto contents = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Databases of three and of four waveforms; the saves alternate between
    // them, each written by a database of its own.
    ASSERT_TRUE(db.WriteToFile());
    const QByteArray three = contents();
    // A second database loaded from the three-waveform file keeps that state while db goes on to
    // four, so both versions can be written in turn without collecting again.
    TDataBaseObj older;
    older.SetFileName(file);
    ASSERT_TRUE(older.ReadFromFile());
    db.AddSignalToDB();
    ASSERT_TRUE(db.WriteToFile());
    const QByteArray four = contents();
    ASSERT_NE(three, four);
    ASSERT_TRUE(older.WriteToFile());
    // The later comparisons rest on this: loading and saving again must reproduce the same bytes.
    ASSERT_EQ(contents(), three);

    // Odd saves write four waveforms and even ones three, so neighbouring saves differ and a mix
    // of both would be noticed.
    const int inside = testsupport::KillWhileSaving(8, folder, [&](int n) { (n % 2 ? db : older).WriteToFile(); },
                                                    [&](int round) {
        const QByteArray now = contents();
        EXPECT_TRUE(now == three || now == four) << "after kill " << round << ": " << now.size() << " bytes";
        TDataBaseObj copy;
        copy.SetFileName(file);
        EXPECT_TRUE(copy.ReadFromFile()) << "after kill " << round;
        EXPECT_EQ(copy.ColumnCount(), 4000) << "after kill " << round;
        EXPECT_EQ(copy.GetSignalsCount(), now == three ? 3 : 4) << "after kill " << round;
    });
    // Kills that came while a save was writing, not between two saves.
    EXPECT_EQ(inside, 8);
    EXPECT_TRUE(Messages().isEmpty());
    // What those kills left beside the file carries the name the program
    // gives its temporary files, the one its start-up clean-up looks for.
    QStringList leftovers = testsupport::FilesIn(folder);
    ASSERT_TRUE(leftovers.removeOne(QStringLiteral("db.wdb")));
    // A kill during a write leaves at least one unfinished temporary file, so there are no fewer
    // leftovers than such kills.
    EXPECT_GE(leftovers.size(), inside);
    for (const QString& f : leftovers) EXPECT_TRUE(platform::IsTemporaryFileName(f)) << f.toStdString();
}

TEST_F(WaveformDatabaseTest, SpecialAndOversizedFilesAreRefusedWithTheReason)
{
    const QString big = FDir.File(QStringLiteral("big.wdb"));
    // The limit is the 361 header bytes plus 65536 columns of 1024 cells of 4 bytes, 268435817 in
    // all; this file is one byte longer. Being sparse, it takes up almost no disk space.
    testsupport::MakeSparseFile(big, kDatabaseHeaderBytes + 65536LL * 1024 * 4 + 1);
    // Opening a pipe for reading normally waits for a writer, so a reader that did not check the
    // file type first could hang here. /dev/zero, in turn, has no end.
    testsupport::TNamedPipe pipe(FDir.File(QStringLiteral("pipe.wdb")));
    const struct {
        QString file;
        const char* reason;
    } cases[] = {
        {pipe.Path(), "It is no regular file (a folder, pipe or device) and is not read."},
        {QStringLiteral("/dev/zero"), "It is no regular file (a folder, pipe or device) and is not read."},
        {big, "It is larger than 268435817 bytes, the most a file of its kind may hold, and is not read."},
    };
    TDataBaseObj& db = GetDataBaseObj();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        platform::HeadlessDialogs()->Clear();
        db.SetFileName(c.file);
        EXPECT_FALSE(db.ReadFromFile());
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Database File is  Absent or Damaged\n") + QString::fromUtf8(c.reason)});
    }
}

// The write error names the file and what the system said of it.
TEST_F(WaveformDatabaseTest, AWriteFailureIsReportedOnceAndEndsTheCollection)
{
    // The second waveform reaches the limit and its write fails because the folder does not exist.
    // The three further calls must neither write again nor add a second message.
    FRunUntil->ChangeValueFromProgram(2);
    TDataBaseObj& db = Start("no/such/folder/db.wdb");
    for (int n = 0; n < 5; ++n) db.AddSignalToDB();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Write Error to file \"") + db.FileName() + QStringLiteral("\"\n") +
                                      QString::fromLocal8Bit(std::strerror(ENOENT))});
    EXPECT_FALSE(db.Collecting());
    EXPECT_FALSE(SignalSources().GetEnablity(snDB));
}

// The message is a warning and not a refusal: the waveform still counts.
TEST_F(WaveformDatabaseTest, ASpectrumSourceIsReportedAndStillCollected)
{
    SignalObj(0).SetSpectrum(true);
    SignalObj(0).SetSpectrFormat(sfModul);
    TDataBaseObj& db = Start();
    db.AddSignalToDB();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("The Source is Spectrum")});
    EXPECT_EQ(db.GetSignalsCount(), 1);
}

// ---- scale-change detection ----------------------------------------------------------

TEST_F(WaveformDatabaseTest, ScaleChecksAfterAnEraseAndAfterChanges)
{
    TFlagOfScalesChange& f = FlagOfScalesChange();
    SignalSources().SetEnablity(snCh2, true);
    // After an erase the next check reports every enabled signal as changed, though no scale
    // moved. Ch2 is enabled above so that a second signal can show this.
    f.RememberThatScreenErased();
    f.Check_Scales_of_All_Signals_and_Detect_Modifications();
    EXPECT_TRUE(f.AnyChanged());
    EXPECT_TRUE(f.GetSignalScaleChanged(0));
    EXPECT_TRUE(f.GetSignalScaleChanged(1));
    f.Check_Scales_of_All_Signals_and_Detect_Modifications();
    EXPECT_FALSE(f.GetSignalScaleChanged(0));
    EXPECT_FALSE(f.GetSignalScaleChanged(1));
    f.Check_Scales_of_All_Signals_and_Detect_Modifications();
    EXPECT_FALSE(f.AnyChanged());

    // The changes add up, as none is undone. The second check in the loop takes in the new scale,
    // so the next case starts from a settled state.
    const struct {
        const char* name;
        std::function<void(TSignalObj&)> change;
    } changes[] = {
        {"units per division", [](TSignalObj& s) { s.SetVoltNaDelenieAbs(s.VoltNaDelenieAbs() * 2); }},
        {"left screen edge", [](TSignalObj& s) { s.SetTime_LeftScreen_Main(s.Time_LeftScreen_Main() + 1e-9); }},
        {"vertical unit", [](TSignalObj& s) { s.Set_Non_TDR_OsnEdinicaY(QStringLiteral("A")); }},
        {"offset", [](TSignalObj& s) { s.SetMiddle_Y_Value(s.Middle_Y_Value() + 0.01); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.change(SignalObj(0));
        f.Check_Scales_of_All_Signals_and_Detect_Modifications();
        EXPECT_TRUE(f.GetSignalScaleChanged(0));
        EXPECT_FALSE(f.GetSignalScaleChanged(1));
        EXPECT_TRUE(f.AnyChanged());
        f.Check_Scales_of_All_Signals_and_Detect_Modifications();
        EXPECT_FALSE(f.GetSignalScaleChanged(0));
    }
    // A tiny difference is no change.
    SignalObj(0).SetMiddle_Y_Value(SignalObj(0).Middle_Y_Value() + 1e-9);
    // The offset step of 0.01 above counted as a change and this one of 1e-9 does not, while 1e-9
    // s did count for the left screen edge: what is negligible depends on the quantity.
    f.Check_Scales_of_All_Signals_and_Detect_Modifications();
    EXPECT_FALSE(f.GetSignalScaleChanged(0));

    // Starts at 0, so the 1000 found below, the point count from SetUp, must have been filled in
    // by the call. The change is reported for one check only.
    uint32_t old = 0;
    SignalObj(0).SetKolPointsAbs(2000);
    f.Check_Scales_of_All_Signals_and_Detect_Modifications();
    EXPECT_TRUE(f.GetChangeOfLuchPoints(0, old));
    EXPECT_EQ(old, 1000u);
    f.Check_Scales_of_All_Signals_and_Detect_Modifications();
    EXPECT_FALSE(f.GetChangeOfLuchPoints(0, old));

    // A new screen format counts as a change of every visible signal.
    SetDisplayFormat(3);
    f.Check_Scales_of_All_Signals_and_Detect_Modifications();
    EXPECT_TRUE(f.DispChanged());
    EXPECT_TRUE(f.GetSignalScaleChanged(1));
    // The display format is global, so it is put back for the tests that follow.
    SetDisplayFormat(0);
}
