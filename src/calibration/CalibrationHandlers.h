#pragma once
// The handlers the calibration registers in the command tree, kept as their
// registration returned them: the constants under "Flash:Vertical:" (per
// channel, band and branch, per trigger input), "Flash:TB:" and
// "Flash:Calibrat:", the service switches, the flash commands of each
// module, the calibration schedule under "Util:", the service tests and the
// branch-places editors. The calibration reads and changes its own settings
// through this table, not by their paths.
//
// A program that ends and starts again in the same process builds a new
// command tree and frees every old handler: the table is emptied as soon as
// the tree it was filled from is gone, so a reader then finds null instead of
// a freed handler.
#include <cstdint>

class TAppleHandler;
class TCheckSwApplHandler;
class TDoubleEditApplHandler;
class TIntEditApplHandler;
class TLabelApplHandler;
class TOnOffAppleHandler;
class TRadioSwApplHandler;
class TSideCommandAppleHandler;

// "Flash:Vertical:Ch<n>:<band>:" of one channel and band.
struct TCalBandHandlers {
    TIntEditApplHandler* OffstZero = nullptr;
    TDoubleEditApplHandler* OffstGain = nullptr;
    TIntEditApplHandler* AdcGain = nullptr;
    TIntEditApplHandler* AdcRef = nullptr;
    // "Brnch1:".."Brnch8:" as branches 0..7.
    TIntEditApplHandler* BranchGain[8] = {};
    TIntEditApplHandler* BranchOffset[8] = {};
};

// "Flash:Vertical:Ch<n>:" of one channel: bands 0 Full, 1 Middle, 2 Narrow.
struct TCalChannelHandlers {
    TCalBandHandlers Band[3];
    TIntEditApplHandler* Future = nullptr;  // Ch1..Ch3 only
};

// "Flash:Vertical:Ch<n>:TrigLevel:" of one trigger input (Ch1..Ch4, Ch5 the external one).
struct TCalTrigLevelHandlers {
    TIntEditApplHandler* Zero = nullptr;
    TDoubleEditApplHandler* Gain = nullptr;
};

struct TCalibrationHandlers {
    // ---- vertical, with the service switches registered among them
    TIntEditApplHandler* AutocalResult = nullptr;  // "FLASH:Calibr:AutocalResult"
    TRadioSwApplHandler* Module = nullptr;         // "SHADOW:Calibr:Module"
    TOnOffAppleHandler* AdjCalVolt = nullptr;      // "SHADOW:AdjCalVolt"
    TRadioSwApplHandler* AllChsBand = nullptr;     // "SHADOW:AllChsBand"
    TRadioSwApplHandler* AdjustChannel = nullptr;  // "SHADOW:Flash:Vertical:Channel"
    TIntEditApplHandler* StrobWidth = nullptr;
    TIntEditApplHandler* StrobDly = nullptr;
    TCalChannelHandlers Ch[4];
    TCalTrigLevelHandlers TrigLevel[5];
    // ---- time base ("Flash:TB:")
    TIntEditApplHandler* InterpLowLvl = nullptr;
    TIntEditApplHandler* InterpHighLvl = nullptr;
    TLabelApplHandler* InterpAmplit100 = nullptr;
    TLabelApplHandler* InterpLastAmplit = nullptr;
    TOnOffAppleHandler* InterpInversion = nullptr;
    TOnOffAppleHandler* InterpAutoAdjust = nullptr;
    TIntEditApplHandler* InterpZeroVolt = nullptr;
    TIntEditApplHandler* InterpOffset = nullptr;
    TIntEditApplHandler* TuneVCXO = nullptr;
    TIntEditApplHandler* DacPhasing = nullptr;
    TIntEditApplHandler* InterpDelay = nullptr;
    TIntEditApplHandler* BFuture = nullptr;
    TIntEditApplHandler* CFuture = nullptr;
    TIntEditApplHandler* DitherVCXO = nullptr;
    TDoubleEditApplHandler* TuneFCount = nullptr;
    TDoubleEditApplHandler* CommonZeroTime = nullptr;  // "ZeroTime:Common"
    TDoubleEditApplHandler* OldTime0[4] = {};          // "OldTime0:Ch1".."Ch4"
    TIntEditApplHandler* Time0V2[4] = {};              // "Time0V2:Ch1".."Ch4"
    TDoubleEditApplHandler* TrigZeroTime[4] = {};      // "ZeroTime:Trig2".."Trig5"
    TDoubleEditApplHandler* PhasePoint = nullptr;
    TDoubleEditApplHandler* DTimeMidBw = nullptr;
    TDoubleEditApplHandler* DTimeNarrBw = nullptr;
    TOnOffAppleHandler* Phasing = nullptr;
    TRadioSwApplHandler* PhasSource = nullptr;
    // ---- calibrators ("Flash:Calibrat:")
    TDoubleEditApplHandler* CalVoltage = nullptr;
    TIntEditApplHandler* ZeroCode[4] = {};
    TIntEditApplHandler* VoltageCode[4] = {};
    TIntEditApplHandler* OutCalZero = nullptr;
    TIntEditApplHandler* OutCal1V = nullptr;
    TOnOffAppleHandler* InstallCDR = nullptr;
    TOnOffAppleHandler* InstLowJit = nullptr;
    TIntEditApplHandler* FeaValue = nullptr;
    TLabelApplHandler* FeatValShow = nullptr;  // "SHADOW:FeatValShow"
    // ---- the flash commands of each module (camVertical, camTB, camCalibrator, camAll)
    TSideCommandAppleHandler* CalRead[4] = {};
    TSideCommandAppleHandler* CalWrite[4] = {};
    TSideCommandAppleHandler* AdjWrite[4] = {};
    TSideCommandAppleHandler* AdjRead[4] = {};
    // ---- the schedule
    TRadioSwApplHandler* Lang = nullptr;           // "Shadow:Lang"
    TCheckSwApplHandler* CalibrWhen = nullptr;     // "Util:CalibrWhen"
    TDoubleEditApplHandler* CalPeriod = nullptr;   // "Util:CalPeriod"
    TDoubleEditApplHandler* TempChange = nullptr;  // "Util:TempChange"
    // ---- the service tests and windows
    TRadioSwApplHandler* RampTestOperat = nullptr;  // "RampTest:Operat"
    TIntEditApplHandler* MeanCode1 = nullptr;       // "RampTest:MeanCode1"
    TIntEditApplHandler* MeanCode2 = nullptr;
    TRadioSwApplHandler* RampDacSelect = nullptr;  // "RampDAC:Select"
    TIntEditApplHandler* RampDacInitData = nullptr;
    TDoubleEditApplHandler* RampDacInitVoltage = nullptr;
    TRadioSwApplHandler* RampDacMode = nullptr;
    TCheckSwApplHandler* FeatureSelect = nullptr;  // "SHADOW:Flash:Calibrat:Fearures"
    TIntEditApplHandler* Dec100 = nullptr;         // "SHADOW:BrnchPlcs:Dec100", once the window was shown
    TIntEditApplHandler* Dec1 = nullptr;
    TLabelApplHandler* DecRes = nullptr;
    // The command tree the references belong to.
    int Generation = -1;
};
// The table of the current command tree: empty before the calibration
// registered its handlers in it and once that tree is gone.
TCalibrationHandlers& CalHandlers();

// Entries by index; an index out of range gives an entry of nulls.
const TCalChannelHandlers& ChannelConstants(int channel);
const TCalBandHandlers& BandConstants(int channel, int band);
const TCalTrigLevelHandlers& TrigLevelConstants(int input);
// Branch 0..7 of a channel and band.
TIntEditApplHandler* BranchGain(int channel, int band, int branch);
TIntEditApplHandler* BranchOffset(int channel, int band, int branch);

// ---- silent reads and program changes ----------------------------------------------------
// Silent: a handler that is not there reads as the default given and takes
// no change, with no report. Some exist only later (the branch-places
// editors once their window was first shown), and a procedure's closing work
// runs from the event loop after its window ended, which may come after the
// program's command tree is gone: the calibration then leaves the tree alone
// rather than stopping the program. A change is a program change (cause
// program): the bound controls and the after-change action follow, and undo
// records it as any program change.
//
// The value of a numeric, on/off (1 or 0), selector, check or source handler.
double SilentValue(const TAppleHandler* h, double def = 0);
// Sets a numeric, on/off, selector, check or source handler as a program
// change; false when there is none (or one of another kind).
bool SilentSet(TAppleHandler* h, double value);
// Enables or disables a handler that is there.
void SilentDisable(TAppleHandler* h, bool disabled);
