// The jitter decomposition through the program's real start-up on the demo
// instrument: its commands and setup round trip, a run on the serial-data
// generator with injected random jitter, runs on signals it cannot analyse,
// the graph windows and the page.
#include "JitterFixture.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QScreen>

#include "acquisition/HandOver.h"
#include "common/EngNumber.h"
#include "display/ScanLineScreen.h"
#include "masks_eye_jitter/JitterAnalysis.h"
#include "masks_eye_jitter/JitterCommands.h"
#include "masks_eye_jitter/JitterGraph.h"
#include "masks_eye_jitter/JitterPage.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "framework/Handlers.h"
#include "waveforms/SetupFiles.h"
#include "framework/TreeLookup.h"

namespace {

class JitterProgramTest : public JitterFixture {};

} // namespace

TEST_F(JitterProgramTest, DecompositionFindsTheInjectedRandomJitterAndCanBeStopped)
{
    PatternSetup("200p");
    Run(":Jitter:JParam DataDepend,Random;:Jitter:JitterOn ON");
    ASSERT_EQ(Run(":Jitter:JitterOn?"), QStringLiteral("ON"));
    EXPECT_EQ(Run(":*RunControl?"), QStringLiteral("STOP")) << "the analysis waits for the user's run";
    const int64_t handOvers = AcqHandOverCount();
    Run(":*RunControl Run");

    // Stopped half way, the analysis stands still and goes on with the next run.
    ASSERT_TRUE(WaitFor([] { return JitterObject() && JitterObject()->Phase() == jfCalcSlopeCurves; }, testsupport::kGuardMs));
    Run(":*RunControl Stop");
    ASSERT_TRUE(WaitStoppedAndIdle());
    const QString stopped = Run(":Jitter:Res? STATE");
    const int64_t handOversStopped = AcqHandOverCount();
    // Refresh passes of the stopped program: each one a chance for the analysis to go on.
    ASSERT_TRUE(WaitStoppedAndIdle(20));
    EXPECT_EQ(AcqHandOverCount(), handOversStopped);
    EXPECT_EQ(Run(":Jitter:Res? STATE"), stopped);
    EXPECT_TRUE(stopped.startsWith(QLatin1String("Edge shapes"))) << stopped.toStdString();
    Run(":*RunControl Run");

    ASSERT_TRUE(WaitForRound(1));
    ASSERT_NE(JitterObject(), nullptr);
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_GT(AcqHandOverCount(), handOvers);
    const double random = Value(":Jitter:Res? 2");
    EXPECT_NEAR(random, 200e-12, 40e-12);
    EXPECT_GT(Value(":Jitter:Res? Total"), random);
    EXPECT_GE(Value(":Jitter:Res? 1"), 0.0);
    EXPECT_EQ(Run(":Jitter:Res? PeriodSs"), QStringLiteral("4.44 spg"));
    EXPECT_EQ(Run(":Jitter:Res? 3"), QStringLiteral("INVALID NUMBER OF PARAMETER"));

    // Switched off, the hand-over is the acquisition's own again: the refresh pass runs.
    Run(":Jitter:JitterOn OFF");
    EXPECT_EQ(JitterObject(), nullptr);
    EXPECT_EQ(Run(":Jitter:Res? STATE"), QStringLiteral("Jitter OFF"));
    const int64_t refreshes = AcqIdleRefreshCount();
    Run(":*RunControl Run");
    ASSERT_TRUE(WaitFor([refreshes] { return AcqIdleRefreshCount() > refreshes + 5; }, testsupport::kGuardMs));
}

// Inter-symbol jitter of 10 % on the PRBS5 moves the start of bit i + 1 by
// 10 / 200 x (q - p) / (5 - 1) / 2 UI = 0.00625 UI x (q - p), q being the run
// of equal bits that ends with bit i - 1 and p the run before it. The 31 bits
// from the register 0xFFFE with taps 5, 4, 2, 1 are 0110 0111 0000 1101 0100
// 1000 1011 111 (bit 0 first); over their 16 edges (q - p) goes from -3 to
// +4, over the 8 rises from -2 to +4 and over the 8 falls from -3 to +3. At
// 60 ns per bit: DDJ = 7 x 0.375 ns = 2.625 ns, ISI = 6 x 0.375 ns = 2.25 ns.
// A signal that does not change reads these after every round of edge
// positions, within the noise of the edge means (50 ps of random jitter over
// a few hundred points), however many rounds the histograms hold.
TEST_F(JitterProgramTest, InjectedDataDependentJitterHoldsStillRoundAfterRound)
{
    constexpr double kUI = 60e-9, kStep = 0.1 / 2 / 4 / 2 * kUI;
    constexpr double kDDJ = 7 * kStep, kISI = 6 * kStep;
    PatternSetup("50p");
    Run(":GSS:C:InterSymbIJ 10");
    Run(":Jitter:JPlots DDJHist;:Jitter:JParam DataDepend,InterSymbol;:Jitter:JitterOn ON;:*RunControl Run");
    // The edge means scatter by about 10 ps, and the widest of them set the
    // range: within 50 ps. A reference that crept by a part of the mean of
    // all rounds moved each round's edges against the ones before by some
    // 20 ps, and eight rounds took the range well past it.
    for (int round = 1; round <= 8; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(WaitForRound(round));
        ASSERT_NE(JitterObject(), nullptr);
        EXPECT_NEAR(Value(":Jitter:Res? 1"), kDDJ, 50e-12);
        EXPECT_NEAR(Value(":Jitter:Res? 2"), kISI, 50e-12);
    }
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();

    // A new analysis has measured nothing yet: no value, answer, page line
    // or graph of the one before is shown as its own.
    Run(":*RunControl Stop");
    ASSERT_TRUE(WaitStoppedAndIdle());
    TJitterGraphFrm* ddj = JitterGraphWindow(jpDDJHist);
    ASSERT_NE(ddj, nullptr);
    ASSERT_TRUE(WaitFor([ddj] { return !ddj->RebuildPending(); }, testsupport::kGuardMs));
    ASSERT_TRUE(WaitStoppedAndIdle());
    ASSERT_GT(CountColour(ddj->grab().toImage(), 0xFF6666), 20) << "the DDJ histogram's bars";
    ShowJitterPage();
    auto* page = dynamic_cast<TJitterPageFrm*>(JitterPage());
    ASSERT_NE(page, nullptr);
    Run(":Jitter:JitterOn OFF;:Jitter:JitterOn ON");
    ASSERT_NE(JitterObject(), nullptr);
    for (const char* query : {":Jitter:Res? 1", ":Jitter:Res? 2", ":Jitter:Res? DataDepend", ":Jitter:Res? Total"})
        EXPECT_EQ(Run(query), AbsentValueText()) << query;
    const QString undefined = AbsentValueText().trimmed();
    EXPECT_EQ(page->ResultsLabel()->text(), QStringLiteral("Data Dependent (DDJ pp):  ") + undefined +
                                                QStringLiteral("\nInter-Symbol Interference (ISI pp):  ") + undefined +
                                                QStringLiteral("\n"));
    ASSERT_TRUE(WaitStoppedAndIdle());
    EXPECT_EQ(CountColour(ddj->grab().toImage(), 0xFF6666), 0) << "bars of the analysis before";
    EXPECT_TRUE(ddj->SamplesLabel()->text().isEmpty()) << ddj->SamplesLabel()->text().toStdString();
    Run(":Jitter:JitterOn OFF");
}

TEST_F(JitterProgramTest, SignalsWithoutAPatternKeepTheAnalysisTryingWithTheRunGoingOn)
{
    const QString bitMapError = QStringLiteral("Ошибка определения Bit-Map");
    // Many acquisitions later the analysis still waits for the pattern's bits
    // (or, short of bits, for their positions), the run goes on, and the
    // bit-map error was said the times given (at most, where the bits of a
    // signal without amplitude are noise).
    auto keepsWaiting = [&](int messages, bool atMost = false) {
        const int64_t handOvers = AcqHandOverCount();
        ASSERT_TRUE(WaitFor([handOvers] { return AcqHandOverCount() > handOvers + 10; }, testsupport::kGuardMs));
        ASSERT_NE(JitterObject(), nullptr);
        EXPECT_LE(JitterObject()->Phase(), jfBitMap);
        EXPECT_TRUE(JitterObject()->Waiting()) << Run(":Jitter:Res? STATE").toStdString();
        if (atMost)
            EXPECT_LE(Messages().count(bitMapError), messages) << Messages().join(QLatin1Char('|')).toStdString();
        else
            EXPECT_EQ(Messages().count(bitMapError), messages) << Messages().join(QLatin1Char('|')).toStdString();
        // Not measured, a value has no unit.
        EXPECT_EQ(Run(":Jitter:Res? 1"), AbsentValueText());
        EXPECT_EQ(Run(":*RunControl?"), QStringLiteral("RUN"));
        // Only switching the analysis off ends it.
        Run(":Jitter:JitterOn OFF");
        EXPECT_EQ(JitterObject(), nullptr);
        Run(":*RunControl Stop");
    };
    auto waitingForBits = [&](int messages) {
        return WaitFor([&] {
            const TJ_Obj* o = JitterObject();
            return o && o->Phase() <= jfBitMap && o->Waiting() && Messages().count(bitMapError) >= messages;
        }, testsupport::kGuardMs);
    };

    {
        // Averaged, the flat trace may sit on so few levels that every bit
        // centre reads one or zero: then the noise bits do not repeat.
        SCOPED_TRACE("no bit of a signal without amplitude can be told: the step repeats");
        PatternSetup("50p");
        Run(":GSS:C:Vert:Ch1:Amplitude 0;:Jitter:JParam Random;:Jitter:JitterOn ON;:*RunControl Run");
        ASSERT_TRUE(waitingForBits(0)) << Run(":Jitter:Res? STATE").toStdString();
        keepsWaiting(1, true);
    }
    {
        SCOPED_TRACE("a pattern that does not repeat after L bits: the check repeats");
        platform::HeadlessDialogs()->Clear();
        PatternSetup("50p");
        Run(":Jitter:JParam Random;:Jitter:JitterOn ON");
        // Single acquisitions until the first bits of the pattern were taken;
        // then the pattern is turned over.
        auto bitsTaken = [] {
            return JitterObject() && JitterObject()->Phase() == jfBitMap && JitterObject()->Progress() > 5;
        };
        for (int i = 0; i < 50 && !bitsTaken(); ++i) {
            const int64_t handOvers = AcqHandOverCount();
            Run(":*RunControl Single");
            ASSERT_TRUE(WaitFor([handOvers] { return AcqHandOverCount() > handOvers; }, testsupport::kGuardMs));
        }
        ASSERT_TRUE(bitsTaken()) << Run(":Jitter:Res? STATE").toStdString();
        Run(":GSS:Ch1:Polarity Negativ;:*RunControl Run");
        ASSERT_TRUE(waitingForBits(1)) << Run(":Jitter:Res? STATE").toStdString();
        keepsWaiting(1);
    }
}

// With the trigger at the left edge of the record, the view of one bit per
// screen at delay p begins with pattern bit p: the edge shapes are taken with
// "Trig:PattDelay" at the first bit of the lowest edge class of the pattern.
TEST_F(JitterProgramTest, WithTheTriggerAtTheLeftEdgeTheEdgeShapeDelayIsTheClassFirstBit)
{
    PatternSetup("50p");
    Run(":TB:TrigPos 0;:Jitter:JParam Random;:Jitter:JitterOn ON;:*RunControl Run");
    // Edge points of the first class were collected.
    ASSERT_TRUE(WaitFor([] {
        const TJ_Obj* o = JitterObject();
        return o && o->Phase() == jfCalcSlopeCurves && o->Progress() > 10;
    }, testsupport::kGuardMs)) << Run(":Jitter:Res? STATE").toStdString();
    Run(":*RunControl Stop");
    const TJ_Obj* o = JitterObject();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Phase(), jfCalcSlopeCurves);
    ASSERT_TRUE(Run(":Jitter:Res? STATE").startsWith(QLatin1String("Edge shapes: class 1 of ")))
        << Run(":Jitter:Res? STATE").toStdString();
    const int L = o->PatternLength();
    auto bit = [o, L](int p) { return int(o->BitValue(((p % L) + L) % L)); };
    // An edge at p (b(p) differs from b(p-1)) has the class
    // b(p) + 2 b(p-2) + 4 b(p-3) + 8 b(p-4).
    int lowestClass = 16, firstBit = -1;
    for (int p = 0; p < L; ++p) {
        if (bit(p) == bit(p - 1)) continue;
        const int c = bit(p) + 2 * bit(p - 2) + 4 * bit(p - 3) + 8 * bit(p - 4);
        if (c < lowestClass) {
            lowestClass = c;
            firstBit = p;
        }
    }
    ASSERT_GE(firstBit, 0);
    // The answer is the number of bits and its unit.
    EXPECT_EQ(Run(":Trig:PattDelay?").trimmed().section(QLatin1Char(' '), 0, 0), QString::number(firstBit));
    Run(":Jitter:JitterOn OFF");
}

TEST_F(JitterProgramTest, RefusedWithoutThePatternTrigger)
{
    Run(":INSTR:Trig:HoldoffMd Time");
    Run(":Jitter:JitterOn ON");
    EXPECT_EQ(Run(":Jitter:JitterOn?"), QStringLiteral("OFF"));
    EXPECT_EQ(JitterObject(), nullptr);
    EXPECT_TRUE(Messages().contains(
        QStringLiteral("To make Jitter Measurements you should define Pattern Sync Trigger parameters")));
}

TEST_F(JitterProgramTest, CommandsKeepTheListAndRoundTripThroughASetupFile)
{
    Run(":Jitter:JParam DataDepend;:Jitter:JParam DataDepend,Random");
    EXPECT_EQ(Run(":Jitter:Res? LIST"), QStringLiteral("\r\n1  Data Dependent (DDJ pp)\r\n2  Random (RJ rms)"));
    Run(":Jitter:JParam Random");
    EXPECT_EQ(Run(":Jitter:Res? LIST"), QStringLiteral("\r\n1  Random (RJ rms)"));

    Run(":Jitter:Source Ch2;:Jitter:Format Dual;:Jitter:Unit Interval;:Jitter:PercAmpl 40;:Jitter:SmplLvl Level;"
        ":Jitter:CustLevel 0.125;:Jitter:JParam InterSymbol,Random");
    const char* queries[] = {":Jitter:Source?", ":Jitter:Format?", ":Jitter:Unit?",     ":Jitter:PercAmpl?",
                             ":Jitter:SmplLvl?", ":Jitter:CustLevel?", ":Jitter:JParam?"};
    QStringList before;
    for (const char* q : queries) before << Run(q);
    EXPECT_EQ(before[4], QStringLiteral("LEVEL"));
    const QString file = FDir.File(QStringLiteral("jitter.set"));
    ASSERT_TRUE(SaveSetupFile(file, false));
    Run(":Jitter:Source Ch1;:Jitter:Format None;:Jitter:Unit Second;:Jitter:SmplLvl AmplPerc;:Jitter:PercAmpl 60;"
        ":Jitter:JParam DataDepend");
    ASSERT_TRUE(LoadSetupFile(file, false));
    for (int i = 0; i < int(std::size(queries)); ++i) EXPECT_EQ(Run(queries[i]), before[i]) << queries[i];
    EXPECT_EQ(JitterParameterList().size(), 2u);
    // Level enables the custom level and disables the percentage.
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("Jitter:PercAmpl"))->Disabled());
    EXPECT_FALSE(FindHandlerAt(QStringLiteral("Jitter:CustLevel"))->Disabled());
}

TEST_F(JitterProgramTest, GraphWindowsShowTheirPlots)
{
    PatternSetup("200p");
    // Windows checked before the analysis open when it starts.
    Run(":Jitter:JPlots RJPJHist,CompHist,DDJvsBit");
    for (int p : {jpRJPJHist, jpCompHist, jpDDJvsBit}) ASSERT_NE(JitterGraphWindow(p), nullptr) << p;
    // They open over the main window, not at the screen's corner, and none
    // hides another's title bar.
    const QRect main = Morda_fr()->frameGeometry();
    QList<QPoint> corners;
    for (int p : {jpRJPJHist, jpCompHist, jpDDJvsBit}) {
        const QRect g = JitterGraphWindow(p)->frameGeometry();
        EXPECT_TRUE(main.contains(g)) << p;
        EXPECT_FALSE(corners.contains(g.topLeft())) << p;
        corners << g.topLeft();
    }
    EXPECT_LE((JitterGraphWindow(jpRJPJHist)->frameGeometry().center() - main.center()).manhattanLength(), 2);
    Run(":Jitter:JitterOn ON;:*RunControl Run");
    ASSERT_TRUE(WaitForRound(1));
    ASSERT_NE(JitterObject(), nullptr);
    Run(":*RunControl Stop");
    // The surfaces are rebuilt a while after the windows were sized, then
    // redrawn by a request the event loop carries out.
    ASSERT_TRUE(WaitFor([] {
        for (int p : {jpRJPJHist, jpCompHist, jpDDJvsBit})
            if (!JitterGraphWindow(p) || JitterGraphWindow(p)->RebuildPending()) return false;
        return true;
    }, testsupport::kGuardMs));
    ASSERT_TRUE(WaitStoppedAndIdle());

    TJitterGraphFrm* rj = JitterGraphWindow(jpRJPJHist);
    EXPECT_TRUE(rj->windowTitle().endsWith(QLatin1String(" - RJ/PJ Histogram")));
    EXPECT_GT(CountColour(rj->grab().toImage(), 0x3366FF), 50) << "the RJ histogram's bars";
    EXPECT_TRUE(rj->SamplesLabel()->text().startsWith(QLatin1String("Samples: ")));

    TJitterGraphFrm* comp = JitterGraphWindow(jpCompHist);
    const QImage composite = comp->grab().toImage();
    EXPECT_GT(CountColour(composite, 0x80FF80), 20) << "total jitter";
    EXPECT_GT(CountColour(composite, 0xFF6666) + CountColour(composite, 0x3366FF), 20) << "DDJ and RJ";
    EXPECT_EQ(comp->ComboLabel(0)->text(), QStringLiteral("TJ"));

    TJitterGraphFrm* bits = JitterGraphWindow(jpDDJvsBit);
    EXPECT_GT(CountColour(bits->grab().toImage(), 0xFFFF), 31) << "one square per edge of the pattern";
    EXPECT_EQ(bits->ComboLabel(1)->text(), QStringLiteral("UNDO ZOOM"));
    // Resizing several times in a row rebuilds the surface once.
    const int rebuilds = bits->Rebuilds();
    for (int w : {500, 520, 540}) bits->resize(w, 300);
    ASSERT_TRUE(WaitFor([&] { return bits->Rebuilds() > rebuilds; }, testsupport::kGuardMs));
    EXPECT_FALSE(bits->RebuildPending());
    ASSERT_TRUE(WaitStoppedAndIdle());
    EXPECT_EQ(bits->Rebuilds(), rebuilds + 1);
    EXPECT_GT(CountColour(bits->grab().toImage(), 0xFFFF), 31) << "redrawn on the new surface";

    // Closing a window unchecks its graph and frees the window.
    rj->close();
    ASSERT_TRUE(WaitFor([] { return JitterGraphWindow(jpRJPJHist) == nullptr; }, testsupport::kGuardMs));
    EXPECT_EQ(Run(":Jitter:JPlots?"), QStringLiteral("COMPHIST,DDJVSBIT"));
}

TEST_F(JitterProgramTest, ThePageOpensFromTheAnalysisMenu)
{
    TMorda_fr* w = Morda_fr();
    ASSERT_NE(w, nullptr);
    QAction* a = w->Menus()->Action(QStringLiteral("actJitter"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isEnabled());
    Run(":Jitter:JParam Random");
    a->trigger();
    auto* page = dynamic_cast<TJitterPageFrm*>(JitterPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // Over the middle of the main window, as the other tool windows open,
    // with its title bar on the screen even where it is the taller window; a
    // window the user moved stays where it is when opened again.
    const QRect main = w->frameGeometry(), frame = page->frameGeometry();
    const QRect free = page->screen()->availableGeometry();
    EXPECT_LE(std::abs(frame.center().x() - main.center().x()), 1);
    EXPECT_EQ(frame.top(), std::max(main.top() + (main.height() - frame.height()) / 2, free.top()));
    EXPECT_GE(frame.top(), free.top());
    page->hide();
    page->move(w->frameGeometry().topLeft() + QPoint(40, 60));
    a->trigger();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->frameGeometry().topLeft(), w->frameGeometry().topLeft() + QPoint(40, 60));
    EXPECT_EQ(page->ProgressLabel()->text(), QStringLiteral("Jitter analysis off"));
    EXPECT_TRUE(page->ResultsLabel()->text().startsWith(QLatin1String("Random (RJ rms):")));
}
