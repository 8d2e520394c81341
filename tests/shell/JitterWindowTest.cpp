// The jitter analysis worked from its page as a user works it: the
// parameters, the graphs and the analysis switched with the mouse, the run
// started with the main window's Run button, and what the page, the graph
// windows and a remote client show read against values worked by hand.
#include "WindowFixture.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScreen>

#include "display/ScanLineScreen.h"
#include "framework/Buttons.h"
#include "masks_eye_jitter/JitterAnalysis.h"
#include "masks_eye_jitter/JitterCommands.h"
#include "masks_eye_jitter/JitterGraph.h"
#include "masks_eye_jitter/JitterPage.h"

namespace {

class JitterWindowTest : public WindowTest {
protected:
    // The page from the Analysis menu.
    TJitterPageFrm* OpenPage()
    {
        W->Menus()->Action(QStringLiteral("actJitter"))->trigger();
        auto* page = dynamic_cast<TJitterPageFrm*>(JitterPage());
        EXPECT_NE(page, nullptr);
        return page;
    }
    static TApplButtonsGrid* Grid(TJitterPageFrm* page, const char* name)
    {
        auto* g = page->findChild<TApplButtonsGrid*>(QLatin1String(name));
        EXPECT_NE(g, nullptr) << name;
        return g;
    }
    static void PressJitterOn(TJitterPageFrm* page)
    {
        auto* b = page->findChild<TApplOnOffButton*>(QStringLiteral("btnJitterOn"));
        ASSERT_NE(b, nullptr);
        ClickMiddle(b);
    }
    void PressRun() { ClickGridButton(W->acbgRunStop, 0); }
    void PressStop() { ClickGridButton(W->acbgRunStop, 1); }
    // The value of a line "name:  value" of the results column, in seconds.
    static double ResultOf(TJitterPageFrm* page, const QString& name)
    {
        for (const QString& line : page->ResultsLabel()->text().split(QLatin1Char('\n'))) {
            if (!line.startsWith(name + QStringLiteral(":  "))) continue;
            return testsupport::AnswerValue(line.mid(name.size() + 3));
        }
        ADD_FAILURE() << "no line " << name.toStdString() << " in " << page->ResultsLabel()->text().toStdString();
        return 0;
    }
    // PRBS5 (31 bits) of 60 ns bits on Ch1 with edges of 30 % of a bit and
    // 12 ps of random jitter, its clock on Ch2 as the trigger, the pattern
    // lock on 31 bits; the shown trace is taken in real time.
    static void Prbs5(const char* patternLength = "31")
    {
        Remote(":GSS:Ch1:Generator C;:GSS:Ch1:Output PRBS;:GSS:Ch2:Generator C;:GSS:Ch2:Output Clock;:Ch1:Display ON;"
               ":GSS:C:Horiz:Frequency 16.6667MEG;:GSS:C:Vert:Ch1:Amplitude 0.4;:GSS:C:Vert:Ch1:Noise 0;"
               ":GSS:C:Horiz:RelPulseRiseT 30;:GSS:C:Horiz:RelPulseFallT 30;:GSS:C:Horiz:Jitter 12p;"
               ":Trig:Analog:Source Ch2;:TB:TrigPos 50");
        Remote(QStringLiteral(":Trig:PattLen ") + QLatin1String(patternLength) +
               QStringLiteral(";:INSTR:Trig:HoldoffMd Events;:INSTR:Trig:PatternLockMode Manual"));
    }
};

// The dark pixels of black text (its edges are smoothed into the ground).
bool Dark(QRgb c) { return qRed(c) < 96 && qGreen(c) < 96 && qBlue(c) < 96; }
// Pixels of a rectangle of an image that are dark, and the longest run of
// them down one column: text on a dark ground is a block as tall as a line,
// black glyphs on a light one are shorter than their line.
int DarkIn(const QImage& image, const QRect& r, int* longestRun = nullptr)
{
    int n = 0, longest = 0;
    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
        int run = 0;
        for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y) {
            run = Dark(image.pixel(x, y)) ? run + 1 : 0;
            n += run > 0;
            longest = std::max(longest, run);
        }
    }
    if (longestRun) *longestRun = longest;
    return n;
}

} // namespace

// PRBS5 with inter-symbol jitter of 20 % (0.1 UI) at 60 ns per bit. The
// generator moves the edge into bit i + 1 by 0.1 x (q - p) / (5 - 1) / 2 UI
// (q: the run of equal bits that ends with bit i - 1, p: the run before it).
// On the bits 0110011100001101010010001011111 the 16 edges move by -2.25 ns
// (into bit 14: q 1, p 4) up to +3 ns (into bit 1: q 5, p 1), so
// DDJ = 5.25 ns; the rising edges lie from -1.5 to +3 ns and the falling ones
// from -2.25 to +2.25 ns, so ISI = 4.5 ns. The first round of the edge
// positions reads them; the page shows every line whole, and the graph
// windows open beside it with their labels black on the button face.
TEST_F(JitterWindowTest, FirstRoundReadsTheInjectedEdgesAndTheGraphsOpenBesideThePage)
{
    Prbs5();
    Remote(":GSS:C:InterSymbIJ 20");
    TJitterPageFrm* page = OpenPage();
    ASSERT_NE(page, nullptr);
    // The user moves the page to the screen's left edge; the graphs open to its right.
    const QRect free = page->screen()->availableGeometry();
    page->move(free.topLeft());
    ClickGridButton(Grid(page, "cgJParam"), JtrDataDepend);
    ClickGridButton(Grid(page, "cgJParam"), JtrDutyCycleDist);
    ClickGridButton(Grid(page, "cgJParam"), JtrInterSymbol);
    ClickGridButton(Grid(page, "cgJPlots"), jpCompDDJHist);
    ClickGridButton(Grid(page, "cgJPlots"), jpDDJvsBit);
    EXPECT_EQ(Remote(":Jitter:JPlots?"), QStringLiteral("COMPDDJHIST,DDJVSBIT"));

    const QRect pageFrame = page->frameGeometry();
    const QRect run = QRect(W->acbgRunStop->mapToGlobal(QPoint(0, 0)), W->acbgRunStop->size());
    QList<QRect> frames;
    for (int p : {jpCompDDJHist, jpDDJvsBit}) {
        TJitterGraphFrm* g = JitterGraphWindow(p);
        ASSERT_NE(g, nullptr) << p;
        const QRect f = g->frameGeometry();
        EXPECT_FALSE(f.intersects(pageFrame)) << p << ": over the page's buttons";
        EXPECT_FALSE(f.intersects(run)) << p << ": over the run buttons";
        EXPECT_TRUE(free.contains(f)) << p;
        for (const QRect& o : frames) EXPECT_FALSE(f.intersects(o)) << p << ": over another graph";
        frames << f;
    }

    PressJitterOn(page);
    ASSERT_EQ(Remote(":Jitter:JitterOn?"), QStringLiteral("ON"));
    PressRun();
    ASSERT_TRUE(WaitFor([] { return !JitterObject() || JitterObject()->Rounds() >= 1; }))
        << Remote(":Jitter:Res? STATE").toStdString();
    ASSERT_NE(JitterObject(), nullptr);
    // Read at once: the next rounds add their positions to the same histograms.
    const double ddj = ResultOf(page, QStringLiteral("Data Dependent (DDJ pp)"));
    const double isi = ResultOf(page, QStringLiteral("Inter-Symbol Interference (ISI pp)"));
    EXPECT_NEAR(ddj, 5.25e-9, 0.1e-9);
    EXPECT_NEAR(isi, 4.5e-9, 0.1e-9);
    PressStop();
    ASSERT_TRUE(WaitStoppedAndIdle());

    // Every line of the results column whole, within the label.
    const QFontMetrics fm = page->ResultsLabel()->fontMetrics();
    const QStringList lines = page->ResultsLabel()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 3);
    for (const QString& line : lines)
        EXPECT_LE(fm.horizontalAdvance(line), page->ResultsLabel()->width()) << line.toStdString();

    ASSERT_TRUE(WaitFor([] {
        for (int p : {jpCompDDJHist, jpDDJvsBit})
            if (!JitterGraphWindow(p) || JitterGraphWindow(p)->RebuildPending()) return false;
        return true;
    }));
    ASSERT_TRUE(WaitStoppedAndIdle());
    for (int p : {jpCompDDJHist, jpDDJvsBit}) {
        TJitterGraphFrm* g = JitterGraphWindow(p);
        const QImage surface = g->Screen()->grab().toImage();
        // The labels under the plot: black glyphs on the button face, not black blocks.
        const QRect under(0, surface.height() - 16, surface.width(), 16);
        const int line = g->Screen()->TextExtent(QStringLiteral("0 bit")).height();
        int longest = 0;
        EXPECT_GT(DarkIn(surface, under, &longest), 20) << p;
        EXPECT_LT(longest, line) << p;
        // The three captions beside the buttons, whole.
        for (int i = 0; i < 3; ++i) {
            const QLabel* l = g->ComboLabel(i);
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << p << " " << l->text().toStdString();
        }
    }
    // The time labels left of the DDJ-versus-bit plot likewise.
    TScanLinesTextScreen* bits = JitterGraphWindow(jpDDJvsBit)->Screen();
    int longest = 0;
    EXPECT_GT(DarkIn(bits->grab().toImage(), QRect(0, 0, 37, bits->height() - 20), &longest), 10);
    EXPECT_LT(longest, bits->TextExtent(QStringLiteral("0 s")).height());
    EXPECT_EQ(JitterGraphWindow(jpDDJvsBit)->ComboLabel(0)->text(), QStringLiteral("Earlest Edge"));
}

// The trigger's external divider set to 4 while the trigger is the clock
// at the bit rate: the analysis takes a quarter of the real bit period, its
// view of "50 bits" holds 12.5 of them, too few for the bit map, and it
// cannot go on. The page says why, whole, and the results read "Undefined"
// without a unit.
TEST_F(JitterWindowTest, TooFewBitsOnTheScreenAreSaidOnThePage)
{
    Prbs5();
    Remote(":Trig:ExtDivider 4");
    TJitterPageFrm* page = OpenPage();
    ASSERT_NE(page, nullptr);
    ClickGridButton(Grid(page, "cgJParam"), JtrRandom);
    ClickGridButton(Grid(page, "cgJParam"), JtrInterSymbol);
    PressJitterOn(page);
    PressRun();
    const QString why = QStringLiteral("Levels and bit positions: fewer than 48 bits on the screen");
    ASSERT_TRUE(WaitFor([&] {
        page->RefreshResults();
        return page->ProgressLabel()->text() == why;
    })) << page->ProgressLabel()->text().toStdString();
    // Still there after more passes over the levels and bit positions.
    const int64_t handOvers = AcqHandOverCount();
    ASSERT_TRUE(WaitFor([&] { return AcqHandOverCount() > handOvers + 12; }));
    PressStop();
    ASSERT_TRUE(WaitStoppedAndIdle());
    ASSERT_NE(JitterObject(), nullptr);
    EXPECT_EQ(JitterObject()->Phase(), jfPred);
    EXPECT_EQ(Remote(":Jitter:Res? STATE"), why + QStringLiteral(" 0%"));
    page->RefreshResults();
    const QLabel* label = page->ProgressLabel();
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the whole text shows";
    EXPECT_EQ(page->ResultsLabel()->text(),
              QStringLiteral("Random (RJ rms):  Undefined\nInter-Symbol Interference (ISI pp):  Undefined\n"));
}

// PRBS7 at 1 Gb/s on Ch2 with the generator's clock on Ch1 as the trigger,
// the pattern length found by the automatic pattern lock (Ch2 the shown
// channel, so the search and then the analysis take it). The view of 50
// bits (50 ns on 500 points) and the edge views are taken in equivalent
// time, whose records may miss points. Switched on, the analysis stops the
// run and puts its start settings in force; the bit pattern is read in
// equivalent time and the fine settings of the edge views follow; switched
// off, the settings stay as the analysis left them.
TEST_F(JitterWindowTest, StartSettingsHoldUntilTheEdgeViewsOfAnEquivalentTimePattern)
{
    Remote(":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;"
           ":GSS:C:Vert:TestPatt PRBS7;:GSS:C:Horiz:Frequency 1G;:GSS:C:Horiz:Jitter 1p;:Ch1:Display OFF;"
           ":Ch2:Display ON;:Trig:Analog:Source Ch1;:Acq:Mode Sample;:Hist:Axis Vert;:Displ:Ch2:Persistence VarPersist;"
           ":Displ:Ch2:Style Dots;:INSTR:Trig:HoldoffMd Events");
    Remote(":INSTR:Trig:PatternLockMode AutoDetect");
    ASSERT_EQ(Remote(":Trig:PattLen?").trimmed(), QStringLiteral("127"));
    TJitterPageFrm* page = OpenPage();
    ASSERT_NE(page, nullptr);
    ClickGridButton(Grid(page, "cgJParam"), JtrRandom);
    PressJitterOn(page);
    ASSERT_NE(JitterObject(), nullptr);
    EXPECT_EQ(Remote(":*RunControl?"), QStringLiteral("STOP"));
    const struct {
        const char* query;
        const char* start;  // while the pattern is learnt
        const char* fine;   // in the edge views
    } settings[] = {
        {":Acq:Mode?", "AVERAGE", "SAMPLE"},
        {":Acq:NAvg?", "4", "4"},
        {":Displ:Ch2:Persistence?", "SIMPLE", "VARPERSIST"},
        {":Displ:Ch2:Style?", "VECTORS", "DOTS"},
        {":Hist:Axis?", "OFF", "OFF"},
        {":Displ:TraceMode?", "PERTRACE", "PERTRACE"},
        {":Displ:Gratic?", "FULL", "FULL"},
        {":Displ:Format?", "YT", "YT"},
        {":Ch1:Display?", "OFF", "OFF"},
        {":Ch2:Display?", "ON", "ON"},
    };
    auto expectSettings = [&](bool fine) {
        for (const auto& s : settings)
            EXPECT_EQ(Remote(QLatin1String(s.query)).trimmed(), QLatin1String(fine ? s.fine : s.start)) << s.query;
    };
    expectSettings(false);
    EXPECT_EQ(Remote(":INSTR:TimeBase:SampleModeSet?"), QStringLiteral("RANDOMET"));

    PressRun();
    // Past the pattern's bits: the first edge view.
    ASSERT_TRUE(WaitFor([] { return !JitterObject() || JitterObject()->Phase() >= jfCalcSlopeCurves; }))
        << page->ProgressLabel()->text().toStdString();
    ASSERT_NE(JitterObject(), nullptr);
    EXPECT_EQ(JitterObject()->PatternLength(), 127);
    PressStop();
    ASSERT_TRUE(WaitStoppedAndIdle());
    expectSettings(true);
    EXPECT_EQ(Remote(":Displ:Ch2:PersistTime?").trimmed(), QStringLiteral("0.5 s"));

    PressJitterOn(page);
    EXPECT_EQ(JitterObject(), nullptr);
    expectSettings(true);
}
