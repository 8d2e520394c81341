// A procedure that sets what it needs and puts the settings back when it
// ends (the channel and timebase calibrations, one a setup's schedule starts)
// while a client sends settings: each setting is either refused
// at once, with an error that names the procedure, or kept; none is answered
// as done and then taken back, and the procedure puts back exactly what it
// changed. Queries are answered meanwhile. Tried from outside on the started
// program, with a bus client of its own.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <vector>

#include "ProgramProcess.h"
#include "TestSupport.h"

namespace {

// Settings a calibration changes for itself, and a client may change too.
const char* const kWatched[] = {":Label:Ch1:Text?", ":Ch1:Display?", ":Ch2:Display?", ":Ch1:Scale?",
                                ":Ch1:Offset?", ":TB:TrigPos?", ":Util:CalibrWhen?"};

// A setting a client sends, and the query that reads it back with the
// answer it gives once the setting is made.
struct TSent {
    const char* Setting;
    const char* Query;
    const char* Made;
};
const TSent kSent[] = {
    {":Label:Ch1:Text during", ":Label:Ch1:Text?", "during"},
    {":TB:TrigPos 37", ":TB:TrigPos?", "37 %"},
};

class RemoteDuringProcedureTest : public ProgramProcessTest {
protected:
    QDBusMessage Exec(const QString& command)
    {
        return QDBusConnection::sessionBus().call(Call(command), QDBus::Block, testsupport::kGuardMs);
    }
    QString Ask(const QString& command)
    {
        const QDBusMessage r = Exec(command);
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << command.toStdString() << ": " << r.errorMessage().toStdString();
        return r.arguments().isEmpty() ? QString() : r.arguments().front().toString();
    }
    QStringList Watched()
    {
        QStringList values;
        for (const char* q : kWatched) values << Ask(QLatin1String(q));
        return values;
    }
    QString Result() { return Ask(QStringLiteral(":FLASH:Calibr:AutocalResult?")).trimmed(); }
    // Until the calibration that runs has ended.
    void WaitForTheEnd()
    {
        QDeadlineTimer deadline(testsupport::kGuardMs);
        while (Result() == QLatin1String("-1")) {
            ASSERT_FALSE(deadline.hasExpired()) << "the calibration did not end";
            QThread::msleep(50);
        }
    }
    // Sends every setting of kSent while the procedure runs; the values the
    // watched queries must read afterwards: those of before, with each
    // setting that was answered as done made.
    QStringList SendDuring(const QStringList& before, const QString& procedure)
    {
        QStringList expected = before;
        for (const TSent& s : kSent) {
            const QDBusMessage r = Exec(QLatin1String(s.Setting));
            if (r.type() == QDBusMessage::ReplyMessage) {
                const qsizetype at = std::find_if(std::begin(kWatched), std::end(kWatched),
                                                  [&](const char* q) { return qstrcmp(q, s.Query) == 0; }) -
                                     std::begin(kWatched);
                expected[at] = QLatin1String(s.Made);
                continue;
            }
            EXPECT_EQ(r.errorName(), QStringLiteral("org.carrow.Kestra4.Error"));
            EXPECT_TRUE(r.errorMessage().startsWith(QStringLiteral("Not done: \"") + procedure + QStringLiteral("\" is under way")))
                << s.Setting << ": " << r.errorMessage().toStdString();
        }
        return expected;
    }
};

} // namespace

TEST_F(RemoteDuringProcedureTest, ACalibrationKeepsOrRefusesWhatAClientSetsAndPutsBackOnlyItsOwn)
{
    struct TCase {
        const char* Start;
        const char* Window;
    };
    const TCase cases[] = {
        {":Flash:Vertical:Autocal:Start", "Channels Calibration"},
        {":Flash:TB:Calibr:Autocal", "Time Base Calibration"},
    };
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Start);
        Ask(QStringLiteral(":Header OFF;:Save:Setup:RecFact;:Ch1:Offset 0.05"));
        const QStringList before = Watched();
        ASSERT_EQ(before[4], QStringLiteral("50 mV"));
        Ask(QLatin1String(c.Start));
        const QStringList expected = SendDuring(before, QLatin1String(c.Window));
        // The settings came while it ran, and queries are answered meanwhile.
        EXPECT_EQ(Result(), QStringLiteral("-1"));
        WaitForTheEnd();
        EXPECT_EQ(Watched(), expected);
    }
}

// A setup whose schedule asks for a calibration now and then starts one
// shortly after its recall; a factory recall a client sends while it runs is
// refused or kept whole, and the calibration leaves the setup as it found it.
TEST_F(RemoteDuringProcedureTest, ACalibrationAScheduleStartsKeepsOrRefusesAFactoryRecall)
{
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    const QString folder = FDir.File(QStringLiteral("setups"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/period.set");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Signature = 2.2.5\r\nUtil:CalibrWhen PERIOD\r\n");
    }
    // Read before the recall: once recalled, the calibration may begin while
    // the settings are read. The setup changes the schedule alone.
    QStringList before = Watched();
    ASSERT_NE(before.back(), QStringLiteral("PERIOD"));
    before.back() = QStringLiteral("PERIOD");
    Ask(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Recall"));
    QDeadlineTimer deadline(testsupport::kGuardMs);
    while (Result() != QLatin1String("-1")) {
        ASSERT_FALSE(deadline.hasExpired()) << "no calibration started";
        QThread::msleep(20);
    }
    const QDBusMessage recall = Exec(QStringLiteral(":Save:Setup:RecFact"));
    WaitForTheEnd();
    if (recall.type() == QDBusMessage::ReplyMessage) {
        // Kept: the factory schedule, and none of the calibration's own settings.
        EXPECT_EQ(Ask(QStringLiteral(":Util:CalibrWhen?")), QStringLiteral("POWERON"));
        EXPECT_EQ(Ask(QStringLiteral(":Ch1:Display?")), QStringLiteral("ON"));
    } else {
        EXPECT_TRUE(recall.errorMessage().startsWith(QStringLiteral("Not done: \"")) &&
                    recall.errorMessage().contains(QStringLiteral("\" is under way")))
            << recall.errorMessage().toStdString();
        EXPECT_EQ(Watched(), before);
    }
}
