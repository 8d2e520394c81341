#pragma once
// Drop-down lists: a closed box with the chosen item and an arrow; a press
// opens a borderless pop-up list of the enabled items below the box, which
// closes on the next click. Kinds for selectors with items fixed by the form,
// for signal sources (items, colours, disabled and hidden sources from the
// handler) and for lists known only at run time.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>

#include "framework/OtherHandlers.h"
#include "framework/StyledControl.h"

class TInternalDropDownListBox;

// What the pop-up list calls back.
class IInternalDropDownListBoxOwner {
public:
    virtual ~IInternalDropDownListBoxOwner() = default;
    virtual void InternalDropDownListBoxClose() = 0;
    virtual void InternalDropDownListBoxItemSelected() = 0;
};


class TCustomDropDownListBox : public TAppleStyleControlAbstract, public IInternalDropDownListBoxOwner {
public:
    static constexpr int kItemHeight = 18;

    explicit TCustomDropDownListBox(QWidget* AOwner = nullptr);
    ~TCustomDropDownListBox() override;

    int ButtonAt(int X, int Y) override;
    void ButtonDown(int Index, int X, int Y) override;
    void ButtonUp(int Index) override;

    // ---- new virtual operations ----
    virtual void DrawTextBox(QPainter& p);
    virtual QString GetItemText() const;
    virtual void ItemChosen() = 0;
    virtual void DrawListItem(QPainter& p, int Position, const QRect& Rect, bool Selected);
    virtual void FillListOfItemsAndSetWidthOfDropDownList(QStringList& aItems);

    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);
    void ConvertDropDownNumberToItemIndexAndSetIt(int Position);
    void InternalDropDownListBoxClose() override;
    void InternalDropDownListBoxItemSelected() override;
    void OpenDropDownList();

    int AddedWidth() const { return FAddedWidth; }
    void SetAddedWidth(int v) { FAddedWidth = v; }
    bool ColorRedYellow() const { return FColorRedYellow; }
    void SetColorRedYellow(bool v);
    const QStringList& ItemsText() const { return FItemsText; }
    std::uint64_t DisabledBtns() const { return FDisabledBtns; }
    // A run-time list disables nothing, however long it is.
    bool ItemDisabled(int i) const { return FDisabledBtns != 0 && (FDisabledBtns & ItemBit(i)) != 0; }
    int CountOfEnabledItems() const { return FCountOfEnabledItems; }
    int DropDownWidth() const { return FDropDownWidth; }
    std::array<int, 2> WidthOfColumns() const { return FWidthOfColumns; }
    // The list position of an item (255 when disabled) and the item at a position.
    int ListPositionOfItem(int Item) const { return FNumberOfEnabledItensForEachItems.at(Item); }
    int ItemAtListPosition(int Position) const { return FNumberOfEachItemForEnabledItems.at(Position); }
    // The open pop-up list, or none.
    TInternalDropDownListBox* DropDownList() const;
    TImageState Stage() const { return FStage; }
    // Computes the two item maps from the items and the disabled mask.
    void SetListDisabledBtns(std::uint64_t Disabled);

protected:
    void PaintControl(QPainter& p) override;
    void DrawArrowPart(QPainter& p);
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void MeasureColumns();
    // The text of an item as the box shows it (a tab becomes three blanks).
    static QString JoinColumns(const QString& Item);

    TImageState FStage = isUp;
    std::array<int, 64> FNumberOfEnabledItensForEachItems{};
    int FCountOfEnabledItems = 0;
    std::uint64_t FDisabledBtns = 0;
    QPointer<TInternalDropDownListBox> FIDDLB;
    std::array<int, 2> FWidthOfColumns{0, 0};
    int FDropDownWidth = 0;
    int FAddedWidth = 0;
    bool FColorRedYellow = false;
    QStringList FItemsText;
    int FItemIndex = 0;
    std::array<int, 64> FNumberOfEachItemForEnabledItems{};
};

class TDropDownListBox : public TCustomDropDownListBox {
public:
    using TCustomDropDownListBox::TCustomDropDownListBox;
    QString KindWord() const override;
    void UpdateFromHandler() override;
    void HandlerAttached() override;
    QString GetItemText() const override;
    void ItemChosen() override;
    QStringList Items() const { return FItemsText; }
    void SetItems(const QStringList& Items);
};

class TSourceListBox : public TCustomDropDownListBox {
public:
    using TCustomDropDownListBox::TCustomDropDownListBox;
    void UpdateFromHandler() override;
    void HandlerAttached() override;
    void DrawTextBox(QPainter& p) override;
    void DrawListItem(QPainter& p, int Position, const QRect& Rect, bool Selected) override;
    void ItemChosen() override;
    // Text and background colour of an item (red on white without a source handler).
    void ColorsOfItem(int Item, TColor& Txt, TColor& Bg) const;
};

class TFlyListBox : public TCustomDropDownListBox {
public:
    using TCustomDropDownListBox::TCustomDropDownListBox;
    void UpdateFromHandler() override;
    void ItemChosen() override;
};

// The pop-up list: a borderless top-level window that holds the pointer until
// the next click and closes when the application loses the focus.
class TInternalDropDownListBox : public QWidget {
public:
    explicit TInternalDropDownListBox(TCustomDropDownListBox* IDDLBOwner);
    ~TInternalDropDownListBox() override;

    void ShowDropDownMenu(int ALeft, int ATop, QWidget* Papa, int AWidth);
    QStringList& Items() { return FItems; }
    int Count() const { return int(FItems.size()); }
    int ItemHeight() const { return TCustomDropDownListBox::kItemHeight; }
    // The selected position, -1 when none.
    int Selected() const { return FSelected; }
    void SetSelected(int Position);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int v) { FTabWidth = v; }
    // The tab stop in pixels.
    int TabStop() const { return FTabStop; }
    void SetTabStop(int v) { FTabStop = v; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    friend class TCustomDropDownListBox;
    TCustomDropDownListBox* FIDDLBOwner;
    QStringList FItems;
    int FSelected = -1;
    int FTabWidth = 0;
    int FTabStop = 0;
    QMetaObject::Connection FDeactivateConnection;
};
