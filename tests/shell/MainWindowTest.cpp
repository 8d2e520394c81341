// The main window of the real start-up, worked with the mouse and keyboard.
#include "WindowFixture.h"

#include "platform/DesktopServices.h"
#include "shell/HelpViewer.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/HandOver.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "framework/AutomationObject.h"
#include "framework/Buttons.h"
#include "framework/ControlBinding.h"
#include "framework/Editors.h"
#include "framework/KeypadPage.h"
#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "framework/SideMenuPage.h"
#include "framework/TopTextZone.h"
#include "framework/UndoBuffer.h"
#include "instrument/LanDialogs.h"
#include "waveforms/MathPage.h"
#include "waveforms/SavePage.h"
#include "shell/TopCommands.h"
#include "waveforms/AcquisitionState.h"
#include "platform/Services.h"

namespace {

using MainWindowUiTest = WindowTest;

// A command sent by a client with a bus connection of its own, the event loop
// turning meanwhile (the server that answers is this process): empty once
// answered, else what went wrong. The connection stays open for the caller.
QString ExecAsClient(const QString& connection, const QString& command, int ms)
{
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
    if (!client.isConnected()) return QStringLiteral("not connected");
    QDBusMessage call = QDBusMessage::createMethodCall(AutomationServer()->ProcessServiceName(), QStringLiteral("/COMRC"),
                                                       QStringLiteral("org.carrow.Kestra4.ICOMRC"),
                                                       QStringLiteral("ExecCommand"));
    call << command;
    QDBusPendingCall pending = client.asyncCall(call, ms);
    if (!testsupport::WaitFor([&] { return pending.isFinished(); }, ms)) return QStringLiteral("no answer");
    return pending.isError() ? pending.error().message() : QString();
}

// The result area sits under the screens; a feature's page shows its cells
// there, and the size buttons change how much of it the window shows.
TEST_F(MainWindowUiTest, ResultAreaShowsPagesUnderTheScreens)
{
    TMyPageControl* pc = W->page_ctrl_MeasurementArea;
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(ResultAreaPageControl(), pc);
    EXPECT_TRUE(W->pnlMeasurementArea->isVisible());
    EXPECT_EQ(W->pnlMeasurementArea->y(), W->pnlScreens->geometry().bottom() + 1);

    TBottomPage* page = OpenMeasAreaPage(mrtMeas);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetMeasAreaPage(mrtMeas), page);
    page->SetAllHots(QStringLiteral("Parameter¶Value"));
    page->SetColumnWidths(QStringLiteral("120,100"));
    page->WriteCellValue(1, 0, false, QStringLiteral("Amplitude"));
    page->WriteCellValue(1, 1, false, QStringLiteral("412 mV"));
    page->SetCellColor(1, 1, 0x0000FF);  // red
    page->ReBuildPage();
    page->AllLinesCreated();
    pc->SetActivePage(mrtMeas);
    EXPECT_TRUE(IsMeasAreaPageMarkerVisible(mrtMeas));
    Settle();

    // The value is painted in its colour, the empty cell beside the name is not.
    TMyLabel* value = page->CellLabel(1, 1);
    ASSERT_NE(value, nullptr);
    EXPECT_GT(CountColour(Grab(value), qRgb(255, 0, 0)), 10);
    EXPECT_EQ(CountColour(Grab(page->CellLabel(1, 0)), qRgb(255, 0, 0)), 0);

    // "Max" (third size button from the right) grows the area; the screens give way.
    pc->LayoutButtons();
    const int screensBefore = W->pnlScreens->height();
    QTest::mouseMove(pc, pc->ButtonRect(18).center());
    QTest::mouseClick(pc, Qt::LeftButton, {}, pc->ButtonRect(18).center());
    EXPECT_EQ(pc->SizeMode(), smMax);
    EXPECT_EQ(W->pnlMeasurementArea->height(), std::min(13 * 16 + 31, pc->AbsoluteMaxHeight()));
    EXPECT_LT(W->pnlScreens->height(), screensBefore);
    EXPECT_EQ(W->pnlMeasurementArea->y(), W->pnlScreens->geometry().bottom() + 1);

    DeleteMeasAreaPage(mrtMeas);
    EXPECT_EQ(GetMeasAreaPage(mrtMeas), nullptr);
}

// The area's page and size are the measurement area settings: a click on a
// size button answers over remote control, a remote command moves the area,
// and both undo; measurements switched on remotely open their page.
TEST_F(MainWindowUiTest, ResultAreaFollowsItsSettingsBothWays)
{
    TMyPageControl* pc = W->page_ctrl_MeasurementArea;
    pc->LayoutButtons();
    QTest::mouseMove(pc, pc->ButtonRect(18).center());
    QTest::mouseClick(pc, Qt::LeftButton, {}, pc->ButtonRect(18).center());
    EXPECT_EQ(Remote(QStringLiteral(":Meas:Area:Size?")), QStringLiteral("MAX"));
    Remote(QStringLiteral(":Meas:Area:Size Min"));
    EXPECT_EQ(pc->SizeMode(), smMin);
    EXPECT_EQ(pc->height(), 2 * 16 + 31);
    Remote(QStringLiteral(":*Undo"));
    EXPECT_EQ(pc->SizeMode(), smMax);

    Remote(QStringLiteral(":Meas:Display Param"));
    ASSERT_NE(GetMeasAreaPage(mrtMeas), nullptr);
    EXPECT_TRUE(IsMeasAreaPageMarkerVisible(mrtMeas));
    EXPECT_EQ(Remote(QStringLiteral(":Meas:Area:ActivePage?")), QStringLiteral("MEAS"));
    pc->LayoutButtons();
    // The Scales page's button (the first page, drawn rightmost of the two) makes it active.
    const QPoint scales = pc->ButtonRect(0).center();
    QTest::mouseMove(pc, scales);
    QTest::mouseClick(pc, Qt::LeftButton, {}, scales);
    EXPECT_EQ(Remote(QStringLiteral(":Meas:Area:ActivePage?")), QStringLiteral("SCALES"));
    EXPECT_TRUE(GetMeasAreaPage(mrtScales)->isVisible());
}

// The scales page lists the shown signals with the scales they are shown with.
TEST_F(MainWindowUiTest, ScalesPageListsTheShownSignals)
{
    TBottomPage* page = GetMeasAreaPage(mrtScales);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(IsMeasAreaPageMarkerVisible(mrtScales));
    // Every channel shows at first; Ch1 alone keeps the count plain.
    Remote(QStringLiteral(":Ch2:Display OFF;:Ch1:Scale 0.2"));
    ASSERT_TRUE(WaitFor([page] { return page->GetCellValue(1, 1).startsWith(QStringLiteral("200")); }))
        << "the new scale on the page";
    EXPECT_EQ(page->GetCellValue(1, 1), QStringLiteral("200 mV/div"));
    EXPECT_EQ(page->GetHot(1), QStringLiteral("Vertical Scale"));
    EXPECT_EQ(page->StrCount(), 1);
    // A memory shown adds its line.
    Remote(QStringLiteral(":Save:M2:Save;:Save:M2:Visible ON"));
    ASSERT_TRUE(WaitFor([page] { return page->StrCount() >= 2; })) << "the memory's line";
    EXPECT_EQ(page->StrCount(), 2);
}

// Menu entries open the pages that exist, the toolbar opens them on either
// side, the View items follow the shown sides, and the side changes undo.
TEST_F(MainWindowUiTest, MenusAndToolbarOpenPagesAndFollowTheSideMenus)
{
    TMainMenus* menus = W->Menus();
    QStringList titles;
    for (QAction* a : W->MainMenu->actions()) titles << a->text().remove(QLatin1Char('&'));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"),
                                   QStringLiteral("Setup"), QStringLiteral("Measurements"), QStringLiteral("Analysis"),
                                   QStringLiteral("System"), QStringLiteral("Utility"), QStringLiteral("Help")}));
    menus->RefreshAvailability();
    // Pages no feature offers yet are disabled; the math, save and channel pages exist.
    EXPECT_TRUE(menus->PageAction(810)->isEnabled());
    EXPECT_TRUE(menus->PageAction(101)->isEnabled());
    for (const auto& [tag, kind] : {std::pair{410, SMDisp}, std::pair{600, SMMark}, std::pair{1010, SMEye},
                                    std::pair{1100, SMMask}})
        EXPECT_EQ(menus->PageAction(tag)->isEnabled(), IsSideMenuPageClassRegistered(kind)) << tag;
    EXPECT_TRUE(menus->Action(QStringLiteral("actChangeInstrument"))->isEnabled());

    menus->PageAction(820)->trigger();  // Analysis > Mathematics > Scaling
    auto* math = dynamic_cast<TMath_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(math->ActivePanel(), 2);
    EXPECT_TRUE(menus->PageAction(820)->isChecked());
    EXPECT_TRUE(menus->Menu(QStringLiteral("Mathematics"))->menuAction()->isChecked());
    EXPECT_TRUE(menus->Action(QStringLiteral("actLeftSideMenu"))->isChecked());
    EXPECT_EQ(Remote(QStringLiteral(":Gui:SideMenu:Left:Menu?;:Gui:SideMenu:Left:Page?")).simplified(), QStringLiteral("MATH;2"));

    // The toolbar's Save/Recall button pressed with the right mouse button: the right side.
    ClickGridButton(W->MainToolbars, 4, Qt::RightButton);
    EXPECT_NE(dynamic_cast<TSave_SM_Apple*>(SideMenuPageForms[1]), nullptr);
    EXPECT_TRUE(menus->Action(QStringLiteral("actBothSideMenu"))->isChecked());
    // Buttons of pages that do not exist yet, and the always-hidden ones, are disabled.
    for (const TSMKinds2 kind : {SMDisp, SMMark, SMEye, SMMask})
        EXPECT_EQ(bool(W->MainToolbars->DisabledBtns() & (1u << kind)), !IsSideMenuPageClassRegistered(kind)) << kind;
    EXPECT_FALSE(W->MainToolbars->DisabledBtns() & (1u << SMTrig));
    EXPECT_TRUE(W->MainToolbars->DisabledBtns() & (1u << SMTDR));
    EXPECT_TRUE(W->MainToolbars->Items()[SMTDR].isEmpty());
    EXPECT_FALSE(W->MainToolbars->DisabledBtns() & (1u << SMMath));

    // "No Side Menus", then the Undo key brings both back. The middle narrows
    // between two pages, and the display's top text needs more than 960 pixels.
    W->resize(1200, 700);
    menus->Action(QStringLiteral("actNoneSideMenu"))->trigger();
    EXPECT_EQ(GetShownSideMenus(), 3);
    EXPECT_EQ(W->MiddleWidth(), 1200);
    EXPECT_TRUE(W->ttzDisplay->isVisible());
    EXPECT_EQ(SideMenuPageForms[0], nullptr);
    EXPECT_TRUE(menus->Action(QStringLiteral("actNoneSideMenu"))->isChecked());
    // Keys arrive as the platform delivers them, to the window's shortcuts.
    W->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W, testsupport::kGuardMs));
    QWindow* window = W->windowHandle();
    QTest::keyClick(window, Qt::Key_F10);
    Settle();
    EXPECT_EQ(GetShownSideMenus(), 2);
    EXPECT_TRUE(menus->Action(QStringLiteral("actBothSideMenu"))->isChecked());
    EXPECT_EQ(W->MiddleWidth(), 740);
    EXPECT_FALSE(W->ttzDisplay->isVisible());

    // A remote change of a side shows in the View items.
    Remote(QStringLiteral(":Gui:SideMenu:Left:Menu Off"));
    EXPECT_TRUE(menus->Action(QStringLiteral("actRightSideMenu"))->isChecked());
    EXPECT_FALSE(menus->PageAction(820)->isChecked());

    // F7 stops a running instrument, and a second F7 asks for a single acquisition,
    // which stops again once it is done.
    QTest::keyClick(window, Qt::Key_F7);
    EXPECT_EQ(Remote(QStringLiteral(":*RunControl?")), QStringLiteral("STOP"));
    ASSERT_TRUE(WaitStoppedAndIdle());
    const int64_t before = AcqHandOverCount();
    QTest::keyClick(window, Qt::Key_F7);
    ASSERT_TRUE(WaitFor([before] { return AcqHandOverCount() != before; })) << "the single acquisition's hand-over";
    // The single acquisition ended, and the stopped program ran on without another.
    ASSERT_TRUE(WaitStoppedAndIdle());
    EXPECT_EQ(AcqHandOverCount(), before + 1);
    EXPECT_EQ(Remote(QStringLiteral(":*RunControl?")), QStringLiteral("STOP"));
    QTest::keyClick(window, Qt::Key_F6);
    EXPECT_EQ(Remote(QStringLiteral(":*RunControl?")), QStringLiteral("RUN"));
}

// The View item and the display's switch are one setting: the item hides the
// toolbar and undoes, a remote change moves the check mark.
TEST_F(MainWindowUiTest, ViewItemsAndTheirSettingsHideTheStrips)
{
    QAction* toolbar = W->Menus()->Action(QStringLiteral("actViewToolbar"));
    ASSERT_TRUE(toolbar->isChecked());
    EXPECT_TRUE(W->pnlToolBar->isVisible());
    const int screens = W->pnlScreens->height();
    toolbar->trigger();
    EXPECT_FALSE(toolbar->isChecked());
    EXPECT_FALSE(W->pnlToolBar->isVisible());
    EXPECT_GT(W->pnlScreens->height(), screens);
    EXPECT_EQ(Remote(QStringLiteral(":Displ:Toolbar?")), QStringLiteral("OFF"));
    Remote(QStringLiteral(":*Undo"));
    EXPECT_TRUE(toolbar->isChecked());
    EXPECT_TRUE(W->pnlToolBar->isVisible());
    Remote(QStringLiteral(":Displ:Permanent OFF"));
    EXPECT_FALSE(W->Menus()->Action(QStringLiteral("actViewPermanent"))->isChecked());
    EXPECT_FALSE(W->pnPermanentCtrl->isVisible());
    // "Default Size" gives the window its default size back.
    const QSize defaultSize = W->size();
    W->resize(defaultSize.width() - 200, defaultSize.height() - 100);
    W->Menus()->Action(QStringLiteral("actDefaultSize"))->trigger();
    EXPECT_EQ(W->size(), defaultSize);
}

// The default size is the whole window's, frame included: as wide as the
// screen up to 1280 pixels and 730 high on a screen of 770 and more. The
// headless screen is 800 x 800, so 800 x 730, the menu bar and client area
// within the frame. The window starts so, and View > Default Size, chosen
// with the mouse, brings a window the user resized back to it. The client
// area (without the menu bar) exceeds the 684 rows it would grow towards on
// a higher screen, so it keeps what the frame leaves it.
TEST_F(MainWindowUiTest, DefaultSizeIsTheWholeWindowsSize)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(800, 800));
    const QSize frame = W->frameGeometry().size() - W->size();
    ASSERT_GT(frame.width(), 0) << "the platform draws no frame";
    ASSERT_GT(frame.height(), 0) << "the platform draws no frame";
    EXPECT_EQ(W->frameGeometry().size(), QSize(800, 730)) << "at the start";

    W->resize(600, 500);
    Settle();
    ASSERT_EQ(W->frameGeometry().size(), QSize(600, 500) + frame);
    QMenu* view = W->Menus()->Menu(QStringLiteral("View"));
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(W->MainMenu, Qt::LeftButton, {}, W->MainMenu->actionGeometry(view->menuAction()).center());
    ASSERT_TRUE(testsupport::WaitFor([view] { return view->isVisible(); })) << "the View menu opened";
    QAction* item = W->Menus()->Action(QStringLiteral("actDefaultSize"));
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->actionGeometry(item).center());
    Settle();
    EXPECT_EQ(W->frameGeometry().size(), QSize(800, 730)) << "after Default Size";
    EXPECT_EQ(W->size(), QSize(800, 730) - frame);
}

// At the smallest window (590 x 460) the screens keep the share the layout
// leaves them. Between the top texts and the strips below lies the height
// G = 460 - menu bar - 28 (system strip) - 40 (top texts) - 95 (permanent
// controls) - 44 (toolbar) - 8 (scroller); the result area takes at most
// min(G x 5 div 10 + 12, G - 82), 82 being the least height of one screen
// (2 x 1 + 80), and the screens the rest, in every size of the result area
// and with a result page longer than the area. Of the screens' height the
// one screen's graticule takes, after the record bar and the gaps, at least
// 65 rows (64 rounded to its grid, plus 1).
TEST_F(MainWindowUiTest, ScreensKeepTheirShareAtTheSmallestWindow)
{
    EXPECT_EQ(W->minimumSize(), QSize(590, 460));
    W->resize(W->minimumSize());
    Settle();
    ASSERT_EQ(W->size(), QSize(590, 460));
    Remote(QStringLiteral(":Meas:Display Param;:Meas:Ch1:YParam Ampl;:Meas:Ch1:XParam Freq;:Meas:Ch2:YParam Ampl;"
                          ":Meas:Ch2:XParam Freq;:Meas:Ch1:YParam Max;:Meas:Ch1:YParam Min;:Meas:Ch2:YParam Max"));
    Settle(6);
    const int G = 460 - W->ClientTop() - 28 - 40 - 95 - 44 - 8;
    const int most = std::min(G * 5 / 10 + 12, G - 82);
    for (const char* size : {"Min", "Mid", "Max", "Auto"}) {
        SCOPED_TRACE(size);
        Remote(QStringLiteral(":Meas:Area:Size %1").arg(QLatin1String(size)));
        Settle();
        const int area = W->pnlMeasurementArea->isVisible() ? W->pnlMeasurementArea->height() : 0;
        EXPECT_LE(area, most);
        EXPECT_EQ(W->pnlScreens->height(), G - area);
        EXPECT_GE(W->pnlScreens->height(), G - most);
        TScopeCRT* crt = ScopeCRT();
        ASSERT_NE(crt, nullptr);
        ASSERT_NE(crt->Screen(1), nullptr);
        EXPECT_GE(crt->Screen(1)->height(), 65);
    }
}

// In a window narrower than its strips, dragging one strip scrolls all six
// as one, and none shows a marker of its own.
TEST_F(MainWindowUiTest, StripsScrollAsOne)
{
    W->resize(700, W->height());
    Settle();
    THorizontalScrollPanel* strips[] = {W->hspSystem,  W->hspTopText, W->hspMeasurementArea,
                                        W->hspPermanent, W->hspToolBar, W->hspScroller};
    for (THorizontalScrollPanel* p : strips) {
        EXPECT_EQ(p->Tag(), 55555) << p->objectName().toStdString();
        EXPECT_TRUE(p->ScrollBarMarker()->isHidden()) << p->objectName().toStdString();
    }
    ASSERT_TRUE(W->hspTopText->isScrollingOn());
    const int page = W->page_ctrl_MeasurementArea->x(), tools = W->MainToolbars->x();
    // Left of the first top-text zone the strip itself is under the mouse.
    const QPoint from(5, 20);
    ASSERT_EQ(W->hspTopText->childAt(from), nullptr);
    QTest::mousePress(W->hspTopText, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(W->hspTopText, from - QPoint(20, 0));
    QTest::mouseMove(W->hspTopText, from - QPoint(40, 0));
    QTest::mouseRelease(W->hspTopText, Qt::LeftButton, Qt::NoModifier, from - QPoint(40, 0));
    EXPECT_EQ(W->hspTopText->ScrollOffset(), -40);
    EXPECT_EQ(W->page_ctrl_MeasurementArea->x(), page - 40);
    EXPECT_EQ(W->MainToolbars->x(), tools - 40);
}

// Shift+F1 is the Help button: the What's This mode, which the next click
// ends by asking for the help topic of what was clicked.
TEST_F(MainWindowUiTest, WhatsThisModeEndsAtTheNextClick)
{
    W->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W, testsupport::kGuardMs));
    QTest::keyClick(W->windowHandle(), Qt::Key_F1, Qt::ShiftModifier);
    Settle();
    ASSERT_TRUE(W->Menus()->HelpMode());
    platform::HeadlessDialogs()->Clear();
    platform::HeadlessDesktop()->Clear();
    SetApplicationHelpFile(QStringLiteral(KESTRA_SOURCE_DIR "/resources/help/index.html"));
    QTest::mouseClick(W, Qt::LeftButton, {}, W->pnlScreens->geometry().center());
    EXPECT_FALSE(W->Menus()->HelpMode());
    // The help viewer opens the screens' topic (context 20) and says nothing.
    EXPECT_TRUE(platform::HeadlessDialogs()->Shown().empty());
    ASSERT_EQ(platform::HeadlessDesktop()->Opened().size(), 1);
    EXPECT_TRUE(platform::HeadlessDesktop()->Opened()[0].toLocalFile().endsWith(QStringLiteral("/screens.html")));
    platform::HeadlessDesktop()->Clear();
}

// The System menu's dialogs open over the window; cancelling a change of
// instrument keeps the window and its instrument.
TEST_F(MainWindowUiTest, SystemMenuOpensTheInstrumentDialogs)
{
    int dialogs = 0;
    for (const char* name : {"actChangeInstrument", "actCommonLanSettings"}) {
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (dynamic_cast<TfrmChangeInstruments*>(modal) || dynamic_cast<TfrmCommonLanSettings*>(modal)) ++dialogs;
            if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        });
        W->Menus()->Action(QString::fromLatin1(name))->trigger();
    }
    EXPECT_EQ(dialogs, 2);
    EXPECT_NE(Morda_fr(), nullptr);
    EXPECT_TRUE(UnitRunning());
}

// The Stop button pressed while a segmented run acquires: the run ends after
// its segment sequence, and at once no button is lit.
TEST_F(MainWindowUiTest, StopDuringASegmentedRunUnlightsTheButtonsAndTheSequenceEnds)
{
    Remote(QStringLiteral(":*RunControl Stop;:INSTR:TimeBase:SampleModeSet RealTime"));
    Remote(QStringLiteral(":Acq:Mode Segmented;:Acq:Segment:NSegments 64;:*RunControl Run"));
    ASSERT_TRUE(WaitFor([] { return AcquisitionRunning(); })) << "the segmented run";
    ClickGridButton(W->acbgRunStop, 1);
    EXPECT_EQ(RunStopHandler()->GetValueForProgram(), std::uint64_t(kRunStopNone));
    ASSERT_TRUE(WaitFor([] { return GetRunControl() == 0 && !AcquisitionRunning(); })) << "the end of the sequence";
    EXPECT_EQ(GetRunControl(), 0);
    EXPECT_EQ(RunStopHandler()->GetValueForProgram(), std::uint64_t(kRunStopNone));
}

// The keypad's Cancel with a remote client's change made while it was open:
// every setting the keypad changed goes back to its value from before the
// keypad opened, the client's change stays, and the history holds the
// client's step alone, whose undo gives the values from before the keypad.
TEST_F(MainWindowUiTest, KeypadCancelTakesBackTheKeypadAndKeepsARemoteClientsChange)
{
    TAutomationServer* server = AutomationServer();
    if (!server || !server->IsRunning()) GTEST_SKIP() << "no session bus";
    Remote(QStringLiteral(":Gui:SideMenu:Left:Menu Math"));
    auto* page = dynamic_cast<TMath_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(page, nullptr);
    ClickGridButton(page->rbgCategory, 0);
    auto* constant = page->pnlArithmetic->findChild<TApplEditor*>(QStringLiteral("edConst"));
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->MyHandler()->Command(), QStringLiteral("F1:Const"));
    auto values = []() -> QString {
        return Remote(QStringLiteral(":Acq:NAvg?")).simplified() + QLatin1Char('/') +
               Remote(QStringLiteral(":F1:Const?")).simplified();
    };

    // Before the keypad opens: NAvg 4, F1:Const 1. On the keypad the user
    // presses Max (F1:Const to its maximum), another client sends its
    // command, the user may press Min, then Cancel.
    //   1. Max, NAvg 16, Min: the steps are Max (Const 1 before), the
    //      client's (NAvg 4 before), Min (Const max before). Cancel takes
    //      back Min and Max and keeps the client's step: 16/1; its undo gives
    //      4/1, its redo 16/1 again, and nothing of the keypad is left to redo.
    //   2. Max, NAvg 16: the same without Min.
    //   3. Max, F1:Const 2, Min: the client set the keypad's own setting;
    //      its value stays (the keypad's Min after it is taken back to 2,
    //      its Max before it is overwritten by it): 4/2. Undone, the client's
    //      step gives what F1:Const held before the keypad: 4/1.
    const struct {
        const char* client;
        bool min;
        const char* afterCancel;
        const char* afterUndo;
    } rows[] = {
        {":Acq:NAvg 16", true, "16/1", "4/1"},
        {":Acq:NAvg 16", false, "16/1", "4/1"},
        {":F1:Const 2", true, "4/2", "4/1"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.client);
        Remote(QStringLiteral(":Acq:NAvg 4;:F1:Const 1"));
        ASSERT_EQ(values(), QStringLiteral("4/1"));
        const QString name = QStringLiteral("keypad-test-client-%1").arg(++n);
        QString maxValues, minValues, clientError;
        // Once the keypad shows, the user's presses and the client's command;
        // Cancel always ends it.
        const testsupport::TPollWhileAlive keypad([&] {
            TCalc_SM_Apple* k = Calc_SM_Apple;
            if (!k || !k->isVisible()) return false;
            ClickGridButton(k->ApplCheckBtnsGrid1, 2);  // Max
            maxValues = values();
            clientError = ExecAsClient(name, QString::fromLatin1(row.client), testsupport::kGuardMs);
            QDBusConnection::disconnectFromBus(name);
            if (row.min) ClickGridButton(k->ApplCheckBtnsGrid1, 0);  // Min
            minValues = values();
            ClickMiddle(k->apbCancel);
            return true;
        });
        constant->PopUpMenuItemClick(QStringLiteral("Calc"));
        ASSERT_TRUE(clientError.isEmpty()) << clientError.toStdString();
        ASSERT_NE(maxValues, QStringLiteral("4/1"));  // Max changed F1:Const
        if (row.min) {
            ASSERT_NE(minValues.section(QLatin1Char('/'), 1), maxValues.section(QLatin1Char('/'), 1));
        }
        EXPECT_EQ(values(), QLatin1String(row.afterCancel));
        ClickMiddle(W->mcbUndo);
        Settle();
        EXPECT_EQ(values(), QLatin1String(row.afterUndo));
        ClickMiddle(W->mcbRedo);
        Settle();
        EXPECT_EQ(values(), QLatin1String(row.afterCancel));
        EXPECT_FALSE(W->mcbRedo->isEnabled());
    }
}

// A remote client on the session bus holds the program: closing the window
// is refused with the exception dialog, and the window stays.
TEST_F(MainWindowUiTest, CloseIsRefusedThroughTheExceptionDialogWhileARemoteClientIsAttached)
{
    TAutomationServer* server = AutomationServer();
    if (!server || !server->IsRunning()) GTEST_SKIP() << "no session bus";
    const QString name = QStringLiteral("close-test-client");
    const QString clientError = ExecAsClient(name, QStringLiteral(":Header?"), testsupport::kGuardMs);
    ASSERT_TRUE(clientError.isEmpty()) << clientError.toStdString();
    platform::HeadlessDialogs()->Clear();
    EXPECT_FALSE(W->close());
    EXPECT_TRUE(W->isVisible());
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    const platform::TShownDialog& shown = platform::HeadlessDialogs()->Shown()[0];
    EXPECT_EQ(shown.Kind, QStringLiteral("exception"));
    EXPECT_EQ(shown.Text, QStringLiteral("There are active COM client(s) using this server."));
    // Nothing was stopped: the instrument goes on acquiring.
    EXPECT_EQ(GetRunControl(), 2);
    QDBusConnection::disconnectFromBus(name);
    ASSERT_TRUE(WaitFor([server] { return server->ClientCount() == 0; })) << "the client's leaving";
    platform::HeadlessDialogs()->Clear();
}

} // namespace
