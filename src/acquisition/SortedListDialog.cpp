/*
 * Runs the shared part of a list-editing dialog around an editable combo box. Derived dialogs
 * supply the key of an item and the two add actions, and put items in through InsertSorted, which
 * relies on the list already being in ascending key order. Additions and deletions set FChanged,
 * and deletions end in ListShrunk so that the derived dialog can bring its own state up to date.
 */
#include "acquisition/SortedListDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/LanguageStrings.h"

TSortedListDialog::TSortedListDialog(QWidget* parent, const QString& title, const QString& name, const QString& listName,
                                     const QString& heading, bool withCount)
    : QDialog(parent)
{
    setWindowTitle(title);
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    FHeading = new QLabel(heading, this);
    layout->addWidget(FHeading);
    FList = new QComboBox(this);
    FList->setObjectName(listName);
    FList->setEditable(true);
    // Keeps Return in the edit box from adding the typed text as an item, which would bypass the
    // key order and the duplicate test.
    FList->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(FList);
    if (withCount) {
        FCount = new QLabel(this);
        layout->addWidget(FCount);
    }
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
    connect(pbAdd, &QPushButton::clicked, this, [this] { AddClicked(); });
    connect(pbAddTypical, &QPushButton::clicked, this, [this] { AddTypicalClicked(); });
    connect(pbDelete, &QPushButton::clicked, this, [this] { DeleteClicked(); });
    connect(pbDeleteAll, &QPushButton::clicked, this, [this] { DeleteAllClicked(); });
    connect(pbOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(pbCancel, &QPushButton::clicked, this, [this] { done(2); });
}

QStringList TSortedListDialog::Items() const
{
    QStringList items;
    for (int i = 0; i < FList->count(); ++i) items << FList->itemText(i);
    return items;
}

// With keys 10, 20 and 40, key 30 stops at 40 and goes in at index 2; a key above them all is
// appended. A duplicate returns before anything changes, FChanged included.
void TSortedListDialog::InsertSorted(const QString& text, int64_t key, bool quiet)
{
    const QString keep = FList->currentText();
    const int keepIndex = FList->currentIndex();
    int at = FList->count();
    for (int i = 0; i < FList->count(); ++i) {
        const int64_t k = KeyOf(FList->itemText(i));
        if (k == key) return;
        if (k > key) {
            at = i;
            break;
        }
    }
    // A blocker on a null pointer does nothing, so signals are held back only when quiet.
    const QSignalBlocker block(quiet ? FList : nullptr);
    FList->insertItem(at, text);
    // A combo box makes the first item put into an empty list current. Undoing that clears the
    // edit text, so the typed text is restored afterwards.
    if (quiet && keepIndex < 0) FList->setCurrentIndex(-1);
    FList->setEditText(keep);
    FChanged = true;
}

// Compares keys, not texts, so two spellings with the same key count as one item.
bool TSortedListDialog::Lists(int64_t key) const
{
    for (int i = 0; i < FList->count(); ++i)
        if (KeyOf(FList->itemText(i)) == key) return true;
    return false;
}

// Needs a dialog built with withCount, since FCount is null otherwise. Add Typical is turned on
// again once there is room, but Add is not.
void TSortedListDialog::ShowCount(int capacity)
{
    FCount->setText(QString::number(FList->count()) + QStringLiteral(" values"));
    const bool full = FList->count() >= capacity;
    if (full) {
        // Keeps the notice from being signalled as text the user typed.
        const QSignalBlocker block(FList);
        FList->setEditText(QStringLiteral("List is full!"));
        pbAdd->setEnabled(false);
    }
    pbAddTypical->setEnabled(!full);
}

void TSortedListDialog::DeleteClicked()
{
    const int i = FList->currentIndex();
    if (i < 0) return;
    FList->removeItem(i);
    FChanged = true;
    if (FList->count() == 0) {
        pbDelete->setEnabled(false);
        FList->setEditText(GetS(QStringLiteral("Empty")));
    } else {
        // Selects the item that moved into the gap, or the new last one: deleting index 2 of three
        // items selects index 1.
        FList->setCurrentIndex(std::min(i, FList->count() - 1));
    }
    ListShrunk();
}

void TSortedListDialog::DeleteAllClicked()
{
    FList->clear();
    FList->setEditText(GetS(QStringLiteral("Empty")));
    FChanged = true;
    // Turned off after the text is set, so a handler of the text change cannot leave them on.
    pbAdd->setEnabled(false);
    pbDelete->setEnabled(false);
    ListShrunk();
}
