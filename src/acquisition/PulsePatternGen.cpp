#include "acquisition/PulsePatternGen.h"

#include <QStringList>
#include <algorithm>

#include "waveforms/BitRateValues.h"
#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"

namespace {

TRadioSwApplHandler* RadioAt(const char* path) { return HandlerAt<TRadioSwApplHandler>(QLatin1String(path)); }

void ClockLabelAction(TAppleHandler*)
{
    if (auto* l = HandlerAt<TLabelApplHandler>(QStringLiteral("NOGPIB:PPG:ClkFreq")))
        l->ChangeValueFromProgram(FormatValueWithEngPrefix(ammBoth, 4, false, GetPpgClockSource() == 0 ? 1e7 : 5e6) +
                                  QStringLiteral("Hz"));
}

void RateModeAction(TAppleHandler*)
{
    const bool custom = GetPpgRateMode() == 1;
    if (auto* h = HandlerAt(QStringLiteral("PPG:StdBitRate"))) h->SetFullHide(custom);
    if (auto* h = HandlerAt(QStringLiteral("PPG:CustBitRate"))) h->SetFullHide(!custom);
}

void PatternTypeAction(TAppleHandler*)
{
    const bool data = GetPpgPatternType() == 1;
    if (auto* h = HandlerAt(QStringLiteral("PPG:PattSize"))) h->SetDisabled(data);
    for (const char* p : {"PPG:ClearData", "PPG:SetData1", "PPG:PattLength", "PPG:Data"})
        if (auto* h = HandlerAt(QLatin1String(p))) h->SetDisabled(!data);
}

void SetData(uint64_t word)
{
    if (auto* d = HandlerAt<TCheckSwApplHandler>(QStringLiteral("PPG:Data"))) d->ChangeValueFromProgram(word);
}

void ClearDataAction(TAppleHandler*) { SetData(0); }
void SetData1Action(TAppleHandler*) { SetData(0xFFFFFFFFull); }

void DataLengthAction(TAppleHandler*)
{
    static const int kBits[6] = {2, 4, 8, 16, 24, 32};
    const int usable = kBits[std::clamp(GetPpgDataLength(), 0, 5)];
    const uint64_t disabled = usable >= 32 ? 0 : (0xFFFFFFFFull & ~((uint64_t(1) << usable) - 1));
    if (auto* d = HandlerAt<TCheckSwApplHandler>(QStringLiteral("PPG:Data"))) d->SetDisableBtns(disabled);
}

QString DataItems()
{
    QStringList items;
    for (int k = 0; k < 32; ++k) items << QStringLiteral("b%1").arg(k, 2, 10, QLatin1Char('0'));
    return items.join(QLatin1Char(','));
}

void RunAction(const char* path)
{
    if (auto* h = FindHandlerAt(QLatin1String(path)))
        if (h->AfterChange()) h->AfterChange()(h);
}

} // namespace

int GetPpgClockSource() { return GetValueForProgram(RadioAt("PPG:ClkSource")); }
int GetPpgRateMode() { return GetValueForProgram(RadioAt("PPG:DtRateMd")); }
int GetPpgPatternType() { return GetValueForProgram(RadioAt("PPG:PattType")); }
int GetPpgDataLength()
{
    auto* h = RadioAt("PPG:PattLength");
    return h ? h->GetValueForProgram() : 5;
}

void CreatePpgHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    r->AddOnOffCommand(false, QStringLiteral("PPG:On"));
    r->AddNumericSetting({.Path = QStringLiteral("PPG:Amplitude"), .Initial = 0.5, .Unit = QStringLiteral("V"),
                          .Digits = 4, .Min = 0.1, .Mid = 0.5, .Max = 2, .CoarseMode = tasmValueAbs,
                          .CoarseStep = 0.05, .FineMode = tasmValueAbs, .FineStep = 0.005});
    r->AddOnOffCommand(false, QStringLiteral("PPG:Invert"));
    r->AddRadioSwCommand(0, QStringLiteral("PPG:ClkSource"), QStringLiteral("Intern,Extern"), &ClockLabelAction);
    r->AddLabelApplHandler(QStringLiteral("Clock Freq"), QStringLiteral("?"), QStringLiteral("NOGPIB:PPG:ClkFreq"));
    r->AddRadioSwCommand(0, QStringLiteral("PPG:DtRateMd"), QStringLiteral("Std,Custom"), &RateModeAction);
    r->AddRadioSwCommand(0, QStringLiteral("PPG:StdBitRate"), TBitRateValues::GetCommaMnems());
    r->AddNumericSetting({.Path = QStringLiteral("PPG:CustBitRate"), .Initial = 1e9, .Unit = QStringLiteral("b/s"),
                          .MegaMicro = ammBoth, .Digits = 10, .Min = 1e7, .Mid = 1e6, .Max = 6e9,
                          .CoarseMode = tasm3456810, .FineMode = tasmAccurasy, .FineStep = 0.005, .Atom = 1,
                          .Increment = itHorizontal, .MidOutsideLimits = true});
    r->AddRadioSwCommand(0, QStringLiteral("PPG:PattType"), QStringLiteral("PRBS,Data"), &PatternTypeAction);
    r->AddRadioSwCommand(0, QStringLiteral("PPG:PattSize"), QStringLiteral("is2to7,is2to15,is2to31"));
    r->AddSideMenuCommand(QStringLiteral("PPG:ClearData"), &ClearDataAction);
    r->AddSideMenuCommand(QStringLiteral("PPG:SetData1"), &SetData1Action);
    r->AddRadioSwCommand(5, QStringLiteral("PPG:PattLength"), QStringLiteral("Len2,Len4,Len8,Len16,Len24,Len32"),
                         &DataLengthAction);
    r->AddCheckSwCommand(0, QStringLiteral("PPG:Data"), DataItems());
    r->AddGridCommandsCommand(QStringLiteral("PPG:StoreStp"), QStringLiteral("S1,S2,S3,S4,S5"), nullptr);
    r->AddGridCommandsCommand(QStringLiteral("PPG:RecallStp"), QStringLiteral("S1,S2,S3,S4,S5"), nullptr);
}

void RefreshPpgHandlers()
{
    for (const char* p : {"PPG:ClkSource", "PPG:DtRateMd", "PPG:PattType", "PPG:PattLength"}) RunAction(p);
}
