#pragma once
// The acquisition loop: no thread of its own. The main window's 1 ms timer
// calls MainLoopTimerTick (or AcquisitionStep directly); each step does one
// short piece of work: decode the next block of the running acquisition,
// advance the acquisition cycle (start a cycle, count a finished
// sub-acquisition, prepare and launch the next, or end the cycle and hand the
// waveforms over), run the idle refresh while stopped, or wait out a lost link
// and reconnect.
//
// Wiring: the feature's start (InitializeAcquisition of the face,
// AcquisitionServices.h) starts the loop; the main window gives it a QTimer
// (Qt::PreciseTimer, 1 ms) whose timeout calls MainLoopTimerTick().
//
// Run state that other layers reach through waveforms/AcquisitionState.h:
// AcqReceiving is AcquisitionRunning(), AcqWaveformCount AcquisitionCount(),
// AcqWorkEnabled NormalOperation(), AcqBreakInProgress AcquisitionDraining(),
// AcqRealData RealDataFlag() and AcqStartTime FirstAcquisitionMs().
#include <cstdint>
#include <functional>

#include "framework/Hooks.h"

extern bool AcqStepBusy;
// A modal procedure that advances with the acquisition steps (autoscale, the
// low-jitter characterization, the pattern search) cannot run inside a step:
// no step would run until it ends. Started there (a remote command served
// while a step waits for the instrument), it runs once the step is over.
// True when the procedure was put off.
bool PutOffWhileAcqStepBusy(std::function<void()> procedure);
extern bool AcqStepsSuspended;
extern int32_t AcqLostIdleSteps;
extern uint32_t AcqSubAcqIndex;
extern uint32_t AcqSubAcqPerWaveform;
extern int32_t AcqPassesPerAcq;

// Steps idled while the link is lost before a reconnect is tried.
inline constexpr int32_t kLostLinkIdleSteps = 200;

// The loop's start: step state, decoder state, input buffers, the command
// sender's pre-send hook (BreakAcquisition) and a first break with counter
// reset. Its end lets go of the hook, the trace sink and the buffers.
void StartAcquisitionLoop();
void EndAcquisitionLoop();

// One step; skipped (false) while a step is already running.
bool AcquisitionStep();
// One tick of the main-loop timer: 6 steps (1 while the link is lost), none
// while suspended; in roll sampling every 6th tick (every tick while the link
// is lost) hands the waveforms over.
void MainLoopTimerTick();
// While the run control is Stop a tick runs its steps only when something
// happened since the last refresh pass (this call: an input, a remote
// command, a posted message) or 20 ms went by; the shell reports the events.
void NoteIdleLoopActivity();
// Stopped with nothing to do (outside roll sampling): the timer may tick
// slowly until NoteIdleLoopActivity, the next ticks being idle ones anyway.
bool MainLoopMayRest();

// Waveforms completed since the program started (every completed waveform,
// unlike the count of the run that a start or a clear resets): for measuring
// the acquisition rate from outside.
int64_t CompletedAcquisitions();

void RunAcquisitionCycle();
void StartAcquisitionCycle();
void AcqCycleBookkeeping();
bool MoreSubAcquisitionsDue();
void PrepareNextSubAcquisition();
void LaunchSubAcquisition(uint8_t channelMask);
void EndAcquisitionCycle();
void SuspendAcquisitionSteps();
void ResumeAcquisitionSteps();

// After each block decoded: the low-jitter timebase checks its references
// (filled by the acquisition's start; the procedure stands above the loop).
extern THook<void()> LowJitterBlockCheckHook;
// After every sub-acquisition: the automatic mask's distances follow a scale
// change of their source (the mask feature fills it).
extern THook<void()> UpdateAutoMaskOnScaleChangeHook;
// After every sub-acquisition whose scale check found a change: the editors
// whose shown values depend on a scale, in this order: the marker positions
// (display) and the histogram window edges of both axes (measurements).
extern TStepList<> AcqScaleChangeEditorSteps;

// What the acquisition's own procedures (autoscale, pattern-length search)
// need of the shell, which fills this hook: "*RunControl" changed through
// its command (0 Stop, 1 Single, 2 Run, with the buttons that mirror it).
extern THook<void(int value)> ChangeRunControlHook;
