// A waveform database whose file cannot be written when its collection ends
// (a full disk; here, the largest file the system lets this process write):
// whoever ended the collection learns that the write failed and why, as the
// system said it: a remote client's Stop fails with it, the user reads it in
// a box; and the old file stays whole, with nothing left beside it.
#include "WindowFixture.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>

#include "framework/ButtonGrids.h"
#include "waveforms/WaveformDatabase.h"

namespace {

class DatabaseWriteFailureTest : public WindowTest {
protected:
    static QByteArray ReadFile(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Starts a collection of Ch1 into base + ".wdb" that ends after
    // runUntil waveforms (0: at the Stop).
    static QString Collect(const QString& base, int runUntil)
    {
        return Remote(QStringLiteral(":Save:Disk:FileType Db;:Save:Disk:Source Ch1;:Save:Disk:RunUntil %1;"
                                  ":Save:Disk:FileName ")
                       .arg(runUntil) +
                   base + QStringLiteral(";:Save:Disk:ExecSave"));
    }
};

// Three ways a collection ends: a remote client's Stop, the user's Stop
// button, and the waveform count reached. Each time the file cannot take
// more than 16 bytes (the database's header alone is 361).
TEST_F(DatabaseWriteFailureTest, AFailedWriteSaysWhyToWhoeverEndedTheCollection)
{
    const TDataBaseObj& db = GetDataBaseObj();
    const struct {
        const char* how;
        int runUntil;
        bool remoteStop;
    } rows[] = {
        {"a remote Stop", 0, true},
        {"the Stop button", 0, false},
        {"the waveform count", 3, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        const QString dir = FDir.File(QString::fromLatin1(row.how).replace(QLatin1Char(' '), QLatin1Char('-')));
        QDir().mkpath(dir);
        const QString base = dir + QStringLiteral("/db");
        const QString file = base + QStringLiteral(".wdb");
        // The file as an earlier collection of two waveforms wrote it.
        ASSERT_EQ(Remote(QStringLiteral("*RunControl Run")), QString());
        ASSERT_EQ(Collect(base, 2), QString());
        ASSERT_TRUE(WaitFor([&] { return !db.Collecting(); }));
        const QByteArray old = ReadFile(file);
        ASSERT_GT(old.size(), kDatabaseHeaderBytes);
        platform::HeadlessDialogs()->Clear();

        ASSERT_EQ(Collect(base, row.runUntil), QString());
        ASSERT_TRUE(WaitFor([&] { return db.GetSignalsCount() >= 1; }));
        bool answered = true;
        QString respond, error;
        {
            testsupport::TFileSizeLimit full(16);
            ASSERT_TRUE(full.Active());
            if (row.runUntil > 0) ASSERT_TRUE(WaitFor([&] { return !db.Collecting(); }));
            else if (row.remoteStop) answered = TCOMRC::Execute(QStringLiteral("*RunControl Stop"), respond, error);
            else ClickGridButton(W->acbgRunStop, 1);
        }
        EXPECT_FALSE(db.Collecting());
        const QString failure = QStringLiteral("Write Error to file \"") + file + QStringLiteral("\"\n") +
                                QString::fromLocal8Bit(std::strerror(EFBIG));
        const std::string boxes = Messages().join(QLatin1Char('|')).toStdString();
        if (row.remoteStop) {
            EXPECT_FALSE(answered) << "the Stop was answered as done";
            EXPECT_EQ(error.toStdString(), failure.toStdString());
            EXPECT_EQ(boxes, "") << "the client is told, no box waits for a person";
        } else {
            EXPECT_EQ(boxes, failure.toStdString());
        }
        EXPECT_EQ(Remote(QStringLiteral("*RunControl?")), row.runUntil > 0 ? QStringLiteral("RUN") : QStringLiteral("STOP"));
        EXPECT_TRUE(ReadFile(file) == old) << "the old file stays whole";
        EXPECT_EQ(testsupport::FilesIn(dir), QStringList{QStringLiteral("db.wdb")});
    }
}

} // namespace
