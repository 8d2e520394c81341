#pragma once
// The message-text table: every text shown to the user is looked up here by
// its identifier. The table starts with the built-in English texts; a chosen
// language file replaces them (see Languages.h).
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TLangIniFile;

// One text of the table.
class TLangStr {
public:
    explicit TLangStr(QString str) : FString(std::move(str)) { NotePlaceholders(); }
    void ChangeStr(const QString& newValue)
    {
        FString = newValue;
        NotePlaceholders();
    }
    const QString& GetStr() const { return FString; }
    // The text holds a name put in when it is read ("Our_Scope", "@Unit@").
    bool HasPlaceholders() const { return FPlaceholders; }

private:
    void NotePlaceholders()
    {
        FPlaceholders = FString.contains(QLatin1String("Our_Scope")) || FString.contains(QLatin1String("@Unit@"));
    }
    QString FString;
    bool FPlaceholders = false;
};

// The process-wide table of message texts, keyed case-sensitively. Until
// SortStrings runs, entries keep the order in which they were added; after it
// the table is sorted, refuses duplicates and is searched by bisection.
class TLanguageStrings {
public:
    TLanguageStrings();
    ~TLanguageStrings();

    // The text of Name in the current language: the first "Our_Scope" becomes
    // the instrument family name and, unless withoutInsertUnitModel, the first
    // "@Unit@" the current model name. A missing key shows an error box and
    // gives 32 question marks.
    void GetS(const QString& name, bool withoutInsertUnitModel, QString& text) const;
    QString GetS(const QString& name, bool withoutInsertUnitModel = false) const;

    void AddLangStr(const QString& name, const QString& value);
    void ChangeLangStr(const QString& name, const QString& value);
    void SortStrings();
    bool IsSorted() const { return FSorted; }
    void Clear();

    // Refills the table with the English texts and, when a language file is
    // in use, overwrites them with that file's "Resource Strings"; a text the
    // program cannot use as translated (CommandWordChecks) stays English.
    void FillEnglishResourceStrings_or_LoadResourceStringsFromLangIniFile();
    // Writes every entry, in table order, as "rs" + key into "Resource Strings".
    void StoreResourceStringsInLangIniFile(TLangIniFile& file) const;

    bool Contains(const QString& name) const { return IndexOf(name) >= 0; }
    // The text of name holds a name put in when it is read.
    bool HasPlaceholders(const QString& name) const;
    int Count() const { return int(FItems.size()); }
    const QString& KeyAt(int index) const { return FItems[size_t(index)].Key; }
    const QString& TextAt(int index) const { return FItems[size_t(index)].Str->GetStr(); }

    // Adds the built-in English entries in their fixed order.
    void AddEnglishLanguageStrings();

private:
    struct TItem {
        QString Key;
        std::unique_ptr<TLangStr> Str;
    };
    int IndexOf(const QString& name) const;
    // The texts that the program makes words of and that cannot serve as
    // the language file gives them get their English texts back; the error
    // file lists each and one message names them all.
    void KeepEnglishWhereTextsCannotServe();
    // Keys were added, removed or reordered: the index is made again.
    void KeysChanged();
    std::vector<TItem> FItems;
    bool FSorted = false;
    // The position of each key of the sorted table, made on the first look-up
    // after the table changed: texts are looked up at every measurement.
    mutable QHash<QString, int> FIndex;
    mutable bool FIndexValid = false;
};

// The process-wide table; created with the English texts on first use.
TLanguageStrings& LanguageStrings();
// Frees the table (end of the program); the next use creates it again.
void FinalizeLanguageStrings();

// Shorthand for LanguageStrings().GetS(id, withoutInsertUnitModel).
QString GetS(const QString& id, bool withoutInsertUnitModel = false);

// The text of one fixed key for code that asks for it at every measurement:
// looked up again only after the texts changed (any table made, filled,
// sorted, changed or freed). A text that names the model
// is looked up every time, as the model may change on its own.
class TKeptText {
public:
    explicit TKeptText(const char* key) : FKey(QString::fromLatin1(key)) {}
    const QString& Get();

private:
    QString FKey;
    uint64_t FGeneration = 0;
    QString FText;
};

// The instrument family name put in place of "Our_Scope".
QString InstrumentFamilyName();

// Who knows the current model's name ("@Unit@"); installed by the instrument
// start. Without it the name of an unknown model is used.
using TModelNameProc = QString (*)();
void SetCurrentModelNameProc(TModelNameProc proc);

// Number of entries of the built-in English table, group headings included.
int EnglishLanguageStringCount();
