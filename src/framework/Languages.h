#pragma once
// Language files: the installed languages, the chosen one (kept in the user
// settings), the encoding of texts in the files, the optional error file and
// the English file written from the built-in texts.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/Hooks.h"
#include "platform/FileAccess.h"

// The largest language file read; a larger one reads as absent.
inline constexpr qint64 kMaxLanguageFileBytes = 16LL * 1024 * 1024;
// The most sections and texts a language file gives; the rest of a longer
// file is not read.
inline constexpr qsizetype kMaxLanguageSections = 10000;
inline constexpr qsizetype kMaxLanguageKeys = 100000;

class QWidget;

// One language file in memory. Every key is stored as "<section>:<ident>".
// Files are read in the encoding their byte-order mark names (UTF-8 without
// one) and written as UTF-16 little-endian with a byte-order mark.
class TLangIniFile {
public:
    // caseSensitiveKeys: sections and keys match exactly; otherwise without
    // regard to case. The file is read when it exists.
    TLangIniFile(const QString& fileName, bool caseSensitiveKeys);

    static QString LangKey(const QString& sect, const QString& ident);

    // The decoded text of an entry; "Undefined" when it is absent.
    QString LangReadString(const QString& sect, const QString& pole) const;
    void LangWriteString(const QString& sect, const QString& pole, const QString& value);
    void LangWriteInteger(const QString& sect, const QString& pole, int value);
    bool LangValueExists(const QString& sect, const QString& pole) const;

    // Raw entries.
    QString ReadString(const QString& sect, const QString& key, const QString& def) const;
    void WriteString(const QString& sect, const QString& key, const QString& value);
    bool ValueExists(const QString& sect, const QString& key) const;

    // Writes the file; false when it cannot be written.
    bool UpdateFile() const;
    const QString& FileName() const { return FFileName; }
    // Why the file was not read at creation (None when it was).
    platform::TReadError ReadError() const { return FReadError; }

    // The quoted form of a text for the file, and its inverse. Decode reports
    // a malformed value through ok and returns what was decoded up to there.
    static QString EncodeValue(const QString& text);
    static QString DecodeValue(const QString& raw, bool& ok);

private:
    // Sections and entries are found through an index of their names (case
    // folded unless the keys are case-sensitive): a file of many thousands of
    // keys reads in time proportional to its size. Keys that differ only in
    // case ("rsPERIOD" and "rsPeriod" are two texts) are each found by their
    // own spelling first; the folded index finds the first of them for any
    // other spelling.
    struct TSection {
        QString Name;
        std::vector<std::pair<QString, QString>> Entries;
        QHash<QString, std::size_t> Index;
        QHash<QString, std::size_t> Exact;
    };
    const std::size_t* FindEntryIndex(const TSection& s, const QString& key) const;
    const TSection* FindSection(const QString& name) const;
    TSection* FindSection(const QString& name);
    TSection& AddSection(const QString& name);
    const QString* FindEntry(const TSection& s, const QString& key) const;
    QString NameKey(const QString& name) const;
    void Load();

    QString FFileName;
    platform::TReadError FReadError = platform::TReadError::None;
    bool FCaseSensitive;
    std::vector<TSection> FSections;
    QHash<QString, std::size_t> FSectionIndex;
};

// The installed languages; exists only when language files were found.
class TMultiLanguages {
public:
    static constexpr int MaxLanguages = 26;
    TMultiLanguages();
    ~TMultiLanguages();

    QString GetLanguageExt(int index) const;
    QString GetLanguageName(int index) const;
    void SetLanguageExt(int index, const QString& value);
    void SetLanguageName(int index, const QString& value);
    int Quantity() const { return FQuantity; }
    int NumberOfEnglish() const { return FNumberOfEnglish; }
    int CurrentLanguage() const { return FCurrentLanguage; }
    TLangIniFile* CurrentLanguageFile() const { return FCurrentLanguageIniFile.get(); }
    // The English file, what every translation translates; null without one.
    TLangIniFile* EnglishLanguageFile();

    // Opens the language of that index as the current one.
    void MakeLanguageCurrent(int value);
    // Switches to another language at run time and refills the message texts.
    void MakeChangeOfLanguage(int nextLanguage);

private:
    friend void ScanLanguageFiles();
    std::unique_ptr<TLangIniFile> FCurrentLanguageIniFile;
    std::unique_ptr<TLangIniFile> FEnglishLanguageIniFile;
    int FQuantity = 0;
    int FNumberOfEnglish = -1;
    QString FLanguageName[MaxLanguages];
    QString FLanguageExt[MaxLanguages];
    int FCurrentLanguage = 0;
};

// The installed languages, or null when no language file exists.
TMultiLanguages* MultiLanguages();

// Language files exist but none of them is English: the built-in texts are used
// and no file is applied to windows until the English file has been written.
extern bool NoEnglishLanguageFile;
// The error-file question was asked for the current language.
extern bool LanguageErrorOffered;
// The user agreed and the error file is in use.
extern bool LanguageErrorFileOpen;

// The name of a language file: Others folder + "Language-Qesh." + code.
QString LanguageFileName(const QString& ext);
// The error file: Others folder + "LanguageError.txt".
QString LanguageErrorFileName();

// Lists the language files of the Others folder and creates TMultiLanguages
// when there is at least one.
void ScanLanguageFiles();
// Scans the languages, takes the stored choice (English when there is none)
// and fills the message-text table.
void ChooseStartupLanguage();
// Frees the languages (end of the program, or before a test starts again).
void FinalizeLanguages();
// SetSignalNames of the waveform objects: the names built from message texts
// are rebuilt after the texts changed. The waveform objects fill it.
extern THook<void()> SetSignalNamesHook;
// ---- texts the program makes words of ----------------------------------------------
// Some message texts become words a command string holds: a token of a
// command path ("Label:Ch1:Text", "Displ:TransColor:Histogram"), or are put
// into a pattern that must still fit its arguments. A language's text that
// cannot serve so keeps its English form, and the user is told which.

enum class TMnemonicFault : std::uint8_t;

// A word made of the text of a message key.
struct TTextWord {
    QString Key;
    QString Word;
};
// A key whose text cannot serve, and why (a message text).
struct TUnusableText {
    QString Key;
    QString Reason;
};
// Why a word made of a text cannot be a token: the fault, the word and, for
// a clash, the other token.
QString MnemonicFaultText(TMnemonicFault fault, const QString& word, const QString& other = QString());
// Checks the tokens of one node of the command tree: each word made of a
// text on its own, and against the node's fixed tokens and the other words
// made. Every key whose word cannot serve is appended once.
void CheckNodeWords(const std::vector<TTextWord>& made, const QStringList& fixed, std::vector<TUnusableText>& unusable);
// The features that make words of message texts each fill their slot: the
// slot makes its words of the texts the table holds at the call and appends
// the keys whose text cannot serve. The table gives those keys their English
// texts and asks again, until every slot is content.
extern TStepList<std::vector<TUnusableText>&> CommandWordChecks;
// The built-in English text of a key (empty for a key the table lacks).
QString EnglishTextOf(const QString& key);

// What follows a change of language at run time, once the message texts and
// the main window have the new language: the window caption, the texts that
// the measurements wrote on the screens, the Language menu's check mark.
extern TStepList<> LanguageChangedSteps;

// The stored language code (upper-cased; empty when none) and its writer.
QString ReadLanguageFromRegistry();
void WriteLanguageToRegistry(const QString& ext);

// One missing entry (kind 0), item-count mismatch (kind 1) or text kept in
// English (kind 2, why in detail): offers the error file once per language
// and appends the line while it is in use.
void ReportLanguageError(const QString& section, const QString& ident, int kind, const QString& detail = QString());
void OfferLanguageErrorFile();
void LogLanguageError(const QString& section, const QString& ident, int kind, const QString& detail = QString());
// While one exists, the lines logged are kept and the error file is written
// once when the outermost one ends (a language file with thousands of gaps
// is one write, not one per line).
class TLanguageErrorBatch {
public:
    TLanguageErrorBatch();
    ~TLanguageErrorBatch();
    TLanguageErrorBatch(const TLanguageErrorBatch&) = delete;
    TLanguageErrorBatch& operator=(const TLanguageErrorBatch&) = delete;
};

// Applies the current language file to a window: its caption from section
// <object name> (a trailing "_1" removed), key "Caption", then every control.
void ApplyLanguageToForm(TLangIniFile& file, QWidget& form);
// Writes a window's section: "Controls", "Caption" and every control.
void WriteFormLanguage(TLangIniFile& file, QWidget& form);

// Writes the English language file from the built-in texts, the main window
// and the dialog windows; only when NoEnglishLanguageFile is set.
void WriteEnglishLanguageFile();
// Windows that the English file writer records beside the main window; each
// creates its window, and the writer frees it after writing.
using TFormFactory = QWidget* (*)();
void RegisterLanguageDialogFactory(TFormFactory factory);
// The main window to record (set by the start-up).
void SetLanguageMainWindow(QWidget* window);
