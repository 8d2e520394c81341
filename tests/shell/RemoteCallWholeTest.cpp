// A remote client's call runs one command per turn of the event loop, so the
// window's own actions come between two of its commands. A setup saved from
// the window meanwhile holds the state between two calls, never the middle of
// one: the client here sets the labels of Ch1 and Ch2 to the same text in
// each call, with other commands between them, and every setup saved from
// the window's menu holds both labels of one call. The program runs as
// `kestra4 Demo` starts it; the client is a bus client of its own.
#include "WindowFixture.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QStringList>
#include <string>

#include "platform/Services.h"

namespace {

class RemoteCallWholeTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        if (!AutomationServer() || !AutomationServer()->IsRunning()) GTEST_SKIP() << "no session bus";
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(kClient);
        WindowTest::TearDown();
    }

    static QDBusPendingCall Send(const QString& command)
    {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kClient);
        QDBusMessage call = QDBusMessage::createMethodCall(AutomationServer()->ProcessServiceName(), QStringLiteral("/COMRC"),
                                                           QStringLiteral("org.carrow.Kestra4.ICOMRC"),
                                                           QStringLiteral("ExecCommand"));
        call << command;
        return client.asyncCall(call);
    }

    // The value a setup line of path sets, as the file holds it.
    static QString LineValue(const QStringList& lines, const QString& path)
    {
        for (const QString& line : lines)
            if (line.startsWith(path + QLatin1Char(' '), Qt::CaseInsensitive)) return line.mid(path.size() + 1);
        return QStringLiteral("<no line>");
    }

    static inline const QString kClient = QStringLiteral("labels-client");
};

// The labels of one call: Ch1's first, then queries (one turn each), then Ch2's.
QString LabelCall(int n)
{
    const QString text = QStringLiteral("call%1").arg(n);
    QStringList commands{QStringLiteral(":Label:Ch1:Text ") + text};
    for (int i = 0; i < 30; ++i) commands << QStringLiteral(":TB:TrigPos?");
    commands << QStringLiteral(":Label:Ch2:Text ") + text;
    return commands.join(QLatin1Char(';'));
}

} // namespace

// Each round sends a call and, once its first label is set and the call is
// still under way, saves the setup with the window's "Save Setup..." (the
// file dialog answering with the round's file). Before, the file held Ch1's
// label of the call under way and Ch2's of the one before.
TEST_F(RemoteCallWholeTest, ASetupSavedFromTheWindowHoldsBothLabelsOfOneCall)
{
    QAction* save = W->Menus()->Action(QStringLiteral("actSaveSetup"));
    ASSERT_NE(save, nullptr);
    testsupport::TTempDir dir;
    constexpr int kRounds = 6;
    int savedInside = 0;
    for (int n = 1; n <= kRounds; ++n) {
        SCOPED_TRACE(n);
        const QString text = QStringLiteral("call%1").arg(n);
        QDBusPendingCall call = Send(LabelCall(n));
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return call.isFinished() || Remote(QStringLiteral(":Label:Ch1:Text?")) == text; }));
        const bool inside = !call.isFinished();
        const QString file = dir.File(QStringLiteral("round%1.set").arg(n));
        platform::HeadlessDialogs()->QueueFileName(file);
        save->trigger();
        // The program is this process: its loop runs while the test waits.
        ASSERT_TRUE(testsupport::WaitFor([&call] { return call.isFinished(); }));
        ASSERT_FALSE(call.isError()) << call.error().message().toStdString();
        if (!inside) continue;
        ++savedInside;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        const std::string ch1 = LineValue(lines, QStringLiteral("Label:Ch1:Text")).toStdString();
        EXPECT_NE(ch1.find(text.toStdString()), std::string::npos) << ch1;
        EXPECT_EQ(LineValue(lines, QStringLiteral("Label:Ch2:Text")).toStdString(), ch1);
    }
    // The window was clicked while a call was under way.
    EXPECT_GT(savedInside, 0);
}
