#include "acquisition/RunBreak.h"

#include <QString>

#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcqTraceSink.h"
#include "acquisition/RunState.h"
#include "instrument/CommandProtocol.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/WaveformDatabase.h"

void BreakAcquisition(bool resetCounter)
{
    if (resetCounter) {
        SetAcquisitionCount(0);
        if (GetRunControl() != 0) ShowRunStateTopText(false);
    }
    if (AcquisitionRunning()) {
        SetAcquisitionRunning(false);
        // Broken off, not finished: the cycle goes on with a new launch.
        GiveUpSubAcquisition();
        if (TAcqTraceSink* sink = AcqTraceSink()) sink->FinishAllSignalLayers();
        if (IsInstrumentConnected()) {
            SetAcquisitionDraining(true);
            // The nested break from this command finds nothing running.
            SendCommand(QStringLiteral("ACQ:BREAK"), true);
            const TDrainProc drain = AcquisitionDrainProc();
            // A read that failed leaves the stream in an unknown state: one
            // reconnect; when that fails too the link counts as lost and the
            // loop's lost-link steps take over, instead of a retry loop that
            // would never return while the instrument is gone.
            if (drain && !drain() && !ReconnectInstrument()) SetConnectionLost();
            SetAcquisitionDraining(false);
        }
    }
    if (NormalOperation() && !AcqLoopEnded && resetCounter) {
        AcqCycleActive = false;
        FlagOfScalesChange().RememberThatScreenErased();
        AcqStatsResetPending = true;
    }
}

void GiveUpSubAcquisition()
{
    // The next cycle step launches the sub-acquisition again instead of
    // counting it: counted, a Single after a Stop would hand over the record
    // of before the Stop (or the part of it the Stop broke off) as its own
    // and launch nothing.
    if (AcqCycleActive) AcqFirstPass = true;
}
