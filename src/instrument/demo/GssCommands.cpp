// Registration of the simulator settings, in the order of the tree.
#include "instrument/demo/GssCommands.h"

#include "framework/CommandTree.h"
#include "instrument/GssGeneratorSelection.h"
#include "waveforms/AcquisitionState.h"
#include "instrument/AcquisitionHooks.h"
#include "instrument/demo/GssSimulator.h"

// Actions and the tree source live with the accessors.
void InstallGssTreeSource();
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

struct TStep {
    double atom;
    TAStepMode fineMode;
    double fine;
    TAStepMode coarseMode;
    double coarse;
};

// The simulator's numbers may use both prefix ranges; a double one takes its
// atom and steps from one of the presets below.
TDoubleEditApplHandler* Dbl(TNumericSetting s, TStep st)
{
    s.MegaMicro = ammBoth;
    s.Atom = st.atom;
    s.FineMode = st.fineMode;
    s.FineStep = st.fine;
    s.CoarseMode = st.coarseMode;
    s.CoarseStep = st.coarse;
    return RootTreeSpider->AddNumericSetting(s);
}

TIntEditApplHandler* Int(TNumericSetting s)
{
    s.MegaMicro = ammBoth;
    s.CoarseMode = tasmValueAbs;
    s.FineMode = tasmValueAbs;
    return RootTreeSpider->AddNumericSetting<TIntEditApplHandler>(s);
}

TRadioSwApplHandler* Radio(int init, const QString& path, const char* items, TApplChangeProc action)
{
    return RootTreeSpider->AddRadioSwCommand(init, path, QString::fromLatin1(items), action);
}

constexpr TStep kAcc(double atom, double fine) { return {atom, tasmAccurasy, fine, tasm3456810, 0}; }
constexpr TStep kAbs(double atom, double fine, double coarse)
{
    return {atom, tasmValueAbs, fine, tasmValueAbs, coarse};
}

} // namespace

void RegisterGssCommands()
{
    TGssHandlerTable& t = GssHandlers();
    t = TGssHandlerTable{};
    const gss::TGssSettings def = gss::DefaultGssSettings();

    t.Channel = Radio(0, QStringLiteral("Shadow:GSS:Channel"), "Ch1,Ch2,Ch3,Ch4", GssActionEnabling);

    for (int c = 0; c < 4; ++c) {
        const QString p = QStringLiteral("GSS:Ch%1:").arg(c + 1);
        TGssChannelHandlers& h = t.Ch[c];
        h.Generator = Radio(c, p + QStringLiteral("Generator"), "A,B,C,D,E,Off", GssActionGeneratorSelection);
        h.Output = Radio(def.Ch[c].Output, p + QStringLiteral("Output"),
                         "Sinewave,Pulse,PRBS,Clock,Clk16,Pattern,TDR,TDT,Pusto", GssActionOutput);
        h.Polarity = Radio(0, p + QStringLiteral("Polarity"), "Positiv,Negativ", GssActionChannelChanged);
        h.CableMode = Radio(0, p + QStringLiteral("CableMode"), "Delay,Phase", GssActionChannelChanged);
        h.CablePhase = Dbl({.Path = p + QStringLiteral("CablePhase"), .Initial = 0, .Unit = QStringLiteral("°"),
                            .Digits = 4, .Min = -180, .Mid = 0, .Max = 180,
                            .Increment = itHorizontal}, kAbs(0.1, 0.5, 15));
        h.CableLength = Dbl({.Path = p + QStringLiteral("CableLength"), .Initial = 0, .Unit = QStringLiteral("s"),
                             .Digits = 4, .Min = 0, .Mid = 3e-9, .Max = 5e-7,
                             .Increment = itHorizontal}, kAbs(1e-13, 5e-11, 1e-9));
    }

    const QString mnems = TBitRateValues::GetCommaMnems();
    const QString stdItems = mnems.isEmpty() ? QStringLiteral("Custom") : QStringLiteral("Custom,") + mnems;

    for (int g = 0; g < 5; ++g) {
        const gss::TGssGeneratorSettings& d = def.Gen[g];
        TGssGeneratorHandlers& h = t.Gen[g];
        const QString letter = QString(QChar(u'A' + g));
        const QString hz = QStringLiteral("GSS:") + letter + QStringLiteral(":Horiz:");
        const QString vt = QStringLiteral("GSS:") + letter + QStringLiteral(":Vert:");
        const QString gp = QStringLiteral("GSS:") + letter + QStringLiteral(":");
        const double period = 1 / d.Frequency;

        h.Frequency = Dbl({.Path = hz + QStringLiteral("Frequency"), .Initial = d.Frequency,
                           .Unit = QStringLiteral("Hz"), .Digits = 9, .Min = 0.01, .Mid = 1e5, .Max = 5e10,
                           .AfterChange = GssActionFrequency}, kAcc(0.001, 0.002));
        h.Period = Dbl({.Path = hz + QStringLiteral("Period"), .Initial = period, .Unit = QStringLiteral("s"),
                        .Digits = 9, .Min = 2e-11, .Mid = 1e-7, .Max = 100,
                        .AfterChange = GssActionPeriod}, kAcc(1e-15, 0.002));
        h.ParamMode = RootTreeSpider->AddRadioSwHandler(QStringLiteral("Param. Mode"), 1, hz + QStringLiteral("ParamMode"),
                                                        QStringLiteral("Absolute,Relative"), GssActionParamMode);
        h.PulseWidth = Dbl({.Path = hz + QStringLiteral("PulseWidth"), .Initial = d.PulseWidth,
                            .Unit = QStringLiteral("s"), .Digits = 3, .Min = 2e-11, .Mid = 2e-6, .Max = 50,
                            .AfterChange = GssActionPulseWidth}, kAcc(1e-12, 0.01));
        h.RelPulseWd = Dbl({.Path = hz + QStringLiteral("RelPulseWd"), .Initial = d.PulseWidth / period * 100,
                            .Unit = QStringLiteral("%"), .Digits = 4, .Min = 0, .Mid = 50, .Max = 100,
                            .AfterChange = GssActionRelPulseWd}, kAcc(1e-12, 0.01));
        h.PulseRiseT = Dbl({.Path = hz + QStringLiteral("PulseRiseT"), .Initial = d.PulseRiseT,
                            .Unit = QStringLiteral("s"), .Digits = 3, .Min = 1e-12, .Mid = 1e-7, .Max = 25,
                            .AfterChange = GssActionPulseRiseT}, kAcc(1e-13, 0.01));
        h.RelPulseRiseT = Dbl({.Path = hz + QStringLiteral("RelPulseRiseT"), .Initial = d.PulseRiseT / period * 100,
                               .Unit = QStringLiteral("%"), .Digits = 4, .Min = 0, .Mid = 50, .Max = 100,
                               .AfterChange = GssActionRelPulseRiseT}, kAbs(0.1, 1, 5));
        h.PulseFallT = Dbl({.Path = hz + QStringLiteral("PulseFallT"), .Initial = d.PulseFallT,
                            .Unit = QStringLiteral("s"), .Digits = 3, .Min = 1e-12, .Mid = 1e-7, .Max = 25,
                            .AfterChange = GssActionPulseFallT}, kAcc(1e-13, 0.01));
        h.RelPulseFallT = Dbl({.Path = hz + QStringLiteral("RelPulseFallT"), .Initial = d.PulseFallT / period * 100,
                               .Unit = QStringLiteral("%"), .Digits = 4, .Min = 0, .Mid = 50, .Max = 100,
                               .AfterChange = GssActionRelPulseFallT}, kAbs(0.1, 1, 5));
        h.Jitter = Dbl({.Path = hz + QStringLiteral("Jitter"), .Initial = d.Jitter, .Unit = QStringLiteral("s"),
                        .Digits = 3, .Min = 1e-13, .Mid = 1e-12, .Max = 5e-5,
                        .AfterChange = GssActionGeneratorChanged}, kAcc(5e-15, 0.05));
        h.Jitter->SetWithZero(true);
        h.Distorsion = Dbl({.Path = hz + QStringLiteral("Distorsion"), .Initial = 0, .Unit = QStringLiteral("%"),
                            .Digits = 3, .Min = 0, .Mid = 0, .Max = 100,
                            .AfterChange = GssActionGeneratorChanged}, kAbs(0.1, 1, 5));
        h.DeltaPhase = Dbl({.Path = hz + QStringLiteral("DeltaPhase"), .Initial = 0, .Unit = QStringLiteral("°"),
                            .Digits = 4, .Min = -45, .Mid = 0, .Max = 45, .AfterChange = GssActionGeneratorChanged},
                           {.atom = 0.0001, .fineMode = tasmValueAbs, .fine = 0.001, .coarseMode = tasmAccurasy,
                            .coarse = 0.5});
        h.StdFreq = RootTreeSpider->AddRadioSwCommand(0, hz + QStringLiteral("StdFreq"), stdItems, GssActionStdFreq);
        if (g < 2) h.StdFreq->SetDisabled(true);

        for (int c = 0; c < 4; ++c) {
            const QString cp = vt + QStringLiteral("Ch%1:").arg(c + 1);
            h.Amplitude[c] = Dbl({.Path = cp + QStringLiteral("Amplitude"), .Initial = d.Amplitude[c],
                                  .Unit = QStringLiteral("V"), .Digits = 4, .Min = 0.001, .Mid = 0.5, .Max = 2,
                                  .SourceBits = uint64_t(1) << c,
                                  .AfterChange = GssActionGeneratorChanged}, kAcc(5e-5, 0.005));
            h.Amplitude[c]->SetWithZero(true);
            h.Offset[c] = Dbl({.Path = cp + QStringLiteral("Offset"), .Initial = 0, .Unit = QStringLiteral("V"),
                               .Digits = 4, .Min = -1, .Mid = 0, .Max = 1,
                               .AfterChange = GssActionGeneratorChanged}, kAbs(1e-4, 0.0005, 0.01));
            h.Noise[c] = Dbl({.Path = cp + QStringLiteral("Noise"), .Initial = d.Noise[c], .Unit = QStringLiteral("V"),
                              .Digits = 3, .Min = 0, .Mid = 0.001, .Max = 0.1,
                              .AfterChange = GssActionGeneratorChanged}, {1e-4, tasmAccurasy, 0.01, tasmAccurasy, 0.1});
            if (c == 2)
                h.LJ_Phase = Dbl({.Path = cp + QStringLiteral("LJ_Phase"), .Initial = 30, .Unit = QStringLiteral("°"),
                                  .Digits = 3, .Min = -180, .Mid = 30, .Max = 180,
                                  .AfterChange = GssActionGeneratorChanged}, kAbs(0.1, 1, 5));
            if (c == 3)
                h.LJ_dPhase = Dbl({.Path = cp + QStringLiteral("LJ_dPhase"), .Initial = -90,
                                   .Unit = QStringLiteral("°"), .Digits = 3, .Min = -180, .Mid = 30, .Max = 180,
                                   .AfterChange = GssActionGeneratorChanged}, kAbs(0.1, 1, 5));
        }
        h.TDROvershot = Int({.Path = vt + QStringLiteral("TDROvershot"), .Initial = 10, .Unit = QStringLiteral("%"),
                             .Digits = 3, .Min = 0, .Mid = 10, .Max = 50, .CoarseStep = 5, .FineStep = 1,
                             .AfterChange = GssActionGeneratorChanged});
        h.TDRSkol = Int({.Path = vt + QStringLiteral("TDRSkol"), .Initial = 5, .Unit = QStringLiteral("%"),
                         .Digits = 3, .Min = -20, .Mid = 0, .Max = 20, .CoarseStep = 5, .FineStep = 1,
                         .AfterChange = GssActionGeneratorChanged});
        h.TDRCircuit = Radio(gss::tdrOpen, vt + QStringLiteral("TDRCircuit"), "Off,Open,Short,R50,Rx,RR5015050,Lx,Cx",
                             GssActionGeneratorChanged);
        h.TDTCircuit = Radio(gss::tdtStimul, vt + QStringLiteral("TDTCircuit"), "Off,Stimul,DB6NS3,RR5015050,Lx,Cx",
                             GssActionGeneratorChanged);
        h.PosOvershot = Dbl({.Path = vt + QStringLiteral("PosOvershot"), .Initial = d.PosOvershot,
                             .Unit = QStringLiteral("%"), .Digits = 3, .Min = -70, .Mid = 0, .Max = 300,
                             .AfterChange = GssActionGeneratorChanged}, kAbs(0.01, 0.1, 5));
        h.NegOvershot = Dbl({.Path = vt + QStringLiteral("NegOvershot"), .Initial = d.NegOvershot,
                             .Unit = QStringLiteral("%"), .Digits = 3, .Min = -29, .Mid = 0, .Max = 300,
                             .AfterChange = GssActionGeneratorChanged}, kAbs(0.01, 0.1, 5));
        h.Droop = Dbl({.Path = vt + QStringLiteral("Droop"), .Initial = d.Droop, .Unit = QStringLiteral("%"),
                       .Digits = 3, .Min = -10, .Mid = 0, .Max = 70,
                       .AfterChange = GssActionGeneratorChanged}, kAbs(0.01, 0.1, 5));
        h.PrbsMode = Radio(d.PrbsMode, vt + QStringLiteral("PrbsMode"), "NRZ,RZ,PAM4", GssActionPrbsMode);
        h.TestPatt = Radio(gss::tpPRBS5, vt + QStringLiteral("TestPatt"),
                           "PRBS5,PRBS6,PRBS7,PRBS8,PRBS9,PRBS10,PRBS11,PRBS12,PRBS13,PRBS14,PRBS15,SEC32767,"
                           "SEC65535,Square,SEQ160,JPo3A,JPo3B",
                           GssActionGeneratorChanged);
        h.IsiLevel = Dbl({.Path = vt + QStringLiteral("IsiLevel"), .Name = QStringLiteral("GSS:D:Vert:IsiLvl"),
                          .Initial = 100, .Unit = QStringLiteral("%"), .Digits = 3, .Min = 0, .Mid = 100, .Max = 500,
                          .AfterChange = GssActionGeneratorChanged}, kAbs(0.1, 1, 20));
        h.Pam4Level1 = Dbl({.Path = vt + QStringLiteral("Pam4Level1"), .Initial = 33.33, .Unit = QStringLiteral("%"),
                            .Digits = 4, .Min = 10, .Mid = 33.33, .Max = 45,
                            .AfterChange = GssActionGeneratorChanged}, kAbs(0.01, 1, 3));
        h.Pam4Level2 = Dbl({.Path = vt + QStringLiteral("Pam4Level2"), .Initial = 66.67, .Unit = QStringLiteral("%"),
                            .Digits = 4, .Min = 55, .Mid = 66.67, .Max = 90,
                            .AfterChange = GssActionGeneratorChanged}, kAbs(0.01, 1, 3));
        h.PeriodJitter = Dbl({.Path = gp + QStringLiteral("PeriodJitter"), .Initial = 0, .Unit = QStringLiteral("%"),
                              .Digits = 3, .Min = 0, .Mid = 5, .Max = 50,
                              .AfterChange = GssActionGeneratorChanged}, kAbs(0.05, 0.1, 1));
        h.InterSymbIJ = Dbl({.Path = gp + QStringLiteral("InterSymbIJ"), .Initial = 0, .Unit = QStringLiteral("%"),
                             .Digits = 3, .Min = -25, .Mid = 0, .Max = 25,
                             .AfterChange = GssActionGeneratorChanged}, kAbs(0.05, 0.1, 1));
        h.DutyCycleDist = Dbl({.Path = gp + QStringLiteral("DutyCycleDist"), .Initial = 0, .Unit = QStringLiteral("%"),
                               .Digits = 3, .Min = -20, .Mid = 0, .Max = 20,
                               .AfterChange = GssActionGeneratorChanged}, kAbs(0.05, 0.1, 2));
        h.SubRateJit = Dbl({.Path = gp + QStringLiteral("SubRateJit"), .Initial = 0, .Unit = QStringLiteral("%"),
                            .Digits = 3, .Min = 0, .Mid = 5, .Max = 25,
                            .AfterChange = GssActionGeneratorChanged}, kAbs(0.05, 0.1, 1));
        // The divider starts at its own minimum: the sub-rate table divides by it.
        h.SubRateDiv = Int({.Path = gp + QStringLiteral("SubRateDiv"), .Initial = 2, .Unit = QStringLiteral(""),
                            .Digits = 3, .Min = 2, .Mid = 8, .Max = 32, .CoarseStep = 1, .FineStep = 1,
                            .AfterChange = GssActionGeneratorChanged});
    }

    t.ModInterpol = Radio(0, QStringLiteral("Shadow:GSS:ModInterpol"), "None,Slow,Medium,Fast", nullptr);
    t.FineInterp = Radio(0, QStringLiteral("Shadow:GSS:FineInterp"), "Off,ps500,ps200,ps100,ps50,ps20,ps10,ps5,ps2,Equal",
                         nullptr);
    t.FineIntRound1ps = RootTreeSpider->AddOnOffCommand(false, QStringLiteral("Shadow:GSS:FineIntRound1ps"));
    t.SegmInterval = Dbl({.Path = QStringLiteral("Shadow:GSS:SegmInterval"), .Initial = 0.002,
                          .Unit = QStringLiteral("s"), .Digits = 3, .Min = 0.0002, .Mid = 0.001,
                          .Max = 10}, kAcc(1e-5, 0.01));
    InstallGssTreeSource();
    // The interface may have been chosen before these settings existed.
    ApplyGssGeneratorSelections();
}
