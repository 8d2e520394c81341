// The mask test counting hits, failed waveforms and margins on constructed
// points, its run-until limit and saves, and the "Mask:" commands through the
// remote interpreter.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "../support/TestSupport.h"
#include "acquisition/AcquisitionServices.h"
#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "framework/SelectorHandlers.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskFiles.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "masks_eye_jitter/MaskServices.h"
#include "masks_eye_jitter/MaskTest.h"
#include "platform/Services.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

// Two rectangles: polygon 1 (1000..2000 x 100..300), polygon 2 (2500..3500 x 700..900).
const QString kTwoBoxes = QStringLiteral(
    "#Poly=2,BitP=0,TB=0,X0=0,VDiv=1,V0=0,StdI=0,MskI=0,MskNm=,Marg=0,Kind=4,"
    "\"Poly1=1000,100_2000,100_2000,300_1000,300_\",\"Poly2=2500,700_3500,700_3500,900_2500,900_\"");

// Gives each test the signals, the current mask, the mask lists and a command tree with the mask
// commands. TearDown undoes these steps in the reverse order, so the handlers go before the tree
// they are registered in, and the mask goes before the signals.
struct MaskTestFixture : ::testing::Test {
    testsupport::TTempDir dir;
    void SetUp() override
    {
        InitSignalSources();
        InitSignalObjects();
        InitCurrentMask();
        InitMaskLists();
        // The tree has to exist before the two registrations below, which hang their commands into
        // it.
        CreateRootTreeSpider();
        RegisterCurrentMaskHandler();
        RegisterMaskHandlers();
        // Points the standards at the temporary folder, so the lists hold only what a test writes
        // there.
        SetStandardMasksFolder(dir.File(QStringLiteral("Standard")));
        // With headers off an answer is the bare value, which the comparisons rely on. Tests that
        // check headers switch them on themselves.
        Remote(":Header OFF");
        ResetMaskTestCounters();
        // The recorded sounds are reached through a global object, and one test compares their
        // exact number, so earlier calls must not remain.
        platform::HeadlessSound()->Clear();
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
    static void StartTest(const QString& mask = kTwoBoxes)
    {
        // The mask is loaded before testing is switched on, because testing does not outlive its
        // mask: erasing the mask ends it. A failed ASSERT below leaves only this helper, not the
        // calling test.
        CurrentMask().FromText(mask);
        Remote("Mask:TestOn ON");
        Remote("Mask:Testing ON");
        ASSERT_TRUE(IsMaskTesting());
    }
    // One acquisition of Points points; the hits are listed as (x, y) quanta.
    static void Acquire(std::initializer_list<std::pair<double, double>> hits)
    {
        // The order is that of a real acquisition: announce it, hand over its points, then check
        // the limits, so that a limit sees the hits of the acquisition just finished. An empty
        // list still counts as one waveform.
        SetMaskNewAcquisition();
        for (auto [x, y] : hits)
            TestScreenPointAgainstMask(0, x, y, 1);
        CheckMaskRunUntil();
    }
};

} // namespace

TEST_F(MaskTestFixture, CountsHitsFailedWaveformsAndSamples)
{
    StartTest();
    // The sample total comes from the record length and not from the points handed over: 3
    // acquisitions of 4000 points give 12000.
    SignalObj(0).SetKolPointsAbs(4000);
    Acquire({});                                         // clean acquisition
    Acquire({{1500, 200}, {1500, 200}, {3000, 800}});   // both polygons
    // None of these points may count. The last one misses whether it is rounded to 1000 or cut to
    // 999, since the leftmost column of a polygon is outside.
    Acquire({{1500, 0}, {1500, 1500}, {4200, 800}, {-3, 200}, {999.6, 200}});  // clamped rows, off-screen columns
    const TMaskTestCounters& c = MaskTestCounters();
    EXPECT_EQ(c.TotalWfms, 3u);
    // All three hits fall in the second acquisition, so they make one failed waveform but three
    // failed samples.
    EXPECT_EQ(c.FailedWfms, 1u);
    EXPECT_EQ(c.TotalSamples, 12000u);
    EXPECT_EQ(c.FailedSamples, 3u);
    EXPECT_EQ(c.Hits[0], 2u);
    EXPECT_EQ(c.Hits[1], 1u);

    struct Q { const char* cmd; const char* answer; };
    // A polygon number above the count of the mask is lowered to that count, so Poly5 answers for
    // polygon 2. A missing number and Poly9 are refused instead.
    const Q queries[] = {
        {"Mask:Res? AllWfm", "3"}, {"Mask:Res? FailWfm", "1"}, {"Mask:Res? AllSmpl", "12000"},
        {"Mask:Res? FailSmpl", "3"}, {"Mask:Res? Poly1", "2"}, {"Mask:Res? Poly2", "1"},
        {"Mask:Res? Poly5", "1"},  // limited to the polygons of the mask
        {"Mask:Res? foo", "BAD PARAMETR"}, {"Mask:Res? Poly", "BAD POLYGON'S NUMBER"},
        {"Mask:Res? Poly9", "BAD POLYGON'S NUMBER"},
    };
    for (const Q& q : queries)
        EXPECT_EQ(Remote(q.cmd), q.answer) << q.cmd;
    Remote(":Header ON");
    // The interpreter puts the path before the answer's own header.
    EXPECT_EQ(Remote("Mask:Res? Poly5"), "MASK:RES:2 1");
    // A plain counter leaves nothing after the last colon, whereas a polygon query puts the number
    // really used there, 2 for the requested 5.
    EXPECT_EQ(Remote("Mask:Res? AllWfm"), "MASK:RES: 3");
    EXPECT_EQ(Remote("Mask:Res? foo"), "MASK:RES:FOO BAD PARAMETR");

    // Changing the compared source resets the counters.
    Remote(":Header OFF");
    Remote("Mask:CompareWith Ch2");
    EXPECT_EQ(Remote("Mask:Res? AllWfm"), "0");
}

TEST_F(MaskTestFixture, MarginCountersAndQueries)
{
    // Mask polygon 1 inside margin polygon 1, positive margins.
    StartTest(QStringLiteral("#Poly=1,BitP=0,TB=0,X0=0,VDiv=1,V0=0,StdI=0,MskI=0,MskNm=,Marg=20,Kind=1,"
                             "\"Poly1=1000,400_2000,400_2000,600_1000,600_\",#MgPly=1,"
                             "\"MgPly1=800,300_2200,300_2200,700_800,700_\""));
    // The first point lies in both polygons, the next three only in the margin, and the last in
    // neither.
    Acquire({{1500, 500}, {900, 500}, {900, 650}, {2100, 350}, {100, 100}});
    EXPECT_EQ(MaskTestCounters().Hits[0], 1u);
    // The margin counter also includes the point inside the mask, 1 + 3 = 4. ALL answers this
    // figure, and MAR answers the 3 points outside the mask.
    EXPECT_EQ(MaskTestCounters().Hits[4], 4u);
    EXPECT_EQ(Remote("Mask:Res? Poly1"), "1");
    EXPECT_EQ(Remote("Mask:Res? Poly1MAR"), "3");
    EXPECT_EQ(Remote("Mask:Res? Poly1ALL"), "4");
    Remote(":Header ON");
    EXPECT_EQ(Remote("Mask:Res? Poly2MAR"), "MASK:RES:1MAR 3");
}

TEST_F(MaskTestFixture, RunUntilStopsAndSavesFailedWaveforms)
{
    struct Case { const char* until; const char* limitCmd; int acquisitionsToStop; bool hitEvery; };
    // With hits on odd acquisitions only, the second failed waveform comes at acquisition 3. The
    // last case has one hit in each acquisition and so reaches 3 failed samples at the third.
    const Case cases[] = {
        {"FailedWfms", "Mask:FailWfms 2", 3, false},  // hits on every second acquisition
        {"Wfms", "Mask:NWfms 4", 4, false},
        {"FailedSmpls", "Mask:FailSmpls 3", 3, true},
    };
    for (const Case& c : cases) {
        // Counts left from the previous case would bring the next limit forward.
        ResetMaskTestCounters();
        // Starts from a non-zero run state, so that the 0 checked below can only come from the
        // limit stopping the run.
        SetRunControl(2);
        StartTest();
        Remote((std::string("Mask:RunUntil ") + c.until).c_str());
        Remote(c.limitCmd);
        int n = 0;
        // The bound of 10 ends the loop if a limit never triggers, and n then differs from every
        // expected count.
        while (IsMaskTesting() && n < 10) {
            ++n;
            const bool hit = c.hitEvery || n % 2 == 1;
            if (hit)
                Acquire({{1500, 200}});
            else
                Acquire({});
        }
        EXPECT_EQ(n, c.acquisitionsToStop) << c.until;
        EXPECT_FALSE(IsMaskTesting()) << c.until;
        EXPECT_EQ(GetRunControl(), 0) << c.until;
        EXPECT_NE(Remote("Mask:Res? AllWfm"), "0");  // still readable
    }

    // Beep and save on every failed acquisition: run.wfm, run-00001.wfm, ...
    ResetMaskTestCounters();
    StartTest();
    // No limit applies in this mode, so all four acquisitions below are tested.
    Remote("Mask:RunUntil StopBtn");
    Remote("Mask:Action Beep,Save");
    Remote("Mask:FileFormat Verbose");
    const std::string base = dir.File(QStringLiteral("run")).toStdString();
    Remote(("Mask:FileName " + base + ".txt").c_str());
    EXPECT_EQ(Remote("Mask:FileName?"), base + ".txt");
    Remote("Mask:FileFormat Binary");
    // The second acquisition is clean and must neither save nor beep, so four acquisitions give
    // three files and three sounds.
    Acquire({{1500, 200}});
    Acquire({});
    Acquire({{1500, 200}});
    Acquire({{3000, 800}});
    EXPECT_TRUE(QFile::exists(dir.File(QStringLiteral("run.wfm"))));
    EXPECT_TRUE(QFile::exists(dir.File(QStringLiteral("run-00001.wfm"))));
    EXPECT_TRUE(QFile::exists(dir.File(QStringLiteral("run-00002.wfm"))));
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("run-00003.wfm"))));
    EXPECT_EQ(platform::HeadlessSound()->Calls().size(), 3u);
    // The query already names the next file, number 3, and has replaced .txt by the extension of
    // the binary format. It joins the number with an underscore, while the saved files use a
    // hyphen.
    EXPECT_EQ(Remote("Mask:FileName?"), base + "_00003.wfm");
}

TEST_F(MaskTestFixture, CommandsDriveStandardsUserMasksAndState)
{
    // Nothing is tested without the test switched on, or for another source.
    CurrentMask().FromText(kTwoBoxes);
    EXPECT_FALSE(IsMaskTestActiveForSource(0));
    Remote("Mask:TestOn ON");
    Remote("Mask:Testing ON");
    EXPECT_TRUE(IsMaskTestActiveForSource(0));
    EXPECT_FALSE(IsMaskTestActiveForSource(1));
    Remote("Mask:EraseMask");
    EXPECT_EQ(MaskImage(), nullptr);
    EXPECT_FALSE(IsMaskTesting());

    // The mask travels through its object-state handler (setups and undo).
    CurrentMask().FromText(kTwoBoxes);
    TAppleHandler* h = nullptr;
    ASSERT_NE(RootTreeSpider, nullptr);
    QString image;
    // The last argument gives the direction: false writes the mask into the string, true loads the
    // mask from it. The mask is emptied in between, so the final comparison proves a real restore.
    CurrentMaskControlFunction(image, true, false);
    EXPECT_EQ(image, CurrentMask().ToText());
    QString empty = QStringLiteral("#Poly=0");
    CurrentMaskControlFunction(empty, true, true);
    EXPECT_EQ(MaskImage(), nullptr);
    CurrentMaskControlFunction(image, true, true);
    EXPECT_EQ(CurrentMask().ToText(), image);
    (void)h;

    // User mask file names.
    Remote("Mask:MaskFile MyMask.PCM");
    // A bare name gets the user masks folder in front and its extension in lower case. The full
    // path set next is used where it points.
    EXPECT_EQ(Remote("Mask:MaskFile?"), " " + QString(UserMasksFolder() + QStringLiteral("MyMask.pcm")).toStdString());
    const std::string user = dir.File(QStringLiteral("u1")).toStdString();
    Remote(("Mask:MaskFile " + user + ".pcm").c_str());
    Remote("Mask:SaveUser");
    ASSERT_TRUE(QFile::exists(dir.File(QStringLiteral("u1.pcm"))));
    // Erasing first makes sure that the polygon checked below was read from the file.
    Remote("Mask:EraseMask");
    Remote("Mask:LoadUser");
    EXPECT_EQ(MaskPolygonToText(CurrentMask().FPolygons[1]), QStringLiteral("2500,700_3500,700_3500,900_2500,900_"));

    // Standards list queries.
    QDir().mkpath(dir.File(QStringLiteral("Standard/SDH")));
    QFile f(dir.File(QStringLiteral("Standard/SDH/stm.msk")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[COMMON]\r\nSignature=Standard Mask\r\nMask Name=STM-1\r\nBit Rate=155.52 Mbps\r\nType of Mask=Eye\r\n"
            "Type of Line=NRZ\r\nList of Polygons=1\r\n[Polygon 1]\r\nNumber of Vertex=3\r\nVertex 1=0.2, 0.5\r\n"
            "Vertex 2=0.5, 0.8\r\nVertex 3=0.8, 0.5\r\n");
    f.close();
    // The file was written after the lists were set up, so they are refreshed before the queries.
    RefreshStandardSelection();
    // (the interpreter drops a trailing ';' of the joined answers)
    EXPECT_EQ(Remote("Mask:Std:StdsList?"), " =\r\n0: SDH");
    EXPECT_EQ(Remote("Mask:Std:MasksList?"), " =\r\n0: STM-1;   155.52 Mbps;   NRZ");
    Remote("Mask:CreateAs Std");
    Remote("Mask:Std:BuildImmediate ON");
    EXPECT_TRUE(IsMaskTestOn());
    // Kind and name now come from the standard's file and no longer from the user mask loaded
    // above.
    EXPECT_EQ(CurrentMask().FKindOfMask, komStdEye);
    EXPECT_EQ(CurrentMask().FStdMskName, QStringLiteral("STM-1"));
    ASSERT_NE(MaskImage(), nullptr);
}

TEST_F(MaskTestFixture, ForgetsItsHandlersWhenTheTreeGoesAway)
{
    // Starts with a running test and a checked action, so the false answers below can only come
    // from the handlers being gone.
    StartTest();
    Remote("Mask:Action Beep");
    ASSERT_TRUE(IsMaskTestActiveForSource(0));
    // A rebuilt tree without the mask commands: nothing may reach the old handlers.
    DestroyRootTreeSpider();
    CreateRootTreeSpider();
    EXPECT_FALSE(IsMaskTestOn());
    EXPECT_FALSE(IsMaskTestActiveForSource(0));
    EXPECT_FALSE(IsMaskActionChecked(0));
    MaskTestingOff();
    SetMaskNewAcquisition();
    TestScreenPointAgainstMask(0, 1500, 200, 1);
    CheckMaskRunUntil();
    EraseMaskAsCommand();
    CurrentMask().FromText(kTwoBoxes);
    RefreshStandardSelection();
    // The mask does not depend on the command handlers: loading it still builds a raster that
    // classifies points.
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(1500, 200), 1);
}

// Editing stays on once switched on under "Edit", and the per-instrument
// refresh, which runs every after-change action even for unchanged values,
// ends instead of recursing between the create-as and editing actions.
TEST_F(MaskTestFixture, EditingStaysOnAndForcedRefreshEnds)
{
    Remote("Mask:CreateAs Edit");
    auto* editing = dynamic_cast<TOnOffAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("NOGPIB:Mask:Edit:Editing")));
    // The cast gives null if the path leads nowhere or to another kind of handler, so this must
    // hold before the pointer is used.
    ASSERT_NE(editing, nullptr);
    EXPECT_FALSE(editing->Disabled());
    editing->ChangeValueFromProgram(true);
    EXPECT_TRUE(editing->GetValueForProgram());
    EXPECT_TRUE(CurrentMask().FEditindMode);

    ForceChangeActions = true;
    RefreshMaskHandlers();
    // The flag is global and has to be cleared at once, or the changes that follow would also run
    // their actions for unchanged values.
    ForceChangeActions = false;
    Remote("Mask:CreateAs Std");
    // Leaving "Edit" switches editing off in both places, the handler's value and the flag of the
    // mask.
    EXPECT_FALSE(editing->GetValueForProgram());
    EXPECT_FALSE(CurrentMask().FEditindMode);
}
