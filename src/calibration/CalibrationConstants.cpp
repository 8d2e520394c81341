#include "calibration/CalibrationConstants.h"
#include "framework/TreeLookup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/RunPreparation.h"
#include "acquisition/TimebaseCommands.h"
#include "calibration/AutocalADC.h"
#include "calibration/AutocalChannels.h"
#include "calibration/AutocalTB.h"
#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationServices.h"
#include "calibration/CalibrationState.h"
#include "calibration/FlashStorage.h"
#include "calibration/ServiceTests.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "instrument/demo/DemoCalibration.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"
#include "waveforms/ScreenElements.h"

namespace {

// ---- lookups -------------------------------------------------------------------------

template <class T>
T* Find(const QString& path)
{
    return dynamic_cast<T*>(CalHandler(path));
}

void Disable(const QString& path, bool disabled)
{
    if (TAppleHandler* h = CalHandler(path)) h->SetDisabled(disabled);
}

QString ChannelPrefix(int c) { return QStringLiteral("Ch%1:").arg(c + 1); }

const char* const kBands[3] = {"Full", "Middle", "Narrow"};

// Sends are suppressed while a send corrects its own handler.
bool gSendGuard = false;
// "SHADOW:AllChsBand" re-entry guard and the forced-change flag.
bool gAllChsBandBusy = false;
bool gAllChsBandForced = false;
// Saved display of the phasing mode.
struct TPhasingSaved {
    bool Valid = false;
    double Scale[4] = {}, PersistTime[4] = {};
    double Display[4] = {}, Persistence[4] = {}, Style[4] = {};
    double Dot3x3 = 0;
} gPhasing;

bool StartsWithNoCase(const QString& s, const QString& prefix) { return s.startsWith(prefix, Qt::CaseInsensitive); }

QString KeyOf(TAppleHandler* h)
{
    const QString p = h->Command();
    for (const QString* prefix : {&kFlashVertical, &kFlashTB, &kFlashCalibrat, &kFlashAll})
        if (StartsWithNoCase(p, *prefix)) return p.mid(prefix->size());
    return p;
}

TCalAdjModuleWithAll ModuleOf(TAppleHandler* h) { return GetFlashModuleOfPath(h->Command()); }

void Mark(TAppleHandler* h)
{
    const TCalAdjModuleWithAll m = ModuleOf(h);
    if (m != camAll) MarkModuleChanged(m);
}

bool DiffersMorePercent(double a, double b, double percent)
{
    return std::fabs(a - b) > percent / 100 * std::max(std::fabs(a), std::fabs(b));
}

// ---- sending --------------------------------------------------------------------------

void SendInt(TAppleHandler* h, const QString& path)
{
    auto* e = dynamic_cast<TIntEditApplHandler*>(h);
    if (!e || gSendGuard) return;
    const int v = e->GetValueForProgram();
    if (IsInstrumentConnected()) {
        const int a = QueryIntWithArg(path, v);
        // An answer that never came is no value the instrument stored.
        if (a != v && a != kFailedQueryValue) {
            gSendGuard = true;
            e->ChangeValueFromProgram(a);
            gSendGuard = false;
        }
    } else if (IsDemoCalibrationTarget()) {
        SetDemoCalibrationValue(path, v);
    }
}

void SendFloat(TAppleHandler* h, const QString& path)
{
    auto* e = dynamic_cast<TDoubleEditApplHandler*>(h);
    if (!e || gSendGuard) return;
    const double v = e->GetValueForProgram();
    if (IsInstrumentConnected()) {
        const double a = QueryFloatWithArg(path, false, v);
        if (DiffersMorePercent(a, v, 0.0001) && a != double(kFailedQueryValue)) {
            gSendGuard = true;
            e->ChangeValueFromProgram(a);
            gSendGuard = false;
        }
    } else if (IsDemoCalibrationTarget()) {
        SetDemoCalibrationValue(path, v);
    }
}

void SendOnOff(TAppleHandler* h, const QString& path)
{
    auto* e = dynamic_cast<TOnOffAppleHandler*>(h);
    if (!e || gSendGuard) return;
    const bool v = e->GetValueForProgram();
    if (IsInstrumentConnected()) {
        const bool lostBefore = IsConnectionLost();
        const bool a = QueryOnOffWithArg(path, v);
        if (a != v && (lostBefore || !IsConnectionLost())) {
            gSendGuard = true;
            e->ChangeValueFromProgram(a);
            gSendGuard = false;
        }
    } else if (IsDemoCalibrationTarget()) {
        SetDemoCalibrationValue(path, v ? 1 : 0);
    }
}

void Send(TAppleHandler* h, const QString& path)
{
    if (dynamic_cast<TIntEditApplHandler*>(h)) SendInt(h, path);
    else if (dynamic_cast<TDoubleEditApplHandler*>(h)) SendFloat(h, path);
    else SendOnOff(h, path);
}

// ---- value conversions of code handlers -------------------------------------------

QString Eng(double v, int digits, TAMegaMicro mm, const char* unit)
{
    return FormatValueWithEngPrefix(mm, static_cast<unsigned char>(digits), false, v) + QLatin1String(unit);
}

QString PercentOfMidCode(double v, TAppleHandler*) { return Eng((v - 32768) / 65536 * 100, 4, ammNone, "%"); }
void PercentToMidCode(double& v, TAppleHandler*) { v = v / 100 * 65536 + 32768; }
QString PercentOfFullCode(double v, TAppleHandler*) { return Eng(v / 65535 * 100, 5, ammBoth, "%"); }
void PercentToFullCode(double& v, TAppleHandler*) { v = v / 100 * 65535; }
QString AdcRefText(double v, TAppleHandler*) { return Eng((v - 32) * 0.3, 5, ammNone, "%"); }
void AdcRefValue(double& v, TAppleHandler*) { v = v / 0.3 + 32; }
QString ZeroVoltText(double v, TAppleHandler*) { return Eng(v / 65536 * -5, 4, ammBoth, "V"); }
void ZeroVoltValue(double& v, TAppleHandler*) { v = v / -5 * 65536; }
QString InterpOffsetText(double v, TAppleHandler*) { return Eng((v - 32768) / 65536 * 10, 4, ammBoth, "V"); }
void InterpOffsetValue(double& v, TAppleHandler*) { v = v / 10 * 65536 + 32768; }

// ---- change actions ---------------------------------------------------------------------

void MarkSend(TAppleHandler* h)
{
    Mark(h);
    Send(h, h->Command());
}

void OffsetZeroChanged(TAppleHandler* h)
{
    Mark(h);
    if (GetBandwidthRowChannelMask(TBandwidth(GetBandIndexOfHandler(h))) != 0) Send(h, h->Command());
}

void BranchChanged(TAppleHandler* h)
{
    MarkSend(h);
    InvalidateBranchInfo();
}

void FutureChanged(TAppleHandler* h)
{
    Mark(h);
    if (!IsHardwareVersion2()) Send(h, h->Command());
}

void UpdateInterpCache()
{
    int low = GetInterpLowLevel(), high = GetInterpHighLevel();
    if (auto* l = Find<TIntEditApplHandler>(kFlashTB + QStringLiteral("Interp:LowLvl"))) low = l->GetValueForProgram();
    if (auto* h = Find<TIntEditApplHandler>(kFlashTB + QStringLiteral("Interp:HighLvl"))) high = h->GetValueForProgram();
    SetInterpLevels(low, high);
    bool inversion = GetInterpInversion(), autoAdjust = GetInterpAutoAdjust();
    if (auto* i = Find<TOnOffAppleHandler>(kFlashTB + QStringLiteral("Interp:Inversion"))) inversion = i->GetValueForProgram();
    if (auto* a = Find<TOnOffAppleHandler>(kFlashTB + QStringLiteral("Interp:AutoAdjust"))) autoAdjust = a->GetValueForProgram();
    SetInterpSwitches(inversion, autoAdjust);
}

void RequestInterpWindowResend()
{
    if (GetFeatureValue() & kFeatureFastRandom) EtWindowResendPending = true;
}

void InterpLevelChanged(TAppleHandler* h)
{
    const bool low = KeyOf(h).endsWith(QLatin1String("LowLvl"), Qt::CaseInsensitive);
    UpdateInterpCache();
    if (h->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA || CalState().TBWindowOpen) {
        Mark(h);
        Send(h, h->Command());
        RefreshInterpAmplitudeLabels();
    }
    RequestInterpWindowResend();
    // At least 1600 codes between the limits: the other limit moves.
    auto* l = Find<TIntEditApplHandler>(kFlashTB + QStringLiteral("Interp:LowLvl"));
    auto* hi = Find<TIntEditApplHandler>(kFlashTB + QStringLiteral("Interp:HighLvl"));
    if (l && hi && hi->GetValueForProgram() - l->GetValueForProgram() < 1600) {
        if (low) hi->ChangeValueFromProgram(l->GetValueForProgram() + 1600);
        else l->ChangeValueFromProgram(hi->GetValueForProgram() - 1600);
    }
    UpdateInterpCache();
}

void InterpSwitchChanged(TAppleHandler* h)
{
    UpdateInterpCache();
    RequestInterpWindowResend();
    MarkSend(h);
}

void InterpDelayChanged(TAppleHandler* h)
{
    Mark(h);
    Send(h, kFlashTB + GetInterpDelayKey());
}

void DitherChanged(TAppleHandler* h)
{
    if (!HasVcxoDither()) return;
    MarkSend(h);
    SendVcxoAmplitude();
}

void UpdateZeroTimeCache()
{
    TCalibrationState& s = CalState();
    for (int c = 0; c < 4; ++c) {
        s.OldTime0[c] = GetTreeValue(kFlashTB + QStringLiteral("OldTime0:") + ChannelPrefix(c).chopped(1));
        s.TrigZero[c] = GetTreeValue(kFlashTB + QStringLiteral("ZeroTime:Trig%1").arg(c + 2));
    }
    s.CommonZero = GetTreeValue(kFlashTB + QStringLiteral("ZeroTime:Common"));
    s.DTimeMid = GetTreeValue(kFlashTB + QStringLiteral("dTimeMidBw"));
    s.DTimeNarr = GetTreeValue(kFlashTB + QStringLiteral("dTimeNarrBw"));
}

// Resends every channel's absolute zero time of the first hardware version;
// a channel the instrument took differently is read back and split again.
void ResendChannelZeroTimes(TAppleHandler* h)
{
    UpdateZeroTimeCache();
    if (IsHardwareVersion2()) return;
    MarkModuleChanged(camTB);
    if (!IsInstrumentConnected() || gSendGuard) return;
    const double common = GetCommonZeroTime();
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) {
        const double t = common + CalState().OldTime0[c];
        const QString path = kFlashTB + QStringLiteral("ZeroTime:") + ChannelPrefix(c).chopped(1);
        const double a = QueryFloatWithArg(path, false, t);
        if (std::fabs(a - t) > 5e-13) {
            gSendGuard = true;
            const double d = a - common;
            auto* old = Find<TDoubleEditApplHandler>(kFlashTB + QStringLiteral("OldTime0:") + ChannelPrefix(c).chopped(1));
            if (old) old->ChangeValueFromProgram(d);
            if (std::fabs(d) > 2.001e-10)
                platform::Dialogs().MessageDlg(DotFormat(QStringLiteral("Delta Zero Time in %s = %d ps при допуске ± 200 ps"),
                                                         ChannelPrefix(c).chopped(1), int(std::nearbyint(d * 1e12))),
                                               platform::TMsgDlgType::mtWarning, platform::mbOK);
            gSendGuard = false;
        }
    }
    UpdateZeroTimeCache();
    (void)h;
}

void CommonZeroChanged(TAppleHandler* h)
{
    if (!IsHardwareVersion2()) {
        ResendChannelZeroTimes(h);
        return;
    }
    UpdateZeroTimeCache();
    Mark(h);
    Send(h, kFlashTB + QStringLiteral("ComTime0"));
}

void Time0V2Changed(TAppleHandler* h)
{
    Mark(h);
    QString key = KeyOf(h);
    key.replace(QStringLiteral("Time0V2"), QStringLiteral("ZeroTime"), Qt::CaseInsensitive);
    Send(h, kFlashTB + key);
}

// The time offsets (the trigger inputs' zero times "ZeroTime:Trig2".."Trig5"
// and the band corrections) go to the instrument under their own names.
void TimeOffsetChanged(TAppleHandler* h)
{
    UpdateZeroTimeCache();
    MarkSend(h);
}

// ---- phasing ------------------------------------------------------------------------------

QString DisplSource(int c) { return QStringLiteral("Displ:Ch%1:").arg(c + 1); }

void PhasingBeforeChange(TAppleHandler* h)
{
    auto* p = dynamic_cast<TOnOffAppleHandler*>(h);
    if (!p || p->GetValueForProgram()) return;
    for (int c = 0; c < 4; ++c) {
        gPhasing.Scale[c] = GetTreeValue(ChannelPrefix(c) + QStringLiteral("Scale"), GetChannelScale(c));
        gPhasing.Display[c] = GetTreeValue(ChannelPrefix(c) + QStringLiteral("Display"));
        gPhasing.PersistTime[c] = GetTreeValue(DisplSource(c) + QStringLiteral("PersistTime"));
        gPhasing.Persistence[c] = GetTreeValue(DisplSource(c) + QStringLiteral("Persistence"));
        gPhasing.Style[c] = GetTreeValue(DisplSource(c) + QStringLiteral("Style"));
    }
    gPhasing.Dot3x3 = GetTreeValue(QStringLiteral("Displ:Dot3x3"));
    gPhasing.Valid = true;
}

bool PhasingOn() { return GetTreeValue(kFlashTB + QStringLiteral("Phasing")) != 0; }

void PhasingChanged(TAppleHandler*)
{
    if (!IsUnitStartPhase()) {
        const bool on = PhasingOn();
        for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) {
            if (on) {
                SetTreeValue(ChannelPrefix(c) + QStringLiteral("Scale"), 0.2);
                SetTreeValue(ChannelPrefix(c) + QStringLiteral("Display"), 1);
                SetTreeValue(DisplSource(c) + QStringLiteral("PersistTime"), 0.5);
                SetTreeValue(DisplSource(c) + QStringLiteral("Persistence"), 1);
                SetTreeValue(DisplSource(c) + QStringLiteral("Style"), 0);
            } else if (gPhasing.Valid) {
                SetTreeValue(ChannelPrefix(c) + QStringLiteral("Scale"), gPhasing.Scale[c]);
                SetTreeValue(ChannelPrefix(c) + QStringLiteral("Display"), gPhasing.Display[c]);
                SetTreeValue(DisplSource(c) + QStringLiteral("PersistTime"), gPhasing.PersistTime[c]);
                SetTreeValue(DisplSource(c) + QStringLiteral("Persistence"), gPhasing.Persistence[c]);
                SetTreeValue(DisplSource(c) + QStringLiteral("Style"), gPhasing.Style[c]);
            }
        }
        if (on) SetTreeValue(QStringLiteral("Displ:Dot3x3"), 0);
        else if (gPhasing.Valid) SetTreeValue(QStringLiteral("Displ:Dot3x3"), gPhasing.Dot3x3);
    }
    SendFlashTbPhasing(PhasingOn(), int(GetTreeValue(kFlashTB + QStringLiteral("PhasSource"))));
}

void PhasSourceChanged(TAppleHandler*)
{
    if (PhasingOn()) SendFlashTbPhasing(true, int(GetTreeValue(kFlashTB + QStringLiteral("PhasSource"))));
}

// ---- calibrator group ----------------------------------------------------------------------

void CalVoltageChanged(TAppleHandler* h)
{
    MarkSend(h);
    ApplyAdjCalVolt(GetTreeValue(QStringLiteral("SHADOW:AdjCalVolt")) != 0);
    if (CalibrationHost().RetargetAdjustmentPage) CalibrationHost().RetargetAdjustmentPage();
}

void InstallCdrChanged(TAppleHandler* h)
{
    SetInstallCdrSetting(GetTreeValue(h->Command()) != 0);
    if (FWHasFeatureValue()) return;
    MarkSend(h);
}

void InstLowJitChanged(TAppleHandler* h)
{
    SetInstallLowJitterSetting(GetTreeValue(h->Command()) != 0);
    if (!FWHasInstallLowJitter()) return;
    MarkSend(h);
}

void FeatureValueChanged(TAppleHandler* h)
{
    if (!FWHasFeatureValue()) return;
    Mark(h);
    const auto v = uint32_t(std::max(0.0, GetTreeValue(h->Command())));
    if (auto* show = Find<TLabelApplHandler>(QStringLiteral("SHADOW:FeatValShow")))
        show->ChangeValueFromProgram(QString::asprintf("0x%.4X", v));
    SetFeatureValue(v);
    SetFastRandomFeatureMark((v & kFeatureFastRandom) != 0);
    Send(h, h->Command());
}

// ---- shadow switches ----------------------------------------------------------------------

void AdjCalVoltChanged(TAppleHandler*) { ApplyAdjCalVolt(GetTreeValue(QStringLiteral("SHADOW:AdjCalVolt")) != 0); }

void AllChsBandChanged(TAppleHandler* h)
{
    if (gAllChsBandBusy) return;
    auto* r = dynamic_cast<TRadioSwApplHandler*>(h);
    if (!r) return;
    const int v = r->GetValueForProgram();
    const bool fromControl = h->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA;
    if ((fromControl || gAllChsBandForced) && v != 0) {
        gAllChsBandBusy = true;
        struct TEnd {
            ~TEnd() { gAllChsBandBusy = false; }
        } end;
        r->SetDisableBtns(r->DisableBtns() | ItemBit(0));
        for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) SetTreeValue(ChannelPrefix(c) + QStringLiteral("Band"), v - 1);
        r->ChangeValueFromProgram(v);
        SyncAllChannelsBand(true);
    }
    if (CalibrationHost().RetargetAdjustmentPage) CalibrationHost().RetargetAdjustmentPage();
}

void AdjustChannelChanged(TAppleHandler*)
{
    const int c = GetAdjustChannel();
    RefreshBranchInfo(c);
}

void ResetBranchesCommand(TAppleHandler*) { ResetBranchValues(); }

// A set does nothing; the query answers the temperature last read.
QString TemperatureCommand(TAppleHandler*, const QString&, bool Querry, int)
{
    return Querry ? DotFormat(QStringLiteral(" %.2f"), CalState().Temperature) : QString();
}

// ---- procedure commands ---------------------------------------------------------------------

int ReasonOfCause(TAppleHandler* h)
{
    switch (h->GetWhoChangedVariableWithoutAssert()) {
    case wcvFromProgramA:
    case wcvFromSetupUndoA: return 3;
    case wcvFromSwitcherA: return 2;
    case wcvFromGPIBA: return 4;
    default: return 0;
    }
}

void ChannelsAutocalCommand(TAppleHandler* h)
{
    const TWhoChangedVariable cause = h->GetWhoChangedVariableWithoutAssert();
    RunChannelsAutocalibration(uint8_t(ReasonOfCause(h)), cause == wcvFromSwitcherA, cause == wcvFromGPIBA);
}

void TBAutocalCommand(TAppleHandler* h)
{
    const bool adjustment = CalibrationHost().AdjustmentMenuChecked && CalibrationHost().AdjustmentMenuChecked();
    RunTBAutocalibration(uint8_t(ReasonOfCause(h)), !adjustment,
                         h->GetWhoChangedVariableWithoutAssert() == wcvFromGPIBA);
}

void AdcCalCommand(TAppleHandler* h)
{
    auto* m = dynamic_cast<TMainCommandAppleHandler*>(h);
    int a = m ? m->GetLastMenuItem() : -1;
    // A press of the button itself, or the command without an item, runs the
    // item chosen last (Full before any was chosen), as the button's caption says.
    if (a < 0 && m) a = m->GetRadioMenuChoicedItem();
    if (a < 0) a = 1;
    KASSERT(a >= 0 && a <= 3, QStringLiteral("Shadow:ADCCal: bad item"));
    if (a == 0) {
        RunADCGainsEverywhere();
        return;
    }
    const int c = GetAdjustChannel();
    RunADCAutocalibration(c, GetChannelBand(c), true, true, TAutocalADC_Mode2(a));
}

// ---- registration helpers ---------------------------------------------------------------------

TRootTreeSpider* TreeRoot() { return RootTreeSpider; }

uint64_t ChannelBits(int c) { return GetSourceColorBits(c, false, false); }

void RegisterVertical()
{
    TRootTreeSpider* r = TreeRoot();
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("FLASH:Calibr:AutocalResult"), .Name = QString(),
                                               .Initial = 0, .Digits = 3, .Min = -1, .Mid = 0, .Max = 10,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 1});
    r->AddRadioSwCommand(0, QStringLiteral("SHADOW:Calibr:Module"), QStringLiteral("Channels+ADC,TimeBase"));
    r->AddGpibStringHandler(QStringLiteral("Calibr:Temperature"), &TemperatureCommand);
    r->AddOnOffCommand(false, QStringLiteral("SHADOW:AdjCalVolt"), &AdjCalVoltChanged);
    r->AddRadioSwCommand(0, QStringLiteral("SHADOW:AllChsBand"), QStringLiteral("Differ,Fill,Middle,Narrow"),
                         &AllChsBandChanged);
    r->AddSideMenuCommand(kFlashVertical + QStringLiteral("Autocal:Start"), &ChannelsAutocalCommand);
    r->AddRadioSwCommand(0, QStringLiteral("SHADOW:Flash:Vertical:Channel"), QStringLiteral("Ch1,Ch2,Ch3,Ch4"),
                         &AdjustChannelChanged);
    r->AddRadioSwCommand(0, QStringLiteral("SHADOW:Flash:Vertical:BW"), QStringLiteral("Full,Middle,Narrow"));
    r->AddSideMenuCommand(QStringLiteral("SHADOW:Flash:Vertical:RstBranches"), &ResetBranchesCommand);
    r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashVertical + QStringLiteral("StrobWidth"), .Name = QString(),
                                               .Initial = 0, .Digits = 3, .Min = 1, .Mid = 256, .Max = 512,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 8, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &MarkSend, .InitialOutsideLimits = true});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashVertical + QStringLiteral("StrobDly"), .Name = QString(),
                                               .Initial = 0, .Digits = 3, .Min = 1, .Mid = 256, .Max = 512,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 8, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &MarkSend, .InitialOutsideLimits = true});
    for (int c = 0; c < 4; ++c) {
        const uint64_t bits = ChannelBits(c);
        for (int b = 0; b < 3; ++b) {
            const QString p = kFlashVertical + ChannelPrefix(c) + QLatin1String(kBands[b]) + QLatin1Char(':');
            r->AddNumericSetting<TIntEditApplHandler>({.Path = p + QStringLiteral("OffstZero"), .Name = QString(),
                                                       .Initial = 32768, .MegaMicro = ammBoth, .Digits = 5,
                                                       .Min = 26214, .Mid = 32768, .Max = 39322,
                                                       .CoarseMode = tasmValueAbs, .CoarseStep = 256,
                                                       .FineMode = tasmValueAbs, .FineStep = 16, .SourceBits = bits,
                                                       .AfterChange = &OffsetZeroChanged, .ToText = &PercentOfMidCode,
                                                       .AdjustTyped = &PercentToMidCode});
            r->AddNumericSetting({.Path = p + QStringLiteral("OffstGain"), .Name = QString(), .Initial = 100,
                                  .Unit = QStringLiteral("%"), .MegaMicro = ammBoth, .Digits = 5, .Min = 80, .Mid = 100,
                                  .Max = 125, .CoarseMode = tasmValueAbs, .CoarseStep = 0.2, .FineMode = tasmValueAbs,
                                  .FineStep = 0.01, .Atom = 0.001, .SourceBits = bits, .AfterChange = &MarkSend});
            r->AddNumericSetting<TIntEditApplHandler>({.Path = p + QStringLiteral("AdcGain"), .Name = QString(),
                                                       .Initial = 0, .Unit = QStringLiteral("dB"), .Digits = 3,
                                                       .Min = 0, .Mid = 0, .Max = 12, .CoarseMode = tasmValueAbs,
                                                       .CoarseStep = 1, .FineMode = tasmValueAbs, .FineStep = 1,
                                                       .SourceBits = bits, .AfterChange = &MarkSend});
            r->AddNumericSetting<TIntEditApplHandler>({.Path = p + QStringLiteral("AdcRef"), .Name = QString(),
                                                       .Initial = 32, .Digits = 3, .Min = 0, .Mid = 32, .Max = 63,
                                                       .CoarseMode = tasmValueAbs, .CoarseStep = 2,
                                                       .FineMode = tasmValueAbs, .FineStep = 1, .SourceBits = bits,
                                                       .AfterChange = &MarkSend, .ToText = &AdcRefText,
                                                       .AdjustTyped = &AdcRefValue});
            for (int k = 1; k <= 8; ++k) {
                const QString br = p + QStringLiteral("Brnch%1:").arg(k);
                r->AddNumericSetting<TIntEditApplHandler>({.Path = br + QStringLiteral("Gain"), .Name = QString(),
                                                           .Initial = 0, .Digits = 3, .Min = -64, .Mid = 0, .Max = 63,
                                                           .CoarseMode = tasmValueAbs, .CoarseStep = 4,
                                                           .FineMode = tasmValueAbs, .FineStep = 1, .SourceBits = bits,
                                                           .AfterChange = &BranchChanged});
                r->AddNumericSetting<TIntEditApplHandler>({.Path = br + QStringLiteral("Offset"), .Name = QString(),
                                                           .Initial = 0, .Digits = 3, .Min = -128, .Mid = 0, .Max = 127,
                                                           .CoarseMode = tasmValueAbs, .CoarseStep = 8,
                                                           .FineMode = tasmValueAbs, .FineStep = 1, .SourceBits = bits,
                                                           .AfterChange = &BranchChanged});
            }
        }
        if (c < 3) r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashVertical + ChannelPrefix(c) + QStringLiteral("Future"),
                                                              .Name = QString(), .Initial = 32760, .Digits = 3,
                                                              .Min = 0, .Mid = 32768, .Max = 65535,
                                                              .CoarseMode = tasmValueAbs, .CoarseStep = 512,
                                                              .FineMode = tasmValueAbs, .FineStep = 16,
                                                              .SourceBits = bits, .AfterChange = &FutureChanged});
    }
    for (int n = 0; n < 5; ++n) {
        const uint64_t bits = n < 4 ? ChannelBits(n) : 0;
        const QString p = kFlashVertical + QStringLiteral("Ch%1:TrigLevel:").arg(n + 1);
        r->AddNumericSetting<TIntEditApplHandler>({.Path = p + QStringLiteral("Zero"), .Name = QString(),
                                                   .Initial = 32768, .Digits = 6, .Min = 29568, .Mid = 32768,
                                                   .Max = 35968, .CoarseMode = tasmValueAbs, .CoarseStep = 256,
                                                   .FineMode = tasmValueAbs, .FineStep = 16, .SourceBits = bits,
                                                   .AfterChange = &MarkSend, .ToText = &PercentOfMidCode,
                                                   .AdjustTyped = &PercentToMidCode});
        r->AddNumericSetting({.Path = p + QStringLiteral("Gain"), .Name = QString(), .Initial = 100,
                              .Unit = QStringLiteral("%"), .MegaMicro = ammBoth, .Digits = 5, .Min = 80, .Mid = 100,
                              .Max = 125, .CoarseMode = tasmValueAbs, .CoarseStep = 0.2, .FineMode = tasmValueAbs,
                              .FineStep = 0.01, .Atom = 0.001, .SourceBits = bits, .AfterChange = &MarkSend});
    }
    r->AddMainMenuCommand(QStringLiteral("Shadow:ADCCal"),
                          QStringLiteral("GainsEverywhere,FullCalibr,GainCalibr,ZeroCalibr"), &AdcCalCommand);
}

void RegisterTimeBase()
{
    TRootTreeSpider* r = TreeRoot();
    r->AddSideMenuCommand(kFlashTB + QStringLiteral("Calibr:Autocal"), &TBAutocalCommand);
    r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QStringLiteral("Interp:LowLvl"), .Name = QString(),
                                               .Initial = 10000, .Digits = 6, .Min = 0, .Mid = 20000, .Max = 63935,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 500, .FineMode = tasmValueAbs,
                                               .FineStep = 50, .AfterChange = &InterpLevelChanged});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QStringLiteral("Interp:HighLvl"), .Name = QString(),
                                               .Initial = 50000, .Digits = 6, .Min = 1600, .Mid = 45000, .Max = 65535,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 500, .FineMode = tasmValueAbs,
                                               .FineStep = 50, .AfterChange = &InterpLevelChanged});
    r->AddLabelApplHandler(QStringLiteral("Interp. Ampl 100%."), QStringLiteral("?"),
                           kFlashTB + QStringLiteral("Interp:Amplit100"));
    r->AddLabelApplHandler(QStringLiteral("Interp. Last Ampl."), QStringLiteral("?"),
                           kFlashTB + QStringLiteral("Interp:LastAmplit"));
    r->AddOnOffCommand(true, kFlashTB + QStringLiteral("Interp:Inversion"), &InterpSwitchChanged);
    r->AddOnOffCommand(true, kFlashTB + QStringLiteral("Interp:AutoAdjust"), &InterpSwitchChanged);
    auto* zv = r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QStringLiteral("Interp:ZeroVolt"),
                                                          .Name = QString(), .Initial = 32768, .MegaMicro = ammBoth,
                                                          .Digits = 4, .Min = 0, .Mid = 32768, .Max = 65535,
                                                          .CoarseMode = tasmValueAbs, .CoarseStep = 1024,
                                                          .FineMode = tasmValueAbs, .FineStep = 64,
                                                          .AfterChange = &MarkSend, .ToText = &ZeroVoltText,
                                                          .AdjustTyped = &ZeroVoltValue});
    zv->SetReverse(true);
    r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QStringLiteral("Interp:Offset"), .Name = QString(),
                                               .Initial = 32768, .MegaMicro = ammBoth, .Digits = 6, .Min = 0,
                                               .Mid = 32768, .Max = 65535, .CoarseMode = tasmValueAbs,
                                               .CoarseStep = 512, .FineMode = tasmValueAbs, .FineStep = 64,
                                               .AfterChange = &MarkSend, .ToText = &InterpOffsetText,
                                               .AdjustTyped = &InterpOffsetValue});
    // Five 16-bit codes around the middle one, in this order.
    const struct {
        const char* leaf;
        TApplChangeProc action;
    } codes[] = {{"TuneVCXO", &MarkSend}, {"DacPhasing", &MarkSend}, {"Interp:Delay", &InterpDelayChanged},
                 {"BFuture", &MarkSend}, {"CFuture", &MarkSend}};
    for (const auto& c : codes)
        r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QLatin1String(c.leaf), .Name = QString(),
                                                   .Initial = 32768, .Digits = 6, .Min = 0, .Mid = 32768, .Max = 65535,
                                                   .CoarseMode = tasmValueAbs, .CoarseStep = 256,
                                                   .FineMode = tasmValueAbs, .FineStep = 16, .AfterChange = c.action});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QStringLiteral("DitherVCXO"), .Name = QString(),
                                               .Initial = 512, .Digits = 6, .Min = 0, .Mid = 512, .Max = 16384,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 64, .FineMode = tasmValueAbs,
                                               .FineStep = 16, .AfterChange = &DitherChanged});
    r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("TuneFCount"), .Name = QString(), .Initial = 32768,
                          .Unit = QStringLiteral("ppm"), .Digits = 6, .Min = -50, .Mid = 0, .Max = 50,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 2, .FineMode = tasmValueAbs, .FineStep = 0.5,
                          .Atom = 0.1, .Increment = itHorizontal, .AfterChange = &MarkSend,
                          .InitialOutsideLimits = true});
    r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("ZeroTime:Common"), .Name = QString(), .Initial = 0,
                          .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 4, .Min = -1.8e-9, .Mid = 0,
                          .Max = 1.8e-9, .CoarseMode = tasmValueAbs, .CoarseStep = 5e-11, .FineMode = tasmValueAbs,
                          .FineStep = 1e-12, .Atom = 1e-12, .Increment = itHorizontal,
                          .AfterChange = &CommonZeroChanged});
    auto oldTime0 = [r](int c) {
        r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("OldTime0:") + ChannelPrefix(c).chopped(1),
                              .Name = QString(), .Initial = 0, .Unit = QStringLiteral("s"), .MegaMicro = ammBoth,
                              .Digits = 4, .Min = -2e-10, .Mid = 0, .Max = 2e-10, .CoarseMode = tasmValueAbs,
                              .CoarseStep = 5e-11, .FineMode = tasmValueAbs, .FineStep = 1e-12, .Atom = 1e-12,
                              .Increment = itHorizontal, .SourceBits = ChannelBits(c),
                              .AfterChange = &ResendChannelZeroTimes});
    };
    auto time0V2 = [r](int c) {
        r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QStringLiteral("Time0V2:") + ChannelPrefix(c).chopped(1),
                                                   .Name = QString(), .Initial = 32768, .Digits = 5, .Min = 0,
                                                   .Mid = 32768, .Max = 65535, .CoarseMode = tasmValueAbs,
                                                   .CoarseStep = 256, .FineMode = tasmValueAbs, .FineStep = 16,
                                                   .SourceBits = ChannelBits(c), .AfterChange = &Time0V2Changed});
    };
    auto trigZero = [r](int n) {
        r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("ZeroTime:Trig%1").arg(n), .Name = QString(),
                              .Initial = 0, .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 4,
                              .Min = -1e-9, .Mid = 0, .Max = 1e-9, .CoarseMode = tasmValueAbs, .CoarseStep = 5e-11,
                              .FineMode = tasmValueAbs, .FineStep = 1e-12, .Atom = 1e-12, .Increment = itHorizontal,
                              .AfterChange = &TimeOffsetChanged});
    };
    oldTime0(0);
    time0V2(0);
    oldTime0(1);
    time0V2(1);
    trigZero(2);
    oldTime0(2);
    time0V2(2);
    trigZero(3);
    oldTime0(3);
    time0V2(3);
    trigZero(4);
    trigZero(5);
    r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("PhasePoint"), .Name = QString(), .Initial = 0,
                          .Unit = QStringLiteral("ns"), .Digits = 4, .Min = -20, .Mid = 0, .Max = 20,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 0.05, .FineMode = tasmValueAbs, .FineStep = 0.001,
                          .Atom = 0.0001, .Increment = itHorizontal, .AfterChange = &MarkSend});
    r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("dTimeMidBw"), .Name = QString(), .Initial = 0,
                          .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 4, .Min = -2e-9, .Mid = 0,
                          .Max = 2e-9, .CoarseMode = tasmValueAbs, .CoarseStep = 5e-11, .FineMode = tasmValueAbs,
                          .FineStep = 1e-12, .Atom = 1e-12, .Increment = itHorizontal,
                          .AfterChange = &TimeOffsetChanged});
    r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("dTimeNarrBw"), .Name = QString(), .Initial = 0,
                          .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 4, .Min = -2e-9, .Mid = 0,
                          .Max = 2e-9, .CoarseMode = tasmValueAbs, .CoarseStep = 5e-11, .FineMode = tasmValueAbs,
                          .FineStep = 1e-12, .Atom = 1e-12, .Increment = itHorizontal,
                          .AfterChange = &TimeOffsetChanged});
    r->AddOnOffCommand(false, kFlashTB + QStringLiteral("Phasing"), &PhasingChanged, &PhasingBeforeChange);
    r->AddRadioSwCommand(0, kFlashTB + QStringLiteral("PhasSource"), QStringLiteral("Hoff,Trig"), &PhasSourceChanged);
}

void RegisterCalibrator()
{
    TRootTreeSpider* r = TreeRoot();
    r->AddNumericSetting({.Path = kFlashCalibrat + QStringLiteral("CalVoltage"), .Name = QString(), .Initial = 0.15,
                          .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 3, .Min = 0.05, .Mid = 0.15,
                          .Max = 0.25, .CoarseMode = tasmValueAbs, .CoarseStep = 0.01, .FineMode = tasmValueAbs,
                          .FineStep = 0.002, .Atom = 0.001, .AfterChange = &CalVoltageChanged});
    for (int c = 0; c < 4; ++c)
        r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashCalibrat + ChannelPrefix(c) + QStringLiteral("ZeroCode"),
                                                   .Name = QString(), .Initial = 32768, .Digits = 6, .Min = 26214,
                                                   .Mid = 32768, .Max = 39322, .CoarseMode = tasmValueAbs,
                                                   .CoarseStep = 256, .FineMode = tasmValueAbs, .FineStep = 16,
                                                   .SourceBits = ChannelBits(c), .AfterChange = &MarkSend,
                                                   .ToText = &PercentOfMidCode, .AdjustTyped = &PercentToMidCode});
    for (int c = 0; c < 4; ++c)
        r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashCalibrat + ChannelPrefix(c) + QStringLiteral("VoltageCode"),
                                                   .Name = QString(), .Initial = 44444, .MegaMicro = ammBoth,
                                                   .Digits = 6, .Min = 30000, .Mid = 44444, .Max = 65535,
                                                   .CoarseMode = tasmValueAbs, .CoarseStep = 256,
                                                   .FineMode = tasmValueAbs, .FineStep = 16,
                                                   .SourceBits = ChannelBits(c), .AfterChange = &MarkSend,
                                                   .ToText = &PercentOfFullCode, .AdjustTyped = &PercentToFullCode});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashCalibrat + QStringLiteral("OutCalZero"), .Name = QString(),
                                               .Initial = 32768, .Digits = 5, .Min = 32256, .Mid = 32768, .Max = 33280,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 256, .FineMode = tasmValueAbs,
                                               .FineStep = 16, .AfterChange = &MarkSend});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashCalibrat + QStringLiteral("OutCal1V"), .Name = QString(),
                                               .Initial = 58976, .Digits = 5, .Min = 58000, .Mid = 58976, .Max = 61000,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 256, .FineMode = tasmValueAbs,
                                               .FineStep = 16, .AfterChange = &MarkSend});
    r->AddOnOffHandler(QStringLiteral("ooInstallCDR"), true, kFlashCalibrat + QStringLiteral("InstallCDR"),
                       &InstallCdrChanged);
    r->AddOnOffHandler(QStringLiteral("Install Low Jitter"), false, kFlashCalibrat + QStringLiteral("InstLowJit"),
                       &InstLowJitChanged);
    r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashCalibrat + QStringLiteral("FeaValue"),
                                               .Name = QStringLiteral("Features Value"), .Initial = 0, .Digits = 5,
                                               .Min = 0, .Mid = 0, .Max = 2147483647, .CoarseMode = tasmValueAbs,
                                               .CoarseStep = 1, .AfterChange = &FeatureValueChanged});
    r->AddLabelApplHandler(QStringLiteral("HW Feat Val Show"), QStringLiteral("?"), QStringLiteral("SHADOW:FeatValShow"));
}

} // namespace

// ---- TSmFlashChange -------------------------------------------------------------------------

bool TSmFlashChange::GetChangeFactory(TCalAdjModuleWithAll m) const
{
    if (m == camAll) return FChangeFactory[0] || FChangeFactory[1] || FChangeFactory[2];
    return FChangeFactory[m];
}

bool TSmFlashChange::GetChange(TCalAdjModuleWithAll m) const
{
    if (GetChangeFactory(m)) return true;
    if (m == camAll) return FChanges[0] || FChanges[1] || FChanges[2];
    return FChanges[m];
}

void TSmFlashChange::SetChange(TCalAdjModuleWithAll m, bool v)
{
    if (m == camAll) {
        for (int i = 0; i < 3; ++i) SetChange(TCalAdjModuleWithAll(i), v);
        return;
    }
    FChanges[m] = v;
    Disable(FlashPrefixOfModule(m) + QStringLiteral("CalWrite"), !v);
    Disable(kFlashAll + QStringLiteral("CalWrite"), !v && !GetChange(camAll));
}

void TSmFlashChange::SetChangeFactory(TCalAdjModuleWithAll m, bool v)
{
    if (m == camAll) {
        for (int i = 0; i < 3; ++i) SetChangeFactory(TCalAdjModuleWithAll(i), v);
        return;
    }
    FChangeFactory[m] = v;
    Disable(FlashPrefixOfModule(m) + QStringLiteral("AdjWrite"), !v);
    Disable(kFlashAll + QStringLiteral("AdjWrite"), !v && !GetChangeFactory(camAll));
}

void TSmFlashChange::ClearAllChanges()
{
    SetChange(camAll, false);
    SetChangeFactory(camAll, false);
}

TSmFlashChange& SmFlashChange()
{
    static TSmFlashChange s;
    return s;
}

TCalibrationState& CalState()
{
    static TCalibrationState s;
    return s;
}

// ---- modules ---------------------------------------------------------------------------------

TCalAdjModuleWithAll GetFlashModuleOfPath(const QString& path)
{
    const QString p = path.toUpper();
    if (p.contains(QLatin1String("FLASH:VERTICAL:"))) return camVertical;
    if (p.contains(QLatin1String("FLASH:TB:"))) return camTB;
    if (p.contains(QLatin1String("FLASH:CALIBRAT:"))) return camCalibrator;
    return camAll;
}

QString FlashPrefixOfModule(TCalAdjModuleWithAll m)
{
    switch (m) {
    case camVertical: return kFlashVertical;
    case camTB: return kFlashTB;
    case camCalibrator: return kFlashCalibrat;
    default: return kFlashAll;
    }
}

bool IsAdjustmentPageShown()
{
    return CalibrationHost().AdjustmentPageShown && CalibrationHost().AdjustmentPageShown();
}

void MarkModuleChanged(TCalAdjModuleWithAll m)
{
    if (IsAdjustmentPageShown()) SmFlashChange().SetChangeFactory(m, true);
    else SmFlashChange().SetChange(m, true);
}

void MarkTBCalibrationChanged() { MarkModuleChanged(camTB); }

// ---- predicates ------------------------------------------------------------------------------

bool IsHardwareVersion2() { return InstrumentDefinition().contains(QLatin1String("VER2")); }
QString GetInterpDelayKey() { return FWHasInterpDelay() ? QStringLiteral("Interp:Delay") : QStringLiteral("Future"); }

// ---- registration ------------------------------------------------------------------------------

void CreateCalibrationHandlers()
{
    if (!TreeRoot()) return;
    if (FindHandlerAt("FLASH:Calibr:AutocalResult")) return;
    RegisterVertical();
    RegisterTimeBase();
    RegisterCalibrator();
    for (const QString* prefix : {&kFlashVertical, &kFlashTB, &kFlashCalibrat, &kFlashAll})
        RegisterFlashCommands(*prefix);
    SmFlashChange().ClearAllChanges();
    UpdateInterpCache();
    UpdateZeroTimeCache();
}

void CreateAdjustExtraHandlers() {}
void InitAdjustExtraHandlers() {}

void InitCalibrationHandlers()
{
    if (!TreeRoot()) return;
    InitRampDacForInstrument();
    const int last = GetLastChannelIndex();
    if (auto* sel = Find<TRadioSwApplHandler>(QStringLiteral("SHADOW:Flash:Vertical:Channel")))
        sel->SetDisableBtns(last == 1 ? (ItemBit(2) | ItemBit(3)) : last == 2 ? ItemBit(3) : 0);
    const bool ver2 = IsHardwareVersion2();
    Disable(kFlashTB + QStringLiteral("BFuture"), !ver2);
    Disable(kFlashTB + QStringLiteral("CFuture"), !ver2);
    for (int c = 0; c < 4; ++c) {
        const bool absent = c > last;
        Disable(kFlashTB + QStringLiteral("OldTime0:") + ChannelPrefix(c).chopped(1), ver2 || absent);
        Disable(kFlashTB + QStringLiteral("Time0V2:") + ChannelPrefix(c).chopped(1), !ver2 || absent);
        if (c >= 1) Disable(kFlashTB + QStringLiteral("ZeroTime:Trig%1").arg(c + 1), absent);
    }
    Disable(kFlashTB + QStringLiteral("ZeroTime:Trig5"), GetExtTriggerInputIndex() != 4);
    Disable(kFlashTB + QStringLiteral("ZeroTime:Trig4"), !(GetExtTriggerInputIndex() == 3 || HasFourInputs()));
    PhasingChanged(nullptr);
    Disable(kFlashTB + QStringLiteral("DitherVCXO"), !HasVcxoDither());
    if (!FWHasInstallLowJitter()) {
        Disable(kFlashCalibrat + QStringLiteral("InstLowJit"), true);
        SetTreeValue(kFlashCalibrat + QStringLiteral("InstLowJit"), 0);
        SmFlashChange().SetChange(camCalibrator, false);
    }
    UpdateInterpCache();
    UpdateZeroTimeCache();
}

// ---- values ------------------------------------------------------------------------------------

double GetCommonZeroTime() { return CalState().CommonZero; }
double GetCalVoltage() { return GetTreeValue(kFlashCalibrat + QStringLiteral("CalVoltage"), 0.15); }
int GetAdjustChannel() { return int(GetTreeValue(QStringLiteral("SHADOW:Flash:Vertical:Channel"))); }

void SetAdjustChannel(int channel)
{
    if (auto* sel = Find<TRadioSwApplHandler>(QStringLiteral("SHADOW:Flash:Vertical:Channel")))
        sel->ChangeValueFromProgram(std::clamp(channel, 0, 3));
}

void SetAllChannelsBandForced(int value)
{
    gAllChsBandForced = true;
    struct TEnd {
        ~TEnd() { gAllChsBandForced = false; }
    } end;
    auto* r = Find<TRadioSwApplHandler>(QStringLiteral("SHADOW:AllChsBand"));
    if (!r) return;
    if (r->GetValueForProgram() == value) AllChsBandChanged(r);
    else r->ChangeValueFromProgram(value);
}

void ResetBranchValues()
{
    const int c = GetAdjustChannel();
    for (int b = 0; b < 3; ++b)
        for (int k = 1; k <= 8; ++k) {
            const QString p = kFlashVertical + ChannelPrefix(c) + QLatin1String(kBands[b]) + QStringLiteral(":Brnch%1:").arg(k);
            SetTreeValue(p + QStringLiteral("Gain"), 0);
            SetTreeValue(p + QStringLiteral("Offset"), 0);
        }
}

void ApplyAdjCalVolt(bool on)
{
    auto guarded = [](const char* prefix, auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            platform::Dialogs().MessageDlg(QLatin1String(prefix) + QString::fromUtf8(e.what()),
                                           platform::TMsgDlgType::mtError, platform::mbOK);
        }
    };
    const int last = GetLastChannelIndex();
    guarded("trch ", [&] {
        for (int c = 0; c <= last && c < 4; ++c)
            guarded("hnd_ChsCalVoltage ", [&] {
                SetTreeValue(QStringLiteral("SHADOW:") + ChannelPrefix(c) + QStringLiteral("CalVolt"), on ? GetCalVoltage() : 0.0);
            });
    });
    guarded("hnd_IP_calwfm ", [&] { SetTreeValue(QStringLiteral("InOut:Calibr:Wfm"), on ? 1 : 0); });
    guarded("hnd_IO_CalVoltage ", [&] { SetTreeValue(QStringLiteral("InOut:Calibr:Voltage"), on ? 1.0 : 0.0); });
    Disable(kFlashCalibrat + QStringLiteral("CalVoltage"), !on);
    for (int c = 0; c < 4; ++c) {
        const bool present = c <= last;
        Disable(kFlashCalibrat + ChannelPrefix(c) + QStringLiteral("ZeroCode"), !present || on);
        Disable(kFlashCalibrat + ChannelPrefix(c) + QStringLiteral("VoltageCode"), !present || !on);
    }
    Disable(kFlashCalibrat + QStringLiteral("OutCalZero"), on);
    Disable(kFlashCalibrat + QStringLiteral("OutCal1V"), !on);
}

void SwitchAdjCalVoltOff()
{
    auto* s = Find<TOnOffAppleHandler>(QStringLiteral("SHADOW:AdjCalVolt"));
    if (!s) return;
    if (s->GetValueForProgram()) s->ChangeValueFromProgram(false);
    else AdjCalVoltChanged(s);
}

void ShowInterpLastAmplitude(int amplitude)
{
    auto* l = Find<TLabelApplHandler>(kFlashTB + QStringLiteral("Interp:LastAmplit"));
    if (!l) return;
    const double full = std::max(1.0, double(GetInterpHighLevel() - GetInterpLowLevel()));
    const double percent = amplitude / full * 100;
    l->ChangeValueFromProgram(DotFormat(QStringLiteral("%d (%.2f%%)"), amplitude, percent));
    // Red (red in the low byte) beyond 4 % from the full amplitude.
    if (std::fabs(percent - 100) > 4) l->setBG_Color(0x0000FF);
    else l->setBG_Color(0);
}

void RefreshInterpAmplitudeLabels()
{
    const int d = GetInterpHighLevel() - GetInterpLowLevel();
    if (auto* l = Find<TLabelApplHandler>(kFlashTB + QStringLiteral("Interp:Amplit100")))
        l->ChangeValueFromProgram(QStringLiteral("%1 (%2)").arg(d).arg(d / 4));
    CalState().Amplitude100 = d;
    ShowInterpLastAmplitude(d);
}

void SetInterpLevelsFromCalibration(int low, int high)
{
    auto* l = Find<TIntEditApplHandler>(kFlashTB + QStringLiteral("Interp:LowLvl"));
    auto* h = Find<TIntEditApplHandler>(kFlashTB + QStringLiteral("Interp:HighLvl"));
    if (!l || !h) {
        SetInterpLevels(low, high);
        return;
    }
    // Set the one that keeps the gap first.
    if (low >= h->GetValueForProgram()) {
        h->ChangeValueFromProgram(high);
        l->ChangeValueFromProgram(low);
    } else {
        l->ChangeValueFromProgram(low);
        h->ChangeValueFromProgram(high);
    }
}

void WarnAdjustmentChangesLost()
{
    const bool access = CalibrationHost().AdjustmentAccessGranted && CalibrationHost().AdjustmentAccessGranted();
    if (!SmFlashChange().GetChangeFactory(camAll) || !access) return;
    platform::Dialogs().MessageDlg(QStringLiteral("Adjustmet changes will be lost!"),
                                   platform::TMsgDlgType::mtInformation, platform::mbYes);
    SmFlashChange().SetChangeFactory(camAll, false);
}

void SetAutocalResult(int value) { SetTreeValue(QStringLiteral("FLASH:Calibr:AutocalResult"), value); }
int GetAutocalResult() { return int(GetTreeValue(QStringLiteral("FLASH:Calibr:AutocalResult"))); }

// ---- settings by path --------------------------------------------------------------------------

TAppleHandler* CalHandler(const QString& path)
{
    // Optional: the readers and writers below say what a missing path gives.
    return FindHandlerAt(path);
}

double GetTreeValue(const QString& path, double def)
{
    TAppleHandler* h = CalHandler(path);
    if (auto* e = dynamic_cast<TEditApplHandler*>(h)) return e->GetValueD();
    if (auto* o = dynamic_cast<TOnOffAppleHandler*>(h)) return o->GetValueForProgram() ? 1 : 0;
    if (auto* r = dynamic_cast<TRadioSwApplHandler*>(h)) return r->GetValueForProgram();
    if (auto* c = dynamic_cast<TCheckSwApplHandler*>(h)) return double(c->GetValueForProgram());
    if (auto* s = dynamic_cast<TSourceApplHandler*>(h)) return s->GetValueForProgram();
    return def;
}

bool SetTreeValue(const QString& path, double value)
{
    TAppleHandler* h = CalHandler(path);
    if (auto* i = dynamic_cast<TIntEditApplHandler*>(h)) i->ChangeValueFromProgram(value);
    else if (auto* d = dynamic_cast<TDoubleEditApplHandler*>(h)) d->ChangeValueFromProgram(value);
    else if (auto* o = dynamic_cast<TOnOffAppleHandler*>(h)) o->ChangeValueFromProgram(value != 0);
    else if (auto* r = dynamic_cast<TRadioSwApplHandler*>(h)) r->ChangeValueFromProgram(int(value));
    else if (auto* c = dynamic_cast<TCheckSwApplHandler*>(h)) c->ChangeValueFromProgram(uint64_t(value));
    else if (auto* s = dynamic_cast<TSourceApplHandler*>(h)) s->ChangeValueFromProgram(int(value));
    else return false;
    return true;
}

bool SetTreeValueAsControl(const QString& path, double value)
{
    TAppleHandler* h = CalHandler(path);
    if (auto* r = dynamic_cast<TRadioSwApplHandler*>(h)) r->SwitchValueFromSwitcher(int(value));
    else if (auto* o = dynamic_cast<TOnOffAppleHandler*>(h)) o->SwitchValueFromSwitcher(value != 0);
    else if (auto* e = dynamic_cast<TEditApplHandler*>(h)) e->SetValueFromSwitcher(value);
    else return false;
    return true;
}
