// Identity texts of the instrument: versions, MAC addresses, the
// individual-data answer, the demo identity file and the caption.
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "common/IniFileDot.h"
#include "instrument/ModelCatalogue.h"
#include "framework/DataFolders.h"
#include "shell/InstrumentStart.h"

#include <QDir>

namespace {

// A version text is split into up to four numbers, a date, a target and a comment, with -1 in
// every part the text does not give. In the row "ver 1.2.3.4.5" the four number slots take 1 to 4
// and the leftover 5 becomes the comment; 99999 is held at 32767.
TEST(VersionText, ParsesNumbersDateTargetAndComment)
{
    struct Case {
        const char* text;
        std::array<int, 4> ver;
        std::array<int, 3> ymd;
        const char* target;
        const char* comment;
    };
    // The word before the numbers counts in any case, and points, dashes, underscores and slashes
    // all separate. The target is what stands between "{##" and "}}" without the leading blank but
    // with the trailing one, and it is kept out of the comment; without that mark it reads "N/U".
    const Case cases[] = {
        {"ZazQ470 ver_4-13-20_2025-09-15", {4, 13, 20, -1}, {2025, 9, 15}, "N/U", ""},
        {"Ver 4.2.5.15 2019/03/07 beta", {4, 2, 5, 15}, {2019, 3, 7}, "N/U", "beta"},
        {"VER 3.4", {3, 4, -1, -1}, {-1, -1, -1}, "N/U", ""},
        {"ver 1.2.3.4.5", {1, 2, 3, 4}, {-1, -1, -1}, "N/U", "5"},
        {"FW Ver 4.4.6.12 (2021-11-02) rc {## ARM7 }}", {4, 4, 6, 12}, {2021, 11, 2}, "ARM7 ", "rc"},
        {"Ver 99999.1", {32767, 1, -1, -1}, {-1, -1, -1}, "N/U", ""},
    };
    for (const Case& c : cases) {
        // The expectations print only parsed values, so the trace adds the row's text to a
        // failure.
        SCOPED_TRACE(c.text);
        TSHW_Ver v;
        v.Name = QString::fromUtf8(c.text);
        ParseVersionText(v);
        EXPECT_EQ(v.Numbers, c.ver);
        EXPECT_EQ(v.YMD, c.ymd);
        EXPECT_EQ(v.Target, QString::fromUtf8(c.target));
        EXPECT_EQ(v.Comment, QString::fromUtf8(c.comment));
    }
}

TEST(VersionText, WithoutVerKeepsNumbersAndTakesWholeTextAsComment)
{
    TSHW_Ver v;
    // Numbers and date are preset to values the text does not hold, so a parser that cleared them
    // to -1 would fail as surely as one that read 1.2.3.
    v.Numbers = {7, 7, 7, 7};
    v.YMD = {2000, 1, 1};
    v.Name = QStringLiteral("garbage 1.2.3");
    ParseVersionText(v);
    EXPECT_EQ(v.Numbers, (std::array<int, 4>{7, 7, 7, 7}));
    EXPECT_EQ(v.YMD, (std::array<int, 3>{2000, 1, 1}));
    EXPECT_EQ(v.Comment, QStringLiteral("garbage 1.2.3"));
}

// Here no leading "ver" is needed, but the text must begin with a digit: "v1.5" yields nothing. In
// "2, 7 x 9" the comma and blank separate, and the x ends the reading before the 9.
TEST(VersionText, FpgaVersionReadsFromTheStart)
{
    const struct {
        const char* text;
        std::array<int, 4> ver;
    } cases[] = {
        {"1.5.3.2", {1, 5, 3, 2}},
        {"2, 7 x 9", {2, 7, -1, -1}},
        {"v1.5", {-1, -1, -1, -1}},
        {"", {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TSHW_Ver v;
        v.Name = QString::fromUtf8(c.text);
        // The preset date shows that the parser itself resets it to -1.
        v.YMD = {1, 1, 1};
        ParseFPGAVersion(v);
        EXPECT_EQ(v.Numbers, c.ver);
        EXPECT_EQ(v.YMD, (std::array<int, 3>{-1, -1, -1}));
    }
}

TEST(VersionText, AtLeastComparesGivenPartsAndMissingPartsAreLow)
{
    const struct {
        std::array<int, 4> ver;
        std::vector<int> min;
        bool expected;
    } cases[] = {
        {{4, 2, 5, 15}, {4, 2, 5, 15}, true},
        {{4, 2, 5, -1}, {4, 2, 5, 15}, false},
        {{3, 4, -1, -1}, {3, 4}, true},      // front-panel alarm
        {{3, 4, -1, -1}, {3, 4, 1}, false},  // probe interrupt
        {{4, 3, 0, 0}, {4, 2, 9, 99}, true},
        {{3, 9, 9, 9}, {4}, false},
        {{-1, -1, -1, -1}, {0}, false},
    };
    for (const auto& c : cases) {
        TSHW_Ver v;
        v.Numbers = c.ver;
        bool got = false;
        // A braced list has its length fixed in the source, so each size needs its own call. The
        // default branch reads four elements; a row must therefore give one to four parts.
        switch (c.min.size()) {
        case 1: got = VersionAtLeast(v, {c.min[0]}); break;
        case 2: got = VersionAtLeast(v, {c.min[0], c.min[1]}); break;
        case 3: got = VersionAtLeast(v, {c.min[0], c.min[1], c.min[2]}); break;
        default: got = VersionAtLeast(v, {c.min[0], c.min[1], c.min[2], c.min[3]}); break;
        }
        EXPECT_EQ(got, c.expected) << c.ver[0] << "." << c.ver[1] << "." << c.ver[2] << "." << c.ver[3];
    }
}

// Groups are read as hex, and from the first bad one on the rest are 255. The last group "100" is
// 256, too large for a byte, so it fails while the five before it stay.
TEST(MacAddress, ParsesHexGroupsAndStopsAtTheFirstBadOne)
{
    const struct {
        const char* text;
        bool ok;
        TMACAdr mac;
    } cases[] = {
        {"00.1A.2b.3C.4D.5E", true, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"  1 2  3 4 5 ff\r", true, {1, 2, 3, 4, 5, 0xFF}},
        {"01.02.zz.04.05.06", false, {1, 2, 255, 255, 255, 255}},
        {"01.02.03", false, {1, 2, 255, 255, 255, 255}},  // no blank after the third
        {"01.02.03.04.05.100", false, {1, 2, 3, 4, 5, 255}},
        {"", false, {255, 255, 255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from zeros shows that the 255s are written by the parser.
        TMACAdr mac{};
        EXPECT_EQ(ParseMACAddress(QString::fromLatin1(c.text), mac), c.ok);
        EXPECT_EQ(mac, c.mac);
    }
}

TEST(IndividualData, FiveFieldsAndSerialUnderscoresBecomeBlanks)
{
    // The answer carries the model's flash code, which the parser has to turn back into the model
    // number expected below.
    const int code = ModelToModelFlashCode(tou_ModelB03);
    ASSERT_TRUE(ParseIndividualData(QStringLiteral("  %1 2021 7 9 AB_12").arg(code)));
    EXPECT_EQ(InstrumentIdentity().Model, int(tou_ModelB03));
    EXPECT_EQ(InstrumentIdentity().Year, 2021);
    EXPECT_EQ(InstrumentIdentity().Month, 7);
    EXPECT_EQ(InstrumentIdentity().Day, 9);
    EXPECT_EQ(InstrumentIdentity().SerNo, QStringLiteral("AB 12"));
    // A short or non-numeric answer is no identity and changes nothing.
    EXPECT_FALSE(ParseIndividualData(QStringLiteral("123 2021 7")));
    // The serial number S differs from the one already held, so the check below would notice a
    // partly applied answer.
    EXPECT_FALSE(ParseIndividualData(QStringLiteral("x 2021 7 9 S")));
    EXPECT_EQ(InstrumentIdentity().SerNo, QStringLiteral("AB 12"));
}

class DemoIdentityTest : public ShellFixture {};

TEST_F(DemoIdentityTest, DefaultsWithoutSectionAndWrittenValuesReadBack)
{
    CreateDataFolders();
    // Without the file no stored section can hide the defaults.
    QFile::remove(DemoUnitsFileName());
    ReadDemoUnitIdentity(QStringLiteral("Demo"));
    const TInstrumentIdentity& id = InstrumentIdentity();
    EXPECT_EQ(id.Model, int(tou_ModelB03));
    EXPECT_EQ(id.Year, 2018);
    EXPECT_EQ(id.Month, 2);
    EXPECT_EQ(id.Day, 18);
    EXPECT_EQ(id.SerNo, QStringLiteral("Nr.00001"));
    EXPECT_EQ(id.FW_Ver.Numbers, (std::array<int, 4>{4, 2, 2, -1}));
    EXPECT_EQ(id.FW_Ver.YMD, (std::array<int, 3>{2008, 1, 20}));
    EXPECT_EQ(id.FPGAVer.YMD[0], -1);
    EXPECT_EQ(id.MAC_Address[5], 255);
    EXPECT_EQ(InstrumentFirmwareVersion().Numbers, id.FW_Ver.Numbers);

    // The expected model below goes through the same selection call, so the test holds whichever
    // model that call returns.
    const int code = ModelToModelFlashCode(GetSelectableModelOrFirst(tou_ModelB01));
    WriteDemoUnitIdentity(QStringLiteral("Demo"), code, 2024, 300, 5, QStringLiteral("Nr.777"));
    ReadDemoUnitIdentity(QStringLiteral("Demo"));
    EXPECT_EQ(InstrumentIdentity().Model, int(GetSelectableModelOrFirst(tou_ModelB01)));
    EXPECT_EQ(InstrumentIdentity().Year, 2024);
    // 300 is 0x12C, and its low byte 0x2C reads back as 44.
    EXPECT_EQ(InstrumentIdentity().Month, 300 & 0xFF);  // stored as a byte
    EXPECT_EQ(InstrumentIdentity().Day, 5);
    EXPECT_EQ(InstrumentIdentity().SerNo, QStringLiteral("Nr.777"));
    // Reading the file directly pins the section and key names, which a write and read through the
    // same pair of functions would not: "Demo" becomes the section "Demo Instrument".
    TIniFile_Dot ini(DemoUnitsFileName());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Demo Instrument"), QStringLiteral("Individual_Info_SerNo"), QString()),
              QStringLiteral("Nr.777"));
    SetCurrentModel(tou_ModelB03);
}

TEST_F(DemoIdentityTest, CaptionAndModelReplacement)
{
    // The caption's model name follows the current model, so it is set before any caption is
    // built.
    SetCurrentModel(tou_ModelB03);
    EXPECT_EQ(BuildMainCaption(false), QStringLiteral("   Kestra IV.    Instrument not connected"));
    const QString c = BuildMainCaption(true);
    EXPECT_EQ(c, QStringLiteral("   Kestra IV    ") + GetModelNameStr(tou_ModelB03, false) + QStringLiteral("    ")
                     + GetS(QStringLiteral("CRW_Oscilloscope")) + QStringLiteral("    ") + GetModelSpecLine());
    // The text is changed in place and only the first mention is replaced; the second, before
    // "probe", stays.
    QString t = QStringLiteral("Connect the Orvane Q470 and the Orvane Q470 probe");
    ReplaceModelInText(t);
    EXPECT_EQ(t, QStringLiteral("Connect the Dravel 1k/2k and the Orvane Q470 probe"));
}

} // namespace
