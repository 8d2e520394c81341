/*
 * Receives a segmented run body by body and stores each one in the acquired channels' waveforms
 * without drawing. A body is placed when the next one begins, and the last one by
 * SegmentedEndOfSignal. AcqSegmentBody, negative before the first body, and the skip flag carry
 * the state between calls.
 */
#include "acquisition/SegmentStream.h"

#include <algorithm>
#include <cstdint>

#include "acquisition/AcqSettings.h"
#include "acquisition/InputBuffers.h"
#include "acquisition/PointPlacement.h"
#include "acquisition/RunState.h"
#include "acquisition/Segments.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/WordDecoder.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"

namespace {

// The body being received lies beyond what the buffers can hold: its words
// are taken but not placed.
bool gSkipBody = false;

bool BodyFits(int body)
{
    // With 1000 points per segment, body 249 ends exactly at 250,000 and fits, while body 250 does
    // not. The 64-bit product cannot overflow for a large body number.
    if (body >= SegmentLimit()) return false;
    const int64_t first = int64_t(GetTBRecLen()) * body;
    return first + GetTBRecLen() <= 250000;
}

} // namespace

void PlaceCurrentSegment()
{
    if (AcqSegmentBody < 0 || gSkipBody) return;
    PlaceSeriesRegular(SegmentTriggerDelay(AcqSegmentBody));
    for (int c = 0; c < 4; ++c)
        if (IsChannelAcquired(c)) PlaceChannelBufferPoints(c, false);
}

void BeginNextSegmentBody()
{
    // The finished body must be placed before its buffers are restarted, and while the index and
    // gSkipBody still describe it.
    if (AcqSegmentBody >= 0) PlaceCurrentSegment();
    StartNewAcqAllBuffers();
    ++AcqSegmentBody;
    gSkipBody = !BodyFits(AcqSegmentBody);
    if (gSkipBody) {
        NoteSegmentOverflow();
        return;
    }
    if (AcqSegmentCounter < AcqSegmentBody)
        platform::Dialogs().MessageDlg(QStringLiteral("Bug in procedure BeginNextSegmentBody()") + QLatin1Char('\n') +
                                           QStringLiteral("CurrentAcqSegment = %1, CurrentSegmentHot = %2")
                                               .arg(AcqSegmentBody)
                                               .arg(AcqSegmentCounter),
                                       platform::TMsgDlgType::mtError, platform::mbOK);
    const double t = SegmentTriggerTime(AcqSegmentBody);
    for (int c = 0; c < 4; ++c)
        if (IsChannelAcquired(c)) SignalObj(c).NewSegmentStartAcq(AcqSegmentBody, t);
}

void SegmentedEndOfSignal()
{
    const int n = AcqSegmentCounter + 1;
    SetSegmentEditMaximum(std::max(1, n));
    if (AcqStopAfterSegments) {
        AcqStopAfterSegments = false;
        RunControlStop();
        AcqCycleActive = false;
    }
    // No further body follows to trigger the placement of the last one, so it happens here, before
    // the time table is built.
    PlaceCurrentSegment();
    bool first = true;
    for (int c = 0; c < 4; ++c) {
        if (!IsChannelAcquired(c)) continue;
        MainStatusTable().SetSigStatus(c, ssCalculated);
        // One table serves all channels, so it is built only for the first acquired one.
        if (first) BuildSegmentTimeTable(c);
        first = false;
    }
    NoteSegmentedRunEnded();
    ShowAcquiredSegments();
}
