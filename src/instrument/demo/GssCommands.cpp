// Registration of the simulator settings, in the order of the tree.
#include "instrument/demo/GssCommands.h"

#include "framework/CommandTree.h"
#include "instrument/GssGeneratorSelection.h"
#include "waveforms/AcquisitionState.h"
#include "instrument/AcquisitionHooks.h"
#include "instrument/demo/GssSimulator.h"

// Actions and the tree source live with the accessors.
void InstallGssTreeSource();
// These actions are defined in GssHandlers.cpp and handed over below as after-change procedures.
// They are declared here by hand, so a changed parameter list there must be repeated here or the
// link fails.
void GssActionChannelChanged(TAppleHandler* h);
void GssActionGeneratorChanged(TAppleHandler* h);
void GssActionEnabling(TAppleHandler* h);
void GssActionGeneratorSelection(TAppleHandler* h);
void GssActionOutput(TAppleHandler* h);
void GssActionPrbsMode(TAppleHandler* h);
void GssActionFrequency(TAppleHandler* h);
void GssActionPeriod(TAppleHandler* h);
void GssActionParamMode(TAppleHandler* h);
void GssActionPulseWidth(TAppleHandler* h);
void GssActionRelPulseWd(TAppleHandler* h);
void GssActionPulseRiseT(TAppleHandler* h);
void GssActionRelPulseRiseT(TAppleHandler* h);
void GssActionPulseFallT(TAppleHandler* h);
void GssActionRelPulseFallT(TAppleHandler* h);
void GssActionStdFreq(TAppleHandler* h);

namespace {

// Wraps AddRadioSwCommand for item lists written as plain literals. init is the zero-based
// position in the comma-separated list, and that position is also the value read back later, so
// the order of the items is part of the contract with the gss constants and with comparisons such
// as "== 1".
TRadioSwApplHandler* Radio(int init, const QString& path, const char* items, TApplChangeProc action)
{
    return RootTreeSpider->AddRadioSwCommand(init, path, QString::fromLatin1(items), action);
}

} // namespace

// Fills the handler table in one pass: the channel choice, four channel blocks, five generator
// blocks, then the acquisition settings. The order of the calls is the order of the tree. Only
// after the last handler exists is the simulator switched over to read from the table, so a new
// setting has to be created before InstallGssTreeSource() and also be copied in
// TGssTreeSource::ReadSettings().
void RegisterGssCommands()
{
    // The tree root has to exist before this function is called, as it is used without a check.
    TRootTreeSpider* r = RootTreeSpider;
    TGssHandlerTable& t = GssHandlers();
    // Clears the table first, so that no pointer from an earlier registration remains while the
    // new handlers are being created.
    t = TGssHandlerTable{};
    // Frequencies, pulse times, jitter, amplitudes, noise, overshoots, droop, the PRBS mode and
    // the channel outputs start from these defaults. Offsets, cable settings, PAM4 levels and
    // several others start from literals below, so a change in DefaultGssSettings() does not reach
    // them.
    const gss::TGssSettings def = gss::DefaultGssSettings();

    // Every number of the simulator may use both prefix ranges.
    t.Channel = Radio(0, QStringLiteral("Shadow:GSS:Channel"), "Ch1,Ch2,Ch3,Ch4", GssActionEnabling);

    // Paths count channels from one and the table counts from zero: c = 2 creates "GSS:Ch3:..."
    // and stores it in t.Ch[2]. ChannelOfHandler() reverses this by reading the digit behind "Ch",
    // so the path form and that parser must change together.
    for (int c = 0; c < 4; ++c) {
        const QString p = QStringLiteral("GSS:Ch%1:").arg(c + 1);
        TGssChannelHandlers& h = t.Ch[c];
        // Channel c starts on generator c, so Ch1 to Ch4 run from A to D and E is not selected at
        // first. The last item, Off, has index 5, one past the last generator, which is why the
        // code that indexes Gen[] with this value checks it first.
        h.Generator = Radio(c, p + QStringLiteral("Generator"), "A,B,C,D,E,Off", GssActionGeneratorSelection);
        // The item index is compared directly with the gss::go constants, for example in
        // UpdateGssEnabling() and GssActionOutput(). Inserting or moving an item would shift the
        // meaning of the stored values.
        h.Output = Radio(def.Ch[c].Output, p + QStringLiteral("Output"),
                         "Sinewave,Pulse,PRBS,Clock,Clk16,Pattern,TDR,TDT,Pusto", GssActionOutput);
        h.Polarity = Radio(0, p + QStringLiteral("Polarity"), "Positiv,Negativ", GssActionChannelChanged);
        // Chooses which of the next two numbers counts: item 0 uses CableLength, item 1 uses
        // CablePhase. Both keep their values while the other is in use; GetGssCableDelay() makes
        // the choice.
        h.CableMode = Radio(0, p + QStringLiteral("CableMode"), "Delay,Phase", GssActionChannelChanged);
        // Degrees of one signal period, so the resulting delay scales with the period. The range
        // of -180 to 180 covers half a period in either direction.
        h.CablePhase = r->AddNumericSetting({.Path = p + QStringLiteral("CablePhase"), .Initial = 0,
                                             .Unit = QStringLiteral("°"), .MegaMicro = ammBoth, .Digits = 4,
                                             .Min = -180, .Mid = 0, .Max = 180, .CoarseMode = tasmValueAbs,
                                             .CoarseStep = 15, .FineMode = tasmValueAbs, .FineStep = 0.5, .Atom = 0.1,
                                             .Increment = itHorizontal});
        // A length expressed as delay in seconds, from 0 to 500 ns. Unlike the phase it cannot be
        // negative and does not depend on the period.
        h.CableLength = r->AddNumericSetting({.Path = p + QStringLiteral("CableLength"), .Initial = 0,
                                              .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 4, .Min = 0,
                                              .Mid = 3e-9, .Max = 5e-7, .CoarseMode = tasmValueAbs, .CoarseStep = 1e-9,
                                              .FineMode = tasmValueAbs, .FineStep = 5e-11, .Atom = 1e-13,
                                              .Increment = itHorizontal});
    }

    // Built once ahead of the generator loop because all five generators offer the same list of
    // standard frequencies.
    const QString mnems = TBitRateValues::GetCommaMnems();
    // "Custom" takes index 0, so the standard frequency with index n in TBitRateValues becomes
    // item n + 1; ApplyGssStdFreq() subtracts the one again. An empty list is handled apart so
    // that no comma is left dangling behind "Custom".
    const QString stdItems = mnems.isEmpty() ? QStringLiteral("Custom") : QStringLiteral("Custom,") + mnems;

    for (int g = 0; g < 5; ++g) {
        const gss::TGssGeneratorSettings& d = def.Gen[g];
        TGssGeneratorHandlers& h = t.Gen[g];
        // g = 0 to 4 gives the letters A to E. GetGssGeneratorOfHandler() finds the generator
        // again by searching the path for this letter between two colons, so each prefix below has
        // to keep the form ":A:".
        const QString letter = QString(QChar(u'A' + g));
        // Three prefixes per generator: time settings under Horiz, level and pattern settings
        // under Vert, and the jitter components at the end directly under the letter.
        const QString hz = QStringLiteral("GSS:") + letter + QStringLiteral(":Horiz:");
        const QString vt = QStringLiteral("GSS:") + letter + QStringLiteral(":Vert:");
        const QString gp = QStringLiteral("GSS:") + letter + QStringLiteral(":");
        // The default settings supply a frequency, and the period is derived from it: 1 GHz gives
        // 1 ns. The same value scales the percentages below, so the frequency, the period and the
        // relative times agree from the start. A default frequency of zero would break all of
        // them.
        const double period = 1 / d.Frequency;
        // A default pulse may outlast the period (generator E's, at 1 GHz):
        // its times relative to the period then start above 100 %.
        // Percentages are written without engineering prefixes (0.5 % reads
        // "0.5 %"); times, frequencies and volts take them.

        h.Frequency = r->AddNumericSetting({.Path = hz + QStringLiteral("Frequency"), .Initial = d.Frequency,
                                            .Unit = QStringLiteral("Hz"), .MegaMicro = ammBoth, .Digits = 9,
                                            .Min = 0.01, .Mid = 1e5, .Max = 5e10, .CoarseMode = tasm3456810,
                                            .FineMode = tasmAccurasy, .FineStep = 0.002, .Atom = 0.001,
                                            .AfterChange = GssActionFrequency});
        // The limits are the reciprocals of the frequency limits: 0.01 Hz corresponds to 100 s and
        // 50 GHz to 20 ps. A change of one range needs the matching change here, because each
        // action writes the reciprocal into the other handler.
        h.Period = r->AddNumericSetting({.Path = hz + QStringLiteral("Period"), .Initial = period,
                                         .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 9, .Min = 2e-11,
                                         .Mid = 1e-7, .Max = 100, .CoarseMode = tasm3456810, .FineMode = tasmAccurasy,
                                         .FineStep = 0.002, .Atom = 1e-15, .AfterChange = GssActionPeriod});
        // Starts at item 1, Relative, so the pulse times follow the period until the mode is
        // changed. The name passed first differs from the last part of the path.
        h.ParamMode = RootTreeSpider->AddRadioSwHandler(QStringLiteral("Param. Mode"), 1, hz + QStringLiteral("ParamMode"),
                                                        QStringLiteral("Absolute,Relative"), GssActionParamMode);
        // This absolute width in seconds is what the simulator reads. The percentage that follows
        // is a second view of it, kept in step by the after-change actions.
        h.PulseWidth = r->AddNumericSetting({.Path = hz + QStringLiteral("PulseWidth"), .Initial = d.PulseWidth,
                                             .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 3,
                                             .Min = 2e-11, .Mid = 2e-6, .Max = 50, .CoarseMode = tasm3456810,
                                             .FineMode = tasmAccurasy, .FineStep = 0.01, .Atom = 1e-12,
                                             .AfterChange = GssActionPulseWidth});
        // InitialOutsideLimits is true exactly when the start percentage exceeds Max: a 2 ns pulse
        // in a 1 ns period would give 200 % against a limit of 100. The same comparison is made
        // for the rise and fall times below.
        h.RelPulseWd = r->AddNumericSetting({.Path = hz + QStringLiteral("RelPulseWd"),
                                             .Initial = d.PulseWidth / period * 100, .Unit = QStringLiteral("%"),
                                             .Digits = 4, .Min = 0, .Mid = 50, .Max = 100,
                                             .CoarseMode = tasm3456810, .FineMode = tasmAccurasy, .FineStep = 0.01,
                                             .Atom = 1e-12, .AfterChange = GssActionRelPulseWd,
                                             .InitialOutsideLimits = d.PulseWidth > period});
        h.PulseRiseT = r->AddNumericSetting({.Path = hz + QStringLiteral("PulseRiseT"), .Initial = d.PulseRiseT,
                                             .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 3,
                                             .Min = 1e-12, .Mid = 1e-7, .Max = 25, .CoarseMode = tasm3456810,
                                             .FineMode = tasmAccurasy, .FineStep = 0.01, .Atom = 1e-13,
                                             .AfterChange = GssActionPulseRiseT});
        h.RelPulseRiseT = r->AddNumericSetting({.Path = hz + QStringLiteral("RelPulseRiseT"),
                                                .Initial = d.PulseRiseT / period * 100, .Unit = QStringLiteral("%"),
                                                .Digits = 4, .Min = 0, .Mid = 50, .Max = 100,
                                                .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs,
                                                .FineStep = 1, .Atom = 0.1, .AfterChange = GssActionRelPulseRiseT,
                                                .InitialOutsideLimits = d.PulseRiseT > period});
        h.PulseFallT = r->AddNumericSetting({.Path = hz + QStringLiteral("PulseFallT"), .Initial = d.PulseFallT,
                                             .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 3,
                                             .Min = 1e-12, .Mid = 1e-7, .Max = 25, .CoarseMode = tasm3456810,
                                             .FineMode = tasmAccurasy, .FineStep = 0.01, .Atom = 1e-13,
                                             .AfterChange = GssActionPulseFallT});
        h.RelPulseFallT = r->AddNumericSetting({.Path = hz + QStringLiteral("RelPulseFallT"),
                                                .Initial = d.PulseFallT / period * 100, .Unit = QStringLiteral("%"),
                                                .Digits = 4, .Min = 0, .Mid = 50, .Max = 100,
                                                .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs,
                                                .FineStep = 1, .Atom = 0.1, .AfterChange = GssActionRelPulseFallT,
                                                .InitialOutsideLimits = d.PulseFallT > period});
        h.Jitter = r->AddNumericSetting({.Path = hz + QStringLiteral("Jitter"), .Initial = d.Jitter,
                                         .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 3, .Min = 1e-13,
                                         .Mid = 1e-12, .Max = 5e-5, .CoarseMode = tasm3456810, .FineMode = tasmAccurasy,
                                         .FineStep = 0.05, .Atom = 5e-15, .AfterChange = GssActionGeneratorChanged});
        // Min is 0.1 ps, so zero lies outside the normal range and has to be admitted separately
        // for a generator without jitter.
        h.Jitter->SetWithZero(true);
        // Takes part only in PAM4 operation; UpdateGssEnabling() disables it together with the
        // PAM4 levels in the other cases.
        h.Distorsion = r->AddNumericSetting({.Path = hz + QStringLiteral("Distorsion"), .Initial = 0,
                                             .Unit = QStringLiteral("%"), .Digits = 3, .Min = 0,
                                             .Mid = 0, .Max = 100, .CoarseMode = tasmValueAbs, .CoarseStep = 5,
                                             .FineMode = tasmValueAbs, .FineStep = 1, .Atom = 0.1,
                                             .AfterChange = GssActionGeneratorChanged});
        // UpdateGssDeltaPhaseEnabling() disables this for the one generator that feeds the trigger
        // source and leaves it enabled for the others.
        h.DeltaPhase = r->AddNumericSetting({.Path = hz + QStringLiteral("DeltaPhase"), .Initial = 0,
                                             .Unit = QStringLiteral("°"), .MegaMicro = ammBoth, .Digits = 4, .Min = -45,
                                             .Mid = 0, .Max = 45, .CoarseMode = tasmAccurasy, .CoarseStep = 0.5,
                                             .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 0.0001,
                                             .AfterChange = GssActionGeneratorChanged});
        // Starts at Custom, which leaves the default frequency alone. Any other item writes its
        // bit rate into Frequency through GssActionStdFreq().
        h.StdFreq = RootTreeSpider->AddRadioSwCommand(0, hz + QStringLiteral("StdFreq"), stdItems, GssActionStdFreq);
        // Generators A and B offer no standard frequencies. ApplyGssStdFreq() checks the disabled
        // state too, so a stored item does not change their frequency at a reset either.
        if (g < 2) h.StdFreq->SetDisabled(true);

        // Each generator keeps its own levels for each of the four channels, in paths such as
        // "GSS:B:Vert:Ch3:Noise". The actions find the generator from the ":B:" part; the channel
        // part does not disturb that search.
        for (int c = 0; c < 4; ++c) {
            const QString cp = vt + QStringLiteral("Ch%1:").arg(c + 1);
            // Of the level settings only the amplitude carries SourceBits, with bit c for channel
            // c: Ch3 gives 4. The shift is done in 64 bits to match the field.
            h.Amplitude[c] = r->AddNumericSetting({.Path = cp + QStringLiteral("Amplitude"), .Initial = d.Amplitude[c],
                                                   .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 4,
                                                   .Min = 0.001, .Mid = 0.5, .Max = 2, .CoarseMode = tasm3456810,
                                                   .FineMode = tasmAccurasy, .FineStep = 0.005, .Atom = 5e-5,
                                                   .SourceBits = uint64_t(1) << c,
                                                   .AfterChange = GssActionGeneratorChanged});
            // As with the jitter, zero lies below Min (1 mV) and needs this extra permission, so
            // that a generator can be silent on one channel. Noise needs no such call because its
            // own Min is 0.
            h.Amplitude[c]->SetWithZero(true);
            h.Offset[c] = r->AddNumericSetting({.Path = cp + QStringLiteral("Offset"), .Initial = 0,
                                                .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 4,
                                                .Min = -1, .Mid = 0, .Max = 1, .CoarseMode = tasmValueAbs,
                                                .CoarseStep = 0.01, .FineMode = tasmValueAbs, .FineStep = 0.0005,
                                                .Atom = 1e-4, .AfterChange = GssActionGeneratorChanged});
            h.Noise[c] = r->AddNumericSetting({.Path = cp + QStringLiteral("Noise"), .Initial = d.Noise[c],
                                               .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 3, .Min = 0,
                                               .Mid = 0.001, .Max = 0.1, .CoarseMode = tasmAccurasy, .CoarseStep = 0.1,
                                               .FineMode = tasmAccurasy, .FineStep = 0.01, .Atom = 1e-4,
                                               .AfterChange = GssActionGeneratorChanged});
            // Created once per generator, under Ch3 only, hence a single pointer in the table and
            // not an array of four. Sitting inside the loop puts it right behind the Ch3 noise in
            // the tree.
            if (c == 2)
                h.LJ_Phase = r->AddNumericSetting({.Path = cp + QStringLiteral("LJ_Phase"), .Initial = 30,
                                                   .Unit = QStringLiteral("°"), .MegaMicro = ammBoth, .Digits = 3,
                                                   .Min = -180, .Mid = 30, .Max = 180, .CoarseMode = tasmValueAbs,
                                                   .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 1,
                                                   .Atom = 0.1, .AfterChange = GssActionGeneratorChanged});
            // The counterpart under Ch4, also a single handler per generator. Since the loop
            // passes c = 2 and c = 3 for each generator, both pointers are set by the time the
            // settings are first read.
            if (c == 3)
                h.LJ_dPhase = r->AddNumericSetting({.Path = cp + QStringLiteral("LJ_dPhase"), .Initial = -90,
                                                    .Unit = QStringLiteral("°"), .MegaMicro = ammBoth, .Digits = 3,
                                                    .Min = -180, .Mid = 30, .Max = 180, .CoarseMode = tasmValueAbs,
                                                    .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 1,
                                                    .Atom = 0.1, .AfterChange = GssActionGeneratorChanged});
        }
        // An integer handler, so the percentage moves in whole steps and no Atom is given. The
        // template argument has to agree with the pointer type in TGssGeneratorHandlers.
        h.TDROvershot = r->AddNumericSetting<TIntEditApplHandler>({.Path = vt + QStringLiteral("TDROvershot"),
                                                                   .Initial = 10, .Unit = QStringLiteral("%"),
                                                                   .MegaMicro = ammBoth, .Digits = 3, .Min = 0,
                                                                   .Mid = 10, .Max = 50, .CoarseMode = tasmValueAbs,
                                                                   .CoarseStep = 5, .FineMode = tasmValueAbs,
                                                                   .FineStep = 1,
                                                                   .AfterChange = GssActionGeneratorChanged});
        h.TDRSkol = r->AddNumericSetting<TIntEditApplHandler>({.Path = vt + QStringLiteral("TDRSkol"), .Initial = 5,
                                                               .Unit = QStringLiteral("%"), .MegaMicro = ammBoth,
                                                               .Digits = 3, .Min = -20, .Mid = 0, .Max = 20,
                                                               .CoarseMode = tasmValueAbs, .CoarseStep = 5,
                                                               .FineMode = tasmValueAbs, .FineStep = 1,
                                                               .AfterChange = GssActionGeneratorChanged});
        // The index is the circuit number that SetGssTdrCircuitFromProgram() also writes, so the
        // list order and the gss::tdr constants belong together.
        h.TDRCircuit = Radio(gss::tdrOpen, vt + QStringLiteral("TDRCircuit"), "Off,Open,Short,R50,Rx,RR5015050,Lx,Cx",
                             GssActionGeneratorChanged);
        // This list is shorter and ordered differently from the TDR one: RR5015050 is item 3 here
        // and item 5 there. A circuit number of one list must not be used for the other.
        h.TDTCircuit = Radio(gss::tdtStimul, vt + QStringLiteral("TDTCircuit"), "Off,Stimul,DB6NS3,RR5015050,Lx,Cx",
                             GssActionGeneratorChanged);
        h.PosOvershot = r->AddNumericSetting({.Path = vt + QStringLiteral("PosOvershot"), .Initial = d.PosOvershot,
                                              .Unit = QStringLiteral("%"), .Digits = 3,
                                              .Min = -70, .Mid = 0, .Max = 300, .CoarseMode = tasmValueAbs,
                                              .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 0.1, .Atom = 0.01,
                                              .AfterChange = GssActionGeneratorChanged});
        h.NegOvershot = r->AddNumericSetting({.Path = vt + QStringLiteral("NegOvershot"), .Initial = d.NegOvershot,
                                              .Unit = QStringLiteral("%"), .Digits = 3,
                                              .Min = -29, .Mid = 0, .Max = 300, .CoarseMode = tasmValueAbs,
                                              .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 0.1, .Atom = 0.01,
                                              .AfterChange = GssActionGeneratorChanged});
        h.Droop = r->AddNumericSetting({.Path = vt + QStringLiteral("Droop"), .Initial = d.Droop,
                                        .Unit = QStringLiteral("%"), .Digits = 3, .Min = -10,
                                        .Mid = 0, .Max = 70, .CoarseMode = tasmValueAbs, .CoarseStep = 5,
                                        .FineMode = tasmValueAbs, .FineStep = 0.1, .Atom = 0.01,
                                        .AfterChange = GssActionGeneratorChanged});
        // Has its own action because the mode decides which patterns may be chosen and whether the
        // PAM4 settings are enabled, in addition to changing the signal.
        h.PrbsMode = Radio(d.PrbsMode, vt + QStringLiteral("PrbsMode"), "NRZ,RZ,PAM4", GssActionPrbsMode);
        // Items 0 to 10 are PRBS5 to PRBS15 and items 11 to 16 are the table patterns, usable in
        // PAM4 only. UpdateGssEnabling() relies on this split, on PRBS7 being item 2 and on the
        // table patterns staying behind PRBS15.
        h.TestPatt = Radio(gss::tpPRBS5, vt + QStringLiteral("TestPatt"),
                           "PRBS5,PRBS6,PRBS7,PRBS8,PRBS9,PRBS10,PRBS11,PRBS12,PRBS13,PRBS14,PRBS15,SEC32767,"
                           "SEC65535,Square,SEQ160,JPo3A,JPo3B",
                           GssActionGeneratorChanged);
        h.IsiLevel = r->AddNumericSetting({.Path = vt + QStringLiteral("IsiLevel"),
                                           .Name = QStringLiteral("GSS:D:Vert:IsiLvl"), .Initial = 100,
                                           .Unit = QStringLiteral("%"), .Digits = 3, .Min = 0,
                                           .Mid = 100, .Max = 500, .CoarseMode = tasmValueAbs, .CoarseStep = 20,
                                           .FineMode = tasmValueAbs, .FineStep = 1, .Atom = 0.1,
                                           .AfterChange = GssActionGeneratorChanged});
        // The two inner PAM4 levels start at one third and two thirds. Their ranges, 10 to 45 %
        // and 55 to 90 %, do not overlap, so level 1 stays below level 2 whatever is set within
        // the limits.
        h.Pam4Level1 = r->AddNumericSetting({.Path = vt + QStringLiteral("Pam4Level1"), .Initial = 33.33,
                                             .Unit = QStringLiteral("%"), .Digits = 4, .Min = 10,
                                             .Mid = 33.33, .Max = 45, .CoarseMode = tasmValueAbs, .CoarseStep = 3,
                                             .FineMode = tasmValueAbs, .FineStep = 1, .Atom = 0.01,
                                             .AfterChange = GssActionGeneratorChanged});
        h.Pam4Level2 = r->AddNumericSetting({.Path = vt + QStringLiteral("Pam4Level2"), .Initial = 66.67,
                                             .Unit = QStringLiteral("%"), .Digits = 4, .Min = 55,
                                             .Mid = 66.67, .Max = 90, .CoarseMode = tasmValueAbs, .CoarseStep = 3,
                                             .FineMode = tasmValueAbs, .FineStep = 1, .Atom = 0.01,
                                             .AfterChange = GssActionGeneratorChanged});
        // This group lies directly under the generator letter. "GSS:A:PeriodJitter" still contains
        // ":A:", so the general generator action works for it unchanged.
        h.PeriodJitter = r->AddNumericSetting({.Path = gp + QStringLiteral("PeriodJitter"), .Initial = 0,
                                               .Unit = QStringLiteral("%"), .Digits = 3, .Min = 0,
                                               .Mid = 5, .Max = 50, .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                                               .FineMode = tasmValueAbs, .FineStep = 0.1, .Atom = 0.05,
                                               .AfterChange = GssActionGeneratorChanged});
        // Signed, like DutyCycleDist below, so the effect can go in both directions; PeriodJitter
        // and SubRateJit are magnitudes and start their range at 0.
        h.InterSymbIJ = r->AddNumericSetting({.Path = gp + QStringLiteral("InterSymbIJ"), .Initial = 0,
                                              .Unit = QStringLiteral("%"), .Digits = 3,
                                              .Min = -25, .Mid = 0, .Max = 25, .CoarseMode = tasmValueAbs,
                                              .CoarseStep = 1, .FineMode = tasmValueAbs, .FineStep = 0.1, .Atom = 0.05,
                                              .AfterChange = GssActionGeneratorChanged});
        h.DutyCycleDist = r->AddNumericSetting({.Path = gp + QStringLiteral("DutyCycleDist"), .Initial = 0,
                                                .Unit = QStringLiteral("%"), .Digits = 3,
                                                .Min = -20, .Mid = 0, .Max = 20, .CoarseMode = tasmValueAbs,
                                                .CoarseStep = 2, .FineMode = tasmValueAbs, .FineStep = 0.1,
                                                .Atom = 0.05, .AfterChange = GssActionGeneratorChanged});
        h.SubRateJit = r->AddNumericSetting({.Path = gp + QStringLiteral("SubRateJit"), .Initial = 0,
                                             .Unit = QStringLiteral("%"), .Digits = 3, .Min = 0,
                                             .Mid = 5, .Max = 25, .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                                             .FineMode = tasmValueAbs, .FineStep = 0.1, .Atom = 0.05,
                                             .AfterChange = GssActionGeneratorChanged});
        // The divider starts at its own minimum: the sub-rate table divides by it.
        h.SubRateDiv = r->AddNumericSetting<TIntEditApplHandler>({.Path = gp + QStringLiteral("SubRateDiv"),
                                                                  .Initial = 2, .Unit = QStringLiteral(""),
                                                                  .MegaMicro = ammBoth, .Digits = 3, .Min = 2, .Mid = 8,
                                                                  .Max = 32, .CoarseMode = tasmValueAbs,
                                                                  .CoarseStep = 1, .FineMode = tasmValueAbs,
                                                                  .FineStep = 1,
                                                                  .AfterChange = GssActionGeneratorChanged});
    }

    // The acquisition settings belong to no single channel or generator and pass no action. The
    // simulator gets them when ReadSettings() next runs.
    t.ModInterpol = Radio(0, QStringLiteral("Shadow:GSS:ModInterpol"), "None,Slow,Medium,Fast", nullptr);
    t.FineInterp = Radio(0, QStringLiteral("Shadow:GSS:FineInterp"), "Off,ps500,ps200,ps100,ps50,ps20,ps10,ps5,ps2,Equal",
                         nullptr);
    t.FineIntRound1ps = RootTreeSpider->AddOnOffCommand(false, QStringLiteral("Shadow:GSS:FineIntRound1ps"));
    // Seconds, from 0.2 ms to 10 s, starting at 2 ms. GetGSSSegmentInterval() returns this value
    // once the settings are registered and the built-in default before that.
    t.SegmInterval = r->AddNumericSetting({.Path = QStringLiteral("Shadow:GSS:SegmInterval"), .Initial = 0.002,
                                           .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 3,
                                           .Min = 0.0002, .Mid = 0.001, .Max = 10, .CoarseMode = tasm3456810,
                                           .FineMode = tasmAccurasy, .FineStep = 0.01, .Atom = 1e-5});
    // Has to follow the last handler: from this call on the accessors and the simulator read
    // through the table pointers, and ReadSettings() does not test them for null.
    InstallGssTreeSource();
    // The interface may have been chosen before these settings existed.
    ApplyGssGeneratorSelections();
}
