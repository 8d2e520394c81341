// Calibration modules of the demo instrument stored into its one store file
// while another program on the same data folders stores into it too: every
// store a program answers as done is in the file afterwards, whatever the
// other stored meanwhile; a store that cannot wait its turn is refused.
#include "../shell/ProgramProcess.h"
#include "CalibrationFixture.h"

#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QFile>

#include "calibration/FlashStorage.h"
#include "common/IniFileDot.h"
#include "platform/FileAccess.h"

namespace {

using CalibrationStoreLock = CalibrationFixture;

class CalibrationStoreTwoPrograms : public ProgramProcessTest {
protected:
    void TearDown() override
    {
        if (FSecond.state() != QProcess::NotRunning) {
            FSecond.terminate();
            if (!FSecond.waitForFinished(testsupport::kGuardMs)) FSecond.kill();
            FSecond.waitForFinished(testsupport::kGuardMs);
        }
        ProgramProcessTest::TearDown();
    }
    // "" for a command answered as done, else "error: " and its text.
    static QString Outcome(QDBusPendingCall& call)
    {
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        return reply.type() == QDBusMessage::ReplyMessage ? QString() : QStringLiteral("error: ") + reply.errorMessage();
    }
    // The value of key in the store's section whose name ends in suffix
    // (the model's name comes first), "" when there is none.
    QString Stored(const QString& suffix, const QString& key) const
    {
        TMemIniFile_Dot ini(FDir.File(QStringLiteral("data/Carrow SW/DRVL_1k-2k/Others/CalibrImit.ini")));
        for (const QString& section : ini.ReadSections())
            if (section.endsWith(suffix)) return ini.ReadString(section, key, QString());
        return QString();
    }

    QProcess FSecond;
    QString FSecondService;
};

// The first program stores the Vertical module with a new strobe delay, the
// second the Time Base module with a new VCXO tune, both asked for at the
// same moment, 80 times. After each pair both modules are in the file with
// the values just stored. A store waits while the other program writes, and
// that takes milliseconds: none is refused.
TEST_F(CalibrationStoreTwoPrograms, EveryStoreAnsweredAsDoneIsInTheFile)
{
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    ASSERT_NO_FATAL_FAILURE(LaunchIn(FSecond, FSecondService));
    ASSERT_NO_FATAL_FAILURE(WaitAnsweringAt(FSecondService));
    QDBusConnection bus = QDBusConnection::sessionBus();
    int lost = 0, refused = 0;
    for (int round = 1; round <= 80; ++round) {
        const int strobe = 100 + round, vcxo = 20000 + round;
        QDBusPendingCall vertical = bus.asyncCall(
                CallAt(FService, QStringLiteral(":Flash:Vertical:StrobDly %1;:Flash:Vertical:CalWrite").arg(strobe)),
                testsupport::kGuardMs);
        QDBusPendingCall timeBase = bus.asyncCall(
                CallAt(FSecondService, QStringLiteral(":Flash:TB:TuneVCXO %1;:Flash:TB:CalWrite").arg(vcxo)),
                testsupport::kGuardMs);
        const QString first = Outcome(vertical), second = Outcome(timeBase);
        for (const QString& outcome : {first, second})
            if (!outcome.isEmpty() && refused++ == 0) ADD_FAILURE() << "the first refusal: " << outcome.toStdString();
        if (first.isEmpty() && Stored(QStringLiteral("-Flash:Vertical:Calibre"), QStringLiteral("StrobDly")) !=
                                       QString::number(strobe))
            ++lost;
        if (second.isEmpty() &&
            Stored(QStringLiteral("-Flash:TB:Calibre"), QStringLiteral("TuneVCXO")) != QString::number(vcxo))
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "stores answered as done that are not in the file";
    EXPECT_EQ(refused, 0);
}

// Another program holds the store for longer than a store waits (10 s, which
// a store of a few milliseconds never needs): a remote client's store is
// refused with the error, the file stays as it was, and once the other
// program is done the same store is written.
TEST_F(CalibrationStoreLock, AStoreThatCannotWaitItsTurnIsRefused)
{
    Start();
    const QString file = CalibrImitFileName();
    ASSERT_TRUE(Exec(QStringLiteral(":Flash:Vertical:StrobDly 300;:Flash:Vertical:CalWrite")).isEmpty());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ASSERT_TRUE(before.contains("StrobDly=300"));
    QString respond, error;
    {
        const platform::TStoreLock otherProgram(file);
        ASSERT_TRUE(otherProgram.Held());
        EXPECT_FALSE(TCOMRC::Execute(QStringLiteral(":Flash:Vertical:StrobDly 301;:Flash:Vertical:CalWrite"), respond,
                                     error));
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to write to ") + file + QLatin1Char('\n')))
        << error.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == before) << "the file stays as it was";
    f.close();
    EXPECT_TRUE(Exec(QStringLiteral(":Flash:Vertical:CalWrite")).isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("StrobDly=301"));
}

} // namespace
