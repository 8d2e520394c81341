/*
 * Answers what the oscilloscope model in use can do, from a constant table with one row per model
 * and one process-wide state object. SetCurrentModel picks the model, but bandwidths, input mask
 * and external trigger index reach the state only through LoadModelBandwidthTable, which has to
 * run after a model change before the channel and input queries fit the new model. Predicates
 * built on IsModelIn read the current model directly and follow the change at once. Others combine
 * the model with the connection, firmware version and feature words, and several of them give a
 * fixed answer when no instrument is connected. The state has no lock.
 */
#include "instrument/ModelCatalogue.h"

#include "framework/HandlerEnums.h"
#include "waveforms/AcquisitionState.h"
#include "instrument/AcquisitionHooks.h"
#include "instrument/CalibrationState.h"
#include "instrument/CommandProtocol.h"
#include "instrument/GssGeneratorSelection.h"
#include "platform/Services.h"
#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"

namespace {

constexpr double GHz = 1e9;

// One row of the catalogue: what a model has.
struct TModelInfo {
    const char* Designation;  // without the leading blank
    int FlashCode;
    // One entry per channel; 0 means the channel does not have that bandwidth, which is how the
    // channel masks and the channel count are derived.
    double Full[4], Middle[4], Narrow[4];  // GHz
    // Bit i set means input i is present: 9 is inputs 0 and 3, 11 is inputs 0, 1 and 3, 31 is
    // inputs 0 to 4.
    uint8_t InputMask;
    // Index of the external trigger input, counted like the bits of InputMask. The rows with 5
    // have mask 15 or 12, where bit 5 is clear, so IsInputPresent(5) is false for them.
    uint8_t ExtIndex;
    const char* BandwidthText;  // "" for "Unknown Model oscilloscope" alone
    const char* SpecLine;
};

const char* const kSpec5_1 = "5 GHz   12-bit ADC   500 MS/s RT   1 TS/s ET";
const char* const kSpec16_25 = "16 GHz   12-bit ADC   500 MS/s RT   2.5 TS/s ET";
const char* const kSpec16_5 = "16 GHz   12-bit ADC   500 MS/s RT   5 TS/s ET";
const char* const kSpec6 = "6 GHz   12-bit ADC   500 MS/s RT   1 TS/s ET";
const char* const kSpec25 = "25 GHz  12-bit ADC  500 MS/s RT  5 TS/s ET";
// The two 33 GHz texts differ only in their blanks; A13 shows this one and B10 the next.
const char* const kSpec33a = "33 GHz   12-bit ADC   500 MS/s RT   5 TS/s ET";
const char* const kSpec33b = "33 GHz  12-bit ADC  500 MS/s RT  5 TS/s ET";
const char* const kSpec40 = "40 GHz  12-bit ADC  500 MS/s RT  5 TS/s ET";

// Shorthand for the four channel entries: TWO(16) becomes {16, 16, 0, 0}. The table rows are
// matched to models by position alone, so a new row must stand where its enumerator stands in
// TModelOfUnit.
#define ONE(bw) {bw, 0, 0, 0}
#define TWO(bw) {bw, bw, 0, 0}
#define FOUR(bw) {bw, bw, bw, bw}
#define NONE {0, 0, 0, 0}

// Indexed by TModelOfUnit.
const TModelInfo kModels[kLastModel + 1] = {
    /* touUnknown */ {"", 0, FOUR(5), FOUR(0.45), FOUR(0.1), 15, 5, "", "???"},
    /* A01 */ {"1k01", 410101, ONE(5), NONE, ONE(0.45), 9, 3, "5 GHz ", kSpec5_1},
    /* A02 */ {"1k02", 410202, ONE(16), NONE, ONE(0.45), 9, 3, "16 GHz ", kSpec16_25},
    /* A03 */ {"1k03", 410303, TWO(5), NONE, TWO(0.45), 11, 3, "5 GHz ", kSpec5_1},
    /* A04 */ {"1k04", 410404, TWO(5), NONE, TWO(0.45), 11, 3, "5 GHz ", kSpec5_1},
    /* A05 */ {"1k05", 410505, TWO(16), NONE, TWO(0.45), 11, 3, "16 GHz ", kSpec16_25},
    /* A06 */ {"1k06", 410606, TWO(16), NONE, TWO(0.45), 11, 3, "16 GHz ", kSpec16_25},
    /* A07 */ {"1k07", 410707, FOUR(5), FOUR(0.45), FOUR(0.1), 15, 5, "5 GHz ", kSpec5_1},
    /* A08 */ {"1k08", 410808, FOUR(16), FOUR(0.45), FOUR(0.1), 15, 5, "16 GHz ", kSpec16_25},
    /* A09 */ {"1k09", 410909, {25, 25, 16, 16}, NONE, {0, 0, 0.45, 0.45}, 12, 5, "",
               "25/16 GHz  12-bit ADC  500 MS/s RT  5 TS/s ET"},
    /* A10 */ {"1k10", 411010, FOUR(6), FOUR(0.5), FOUR(0.1), 31, 4, "6 GHz ", kSpec6},
    /* A11 */ {"1k11", 411111, FOUR(16), FOUR(0.5), FOUR(0.1), 31, 4, "16 GHz ", kSpec16_25},
    /* A12 */ {"1k12", 411212, FOUR(25), NONE, FOUR(18), 31, 4, "25 GHz ", kSpec25},
    /* A13 */ {"1k13", 411313, FOUR(33), NONE, NONE, 31, 4, "33 GHz ", kSpec33a},
    /* A14 */ {"1k14", 411414, FOUR(5), FOUR(0.45), FOUR(0.1), 15, 5, "",
               "25/40 GHz  12-bit ADC  500 MS/s RT  5 TS/s ET"},
    /* A15 */ {"1k15", 411515, FOUR(40), NONE, NONE, 31, 4, "40 GHz ", kSpec40},
    /* B01 */ {"2k01", 420101, ONE(5), NONE, ONE(0.45), 9, 3, "5 GHz ", kSpec5_1},
    /* B02 */ {"2k02", 420202, ONE(16), NONE, ONE(0.45), 9, 3, "16 GHz ", kSpec16_5},
    /* B03 */ {"2k03", 420303, TWO(5), NONE, TWO(0.45), 11, 3, "5 GHz ", kSpec5_1},
    /* B04 */ {"2k04", 420404, TWO(16), NONE, TWO(0.45), 11, 3, "16 GHz ", kSpec16_5},
    /* B05 */ {"2k05", 420505, FOUR(5), FOUR(0.45), FOUR(0.1), 15, 5, "5 GHz ", kSpec5_1},
    /* B06 */ {"2k06", 420606, FOUR(16), FOUR(0.45), FOUR(0.1), 15, 5, "16 GHz ", kSpec16_5},
    /* B07 */ {"2k07", 420707, FOUR(6), FOUR(0.5), FOUR(0.1), 31, 4, "6 GHz ", kSpec6},
    /* B08 */ {"2k08", 420808, FOUR(16), FOUR(0.5), FOUR(0.1), 31, 4, "16 GHz ", kSpec16_5},
    /* B09 */ {"2k09", 420909, FOUR(25), NONE, FOUR(18), 31, 4, "25 GHz ", kSpec25},
    /* B10 */ {"2k10", 421010, FOUR(33), NONE, NONE, 31, 4, "33 GHz ", kSpec33b},
    /* B11 */ {"2k11", 421111, FOUR(40), NONE, NONE, 31, 4, "40 GHz ", kSpec40},
    /* B12 */ {"2k12", 421212, FOUR(5), FOUR(0.45), FOUR(0.1), 15, 5, "5 GHz ", kSpec5_1},
};

#undef ONE
#undef TWO
#undef FOUR
#undef NONE

// touUnknown is 0 and counts as inside, since it has a row of its own; callers that treat it
// differently test for it first.
bool InCatalogue(int model) { return model >= 0 && model <= kLastModel; }

struct TCatalogueState {
    TModelOfUnit Current = touUnknown;
    TModelOfUnit NextRun = touUnknown;
    // In Hz, indexed by TBandwidth and then channel; all zero until LoadModelBandwidthTable has
    // run.
    TBandwidthRow Rows[3] = {};
    uint8_t InputMask = 0;
    uint8_t ExtIndex = 5;
    // Null until a query is installed, which counts as not suspended.
    TBoolQuery SettersSuspended = nullptr;
};

TCatalogueState& Catalogue()
{
    // Built on the first call, so the state is ready even for code that runs during static
    // initialisation.
    static TCatalogueState s;
    return s;
}

void ShowMessage(const QString& text)
{
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtWarning, platform::mbOK);
}

bool IsModelIn(std::initializer_list<TModelOfUnit> set)
{
    const TModelOfUnit m = Catalogue().Current;
    for (TModelOfUnit x : set)
        if (x == m) return true;
    return false;
}

bool FirmwareAtLeast(int a, int b, int c, int d) { return VersionAtLeast(InstrumentFirmwareVersion(), {a, b, c, d}, 3); }

} // namespace

// ---- current and next-run model ------------------------------------------------------

TModelOfUnit CurrentModel() { return Catalogue().Current; }
// A value outside the catalogue is stored as touUnknown, so it cannot index past the end of
// kModels later. The bandwidth rows and input mask keep the previous model's values until
// LoadModelBandwidthTable runs.
void SetCurrentModel(TModelOfUnit model) { Catalogue().Current = InCatalogue(model) ? model : touUnknown; }
TModelOfUnit NextRunModel() { return Catalogue().NextRun; }
void SetNextRunModel(TModelOfUnit model) { Catalogue().NextRun = InCatalogue(model) ? model : touUnknown; }

// ---- names and codes ---------------------------------------------------------------------

QString GetModelDesignationStr(int model)
{
    if (model == touUnknown) return QStringLiteral(" Model is not defined!");
    // GetModelNameStr compares against this exact text to recognise a model outside the catalogue,
    // so the two have to change together.
    if (!InCatalogue(model)) return QStringLiteral("Unknown Model");
    return QLatin1Char(' ') + QString::fromLatin1(kModels[model].Designation);
}

QString GetModelNameStr(int model, bool withCode)
{
    const QString designation = GetModelDesignationStr(model);
    if (designation == QLatin1String("Unknown Model")) ShowMessage(QStringLiteral("Add new Model in function GetModelNameStr"));
    QString name = QStringLiteral("Dravel") + designation;
    // Model A02 with its code gives "Dravel 1k02(410202)"; the blank after the first word comes
    // from the designation.
    if (withCode) name += QStringLiteral("(%1)").arg(ModelToModelFlashCode(model));
    return name;
}

int ModelToModelFlashCode(int model)
{
    if (model == touUnknown) return 0;
    if (!InCatalogue(model)) {
        ShowMessage(QStringLiteral("Add please the new Device's model in function ModelToModelFlashCode"));
        return 0;
    }
    return kModels[model].FlashCode;
}

TModelOfUnit ModelFlashCodeToModel(int code)
{
    // Zero is the code of touUnknown and passes without a message; another code that matches no
    // row brings up the warning below.
    if (code == 0) return touUnknown;
    // Starts at 1 because row 0 is touUnknown, handled above. The codes in the table are distinct,
    // so the first match is the only one.
    for (int m = 1; m <= kLastModel; ++m)
        if (kModels[m].FlashCode == code) return TModelOfUnit(m);
    ShowMessage(QStringLiteral("Please update the latest version of the Software."));
    return touUnknown;
}

QString GetModelBandwidthText(int model)
{
    // The empty text sends touUnknown, A09 and A14 here along with values outside the catalogue.
    if (!InCatalogue(model) || kModels[model].BandwidthText[0] == 0) return QStringLiteral("Unknown Model oscilloscope");
    // Relies on all A models preceding the B models in the enumeration. A02 gives "16 GHz
    // Extended-range sampling oscilloscope", the blank in between being part of the table text.
    const QString family = model <= tou_ModelA15 ? QStringLiteral("Extended-range sampling oscilloscope")
                                                 : QStringLiteral("Wide-bandwidth oscilloscope");
    return QString::fromLatin1(kModels[model].BandwidthText) + family;
}

QString GetModelSpecLine()
{
    const int m = Catalogue().Current;
    return InCatalogue(m) ? QString::fromLatin1(kModels[m].SpecLine) : QString();
}

// Ten models in a row, matching kSelectableModelCount; B11 and B12 lie outside. The index below is
// the distance from B01, so the range must stay contiguous.
bool IsSelectableModel(int model) { return model >= tou_ModelB01 && model <= tou_ModelB10; }

int GetSelectableModelIndex(int model)
{
    // B04 gives 3; a model that is not selectable gives the last index, 9.
    return IsSelectableModel(model) ? model - tou_ModelB01 : kSelectableModelCount - 1;
}

TModelOfUnit GetSelectableModelOrFirst(int model)
{
    return IsSelectableModel(model) ? TModelOfUnit(model) : tou_ModelB01;
}

// ---- bandwidth table and inputs --------------------------------------------------------------

void LoadModelBandwidthTable()
{
    TCatalogueState& s = Catalogue();
    // Indexes without a range check and relies on Current holding a catalogue model.
    const TModelInfo& info = kModels[s.Current];
    for (int c = 0; c < kChannelCount; ++c) {
        s.Rows[bwFull][size_t(c)] = info.Full[c] * GHz;
        s.Rows[bwMiddle][size_t(c)] = info.Middle[c] * GHz;
        s.Rows[bwNarrow][size_t(c)] = info.Narrow[c] * GHz;
    }
    s.InputMask = info.InputMask;
    s.ExtIndex = info.ExtIndex;
}

TBandwidthRow GetBandwidthRow(TBandwidth row) { return row <= bwNarrow ? Catalogue().Rows[row] : TBandwidthRow{}; }

double GetChannelBandwidthHz(TBandwidth row, int channel)
{
    // Zero for a bad row or channel reads the same as a bandwidth the channel lacks, so the mask
    // functions need no checks of their own.
    if (row > bwNarrow || channel < 0 || channel >= kChannelCount) return 0.0;
    return Catalogue().Rows[row][size_t(channel)];
}

uint8_t GetBandwidthRowChannelMask(TBandwidth row)
{
    uint8_t mask = 0;
    // The 1 Hz threshold only separates zero from a real entry, the smallest in the table being
    // 0.1 GHz. B04 has 0.45 GHz on channels 0 and 1 in the narrow row, which gives mask 3.
    for (int c = 0; c < kChannelCount; ++c)
        if (GetChannelBandwidthHz(row, c) > 1.0) mask |= uint8_t(1u << c);
    return mask;
}

uint8_t GetFullBandwidthChannelMask() { return GetBandwidthRowChannelMask(bwFull); }
uint8_t GetMiddleBandwidthChannelMask() { return GetBandwidthRowChannelMask(bwMiddle); }
bool HasMiddleBandwidth() { return GetMiddleBandwidthChannelMask() != 0; }
// Counts channels with a full bandwidth, not bits of InputMask: A09 has mask 12 there, yet
// bandwidths on all four channels, so this is true.
bool HasFourInputs() { return GetFullBandwidthChannelMask() == 15; }
bool HasTwoInputs() { return GetFullBandwidthChannelMask() == 3; }
// Anything but masks 15 and 3 counts as one channel, also before the table is loaded, so
// GetLastChannelIndex never falls below 0.
int GetChannelCount() { return HasFourInputs() ? 4 : HasTwoInputs() ? 2 : 1; }
int GetLastChannelIndex() { return GetChannelCount() - 1; }
// The range test comes first because it keeps the shift count valid. With mask 11, inputs 0, 1 and
// 3 are present and input 2 is not.
bool IsInputPresent(int index) { return index >= 0 && index <= 7 && (Catalogue().InputMask >> index) & 1u; }
uint8_t GetInputMask() { return Catalogue().InputMask; }
uint8_t GetExtTriggerInputIndex() { return Catalogue().ExtIndex; }
// Judged by channel 0 alone: with 16 GHz the limit is 16e9 / 1.5, about 10.67e9, so 10e9 is within
// and 11e9 beyond.
bool IsBitRateBeyondBandwidth(double bitRate) { return bitRate > GetChannelBandwidthHz(bwFull, 0) / 1.5; }

void ResetGssAndOffsetLimits()
{
    // Uses the loaded bandwidth rows, so LoadModelBandwidthTable must have run for the model. On
    // A09 channels 0 and 1 (25 GHz) get ±0.8, channels 2 and 3 (16 GHz) ±1.0.
    for (int c = 0; c < kChannelCount; ++c) {
        SetGssGeneratorValue(c, kGssGeneratorOff);
        // Inputs above 24 GHz take a smaller offset range.
        const double limit = GetChannelBandwidthHz(bwFull, c) > 24 * GHz ? 0.8 : 1.0;
        SetChannelOffsetLimitsHook(c, -limit, limit);
    }
}

// ---- model predicates --------------------------------------------------------------------------

bool IsOneChannelModel() { return IsModelIn({tou_ModelA01, tou_ModelA02, tou_ModelB01, tou_ModelB02}); }

bool IsTwoChannelModel()
{
    return IsModelIn({tou_ModelA03, tou_ModelA04, tou_ModelA05, tou_ModelA06, tou_ModelB03, tou_ModelB04});
}

// Decided by a list of models, not by the bandwidth table, so a new model has to be added by hand;
// the 6 GHz models A10 and B07 are included.
bool IsLowBandwidthModel()
{
    return IsModelIn({tou_ModelA01, tou_ModelA03, tou_ModelA04, tou_ModelA07, tou_ModelA10, tou_ModelB01, tou_ModelB03,
                      tou_ModelB05, tou_ModelB07, tou_ModelB12});
}

// A09, with 16 GHz on only two of its channels, is not in the list, so IsUpTo16GHzModel is false
// for it too.
bool Is16GHzModel()
{
    return IsModelIn({tou_ModelA02, tou_ModelA05, tou_ModelA06, tou_ModelA08, tou_ModelA11, tou_ModelB02, tou_ModelB04,
                      tou_ModelB06, tou_ModelB08});
}

bool IsUpTo16GHzModel() { return IsLowBandwidthModel() || Is16GHzModel(); }
bool Is25GHzModel() { return IsModelIn({tou_ModelA12, tou_ModelB09}); }
bool HasFourChannelsAndExtInput() { return HasFourInputs() && GetExtTriggerInputIndex() == 4; }
// Found by elimination, so touUnknown also qualifies once its row is loaded, its external index
// being 5.
bool IsFourChannelWithoutExtInput() { return !IsOneChannelModel() && !IsTwoChannelModel() && !HasFourChannelsAndExtInput(); }
// Also by elimination: touUnknown is in neither list and counts as capable.
bool IsLanCapableModel() { return !IsOneChannelModel() && !IsTwoChannelModel(); }
bool HasExtPrescaler() { return !IsOneChannelModel() && !IsLowBandwidthModel(); }
uint8_t GetExtOnlyTriggerMask() { return IsModelIn({tou_ModelA15, tou_ModelB11}) ? 15 : 0; }
bool HasTriggerDivider() { return true; }
int GetTrigDividerRatio() { return 4; }

int TrigFreqMeterDividerOfStyle(int style)
{
    switch (style) {
    case tasDivider: return GetTrigDividerRatio();
    case tasClockRecovery: return 8;
    case tasExtPrescaler: return 32;
    // Edge and internal clock end here, with no division. For comparison, a ratio of 4 turns a 10
    // GHz trigger into 2.5 GHz at the meter.
    default: return 1;
    }
}
bool IsHoldoffEventsSupported() { return true; }
bool IsPam4Supported() { return true; }

TStepGeneratorKind GetStepGeneratorKind()
{
    switch (Catalogue().Current) {
    case tou_ModelB04: return sgkTD;
    case tou_ModelB06: return sgkSRD;
    default: return sgkNone;
    }
}
bool HasStepGenerator() { return GetStepGeneratorKind() != sgkNone; }
bool IsTDGenBuild() { return GetStepGeneratorKind() == sgkTD; }
bool IsSRDGenBuild() { return GetStepGeneratorKind() == sgkSRD; }

// ---- firmware and option predicates ----------------------------------------------------------

bool HasVcxoDither() { return IsInstrumentConnected() && FirmwareAtLeast(4, 2, 1, 32); }
// Without an instrument the feature counts as supported, while HasVcxoDither above answers no in
// that case.
bool IsFastRandomSupported() { return !IsInstrumentConnected() || FirmwareAtLeast(4, 2, 2, 10); }
bool IsFastRandomHardOkSupported() { return !IsInstrumentConnected() || FirmwareAtLeast(4, 2, 5, 0); }
bool IsFastRandomEnabled() { return FastRandomFeatureMark() && IsFastRandomSupported(); }

bool IsFastRandomModeActive()
{
    // The pointer is tested before the call because the query may not have been installed yet.
    const bool suspended = Catalogue().SettersSuspended && Catalogue().SettersSuspended();
    return IsRandomSamplingHook() && IsFastRandomEnabled() && !suspended;
}

bool HasTimebaseDefectCheck() { return FirmwareAtLeast(4, 4, 6, 86); }

bool IsFreqMeterFullRate()
{
    // One of the three conditions is enough; the FPGA version matters only for a connected
    // instrument.
    return !IsInstrumentConnected() || VersionAtLeast(InstrumentFpgaVersion(), {1, 5, 0, 0}, 1) || IsOneChannelModel();
}

bool HasLowJitterTimebase()
{
    // When feature values exist, the bit must be set both in the instrument's word and in the
    // feature value; the install setting counts only when there are none.
    if (FWHasFeatureValue())
        return (GetInstrumentFeatureWord() & kFeatureLowJitter) && (GetFeatureValue() & kFeatureLowJitter);
    return InstallLowJitterSetting();
}

bool HasClockDataRecovery()
{
    if (IsOneChannelModel()) return false;
    // Must precede the feature test: with no instrument, every model except the one-channel ones
    // is taken to have clock recovery.
    if (!IsInstrumentConnected()) return true;
    if (FWHasFeatureValue()) return (GetInstrumentFeatureWord() & kFeatureCdr) && (GetFeatureValue() & kFeatureCdr);
    return InstallCdrSetting();
}

bool IsOtherBrandInstrument()
{
    const QString sig = InstrumentSignature();
    return IsInstrumentConnected() && (sig == QLatin1String("Orvane Falker") || sig == QLatin1String("Orvane Q470A"));
}

bool HasFrontPanelInterface()
{
    // The comparison depends on the enumeration order: it rules out touUnknown and A01 to A06,
    // while all B models pass it.
    return IsInstrumentConnected() && IsOtherBrandInstrument() && Catalogue().Current > tou_ModelA06 &&
           !HasFourChannelsAndExtInput();
}

void SetSettersSuspendedQuery(TBoolQuery query) { Catalogue().SettersSuspended = query; }

// ---- the model dialog ---------------------------------------------------------------------------

void ApplyChosenModelForNextRun(TModelOfUnit chosen)
{
    TCatalogueState& s = Catalogue();
    // Kept so that the swap below stays temporary. The chosen model is assigned without the range
    // check of SetCurrentModel, so it must be a catalogue model.
    const TModelOfUnit keep = s.Current;
    // The factory setup is recalled under the chosen model so that its limits
    // apply; the model itself takes effect only at the next start.
    s.Current = chosen;
    // Only the "Demo" interface has its identity rewritten; with another one the choice is just
    // remembered in NextRun.
    if (GetCurrentInterface() == QLatin1String("Demo")) WriteDemoUnitIdentityHook(ModelToModelFlashCode(chosen));
    s.NextRun = chosen;
    RecallFactorySetupHook();
    // Until here CurrentModel() and the predicates built on IsModelIn answer for the chosen model,
    // which is what the recall needs; restoring earlier would recall the setup under the old one.
    s.Current = keep;
}
