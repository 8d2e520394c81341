// The mask editor driven as the screen drives it (button and move events in
// quanta), its command states, the automatic mask's current units, the mask
// page's cells and the standard eye mask writer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "../support/TestSupport.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Interpreter.h"
#include "framework/SelectorHandlers.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskFiles.h"
#include "masks_eye_jitter/MaskPage.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "masks_eye_jitter/MaskResults.h"
#include "masks_eye_jitter/MaskTest.h"
#include "platform/Services.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

// The tests share the program's one current mask, signal objects and command tree, so SetUp builds
// them anew for each test and TearDown takes them down in exactly the reverse order. Tests act on
// them in three ways: remote command text, command handlers looked up by path, and mouse events
// given straight to CurrentMask().
struct MaskEditorFixture : ::testing::Test {
    testsupport::TTempDir dir;
    void SetUp() override
    {
        InitSignalSources();
        InitSignalObjects();
        InitCurrentMask();
        InitMaskLists();
        CreateRootTreeSpider();
        RegisterCurrentMaskHandler();
        RegisterMaskHandlers();
        // Both mask folders lie in the test's own temporary directory, with the standards in a
        // subfolder of the user folder, so masks stored by one test are not listed in another.
        SetStandardMasksFolder(dir.File(QStringLiteral("Standard")));
        SetUserMasksFolder(dir.Path());
        // Without headers a reply is the bare value, which is what the tests compare with, such as
        // "200 ps".
        Remote(":Header OFF");
        ResetMaskTestCounters();
    }
    void TearDown() override
    {
        FinalizeMaskHandlers();
        DestroyRootTreeSpider();
        FinalizeMaskLists();
        FinalizeCurrentMask();
        FinalizeSignalObjects();
        FinalizeSignalSources();
    }
    static std::string Remote(const char* s) { return ExecuteRemoteCommandString(QString::fromUtf8(s)).toStdString(); }
    template <class T>
    static T* Handler(const char* path)
    {
        // The cast gives null if the path leads to a handler of another class, so T must be the
        // handler's class or a base of it. AddPoly, for one, is fetched both as TOnOffAppleHandler
        // and as TAppleHandler.
        return dynamic_cast<T*>(RootTreeSpider->GetHandlerOfCommand(QString::fromLatin1(path)));
    }
    // With an empty text the current mask stays as it is. A failed assertion in here ends only
    // this helper, not the test that called it.
    static void StartEditing(const QString& mask = QString())
    {
        if (!mask.isEmpty())
            CurrentMask().FromText(mask);
        Remote("Mask:CreateAs Edit");
        Handler<TOnOffAppleHandler>("NOGPIB:Mask:Edit:Editing")->SwitchValueFromSwitcher(true);
        ASSERT_TRUE(CurrentMask().FEditindMode);
    }
    // A click as the screen hands it over: button down at a position, up.
    static void Click(int x, int y)
    {
        // The move comes first so that the editor already has the position when the button goes
        // down. The button comes up with no move in between, so a click drags nothing.
        CurrentMask().EditorMouseMove(x, y);
        CurrentMask().EditorLeftButtonDown(x, y);
        CurrentMask().EditorButtonUp();
    }
    // n counts from 0, while the mask text names its polygons from Poly1. Each vertex reads as
    // "x,y_".
    static QString Poly(int n) { return MaskPolygonToText(CurrentMask().FPolygons[size_t(n)]); }
};

// The right side at 3900 leaves 100 quanta up to the edge at 4000, which the drag test runs into.
const QString kSquareAt3900 = QStringLiteral(
    "#Poly=1,BitP=0,TB=0,X0=0,VDiv=1,V0=0,StdI=0,MskI=0,MskNm=,Marg=0,Kind=4,"
    "\"Poly1=3000,100_3900,100_3900,300_3000,300_\"");
const QString kSquareAtOrigin = QStringLiteral(
    "#Poly=1,BitP=0,TB=0,X0=0,VDiv=1,V0=0,StdI=0,MskI=0,MskNm=,Marg=0,Kind=4,\"Poly1=0,0_100,0_100,100_0,100_\"");

} // namespace

TEST_F(MaskEditorFixture, PolygonsAreEnteredClosedSavedAndReloaded)
{
    StartEditing();
    auto* addPoly = Handler<TOnOffAppleHandler>("NOGPIB:Mask:Edit:AddPoly");
    EXPECT_FALSE(addPoly->Disabled());
    addPoly->SwitchValueFromSwitcher(true);
    // A triangle; the last click near the first vertex closes it.
    Click(1000, 300);
    Click(2000, 300);
    Click(1500, 700);
    // This point is 10 quanta off the first vertex in x and in y. It closes the polygon and is not
    // stored, so the text below has three vertices.
    Click(1010, 310);
    ASSERT_EQ(CurrentMask().FQuantityOfPolyGons, 1);
    EXPECT_EQ(Poly(0), QStringLiteral("1000,300_2000,300_1500,700_"));
    // Closing a polygon switches AddPoly off again, so each further polygon needs it switched on
    // anew.
    EXPECT_FALSE(addPoly->GetValueForProgram());

    // Two vertices and a right click: that polygon goes.
    addPoly->SwitchValueFromSwitcher(true);
    Click(500, 500);
    Click(600, 500);
    // Two vertices make no polygon, so the right click drops them and the count stays at the one
    // triangle. With three vertices, as in EditorCommandStates, it closes the polygon instead.
    CurrentMask().EditorRightButtonDown();
    EXPECT_EQ(CurrentMask().FQuantityOfPolyGons, 1);

    // Leaving the editor builds the raster; the mask is saved and read back.
    Handler<TOnOffAppleHandler>("NOGPIB:Mask:Edit:Editing")->SwitchValueFromSwitcher(false);
    ASSERT_NE(MaskImage(), nullptr);
    // At y = 400 the triangle reaches from x = 1125 to 1875, so x = 1500 is well inside it.
    EXPECT_NE(MaskImage()->GetMaskOfPoint(1500, 400), 0);
    const std::string file = dir.File(QStringLiteral("drawn")).toStdString();
    Remote(("Mask:MaskFile " + file).c_str());
    Remote("Mask:SaveUser");
    // Erasing first makes sure that the polygon compared below can only have come from the file.
    Remote("Mask:EraseMask");
    EXPECT_EQ(MaskImage(), nullptr);
    Remote("Mask:LoadUser");
    ASSERT_EQ(CurrentMask().FQuantityOfPolyGons, 1);
    EXPECT_EQ(Poly(0), QStringLiteral("1000,300_2000,300_1500,700_"));
}

TEST_F(MaskEditorFixture, DraggingInsertingAndDeletingVertices)
{
    StartEditing(kSquareAt3900);
    // Select the body, then drag it: it stops at the right edge.
    Click(3500, 200);
    EXPECT_EQ(CurrentMask().FSelectedPoly, 0);
    CurrentMask().EditorLeftButtonDown(3500, 200);
    // The move is +300 in x and +50 in y. The right side would land on 4200, so x is held to +100
    // for all vertices and the shape keeps its width, while y takes the full 50: 3000,100 becomes
    // 3100,150.
    CurrentMask().EditorMouseMove(3800, 250);
    CurrentMask().EditorButtonUp();
    EXPECT_EQ(Poly(0), QStringLiteral("3100,150_4000,150_4000,350_3100,350_"));

    // A vertex inserted after the last one of a square lies midway to the first.
    Remote("Mask:CreateAs Std");
    StartEditing(kSquareAtOrigin);
    // The first click selects the polygon by its body, the second the vertex at 0,100, which has
    // index 3 counted from 0.
    Click(50, 50);
    Click(0, 100);
    EXPECT_EQ(CurrentMask().FSelectedVertex, 3);
    EXPECT_FALSE(Handler<TAppleHandler>("NOGPIB:Mask:Edit:AddPoint")->Disabled());
    RootTreeSpider->GetHandlerOfCommand(QStringLiteral("NOGPIB:Mask:Edit:AddPoint"))->ExecCommand(QString(), false, false);
    // The last vertex 0,100 and the first 0,0 have their midpoint at 0,50. It is appended as index
    // 4 and becomes the selected vertex, so the deletions below start from it.
    EXPECT_EQ(Poly(0), QStringLiteral("0,0_100,0_100,100_0,100_0,50_"));
    EXPECT_EQ(CurrentMask().FSelectedVertex, 4);

    // Deleting vertices down to two deletes the polygon.
    auto* del = RootTreeSpider->GetHandlerOfCommand(QStringLiteral("NOGPIB:Mask:Edit:DelPoint"));
    del->ExecCommand(QString(), false, false);
    del->ExecCommand(QString(), false, false);
    // Five vertices less two leaves three, the fewest a polygon can have. The next deletion would
    // leave two, so it removes the whole polygon.
    EXPECT_EQ(CurrentMask().FPolygons[0].nOfVertex, 3);
    del->ExecCommand(QString(), false, false);
    EXPECT_EQ(CurrentMask().FQuantityOfPolyGons, 0);
    EXPECT_TRUE(Handler<TAppleHandler>("NOGPIB:Mask:Edit:DelAll")->Disabled());
    // Leaving the editor with no polygon builds no raster.
    Handler<TOnOffAppleHandler>("NOGPIB:Mask:Edit:Editing")->SwitchValueFromSwitcher(false);
    EXPECT_EQ(MaskImage(), nullptr);
}

TEST_F(MaskEditorFixture, EditorCommandStates)
{
    StartEditing();
    auto state = [](const char* p) { return !Handler<TAppleHandler>(p)->Disabled(); };
    EXPECT_TRUE(state("NOGPIB:Mask:Edit:AddPoly"));
    EXPECT_FALSE(state("NOGPIB:Mask:Edit:DelPoly"));
    EXPECT_FALSE(state("NOGPIB:Mask:Edit:DelAll"));
    EXPECT_FALSE(state("NOGPIB:Mask:Edit:AddPoint"));
    // Eight polygons: no ninth can be begun.
    for (int n = 0; n < 8; ++n) {
        Handler<TOnOffAppleHandler>("NOGPIB:Mask:Edit:AddPoly")->SwitchValueFromSwitcher(true);
        // The triangles are 200 wide and start 450 apart, the last one spanning 3350 to 3550. The
        // gaps of 250 keep a click from landing on a neighbour, and all stay left of the edge at
        // 4000.
        const int x = 200 + 450 * n;
        Click(x, 200);
        Click(x + 200, 200);
        Click(x + 100, 500);
        CurrentMask().EditorRightButtonDown();
    }
    EXPECT_EQ(CurrentMask().FQuantityOfPolyGons, 8);
    EXPECT_FALSE(state("NOGPIB:Mask:Edit:AddPoly"));
    EXPECT_TRUE(state("NOGPIB:Mask:Edit:DelAll"));
    // Not editing: the commands are off whatever the selection.
    Remote("Mask:CreateAs Std");
    EXPECT_FALSE(state("NOGPIB:Mask:Edit:DelAll"));
    EXPECT_FALSE(state("NOGPIB:Mask:Edit:Editing"));
}

TEST_F(MaskEditorFixture, AutomaticMaskDistancesInCurrentUnits)
{
    TSignalObj& s = SignalObj(0);
    // One division is now 1 ns and 0.5 V, so the 200 ps and 125 mV read below stand for 0.2 and
    // 0.25 divisions.
    s.SetTimeFreq_ToDiv(1e-9);
    s.SetKSecToAux(1);
    s.SetVoltNaDelenieAbs(0.5);
    s.SetVerticalZoom(1);
    s.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
    Remote("Mask:CreateAs Auto;:Mask:Auto:Source Ch1;:Mask:Auto:Unit Current");
    EXPECT_EQ(Remote("Mask:Auto:DeltaX?"), "200 ps");
    EXPECT_EQ(Remote("Mask:Auto:Deltay?"), "125 mV");
    Remote("Mask:Auto:DeltaX 500p;:Mask:Auto:Deltay 250m");
    // GetValueForProgram gives divisions whatever unit is shown: 500 ps / 1 ns = 0.5 and 250 mV /
    // 0.5 V = 0.5.
    EXPECT_DOUBLE_EQ(Handler<TDoubleEditApplHandler>("Mask:Auto:DeltaX")->GetValueForProgram(), 0.5);
    EXPECT_DOUBLE_EQ(Handler<TDoubleEditApplHandler>("Mask:Auto:Deltay")->GetValueForProgram(), 0.5);
    // The stored values are divisions.
    Remote("Mask:Auto:Unit Division");
    EXPECT_EQ(Remote("Mask:Auto:DeltaX?"), "0.5 div");
}

TEST_F(MaskEditorFixture, ResultsPageCellsFollowTheCounters)
{
    CurrentMask().FromText(QStringLiteral(
        "#Poly=2,BitP=0,TB=0,X0=0,VDiv=1,V0=0,StdI=0,MskI=0,MskNm=,Marg=0,Kind=4,"
        "\"Poly1=1000,100_2000,100_2000,300_1000,300_\",\"Poly2=2500,700_3500,700_3500,900_2500,900_\""));
    Remote("Mask:TestOn ON;:Mask:Testing ON");
    // A reference, so the checks further down see the page as it is at that time. Cells are
    // indexed by row, then column.
    const TMaskResultsPageModel& page = MaskResultsPage();
    ASSERT_TRUE(page.Open);
    EXPECT_EQ(page.Columns, 4);
    EXPECT_EQ(page.Cells[1][0], QStringLiteral("Total Wfms   "));
    EXPECT_EQ(page.Cells[3][0], QStringLiteral("   in Polygon 1:  "));
    EXPECT_EQ(page.Cells[4][0], QStringLiteral("   in Polygon 2:  "));
    SetMaskNewAcquisition();
    // Two points fall in the first rectangle and one in the second, which gives 2 and 1 hits and
    // the total of 3.
    TestScreenPointAgainstMask(0, 1500, 200, 1);
    TestScreenPointAgainstMask(0, 1600, 200, 1);
    TestScreenPointAgainstMask(0, 3000, 800, 1);
    CheckMaskRunUntil();
    EXPECT_EQ(page.Cells[1][1], QStringLiteral("1 "));
    EXPECT_EQ(page.Cells[2][1], QStringLiteral("3 hits"));
    EXPECT_EQ(page.Cells[3][1], QStringLiteral("2 hits"));
    EXPECT_EQ(page.Cells[4][1], QStringLiteral("1 hits"));
    // Switching the test off deletes the page; the counters stay.
    Remote("Mask:TestOn OFF");
    EXPECT_FALSE(page.Open);
    EXPECT_EQ(Remote("Mask:Res? FailSmpl"), "3");
}

TEST_F(MaskEditorFixture, StandardEyeMaskIsWrittenReadOnlyAndLoadsBack)
{
    // An eye hexagon in quanta: (800..3200) x (256..768) is the eye's 0..1.
    CurrentMask().FromText(QStringLiteral(
        "#Poly=2,BitP=0,TB=0,X0=0,VDiv=1,V0=0,StdI=0,MskI=0,MskNm=,Marg=0,Kind=4,"
        "\"Poly1=1400,512_1760,640_2240,640_2600,512_2240,384_1760,384_\",\"Poly2=800,1023_3200,1023_3200,900_800,900_\""));
    const QString stdDir = dir.File(QStringLiteral("Standard/Mine"));
    QDir().mkpath(stdDir);
    ASSERT_TRUE(StoreStandardEyeMask(stdDir, QStringLiteral("eye1"), QStringLiteral("My Eye"), QStringLiteral("1.25 Gbps"),
                                     false));
    const QString path = stdDir + QStringLiteral("/eye1.msk");
    // The file is read-only even for its owner, so storing it a second time at the end of the test
    // has to get past that.
    EXPECT_FALSE(QFile::permissions(path) & QFileDevice::WriteOwner);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The eye is 2400 quanta wide and 512 high, so vertex 1400,512 is written as (1400 - 800) /
    // 2400 = 0.25 and (512 - 256) / 512 = 0.5. In the second polygon x = 800 gives 0, and y =
    // 1023, the top of the screen, is written as MAX.
    for (const char* line : {"Signature=Standard Mask", "Mask Name=My Eye", "Bit Rate=1.25 Gbps", "Type of Mask=Eye",
                             "Divisions by 1 of Eye=4", "Central Value of Eye=0.5", "List of Polygons=1, 2",
                             "Vertex 1=0.25, 0.5", "Vertex 1=0, MAX"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    // The rescanned standards offer it; loading it gives the same polygons.
    EXPECT_EQ(Remote("Mask:Std:StdsList?"), " =\r\n0: Mine");
    Remote("Mask:CreateAs Std;:Mask:Std:StdIndex 0;:Mask:Std:MaskIndex 0;:Mask:Std:BuildImmediate ON");
    EXPECT_EQ(CurrentMask().FKindOfMask, komStdEye);
    // Loading turns the fractions back into quanta, 0.25 x 2400 + 800 = 1400 for the first vertex,
    // and the hexagon returns without rounding loss.
    EXPECT_EQ(Poly(0), QStringLiteral("1400,512_1760,640_2240,640_2600,512_2240,384_1760,384_"));
    // Storing again over the read-only file works.
    EXPECT_TRUE(StoreStandardEyeMask(stdDir, QStringLiteral("eye1"), QStringLiteral("My Eye"), QStringLiteral("1.25 Gbps"),
                                     false));
}

TEST_F(MaskEditorFixture, StoreAsStandardDialog)
{
    const QString stdDir = dir.File(QStringLiteral("Standard/Serial"));
    QDir().mkpath(stdDir);
    QFile seed(stdDir + QStringLiteral("/old.msk"));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("[COMMON]\nSignature=Standard Mask\nMask Name=Old\nBit Rate=1 Gbps\nType of Mask=EYE\nList of Polygons=\n");
    // Closing writes the buffered text to disk before the standards are scanned again. The scan is
    // needed because this folder was made after SetUp.
    seed.close();
    RefreshStandardSelection();
    CurrentMask().FromText(QStringLiteral("#Poly=1,BitP=0,TB=0,X0=0,VDiv=1,V0=0,StdI=0,MskI=0,MskNm=,Marg=0,Kind=4,"
                                          "\"Poly1=1400,512_1760,640_2240,640_2600,512_2240,384_1760,384_\""));
    TfrmStdMaskStoreDlg dlg;
    EXPECT_EQ(dlg.edBitRate->text(), QStringLiteral("1024.000"));
    EXPECT_EQ(dlg.cbBitRateDimension->currentText(), QStringLiteral("Mbps"));
    EXPECT_EQ(dlg.edFileMaskName->text(), QStringLiteral("Noname"));
    EXPECT_EQ(dlg.cbStandardName->currentText(), QStringLiteral("Serial"));
    EXPECT_FALSE(dlg.btnOk->isEnabled());  // no mask name yet
    // The file name follows the mask name until it is typed by hand.
    dlg.edMaskName->setText(QStringLiteral("Gbps eye 1/2"));
    // A slash cannot stand in a file name and becomes an underscore, as the colon does below. The
    // mask name itself keeps it.
    EXPECT_EQ(dlg.edFileMaskName->text(), QStringLiteral("Gbps eye 1_2"));
    dlg.edFileMaskName->setText(QStringLiteral("mine:a"));
    EXPECT_EQ(dlg.edFileMaskName->text(), QStringLiteral("mine_a"));
    dlg.edMaskName->setText(QStringLiteral("Other"));
    EXPECT_EQ(dlg.edFileMaskName->text(), QStringLiteral("mine_a"));
    // The bit rate is cut at the first character that cannot belong to it.
    const struct {
        const char* typed;
        const char* kept;
        bool ok;
    } rates[] = {{"12.5.3x", "12.5", true}, {".", ".", true}, {"", "", false}, {"2.48832", "2.48832", true}};
    // A second decimal point ends the number, so "12.5.3x" keeps "12.5". The OK button only asks
    // for some text, which is why a lone point enables it. The last row must stay last: its
    // 2.48832 is the rate stored below.
    for (const auto& r : rates) {
        dlg.edBitRate->setText(QString::fromLatin1(r.typed));
        EXPECT_EQ(dlg.edBitRate->text(), QString::fromLatin1(r.kept)) << r.typed;
        EXPECT_EQ(dlg.btnOk->isEnabled(), r.ok) << r.typed;
    }
    dlg.cbBitRateDimension->setCurrentIndex(2);
    // Cancel in the question writes nothing; OK writes the mask and closes.
    platform::HeadlessDialogs()->Clear();
    // The answer is queued before the click because the question is asked and answered within
    // click().
    platform::HeadlessDialogs()->QueueAnswer(platform::mrCancel);
    dlg.btnOk->click();
    EXPECT_FALSE(QFile::exists(stdDir + QStringLiteral("/mine_a.msk")));
    // back() may not be called on an empty list, so the test stops here if no question was shown.
    ASSERT_FALSE(platform::HeadlessDialogs()->Shown().empty());
    EXPECT_EQ(platform::HeadlessDialogs()->Shown().back().Text,
              QStringLiteral("Eye Mask:\r\r\n   Mask Name - Other\r\n   Bit Rate - 2.48832 Gbps\r\n   Standard - Serial\r\r\nSave?"));
    platform::HeadlessDialogs()->QueueAnswer(platform::mrOk);
    dlg.btnOk->click();
    EXPECT_TRUE(dlg.Stored());
    EXPECT_TRUE(QFile::exists(stdDir + QStringLiteral("/mine_a.msk")));
    // The list shows the mask name "Other", not the file name mine_a, beside the seeded mask, so
    // the new file was picked up without another call to RefreshStandardSelection here.
    EXPECT_EQ(Remote("Mask:Std:MasksList?"), " =\r\n0: Old;   1 Gbps;\r\n1: Other;   2.48832 Gbps");
}
