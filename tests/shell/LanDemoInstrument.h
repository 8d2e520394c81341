// The demo simulator served as a LAN instrument by a TCP server on loopback,
// and a fixture that starts the whole program on it.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>
#include <QtEndian>
#include <functional>
#include <ostream>

#include "ShellFixture.h"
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
    // Words sent at the start of the next run, before the demo's.
    QVector<uint16_t> InjectAtRunStart;
    // Drops the connection once a run has sent this many bytes (-1: never).
    qint64 DropAfterRunBytes = -1;
    int Drops = 0;
    // What the instrument says it is, and its software's version.
    QByteArray Signature = "Dravel R251A";
    QByteArray SoftwareVersion = "ARMCPU1-Version 4.2.2 (20 Jan 2008)";
    // Serves a line before the instrument's own answers do: returns true when
    // it took the line, with the answer to send (none when left null).
    std::function<bool(const QByteArray& line, QByteArray& answer)> OnServe;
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
        if (OnServe) {
            QByteArray answer;
            if (OnServe(line, answer)) {
                if (!answer.isNull()) Answer(answer);
                return;
            }
        }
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
        if (q == "INFO:GETSIGN?") return Answer(Signature);
        if (q.startsWith("TEST:RGDAC:DATA? ")) return Answer(line.mid(17));
        if (q == "INFO:GETVER:SW?") return Answer(SoftwareVersion);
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
        // What the program reads as on or off is answered so, as the
        // instrument does: any other answer means a lost link.
        for (const char* key : {"INTERP:INVERSION?", "INTERP:AUTOADJUST?", "INSTALLCDR?", "INSTLOWJIT?", "TB:DEFECTIS?"})
            if (q.endsWith(key)) return Answer("OFF");
        if (q.endsWith("? ON") || q.endsWith("? OFF")) return Answer(q.mid(q.lastIndexOf(' ') + 1));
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
        // Words of the test's own go at the start of a run, where they
        // split no block of the demo's.
        if (FRunBytes == 0) {
            for (uint16_t w : InjectAtRunStart) Put(out, w);
            InjectAtRunStart.clear();
        }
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

// The whole program started on the loopback instrument, with a data folder,
// a runtime folder and settings of the test's own. A test sets up the
// instrument in Configure, before the program starts.
class LanProgramFixture : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The instrument's lock file lives in the runtime folder: a folder of
        // this test's own, so that suites run side by side never hold the
        // loopback instrument's lock for each other.
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QString runtime = FDir.File(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        Configure();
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
        SetLanInstrumentPort(kLanInstrumentPort);
        qputenv("XDG_RUNTIME_DIR", FOldRuntime);
        ShellFixture::TearDown();
    }
    virtual void Configure() {}
    static QString Exec(const QString& line)
    {
        QString respond, error;
        const bool ok = TCOMRC::Execute(QStringLiteral(":Header OFF;") + line, respond, error);
        EXPECT_TRUE(ok) << line.toStdString() << ": " << error.toStdString();
        return respond.trimmed();
    }

    QByteArray FOldRuntime;
    TLanDemoInstrument FLan;
};

} // namespace
