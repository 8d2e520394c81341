// The channel input buffers: plain collection, compaction and the
// high-resolution window mean.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AcqFixture.h"
#include "acquisition/AcqSettings.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/InputBuffers.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/Services.h"

namespace {

// Output i is the mean of the codes i - N/2 + 1 .. i + N/2, positions outside
// the record taking its first or last code.
std::vector<float> ReferenceMeans(const std::vector<uint16_t>& codes, int N)
{
    std::vector<float> out;
    const int n = int(codes.size());
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        // The window holds N codes, N/2 - 1 before position i and N/2 after it. For N = 4 and the
        // codes 10 to 50, position 0 takes 10, 10, 20, 30 and gives 17.5; position 4 takes 40, 50,
        // 50, 50 and gives 47.5.
        for (int k = i - N / 2 + 1; k <= i + N / 2; ++k) sum += codes[size_t(std::clamp(k, 0, n - 1))];
        out.push_back(float(sum / N));
    }
    return out;
}

std::vector<float> Drain(TInputSignalBuff& b)
{
    std::vector<float> v;
    while (b.GetUnreadPointsCount() > 0) v.push_back(b.GetNextChPoint());
    return v;
}

TEST(InputBuffers, HighResolutionMeanOfTheCentredWindow)
{
    THiResInputSignalsBuff b(QStringLiteral("Ch1"));
    EXPECT_EQ(b.Name(), QStringLiteral("Hi Res Buf Ch1"));
    b.SetHiResPoints(4);
    b.StartNewAcq();
    const uint16_t codes[] = {10, 20, 30, 40, 50};
    std::vector<size_t> written;
    for (uint16_t c : codes) {
        b.PutNextChPoint(c);
        // Position i needs the code at i + N/2, so with N = 4 the third code releases the first
        // mean. The last N/2 = 2 means stay owed until FinishSignal, which gives them as if the
        // final code went on.
        written.push_back(b.WrittenCount());
    }
    EXPECT_EQ(written, (std::vector<size_t>{0, 0, 1, 2, 3})) << "nothing comes out until the window is full";
    b.FinishSignal();
    EXPECT_EQ(Drain(b), (std::vector<float>{17.5f, 25.f, 35.f, 42.5f, 47.5f}));

    // Every window size and record length, short records included, gives one
    // mean per code, equal to the centred window mean.
    TFastRandom rnd(99);
    for (int N : {2, 4, 8, 64, 256}) {
        b.SetHiResPoints(N);
        // Half a window is one code too few for a first mean and N/2 + 1 is just enough, so the
        // lengths cover records whose means come wholly from FinishSignal as well as longer ones.
        for (int len : {1, 2, 3, N / 2, N / 2 + 1, N, 3 * N + 1, 1000}) {
            if (len < 1) continue;
            std::vector<uint16_t> in;
            for (int i = 0; i < len; ++i) in.push_back(uint16_t(4096 + rnd.Int(30000)));
            b.StartNewAcq();
            for (uint16_t c : in) b.PutNextChPoint(c);
            b.FinishSignal();
            const std::vector<float> got = Drain(b);
            const std::vector<float> want = ReferenceMeans(in, N);
            ASSERT_EQ(got.size(), want.size()) << "N " << N << " length " << len;
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_NEAR(got[i], want[i], 1e-3) << "N " << N << " length " << len << " at " << i;
        }
    }
    // The buffer still holds the 1000 means of the last record here, so a written count of zero
    // also shows that StartNewAcq discards them.
    b.StartNewAcq();
    b.FinishSignal();
    EXPECT_EQ(b.WrittenCount(), 0u) << "finishing an empty acquisition emits nothing";
    EXPECT_THROW(b.SetHiResPoints(3), EAssertionFailed);
}

TEST(InputBuffers, PlainBufferReadCompactAndOverflow)
{
    TInputSignalBuff b(QStringLiteral("Ch2"));
    EXPECT_EQ(b.Name(), QStringLiteral("Simple Buf Ch2"));
    b.StartNewAcq();
    for (uint16_t c = 1; c <= 10; ++c) b.PutNextChPoint(uint16_t(c * 100));
    b.PutNextChPoint(65535);  // codes are unsigned
    EXPECT_EQ(b.GetVal(10), 65535.f);
    for (int i = 0; i < 8; ++i) b.GetNextChPoint();
    EXPECT_EQ(b.GetUnreadPointsCount(), 3u);
    // Eight of the eleven values are read, so compaction brings the remaining three to the front
    // and the read position from 8 to 0. Indexes shift with it: GetVal(10) was valid before, while
    // index 3 is now past the end.
    b.Compact();
    EXPECT_EQ(b.GetIndOfFirstUnreadPoint(), 0u);
    EXPECT_EQ(Drain(b), (std::vector<float>{900.f, 1000.f, 65535.f}));
    EXPECT_THROW(b.GetNextChPoint(), EAssertionFailed) << "reading past the written values";
    EXPECT_THROW(b.GetVal(3), EAssertionFailed);

    // A stream longer than the buffer: the excess is dropped and reported once.
    platform::HeadlessDialogs()->Clear();
    b.StartNewAcq();
    // The last five puts find the buffer full; they leave the written count at the capacity and
    // raise one dialog between them, not five.
    for (uint32_t i = 0; i < TInputSignalBuff::kCapacity + 5; ++i) b.PutNextChPoint(8);
    EXPECT_EQ(b.WrittenCount(), TInputSignalBuff::kCapacity);
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text, QStringLiteral("PutNextChPoint : x = 250041"));
    platform::HeadlessDialogs()->Clear();
}

TEST(InputBuffers, TableFollowsTheAcquisitionMode)
{
    SelectFourChannelModel();
    SetAcqHiResChs(0b0101);
    SetAcqHiResBits(14);
    SetAcqModeRaw(6);
    RecreateInputBuffers();
    for (int c = 0; c < 4; ++c) ASSERT_NE(InputBuffer(c), nullptr);
    EXPECT_TRUE(InputBuffer(0)->IsHiRes());
    EXPECT_FALSE(InputBuffer(1)->IsHiRes());
    EXPECT_TRUE(InputBuffer(2)->IsHiRes());
    EXPECT_EQ(static_cast<THiResInputSignalsBuff*>(InputBuffer(2))->HiResPoints(), 16);
    TInputSignalBuff* kept = InputBuffer(1);
    SetAcqModeRaw(0);
    // The channel mask still names indexes 0 and 2, but in mode 0 the table holds plain buffers
    // throughout: the mode overrules the mask.
    RecreateInputBuffers();
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(InputBuffer(c)->IsHiRes()) << c;
    EXPECT_EQ(InputBuffer(1), kept) << "a buffer of the right kind is kept";

    StartNewAcqAllBuffers();
    for (int i = 0; i < 10; ++i) InputBuffer(0)->PutNextChPoint(8);
    for (int i = 0; i < 7; ++i) InputBuffer(1)->PutNextChPoint(8);
    // The slowest channel of the mask decides: 7 of 10 and 7, and 0 once the empty channel 2
    // joins. A mask without channels gives the largest 32-bit signed integer, so it limits
    // nothing.
    EXPECT_EQ(MinUnreadOfMask(0b0011), 7u);
    EXPECT_EQ(MinUnreadOfMask(0b0111), 0u);
    EXPECT_EQ(MinUnreadOfMask(0), 2147483647u);
    EXPECT_FALSE(AreAllInputBuffersEmpty());
    SetAcqHiResChs(0x0F);
    SetAcqHiResBits(13.5);
}

TEST(InputBuffers, HighResolutionWindowFromBits)
{
    const struct {
        double bits;
        int n;
    } cases[] = {{12.5, 2}, {13, 4}, {13.5, 8}, {14, 16}, {15.5, 128}, {16, 256}};
    // Each half bit above 12 doubles the window, n = 2^(2 * (bits - 12)): 13.5 bits give 2^3 = 8
    // points and 16 bits give 2^8 = 256.
    for (const auto& c : cases) {
        SetAcqHiResBits(c.bits);
        EXPECT_EQ(GetHiResPoints(), c.n) << c.bits;
    }
    SetAcqHiResBits(13.5);
}

} // namespace
