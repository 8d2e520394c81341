// The result tables and the page control of the measurement area: column and
// header layout, line bookkeeping, colours, right clicks, page order,
// activation, closing and the size modes.
#include "ControlBindingTest.h"
#include "TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>

#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "platform/Services.h"

using namespace ctltest;

namespace {

class ResultPagesTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        platform::HeadlessDialogs()->Clear();
        Page = new TBottomPage(Form);
        Page->setGeometry(0, 0, 400, 300);
        Page->show();
    }
    void TearDown() override
    {
        platform::HeadlessDialogs()->Clear();
        ControlsTest::TearDown();
    }
    static QStringList Messages()
    {
        QStringList out;
        for (const auto& d : platform::HeadlessDialogs()->Shown()) out << d.Text;
        return out;
    }
    TBottomPage* Page = nullptr;
};

TEST_F(ResultPagesTest, HeaderAndColumnLayout)
{
    // "Columns=" gives columns without a header: line 1 is the top row.
    Page->SetAllHots(QStringLiteral("Columns=6"));
    Page->SetColumnWidths(QStringLiteral("50,50,50,50,50,50"));
    Page->WriteCellValue(1, 5, false, QStringLiteral("x"));
    Page->ReBuildPage();
    EXPECT_EQ(Page->ColumnCount(), 6);
    EXPECT_FALSE(Page->WithHot());
    ASSERT_NE(Page->CellLabel(1, 5), nullptr);
    EXPECT_EQ(Page->CellLabel(1, 5)->geometry(), QRect(250, 0, 140, 16));
    EXPECT_EQ(Page->CellLabel(1, 5)->objectName(), QStringLiteral("Lbl_Lin1_Stb5"));
    EXPECT_EQ(Page->GetLinesCount(), 1);

    // Three headers, the second shifted 12 pixels right of its column; right
    // alignment narrows the cells by 2 pixels.
    Page->ClearAllLines();
    Page->SetAllHots(QStringLiteral("Name¶Value¦12¶Unit"));
    Page->SetColumnWidths(QStringLiteral("100,80,60"));
    Page->SetRightAlign(QStringLiteral("0,2"));
    Page->WriteCellValue(1, 0, false, QStringLiteral("a"));
    Page->ReBuildPage();
    EXPECT_EQ(Page->ColumnCount(), 3);
    EXPECT_EQ(Page->GetLinesCount(), 2);
    EXPECT_EQ(Page->GetHot(1), QStringLiteral("Value"));
    EXPECT_EQ(Page->CellLabel(0, 1)->geometry(), QRect(112, 0, 180 - 1 - 112, 16));
    EXPECT_EQ(Page->CellLabel(0, 1)->text(), QStringLiteral("Value"));
    EXPECT_EQ(Page->CellLabel(1, 0)->geometry(), QRect(0, 16, 100 - 1 - 2, 16));  // right aligned
    EXPECT_EQ(Page->CellLabel(1, 1)->geometry(), QRect(100, 16, 79, 16));
    EXPECT_EQ(Page->CellLabel(1, 2)->geometry(), QRect(180, 16, 390 - 180 - 2, 16));
    EXPECT_TRUE(Page->CellLabel(1, 2)->alignment() & Qt::AlignRight);
    EXPECT_EQ(Page->CellLabel(0, 0)->FontColor(), 0xFFFFFFu);

    // A width list that does not parse is the assertion.
    Page->SetAllHots(QStringLiteral("Columns=2"));
    EXPECT_THROW(Page->SetColumnWidths(QStringLiteral("40,x")), EAssertionFailed);
    EXPECT_THROW(Page->WriteCellValue(61, 0, false, QString()), ERangeError);
    EXPECT_THROW(Page->WriteCellValue(1, 10, false, QString()), ERangeError);
}

TEST_F(ResultPagesTest, LinesColoursAndDeletion)
{
    Page->SetAllHots(QStringLiteral("Columns=2"));
    Page->SetColumnWidths(QStringLiteral("100,100"));
    // A gap before the new line is reported, line by line, but the line is made.
    Page->WriteCellValue(3, 0, false, QStringLiteral("three"));
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Error - You add 3 Line, but Line 1 is absent"),
                                       QStringLiteral("Error - You add 3 Line, but Line 2 is absent")}));
    EXPECT_EQ(Page->StrCount(), 3);
    for (int n : {1, 2, 4}) Page->WriteCellValue(n, 0, false, QStringLiteral("L%1").arg(n));

    // Grey without colours; the line colour wins over the cell colour.
    EXPECT_EQ(Page->GetCellColor(1, 0), 0x808080u);
    Page->SetCellColor(2, 1, 0x0000FF);
    EXPECT_EQ(Page->GetCellColor(2, 1), 0x0000FFu);
    Page->SetStringColor(2, 0x00FF00);
    EXPECT_EQ(Page->GetCellColor(2, 1), 0x00FF00u);
    Page->SetCellColorBit(1, 0, 0);
    EXPECT_EQ(Page->GetCellColor(1, 0), 0x808080u);

    Page->DeleteStr(2);
    EXPECT_EQ(Page->StrCount(), 3);
    EXPECT_EQ(Page->GetCellValue(1, 0), QStringLiteral("L1"));
    EXPECT_EQ(Page->GetCellValue(2, 0), QStringLiteral("three"));
    EXPECT_EQ(Page->GetCellValue(3, 0), QStringLiteral("L4"));
    EXPECT_FALSE(Page->LineExists(4));
    Page->DeleteStr(9);  // beyond the lines: nothing
    EXPECT_EQ(Page->StrCount(), 3);

    // Values reach the labels at once or at the next UpdateAllStrings.
    Page->ReBuildPage();
    Page->WriteCellValue(1, 1, false, QStringLiteral("later"));
    EXPECT_EQ(Page->CellLabel(1, 1)->text(), QString());
    Page->WriteCellValue(2, 1, true, QStringLiteral("now"));
    EXPECT_EQ(Page->CellLabel(2, 1)->text(), QStringLiteral("now"));
    Page->UpdateAllStrings();
    EXPECT_EQ(Page->CellLabel(1, 1)->text(), QStringLiteral("later"));

    Page->ClearAllLines();
    EXPECT_TRUE(Page->AllLinesWasDestroyed());
    EXPECT_EQ(Page->StrCount(), 0);
    EXPECT_EQ(Page->CellLabel(1, 0), nullptr);
    Page->AllLinesCreated();
    EXPECT_FALSE(Page->AllLinesWasDestroyed());
}

// Values that change at every acquisition reach the labels once a display
// frame, and the last one is not lost.
TEST_F(ResultPagesTest, ValuesWrittenFasterThanTheMonitorReachTheLabelsOnceAFrame)
{
    Page->SetAllHots(QStringLiteral("Columns=2"));
    Page->SetColumnWidths(QStringLiteral("100,100"));
    Page->AddNewLine_if_Absent(1);
    Page->ReBuildPage();
    TMyLabel* label = Page->CellLabel(1, 1);
    ASSERT_NE(label, nullptr);
    QElapsedTimer clock;
    clock.start();
    int writes = 0, shown = 0;
    QString last = label->text();
    // Several values per turn of the event loop, and on until there are many
    // more values than frames: a loaded machine turns the loop slowly.
    const auto enough = [&] { return clock.elapsed() >= 200 && writes > 2 * (double(clock.elapsed()) / 16.7 + 2); };
    while (!enough() && clock.elapsed() < testsupport::kGuardMs) {
        for (int i = 0; i < 4; ++i) {
            Page->WriteCellValue(1, 1, false, QString::number(++writes));
            Page->UpdateAllStringsSoon();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (label->text() != last) ++shown, last = label->text();
    }
    const double ms = double(clock.elapsed());
    EXPECT_GT(writes, 2 * (ms / 16.7 + 2));  // otherwise the test shows nothing
    EXPECT_GE(shown, 2);
    EXPECT_LE(shown, ms / 16.7 + 2);
    const QString final = QString::number(writes);
    ASSERT_TRUE(testsupport::WaitFor([&] { return label->text() == final; }))
        << "the last value " << final.toStdString() << " never reached the label; it shows " << label->text().toStdString();
}

// Cells made only when looked at: the provider runs once after they fall
// due, before a read, a rebuild or the labels' frame, and never without.
TEST_F(ResultPagesTest, DueCellsAreMadeOnceBeforeTheyAreReadOrShown)
{
    Page->SetAllHots(QStringLiteral("Columns=2"));
    Page->SetColumnWidths(QStringLiteral("100,100"));
    Page->AddNewLine_if_Absent(1);
    Page->ReBuildPage();
    int made = 0;
    Page->SetCellsProvider([this, &made] { Page->WriteCellValue(1, 1, false, QString::number(++made)); });
    EXPECT_EQ(Page->GetCellValue(1, 1), QString());
    for (int i = 0; i < 5; ++i) Page->CellsDue();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(Page->GetCellValue(1, 1), QStringLiteral("1"));
    EXPECT_EQ(Page->GetCellValue(1, 1), QStringLiteral("1"));
    Page->CellsDue();
    Page->ReBuildPage();
    EXPECT_EQ(Page->CellLabel(1, 1)->text(), QStringLiteral("2"));
    Page->CellsDue();
    ASSERT_TRUE(testsupport::WaitFor([&] { return Page->CellLabel(1, 1)->text() == QStringLiteral("3"); }))
        << "the labels' frame made the due cells; made " << made << " times";
    EXPECT_EQ(made, 3);
}

TEST_F(ResultPagesTest, RightClickAddressesLineAndColumnAndReportsTheItem)
{
    Page->SetAllHots(QStringLiteral("A¶B¶C"));
    Page->SetColumnWidths(QStringLiteral("100,100,100"));
    for (int n = 1; n <= 3; ++n) Page->WriteCellValue(n, 0, false, QString());
    Page->ReBuildPage();
    struct Click {
        QPoint at;
        bool header;
        int line, column;
    } rows[] = {{{10, 20}, false, 0, 0}, {{10, 10}, true, -1, 0}, {{150, 40}, false, 1, 1}, {{399, 33}, false, 1, 2}};
    for (const Click& row : rows) {
        bool header = false;
        int line = -5, column = -5;
        Page->OnRightClick = [&](QMenu* menu, bool onHeader, int l, int c) {
            header = onHeader;
            line = l;
            column = c;
            menu->addAction(QStringLiteral("Remove"))->setObjectName(QStringLiteral("miRemove"));
        };
        Press(Page, row.at, Qt::RightButton);
        EXPECT_EQ(header, row.header) << row.at.x() << "," << row.at.y();
        EXPECT_EQ(line, row.line) << row.at.x() << "," << row.at.y();
        EXPECT_EQ(column, row.column) << row.at.x() << "," << row.at.y();
    }
    QString chosen;
    Page->OnPopUpMenuItem = [&](const QString& name) { chosen = name; };
    ASSERT_NE(Page->PopupMenu(), nullptr);
    Page->PopupMenu()->actions().first()->trigger();
    EXPECT_EQ(chosen, QStringLiteral("miRemove"));
    EXPECT_EQ(Page->PopupMenu(), nullptr);
}

class PageControlTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        Control = new TMyPageControl(Form);
        Control->SetRightBtns({QStringLiteral("Min"), QStringLiteral("Mid"), QStringLiteral("Max"),
                               QStringLiteral("Auto")});
        Control->SetRightBtnsWidth(30);
        Control->setGeometry(2, 0, 380, Control->WantedHeight());
        Control->OnHeightChange = [this](TMyPageControl*, int h) { Heights << h; };
        Control->show();
    }
    QList<int> Heights;
    TMyPageControl* Control = nullptr;
};

TEST_F(PageControlTest, OpeningActivatingAndClosing)
{
    TBottomPage* hist = Control->OpenPage(mrtHist);
    EXPECT_EQ(Control->OpenPage(mrtHist), hist);  // no second button
    EXPECT_EQ(hist->objectName(), QStringLiteral("Page_Histogram"));
    TBottomPage* meas = Control->OpenPage(mrtMeas);
    TBottomPage* eye = Control->OpenPage(mrtEye);
    EXPECT_EQ(eye->objectName(), QStringLiteral("Page_Eye_Diagram"));
    EXPECT_EQ(Control->PageCount(), 3);

    Control->SetActivePage(mrtMeas);
    EXPECT_TRUE(meas->isVisible());
    EXPECT_TRUE(Control->IsTheMarkerVisibleOnTheScreen(mrtMeas));
    // Closing the active middle page activates the one before it.
    Control->DeletePage(mrtMeas);
    EXPECT_EQ(Control->ActivePage(), hist);
    EXPECT_TRUE(hist->isVisible());
    EXPECT_TRUE(Control->IsTheMarkerVisibleOnTheScreen(mrtHist));
    // Closing the active first page activates the new first one.
    Control->DeletePage(mrtHist);
    EXPECT_EQ(Control->ActivePage(), eye);
    EXPECT_TRUE(eye->isVisible());
    Heights.clear();
    Control->DeletePage(mrtEye);
    EXPECT_EQ(Control->ActivePageIndex(), -1);
    EXPECT_EQ(Heights, QList<int>{24});
    EXPECT_FALSE(Control->IsTheMarkerVisibleOnTheScreen(mrtEye));
}

TEST_F(PageControlTest, CloseProcedureRunsOnlyWhenTheUserClosesThePage)
{
    int closed = 0;
    Control->OpenPage(mrtMask)->ProcedureDuringDestroy = [&] { ++closed; };
    Control->DeletePage(mrtMask);  // a feature removing its page
    EXPECT_EQ(closed, 0);

    Control->OpenPage(mrtMask)->ProcedureDuringDestroy = [&] { ++closed; };
    Control->OpenPage(mrtScales);
    Control->SetActivePage(mrtMask);
    Control->LayoutButtons();
    // The page button's context menu: "Close" by the user.
    const QPoint maskButton = Control->ButtonRect(0).center();
    MoveTo(Control, maskButton);
    Press(Control, maskButton, Qt::RightButton);
    QAction* close = nullptr;
    for (QAction* a : Control->ContextMenu()->actions())
        if (a->objectName() == QLatin1String("Close")) close = a;
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isEnabled());
    close->trigger();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Control->GetPage(mrtMask), nullptr);
    EXPECT_EQ(Control->ActivePage(), Control->GetPage(mrtScales));
    // The Scales page cannot be closed.
    Control->LayoutButtons();
    Press(Control, Control->ButtonRect(0).center(), Qt::RightButton);
    EXPECT_FALSE(close->isEnabled());
}

TEST_F(PageControlTest, SizeModesAndVisibility)
{
    TBottomPage* page = Control->OpenPage(mrtMeas);
    page->SetAllHots(QStringLiteral("Columns=1"));
    for (int n = 1; n <= 7; ++n) page->WriteCellValue(n, 0, false, QString());
    Control->SetActivePage(mrtMeas);
    const struct {
        TSizeMode mode;
        int maxHeight;
        int height;
    } rows[] = {{smMin, 0, 63}, {smMid, 0, 111}, {smMax, 0, 239}, {smAuto, 0, 143}, {smAuto, 100, 95}};
    for (const auto& row : rows) {
        Control->SetAbsoluteMaxHeight(row.maxHeight);
        Control->SetSizeMode(row.mode);
        EXPECT_EQ(Control->height(), row.height) << int(row.mode) << " / " << row.maxHeight;
    }
    // In the automatic mode the area follows the page's lines.
    Control->SetAbsoluteMaxHeight(0);
    Control->SetSizeMode(smAuto);
    page->WriteCellValue(8, 0, false, QString());
    Control->CalcAndSetHeight_for_AutoMode();
    EXPECT_EQ(Control->height(), 8 * 16 + 31);

    // "Invisible All" hides the area and stops the refresh.
    for (QAction* a : Control->ContextMenu()->actions())
        if (a->objectName() == QLatin1String("InvisibleAll")) a->trigger();
    EXPECT_EQ(Control->height(), 0);
    EXPECT_FALSE(Control->UpdateTimerActive());
    Control->SetMyVisible(true);
    EXPECT_TRUE(Control->UpdateTimerActive());
}

// Any part of the area painted alone looks as it does in a paint of the
// whole: the inside of the area, the rows under the buttons, the outline
// and its rounded corners, a button, a page's text.
TEST_F(PageControlTest, APartPaintedAloneLooksAsInAPaintOfTheWhole)
{
    TBottomPage* page = Control->OpenPage(mrtMeas);
    page->SetAllHots(QStringLiteral("Columns=1"));
    for (int n = 1; n <= 7; ++n) page->WriteCellValue(n, 0, false, QStringLiteral("value %1").arg(n));
    Control->OpenPage(mrtHist);
    Control->SetActivePage(mrtMeas);
    Control->SetSizeMode(smMax);
    const QImage whole = Control->grab().toImage();
    const int w = Control->width(), h = Control->height();
    ASSERT_GT(h, 100);
    const QRect parts[] = {
        {40, 40, 60, 30},          // deep inside
        {9, 17, 20, 20},           // just inside the top-left corner's reach
        {w - 20, h - 20, 19, 19},  // over the bottom-right corner
        {100, 8, 80, 6},           // across the top of the outline
        {100, 10, 80, 4},          // the top of the outline and below it
        {2, 40, 6, 20},            // the left of the outline and beside it
        {0, 0, 60, 20},            // the first button
        {w - 60, 0, 60, 20},       // the size buttons
        {5, 30, w - 10, 16},       // a line of the page
        {0, 0, w, h},
    };
    for (const QRect& part : parts) {
        const QImage alone = Control->grab(part).toImage();
        EXPECT_EQ(alone, whole.copy(part)) << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
    }
}

TSizeMode gReportedSize = smMid;
TMeasAreaPages gReportedPage = mrtNone;

TEST_F(PageControlTest, ButtonsChooseSizeAndPageAndTellTheSettings)
{
    OnResultAreaSizeMode = [](TSizeMode m) { gReportedSize = m; };
    OnResultPageActivated = [](TMeasAreaPages p) { gReportedPage = p; };
    Control->OpenPage(mrtHist);
    Control->OpenPage(mrtMeas);
    Control->SetActivePage(mrtHist);
    Control->LayoutButtons();
    // Size buttons from the right: Min is the first caption, at index 20.
    EXPECT_EQ(Control->ButtonRect(20), QRect(QPoint(380 - 10 - 30, 0), QPoint(380 - 10, 18)));
    EXPECT_EQ(Control->ButtonRect(17), QRect(QPoint(380 - 10 - 4 * 30 - 6, 0), QPoint(380 - 10 - 3 * 30 - 6, 18)));
    // Page buttons from the left, the last page first.
    EXPECT_EQ(Control->ButtonRect(1).left(), 10);
    EXPECT_LT(Control->ButtonRect(1).right(), Control->ButtonRect(0).left());

    const QPoint max = Control->ButtonRect(18).center();
    MoveTo(Control, max);
    EXPECT_EQ(Control->MousedButton(), 18);
    Press(Control, max);
    EXPECT_EQ(Control->SizeMode(), smMax);
    EXPECT_EQ(Control->height(), 239);
    const QPoint meas = Control->ButtonRect(1).center();
    MoveTo(Control, meas);
    Press(Control, meas);
    EXPECT_EQ(Control->ActivePage(), Control->GetPage(mrtMeas));
    EXPECT_EQ(gReportedSize, smMax);
    EXPECT_EQ(gReportedPage, mrtMeas);
    OnResultAreaSizeMode = nullptr;
    OnResultPageActivated = nullptr;
}

} // namespace
