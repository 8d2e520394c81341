// The simulator settings held by the command tree: reading them for the
// simulator, the after-change actions and the accessors other features use.
#include <QScopedValueRollback>
#include <cmath>

#include "waveforms/AcquisitionState.h"
#include "instrument/AcquisitionHooks.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/demo/DemoWordStream.h"
#include "instrument/demo/GssCommands.h"
#include "instrument/demo/GssSimulator.h"
#include "platform/Errors.h"
#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"

namespace {

// The one table of handler pointers, filled by RegisterGssCommands() through GssHandlers(). The
// command tree owns the handlers, so the pointers are valid only as long as the tree;
// UnregisterGssCommands() clears them when it is gone.
TGssHandlerTable gTable;
// True from InstallGssTreeSource() to UnregisterGssCommands(). While the registration runs, the
// table is partly filled and this is still false, so functions that test it do not touch missing
// handlers.
bool gRegistered = false;
// Raised on every install and every removal. It forms the upper part of SettingsMark(): after one
// install and 5 counted changes the mark is 2^44 + 6, and it cannot equal a mark of another
// install while the change count stays below 2^44.
uint64_t gInstalls = 0;

// Reads the settings from the handlers for the simulator.
class TGssTreeSource : public gss::TGssParameterSource {
public:
    // Copies the whole tree state into s. It expects a completely filled table, which holds
    // because this source is installed only after the last handler is created and is withdrawn
    // when the table is cleared.
    void ReadSettings(gss::TGssSettings& s) override
    {
        const TGssHandlerTable& t = gTable;
        for (int c = 0; c < 4; ++c) {
            const TGssChannelHandlers& h = t.Ch[c];
            s.Ch[c].Generator = GetValueForProgram(h.Generator);
            s.Ch[c].Output = GetValueForProgram(h.Output);
            // The two-item switches arrive as an index; item 1 is "Negativ" here and "Phase" in
            // the next line.
            s.Ch[c].Negative = GetValueForProgram(h.Polarity) == 1;
            s.Ch[c].CablePhaseMode = GetValueForProgram(h.CableMode) == 1;
            s.Ch[c].CablePhaseDeg = GetValueForProgram(h.CablePhase);
            s.Ch[c].CableLengthS = GetValueForProgram(h.CableLength);
        }
        for (int g = 0; g < 5; ++g) {
            const TGssGeneratorHandlers& h = t.Gen[g];
            gss::TGssGeneratorSettings& G = s.Gen[g];
            // Period, the relative pulse times, ParamMode and StdFreq are not read at all. They
            // act on the signal only through the frequency and the absolute times, which is why
            // the after-change actions must write every such change into those handlers.
            G.Frequency = GetValueForProgram(h.Frequency);
            G.PulseWidth = GetValueForProgram(h.PulseWidth);
            G.PulseRiseT = GetValueForProgram(h.PulseRiseT);
            G.PulseFallT = GetValueForProgram(h.PulseFallT);
            G.Jitter = GetValueForProgram(h.Jitter);
            G.Distorsion = GetValueForProgram(h.Distorsion);
            G.DeltaPhase = GetValueForProgram(h.DeltaPhase);
            for (int c = 0; c < 4; ++c) {
                G.Amplitude[c] = GetValueForProgram(h.Amplitude[c]);
                G.Offset[c] = GetValueForProgram(h.Offset[c]);
                G.Noise[c] = GetValueForProgram(h.Noise[c]);
            }
            G.LJ_Phase = GetValueForProgram(h.LJ_Phase);
            G.LJ_dPhase = GetValueForProgram(h.LJ_dPhase);
            G.TDROvershot = GetValueForProgram(h.TDROvershot);
            G.TDRSkol = GetValueForProgram(h.TDRSkol);
            G.TDRCircuit = GetValueForProgram(h.TDRCircuit);
            G.TDTCircuit = GetValueForProgram(h.TDTCircuit);
            G.PosOvershot = GetValueForProgram(h.PosOvershot);
            G.NegOvershot = GetValueForProgram(h.NegOvershot);
            G.Droop = GetValueForProgram(h.Droop);
            G.PrbsMode = GetValueForProgram(h.PrbsMode);
            G.TestPatt = GetValueForProgram(h.TestPatt);
            G.IsiLevel = GetValueForProgram(h.IsiLevel);
            G.Pam4Level1 = GetValueForProgram(h.Pam4Level1);
            G.Pam4Level2 = GetValueForProgram(h.Pam4Level2);
            G.PeriodJitter = GetValueForProgram(h.PeriodJitter);
            G.InterSymbIJ = GetValueForProgram(h.InterSymbIJ);
            G.DutyCycleDist = GetValueForProgram(h.DutyCycleDist);
            G.SubRateJit = GetValueForProgram(h.SubRateJit);
            G.SubRateDiv = GetValueForProgram(h.SubRateDiv);
        }
        s.ModInterpol = GetValueForProgram(t.ModInterpol);
        s.FineInterp = GetValueForProgram(t.FineInterp);
        s.FineIntRound1ps = GetValueForProgram(t.FineIntRound1ps);
        s.SegmInterval = GetValueForProgram(t.SegmInterval);
    }
    // Every change of a handler's value runs its after-change procedure,
    // which counts the change; a new set of handlers moves the mark as well.
    uint64_t SettingsMark() const override { return (gInstalls << 44) + SettingChangeCount() + 1; }
    // The short form of ReadSettings() for callers that need only the routing of the channels,
    // without reading the generators' settings.
    void ReadChannelMap(int Generator[gss::kChannels], int Output[gss::kChannels]) override
    {
        for (int c = 0; c < 4; ++c) {
            Generator[c] = GetValueForProgram(gTable.Ch[c].Generator);
            Output[c] = GetValueForProgram(gTable.Ch[c].Output);
        }
    }
    // The trigger as the instrument heard it: the typed setters' mirrors.
    void ReadTrigger(gss::TGssTriggerSettings& t) override
    {
        const TDemoMirrors& m = DemoMirrors();
        t.Style = m.TrigStyle;
        // Derived from the style here, so both trigger readers must set it whenever they set
        // Style.
        t.ClockRecoveryStyle = m.TrigStyle == gss::gtsClockRecovery;
        t.HardwareSource = DemoTrigHardwareSource();
        // Takes all five level and slope entries, one more than there are channels.
        // ReadTriggerOfSource() below copies just the entry in use.
        for (int s = 0; s < 5; ++s) {
            t.Level[s] = m.TrigLevel[s];
            t.Slope[s] = m.TrigSlope[s];
        }
        t.AutoscaleRunning = AutoscaleRunning();
        t.LowJitterRefDeskew = m.LowJitterRefDeskew;
        t.FreqMeterDivider = TrigFreqMeterDividerOfStyle(m.TrigStyle);
    }
    // The narrow variant of ReadTrigger(). It writes the level and slope of the current source
    // only and leaves the other entries, AutoscaleRunning and FreqMeterDivider as the caller
    // passed them, so those must not be taken as fresh.
    void ReadTriggerOfSource(gss::TGssTriggerSettings& t) override
    {
        const TDemoMirrors& m = DemoMirrors();
        t.Style = m.TrigStyle;
        t.ClockRecoveryStyle = m.TrigStyle == gss::gtsClockRecovery;
        t.HardwareSource = DemoTrigHardwareSource();
        // The source may lie outside the channels, in which case neither a level nor a slope is
        // written.
        if (t.HardwareSource >= 0 && t.HardwareSource < gss::kChannels) {
            t.Level[t.HardwareSource] = m.TrigLevel[t.HardwareSource];
            t.Slope[t.HardwareSource] = m.TrigSlope[t.HardwareSource];
        }
        t.LowJitterRefDeskew = m.LowJitterRefDeskew;
    }
    // Writes the amplitude back through its handler, so that the tree and the simulator keep the
    // same value. A handler that does not exist is skipped, but Gen and Ch are used as indexes
    // unchecked and must be within 0..4 and 0..3.
    void WriteFixedAmplitude(int Gen, int Ch, double Volts) override
    {
        if (TDoubleEditApplHandler* h = gTable.Gen[Gen].Amplitude[Ch]) h->ChangeValueFromProgram(Volts);
    }
};

// The simulator keeps a pointer to this object, so it lives at file scope. It holds no data of its
// own; everything comes from gTable and the mirrors.
TGssTreeSource gTreeSource;

bool ValidChannel(int c) { return c >= 0 && c < 4; }
// Also turns away gss::kGenOff, the value a channel has when its generator is Off, before it can
// index Gen[].
bool ValidGen(int g) { return g >= 0 && g < 5; }

} // namespace

TGssHandlerTable& GssHandlers() { return gTable; }
bool GssCommandsRegistered() { return gRegistered; }

// Called by the registration once every handler exists.
void InstallGssTreeSource()
{
    gRegistered = true;
    ++gInstalls;
    gss::Gss().SetParameterSource(&gTreeSource);
}

// Only drops the pointers and does not touch the handlers, since they no longer exist at this
// point. Passing a null source makes the simulator leave gTreeSource, which would otherwise read
// the emptied table.
void UnregisterGssCommands()
{
    gTable = TGssHandlerTable{};
    gRegistered = false;
    ++gInstalls;
    gss::Gss().SetParameterSource(nullptr);
}

// Compares in upper case and returns the first match: "GSS:C:Horiz:Frequency" contains ":C:" and
// gives 2. A null handler, or a path without such a letter like "GSS:Ch1:Output", ends in the
// assertion, so channel handlers must not use actions that rely on this.
int GetGssGeneratorOfHandler(const TAppleHandler* Handler)
{
    const QString path = Handler ? Handler->Command().toUpper() : QString();
    for (int g = 0; g < 5; ++g)
        if (path.contains(QLatin1Char(':') + QChar(u'A' + g) + QLatin1Char(':'))) return g;
    KASSERT_FAIL(QStringLiteral("GetGssGeneratorOfHandler: no generator letter in ") + path);
}

int GetGssChannelGenerator(int Channel)
{
    if (!ValidChannel(Channel)) return gss::kGenOff;
    if (gRegistered) return GetValueForProgram(gTable.Ch[Channel].Generator);
    // Without the tree the simulator's current source is asked. ReadChannelMap() fills both
    // arrays, although only one is needed here.
    int gens[4], outs[4];
    gss::Gss().ParameterSource().ReadChannelMap(gens, outs);
    return gens[Channel];
}

int GetGssChannelOutput(int Channel)
{
    if (!ValidChannel(Channel)) return gss::goSinewave;
    if (gRegistered) return GetValueForProgram(gTable.Ch[Channel].Output);
    int gens[4], outs[4];
    gss::Gss().ParameterSource().ReadChannelMap(gens, outs);
    return outs[Channel];
}

// An invalid channel counts as delay mode, because the range check stops the evaluation before the
// table is indexed.
bool IsGssCablePhaseMode(int Channel)
{
    return ValidChannel(Channel) && GetValueForProgram(gTable.Ch[Channel].CableMode) == 1;
}

// Returns seconds in both modes. In phase mode 90° at a period of 1 ns gives 90 / 360 * 1 ns =
// 0.25 ns, and a negative phase gives a negative delay. In delay mode Period is ignored.
double GetGssCableDelay(int Channel, double Period)
{
    if (!ValidChannel(Channel)) return 0;
    if (IsGssCablePhaseMode(Channel)) return GetValueForProgram(gTable.Ch[Channel].CablePhase) / 360 * Period;
    return GetValueForProgram(gTable.Ch[Channel].CableLength);
}

int GetGssPrbsMode(int Gen)
{
    return ValidGen(Gen) ? GetValueForProgram(gTable.Gen[Gen].PrbsMode) : gss::pmNRZ;
}

int GetGssGeneratorParamMode(int Gen)
{
    return GetValueForProgram(gTable.Gen[ValidGen(Gen) ? Gen : 0].ParamMode);
}

double GetGSSSegmentInterval()
{
    return gRegistered ? GetValueForProgram(gTable.SegmInterval) : gss::DefaultGssSettings().SegmInterval;
}

namespace {
// Runs f on the settings of a plain source, the kind that holds its values in a struct. With any
// other source the cast yields null and f is not called, so the change is dropped without a
// message.
template <class F>
void ForPlainSource(F f)
{
    if (auto* p = dynamic_cast<gss::TGssPlainSource*>(&gss::Gss().ParameterSource())) f(p->Settings);
}
} // namespace

// With the tree present the value goes through the handler, whose action marks the generator as
// changed. Without it the struct is written directly, so the generator has to be marked here by
// hand. An invalid generator is ignored.
void SetGssTdrCircuitFromProgram(int Gen, int Circuit)
{
    if (!ValidGen(Gen)) return;
    if (gRegistered) {
        gTable.Gen[Gen].TDRCircuit->ChangeValueFromProgram(Circuit);
        return;
    }
    ForPlainSource([&](gss::TGssSettings& s) { s.Gen[Gen].TDRCircuit = Circuit; });
    gss::Gss().GeneratorParameterChanged(Gen);
}

// Works like the TDR version, but Circuit is an index into the TDT list, which has a different
// order.
void SetGssTdtCircuitFromProgram(int Gen, int Circuit)
{
    if (!ValidGen(Gen)) return;
    if (gRegistered) {
        gTable.Gen[Gen].TDTCircuit->ChangeValueFromProgram(Circuit);
        return;
    }
    ForPlainSource([&](gss::TGssSettings& s) { s.Gen[Gen].TDTCircuit = Circuit; });
    gss::Gss().GeneratorParameterChanged(Gen);
}

// ---- enabling ------------------------------------------------------------------------

namespace {
// The value is 0xFF800: the low 20 bits without the low 11. The pattern list ends at item 16, so
// bits 17 to 19 match no item at present.
constexpr uint64_t kTablePatternItems = ((uint64_t(1) << 20) - 1) & ~((uint64_t(1) << 11) - 1);  // items 11..19
}

// Adjusts only the generator that feeds the channel chosen in "Shadow:GSS:Channel"; the others
// keep the state they had. It therefore has to run again whenever that channel, its generator, its
// output or the PRBS mode changes. With the generator Off nothing is updated.
void UpdateGssEnabling()
{
    if (!gRegistered) return;
    const int ch = GetValueForProgram(gTable.Channel);
    if (!ValidChannel(ch)) return;
    const int g = GetValueForProgram(gTable.Ch[ch].Generator);
    if (!ValidGen(g)) return;
    const int out = GetValueForProgram(gTable.Ch[ch].Output);
    TGssGeneratorHandlers& G = gTable.Gen[g];
    const bool serial = out == gss::goPRBS || out == gss::goClock || out == gss::goClk16 || out == gss::goPattern;
    // Both conditions are needed: a generator in PAM4 mode whose channel shows a sine wave or a
    // pulse is treated like one without PAM4.
    const bool pam4Only = serial && GetValueForProgram(G.PrbsMode) == gss::pmPAM4;
    if (!pam4Only) {
        // A table pattern falls back to PRBS7; set first, since disabling the
        // chosen item would otherwise move the choice to the first item.
        if (GetValueForProgram(G.TestPatt) > gss::tpPRBS15) G.TestPatt->ChangeValueFromProgram(2);
        // Only the table pattern bits are added, and the other branch removes only these, so items
        // disabled for another reason stay disabled.
        G.TestPatt->SetDisableBtns(G.TestPatt->DisableBtns() | kTablePatternItems);
    } else {
        G.TestPatt->SetDisableBtns(G.TestPatt->DisableBtns() & ~kTablePatternItems);
    }
    G.Distorsion->SetDisabled(!pam4Only);
    G.Pam4Level1->SetDisabled(!pam4Only);
    G.Pam4Level2->SetDisabled(!pam4Only);
    G.IsiLevel->SetDisabled(!pam4Only);
}

// Disables the phase shift of the generator behind the trigger source. If the source is not a
// channel, trigGen is -1, and if its generator is Off it is 5; neither equals any g, so all five
// are enabled.
void UpdateGssDeltaPhaseEnabling()
{
    if (!gRegistered) return;
    const int src = DemoTrigHardwareSource();
    const int trigGen = ValidChannel(src) ? GetValueForProgram(gTable.Ch[src].Generator) : -1;
    for (int g = 0; g < 5; ++g) gTable.Gen[g].DeltaPhase->SetDisabled(g == trigGen);
}

// Item 0 is Custom and changes nothing; item 3 takes entry 2 of the bit rate table. Setting the
// frequency from the program matters: GssActionFrequency() then sees a program cause and does not
// put the choice back to Custom.
void ApplyGssStdFreq(int Gen)
{
    if (!gRegistered || !ValidGen(Gen)) return;
    TGssGeneratorHandlers& G = gTable.Gen[Gen];
    const int item = GetValueForProgram(G.StdFreq);
    if (G.StdFreq->Disabled() || item <= 0) return;
    G.Frequency->ChangeValueFromProgram(double(TBitRateValues::GetFreqBitRates(item - 1)));
}

void ResetGssOutputs()
{
    if (!gRegistered) return;
    for (int g = 0; g < 5; ++g) ApplyGssStdFreq(g);
    // Pusto needs the pair Ch3 and Ch4, so its item is disabled on Ch1 and Ch2. For the other two
    // the mask 0 enables every item again.
    for (int c = 0; c < 4; ++c) gTable.Ch[c].Output->SetDisableBtns(c < 2 ? uint64_t(1) << gss::goPusto : 0);
    UpdateGssEnabling();
    if (MainWindowExists()) UpdateGssDeltaPhaseEnabling();
}

// ---- after-change actions (used by the registration) -------------------------------

namespace {

// Reads the digit behind the first "CH": "GSS:CH3:OUTPUT" gives '3' - '1' = 2. A path without a
// channel gives -1, and so does "Shadow:GSS:Channel", where the letter behind "CH" is out of
// range.
int ChannelOfHandler(const TAppleHandler* h)
{
    const QString path = h->Command().toUpper();
    const int at = path.indexOf(QLatin1String("CH"));
    if (at < 0 || at + 2 >= path.size()) return -1;
    const int c = path[at + 2].unicode() - '1';
    return ValidChannel(c) ? c : -1;
}

// Not the opposite of ChangeByOperator(): there are causes besides the program and the operator,
// such as a setup replay. The actions use this test for the Custom choice and the other one for
// the coupling of values.
bool IsProgramCause(const TAppleHandler* h) { return h->GetWhoChangedVariableWithoutAssert() == wcvFromProgramA; }

// Choosing item 0 runs GssActionStdFreq(), which ends in ApplyGssStdFreq() without touching the
// frequency, so no loop arises. StdFreq is created after Frequency and Period, hence the null
// check.
void SetStdFreqCustom(int g)
{
    if (TRadioSwApplHandler* s = gTable.Gen[g].StdFreq) s->ChangeValueFromProgram(0);
}

// Turns the percentages into seconds for the current period: 25 % of 4 ns gives 1 ns. The writes
// come from the program, so the actions of the absolute times mark the generator but do not write
// the percentages back.
void RescaleRelativeTimes(int g)
{
    TGssGeneratorHandlers& G = gTable.Gen[g];
    const double period = G.Period->GetValueForProgram();
    G.PulseWidth->ChangeValueFromProgram(period * G.RelPulseWd->GetValueForProgram() / 100);
    G.PulseRiseT->ChangeValueFromProgram(period * G.RelPulseRiseT->GetValueForProgram() / 100);
    G.PulseFallT->ChangeValueFromProgram(period * G.RelPulseFallT->GetValueForProgram() / 100);
}

void RelativeFromAbsoluteTimes(int g)
{
    TGssGeneratorHandlers& G = gTable.Gen[g];
    const double period = G.Period->GetValueForProgram();
    // Written as a negation so that a NaN period is refused as well as zero and negative ones.
    if (!(period > 0)) return;
    G.RelPulseWd->ChangeValueFromProgram(G.PulseWidth->GetValueForProgram() / period * 100);
    G.RelPulseRiseT->ChangeValueFromProgram(G.PulseRiseT->GetValueForProgram() / period * 100);
    G.RelPulseFallT->ChangeValueFromProgram(G.PulseFallT->GetValueForProgram() / period * 100);
}

// Set while the period's action sets the frequency.
bool gPeriodSetsFrequency = false;

} // namespace

void GssActionChannelChanged(TAppleHandler* h)
{
    gss::Gss().ChannelParameterChanged(ChannelOfHandler(h));
}

void GssActionGeneratorChanged(TAppleHandler* h)
{
    gss::Gss().GeneratorParameterChanged(GetGssGeneratorOfHandler(h));
}

void GssActionEnabling(TAppleHandler*)
{
    UpdateGssEnabling();
}

void GssActionGeneratorSelection(TAppleHandler*)
{
    UpdateGssEnabling();
    // If the changed channel is the trigger source, the trigger now runs from another generator,
    // so the phase setting to be disabled moves with it.
    if (MainWindowExists()) UpdateGssDeltaPhaseEnabling();
}

// Ch3 and Ch4 form a pair for Pusto, so a choice on one is carried over to the other. Only a
// change by the operator does this; the writes to the partner run this same action again, and
// without the test the two channels would keep answering each other.
void GssActionOutput(TAppleHandler* h)
{
    const int c = ChannelOfHandler(h);
    if ((c == 2 || c == 3) && h->ChangeByOperator()) {
        const int other = c == 2 ? 3 : 2;
        const int out = GetValueForProgram(gTable.Ch[c].Output);
        TGssChannelHandlers& o = gTable.Ch[other];
        // Entering Pusto gives the partner the same output and the same generator.
        if (out == gss::goPusto) {
            o.Output->ChangeValueFromProgram(gss::goPusto);
            o.Generator->ChangeValueFromProgram(GetValueForProgram(gTable.Ch[c].Generator));
        } else if (GetValueForProgram(o.Output) == gss::goPusto) {
            // Leaving Pusto takes the partner along: if Ch3 goes from Pusto to Pulse while Ch4 is
            // still on Pusto, Ch4 becomes Pulse too. Its generator stays as it is. A partner on
            // any other output is left alone.
            o.Output->ChangeValueFromProgram(out);
        }
    }
    // Comes after the pairing, so that the enabling is decided from the final outputs of both
    // channels.
    UpdateGssEnabling();
    if (ValidChannel(c)) gss::Gss().ChannelParameterChanged(c);
}

void GssActionPrbsMode(TAppleHandler* h)
{
    // May itself replace a table pattern by PRBS7, so it runs before the generator is marked as
    // changed.
    UpdateGssEnabling();
    GssActionGeneratorChanged(h);
}

void GssActionFrequency(TAppleHandler* h)
{
    const int g = GetGssGeneratorOfHandler(h);
    gss::Gss().GeneratorParameterChanged(g);
    TGssGeneratorHandlers& G = gTable.Gen[g];
    // A frequency typed in or replayed no longer stands for a list entry. One written by
    // ApplyGssStdFreq() or by the period's action has the program as cause and leaves the choice
    // alone.
    if (!IsProgramCause(h)) SetStdFreqCustom(g);
    // Stops the round trip: here the frequency was just computed from the period, and writing 1 /
    // f back would alter that period.
    if (gPeriodSetsFrequency) return;
    // The period follows whatever set the frequency: a control, a remote
    // command, the standard bit rate, a setup or undo replay. Its own action
    // then keeps the pulse times of Relative mode at their percentages.
    const double f = G.Frequency->GetValueForProgram();
    // 2.5 GHz gives 0.4 ns. The write runs GssActionPeriod() with a program cause, so the
    // frequency is not written again. Zero or less leaves the period unchanged.
    if (f > 0) G.Period->ChangeValueFromProgram(1 / f);
}

void GssActionPeriod(TAppleHandler* h)
{
    const int g = GetGssGeneratorOfHandler(h);
    TGssGeneratorHandlers& G = gTable.Gen[g];
    if (!IsProgramCause(h)) SetStdFreqCustom(g);
    if (h->ChangeByOperator()) {
        // The frequency is not sent back: rounded to its own step it would
        // move the period the person has just set.
        const double p = G.Period->GetValueForProgram();
        // Holds only until the end of this block and is restored even on an exception. The
        // frequency's action runs inside the write below and finds the flag set.
        const QScopedValueRollback<bool> coupling(gPeriodSetsFrequency, true);
        if (p > 0) G.Frequency->ChangeValueFromProgram(1 / p);
    }
    // In Relative mode the signal keeps the percentages shown, whatever
    // moved the period. A setup or undo replay sets the stored times after.
    if (GetValueForProgram(G.ParamMode) == 1) RescaleRelativeTimes(g);
}

void GssActionParamMode(TAppleHandler* h)
{
    const int g = GetGssGeneratorOfHandler(h);
    gss::Gss().GeneratorParameterChanged(g);
    // Absolute mode leaves the percentages behind when the period moves:
    // shown again, they take the times the signal has.
    if (h->ChangeByOperator() && GetValueForProgram(gTable.Gen[g].ParamMode) == 1) RelativeFromAbsoluteTimes(g);
}

namespace {
// An absolute pulse time and its relative twin follow each other.
void AbsoluteToRelative(TAppleHandler* h, TDoubleEditApplHandler* TGssGeneratorHandlers::*abs,
                        TDoubleEditApplHandler* TGssGeneratorHandlers::*rel, bool generatorChanged)
{
    // Changes from any cause mark the generator; the percentage is written only after a change by
    // the operator. That limit keeps the two handlers from updating each other in turn.
    const int g = GetGssGeneratorOfHandler(h);
    if (generatorChanged) gss::Gss().GeneratorParameterChanged(g);
    if (!h->ChangeByOperator()) return;
    TGssGeneratorHandlers& G = gTable.Gen[g];
    const double period = G.Period->GetValueForProgram();
    // 0.5 ns at a period of 2 ns gives 25 %.
    if (period > 0) (G.*rel)->ChangeValueFromProgram((G.*abs)->GetValueForProgram() / period * 100);
}
// The reverse direction: 25 % of 2 ns gives 0.5 ns. The generator is not marked here, because
// writing the absolute time runs its own action, which does that.
void RelativeToAbsolute(TAppleHandler* h, TDoubleEditApplHandler* TGssGeneratorHandlers::*abs,
                        TDoubleEditApplHandler* TGssGeneratorHandlers::*rel)
{
    if (!h->ChangeByOperator()) return;
    TGssGeneratorHandlers& G = gTable.Gen[GetGssGeneratorOfHandler(h)];
    (G.*abs)->ChangeValueFromProgram(G.Period->GetValueForProgram() * (G.*rel)->GetValueForProgram() / 100);
}
} // namespace

// The six pulse time actions differ only in the pair of table members they pass. Both directions
// name the absolute member first and the relative one second; as the types are equal, the compiler
// would not notice a swap.
void GssActionPulseWidth(TAppleHandler* h)
{
    AbsoluteToRelative(h, &TGssGeneratorHandlers::PulseWidth, &TGssGeneratorHandlers::RelPulseWd, true);
}
void GssActionRelPulseWd(TAppleHandler* h)
{
    RelativeToAbsolute(h, &TGssGeneratorHandlers::PulseWidth, &TGssGeneratorHandlers::RelPulseWd);
}
void GssActionPulseRiseT(TAppleHandler* h)
{
    AbsoluteToRelative(h, &TGssGeneratorHandlers::PulseRiseT, &TGssGeneratorHandlers::RelPulseRiseT, true);
}
void GssActionRelPulseRiseT(TAppleHandler* h)
{
    RelativeToAbsolute(h, &TGssGeneratorHandlers::PulseRiseT, &TGssGeneratorHandlers::RelPulseRiseT);
}
void GssActionPulseFallT(TAppleHandler* h)
{
    AbsoluteToRelative(h, &TGssGeneratorHandlers::PulseFallT, &TGssGeneratorHandlers::RelPulseFallT, true);
}
void GssActionRelPulseFallT(TAppleHandler* h)
{
    RelativeToAbsolute(h, &TGssGeneratorHandlers::PulseFallT, &TGssGeneratorHandlers::RelPulseFallT);
}

// Selecting Custom, by hand or through SetStdFreqCustom(), also arrives here and leaves the
// frequency as it is.
void GssActionStdFreq(TAppleHandler* h)
{
    ApplyGssStdFreq(GetGssGeneratorOfHandler(h));
}
