// Standards tree, standard and user mask files, and the older family's text masks,
// all on real files in a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "../support/TestSupport.h"
#include "common/IniFileDot.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskFiles.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "masks_eye_jitter/TextMasks.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "platform/Services.h"

namespace {

void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray EyeMask(const char* name, const char* bitRate, const char* margins = "")
{
    return QByteArray("[COMMON]\r\nSignature=Standard Mask\r\nMask Name=") + name + "\r\nBit Rate=" + bitRate
         + "\r\nType of Mask=Eye\r\nType of Line=NRZ\r\nType of Margins=" + margins
         + "\r\nList of Polygons=1, 2\r\n"
           "[Polygon 1]\r\nNumber of Vertex=4\r\nVertex 1=0.25, 0.5\r\nVertex 2=0.5, 0.75\r\n"
           "Vertex 3=0.75, 0.5\r\nVertex 4=0.5, 0.25\r\n"
           "[Polygon 2]\r\nNumber of Vertex=4\r\nVertex 1=0, MAX\r\nVertex 2=1, MAX\r\nVertex 3=1, 1.2\r\n"
           "Vertex 4=0, 1.2\r\n";
}

struct MaskFiles : ::testing::Test {
    testsupport::TTempDir dir;
    void SetUp() override
    {
        InitCurrentMask();
        InitMaskLists();
        SetStandardMasksFolder(dir.File(QStringLiteral("Standard")));
        platform::HeadlessDialogs()->Clear();
    }
    void TearDown() override
    {
        FinalizeMaskLists();
        FinalizeCurrentMask();
    }
    QString Std(const QString& rel) const { return dir.File(QStringLiteral("Standard/") + rel); }
};

} // namespace

TEST_F(MaskFiles, StandardsAreOrderedNamedAndNumbered)
{
    WriteFile(Std("StandardMasks.ini"), "[RANGE]\r\n1=SDH\r\n2=SONET\r\n[HELP]\r\nSONET=1234\r\n");
    WriteFile(Std("SDH/a.msk"), EyeMask("STM-1", "155.52 Mbps"));
    WriteFile(Std("SONET/Standard.ini"), "[COMMON]\r\nStandard Name=Sonet OC\r\n");
    WriteFile(Std("SONET/a.msk"), EyeMask("OC-3", "155.52 Mbps"));
    WriteFile(Std("Ethernet/readme.txt"), "no masks here");
    WriteFile(Std("Fibre/a.msk"), EyeMask("FC", "1.0625 Gbps"));

    TListOfStandards& l = Standards();
    ASSERT_TRUE(l.FillList());
    ASSERT_EQ(l.FQuantityOfStandards, 4);
    const char* order[] = {"SDH", "SONET", "Ethernet", "Fibre"};
    const int filled[] = {0, 1, -1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(l.GetDirName(i), QString::fromLatin1(order[i]));
        EXPECT_EQ(l.GetFilledNumber(i), filled[i]) << order[i];
    }
    EXPECT_EQ(l.GetStdName(1), QStringLiteral("Sonet OC"));
    EXPECT_EQ(l.GetHelpContext(1), 1234);
    EXPECT_EQ(l.GetNumberOfStandard(2), 3);
    EXPECT_EQ(l.GetNumberOfStandard(5), -1);
    EXPECT_EQ(l.ItemsText(), QStringLiteral("\"SDH\",\"Sonet OC\",\"Fibre\""));
    // A standard without "Standard.ini" gets one named after its directory.
    TIniFile_Dot written(Std("Ethernet/Standard.ini"));
    EXPECT_EQ(written.ReadString(QStringLiteral("COMMON"), QStringLiteral("Standard Name"), QString()),
              QStringLiteral("Ethernet"));
}

TEST_F(MaskFiles, MaskListIsSortedAndBitRatesConvert)
{
    struct Rate { const char* text; double value; };
    for (const Rate& r : {Rate{"2.48832 Gbps", 2.48832e9}, Rate{"155.52 Mbps", 155.52e6}, Rate{"1024.000 mbps", 1.024e9},
                          Rate{"10 kb/s", 1e4}, Rate{"3 Tbps", 3e12}, Rate{"50 bps", 50}, Rate{"7", 7}})
        EXPECT_DOUBLE_EQ(BitRateTextToValue(QString::fromLatin1(r.text)), r.value) << r.text;

    WriteFile(Std("X/beta.msk"), EyeMask("Beta", "622 Mbps", "square"));
    WriteFile(Std("X/alpha.msk"), EyeMask("Alpha", "622 Mbps", " Hexa gon "));
    WriteFile(Std("X/gamma.msk"), EyeMask("", "155 Mbps"));
    WriteFile(Std("X/other.msk"), "[COMMON]\r\nSignature=Something Else\r\n");
    WriteFile(Std("X/garbage.msk"), "\x01\x02 not a mask at all");
    TListOfMasksInCurrentStandard& l = MasksInCurrentStandard();
    ASSERT_TRUE(l.FindMaskInDirOrFillListOfMasks(Std("X/"), false));
    ASSERT_EQ(l.FQuantityOfMasks, 3);
    EXPECT_EQ(l.GetMaskName(0), QStringLiteral("gamma"));  // named after the file, and written back
    EXPECT_EQ(l.GetMaskName(1), QStringLiteral("Alpha"));
    EXPECT_EQ(l.GetMaskName(2), QStringLiteral("Beta"));
    EXPECT_EQ(l.GetTypeOfMargins(1), tomHexagon);
    EXPECT_EQ(l.GetTypeOfMargins(2), tomSquare);
    EXPECT_EQ(l.GetTypeOfMargins(0), tomNone);
    EXPECT_EQ(l.GetTypeOfMargins(7), tomNone);
    TIniFile_Dot gamma(Std("X/gamma.msk"));
    EXPECT_EQ(gamma.ReadString(QStringLiteral("COMMON"), QStringLiteral("Mask Name"), QString()), QStringLiteral("gamma"));

    // A standard mask without a bit rate is an internal error naming the file.
    WriteFile(Std("Y/nobr.msk"), "[COMMON]\r\nSignature=Standard Mask\r\nMask Name=N\r\n");
    EXPECT_TRUE(l.FindMaskInDirOrFillListOfMasks(Std("Y/"), true));
    try {
        l.FindMaskInDirOrFillListOfMasks(Std("Y/"), false);
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("No Bit Rate in Mask File nobr.msk"));
    }
}

TEST_F(MaskFiles, FullListsKeepTheSameStandardsAndMasksOnEveryMachine)
{
    // 34 standards, made in reverse order: the first 32 by name are kept.
    for (int i = 33; i >= 0; --i)
        WriteFile(Std(QStringLiteral("Std%1/a.msk").arg(i, 2, 10, QLatin1Char('0'))), EyeMask("M", "1 Gbps"));
    TListOfStandards& l = Standards();
    ASSERT_TRUE(l.FillList());
    ASSERT_EQ(l.FQuantityOfStandards, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(l.GetDirName(i), QStringLiteral("Std%1").arg(i, 2, 10, QLatin1Char('0')));

    // A mask without a bit rate ends the scan: the masks before it by name stay, unsorted.
    WriteFile(Std("Z/c.msk"), EyeMask("C", "1 Gbps"));
    WriteFile(Std("Z/a.msk"), EyeMask("A", "3 Gbps"));
    WriteFile(Std("Z/b.msk"), EyeMask("B", "2 Gbps"));
    WriteFile(Std("Z/bb.msk"), "[COMMON]\r\nSignature=Standard Mask\r\nMask Name=N\r\n");
    TListOfMasksInCurrentStandard& masks = MasksInCurrentStandard();
    EXPECT_THROW(masks.FindMaskInDirOrFillListOfMasks(Std("Z/"), false), EAssertionFailed);
    ASSERT_EQ(masks.FQuantityOfMasks, 2);
    EXPECT_EQ(masks.GetMaskName(0), QStringLiteral("A"));
    EXPECT_EQ(masks.GetMaskName(1), QStringLiteral("B"));
}

TEST_F(MaskFiles, StandardMaskLoadsAndDamagedOnesAreReported)
{
    WriteFile(Std("SDH/eye.msk"), EyeMask("STM", "155.52 Mbps"));
    ASSERT_TRUE(Standards().FillList());
    ASSERT_TRUE(MasksInCurrentStandard().FindMaskInDirOrFillListOfMasks(Standards().GetStdMaskDir(0), false));
    TCurrentMask& m = CurrentMask();
    ASSERT_TRUE(LoadFromFileAndDrawStandardMask(0, 0));
    EXPECT_EQ(m.FKindOfMask, komStdEye);
    EXPECT_EQ(m.FQuantityOfPolyGons, 2);
    EXPECT_EQ(MaskPolygonToText(m.FPolygons[0]), QStringLiteral("1400,512_2000,640_2600,512_2000,384_"));
    EXPECT_EQ(MaskPolygonToText(m.FPolygons[1]), QStringLiteral("800,1023_3200,1023_3200,870_800,870_"));
    EXPECT_NEAR(m.FRazv, 1 / 155.52e6 / 6, 1e-20);
    ASSERT_NE(MaskImage(), nullptr);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(2000, 512), 1);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(2000, 950), 2);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(2000, 800), 0);

    // With +20 % square margins the margin polygons enlarge the mask.
    WriteFile(Std("SDH/eye.msk"), EyeMask("STM", "155.52 Mbps", "Square"));
    ASSERT_TRUE(MasksInCurrentStandard().FindMaskInDirOrFillListOfMasks(Standards().GetStdMaskDir(0), false));
    m.SetMaskMargins(20);
    ASSERT_TRUE(LoadFromFileAndDrawStandardMask(0, 0));
    EXPECT_EQ(m.FQuantityOfMarginsPoly, 2);
    EXPECT_DOUBLE_EQ(m.FPolygons[4].MX[0], 1280);
    // Square margins move every normalized coordinate toward the edge:
    // (-0.5, 0) becomes (-0.6, 0.2), i.e. (1280, 563).
    EXPECT_NEAR(m.FPolygons[4].MY[0], 563.2, 1e-9);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(1350, 560), 0x10);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(2000, 512), 0x11);
    EXPECT_EQ(MaskImage()->GetTypeOfPoint(1350, 560 * 32), topMargins);
    m.SetMaskMargins(0);

    QByteArray damaged = EyeMask("STM", "155.52 Mbps");
    damaged.replace("Vertex 3=0.75, 0.5", "Vertex 3=0.75; 0.5");
    WriteFile(Std("SDH/eye.msk"), damaged);
    platform::HeadlessDialogs()->Clear();
    EXPECT_FALSE(LoadFromFileAndDrawStandardMask(0, 0));
    // The mask in force went first; the polygons read stay (the damaged
    // vertex skipped), but no raster is built, so nothing is tested.
    EXPECT_EQ(m.FQuantityOfPolyGons, 2);
    EXPECT_EQ(MaskPolygonToText(m.FPolygons[0]), QStringLiteral("1400,512_2000,640_2000,384_"));
    EXPECT_EQ(MaskImage(), nullptr);
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text,
              QStringLiteral("Mask file ") + Std("SDH/eye.msk") + QStringLiteral(" is DAMAGED!"));
}

TEST_F(MaskFiles, PulseMaskLimitsAndOrigin)
{
    const QByteArray pulse = "[COMMON]\r\nSignature=Standard Mask\r\nMask Name=P\r\nBit Rate=2.048 Mbps\r\n"
                             "Type of Mask=PULSE\r\nTime by Division=1e-7\r\nX of Begin Time=%X\r\n"
                             "Value by Division=%V\r\nMiddle Value=0\r\nList of Polygons=1\r\n"
                             "[Polygon 1]\r\nNumber of Vertex=3\r\nVertex 1=0, 0\r\nVertex 2=0.5, 0.5\r\nVertex 3=1, 0\r\n";
    struct Case { const char* x; const char* v; bool ok; int x0; };
    const Case cases[] = {{"600", "0.5", true, 0}, {"100", "0.5", true, 800}, {"100", "0.00001", false, 0}};
    for (const auto& c : cases) {
        QByteArray t = pulse;
        t.replace("%X", c.x).replace("%V", c.v);
        WriteFile(Std("E1/p.msk"), t);
        ASSERT_TRUE(Standards().FillList());
        ASSERT_TRUE(MasksInCurrentStandard().FindMaskInDirOrFillListOfMasks(Standards().GetStdMaskDir(0), false));
        platform::HeadlessDialogs()->Clear();
        EXPECT_EQ(LoadFromFileAndDrawStandardMask(0, 0), c.ok) << c.x << " " << c.v;
        EXPECT_TRUE(platform::HeadlessDialogs()->Shown().empty());  // refused silently
        if (c.ok) {
            EXPECT_EQ(CurrentMask().Fx0, c.x0);
            // x in bit periods: one bit of 1/2.048e6 s at 1e-7 s/div spans 4.8828 divisions.
            EXPECT_NEAR(CurrentMask().FPolygons[0].MX[2], 1 / 2.048e6 / 1e-7 * 400 + c.x0, 1e-6);
            EXPECT_NEAR(CurrentMask().FPolygons[0].MY[1], (0.5 / 0.5 + 4) * 128, 1e-9);
        }
    }
}

TEST_F(MaskFiles, UserMaskIsWrittenAndReadBack)
{
    TCurrentMask& m = CurrentMask();
    m.FromText(QStringLiteral("#Poly=2,BitP=0,TB=0,X0=0,VDiv=1,V0=0,StdI=0,MskI=0,MskNm=,Marg=0,Kind=4,"
                              "\"Poly1=100,100_600,100_600,400_350,700_100,400_\",\"Poly2=2000,500_2500,500_2200,900_\""));
    const QString file = dir.File(QStringLiteral("mine.pcm"));
    ASSERT_TRUE(StoreCurrentMaskAsUser(file));
    TIniFile_Dot ini(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("COMMON"), QStringLiteral("Signature"), QString()), QStringLiteral("User Mask"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("COMMON"), QStringLiteral("List of Polygons"), QString()), QStringLiteral("1, 2"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Polygon 1"), QStringLiteral("Vertex 4"), QString()), QStringLiteral("350, 700"));

    const QString before = m.ToText();
    m.DestroyMask();
    ASSERT_TRUE(LoadUserMask(file));
    EXPECT_EQ(m.FKindOfMask, komUserMask);
    EXPECT_EQ(MaskPolygonToText(m.FPolygons[0]), QStringLiteral("100,100_600,100_600,400_350,700_100,400_"));
    EXPECT_EQ(MaskPolygonToText(m.FPolygons[1]), QStringLiteral("2000,500_2500,500_2200,900_"));
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(300, 300), 1);

    // Straight runs are dropped on reading: (250, 500) lies on the chord.
    WriteFile(file, "[COMMON]\r\nSignature=User Mask\r\nTime by Division=1e-6\r\nValue by Division=0.1\r\n"
                    "List of Polygons=1\r\n[Polygon 1]\r\nNumber of Vertex=4\r\nVertex 1=0, 500\r\n"
                    "Vertex 2=250, 500\r\nVertex 3=500, 500\r\nVertex 4=500, 1000\r\n");
    ASSERT_TRUE(LoadUserMask(file));
    EXPECT_EQ(MaskPolygonToText(m.FPolygons[0]), QStringLiteral("1,500_500,500_500,1000_"));

    // A file that is no user mask is refused with the message; the mask in
    // force stays with its raster.
    const QString kept = m.ToText();
    WriteFile(file, "[COMMON]\r\nSignature=Standard Mask\r\n");
    platform::HeadlessDialogs()->Clear();
    EXPECT_FALSE(LoadUserMask(file));
    EXPECT_EQ(m.ToText(), kept);
    EXPECT_NE(MaskImage(), nullptr);
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text, QStringLiteral("Mask file ") + file + QStringLiteral(" is DAMAGED!"));

    // The whole file is checked before the mask in force is touched. A user
    // mask with a number that is no finite number, a scale below the limits
    // (1e-12 s, 1e-4), a list entry that is no integer or a vertex that is
    // no pair of numbers is reported as damaged, and the mask in force stays
    // with its raster. The loader takes any finite scales from the limits up
    // and any middle value (user vertices are screen quanta, which the scales
    // do not move), ignores list entries outside 1..8, and reads a last line
    // without its line end; such a file replaces the mask in force with its
    // polygon (x 0 on the first column, 1, as always).
    const QByteArray good = "[COMMON]\r\nSignature=User Mask\r\nTime by Division=1e-6\r\nValue by Division=0.1\r\n"
                            "Middle Value=0\r\nList of Polygons=1\r\n[Polygon 1]\r\nNumber of Vertex=3\r\n"
                            "Vertex 1=0, 500\r\nVertex 2=250, 800\r\nVertex 3=500, 900\r\n";
    // In force before each load: one polygon other than the file's.
    const QByteArray inForce = QByteArray(good).replace("Vertex 2=250, 800", "Vertex 2=250, 100");
    const char* const polygon = "1,500_250,800_500,900_";
    const char* const damaged = nullptr;
    const struct {
        const char* from;
        const char* to;
        const char* polygon;  // polygon 1 loaded, "" for no polygon, null when refused as damaged
    } rows[] = {
        {"Time by Division=1e-6", "Time by Division=nan", damaged},
        {"Time by Division=1e-6", "Time by Division=inf", damaged},
        {"Time by Division=1e-6", "Time by Division=-1", damaged},
        {"Time by Division=1e-6", "Time by Division=1e-13", damaged},
        {"Time by Division=1e-6", "Time by Division=fast", damaged},
        {"Time by Division=1e-6", "Time by Division=1e-12", polygon},
        {"Time by Division=1e-6", "Time by Division=2147483647", polygon},
        {"Time by Division=1e-6", "Time by Division=1e308", polygon},
        {"Value by Division=0.1", "Value by Division=1e-9", damaged},
        {"Value by Division=0.1", "Value by Division=nan", damaged},
        {"Value by Division=0.1", "Value by Division=-inf", damaged},
        {"Value by Division=0.1", "Value by Division=1e-4", polygon},
        {"Value by Division=0.1", "Value by Division=1e308", polygon},
        {"Middle Value=0", "Middle Value=nan", damaged},
        {"Middle Value=0", "Middle Value=inf", damaged},
        {"Middle Value=0", "Middle Value=zero", damaged},
        {"Middle Value=0", "Middle Value=2147483647", polygon},
        {"Middle Value=0", "Middle Value=1e308", polygon},
        {"Middle Value=0", "Middle Value=-1e308", polygon},
        {"List of Polygons=1", "List of Polygons=1, nan", damaged},
        {"List of Polygons=1", "List of Polygons=1, 1e308", damaged},
        {"List of Polygons=1", "List of Polygons=1, 2147483647", polygon},
        {"List of Polygons=1", "List of Polygons=1, -1", polygon},
        {"List of Polygons=1", "List of Polygons=0, 1, 9", polygon},
        {"List of Polygons=1", "List of Polygons=9", ""},
        {"Vertex 1=0, 500", "Vertex 1=0; 500", damaged},
        {"Vertex 2=250, 800", "Vertex 2=250, inf", damaged},
        {"Vertex 2=250, 800", "Vertex 2=nan, 800", damaged},
        {"Vertex 2=250, 800", "Vertex 2=abc, 800", damaged},
        // The last line: a vertex that lost its second number, with and
        // without the line end, is damaged; saved without the final line
        // end, or cut inside the number, it reads as written.
        {"Vertex 3=500, 900\r\n", "Vertex 3=500, \r\n", damaged},
        {"Vertex 3=500, 900\r\n", "Vertex 3=500,", damaged},
        {"Vertex 3=500, 900\r\n", "Vertex 3=500", damaged},
        {"Vertex 3=500, 900\r\n", "Vertex 3=500, 900", polygon},
        {"Vertex 3=500, 900\r\n", "Vertex 3=500, 900\r", polygon},
        {"Vertex 3=500, 900\r\n", "Vertex 3=500, 9", "1,500_250,800_500,9_"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.to);
        QByteArray text = good;
        text.replace(r.from, r.to);
        ASSERT_NE(text, good);
        WriteFile(file, inForce);
        ASSERT_TRUE(LoadUserMask(file));
        const QString inForceText = m.ToText();
        WriteFile(file, text);
        platform::HeadlessDialogs()->Clear();
        EXPECT_EQ(LoadUserMask(file), r.polygon != damaged);
        EXPECT_NE(MaskImage(), nullptr);
        if (r.polygon == damaged) {
            EXPECT_EQ(m.ToText(), inForceText);
            ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
            EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text,
                      QStringLiteral("Mask file ") + file + QStringLiteral(" is DAMAGED!"));
        } else if (*r.polygon == 0) {
            EXPECT_TRUE(platform::HeadlessDialogs()->Shown().empty());
            EXPECT_EQ(m.FQuantityOfPolyGons, 0);
        } else {
            EXPECT_TRUE(platform::HeadlessDialogs()->Shown().empty());
            ASSERT_EQ(m.FQuantityOfPolyGons, 1);
            EXPECT_EQ(MaskPolygonToText(m.FPolygons[0]), QString::fromLatin1(r.polygon));
        }
    }
    // The same file whole loads; so does one with an empty list, which holds
    // no polygon; a negative middle value is a value like any other.
    for (const QByteArray& text : {good, QByteArray(good).replace("Middle Value=0", "Middle Value=-1"),
                                   QByteArray(good).replace("List of Polygons=1", "List of Polygons=")}) {
        SCOPED_TRACE(text.toStdString());
        WriteFile(file, text);
        platform::HeadlessDialogs()->Clear();
        EXPECT_TRUE(LoadUserMask(file));
        EXPECT_NE(MaskImage(), nullptr);
        EXPECT_TRUE(platform::HeadlessDialogs()->Shown().empty());
    }
    EXPECT_EQ(m.FQuantityOfPolyGons, 0);

    platform::HeadlessDialogs()->Clear();
    EXPECT_FALSE(StoreCurrentMaskAsUser(dir.File(QStringLiteral("no/such/dir/x.pcm"))));
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text,
              QStringLiteral("Don't Create Mask File ") + dir.File(QStringLiteral("no/such/dir/x.pcm")));
    (void)before;
}

TEST_F(MaskFiles, AKillDuringAUserMaskSaveLeavesTheOldOrTheNewFile)
{
    // Masks of eight and of seven polygons of 300 vertices, zig-zags no
    // vertex of which is dropped; the saves alternate between the two.
    auto maskText = [](int polygons) {
        QString text = QStringLiteral("#Poly=%1,BitP=0,TB=0,X0=0,VDiv=1,V0=0,StdI=0,MskI=0,MskNm=,Marg=0,Kind=4").arg(polygons);
        for (int p = 1; p <= polygons; ++p) {
            text += QStringLiteral(",\"Poly%1=").arg(p);
            for (int v = 0; v < 300; ++v) text += QStringLiteral("%1,%2_").arg(100 + p * 450 + v).arg(100 + (v % 2) * 300 + v);
            text += QLatin1Char('"');
        }
        return text;
    };
    const QString texts[2] = {maskText(8), maskText(7)};
    const QString folder = dir.File(QStringLiteral("kill"));
    const QString file = folder + QStringLiteral("/mine.pcm");
    QDir().mkpath(folder);
    QByteArray saved[2];
    for (int i : {1, 0}) {
        CurrentMask().FromText(texts[i]);
        ASSERT_TRUE(StoreCurrentMaskAsUser(file));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        saved[i] = f.readAll();
    }
    ASSERT_NE(saved[0], saved[1]);

    const int inside = testsupport::KillWhileSaving(
        8, folder,
        [&](int n) {
            CurrentMask().FromText(texts[n % 2]);
            StoreCurrentMaskAsUser(file);
        },
        [&](int round) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "after kill " << round;
            const QByteArray now = f.readAll();
            EXPECT_TRUE(now == saved[0] || now == saved[1]) << "after kill " << round << ": " << now.size() << " bytes";
            CurrentMask().DestroyMask();
            EXPECT_TRUE(LoadUserMask(file)) << "after kill " << round;
            EXPECT_EQ(CurrentMask().FQuantityOfPolyGons, now == saved[0] ? 8 : 7) << "after kill " << round;
        });
    // Kills that came while a save was writing, not between two saves.
    EXPECT_EQ(inside, 8);
    // What those kills left beside the file carries the name the program
    // gives its temporary files, the one its start-up clean-up looks for.
    QStringList leftovers = testsupport::FilesIn(folder);
    ASSERT_TRUE(leftovers.removeOne(QStringLiteral("mine.pcm")));
    EXPECT_GE(leftovers.size(), inside);
    for (const QString& f : leftovers) EXPECT_TRUE(platform::IsTemporaryFileName(f)) << f.toStdString();
}

TEST_F(MaskFiles, SpecialAndOversizedMaskFilesAreRefusedWithTheReason)
{
    const QString big = dir.File(QStringLiteral("big.pcm"));
    testsupport::MakeSparseFile(big, 16 * 1024 * 1024 + 1);
    testsupport::TNamedPipe pipe(dir.File(QStringLiteral("pipe.pcm")));
    const struct {
        QString file;
        const char* reason;
    } cases[] = {
        {pipe.Path(), "It is no regular file (a folder, pipe or device) and is not read."},
        {QStringLiteral("/dev/zero"), "It is no regular file (a folder, pipe or device) and is not read."},
        {big, "It is larger than 16 MB, the most a file of its kind may hold, and is not read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        platform::HeadlessDialogs()->Clear();
        EXPECT_FALSE(LoadUserMask(c.file));
        ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
        EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text,
                  QStringLiteral("Mask file %1 is DAMAGED!\n").arg(c.file) + QString::fromUtf8(c.reason));
    }
}

// ---- older-family text masks ----------------------------------------------------------

namespace {
QByteArray Region(int n, const char* type, std::initializer_list<const char*> vertices)
{
    QByteArray r = "/* Region Number         */  " + QByteArray::number(n) + "\r\n/* Region Type           */  " + type
                 + "\r\n/* Number of vertices    */  " + QByteArray::number(int(vertices.size())) + "\r\n";
    for (const char* v : vertices)
        r += QByteArray(v) + "\r\n";
    return r;
}
} // namespace

TEST_F(MaskFiles, OlderFamilyTextMasks)
{
    const QByteArray head = "  MASK_FILE_OVQ310   \r\n\r\n\"Old eye\"\r\n:MTES:SCAL:XDEL 1e-9\r\n";
    const QByteArray full = head + Region(1, "STD", {"0.2, 0.3", "0.5, MAX,", "0.8, 0.3"})
                          + Region(2, "STD", {"0, 0", "1, 0", "0.5, min"})
                          + Region(1, "MARGIN_MAX", {"0.1, 0.2", "0.5, MAX", "0.9, 0.2"})
                          + Region(2, "MARGIN_MAX", {"0, 0", "1, 0", "0.5, MIN"})
                          + Region(1, "MARGIN_MIN", {"0.3, 0.4", "0.5, 0.9", "0.7, 0.4"})
                          + Region(2, "MARGIN_MIN", {"0, 0", "1, 0", "0.5, MIN"});
    WriteFile(Std("Old/full.msk"), full);
    TMaskRecord rec;
    // Beyond the instrument's bandwidth the file is no mask.
    SetCurrentModel(touUnknown);
    LoadModelBandwidthTable();
    const bool slowModel = IsBitRateBeyondBandwidth(1e9);
    if (slowModel) {
        EXPECT_FALSE(TListOfMasksInCurrentStandard::LoadMaskAsOVQ310(Std("Old/full.msk"), rec));
    }
    for (int model = 1; model <= kLastModel && IsBitRateBeyondBandwidth(1e9); ++model) {
        SetCurrentModel(TModelOfUnit(model));
        LoadModelBandwidthTable();
    }
    ASSERT_FALSE(IsBitRateBeyondBandwidth(1e9));
    ASSERT_TRUE(TListOfMasksInCurrentStandard::LoadMaskAsOVQ310(Std("Old/full.msk"), rec));
    EXPECT_EQ(rec.FMaskName, QStringLiteral("Old eye"));
    EXPECT_EQ(rec.FKindOfMask, komStdEye);
    EXPECT_EQ(rec.FTypeOfMargins, tomQ310);
    EXPECT_DOUBLE_EQ(rec.FBitRate, 1e9);
    EXPECT_TRUE(rec.FBitRateS.endsWith(QStringLiteral("bps")));

    TCurrentMask& m = CurrentMask();
    ASSERT_TRUE(LoadOVQ310Polygons(Std("Old/full.msk")));
    EXPECT_EQ(m.FQuantityOfPolyGons, 2);
    EXPECT_EQ(MaskPolygonToText(m.FPolygons[0]), QStringLiteral("1280,410_2000,1023_2720,410_"));
    EXPECT_EQ(MaskPolygonToText(m.FPolygons[1]), QStringLiteral("800,256_3200,256_2000,1_"));

    // +50 % margins: STD (0.2, 0.3) toward MARGIN_MAX (0.1, 0.2) gives (0.15, 0.25).
    m.SetInitValueOfCurrentMask();
    m.FMaskMargins = 50;
    ASSERT_TRUE(LoadOVQ310Polygons(Std("Old/full.msk")));
    EXPECT_EQ(m.FQuantityOfMarginsPoly, 2);
    EXPECT_DOUBLE_EQ(m.FPolygons[4].MX[0], 1160);
    EXPECT_DOUBLE_EQ(m.FPolygons[4].MY[0], 384);
    // -50 %: toward MARGIN_MIN (0.3, 0.4) gives (0.25, 0.35).
    m.SetInitValueOfCurrentMask();
    m.FMaskMargins = -50;
    ASSERT_TRUE(LoadOVQ310Polygons(Std("Old/full.msk")));
    EXPECT_DOUBLE_EQ(m.FPolygons[4].MX[0], 2400 * 0.25 + 800);

    // A centred mask: x from -0.5 .. 0.5.
    WriteFile(Std("Old/centred.msk"), head + Region(1, "STD", {"-0.3, 0.5", "0, 0.5", "0.3, 0.5", "0, 0.8"}));
    m.SetInitValueOfCurrentMask();
    m.FMaskMargins = 0;
    ASSERT_TRUE(LoadOVQ310Polygons(Std("Old/centred.msk")));
    EXPECT_EQ(m.FPolygons[0].MX[1], 2000);
    EXPECT_EQ(m.FPolygons[0].MY[1], 512);

    // Unequal outline counts make a mask without usable margins; a lower-case
    // signature is no mask; a coordinate that is no number fails the load.
    WriteFile(Std("Old/partial.msk"), head + Region(1, "STD", {"0,0", "1,0", "0.5,1"}) + Region(2, "STD", {"0,0", "1,0", "0.5,1"})
                                          + Region(1, "MARGIN_MAX", {"0,0", "1,0", "0.5,1"})
                                          + Region(2, "MARGIN_MAX", {"0,0", "1,0", "0.5,1"})
                                          + Region(1, "MARGIN_MIN", {"0,0", "1,0", "0.5,1"}));
    ASSERT_TRUE(TListOfMasksInCurrentStandard::LoadMaskAsOVQ310(Std("Old/partial.msk"), rec));
    EXPECT_EQ(rec.FTypeOfMargins, tomQ310NoneMargins);
    WriteFile(Std("Old/lower.msk"), "mask_file_ovq310\r\n");
    EXPECT_FALSE(TListOfMasksInCurrentStandard::LoadMaskAsOVQ310(Std("Old/lower.msk"), rec));
    SetCurrentModel(touUnknown);
    LoadModelBandwidthTable();
    WriteFile(Std("Old/bad.msk"), head + Region(1, "STD", {"0,0", "x,0", "0.5,1"}));
    EXPECT_FALSE(LoadOVQ310Polygons(Std("Old/bad.msk")));
    // A MARGIN_MAX outline of another vertex count fails with positive margins and
    // the reader falls back to MARGIN_MIN with the factor negated.
    WriteFile(Std("Old/odd.msk"), head + Region(1, "STD", {"0.2,0.3", "0.5,0.9", "0.8,0.3"})
                                      + Region(1, "MARGIN_MAX", {"0,0", "1,0"})
                                      + Region(1, "MARGIN_MIN", {"0.3,0.4", "0.5,0.8", "0.7,0.4"}));
    m.SetInitValueOfCurrentMask();
    m.FMaskMargins = 50;
    ASSERT_TRUE(LoadOVQ310Polygons(Std("Old/odd.msk")));
    EXPECT_DOUBLE_EQ(m.FPolygons[4].MX[0], 2400 * (0.2 + (0.3 - 0.2) * -0.5) + 800);
}
