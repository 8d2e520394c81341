// The Measure and Histogram side-menu pages and the Meas result page on the
// running demo program: which controls are live, what What's This opens for
// them, and the popup menu of a parameter's line.
#include "WindowFixture.h"

#include <QMenu>
#include <QUrl>
#include <QTest>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/Editors.h"
#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "framework/SideMenuPage.h"
#include "measurements/MeasCommands.h"
#include "measurements/MeasSideMenu.h"
#include "platform/DesktopServices.h"
#include "platform/Services.h"
#include "shell/HelpViewer.h"
#include "shell/MainMenus.h"

namespace {

class MeasPagesTest : public WindowTest {
protected:
    // The page of the left side, showing panel `panel`.
    template <class T>
    T* ShowPage(const char* kind, int panel)
    {
        Remote(QStringLiteral(":Gui:SideMenu:Left:Menu %1;:Gui:SideMenu:Left:Page %2").arg(QLatin1String(kind)).arg(panel));
        Settle();
        return dynamic_cast<T*>(SideMenuPageForms[0]);
    }
    // The bound control of a page with this caption.
    static TAppl_Switcher* Captioned(QWidget* page, const QString& caption, bool visibleOnly = false)
    {
        // The control classes carry no meta-object of their own: a cast per widget.
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* c = dynamic_cast<TAppl_Switcher*>(w); c && c->Caption() == caption && (!visibleOnly || c->isVisible()))
                return c;
        return nullptr;
    }
    // A click in What's This mode on a control: the page the help opens.
    QString HelpPageOf(QWidget* control)
    {
        if (!control) return QStringLiteral("no such control");
        W->activateWindow();
        QTest::keyClick(W->windowHandle(), Qt::Key_F1, Qt::ShiftModifier);
        Settle();
        if (!W->Menus()->HelpMode()) return QStringLiteral("no help mode");
        platform::HeadlessDesktop()->Clear();
        if (!W->isAncestorOf(control)) return QStringLiteral("not in the window");
        const QPoint at = control->mapTo(W, control->rect().center());
        if (!W->rect().contains(at)) return QStringLiteral("outside the window");
        QTest::mouseClick(W, Qt::LeftButton, {}, at);
        const auto opened = platform::HeadlessDesktop()->Opened();
        if (opened.size() != 1) return QStringLiteral("nothing opened");
        const QUrl url = opened[0];
        return url.fileName() + (url.hasFragment() ? QLatin1Char('#') + url.fragment() : QString());
    }
};

// The statistics length belongs to the statistics mode: "Waveforms" for the
// window, "Weight" for the exponential mode, and it is live only while the
// statistics are displayed in one of those two modes.
TEST_F(MeasPagesTest, StatisticsLengthEditorIsLiveOnlyForItsModeWhileStatisticsShow)
{
    auto* page = ShowPage<TMeas_SM_Apple>("Meas", 2);
    ASSERT_NE(page, nullptr);
    const struct {
        const char* settings;
        const char* caption;
        bool disabled;
    } rows[] = {
        {":Meas:Display Param;:Meas:StatMode Window", "Waveforms", true},
        {":Meas:Display Statistic;:Meas:StatMode Permanent", "Waveforms", true},
        {":Meas:StatMode Window", "Waveforms", false},
        {":Meas:StatMode Weight", "Weight", false},
        {":Meas:Display Param", "Weight", true},
        {":Meas:Display Statistic", "Weight", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.settings);
        Remote(QString::fromLatin1(row.settings));
        Settle();
        EXPECT_EQ(page->edswStatParameter->Caption(), QString::fromLatin1(row.caption));
        EXPECT_EQ(page->edswStatParameter->HandlerDisabled(), row.disabled);
    }
    // A live editor takes the user's value.
    Remote(QStringLiteral(":Meas:StatMode Window"));
    Settle();
    QTest::keyClick(page->edswStatParameter, Qt::Key_Home);
    Settle();
    EXPECT_NE(Remote(QStringLiteral(":Meas:Window?")).trimmed(), QStringLiteral("8"));
}

// What's This on a control of the Measure page opens the topic of that
// control (its own context, else its panel's), not the page's.
TEST_F(MeasPagesTest, WhatsThisOnMeasureControlsOpensTheirOwnTopics)
{
    SetApplicationHelpFile(QStringLiteral(KESTRA_SOURCE_DIR "/resources/help/index.html"));
    // Tall enough for the whole Definition panel.
    W->resize(W->width(), 1000);
    Settle();
    Remote(QStringLiteral(":Meas:Display Statistic;:Meas:StatMode Window"));
    auto* page = ShowPage<TMeas_SM_Apple>("Meas", 1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(HelpPageOf(Captioned(page, QStringLiteral("Display"), true)), QStringLiteral("measure.html#display"));  // 712
    EXPECT_EQ(HelpPageOf(page->chbgX_Params), QStringLiteral("measure.html#x"));                               // 720
    EXPECT_EQ(HelpPageOf(Captioned(page, QStringLiteral("Source"), true)), QStringLiteral("measure.html#source"));  // 714
    page = ShowPage<TMeas_SM_Apple>("Meas", 2);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(HelpPageOf(page->edswStatParameter), QStringLiteral("measure.html#statistics"));  // 788
    EXPECT_EQ(HelpPageOf(page->edswUpperThresh), QStringLiteral("measure.html#thresholds"));    // 768
    page = ShowPage<TMeas_SM_Apple>("Meas", 3);
    ASSERT_NE(page, nullptr);
    // The limit panel's controls without a context of their own show the panel's (1000).
    EXPECT_EQ(HelpPageOf(Captioned(page, QStringLiteral("TEST"), true)), QStringLiteral("histogram.html"));
    platform::HeadlessDesktop()->Clear();
}

// While no histogram exists only its axis can be chosen on the Histogram
// page; with an axis every setting is live except those that wait for their
// own mode. A remote client is not held back either way.
TEST_F(MeasPagesTest, HistogramControlsWaitForAnAxis)
{
    auto* page = ShowPage<THist_SM_Apple>("Hist", 1);
    ASSERT_NE(page, nullptr);
    const struct {
        const char* caption;
        bool disabledWithAxis;  // with the factory run-until, mode and scale mode
    } rows[] = {
        {"Source", false},       {"Visible", false},     {"Run Until", false}, {"# of Waveforms", true},
        {"Mode", false},         {"Weight", true},       {"Reset", false},     {"Left Limit", false},
        {"Right Limit", false},  {"Top Limit", false},   {"Bottom Limit", false}, {"Limits", false},
        {"Units", false},        {"Set Default Window", false}, {"Scale Type", false}, {"Scale Mode", false},
        {"Scale", true},         {"Offset", true},
    };
    auto check = [&](bool axis) {
        for (const auto& row : rows) {
            TAppl_Switcher* c = Captioned(page, QString::fromLatin1(row.caption));
            ASSERT_NE(c, nullptr) << row.caption;
            EXPECT_EQ(c->HandlerDisabled(), !axis || row.disabledWithAxis) << row.caption << (axis ? " with" : " without") << " axis";
        }
        EXPECT_FALSE(Captioned(page, QStringLiteral("Axis"))->HandlerDisabled());
    };
    Remote(QStringLiteral(":Hist:Axis Off"));
    Settle();
    check(false);
    EXPECT_EQ(Remote(QStringLiteral(":Hist:Source Ch2;:Hist:Source?")).trimmed().toUpper(), QStringLiteral("CH2"));
    Remote(QStringLiteral(":Hist:Axis Vert"));
    Settle();
    check(true);
    Remote(QStringLiteral(":Hist:Axis Off"));
    Settle();
    check(false);
}

// A right click on a parameter's name opens its popup menu; its items sort
// the list and remove parameters.
TEST_F(MeasPagesTest, PopupMenuOfAParameterLineSortsAndRemoves)
{
    Remote(QStringLiteral(":Meas:Display Param;:Meas:Ch1:YParam Ampl;:Meas:Ch1:XParam Freq"));
    Settle();
    TBottomPage* page = GetMeasAreaPage(mrtMeas);
    ASSERT_NE(page, nullptr);
    // Sorted by name: Amplitude, then Frequency.
    auto rightClickLine = [&](int line) {
        QTest::mousePress(page, Qt::RightButton, {}, QPoint(10, line * kResultRowHeight + kResultRowHeight / 2));
        QTest::mouseRelease(page, Qt::RightButton, {}, QPoint(10, line * kResultRowHeight + kResultRowHeight / 2));
        return page->PopupMenu();
    };
    QMenu* menu = rightClickLine(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Frequency (Ch1)"));
    QAction* age = menu->findChild<QAction*>(QStringLiteral("SortAge"));
    ASSERT_NE(age, nullptr);
    age->trigger();
    EXPECT_EQ(Remote(QStringLiteral(":Meas:SortResult?")).trimmed(), QStringLiteral("AGE"));
    EXPECT_EQ(Remote(QStringLiteral(":Meas:Res? LIST")), QStringLiteral("\r\n1  Amplitude (Ch1)\r\n2  Frequency (Ch1)"));

    menu = rightClickLine(0);
    ASSERT_NE(menu, nullptr);
    QAction* remove = menu->findChild<QAction*>(QStringLiteral("Remove"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    Settle();
    EXPECT_EQ(Remote(QStringLiteral(":Meas:Res? LIST")), QStringLiteral("\r\n1  Frequency (Ch1)"));
}

// Each result line is written in the colour of its source, as the scales, eye
// and mask pages are: the Measure page's parameter lines and the Histogram
// page's lines take the trace colour of the measured signal, from the default
// colour table (colour words, red in the low byte): Ch1 0x80FFFF, Ch2 0xFFFF80.
TEST_F(MeasPagesTest, ResultLinesTakeTheColourOfTheirSource)
{
    constexpr TColor ch1 = 0x80FFFF, ch2 = 0xFFFF80;
    // What the user reads: the label of the line's name cell, painted in its colour.
    auto shownColour = [](TBottomPage* page, int line) -> TColor {
        TMyLabel* l = page->CellLabel(line, 0);
        return l && l->isVisible() ? l->FontColor() : 0xFFFFFFFFu;
    };
    auto hasInk = [this](TBottomPage* page, int line, TColor colour) {
        TMyLabel* l = page->CellLabel(line, 0);
        return l && CountColour(Grab(l), qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int(colour >> 16))) > 10;
    };

    Remote(QStringLiteral(":Meas:Display Param;:Meas:Ch1:YParam Ampl;:Meas:Ch2:XParam Freq"));
    Settle(6);
    TBottomPage* meas = GetMeasAreaPage(mrtMeas);
    ASSERT_NE(meas, nullptr);
    SetMeasAreaActivePage(mrtMeas);
    Settle();
    // Sorted by name: Amplitude of Ch1, then Frequency of Ch2.
    EXPECT_EQ(meas->GetCellValue(1, 0), QStringLiteral("Amplitude (Ch1)"));
    EXPECT_EQ(meas->GetCellValue(2, 0), QStringLiteral("Frequency (Ch2)"));
    EXPECT_EQ(shownColour(meas, 1), ch1);
    EXPECT_EQ(shownColour(meas, 2), ch2);
    EXPECT_TRUE(hasInk(meas, 1, ch1));
    EXPECT_TRUE(hasInk(meas, 2, ch2));

    Remote(QStringLiteral(":Hist:Source Ch2;:Hist:Axis Vert"));
    Settle(6);
    TBottomPage* hist = GetMeasAreaPage(mrtHist);
    ASSERT_NE(hist, nullptr);
    SetMeasAreaActivePage(mrtHist);
    Settle();
    for (int line = 1; line <= 5; ++line) {
        EXPECT_EQ(hist->GetCellColor(line, 0), ch2) << "line " << line;
        EXPECT_EQ(shownColour(hist, line), ch2) << "line " << line;
    }
}

} // namespace
