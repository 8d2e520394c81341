/*
 * Lets the user edit the list of standard bit rates and pick one of them. The dialog is filled
 * from TBitRateValues, and the rates exist in it as text, which TypedRate turns back into numbers
 * for checks and keys. OpenBitRateListDialog runs it and, once it is accepted, saves a changed
 * list, reloads it and then selects the nearest rate in the time base and in the generators that
 * use a standard frequency.
 */
#include "acquisition/BitRateDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "acquisition/TimeBaser.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "instrument/demo/GssCommands.h"
#include "platform/FileAccess.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "waveforms/BitRateValues.h"

namespace {
constexpr double kEmptyListRate = TBitRateValues::kEmptyListRate;
constexpr double kMinRate = 1e6;
constexpr double kMaxRate = 5e10;
constexpr int kDialogCapacity = 63;
} // namespace

// ============================================================================
// The dialog
// ============================================================================

QString TfrmBitRateList::RateText(double rate) { return FormatValueWithEngPrefix(ammMega, 11, false, rate) + QStringLiteral("b/s"); }

TfrmBitRateList::TfrmBitRateList(QWidget* parent)
    : TSortedListDialog(parent, QStringLiteral("Bit Rate List"), QStringLiteral("frmBitRateList"),
                        QStringLiteral("cbBitRate"), QString(), true),
      cbBitRate(FList), lblRange(FHeading), lblCount(FCount)
{
    // Filling and the initial text come before the signals are connected, so EditChanged does not
    // run on a half-built dialog.
    for (int i = 0; i < TBitRateValues::Count(); ++i) InsertRate(TBitRateValues::GetValue(i));
    auto* sel = TimebaseHandlers().BitRate;
    const double current = TBitRateValues::Count() == 0 ? kEmptyListRate
                                                        : double(TBitRateValues::GetFreqBitRates(sel ? sel->GetValueForProgram() : 0));
    cbBitRate->setCurrentIndex(-1);
    cbBitRate->setEditText(RateText(current));
    connect(cbBitRate, &QComboBox::editTextChanged, this, [this] { EditChanged(); });
    connect(cbBitRate, &QComboBox::activated, this, [this] { EditChanged(); });
}

void TfrmBitRateList::InsertRate(int64_t rate) { InsertSorted(RateText(double(rate)), rate); }

void TfrmBitRateList::showEvent(QShowEvent* e)
{
    lblRange->setText(QStringLiteral("Bit Rate (Min: %1; Max: %2):").arg(RateText(kMinRate), RateText(kMaxRate)));
    // Entries inserted by the constructor are no edits by the user; without this reset they could
    // cause the file to be rewritten.
    FChanged = false;
    EditChanged();
    // Has to follow EditChanged, which may have enabled the button.
    pbDelete->setEnabled(false);
    QDialog::showEvent(e);
}

namespace {
int64_t TypedRate(const QString& text)
{
    QString t = text.trimmed();
    // Only the unit is cut off, so a prefix remains for ParseRate: "2.5 Gb/s" becomes "2.5 G".
    if (t.endsWith(QLatin1String("b/s"), Qt::CaseInsensitive)) t.chop(3);
    return TBitRateValues::ParseRate(t);
}
} // namespace

int64_t TfrmBitRateList::KeyOf(const QString& item) const { return TypedRate(item); }

void TfrmBitRateList::EditChanged()
{
    const int64_t r = TypedRate(cbBitRate->currentText());
    // Add needs a rate within the limits that is not listed yet, and a free place. Delete is
    // offered for a chosen entry, but not while the edited text is a new rate that could be added.
    pbAdd->setEnabled(r >= kMinRate && r <= kMaxRate && !Lists(r) && cbBitRate->count() < kDialogCapacity);
    pbDelete->setEnabled(cbBitRate->currentIndex() >= 0 && !pbAdd->isEnabled());
    UpdateCount();
}

void TfrmBitRateList::UpdateCount() { ShowCount(kDialogCapacity); }

void TfrmBitRateList::AddClicked()
{
    const int64_t r = TypedRate(cbBitRate->currentText());
    if (r < kMinRate || r > kMaxRate) {
        platform::Dialogs().MessageDlg(FillPercentS(GetS(QStringLiteral("BitRateMustBe_s_s")), {RateText(kMinRate), RateText(kMaxRate)}),
                                       platform::TMsgDlgType::mtWarning, platform::mbOK);
    } else {
        InsertRate(r);
    }
    // Stays off after a refusal as well, until the next change of the text decides again.
    pbAdd->setEnabled(false);
    UpdateCount();
}

void TfrmBitRateList::AddTypicalClicked()
{
    // The count is read again on each pass, so filling stops as soon as the list holds 63 entries.
    for (int i = 0; i < TBitRateValues::kDefaultCount && cbBitRate->count() < kDialogCapacity; ++i)
        InsertRate(TBitRateValues::DefaultRate(i));
    UpdateCount();
}

namespace {
// Through another item first, so that the selector's actions run even for an
// unchanged index.
void SelectAnew(TRadioSwApplHandler* h, int index)
{
    if (!h) return;
    // Writing 1 and then 0 guarantees a real change for index 0 too, as the second write moves
    // from 1 to 0; for a higher index the third write is the change.
    h->ChangeValueFromProgram(1);
    h->ChangeValueFromProgram(0);
    h->ChangeValueFromProgram(index);
}
} // namespace

void OpenBitRateListDialog()
{
    // Owned by the main window, so that it opens centred on it.
    TfrmBitRateList dlg(MainWindowWidget());
    if (platform::ExecModal(dlg) != 1) return;
    // Read before the list is reloaded, and turned into an index only afterwards, because
    // positions may have shifted.
    const int64_t typed = TypedRate(dlg.cbBitRate->currentText());
    if (dlg.ListChanged()) {
        QByteArray bytes;
        for (const QString& item : dlg.Items()) bytes += item.toUtf8() + "\r\n";
        platform::WriteWholeFile(TBitRateValues::FileName(), bytes);
        TBitRateValues::LoadBitRateListFromFile();
    }
    // Without a usable rate the selectors stay as they are, though an edited list has already been
    // saved.
    if (typed <= 0) return;
    const int index = TBitRateValues::GetIndexOfNearlyBitRate(typed);
    SelectAnew(TimebaseHandlers().BitRate, index);
    for (int g = 0; g < 5; ++g) {
        auto* h = GssHandlers().Gen[g].StdFreq;
        // Generators at entry 0 are left alone. Their list is one place ahead of the bit rates, so
        // bit rate index 3 is entry 4 here.
        if (h && h->GetValueForProgram() != 0) SelectAnew(h, index + 1);
    }
}
