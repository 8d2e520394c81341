// The instrument list, the start-up choice, the connection sequence against an
// emulated USB instrument and a TCP instrument on loopback, the retry dialogs
// with the demo fall-back, the per-instrument lock and the "INSTR:" commands.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLockFile>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <functional>

#include "TestSupport.h"
#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "framework/UndoBuffer.h"
#include "instrument/CommandProtocol.h"
#include "instrument/InstrumentConnection.h"
#include "instrument/LanConfig.h"
#include "instrument/LanDialogs.h"
#include "instrument/LanTransport.h"
#include "instrument/UsbTransport.h"
#include "platform/Services.h"
#include "framework/DataFolders.h"
#include "shell/ShellServices.h"
#include "shell/Splash.h"
#include "shell/Startup.h"

namespace {

// An instrument on the USB bus: every line written is recorded and may queue
// answer lines; each read takes one queued line, nothing queued is a time-out.
struct TUsbInstrument {
    // When false, Open reports that there is no device, so a connection attempt fails before any
    // line is exchanged.
    bool Present = true;
    QList<QByteArray> Lines;
    std::deque<QByteArray> In;
    // Gets the line without its two-byte line end. It may also push to In itself; such lines are
    // read before the answer it returns.
    std::function<QByteArray(const QByteArray& line)> Answer;
};

// Puts a TUsbInstrument behind the device interface of the USB transport. It does not own the
// instrument, which has to outlive it.
class TUsbInstrumentIo : public TUsbDeviceIo {
public:
    explicit TUsbInstrumentIo(TUsbInstrument* d) : D(d) {}
    int Init() override { return 0; }
    int Open(int) override { return D->Present ? 0 : kUsbErrorNoDevice; }
    int Claim() override { return 0; }
    void Close() override {}
    // The endpoint decides the direction. A write is recorded, may queue an answer and is reported
    // as fully sent; a read hands over one queued answer per call, however large the buffer is.
    int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned) override
    {
        *transferred = 0;
        if (endpoint == kUsbPipeOut) {
            QByteArray line(reinterpret_cast<const char*>(data), length);
            D->Lines << line;
            if (D->Answer) {
                // A null answer sends nothing, an empty one a transfer of no bytes.
                const QByteArray a = D->Answer(line.chopped(2));
                if (!a.isNull()) D->In.push_back(a);
            }
            *transferred = length;
            return 0;
        }
        // Returns at once instead of waiting, so tests of a silent instrument do not spend the
        // real time-out.
        if (D->In.empty()) return kUsbErrorTimeout;
        const QByteArray a = D->In.front();
        D->In.pop_front();
        // An answer longer than the buffer is cut to the buffer length and the rest is lost,
        // because the entry has already left the queue.
        memcpy(data, a.constData(), size_t(std::min<qsizetype>(a.size(), length)));
        *transferred = int(std::min<qsizetype>(a.size(), length));
        return 0;
    }
    int ClearHalt(uint8_t) override { return 0; }
    int MaxPacketSize(uint8_t) override { return 512; }

private:
    TUsbInstrument* D;
};

// Answers as an instrument of ours does: its signature, each register number
// back, and a number to any other query.
QByteArray InstrumentAnswer(const QByteArray& line, const QByteArray& signature = "Dravel R251A")
{
    if (line == "Info:GetSign?") return signature + "\r\n";
    // The prefix is 17 characters long, so "TEST:RGDAC:DATA? 5" is answered with "5". Echoing the
    // argument lets the caller see which query an answer belongs to.
    if (line.startsWith("TEST:RGDAC:DATA? ")) return line.mid(17) + "\r\n";
    if (line == "Info:GetVer:SW?") return "ARMCPU1-Version 4.2\r\n";
    // Has to stay behind the specific queries above, since they contain a question mark too.
    if (line.contains('?')) return "25\r\n";
    // Null, not merely empty: the USB side then queues nothing, and a later read times out.
    return QByteArray();
}

// An instrument on the network: answers each complete line.
class TLanInstrument {
public:
    // Accepting and answering run from Qt signals on the thread of the test, so the instrument
    // responds only while events are being processed there.
    TLanInstrument()
    {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = FServer.nextPendingConnection()) {
                // The TCP connection is established first and then dropped, which the client sees
                // as a hang-up and not as a refused connection.
                if (CloseAtOnce) {
                    peer->close();
                    continue;
                }
                QObject::connect(peer, &QIODevice::readyRead, [this, peer] {
                    // TCP keeps no line boundaries, so the bytes are collected and cut at each
                    // line end; an incomplete line waits in the buffer for the next read.
                    FReceived += peer->readAll();
                    qsizetype end;
                    while ((end = FReceived.indexOf("\r\n")) >= 0) {
                        const QByteArray line = FReceived.left(end);
                        FReceived.remove(0, end + 2);
                        Lines << QString::fromLatin1(line);
                        const QByteArray a = InstrumentAnswer(line, Signature);
                        if (!a.isEmpty()) peer->write(a);
                    }
                });
            }
        });
        // Port 0 lets the system pick a free port, which Port() then reports to the test.
        FServer.listen(QHostAddress::LocalHost, 0);
    }
    uint16_t Port() const { return FServer.serverPort(); }
    QStringList Lines;
    QByteArray Signature = "Dravel R251A";
    bool CloseAtOnce = false;

private:
    QTcpServer FServer;
    QByteArray FReceived;
};

// A loopback port where nothing listens.
uint16_t DeadPort()
{
    // Listening for a moment yields a port number that was free; after the close, a connection to
    // it is refused quickly instead of running into a time-out.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const uint16_t port = s.serverPort();
    s.close();
    return port;
}

// Gives each test its own data and runtime folders, an emulated USB instrument that starts out
// absent, scripted dialog answers and an empty splash history. A test that needs USB sets
// Usb.Present itself.
class InstrumentConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallLayerHooks();
        // Both variables belong to the whole process, so the old values are kept for TearDown.
        FOldData = qgetenv("XDG_DATA_HOME");
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_DATA_HOME", FDir.File(QStringLiteral("data")).toLocal8Bit());
        const QString runtime = FDir.File(QStringLiteral("run"));
        QDir().mkpath(runtime);
        // A runtime folder is expected to be accessible to its owner alone, so group and others
        // get no rights.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        platform::HeadlessDialogs()->Clear();
        SetCommandLineParams({});
        SetShiftAtStart(false);
        SetAbortRequested(false);
        InitPriborInterface();
        CurrentInterface()->Define(QStringLiteral("Demo"));
        SetUsbDeviceIo(std::make_unique<TUsbInstrumentIo>(&Usb));
        Usb.Present = false;
        Usb.Answer = [](const QByteArray& l) { return InstrumentAnswer(l); };
        ShowSplash();
        // Tried() reads this history, so texts from showing the splash must not be left in it.
        ClearSplashHistory();
    }
    void TearDown() override
    {
        CloseSplash();
        // The connection is closed while the emulated device is still installed; the device is
        // removed afterwards, before Usb is destroyed with the fixture.
        FinalizeInstrumentConnection();
        FinalizePriborInterface();
        SetUsbDeviceIo(nullptr);
        SetLanInstrumentPort(kLanInstrumentPort);
        SetCommandLineParams({});
        SetAbortRequested(false);
        platform::HeadlessDialogs()->Clear();
        qputenv("XDG_DATA_HOME", FOldData);
        qputenv("XDG_RUNTIME_DIR", FOldRuntime);
    }
    // Selects by caption, because other dialogs, such as the one for a busy instrument, end up in
    // the same list.
    static QStringList RetryDialogTexts()
    {
        QStringList out;
        for (const auto& d : platform::HeadlessDialogs()->Shown())
            if (d.Caption == QLatin1String("Initialization")) out << d.Text;
        return out;
    }
    // One splash text is written per connection attempt, so the result gives both the number and
    // the order of the attempts.
    static QStringList Tried()
    {
        QStringList out;
        for (const QString& t : SplashHistory())
            if (t.startsWith(QLatin1String("Initializing connection"))) out << t;
        return out;
    }

    testsupport::TTempDir FDir;
    QByteArray FOldData, FOldRuntime;
    TUsbInstrument Usb;
};

} // namespace

TEST_F(InstrumentConnectionTest, StartupChoiceFollowsCommandLineShiftAndConfiguration)
{
    struct TRow {
        QStringList Params;
        bool Shift;
        const char* Config;  // start-up instrument written to the file, null: none
        const char* Expected;
    };
    // A usable command-line parameter wins over Shift, and Shift, which selects USB, wins over the
    // file. The command line ignores case, while the file does not: "lan_ip=" there ends in Demo,
    // as do a malformed address and an unknown name. An address in the file need not be on the
    // list.
    const TRow rows[] = {
        {{"demo"}, false, nullptr, "Demo"},
        {{"-", "DeMo"}, false, "USB", "Demo"},
        {{"usb"}, false, "Demo", "USB"},
        {{"lan_ip=10.1.1.7"}, false, nullptr, "LAN_IP=10.1.1.7"},
        // An address missing from the list is not taken from the command line.
        {{"LAN_IP=10.1.1.9"}, false, nullptr, "AutoDetect"},
        {{"Demo"}, true, nullptr, "Demo"},
        {{}, true, "Demo", "USB"},
        {{"-Embedding"}, false, nullptr, "AutoDetect"},
        {{}, false, nullptr, "AutoDetect"},
        {{}, false, "LAN_IP=10.9.9.9", "LAN_IP=10.9.9.9"},
        {{}, false, "lan_ip=10.9.9.9", "Demo"},
        {{}, false, "LAN_IP=nowhere", "Demo"},
        {{}, false, "Something", "Demo"},
    };
    for (const TRow& row : rows) {
        // Removes the start-up instrument of the previous row, so a null Config really means that
        // none is configured. The files and parameters must be in place before BuildInstrumentList
        // reads them.
        QFile::remove(SystemConfigurationFileName());
        WriteLanInstrumentList({QStringLiteral("10.1.1.7"), QStringLiteral("10.1.1.8")});
        if (row.Config) WriteStartupInstrument(QString::fromLatin1(row.Config));
        SetCommandLineParams(row.Params);
        SetShiftAtStart(row.Shift);
        BuildInstrumentList();
        EXPECT_EQ(InstrumentToText(CurrentInstrument()), QString::fromLatin1(row.Expected))
            << row.Params.join(' ').toStdString() << " config " << (row.Config ? row.Config : "-");
    }
    // The list puts USB first, the LAN addresses in their stored order, and Demo last. AutoDetect
    // can be the current instrument but is no entry of the list.
    QStringList texts;
    for (const TInstrument& i : InstrumentList()) texts << InstrumentToText(i);
    EXPECT_EQ(texts, (QStringList{"USB", "LAN_IP=10.1.1.7", "LAN_IP=10.1.1.8", "Demo"}));
    // The change-instrument dialog sees the same current instrument.
    EXPECT_EQ(CurrentInstrumentText(), QStringLiteral("Demo"));
}

TEST_F(InstrumentConnectionTest, TextForms)
{
    // A described entry is reduced to the address inside the parentheses.
    EXPECT_EQ(InstrumentToText(TextToInstrument(QStringLiteral("LAN_IP=Default (192.168.0.221)"))),
              QStringLiteral("LAN_IP=192.168.0.221"));
    // Names are case-sensitive here, and an unknown one becomes Demo. A LAN text without a valid
    // address throws instead.
    EXPECT_EQ(TextToInstrument(QStringLiteral("usb")).INTF, QStringLiteral("Demo"));
    EXPECT_EQ(TextToInstrument(QStringLiteral("AutoDetect")).INTF, QStringLiteral("AutoDetect"));
    EXPECT_THROW(TextToInstrument(QStringLiteral("LAN_IP=none")), EAssertionFailed);
    EXPECT_TRUE(IsSameInstrument(TextToInstrument(QStringLiteral("LAN_IP=1.2.3.4")),
                                 TextToInstrument(QStringLiteral("LAN_IP=1.2.3.4"))));
    EXPECT_FALSE(IsSameInstrument(TextToInstrument(QStringLiteral("LAN_IP=1.2.3.4")),
                                  TextToInstrument(QStringLiteral("LAN_IP=1.2.3.5"))));
    EXPECT_EQ(GetInstrumentMutexName(TextToInstrument(QStringLiteral("LAN_IP=1.2.3.4"))).right(14),
              QStringLiteral("LAN_IP=1.2.3.4"));
}

TEST_F(InstrumentConnectionTest, AutoDetectTriesEveryCandidateThenFallsBackToDemo)
{
    // Both loopback addresses use this port, so the LAN candidates fail without a real network.
    SetLanInstrumentPort(DeadPort());
    WriteLanInstrumentList({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")});
    BuildInstrumentList();
    ASSERT_EQ(CurrentInstrument().INTF, QStringLiteral("AutoDetect"));
    platform::HeadlessDialogs()->QueueAnswer(2);  // "Demo"
    ASSERT_TRUE(SelectAndConnectInstrument(true, CurrentInstrument()));
    EXPECT_EQ(GetCurrentInterface(), QStringLiteral("Demo"));
    EXPECT_EQ(CurrentInstrument().INTF, QStringLiteral("Demo"));
    // Keeps the result of the first attempt, although the call as a whole succeeded through the
    // demo instrument.
    EXPECT_EQ(FirstAttemptResult(), kConnectFailed);
    EXPECT_FALSE(IsConnectionLost());
    EXPECT_FALSE(InstrumentLocked());
    EXPECT_EQ(Tried(), (QStringList{"Initializing connection USB ...", "Initializing connection LAN127.0.0.1 ...",
                                    "Initializing connection LAN127.0.0.2 ..."}));
    // Three failed candidates lead to one question: the dialog comes after the whole round, not
    // after each candidate.
    ASSERT_EQ(RetryDialogTexts().size(), 1);
    EXPECT_EQ(RetryDialogTexts()[0],
              QStringLiteral("Cannot connect to the Dravel 1k/2k.\nHow do you want to continue your work?"));
}

TEST_F(InstrumentConnectionTest, RetryDialogsComeInOrderAndExitEndsTheRun)
{
    // Answers count the buttons from 1. The two retries lead to attempts two and three; the third
    // dialog offers nothing but Exit, so the call returns false.
    platform::HeadlessDialogs()->QueueAnswer(1);  // retry
    platform::HeadlessDialogs()->QueueAnswer(1);  // "Yes"
    EXPECT_FALSE(SelectAndConnectInstrument(true, TextToInstrument(QStringLiteral("USB"))));
    const QStringList texts = RetryDialogTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].contains(QLatin1String("How do you want")));
    EXPECT_TRUE(texts[1].contains(QLatin1String("2. Is the Dravel 1k/2k turned ON?")));
    EXPECT_EQ(texts[2], QStringLiteral("Cannot connect to the Dravel 1k/2k."));
    EXPECT_EQ(Tried().size(), 3);

    // Buttons by attempt, enabled only where a retry makes sense.
    struct TRow {
        int Attempt;
        bool Hardware;
        QStringList Buttons;
        std::vector<bool> Enabled;
    };
    // Later attempts offer fewer ways on: Demo is gone from the second, the retry from the last.
    // Without hardware the retry button stays visible but is disabled.
    const TRow rows[] = {
        {1, true, {"With Dravel 1k/2k", "Demo", "Exit"}, {true, true, true}},
        {1, false, {"With Dravel 1k/2k", "Demo", "Exit"}, {false, true, true}},
        {2, true, {"Yes", "Exit"}, {true, true}},
        {2, false, {"Yes", "Exit"}, {false, true}},
        {5, true, {"Exit"}, {true}},
    };
    for (const TRow& row : rows) {
        TConnectionRetryDialog d(row.Attempt, row.Hardware);
        EXPECT_EQ(d.ButtonTexts(), row.Buttons);
        for (size_t i = 0; i < row.Enabled.size(); ++i) EXPECT_EQ(d.Buttons[i]->isEnabled(), row.Enabled[i]);
    }
    // A retry pressed on a disabled button counts as Exit.
    platform::HeadlessDialogs()->QueueAnswer(1);
    // The demo instrument involves no hardware, so button 1 of the first dialog is disabled and
    // the queued answer cannot start a retry.
    EXPECT_EQ(AskConnectionRetry(1, TextToInstrument(QStringLiteral("Demo"))), kRetryExit);
}

TEST_F(InstrumentConnectionTest, QuietStartFallsBackToDemoWithoutDialogs)
{
    SetCommandLineParams({QStringLiteral("-Embedding")});
    ASSERT_TRUE(IsStartedAsAutomationServer());
    EXPECT_TRUE(SelectAndConnectInstrument(true, TextToInstrument(QStringLiteral("USB"))));
    EXPECT_EQ(GetCurrentInterface(), QStringLiteral("Demo"));
    EXPECT_TRUE(platform::HeadlessDialogs()->Shown().empty());
    // Not even the splash text of an attempt appears in a quiet start.
    EXPECT_TRUE(Tried().isEmpty());
}

TEST_F(InstrumentConnectionTest, UsbConnectionChecksSignatureAndBringsAnswersInStep)
{
    Usb.Present = true;
    // A stale line from an earlier session puts every answer one behind.
    bool staleSent = false;
    // The flag limits the stale line to one. It is queued before the proper answer, so the queue
    // holds 17, 5 after the first query. Reading one answer per query would give 17 for 5, 5 for 7
    // and 7 for 9, with the 9 still waiting.
    Usb.Answer = [&](const QByteArray& l) {
        QByteArray a = InstrumentAnswer(l);
        if (l.startsWith("TEST:RGDAC:DATA? 5") && !staleSent) {
            staleSent = true;
            Usb.In.push_back("17\r\n");
        }
        return a;
    };
    ASSERT_TRUE(SelectAndConnectInstrument(true, TextToInstrument(QStringLiteral("USB"))));
    EXPECT_EQ(GetCurrentInterface(), QStringLiteral("USB"));
    EXPECT_EQ(InstrumentSignature(), QStringLiteral("Dravel R251A"));
    EXPECT_TRUE(InstrumentLocked());
    EXPECT_TRUE(IsInstrumentInUse(TextToInstrument(QStringLiteral("USB"))));
    // Back in step: the next query gets its own answer.
    EXPECT_EQ(QueryIntWithArg(QStringLiteral("TEST:RGDAC:DATA"), 3), 3);
    EXPECT_FALSE(IsConnectionLost());

    // The same instrument for a second process: its lock refuses it.
    QLockFile other(InstrumentLockFileName(TextToInstrument(QStringLiteral("USB"))));
    // With 0 the lock does not expire by age, so the refusal comes from its being held. tryLock(0)
    // returns at once instead of waiting for it.
    other.setStaleLockTime(0);
    EXPECT_FALSE(other.tryLock(0));
}

TEST_F(InstrumentConnectionTest, UsbFailuresTable)
{
    struct TRow {
        const char* Name;
        std::function<QByteArray(const QByteArray&)> Answer;
        int Code;
        const char* Interface;
        bool Abort;
        bool Lost;
    };
    // The answers differ in kind: QByteArray("") is a transfer of no bytes, which fails the
    // signature check with the link intact, while QByteArray() sends nothing, so the read after
    // query 9 times out and the link counts as lost.
    const TRow rows[] = {
        {"foreign signature", [](const QByteArray& l) { return InstrumentAnswer(l, "Another Box"); }, kConnectFailed,
         "Demo", false, false},
        {"empty answer", [](const QByteArray& l) { return l == "Info:GetSign?" ? QByteArray("") : InstrumentAnswer(l); },
         kConnectFailed, "", false, false},
        {"resync line missing",
         [](const QByteArray& l) { return l == "TEST:RGDAC:DATA? 9" ? QByteArray() : InstrumentAnswer(l); },
         kConnectFailed, "", false, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Abort flag, lock and unread answers would otherwise carry over from the previous row and
        // change its successor's result.
        SetAbortRequested(false);
        UnlockInstrument();
        Usb.Present = true;
        Usb.In.clear();
        Usb.Answer = row.Answer;
        // Calls the single attempt directly, so the result code is seen without the retry dialogs
        // that SelectAndConnectInstrument adds.
        const int code = TryConnectInstrument(TextToInstrument(QStringLiteral("USB")), true);
        EXPECT_EQ(code, row.Code);
        EXPECT_EQ(GetCurrentInterface(), QString::fromLatin1(row.Interface));
        EXPECT_EQ(IsAbortRequested(), row.Abort);
        EXPECT_EQ(IsConnectionLost(), row.Lost);
        // Whatever the failure, the attempt must leave neither the lock nor the device behind, or
        // the next one would be refused.
        EXPECT_FALSE(InstrumentLocked());
        EXPECT_FALSE(UsbDeviceOpen());
    }
    // A silent instrument: the communication dialog, then the program stops
    // without offering a retry.
    platform::HeadlessDialogs()->Clear();
    SetAbortRequested(false);
    // Unlike the rows above, the signature query itself gets no reply at all.
    Usb.Answer = [](const QByteArray&) { return QByteArray(); };
    EXPECT_FALSE(SelectAndConnectInstrument(true, TextToInstrument(QStringLiteral("USB"))));
    EXPECT_TRUE(IsAbortRequested());
    EXPECT_TRUE(RetryDialogTexts().isEmpty());
}

TEST_F(InstrumentConnectionTest, LanInstrumentOnLoopback)
{
    TLanInstrument lan;
    SetLanInstrumentPort(lan.Port());
    WriteLanInstrumentList({QStringLiteral("127.0.0.1")});
    SetCommandLineParams({QStringLiteral("LAN_IP=127.0.0.1")});
    BuildInstrumentList();
    ASSERT_TRUE(SelectAndConnectInstrument(true, CurrentInstrument()));
    EXPECT_EQ(GetCurrentInterface(), QStringLiteral("LAN"));
    EXPECT_EQ(LanAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(FirstAttemptResult(), kConnectOk);
    // The full start sequence: signature, three numbered queries to bring the answers in step,
    // then version and temperature. With a link in step, no further query is needed.
    EXPECT_EQ(lan.Lines, (QStringList{"Info:GetSign?", "TEST:RGDAC:DATA? 5", "TEST:RGDAC:DATA? 7", "TEST:RGDAC:DATA? 9",
                                      "Info:GetVer:SW?", "Info:GetTemp?"}));
    EXPECT_EQ(GetInstrumentWithModelName().left(16), QStringLiteral("LAN_IP=127.0.0.1"));
    // Held by this process: another attempt on it is refused as busy.
    EXPECT_EQ(TryConnectInstrument(CurrentInstrument(), true), kConnectBusy);
}

TEST_F(InstrumentConnectionTest, LanPeerThatHangsUpIsReportedBusy)
{
    TLanInstrument lan;
    lan.CloseAtOnce = true;
    SetLanInstrumentPort(lan.Port());
    // This code stands for a peer that drops the connection; kConnectBusy is the separate result
    // for an instrument whose lock is already held.
    EXPECT_EQ(TryConnectInstrument(TextToInstrument(QStringLiteral("LAN_IP=127.0.0.1")), true), kConnectLanBusy);
    EXPECT_EQ(LanTransport(), nullptr);
    EXPECT_FALSE(InstrumentLocked());
    ASSERT_FALSE(platform::HeadlessDialogs()->Shown().empty());
    EXPECT_TRUE(platform::HeadlessDialogs()->Shown().back().Text.startsWith(
        QLatin1String("Sorry, the Dravel 1k/2k (IP = 127.0.0.1) is busy.")));
}

TEST_F(InstrumentConnectionTest, RemoteInstrumentCommands)
{
    ForceChangeActions = false;
    CreateRootTreeSpider();
    InitializeUndoBuffer();
    RegisterInstrumentCommands();
    RegisterInstrumentCommands();  // a second registration adds nothing
    WriteLanInstrumentList({QStringLiteral("10.0.0.3")});
    SetCommandLineParams({QStringLiteral("Demo")});
    // Gives the indexes used below: 0 is USB, 1 the LAN address and 2 Demo.
    BuildInstrumentList();
    struct TRow {
        const char* Command;
        const char* Answer;
    };
    // The first row also turns headers off, and the later rows do not repeat it, so it has to stay
    // first. The leading space in some answers is part of the expected text.
    const TRow rows[] = {
        {":Header OFF;:INSTR:List:Count?", " 3"},
        {"INSTR:List:Unit? 1", "LAN_IP=10.0.0.3"},
        {"INSTR:List:Unit? 7", " BAD PARAMETER 7"},
        {"INSTR:Current:Get?", "Demo"},
        {"INSTR:Current:Set? 2", " OK"},
        {"INSTR:Current:Set? x", " BAD SPECIFIER OF THE INSTRUMENT \"x\""},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(ExecuteRemoteCommandString(QString::fromLatin1(row.Command)), QString::fromLatin1(row.Answer))
            << row.Command;
    // The USB instrument is absent: the switch comes back to the demo instrument.
    platform::HeadlessDialogs()->QueueAnswer(2);
    // The answer reports that USB was not found, even though the switch itself ended with a
    // working demo instrument.
    EXPECT_EQ(ExecuteRemoteCommandString(QStringLiteral("INSTR:Current:Set? 0")), QStringLiteral(" NOT DETECTED"));
    EXPECT_EQ(GetCurrentInterface(), QStringLiteral("Demo"));
    EXPECT_EQ(ExecuteRemoteCommandString(QStringLiteral("INSTR:GUIReady?")), QStringLiteral("ON"));
    SetGuiReady(false);
    EXPECT_EQ(ExecuteRemoteCommandString(QStringLiteral("INSTR:GUIReady?")), QStringLiteral("OFF"));
    DestroyRootTreeSpider();
    FinalizeUndoBuffer();
}

TEST_F(InstrumentConnectionTest, RunTimeSwitchThroughTheChangeInstrumentDialog)
{
    TLanInstrument lan;
    SetLanInstrumentPort(lan.Port());
    SetCommandLineParams({QStringLiteral("Demo")});
    BuildInstrumentList();
    // The counter is not reset between tests, so the checks compare with its value at this point.
    const int starts = InstrumentStartCount();
    EXPECT_TRUE(ApplyChangeInstrumentResult(TfrmChangeInstruments::mrSwitchNow, QStringLiteral("LAN_IP=127.0.0.1")));
    EXPECT_EQ(GetCurrentInterface(), QStringLiteral("LAN"));
    EXPECT_EQ(CurrentInstrumentText(), QStringLiteral("LAN_IP=127.0.0.1"));
    EXPECT_TRUE(InstrumentLocked());
    EXPECT_TRUE(GuiReady());
    EXPECT_EQ(InstrumentStartCount(), starts + 1);

    // The USB instrument is absent and the user gives up: the old link and its
    // lock are gone and the program goes on with the demo instrument.
    platform::HeadlessDialogs()->QueueAnswer(3);  // "Exit"
    // False means that the requested instrument was not reached, not that the old one was kept.
    EXPECT_FALSE(ApplyChangeInstrumentResult(TfrmChangeInstruments::mrSwitchNow, QStringLiteral("USB")));
    EXPECT_EQ(GetCurrentInterface(), QStringLiteral("Demo"));
    EXPECT_EQ(CurrentInstrumentText(), QStringLiteral("Demo"));
    EXPECT_EQ(LanTransport(), nullptr);
    EXPECT_FALSE(InstrumentLocked());
    EXPECT_FALSE(IsInstrumentInUse(TextToInstrument(QStringLiteral("LAN_IP=127.0.0.1"))));
    // The second start is that of the demo instrument; the failed USB attempt does not count as
    // one.
    EXPECT_EQ(InstrumentStartCount(), starts + 2);
    FinalizeUndoBuffer();
}
