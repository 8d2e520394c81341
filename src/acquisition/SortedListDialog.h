#pragma once
// The frame the list-editing dialogs share (bit rates, pattern lengths): a
// heading, an editable combo box whose items stay in ascending order of a
// whole-number key, and the buttons Add, Add Typical, Delete, Delete All,
// OK (result 1) and Cancel (result 2).
#include <QDialog>
#include <QStringList>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

class TSortedListDialog : public QDialog {
public:
    QStringList Items() const;
    // Whether an item was added or deleted since the dialog was shown.
    bool ListChanged() const { return FChanged; }

    QPushButton* pbAdd;
    QPushButton* pbAddTypical;
    QPushButton* pbDelete;
    QPushButton* pbDeleteAll;
    QPushButton* pbOk;
    QPushButton* pbCancel;

protected:
    // The combo box is named listName; a count label below it comes with withCount.
    TSortedListDialog(QWidget* parent, const QString& title, const QString& name, const QString& listName,
                      const QString& heading, bool withCount);
    // The key of an item as the list shows it.
    virtual int64_t KeyOf(const QString& item) const = 0;
    virtual void AddClicked() = 0;
    virtual void AddTypicalClicked() = 0;
    // After Delete (of an item) and Delete All.
    virtual void ListShrunk() {}
    // Inserts text before the first item of a greater key, keeping the text
    // typed in the box; nothing when an item has this key already. Quiet:
    // the box signals nothing meanwhile, and no item becomes current when
    // none was.
    void InsertSorted(const QString& text, int64_t key, bool quiet = false);
    bool Lists(int64_t key) const;
    // "N values" in the count label; a list of capacity items says so in the
    // box and turns Add and Add Typical off.
    void ShowCount(int capacity);

    QComboBox* FList;
    QLabel* FHeading;
    QLabel* FCount = nullptr;
    bool FChanged = false;

private:
    void DeleteClicked();
    void DeleteAllClicked();
};
