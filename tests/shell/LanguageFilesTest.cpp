/*
 * Checks how language files are written, decoded and chosen at the start of the program. The first
 * tests drive TLangIniFile alone; the later ones lay files at the paths LanguageFileName gives,
 * call ChooseStartupLanguage and then look at the text table through GetS, the stored choice and
 * the error log. That call reads the folder and the stored choice and may ask the user a question,
 * so files, choice and queued dialog answers must be in place before it.
 */
#include "ShellFixture.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include "framework/DataFolders.h"

namespace {
// The function returns void because ASSERT_TRUE needs that. A failed open ends only this helper:
// the failure is recorded, but the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    // QFile creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Utf16WithBom(const QString& text)
{
    QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return enc.encode(text);
}

// A language file whose "Resource Strings" hold the given entries.
void WriteLanguage(const QString& ext, const QString& name, const QStringList& resourceLines)
{
    // Keys repeat their section, as in "Common:Language". The lines given must therefore be
    // complete, "Resource Strings:rsNone='Keine '" for instance, and already encoded, since they
    // go into the file as they are.
    QString text = QStringLiteral("[Common]\r\nCommon:Language=") + name + QStringLiteral("\r\n[Resource Strings]\r\n");
    for (const QString& line : resourceLines) text += line + QStringLiteral("\r\n");
    WriteFile(LanguageFileName(ext), Utf16WithBom(text));
}
} // namespace

using LanguageFilesTest = ShellFixture;

TEST_F(LanguageFilesTest, ValuesSurviveTheRoundTrip)
{
    // Each text endangers the encoding in its own way: quotes, blanks at either end that trimming
    // would lose, a literal "#13" that must not turn into a carriage return, a real line break,
    // letters outside Latin-1, and nothing at all.
    const QString texts[] = {
        QStringLiteral("A'B"),        QStringLiteral("ends in a blank "), QStringLiteral(" leading"),
        QStringLiteral("#13"),        QStringLiteral("two\r\nlines"),     QStringLiteral("Delta Δ, фронт _/ˉ"),
        QStringLiteral("plain text"), QString(),                          QStringLiteral("''"),
    };
    TLangIniFile file(FDir.File(QStringLiteral("round.lng")), true);
    int i = 0;
    for (const QString& t : texts) file.LangWriteString(QStringLiteral("S"), QStringLiteral("k%1").arg(i++), t);
    ASSERT_TRUE(file.UpdateFile());
    TLangIniFile back(file.FileName(), false);
    // Counting starts again so that each text meets the key it was written under, k0 to k8. The
    // lookup spells section and key in the other case on purpose: "s" and "K0" must find "S" and
    // "k0".
    i = 0;
    for (const QString& t : texts)
        EXPECT_EQ(back.LangReadString(QStringLiteral("s"), QStringLiteral("K%1").arg(i++)), t) << t.toStdString();
    // Inside quotes a quote is doubled, and a control character stands outside them as # and its
    // decimal code, so the carriage return becomes #13.
    EXPECT_EQ(TLangIniFile::EncodeValue(QStringLiteral("A'B\r")), QStringLiteral("'A''B'#13"));
    // A leading blank alone is enough to make the value quoted.
    EXPECT_EQ(TLangIniFile::EncodeValue(QStringLiteral(" x")), QStringLiteral("' x'"));
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(LanguageFilesTest, WrittenFileIsUtf16WithByteOrderMarkAndKeysCarryTheSection)
{
    TLangIniFile file(FDir.File(QStringLiteral("bom.lng")), true);
    file.LangWriteString(QStringLiteral("Common"), QStringLiteral("Language"), QStringLiteral("English"));
    ASSERT_TRUE(file.UpdateFile());
    QFile f(file.FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Guards the reads below, which skip the two bytes of the mark and would otherwise run on a
    // length below zero.
    ASSERT_GE(bytes.size(), 4);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    // The count is in 16-bit units, hence the halving. The bytes are taken in the machine's own
    // order, so this works on a little-endian machine.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("[Common]\r\nCommon:Language=English\r\n")));
}

// Marks between slashes in front of a value are dropped, and #65#66'c' joins to "ABc". A malformed
// value still gives what was decoded before the fault: 'a'b yields "a" with ok false.
TEST_F(LanguageFilesTest, DecodingStripsMarksAndReportsMalformedValues)
{
    const struct {
        const char* raw;
        const char* text;
        bool ok;
    } rows[] = {
        {"/Eng/Channel", "Channel", true},
        {"/Eng//In Future//Not used/'x'#10", "x\n", true},
        {"#65#66'c'", "ABc", true},
        {"'open", "open", false},
        {"'a'#", "a", false},
        {"'a'b", "a", false},
        {"#x", "", false},
        {"'a'#99999999", "a", false},  // no such character
    };
    for (const auto& row : rows) {
        // Set anew for each row, so a malformed row passes only if DecodeValue itself clears it.
        bool ok = true;
        EXPECT_EQ(TLangIniFile::DecodeValue(QString::fromUtf8(row.raw), ok), QString::fromUtf8(row.text)) << row.raw;
        EXPECT_EQ(ok, row.ok) << row.raw;
    }
    // Reading a malformed entry names it and keeps what was decoded.
    const QString path = FDir.File(QStringLiteral("bad.lng"));
    // This file has no byte order mark and bare line feeds, and it must be readable all the same.
    WriteFile(path, QByteArray("[Sec]\nSec:Key='half\n"));
    TLangIniFile file(path, false);
    EXPECT_EQ(file.LangReadString(QStringLiteral("Sec"), QStringLiteral("Key")), QStringLiteral("half"));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Error in string Sec:Key='half")});
}

// With no language files at all, the missing English file does not count as missing: the flag
// stays false, and WriteEnglishLanguageFile leaves the folder without one.
TEST_F(LanguageFilesTest, WithoutLanguageFilesEnglishIsUsedAndNothingIsStored)
{
    ChooseStartupLanguage();
    EXPECT_EQ(MultiLanguages(), nullptr);
    EXPECT_FALSE(NoEnglishLanguageFile);
    EXPECT_EQ(GetS(QStringLiteral("Trig_d")), QStringLiteral("Trig'd"));
    EXPECT_TRUE(ReadLanguageFromRegistry().isEmpty());
    WriteEnglishLanguageFile();
    EXPECT_FALSE(QFile::exists(LanguageFileName(QStringLiteral("Eng"))));
}

TEST_F(LanguageFilesTest, StoredChoiceIsTakenAndMissingTextsAreLogged)
{
    WriteLanguage(QStringLiteral("Eng"), QStringLiteral("English"), {});
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"),
                  {QStringLiteral("Resource Strings:rsTrig_d=Getriggert"), QStringLiteral("Resource Strings:rsNone='Keine '"),
                   QStringLiteral("Resource Strings:rsGraticule=Undefined"),
                   QStringLiteral("Resource Strings:rsScreen=/Eng/Undefined"),
                   QStringLiteral("Resource Strings:rsUndefined=Undefined")});
    WriteLanguage(QStringLiteral("~Fr"), QStringLiteral("Français"), {});
    WriteLanguageToRegistry(QStringLiteral("de"));  // stored in any case
    platform::HeadlessDialogs()->QueueAnswer(platform::mrYes);  // create the error file

    ChooseStartupLanguage();
    TMultiLanguages* languages = MultiLanguages();
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->Quantity(), 2);  // "~Fr" is ignored
    // Extensions come back in upper case and in alphabetical order: De is 0 and Eng is 1, although
    // Eng was written first.
    EXPECT_EQ(languages->GetLanguageExt(0), QStringLiteral("DE"));
    EXPECT_EQ(languages->GetLanguageName(0), QStringLiteral("Deutsch"));
    EXPECT_EQ(languages->NumberOfEnglish(), 1);
    EXPECT_EQ(languages->CurrentLanguage(), 0);
    EXPECT_TRUE(LanguageStrings().IsSorted());
    EXPECT_EQ(GetS(QStringLiteral("Trig_d")), QStringLiteral("Getriggert"));
    EXPECT_EQ(GetS(QStringLiteral("None")), QStringLiteral("Keine "));
    EXPECT_EQ(GetS(QStringLiteral("Channel_n")), QStringLiteral("Channel %d"));  // absent: English stays
    // The placeholder "Undefined" counts as absent.
    EXPECT_EQ(GetS(QStringLiteral("Graticule")), QStringLiteral("Graticule"));
    // The mark "/Eng/" is stripped first, and what remains is the placeholder again.
    EXPECT_EQ(GetS(QStringLiteral("Screen")), QStringLiteral("Screen"));

    // One question for the whole language; every absent entry is a line.
    int questions = 0;
    // Other dialogs may have been shown as well, so only those with this opening are counted.
    for (const auto& d : platform::HeadlessDialogs()->Shown())
        if (d.Text.startsWith(QStringLiteral("Error in Language file"))) ++questions;
    EXPECT_EQ(questions, 1);
    QFile log(LanguageErrorFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(lines.contains(QStringLiteral("SECTION = Resource Strings;   IDENT = rsChannel_n  - is Absent\r\n")));
    EXPECT_FALSE(lines.contains(QStringLiteral("rsTrig_d")));
    EXPECT_TRUE(lines.contains(QStringLiteral("SECTION = Resource Strings;   IDENT = rsGraticule  - is Absent\r\n")));
    EXPECT_TRUE(lines.contains(QStringLiteral("SECTION = Resource Strings;   IDENT = rsScreen  - is Absent\r\n")));
    // The entry "Undefined" has that text in English too: it is present.
    EXPECT_FALSE(lines.contains(QStringLiteral("rsUndefined ")));
}

TEST_F(LanguageFilesTest, UnknownStoredChoiceFallsBackToEnglishAndIsWrittenBack)
{
    WriteLanguage(QStringLiteral("Eng"), QStringLiteral("English"), {QStringLiteral("Resource Strings:rsTrig_d=Trig'd")});
    WriteLanguageToRegistry(QStringLiteral("XX"));
    ChooseStartupLanguage();
    ASSERT_NE(MultiLanguages(), nullptr);
    // The stored "XX" matches no file, so the fallback replaces it, and the next start finds a
    // valid choice.
    EXPECT_EQ(ReadLanguageFromRegistry(), QStringLiteral("ENG"));
}

TEST_F(LanguageFilesTest, WithoutAnEnglishFileTheEnglishFileIsWrittenAndUsedNextTime)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {QStringLiteral("Resource Strings:rsTrig_d=Getriggert")});
    ChooseStartupLanguage();
    EXPECT_TRUE(NoEnglishLanguageFile);
    // No language has been applied yet, so the table keeps the order it was built in.
    EXPECT_FALSE(LanguageStrings().IsSorted());
    EXPECT_EQ(GetS(QStringLiteral("Trig_d")), QStringLiteral("Trig'd"));

    WriteEnglishLanguageFile();
    EXPECT_TRUE(Messages().contains(QStringLiteral("English Language File must be Created.")));
    TLangIniFile english(LanguageFileName(QStringLiteral("Eng")), true);
    EXPECT_EQ(english.LangReadString(QStringLiteral("Common"), QStringLiteral("Language")), QStringLiteral("English"));
    EXPECT_EQ(english.LangReadString(QStringLiteral("Common"), QStringLiteral("CheckFont")),
              QStringLiteral("Delta Δ, фронт _/ˉ, бесконечность ∞"));
    // Texts are stored raw: the model name is left for the reader to insert.
    EXPECT_EQ(english.LangReadString(QStringLiteral("Resource Strings"), QStringLiteral("rsTBCalibrPerform")),
              QStringLiteral("The @Unit@ is ready to perform Timebase Calibration!"));
    // The table's key is " Finished" with a leading blank, and identifiers are "rs" plus the key,
    // so the blank ends up inside the identifier.
    EXPECT_EQ(english.LangReadString(QStringLiteral("Resource Strings"), QStringLiteral("rs Finished")),
              QStringLiteral("Finished"));

    // Drops the language list and the text table as a restart would, so the next choice works from
    // the files alone.
    FinalizeLanguages();
    FinalizeLanguageStrings();
    ChooseStartupLanguage();
    EXPECT_FALSE(NoEnglishLanguageFile);
    ASSERT_NE(MultiLanguages(), nullptr);
    EXPECT_EQ(MultiLanguages()->GetLanguageExt(MultiLanguages()->CurrentLanguage()), QStringLiteral("ENG"));
    // The blank at the end shows that the written file kept it.
    EXPECT_EQ(GetS(QStringLiteral("Stopped_")), QStringLiteral("Stopped "));
}

TEST_F(LanguageFilesTest, ChangeOfLanguageRefillsTheTable)
{
    WriteLanguage(QStringLiteral("Eng"), QStringLiteral("English"), {});
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {QStringLiteral("Resource Strings:rsTrig_d=Getriggert")});
    // No error file, neither for English nor for the new language.
    platform::HeadlessDialogs()->QueueAnswer(platform::mrNo);
    // One answer is needed for each language loaded: English at the start, German at the change.
    platform::HeadlessDialogs()->QueueAnswer(platform::mrNo);
    ChooseStartupLanguage();
    ASSERT_EQ(MultiLanguages()->CurrentLanguage(), 1);
    // The argument is an index into the list, where De is 0, not an extension.
    MultiLanguages()->MakeChangeOfLanguage(0);
    EXPECT_EQ(GetS(QStringLiteral("Trig_d")), QStringLiteral("Getriggert"));
    EXPECT_EQ(ReadLanguageFromRegistry(), QStringLiteral("DE"));
    EXPECT_FALSE(QFile::exists(LanguageErrorFileName()));  // the user said no
}

TEST_F(LanguageFilesTest, AtMostTwentySixLanguagesAreTaken)
{
    // The number is padded to two digits, L00 to L29, so that alphabetical order equals numeric
    // order. Unpadded, L10 would come before L2, and the entry at index 25 would not be L25.
    for (int i = 0; i < 30; ++i)
        WriteLanguage(QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Lang %1").arg(i), {});
    ChooseStartupLanguage();
    ASSERT_NE(MultiLanguages(), nullptr);
    EXPECT_EQ(MultiLanguages()->Quantity(), TMultiLanguages::MaxLanguages);
    EXPECT_EQ(MultiLanguages()->GetLanguageExt(25), QStringLiteral("L25"));
    // 26 is the first index past the end, and it gives an empty extension.
    EXPECT_TRUE(MultiLanguages()->GetLanguageExt(26).isEmpty());
    EXPECT_TRUE(NoEnglishLanguageFile);
}
