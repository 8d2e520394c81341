/*
 * Keeps the list of standard bit rates, carries it between memory, a text file and the command
 * tree's selectors, and runs the dialog that edits it. The single TRates object behind R() is
 * shared by the functions here; LoadBitRateListFromFile fills it and hands its texts to the
 * selectors. The dialog edits a copy, the item texts of its combo box, so Cancel leaves the rates
 * alone. On OK the edit travels through the file: OpenBitRateListDialog writes the items, reloads
 * them and only then looks up the typed rate. The searches need ascending rates, and
 * AddNewBitRateValue does not sort.
 */
#include "acquisition/BitRateList.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/BitRateDialog.h"
#include "common/EngNumber.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "shell/DataFolders.h"
#include "shell/LanguageStrings.h"
#include "waveforms/TreeLookup.h"

namespace {

// Must stay ascending: LoadDefaults copies the table unsorted into the list, and
// GetIndexOfNearlyBitRate and GetCommaDispl both stop at the first larger rate.
constexpr int64_t kDefaults[TBitRateValues::kDefaultCount] = {
    44736000,    51840000,    125000000,   132813000,   139264000,   155520000,   265625000,   270000000,
    393220000,   466560000,   480000000,   531250000,   614400000,   622080000,   786430000,   933120000,
    1062500000,  1228800000,  1244160000,  1250000000,  1485000000,  1500000000,  1572900000,  1866250000,
    2123100000,  2125000000,  2488320000,  2500000000,  2666060000,  2857600000,  2970000000,  3000000000,
    3072000000,  3125000000,  3187000000,  3250000000,  3320000000,  4250000000,  5000000000,  6000000000,
    6250000000,  6375000000,  8500000000,  9953280000,  10312500000, 10518750000, 10664200000, 10709000000,
    11000000000, 11095700000, 11317000000, 12249500000, 17000000000, 19906560000, 25781250000, 27731930000,
    39813120000, 42656910000, 43018410000};

// Stands in for the missing entries of an empty list, so that a selector still gets one item and
// the dialog a rate to show.
constexpr double kEmptyListRate = 2.5e9;
constexpr double kMinRate = 1e6;
constexpr double kMaxRate = 5e10;
constexpr int kDialogCapacity = 63;

struct TRates {
    std::vector<int64_t> Freq;
    // Remembers that the default file could not be written, so that later loads do not try again;
    // Reset clears it.
    bool WriteFailed = false;
    TRates() { Freq.assign(std::begin(kDefaults), std::end(kDefaults)); }
};

TRates& R()
{
    // Built with the default rates on first use, so the list is filled even before a file has been
    // loaded.
    static TRates r;
    return r;
}

// Makes an item name without a decimal point by putting the unit prefix in its place: a text
// "2.48832 G" loses its last two characters and becomes "2G48832". Without a point the prefix goes
// to the end, and a result shorter than five characters is lengthened, as "3G" to "3G000".
QString Mnemonic(double rate)
{
    QString t = FormatValueWithEngPrefix(ammBoth, 9, false, rate);
    const QChar prefix = t.isEmpty() ? QChar() : t.back();
    t.chop(2);
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (dot >= 0) t[dot] = prefix;
    else t += prefix;
    if (t.size() < 5) t += QLatin1String("000");
    return t;
}

QString Displ(double rate) { return QLatin1Char('"') + FormatValueWithEngPrefix(ammBoth, 9, false, rate) + QStringLiteral("b/s\""); }

void SetSelectorItems(TRadioSwApplHandler* h, const QString& items)
{
    if (h) h->SetNewItemMnemonics(items);
}

} // namespace

int TBitRateValues::Count() { return int(R().Freq.size()); }

void TBitRateValues::AddNewBitRateValue(int64_t NewValue)
{
    // A full list drops the new value without a report. The value goes to the end, so callers must
    // add in ascending order.
    if (Count() < kMaxRates) R().Freq.push_back(NewValue);
}

int64_t TBitRateValues::GetValue(int Index)
{
    // Only an index outside the fixed capacity throws; one between Count() and kMaxRates is an
    // unfilled place and reads as 0.
    if (Index < 0 || Index >= kMaxRates) throw ERangeError(QStringLiteral("Bit-rate index %1 out of range").arg(Index));
    return Index < Count() ? R().Freq[size_t(Index)] : 0;
}

int64_t TBitRateValues::GetFreqBitRates(int index)
{
    const int64_t rate = index >= 0 && index < Count() ? R().Freq[size_t(index)] : 0;
    // Gives a usable rate for every index: a bad index, and an entry below 1 Mb/s such as the 0 of
    // an unreadable line, both become 1 Gb/s.
    return rate < 1000000 ? 1000000000 : rate;
}

int TBitRateValues::GetIndexOfNearlyBitRate(int64_t br)
{
    const int n = Count();
    if (n == 0) return 0;
    const std::vector<int64_t>& f = R().Freq;
    if (br < f[0]) return 0;
    for (int i = 0; i < n; ++i) {
        if (f[size_t(i)] < br) continue;
        if (i == 0) return 0;
        const double lower = double(f[size_t(i - 1)]), upper = double(f[size_t(i)]);
        return double(br) / lower >= upper / double(br) ? i : i - 1;
    }
    return n - 1;
}

QString TBitRateValues::GetCommaMnems()
{
    if (Count() == 0) return Mnemonic(kEmptyListRate);
    QStringList items;
    for (int64_t r : R().Freq) items << Mnemonic(double(r));
    return items.join(QLatin1Char(','));
}

QString TBitRateValues::GetCommaDispl()
{
    if (Count() == 0) return Displ(kEmptyListRate);
    QStringList items;
    for (int64_t r : R().Freq) {
        // Ends the texts after 6 Gb/s; the small margin keeps 6000000000 itself in. Since the list
        // ascends, what remains is its beginning, and an index means the same rate here as in
        // GetCommaMnems.
        if (r > 6000000010LL) break;
        items << Displ(double(r));
    }
    return items.join(QLatin1Char(','));
}

void TBitRateValues::Clear() { R().Freq.clear(); }

void TBitRateValues::LoadDefaults() { R().Freq.assign(std::begin(kDefaults), std::end(kDefaults)); }

int64_t TBitRateValues::DefaultRate(int index) { return index >= 0 && index < kDefaultCount ? kDefaults[index] : 0; }

QString TBitRateValues::FileName() { return GetDataFolder(TDataFolder::SetupFiles) + QStringLiteral("~BitRate.lst"); }

int64_t TBitRateValues::ParseRate(const QString& text)
{
    QString t = text.toUpper().trimmed();
    double factor = 1;
    qsizetype at = t.indexOf(QLatin1Char('K'));
    if (at >= 0) factor = 1e3;
    else if ((at = t.indexOf(QLatin1Char('M'))) >= 0) factor = 1e6;
    else if ((at = t.indexOf(QLatin1Char('G'))) >= 0) factor = 1e9;
    if (at >= 0) t = t.left(at).trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The bound lies just under the largest int64_t, about 9.22e18, because converting a larger
    // double is undefined.
    if (!ok || !std::isfinite(v * factor) || std::fabs(v * factor) > 9e18) return 0;
    // Rounds instead of cutting, since a product such as 2.48832 * 1e9 may land a fraction below
    // the whole number.
    return int64_t(std::nearbyint(v * factor));
}

void TBitRateValues::Reset()
{
    LoadDefaults();
    R().WriteFailed = false;
}

void TBitRateValues::LoadBitRateListFromFile()
{
    Clear();
    const QString path = FileName();
    // The defaults are written only when there is no file at all. An existing empty file stays
    // empty, which is how a list emptied in the dialog survives a reload.
    if (!QFile::exists(path) && !R().WriteFailed) {
        QByteArray bytes;
        for (int64_t r : kDefaults) bytes += QByteArray::number(qlonglong(r)) + "\r\n";
        // Closed by its destructor at the end of this block, so the bytes are in the file before
        // it is opened again for reading.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) R().WriteFailed = true;
    }
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.isEmpty() && f.atEnd()) break;
            // Takes both forms of line, the plain digits written above and the prefixed texts of
            // the dialog. A line that does not parse still takes a place, as 0.
            AddNewBitRateValue(ParseRate(line));
        }
    }
    const QString mnems = GetCommaMnems();
    SetSelectorItems(FindTreeHandlerOf<TRadioSwApplHandler>(QStringLiteral("TB:BitRate")), mnems);
    // These five selectors have "Custom" as item 0, so list index i is their item i + 1;
    // OpenBitRateListDialog allows for that.
    for (int g = 0; g < 5; ++g)
        SetSelectorItems(FindTreeHandlerOf<TRadioSwApplHandler>(QStringLiteral("GSS:%1:Horiz:StdFreq").arg(QChar(u'A' + g))),
                         QStringLiteral("Custom,") + mnems);
}

// ============================================================================
// The dialog
// ============================================================================

QString TfrmBitRateList::RateText(double rate) { return FormatValueWithEngPrefix(ammMega, 11, false, rate) + QStringLiteral("b/s"); }

TfrmBitRateList::TfrmBitRateList(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Bit Rate List"));
    setObjectName(QStringLiteral("frmBitRateList"));
    auto* layout = new QVBoxLayout(this);
    lblRange = new QLabel(this);
    layout->addWidget(lblRange);
    cbBitRate = new QComboBox(this);
    cbBitRate->setObjectName(QStringLiteral("cbBitRate"));
    cbBitRate->setEditable(true);
    // Keeps Enter in the edit field from adding the typed text as an item, which would bypass the
    // order and range checks.
    cbBitRate->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(cbBitRate);
    lblCount = new QLabel(this);
    layout->addWidget(lblCount);
    auto* grid = new QGridLayout;
    pbAdd = new QPushButton(QStringLiteral("Add"), this);
    pbAddTypical = new QPushButton(QStringLiteral("Add Typical"), this);
    pbDelete = new QPushButton(QStringLiteral("Delete"), this);
    pbDeleteAll = new QPushButton(QStringLiteral("Delete All"), this);
    pbOk = new QPushButton(QStringLiteral("OK"), this);
    pbCancel = new QPushButton(QStringLiteral("Cancel"), this);
    grid->addWidget(pbAdd, 0, 0);
    grid->addWidget(pbAddTypical, 0, 1);
    grid->addWidget(pbDelete, 1, 0);
    grid->addWidget(pbDeleteAll, 1, 1);
    grid->addWidget(pbOk, 2, 0);
    grid->addWidget(pbCancel, 2, 1);
    layout->addLayout(grid);
    // InsertRate sets FChanged for each rate put in here; showEvent clears it again before the
    // user can act.
    for (int i = 0; i < TBitRateValues::Count(); ++i) InsertRate(TBitRateValues::GetValue(i));
    auto* sel = FindTreeHandlerOf<TRadioSwApplHandler>(QStringLiteral("TB:BitRate"));
    const double current = TBitRateValues::Count() == 0 ? kEmptyListRate
                                                        : double(TBitRateValues::GetFreqBitRates(sel ? sel->GetValueForProgram() : 0));
    // Filling an empty combo box selects its first item, so the selection is taken back before the
    // current rate is shown. The signals are connected only afterwards, so none of this runs
    // EditChanged.
    cbBitRate->setCurrentIndex(-1);
    cbBitRate->setEditText(RateText(current));
    connect(cbBitRate, &QComboBox::editTextChanged, this, [this] { EditChanged(); });
    connect(cbBitRate, &QComboBox::activated, this, [this] { EditChanged(); });
    connect(pbAdd, &QPushButton::clicked, this, [this] { AddClicked(); });
    connect(pbAddTypical, &QPushButton::clicked, this, [this] { AddTypicalClicked(); });
    connect(pbDelete, &QPushButton::clicked, this, [this] { DeleteClicked(); });
    connect(pbDeleteAll, &QPushButton::clicked, this, [this] { DeleteAllClicked(); });
    // OpenBitRateListDialog accepts only the result 1; Cancel's 2 and the 0 of the Escape key both
    // discard the edit.
    connect(pbOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(pbCancel, &QPushButton::clicked, this, [this] { done(2); });
}

// Places the rate before the first larger one by parsing the item texts back, with "b/s" cut off.
// Eleven digits hold any whole rate up to 50000000000, so an equal rate is recognised. A duplicate
// returns before FChanged is set, and the edit text is put back because inserting may replace it.
void TfrmBitRateList::InsertRate(int64_t rate)
{
    const QString keep = cbBitRate->currentText();
    int at = cbBitRate->count();
    for (int i = 0; i < cbBitRate->count(); ++i) {
        const int64_t r = TBitRateValues::ParseRate(cbBitRate->itemText(i).chopped(3));
        if (r == rate) return;
        if (r > rate) {
            at = i;
            break;
        }
    }
    cbBitRate->insertItem(at, RateText(double(rate)));
    cbBitRate->setEditText(keep);
    FChanged = true;
}

QStringList TfrmBitRateList::Items() const
{
    QStringList items;
    for (int i = 0; i < cbBitRate->count(); ++i) items << cbBitRate->itemText(i);
    return items;
}

void TfrmBitRateList::showEvent(QShowEvent* e)
{
    lblRange->setText(QStringLiteral("Bit Rate (Min: %1; Max: %2):").arg(RateText(kMinRate), RateText(kMaxRate)));
    // Cleared here because the constructor's own inserts have set it; otherwise OK would rewrite
    // the file without any edit.
    FChanged = false;
    EditChanged();
    // Has to follow EditChanged, which sets this button by its own rule.
    pbDelete->setEnabled(false);
    QDialog::showEvent(e);
}

namespace {
int64_t TypedRate(const QString& text)
{
    QString t = text.trimmed();
    if (t.endsWith(QLatin1String("b/s"), Qt::CaseInsensitive)) t.chop(3);
    return TBitRateValues::ParseRate(t);
}
} // namespace

void TfrmBitRateList::EditChanged()
{
    const int64_t r = TypedRate(cbBitRate->currentText());
    bool listed = false;
    for (int i = 0; i < cbBitRate->count(); ++i)
        if (TypedRate(cbBitRate->itemText(i)) == r) listed = true;
    // Add needs a rate in range that is not listed, and a free place. Typing leaves the combo
    // box's current index alone, so Delete also looks at Add: while a new rate can be added, the
    // selected item cannot be deleted.
    pbAdd->setEnabled(r >= kMinRate && r <= kMaxRate && !listed && cbBitRate->count() < kDialogCapacity);
    pbDelete->setEnabled(cbBitRate->currentIndex() >= 0 && !pbAdd->isEnabled());
    UpdateCount();
}

void TfrmBitRateList::UpdateCount()
{
    lblCount->setText(QString::number(cbBitRate->count()) + QStringLiteral(" values"));
    const bool full = cbBitRate->count() >= kDialogCapacity;
    if (full) {
        // Without the block the new text would call EditChanged, which calls this method again.
        // The message does not parse as a rate, so OK on a full list showing it selects nothing.
        const QSignalBlocker block(cbBitRate);
        cbBitRate->setEditText(QStringLiteral("List is full!"));
        pbAdd->setEnabled(false);
    }
    pbAddTypical->setEnabled(!full);
}

void TfrmBitRateList::AddClicked()
{
    const int64_t r = TypedRate(cbBitRate->currentText());
    if (r < kMinRate || r > kMaxRate) {
        platform::Dialogs().MessageDlg(GetS(QStringLiteral("BitRateMustBe_s_s")).arg(RateText(kMinRate), RateText(kMaxRate)),
                                       platform::TMsgDlgType::mtWarning, platform::mbOK);
    } else {
        InsertRate(r);
    }
    pbAdd->setEnabled(false);
    UpdateCount();
}

void TfrmBitRateList::AddTypicalClicked()
{
    // Goes upwards from the lowest default, so when places run out it is the highest ones that are
    // left off. Rates already listed take no place.
    for (int i = 0; i < TBitRateValues::kDefaultCount && cbBitRate->count() < kDialogCapacity; ++i)
        InsertRate(TBitRateValues::DefaultRate(i));
    UpdateCount();
}

void TfrmBitRateList::DeleteClicked()
{
    const int i = cbBitRate->currentIndex();
    if (i < 0) return;
    cbBitRate->removeItem(i);
    FChanged = true;
    if (cbBitRate->count() == 0) {
        pbDelete->setEnabled(false);
        cbBitRate->setEditText(GetS(QStringLiteral("Empty")));
    } else {
        // Selects the item that moved into the gap, or the new last one: deleting index 4 of five
        // items selects index 3.
        cbBitRate->setCurrentIndex(std::min(i, cbBitRate->count() - 1));
    }
    UpdateCount();
}

void TfrmBitRateList::DeleteAllClicked()
{
    cbBitRate->clear();
    cbBitRate->setEditText(GetS(QStringLiteral("Empty")));
    FChanged = true;
    // Set after the text change above, which runs EditChanged and with it that method's own choice
    // for both buttons.
    pbAdd->setEnabled(false);
    pbDelete->setEnabled(false);
    UpdateCount();
}

namespace {
// Through another item first, so that the selector's actions run even for an
// unchanged index.
void SelectAnew(TRadioSwApplHandler* h, int index)
{
    if (!h) return;
    h->ChangeValueFromProgram(1);
    // For target 0 the step from 1 to 0 is the real change; for any other target it is the step
    // from 0 that follows.
    h->ChangeValueFromProgram(0);
    h->ChangeValueFromProgram(index);
}
} // namespace

void OpenBitRateListDialog()
{
    TfrmBitRateList dlg;
    if (dlg.exec() != 1) return;
    const int64_t typed = TypedRate(dlg.cbBitRate->currentText());
    if (dlg.ListChanged()) {
        QByteArray bytes;
        for (const QString& item : dlg.Items()) bytes += item.toUtf8() + "\r\n";
        QFile f(TBitRateValues::FileName());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
        // Closing writes out the buffered bytes, which the reload in the next line reads through
        // another QFile.
        f.close();
        TBitRateValues::LoadBitRateListFromFile();
    }
    if (typed <= 0) return;
    // Looked up only after the reload, because the index has to count in the new list.
    const int index = TBitRateValues::GetIndexOfNearlyBitRate(typed);
    SelectAnew(FindTreeHandlerOf<TRadioSwApplHandler>(QStringLiteral("TB:BitRate")), index);
    for (int g = 0; g < 5; ++g) {
        auto* h = FindTreeHandlerOf<TRadioSwApplHandler>(QStringLiteral("GSS:%1:Horiz:StdFreq").arg(QChar(u'A' + g)));
        // A selector standing on "Custom" is left there; the others get the index moved up by one
        // for that extra item.
        if (h && h->GetValueForProgram() != 0) SelectAnew(h, index + 1);
    }
}
