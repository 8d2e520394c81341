/*
 * Holds the ADC codes of each channel between the decoder that appends them and the placement that
 * reads them. Every append that goes through PutNextChPoint ends in Output, either directly or
 * after the window mean of the high-resolution variant, and FGetIndex follows FPutIndex through
 * one array. A cycle first calls RecreateInputBuffers to get the right kind of buffer, then
 * StartNewAcqAllBuffers to clear positions and window state. FinishAllInputBuffers comes after the
 * last code, because the high-resolution means lag half a window behind their input.
 */
#include "acquisition/InputBuffers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "acquisition/AcqSettings.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/BaseTypes.h"

namespace {
// A cache line, in bytes and in values.
constexpr uintptr_t kLineBytes = 64;
constexpr size_t kLineFloats = kLineBytes / sizeof(float);
} // namespace

TInputSignalBuff::TInputSignalBuff(const QString& Nm) : TInputSignalBuff(QStringLiteral("Simple Buf "), Nm) {}

// FStorage is never resized after this and copying is deleted, so the raw pointer FValues stays
// valid for the life of the object. The 15 spare values leave room for the shift to a line start.
TInputSignalBuff::TInputSignalBuff(const QString& prefix, const QString& Nm)
    : FName(prefix + Nm), FStorage(kCapacity + kLineFloats - 1, 0.0f)
{
    // The storage is float-aligned: a whole number of values to the next line.
    const uintptr_t at = reinterpret_cast<uintptr_t>(FStorage.data());
    // The outer remainder turns a full line into no shift. An address 16 bytes past a line skips
    // 48 bytes, which is 12 floats; one already on a line skips none.
    FValues = FStorage.data() + (kLineBytes - at % kLineBytes) % kLineBytes / sizeof(float);
}

void TInputSignalBuff::StartNewAcq()
{
    FPutIndex = 0;
    FGetIndex = 0;
    FOverflowReported = false;
}

// FPutIndex never passes kCapacity here, so a full buffer keeps its first values and loses the
// later ones.
void TInputSignalBuff::Output(float v)
{
    if (FPutIndex < kCapacity) {
        FValues[FPutIndex++] = v;
        return;
    }
    // A stream longer than any record: the excess is dropped, never written
    // past the buffer, and the user hears of it once, not once per word.
    if (FOverflowReported) return;
    FOverflowReported = true;
    platform::Dialogs().MessageDlg(QStringLiteral("PutNextChPoint : x = ") + QString::number(FPutIndex),
                                   platform::TMsgDlgType::mtError, platform::mbOK);
}

void TInputSignalBuff::PutNextChPoint(uint16_t Val) { Output(float(Val)); }

float TInputSignalBuff::GetNextChPoint()
{
    KASSERT(FGetIndex < FPutIndex, QStringLiteral("GUI/Sources/SignalsBuf_4: reading past the written values"));
    return FValues[FGetIndex++];
}

float TInputSignalBuff::GetVal(uint32_t index) const
{
    KASSERT(index < FPutIndex, QStringLiteral("GUI/Sources/SignalsBuf_4: reading past the written values"));
    return FValues[index];
}

bool TInputSignalBuff::SignalFinished() const
{
    // Compared as 64-bit signed numbers, so the unsigned count and the record length cannot
    // distort each other.
    return int64_t(FPutIndex) >= int64_t(OldValueOfPriborParameters().FRecLen);
}

// With 100 written and 60 read, the 40 unread values move to the front and the positions become 40
// and 0. Indices and pointers taken before the call no longer match. The ranges may overlap, hence
// memmove.
void TInputSignalBuff::Compact()
{
    const uint32_t n = FPutIndex - FGetIndex;
    if (n > 0 && FGetIndex > 0)
        std::memmove(FValues, FValues + FGetIndex, n * sizeof(float));
    FPutIndex = n;
    FGetIndex = 0;
}

// ---- high resolution -------------------------------------------------------------------

THiResInputSignalsBuff::THiResInputSignalsBuff(const QString& Nm) : TInputSignalBuff(QStringLiteral("Hi Res Buf "), Nm)
{
}

// The limited value is stored before the assertion, so the window fits FSmoothBuf even for a bad
// N: 300 becomes 256. The window in progress is not touched, so a changed N needs StartNewAcq
// before the next code.
void THiResInputSignalsBuff::SetHiResPoints(int N)
{
    const bool listed = N >= 2 && N <= 256 && (N & (N - 1)) == 0;
    FHiResPoints = std::clamp(N, 2, 256);
    FHiResPoints_2 = FHiResPoints / 2;
    KASSERT(listed, QStringLiteral("THiResInputSignalsBuff.SetHiResPoints: N = ") + QString::number(N));
}

// FSmoothBuf need not be cleared: while FStartPhase is set, Push subtracts nothing from the sum.
void THiResInputSignalsBuff::StartNewAcq()
{
    TInputSignalBuff::StartNewAcq();
    FSmoothIndex = 0;
    FSmoothSum = 0;
    FSmSumN = 0;
    FStartPhase = true;
    FInputs = 0;
}

// Writes a code into the window ring and emits the window mean once the
// window is full.
void THiResInputSignalsBuff::Push(uint16_t code)
{
    // Once the ring has been filled, the slot about to be overwritten holds the oldest code, which
    // must leave the sum first. The sum of 256 codes of 65535 still fits 32 bits.
    if (!FStartPhase) {
        FSmoothSum -= FSmoothBuf[FSmoothIndex];
        --FSmSumN;
    }
    FSmoothBuf[FSmoothIndex++] = code;
    FSmoothSum += code;
    ++FSmSumN;
    const bool full = FSmoothIndex >= FHiResPoints;
    if (full) FSmoothIndex = 0;
    if (FStartPhase) {
        if (!full) return;
        FStartPhase = false;
    }
    Output(float(double(FSmoothSum) / double(FSmSumN)));
}

void THiResInputSignalsBuff::PutNextChPoint(uint16_t Val)
{
    ++FInputs;
    // The first code fills N / 2 slots and gives no output yet. For N = 4 the codes a, b, c make
    // the window a, a, b, c, whose mean is the first output, so output trails input by two codes.
    if (FStartPhase && FSmoothIndex == 0 && FSmSumN == 0) {
        // The positions before the record take the first code.
        for (int i = 0; i < FHiResPoints_2; ++i) {
            FSmoothBuf[FSmoothIndex++] = Val;
            FSmoothSum += Val;
            ++FSmSumN;
        }
        return;
    }
    Push(Val);
}

void THiResInputSignalsBuff::FinishSignal()
{
    if (FInputs == 0) return;
    // The slot written last is the one before FSmoothIndex, or the end of the ring just after a
    // wrap.
    const int last = FSmoothIndex > 0 ? FSmoothIndex - 1 : FHiResPoints - 1;
    const uint16_t code = FSmoothBuf[last];
    // As many means as codes came in: a record shorter than half the window
    // gets no extra values.
    for (int i = 0; i < FHiResPoints_2 && FPutIndex < FInputs; ++i) Push(code);
}

// ---- the table -------------------------------------------------------------------------

namespace {
std::array<std::unique_ptr<TInputSignalBuff>, kChannelCount> gBuffers;

QString ChannelLabel(int c) { return QStringLiteral("Ch%1").arg(c + 1); }
} // namespace

// The table keeps ownership. The pointer is dead once RecreateInputBuffers replaces this buffer or
// FreeInputBuffers runs.
TInputSignalBuff* InputBuffer(int channel)
{
    if (channel < 0 || channel >= kChannelCount) return nullptr;
    return gBuffers[size_t(channel)].get();
}

void RecreateInputBuffers()
{
    uint8_t hiRes = 0;
    int n = 2;
    // In any other mode the mask stays 0, so all channels get plain buffers.
    if (GetAcqModeForCalc() == 6) {
        hiRes = GetHiResChannelMask();
        n = GetHiResPoints();
    }
    for (int c = 0; c < kChannelCount; ++c) {
        auto& b = gBuffers[size_t(c)];
        const bool wantHiRes = (hiRes & (1u << c)) != 0;
        // Dropping a buffer of the wrong kind here is what makes the static_cast below valid.
        if (b && b->IsHiRes() != wantHiRes) b.reset();
        if (!b) {
            if (wantHiRes) b = std::make_unique<THiResInputSignalsBuff>(ChannelLabel(c));
            else b = std::make_unique<TInputSignalBuff>(ChannelLabel(c));
        }
        if (wantHiRes) static_cast<THiResInputSignalsBuff*>(b.get())->SetHiResPoints(n);
    }
}

void StartNewAcqAllBuffers()
{
    for (auto& b : gBuffers)
        if (b) b->StartNewAcq();
}

void FinishAllInputBuffers()
{
    for (auto& b : gBuffers)
        if (b) b->FinishSignal();
}

void CompactAllInputBuffers()
{
    for (auto& b : gBuffers)
        if (b) b->Compact();
}

// Counts written values, so a buffer that has been read to its end is still not empty;
// AnyInputBufferUnread looks at the unread ones instead.
bool AreAllInputBuffersEmpty()
{
    for (auto& b : gBuffers)
        if (b && b->WrittenCount() > 0) return false;
    return true;
}

bool AnyInputBufferUnread()
{
    for (auto& b : gBuffers)
        if (b && b->GetUnreadPointsCount() > 0) return true;
    return false;
}

// A channel in the mask without a buffer counts as 0, so the result never promises values that
// cannot be read. Unread counts of 120 and 80 give 80.
uint32_t MinUnreadOfMask(uint8_t mask)
{
    uint32_t n = 2147483647u;
    for (int c = 0; c < kChannelCount; ++c)
        if (mask & (1u << c)) n = std::min(n, gBuffers[size_t(c)] ? gBuffers[size_t(c)]->GetUnreadPointsCount() : 0u);
    return n;
}

void FreeInputBuffers()
{
    for (auto& b : gBuffers) b.reset();
}
