// A channel switched off and on again in the started window, with a standard
// eye mask aligned on it and the analyses on it. While the channel is off,
// every source selector that was on it shows the lowest source offered (Ch1);
// when it comes back, each returns to it unless someone chose a source for
// it meanwhile; and the timebase the user asked for (aligned to the mask, or
// in bits) stays all along.
#include "WindowFixture.h"

#include <QStringList>
#include <string>

#include "display/ScreenContainer.h"
#include "framework/Buttons.h"
#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "framework/SideMenuPage.h"
#include "waveforms/AcquisitionState.h"
#include "framework/TreeLookup.h"

namespace {

using testsupport::WaitFor;

// Every source selector a client can set that lets its channel go (a math
// function's operand keeps its channel acquired, so it never loses it).
const char* const kSelectors[] = {
    "Mask:CompareWith", "Mask:Auto:Source", "Eye:Source",     "Meas:DisplSrc",    "Meas:Ch1:Source2", "Hist:Source",
    "Displ:XAxis",      "Displ:YAxis",      "Zoom1:Source",   "Label:Source",     "Mark:M1:Source",   "Mark:M2:Source",
    "Wfm:Source",       "Save:Memo:Source", "Save:Disk:Source", "Acq:Segment:Source",
};

class ChannelOffOnTest : public WindowTest {
protected:
    // The eye of the 1000BASE-SX/LX mask (1.25 Gbit/s: a bit of 800 ps) on
    // Ch2: the demo's PRBS at that bit period on generator A, which Ch1's
    // trigger follows, its levels two divisions either side of the centre.
    // Ch1 keeps its sine wave, which crosses the eye's middle.
    static void PrbsOnCh2()
    {
        Remote(QStringLiteral(":GSS:Ch2:Generator A;:GSS:Ch2:Output PRBS;:GSS:A:Horiz:Jitter 1e-13;"
                              ":GSS:A:Horiz:Period 8E-10;:Ch2:Scale 0.15;:Ch2:Offset 0;:TB:TrigPos 20"));
    }
    // The testers' sequence, with the eye and the measurements on Ch2.
    static void AlignMaskAndAnalysesOnCh2()
    {
        Remote(QStringLiteral(":Eye:Source Ch2;:Meas:DisplSrc Ch2"));
        Remote(QStringLiteral(":Mask:CompareWith Ch2;:Mask:CreateAs Std;:Mask:Std:BuildImmediate ON;:Mask:TestOn ON;"
                              ":Mask:Std:Align ON"));
    }
    // The answer as text that a failure prints legibly.
    static std::string Ask(const QString& command) { return Remote(command).trimmed().toStdString(); }
    // The Ch2 button of the window's permanent strip, pressed with the mouse.
    void PressCh2Display() { ClickMiddle(W->aoobCh[1]); }
    static std::string Ch2Display() { return Ask(QStringLiteral(":Ch2:Display?")); }
    static std::string Sources() { return Ask(QStringLiteral(":Mask:CompareWith?;:Eye:Source?;:Meas:DisplSrc?")); }
    // The timebase as a client reads it: scale and record length.
    static std::string Timebase() { return Ask(QStringLiteral(":INSTR:TimeBase:ScaleT?;:INSTR:TimeBase:RecLen?")); }
    static uint64_t Res(const char* what)
    {
        return Remote(QStringLiteral(":Mask:Res? ") + QLatin1String(what)).trimmed().toULongLong();
    }
    // The Failed Samples cell of the "Mask Test" result page.
    static std::string FailedSamplesCell()
    {
        TBottomPage* page = GetMeasAreaPage(mrtMask);
        const TMyLabel* l = page ? page->CellLabel(2, 1) : nullptr;
        return l ? l->text().toStdString() : std::string();
    }
    // The mask test counted again from here, over a few waveforms.
    static bool CountAgain(int waveforms)
    {
        Remote(QStringLiteral(":Mask:Testing OFF;:Mask:Testing ON"));
        return WaitFor([waveforms] { return Res("ALLWFM") >= uint64_t(waveforms); });
    }
    // The shown control of the left side-menu page that is bound to this path.
    template <class T>
    static T* BoundControl(const QString& path)
    {
        TAppleHandler* h = FindHandlerAt(path);
        if (!h || !SideMenuPageForms[0]) return nullptr;
        for (QWidget* w : SideMenuPageForms[0]->findChildren<QWidget*>())
            if (auto* c = dynamic_cast<T*>(w); c && c->MyHandler() == h && c->isVisible()) return c;
        return nullptr;
    }
    // The horizontal scale the Scales page shows on the line of this signal.
    static std::string ScalesPageTimeScale(const QString& name)
    {
        TBottomPage* page = GetMeasAreaPage(mrtScales);
        if (!page) return "<no page>";
        for (int line = 1; page->LineExists(line); ++line)
            if (page->GetCellValue(line, 0) == name) return page->GetCellValue(line, 3).toStdString();
        return "<no line>";
    }
};

} // namespace

// Switching Ch2 off and on is no reason to change a timebase the user asked
// for, in seconds or otherwise:
// - The eye of the 1000BASE-SX/LX mask aligned on Ch2: one bit of 800 ps
//   (1.25 Gbit/s) across six divisions, 133.3 ps/div, which the
//   equivalent-time rate of at most 1e12 S/s fills with 10 x 133.3e-12 x
//   1e12 = 1333 points.
// - 3 bits/div at the demo's bit rate of 44.736 Mbit/s: 67.06 ns/div; the
//   equivalent-time period that fits 2000 points best is 2 ns / 6, so 3e9 S/s
//   x 670.6 ns = 2012 points and the scale 2012 / (3e9 x 10) = 67.0667 ns/div.
TEST_F(ChannelOffOnTest, TheTimebaseAskedForStays)
{
    const struct {
        const char* name;
        const char* setting;
        const char* asked;
        const char* timebase;
    } rows[] = {
        {"mask aligned",
         ":Mask:CompareWith Ch2;:Mask:CreateAs Std;:Mask:Std:BuildImmediate ON;:Mask:TestOn ON;:Mask:Std:Align ON",
         ":INSTR:TimeBase:ScaleT?;:INSTR:TimeBase:RecLen?", "133.3 ps/div;1333"},
        {"scale in bits", ":TB:Units Bit;:TB:BitScale 3",
         ":TB:BitScale?;:INSTR:TimeBase:ScaleT?;:INSTR:TimeBase:RecLen?", "3 Bit/div;67.0667 ns/div;2012"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString asked = QLatin1String(row.asked);
        // From the timebase the program starts with, as the user types it.
        Remote(QStringLiteral(":INSTR:TimeBase:RecLen 2000;:INSTR:TimeBase:ScaleT 1E-8"));
        Remote(QLatin1String(row.setting));
        ASSERT_EQ(Ask(asked), row.timebase);
        PressCh2Display();
        ASSERT_EQ(Ch2Display(), "OFF");
        EXPECT_EQ(Ask(asked), row.timebase);
        PressCh2Display();
        ASSERT_EQ(Ch2Display(), "ON");
        EXPECT_EQ(Ask(asked), row.timebase);
        Remote(QStringLiteral(":Mask:Std:Align OFF;:Mask:TestOn OFF;:TB:Units Time"));
    }
}

// The testers' sequence through the window. While Ch2 is off the mask, the
// eye and the measurements show Ch1 (the mask then tests Ch1's sine wave,
// which fails it); they come back to Ch2 with it, and the pages read as
// before: no failed sample on the mask's page, and on the Scales page the
// aligned 133.3 ps/div (800 ps over six divisions) for Ch2.
TEST_F(ChannelOffOnTest, AlignedMaskAndAnalysesComeBackWithTheChannel)
{
    PrbsOnCh2();
    // Every channel shows at first.
    ASSERT_EQ(Ch2Display(), "ON");
    AlignMaskAndAnalysesOnCh2();
    const std::string aligned = "133.3 ps/div;1333";
    ASSERT_EQ(Timebase(), aligned);
    ASSERT_EQ(Sources(), "Ch2;Ch2;Ch2");
    ASSERT_TRUE(CountAgain(5));
    EXPECT_EQ(Res("FAILSMPL"), 0u) << "the PRBS on Ch2 passes the mask";

    PressCh2Display();
    ASSERT_EQ(Ch2Display(), "OFF");
    EXPECT_EQ(Sources(), "Ch1;Ch1;Ch1");
    EXPECT_EQ(Timebase(), aligned);
    // The mask tests Ch1 meanwhile, whose sine wave crosses it.
    ASSERT_TRUE(CountAgain(5));
    EXPECT_TRUE(WaitFor([] { return Res("FAILSMPL") > 0; }));

    PressCh2Display();
    ASSERT_EQ(Ch2Display(), "ON");
    ASSERT_EQ(Sources(), "Ch2;Ch2;Ch2");
    ASSERT_EQ(Timebase(), aligned);
    ASSERT_TRUE(CountAgain(5));
    EXPECT_EQ(Res("FAILSMPL"), 0u);
    // The page writes a count as the number, a blank and "hits"; zero as " 0 ".
    EXPECT_TRUE(WaitFor([] { return FailedSamplesCell() == " 0 hits"; })) << FailedSamplesCell();
    EXPECT_TRUE(WaitFor([] { return ScalesPageTimeScale(QStringLiteral("Channel 2")) == "133.3 ps/div"; }))
        << ScalesPageTimeScale(QStringLiteral("Channel 2"));
}

// The hits the mask test painted on Ch1 while Ch2 was off are failures of
// that test: when the mask compares Ch2 again and its counters start anew,
// the red marks ("Mask Errors", $0000FF: pure red) leave the screens with them.
TEST_F(ChannelOffOnTest, MaskHitsOfTheSourceLeftLeaveTheScreen)
{
    PrbsOnCh2();
    AlignMaskAndAnalysesOnCh2();
    ASSERT_TRUE(CountAgain(5));
    auto redPixels = [this] {
        Settle();
        return CountColour(Grab(ScopeCRT()), qRgb(255, 0, 0));
    };
    ASSERT_EQ(redPixels(), 0) << "the PRBS on Ch2 passes the mask";

    PressCh2Display();
    ASSERT_EQ(Ch2Display(), "OFF");
    ASSERT_EQ(Sources(), "Ch1;Ch1;Ch1");
    ASSERT_TRUE(CountAgain(5));
    ASSERT_TRUE(WaitFor([] { return Res("FAILSMPL") > 0; }));
    EXPECT_GT(redPixels(), 0) << "Ch1's sine wave crosses the mask";

    PressCh2Display();
    ASSERT_EQ(Ch2Display(), "ON");
    ASSERT_EQ(Sources(), "Ch2;Ch2;Ch2");
    ASSERT_TRUE(CountAgain(5));
    EXPECT_EQ(Res("FAILSMPL"), 0u);
    EXPECT_EQ(redPixels(), 0);
}

// Every selector that follows a source: on Ch2, on the lowest source while
// Ch2 is away, and on Ch2 again.
TEST_F(ChannelOffOnTest, EverySourceSelectorReturnsToTheChannel)
{
    ASSERT_EQ(Ch2Display(), "ON");
    for (const char* path : kSelectors) Remote(QStringLiteral(":%1 Ch2").arg(QLatin1String(path)));
    // "path=answer" of every selector, or of every selector on one source.
    auto answers = [](const char* source) {
        QStringList a;
        for (const char* path : kSelectors)
            a << QLatin1String(path) + QLatin1Char('=') +
                     (source ? QLatin1String(source) : Remote(QStringLiteral(":%1?").arg(QLatin1String(path))));
        return a.join(QLatin1Char(' ')).toStdString();
    };
    ASSERT_EQ(answers(nullptr), answers("Ch2"));
    PressCh2Display();
    EXPECT_EQ(answers(nullptr), answers("Ch1"));
    PressCh2Display();
    EXPECT_EQ(answers(nullptr), answers("Ch2"));
}

// While Ch2 is off the user chooses the source of some selectors: with the
// Measure page's drop-down and the mouse, by a remote command, and by a remote
// command the lowest source the selector already shows. Each keeps that
// choice when Ch2 comes back; the selector nobody touched returns to Ch2.
TEST_F(ChannelOffOnTest, AChoiceMadeWhileTheChannelIsAwayStays)
{
    // F1 offers one more source; on Ch1 alone, so that it does not keep Ch2
    // acquired as its operand.
    Remote(QStringLiteral(":F1:Source2 Ch1;:F1:On ON;:Meas:Display Param"));
    ASSERT_EQ(Ask(QStringLiteral(":Ch2:Display?;:F1:On?")), "ON;ON");
    Remote(QStringLiteral(":Mask:CompareWith Ch2;:Eye:Source Ch2;:Meas:DisplSrc Ch2;:Hist:Source Ch2"));
    const QString asked = QStringLiteral(":Mask:CompareWith?;:Eye:Source?;:Meas:DisplSrc?;:Hist:Source?");
    PressCh2Display();
    ASSERT_EQ(Ask(asked), "Ch1;Ch1;Ch1;Ch1");

    // The Measure page from the toolbar, on its first panel (with the source).
    ClickGridButton(W->MainToolbars, SMMeas);
    Settle();
    ASSERT_NE(SideMenuPageForms[0], nullptr);
    if (SideMenuPageForms[0]->ActivePanel() != 1) ClickGridButton(SideMenuPageForms[0]->PanelSelector(), 0);
    Settle();
    auto* measSource = BoundControl<TSourceListBox>(QStringLiteral("Meas:DisplSrc"));
    ASSERT_TRUE(ChooseDropDownItem(measSource, QStringLiteral("F1")));
    Remote(QStringLiteral(":Eye:Source F1;:Mask:CompareWith Ch1"));
    ASSERT_EQ(Ask(asked), "Ch1;F1;F1;Ch1");

    PressCh2Display();
    ASSERT_EQ(Ch2Display(), "ON");
    EXPECT_EQ(Ask(asked), "Ch1;F1;F1;Ch2");
}

// Undo and redo with the window's buttons take the switch back and forth and
// the selectors with it, and a redone switch-off still returns with the
// channel. A setup recalled while Ch2 is off brings back what it holds: the
// eye on Ch1, chosen while Ch2 showed, although the eye was waiting for Ch2.
TEST_F(ChannelOffOnTest, UndoAndSetupsBringBackWhatTheyHold)
{
    AlignMaskAndAnalysesOnCh2();
    const std::string aligned = "133.3 ps/div;1333";
    ASSERT_EQ(Timebase(), aligned);
    const QString file = FDir.File(QStringLiteral("eye-on-ch1.set"));
    Remote(QStringLiteral(":Eye:Source Ch1;:Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save"));
    Remote(QStringLiteral(":Eye:Source Ch2"));
    ASSERT_EQ(Sources(), "Ch2;Ch2;Ch2");

    PressCh2Display();
    ASSERT_EQ(Ch2Display(), "OFF");
    ASSERT_EQ(Sources(), "Ch1;Ch1;Ch1");
    struct TStep {
        const char* name;
        TAppleMainCommandBtn* TMorda_fr::*button;  // null: the Display button
        const char* display;
        const char* sources;
    };
    const TStep steps[] = {
        {"undo", &TMorda_fr::mcbUndo, "ON", "Ch2;Ch2;Ch2"},
        {"redo", &TMorda_fr::mcbRedo, "OFF", "Ch1;Ch1;Ch1"},
        {"switched on", nullptr, "ON", "Ch2;Ch2;Ch2"},
        {"undone again", &TMorda_fr::mcbUndo, "OFF", "Ch1;Ch1;Ch1"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.button)
            ClickMiddle(W->*step.button);
        else
            PressCh2Display();
        EXPECT_EQ(Ch2Display(), step.display);
        EXPECT_EQ(Sources(), step.sources);
        EXPECT_EQ(Timebase(), aligned);
    }

    Remote(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Recall"));
    EXPECT_EQ(Ch2Display(), "ON");
    EXPECT_EQ(Sources(), "Ch2;Ch1;Ch2");
    EXPECT_EQ(Timebase(), aligned);
}
