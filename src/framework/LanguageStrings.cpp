/*
 * Holds the program's message texts by key and serves them in the current language. A refill puts
 * the English texts in first, overwrites them from the language file and then gives the English
 * form back to texts that the command-word checks reject. One process-wide table is made on first
 * use. Changes to a table raise a shared generation counter, by which a TKeptText knows that its
 * copy has gone stale.
 */
#include "framework/LanguageStrings.h"

#include "common/IniFileDot.h"
#include "framework/EnglishStrings.h"
#include "framework/Languages.h"
#include "platform/Services.h"

#include <algorithm>
#include <exception>

namespace {

std::unique_ptr<TLanguageStrings>& TableHolder()
{
    static std::unique_ptr<TLanguageStrings> table;
    return table;
}

TModelNameProc& ModelNameProc()
{
    static TModelNameProc proc = nullptr;
    return proc;
}

const QString& QuestionMarks()
{
    static const QString marks(32, QLatin1Char('?'));
    return marks;
}

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

void ShowError(const QString& text)
{
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtError, platform::mbOK);
}

} // namespace

namespace {
// Counts every change of the texts: a kept text holds while it stays.
uint64_t gTextsGeneration = 1;
// The counter starts at 1 and only rises, which leaves 0 free for TKeptText to mean that nothing
// is kept.
void TextsChanged() { ++gTextsGeneration; }
} // namespace

TLanguageStrings::TLanguageStrings() { TextsChanged(); }
TLanguageStrings::~TLanguageStrings() { TextsChanged(); }

bool TLanguageStrings::HasPlaceholders(const QString& name) const
{
    const int index = IndexOf(name);
    return index >= 0 && FItems[size_t(index)].Str->HasPlaceholders();
}

void TLanguageStrings::KeysChanged()
{
    // The index stores positions, so an insertion or a sort makes it wrong; changing only a text
    // leaves it valid.
    FIndexValid = false;
    TextsChanged();
}

int TLanguageStrings::IndexOf(const QString& name) const
{
    // Before sorting, the first of equal keys is found; SortStrings keeps that same one, so
    // sorting does not change which text a key gives. The hash is built inside this const look-up,
    // through mutable members.
    if (FSorted) {
        if (!FIndexValid) {
            FIndex.clear();
            FIndex.reserve(qsizetype(FItems.size()));
            for (size_t i = 0; i < FItems.size(); ++i) FIndex.insert(FItems[i].Key, int(i));
            FIndexValid = true;
        }
        return FIndex.value(name, -1);
    }
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Key == name) return int(i);
    return -1;
}

void TLanguageStrings::GetS(const QString& name, bool withoutInsertUnitModel, QString& text) const
{
    try {
        const int index = IndexOf(name);
        if (index < 0) {
            ShowError(QStringLiteral("           ERROR!!!\r\n Language String ") + Quoted(QStringLiteral("rs") + name)
                      + QStringLiteral(" is absent!"));
            text = QuestionMarks();
            return;
        }
        const TLangStr& str = *FItems[size_t(index)].Str;
        if (!str.HasPlaceholders()) {
            text = str.GetStr();
            return;
        }
        // The work is done on a copy, so the stored text keeps its placeholders for the next call,
        // when the model may be another.
        QString s = str.GetStr();
        const QString scope = QStringLiteral("Our_Scope");
        const int at = s.indexOf(scope);
        if (at >= 0) s.replace(at, scope.size(), InstrumentFamilyName());
        if (!withoutInsertUnitModel) {
            const QString unit = QStringLiteral("@Unit@");
            const int u = s.indexOf(unit);
            if (u >= 0) {
                TModelNameProc proc = ModelNameProc();
                s.replace(u, unit.size(), proc ? proc() : QStringLiteral("Dravel Unknown Model"));
            }
        }
        text = s;
    } catch (const std::exception&) {
        // An exception, for instance from the model-name function, ends here as question marks
        // instead of reaching the caller.
        text = QuestionMarks();
    }
}

QString TLanguageStrings::GetS(const QString& name, bool withoutInsertUnitModel) const
{
    QString text;
    GetS(name, withoutInsertUnitModel, text);
    return text;
}

void TLanguageStrings::AddLangStr(const QString& name, const QString& value)
{
    if (FSorted) {
        auto it = std::lower_bound(FItems.begin(), FItems.end(), name,
                                   [](const TItem& item, const QString& key) { return item.Key < key; });
        if (it != FItems.end() && it->Key == name) {
            ShowError(QStringLiteral("TLanguageStrings.AddLangStr - Name ") + Quoted(name) + QStringLiteral(" Duplicated"));
            return;
        }
        FItems.insert(it, TItem{name, std::make_unique<TLangStr>(value)});
        KeysChanged();
        return;
    }
    // An unsorted table takes duplicates without a message; look-ups find the first until
    // SortStrings removes the others.
    FItems.push_back(TItem{name, std::make_unique<TLangStr>(value)});
    KeysChanged();
}

void TLanguageStrings::ChangeLangStr(const QString& name, const QString& value)
{
    const int index = IndexOf(name);
    if (index < 0) {
        ShowError(QStringLiteral("TLanguageStrings.ChangeLangStr - Name ") + Quoted(name) + QStringLiteral(" Not Found"));
        return;
    }
    FItems[size_t(index)].Str->ChangeStr(value);
    TextsChanged();
}

void TLanguageStrings::SortStrings()
{
    FSorted = true;
    // The sort must be stable: equal keys stay in the order they were added, and std::unique then
    // keeps the first of each run.
    std::stable_sort(FItems.begin(), FItems.end(), [](const TItem& a, const TItem& b) { return a.Key < b.Key; });
    // A sorted table holds each key once; the first of equal keys stays.
    FItems.erase(std::unique(FItems.begin(), FItems.end(), [](const TItem& a, const TItem& b) { return a.Key == b.Key; }),
                 FItems.end());
    KeysChanged();
}

void TLanguageStrings::Clear()
{
    // FSorted is left as it is, so a sorted table that is refilled takes each entry at its sorted
    // place and refuses duplicates.
    FItems.clear();
    KeysChanged();
}

void TLanguageStrings::AddEnglishLanguageStrings()
{
    int count = 0;
    const TEnglishString* table = EnglishStrings(count);
    for (int i = 0; i < count; ++i)
        AddLangStr(QString::fromUtf8(table[i].Key), QString::fromUtf8(table[i].Text));
}

void TLanguageStrings::FillEnglishResourceStrings_or_LoadResourceStringsFromLangIniFile()
{
    static const QString kUndefined = QStringLiteral("Undefined");
    TLanguageErrorBatch batch;
    // Starting again from English keeps texts of the previous language from remaining where the
    // new file has no entry.
    Clear();
    AddEnglishLanguageStrings();
    TMultiLanguages* languages = MultiLanguages();
    if (!languages || NoEnglishLanguageFile) return;
    TLangIniFile* file = languages->CurrentLanguageFile();
    if (!file) return;
    const QString section = QStringLiteral("Resource Strings");
    // Table order, so that error-file lines follow the English file's order.
    for (const TItem& item : FItems) {
        const QString ident = QStringLiteral("rs") + item.Key;
        // A missing entry and the placeholder "Undefined" leave the English
        // text; the entry "Undefined" itself has that very text and is no gap.
        const QString text = file->LangValueExists(section, ident) ? file->LangReadString(section, ident) : kUndefined;
        if (text == kUndefined && item.Key != kUndefined) {
            ReportLanguageError(section, ident, 0);
            continue;
        }
        item.Str->ChangeStr(text);
    }
    // The texts were changed directly in the items, so the generation is raised once for all of
    // them, and before the checks, so that a kept text is looked up again from here on.
    TextsChanged();
    KeepEnglishWhereTextsCannotServe();
}

void TLanguageStrings::KeepEnglishWhereTextsCannotServe()
{
    std::vector<TUnusableText> kept;
    // A text given back its English form may leave another one without the
    // English word it clashed with: ask again until every check is content.
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<TUnusableText> found;
        CommandWordChecks.RunAll(found);
        for (const TUnusableText& u : found) {
            const int index = IndexOf(u.Key);
            const QString english = EnglishTextOf(u.Key);
            // A text already in English is skipped, so a key is restored at most once and the loop
            // ends. For example, the first pass restores one key, the second finds another that
            // clashes with its English word, and the third finds nothing to change.
            if (index < 0 || FItems[size_t(index)].Str->GetStr() == english) continue;
            FItems[size_t(index)].Str->ChangeStr(english);
            kept.push_back(u);
            changed = true;
        }
        if (changed) TextsChanged();
    }
    if (kept.empty()) return;
    const QString section = QStringLiteral("Resource Strings");
    QStringList lines;
    for (const TUnusableText& u : kept) {
        const QString ident = QStringLiteral("rs") + u.Key;
        ReportLanguageError(section, ident, 2, u.Reason);
        lines << ident + QStringLiteral(": ") + u.Reason;
    }
    const QString text = FillPercentS(GetS(QStringLiteral("TextsKeptEnglish_s")), {lines.join(QStringLiteral("\r\n"))});
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtWarning, platform::mbOK);
}

void TLanguageStrings::StoreResourceStringsInLangIniFile(TLangIniFile& file) const
{
    const QString section = QStringLiteral("Resource Strings");
    // With true passed, "@Unit@" is written as it stands and can be filled in after the file is
    // read back; "Our_Scope" goes out already replaced by the family name.
    for (const TItem& item : FItems)
        file.LangWriteString(section, QStringLiteral("rs") + item.Key, GetS(item.Key, true));
}

TLanguageStrings& LanguageStrings()
{
    auto& table = TableHolder();
    if (!table) {
        table = std::make_unique<TLanguageStrings>();
        table->AddEnglishLanguageStrings();
    }
    return *table;
}

// References taken from LanguageStrings become invalid here; a TKeptText notices because the
// destructor raises the generation.
void FinalizeLanguageStrings() { TableHolder().reset(); }

QString GetS(const QString& id, bool withoutInsertUnitModel) { return LanguageStrings().GetS(id, withoutInsertUnitModel); }

const QString& TKeptText::Get()
{
    // A missing key is kept as question marks too, so its error box appears once until the texts
    // change, not at each call.
    if (FGeneration != gTextsGeneration) {
        // The table may be made by this look-up, which changes the generation.
        const TLanguageStrings& table = LanguageStrings();
        table.GetS(FKey, false, FText);
        // The counter is read after the look-up: making the table raises it once for the
        // constructor and once per added text, so a value taken earlier would already be stale.
        // For a text with placeholders 0 is stored, which never equals the counter, so the next
        // call looks it up again.
        FGeneration = table.HasPlaceholders(FKey) ? 0 : gTextsGeneration;
    }
    return FText;
}

QString InstrumentFamilyName() { return QStringLiteral("Dravel 1k/2k"); }

void SetCurrentModelNameProc(TModelNameProc proc) { ModelNameProc() = proc; }

int EnglishLanguageStringCount()
{
    int count = 0;
    EnglishStrings(count);
    return count;
}
