// Setups recalled over the bus on the running program give every limit of
// the limit test the value the setup holds, the undefined value of a limit
// that was never set included.
#include <QDBusConnection>
#include <QDBusMessage>

#include "ProgramProcess.h"

namespace {

class LimitRecallTest : public ProgramProcessTest {
protected:
    QString Ask(const QString& command)
    {
        const QDBusMessage reply =
            QDBusConnection::sessionBus().call(Call(command), QDBus::Block, testsupport::kGuardMs);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << command.toStdString() << ": "
                                                            << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
    }
    // The answers of the queries of all paths, in one command string.
    QStringList AskAll(const QStringList& paths)
    {
        QStringList queries;
        for (const QString& path : paths) queries << QLatin1Char(':') + path + QLatin1Char('?');
        return Ask(queries.join(QLatin1Char(';'))).split(QLatin1Char(';'));
    }
};

// Both limits of the twelve slots, "Limit1:" to "LimitC:", with a value of
// their own each (the lower one below the upper one, so neither moves the
// other).
struct TLimit {
    QString Path;
    double Set;
};
std::vector<TLimit> Limits()
{
    std::vector<TLimit> limits;
    for (int slot = 1; slot <= 12; ++slot) {
        const QString prefix = QStringLiteral("Limit") + QString::number(slot, 16).toUpper() + QLatin1Char(':');
        limits.push_back({prefix + QStringLiteral("UpLimit"), double(slot)});
        limits.push_back({prefix + QStringLiteral("LowLimit"), -double(slot)});
    }
    return limits;
}

// A limit is undefined until it is set, and the program answers the
// undefined value with two blanks and the language's text "Undefined". The
// factory setup holds every limit undefined, as the fresh program has them;
// so does a default setup saved while they were. Recalled after the limits
// were set, each setup makes all of them undefined again.
TEST_F(LimitRecallTest, RecalledSetupsMakeTheLimitsUndefinedAgain)
{
    const QString undefined = QStringLiteral("  Undefined");
    const std::vector<TLimit> limits = Limits();
    QStringList paths;
    for (const TLimit& l : limits) paths << l.Path;
    ASSERT_NO_FATAL_FAILURE(WaitAnswering());
    const QStringList fresh = AskAll(paths);
    ASSERT_EQ(fresh.size(), qsizetype(limits.size()));
    for (qsizetype i = 0; i < fresh.size(); ++i) EXPECT_EQ(fresh[i], undefined) << paths[i].toStdString();
    Ask(QStringLiteral("*DefSetup SaveAsDef"));

    for (const char* recall : {":Save:Setup:RecFact", "*DefSetup"}) {
        SCOPED_TRACE(recall);
        QStringList sets;
        for (const TLimit& l : limits) sets << QLatin1Char(':') + l.Path + QLatin1Char(' ') + QString::number(l.Set);
        Ask(sets.join(QLatin1Char(';')));
        const QStringList set = AskAll(paths);
        ASSERT_EQ(set.size(), qsizetype(limits.size()));
        for (size_t i = 0; i < limits.size(); ++i)
            ASSERT_EQ(set[qsizetype(i)].trimmed().toDouble(), limits[i].Set) << paths[qsizetype(i)].toStdString();

        Ask(QString::fromLatin1(recall));
        const QStringList recalled = AskAll(paths);
        ASSERT_EQ(recalled.size(), qsizetype(limits.size()));
        for (qsizetype i = 0; i < recalled.size(); ++i)
            EXPECT_EQ(recalled[i], undefined) << paths[i].toStdString();
    }
}

} // namespace
