// The Measure page follows the displayed source at once: after another
// source is chosen, by the page's drop-down with the mouse, by a remote
// command or by undo, the parameter grids and the definition editors show and
// change that source's settings, and the first click already lands there.
#include "WindowFixture.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "framework/SideMenuPage.h"
#include "measurements/MeasSideMenu.h"

namespace {

// Item numbers of the page's grids, in the order of their commands' items.
constexpr int kPeriod = 0;    // X Parameters
constexpr int kRiseTime = 4;  // X Parameters
constexpr int kMaximum = 0;   // Y Parameters
constexpr int kParameters = 1;  // Display: "Off", "Parameters", "Statistics"
constexpr int kUserDefined = 2;  // Threshold: "(10-50-90)%", "(20-50-80)%", "User Defined"
constexpr int kHistogram = 0;    // Method: "Histogram", "Min / Max", "User Defined"
constexpr int kMinMax = 1;

class MeasSourceWindowTest : public WindowTest {
protected:
    // The Measure page opened on the left side by the toolbar's Measure
    // button, showing panel `panel` (chosen with its panel button).
    TMeas_SM_Apple* OpenMeasurePage(int panel)
    {
        ClickGridButton(W->MainToolbars, SMMeas);
        Settle();
        auto* page = dynamic_cast<TMeas_SM_Apple*>(SideMenuPageForms[0]);
        if (!page) return nullptr;
        if (page->ActivePanel() != panel) ClickGridButton(page->PanelSelector(), panel - 1);
        Settle();
        return page->ActivePanel() == panel ? page : nullptr;
    }
    // The shown control of the page with this caption.
    template <class T>
    static T* Shown(QWidget* page, const QString& caption)
    {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* c = dynamic_cast<T*>(w); c && c->Caption() == caption && c->isVisible()) return c;
        return nullptr;
    }
    static bool Choose(TCustomDropDownListBox* box, const QString& item) { return ChooseDropDownItem(box, item); }
    // The parameter names the Meas result page shows, top to bottom.
    static QStringList ResultPageNames()
    {
        QStringList names;
        TBottomPage* page = GetMeasAreaPage(mrtMeas);
        if (!page) return names;
        for (int line = 1; page->LineExists(line); ++line)
            if (TMyLabel* l = page->CellLabel(line, 0)) names << l->text();
        return names;
    }
    static bool WaitForResultPage(const QStringList& names)
    {
        return WaitFor([&names] { return ResultPageNames() == names; });
    }
    static QString Ask(const QString& query) { return Remote(query).trimmed().toUpper(); }
    // The number that leads a value text with its unit ("75 %").
    static double Number(const QString& text) { return text.trimmed().section(QLatin1Char(' '), 0, 0).toDouble(); }
    // Brings the displayed source from Ch1 to Ch2 the way the row says.
    bool ChangeSourceToCh2(const char* how, TSourceListBox* list)
    {
        const QString way = QLatin1String(how);
        if (way == QLatin1String("drop-down")) return Choose(list, QStringLiteral("Ch2"));
        if (way == QLatin1String("remote")) {
            Remote(QStringLiteral(":Meas:DisplSrc Ch2"));
            Settle();
            return true;
        }
        // Undo: Ch2 chosen, then Ch1 again, and the Undo button takes back the last choice.
        if (!Choose(list, QStringLiteral("Ch2")) || !Choose(list, QStringLiteral("Ch1"))) return false;
        ClickMiddle(W->mcbUndo);
        Settle();
        return true;
    }
};

// With Ch1's Period listed, the source becomes Ch2: the grids show Ch2's
// (empty) choice, and one click on "Rise Time" and one on "Maximum" list them
// for Ch2, lit on the page, on the result page and in the remote list, with
// no Ch1 entry added.
TEST_F(MeasSourceWindowTest, ParameterGridsReachTheNewSourceAtOnce)
{
    TMeas_SM_Apple* page = OpenMeasurePage(1);
    ASSERT_NE(page, nullptr);
    auto* display = Shown<TApplRadioBtnsGrid>(page, QStringLiteral("Display"));
    ASSERT_NE(display, nullptr);
    ClickGridButton(display, kParameters);
    Settle();
    ASSERT_EQ(Ask(QStringLiteral(":Meas:Display?")), QStringLiteral("PARAM"));
    auto* source = Shown<TSourceListBox>(page, QStringLiteral("Source"));
    ASSERT_NE(source, nullptr);

    for (const char* way : {"drop-down", "remote", "undo"}) {
        SCOPED_TRACE(way);
        Remote(QStringLiteral(":Meas:ClearAll;:Meas:DisplSrc Ch1"));
        Settle();
        ClickGridButton(page->chbgX_Params, kPeriod);
        Settle();
        ASSERT_EQ(Remote(QStringLiteral(":Meas:Res? LIST")), QStringLiteral("\r\n1  Period (Ch1)"));
        ASSERT_EQ(page->chbgX_Params->DownedBtns(), 1u << kPeriod);

        ASSERT_TRUE(ChangeSourceToCh2(way, source));
        ASSERT_EQ(Ask(QStringLiteral(":Meas:DisplSrc?")), QStringLiteral("CH2"));
        // Ch2 has nothing listed yet: nothing is lit.
        EXPECT_EQ(page->chbgX_Params->DownedBtns(), 0u);
        EXPECT_EQ(page->chbgY_Params->DownedBtns(), 0u);

        ClickGridButton(page->chbgX_Params, kRiseTime);
        ClickGridButton(page->chbgY_Params, kMaximum);
        Settle();
        // Sorted by name (the default sort): "Maximum", "Period", "Rise Time".
        EXPECT_EQ(Remote(QStringLiteral(":Meas:Res? LIST")),
                  QStringLiteral("\r\n1  Maximum (Ch2)\r\n2  Period (Ch1)\r\n3  Rise Time (Ch2)"));
        ASSERT_TRUE(WaitForResultPage({QStringLiteral("Maximum (Ch2)"), QStringLiteral("Period (Ch1)"),
                                       QStringLiteral("Rise Time (Ch2)")}))
            << ResultPageNames().join(QLatin1String(", ")).toStdString();
        EXPECT_EQ(page->chbgX_Params->DownedBtns(), 1u << kRiseTime);
        EXPECT_EQ(page->chbgY_Params->DownedBtns(), 1u << kMaximum);

        // Back on Ch1 the grids show Ch1's Period alone.
        Remote(QStringLiteral(":Meas:DisplSrc Ch1"));
        Settle();
        EXPECT_EQ(page->chbgX_Params->DownedBtns(), 1u << kPeriod);
        EXPECT_EQ(page->chbgY_Params->DownedBtns(), 0u);
    }
}

// On the Definition panel the source becomes Ch2: the panel shows Ch2's
// method at once, and choosing "User Defined" thresholds, typing an upper
// threshold of 75 % and moving the left margin to its minimum with the End key
// change Ch2's definitions, while Ch1 keeps its 10-90 % thresholds and its
// left margin.
TEST_F(MeasSourceWindowTest, DefinitionEditorsReachTheNewSourceAtOnce)
{
    Remote(QStringLiteral(":Meas:Display Param"));
    TMeas_SM_Apple* page = OpenMeasurePage(2);
    ASSERT_NE(page, nullptr);
    auto* source = Shown<TSourceListBox>(page, QStringLiteral("Source"));
    ASSERT_NE(source, nullptr);
    auto* method = Shown<TApplRadioBtnsGrid>(page, QStringLiteral("Method"));
    ASSERT_NE(method, nullptr);
    auto* thresh = Shown<TApplRadioBtnsGrid>(page, QStringLiteral("Threshold"));
    ASSERT_NE(thresh, nullptr);

    // Not by undo here: an undo also takes back the levels the measurement
    // wrote into the thresholds since the user's last action.
    for (const char* way : {"drop-down", "remote"}) {
        SCOPED_TRACE(way);
        // Both sources with 10-90 thresholds in percent and marker margins,
        // the left marker at 0 s; Ch1 by histogram, Ch2 by min/max.
        for (const char* s : {"Ch1", "Ch2"})
            Remote(QStringLiteral(":Meas:%1:Thresh 10-90;:Meas:%1:Unit Percent;:Meas:%1:MargMode Marker;"
                                  ":Meas:%1:LeftMarker 0")
                       .arg(QLatin1String(s)));
        Remote(QStringLiteral(":Meas:Ch1:Method Hist;:Meas:Ch2:Method MinMax;:Meas:DisplSrc Ch1"));
        Settle();
        ASSERT_EQ(method->ItemIndex(), kHistogram);
        const QString left = Remote(QStringLiteral(":Meas:Ch1:LeftMarker?"));
        ASSERT_EQ(Remote(QStringLiteral(":Meas:Ch2:LeftMarker?")), left);

        ASSERT_TRUE(ChangeSourceToCh2(way, source));
        ASSERT_EQ(Ask(QStringLiteral(":Meas:DisplSrc?")), QStringLiteral("CH2"));
        EXPECT_EQ(method->ItemIndex(), kMinMax);

        ClickGridButton(thresh, kUserDefined);
        Settle();
        EXPECT_EQ(Ask(QStringLiteral(":Meas:Ch2:Thresh?")), QStringLiteral("CUSTOM"));
        EXPECT_EQ(Ask(QStringLiteral(":Meas:Ch1:Thresh?")), QStringLiteral("10-90"));

        // The percent editor is live for Ch2's user-defined thresholds; a
        // typed value and Enter set it.
        ASSERT_FALSE(page->edswUpperThresh->HandlerDisabled());
        QTest::mouseClick(page->edswUpperThresh, Qt::LeftButton, {}, QPoint(page->edswUpperThresh->width() / 2, 30));
        QTest::keyClicks(page->edswUpperThresh, QStringLiteral("75"));
        QTest::keyClick(page->edswUpperThresh, Qt::Key_Enter);
        Settle();
        EXPECT_EQ(Number(Remote(QStringLiteral(":Meas:Ch2:UpThPerc?"))), 75.0);
        EXPECT_EQ(Number(Remote(QStringLiteral(":Meas:Ch1:UpThPerc?"))), 90.0);  // the upper level of 10-90
        EXPECT_EQ(Number(page->edswUpperThresh->ValueStr()), 75.0);

        // End sets an editor to its minimum: quantum 0, the left edge of the
        // screen, away from the 0 s of the other source.
        QTest::keyClick(page->edswLeftMargins, Qt::Key_End);
        Settle();
        const QString ch2Left = Remote(QStringLiteral(":Meas:Ch2:LeftMarker?"));
        EXPECT_NE(ch2Left, left);
        // The editor writes its minus sign as the typographic one.
        EXPECT_EQ(page->edswLeftMargins->ValueStr().replace(QChar(0x2212), QLatin1Char('-')), ch2Left);
        EXPECT_EQ(Remote(QStringLiteral(":Meas:Ch1:LeftMarker?")), left);
    }
}

} // namespace

// Ten parameters listed on a result area of four lines: the wheel over the
// result page scrolls the list as a drag does, down until the last line
// stands whole above the bottom edge, up until the header row is back at the
// top, and no further either way.
TEST_F(MeasSourceWindowTest, ALongResultListScrollsWithTheWheel)
{
    W->resize(1280, 730);  // the default window
    Remote(QStringLiteral(":Meas:ClearAll;:Meas:Display Param;:Meas:DisplSrc Ch1;:Meas:Area:Size Min"));
    QStringList names;
    for (const char* x : {"Period", "Freq", "PosWidth", "NegWidth", "Rise"})
        Remote(QStringLiteral(":Meas:Ch1:XParam Include %1").arg(QLatin1String(x)));
    for (const char* y : {"Max", "Min", "Top", "Base", "PP"})
        Remote(QStringLiteral(":Meas:Ch1:YParam Include %1").arg(QLatin1String(y)));
    ASSERT_TRUE(WaitFor([] { return ResultPageNames().size() >= 10; }))
        << ResultPageNames().join(QLatin1String(", ")).toStdString();
    ASSERT_EQ(ResultPageNames().size(), 10) << ResultPageNames().join(QLatin1String(", ")).toStdString();
    TBottomPage* page = GetMeasAreaPage(mrtMeas);
    ASSERT_NE(page, nullptr);
    Settle();
    ASSERT_TRUE(page->isScrollingOn()) << "the page is " << page->height() << " pixels high";

    auto bottomOfLast = [page] {
        TMyLabel* l = page->CellLabel(10, 0);
        return l ? l->mapTo(page, QPoint(0, l->height())).y() : -1;
    };
    auto topOfFirst = [page] {
        TMyLabel* l = page->CellLabel(1, 0);
        return l ? l->mapTo(page, QPoint(0, 0)).y() : -1;
    };
    const int firstAtRest = topOfFirst();
    ASSERT_GT(bottomOfLast(), page->height()) << "the last line starts below the edge";
    // One notch of the wheel with the pointer over the page.
    auto turn = [page](int notches) {
        const QPoint at(page->width() / 2, page->height() / 2);
        QWheelEvent e(at, page->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &e);
        Settle();
    };
    turn(-1);
    EXPECT_LT(topOfFirst(), firstAtRest) << "one notch down moves the list up";
    for (int i = 0; i < 40; ++i) turn(-1);
    EXPECT_LE(bottomOfLast(), page->height()) << "the last line shows whole";
    EXPECT_GT(bottomOfLast(), page->height() - kResultRowHeight) << "and the list goes no further";
    for (int i = 0; i < 40; ++i) turn(1);
    EXPECT_EQ(topOfFirst(), firstAtRest) << "back at the top, and no further";
}
