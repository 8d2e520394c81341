// The eye and mask features in the running window: the Eye page in the
// measurement area with the eye box on the screen, the mask and its error
// points on the compared source's screen, and a polygon drawn with the mouse
// in the mask editor, saved and read back.
#include "DemoFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

#include "acquisition/AcquisitionServices.h"
#include "display/MarkerLayers.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "framework/CommandTree.h"
#include "framework/PageControl.h"
#include "framework/SelectorHandlers.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/EyePage.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskFiles.h"
#include "masks_eye_jitter/MaskPage.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "masks_eye_jitter/Pam4Pictures.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/OtherHandlers.h"
#include "framework/TopTextZone.h"
#include "framework/WindowServices.h"
#include "framework/SideMenuPage.h"
#include "platform/Services.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"

namespace {

class EyeMaskWindowTest : public DemoFixture {
protected:
    // A pixel of a screen for a position in quanta.
    static QPoint At(const TSignalScreen* s, int x, int y)
    {
        return QPoint(kLeftMargin + int(std::nearbyint(x / 4000.0 * (s->width() - 38))),
                      int(std::nearbyint((1.0 - y / 1024.0) * (s->height() - 1))));
    }
    static void ClickOn(TSignalScreen* s, int x, int y)
    {
        const QPoint p = At(s, x, y);
        QTest::mouseMove(s, p);
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, p);
    }
};

} // namespace

TEST_F(EyeMaskWindowTest, EyePageAndEyeBoxAreShown)
{
    SerialData();
    Run(QStringLiteral(":Eye:Measure NRZ;:Eye:Source Ch2;:Eye:XNRZParam BitRate;:Eye:YNRZParam EyeAmpl"));
    ASSERT_TRUE(WaitFor([] { return Run(QStringLiteral(":Eye:Res? 1:cycle")).toInt() >= 1; }, testsupport::kGuardMs));
    TBottomPage* page = GetMeasAreaPage(mrtEye);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(IsMeasAreaPageMarkerVisible(mrtEye));
    EXPECT_EQ(page->GetCellValue(1, 0), QStringLiteral("Bit Rate (Ch2)"));
    EXPECT_TRUE(page->GetCellValue(1, 1).endsWith(QLatin1String("Bit/s"))) << page->GetCellValue(1, 1).toStdString();
    EXPECT_EQ(page->GetCellValue(2, 0), QStringLiteral("Eye Amplitude (Ch2)"));
    EXPECT_TRUE(page->isVisible());
    // The eye box is on the screen of Ch2.
    ASSERT_NE(ScopeCRT(), nullptr);
    auto* box = dynamic_cast<T_Eye_ParamLayer*>(ScopeCRT()->MarkerSlot(1));
    ASSERT_NE(box, nullptr);
    EXPECT_GT(box->Left(), box->X4000_To_ScrAbscissa(0));
    // A restart forgets the eye: the next refresh draws the whole-screen box
    // rather than the box of the old eye (the clear may free the screens'
    // layers, so the box is looked up anew).
    Run(QStringLiteral(":Eye:WfmsInCycle 1024;:*ClrDispl"));
    ASSERT_TRUE(WaitFor([] {
        auto* b = dynamic_cast<T_Eye_ParamLayer*>(ScopeCRT()->MarkerSlot(1));
        return b && b->Left() == b->X4000_To_ScrAbscissa(0);
    }, testsupport::kGuardMs));
    Run(QStringLiteral(":Eye:WfmsInCycle 64"));
    // The line menu: none on the header or a value column; on a name it offers
    // the annotation and removal items, and "Remove" takes the parameter out.
    QMenu header, value, name;
    page->OnRightClick(&header, true, -1, 0);
    page->OnRightClick(&value, false, 0, 2);
    EXPECT_TRUE(header.actions().isEmpty());
    EXPECT_TRUE(value.actions().isEmpty());
    page->OnRightClick(&name, false, 0, 0);
    QStringList items;
    for (QAction* a : name.actions())
        if (!a->isSeparator()) items << a->objectName();
    EXPECT_EQ(items, (QStringList{"AllVisible", "Annot", "DelAnnot", "DefParam", "DelDefParam", "Remove", "RemoveAll"}));
    page->OnPopUpMenuItem(QStringLiteral("Remove"));
    EXPECT_EQ(Run(QStringLiteral(":Eye:Res? LIST")), QStringLiteral("\r\n1  Eye Amplitude (Ch2)"));
    // Closing the page by hand switches the measurement off and takes the box away.
    ResultAreaPageControl()->DeletePage(mrtEye, true);
    EXPECT_EQ(Run(QStringLiteral(":Eye:Measure?")), QStringLiteral("OFF"));
    EXPECT_EQ(GetMeasAreaPage(mrtEye), nullptr);
    EXPECT_EQ(dynamic_cast<T_Eye_ParamLayer*>(ScopeCRT()->MarkerSlot(1)), nullptr);
}

TEST_F(EyeMaskWindowTest, MaskWithErrorPointsAndResultsPage)
{
    SerialData();
    // The test switched on by a client shows its page; an automatic mask
    // around the clean trace of Ch2, then more noise.
    Run(QStringLiteral(":Mask:TestOn ON;:Mask:CompareWith Ch2;:Mask:CreateAs Auto;:Mask:Auto:Source Ch2;:Mask:Auto:Build"));
    ASSERT_TRUE(ScopeCRT()->IsMaskLayerExist());
    EXPECT_EQ(Run(QStringLiteral(":Mask:TestOn?")), QStringLiteral("ON"));
    ASSERT_NE(MainTopTextZone(6), nullptr);
    EXPECT_EQ(MainTopTextZone(6)->StrVal(1, 0), QStringLiteral("Automask"));
    Run(QStringLiteral(":GSS:C:Vert:Ch2:Noise 0.08;:Mask:Testing ON"));
    ASSERT_TRUE(WaitFor([] { return Run(QStringLiteral(":Mask:Res? FailWfm")).toInt() >= 2; }, testsupport::kGuardMs));
    TBottomPage* page = GetMeasAreaPage(mrtMask);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetCellValue(1, 0), QStringLiteral("Total Wfms   "));
    EXPECT_FALSE(page->GetCellValue(1, 1).isEmpty());
    EXPECT_TRUE(page->GetCellValue(2, 1).endsWith(QLatin1String("hits")));
    EXPECT_TRUE(page->isVisible());
    // The error points lie on the mask error layer of Ch2's screen.
    TMaskErrorLayer* errors = ScopeCRT()->GetMaskErrorLayer(1);
    ASSERT_NE(errors, nullptr);
    EXPECT_TRUE(errors->ExistPointInRegion(0, errors->XLast(), 0, errors->YLast()));
    // Switching the test off deletes the page and the layers.
    Run(QStringLiteral(":Mask:TestOn OFF"));
    EXPECT_EQ(GetMeasAreaPage(mrtMask), nullptr);
    EXPECT_EQ(MainTopTextZone(6)->StrVal(1, 0), QString());
    // The next refresh pass takes the mask off the screen.
    ASSERT_TRUE(WaitFor([] { return !ScopeCRT()->IsMaskLayerExist(); }, testsupport::kGuardMs));
}

TEST_F(EyeMaskWindowTest, MaskLayerGoesWithTheComparedSourceToItsScreen)
{
    SerialData();
    // Two screens: Ch1 on the first, Ch2 on the second.
    Run(QStringLiteral(":Ch1:Display ON;:Displ:Format 2YT"));
    TScopeCRT* crt = ScopeCRT();
    ASSERT_NE(crt->GetScreenDest(0), crt->GetScreenDest(1));
    auto maskShownWith = [crt](int source) {
        const TSignalScreen* s = crt->Screen(crt->GetScreenDest(source));
        for (int i = 0; s && i < s->LayerCount(); ++i)
            if (dynamic_cast<TMaskLayer*>(s->LayerEntry(i).LayerObject)) return true;
        return false;
    };
    Run(QStringLiteral(":Mask:TestOn ON;:Mask:CompareWith Ch1;:Mask:CreateAs Auto;:Mask:Auto:Source Ch1;:Mask:Auto:Build"));
    ASSERT_TRUE(maskShownWith(0));
    ASSERT_FALSE(maskShownWith(1));
    Run(QStringLiteral(":Mask:CompareWith Ch2"));
    ASSERT_TRUE(WaitFor([&] { return maskShownWith(1); }, testsupport::kGuardMs));
    EXPECT_FALSE(maskShownWith(0));
}

TEST_F(EyeMaskWindowTest, PolygonDrawnWithTheMouseIsSavedAndReloaded)
{
    Run(QStringLiteral(":*RunControl Stop;:Mask:CompareWith Ch1;:Mask:CreateAs Edit"));
    auto* editing =
        dynamic_cast<TOnOffAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("NOGPIB:Mask:Edit:Editing")));
    auto* addPoly =
        dynamic_cast<TOnOffAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("NOGPIB:Mask:Edit:AddPoly")));
    ASSERT_TRUE(editing && addPoly);
    editing->SwitchValueFromSwitcher(true);
    ASSERT_TRUE(ScopeCRT()->IsMaskEditLayerExist());
    addPoly->SwitchValueFromSwitcher(true);
    TSignalScreen* s = ScopeCRT()->GetSignalScreenForSignal(0, false);
    ASSERT_NE(s, nullptr);
    ClickOn(s, 1000, 300);
    ClickOn(s, 2000, 300);
    ClickOn(s, 1500, 700);
    ClickOn(s, 1005, 305);  // near the first vertex: closes the polygon
    ASSERT_EQ(CurrentMask().FQuantityOfPolyGons, 1);
    EXPECT_EQ(CurrentMask().FPolygons[0].nOfVertex, 3);
    editing->SwitchValueFromSwitcher(false);
    EXPECT_FALSE(ScopeCRT()->IsMaskEditLayerExist());
    EXPECT_TRUE(ScopeCRT()->IsMaskLayerExist());
    const QString drawn = MaskPolygonToText(CurrentMask().FPolygons[0]);

    Run(QStringLiteral(":Mask:MaskFile ") + FDir.File(QStringLiteral("drawn")) + QStringLiteral(";:Mask:SaveUser"));
    Run(QStringLiteral(":Mask:EraseMask"));
    EXPECT_EQ(CurrentMask().FQuantityOfPolyGons, 0);
    Run(QStringLiteral(":Mask:LoadUser"));
    ASSERT_EQ(CurrentMask().FQuantityOfPolyGons, 1);
    EXPECT_EQ(MaskPolygonToText(CurrentMask().FPolygons[0]), drawn);
    EXPECT_TRUE(ScopeCRT()->IsMaskLayerExist());

    // A remote client learns of a file it cannot store or load as its
    // command's error, with the text a user at the window would read, and no
    // box waits for a user. A failed store and a refused load both leave the
    // mask in force: stored again, it gives the file it was loaded from.
    const QString damaged = FDir.File(QStringLiteral("damaged.pcm"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[COMMON]\nSignature=User Mask\nTime by Division=1e-8\nValue by Division=0.1\nList of Polygons=1\n"
                "[Polygon 1]\nNumber of Vertex=3\nVertex 1=abc\n");
    }
    const struct {
        QString command, error;
    } refused[] = {
        {QStringLiteral(":Mask:MaskFile ") + FDir.File(QStringLiteral("no/such/dir/m")) + QStringLiteral(";:Mask:SaveUser"),
         QStringLiteral("Don't Create Mask File ") + FDir.File(QStringLiteral("no/such/dir/m.pcm"))},
        {QStringLiteral(":Mask:MaskFile ") + damaged + QStringLiteral(";:Mask:LoadUser"),
         QStringLiteral("Mask file ") + damaged + QStringLiteral(" is DAMAGED!")},
    };
    auto bytesOf = [](const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray drawnFile = bytesOf(FDir.File(QStringLiteral("drawn.pcm")));
    ASSERT_FALSE(drawnFile.isEmpty());
    for (const auto& r : refused) {
        platform::HeadlessDialogs()->Clear();
        QString respond, error;
        EXPECT_FALSE(TCOMRC::Execute(r.command, respond, error)) << r.command.toStdString();
        EXPECT_EQ(error, r.error);
        EXPECT_TRUE(platform::HeadlessDialogs()->Shown().empty());
        EXPECT_NE(MaskImage(), nullptr);
        ASSERT_EQ(CurrentMask().FQuantityOfPolyGons, 1);
        EXPECT_EQ(MaskPolygonToText(CurrentMask().FPolygons[0]), drawn);
        const QString again = FDir.File(QStringLiteral("again"));
        Run(QStringLiteral(":Mask:MaskFile ") + again + QStringLiteral(";:Mask:SaveUser"));
        EXPECT_EQ(bytesOf(again + QStringLiteral(".pcm")), drawnFile);
    }
    // The refused load made no undo step: undo takes back the load before it
    // (back to the erased mask), and redo brings that load again.
    Run(QStringLiteral(":*Undo"));
    EXPECT_EQ(CurrentMask().FQuantityOfPolyGons, 0);
    Run(QStringLiteral(":*Redo"));
    ASSERT_EQ(CurrentMask().FQuantityOfPolyGons, 1);
    EXPECT_EQ(MaskPolygonToText(CurrentMask().FPolygons[0]), drawn);

    // The mask is recorded once, when editing begins: undoing the end of the
    // session and then its beginning brings back the polygon deleted in it.
    editing->SwitchValueFromSwitcher(true);
    ClickOn(s, 1500, 400);  // inside the triangle: selects it
    auto* delPoly = dynamic_cast<TSideCommandAppleHandler*>(
        RootTreeSpider->GetHandlerOfCommand(QStringLiteral("NOGPIB:Mask:Edit:DelPoly")));
    ASSERT_NE(delPoly, nullptr);
    ASSERT_FALSE(delPoly->Disabled());
    delPoly->CommandBtnPressedFromSwither();
    EXPECT_EQ(CurrentMask().FQuantityOfPolyGons, 0);
    editing->SwitchValueFromSwitcher(false);
    Run(QStringLiteral(":*Undo"));
    EXPECT_TRUE(CurrentMask().FEditindMode);
    Run(QStringLiteral(":*Undo"));
    EXPECT_FALSE(CurrentMask().FEditindMode);
    ASSERT_EQ(CurrentMask().FQuantityOfPolyGons, 1);
    EXPECT_EQ(MaskPolygonToText(CurrentMask().FPolygons[0]), drawn);
    EXPECT_TRUE(ScopeCRT()->IsMaskLayerExist());
}

TEST_F(EyeMaskWindowTest, MaskPageControlsAndPanels)
{
    ASSERT_NE(Morda_fr(), nullptr);
    Morda_fr()->Menus()->RefreshAvailability();
    Morda_fr()->Menus()->PageAction(1100)->trigger();  // Analysis > Mask Test
    auto* page = dynamic_cast<TMask_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(page, nullptr);
    // The page's button switches the test on as a user would.
    auto* testOn = page->findChild<TApplOnOffButton*>(QStringLiteral("TestOn"));
    ASSERT_NE(testOn, nullptr);
    QTest::mouseClick(testOn, Qt::LeftButton, Qt::NoModifier, testOn->rect().center());
    EXPECT_EQ(Run(QStringLiteral(":Mask:TestOn?")), QStringLiteral("ON"));
    // The way of making the mask picks the panel shown in the common place.
    EXPECT_TRUE(page->StdPanel()->isVisibleTo(page));
    Run(QStringLiteral(":Mask:CreateAs Auto"));
    EXPECT_TRUE(page->AutoPanel()->isVisibleTo(page));
    EXPECT_FALSE(page->StdPanel()->isVisibleTo(page));
    EXPECT_EQ(page->AutoPanel()->geometry().topLeft(), page->StdPanel()->geometry().topLeft());
    // The count editor follows the run-until choice.
    Run(QStringLiteral(":Mask:RunUntil Samples"));
    EXPECT_EQ(page->NumberOfEditor()->Mnemonics(), QStringLiteral("NSamples"));
    EXPECT_EQ(page->NumberOfEditor()->Caption(), QStringLiteral("# of Samples"));
    EXPECT_EQ(page->NumberOfEditor()->MyHandler(), RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Mask:NSamples")));
    // "Save User Mask" only while a mask exists.
    EXPECT_FALSE(page->SaveUserButton()->isEnabled());
    Run(QStringLiteral(":Mask:Auto:Build"));
    EXPECT_TRUE(page->SaveUserButton()->isEnabled());
    // The user-mask buttons run the file dialogs: the automatic mask (a
    // polygon below the trace and one above it) saved under the chosen name,
    // erased, and recalled from that file.
    ASSERT_EQ(CurrentMask().FQuantityOfPolyGons, 2);
    const testsupport::TTempDir dir;
    const QString file = dir.File(QStringLiteral("built.pcm"));
    const auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); };
    platform::HeadlessDialogs()->QueueFileName(file);
    click(page->SaveUserButton());
    EXPECT_TRUE(QFileInfo::exists(file));
    Run(QStringLiteral(":Mask:EraseMask"));
    ASSERT_EQ(CurrentMask().FQuantityOfPolyGons, 0);
    EXPECT_FALSE(page->SaveUserButton()->isEnabled());
    platform::HeadlessDialogs()->QueueFileName(file);
    click(page->RecallUserButton());
    EXPECT_EQ(CurrentMask().FQuantityOfPolyGons, 2);
    EXPECT_TRUE(page->SaveUserButton()->isEnabled());
}

TEST_F(EyeMaskWindowTest, EyePageFollowsTheEyeType)
{
    // The window's menu opens the page on the panel it names.
    ASSERT_NE(Morda_fr(), nullptr);
    TMainMenus* menus = Morda_fr()->Menus();
    menus->RefreshAvailability();
    ASSERT_TRUE(menus->PageAction(1020)->isEnabled());
    menus->PageAction(1020)->trigger();  // Measurements > Eye Diagram > Definition
    auto* page = dynamic_cast<TEye_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->Statistics()->isVisibleTo(page->Statistics()->window()));
    EXPECT_FALSE(page->NrzParams()->isVisibleTo(page->NrzParams()->window()));
    menus->PageAction(1010)->trigger();  // Parameter
    ASSERT_EQ(SideMenuPageForms[0], page);
    EXPECT_TRUE(page->NrzParams()->isVisibleTo(page));
    Run(QStringLiteral(":Eye:Measure PAM4"));
    EXPECT_TRUE(page->Pam4Params()->isVisibleTo(page));
    EXPECT_FALSE(page->NrzParams()->isVisibleTo(page));
    QWidget* definitions = page->Pam4Definitions()->parentWidget();
    EXPECT_TRUE(page->Pam4Definitions()->isVisibleTo(definitions));
    EXPECT_FALSE(page->NrzRzDefinitions()->isVisibleTo(definitions));
    EXPECT_FALSE(page->Statistics()->isVisibleTo(definitions));
    // The group chosen on the page is the one shown.
    auto* groups = page->findChild<TApplRadioBtnsGrid*>(QStringLiteral(":Shadow:Eye:ParamGroup"));
    ASSERT_NE(groups, nullptr);
    const TRectL y = groups->GetButtonRect(1);
    QTest::mouseClick(groups, Qt::LeftButton, Qt::NoModifier, QPoint((y.Left + y.Right) / 2, (y.Top + y.Bottom) / 2));
    EXPECT_TRUE(page->Pam4Group(1)->isVisibleTo(page));
    EXPECT_FALSE(page->Pam4Group(0)->isVisibleTo(page));
    // The mouse over a parameter marks what it measures on the group's picture;
    // away from the buttons the plain eye is shown.
    auto* yGrid = page->findChild<TApplCheckBtnsGrid*>(QStringLiteral("YPAM4Param"));
    TPam4Picture* picture = page->Pam4Picture(1);
    ASSERT_TRUE(yGrid && picture);
    EXPECT_EQ(picture->PictureCount(), 27);
    const QImage plain = picture->grab().toImage();
    const TRectL h = yGrid->GetButtonRect(23);  // Peak-Peak
    QTest::mouseMove(yGrid, QPoint((h.Left + h.Right) / 2, (h.Top + h.Bottom) / 2));
    EXPECT_EQ(picture->Picture(), 24);
    EXPECT_NE(picture->grab().toImage(), plain);
    picture->ShowForButton(-5);
    EXPECT_EQ(picture->Picture(), 0);
    EXPECT_EQ(picture->grab().toImage(), plain);
    // The statistics editor is rebound without rebuilding the page.
    Run(QStringLiteral(":Eye:Measure NRZ;:Eye:Statistic ON;:Eye:Mode Weight"));
    EXPECT_EQ(page->StatisticsEditor()->Mnemonics(), QStringLiteral("Weight"));
    EXPECT_EQ(page->StatisticsEditor()->Caption(), QStringLiteral("Weight"));
    Run(QStringLiteral(":Eye:Mode Window"));
    EXPECT_EQ(page->StatisticsEditor()->MyHandler(), RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Eye:Window")));
    // A parameter pressed on the page is listed.
    auto* grid = page->findChild<TApplCheckBtnsGrid*>(QStringLiteral("XNRZParam"));
    ASSERT_NE(grid, nullptr);
    const TRectL r = grid->GetButtonRect(1);  // Bit Rate
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    EXPECT_EQ(Run(QStringLiteral(":Eye:Res? LIST")), QStringLiteral("\r\n1  Bit Rate (Ch1)"));
}

namespace {

// The program started with a standards tree of one eye mask whose file gives
// a bit rate of 0, so that no bit period and no time per division follow.
class MaskWithoutBitRateTest : public DemoFixture {
protected:
    void SetUp() override
    {
        const QString file = FStandards.File(QStringLiteral("Zero/zero.msk"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[COMMON]\r\nSignature=Standard Mask\r\nMask Name=Zero\r\nBit Rate=0 Mbps\r\nType of Mask=Eye\r\n"
                "List of Polygons=1\r\n[Polygon 1]\r\nNumber of Vertex=4\r\nVertex 1=0.25, 0.5\r\n"
                "Vertex 2=0.5, 0.75\r\nVertex 3=0.75, 0.5\r\nVertex 4=0.5, 0.25\r\n");
        f.close();
        SetStandardMasksFolder(FStandards.Path());
        DemoFixture::SetUp();
    }
    void TearDown() override
    {
        DemoFixture::TearDown();
        SetStandardMasksFolder(GetDataFolder(TDataFolder::StandardMasks));
    }
    testsupport::TTempDir FStandards;
};

} // namespace

TEST_F(MaskWithoutBitRateTest, AlignedEyeMaskLeavesTheTimebase)
{
    const QString scale = Run(QStringLiteral(":INSTR:TimeBase:ScaleT?"));
    Run(QStringLiteral(":Mask:TestOn ON;:Mask:Std:StdIndex 0;:Mask:Std:MaskIndex 0;:Mask:Std:Align ON;"
                       ":Mask:Std:BuildImmediate ON"));
    EXPECT_EQ(CurrentMask().FStdMskName, QStringLiteral("Zero"));
    EXPECT_TRUE(ScopeCRT()->IsMaskLayerExist()) << "the eye mask is in force";
    EXPECT_EQ(Run(QStringLiteral(":INSTR:TimeBase:ScaleT?")), scale);
}
