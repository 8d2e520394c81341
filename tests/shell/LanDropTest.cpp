// A lost LAN link, survived: the whole program is started on a LAN instrument
// that is the demo simulator served by a TCP server on loopback. The server
// drops the connection at random points of the stream (in the middle of a
// command line, of an acquisition's data, of a setup replay), again and
// again; each time the program must reconnect, keep its settings, go on
// acquiring, and never crash or hold up its main loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "TestSupport.h"
#include "acquisition/AcquisitionServices.h"
#include "framework/AutomationObject.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"
#include "framework/Languages.h"
#include "framework/ProgramState.h"
#include "instrument/CommandProtocol.h"
#include "instrument/LanConfig.h"
#include "instrument/LanTransport.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/demo/DemoWordStream.h"
#include "platform/Services.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/SetupFiles.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The demo simulator as an instrument on the network: it answers the
// program's queries as the instrument does, and on "Run:GO" streams the
// words of the demo instrument's run (the typed setters keep the demo
// simulator set as the instrument is).
class TLanDemoInstrument : public QObject {
public:
    TLanDemoInstrument()
    {
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* peer = FServer.nextPendingConnection()) Accept(peer);
        });
        FServer.listen(QHostAddress::LocalHost, 0);
        FStream.setInterval(1);
        QObject::connect(&FStream, &QTimer::timeout, this, [this] { Stream(); });
    }
    uint16_t Port() const { return FServer.serverPort(); }
    bool Connected() const { return FPeer != nullptr; }
    int Connections() const { return FConnections; }
    bool Streaming() const { return FRunning; }
    // Ends the connection at once, whatever is under way.
    void Drop()
    {
        if (!FPeer) return;
        Close();
        ++Drops;
    }
    // Called with each complete command line before it is answered; a test
    // may drop the connection from here.
    std::function<void(const QByteArray&)> OnLine;
    // Drops the connection once a run has sent this many bytes (-1: never).
    qint64 DropAfterRunBytes = -1;
    int Drops = 0;
    QStringList Unanswered;
    QStringList Lines;

private:
    // The instrument serves one client: a new connection ends the one before.
    void Accept(QTcpSocket* peer)
    {
        Close();
        FPeer = peer;
        ++FConnections;
        QObject::connect(peer, &QIODevice::readyRead, this, [this, peer] {
            if (peer != FPeer) return;
            FIn += peer->readAll();
            qsizetype end;
            while (FPeer == peer && (end = FIn.indexOf("\r\n")) >= 0) {
                const QByteArray line = FIn.left(end);
                FIn.remove(0, end + 2);
                Lines << QString::fromLatin1(line);
                if (OnLine) OnLine(line);
                if (FPeer != peer) return;
                Serve(line);
            }
        });
    }
    void Close()
    {
        if (!FPeer) return;
        FPeer->abort();
        FPeer->deleteLater();
        FPeer = nullptr;
        FRunning = false;
        FIn.clear();
    }
    void Send(const QByteArray& bytes)
    {
        if (FPeer) FPeer->write(bytes);
    }
    void Answer(const QByteArray& text) { Send(text + "\r\n"); }
    void Serve(const QByteArray& line)
    {
        if (line == "Run:GO") {
            // The simulator shares the program's process: its run start must
            // not take the program's own acquisition mark for its own.
            const bool running = AcquisitionRunning();
            SetAcquisitionRunning(false);
            StartDemoRun();
            SetAcquisitionRunning(running);
            FRunning = true;
            FLastWord = 1;
            FRunBytes = 0;
            FStream.start();
            return;
        }
        if (line.startsWith("ACQ:BREAK")) {
            // The run ends at once: the rest of its words, then its end.
            if (FRunning && DemoMirrors().SamplingMode != 2) {
                QByteArray out;
                for (int i = 0; i < 4'000'000 && FRunning; ++i) Put(out, GetDemoDataWord());
                Send(out);
            }
            if (FRunning) Send(QByteArray("\0\0\x0B\x0B", 4));  // 0, 2827
            FRunning = false;
            return;
        }
        if (!line.contains('?')) return;
        const QByteArray q = line.toUpper();
        if (q == "INFO:GETSIGN?") return Answer("Dravel R251A");
        if (q.startsWith("TEST:RGDAC:DATA? ")) return Answer(line.mid(17));
        if (q == "INFO:GETVER:SW?") return Answer("ARMCPU1-Version 4.2.2 (20 Jan 2008)");
        if (q == "INFO:GETVER:FPGAFW?") return Answer("1.4.0.0");
        if (q == "INFO:INDIVDATA?")
            return Answer(QByteArray::number(ModelToModelFlashCode(tou_ModelB03)) + " 2018 2 18 Nr.00001");
        if (q.contains(":GETADCINFO?")) {
            QString answer;
            AnswerDemoQuery(QString::fromLatin1(line), answer);
            return Answer(answer.toLatin1());
        }
        if (q == "FREQ:READY?") return Answer("ON");
        if (q == "PROBE:GETALARM?") return Answer("OFF");
        if (q.startsWith("ACQ:CHANNELS?")) return Answer("OK");
        Unanswered << QString::fromLatin1(line);
        Answer("0");
    }
    void Stream()
    {
        if (!FRunning || !FPeer) {
            FStream.stop();
            return;
        }
        QByteArray out;
        while (FRunning && out.size() < 1 << 16 && IsDemoDataDue()) Put(out, GetDemoDataWord());
        if (DropAfterRunBytes >= 0 && FRunBytes + out.size() > DropAfterRunBytes) {
            // The connection breaks inside the run's data, at any byte.
            Send(out.left(DropAfterRunBytes - FRunBytes));
            DropAfterRunBytes = -1;
            if (FPeer) FPeer->flush();
            Drop();
            return;
        }
        FRunBytes += out.size();
        Send(out);
    }

    // One word of the run, little-endian as the instrument sends it; its end
    // of signal ends the run.
    void Put(QByteArray& out, uint16_t w)
    {
        char le[2];
        qToLittleEndian<uint16_t>(w, le);
        out.append(le, 2);
        if (FLastWord == 0 && w == kWordEndOfSignal) FRunning = false;
        FLastWord = FLastWord == 0 ? 1 : w;  // an escaped 0 escapes nothing
    }

    QTcpServer FServer;
    QTcpSocket* FPeer = nullptr;
    QByteArray FIn;
    QTimer FStream;
    bool FRunning = false;
    qint64 FRunBytes = 0;
    uint16_t FLastWord = 1;
    int FConnections = 0;
};

class LanDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", FDir.File(QStringLiteral("data")).toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.File(QStringLiteral("config")));
        FinalizeLanguages();
        FinalizeLanguageStrings();
        platform::HeadlessDialogs()->Clear();
        SetLanInstrumentPort(FLan.Port());
        WriteLanInstrumentList({QStringLiteral("127.0.0.1")});
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("LAN_IP=127.0.0.1")}, exitCode), TStartResult::RunLoop);
        ASSERT_EQ(GetCurrentInterface(), QStringLiteral("LAN"));
    }
    void TearDown() override
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        FinalizeLanguages();
        FinalizeLanguageStrings();
        SetCurrentModelNameProc(nullptr);
        SetLanInstrumentPort(kLanInstrumentPort);
        qputenv("XDG_DATA_HOME", FOldData);
        platform::HeadlessDialogs()->Clear();
    }
    static bool WaitFor(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    static QString Exec(const QString& line)
    {
        QString respond, error;
        const bool ok = TCOMRC::Execute(QStringLiteral(":Header OFF;") + line, respond, error);
        EXPECT_TRUE(ok) << line.toStdString() << ": " << error.toStdString();
        return respond.trimmed();
    }

    testsupport::TTempDir FDir;
    QByteArray FOldData;
    TLanDemoInstrument FLan;
};

} // namespace

TEST_F(LanDropTest, AfterEachOfAHundredDropsTheProgramReconnectsKeepsItsSettingsAndGoesOn)
{
    ASSERT_TRUE(WaitFor([] { return UnitRunning() && AcquisitionCount() >= 2; }, 30000)) << "no acquisition over LAN";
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

    // The longest time the main loop's timers waited: every wait of the link
    // ends by its time-out (5 s for an answer or for data).
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestGap = 0;
    int round = 0;
    std::string longGaps;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        longestGap = std::max(longestGap, gap);
        if (gap > 2000) longGaps += " " + std::to_string(gap) + " ms in drop " + std::to_string(round + 1) + ";";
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
        ASSERT_TRUE(WaitFor([&] { return FLan.Drops > drops; }, 30000)) << "the drop never came";
        FLan.OnLine = nullptr;
        FLan.DropAfterRunBytes = -1;
        // Reconnected with the settings it had (a drop in a run's data comes
        // only once the program acquires again after the drop before).
        ASSERT_TRUE(WaitFor([&] { return FLan.Connections() > connections && FLan.Connected() && !IsConnectionLost(); },
                            30000))
            << "no reconnect";
        EXPECT_EQ(Exec(settingsQuery), settings);
        EXPECT_EQ(GetCurrentInterface(), QStringLiteral("LAN"));
    }
    const int64_t count = AcquisitionCount();
    EXPECT_TRUE(WaitFor([&] { return AcquisitionCount() > count; }, 30000)) << "no acquisition after the last drop";
    watch.stop();
    EXPECT_LT(longestGap, kLanAnswerTimeoutMs) << "the main loop was held up:" << longGaps;
    for (const auto& shown : platform::HeadlessDialogs()->Shown())
        EXPECT_NE(shown.Kind, QStringLiteral("exception")) << shown.Text.toStdString();
}

// An instrument start replays every setting with its after-change; the
// service test lines are a technician's requests, and none goes out then.
TEST_F(LanDropTest, InstrumentStartSendsNoServiceTestLines)
{
    ASSERT_TRUE(WaitFor([] { return UnitRunning() && AcquisitionCount() >= 2; }, 30000)) << "no acquisition over LAN";
    for (const QString& line : FLan.Lines)
        EXPECT_FALSE((line.startsWith(QLatin1String("Test:FPGA:")) || line.startsWith(QLatin1String("Test:RgDAC:"))) &&
                     !line.contains(QLatin1Char('?')))
            << line.toStdString();
    Exec(QStringLiteral(":RampDAC:Mode Manual"));
    EXPECT_TRUE(WaitFor([this] { return FLan.Lines.contains(QStringLiteral("Test:RgDAC:Cycle Off")); }, 5000));
}
