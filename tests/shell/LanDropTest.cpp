// A lost LAN link, survived: the whole program is started on a LAN instrument
// that is the demo simulator served by a TCP server on loopback. The server
// drops the connection at random points of the stream (in the middle of a
// command line, of an acquisition's data, of a setup replay), again and
// again; each time the program must reconnect, keep its settings, go on
// acquiring, and never crash or hold up its main loop.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "LanDemoInstrument.h"
#include "platform/Services.h"
#include "waveforms/SetupFiles.h"

namespace {
using LanDropTest = LanProgramFixture;

// The program's clock while the link breaks again and again. While the
// loopback instrument holds its connection it is the real clock; from a drop
// to the next connection it moves a millisecond at every reading and no
// more. A wait of the program on the dropped link that sat out its time-out
// (5 s for an answer or for data) has then read it kLanAnswerTimeoutMs times
// before the main loop's timers ran again, however fast or slow the machine;
// a wait that ended on the closed connection read it a few times.
class TDropClock : public platform::TClockService {
public:
    explicit TDropClock(const TLanDemoInstrument& lan) : FLan(lan), FReal(platform::Clock()) {}
    QDateTime WallNow() override { return FReal.WallNow(); }
    qint64 MonotonicNs() override
    {
        const qint64 real = FReal.MonotonicNs();
        if (FLan.Connected()) {
            FNow = std::max(FNow, real + FShift);
        } else {
            FNow += 1'000'000;
            FShift = FNow - real;
            ++ReadingsDown;
        }
        return FNow;
    }
    // Readings on a dropped link since the main loop's timers last ran.
    qint64 ReadingsDown = 0;

private:
    const TLanDemoInstrument& FLan;
    platform::TClockService& FReal;
    qint64 FNow = 0;
    qint64 FShift = 0;
};
} // namespace

TEST_F(LanDropTest, AfterEachOfAHundredDropsTheProgramReconnectsKeepsItsSettingsAndGoesOn)
{
    ASSERT_TRUE(WaitFor([] { return UnitRunning() && AcquisitionCount() >= 2; }, testsupport::kGuardMs)) << "no acquisition over LAN";
    // Two setups that differ, replayed in turn while the link breaks: each
    // replay sends its changed settings to the instrument.
    const QString settingsQuery = QStringLiteral(":Acq:Mode?;:Acq:NAvg?;:TB:TrigPos?");
    const QString setups[2] = {FDir.File(QStringLiteral("a.set")), FDir.File(QStringLiteral("b.set"))};
    QString expected[2];
    for (int i : {1, 0}) {
        Exec(i == 0 ? QStringLiteral(":Acq:Mode AVERAGE;:Acq:NAvg 16;:TB:TrigPos 30")
                    : QStringLiteral(":Acq:Mode ENVELOPE;:Acq:NAvg 32;:TB:TrigPos 40"));
        expected[i] = Exec(settingsQuery);
        ASSERT_TRUE(SaveSetupFile(setups[i], true));
    }
    ASSERT_EQ(expected[0], QStringLiteral("AVERAGE;16 ;30 %"));
    QString settings = expected[0];
    int nextSetup = 1;

    // Between two turns of the main loop's timers, the link time-outs the
    // program sat out on a dropped link: none. Every wait on a link the
    // program knows is closed ends at once; a main loop held for a line of a
    // replay or a read of a run would sit out one such time-out after another.
    // (A wait on the live link after the reconnect may miss its answer on a
    // loaded machine and end by its time-out: that link is not the dropped one.)
    TDropClock clock(FLan);
    platform::SetClock(&clock);
    struct TRealClockAgain {
        ~TRealClockAgain() { platform::SetClock(nullptr); }
    } realClockAgain;
    qint64 mostReadingsDown = 0;
    int round = 0;
    std::string heldDrops;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (clock.ReadingsDown >= kLanAnswerTimeoutMs) {
            heldDrops += QStringLiteral(" %1 in drop %2;")
                             .arg(clock.ReadingsDown / kLanAnswerTimeoutMs)
                             .arg(round + 1)
                             .toStdString();
        }
        mostReadingsDown = std::max(mostReadingsDown, clock.ReadingsDown);
        clock.ReadingsDown = 0;
    });
    watch.start(10);

    std::mt19937 random(23);
    const char* const kinds[] = {"in a command line", "in a run's data", "in a setup replay"};
    for (round = 0; round < 100; ++round) {
        const int kind = round % 3;
        SCOPED_TRACE(std::string("drop ") + std::to_string(round + 1) + " " + kinds[kind]);
        const int drops = FLan.Drops, connections = FLan.Connections();
        if (kind == 0 || kind == 2) {
            auto left = std::make_shared<int>(1 + int(random() % (kind == 0 ? 12 : 40)));
            FLan.OnLine = [this, left](const QByteArray&) {
                if (--*left == 0) FLan.Drop();
            };
        } else {
            FLan.DropAfterRunBytes = qint64(random() % 6000);
        }
        if (kind == 2) {
            QString respond, error;
            TCOMRC::Execute(QStringLiteral(":Save:Setup:FileName ") + setups[nextSetup] +
                                QStringLiteral(";:Save:Setup:Recall"),
                            respond, error);
            settings = expected[nextSetup];
            nextSetup = 1 - nextSetup;
        }
        ASSERT_TRUE(WaitFor([&] { return FLan.Drops > drops; }, testsupport::kGuardMs)) << "the drop never came";
        FLan.OnLine = nullptr;
        FLan.DropAfterRunBytes = -1;
        // Reconnected with the settings it had (a drop in a run's data comes
        // only once the program acquires again after the drop before).
        ASSERT_TRUE(WaitFor([&] { return FLan.Connections() > connections && FLan.Connected() && !IsConnectionLost(); },
                            testsupport::kGuardMs))
            << "no reconnect";
        ASSERT_LT(std::max(mostReadingsDown, clock.ReadingsDown), kLanAnswerTimeoutMs)
            << "time-outs sat out on a dropped link:" << heldDrops;
        EXPECT_EQ(Exec(settingsQuery), settings);
        EXPECT_EQ(GetCurrentInterface(), QStringLiteral("LAN"));
    }
    const int64_t count = AcquisitionCount();
    ASSERT_TRUE(WaitFor([&] { return AcquisitionCount() > count; }, testsupport::kGuardMs)) << "no acquisition after the last drop";
    watch.stop();
    EXPECT_LT(std::max(mostReadingsDown, clock.ReadingsDown), kLanAnswerTimeoutMs)
        << "time-outs sat out on a dropped link:" << heldDrops;
    for (const auto& shown : platform::HeadlessDialogs()->Shown())
        EXPECT_NE(shown.Kind, QStringLiteral("exception")) << shown.Text.toStdString();
}

// An instrument start replays every setting with its after-change; the
// service test lines are a technician's requests, and none goes out then.
TEST_F(LanDropTest, InstrumentStartSendsNoServiceTestLines)
{
    ASSERT_TRUE(WaitFor([] { return UnitRunning() && AcquisitionCount() >= 2; }, testsupport::kGuardMs)) << "no acquisition over LAN";
    for (const QString& line : FLan.Lines)
        EXPECT_FALSE((line.startsWith(QLatin1String("Test:FPGA:")) || line.startsWith(QLatin1String("Test:RgDAC:"))) &&
                     !line.contains(QLatin1Char('?')))
            << line.toStdString();
    Exec(QStringLiteral(":RampDAC:Mode Manual"));
    ASSERT_TRUE(WaitFor([this] { return FLan.Lines.contains(QStringLiteral("Test:RgDAC:Cycle Off")); }, testsupport::kGuardMs));
}
