// Setup files and other files of anyone's making, recalled by a remote client
// on the running program: what a setup may change (settings, never an armed
// automatic save, never a technician's test line, never more than the model
// has), what the reserved command families answer whatever the spelling, and
// which damaged files are refused whole with the damage message.
#include "ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <limits>

#include "acquisition/AcquisitionLoop.h"
#include "platform/DiskSpace.h"
#include "waveforms/AutomaticSaves.h"
#include "waveforms/WaveformDatabase.h"

namespace {

class SetupReplayTest : public ProgramFixture {
protected:
    static QString Ask(const QString& command) { return QString::fromStdString(Remote(command)); }
    // The trigger position in percent (the answer is the number and its unit).
    static double TrigPos() { return Ask(QStringLiteral(":TB:TrigPos?")).section(QLatin1Char(' '), 0, 0).toDouble(); }
    // A setup file of the lines, each ended with CR LF as the writer ends them.
    QString WriteSetup(const QString& name, const QList<QByteArray>& lines)
    {
        QByteArray text;
        for (const QByteArray& l : lines) text += l + "\r\n";
        const QString file = FDir.File(name);
        WriteFile(file, text);
        return file;
    }
    static QString Recall(const QString& file)
    {
        return Try(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Recall"));
    }
    // Waits until the acquisition has completed n more waveforms.
    static bool AcquireMore(int n)
    {
        const int64_t from = CompletedAcquisitions();
        return SpinUntil([&] { return CompletedAcquisitions() >= from + n; });
    }
    // Ch1 saved by the remote client in the format (Binary or Verbose); the file's name.
    QString SaveCh1(const QString& base, const char* format, const char* extension)
    {
        const QString file = base + QLatin1String(extension);
        Remote(QStringLiteral(":Save:Disk:FileType Wfm;:Save:Disk:Source Ch1;:Save:Disk:NameMode Manual;"
                              ":Save:Disk:FileFormat %1;:Save:Disk:FileName ")
                   .arg(QLatin1String(format)) +
               base + QStringLiteral(";:Save:Disk:ExecSave"));
        EXPECT_TRUE(SpinUntil([&] { return QFile::exists(file); })) << file.toStdString();
        return file;
    }
    static QString LoadM1(const QString& base, const char* format)
    {
        return Try(QStringLiteral(":Save:Disk:FileType Wfm;:Save:Disk:FileFormat %1;:Save:Disk:FileName ")
                       .arg(QLatin1String(format)) +
                   base + QStringLiteral(";:Save:M1:LoadFromDsk"));
    }
};

// The automatic saves write files at every waveform until the user stops
// them. A setup file of anyone's making, recalled while the program runs,
// sets the run-until count and everything else it holds, but arms none of
// them: no file is written however many waveforms follow. A save the user
// armed stays armed through a recall, and a setup the program writes never
// holds it.
TEST_F(SetupReplayTest, ARecalledSetupNeverArmsAnAutomaticSave)
{
    Start();
    const QString acqFolder = GetDataFolder(TDataFolder::AcquisitionLimitFiles);
    const QString maskFolder = GetDataFolder(TDataFolder::MaskTestFiles);
    const QString hostile = WriteSetup(
        QStringLiteral("hostile.set"),
        {"Signature = 2.2.5", "NOGPIB:TBObj SmplMdSelect=0,SmplMode=0,SamplRate=500000000,MaxLength=1000000000,Length=250000",
         ":Acq:RunUntil NAcq", ":Acq:NAcq 65535", ":Acq:Action Save", "Mask:Action Beep,Save",
         "Mask:Action INCLUDE Save", "Mask:Action:Save ON", "Limit:Action Save,Stop"});
    EXPECT_EQ(Recall(hostile), QString());
    ASSERT_TRUE(AcquireMore(5));
    EXPECT_EQ(Ask(QStringLiteral(":Acq:RunUntil?")), QStringLiteral("NACQ"));
    EXPECT_EQ(Ask(QStringLiteral(":Acq:NAcq?")).trimmed(), QStringLiteral("65535"));
    EXPECT_EQ(Ask(QStringLiteral(":Acq:Action?")), QStringLiteral("ClearALL"));
    EXPECT_EQ(Ask(QStringLiteral(":Mask:Action?")), QStringLiteral("BEEP"));
    EXPECT_EQ(Ask(QStringLiteral(":Limit:Action?")), QStringLiteral("STOP"));
    EXPECT_TRUE(testsupport::FilesIn(acqFolder).isEmpty()) << testsupport::FilesIn(acqFolder).size();
    EXPECT_TRUE(testsupport::FilesIn(maskFolder).isEmpty()) << testsupport::FilesIn(maskFolder).size();

    // The user's own choice: Save armed with the run-until count at the stop
    // button (nothing saved yet). The program's setup leaves it out, and a
    // recalled setup that clears the group leaves it armed.
    Remote(QStringLiteral(":Acq:RunUntil StopBtn;:Acq:Action Beep,Save"));
    const QString own = FDir.File(QStringLiteral("own.set"));
    EXPECT_EQ(Try(QStringLiteral(":Save:Setup:FileName ") + own + QStringLiteral(";:Save:Setup:Save")), QString());
    const QByteArray written = ReadFile(own);
    EXPECT_TRUE(written.contains("\r\nAcq:Action BEEP\r\n"));
    EXPECT_FALSE(written.contains("SAVE"));
    EXPECT_EQ(Recall(WriteSetup(QStringLiteral("clear.set"), {"Signature = 2.2.5", "Acq:Action ClearALL"})), QString());
    EXPECT_EQ(Ask(QStringLiteral(":Acq:Action?")), QStringLiteral("SAVE"));
    // Undo and remote commands still change it as before.
    Remote(QStringLiteral(":Acq:Action ClearALL"));
    EXPECT_EQ(Ask(QStringLiteral(":Acq:Action?")), QStringLiteral("ClearALL"));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('|')).toStdString();
}

// Automatic saving stops with a message once the disk that takes the files
// runs short, and writes nothing more however many waveforms follow.
TEST_F(SetupReplayTest, AutomaticSavingStopsWhenTheDiskRunsShort)
{
    struct TRealDisk {
        ~TRealDisk() { platform::SetHeadlessFreeDiskBytes(-1); }
    } realDisk;
    Start();
    const QString dir = FDir.File(QStringLiteral("saves"));
    QDir().mkpath(dir);
    EXPECT_EQ(Try(QStringLiteral(":Acq:FileName ") + dir +
                  QStringLiteral("/acq;:Acq:RunUntil NAcq;:Acq:NAcq 65535;:Acq:Action Save")),
              QString());
    ASSERT_TRUE(SpinUntil([&] { return testsupport::FilesIn(dir).size() >= 2; }));

    // One byte short of the room an automatic save leaves free.
    platform::SetHeadlessFreeDiskBytes(kAutoSaveReserveBytes - 1);
    ASSERT_TRUE(SpinUntil([] { return Ask(QStringLiteral(":Acq:Action?")) == QStringLiteral("ClearALL"); }));
    const QStringList files = testsupport::FilesIn(dir);
    ASSERT_TRUE(AcquireMore(5));
    EXPECT_EQ(testsupport::FilesIn(dir), files);
    // 64 MB is the reserve; the folder is that of the files. Said once.
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Automatic saving stopped: less than 64 MB is free on the disk of ") +
                                   dir + QLatin1Char('.')});
    EXPECT_EQ(Ask(QStringLiteral(":Acq:RunUntil?")), QStringLiteral("NACQ"));
}

// Lines that reach what is no setting of a setup: the timebase object with a
// record longer than the acquisition buffers, the database state naming a
// file elsewhere, and the technician's FPGA and DAC test lines every older
// setup holds. The file still loads (its settings apply), the record length
// stays within the buffers, the database shown is loaded from where the setup
// names it, and the test lines are skipped; the program's own setup holds
// none of them.
TEST_F(SetupReplayTest, ASetupReachesNoServicePathAndNoMoreThanTheModelHas)
{
    Start();
    const QString mine = FDir.File(QStringLiteral("mine"));
    const QString elsewhere = FDir.File(QStringLiteral("elsewhere"));
    QDir().mkpath(mine);
    QDir().mkpath(elsewhere);
    // The user's database, and a copy of it where the setup points.
    Remote(QStringLiteral(":Save:Disk:FileType Db;:Save:Disk:Source Ch1;:Save:Disk:RunUntil 3;:Save:Disk:FileName ") + mine +
           QStringLiteral("/db;:Save:Disk:ExecSave"));
    const QString userDb = mine + QStringLiteral("/db.wdb");
    ASSERT_TRUE(SpinUntil([&] { return QFile::exists(userDb) && !GetDataBaseObj().Collecting(); }));
    ASSERT_TRUE(QFile::copy(userDb, elsewhere + QStringLiteral("/x.wdb")));
    QFile::remove(userDb);

    const char* const service[] = {"RampTest:Operat?", "RampTest:Address?", "RampTest:Data?", "RampTest:DumpAddress?",
                                   "RampDAC:Select?", "RampDAC:InitData?", "RampDAC:Mode?"};
    QStringList before;
    for (const char* q : service) before << Ask(QLatin1Char(':') + QLatin1String(q));
    // One channel acquired: the buffers hold 250,000 points of it.
    Remote(QStringLiteral(":Ch2:Display OFF;:Ch3:Display OFF;:Ch4:Display OFF"));

    const QString file = WriteSetup(
        QStringLiteral("internal.set"),
        {"Signature = 2.2.5",
         "NOGPIB:TBObj SmplMdSelect=0,SmplMode=0,SamplRate=500000000,MaxLength=1000000000,Length=1000000000",
         "NOGPIB:DataBase " + QFile::encodeName(elsewhere) + "/x", "RampTest:Operat CYCWRBLOCK", "RampTest:Address 4660",
         "RampTest:Data 21", "RampTest:DumpAddress 4096", "RampDAC:Select 3", "RampDAC:InitData 4660",
         "RampDAC:Mode MANUAL", "TB:TrigPos 30"});
    EXPECT_EQ(Recall(file), QString());
    EXPECT_EQ(TrigPos(), 30);
    QStringList after;
    for (const char* q : service) after << Ask(QLatin1Char(':') + QLatin1String(q));
    EXPECT_EQ(after, before);

    const QString own = FDir.File(QStringLiteral("own.set"));
    EXPECT_EQ(Try(QStringLiteral(":Save:Setup:FileName ") + own + QStringLiteral(";:Save:Setup:Save")), QString());
    const QByteArray written = ReadFile(own);
    EXPECT_FALSE(written.contains("\nRampTest:"));
    EXPECT_FALSE(written.contains("\nRampDAC:"));
    // The timebase the program now has, as its setup line gives it: the
    // longest record is what the buffers hold for one channel, 250,000
    // points, and the record length goes no further.
    const qsizetype tb = written.indexOf("\r\nNOGPIB:TBObj ");
    ASSERT_GE(tb, 0);
    const QByteArray state = written.mid(tb + 15, written.indexOf('\r', tb + 2) - tb - 15);
    qlonglong longest = -1, length = -1;
    for (const QByteArray& item : state.split(',')) {
        if (item.startsWith("MaxLength=")) longest = item.mid(10).toLongLong();
        if (item.startsWith("Length=")) length = item.mid(7).toLongLong();
    }
    EXPECT_EQ(longest, 250000) << state.toStdString();
    EXPECT_GT(length, 0) << state.toStdString();
    EXPECT_LE(length, 250000) << state.toStdString();

    // The database the setup shows was loaded, and its name is the one the
    // next database save takes.
    EXPECT_EQ(GetDataBaseObj().FileName(), elsewhere + QStringLiteral("/x.wdb"));
    QFile::remove(elsewhere + QStringLiteral("/x.wdb"));
    Remote(QStringLiteral(":Save:Disk:FileType Db;:Save:Disk:ExecSave"));
    ASSERT_TRUE(SpinUntil(
        [&] { return QFile::exists(elsewhere + QStringLiteral("/x.wdb")) && !GetDataBaseObj().Collecting(); }));
    EXPECT_FALSE(QFile::exists(userDb));
}

// A setup that shows a database names its file: the recall loads it, and
// that name is the one the next database save takes, as the Save dialog
// proposes it and as "Save:Disk:FileName" answers it, with or without its
// extension in the setup. A setup that shows no database leaves the name
// the user gave.
TEST_F(SetupReplayTest, ARecalledDatabaseNamesTheNextDatabaseSave)
{
    Start();
    const QString dir = FDir.File(QStringLiteral("db"));
    QDir().mkpath(dir);
    Remote(QStringLiteral(":Save:Disk:FileType Db;:Save:Disk:Source Ch1;:Save:Disk:RunUntil 3;:Save:Disk:FileName ") + dir +
           QStringLiteral("/shown;:Save:Disk:ExecSave"));
    const QString shown = dir + QStringLiteral("/shown.wdb");
    ASSERT_TRUE(SpinUntil([&] { return QFile::exists(shown) && !GetDataBaseObj().Collecting(); }));
    const struct {
        const char* name;
        QByteArray state;  // the setup's database line
        QString next;      // the name of the next database save
    } rows[] = {
        {"named without extension", "NOGPIB:DataBase " + QFile::encodeName(dir) + "/shown", shown},
        {"named with its extension", "NOGPIB:DataBase " + QFile::encodeName(dir) + "/shown.wdb", shown},
        {"no database shown", "NOGPIB:DataBase NONEDATABASEATTHESCREEN", dir + QStringLiteral("/mine.wdb")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Remote(QStringLiteral(":Save:Disk:FileType Db;:Save:Disk:FileName ") + dir + QStringLiteral("/mine"));
        ASSERT_EQ(Ask(QStringLiteral(":Save:Disk:FileName?")).toStdString(), QString(dir + QStringLiteral("/mine.wdb")).toStdString());
        EXPECT_EQ(Recall(WriteSetup(QStringLiteral("db.set"), {"Signature = 2.2.5", r.state})), QString());
        EXPECT_EQ(Ask(QStringLiteral(":Save:Disk:FileType Db;:Save:Disk:FileName?")).toStdString(), r.next.toStdString());
    }
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('|')).toStdString();
}

// "SHADOW:" answers no command string and "NOGPIB:" none but setups and
// undo, however the word is typed: a longer word or a tab after it finds the
// same registered family, and so does a query of the family itself.
TEST_F(SetupReplayTest, TheReservedFamiliesAnswerNoSpellingOfThem)
{
    Start();
    // M1 holds a waveform and is hidden: "SHADOW:VisibleAll" would show it.
    ASSERT_TRUE(AcquireMore(2));
    Remote(QStringLiteral(":Save:Memo:Source Ch1;:Save:M1:Save"));
    ASSERT_TRUE(SpinUntil([] { return Ask(QStringLiteral(":Wfm:Source M1;:Wfm:Source?")) == QStringLiteral("M1"); }));
    Remote(QStringLiteral(":Save:M1:Visible OFF"));
    ASSERT_EQ(Ask(QStringLiteral(":Save:M1:Visible?")), QStringLiteral("OFF"));
    const char* const refused[] = {"NOGPIB:TBObj?", "NOGPIBX:TBObj?", "nogpibxyz:TBObj?", "NOGPIB\t:TBObj?",
                                   "NOGPIB?",       "NOGPIBX?",       "NOGPIBX:Mask?",     "SHADOW:VisibleAll",
                                   "SHADOWX:VisibleAll", "Shadowing:VisibleAll", "SHADOW\t:VisibleAll", "SHADOW?",
                                   "SHADOWX?"};
    for (const char* command : refused) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Try(QLatin1Char(':') + QLatin1String(command)), QStringLiteral("ERROR"));
    }
    EXPECT_EQ(Ask(QStringLiteral(":Save:M1:Visible?")), QStringLiteral("OFF"));
    // A neighbour of a refused command still runs.
    EXPECT_EQ(Try(QStringLiteral(":SHADOWX:VisibleAll;:Save:M1:Visible ON")), QStringLiteral("ERROR"));
    EXPECT_EQ(Ask(QStringLiteral(":Save:M1:Visible?")), QStringLiteral("ON"));

    // Nor from a setup file.
    Remote(QStringLiteral(":Save:M1:Visible OFF"));
    EXPECT_EQ(Recall(WriteSetup(QStringLiteral("reserved.set"),
                                {"Signature = 2.2.5", "SHADOWX:VisibleAll", "SHADOW\t:VisibleAll"})),
              QString());
    EXPECT_EQ(Ask(QStringLiteral(":Save:M1:Visible?")), QStringLiteral("OFF"));
}

// Files no writer could write are refused whole with the damage message,
// and what is in force stays: a setup cut short (the writer ends every line,
// the last too, with CR LF), waveform files with numbers that are none where
// the writer writes numbers, and a user mask whose time origin is no place
// on the screen.
TEST_F(SetupReplayTest, FilesNoWriterCouldWriteAreRefusedWhole)
{
    Start();
    // A setup cut in half, inside a line.
    Remote(QStringLiteral(":TB:TrigPos 30"));
    const QString whole = FDir.File(QStringLiteral("whole.set"));
    EXPECT_EQ(Try(QStringLiteral(":Save:Setup:FileName ") + whole + QStringLiteral(";:Save:Setup:Save")), QString());
    const QByteArray text = ReadFile(whole);
    qsizetype half = text.size() / 2;
    while (text[half - 1] == '\n' || text[half - 1] == '\r') ++half;
    ASSERT_LT(text.indexOf("\r\nTB:TrigPos "), half);
    const QString cut = FDir.File(QStringLiteral("cut.set"));
    WriteFile(cut, text.left(half));
    Remote(QStringLiteral(":TB:TrigPos 60"));
    EXPECT_EQ(Recall(cut), QStringLiteral("error: File \"%1\" damaged!").arg(cut));
    EXPECT_EQ(TrigPos(), 60);
    // The same file whole loads.
    EXPECT_EQ(Recall(whole), QString());
    EXPECT_EQ(TrigPos(), 30);

    // Binary waveform: after the label block come the window (byte 424), the
    // permittivity (doubles at 425), the TDR scale (433), the amplitude (434),
    // the zero (442) and the suppression flag (450), 451 bytes in all.
    ASSERT_TRUE(AcquireMore(2));
    const QByteArray binary = ReadFile(SaveCh1(FDir.File(QStringLiteral("ch1")), "Binary", ".wfm"));
    ASSERT_GT(binary.size(), 451);
    ASSERT_EQ((binary.size() - 451) % 8, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    int n = 0;
    for (int offset : {425, 434, 442}) {
        for (double bad : {nan, inf, -inf}) {
            SCOPED_TRACE(testing::Message() << offset << " " << bad);
            QByteArray bytes = binary;
            qToLittleEndian<double>(bad, bytes.data() + offset);
            const QString base = FDir.File(QStringLiteral("bad%1").arg(++n));
            WriteFile(base + QStringLiteral(".wfm"), bytes);
            EXPECT_EQ(LoadM1(base, "Binary"), QStringLiteral("error: File \"%1.wfm\" damaged!").arg(base));
        }
    }
    EXPECT_EQ(LoadM1(FDir.File(QStringLiteral("ch1")), "Binary"), QString());

    // Text waveform: the trigger time line, then one value per line.
    const QByteArray verbose = ReadFile(SaveCh1(FDir.File(QStringLiteral("text")), "Verbose", ".txt"));
    const qsizetype trigger = verbose.indexOf("(Trigger Time, Main unit)");
    ASSERT_GT(trigger, 0);
    const qsizetype triggerStart = verbose.lastIndexOf('\n', trigger) + 1;
    const qsizetype firstPoint = verbose.indexOf('\n', trigger) + 1;
    const qsizetype firstPointEnd = verbose.indexOf('\r', firstPoint);
    const struct {
        qsizetype from, to;
        const char* value;
    } edits[] = {
        {firstPoint, firstPointEnd, "NAN"},
        {firstPoint, firstPointEnd, "INF"},
        {firstPoint, firstPointEnd, "-INF"},
        {triggerStart, trigger, "NAN"},
        {triggerStart, trigger, "INF"},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.value);
        QByteArray bytes = verbose;
        bytes.replace(e.from, e.to - e.from, QByteArray(QByteArray(e.value) + "                      "));
        const QString base = FDir.File(QStringLiteral("bad%1").arg(++n));
        WriteFile(base + QStringLiteral(".txt"), bytes);
        EXPECT_EQ(LoadM1(base, "Verbose"), QStringLiteral("error: File \"%1.txt\" damaged!").arg(base));
    }
    EXPECT_EQ(LoadM1(FDir.File(QStringLiteral("text")), "Verbose"), QString());

    // User mask: "X of Begin Time" is a place on the 4000-quantum screen in
    // units of 8 quanta, so 0 to 500; the writer writes 0.
    for (const char* x : {"nan", "inf", "-inf", "1e308", "-1", "501"}) {
        SCOPED_TRACE(x);
        const QString mask = FDir.File(QStringLiteral("bad%1.pcm").arg(++n));
        WriteFile(mask, QByteArray("[COMMON]\r\nSignature=User Mask\r\nTime by Division=1e-6\r\nX of Begin Time=") + x +
                            "\r\nValue by Division=0.1\r\nMiddle Value=0\r\nList of Polygons=1\r\n[Polygon 1]\r\n"
                            "Number of Vertex=3\r\nVertex 1=0, 0\r\nVertex 2=100, 0\r\nVertex 3=0, 100\r\n");
        EXPECT_EQ(Try(QStringLiteral(":Mask:MaskFile ") + mask.chopped(4) + QStringLiteral(";:Mask:LoadUser")),
                  QStringLiteral("error: Mask file %1 is DAMAGED!").arg(mask));
    }
    for (const char* x : {"0", "", "500"}) {
        SCOPED_TRACE(x);
        const QString mask = FDir.File(QStringLiteral("good%1.pcm").arg(++n));
        WriteFile(mask, QByteArray("[COMMON]\r\nSignature=User Mask\r\nTime by Division=1e-6\r\nX of Begin Time=") + x +
                            "\r\nValue by Division=0.1\r\nMiddle Value=0\r\nList of Polygons=1\r\n[Polygon 1]\r\n"
                            "Number of Vertex=3\r\nVertex 1=0, 0\r\nVertex 2=100, 0\r\nVertex 3=0, 100\r\n");
        EXPECT_EQ(Try(QStringLiteral(":Mask:MaskFile ") + mask.chopped(4) + QStringLiteral(";:Mask:LoadUser")), QString());
    }
}

} // namespace
