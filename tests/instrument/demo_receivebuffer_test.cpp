// The receive ring and the run start.
#include <gtest/gtest.h>

#include <cstring>

#include "acquisition/AcquisitionServices.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ReceiveBuffer.h"
#include "instrument/ScriptedTransport.h"
#include "instrument/TypedSetters.h"
#include "instrument/demo/DemoWordStream.h"
#include "platform/Errors.h"

namespace {

// Copies bytes into the ring in as many pieces as it takes. The ring offers only contiguous room,
// so data that crosses the end goes in as two commits. A fatal assertion here leaves only this
// helper, not the calling test.
void Commit(TGetSingalBuffer& r, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        uint8_t* place = nullptr;
        const uint32_t room = r.PutBytesPlaceData(place);
        // With bytes left and no room the loop would never advance, so a full ring ends it here.
        ASSERT_GT(room, 0u);
        const uint32_t n = std::min<uint32_t>(room, uint32_t(bytes.size() - done));
        std::memcpy(place, bytes.data() + done, n);
        r.Putting_N_Bytes(n);
        done += n;
    }
}

} // namespace

TEST(DemoReceiveBuffer, HalfWordsAreNotReady)
{
    auto r = std::make_unique<TGetSingalBuffer>();
    Commit(*r, {0x34});
    EXPECT_EQ(r->ReadyAllPoints(), 0u);
    uint16_t w = 0;
    EXPECT_FALSE(r->Extract_aPoint(w));
    // The stored 0x34 and the new 0x12 make the word 0x1234, low byte first, and 0x78 opens the
    // next word.
    Commit(*r, {0x12, 0x78});
    EXPECT_EQ(r->ReadyAllPoints(), 1u);
    EXPECT_EQ(r->Value(0), 0x1234);
    // An index without a complete word on either side gives -1, which differs from each 16-bit
    // word value.
    EXPECT_EQ(r->Value(1), -1);
    EXPECT_EQ(r->Value(-1), -1);
    ASSERT_TRUE(r->Extract_aPoint(w));
    EXPECT_EQ(w, 0x1234);
    EXPECT_TRUE(r->BufNotPoints()) << "the odd byte still waits for its partner";
}

TEST(DemoReceiveBuffer, FillsWrapsAndRefusesOverrun)
{
    auto r = std::make_unique<TGetSingalBuffer>();
    std::vector<uint8_t> all(TGetSingalBuffer::kBytes);
    for (size_t i = 0; i < all.size(); ++i) all[i] = uint8_t(i / 2);
    Commit(*r, all);
    EXPECT_EQ(r->ReadyAllPoints(), TGetSingalBuffer::kWords);
    uint8_t* place = nullptr;
    // The writer is back at the reader's position, just as in an empty ring. The ring must still
    // tell the two apart: here the room is 0 and all words are ready.
    EXPECT_EQ(r->PutBytesPlaceData(place), 0u);
    EXPECT_THROW(r->Putting_N_Bytes(1), EAssertionFailed);

    // Reader at word 10, writer at 559998: 2 bytes to the end, then 20 up to the reader.
    r->ClearBuffer();
    Commit(*r, std::vector<uint8_t>(TGetSingalBuffer::kBytes - 2, 0));
    r->Getting_N_Points(10);
    EXPECT_EQ(r->PutBytesPlaceData(place), 2u);
    EXPECT_THROW(r->Putting_N_Bytes(3), EAssertionFailed) << "a commit larger than the room would overwrite";
    r->Putting_N_Bytes(2);
    EXPECT_EQ(r->IndexByteForPutting(), 0u);
    EXPECT_EQ(r->PutBytesPlaceData(place), 20u);
    // 279999 words were written first, 10 were read and the last 2 bytes added one more, so 279990
    // are ready.
    EXPECT_EQ(r->ReadyAllPoints(), TGetSingalBuffer::kWords - 10);
    // A refused read takes nothing away: the next line can still get exactly the words that were
    // ready.
    EXPECT_THROW(r->Getting_N_Points(TGetSingalBuffer::kWords), EAssertionFailed);
    r->Getting_N_Points(TGetSingalBuffer::kWords - 10);
    EXPECT_TRUE(r->BufNotPoints());
    EXPECT_THROW(r->Getting_N_Points(1), EAssertionFailed);
}

TEST(DemoReceiveBuffer, RunStartChoosesDemoOrInstrument)
{
    FinalizeDemoInstrument();
    InitializeDemoInstrument();
    SetAcquisitionRunning(false);
    SetRealDataFlag(false);
    if (!CurrentInterface()) InitPriborInterface();
    CurrentInterface()->Define(QStringLiteral("Demo"));
    StartAcquisitionRun(0b0001);
    EXPECT_TRUE(AcquisitionRunning());
    EXPECT_EQ(DemoMirrors().Channels, 0b0001);
    EXPECT_TRUE(DemoOutputBuffer().BufNotEmpty()) << "the demo run queued its trigger block";
    SetAcquisitionRunning(false);

    auto script = ConnectScriptedInstrument(TTransportKind::tkUsb);
    script->AnswerWhen("Acq:Channels?", "OK\r\n");
    // The setters skip values equal to the cached ones, so the cache is emptied before the lines
    // of the run start are checked.
    OldValueOfPriborParameters().ClearAll();
    SetRealDataFlag(true);
    StartAcquisitionRun(0b0011);
    EXPECT_TRUE(AcquisitionRunning());
    const QStringList lines = script->Lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), QStringLiteral("Acq:Channels? 1 2"));
    EXPECT_EQ(lines.last(), QStringLiteral("Run:GO"));

    // USB data reaches the ring.
    script->QueueAnswer(QByteArray("\x08\x10\x10\x10", 4));
    uint32_t ready = 0;
    EXPECT_TRUE(ReadAcquisitionData(ready, false));
    EXPECT_EQ(ready, 2u);
    EXPECT_EQ(GetSingalBuffer().Value(1), 0x1010);

    // The break drains until a read ends with the end code and throws away
    // what it read; a trigger block's coarse counter 0, 2827 inside a read
    // does not stop it.
    InitializeGetSingalBuffer();
    const uint16_t tail[] = {8, 0, kWordTriggerBlock, 0, kWordEndOfSignal, 5, 16, 0, kWordEndOfSignal};
    // The first 12 bytes are six words and end with 5, so the 0, 2827 in their middle must not
    // count. The other 6 bytes are 16, 0, 2827 and end the drain. The third answer has to stay
    // queued.
    script->QueueAnswer(QByteArray(reinterpret_cast<const char*>(tail), 12));
    script->QueueAnswer(QByteArray(reinterpret_cast<const char*>(tail) + 12, sizeof(tail) - 12));
    script->QueueAnswer(QByteArray("\x18\x00", 2));
    BreakAcquisition(false);
    EXPECT_FALSE(AcquisitionRunning());
    EXPECT_EQ(script->Pending.size(), 1u) << "the drain stopped at the read that ended with 0, 2827";
    EXPECT_EQ(GetSingalBuffer().ReadyAllPoints(), 0u);
    EXPECT_EQ(script->Lines().last(), QStringLiteral("ACQ:BREAK"));
    SetAcquisitionDrainProc(nullptr);

    // Once the run is broken off, a further read asserts instead of returning no data.
    EXPECT_THROW(ReadAcquisitionData(ready, false), EAssertionFailed);
    SetRealDataFlag(false);
    CurrentInterface()->Define(QStringLiteral("Demo"));
    SetUsbTransport(nullptr);
}
