#include "measurements/LimitTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <map>

#include "acquisition/AcquisitionServices.h"
#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasCycle.h"
#include "measurements/MeasurementServices.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"
#include "waveforms/TreeLookup.h"
#include "waveforms/WaveformFiles.h"

namespace {

constexpr double kLowestSingle = -3.4028234663852886e38;
const char* const kDoubleNames[kLimDoubleCount] = {"UpLimit", "LowLimit", "CenterVal", "StdDev", "UserDef", "UserPerc"};
const char* const kRadioNames[kLimRadioCount] = {"Mode", "CenterMode", "Delta", "FailWhen", "NotFound"};
const char* const kExtensions[3] = {".wfm", ".txt", ".txty"};

struct TLimitState {
    std::map<QString, TLimitTestParameters> Params;  // by list key
    uint32_t TestedPasses = 0;
    uint32_t Failures = 0;
    int SaveCounter = 0;
    QString BaseName;
    QString Folder;
    bool UsedOnce = false;
};

TLimitState& L()
{
    static TLimitState s;
    return s;
}

// "Limit1:" .. "LimitC:": the slot number as one upper-case hexadecimal digit.
QString SlotPrefix(int slot) { return QStringLiteral("Limit") + QString::number(slot, 16).toUpper() + QLatin1Char(':'); }

template <class T>
T* H(const QString& path)
{
    return FindTreeHandlerOf<T>(path);
}
TAppleHandler* SlotHandler(int slot, const char* name) { return FindTreeHandler(SlotPrefix(slot) + QLatin1String(name)); }
int RadioValue(const QString& path) { return GetValueForProgram(H<TRadioSwApplHandler>(path)); }
int IntValue(const QString& path) { return GetValueForProgram(H<TIntEditApplHandler>(path)); }

QString LimitFolder()
{
    if (L().Folder.isEmpty()) {
        QString f = GetDataFolder(TDataFolder::LimitTestFiles);
        if (!f.isEmpty() && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
        L().Folder = f;
    }
    return L().Folder;
}

int FileFormat() { return std::clamp(RadioValue(QStringLiteral("Limit:FileFormat")), 0, 2); }

// Slot number 1..12 of a slot handler from the hexadecimal digit after "Limit".
int SlotOfHandler(const TAppleHandler* h)
{
    const QString path = UpperAscii(h ? h->Command() : QString());
    const qsizetype at = path.indexOf(QLatin1String("LIMIT"));
    if (at >= 0 && at + 5 < path.size()) {
        bool ok = false;
        const int slot = path.mid(at + 5, 1).toInt(&ok, 16);
        if (ok && slot >= 1 && slot <= kLimitSlots) return slot;
    }
    KASSERT_FAIL(QStringLiteral("UNKNOWN Handler"));
}

TParameterOfMeas* ParamOfSlot(int slot)
{
    const int index = slot - 1;
    return index >= 0 && index < MeasList().Count() ? MeasList().GetParams(index) : nullptr;
}

bool ShouldStore(const TAppleHandler* h)
{
    if (ForceChangeActions) return false;
    const TWhoChangedVariable who = h->GetWhoChangedVariableWithoutAssert();
    return who == wcvFromSwitcherA || who == wcvFromGPIBA || who == wcvFromSetupUndoA;
}

void SetSlotDisabled(int slot, const char* name, bool disabled)
{
    if (TAppleHandler* h = SlotHandler(slot, name)) h->SetDisabled(disabled);
}

void ApplySlotEnabling(int slot)
{
    TAppleHandler* activ = SlotHandler(slot, "Activ");
    const bool on = activ && !activ->Disabled() && GetValueForProgram(dynamic_cast<TOnOffAppleHandler*>(activ));
    for (const char* n : {"Mode", "FailWhen", "NotFound"}) SetSlotDisabled(slot, n, !on);
    const int mode = GetValueForProgram(dynamic_cast<TRadioSwApplHandler*>(SlotHandler(slot, "Mode")));
    SetSlotDisabled(slot, "CenterMode", mode != lmCenter);
    SetSlotDisabled(slot, "Delta", mode != lmCenter);
    SetSlotDisabled(slot, "UpLimit", mode != lmLimit);
    SetSlotDisabled(slot, "LowLimit", mode != lmLimit);
    const int centre = GetValueForProgram(dynamic_cast<TRadioSwApplHandler*>(SlotHandler(slot, "CenterMode")));
    SetSlotDisabled(slot, "CenterVal", centre != lcmUserDef);
    const int delta = GetValueForProgram(dynamic_cast<TRadioSwApplHandler*>(SlotHandler(slot, "Delta")));
    SetSlotDisabled(slot, "StdDev", delta != ldStdDev);
    SetSlotDisabled(slot, "UserDef", delta != ldUserDef);
    SetSlotDisabled(slot, "UserPerc", delta != ldUserPerc);
}

void ActivAfter(TAppleHandler* h)
{
    const int slot = SlotOfHandler(h);
    auto* activ = dynamic_cast<TOnOffAppleHandler*>(h);
    TParameterOfMeas* p = ParamOfSlot(slot);
    if (p && activ && ShouldStore(h)) {
        LimitParamsOf(p).FActive = activ->GetValueForProgram();
        p->LimitActive = LimitParamsOf(p).FActive;
    }
    ApplySlotEnabling(slot);
}

void RadioAfter(TAppleHandler* h)
{
    const int slot = SlotOfHandler(h);
    TParameterOfMeas* p = ParamOfSlot(slot);
    if (p && ShouldStore(h)) {
        const QString path = UpperAscii(h->Command());
        for (int i = 0; i < kLimRadioCount; ++i)
            if (path.endsWith(QLatin1Char(':') + UpperAscii(QLatin1String(kRadioNames[i]))))
                LimitParamsOf(p).Radio[i] = uint8_t(GetValueForProgram(dynamic_cast<TRadioSwApplHandler*>(h)));
    }
    ApplySlotEnabling(slot);
}

void DoubleAfter(TAppleHandler* h)
{
    const int slot = SlotOfHandler(h);
    auto* up = dynamic_cast<TDoubleEditApplHandler*>(SlotHandler(slot, "UpLimit"));
    auto* low = dynamic_cast<TDoubleEditApplHandler*>(SlotHandler(slot, "LowLimit"));
    // The bounds never cross: the other one moves just past the new one.
    if (up && low && low->GetValueForProgram() > up->GetValueForProgram()) {
        if (h == up) {
            const double u = up->GetValueForProgram();
            low->ChangeValueFromProgram(u - std::fabs(u) * 1e-10);
        } else if (h == low) {
            const double l = low->GetValueForProgram();
            up->ChangeValueFromProgram(l + std::fabs(l) * 1e-10);
        }
    }
    TParameterOfMeas* p = ParamOfSlot(slot);
    if (p && ShouldStore(h)) {
        TLimitTestParameters& lp = LimitParamsOf(p);
        for (int i = 0; i < kLimDoubleCount; ++i)
            if (auto* e = dynamic_cast<TDoubleEditApplHandler*>(SlotHandler(slot, kDoubleNames[i])))
                lp.Values[i] = e->GetValueForProgram();
    }
}

void TestOnAfter(TAppleHandler* h)
{
    if (GetValueForProgram(dynamic_cast<TOnOffAppleHandler*>(h))) {
        L().UsedOnce = true;
        for (auto& [key, lp] : L().Params) lp.Clear();
        L().TestedPasses = 0;
        L().Failures = 0;
    }
    if (TMeasResultSink* sink = MeasResultSink()) sink->Rebuild();
}

void RunUntilAfter(TAppleHandler*)
{
    const int mode = RadioValue(QStringLiteral("Limit:RunUntil"));
    if (auto* f = FindTreeHandler(QStringLiteral("Limit:Failures"))) f->SetDisabled(mode != lruFailur);
    if (auto* n = FindTreeHandler(QStringLiteral("Limit:NWfms"))) n->SetDisabled(mode != lruWfm);
}

void ActionAfter(TAppleHandler* h)
{
    auto* c = dynamic_cast<TCheckSwApplHandler*>(h);
    const bool save = c && (c->GetValueForProgram() & 2);
    if (save && L().BaseName.isEmpty()) L().BaseName = LimitFolder() + QStringLiteral("Noname");
    for (const char* n : {"Limit:FileFormat", "Limit:FileName"})
        if (auto* x = FindTreeHandler(QLatin1String(n))) x->SetDisabled(!save);
}

void WriteFailed(const QString& fileName)
{
    platform::Dialogs().MessageDlg(GetS(QStringLiteral("WriteFileError")) + fileName + QLatin1Char('"'),
                                   platform::TMsgDlgType::mtError, platform::mbOK);
}

void SaveSource(int source)
{
    if (L().BaseName.isEmpty()) L().BaseName = LimitFolder() + QStringLiteral("Noname");
    QString name = L().BaseName;
    if (L().SaveCounter > 0) name += QStringLiteral("-%1").arg(L().SaveCounter, 5, 10, QLatin1Char('0'));
    ++L().SaveCounter;
    const int format = FileFormat();
    QFile file(name + QLatin1String(kExtensions[format]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        WriteFailed(file.fileName());
        return;
    }
    TSignalObj& s = SignalObj(source);
    const bool ok = format == 0 ? StoreSignalIntoBinFile(s, file) : StoreSignalIntoTextFile(s, file, format == 2);
    if (!ok) WriteFailed(file.fileName());
}

QString UndefinedText() { return QStringLiteral("  ") + GetS(QStringLiteral("Undefined")); }

// The statistic answer of a parameter, by keyword.
QString StatisticAnswer(const TParameterOfMeas* p, const QString& keyword)
{
    const QString k = UpperAscii(keyword.trimmed());
    const TLimitTestParameters& lp = LimitParamsOf(p);
    const TStatH* st = p->FStatOfParam.get();
    const int64_t n = st ? st->n() : 0;
    auto value = [&](double v) {
        if (n <= 0 || v == kLowestSingle) return UndefinedText();
        return QString(FormatValueWithEngPrefix(ammBoth, 4, false, v) + p->FRazmernostj);
    };
    if (k.startsWith(QLatin1String("WFM"))) return QString::number(n);
    if (k.startsWith(QLatin1String("TESTWFM"))) return QString::number(lp.FCheckedWfms);
    if (k.startsWith(QLatin1String("FAIL"))) return QString::number(lp.FFailedWfms);
    if (k.startsWith(QLatin1String("MIN"))) return value(n > 0 ? st->Min() : 0);
    if (k.startsWith(QLatin1String("MAX"))) return value(n > 0 ? st->Max() : 0);
    if (k.startsWith(QLatin1String("MEAN"))) return value(n > 0 ? st->M() : 0);
    if (k.startsWith(QLatin1String("STDDEV"))) return n < 2 ? UndefinedText() : value(st->D());
    return QStringLiteral("BAD STATISTIC PARAMETER");
}

void RegisterSlot(TRootTreeSpider* r, int slot)
{
    const QString P = SlotPrefix(slot);
    r->AddOnOffCommand(false, P + QStringLiteral("Activ"), &ActivAfter);
    r->AddRadioSwCommand(lmCenter, P + QStringLiteral("Mode"), QStringLiteral("Center,Limit"), &RadioAfter);
    r->AddDoubleEditHandler(P + QStringLiteral(" Upper Lim"), kLowestSingle, P + QStringLiteral("UpLimit"), itVertical,
                            0, QString(), ammBoth, 5, kLowestSingle, 0, 1e32, tasmValueAbs, 1, tasmValueAbs, 0.1, 0, 0,
                            &DoubleAfter);
    r->AddDoubleEditHandler(P + QStringLiteral(" Lower Lim"), kLowestSingle, P + QStringLiteral("LowLimit"),
                            itVertical, 0, QString(), ammBoth, 5, kLowestSingle, 0, 1e32, tasmValueAbs, 1,
                            tasmValueAbs, 0.1, 0, 0, &DoubleAfter);
    r->AddRadioSwCommand(lcmCurrMean, P + QStringLiteral("CenterMode"), QStringLiteral("CurrMean,UserDef"), &RadioAfter);
    r->AddDoubleNewEditSwCommand(0, P + QStringLiteral("CenterVal"), itVertical, 0, QString(), ammBoth, 5, -1e32, 0,
                                 1e32, tasmValueAbs, 1, tasmValueAbs, 0.1, 0, 0, &DoubleAfter);
    r->AddRadioSwCommand(ldStdDev, P + QStringLiteral("Delta"), QStringLiteral("StdDev,UserDef,UserPerc"), &RadioAfter);
    r->AddDoubleNewEditSwCommand(3, P + QStringLiteral("StdDev"), itVertical, 0, QStringLiteral("StdDev"), ammNone, 3,
                                 0.1, 3, 100, tasmValueAbs, 0.5, tasmValueAbs, 0.05, 0.01, 0, &DoubleAfter);
    r->AddDoubleNewEditSwCommand(0, P + QStringLiteral("UserDef"), itVertical, 0, QString(), ammBoth, 5, -1e32, 0,
                                 1e32, tasmValueAbs, 1, tasmValueAbs, 0.1, 0, 0, &DoubleAfter);
    r->AddDoubleNewEditSwCommand(20, P + QStringLiteral("UserPerc"), itVertical, 0, QStringLiteral("%"), ammNone, 3,
                                 0.01, 20, 1000, tasmValueAbs, 0.5, tasmValueAbs, 0.01, 0.005, 0, &DoubleAfter);
    r->AddRadioSwCommand(lfwOutside, P + QStringLiteral("FailWhen"), QStringLiteral("Outside,Inside,Always"), &RadioAfter);
    r->AddRadioSwCommand(lnfIgnore, P + QStringLiteral("NotFound"), QStringLiteral("Ignore,Fail,Pass"), &RadioAfter);
    r->AddGpibStringHandler(P + QStringLiteral("Res"), &LimitResFunction, slot)->SetUndoDisabled(true);
}

void SlotSwitchProc(int index, bool enabled)
{
    if (TAppleHandler* h = SlotHandler(index + 1, "Activ")) {
        h->SetDisabled(!enabled);
        ApplySlotEnabling(index + 1);
    }
}

bool LimitsWanted()
{
    if (!IsLimitTestOn()) return false;
    for (int i = 0; i < MeasList().Count() && i < kLimitSlots; ++i)
        if (IsLimitSlotActive(i + 1)) return true;
    return false;
}

} // namespace

TLimitTestParameters::TLimitTestParameters()
{
    Values[ldpUpLim] = kLowestSingle;
    Values[ldpLoLim] = kLowestSingle;
    Values[ldpCentrVal] = 0;
    Values[ldpDDev] = 3;
    Values[ldpDUserDef] = 0;
    Values[ldpDUserPerc] = 20;
}

TLimitTestParameters& LimitParamsOf(const TParameterOfMeas* p)
{
    return L().Params[p ? p->FName : QString()];
}

bool IsLimitTestOn()
{
    const auto* h = H<TOnOffAppleHandler>(QStringLiteral("Limit:TestOn"));
    return h && h->GetValueForProgram();
}

bool IsLimitSlotActive(int slot)
{
    const auto* h = dynamic_cast<TOnOffAppleHandler*>(SlotHandler(slot, "Activ"));
    return h && !h->Disabled() && h->GetValueForProgram();
}

uint32_t LimitTestedPasses() { return L().TestedPasses; }
uint32_t LimitFailures() { return L().Failures; }
QString LimitFileBaseName() { return L().BaseName; }

void ComputeLimitBounds(int index, double& low, double& high)
{
    const TParameterOfMeas* p = MeasList().GetParams(index);
    const TLimitTestParameters& lp = LimitParamsOf(p);
    if (lp.Radio[lrpLimMd] == lmLimit) {
        low = lp.Values[ldpLoLim];
        high = lp.Values[ldpUpLim];
        return;
    }
    const TStatH* st = p->FStatOfParam.get();
    const bool haveStat = st && st->n() > 0;
    const double c = (lp.Radio[lrpCentrMd] == lcmUserDef || !haveStat) ? lp.Values[ldpCentrVal] : st->M();
    double d;
    switch (lp.Radio[lrpDeltaMd]) {
    case ldUserDef: d = lp.Values[ldpDUserDef]; break;
    case ldUserPerc: d = lp.Values[ldpDUserPerc] * std::fabs(c) / 100; break;
    default: d = lp.Values[ldpDDev] * (st && st->n() > 1 ? st->D() : 0); break;
    }
    low = c - d;
    high = c + d;
}

void RunLimitTest()
{
    TLimitState& s = L();
    ++s.TestedPasses;
    const int cond = RadioValue(QStringLiteral("Limit:If"));
    bool trigger = cond == liAllPass || cond == liAllFail;
    bool saveSet[kMeasSourceCount] = {};
    const int count = std::min(MeasList().Count(), kLimitSlots);
    for (int i = 0; i < count; ++i) {
        if (!IsLimitSlotActive(i + 1)) continue;
        TParameterOfMeas* p = MeasList().GetParams(i);
        TLimitTestParameters& lp = LimitParamsOf(p);
        ++lp.FCheckedWfms;
        double low, high;
        ComputeLimitBounds(i, low, high);
        const double v = p->FResultat;
        enum { stFail, stPass, stIgnored } status;
        if (lp.Radio[lrpFailWhen] == lfwAlways) {
            status = stFail;
        } else if (v == kLowestSingle || std::isnan(v)) {
            status = lp.Radio[lrpNotFound] == lnfFail ? stFail : lp.Radio[lrpNotFound] == lnfPass ? stPass : stIgnored;
        } else {
            const bool inside = low <= v && v <= high;
            status = (lp.Radio[lrpFailWhen] == lfwOutside ? !inside : inside) ? stFail : stPass;
        }
        const int src = p->FIstoch;
        if (status == stFail) {
            ++lp.FFailedWfms;
            ++s.Failures;
            if ((cond == liAnyFail || cond == liAllFail) && src >= 0 && src < kMeasSourceCount) saveSet[src] = true;
            if (cond == liAllPass) trigger = false;
            if (cond == liAnyFail) trigger = true;
        } else if (status == stPass) {
            if (cond == liAllFail) trigger = false;
            if (cond == liAnyPass) trigger = true;
            if ((cond == liAllPass || cond == liAnyPass) && src >= 0 && src < kMeasSourceCount) saveSet[src] = true;
        }
    }
    if (trigger) {
        const auto* action = H<TCheckSwApplHandler>(QStringLiteral("Limit:Action"));
        const uint64_t a = action ? action->GetValueForProgram() : 0;
        if (a & 1) DefaultBeep();
        if (a & 4) RunControlStop();
        if (a & 2)
            for (int src = 0; src < kMeasSourceCount; ++src)
                if (saveSet[src]) SaveSource(src);
    }
    const int until = RadioValue(QStringLiteral("Limit:RunUntil"));
    if ((until == lruWfm && int64_t(s.TestedPasses) >= IntValue(QStringLiteral("Limit:NWfms"))) ||
        (until == lruFailur && int64_t(s.Failures) >= IntValue(QStringLiteral("Limit:Failures")))) {
        RunControlStop();
        if (auto* on = H<TOnOffAppleHandler>(QStringLiteral("Limit:TestOn"))) on->ChangeValueFromProgram(false);
    }
}

QString LimitResFunction(TAppleHandler*, const QString& ins, bool Querry, int Tag)
{
    if (!Querry) return QString();
    const QString header = IsHeaderWanted(false) ? QStringLiteral(":") + ins.trimmed() + QLatin1Char(' ') : QString();
    TParameterOfMeas* p = ParamOfSlot(Tag);
    if (!p || !IsLimitSlotActive(Tag) || !IsLimitTestOn()) return header + QStringLiteral("LIMIT TEST FOR PARAMETER IS PASSIVE");
    return header + StatisticAnswer(p, ins);
}

QString LimitFileNameFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    TLimitState& s = L();
    const QString ext = QLatin1String(kExtensions[FileFormat()]);
    const QString arg = ins.trimmed();
    if (!arg.isEmpty()) {
        s.SaveCounter = 0;
        QString n = QDir::fromNativeSeparators(arg);
        n.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The format's extension is the one the saves add.
        if (n.endsWith(ext, Qt::CaseInsensitive)) n.chop(ext.size());
        const qsizetype slash = n.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0) {
            s.Folder = n.left(slash + 1);
            s.BaseName = n;
        } else {
            s.BaseName = LimitFolder() + n;
        }
    } else if (s.BaseName.isEmpty()) {
        s.BaseName = LimitFolder() + QStringLiteral("Noname");
    }
    if (!Querry) return QString();
    return s.BaseName + ext;
}

void RegisterLimitHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    r->AddFlyListBoxHandler(QStringLiteral("Limit List of Parameters"), 0, QStringLiteral("Shadow:Lim:NPar"));
    // The slots come before the "Limit:" node: registration resolves a new
    // letter word through the words it begins with, so "LimitA".."LimitC"
    // would otherwise land on "Limit".
    for (int slot = 1; slot <= kLimitSlots; ++slot) RegisterSlot(r, slot);
    r->AddOnOffCommand(false, QStringLiteral("Limit:TestOn"), &TestOnAfter);
    r->AddDoubleNewEditSwCommand(55.55, QStringLiteral("SHADOW:Lim:AutoCenterVal"), itVertical, 0, QString(), ammBoth,
                                 5, -1e32, 0, 1e32, tasmValueAbs, 1, tasmValueAbs, 0.1, 0, 0)
        ->SetDisabled(true);
    r->AddSideMenuExecHandler(QStringLiteral("Set Initial Values"), QStringLiteral("SHADOW:Lim:SetInitVal"), nullptr)
        ->SetDisabled(true);
    r->AddRadioSwCommand(lruStopBtn, QStringLiteral("Limit:RunUntil"), QStringLiteral("StopBtn,Failur,Wfm"),
                         &RunUntilAfter);
    r->AddIntNewEditSwCommand(10, QStringLiteral("Limit:Failures"), 0, GetS(QStringLiteral("Lowfailures")), ammNone,
                              6, 1, 10, 10000, tasm12510, 0, tasmValueAbs, 1, 0);
    r->AddIntNewEditSwCommand(200, QStringLiteral("Limit:NWfms"), 0, GetS(QStringLiteral("wfm")), ammNone, 7, 1, 200,
                              1000000, tasm12510, 0, tasmValueAbs, 1, 0);
    r->AddCheckSwCommand(0, QStringLiteral("Limit:Action"), QStringLiteral("Beep,Save,Stop"), &ActionAfter);
    r->AddRadioSwCommand(liAnyFail, QStringLiteral("Limit:If"), QStringLiteral("AnyFail,AllPass,AllFail,AnyPass"));
    r->AddRadioSwCommand(0, QStringLiteral("Limit:FileFormat"), QStringLiteral("Binary,Verbose,YOnly"));
    r->AddGpibStringHandler(QStringLiteral("Limit:FileName"), &LimitFileNameFunction);
    RunUntilAfter(nullptr);
    ActionAfter(FindTreeHandler(QStringLiteral("Limit:Action")));
    SetMeasLimitSlotProc(&SlotSwitchProc);
    SetMeasLimitTest(&LimitsWanted, &RunLimitTest);
}

void RefreshLimitSlots()
{
    if (ForceChangeActions) return;
    for (int slot = 1; slot <= kLimitSlots; ++slot) {
        TParameterOfMeas* p = ParamOfSlot(slot);
        auto* activ = dynamic_cast<TOnOffAppleHandler*>(SlotHandler(slot, "Activ"));
        if (!p) {
            if (activ) activ->SetDisabled(true);
            continue;
        }
        const TLimitTestParameters& lp = LimitParamsOf(p);
        if (activ) {
            activ->ChangeValueFromProgram(lp.FActive);
            activ->SetDisabled(lp.FDisabled || !p->LimitSwitchEnabled());
        }
        for (int i = 0; i < kLimDoubleCount; ++i)
            if (auto* e = dynamic_cast<TDoubleEditApplHandler*>(SlotHandler(slot, kDoubleNames[i])))
                e->ChangeValueFromProgram(lp.Values[i]);
        for (int i = 0; i < kLimRadioCount; ++i)
            if (auto* e = dynamic_cast<TRadioSwApplHandler*>(SlotHandler(slot, kRadioNames[i])))
                e->ChangeValueFromProgram(lp.Radio[i]);
        ApplySlotEnabling(slot);
    }
}

void RefreshLimitHandlers()
{
    for (int slot = 1; slot <= kLimitSlots; ++slot) ApplySlotEnabling(slot);
}

void UpdateLimitEditConditions()
{
    for (int slot = 1; slot <= kLimitSlots; ++slot)
        for (const char* n : {"UpLimit", "LowLimit", "CenterVal", "UserDef"})
            if (auto* e = dynamic_cast<TDoubleEditApplHandler*>(SlotHandler(slot, n))) {
                e->SetMin(kLowestSingle);
                e->SetMax(1e32);
            }
}

void FinalizeLimitTest()
{
    L() = TLimitState();
    SetMeasLimitSlotProc(nullptr);
    SetMeasLimitTest(nullptr, nullptr);
}
