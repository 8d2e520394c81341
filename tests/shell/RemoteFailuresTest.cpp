// What a remote client gets when its command cannot be done, tried on the
// running program as a hostile client would try it: no window waits inside a
// remote command for a person who is not there, a save runs before its answer
// and reports a refused target, a formula too long or too deep is refused
// with its reason, and hostile window positions and ini files cost nothing.
#include "ProgramFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "acquisition/Segments.h"
#include "calibration/FlashStorage.h"
#include "framework/CommandTree.h"
#include "framework/OtherHandlers.h"
#include "waveforms/WaveformSave.h"

namespace {

class RemoteFailuresTest : public ProgramFixture {
protected:
    // The answer of a remote command, or "error: " and the text it failed with.
    static QString Try(const QString& command)
    {
        QString respond, error;
        return TCOMRC::Execute(QStringLiteral(":Header OFF;") + command, respond, error) ? respond.trimmed()
                                                                                        : QStringLiteral("error: ") + error;
    }
    // A side-menu command pressed at the window.
    static void Press(const char* path)
    {
        auto* h = dynamic_cast<TSideCommandAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QLatin1String(path)));
        ASSERT_NE(h, nullptr) << path;
        h->CommandBtnPressedFromSwither();
    }
    static void MakeFifo(const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }
    static void MakeLink(const QString& target, const QString& link)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    }
};

// Watches for modal windows while it lives: each one seen is noted by its
// title and closed, so that a window that would wait for a person makes the
// test fail instead of hanging it.
class TModalWatch : public QObject {
public:
    TModalWatch()
    {
        connect(&FTimer, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || FClosing == w) return;
            Seen << w->windowTitle();
            FClosing = w;
            w->close();
        });
        FTimer.start(50);
    }
    QStringList Seen;

private:
    QTimer FTimer;
    QPointer<QWidget> FClosing;
};

} // namespace

// A remote command never opens a window that waits for a person: the formula
// editor is not opened for a client that chose the formula category (the
// function waits for the client's formula), and the search for an abnormal
// segment, which is the user's judgement at each step, fails the command with
// the reason. At the window the same search still opens for the user.
TEST_F(RemoteFailuresTest, NoWindowWaitsForAPersonInsideARemoteCommand)
{
    Start();
    TModalWatch watch;
    EXPECT_EQ(Try(QStringLiteral(":F1:Formula ~Empty~;:F1:On ON;:F1:Category Formula")), QString());
    EXPECT_EQ(watch.Seen, QStringList());
    EXPECT_EQ(Try(QStringLiteral(":F1:Formula?")), QStringLiteral("~Empty~"));
    // The client gives the formula itself.
    EXPECT_EQ(Try(QStringLiteral(":F1:Formula Ch1+Ch2;:F1:Category?")), QStringLiteral("FORMULA"));
    EXPECT_EQ(Try(QStringLiteral(":F1:Formula?")), QStringLiteral("Ch1+Ch2"));

    // A segmented run of the demo instrument, then the search.
    Try(QStringLiteral(":INSTR:TimeBase:SampleModeSet RealTime;:*RunControl Stop"));
    Try(QStringLiteral(":Acq:Mode Segmented;:Acq:Segment:NSegments 8;:*RunControl Single"));
    ASSERT_TRUE(SpinUntil([] { return GetRunControl() == 0 && !AcquisitionRunning(); }, testsupport::kGuardMs));
    EXPECT_EQ(Try(QStringLiteral(":Acq:Segment:FindBadSgmnt")),
              QStringLiteral("error: Segment Finder needs a user at the window and is not run by a remote command"));
    EXPECT_EQ(watch.Seen, QStringList());
    EXPECT_EQ(BadSegmentFinder(), nullptr);

    // The user's press opens it; the watch closes it as a user's Cancel.
    Press("Acq:Segment:FindBadSgmnt");
    EXPECT_EQ(watch.Seen.size(), 1);
    EXPECT_EQ(Try(QStringLiteral(":Header?")), QStringLiteral("OFF")) << "the program answers after the window";
}

// A remote save runs before its answer: a target that cannot take the file
// fails the command with the text a user reads in the box ("Write Error to
// file" and the name), for every file type, and the target stays as it was.
TEST_F(RemoteFailuresTest, ARefusedSaveTargetFailsTheRemoteSave)
{
    Start();
    const QString dir = FDir.File(QStringLiteral("saves"));
    QDir().mkpath(dir);
    const QString readOnly = FDir.File(QStringLiteral("readonly"));
    QDir().mkpath(readOnly);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0500), 0);
    const struct {
        const char* kind;
        const char* settings;
        const char* extension;
    } kinds[] = {
        {"binary", ":Save:Disk:FileType Wfm;:Save:Disk:FileFormat Binary", ".wfm"},
        {"text", ":Save:Disk:FileType Wfm;:Save:Disk:FileFormat Verbose", ".txt"},
        {"values", ":Save:Disk:FileType Wfm;:Save:Disk:FileFormat YOnly", ".txty"},
        {"database", ":Save:Disk:FileType Db;:Save:Disk:Source Ch1;:Save:Disk:RunUntil 2", ".wdb"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const QString ext = QLatin1String(k.extension);
        const QString base = dir + QLatin1Char('/') + QLatin1String(k.kind);
        QDir().mkpath(base + QStringLiteral("-folder") + ext);
        MakeFifo(base + QStringLiteral("-fifo") + ext);
        MakeLink(base + QStringLiteral("-loop") + ext, base + QStringLiteral("-loop") + ext);
        // A name of 256 bytes with its extension: one more than a file
        // system's 255 allows.
        const QString longName = dir + QLatin1Char('/') + QString(256 - ext.size(), QLatin1Char('n'));
        QStringList refused = {base + QStringLiteral("-folder"), base + QStringLiteral("-fifo"),
                               base + QStringLiteral("-loop"), longName};
        // The super-user writes into any folder.
        if (::geteuid() != 0) refused << readOnly + QStringLiteral("/file");
        for (const QString& target : refused) {
            SCOPED_TRACE(target.toStdString());
            const QString file = target + ext;
            EXPECT_EQ(Try(QLatin1String(k.settings) + QStringLiteral(";:Save:Disk:FileName ") + target +
                          QStringLiteral(";:Save:Disk:ExecSave")),
                      QStringLiteral("error: Write Error to file \"") + file + QLatin1Char('"'));
        }
        EXPECT_TRUE(QFileInfo(base + QStringLiteral("-folder") + ext).isDir());
        EXPECT_FALSE(QFile::exists(readOnly + QStringLiteral("/file") + ext));
        EXPECT_FALSE(QFile::exists(longName + ext));
        // A regular target is written before the answer (the database when
        // its collection ends).
        EXPECT_EQ(Try(QLatin1String(k.settings) + QStringLiteral(";:Save:Disk:FileName ") + base +
                      QStringLiteral(";:Save:Disk:ExecSave")),
                  QString());
        if (ext == QLatin1String(".wdb"))
            ASSERT_TRUE(SpinUntil([&] { return QFileInfo(base + ext).size() > kDatabaseHeaderBytes; }));
        else
            EXPECT_GT(QFileInfo(base + ext).size(), 0);
    }
    EXPECT_TRUE(QDir(readOnly).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    ::chmod(QFile::encodeName(readOnly).constData(), 0700);

    // The memory file that cannot be written, and the calibration store.
    const QString memory = MemoryFileName(0);
    QFile::remove(memory);
    QDir().mkpath(memory);
    EXPECT_EQ(Try(QStringLiteral(":Save:Memo:Source Ch1;:Save:M1:Save")),
              QStringLiteral("error: Write Error to file \"") + memory + QLatin1Char('"'));
    EXPECT_TRUE(QFileInfo(memory).isDir());
    const QString calibration = CalibrImitFileName();
    QFile::remove(calibration);
    QDir().mkpath(calibration);
    EXPECT_EQ(Try(QStringLiteral(":Flash:Calibr:CalWrite")), QStringLiteral("error: Unable to write to ") + calibration);
    EXPECT_TRUE(QFileInfo(calibration).isDir());
}

// A formula is refused with its reason: one nested deeper than the parser
// takes (each bracket level is five elements of at most a thousand: 200
// levels), and one longer than 4096 characters; the function keeps no text.
TEST_F(RemoteFailuresTest, AFormulaTooDeepOrTooLongIsRefusedWithItsReason)
{
    Start();
    const int depth = 2000;  // 4003 characters: within the length, beyond the depth
    const QString deep = QString(depth, QLatin1Char('(')) + QStringLiteral("Ch1") + QString(depth, QLatin1Char(')'));
    const QString answer = Try(QStringLiteral(":F1:Formula ") + deep);
    EXPECT_TRUE(answer.startsWith(QStringLiteral("error: F1:Formula ("))) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith(QStringLiteral("): Formula is nested too deeply"))) << answer.toStdString();
    EXPECT_EQ(Try(QStringLiteral(":F1:Formula?")), QStringLiteral("~Empty~"));

    // "Ch1+" repeated, closed by "Ch1": 4 x 1023 + 3 = 4095 characters is
    // taken, one term more (4099) is not; the refusal is at position 4097.
    QString longest;
    for (int i = 0; i < 1023; ++i) longest += QStringLiteral("Ch1+");
    longest += QStringLiteral("Ch1");
    ASSERT_EQ(longest.size(), 4095);
    EXPECT_EQ(Try(QStringLiteral(":F1:Formula ") + longest), QString());
    EXPECT_EQ(Try(QStringLiteral(":F1:Formula?")), longest);
    const QString tooLong = QStringLiteral("Ch1+") + longest;
    EXPECT_EQ(Try(QStringLiteral(":F1:Formula ") + tooLong),
              QStringLiteral("error: F1:Formula (4097): Formula is longer than 4096 characters"));
    EXPECT_EQ(Try(QStringLiteral(":F1:Formula?")), QStringLiteral("~Empty~"));
}

// The window position of the program's ini is clamped to the screen: a size
// or place beyond any screen, up to the largest numbers a key holds, gives a
// window that lies inside the screen's free area.
TEST_F(RemoteFailuresTest, TheRestoredWindowLiesInsideTheScreen)
{
    const struct {
        const char* what;
        qint64 top, left, width, height;
    } cases[] = {
        {"huge", 0, 0, 40000, 40000},
        {"largest", 0, 0, INT_MAX, INT_MAX},
        {"far corner", INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX},
        {"far negative", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {"a little", 10, 20, 300, 200},
    };
    CreateDataFolders();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(WindowPositionFileName(), QStringLiteral("[Window]\nTop=%1\nLeft=%2\nWidth=%3\nHeight=%4\nState=0\n")
                                                .arg(c.top)
                                                .arg(c.left)
                                                .arg(c.width)
                                                .arg(c.height)
                                                .toLatin1());
        Start();
        QWidget* w = Morda_fr();
        ASSERT_NE(w, nullptr);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The window's own smallest size may exceed a small screen; beyond
        // that nothing grows.
        EXPECT_LE(w->width(), std::max(area.width(), w->minimumWidth()));
        EXPECT_LE(w->height(), std::max(area.height(), w->minimumHeight()));
        EXPECT_GE(w->x(), area.x() - 1);
        EXPECT_LE(w->x(), area.right());
        EXPECT_GE(w->y(), area.y() - 1);
        EXPECT_LE(w->y(), area.bottom());
        CloseAndFinish();
    }
}

// The ini reader takes a bounded number of sections: a file of many one-key
// sections (a few KB is what a real one holds) is read only up to the bound,
// so the window position written after them is not reached, while the same
// section alone is.
TEST_F(RemoteFailuresTest, AnIniFileIsReadOnlyUpToItsBound)
{
    CreateDataFolders();
    const QByteArray window = "[Window]\nTop=10\nLeft=20\nWidth=300\nHeight=200\nState=0\n";
    QByteArray junk;
    for (int i = 0; i < 20000; ++i) junk += "[S" + QByteArray::number(i) + "]\nK=1\n";
    WriteFile(WindowPositionFileName(), junk + window);
    Start();
    const QSize beyond = Morda_fr()->size();
    CloseAndFinish();
    WriteFile(WindowPositionFileName(), window);
    Start();
    const QSize restored = Morda_fr()->size();
    EXPECT_EQ(restored, QSize(std::max(300, Morda_fr()->minimumWidth()), std::max(200, Morda_fr()->minimumHeight())));
    EXPECT_NE(beyond, restored);
}

