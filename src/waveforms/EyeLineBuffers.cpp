/*
 * Copies channel waveforms to and from float buffers kept per channel and bit, and sizes those
 * buffers from the channel set and the signal length. Switching the mode, or the channel set while
 * the mode is on, goes through Reallocate, which stops the run control, changes the buffers and
 * restores it. ReadWriteClearAllSignals then transfers one bit at a time.
 */
#include "waveforms/EyeLineBuffers.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <new>

#include "platform/Errors.h"
#include "platform/MemoryInfo.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/SignalObj.h"

namespace {

constexpr int kMaxPoints = 250000;

int ChannelsIn(TChannelsInputSet set)
{
    int n = 0;
    for (int c = 0; c < 4; ++c)
        if (set & (1u << c)) ++n;
    return n;
}

bool InSet(TChannelsInputSet set, int c) { return (set & (1u << c)) != 0; }

} // namespace

TSignal_Avg_Events::TSignal_Avg_Events() { ClearNSignalsForAvg(); }

TSignal_Avg_Events::~TSignal_Avg_Events() { FreeBuffers(); }

TSignal_Avg_Events& EyeLineBuffers()
{
    static TSignal_Avg_Events b;
    return b;
}

void TSignal_Avg_Events::SetChannels(TChannelsInputSet set) { EyeLineBuffers().SetChannelSet(set); }
TChannelsInputSet TSignal_Avg_Events::Channels() { return EyeLineBuffers().ChannelSet(); }

void TSignal_Avg_Events::Reset()
{
    FreeBuffers();
    FMaxBitCount = kMaxBits;
    FBufferLength = 0;
    FChannels = 0;
    FSignalLength = 0;
    FEyeLineMode = false;
    ClearNSignalsForAvg();
}

void TSignal_Avg_Events::ClearNSignalsForAvg() { std::fill(std::begin(FNSignalsForAvg), std::end(FNSignalsForAvg), uint16_t(1)); }

uint16_t TSignal_Avg_Events::GetNSignalsForAvg(int bit) const
{
    if (bit < 0 || bit >= kMaxBits) throw ERangeError(QStringLiteral("Eye-line bit %1 out of range").arg(bit));
    return FNSignalsForAvg[bit];
}

void TSignal_Avg_Events::SetNSignalsForAvg(int bit, uint16_t value)
{
    if (bit < 0 || bit >= kMaxBits) throw ERangeError(QStringLiteral("Eye-line bit %1 out of range").arg(bit));
    FNSignalsForAvg[bit] = value;
}

void TSignal_Avg_Events::ComputeBufferSizes()
{
    const int n = std::max(1, ChannelsIn(FChannels));
    // Samples per channel over all bits, at four bytes each; an empty set counts as one channel.
    // Two channels give 2^30 / 8 = 134,217,728 samples, so each of the 1,024 bits gets 131,072.
    const int64_t total = kBudgetBytes / (4 * n);
    FMaxBitCount = kMaxBits;
    FBufferLength = int32_t(total / kMaxBits);
    // A signal longer than the even share keeps its full length and gives up bits instead: 200,000
    // points on two channels leave 134,217,728 / 200,000 = 671 bits.
    if (FBufferLength < FSignalLength) {
        FBufferLength = FSignalLength;
        FMaxBitCount = int(std::min<int64_t>(kMaxBits, total / std::max<int32_t>(1, FSignalLength)));
    }
    EyeLineBufferSizesChangedHook();
}

// Failure is silent: the mode stays on while BuffersReady() stays false, so callers have to ask
// for the latter before they rely on the buffers.
void TSignal_Avg_Events::AllocateBuffers()
{
    if (FBuffersReady) KASSERT_FAIL(QStringLiteral("Почему-то буфера уже есть?"));
    ClearNSignalsForAvg();
    ComputeBufferSizes();
    const int64_t need = int64_t(ChannelsIn(FChannels)) * FMaxBitCount * FBufferLength * int64_t(sizeof(float));
    const int64_t avail = platform::AvailableMemoryBytes();
    // The system would give more than it has and fail later, on first touch.
    if (avail >= 0 && need > avail) return;
    try {
        for (int c = 0; c < 4; ++c) {
            if (!InSet(FChannels, c)) continue;
            // The samples are left uninitialised, so a bit has to be stored before it is read
            // back.
            for (int b = 0; b < FMaxBitCount; ++b) FBuffers[c][b].reset(new float[size_t(FBufferLength)]);
        }
    } catch (const std::bad_alloc&) {
        // A partial set is dropped whole, which keeps FBuffersReady == false equivalent to holding
        // no buffer.
        for (auto& row : FBuffers)
            for (auto& p : row) p.reset();
        return;
    }
    FBuffersReady = true;
}

void TSignal_Avg_Events::FreeBuffers()
{
    for (auto& row : FBuffers)
        for (auto& p : row) p.reset();
    FBuffersReady = false;
}

// The queued events are processed after the stop and before the change, so that work already
// posted still meets the old buffers. The wait cursor needs a GUI application and is skipped
// without one.
template <class F>
void TSignal_Avg_Events::Reallocate(F&& change)
{
    const int runControl = GetRunControl();
    RunControlStop();
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    change();
    if (gui) QGuiApplication::restoreOverrideCursor();
    SetRunControl(runControl);
}

void TSignal_Avg_Events::SetEyeLineMode(bool value)
{
    if (value == FEyeLineMode) return;
    Reallocate([&] {
        FEyeLineMode = value;
        if (value) AllocateBuffers();
        else FreeBuffers();
    });
}

void TSignal_Avg_Events::SetChannelSet(TChannelsInputSet value)
{
    if (value == FChannels) return;
    if (!FEyeLineMode) {
        FChannels = value;
        ComputeBufferSizes();
        return;
    }
    Reallocate([&] {
        FChannels = value;
        FreeBuffers();
        AllocateBuffers();
    });
}

void TSignal_Avg_Events::SetSignalLength(int32_t value)
{
    if (value == FSignalLength) return;
    FSignalLength = value;
    const int32_t before = FBufferLength;
    // Comparing the length is enough: the bit count drops below 1,024 only when the length exceeds
    // the even share, and then the length equals the signal length.
    ComputeBufferSizes();
    // The next request allocates with the new sizes.
    if (FBufferLength != before) SetEyeLineMode(false);
}

bool TSignal_Avg_Events::ReadWriteClearAllSignals(int bit, TReadWriteClear op)
{
    if (bit < 0 || bit >= kMaxBits) throw ERangeError(QStringLiteral("Eye-line bit %1 out of range").arg(bit));
    bool ok = true;
    for (int c = 0; c < 4; ++c) {
        if (!InSet(FChannels, c)) continue;
        TSignalObj& s = SignalObj(c);
        // Clearing touches only the channel waveforms, so it works without buffers and leaves the
        // stored copies as they are.
        if (op == rwcClearSignals) {
            s.ClearAllPoints();
            continue;
        }
        // Bits from FMaxBitCount up have no buffer. Such a channel makes the result false, but the
        // loop goes on with the others.
        float* buf = bit < FMaxBitCount ? FBuffers[c][bit].get() : nullptr;
        if (!FBuffersReady || !buf) {
            ok = false;
            continue;
        }
        const int n = std::min({s.KolPointsAbs(), kMaxPoints, int(FBufferLength)});
        double* p = s.Ptr();
        if (op == rwcStoreSnsInBuf)
            for (int i = 0; i < n; ++i) buf[i] = float(p[i]);
        else
            for (int i = 0; i < n; ++i) p[i] = double(buf[i]);
    }
    return ok;
}

THook<void()> EyeLineBufferSizesChangedHook{"EyeLineBufferSizesChanged"};
