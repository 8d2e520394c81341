#include "instrument/ReceiveBuffer.h"

#include <QByteArray>
#include <algorithm>
#include <bit>
#include <cstring>

#include "waveforms/AcquisitionState.h"
#include "instrument/AcquisitionHooks.h"
#include "instrument/CommandProtocol.h"
#include "instrument/LanTransport.h"
#include "instrument/TypedSetters.h"
#include "instrument/demo/DemoWordStream.h"
#include "platform/Errors.h"
#include "platform/Services.h"

void TGetSingalBuffer::ClearBuffer()
{
    FIndexByteForPutting = 0;
    FIndexWordForGetting = 0;
    FBufFull = false;
    FBufNotPoints = true;
}

uint32_t TGetSingalBuffer::Room() const
{
    if (FBufFull) return 0;
    const uint32_t readByte = 2 * FIndexWordForGetting;
    return FIndexByteForPutting >= readByte ? kBytes - FIndexByteForPutting : readByte - FIndexByteForPutting;
}

uint32_t TGetSingalBuffer::PutBytesPlaceData(uint8_t*& Address)
{
    const uint32_t room = Room();
    Address = room ? FByteBuff + FIndexByteForPutting : nullptr;
    return room;
}

void TGetSingalBuffer::Putting_N_Bytes(uint32_t n)
{
    if (n == 0) return;
    KASSERT(!FBufFull, QStringLiteral("TGetSingalBuffer.Putting_N_Bytes"));
    // The room handed out is the limit: a larger commit would overwrite unread words.
    KASSERT(n <= Room(), QStringLiteral("procedure TGetSingalBuffer.Putting_N_Bytes"));
    if (FBufNotPoints) FBufNotPoints = n == 1 && FIndexByteForPutting == 2 * FIndexWordForGetting;
    FIndexByteForPutting += n;
    if (FIndexByteForPutting == kBytes) FIndexByteForPutting = 0;
    FBufFull = 2 * FIndexWordForGetting == FIndexByteForPutting;
}

uint32_t TGetSingalBuffer::ReadyAllPoints() const
{
    if (FBufFull) return kWords;
    if (FBufNotPoints) return 0;
    int64_t last = int64_t(FIndexByteForPutting / 2) - 1;
    if (last < 0) last = kWords - 1;
    int64_t n = last - int64_t(FIndexWordForGetting) + 1;
    if (n <= 0) n += kWords;
    return uint32_t(n);
}

bool TGetSingalBuffer::Extract_aPoint(uint16_t& Word)
{
    if (FBufNotPoints) return false;
    const uint32_t b = 2 * FIndexWordForGetting;
    Word = uint16_t(FByteBuff[b] | (FByteBuff[b + 1] << 8));
    Getting_N_Points(1);
    return true;
}

void TGetSingalBuffer::Getting_N_Points(uint32_t n)
{
    if (n == 0) return;
    KASSERT(!FBufNotPoints, QStringLiteral("TGetSingalBuffer.Getting_N_Points"));
    // Taking words that have not arrived would hand out stale data.
    KASSERT(n <= ReadyAllPoints(), QStringLiteral("TGetSingalBuffer.Getting_N_Points"));
    FBufFull = false;
    FIndexWordForGetting += n;
    if (FIndexWordForGetting >= kWords) FIndexWordForGetting -= kWords;
    const int64_t d = int64_t(FIndexByteForPutting) - 2 * int64_t(FIndexWordForGetting);
    FBufNotPoints = d == 0 || d == 1;
}

int32_t TGetSingalBuffer::Value(int32_t i) const
{
    if (i < 0 || uint32_t(i) >= ReadyAllPoints()) return -1;
    const uint32_t w = (FIndexWordForGetting + uint32_t(i)) % kWords;
    return int32_t(FByteBuff[2 * w] | (FByteBuff[2 * w + 1] << 8));
}

uint32_t TGetSingalBuffer::PeekPoints(uint16_t* out, uint32_t max) const
{
    const uint32_t n = std::min(max, ReadyAllPoints());
    uint32_t w = FIndexWordForGetting;
    for (uint32_t done = 0; done < n;) {
        // Up to the end of the ring, then from its start.
        const uint32_t piece = std::min(n - done, kWords - w);
        const uint8_t* b = FByteBuff + 2 * w;
        // The words arrive low byte first, as this processor keeps them.
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(out + done, b, size_t(piece) * 2);
        else
            for (uint32_t i = 0; i < piece; ++i) out[done + i] = uint16_t(b[2 * i] | (b[2 * i + 1] << 8));
        done += piece;
        w = 0;
    }
    return n;
}

// ---- process-wide ring and run -------------------------------------------------------

namespace {
std::unique_ptr<TGetSingalBuffer> gRing;
QDateTime gLastLanData;
// The same moment on the monotonic clock, for the silence check: a jump of
// the system clock must neither drop a live link nor keep a dead one.
double gLastLanDataMs = -1;

bool OverLan() { return GetCurrentInterface() == QLatin1String("LAN"); }
} // namespace

TGetSingalBuffer& GetSingalBuffer()
{
    if (!gRing) gRing = std::make_unique<TGetSingalBuffer>();
    return *gRing;
}

void InitializeGetSingalBuffer()
{
    GetSingalBuffer();
    SetAcquisitionDrainProc(&DrainAcquisitionStream);
}
void FinalizeGetSingalBuffer() { gRing.reset(); }
QDateTime LastLanDataTime() { return gLastLanData; }

void StartAcquisitionRun(uint8_t ChannelSet)
{
    if (OverLan()) {
        gLastLanData = WallClockNow();
        gLastLanDataMs = MonotonicMs();
    }
    if (AcquisitionRunning()) return;
    CheckAndCorrectFreqForPatternLockMode();
    SendAcquiredChannels(ChannelSet, true);
    GetSingalBuffer().ClearBuffer();
    if (FirstAcquisitionMs() == kNoAcqStamp) SetFirstAcquisitionMs(WallClockNowMs());
    if (!RealDataFlag()) {
        StartDemoRun();
    } else if (!SendCommand(QStringLiteral("Run:GO"), true)) {
        SetConnectionLost();
    }
    OnAcquisitionEvent(2, 1);
    if (IsConnectionLost())
        ShowCommunicationErrorHint(QStringLiteral(" on start"));
    else
        SetAcquisitionRunning(true);
}

bool ReadAcquisitionData(uint32_t& Ready, bool NoCheck)
{
    KASSERT(NoCheck || AcquisitionRunning(), QStringLiteral("ReadAcquisitionData: no acquisition running"));
    TGetSingalBuffer& ring = GetSingalBuffer();
    if (OverLan()) {
        // Bytes the socket kept while the ring was full arrive with no new
        // notification; take them now that the decoder has made room.
        if (TMyTSPIPPribor* lan = LanConnection()) lan->ClientSocketRead();
        Ready = ring.ReadyAllPoints();
        const double nowMs = MonotonicMs();
        if (Ready == 0) {
            // A connection the instrument closed will bring no more data:
            // no need to wait out the silence.
            const TInstrumentTransport* lan = LanTransport();
            if ((lan && lan->Closed()) || (gLastLanDataMs >= 0 && nowMs - gLastLanDataMs > 5000)) {
                SetLanTransport(nullptr);
                SetConnectionLost();
                return false;
            }
        } else {
            gLastLanData = WallClockNow();
            gLastLanDataMs = nowMs;
        }
        return true;
    }
    TInstrumentTransport* usb = UsbTransport();
    if (!usb || GetCurrentInterface() != QLatin1String("USB")) {
        Ready = ring.ReadyAllPoints();
        return true;
    }
    // Straight into the ring's free room: no copy on the way.
    uint8_t* place = nullptr;
    const uint32_t room = ring.PutBytesPlaceData(place);
    const int timeoutMs = GetAcqModeForCalcHook() == 5 ? 1000 : 300;
    int count = 0;
    if (!usb->ReadUsb(place, int(room), count, timeoutMs)) {
        SetConnectionLost();
        Ready = ring.ReadyAllPoints();
        return false;
    }
    ring.Putting_N_Bytes(uint32_t(std::clamp<int>(count, 0, int(room))));
    Ready = ring.ReadyAllPoints();
    return true;
}

bool LanDataGoesToRing() { return AcquisitionRunning() || AcquisitionDraining(); }

int PutLanDataIntoRing(const char* Data, int Count)
{
    if (Count <= 0) return 0;
    TGetSingalBuffer& ring = GetSingalBuffer();
    uint8_t* place = nullptr;
    const uint32_t room = ring.PutBytesPlaceData(place);
    const uint32_t n = std::min<uint32_t>(room, uint32_t(Count));
    if (n) {
        std::memcpy(place, Data, n);
        ring.Putting_N_Bytes(n);
    }
    return int(n);
}

namespace {
bool gClosingSwitch = false;
bool gStopWorkSwitch = false;
} // namespace

void SetDrainClosingSwitch(bool on) { gClosingSwitch = on; }
bool DrainClosingSwitch() { return gClosingSwitch; }
void SetDrainStopWorkSwitch(bool on) { gStopWorkSwitch = on; }
bool DrainStopWorkSwitch() { return gStopWorkSwitch; }

bool DrainAcquisitionStream()
{
    TGetSingalBuffer& ring = GetSingalBuffer();
    // A stopped instrument sends what was in flight and then the end code
    // 0, 2827; only the end of each read is looked at, so that nothing in the
    // middle of a block is taken for it. An instrument that never stops
    // streaming must not hold the window: after kMaxDrainMs the read counts
    // as failed, and the caller resets the link.
    constexpr double kMaxDrainMs = 5000;
    constexpr int kReadsWhileClosing = 23;
    const double deadline = MonotonicMs() + kMaxDrainMs;
    bool zeroSeen = false;
    for (int read = 1;; ++read) {
        if (gStopWorkSwitch) return true;
        if (gClosingSwitch && read > kReadsWhileClosing) return true;
        if (OverLan() && LanTransport()) LanTransport()->PumpLan(10);
        uint32_t n = 0;
        if (!ReadAcquisitionData(n, true)) return false;
        if (n > 0) {
            const int32_t w1 = ring.Value(int32_t(n) - 1);
            const int32_t w2 = n >= 2 ? ring.Value(int32_t(n) - 2) : -1;
            ring.Getting_N_Points(n);
            if (w1 == kWordEscape) {
                zeroSeen = true;
                continue;
            }
            const bool end = w1 == kWordEndOfSignal && (n == 1 ? zeroSeen : w2 == kWordEscape);
            zeroSeen = false;
            if (end) return true;
        }
        if (MonotonicMs() > deadline) return false;
    }
}
