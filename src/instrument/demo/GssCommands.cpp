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

TDoubleEditApplHandler* Dbl(double init, const QString& path, const char* unit, double mn, double md, double mx,
                            int digits, TStep st, TApplChangeProc action, TIncrementType inc = itVertical,
                            uint64_t bits = 0, const QString& name = QStringLiteral("?"))
{
    return RootTreeSpider->AddNumericSetting({.Path = path, .Name = name, .Initial = init,
                                              .Unit = QString::fromUtf8(unit), .MegaMicro = ammBoth, .Digits = digits,
                                              .Min = mn, .Mid = md, .Max = mx, .CoarseMode = st.coarseMode,
                                              .CoarseStep = st.coarse, .FineMode = st.fineMode, .FineStep = st.fine,
                                              .Atom = st.atom, .Increment = inc, .SourceBits = bits,
                                              .AfterChange = action});
}

TIntEditApplHandler* Int(double init, const QString& path, const char* unit, double mn, double md, double mx,
                         int digits, double fine, double coarse, TApplChangeProc action)
{
    return RootTreeSpider->AddNumericSetting<TIntEditApplHandler>(
            {.Path = path, .Initial = init, .Unit = QString::fromUtf8(unit), .MegaMicro = ammBoth, .Digits = digits,
             .Min = mn, .Mid = md, .Max = mx, .CoarseMode = tasmValueAbs, .CoarseStep = coarse,
             .FineMode = tasmValueAbs, .FineStep = fine, .AfterChange = action});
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
        h.CablePhase = Dbl(0, p + QStringLiteral("CablePhase"), "°", -180, 0, 180, 4, kAbs(0.1, 0.5, 15), nullptr,
                           itHorizontal);
        h.CableLength = Dbl(0, p + QStringLiteral("CableLength"), "s", 0, 3e-9, 5e-7, 4, kAbs(1e-13, 5e-11, 1e-9),
                            nullptr, itHorizontal);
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

        h.Frequency = Dbl(d.Frequency, hz + QStringLiteral("Frequency"), "Hz", 0.01, 1e5, 5e10, 9, kAcc(0.001, 0.002),
                          GssActionFrequency);
        h.Period = Dbl(period, hz + QStringLiteral("Period"), "s", 2e-11, 1e-7, 100, 9, kAcc(1e-15, 0.002),
                       GssActionPeriod);
        h.ParamMode = RootTreeSpider->AddRadioSwHandler(QStringLiteral("Param. Mode"), 1, hz + QStringLiteral("ParamMode"),
                                                        QStringLiteral("Absolute,Relative"), GssActionParamMode);
        h.PulseWidth = Dbl(d.PulseWidth, hz + QStringLiteral("PulseWidth"), "s", 2e-11, 2e-6, 50, 3, kAcc(1e-12, 0.01),
                           GssActionPulseWidth);
        h.RelPulseWd = Dbl(d.PulseWidth / period * 100, hz + QStringLiteral("RelPulseWd"), "%", 0, 50, 100, 4,
                           kAcc(1e-12, 0.01), GssActionRelPulseWd);
        h.PulseRiseT = Dbl(d.PulseRiseT, hz + QStringLiteral("PulseRiseT"), "s", 1e-12, 1e-7, 25, 3, kAcc(1e-13, 0.01),
                           GssActionPulseRiseT);
        h.RelPulseRiseT = Dbl(d.PulseRiseT / period * 100, hz + QStringLiteral("RelPulseRiseT"), "%", 0, 50, 100, 4,
                              kAbs(0.1, 1, 5), GssActionRelPulseRiseT);
        h.PulseFallT = Dbl(d.PulseFallT, hz + QStringLiteral("PulseFallT"), "s", 1e-12, 1e-7, 25, 3, kAcc(1e-13, 0.01),
                           GssActionPulseFallT);
        h.RelPulseFallT = Dbl(d.PulseFallT / period * 100, hz + QStringLiteral("RelPulseFallT"), "%", 0, 50, 100, 4,
                              kAbs(0.1, 1, 5), GssActionRelPulseFallT);
        h.Jitter = Dbl(d.Jitter, hz + QStringLiteral("Jitter"), "s", 1e-13, 1e-12, 5e-5, 3, kAcc(5e-15, 0.05),
                       GssActionGeneratorChanged);
        h.Jitter->SetWithZero(true);
        h.Distorsion = Dbl(0, hz + QStringLiteral("Distorsion"), "%", 0, 0, 100, 3, kAbs(0.1, 1, 5),
                           GssActionGeneratorChanged);
        h.DeltaPhase = Dbl(0, hz + QStringLiteral("DeltaPhase"), "°", -45, 0, 45, 4,
                           {0.0001, tasmValueAbs, 0.001, tasmAccurasy, 0.5}, GssActionGeneratorChanged);
        h.StdFreq = RootTreeSpider->AddRadioSwCommand(0, hz + QStringLiteral("StdFreq"), stdItems, GssActionStdFreq);
        if (g < 2) h.StdFreq->SetDisabled(true);

        for (int c = 0; c < 4; ++c) {
            const QString cp = vt + QStringLiteral("Ch%1:").arg(c + 1);
            h.Amplitude[c] = Dbl(d.Amplitude[c], cp + QStringLiteral("Amplitude"), "V", 0.001, 0.5, 2, 4,
                                 kAcc(5e-5, 0.005), GssActionGeneratorChanged, itVertical, uint64_t(1) << c);
            h.Amplitude[c]->SetWithZero(true);
            h.Offset[c] = Dbl(0, cp + QStringLiteral("Offset"), "V", -1, 0, 1, 4, kAbs(1e-4, 0.0005, 0.01),
                              GssActionGeneratorChanged);
            h.Noise[c] = Dbl(d.Noise[c], cp + QStringLiteral("Noise"), "V", 0, 0.001, 0.1, 3,
                             {1e-4, tasmAccurasy, 0.01, tasmAccurasy, 0.1}, GssActionGeneratorChanged);
            if (c == 2)
                h.LJ_Phase = Dbl(30, cp + QStringLiteral("LJ_Phase"), "°", -180, 30, 180, 3, kAbs(0.1, 1, 5),
                                 GssActionGeneratorChanged);
            if (c == 3)
                h.LJ_dPhase = Dbl(-90, cp + QStringLiteral("LJ_dPhase"), "°", -180, 30, 180, 3, kAbs(0.1, 1, 5),
                                  GssActionGeneratorChanged);
        }
        h.TDROvershot = Int(10, vt + QStringLiteral("TDROvershot"), "%", 0, 10, 50, 3, 1, 5, GssActionGeneratorChanged);
        h.TDRSkol = Int(5, vt + QStringLiteral("TDRSkol"), "%", -20, 0, 20, 3, 1, 5, GssActionGeneratorChanged);
        h.TDRCircuit = Radio(gss::tdrOpen, vt + QStringLiteral("TDRCircuit"), "Off,Open,Short,R50,Rx,RR5015050,Lx,Cx",
                             GssActionGeneratorChanged);
        h.TDTCircuit = Radio(gss::tdtStimul, vt + QStringLiteral("TDTCircuit"), "Off,Stimul,DB6NS3,RR5015050,Lx,Cx",
                             GssActionGeneratorChanged);
        h.PosOvershot = Dbl(d.PosOvershot, vt + QStringLiteral("PosOvershot"), "%", -70, 0, 300, 3, kAbs(0.01, 0.1, 5),
                            GssActionGeneratorChanged);
        h.NegOvershot = Dbl(d.NegOvershot, vt + QStringLiteral("NegOvershot"), "%", -29, 0, 300, 3, kAbs(0.01, 0.1, 5),
                            GssActionGeneratorChanged);
        h.Droop = Dbl(d.Droop, vt + QStringLiteral("Droop"), "%", -10, 0, 70, 3, kAbs(0.01, 0.1, 5),
                      GssActionGeneratorChanged);
        h.PrbsMode = Radio(d.PrbsMode, vt + QStringLiteral("PrbsMode"), "NRZ,RZ,PAM4", GssActionPrbsMode);
        h.TestPatt = Radio(gss::tpPRBS5, vt + QStringLiteral("TestPatt"),
                           "PRBS5,PRBS6,PRBS7,PRBS8,PRBS9,PRBS10,PRBS11,PRBS12,PRBS13,PRBS14,PRBS15,SEC32767,"
                           "SEC65535,Square,SEQ160,JPo3A,JPo3B",
                           GssActionGeneratorChanged);
        h.IsiLevel = Dbl(100, vt + QStringLiteral("IsiLevel"), "%", 0, 100, 500, 3, kAbs(0.1, 1, 20),
                         GssActionGeneratorChanged, itVertical, 0, QStringLiteral("GSS:D:Vert:IsiLvl"));
        h.Pam4Level1 = Dbl(33.33, vt + QStringLiteral("Pam4Level1"), "%", 10, 33.33, 45, 4, kAbs(0.01, 1, 3),
                           GssActionGeneratorChanged);
        h.Pam4Level2 = Dbl(66.67, vt + QStringLiteral("Pam4Level2"), "%", 55, 66.67, 90, 4, kAbs(0.01, 1, 3),
                           GssActionGeneratorChanged);
        h.PeriodJitter = Dbl(0, gp + QStringLiteral("PeriodJitter"), "%", 0, 5, 50, 3, kAbs(0.05, 0.1, 1),
                             GssActionGeneratorChanged);
        h.InterSymbIJ = Dbl(0, gp + QStringLiteral("InterSymbIJ"), "%", -25, 0, 25, 3, kAbs(0.05, 0.1, 1),
                            GssActionGeneratorChanged);
        h.DutyCycleDist = Dbl(0, gp + QStringLiteral("DutyCycleDist"), "%", -20, 0, 20, 3, kAbs(0.05, 0.1, 2),
                              GssActionGeneratorChanged);
        h.SubRateJit = Dbl(0, gp + QStringLiteral("SubRateJit"), "%", 0, 5, 25, 3, kAbs(0.05, 0.1, 1),
                           GssActionGeneratorChanged);
        // The divider starts at its own minimum: the sub-rate table divides by it.
        h.SubRateDiv = Int(2, gp + QStringLiteral("SubRateDiv"), "", 2, 8, 32, 3, 1, 1, GssActionGeneratorChanged);
    }

    t.ModInterpol = Radio(0, QStringLiteral("Shadow:GSS:ModInterpol"), "None,Slow,Medium,Fast", nullptr);
    t.FineInterp = Radio(0, QStringLiteral("Shadow:GSS:FineInterp"), "Off,ps500,ps200,ps100,ps50,ps20,ps10,ps5,ps2,Equal",
                         nullptr);
    t.FineIntRound1ps = RootTreeSpider->AddOnOffCommand(false, QStringLiteral("Shadow:GSS:FineIntRound1ps"));
    t.SegmInterval = Dbl(0.002, QStringLiteral("Shadow:GSS:SegmInterval"), "s", 0.0002, 0.001, 10, 3, kAcc(1e-5, 0.01),
                         nullptr);
    InstallGssTreeSource();
    // The interface may have been chosen before these settings existed.
    ApplyGssGeneratorSelections();
}
