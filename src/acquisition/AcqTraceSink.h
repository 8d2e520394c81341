#pragma once

class TDB_CustomObj;

// What the acquisition draws into: the channel's trace layers on the main
// screen and on every zoom screen that has one. The display installs its
// implementation; without one nothing is drawn.
class TAcqTraceSink {
public:
    virtual ~TAcqTraceSink() = default;
    // One screen batch around the drawing of a block.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    // A channel's painting pass begins (run preparation); the trace of the
    // trigger source carries the trigger label at the level (volts at the probe).
    virtual void BeginSignalPainting(int channel, int pointCount, bool random, bool trigLabel, double trigLabelVolts) = 0;
    // The trigger level of the source changed: its label moves there.
    virtual void MoveTriggerLabel(int channel, double volts) {}
    virtual void NewAddPoint_Or_NaN_OfSignal(int channel, int index, double volts, double time) = 0;
    // Points volts[q] at the indexes first + q x step (step 1 in real time, the
    // interleave factor in random sampling) and the times index x dt + t0:
    // the same as adding each in turn, in one call.
    virtual void NewAddPoints(int channel, int first, int step, int count, const double* volts, double dt, double t0)
    {
        for (int q = 0, i = first; q < count; ++q, i += step)
            NewAddPoint_Or_NaN_OfSignal(channel, i, volts[q], double(i) * dt + t0);
    }
    // A new series of a random signal begins.
    virtual void ContinueNewPartOfRandomSignal(int channel) = 0;
    virtual void FinishOfSignal(int channel) = 0;
    // Ends the painting of every signal layer (acquisition break).
    virtual void FinishAllSignalLayers() = 0;
    // Clears the trace of a signal 0..7 before a fresh cycle.
    virtual void ClearMe(int signal) = 0;
    // Clears only the live trace of a channel on the main and every zoom
    // screen; what an ink keeps of it (persistence) fades as inks do.
    virtual void ClearLiveSignalEverywhere(int channel) { ClearMe(channel); }
    // Repaints a channel on every screen (roll).
    virtual void RepaintSignalEverywhere(int channel) = 0;
    // Segment overlays: the YT screens there are, the screen (1..4) a signal
    // is shown on, the overlay of a screen drawn from its hit array (4,000
    // columns of 1,024 rows), and every overlay removed.
    virtual int YtScreenCount() { return 1; }
    virtual int ScreenOfSignal(int signal) { return 1; }
    virtual void DrawSegmentOverlay(int screen, const TDB_CustomObj& hits) {}
    virtual void DestroySegmentOverlays() {}
    // Every screen cleared and built again (a procedure's fresh start).
    virtual void ClearScreens() {}
};
// Not owned; null removes it.
void SetAcqTraceSink(TAcqTraceSink* sink);
TAcqTraceSink* AcqTraceSink();
