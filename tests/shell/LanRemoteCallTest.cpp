// A bus client's call that reaches the program while an acquisition step
// waits for the LAN instrument: it runs once the step is over, its answer
// comes when its work is done, and the client's next call, sent before that
// answer, runs and answers after it.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <optional>

#include "TestSupport.h"
#include "LanDemoInstrument.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/Autoscale.h"
#include "acquisition/AcquisitionServices.h"
#include "calibration/AutocalTB.h"

namespace {

using LanRemoteCallTest = LanProgramFixture;

QDBusMessage ExecCall(const QString& command)
{
    QDBusMessage call = QDBusMessage::createMethodCall(AutomationServer()->ProcessServiceName(), QStringLiteral("/COMRC"),
                                                       QStringLiteral("org.carrow.Kestra4.ICOMRC"),
                                                       QStringLiteral("ExecCommand"));
    call << command;
    return call;
}

TEST_F(LanRemoteCallTest, AnAutoscaleCalledInsideAStepAnswersWhenItIsDone)
{
    ASSERT_TRUE(WaitFor([] { return UnitRunning() && AutocalTBWindow() == nullptr && AcquisitionCount() >= 2; }, testsupport::kGuardMs));
    Exec(QStringLiteral(":Ch1:Scale 0.25"));

    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("autoscaler"));
    ASSERT_TRUE(client.isConnected());
    std::optional<QDBusPendingCallWatcher> autoscale, query;
    bool servedInsideStep = false;
    bool answered = false, doneWhenAnswered = false, queryAnswered = false, queryAfterAutoscale = false;
    // The first line the program sends inside a step: the client calls then,
    // and the call reaches the program while the step still waits.
    FLan.OnLine = [&](const QByteArray&) {
        if (autoscale || !AcqStepBusy) return;
        const int clients = AutomationServer()->ClientCount();
        autoscale.emplace(client.asyncCall(ExecCall(QStringLiteral(":*Autoscale")), testsupport::kGuardMs));
        // The client's next question, sent at once without waiting for the
        // answer: it must neither overtake the autoscale nor cut into it.
        query.emplace(client.asyncCall(ExecCall(QStringLiteral(":Header OFF;:Ch1:Scale?")), testsupport::kGuardMs));
        QObject::connect(&*autoscale, &QDBusPendingCallWatcher::finished, [&] {
            answered = true;
            doneWhenAnswered = !AutoscaleRunning() && AutoscaleWindow() == nullptr && GetChannelScale(0) != 0.25;
        });
        QObject::connect(&*query, &QDBusPendingCallWatcher::finished, [&] {
            queryAnswered = true;
            queryAfterAutoscale = answered;
        });
        // Served as the step serves the instrument's socket: no timers, no input.
        QDeadlineTimer deadline(testsupport::kGuardMs);
        while (AutomationServer()->ClientCount() == clients && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
        servedInsideStep = AutomationServer()->ClientCount() > clients && AcqStepBusy;
    };
    ASSERT_TRUE(WaitFor([&] { return autoscale.has_value(); }, testsupport::kGuardMs)) << "no line was sent inside a step";
    FLan.OnLine = nullptr;
    EXPECT_TRUE(servedInsideStep);

    ASSERT_TRUE(WaitFor([&] { return answered && queryAnswered; }, testsupport::kGuardMs)) << "no answer";
    EXPECT_FALSE(autoscale->isError()) << autoscale->error().message().toStdString();
    EXPECT_TRUE(doneWhenAnswered) << "answered before the autoscale had run";
    EXPECT_TRUE(queryAfterAutoscale) << "the second call answered first";
    const double scale = GetChannelScale(0);
    EXPECT_NE(scale, 0.25);
    // A call whose turn did not come in time is answered so and not run: on a
    // slow machine the autoscale outlasts it.
    if (query->isError()) {
        EXPECT_TRUE(query->error().message().startsWith(QStringLiteral("Not run: the call waited ")))
            << query->error().message().toStdString();
    } else {
        EXPECT_NEAR(testsupport::AnswerValue(QDBusPendingReply<QString>(*query).value()), scale, scale * 1e-3)
            << "the next question sees the autoscaled value";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("autoscaler"));
}

} // namespace
