// The automatic pattern search started as the user starts it (the "Auto"
// button of the trigger page's Pattern Lock), and what the window shows once
// it has ended: the run control the user had, and the timebase scale in force
// both on the strip above the screens and on the Scales page, which reads the
// shown waveforms. The search takes its trials at its own timebase (32 bits of
// the data); stopped before, one acquisition with the user's settings takes
// the last trial's place before the loop stops again. A Cancel pressed while
// an acquisition is still to end before the window goes stays a Cancel.
#include "WindowFixture.h"

#include <QPushButton>
#include <QTimer>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/PatternLength.h"
#include "acquisition/AcquisitionPages.h"
#include "display/TopTexts.h"
#include "framework/ButtonGrids.h"
#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "framework/SideMenuPage.h"
#include "framework/TopTextZone.h"

namespace {

using testsupport::WaitFor;

struct TSearchEnd {
    const char* name;
    int runStopButton;       // pressed before the search: 0 Run, 1 Stop
    bool cancelAfterATrial;  // Cancel pressed, and an acquisition ends before the window goes
    const char* runControl;  // "*RunControl?" before the search, and again once it has ended
    const char* length;      // ":Trig:PattLen?" once it has ended (255 before)
};
void PrintTo(const TSearchEnd& row, std::ostream* os) { *os << row.name; }

class PatternSearchEndTest : public WindowTest, public ::testing::WithParamInterface<TSearchEnd> {
protected:
    static bool NextRecords(int n)
    {
        const int64_t from = CompletedAcquisitions();
        return WaitFor([from, n] { return CompletedAcquisitions() >= from + n; });
    }
    // The horizontal scale of the Scales page's first line (the one shown channel).
    static QString ScalesPageScale()
    {
        TBottomPage* page = GetMeasAreaPage(mrtScales);
        return page ? page->GetCellValue(1, 3) : QString();
    }
    // The timebase scale on the strip above the screens.
    static QString StripScale() { return TopTextZone(ttzAcqTB)->StrVal(0, 0); }
    // Opens the trigger page's Pattern Sync panel with the mouse; its Pattern Lock buttons.
    TApplRadioBtnsGrid* PatternLockButtons()
    {
        ClickGridButton(W->MainToolbars, SMTrig);
        auto* page = dynamic_cast<TTrig_SM_Apple*>(SideMenuPageForms[0]);
        if (!page) return nullptr;
        ClickGridButton(page->PanelSelector(), 1);
        return page->findChild<TApplRadioBtnsGrid*>(QStringLiteral("ApplRadioBtnsGrid10"));
    }
};

TEST_P(PatternSearchEndTest, TheUsersRunControlAndTimebaseAreShownAgain)
{
    const TSearchEnd& row = GetParam();
    // A 127-bit pattern (the list's first length) on Ch2 at 100 Mb/s, triggered by its clock on Ch1.
    Remote(QStringLiteral(":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;"
                          ":GSS:C:Vert:PrbsMode NRZ;:GSS:C:Vert:TestPatt PRBS7;:GSS:C:Horiz:Frequency 100MEG;"
                          ":GSS:C:Horiz:Jitter 5p;:Ch2:Display ON;:Ch1:Display OFF;:Trig:Analog:Source Ch1;"
                          ":Trig:Analog:Style Edge;:INSTR:TimeBase:ScaleT 10n;:Trig:PattLen 255"));
    ASSERT_TRUE(NextRecords(2));
    ClickGridButton(W->acbgRunStop, row.runStopButton);
    if (row.runStopButton == 1) {
        ASSERT_TRUE(WaitStoppedAndIdle());
    }
    const QString before = QStringLiteral("10 ns/div");
    ASSERT_TRUE(WaitFor([&] { return ScalesPageScale() == before; }));
    ASSERT_EQ(StripScale(), QStringLiteral("10 ns/"));
    const QString runControlBefore = Remote(QStringLiteral(":*RunControl?"));
    ASSERT_EQ(runControlBefore, QLatin1String(row.runControl));

    TApplRadioBtnsGrid* lock = PatternLockButtons();
    ASSERT_NE(lock, nullptr);
    QString trialScale;
    bool cancelled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TfrmFindPatternTrig* f = PatternSearchWindow();
        if (!f || !f->isVisible()) return;
        if (trialScale.isEmpty() && ScalesPageScale() != before) trialScale = ScalesPageScale();
        // The first length tried once: the next acquisition would find it.
        if (!row.cancelAfterATrial || cancelled || f->GetLength() != 127 || !f->GetAddDelay()) return;
        cancelled = true;
        ClickMiddle(f->findChild<QPushButton*>());
        NextRecords(1);
    });
    watch.start(1);
    ClickGridButton(lock, 1);  // Auto: the search runs in its window and ends
    watch.stop();
    EXPECT_FALSE(PatternSearchWindowOpen());
    EXPECT_FALSE(trialScale.isEmpty()) << "the trials were shown at the search's own timebase";
    EXPECT_EQ(cancelled, row.cancelAfterATrial);
    EXPECT_EQ(Remote(QStringLiteral(":Trig:PattLen?")).trimmed(), QLatin1String(row.length));

    if (row.runStopButton == 1) {
        // Stopped, with the refresh passes after the stop run: what the page
        // shows now it goes on showing.
        ASSERT_TRUE(WaitStoppedAndIdle());
        EXPECT_EQ(ScalesPageScale(), before);
    } else {
        ASSERT_TRUE(NextRecords(2));
        EXPECT_TRUE(WaitFor([&] { return ScalesPageScale() == before; })) << ScalesPageScale().toStdString();
    }
    EXPECT_EQ(Remote(QStringLiteral(":*RunControl?")), runControlBefore);
    EXPECT_EQ(StripScale(), QStringLiteral("10 ns/"));
}

INSTANTIATE_TEST_SUITE_P(
    RunControls, PatternSearchEndTest,
    ::testing::Values(TSearchEnd{"Running", 0, false, "RUN", "127"},
                      TSearchEnd{"Stopped", 1, false, "STOP", "127"},
                      // Cancelled, whatever the acquisition that ended after it held: the
                      // length the user had is back.
                      TSearchEnd{"CancelledWhileAnAcquisitionEnds", 0, true, "RUN", "255"}),
    [](const ::testing::TestParamInfo<TSearchEnd>& info) { return std::string(info.param.name); });

} // namespace
