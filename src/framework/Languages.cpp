/*
 * Reads language files into memory, keeps one of them current, puts its texts into windows and
 * messages, and can write an English file from the built-in texts. At start-up
 * ChooseStartupLanguage scans the folder, matches the stored code, opens that file and has the
 * message table filled; MakeChangeOfLanguage repeats the later steps at run time and then
 * refreshes what is on screen. The order matters: the file is opened first, the message table is
 * filled from it, and names built from messages come after. The language list, main window, dialog
 * factories and error log live in function-local statics, beside three global flags.
 */
#include "framework/Languages.h"

#include "common/IniFileDot.h"
#include "framework/CommandTree.h"
#include "framework/DataFolders.h"
#include "framework/EnglishStrings.h"
#include "framework/FileRefusal.h"
#include "framework/LanguageControls.h"
#include "framework/LanguageStrings.h"
#include "framework/SideMenuPage.h"
#include "platform/FileAccess.h"
#include "platform/Services.h"
#include "platform/UserPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QWidget>
#include <algorithm>

bool NoEnglishLanguageFile = false;
bool LanguageErrorOffered = false;
// No handle stays open behind this flag: each write replaces the whole file, and the flag only
// lets those writes happen.
bool LanguageErrorFileOpen = false;

namespace {

std::unique_ptr<TMultiLanguages>& LanguagesHolder()
{
    // A null holder means that no language files were found, or that a scan is still running.
    static std::unique_ptr<TMultiLanguages> languages;
    return languages;
}

// Actual file of each language: codes are compared upper-cased, but on this
// system the file name keeps its own case.
QString& LanguageFileOf(int index)
{
    // Runs parallel to FLanguageExt and is not range-checked, so callers must keep the index
    // within 0 to MaxLanguages - 1. Slots past the current quantity may still hold paths of an
    // earlier scan.
    static QString files[TMultiLanguages::MaxLanguages];
    return files[index];
}

std::vector<TFormFactory>& DialogFactories()
{
    // Created at first use, so a factory can be registered even while other static objects are
    // still being initialised.
    static std::vector<TFormFactory> factories;
    return factories;
}

QWidget*& LanguageMainWindow()
{
    static QWidget* window = nullptr;
    return window;
}

void ShowMessage(const QString& text, platform::TMsgDlgType type = platform::TMsgDlgType::mtError)
{
    platform::Dialogs().MessageDlg(text, type, platform::mbOK);
}

QString Quote() { return QStringLiteral("\""); }

} // namespace

// ---- TLangIniFile ------------------------------------------------------------------------

TLangIniFile::TLangIniFile(const QString& fileName, bool caseSensitiveKeys)
    : FFileName(fileName), FCaseSensitive(caseSensitiveKeys)
{
    // The object is a snapshot taken here; later changes on disk are not seen. A failed read
    // leaves it empty but usable, with the cause in FReadError.
    Load();
}

QString TLangIniFile::LangKey(const QString& sect, const QString& ident)
{
    // The section is repeated in the key: section "Common" and ident "Language" give the line
    // "Common:Language=..." under [Common].
    return sect + QLatin1Char(':') + ident;
}

// Index and FSectionIndex must be filled and searched through this one function, or folded names
// would not be found again. Exact is the exception and takes the spelling as it stands.
QString TLangIniFile::NameKey(const QString& name) const { return FCaseSensitive ? name : name.toCaseFolded(); }

const TLangIniFile::TSection* TLangIniFile::FindSection(const QString& name) const
{
    const auto it = FSectionIndex.constFind(NameKey(name));
    // The pointer goes into the FSections vector, so a later AddSection can make it invalid.
    return it == FSectionIndex.constEnd() ? nullptr : &FSections[*it];
}

TLangIniFile::TSection* TLangIniFile::FindSection(const QString& name)
{
    const auto it = FSectionIndex.constFind(NameKey(name));
    return it == FSectionIndex.constEnd() ? nullptr : &FSections[*it];
}

TLangIniFile::TSection& TLangIniFile::AddSection(const QString& name)
{
    // The index is taken before push_back, when the size still equals the new section's position.
    // Callers first check that the name is absent; otherwise this insert would redirect the name
    // and hide the older section.
    FSectionIndex.insert(NameKey(name), FSections.size());
    FSections.push_back(TSection{name, {}, {}});
    return FSections.back();
}

const std::size_t* TLangIniFile::FindEntryIndex(const TSection& s, const QString& key) const
{
    // With "rsPERIOD" at 0 and "rsPeriod" at 1, asking for "rsPeriod" gives 1 here, while
    // "RSPERIOD" misses and gets 0 from the folded index. Case-sensitive files leave Exact empty,
    // as Index then holds true spellings already.
    if (!FCaseSensitive)
        if (const auto it = s.Exact.constFind(key); it != s.Exact.constEnd()) return &*it;
    const auto it = s.Index.constFind(NameKey(key));
    return it == s.Index.constEnd() ? nullptr : &*it;
}

const QString* TLangIniFile::FindEntry(const TSection& s, const QString& key) const
{
    const std::size_t* i = FindEntryIndex(s, key);
    // Points into Entries, so it holds only until the next entry is added to that section.
    return i ? &s.Entries[*i].second : nullptr;
}

void TLangIniFile::Load()
{
    QByteArray bytes;
    FReadError = platform::ReadRegularFile(FFileName, kMaxLanguageFileBytes, bytes);
    // With no sections loaded, every later read falls back to its default.
    if (FReadError != platform::TReadError::None) return;
    QString text;
    // Detection goes by the byte-order mark, so a file without one takes the UTF-8 branch.
    if (auto enc = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*enc);
        text = decoder.decode(bytes);
    } else {
        text = QString::fromUtf8(bytes);
    }
    // A mark left in front would keep the first line from starting with '[', and the entries of
    // that first section would be skipped.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    // Stays null until the first header, so entries above it belong nowhere and are skipped.
    TSection* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A real language file holds a few hundred sections and some thousand
    // texts; a read stops at bounds far above that, so that a hostile file
    // cannot cost the start gigabytes and seconds.
    qsizetype keys = 0;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // A header that comes again continues the earlier section, so its entries are merged
            // and section names stay unique.
            current = FindSection(name);
            if (!current) {
                // Ends the whole read, not just this section; what was read before it is kept.
                if (qsizetype(FSections.size()) >= kMaxLanguageSections) break;
                current = &AddSection(name);
            }
            continue;
        }
        if (!current) continue;
        // Only the first '=' separates: "a=b=c" gives key "a" and value "b=c".
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        // Blanks at both ends are lost here, which is why EncodeValue quotes a text that begins or
        // ends with one.
        const QString value = line.mid(eq + 1).trimmed();
        // The first of equal keys wins, as with profile files; a key that
        // differs from an earlier one only in case is a text of its own.
        const QString k = NameKey(key);
        // In a caseless file "rsPERIOD" followed by "rsPeriod" gives folded true with no exact
        // match, so the second becomes an entry of its own, known to Exact only. A second
        // "rsPERIOD" is dropped.
        const bool folded = current->Index.contains(k);
        if (folded && (FCaseSensitive || current->Exact.contains(key))) continue;
        // The count runs over all sections and leaves out dropped duplicates; the read stops at
        // the 100001st key that would be stored.
        if (++keys > kMaxLanguageKeys) break;
        if (!folded) current->Index.insert(k, current->Entries.size());
        if (!FCaseSensitive) current->Exact.insert(key, current->Entries.size());
        current->Entries.emplace_back(key, value);
    }
}

QString TLangIniFile::ReadString(const QString& sect, const QString& key, const QString& def) const
{
    const TSection* s = FindSection(sect);
    if (!s) return def;
    const QString* value = FindEntry(*s, key);
    return value ? *value : def;
}

bool TLangIniFile::ValueExists(const QString& sect, const QString& key) const
{
    const TSection* s = FindSection(sect);
    return s && FindEntry(*s, key);
}

void TLangIniFile::WriteString(const QString& sect, const QString& key, const QString& value)
{
    TSection* s = FindSection(sect);
    if (!s) s = &AddSection(sect);
    // In a caseless file a new spelling of a present key lands on the existing entry: the value
    // changes, the stored key keeps its spelling.
    if (const std::size_t* i = FindEntryIndex(*s, key)) {
        s->Entries[*i].second = value;
        return;
    }
    // Both indexes take the size before emplace_back, while it is still the position of the new
    // entry.
    s->Index.insert(NameKey(key), s->Entries.size());
    if (!FCaseSensitive) s->Exact.insert(key, s->Entries.size());
    s->Entries.emplace_back(key, value);
}

bool TLangIniFile::UpdateFile() const
{
    // Sections and entries go out in the order they were added, with values as stored. Comment
    // lines of a file read earlier are not kept, since Load drops them.
    QString text;
    for (const TSection& s : FSections) {
        text += QLatin1Char('[') + s.Name + QStringLiteral("]\r\n");
        for (const auto& e : s.Entries) text += e.first + QLatin1Char('=') + e.second + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    // The mark is what lets Load recognise UTF-16 when the file is read again.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return platform::WriteWholeFile(FFileName, encoder.encode(text));
}

QString TLangIniFile::EncodeValue(const QString& text)
{
    // Load trims values, so blanks at either end survive only inside quotes.
    bool needs = !text.isEmpty() && (text.front() == QLatin1Char(' ') || text.back() == QLatin1Char(' '));
    // A control character such as a line feed would break the one-line entry, and '#' or an
    // apostrophe in front would be taken as the start of a coded value.
    for (QChar c : text)
        if (c.unicode() < 32 || c == QLatin1Char('#') || c == QLatin1Char('\'')) { needs = true; break; }
    if (!needs) return text;

    // Builds quoted runs and numeric codes in turn: a, line feed, b becomes 'a'#10'b', and It's
    // becomes 'It''s'.
    QString out;
    bool inRun = false;
    for (QChar c : text) {
        if (c.unicode() < 32) {
            // The run must be closed before a code, because inside quotes '#' is an ordinary
            // character.
            if (inRun) { out += QLatin1Char('\''); inRun = false; }
            out += QLatin1Char('#') + QString::number(c.unicode());
            continue;
        }
        if (!inRun) { out += QLatin1Char('\''); inRun = true; }
        if (c == QLatin1Char('\'')) out += QLatin1Char('\'');
        out += c;
    }
    if (inRun) out += QLatin1Char('\'');
    return out;
}

QString TLangIniFile::DecodeValue(const QString& raw, bool& ok)
{
    ok = true;
    QString value = raw;
    // The three marks are tried once each, in this order: "/Eng//Not used/x" gives "x", but "/Not
    // used//Eng/x" keeps "/Eng/x". Each number is the length of its mark.
    if (value.startsWith(QLatin1String("/Eng/"))) value.remove(0, 5);
    if (value.startsWith(QLatin1String("/In Future/"))) value.remove(0, 11);
    if (value.startsWith(QLatin1String("/Not used/"))) value.remove(0, 10);
    if (value.isEmpty()) return value;
    // Only the first character decides whether a value is coded, so a plain value such as a#10 is
    // returned unchanged.
    if (value.front() != QLatin1Char('#') && value.front() != QLatin1Char('\'')) return value;

    QString out;
    bool inRun = false;
    int i = 0;
    const int n = int(value.size());
    while (i < n) {
        const QChar c = value[i];
        if (inRun) {
            if (c == QLatin1Char('\'')) {
                // Two apostrophes inside a run stand for one and the run goes on; a single one
                // ends it.
                if (i + 1 < n && value[i + 1] == QLatin1Char('\'')) {
                    out += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                inRun = false;
                ++i;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            inRun = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('#')) {
            int j = i + 1;
            uint code = 0;
            // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
            // wrong number; the second test limits it to ASCII.
            while (j < n && value[j].isDigit() && value[j].unicode() < 128) {
                code = code * 10 + uint(value[j].unicode() - '0');
                // Checked after each digit, so the value stays far below the range of uint however
                // many digits follow.
                if (code > 0x10FFFF) { ok = false; return out; }
                ++j;
            }
            // A '#' with no digit after it is malformed.
            if (j == i + 1) { ok = false; return out; }
            // A code above 0xFFFF needs two UTF-16 units: #128512 becomes 0xD83D and 0xDE00.
            if (QChar::requiresSurrogates(code)) {
                out += QChar(QChar::highSurrogate(code));
                out += QChar(QChar::lowSurrogate(code));
            } else {
                out += QChar(char16_t(code));
            }
            i = j;
            continue;
        }
        // Between runs only a quote or '#' may stand; 'a'b fails at b and returns "a".
        ok = false;
        return out;
    }
    // A run without its closing quote is reported as malformed, though its text is still returned.
    if (inRun) ok = false;
    return out;
}

QString TLangIniFile::LangReadString(const QString& sect, const QString& pole) const
{
    // The default has no quote or '#' in front, so it passes through DecodeValue unchanged and
    // without an error message.
    const QString raw = ReadString(sect, LangKey(sect, pole), QStringLiteral("Undefined"));
    bool ok = true;
    const QString text = DecodeValue(raw, ok);
    // The user sees the raw value, and the caller still gets the part decoded before the fault.
    if (!ok) ShowMessage(QStringLiteral("Error in string ") + sect + QLatin1Char(':') + pole + QLatin1Char('=') + raw);
    return text;
}

bool TLangIniFile::LangValueExists(const QString& sect, const QString& pole) const
{
    // An entry with an empty value counts as present.
    return ValueExists(sect, LangKey(sect, pole));
}

void TLangIniFile::LangWriteString(const QString& sect, const QString& pole, const QString& value)
{
    WriteString(sect, LangKey(sect, pole), EncodeValue(value));
}

void TLangIniFile::LangWriteInteger(const QString& sect, const QString& pole, int value)
{
    LangWriteString(sect, pole, QString::number(value));
}

// ---- TMultiLanguages -----------------------------------------------------------------------

TMultiLanguages::TMultiLanguages() = default;
TMultiLanguages::~TMultiLanguages() = default;

QString TMultiLanguages::GetLanguageExt(int index) const
{
    // An index out of range gives an empty string, so callers can probe without checking first.
    return index >= 0 && index < MaxLanguages ? FLanguageExt[index] : QString();
}

QString TMultiLanguages::GetLanguageName(int index) const
{
    return index >= 0 && index < MaxLanguages ? FLanguageName[index] : QString();
}

void TMultiLanguages::SetLanguageExt(int index, const QString& value)
{
    if (index >= 0 && index < MaxLanguages) FLanguageExt[index] = value;
}

void TMultiLanguages::SetLanguageName(int index, const QString& value)
{
    if (index >= 0 && index < MaxLanguages) FLanguageName[index] = value;
}

void TMultiLanguages::MakeLanguageCurrent(int value)
{
    // A wrong index leaves the current language and its file as they were.
    if (value < 0 || value >= FQuantity) return;
    FCurrentLanguage = value;
    // The new language has not been asked about yet, so its first error may bring up the question
    // again.
    LanguageErrorOffered = false;
    QString file = LanguageFileOf(value);
    // The scanned path keeps the real case of the name; the fallback is built from the upper-cased
    // code, which may differ from the file on a case-sensitive disk.
    if (file.isEmpty()) file = LanguageFileName(FLanguageExt[value]);
    // Destroys the previous file object, so a pointer taken earlier from CurrentLanguageFile must
    // not be used after this.
    FCurrentLanguageIniFile = std::make_unique<TLangIniFile>(file, false);
    const platform::TReadError e = FCurrentLanguageIniFile->ReadError();
    if (ReadRefused(e)) {
        const QString text = FillPercentS(GetS(QStringLiteral("File___NotFound")), {file});
        ShowMessage(text + QLatin1Char('\n') + ReadRefusalText(e, kMaxLanguageFileBytes));
    }
}

TLangIniFile* TMultiLanguages::EnglishLanguageFile()
{
    if (FNumberOfEnglish < 0 || FNumberOfEnglish >= FQuantity) return nullptr;
    // Shares the current file instead of loading English twice. That pointer dies with the next
    // change of language, so callers should ask again rather than keep it.
    if (FCurrentLanguage == FNumberOfEnglish && FCurrentLanguageIniFile) return FCurrentLanguageIniFile.get();
    if (!FEnglishLanguageIniFile) {
        QString file = LanguageFileOf(FNumberOfEnglish);
        if (file.isEmpty()) file = LanguageFileName(FLanguageExt[FNumberOfEnglish]);
        // Loaded at the first request and then kept as long as this object lives.
        FEnglishLanguageIniFile = std::make_unique<TLangIniFile>(file, false);
    }
    return FEnglishLanguageIniFile.get();
}

void TMultiLanguages::MakeChangeOfLanguage(int nextLanguage)
{
    // Choosing the language already in use does nothing, not even a reload of its file.
    if (nextLanguage == FCurrentLanguage || nextLanguage < 0 || nextLanguage >= FQuantity) return;
    WriteLanguageToRegistry(FLanguageExt[nextLanguage]);
    MakeLanguageCurrent(nextLanguage);
    // Needs the new file to be current already, and must come before SetSignalNamesHook, which
    // builds names from these texts.
    LanguageStrings().FillEnglishResourceStrings_or_LoadResourceStringsFromLangIniFile();
    SetSignalNamesHook();
    if (QWidget* window = LanguageMainWindow(); window && FCurrentLanguageIniFile)
        ApplyLanguageToForm(*FCurrentLanguageIniFile, *window);
    // The pages shown speak the new language at once, not only once opened again.
    RebuildShownSideMenuPages();
    LanguageChangedSteps.RunAll();
}

TMultiLanguages* MultiLanguages() { return LanguagesHolder().get(); }

QString LanguageFileName(const QString& ext)
{
    return GetDataFolder(TDataFolder::Others) + QStringLiteral("Language-Qesh.") + ext;
}

QString LanguageErrorFileName() { return GetDataFolder(TDataFolder::Others) + QStringLiteral("LanguageError.txt"); }

void ScanLanguageFiles()
{
    // Dropped first, so a folder without language files leaves MultiLanguages() null rather than
    // showing the old list.
    LanguagesHolder().reset();
    const QString prefix = QStringLiteral("Language-Qesh.");
    QDir dir(GetDataFolder(TDataFolder::Others));
    // QDir matches name filters without regard to case by default, and the prefix test in the loop
    // does the same.
    const QStringList names = dir.entryList({prefix + QLatin1Char('*')}, QDir::Files);
    std::vector<std::pair<QString, QString>> found;  // upper-cased code, file
    for (const QString& name : names) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive)) continue;
        const QString ext = name.mid(prefix.size());
        if (ext.isEmpty() || ext.startsWith(QLatin1Char('~'))) continue;
        // Upper-casing makes the code comparable with the stored choice, which is upper-cased when
        // read.
        found.emplace_back(ext.toUpper(), dir.filePath(name));
    }
    if (found.empty()) return;
    // Sorting by code makes the indexes independent of the folder's order. When there are more
    // than MaxLanguages files, the last codes are the ones cut off: of 30, four go.
    std::sort(found.begin(), found.end());
    if (int(found.size()) > TMultiLanguages::MaxLanguages) found.resize(TMultiLanguages::MaxLanguages);

    // Filled aside and installed only at the end, so nobody sees a half-built list through
    // MultiLanguages().
    auto languages = std::make_unique<TMultiLanguages>();
    languages->FNumberOfEnglish = -1;
    for (size_t i = 0; i < found.size(); ++i) {
        const int index = int(i);
        languages->FLanguageExt[index] = found[i].first;
        LanguageFileOf(index) = found[i].second;
        if (found[i].first == QLatin1String("ENG")) languages->FNumberOfEnglish = index;
        // The whole file is parsed just for its display name and then released. Matching is exact
        // here, so [Common] and Common:Language must be spelled so; a file without them is listed
        // as "Undefined".
        TLangIniFile file(found[i].second, true);
        languages->FLanguageName[index] = file.LangReadString(QStringLiteral("Common"), QStringLiteral("Language"));
    }
    languages->FQuantity = int(found.size());
    LanguagesHolder() = std::move(languages);
}

void ChooseStartupLanguage()
{
    ScanLanguageFiles();
    NoEnglishLanguageFile = false;
    TMultiLanguages* languages = MultiLanguages();
    if (languages) {
        // No language is made current in this case, so CurrentLanguageFile() stays null.
        if (languages->NumberOfEnglish() < 0) {
            NoEnglishLanguageFile = true;
        } else {
            const QString stored = ReadLanguageFromRegistry();
            int index = -1;
            for (int i = 0; i < languages->Quantity(); ++i)
                if (languages->GetLanguageExt(i) == stored) { index = i; break; }
            // Covers both an empty stored choice and a code whose file is gone. English is written
            // back, so the next start finds a match.
            if (index < 0) {
                index = languages->NumberOfEnglish();
                WriteLanguageToRegistry(languages->GetLanguageExt(index));
            }
            languages->MakeLanguageCurrent(index);
        }
    }
    // With no language files at all the flag is false as well, so the table is sorted then too.
    if (!NoEnglishLanguageFile) LanguageStrings().SortStrings();
    LanguageStrings().FillEnglishResourceStrings_or_LoadResourceStringsFromLangIniFile();
    SetSignalNamesHook();
}

void FinalizeLanguages()
{
    // The main window and the registered dialog factories are kept, so a later start need not set
    // them again.
    LanguagesHolder().reset();
    for (int i = 0; i < TMultiLanguages::MaxLanguages; ++i) LanguageFileOf(i).clear();
    NoEnglishLanguageFile = false;
    LanguageErrorOffered = false;
    LanguageErrorFileOpen = false;
}

// ---- the stored choice ---------------------------------------------------------------

namespace {
QSettings LocaleSettings()
{
    // A configuration folder whose name Qt cannot give back is reached
    // through the name that does.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Must run before the QSettings object is made, because setPath does not affect objects that
    // already exist.
    if (const QString reach = platform::ReachableUserPath(config); reach != config)
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, reach);
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Carrow"), QStringLiteral("Scope"));
}

// The value is named by the program file's full path, as each installation
// keeps its own choice.
QString LocaleValueName()
{
    // Without an application object there is no program path to ask for, so a fixed name stands
    // in.
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QStringLiteral("kestra4");
    // Slashes would split the name into nested groups.
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The one slash left makes the group: /opt/a/b becomes Locales/\opt\a\b.
    return QStringLiteral("Locales/") + path;
}
} // namespace

QString ReadLanguageFromRegistry()
{
    QSettings settings = LocaleSettings();
    // A missing value gives an empty string, which matches no scanned code because files with an
    // empty code are skipped.
    return settings.value(LocaleValueName()).toString().toUpper();
}

void WriteLanguageToRegistry(const QString& ext)
{
    QSettings settings = LocaleSettings();
    settings.setValue(LocaleValueName(), ext);
    // Puts the choice on disk before returning instead of leaving it to a later flush.
    settings.sync();
}

// ---- the error file ---------------------------------------------------------------------

namespace {
// The error file's contents as this program wrote them, and the batches open.
struct TErrorLog {
    // Kept in memory because every write replaces the file and so needs all earlier lines again.
    QByteArray Bytes;
    int Batches = 0;
    // Set when lines were added during a batch and the file does not have them yet.
    bool Unwritten = false;
};
TErrorLog& ErrorLog()
{
    static TErrorLog log;
    return log;
}
void WriteErrorLog()
{
    TErrorLog& log = ErrorLog();
    log.Unwritten = false;
    // Bytes is left complete whatever the result, so a later write also carries lines that a
    // failed one did not save.
    if (LanguageErrorFileOpen) platform::WriteWholeFile(LanguageErrorFileName(), log.Bytes);
}
} // namespace

TLanguageErrorBatch::TLanguageErrorBatch() { ++ErrorLog().Batches; }

TLanguageErrorBatch::~TLanguageErrorBatch()
{
    TErrorLog& log = ErrorLog();
    // An inner batch only lowers the count; the write waits for the outermost one, and is skipped
    // when no line was logged.
    if (--log.Batches == 0 && log.Unwritten) WriteErrorLog();
}

void OfferLanguageErrorFile()
{
    if (LanguageErrorOffered) return;
    // Set before the dialog opens, so an error reported while it is on screen does not ask a
    // second time.
    LanguageErrorOffered = true;
    const QString name = LanguageErrorFileName();
    const int answer = platform::Dialogs().MessageDlg(
        QStringLiteral("Error in Language file\r\nDo You want create Error file ") + Quote() + name + Quote() + QLatin1Char('?'),
        platform::TMsgDlgType::mtError, platform::mbYes | platform::mbNo);
    if (answer != platform::mrYes) return;
    // Writing an empty file shows that the place is writable and clears an older log; on failure
    // logging is not switched on.
    if (!platform::WriteWholeFile(name, QByteArray())) {
        ShowMessage(QStringLiteral("Don't create file ") + name);
        return;
    }
    // The memory copy must match the file just emptied, or old lines would return with the next
    // write.
    ErrorLog().Bytes.clear();
    LanguageErrorFileOpen = true;
}

void LogLanguageError(const QString& section, const QString& ident, int kind, const QString& detail)
{
    if (!LanguageErrorFileOpen) return;
    const QString kindText = kind == 0   ? QStringLiteral("  - is Absent")
                             : kind == 1 ? QStringLiteral("  - NOT EQUAL QUANTITY OF ITEMS!")
                                         : QStringLiteral("  - KEPT IN ENGLISH: ") + detail;
    // A missing entry gives, for example: SECTION = Common;   IDENT = Language  - is Absent
    const QString line = QStringLiteral("SECTION = ") + section + QStringLiteral(";   IDENT = ") + ident + kindText + QStringLiteral("\r\n");
    // The log is replaced whole with the new line added, like every file
    // the program writes; a log grown past its bound takes no more lines.
    TErrorLog& log = ErrorLog();
    const QByteArray bytes = line.toUtf8();
    if (log.Bytes.size() + bytes.size() > kMaxLanguageFileBytes) return;
    log.Bytes += bytes;
    if (log.Batches > 0)
        log.Unwritten = true;
    else
        WriteErrorLog();
}

void ReportLanguageError(const QString& section, const QString& ident, int kind, const QString& detail)
{
    // Asking first lets the very error that raised the question be logged once the user agrees.
    OfferLanguageErrorFile();
    LogLanguageError(section, ident, kind, detail);
}

// ---- texts the program makes words of --------------------------------------------------

QString EnglishTextOf(const QString& key)
{
    int count = 0;
    const TEnglishString* table = EnglishStrings(count);
    // Converted once before the loop; the comparison is byte for byte, so case counts.
    const QByteArray k = key.toUtf8();
    for (int i = 0; i < count; ++i)
        if (k == table[i].Key) return QString::fromUtf8(table[i].Text);
    return QString();
}

QString MnemonicFaultText(TMnemonicFault fault, const QString& word, const QString& other)
{
    switch (fault) {
    case TMnemonicFault::None: return QString();
    case TMnemonicFault::Empty: return GetS(QStringLiteral("WordEmpty"));
    case TMnemonicFault::TooLong:
        return FillPercentS(GetS(QStringLiteral("WordTooLong_s_s")), {word, QString::number(kMaxMnemonicLength)});
    case TMnemonicFault::BadCharacter: {
        // A tab in the word is shown as #9, while a visible character is shown as itself.
        const QChar c = MnemonicBadCharacter(word);
        // A control character is named by its code, as the language file writes it.
        const QString shown = c.unicode() < 32 ? QStringLiteral("#%1").arg(c.unicode()) : QString(c);
        return FillPercentS(GetS(QStringLiteral("WordBadCharacter_s_s")), {word, shown});
    }
    case TMnemonicFault::SameAsSibling: return FillPercentS(GetS(QStringLiteral("WordSameAs_s_s")), {word, other});
    case TMnemonicFault::BeginsWithSibling:
        return FillPercentS(GetS(QStringLiteral("WordBeginsLike_s_s")), {word, other});
    }
    return QString();
}

void CheckNodeWords(const std::vector<TTextWord>& made, const QStringList& fixed, std::vector<TUnusableText>& unusable)
{
    // The first reason found for a key stands. The list is shared with earlier checks, so a key
    // they refused is not added again.
    auto refuse = [&](const QString& key, const QString& reason) {
        const bool known =
            std::any_of(unusable.begin(), unusable.end(), [&](const TUnusableText& u) { return u.Key == key; });
        if (!known) unusable.push_back({key, reason});
    };
    for (size_t i = 0; i < made.size(); ++i) {
        const TTextWord& w = made[i];
        // A word that is bad in itself needs no comparison with others, as its key is already
        // refused.
        if (const TMnemonicFault f = MnemonicFault(w.Word); f != TMnemonicFault::None) {
            refuse(w.Key, MnemonicFaultText(f, w.Word));
            continue;
        }
        // The break leaves only this loop; the comparison with the other made words still runs,
        // but refuse ignores a second reason.
        for (const QString& other : fixed)
            if (const TMnemonicFault f = SiblingFault(w.Word, other); f != TMnemonicFault::None) {
                refuse(w.Key, MnemonicFaultText(f, w.Word, other));
                break;
            }
        // Two words of texts clash: both keys keep their English texts, as
        // either of the two could be the one at fault.
        for (size_t j = 0; j < made.size(); ++j) {
            // All other words are visited, not just later ones, because each pass refuses only the
            // key of word i; its partner gets its turn as i.
            if (j == i) continue;
            if (const TMnemonicFault f = SiblingFault(w.Word, made[j].Word); f != TMnemonicFault::None) {
                refuse(w.Key, MnemonicFaultText(f, w.Word, made[j].Word));
                break;
            }
        }
    }
}

TStepList<std::vector<TUnusableText>&> CommandWordChecks{"CommandWordChecks",
                                                         {{"SignalNames"}, {"SignalLabels"}, {"ScreenElements"}}};

// ---- windows -------------------------------------------------------------------------------

namespace {
QString FormSection(const QWidget& form)
{
    // One suffix is removed, so "Setup_1" uses section "Setup" and "Setup_1_1" uses "Setup_1".
    QString name = form.objectName();
    if (name.endsWith(QLatin1String("_1"))) name.chop(2);
    return name;
}
} // namespace

void ApplyLanguageToForm(TLangIniFile& file, QWidget& form)
{
    // Lives until the function returns, so all gaps found in this window reach the error file in
    // one write.
    TLanguageErrorBatch batch;
    const QString section = FormSection(form);
    form.setWindowTitle(file.LangReadString(section, QStringLiteral("Caption")));
    for (QWidget* control : LanguageChildControls(form)) ApplyLanguageToControl(file, *control, QString(), section);
}

void WriteFormLanguage(TLangIniFile& file, QWidget& form)
{
    // Section name and control list come from the same helpers as in ApplyLanguageToForm, so what
    // is written here is looked up under the same names.
    const QString section = FormSection(form);
    const QList<QWidget*> controls = LanguageChildControls(form);
    file.LangWriteInteger(section, QStringLiteral("Controls"), int(controls.size()));
    file.LangWriteString(section, QStringLiteral("Caption"), form.windowTitle());
    for (QWidget* control : controls) WriteControlLanguage(file, section, *control, QString());
}

void RegisterLanguageDialogFactory(TFormFactory factory) { DialogFactories().push_back(factory); }
// The window is neither owned nor watched: set null here before it is destroyed, since a change of
// language uses the pointer.
void SetLanguageMainWindow(QWidget* window) { LanguageMainWindow() = window; }

void WriteEnglishLanguageFile()
{
    if (!NoEnglishLanguageFile) return;
    ShowMessage(QStringLiteral("English Language File must be Created."), platform::TMsgDlgType::mtInformation);
    // Case-sensitive on purpose: in a caseless file, writing "rsPeriod" after "rsPERIOD" would
    // overwrite the first text instead of adding a second.
    TLangIniFile file(LanguageFileName(QStringLiteral("Eng")), true);
    file.LangWriteString(QStringLiteral("Common"), QStringLiteral("Language"), QStringLiteral("English"));
    file.LangWriteString(QStringLiteral("Common"), QStringLiteral("CheckFont"),
                         QStringLiteral("Delta Δ, фронт _/ˉ, бесконечность ∞"));
    LanguageStrings().StoreResourceStringsInLangIniFile(file);
    if (QWidget* window = LanguageMainWindow()) WriteFormLanguage(file, *window);
    // Every side-menu page shown once on the right side and recorded.
    const TSMKinds2 shownRight = ShownSideMenuKinds[1];
    // Saved before the loop, because showing the pages one after another changes this record.
    const TSMKinds2 lastHiddenRight = LastHiddenSideMenuKinds[1];
    for (int kind = 0; kind <= SMAdjustment; ++kind) {
        ShowSideMenuPage(TSMKinds2(kind), somRight, 0, 0);
        // A page without an object name would end up in a section with an empty name, so it is
        // left out.
        if (QWidget* page = SideMenuPageForms[1]; page && !page->objectName().isEmpty()) WriteFormLanguage(file, *page);
    }
    // Comes before the hidden record is put back, since showing a page can change that record.
    ShowSideMenuPage(shownRight, somRight, 0, 0);
    // The pages shown for the file leave no trace in what the side brings back.
    LastHiddenSideMenuKinds[1] = lastHiddenRight;
    for (TFormFactory factory : DialogFactories()) {
        // Each window is freed at the end of its pass, so only one of them exists at a time; a
        // factory may also return null.
        std::unique_ptr<QWidget> form(factory());
        if (form) WriteFormLanguage(file, *form);
    }
    // Nothing has reached the disk before this call; all sections were gathered in memory.
    if (!file.UpdateFile())
        ShowMessage(GetS(QStringLiteral("WriteFileError")) + file.FileName() + Quote());
}

// Called at start-up and after each change of language, both times once the message table has been
// filled.
THook<void()> SetSignalNamesHook{"SetSignalNames"};
TStepList<> LanguageChangedSteps{"LanguageChanged", {{"MainCaption"}, {"MeasAnnotations"}, {"EyeAnnotations"}, {"LanguageMenu"}}};
