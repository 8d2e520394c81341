/*
 * Registers the pulse pattern generator's settings in the command tree and keeps the controls that
 * depend on one another in step. CreatePpgHandlers stores the handlers it gets back in one static
 * struct, and the actions and getters reach them through PpgHandlers(), which drops them once the
 * root tree's generation changes. A change of clock source, rate mode, pattern type or data length
 * runs an action that relabels, hides or disables other controls. RefreshPpgHandlers runs the same
 * four actions with the values as they stand, so it does something only after the registration.
 */
#include "acquisition/PulsePatternGen.h"

#include <QStringList>
#include <algorithm>

#include "waveforms/BitRateValues.h"
#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"

namespace {

// The handlers the generator's actions and readers use, kept as the
// registration returns them (all null while no tree holds them).
struct TPpgHandlers {
    // Generation of the root tree that the pointers below belong to; when it differs from the
    // current one they count as stale.
    int Generation = -1;
    TRadioSwApplHandler* ClkSource = nullptr;
    TLabelApplHandler* ClkFreq = nullptr;  // "NOGPIB:PPG:ClkFreq"
    TRadioSwApplHandler* DtRateMd = nullptr;
    TRadioSwApplHandler* StdBitRate = nullptr;
    TDoubleEditApplHandler* CustBitRate = nullptr;
    TRadioSwApplHandler* PattType = nullptr;
    TRadioSwApplHandler* PattSize = nullptr;
    TAppleHandler* ClearData = nullptr;
    TAppleHandler* SetData1 = nullptr;
    TRadioSwApplHandler* PattLength = nullptr;
    TCheckSwApplHandler* Data = nullptr;
};

// Handlers are reached only through this function, so pointers of a replaced tree are not used: on
// a generation mismatch the struct falls back to nulls. The reference is to the one static struct,
// so what is written through it stays.
TPpgHandlers& PpgHandlers()
{
    static TPpgHandlers h;
    if (h.Generation != RootTreeGeneration()) h = TPpgHandlers();
    return h;
}

// The label follows the clock source: 10 MHz for Intern (0), 5 MHz for any other value.
void ClockLabelAction(TAppleHandler*)
{
    if (auto* l = PpgHandlers().ClkFreq)
        l->ChangeValueFromProgram(FormatValueWithEngPrefix(ammBoth, 4, false, GetPpgClockSource() == 0 ? 1e7 : 5e6) +
                                  QStringLiteral("Hz"));
}

// Hides one of the two rate controls and shows the other, so the visible one is the one the mode
// uses.
void RateModeAction(TAppleHandler*)
{
    const bool custom = GetPpgRateMode() == 1;
    const TPpgHandlers& k = PpgHandlers();
    if (k.StdBitRate) k.StdBitRate->SetFullHide(custom);
    if (k.CustBitRate) k.CustBitRate->SetFullHide(!custom);
}

// A data pattern (1) has no use for the PRBS size, and a PRBS none for the data word's controls,
// so each type disables the other's. The casts give the list one element type.
void PatternTypeAction(TAppleHandler*)
{
    const bool data = GetPpgPatternType() == 1;
    const TPpgHandlers& k = PpgHandlers();
    if (k.PattSize) k.PattSize->SetDisabled(data);
    for (TAppleHandler* h : {k.ClearData, k.SetData1, static_cast<TAppleHandler*>(k.PattLength),
                             static_cast<TAppleHandler*>(k.Data)})
        if (h) h->SetDisabled(!data);
}

void SetData(uint64_t word)
{
    if (auto* d = PpgHandlers().Data) d->ChangeValueFromProgram(word);
}

void ClearDataAction(TAppleHandler*) { SetData(0); }
// Sets all 32 bits whatever the pattern length is.
void SetData1Action(TAppleHandler*) { SetData(0xFFFFFFFFull); }

// Disables the bit buttons beyond the chosen word length.
void DataLengthAction(TAppleHandler*)
{
    static const int kBits[6] = {2, 4, 8, 16, 24, 32};
    const int usable = kBits[std::clamp(GetPpgDataLength(), 0, 5)];
    // A set bit disables its button: index 2 means 8 usable bits and gives 0xFFFFFF00, index 5
    // means 32 and gives 0.
    const uint64_t disabled = usable >= 32 ? 0 : (0xFFFFFFFFull & ~((uint64_t(1) << usable) - 1));
    if (auto* d = PpgHandlers().Data) d->SetDisableBtns(disabled);
}

QString DataItems()
{
    QStringList items;
    for (int k = 0; k < 32; ++k) items << QStringLiteral("b%1").arg(k, 2, 10, QLatin1Char('0'));
    return items.join(QLatin1Char(','));
}

// Runs a handler's change action without a change of its value; a null handler or one without an
// action is skipped.
void RunAction(TAppleHandler* h)
{
    if (h && h->AfterChange()) h->AfterChange()(h);
}

} // namespace

int GetPpgClockSource() { return GetValueForProgram(PpgHandlers().ClkSource); }
int GetPpgRateMode() { return GetValueForProgram(PpgHandlers().DtRateMd); }
int GetPpgPatternType() { return GetValueForProgram(PpgHandlers().PattType); }
// Without a handler the answer is 5 (Len32), the same as the registered initial value.
int GetPpgDataLength()
{
    auto* h = PpgHandlers().PattLength;
    return h ? h->GetValueForProgram() : 5;
}

void CreatePpgHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    TPpgHandlers& k = PpgHandlers();
    k = TPpgHandlers();
    // The stamp has to come before the handlers are stored: with an old generation the next
    // PpgHandlers() call would wipe them.
    k.Generation = RootTreeGeneration();
    r->AddOnOffCommand(false, QStringLiteral("PPG:On"));
    r->AddNumericSetting({.Path = QStringLiteral("PPG:Amplitude"), .Initial = 0.5, .Unit = QStringLiteral("V"),
                          .Digits = 4, .Min = 0.1, .Mid = 0.5, .Max = 2, .CoarseMode = tasmValueAbs,
                          .CoarseStep = 0.05, .FineMode = tasmValueAbs, .FineStep = 0.005});
    r->AddOnOffCommand(false, QStringLiteral("PPG:Invert"));
    k.ClkSource = r->AddRadioSwCommand(0, QStringLiteral("PPG:ClkSource"), QStringLiteral("Intern,Extern"), &ClockLabelAction);
    k.ClkFreq = r->AddLabelApplHandler(QStringLiteral("Clock Freq"), QStringLiteral("?"), QStringLiteral("NOGPIB:PPG:ClkFreq"));
    k.DtRateMd = r->AddRadioSwCommand(0, QStringLiteral("PPG:DtRateMd"), QStringLiteral("Std,Custom"), &RateModeAction);
    k.StdBitRate = r->AddRadioSwCommand(0, QStringLiteral("PPG:StdBitRate"), TBitRateValues::GetCommaMnems());
    k.CustBitRate = r->AddNumericSetting({.Path = QStringLiteral("PPG:CustBitRate"), .Initial = 1e9, .Unit = QStringLiteral("b/s"),
                          .MegaMicro = ammBoth, .Digits = 10, .Min = 1e7, .Mid = 1e6, .Max = 6e9,
                          .CoarseMode = tasm3456810, .FineMode = tasmAccurasy, .FineStep = 0.005, .Atom = 1,
                          .Increment = itHorizontal, .MidOutsideLimits = true});
    k.PattType = r->AddRadioSwCommand(0, QStringLiteral("PPG:PattType"), QStringLiteral("PRBS,Data"), &PatternTypeAction);
    k.PattSize = r->AddRadioSwCommand(0, QStringLiteral("PPG:PattSize"), QStringLiteral("is2to7,is2to15,is2to31"));
    k.ClearData = r->AddSideMenuCommand(QStringLiteral("PPG:ClearData"), &ClearDataAction);
    k.SetData1 = r->AddSideMenuCommand(QStringLiteral("PPG:SetData1"), &SetData1Action);
    k.PattLength = r->AddRadioSwCommand(5, QStringLiteral("PPG:PattLength"), QStringLiteral("Len2,Len4,Len8,Len16,Len24,Len32"),
                         &DataLengthAction);
    k.Data = r->AddCheckSwCommand(0, QStringLiteral("PPG:Data"), DataItems());
    r->AddGridCommandsCommand(QStringLiteral("PPG:StoreStp"), QStringLiteral("S1,S2,S3,S4,S5"), nullptr);
    r->AddGridCommandsCommand(QStringLiteral("PPG:RecallStp"), QStringLiteral("S1,S2,S3,S4,S5"), nullptr);
}

// Only the handlers whose actions adjust other controls are run. ClearData and SetData1 are left
// out because their actions would overwrite the data word.
void RefreshPpgHandlers()
{
    const TPpgHandlers& k = PpgHandlers();
    for (TAppleHandler* h : {static_cast<TAppleHandler*>(k.ClkSource), static_cast<TAppleHandler*>(k.DtRateMd),
                             static_cast<TAppleHandler*>(k.PattType), static_cast<TAppleHandler*>(k.PattLength)})
        RunAction(h);
}
