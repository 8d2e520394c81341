#pragma once
// The step generator's two outputs: switching them on and off, routing them
// to Ch1 and Ch2, keeping them paired, detecting the sampling heads of the
// head kind, guarding amplitude and limit of the settable kind with warnings,
// and sending the generator commands. Nothing is sent, and no head detected,
// on a model without a step generator. Output index 0 is Out1, 1 is Out2.
class TAppleHandler;

// After-change actions of the generator settings.
void TdrOutputOnBefore(TAppleHandler* h);
void TdrOutputOnChanged(TAppleHandler* h);
void TdrRemoteOutputOnChanged(TAppleHandler* h);
void TdrAmplChanged(TAppleHandler* h);
void TdrLimitChanged(TAppleHandler* h);
void TdrPerformChanged(TAppleHandler* h);
void TdrAutocalCommand(TAppleHandler* h);
void TdrCurrentModeChanged(TAppleHandler* h);
void TdrSensitiveChanged(TAppleHandler* h);
void TdrPairingChanged(TAppleHandler* h);
void TdrWidthChanged(TAppleHandler* h);
void TdrPreTrigChanged(TAppleHandler* h);
void TdrDeskewChanged(TAppleHandler* h);

// Output of a per-output handler by "OUT1:" or "OUT2:" in its path; anything
// else is an internal failure ("UNKNOWN Handler").
int TdrOutputOfHandler(const TAppleHandler* h);
// Detects the head of an output (head kind only) and sets its sensitivity;
// a missing or bad head switches the output off.
void DetectTdrHead(int output);
bool IsTdrHeadNegative(int output);
// Per-instrument part of the generator's initialization.
void ApplyStepGeneratorSettings();
// Forgets the outputs' accepted limits, amplitudes and pending questions.
void ResetStepGeneratorState();
// The delayed question of an output's raised limit is pending.
bool TdrLimitQuestionPending(int output);
