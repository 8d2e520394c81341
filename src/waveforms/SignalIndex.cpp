/*
 * Converts zero-based signal, memory and trigger indexes into shown numbers and names, and adds
 * two service helpers that work through platform hooks. The name getters write their target only
 * for an index in range, so a caller must preset it.
 */
#include "waveforms/SignalIndex.h"

#include <cmath>

#include "common/Rounding.h"
#include "waveforms/AcquisitionState.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/ProgramState.h"

int ChannelNumberOfIndex(int i) { return i + 1; }
QString FormatChannelName(int i) { return QStringLiteral("Ch%1").arg(i + 1); }

void ChannelShortName(int i, QString& target)
{
    if (i >= 0 && i <= 4) target = QStringLiteral("Ch%1").arg(i + 1);
}

int FunctionNumberOfSignal(int s)
{
    KASSERT(s >= snF1 && s <= snF4, QStringLiteral("FunctionNumberOfSignal: signal %1 is no function").arg(s));
    return s - snF1;
}

int FunctionNumberOfIndex(int i) { return i + 1; }
int SignalOfMemory(TMemoZones m) { return snM1 + int(m); }
int MemoryZoneNumber(TMemoZones m) { return int(m) + 1; }

TTriggerChannelAvailable FirstTriggerChannelOfSet(TTriggerChannelsSet set)
{
    // Bit t stands for channel t and the scan runs upward, so the lowest member wins: a set of 6
    // holds bits 1 and 2 and gives 1.
    for (int t = trCh1; t <= trExt; ++t)
        if (set & (1u << t)) return TTriggerChannelAvailable(t);
    return trNone;
}

int ChannelOfTriggerSource(int t) { return t >= trCh2 && t <= trCh4 ? t : 0; }
int ChannelIndexOfInput(int c) { return c >= 1 && c <= 3 ? c : 0; }

void FftWindowName(int w, QString& target)
{
    static const char* const kNames[] = {"Rectangular", "Hamming", "Hanning", "Flattop", "Blackman-Harris", "Kaiser-Bessel"};
    if (w >= wfRectang && w <= wfKaiserBess) target = QString::fromLatin1(kNames[w]);
}

void BusyWaitMs(int ms)
{
    if (ms <= 0) return;
    if (ms > 65535) ms = 65535;
    SetHourGlassCursorHook();
    const qint64 end = MonotonicNs() + qint64(ms) * 1000000;
    while (MonotonicNs() < end) {
    }
    SetDefaultCursorHook();
}

void GenerateRuntimeError()
{
    SetChannelOffsetHook(0, 0.0);
    // The offset is read back and rounded, so the exception depends on what the hook returns:
    // anything that rounds to 0 raises it before the division.
    const long long divisor = static_cast<long long>(NearestInt64(GetChannelOffsetHook(0)));
    if (divisor == 0) throw EDivByZero();
    SetChannelOffsetHook(1, double(1 / divisor));
}
