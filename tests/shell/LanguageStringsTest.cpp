#include "ShellFixture.h"

#include <QSet>

namespace {
const QString kHeadingPrefix = QStringLiteral(" К О М М Е Н Т А Р И Й - ");

QString ModelName() { return QStringLiteral("Dravel Q9"); }
} // namespace

using LanguageStringsTest = ShellFixture;

TEST_F(LanguageStringsTest, EnglishTableHasEveryEntryOnceWithHeadingsEmpty)
{
    // 666 entries: 629 texts of the table as first built, the eye's
    // "EyeCrossingsCut" and "EyeDarkLevelNotAboveZero", the jitter
    // analysis' "EdgeSpreadNoJitter", "BitPositionsFewBits",
    // "PatternBitsUndecided" and "PatternDelayOutOfRange", the segment
    // finder's refusal of a remote start, the automatic saves'
    // "AutoSaveDiskShort_s_s", the three texts of a setup that failed on a
    // line, the five of remote calls that wait, the seven of calls cut
    // short, refused during a procedure, and of the bus going and coming,
    // the setup saves' "SetupTooLarge_s" and "PowerOffSetupNotSaved_s_s",
    // the three words of what a procedure does with the settings, the
    // seven that say which texts of a language file stay English and why,
    // the remote answer that would reach its client too late, and the
    // start's "StartFailed_s".
    const TLanguageStrings& table = LanguageStrings();
    ASSERT_EQ(table.Count(), 666);
    ASSERT_EQ(EnglishLanguageStringCount(), 666);
    QSet<QString> keys;
    int headings = 0;
    for (int i = 0; i < table.Count(); ++i) {
        keys.insert(table.KeyAt(i));
        if (table.KeyAt(i).startsWith(kHeadingPrefix)) {
            ++headings;
            EXPECT_TRUE(table.TextAt(i).isEmpty()) << table.KeyAt(i).toStdString();
        }
    }
    EXPECT_EQ(headings, 39);
    EXPECT_EQ(keys.size(), 666);
    // Unsorted until the language is chosen: the fixed order holds.
    EXPECT_EQ(table.KeyAt(0), kHeadingPrefix + QStringLiteral("Общие"));
    EXPECT_EQ(table.KeyAt(1), QStringLiteral("div"));
    EXPECT_EQ(table.KeyAt(table.Count() - 1), QStringLiteral("ErrorCreatingShortcut"));
}

TEST_F(LanguageStringsTest, TextsThatOtherWindowsRelyOn)
{
    const struct {
        const char* key;
        const char* text;
    } rows[] = {
        {"Chn", "Ch%d"},
        {"Channel_n", "Channel %d"},
        {"ChannelCont", "Channel %d (cont.)"},
        {"Undefined", "Undefined"},
        {"Trig_d", "Trig'd"},
        {"MeanNStdDev", "Mean ± %d StdDev"},
        {"ErrMask6S", "Mask file %s is DAMAGED!"},
        {"WriteFileError", "Write Error to file \""},
        {"QueSaveAdjusting", "Adjustings lost! You forgot to save them.\r\nExit aniway?"},
        {"TempChangeCal", "Temperature changed by %.1f°C."},
        {"CommunicationErr", "C O M M U N I C A T I O N   E R R O R !"},
        {"Copy____ToClipboard", "Copy %s's Screenshot to the Clipboard (Ctrl+C)"},
        {"ActiveCOMclient", "There are active COM client(s) using this server"},
        {"DatabaseDamaged", "Database File is  Absent or Damaged"},
        {"IPsuccessfullyStored", "New TCP/IP properties successfully stored into the Dravel 1k/2k!"},
        {"OnException", "It has appeared an Exception\r\n\"%s\".\r\r\nContinuation of the work\r\nmay bring to the data "
                        "distortion.\r\r\nDo you want to continue?"},
        {"Stopped_", "Stopped "},
        {"File___NotSaved", "ERROR Saving File %s"},
        {" Finished", "Finished"},
        {"frmt_L_i_Min ISI", "L%d Min ISI"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GetS(QString::fromUtf8(row.key)), QString::fromUtf8(row.text)) << row.key;
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(LanguageStringsTest, GetSReplacesOnlyTheFirstFamilyAndModelName)
{
    TLanguageStrings table;
    table.AddLangStr(QStringLiteral("Two"), QStringLiteral("Our_Scope and Our_Scope, @Unit@ and @Unit@"));
    SetCurrentModelNameProc(&ModelName);
    EXPECT_EQ(table.GetS(QStringLiteral("Two")), QStringLiteral("Dravel 1k/2k and Our_Scope, Dravel Q9 and @Unit@"));
    EXPECT_EQ(table.GetS(QStringLiteral("Two"), true), QStringLiteral("Dravel 1k/2k and Our_Scope, @Unit@ and @Unit@"));
    EXPECT_EQ(GetS(QStringLiteral("TBCalibrPerform")), QStringLiteral("The Dravel Q9 is ready to perform Timebase Calibration!"));
}

TEST_F(LanguageStringsTest, MissingKeyShowsTheNameAndGivesQuestionMarks)
{
    EXPECT_EQ(GetS(QStringLiteral("channel")), QString(32, QLatin1Char('?')));  // keys are case-sensitive
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], QStringLiteral("           ERROR!!!\r\n Language String \"rschannel\" is absent!"));
}

TEST_F(LanguageStringsTest, SortedTableRefusesDuplicatesAndStillFindsEveryKey)
{
    TLanguageStrings table;
    table.AddLangStr(QStringLiteral("b"), QStringLiteral("1"));
    table.AddLangStr(QStringLiteral("a"), QStringLiteral("2"));
    table.AddLangStr(QStringLiteral("B"), QStringLiteral("3"));
    EXPECT_EQ(table.KeyAt(0), QStringLiteral("b"));  // insertion order before sorting
    table.SortStrings();
    table.AddLangStr(QStringLiteral("a"), QStringLiteral("dup"));
    table.AddLangStr(QStringLiteral("c"), QStringLiteral("4"));
    EXPECT_EQ(table.Count(), 4);
    EXPECT_EQ(table.GetS(QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_EQ(table.GetS(QStringLiteral("B")), QStringLiteral("3"));
    EXPECT_EQ(table.GetS(QStringLiteral("c")), QStringLiteral("4"));
    table.ChangeLangStr(QStringLiteral("zz"), QStringLiteral("x"));
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("TLanguageStrings.AddLangStr - Name \"a\" Duplicated"),
                                       QStringLiteral("TLanguageStrings.ChangeLangStr - Name \"zz\" Not Found")}));

    // The whole English table sorts without losing an entry.
    LanguageStrings().SortStrings();
    EXPECT_EQ(LanguageStrings().Count(), 666);
    EXPECT_EQ(GetS(QStringLiteral("ErrorCreatingShortcut")), QStringLiteral("Error creating shortcut"));
}

TEST_F(LanguageStringsTest, KeptTextFollowsEveryChangeOfTheTexts)
{
    const QString english = GetS(QStringLiteral("div"));
    TKeptText div("div");
    EXPECT_EQ(div.Get(), english);
    LanguageStrings().ChangeLangStr(QStringLiteral("div"), QStringLiteral("Teil"));
    EXPECT_EQ(div.Get(), QStringLiteral("Teil"));
    // A table made anew (a language chosen again) holds the English text.
    FinalizeLanguageStrings();
    EXPECT_EQ(div.Get(), english);
    LanguageStrings().SortStrings();
    EXPECT_EQ(div.Get(), english);

    // A text that names the model follows the model without a change of the table.
    TKeptText ready("TBCalibrPerform");
    SetCurrentModelNameProc(&ModelName);
    EXPECT_EQ(ready.Get(), QStringLiteral("The Dravel Q9 is ready to perform Timebase Calibration!"));
    SetCurrentModelNameProc([] { return QStringLiteral("Dravel Q2"); });
    EXPECT_EQ(ready.Get(), QStringLiteral("The Dravel Q2 is ready to perform Timebase Calibration!"));
}
