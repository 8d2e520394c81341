// The "Mask Test" result page of the started window against the counters a
// remote client reads with ":Mask:Res?": an automatic mask around the demo's
// sine wave on Ch1, made to fail by moving the wave up and to pass again by
// moving it back. Every way the counters start again (the window's "Clear"
// button pressed with the mouse, "*ClrDispl", the test switched off and on,
// another compared source), the test's page opened anew and a setup recalled
// must leave the page reading what the client reads, zeros included, while no
// new hit comes to write the cells.
#include "WindowFixture.h"

#include <QTest>
#include <functional>
#include <string>

#include "framework/Buttons.h"
#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "waveforms/AcquisitionState.h"

namespace {

using testsupport::WaitFor;

class MaskResultsWindowTest : public WindowTest {
protected:
    // Waits until two acquisitions have ended since the call, so that the
    // later one began after whatever was changed before.
    static void Settle()
    {
        const int64_t first = AcquisitionCount();
        ASSERT_TRUE(WaitFor([first] { return AcquisitionCount() >= first + 2; }));
    }
    static uint64_t Res(const char* what)
    {
        return Remote(QStringLiteral(":Mask:Res? ") + QLatin1String(what)).trimmed().toULongLong();
    }
    // The text of a cell as the page's label shows it ("" when there is none).
    static std::string Cell(int line, int column)
    {
        TBottomPage* page = GetMeasAreaPage(mrtMask);
        if (!page) return "<no page>";
        const TMyLabel* l = page->CellLabel(line, column);
        return l ? l->text().toStdString() : std::string();
    }
    // A count of hits as the page writes it: the number formatter in integer
    // mode gives the rounded value and one blank ("229144 "), except that
    // anything below 1e-15 is " 0 " (blank, zero, blank); then the text of
    // "Hits", "hits".
    static std::string HitsText(uint64_t n)
    {
        return (n == 0 ? std::string(" 0 ") : std::to_string(n) + ' ') + "hits";
    }
    // Failed samples in line 2, polygons 1 and 2 of the automatic mask (the
    // band below and the band above the trace) in lines 3 and 4, column 1.
    static void ExpectCellsMatchRemote(const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(Cell(2, 0), "Failed Samples:  ");
        EXPECT_EQ(Cell(2, 1), HitsText(Res("FAILSMPL")));
        EXPECT_EQ(Cell(3, 0), "   in Polygon 1:  ");
        EXPECT_EQ(Cell(3, 1), HitsText(Res("POLY1")));
        EXPECT_EQ(Cell(4, 0), "   in Polygon 2:  ");
        EXPECT_EQ(Cell(4, 1), HitsText(Res("POLY2")));
    }
    // The wave 0.3 V up (three divisions at the demo's 100 mV/div, far
    // beyond the mask's quarter division): samples hit the upper polygon.
    static void Fail() { Remote(QStringLiteral(":GSS:A:Vert:Ch1:Offset 0.3")); }
    static void Pass() { Remote(QStringLiteral(":GSS:A:Vert:Ch1:Offset 0")); }
    // Hits counted and shown, then the wave back inside the mask.
    void FailThenPass()
    {
        Fail();
        ASSERT_TRUE(WaitFor([] { return Res("FAILSMPL") > 0 && Cell(2, 1) != HitsText(0) && !Cell(2, 1).empty(); }));
        Pass();
        ASSERT_NO_FATAL_FAILURE(Settle());
    }
};

} // namespace

TEST_F(MaskResultsWindowTest, ResultCellsFollowTheCountersThroughEveryRestart)
{
    ASSERT_TRUE(W->mcbClearDisplay);
    ASSERT_NO_FATAL_FAILURE(Settle());
    Remote(QStringLiteral(":Mask:TestOn ON;:Mask:CompareWith Ch1;:Mask:CreateAs Auto;:Mask:Auto:Source Ch1;"
                          ":Mask:Auto:Build;:Mask:Testing ON"));
    ASSERT_NE(GetMeasAreaPage(mrtMask), nullptr);
    ASSERT_EQ(Remote(QStringLiteral(":Mask:Testing?")), QStringLiteral("ON"));
    // The wave the mask was built around passes it.
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_EQ(Res("FAILSMPL"), 0u);

    struct TRestart {
        const char* name;
        std::function<void()> restart;
        bool counting;  // the test still counts afterwards
    };
    const TRestart restarts[] = {
        {"the Clear button", [this] { ClickMiddle(W->mcbClearDisplay); }, true},
        {"*ClrDispl", [] { Remote(QStringLiteral(":*ClrDispl")); }, true},
        {"test switched off and on", [] { Remote(QStringLiteral(":Mask:Testing OFF;:Mask:Testing ON")); }, true},
        {"another compared source",
         [] { Remote(QStringLiteral(":Mask:CompareWith Ch2;:Mask:CompareWith Ch1;:Mask:Testing ON")); }, true},
        // Not a restart: the counters stay, and the page opened anew shows them.
        {"mask test switched off and on", [] { Remote(QStringLiteral(":Mask:TestOn OFF;:Mask:TestOn ON")); }, false},
    };
    for (const TRestart& r : restarts) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(FailThenPass());
        const uint64_t before = Res("FAILSMPL");
        ASSERT_GT(before, 0u);
        r.restart();
        if (r.counting) {
            ASSERT_EQ(Remote(QStringLiteral(":Mask:Testing?")), QStringLiteral("ON"));
            // Acquisitions of the passing wave are counted and add no hit.
            ASSERT_TRUE(WaitFor([] { return Res("ALLWFM") >= 2; }));
            EXPECT_EQ(Res("FAILSMPL"), 0u);
            EXPECT_EQ(Cell(2, 1), HitsText(0));
            EXPECT_EQ(Cell(3, 1), HitsText(0));
            EXPECT_EQ(Cell(4, 1), HitsText(0));
        } else {
            EXPECT_EQ(Res("FAILSMPL"), before);
            Remote(QStringLiteral(":Mask:Testing ON"));
        }
        ExpectCellsMatchRemote(r.name);
    }

    // A recalled setup brings the test back running; its page is written
    // before any hit and reads the counters the client reads.
    ASSERT_NO_FATAL_FAILURE(FailThenPass());
    const QString file = FDir.File(QStringLiteral("masktest.set"));
    Remote(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save"));
    Remote(QStringLiteral(":Save:Setup:Recall"));
    ASSERT_NE(GetMeasAreaPage(mrtMask), nullptr);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(Remote(QStringLiteral(":Mask:Testing?")), QStringLiteral("ON"));
    EXPECT_FALSE(Cell(2, 1).empty());
    EXPECT_FALSE(Cell(3, 1).empty());
    EXPECT_FALSE(Cell(4, 1).empty());
    ExpectCellsMatchRemote("after the setup recall");
}
