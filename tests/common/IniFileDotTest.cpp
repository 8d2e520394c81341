#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <cmath>
#include <functional>

#include "TestSupport.h"
#include "common/IniFileDot.h"
#include "platform/Services.h"

using testsupport::TScopedLocale;
using testsupport::TTempDir;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(DotNumbers, FloatTextUsesDotAndShortestForm)
{
    TScopedLocale de("de_DE.UTF-8");
    ASSERT_TRUE(de.Active());
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},         {1e-5, "1E-5"},       {100, "100"},           {0.0001, "0.0001"},
        {1e15, "1E15"},       {2.5e20, "2.5E20"},   {-1.5, "-1.5"},         {0, "0"},
        {123456789012345.0, "123456789012345"},     {1.0 / 3, "0.333333333333333"},
        {-2.5e-7, "-2.5E-7"}, {1e100, "1E100"},     {NAN, "NAN"},           {-INFINITY, "-INF"},
    };
    for (const auto& c : cases) EXPECT_EQ(DotFloatToStr(c.v), c.text);

    EXPECT_EQ(DotFloatToStrF(1.23456789, ffGeneral, 3, 0), "1.23");
    EXPECT_EQ(DotFloatToStrF(2123100000, ffGeneral, 8, 0), "2.1231E9");
    EXPECT_EQ(DotFloatToStrF(0.000123456, ffGeneral, 5, 0), "0.00012346");
    EXPECT_EQ(DotFloatToStrF(12345.678, ffExponent, 4, 2), "1.235E+04");
    EXPECT_EQ(DotFloatToStrF(2.5, ffFixed, 15, 3), "2.500");
}

TEST(DotNumbers, ParsingAcceptsOnlyDotDecimals)
{
    TScopedLocale de("de_DE.UTF-8");
    ASSERT_TRUE(de.Active());
    EXPECT_DOUBLE_EQ(DotStrToFloat(" 2.5 "), 2.5);
    EXPECT_DOUBLE_EQ(DotStrToFloat("-1E-5"), -1e-5);
    // Fifteen significant digits: values of up to 15 digits come back exactly.
    for (double v : {0.1, 6.02214076e23, -4.9e-300, 1e15, 123456.789012345})
        EXPECT_EQ(DotStrToFloat(DotFloatToStr(v)), v) << v;
    EXPECT_NEAR(DotStrToFloat(DotFloatToStr(1.0 / 3)), 1.0 / 3, 1e-15);
    EXPECT_TRUE(std::isnan(DotStrToFloat(DotFloatToStr(NAN))));
    for (const char* bad : {"1,5", "", "abc", "1.5x", "0x10", "1e400"})
        EXPECT_THROW(DotStrToFloat(bad), EConvertError) << bad;
    bool ok = true;
    EXPECT_EQ(DotStrToFloatDef("1,5", 7, &ok), 7);
    EXPECT_FALSE(ok);
}

TEST(DotNumbers, FormatFillsSpecifiersWithDotDecimals)
{
    TScopedLocale de("de_DE.UTF-8");
    ASSERT_TRUE(de.Active());
    EXPECT_EQ(DotFormat("%g,%g,%g", 1.6, 20480, 32000), "1.6,20480,32000");
    EXPECT_EQ(DotFormat("%s[0] = %g", QString("F1"), 3.14159), "F1[0] = 3.14159");
    EXPECT_EQ(DotFormat("%.3f|%e|%.5d|%X|%-4s|%5s|%%", 2.0, 1500.0, 42, 255, "ab", QString::fromUtf8("\u0416")),
              QString::fromUtf8("2.000|1.500000e+03|00042|FF|ab  |    \u0416|%"));
    EXPECT_EQ(DotFormat("     %d. %-5.2f ns (%.2g %%)", 1, 1.5, 12.345), "     1. 1.50  ns (12 %)");
    EXPECT_EQ(DotFormat("%*.*f", 7, 2, 3.14159), "   3.14");
    EXPECT_THROW(DotFormat("%d", 1.5), EConvertError);
    EXPECT_THROW(DotFormat("%s", 3), EConvertError);
    EXPECT_THROW(DotFormat("%d %d", 3), EConvertError);
    EXPECT_THROW(DotFormat("%q", 3), EConvertError);
}

// Message texts take their values in place of each "%s" in turn; the text is
// taken as found, so what DotFormat would refuse stays as it is.
TEST(DotNumbers, MessageTextFillsEachPercentSInTurn)
{
    const struct {
        const char* text;
        QStringList values;
        const char* expected;
    } rows[] = {
        {"Bit Rate must be from %s to %s", {"1 GHz", "12.5 GHz"}, "Bit Rate must be from 1 GHz to 12.5 GHz"},
        {"File \"%s\" damaged!", {"/tmp/a.wfm"}, "File \"/tmp/a.wfm\" damaged!"},
        // A value holding "%s" is not filled again.
        {"Mask Name - %s, Bit Rate - %s", {"x%sy", "2 Gb/s"}, "Mask Name - x%sy, Bit Rate - 2 Gb/s"},
        // A "%d" is a place too; other percent signs stay, and so does a
        // place without a value.
        {"%d%% of %s is %s", {"4", "4 GB"}, "4%% of 4 GB is %s"},
        // A value without a "%s" is dropped; a text without one stays whole.
        {"ERROR Opening File %s", {"a.ini", "more"}, "ERROR Opening File a.ini"},
        {"Nothing to fill", {"a"}, "Nothing to fill"},
        {"%s%s", {"", "b"}, "b"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FillPercentS(QString::fromUtf8(r.text), r.values), QString::fromUtf8(r.expected)) << r.text;
}

// A translated text may have a place more or fewer than the English one,
// or a '%' of its own: DotFormat refuses such a text, the message fill puts
// in what has a place and leaves the rest as found. Numbers take the form
// their place asks for.
TEST(DotNumbers, TranslatedMessageTextsAreFilledNotRefused)
{
    const struct {
        const char* text;
        std::function<QString()> fill;
        std::function<QString()> dotFormat;
        const char* expected;
    } rows[] = {
        {"Temperatur um %.1f°C geändert.", [] { return FillPercentS(QString::fromUtf8("Temperatur um %.1f°C geändert."), {2.04}); },
         nullptr, "Temperatur um 2.0°C geändert."},
        {"%.2f h", [] { return FillPercentS(QStringLiteral("%.2f h"), {1.5}); }, nullptr, "1.50 h"},
        {"%d min.", [] { return FillPercentS(QStringLiteral("%d min."), {7}); }, nullptr, "7 min."},
        // A place more than values.
        {"Zeile %d (%s): %s, %s",
         [] { return FillPercentS(QStringLiteral("Zeile %d (%s): %s, %s"), {3, QStringLiteral("a"), QStringLiteral("b")}); },
         [] { return DotFormat(QStringLiteral("Zeile %d (%s): %s, %s"), 3, QStringLiteral("a"), QStringLiteral("b")); },
         "Zeile 3 (a): b, %s"},
        // A '%' of the translator's own.
        {"%s: 100% Arbeit", [] { return FillPercentS(QStringLiteral("%s: 100% Arbeit"), {QStringLiteral("X")}); },
         [] { return DotFormat(QStringLiteral("%s: 100% Arbeit"), QStringLiteral("X")); }, "X: 100% Arbeit"},
        {"100%", [] { return FillPercentS(QStringLiteral("100%"), {5}); },
         [] { return DotFormat(QStringLiteral("100%"), 5); }, "100%"},
        // A place of another kind than the English one: the value as it is.
        {"%s Minuten", [] { return FillPercentS(QStringLiteral("%s Minuten"), {7}); },
         [] { return DotFormat(QStringLiteral("%s Minuten"), 7); }, "7 Minuten"},
        {"Kanal %d", [] { return FillPercentS(QStringLiteral("Kanal %d"), {QStringLiteral("2")}); },
         [] { return DotFormat(QStringLiteral("Kanal %d"), QStringLiteral("2")); }, "Kanal 2"},
        {"%d h", [] { return FillPercentS(QStringLiteral("%d h"), {2.5}); },
         [] { return DotFormat(QStringLiteral("%d h"), 2.5); }, "2.5 h"},
        // Not a place: a precision of three digits.
        {"%.123f", [] { return FillPercentS(QStringLiteral("%.123f"), {1.0}); }, nullptr, "%.123f"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.fill(), QString::fromUtf8(r.expected));
        if (r.dotFormat) EXPECT_THROW(r.dotFormat(), EConvertError);
    }
}

TEST(IniFileDot, FloatsWrittenUnderOneLocaleReadBackUnderAnother)
{
    TTempDir dir;
    const QString path = dir.File("floats.ini");
    const double values[] = {0.1, 1e-5, 100, -2.5e20, 0.333333333333333, 123456.789};
    {
        TScopedLocale de("de_DE.UTF-8");
        ASSERT_TRUE(de.Active());
        TIniFile_Dot ini(path);
        for (int i = 0; i < 6; ++i) ini.WriteFloat("Values", QString("v%1").arg(i), values[i]);
    }
    EXPECT_FALSE(ReadAll(path).contains(','));
    for (const char* loc : {"C", "de_DE.UTF-8"}) {
        TScopedLocale scoped(loc);
        TMemIniFile_Dot mem(path);
        TIniFile_Dot ini(path);
        for (int i = 0; i < 6; ++i) {
            EXPECT_DOUBLE_EQ(mem.ReadFloat("Values", QString("v%1").arg(i), -1), values[i]) << loc;
            EXPECT_DOUBLE_EQ(ini.ReadFloat("values", QString("V%1").arg(i), -1), values[i]) << loc;
        }
    }
}

TEST(IniFileDot, MissingFloatGivesDefaultAndBadFloatGivesZeroWithThreeTones)
{
    TTempDir dir;
    const QString path = dir.File("bad.ini");
    WriteAll(path, "[Cal]\nGood=1.5\nComma=1,5\nEmpty=\nWord=DefaultValue\nText=abc\n");
    auto* sound = platform::HeadlessSound();
    ASSERT_NE(sound, nullptr);

    const struct {
        const char* section;
        const char* key;
        double expected;
        bool tones;
    } cases[] = {
        {"Cal", "Good", 1.5, false},          {"Cal", "Missing", 42, false}, {"Nowhere", "Good", 42, false},
        {"Cal", "Word", 42, false},           {"Cal", "Comma", 0, true},     {"Cal", "Empty", 0, true},
        {"Cal", "Text", 0, true},
    };
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<TCustomIniFile_Dot> ini;
        if (kind == 0) ini = std::make_unique<TIniFile_Dot>(path);
        else ini = std::make_unique<TMemIniFile_Dot>(path);
        for (const auto& c : cases) {
            sound->Clear();
            EXPECT_EQ(ini->ReadFloat(c.section, c.key, 42), c.expected) << c.key;
            if (c.tones) {
                ASSERT_EQ(sound->Calls().size(), 3u) << c.key;
                EXPECT_EQ(sound->Calls()[0].FrequencyHz, 2300);
                EXPECT_EQ(sound->Calls()[1].FrequencyHz, 2000);
                EXPECT_EQ(sound->Calls()[2].FrequencyHz, 1800);
                for (const auto& t : sound->Calls()) EXPECT_EQ(t.DurationMs, 1000);
            } else {
                EXPECT_TRUE(sound->Calls().empty()) << c.key;
            }
        }
    }
    // A bad entry is only sounded: the file stays as it was.
    EXPECT_EQ(ReadAll(path), QByteArray("[Cal]\nGood=1.5\nComma=1,5\nEmpty=\nWord=DefaultValue\nText=abc\n"));
}

TEST(IniFileDot, ProfileSemantics)
{
    TTempDir dir;
    const QString path = dir.File("profile.ini");
    WriteAll(path,
             "; comment before any section\n"
             "[LAN]\n"
             "  Instrument List = a, b %20 \"q\" \n"
             "Port=55594\n"
             "port=1\n"
             "; Hidden=1\n"
             "Hex=0x1F\n"
             "Flag=1\n"
             "\n"
             "[ Window ]\n"
             "Left=10\n"
             "[lan]\n"
             "Extra=2\n");
    TIniFile_Dot ini(path);
    // Names compare without case and surrounding blanks; values come back raw.
    EXPECT_EQ(ini.ReadString(" lan ", "instrument list", "?"), "a, b %20 \"q\"");
    EXPECT_EQ(ini.ReadInteger("LAN", "PORT", 0), 55594);  // the first key wins
    EXPECT_EQ(ini.ReadInteger("LAN", "Extra", -1), -1);   // the first section wins
    EXPECT_EQ(ini.ReadInteger("LAN", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("LAN", "Instrument List", 7), 7);
    EXPECT_TRUE(ini.ReadBool("LAN", "Flag", false));
    EXPECT_FALSE(ini.ValueExists("LAN", "Hidden"));       // commented out
    EXPECT_EQ(ini.ReadInteger("window", "left", 0), 10);
    EXPECT_EQ(ini.ReadSections(), (QStringList{"LAN", "Window"}));
    EXPECT_EQ(ini.ReadSection("LAN"), (QStringList{"Instrument List", "Port", "Hex", "Flag"}));
    EXPECT_EQ(ini.ReadSectionValues("window"), QStringList{"Left=10"});
    EXPECT_TRUE(ini.SectionExists("WINDOW"));
    EXPECT_FALSE(ini.SectionExists("Nothing"));
    EXPECT_TRUE(ini.ReadSection("Nothing").isEmpty());

    // Writes change only their entry and keep comments and layout.
    ini.WriteString("Lan", "PORT", "60000");
    ini.WriteString("Window", "Top", "20");
    ini.WriteString("New Section", "Key With Blank", "x=1, y=2");
    ini.DeleteKey("LAN", "Flag");
    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.startsWith("; comment before any section\n[LAN]\n  Instrument List = a, b %20 \"q\" \nPort=60000\n"));
    EXPECT_TRUE(text.contains("; Hidden=1\n"));
    EXPECT_TRUE(text.contains("[ Window ]\nLeft=10\nTop=20\n[lan]"));
    EXPECT_TRUE(text.endsWith("\n[New Section]\nKey With Blank=x=1, y=2\n"));
    EXPECT_FALSE(ini.ValueExists("LAN", "Flag"));
    EXPECT_EQ(ini.ReadString("new section", "key with blank", ""), "x=1, y=2");

    ini.EraseSection("lan");  // both sections of that name
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Window", "New Section"}));
    EXPECT_EQ(ini.ReadInteger("LAN", "Extra", -1), -1);

    // A line break in a value cannot inject entries.
    ini.WriteString("Window", "Caption", "a\n[Evil]\nx=1");
    EXPECT_FALSE(ini.SectionExists("Evil"));
}

TEST(IniFileDot, DirectFileActsAtOnceAndMemoryFileOnUpdate)
{
    TTempDir dir;
    const QString path = dir.File("cfg.ini");
    TIniFile_Dot a(path);
    TIniFile_Dot b(path);
    a.WriteInteger("S", "K", 5);  // creates the file
    EXPECT_EQ(b.ReadInteger("S", "K", 0), 5);
    b.WriteFloat("S", "F", 2.5);
    EXPECT_DOUBLE_EQ(a.ReadFloat("S", "F", 0), 2.5);

    TMemIniFile_Dot mem(path);
    EXPECT_EQ(mem.ReadInteger("S", "K", 0), 5);
    mem.WriteInteger("S", "K", 6);
    EXPECT_EQ(a.ReadInteger("S", "K", 0), 5);  // not yet written
    a.WriteInteger("S", "Other", 1);           // not seen by the memory copy
    EXPECT_FALSE(mem.ValueExists("S", "Other"));
    mem.UpdateFile();
    EXPECT_EQ(a.ReadInteger("S", "K", 0), 6);
    // Only the target file is left: the temporary file was renamed over it.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cfg.ini"});
}

TEST(IniFileDot, DirectFileIsReadOnceUntilTheFileChanges)
{
    TTempDir dir;
    const QString path = dir.File("big.ini");
    QByteArray text = "[Polygon 1]\r\nNumber of Vertex=3000\r\n";
    for (int i = 1; i <= 3000; ++i) text += "Vertex " + QByteArray::number(i) + "=" + QByteArray::number(i * 2) + ", 7\r\n";
    WriteAll(path, text);

    TIniFile_Dot ini(path);
    for (int i = 1; i <= 3000; ++i)
        ASSERT_EQ(ini.ReadString("polygon 1", QString("VERTEX %1").arg(i), ""), QString("%1, 7").arg(i * 2));
    EXPECT_EQ(ini.DiskReads(), 1);
    EXPECT_EQ(ini.ReadSection("Polygon 1").size(), 3001);
    EXPECT_EQ(ini.DiskReads(), 1);

    // A change by another object or another program is still seen at once.
    TIniFile_Dot other(path);
    other.WriteString("Polygon 1", "Vertex 7", "1, 1");
    EXPECT_EQ(ini.ReadString("Polygon 1", "Vertex 7", ""), "1, 1");
    WriteAll(path, "[Polygon 1]\nVertex 7=2, 2\n");
    EXPECT_EQ(ini.ReadString("Polygon 1", "Vertex 7", ""), "2, 2");
    EXPECT_EQ(ini.ReadString("Polygon 1", "Vertex 8", "gone"), "gone");
    QFile::remove(path);
    EXPECT_EQ(ini.ReadString("Polygon 1", "Vertex 7", "none"), "none");
    // Its own writes need no reading back.
    const int reads = ini.DiskReads();
    for (int i = 0; i < 50; ++i) ini.WriteInteger("S", QString("K%1").arg(i), i);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ini.ReadInteger("s", QString("k%1").arg(i), -1), i);
    EXPECT_EQ(ini.DiskReads(), reads);
}

TEST(IniFileDot, WriteFailureRaisesAndLeavesNoFile)
{
    TTempDir dir;
    const QString path = dir.File("missing-folder/cfg.ini");
    TIniFile_Dot ini(path);
    EXPECT_THROW(ini.WriteString("S", "K", "v"), EIniFileException);
    TMemIniFile_Dot mem(path);
    mem.WriteString("S", "K", "v");
    EXPECT_THROW(mem.UpdateFile(), EIniFileException);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ini.ReadString("S", "K", "default"), "default");  // an unreadable file reads as empty
}

TEST(IniFileDot, EncodingsOfReadFilesAndUtf16Writing)
{
    TTempDir dir;
    const QString cyr = QString::fromUtf8("Delta \u0394, \u0444\u0440\u043e\u043d\u0442 _/\u02c9, \u221e");

    // UTF-16 with byte-order mark, as language files are written.
    const QString p16 = dir.File("Language-Qesh.Eng");
    {
        TMemIniFile_Dot lang(p16, TIniEncoding::Utf16LE);
        lang.WriteString("Common", "Common:CheckFont", cyr);
        lang.UpdateFile();
    }
    const QByteArray raw = ReadAll(p16);
    EXPECT_TRUE(raw.startsWith("\xFF\xFE[\0C\0"));
    {
        TMemIniFile_Dot again(p16);  // detects UTF-16 and keeps it
        EXPECT_EQ(again.ReadString("COMMON", "common:checkfont", ""), cyr);
        EXPECT_EQ(again.Encoding(), TIniEncoding::Utf16LE);
    }

    // UTF-8 files keep non-Latin text; a file in the Windows code page still reads.
    const QString p8 = dir.File("utf8.ini");
    WriteAll(p8, QByteArray("\xEF\xBB\xBF[A]\nName=") + cyr.toUtf8() + "\n");
    EXPECT_EQ(TIniFile_Dot(p8).ReadString("A", "Name", ""), cyr);
    const QString p1252 = dir.File("ansi.ini");
    WriteAll(p1252, "[A]\nName=Caf\xE9 \x80\n");
    EXPECT_EQ(TIniFile_Dot(p1252).ReadString("A", "Name", ""), QString::fromUtf8("Caf\u00e9 \u20ac"));
}
