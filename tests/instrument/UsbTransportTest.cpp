// The USB link without hardware: the real libusb with no instrument attached,
// and an emulated device behind the access layer for time-outs, packets,
// probing and reconnecting.
#include <gtest/gtest.h>

#include <QStringList>
#include <deque>

#include "instrument/CommandProtocol.h"
#include "instrument/ReceiveBuffer.h"
#include "instrument/UsbTransport.h"
#include "platform/Services.h"

namespace {

// Messages from the transport's error callback. The callback is a plain function pointer and can
// capture nothing, so they are collected in a global that SetUp empties.
QStringList gReported;
void RecordUsbError(const QString& text) { gReported << text; }

// An instrument on the bus as libusb shows it: packets of at most 64 bytes
// come in on 0x81, lines go out on 0x01.
struct TEmulatedBus {
    int InitResult = 0;
    // By default the first identity is absent and the second opens, so an ordinary connection
    // passes through both attempts.
    int OpenResult[2] = {kUsbErrorNoDevice, 0};
    int ClaimResult = 0;
    int PacketSize = 64;
    std::deque<QByteArray> In;  // an empty entry is a time-out
    QByteArray Out;
    QStringList Calls;
    // Answers queued when a written line begins with the key.
    std::vector<std::pair<QByteArray, QByteArray>> Rules;
    // Cuts the bytes into packets as they would arrive: 300 bytes become four packets of 64 and
    // one of 44. Empty input queues nothing, which later reads as a time-out.
    void Queue(const QByteArray& bytes)
    {
        for (qsizetype i = 0; i < bytes.size(); i += PacketSize) In.push_back(bytes.mid(i, PacketSize));
    }
    // The instrument sends each answer line as a transfer of its own.
    void QueueLines(const QByteArray& bytes)
    {
        qsizetype start = 0;
        while (start < bytes.size()) {
            qsizetype end = bytes.indexOf('\n', start);
            // The line feed stays with its line; a last piece without one is sent as it is.
            end = end < 0 ? bytes.size() : end + 1;
            Queue(bytes.mid(start, end - start));
            start = end;
        }
    }
};

// Stands in for the USB access layer and keeps no state of its own. Results are taken from the bus
// and calls are logged there, so a test can change the bus after the device was handed over and
// still read the log when the device is gone. The bus is not owned and must outlive the device.
class TEmulatedDevice : public TUsbDeviceIo {
public:
    explicit TEmulatedDevice(TEmulatedBus* bus) : FBus(bus) {}
    int Init() override
    {
        FBus->Calls << QStringLiteral("init");
        return FBus->InitResult;
    }
    int Open(int candidate) override
    {
        FBus->Calls << QStringLiteral("open %1").arg(candidate);
        return FBus->OpenResult[candidate];
    }
    int Claim() override
    {
        FBus->Calls << QStringLiteral("claim");
        return FBus->ClaimResult;
    }
    void Close() override { FBus->Calls << QStringLiteral("close"); }
    int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned timeoutMs) override
    {
        *transferred = 0;
        // Writes always succeed in full and are collected in Out, not in Calls, so the call log
        // shows no trace of them.
        if (endpoint == kUsbPipeOut) {
            const QByteArray bytes(reinterpret_cast<const char*>(data), length);
            FBus->Out += bytes;
            // The first matching rule wins, so a prefix that also fits longer commands must stand
            // after them. The answer is queued during the write and is ready for the next read.
            for (const auto& [prefix, answer] : FBus->Rules)
                if (bytes.startsWith(prefix)) {
                    FBus->QueueLines(answer);
                    break;
                }
            *transferred = length;
            return 0;
        }
        // Logged before the outcome is known, so reads that time out or overflow appear too.
        FBus->Calls << QStringLiteral("read %1 %2").arg(length).arg(timeoutMs);
        // An empty queue and an empty entry both give a time-out at once, without waiting. The
        // entry is used up by it, so an answer queued behind one arrives at the following read.
        if (FBus->In.empty() || FBus->In.front().isEmpty()) {
            if (!FBus->In.empty()) FBus->In.pop_front();
            return kUsbErrorTimeout;
        }
        // A copy, because pop_front() destroys the queued packet before its bytes are copied out.
        // After an overflow the packet stays at the front.
        const QByteArray packet = FBus->In.front();
        // As on a real bus: a packet larger than the room left overflows.
        if (packet.size() > length) return kUsbErrorOverflow;
        FBus->In.pop_front();
        memcpy(data, packet.constData(), size_t(packet.size()));
        *transferred = int(packet.size());
        return 0;
    }
    int ClearHalt(uint8_t endpoint) override
    {
        // The endpoint is written as two hex digits, so 0x81 is logged as "clear 81" and 0x01 as
        // "clear 01".
        FBus->Calls << QStringLiteral("clear %1").arg(endpoint, 2, 16, QLatin1Char('0'));
        return 0;
    }
    int MaxPacketSize(uint8_t) override { return FBus->PacketSize; }

private:
    TEmulatedBus* FBus;
};

// Gives each test an emulated bus and an empty record of dialogs and errors. A test picks its
// device itself: Emulate() installs the emulated one, ConnectEmulated() also probes it and makes
// USB the current interface.
class UsbTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::HeadlessDialogs()->Clear();
        InitPriborInterface();
        gReported.clear();
        SetUsbErrorCallback(&RecordUsbError);
    }
    void TearDown() override
    {
        FinalizeUsbTransport();
        FinalizePriborInterface();
        // A reconnect that finds no signature requests an abort; the flag is global and would
        // reach the next test.
        SetAbortRequested(false);
    }
    // Installs a new device on the fixture's one bus. The bus keeps its queues and results, so a
    // test that needs a fresh one assigns it in place, which the device sees through its pointer.
    TEmulatedBus& Emulate()
    {
        SetUsbDeviceIo(std::make_unique<TEmulatedDevice>(&FBus));
        return FBus;
    }
    // Probes the emulated instrument and makes it the current one.
    void ConnectEmulated()
    {
        Emulate();
        ASSERT_TRUE(ProbeUsbInstrument());
        CurrentInterface()->Define(QStringLiteral("USB"));
        // Drops the calls made by the probe, so that a test sees only its own transfers.
        FBus.Calls.clear();
    }
    TEmulatedBus FBus;
};

TEST_F(UsbTransportTest, WithoutADeviceEveryOperationFailsCleanly)
{
    // The real libusb, with no instrument on this machine.
    SetUsbDeviceIo(nullptr);
    EXPECT_FALSE(ProbeUsbInstrument());
    EXPECT_TRUE(IsConnectionLost());
    EXPECT_FALSE(UsbDeviceOpen());
    EXPECT_EQ(UsbTransport(), nullptr);

    uint8_t buffer[16] = {};
    // Starts at -1 so that the check for 0 proves the failed read set it.
    int count = -1;
    EXPECT_FALSE(ReadBufferFromUSB(buffer, int(sizeof buffer), count, 300));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(SendBufferToUSB(buffer, 4));
    EXPECT_TRUE(IsConnectionLost());
    // One message for the read and one for the write; the probe before them reports its failure by
    // result and flag alone.
    ASSERT_EQ(gReported.size(), 2);
    EXPECT_TRUE(gReported[0].startsWith(QStringLiteral("ReadBufferFromUSB() failed (")));
    EXPECT_TRUE(gReported[1].startsWith(QStringLiteral("SendBufferToUSB() failed (")));

    // The access layer says why it could not open.
    try {
        OpenUsbDevice();
        FAIL() << "opened a device that is not there";
    } catch (const EQeshWinUSBError& e) {
        // Either text may come, depending on the machine: the first when libusb starts but finds
        // no device, the second when libusb itself does not start.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot connect to device via USB.")) ||
                    e.Message().startsWith(QStringLiteral("Error loading WinUSB.dll.")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(ReconnectUsbInstrument());
}

TEST_F(UsbTransportTest, OpeningTriesBothIdentitiesAndReportsWhyItFailed)
{
    // The first two rows open on the first and on the second identity. The others fail because
    // neither identity opens, because the library does not start, and because the interface cannot
    // be claimed. The last has an empty prefix, which matches every text, so there only the
    // exception type is checked.
    struct {
        int init, open0, open1, claim;
        bool opens;
        const char* prefix;
    } cases[] = {
        {0, 0, 0, 0, true, ""},
        {0, kUsbErrorNoDevice, 0, 0, true, ""},
        {0, kUsbErrorNoDevice, kUsbErrorAccess, 0, false,
         "Cannot connect to device via USB. Make sure the device is connected and device USB driver is "
         "installed.\r\n\r\n"},
        {kUsbErrorOther, 0, 0, 0, false,
         "Error loading WinUSB.dll. Make sure device USB driver is installed.\r\n\r\n"},
        {0, 0, 0, kUsbErrorBusy, false, ""},
    };
    for (const auto& c : cases) {
        TEmulatedBus& bus = Emulate();
        bus = TEmulatedBus();
        bus.InitResult = c.init;
        bus.OpenResult[0] = c.open0;
        bus.OpenResult[1] = c.open1;
        bus.ClaimResult = c.claim;
        if (c.opens) {
            EXPECT_NO_THROW(OpenUsbDevice());
            EXPECT_TRUE(UsbDeviceOpen());
            // Opening what is open is an internal error.
            EXPECT_THROW(OpenUsbDevice(), EAssertionFailed);
        } else {
            try {
                OpenUsbDevice();
                ADD_FAILURE() << "opened";
            } catch (const EQeshWinUSBError& e) {
                EXPECT_TRUE(e.Message().startsWith(QString::fromLatin1(c.prefix))) << e.Message().toStdString();
            }
            EXPECT_FALSE(UsbDeviceOpen());
        }
        // Needed before the next row, since opening a device that is still open raises an
        // assertion.
        CloseUsbDevice();
    }
}

TEST_F(UsbTransportTest, ReadTimeOutsRaiseAndBecomeAFalseResult)
{
    ConnectEmulated();
    for (const int ms : {50, 300, 1000, 2000}) {
        uint8_t buffer[8];
        try {
            // Nothing is queued, so the emulated bus times out immediately; the milliseconds only
            // have to come back in the exception and its text.
            ReadUsbPipe(kUsbPipeIn, buffer, int(sizeof buffer), ms);
            ADD_FAILURE() << "no time-out";
        } catch (const EQeshWinUSBTimeout& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("WinUSB ReadPipe Timeout (%1 ms)").arg(ms));
            EXPECT_EQ(e.TimeoutMs(), ms);
        }
        gReported.clear();
        // Cleared so that the flag seen below can only come from the read that follows.
        ClearConnectionLost();
        int count = -1;
        EXPECT_FALSE(ReadBufferFromUSB(buffer, int(sizeof buffer), count, ms));
        EXPECT_TRUE(IsConnectionLost());
        ASSERT_EQ(gReported.size(), 1);
        EXPECT_EQ(gReported[0], QStringLiteral("ReadBufferFromUSB() failed (WinUSB ReadPipe Timeout (%1 ms))").arg(ms));
    }
    // The protocol reads an answer that timed out as "Timeout"; with dialogs the user is told.
    EXPECT_EQ(ReadAnswer(false), QStringLiteral("Timeout"));
    // Nothing is queued for this call either; with dialogs on, the returned text differs from
    // "Timeout" and a message box is recorded.
    EXPECT_EQ(ReadAnswer(true), QStringLiteral("Stop Device and Close SW"));
    EXPECT_EQ(platform::HeadlessDialogs()->Shown().back().Caption, QStringLiteral("Communication error"));
}

TEST_F(UsbTransportTest, CommandsAndAnswersCrossThePipes)
{
    ConnectEmulated();
    FBus.Rules = {{"Info:GetSign?", "Dravel R251A\r\n"}, {"Acq:RecordLen?", "4000\r\n"}};
    ASSERT_TRUE(SendCommand(QStringLiteral("Info:GetSign?"), true));
    EXPECT_EQ(ReadAnswerLine(false), QStringLiteral("Dravel R251A"));
    SendCommandFloat(QStringLiteral("Ch1:Offset"), false, 0.1);
    EXPECT_EQ(QueryInt(QStringLiteral("Acq:RecordLen")), 4000);
    // Every line goes out ended by CR LF. QueryInt was given the name without its question mark
    // and adds it.
    EXPECT_EQ(FBus.Out, QByteArray("Info:GetSign?\r\nCh1:Offset 0.1\r\nAcq:RecordLen?\r\n"));
    EXPECT_FALSE(IsConnectionLost());
    // Answers are read within 2000 ms.
    EXPECT_TRUE(FBus.Calls.contains(QStringLiteral("read 65536 2000")));
}

TEST_F(UsbTransportTest, ReadsSmallerThanAPacketLoseNothing)
{
    ConnectEmulated();
    // The data stream of a run, while the ring has only a few bytes of room at a time.
    QByteArray stream;
    // Since 13 is odd, the low bytes take all 256 values before they repeat, so a lost, doubled or
    // swapped byte shows in the comparison.
    for (int i = 0; i < 300; ++i) stream.append(char(i * 13));
    FBus.Queue(stream);
    QByteArray got;
    // Several rooms are smaller than the 64-byte packets. Handing such a room straight to the bus
    // would overflow, so the transport has to take a whole packet and keep the rest for the next
    // read; changing the room midway checks that the rest survives.
    for (const int room : {3, 1, 64, 7, 200, 2, 1000}) {
        uint8_t buffer[1000];
        int count = 0;
        while (got.size() < stream.size()) {
            ASSERT_TRUE(ReadBufferFromUSB(buffer, room, count, 300));
            ASSERT_LE(count, room);
            got.append(reinterpret_cast<const char*>(buffer), count);
            // A short count moves on to the next room size; the last one, 1000, is larger than the
            // whole stream.
            if (count < room) break;
        }
    }
    EXPECT_EQ(got, stream);

    // A full ring asks for nothing and touches no pipe.
    FBus.Calls.clear();
    int count = -1;
    uint8_t none[1];
    EXPECT_TRUE(ReadBufferFromUSB(none, 0, count, 300));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(FBus.Calls.isEmpty());
}

TEST_F(UsbTransportTest, ProbeResetsThePipesAndDropsStaleBytes)
{
    Emulate();
    // Queued before the probe, as an answer left over from an earlier session would be.
    FBus.Queue("stale answer\r\n");
    ASSERT_TRUE(ProbeUsbInstrument());
    // The order matters: the first identity fails and is closed before the second is tried, the
    // interface is claimed before both pipes are cleared, and the read that swallows old bytes
    // comes last. Its 50 ms keep the probe short when nothing is waiting.
    EXPECT_EQ(FBus.Calls, QStringList({QStringLiteral("init"), QStringLiteral("open 0"), QStringLiteral("close"),
                                       QStringLiteral("open 1"), QStringLiteral("claim"), QStringLiteral("clear 81"),
                                       QStringLiteral("clear 01"), QStringLiteral("read 65600 50")}));
    EXPECT_NE(dynamic_cast<TUsbTransport*>(UsbTransport()), nullptr);
    CurrentInterface()->Define(QStringLiteral("USB"));
    FBus.Rules = {{"Info:GetSign?", "Orvane Q470A\r\n"}};
    SendCommand(QStringLiteral("Info:GetSign?"), true);
    // Had the old line survived the probe, it would be returned here as the signature.
    EXPECT_EQ(ReadAnswerLine(false), QStringLiteral("Orvane Q470A"));

    // A second probe without closing finds the device open: false, flag set.
    ClearConnectionLost();
    EXPECT_FALSE(ProbeUsbInstrument());
    EXPECT_TRUE(IsConnectionLost());
}

TEST_F(UsbTransportTest, ReconnectChecksTheSignatureAndBringsAnswersInStep)
{
    // The rows cover a signature accepted at once, one that follows a wrong line, a late answer to
    // the second register query standing before the third, and an instrument that says nothing. In
    // the third row the 7 must be read past until the 9 arrives, or each later query would get the
    // answer to the one before it.
    struct {
        const char* name;
        QByteArray signatureLines;
        QByteArray ninth;  // answer to the third register query
        bool result;
        QString signature;
        int badSignatureMessages;
        bool abort;
    } cases[] = {
        {"accepted", "Orvane Q470A\r\n", "9\r\n", true, QStringLiteral("Orvane Q470A"), 0, false},
        {"another line first", "Hello\r\nDravel Falk Type\r\n", "9\r\n", true, QStringLiteral("Dravel Falk Type"), 1,
         false},
        {"out of step", "Dravel R251A\r\n", "7\r\n9\r\n", true, QStringLiteral("Dravel R251A"), 0, false},
        {"silent", "", "", false, QStringLiteral("Bad Signature"), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::HeadlessDialogs()->Clear();
        SetAbortRequested(false);
        // Set again in every round, because a failed reconnect leaves no current interface.
        CurrentInterface()->Define(QStringLiteral("USB"));
        Emulate();
        // Replaced after Emulate() on purpose: the new device points to this object, so the
        // assignment only resets its contents.
        FBus = TEmulatedBus();
        FBus.Rules = {{"Info:GetSign?", c.signatureLines},
                      {"TEST:RGDAC:DATA? 5", "5\r\n"},
                      {"TEST:RGDAC:DATA? 7", "7\r\n"},
                      {"TEST:RGDAC:DATA? 9", c.ninth},
                      {"Acq:Count?", "11\r\n"}};
        EXPECT_EQ(ReconnectUsbInstrument(), c.result);
        EXPECT_EQ(InstrumentSignature(), c.signature);
        int bad = 0;
        for (const auto& d : platform::HeadlessDialogs()->Shown())
            if (d.Text.startsWith(QStringLiteral("Bad Signature "))) ++bad;
        EXPECT_EQ(bad, c.badSignatureMessages);
        EXPECT_EQ(IsAbortRequested(), c.abort);
        if (c.result) {
            // In step: the next query gets its own answer.
            EXPECT_EQ(QueryInt(QStringLiteral("Acq:Count")), 11);
        } else {
            EXPECT_EQ(GetCurrentInterface(), QString());
            EXPECT_FALSE(UsbDeviceOpen());
        }
        CloseUsbDevice();
    }
}

TEST_F(UsbTransportTest, AWrongSignatureIsReportedOnceUntilTheLinkIsBack)
{
    // A device that keeps talking nonsense: every attempt gives up after its
    // lines, and the loop tries again at every step.
    auto badBoxes = [] {
        int bad = 0;
        for (const auto& d : platform::HeadlessDialogs()->Shown())
            if (d.Text.startsWith(QStringLiteral("Bad Signature "))) ++bad;
        return bad;
    };
    // Cleared once and not inside the loops, so the counts below add up over all attempts.
    platform::HeadlessDialogs()->Clear();
    QByteArray nonsense;
    for (int i = 0; i < 70; ++i) nonsense += "Hello\r\n";
    for (int attempt = 0; attempt < 3; ++attempt) {
        CurrentInterface()->Define(QStringLiteral("USB"));
        Emulate();
        FBus = TEmulatedBus();
        FBus.Rules = {{"Info:GetSign?", nonsense}};
        EXPECT_FALSE(ReconnectUsbInstrument()) << attempt;
        EXPECT_EQ(InstrumentSignature(), QStringLiteral("Bad Signature"));
        CloseUsbDevice();
    }
    // Three failed attempts with 70 wrong lines each still make one box.
    EXPECT_EQ(badBoxes(), 1);
    // Back once, a later wrong answer is news again.
    const QByteArray sequences[] = {"Dravel R251A\r\n", "Hello\r\nDravel R251A\r\n"};
    // The first round connects without a wrong line and ends the silence; the "Hello" of the
    // second round is then reported, which makes the total 2.
    for (const QByteArray& lines : sequences) {
        CurrentInterface()->Define(QStringLiteral("USB"));
        Emulate();
        FBus = TEmulatedBus();
        FBus.Rules = {{"Info:GetSign?", lines},
                      {"TEST:RGDAC:DATA? 5", "5\r\n"},
                      {"TEST:RGDAC:DATA? 7", "7\r\n"},
                      {"TEST:RGDAC:DATA? 9", "9\r\n"}};
        EXPECT_TRUE(ReconnectUsbInstrument());
        CloseUsbDevice();
    }
    EXPECT_EQ(badBoxes(), 2);
}

TEST_F(UsbTransportTest, DataReadsWaitByAcquisitionMode)
{
    ConnectEmulated();
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    FBus.Queue(QByteArray("\x01\x00\x02\x00", 4));
    // The buffer is shared between tests. Emptied, it offers its full size, which is the length
    // expected in the logged read.
    GetSingalBuffer().ClearBuffer();
    uint32_t ready = 0;
    ASSERT_TRUE(ReadAcquisitionData(ready, true));
    // Four bytes are counted as two, so the result is in values of two bytes each.
    EXPECT_EQ(ready, 2u);
    EXPECT_EQ(FBus.Calls.value(0), QStringLiteral("read %1 300").arg(TGetSingalBuffer::kBytes));
    EXPECT_FALSE(ReadAcquisitionData(ready, true));  // nothing more: time-out, link lost
    EXPECT_TRUE(IsConnectionLost());
}

} // namespace
