#pragma once
// The catalogue of instrument models: names and flash codes, the per-model
// bandwidth table with its trigger inputs, and the predicates through which
// features ask what the current instrument has. Features ask predicates,
// never model numbers.
#include <QString>
#include <array>
#include <cstdint>

#include "waveforms/BaseTypes.h"

enum TModelOfUnit : uint8_t {
    touUnknown = 0,
    tou_ModelA01, tou_ModelA02, tou_ModelA03, tou_ModelA04, tou_ModelA05,
    tou_ModelA06, tou_ModelA07, tou_ModelA08, tou_ModelA09, tou_ModelA10,
    tou_ModelA11, tou_ModelA12, tou_ModelA13, tou_ModelA14, tou_ModelA15,
    tou_ModelB01, tou_ModelB02, tou_ModelB03, tou_ModelB04, tou_ModelB05,
    tou_ModelB06, tou_ModelB07, tou_ModelB08, tou_ModelB09, tou_ModelB10,
    tou_ModelB11, tou_ModelB12,
};
inline constexpr int kLastModel = tou_ModelB12;

// ---- current and next-run model -------------------------------------------------
TModelOfUnit CurrentModel();
void SetCurrentModel(TModelOfUnit model);
// The model chosen for the next run of the demo instrument; touUnknown when none.
TModelOfUnit NextRunModel();
void SetNextRunModel(TModelOfUnit model);

// ---- names and codes ----------------------------------------------------------------
// Model arguments are ints so that values beyond the enumeration can be asked.
QString GetModelDesignationStr(int model);
QString GetModelNameStr(int model, bool withCode);
int ModelToModelFlashCode(int model);
TModelOfUnit ModelFlashCodeToModel(int code);
QString GetModelBandwidthText(int model);
QString GetModelSpecLine();
bool IsSelectableModel(int model);
int GetSelectableModelIndex(int model);
TModelOfUnit GetSelectableModelOrFirst(int model);
inline constexpr int kSelectableModelCount = 10;

// ---- bandwidth table and inputs ---------------------------------------------------
using TBandwidthRow = std::array<double, kChannelCount>;  // Hz per channel

void LoadModelBandwidthTable();
TBandwidthRow GetBandwidthRow(TBandwidth row);
double GetChannelBandwidthHz(TBandwidth row, int channel);
uint8_t GetBandwidthRowChannelMask(TBandwidth row);
uint8_t GetFullBandwidthChannelMask();
uint8_t GetMiddleBandwidthChannelMask();
bool HasMiddleBandwidth();
bool HasFourInputs();
bool HasTwoInputs();
int GetChannelCount();
int GetLastChannelIndex();
bool IsInputPresent(int index);
uint8_t GetInputMask();
uint8_t GetExtTriggerInputIndex();
bool IsBitRateBeyondBandwidth(double bitRate);
void ResetGssAndOffsetLimits();

// ---- model predicates (of the current model) ---------------------------------------
bool IsOneChannelModel();
bool IsTwoChannelModel();
bool IsLowBandwidthModel();
bool Is16GHzModel();
bool IsUpTo16GHzModel();
bool Is25GHzModel();
bool HasFourChannelsAndExtInput();
bool IsFourChannelWithoutExtInput();
bool IsLanCapableModel();
bool HasExtPrescaler();
uint8_t GetExtOnlyTriggerMask();
bool HasTriggerDivider();
int GetTrigDividerRatio();
// The divider in front of the trigger frequency meter for a trigger style
// (TTrigBasicStyle order: Edge, Divider, ClockRecovery, IntClock, ExtPrescaler).
int TrigFreqMeterDividerOfStyle(int style);
bool IsHoldoffEventsSupported();
bool IsPam4Supported();
// The step generator of the current model, which TDR and TDT need: none, the
// kind with detachable sampling heads ("TDGEN") or the kind with a settable
// amplitude ("SRDGEN"). The 2k04 carries the first kind, the 2k06 the second.
enum TStepGeneratorKind : uint8_t { sgkNone, sgkTD, sgkSRD };
TStepGeneratorKind GetStepGeneratorKind();
bool HasStepGenerator();
bool IsTDGenBuild();
bool IsSRDGenBuild();

// ---- firmware and option predicates -------------------------------------------------
bool HasVcxoDither();
bool IsFastRandomSupported();
bool IsFastRandomHardOkSupported();
bool IsFastRandomEnabled();
bool IsFastRandomModeActive();
bool HasTimebaseDefectCheck();
bool IsFreqMeterFullRate();
bool HasLowJitterTimebase();
bool HasClockDataRecovery();
bool IsOtherBrandInstrument();
bool HasFrontPanelInterface();

// The typed setters' suspension flag (low-jitter free-run settings in force),
// asked by IsFastRandomModeActive; the setters' module installs its query here.
using TBoolQuery = bool (*)();
void SetSettersSuspendedQuery(TBoolQuery query);

// ---- the model dialog -----------------------------------------------------------------
// What the dialog does once closed with a model chosen (not cancelled):
// writes the demo identity with that model's flash code when the interface is
// "Demo", makes it the next-run model and recalls the factory setup under it;
// the current model stays.
void ApplyChosenModelForNextRun(TModelOfUnit chosen);
