// TDR and TDT through the real program on the demo instrument: a model
// without a step generator keeps every "TDR:" command and processes and sends
// nothing; the 2k04 with its generator measures the demo's simulated lines,
// corrects the channel into F1, and its wizard can be cancelled at every step.
#include "TdrFixture.h"

#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "acquisition/AcquisitionPages.h"
#include "display/MarkerLayers.h"
#include "display/ScreenContainer.h"
#include "framework/ButtonGrids.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Editors.h"
#include "framework/SideMenuPage.h"
#include "framework/TreeLookup.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ScriptedTransport.h"
#include "shell/MainWindow.h"
#include "tdr/ExcessLC.h"
#include "tdr/TdrMeasurements.h"
#include "tdr/TdrWizard.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"

namespace {

// The setup lines of the TDR settings, as a setup file holds them.
QStringList TdrSetupLines()
{
    QStringList all, tdr;
    RootTreeSpider->FillSetupStringList(all);
    for (const QString& l : all)
        if (l.startsWith(QLatin1String("TDR:"), Qt::CaseInsensitive)) tdr << l;
    return tdr;
}

QStringList AllSetupLines()
{
    QStringList all;
    RootTreeSpider->FillSetupStringList(all);
    return all;
}

// The lines of b that a lacks, and those of a that b lacks, marked.
QStringList Differences(const QStringList& a, const QStringList& b)
{
    QStringList d;
    for (const QString& l : b)
        if (!a.contains(l)) d << QStringLiteral("+ ") + l;
    for (const QString& l : a)
        if (!b.contains(l)) d << QStringLiteral("- ") + l;
    return d;
}

// A source's values from t0 to t1 (seconds), as a remote client reads them;
// empty when one of them is not a number.
std::vector<double> ValuesOfWaveform(const char* source, double t0, double t1)
{
    QString respond, error;
    TCOMRC::Execute(QStringLiteral(":Wfm:Source %1;:Wfm:Preamb? XINC").arg(QLatin1String(source)), respond, error);
    const double dt = respond.trimmed().toDouble();
    TCOMRC::Execute(QStringLiteral(":Wfm:Preamb? XORG"), respond, error);
    const double t00 = respond.trimmed().toDouble();
    TCOMRC::Execute(QStringLiteral(":Wfm:Data?"), respond, error);
    const QStringList values = respond.split(QLatin1Char(','));
    if (!(dt > 0)) return {};
    std::vector<double> v;
    for (int i = int((t0 - t00) / dt); i <= int((t1 - t00) / dt) && i < values.size(); ++i) {
        bool ok = false;
        v.push_back(values[i].trimmed().toDouble(&ok));
        if (!ok) return {};
    }
    return v;
}

double MeanOfWaveform(const char* source, double t0, double t1)
{
    const std::vector<double> v = ValuesOfWaveform(source, t0, t1);
    return v.empty() ? NAN : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

double MedianOfWaveform(const char* source, double t0, double t1)
{
    std::vector<double> v = ValuesOfWaveform(source, t0, t1);
    if (v.empty()) return NAN;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

constexpr double kRx = 85.0;
constexpr double kRhoRx = 35.0 / 135.0;
// A line read through a calibration: the calibration's error and the noise of a few
// averaged acquisitions together.
constexpr double kLineTolerance = 0.03;

} // namespace

TEST_F(TdrProgramTest, WithoutAStepGeneratorEveryCommandAnswersRoundTripsAndNothingRunsOrIsSent)
{
    Start(tou_ModelB03);
    EXPECT_FALSE(HasStepGenerator());
    // No TDR/TDT page: its toolbar button is blank and disabled, and a client
    // that asks for the page kind is refused.
    TApplCheckBtnsGrid* toolbar = Morda_fr()->MainToolbars;
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->Items().value(SMTDR), QString());
    EXPECT_TRUE(toolbar->DisabledBtns() & (uint64_t(1) << SMTDR));
    Remote(QStringLiteral(":Gui:SideMenu:Left:Menu R1"));
    EXPECT_NE(ShownSideMenuKinds[somLeft], SMTDR);

    // Every TDR command a remote client reaches answers (the actions aside,
    // which do rather than answer).
    QStringList listing;
    RootTreeSpider->PrintFullMnemonicsForAllHeaders(listing);
    int answered = 0;
    for (const QString& line : listing) {
        const QString path = line.section(QLatin1Char('\t'), 0, 0).trimmed();
        if (!path.startsWith(QLatin1String("TDR:")) || path.endsWith(QLatin1String("DoCalibrateRho")) ||
            path.endsWith(QLatin1String("SaveRefWfm")) || path.endsWith(QLatin1String("Autocal")))
            continue;
        const QString answer = Remote(QLatin1Char(':') + path + QLatin1Char('?'));
        EXPECT_FALSE(answer.isEmpty() || answer == QLatin1String("ERROR") || answer.startsWith(QLatin1String("FAILED")))
            << path.toStdString() << " -> " << answer.toStdString();
        ++answered;
    }
    EXPECT_GT(answered, 80);

    // A setting of every kind away from its default, then through a setup file.
    Remote(QStringLiteral(":Save:Setup:FileName base;:Save:Setup:Save"));
    const QString changes = QStringLiteral(
        ":TDR:Mode TDR;:TDR:Ch1:Polar Neg;:TDR:Ch2:VertScaleTDR Ohm;:TDR:Ch1:VertScaleTDT Gain;"
        ":TDR:Ch1:CorrectTime 100ps;:TDR:Ch1:RefPlane 5ns;:TDR:Ch2:RefAmplTDR 0.15;:TDR:Ch1:BaseLineTDR 0.22;"
        ":TDR:Ch2:RefAmplTDT 0.3;:TDR:Ch2:RefZeroTDT 0.01;:TDR:HorScale Meter;:TDR:Unit DielConst;:TDR:DielConst 4;"
        ":TDR:Stimul:G1VsG2 Paired;:TDR:Stimul:Period 20us;:TDR:Stimul:Width 2us;:TDR:Stimul:PreTrig 30ns;"
        ":TDR:Stimul:Deskew 100ps;:TDR:Stimul:Td:Out2:CurrentMode Auto;:TDR:Stimul:Td:Out1:Sensitive 0.03;"
        ":TDR:Stimul:Srd:Out1:Perform Fast;:TDR:Measure ON;:TDR:Source Ch2;:TDR:ViewMargins OFF;"
        ":TDR:Ch2:TdrParams MaxReflect;:TDR:NormCh1:TdtParams Gain;:TDR:Ch1:LeftMargins MID;:TDR:Ch1:RightMargins MID");
    Remote(changes);
    EXPECT_EQ(Remote(QStringLiteral(":TDR:Mode?;:TDR:Ch1:Polar?;:TDR:DielConst?;:TDR:Ch2:TdrParams?")),
              QStringLiteral("TDR;NEG;4 ;MAXREFLECT"));
    const QStringList changed = TdrSetupLines();
    Remote(QStringLiteral(":Save:Setup:FileName tdr;:Save:Setup:Save;:Save:Setup:FileName base;:Save:Setup:Recall"));
    EXPECT_NE(TdrSetupLines(), changed);
    Remote(QStringLiteral(":Save:Setup:FileName tdr;:Save:Setup:Recall"));
    EXPECT_EQ(TdrSetupLines(), changed);

    // Nothing is processed: the acquisition keeps its mode, the channels their
    // volts, F1 stays free, no wizard or question comes up, no readout applies.
    ASSERT_TRUE(Acquire(2));
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?")), QStringLiteral("SAMPLE"));
    EXPECT_EQ(Remote(QStringLiteral(":Wfm:Source Ch1;:Wfm:Preamb? YU")), QStringLiteral("V"));
    platform::HeadlessDialogs()->Clear();
    Remote(QStringLiteral(":TDR:Ch1:Normalize ON;:TDR:Ch1:DoCalibrateRho;:TDR:Ch2:SaveRefWfm"));
    EXPECT_FALSE(TdrWizardExists());
    EXPECT_TRUE(platform::HeadlessDialogs()->Shown().empty());
    EXPECT_EQ(Remote(QStringLiteral(":F1:On?")), QStringLiteral("OFF"));
    EXPECT_FALSE(Heterogeneity().FHeterogeneityEnable);

    // Nothing is sent: with an instrument on the wire, no generator command goes out.
    SetRunControl(0);
    ASSERT_TRUE(WaitFor([] { return !AcquisitionRunning(); }));
    auto script = ConnectScriptedInstrument(TTransportKind::tkUsb, nullptr);
    Remote(QStringLiteral(":TDR:Stimul:Out1:On ON;:TDR:Stimul:Width 3us;:TDR:Stimul:Deskew 20ps;"
                          ":TDR:Stimul:Td:Out1:Sensitive 0.02;:TDR:Stimul:Srd:Out1:Perform Flat;:TDR:Stimul:Td:Out1:Autocal"));
    for (const QString& l : script->Lines()) EXPECT_FALSE(l.contains(QLatin1String("GEN"), Qt::CaseInsensitive)) << l.toStdString();
    CurrentInterface()->Define(QStringLiteral("Demo"));
    SetUsbTransport(nullptr);
}

TEST_F(TdrProgramTest, GeneratorCommandsGoOutOnlyWithAStepGenerator)
{
    Start(tou_ModelB04);
    EXPECT_TRUE(IsTDGenBuild());
    SetRunControl(0);
    ASSERT_TRUE(WaitFor([] { return !AcquisitionRunning(); }));
    auto script = ConnectScriptedInstrument(TTransportKind::tkUsb, nullptr);
    script->AnswerWhen("TdGen:DetectHeads?", "0.06 0.25\r\n");
    Remote(QStringLiteral(":TDR:Stimul:Out1:On ON;:TDR:Stimul:Width 3us"));
    const QStringList sent = script->Lines();
    EXPECT_TRUE(sent.contains(QStringLiteral("TdGen:DetectHeads? 1")));
    EXPECT_TRUE(sent.contains(QStringLiteral("TDGEN:OUT1:Enable On"))) << sent.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("TDGEN:OUT1:Polarity Pos")));
    EXPECT_TRUE(sent.contains(QStringLiteral("TDGEN:Width 3E-6"))) << sent.join(QLatin1Char('|')).toStdString();
    // The instrument's head on Out1 answers 0.06 (x 0.985): present and positive.
    EXPECT_EQ(Remote(QStringLiteral(":TDR:Stimul:Td:Out1:Head?;:TDR:Stimul:Td:Out1:CurrentMode?")),
              QStringLiteral("Positive TD Head;AUTO"));
    // Out2's answer, 0.25 x 0.985, lies outside the band of a working head.
    platform::HeadlessDialogs()->Clear();
    Remote(QStringLiteral(":TDR:Stimul:Out2:On ON"));
    EXPECT_EQ(Remote(QStringLiteral(":TDR:Stimul:Out2:On?;:TDR:Stimul:Td:Out2:Head?")), QStringLiteral("OFF;Bad TD Head"));
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text, QStringLiteral("TD Head 2 does not work properly!"));
    CurrentInterface()->Define(QStringLiteral("Demo"));
    SetUsbTransport(nullptr);
}

namespace {

// TDR on Ch1 with Out1, the demo channel showing its line, the step near the
// left of the screen.
void SetUpDemoLine(const char* circuit, bool idealGenerator)
{
    QString respond, error;
    TCOMRC::Execute(QStringLiteral(":TDR:Stimul:Out1:On ON;:TDR:Mode TDR;:GSS:Ch1:Output TDR;:TB:TrigPos 0;"
                                   ":GSS:A:Vert:TDRCircuit %1")
                        .arg(QLatin1String(circuit)),
                    respond, error);
    if (idealGenerator) TCOMRC::Execute(QStringLiteral(":GSS:A:Vert:TDRSkol 0"), respond, error);
}

} // namespace

TEST_F(TdrProgramTest, CalibratedDemoLineShowsItsImpedanceMeasurementsAndDistances)
{
    Start(tou_ModelB04);
    SetUpDemoLine("Open", true);
    // TDR averages and routes Ch1 to the output that is on.
    EXPECT_EQ(Remote(QStringLiteral(":TDR:Mode?;:Acq:Mode?;:Acq:NAvg?;:TDR:Ch1:Destination?")),
              QStringLiteral("TDR;AVERAGE;16 ;G1"));

    // The calibration finds the open end 3 ns behind the incident step.
    platform::HeadlessDialogs()->Clear();
    Remote(QStringLiteral(":TDR:Ch1:DoCalibrateRho"));
    ASSERT_TRUE(TdrWizardExists());
    ASSERT_TRUE(WaitFor([] { return !TdrWizardExists(); }, testsupport::kGuardMs));
    ASSERT_FALSE(platform::HeadlessDialogs()->Shown().empty());
    EXPECT_TRUE(platform::HeadlessDialogs()->Shown()[0].Text.contains(QLatin1String("Channel 1 TDR Rho/Ohm calibration")));
    auto value = [](const char* path) { return GetValueForProgram(FindHandlerAt<TDoubleEditApplHandler>(QLatin1String(path))); };
    EXPECT_NEAR(value("TDR:Ch1:RefPlane"), 13e-9, 0.3e-9);
    EXPECT_NEAR(value("TDR:Ch1:BaseLineTDR"), 0.225, 0.005);
    EXPECT_NEAR(value("TDR:Ch1:RefAmplTDR"), 0.1125, 0.003);
    // Everything the wizard set for itself is back.
    EXPECT_EQ(Remote(QStringLiteral(":Acq:Mode?;:GSS:A:Vert:TDRCircuit?")), QStringLiteral("AVERAGE;OPEN"));

    // An 85-ohm line in ohm and in rho. The reading carries the calibration's
    // own error (its step amplitude is only known to within the 2.7 % above),
    // so it is checked to within 3 %.
    // The channel page shown meanwhile puts its scale and offset editors on
    // the unit's settings.
    Remote(QStringLiteral(":Gui:SideMenu:Left:Menu Ch"));
    auto* page = dynamic_cast<TChan_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(page, nullptr);
    const auto bound = [](const TApplEditor* e) { return e->MyHandler() ? e->MyHandler()->Command().toUpper() : QString(); };
    EXPECT_EQ(bound(page->aeScale), QStringLiteral("CH1:SCALE"));
    Remote(QStringLiteral(":GSS:A:Vert:TDRCircuit Rx;:TDR:Ch1:VertScaleTDR Ohm"));
    EXPECT_EQ(bound(page->aeScale), QStringLiteral("CH1:OHMSCALE"));
    EXPECT_EQ(bound(page->aeOffset), QStringLiteral("CH1:OHMOFFSET"));
    ASSERT_TRUE(Acquire(3));
    EXPECT_EQ(Remote(QStringLiteral(":Wfm:Source Ch1;:Wfm:Preamb? YU")), QStringLiteral("\u03A9"));
    EXPECT_NEAR(MeanOfWaveform("Ch1", 18e-9, 30e-9), kRx, kLineTolerance * kRx);
    // Two markers of the X or XY kind on this one waveform in ohm give the
    // excess L or C; a marker on another source or of the Y kind ends it.
    const auto excess = [] { return Heterogeneity().FHeterogeneityEnable; };
    Remote(QStringLiteral(":Mark:Type MX;:Mark:M1:Source Ch1;:Mark:M2:Source Ch1"));
    ASSERT_TRUE(WaitFor(excess));
    EXPECT_TRUE(Heterogeneity().FOhm);
    EXPECT_EQ(Heterogeneity().FSignal, 0);
    Remote(QStringLiteral(":Mark:M2:Source Ch2"));
    ASSERT_TRUE(WaitFor([&] { return !excess(); }));
    Remote(QStringLiteral(":Mark:Type XY;:Mark:M2:Source Ch1"));
    ASSERT_TRUE(WaitFor(excess));
    Remote(QStringLiteral(":Mark:Type MY"));
    ASSERT_TRUE(WaitFor([&] { return !excess(); }));
    Remote(QStringLiteral(":Mark:Type Off"));
    Remote(QStringLiteral(":TDR:Ch1:VertScaleTDR Rho"));
    EXPECT_EQ(bound(page->aeScale), QStringLiteral("CH1:RHOSCALE"));
    ASSERT_TRUE(Acquire(2));
    EXPECT_NEAR(MeanOfWaveform("Ch1", 18e-9, 30e-9), kRhoRx, kLineTolerance * kRhoRx);

    // The largest reflection between the margins, in percent of the step;
    // Ch2 was never calibrated, so its parameter first asks for that.
    platform::HeadlessDialogs()->Clear();
    Remote(QStringLiteral(":Ch2:Display ON;:TDR:Measure ON;:TDR:Ch1:LeftMargins 18ns;:TDR:Ch1:RightMargins 40ns;"
                          ":TDR:Ch1:TdrParams MaxReflect;:TDR:Ch2:TdrParams MinReflect"));
    EXPECT_EQ(Remote(QStringLiteral(":TDR:Ch1:LeftMargins?")), QStringLiteral("18 ns"));
    const auto& params = TdrParamList(1);
    ASSERT_EQ(params.size(), 2u);
    ASSERT_TRUE(WaitFor([&] { return params[0]->FStat.n() >= 1; }));
    EXPECT_EQ(params[0]->FDimens, QStringLiteral("%"));
    EXPECT_NEAR(params[0]->FResultat, 100 * kRhoRx, 5);
    // One question, and the next acquisition measures.
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text, GetS(QStringLiteral("CalCorBeforeMeas")));
    ASSERT_TRUE(WaitFor([&] { return params[1]->FStat.n() >= 1; }));
    EXPECT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    // The margins of the chosen source stand on its screen until switched off.
    auto* margins = dynamic_cast<T_TDR_MarginsLayer*>(ScopeCRT()->MarkerSlot(1));
    ASSERT_NE(margins, nullptr);
    EXPECT_EQ(margins->MarginsType(), tmtOn);
    Remote(QStringLiteral(":TDR:ViewMargins OFF"));
    EXPECT_EQ(ScopeCRT()->MarkerSlot(1), nullptr);
    // Clearing the display starts the parameters' statistics again.
    Remote(QStringLiteral(":*RunControl Stop;:*ClrDispl"));
    EXPECT_EQ(params[0]->FStat.n(), 0);
    EXPECT_EQ(params[1]->FStat.n(), 0);
    Remote(QStringLiteral(":*RunControl Run"));

    // Distances: with a velocity factor of 0.5 one metre of line is 2 / (c / 2)
    // seconds there and back; the dielectric constant follows the velocity.
    Remote(QStringLiteral(":TDR:HorScale Meter;:TDR:Veloc 0.5"));
    EXPECT_EQ(Remote(QStringLiteral(":TDR:DielConst?")), QStringLiteral("4"));
    EXPECT_NEAR(value("TB:ScaleMetre") * 2 / (2.997925e8 * 0.5), TTimeBaser::GetScale(), 0.01 * TTimeBaser::GetScale());
    ASSERT_TRUE(Acquire(1));
    EXPECT_EQ(SignalObj(0).Dimens_X_Auxiliary(), QStringLiteral("m"));
}

TEST_F(TdrProgramTest, CorrectionPutsTheCorrectedSignalInF1)
{
    Start(tou_ModelB04);
    // The demo's generator droops; the correction divides that out.
    SetUpDemoLine("Rx", false);
    Remote(QStringLiteral(":TDR:Ch1:VertScaleTDR Ohm"));
    Remote(QStringLiteral(":TDR:Ch1:Normalize ON"));
    ASSERT_TRUE(TdrWizardExists());
    ASSERT_TRUE(WaitFor([] { return !TdrWizardExists(); }, testsupport::kGuardMs));
    EXPECT_EQ(Remote(QStringLiteral(":TDR:Ch1:Normalize?;:F1:On?;:GSS:A:Vert:TDRCircuit?;:TB:Units?;:TDR:HorScale?")),
              QStringLiteral("ON;ON;RX;TIME;TIME"));
    EXPECT_EQ(SignalObj(snF1).SignalFullName(), QStringLiteral("Corrected TDR (F1)"));
    ASSERT_TRUE(Acquire(3));
    EXPECT_EQ(Remote(QStringLiteral(":Wfm:Source F1;:Wfm:Preamb? YU")), QStringLiteral("\u03A9"));
    // The median, not the mean: the correction divides by the measured
    // reference's spectrum, so the corrected trace carries more noise than
    // the channel, and in a few wizard runs in a hundred far more. Ohms,
    // 50 (1 + rho) / (1 - rho), rise faster with the reflection than they
    // fall, so that noise lifts their mean by several ohms; the median stays.
    EXPECT_NEAR(MedianOfWaveform("F1", 18e-9, 30e-9), kRx, kLineTolerance * kRx);
    // Before the line the corrected trace is the 50-ohm reference.
    EXPECT_NEAR(MedianOfWaveform("F1", 5e-9, 11e-9), 50, 2.5);

    // Switching the correction off gives F1 back.
    Remote(QStringLiteral(":TDR:Ch1:Normalize OFF"));
    EXPECT_EQ(Remote(QStringLiteral(":F1:On?;:F1:SpecOperat?")), QStringLiteral("OFF;OFF"));
}

TEST_F(TdrProgramTest, WizardCancelledAtEveryStepLeavesTheSettingsAsTheyWere)
{
    Start(tou_ModelB04);
    SetUpDemoLine("Rx", false);
    Remote(QStringLiteral(":TDR:Ch1:VertScaleTDR Ohm;:TDR:Veloc 0.7"));
    ASSERT_TRUE(Acquire(2));
    const QStringList before = AllSetupLines();

    // At the opening question.
    platform::HeadlessDialogs()->QueueAnswer(platform::mrCancel);
    Remote(QStringLiteral(":TDR:Ch1:DoCalibrateRho"));
    EXPECT_FALSE(TdrWizardExists());
    EXPECT_EQ(Differences(before, AllSetupLines()), QStringList());

    // In every phase: the calibration's open-end check and fine measurement,
    // the correction's short, load check and load measurement.
    const struct {
        const char* command;
        int phase;
    } steps[] = {
        {":TDR:Ch1:DoCalibrateRho", tnfCheckOpenEndSignal}, {":TDR:Ch1:DoCalibrateRho", tnfFineMeasOpenEndSignal},
        {":TDR:Ch1:Normalize ON", tnfNormCheckShort_TDR},   {":TDR:Ch1:Normalize ON", tnfNormFineMeasShort},
        {":TDR:Ch1:Normalize ON", tnfNormCheck_50Ohm_TDR},  {":TDR:Ch1:Normalize ON", tnfNormFineMeas50Ohm_TDR},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.phase);
        Remote(QLatin1String(step.command));
        ASSERT_TRUE(TdrWizardExists());
        const int phase = step.phase;
        ASSERT_TRUE(WaitFor([phase] { return TdrWizardWindow() && TdrWizardWindow()->Phase() == phase; }, testsupport::kGuardMs));
        ASSERT_TRUE(Acquire(1));
        ASSERT_TRUE(TdrWizardExists());
        TdrWizardWindow()->btnCancel->click();
        EXPECT_FALSE(TdrWizardExists());
        // The units of the math operands follow their sources' waveforms: the
        // volts the wizard measured in give way to ohms at the next waveforms.
        ASSERT_TRUE(Acquire(2));
        EXPECT_EQ(Differences(before, AllSetupLines()), QStringList());
    }

    // At the question that asks for the load.
    platform::HeadlessDialogs()->QueueAnswer(platform::mrOk);
    platform::HeadlessDialogs()->QueueAnswer(platform::mrCancel);
    Remote(QStringLiteral(":TDR:Ch1:Normalize ON"));
    ASSERT_TRUE(WaitFor([] { return !TdrWizardExists(); }, testsupport::kGuardMs));
    EXPECT_EQ(platform::HeadlessDialogs()->Shown().back().Text, GetS(QStringLiteral("TDRChNormContinue")));
    ASSERT_TRUE(Acquire(2));
    EXPECT_EQ(Differences(before, AllSetupLines()), QStringList());
}
