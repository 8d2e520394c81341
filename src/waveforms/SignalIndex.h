#pragma once
// Index helpers over the signal space, and the short busy wait of the
// instrument link.
#include <QString>
#include <cstdint>

#include "platform/Errors.h"
#include "waveforms/BaseTypes.h"

int ChannelNumberOfIndex(int i);
QString FormatChannelName(int i);
// "Ch1".."Ch5" for 0..4; other values leave target unchanged.
void ChannelShortName(int i, QString& target);
// s - 4 for the functions 4..7; an assertion for anything else.
int FunctionNumberOfSignal(int s);
int FunctionNumberOfIndex(int i);
int SignalOfMemory(TMemoZones m);
int MemoryZoneNumber(TMemoZones m);
// Lowest member of a trigger channel set among 0..4, trNone when empty.
TTriggerChannelAvailable FirstTriggerChannelOfSet(TTriggerChannelsSet set);
// trCh2..trCh4 give channel 1..3, everything else 0.
int ChannelOfTriggerSource(int t);
// Inputs 1..3 give 1..3, everything else 0.
int ChannelIndexOfInput(int c);
// The display name of an FFT window; other values leave target unchanged.
void FftWindowName(int w, QString& target);

// Waits ms milliseconds (at most 65,535) by polling the monotonic clock,
// without serving window messages, under the hourglass cursor.
void BusyWaitMs(int ms);

// An integer division by zero.
class EDivByZero : public EKestraError {
public:
    EDivByZero() : EKestraError(QStringLiteral("Division by zero")) {}
};

// Service action that provokes a run-time error on purpose, to check that the
// exception dialog reports it: channel 1's offset becomes 0 and channel 2's
// offset 1 divided by it. The division is checked and raises EDivByZero.
void GenerateRuntimeError();
