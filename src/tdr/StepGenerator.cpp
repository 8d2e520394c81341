/*
 * Reacts to changes of the step generator's settings: it keeps dependent controls consistent, then
 * sends the matching command. The per-output memory in gOut carries what an action must know from
 * before: the previous switch state, the accepted limit, the last amplitude and the head's
 * polarity. TdrOutputOnBefore has to run ahead of TdrOutputOnChanged, which compares against its
 * record to route channels and ask for confirmation. Changes made here to other handlers go
 * through ChangeValueFromProgram, and mirroring between paired outputs is guarded so that it ends.
 * ApplyStepGeneratorSettings replays the actions to bring the generator in line with the settings.
 */
#include "tdr/StepGenerator.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "common/IniFileDot.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "framework/Dlg555.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "tdr/TdrSettings.h"
#include "waveforms/SetupFiles.h"
#include "framework/TreeLookup.h"

namespace {

// The lowest amplitude limit. It is also the amplitude an output falls back to, and the
// amplitude's maximum is not set below it.
constexpr double kLimitMin = 2.5;

// What is remembered for one output between actions; gOut is indexed by output, 0 or 1.
struct TOutputState {
    bool PrevOn = false;
    double AcceptedLimit = -1;  // unset: the first evaluation applies
    double LastAmpl = 2.5;
    // Written when a working head is detected; a missing or bad head leaves the earlier value.
    bool HeadNegative = false;
    std::unique_ptr<QTimer> LimitQuestion;  // the delayed warning of a raised limit
};

TOutputState gOut[2];

const char* const kOn = "Shadow:TDR:Stimul:Out%d:";
const char* const kSrd = "Shadow:TDR:Stimul:Srd:Out%d:";
const char* const kSrdPlain = "TDR:Stimul:Srd:Out%d:";
const char* const kTd = "TDR:Stimul:Td:Out%d:";

// Finds the handler of output o at the path made from format and suffix. The result can be null,
// so callers test it or pass it to a function that does.
template <class T>
T* Out(int o, const char* format, const char* suffix)
{
    return HandlerAt<T>(TdrOutputPath(o, format, suffix));
}
TOnOffAppleHandler* OnSwitch(int o) { return Out<TOnOffAppleHandler>(o, kOn, "On"); }
TDoubleEditApplHandler* Ampl(int o) { return Out<TDoubleEditApplHandler>(o, kSrd, "Ampl"); }
TDoubleEditApplHandler* Limit(int o) { return Out<TDoubleEditApplHandler>(o, kSrd, "Limit"); }
TRadioSwApplHandler* Perform(int o) { return Out<TRadioSwApplHandler>(o, kSrdPlain, "Perform"); }
TRadioSwApplHandler* CurrentMode(int o) { return Out<TRadioSwApplHandler>(o, kTd, "CurrentMode"); }
TDoubleEditApplHandler* Sensitive(int o) { return Out<TDoubleEditApplHandler>(o, kTd, "Sensitive"); }
TLabelApplHandler* HeadLabel(int o) { return Out<TLabelApplHandler>(o, kTd, "Head"); }

void SetDisabled(TAppleHandler* h, bool disabled)
{
    if (h) h->SetDisabled(disabled);
}

// With pairing on, amplitude, limit and step form are kept equal on both outputs.
bool Paired() { return TdrItem("TDR:Stimul:G1VsG2") == 1; }

// True for a change made at the controls or over GPIB. Mirroring to the paired output depends on
// it, so a value written by the program is not mirrored back.
bool ByOperator(const TAppleHandler* h)
{
    const TWhoChangedVariable w = h->GetWhoChangedVariableWithoutAssert();
    return w == wcvFromSwitcherA || w == wcvFromGPIBA;
}

QString GeneratorWord()
{
    if (IsTDGenBuild()) return QStringLiteral("TDGEN");
    if (IsSRDGenBuild()) return QStringLiteral("SRDGEN");
    return QStringLiteral("UNKNOWN");
}

// A question confirmed a second time.
bool AskTwice(const QString& caption, const QString& text, const QString& okText, const QString& cancelText)
{
    return AskTwiceConfirmation(caption, text, okText, cancelText, QString());
}

// ---- senders -----------------------------------------------------------------------------

void SendEnable(int o)
{
    if (!HasStepGenerator()) return;
    SendCommandOnOff(GeneratorWord() + FormatTdrOutputSuffix(o) + QStringLiteral("Enable"), IsTdrOutputOn(o));
}

void SendSensitive(int o)
{
    if (!HasStepGenerator()) return;
    const double v = GetValueForProgram(Sensitive(o));
    const QString word = (IsTDGenBuild() ? QStringLiteral("TDGEN") : QStringLiteral("UNKNOWN")) + FormatTdrOutputSuffix(o);
    SendCommandFloat(word + QStringLiteral("Sensitive"), false, v);
    // The sign of the sensitivity doubles as the polarity, and 0 counts as positive.
    SendCommand(word + QStringLiteral("Polarity ") + (v < 0 ? QStringLiteral("Neg") : QStringLiteral("Pos")));
}

void SendAmpl(int o)
{
    if (!IsSRDGenBuild()) return;
    SendCommandFloat(QStringLiteral("SRDGEN") + FormatTdrOutputSuffix(o) + QStringLiteral("Amplitud"), false,
                     GetValueForProgram(Ampl(o)));
}

void SendPerform(int o)
{
    if (!IsSRDGenBuild()) return;
    SendCommand(QStringLiteral("SRDGEN") + FormatTdrOutputSuffix(o) + QStringLiteral("Perform ") +
                (GetValueForProgram(Perform(o)) == 0 ? QStringLiteral("Flat") : QStringLiteral("Fast")));
}

void SendWidth()
{
    if (HasStepGenerator()) SendCommandFloat(GeneratorWord() + QStringLiteral(":Width"), false, TdrValue("TDR:Stimul:Width"));
}

void SendDeskew()
{
    if (IsTDGenBuild() || IsSRDGenBuild())
        SendCommandFloat(GeneratorWord() + QStringLiteral(":DESKEW"), false, TdrValue("TDR:Stimul:Deskew"));
}

void SendPreTrig()
{
    if (IsSRDGenBuild()) SendCommandFloat(QStringLiteral("SRDGEN:Delay"), false, TdrValue("TDR:Stimul:PreTrig"));
}

// ---- enabling and routing ------------------------------------------------------------------

void ApplyOutputEnabling(int o)
{
    const bool on = IsTdrOutputOn(o);
    const bool both = IsTdrOutputOn(0) && IsTdrOutputOn(1);
    const bool none = !IsTdrOutputOn(0) && !IsTdrOutputOn(1);
    const double limit = gOut[o].AcceptedLimit;
    // A limit within 0.1 of 2.5 locks the amplitude: 2.55 locks it, 3 does not. The unset limit of
    // -1 does not lock it either.
    SetDisabled(Ampl(o), !on || std::fabs(limit - kLimitMin) <= 0.1);
    SetDisabled(Limit(o), !on);
    SetDisabled(CurrentMode(o), !on);
    SetDisabled(HandlerAt(TdrOutputPath(o, kTd, "Autocal")), !on);
    SetDisabled(Perform(o), !on);
    // Pairing and deskew relate the two outputs to each other, so they need both switched on.
    SetDisabled(HandlerAt(QStringLiteral("TDR:Stimul:G1VsG2")), !both);
    SetDisabled(HandlerAt(QStringLiteral("TDR:Stimul:Deskew")), !both);
    SetDisabled(HandlerAt(QStringLiteral("TDR:Stimul:PreTrig")), none || (IsSRDGenBuild() && IsTdrModeOn()));
    // The sensitivity can be edited in current mode 1; mode 0 keeps it at the detected value.
    SetDisabled(Sensitive(o), !(on && GetValueForProgram(CurrentMode(o)) == 1));
}

// Gives channels to output k after it was switched; a destination item equals the output index or
// tdstOff. From both channels off in TDR mode, switching on output 0 sends both to output 0, and
// switching on output 1 then moves Ch2 to output 1.
void RouteChannels(int k, bool switchedOn)
{
    const int other = 1 - k;
    const int d1 = TdrChannelItem(0, "Destination");
    const int d2 = TdrChannelItem(1, "Destination");
    if (switchedOn) {
        if (d1 != tdstOff) SetTdrChannelItem(1, "Destination", k);
        else SetTdrChannelItem(0, "Destination", k);
        if (IsTdrModeOn())
            for (int c = 0; c < kTdrChannels; ++c)
                if (TdrChannelItem(c, "Destination") == tdstOff) SetTdrChannelItem(c, "Destination", k);
        return;
    }
    // Ch1 loses its output: it moves to the other one if that is on and Ch2 does not use it yet,
    // else it goes off.
    if (d1 == k) {
        SetTdrChannelItem(0, "Destination", IsTdrOutputOn(other) && d2 != other ? other : tdstOff);
    } else if (d1 == other) {
        // Ch1 already uses the other output, so Ch2 is the one to release.
        SetTdrChannelItem(1, "Destination", tdstOff);
    } else {
        SetTdrChannelItem(1, "Destination", IsTdrOutputOn(other) ? other : tdstOff);
    }
}

// ---- limit ---------------------------------------------------------------------------------

void ApplyLimit(int o, double x)
{
    // Stored first, because ApplyOutputEnabling reads the accepted limit to lock or free the
    // amplitude.
    gOut[o].AcceptedLimit = x;
    ApplyOutputEnabling(o);
    if (auto* a = Ampl(o)) {
        // The new maximum is set before the amplitude is cut to it. With x = 3 an amplitude of 4
        // becomes 3, and one of 2.7 stays.
        a->ChangeConditions(TChangedConditions{.Max = std::max(x, kLimitMin)});
        a->ChangeValueFromProgram(std::min(a->GetValueForProgram(), x));
    }
    // The test for a different value ends the exchange: once both limits hold x, neither output
    // writes to the other again.
    if (Paired())
        if (auto* other = Limit(1 - o); other && other->GetValueForProgram() != x) other->ChangeValueFromProgram(x);
}

void LimitQuestionAnswered(int o)
{
    const bool confirmed = AskTwice(QStringLiteral("Warning!"), GetS(QStringLiteral("SRD_IncreaseLimit")),
                                    QStringLiteral("Set"), QStringLiteral("Cancel"));
    // The limit is read after the answer, so a confirmation accepts the value the control holds
    // then. A refusal puts back the last accepted one.
    auto* l = Limit(o);
    if (!l) return;
    if (confirmed) ApplyLimit(o, l->GetValueForProgram());
    else l->ChangeValueFromProgram(gOut[o].AcceptedLimit);
}

// Each further raise restarts the one-second wait, so a run of steps leads to one question. From
// an accepted 3, steps to 3.5 and 4 in quick succession ask once, about 4; a refusal returns to 3.
void AskLimitLater(int o)
{
    TOutputState& s = gOut[o];
    if (!s.LimitQuestion) {
        s.LimitQuestion = std::make_unique<QTimer>();
        s.LimitQuestion->setInterval(1000);
        s.LimitQuestion->setSingleShot(true);
        QObject::connect(s.LimitQuestion.get(), &QTimer::timeout, [o] { LimitQuestionAnswered(o); });
    }
    s.LimitQuestion->stop();
    s.LimitQuestion->start();
}

} // namespace

// The plain and the shadow path of an output contain the same segment, so both handlers give the
// same index. The path is compared in upper case.
int TdrOutputOfHandler(const TAppleHandler* h)
{
    KASSERT(h, QStringLiteral("UNKNOWN Handler"));
    const QString path = UpperAscii(h->Command());
    if (path.contains(QLatin1String("OUT1:"))) return 0;
    if (path.contains(QLatin1String("OUT2:"))) return 1;
    KASSERT_FAIL(QStringLiteral("UNKNOWN Handler"));
}

bool IsTdrHeadNegative(int output) { return output >= 0 && output < 2 && gOut[output].HeadNegative; }
bool TdrLimitQuestionPending(int output)
{
    return output >= 0 && output < 2 && gOut[output].LimitQuestion && gOut[output].LimitQuestion->isActive();
}

void ResetStepGeneratorState()
{
    for (TOutputState& s : gOut) {
        // Dropping the timer discards a pending question unanswered. The fresh state has no
        // accepted limit, so the next limit is applied without asking.
        s.LimitQuestion.reset();
        s = TOutputState();
    }
}

// ---- after-change actions ----------------------------------------------------------------

void TdrOutputOnBefore(TAppleHandler* h)
{
    const int o = TdrOutputOfHandler(h);
    // Must be recorded while the switch still has its old state, since TdrOutputOnChanged tells a
    // real change from a repeat by it.
    gOut[o].PrevOn = IsTdrOutputOn(o);
}

void TdrRemoteOutputOnChanged(TAppleHandler* h)
{
    const int o = TdrOutputOfHandler(h);
    // The remote switch sets the real one, whose own action then does the work.
    if (auto* on = OnSwitch(o)) on->ChangeValueFromProgram(static_cast<TOnOffAppleHandler*>(h)->GetValueForProgram());
}

void TdrOutputOnChanged(TAppleHandler* h)
{
    const int k = TdrOutputOfHandler(h);
    auto* sw = static_cast<TOnOffAppleHandler*>(h);
    // The remote twin shows what the switch holds.
    if (auto* twin = HandlerAt<TOnOffAppleHandler>(TdrOutputPath(k, "TDR:Stimul:Out%d:", "On"))) {
        twin->SetInitValue(sw->GetValueForProgram());
        twin->UpdateAllSwitchers();
    }
    // The twin is brought in line on models without a generator too; the rest is for models that
    // have one.
    if (!HasStepGenerator()) return;
    bool on = sw->GetValueForProgram();
    if (IsTDGenBuild() && on) {
        DetectTdrHead(k);
        // DetectTdrHead switches the output off when the head is missing or bad. Routing and
        // enabling must then not go on with the stale "on".
        if (!sw->GetValueForProgram()) return;
    }
    const bool anyOn = IsTdrOutputOn(0) || IsTdrOutputOn(1);
    // The mask has a bit per item: 6 blocks items 1 and 2 while both outputs are off, and 0 frees
    // them again.
    if (auto* mode = HandlerAt<TRadioSwApplHandler>(QStringLiteral("TDR:Mode"))) mode->SetDisableBtns(anyOn ? 0 : 6);
    UpdateTdrDutItems();
    ApplyTdrDestinationEnabling();
    // A repeat without a change, as from ApplyStepGeneratorSettings, leaves the operator's routing
    // alone.
    if (on != gOut[k].PrevOn) RouteChannels(k, on);

    if (IsSRDGenBuild() && on && on != gOut[k].PrevOn) {
        if (!AskTwice(QStringLiteral("Warning!"), GetS(QStringLiteral("SRD_GeneratAtten")), QStringLiteral("Switch On"),
                      QStringLiteral("Cancel"))) {
            // A refusal returns before SendEnable below, so this call does not enable the output.
            sw->ChangeValueFromProgram(false);
            return;
        }
    } else if (auto* a = Ampl(k)) {
        // Outside a fresh switch-on of the settable kind the amplitude drops to its lowest value,
        // so an output that was switched off starts again from 2.5.
        a->ChangeValueFromProgram(kLimitMin);
    }
    // Both outputs are refreshed, since the state of one also decides about the controls they
    // share.
    ApplyOutputEnabling(k);
    ApplyOutputEnabling(1 - k);
    SendEnable(k);
}

void TdrAmplChanged(TAppleHandler* h)
{
    const int o = TdrOutputOfHandler(h);
    auto* a = static_cast<TDoubleEditApplHandler*>(h);
    if (Paired() && ByOperator(h))
        if (auto* other = Ampl(1 - o)) other->ChangeValueFromProgram(a->GetValueForProgram());
    SendAmpl(o);
    if (h->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA) {
        // A value still being worked out in the calculator is not remembered, so a cancel can
        // return to LastAmpl, the amplitude from before the calculator was opened.
        if (a->CalcChange() == cchFromCalc) return;
        if (a->CalcChange() == cchAfterCalcCancel) {
            a->ChangeValueFromProgram(gOut[o].LastAmpl);
            return;
        }
    }
    gOut[o].LastAmpl = a->GetValueForProgram();
}

void TdrLimitChanged(TAppleHandler* h)
{
    if (!IsSRDGenBuild()) return;
    const int o = TdrOutputOfHandler(h);
    auto* l = static_cast<TDoubleEditApplHandler*>(h);
    const double x = l->GetValueForProgram();
    TOutputState& s = gOut[o];
    // The question is for raises made at the controls. Remote and program changes, and the first
    // limit after a reset, are applied at once.
    if (h->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA && s.AcceptedLimit >= 0) {
        if (l->CalcChange() == cchFromCalc) return;
        if (l->CalcChange() == cchAfterCalcCancel) {
            l->ChangeValueFromProgram(s.AcceptedLimit);
            return;
        }
        // The margin of 0.001 absorbs rounding: from an accepted 3, a limit of 3.0005 is applied
        // directly while 3.5 waits for the question. Lower limits are applied directly too.
        if (x > s.AcceptedLimit + 0.001) {
            AskLimitLater(o);
            return;
        }
    }
    ApplyLimit(o, x);
}

void TdrPerformChanged(TAppleHandler* h)
{
    if (!IsSRDGenBuild()) return;
    const int o = TdrOutputOfHandler(h);
    // The output's stored setting is sent, and a change by the operator is then copied to the
    // paired output.
    SendPerform(o);
    if (Paired() && ByOperator(h))
        if (auto* other = Perform(1 - o)) other->ChangeValueFromProgram(GetValueForProgram(Perform(o)));
}

void TdrAutocalCommand(TAppleHandler* h)
{
    if (IsTDGenBuild()) DetectTdrHead(TdrOutputOfHandler(h));
}

void TdrCurrentModeChanged(TAppleHandler* h)
{
    const int o = TdrOutputOfHandler(h);
    if (GetValueForProgram(CurrentMode(o)) == 0)
        if (auto* s = Sensitive(o)) s->ChangeValueFromProgram(s->Mid());
    SetDisabled(Sensitive(o), !(IsTdrOutputOn(o) && GetValueForProgram(CurrentMode(o)) == 1));
}

void TdrSensitiveChanged(TAppleHandler* h) { SendSensitive(TdrOutputOfHandler(h)); }

void TdrPairingChanged(TAppleHandler*)
{
    if (!Paired()) return;
    // Pairing starts from the lower of the two values, so it raises neither output: limits of 3
    // and 5 both become 3. A pair with a missing handler is skipped.
    auto lower = [](TDoubleEditApplHandler* a, TDoubleEditApplHandler* b) {
        if (!a || !b) return;
        const double m = std::min(a->GetValueForProgram(), b->GetValueForProgram());
        a->ChangeValueFromProgram(m);
        b->ChangeValueFromProgram(m);
    };
    // Limits go before amplitudes because lowering a limit can itself cut an amplitude.
    lower(Limit(0), Limit(1));
    lower(Ampl(0), Ampl(1));
    if (Perform(0) && Perform(1)) {
        // The smaller item is 0 when either output is flat, so flat wins over fast.
        const int m = std::min(Perform(0)->GetValueForProgram(), Perform(1)->GetValueForProgram());
        Perform(0)->ChangeValueFromProgram(m);
        Perform(1)->ChangeValueFromProgram(m);
    }
}

void TdrWidthChanged(TAppleHandler*) { SendWidth(); }
void TdrPreTrigChanged(TAppleHandler*) { SendPreTrig(); }
void TdrDeskewChanged(TAppleHandler*) { SendDeskew(); }

// ---- heads -----------------------------------------------------------------------------------

void DetectTdrHead(int k)
{
    if (!IsTDGenBuild() || k < 0 || k > 1) return;
    if (TLabelApplHandler* label = HeadLabel(k)) label->SetDisabled(false);
    double v;
    if (IsInstrumentConnected()) {
        SendCommand(QStringLiteral("TdGen:DetectHeads? %1").arg(k + 1), true);
        const QString answer = ReadAnswerLine(false).trimmed();
        // The answer holds one number per output, separated by a blank. For "0.057 -0.055" output
        // 1 reads -0.055, and -0.055 * 0.985 = -0.054175 passes as a negative head. Text that is
        // no number, or a missing second part, counts as 0.
        const int blank = answer.indexOf(QLatin1Char(' '));
        const QString part = k == 0 ? answer.left(blank < 0 ? answer.size() : blank) : (blank < 0 ? QString() : answer.mid(blank + 1));
        bool ok = false;
        const double n = part.trimmed().toDouble(&ok);
        v = ok && std::isfinite(n) ? n * 0.985 : 0.0;
    } else {
        // Without an instrument, fixed values stand for a positive head on Out1 and a negative one
        // on Out2.
        v = k == 0 ? 0.05625 : -0.05438;
    }
    const double a = std::fabs(v);
    if (a > 0.01 && a < 0.2) {
        // Mode 0 comes first because its action sets the sensitivity to the Mid of that moment;
        // the new range and value below then replace it.
        if (auto* m = CurrentMode(k)) m->ChangeValueFromProgram(0);
        gOut[k].HeadNegative = v < 0;
        if (TLabelApplHandler* label = HeadLabel(k))
            label->ChangeValueFromProgram(v < 0 ? QStringLiteral("Negative TD Head") : QStringLiteral("Positive TD Head"));
        if (auto* s = Sensitive(k)) {
            // The range lies on one side of 0, so the operator cannot reverse the head's polarity:
            // -0.05438 gives -0.06 to 0 with itself as Mid.
            s->ChangeConditions(TChangedConditions{.Min = v < 0 ? -0.06 : 0.0, .Mid = v, .Max = v < 0 ? 0.0 : 0.06});
            s->ChangeValueFromProgram(v);
        }
        return;
    }
    // A reading of 0 means no head; another one outside 0.01 to 0.2, such as 0.005, means a faulty
    // head.
    const bool none = a < 1e-15;
    if (TLabelApplHandler* label = HeadLabel(k))
        label->ChangeValueFromProgram(none ? QStringLiteral("No TD Head") : QStringLiteral("Bad TD Head"));
    // No dialog interrupts the loading of a setup file, but the output is still switched off
    // below.
    if (!SetupFileLoading()) {
        const QString text = none ? DotFormat(QStringLiteral("TD Head is not connected to the Output %d\r\nof the oscilloscope!"), k + 1)
                                  : DotFormat(QStringLiteral("TD Head %d does not work properly!"), k + 1);
        ShowDlg555(QStringLiteral("TD Head Error"), text, QStringLiteral("N/U"), QStringLiteral("Ok"), QStringLiteral("N/U"));
    }
    if (auto* on = OnSwitch(k)) on->ChangeValueFromProgram(false);
}

void ApplyStepGeneratorSettings()
{
    for (int o = 0; o < 2; ++o) {
        // The switch comes first, as its action may reset the amplitude; the limit follows, and
        // the amplitude is sent last within its new range.
        if (auto* on = OnSwitch(o)) TdrOutputOnChanged(on);
        if (auto* l = Limit(o)) TdrLimitChanged(l);
        if (auto* a = Ampl(o)) TdrAmplChanged(a);
        if (IsSRDGenBuild()) SendPreTrig();
    }
    if (IsTDGenBuild()) {
        const bool demo = !IsInstrumentConnected();
        if (TLabelApplHandler* l = HeadLabel(0)) l->ChangeValueFromProgram(demo ? QStringLiteral("Positive Head") : QStringLiteral("No Head"));
        if (TLabelApplHandler* l = HeadLabel(1)) l->ChangeValueFromProgram(demo ? QStringLiteral("Negitive Head") : QStringLiteral("No Head"));
    }
    SendWidth();
    SendDeskew();
    if (IsSRDGenBuild())
        if (auto* d = HandlerAt<TDoubleEditApplHandler>(QStringLiteral("TDR:Stimul:Deskew"))) d->ChangeConditions(TChangedConditions{.Min = -1e-9, .Mid = 0, .Max = 1e-9});
}
