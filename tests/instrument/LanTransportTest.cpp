// The LAN link against a real TCP server on loopback: exact command bytes,
// answers by their end rules, the data stream into the receive ring, a closed
// or silent server, connecting and reconnecting.
#include <gtest/gtest.h>
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>
#include <map>

#include "acquisition/AcquisitionServices.h"
#include "instrument/CommandProtocol.h"
#include "instrument/LanTransport.h"
#include "instrument/ReceiveBuffer.h"
#include "platform/Services.h"

namespace {

const QChar kPilcrow(0x00B6);

// A stand-in instrument: records every byte it receives and answers each
// complete line through Answer (nothing when it returns an empty array).
class TLoopbackInstrument {
public:
    explicit TLoopbackInstrument(const QHostAddress& address = QHostAddress::LocalHost)
    {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = FServer.nextPendingConnection()) {
                ++Connections;
                Peer = peer;
                QObject::connect(peer, &QIODevice::readyRead, [this, peer] { Serve(peer); });
            }
        });
        FServer.listen(address, 0);
    }
    uint16_t Port() const { return FServer.serverPort(); }
    bool Listening() const { return FServer.isListening(); }
    void StopListening() { FServer.close(); }
    // Lines received, CR LF included.
    QList<QByteArray> Lines;
    QByteArray Received;
    std::function<QByteArray(const QByteArray& line)> Answer;
    QTcpSocket* Peer = nullptr;
    int Connections = 0;

private:
    void Serve(QTcpSocket* peer)
    {
        Received += peer->readAll();
        qsizetype end;
        while ((end = Received.indexOf("\r\n")) >= 0) {
            const QByteArray line = Received.left(end + 2);
            Received.remove(0, end + 2);
            Lines << line;
            if (Answer) {
                const QByteArray reply = Answer(line.left(line.size() - 2));
                if (!reply.isEmpty()) peer->write(reply);
            }
        }
    }
    QTcpServer FServer;
};

// Runs f once the program's LAN socket has received its next bytes (and
// after the link has taken them).
void AfterClientReceives(std::function<void()> f)
{
    TMyTSPIPPribor* link = LanConnection();
    ASSERT_NE(link, nullptr);
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(link->ClientSocket, &QIODevice::readyRead, [once, f] {
        QObject::disconnect(*once);
        f();
    });
}

// Runs the event loop until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = testsupport::kGuardMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A clock that moves a millisecond at every reading: a wait that sat out its
// time-out read it as often as the time-out has milliseconds, however fast
// or slow the machine, and a wait that ended by its event read it a few times.
class TSteppingClock : public platform::TManualClock {
public:
    qint64 MonotonicNs() override
    {
        AdvanceMs(1);
        ++Readings;
        return platform::TManualClock::MonotonicNs();
    }
    qint64 Readings = 0;
};

class LanTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::HeadlessDialogs()->Clear();
        InitPriborInterface();
        SetAcquisitionRunning(false);
        GetSingalBuffer().ClearBuffer();
    }
    void TearDown() override
    {
        FinalizePriborInterface();
        SetAcquisitionRunning(false);
        SetLanInstrumentPort(kLanInstrumentPort);
    }
    // Connects the protocol's LAN link to the server, as the start-up would.
    void Connect(TLoopbackInstrument& server)
    {
        SetLanInstrumentPort(server.Port());
        SetLanAddress(QStringLiteral("127.0.0.1"));
        std::unique_ptr<TMyTSPIPPribor> link = ConnectLan(QStringLiteral("127.0.0.1"), kLanConnectWaitStartupS);
        ASSERT_NE(link, nullptr);
        SetLanTransport(std::move(link));
        CurrentInterface()->Define(QStringLiteral("LAN"));
        ASSERT_TRUE(PumpUntil([&] { return server.Peer != nullptr; }));
    }
};

TEST_F(LanTransportTest, CommandsArriveByteExactAndAnswersEndByTheirMarks)
{
    TLoopbackInstrument server;
    ASSERT_TRUE(server.Listening());
    QByteArray reply;
    server.Answer = [&](const QByteArray&) { return reply; };
    Connect(server);

    struct {
        QString command;
        QByteArray reply;
        QString line;  // ReadAnswerLine
    } cases[] = {
        {QStringLiteral("Ch1:Display?"), "ON\r\n", QStringLiteral("ON")},
        // LF alone keeps its mark and is no on/off word any more.
        {QStringLiteral("Ch1:Display?"), "ON\n", QStringLiteral("ON") + kPilcrow},
        {QStringLiteral("Info:GetSign?"), "Dravel R251A\r\n", QStringLiteral("Dravel R251A")},
        // 8-bit bytes of the answer become '_'; the command goes out in the Windows code page.
        {QStringLiteral("Unit \u00B5s?"), "a\xE9z\r\n", QStringLiteral("a_z")},
        // A CR inside the answer is no end mark.
        {QStringLiteral("Multi?"), "1\r2\r\n", QStringLiteral("1\r2")},
    };
    for (const auto& c : cases) {
        server.Lines.clear();
        reply = c.reply;
        ASSERT_TRUE(SendCommand(c.command, true));
        EXPECT_EQ(ReadAnswerLine(false), c.line) << c.reply.constData();
        ASSERT_EQ(server.Lines.size(), 1);
        EXPECT_EQ(server.Lines[0], c.command == QStringLiteral("Unit \u00B5s?") ? QByteArray("Unit \xB5s?\r\n")
                                                                               : c.command.toLatin1() + "\r\n");
    }
    EXPECT_FALSE(IsConnectionLost());

    // Typed senders and queries over the wire.
    server.Lines.clear();
    server.Answer = [](const QByteArray& line) -> QByteArray {
        if (line == "Acq:RecordLen?") return "4000\r\n";
        if (line == "Ch1:Offset?") return "-0.125\r\n";
        if (line == "Trig:Auto?") return "OFF\r\n";
        return {};
    };
    SendCommandFloat(QStringLiteral("Ch1:Offset"), false, 1.23456789);
    EXPECT_EQ(QueryInt(QStringLiteral("Acq:RecordLen")), 4000);
    EXPECT_DOUBLE_EQ(QueryFloat(QStringLiteral("Ch1:Offset")), -0.125);
    EXPECT_FALSE(QueryOnOff(QStringLiteral("Trig:Auto")));
    EXPECT_FALSE(IsConnectionLost());
    ASSERT_TRUE(PumpUntil([&] { return server.Lines.size() == 4; }));
    EXPECT_EQ(server.Lines[0], QByteArray("Ch1:Offset 1.2345679\r\n"));
    EXPECT_EQ(server.Lines[1], QByteArray("Acq:RecordLen?\r\n"));
}

TEST_F(LanTransportTest, AnAnswerInPiecesIsAwaitedUntilItsLineFeed)
{
    TLoopbackInstrument server;
    Connect(server);
    server.Answer = [&](const QByteArray&) {
        // Each piece leaves only once the program has the one before it.
        AfterClientReceives([&] {
            server.Peer->write("34");
            AfterClientReceives([&] { server.Peer->write("5\r\n"); });
        });
        return QByteArray("12");
    };
    // A timer due meanwhile (the main loop's, say) waits until the answer is in:
    // it could otherwise send commands of its own in the middle of it.
    bool timerRan = false;
    QTimer::singleShot(1, Qt::PreciseTimer, [&] { timerRan = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // the timer is due
    EXPECT_EQ(QueryInt(QStringLiteral("Acq:Count")), 12345);
    EXPECT_FALSE(timerRan);
    ASSERT_TRUE(PumpUntil([&] { return timerRan; }));

    // Bytes nobody asked for land after those already held; the next send starts afresh.
    EXPECT_EQ(LanAnswerCount(), 7);  // "12345" CR LF
    server.Answer = nullptr;
    server.Peer->write("stale\r\n");
    ASSERT_TRUE(PumpUntil([] { return LanAnswerCount() == 14; }));
    server.Answer = [](const QByteArray&) { return QByteArray("7\r\n"); };
    SendCommand(QStringLiteral("Acq:Count?"), true);
    EXPECT_EQ(ReadAnswer(false), QStringLiteral("7\u00AC\u00B6"));
}

TEST_F(LanTransportTest, DataBlocksGoIntoTheRingAndTheRestWaitsForRoom)
{
    TLoopbackInstrument server;
    Connect(server);
    // More than the ring holds: the socket keeps what does not fit.
    const int words = int(TGetSingalBuffer::kWords) + 5000;
    QByteArray stream;
    stream.reserve(words * 2);
    for (int i = 0; i < words; ++i) {
        const uint16_t w = uint16_t(i * 7);
        stream.append(char(w & 0xFF)).append(char(w >> 8));
    }
    SetAcquisitionRunning(true);
    server.Peer->write(stream);
    TGetSingalBuffer& ring = GetSingalBuffer();
    ASSERT_TRUE(PumpUntil([&] { return ring.BufFull(); }, testsupport::kGuardMs));
    EXPECT_EQ(LanAnswerCount(), 0);

    // The decoder takes words; the next data read brings the bytes held back.
    int next = 0;
    uint32_t ready = 0;
    while (next < words) {
        ASSERT_TRUE(ReadAcquisitionData(ready, false));
        if (ready == 0) {
            ASSERT_TRUE(PumpUntil([&] { return ring.ReadyAllPoints() > 0; }));
            continue;
        }
        for (uint32_t k = 0; k < ready; ++k, ++next) {
            uint16_t w = 0;
            ASSERT_TRUE(ring.Extract_aPoint(w));
            ASSERT_EQ(w, uint16_t(next * 7)) << "word " << next;
        }
    }
    EXPECT_EQ(ring.ReadyAllPoints(), 0u);
}

TEST_F(LanTransportTest, AClosedConnectionIsALostLink)
{
    TLoopbackInstrument server;
    Connect(server);
    server.Peer->close();

    // Without dialogs: "Disconnect", the connection freed and the flag set.
    // The closed socket ends the wait at once, long before its time-out.
    TSteppingClock clock;
    platform::SetClock(&clock);
    EXPECT_EQ(QueryInt(QStringLiteral("Acq:Count")), kFailedQueryValue);
    EXPECT_LT(clock.Readings, kLanAnswerTimeoutMs / 10) << "the wait sat out its time-out";
    platform::SetClock(nullptr);
    EXPECT_TRUE(IsConnectionLost());
    EXPECT_EQ(LanTransport(), nullptr);
    EXPECT_FALSE(SendCommand(QStringLiteral("Ch1:Display On")));
    EXPECT_EQ(ReadAnswer(false), QStringLiteral("Disconnection"));

    // Also when the program has taken note of the close before it asks.
    TLoopbackInstrument late;
    Connect(late);
    ClearConnectionLost();
    late.Peer->close();
    ASSERT_TRUE(PumpUntil([] { return LanConnection()->Closed(); }));
    clock.Readings = 0;
    platform::SetClock(&clock);
    EXPECT_EQ(QueryInt(QStringLiteral("Acq:Count")), kFailedQueryValue);
    EXPECT_LT(clock.Readings, kLanAnswerTimeoutMs / 10) << "the wait sat out its time-out";
    platform::SetClock(nullptr);
    EXPECT_TRUE(IsConnectionLost());

    // With dialogs the user is told the instrument is busy.
    TLoopbackInstrument second;
    Connect(second);
    second.Peer->close();
    SendCommand(QStringLiteral("Info:GetSign?"), true);
    EXPECT_EQ(ReadAnswerLine(true), QStringLiteral("Stop Busy LAN Device"));
    const auto& shown = platform::HeadlessDialogs()->Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().Caption, QStringLiteral("Dravel 1k/2k with IP Address = 127.0.0.1"));
    EXPECT_TRUE(shown.back().Text.startsWith(QStringLiteral("Sorry, the Dravel 1k/2k (IP = 127.0.0.1) is busy.")));

    // During a run the closed link is lost at the next data read.
    TLoopbackInstrument third;
    Connect(third);
    ClearConnectionLost();
    SetAcquisitionRunning(true);
    third.Peer->write("\x01\x02\x03");
    third.Peer->close();
    TGetSingalBuffer& ring = GetSingalBuffer();
    ASSERT_TRUE(PumpUntil([&] { return ring.IndexByteForPutting() == 3 && LanConnection()->Closed(); }));
    uint32_t ready = 0;
    ASSERT_TRUE(ReadAcquisitionData(ready, false));  // the word that came is still served
    EXPECT_EQ(ready, 1u);
    ring.Getting_N_Points(1);
    EXPECT_FALSE(ReadAcquisitionData(ready, false));
    EXPECT_TRUE(IsConnectionLost());
    EXPECT_EQ(LanTransport(), nullptr);
}

TEST_F(LanTransportTest, FiveSecondsOfSilenceDuringARunAreCountedOnTheMonotonicClock)
{
    TLoopbackInstrument server;
    Connect(server);
    platform::TManualClock clock;
    platform::SetClock(&clock);
    SetAcquisitionRunning(true);
    server.Peer->write("\x01\x02");
    TGetSingalBuffer& ring = GetSingalBuffer();
    uint32_t ready = 0;
    ASSERT_TRUE(PumpUntil([&] { return ring.ReadyAllPoints() == 1; }));
    ASSERT_TRUE(ReadAcquisitionData(ready, false));
    ring.Getting_N_Points(1);
    // The system clock jumps an hour ahead, then back two: the link stays.
    clock.SetWall(clock.WallNow().addSecs(3600));
    EXPECT_TRUE(ReadAcquisitionData(ready, false));
    clock.SetWall(clock.WallNow().addSecs(-7200));
    clock.AdvanceMs(4900);
    EXPECT_TRUE(ReadAcquisitionData(ready, false));
    EXPECT_FALSE(IsConnectionLost());
    // Five seconds without data are five seconds, whatever the wall clock says.
    clock.AdvanceMs(200);
    EXPECT_FALSE(ReadAcquisitionData(ready, false));
    EXPECT_TRUE(IsConnectionLost());
    EXPECT_EQ(LanTransport(), nullptr);
    platform::SetClock(nullptr);
}

TEST_F(LanTransportTest, ASilentInstrumentTimesOut)
{
    TLoopbackInstrument server;
    Connect(server);
    QElapsedTimer t;
    t.start();
    SendCommand(QStringLiteral("Info:GetSign?"), true);
    EXPECT_EQ(ReadAnswerLine(false), QStringLiteral("Disconnect"));
    EXPECT_GE(t.elapsed(), kLanAnswerTimeoutMs - 50);
    EXPECT_TRUE(IsConnectionLost());
    EXPECT_EQ(LanTransport(), nullptr);
    EXPECT_EQ(server.Lines.value(0), QByteArray("Info:GetSign?\r\n"));
}

TEST_F(LanTransportTest, ConnectingWhereNothingListensGivesNoConnection)
{
    uint16_t port = 0;
    {
        TLoopbackInstrument gone;
        port = gone.Port();
    }
    SetLanInstrumentPort(port);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ConnectLan(QStringLiteral("127.0.0.1"), 0.3), nullptr);
    EXPECT_GE(t.elapsed(), 250);
    // A text that is no address does not raise either.
    EXPECT_EQ(ConnectLan(QStringLiteral("not an address"), 0.1), nullptr);
}

TEST_F(LanTransportTest, ReconnectBringsAnswersBackInStep)
{
    struct {
        const char* version;
        std::map<QByteArray, QByteArray> registers;
        QList<QByteArray> expectLines;
    } cases[] = {
        {"FW 2.0\r\n", {}, {"Info:GETVER:SW?\r\n"}},
        {"ARMCPU1-Version 3.4\r\n",
         {{"TEST:RGDAC:DATA? 5", "5\r\n"}, {"TEST:RGDAC:DATA? 7", "7\r\n"}, {"TEST:RGDAC:DATA? 9", "9\r\n"}},
         {"Info:GETVER:SW?\r\n", "TEST:RGDAC:DATA? 5\r\n", "TEST:RGDAC:DATA? 7\r\n", "TEST:RGDAC:DATA? 9\r\n"}},
        // One line behind: the stale line after the third query is read and dropped.
        {"ARMCPU1-Version 3.4\r\n",
         {{"TEST:RGDAC:DATA? 5", "0\r\n"}, {"TEST:RGDAC:DATA? 7", "5\r\n"}, {"TEST:RGDAC:DATA? 9", "7\r\n9\r\n"}},
         {"Info:GETVER:SW?\r\n", "TEST:RGDAC:DATA? 5\r\n", "TEST:RGDAC:DATA? 7\r\n", "TEST:RGDAC:DATA? 9\r\n"}},
    };
    for (const auto& c : cases) {
        TLoopbackInstrument server;
        server.Answer = [&](const QByteArray& line) -> QByteArray {
            if (line == "Info:GETVER:SW?") return c.version;
            auto it = c.registers.find(line);
            if (it != c.registers.end()) {
                // The stale line follows once the program has the answer it trails.
                if (it->second.count('\n') > 1) {
                    const QByteArray tail = it->second.mid(it->second.indexOf('\n') + 1);
                    AfterClientReceives([&server, tail] { server.Peer->write(tail); });
                    return it->second.left(it->second.indexOf('\n') + 1);
                }
                return it->second;
            }
            if (line == "Acq:Count?") return "11\r\n";
            return {};
        };
        Connect(server);
        FreeLanConnection();  // as an unanswered query would
        SetConnectionLost();
        server.Lines.clear();

        ASSERT_TRUE(ReconnectInstrument()) << c.version;
        EXPECT_NE(LanConnection(), nullptr);
        EXPECT_EQ(server.Connections, 2);
        EXPECT_EQ(server.Lines, c.expectLines) << c.version;
        // In step again: the next query gets its own answer.
        ClearConnectionLost();
        EXPECT_EQ(QueryInt(QStringLiteral("Acq:Count")), 11) << c.version;
        EXPECT_FALSE(IsConnectionLost());
        FinalizePriborInterface();
        InitPriborInterface();
    }

    // Nothing to reconnect to.
    CurrentInterface()->Define(QStringLiteral("LAN"));
    SetLanAddress(QString());
    EXPECT_FALSE(ReconnectInstrument());
}

} // namespace
