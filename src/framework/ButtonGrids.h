/*
 * The base class holds the items, the geometry, the focus mark and the key handling, and leaves
 * the look of a button to GetButtonStage. A derived grid changes its state in ButtonDown and
 * ButtonUp and calls the base versions, which track the held button. The active grids add the link
 * to a handler, whose state they load in UpdateFromHandler. Item indexes are positions in the item
 * list, counted from 0, whichever way the cells are filled.
 */
#pragma once
// Grids of joined buttons: a passive grid of momentary buttons, a radio grid
// showing a selector and a check grid showing a check group.
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "framework/SelectorHandlers.h"
#include "framework/StyledControl.h"

using TOnMouseAboveButton = std::function<void(TAppleStyleControlAbstract* aSender, int BtnIndex)>;

// Abstract base of the grids. It knows which button is held, focused or disabled, but has no
// notion of a selected or checked one.
class TApplButtonsGrid : public TAppleStyleControlAbstract {
public:
    explicit TApplButtonsGrid(QWidget* AOwner = nullptr);

    // A result below -1 is a disabled button's index minus 1000.
    int ButtonAt(int X, int Y) override;
    void ButtonDown(int Index, int X, int Y) override;
    void ButtonUp(int Index) override;
    void SetHasFocus(bool Value) override;
    void UpdateIconLayout() override;

    // The resting face of item i. Painting picks its passes by this value, so it has to agree with
    // the selection state of the derived grid.
    virtual TImageState GetButtonStage(int i) = 0;
    virtual void SetDisabledBtns(std::uint64_t Value);
    // Used by arrow keys and by SetHasFocus to skip buttons; the base version refuses disabled
    // items.
    virtual bool IsButtonFocusable(int i);

    // ---- properties ----
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList& Items);
    int ButtonsCount() const { return int(FItems.size()); }
    int Columns() const { return FColumns; }
    void SetColumns(int v);
    bool ByString() const { return FByString; }
    void SetByString(bool v);
    int RowsHeight() const { return FRowsHeightProp; }
    void SetRowsHeight(int v);
    bool Separately() const { return FSeparately; }
    void SetSeparately(bool v) { FSeparately = v; }
    bool StoreIconsInfo() const { return FStoreIconsInfo; }
    void SetStoreIconsInfo(bool v);
    const std::optional<QStringList>& IconsInfo() const { return FIconsInfo; }
    bool IgnoreOffHandler() const { return FIgnoreOffHandler; }
    void SetIgnoreOffHandler(bool v) { FIgnoreOffHandler = v; update(); }
    std::uint64_t DisabledBtns() const { return FDisabledBtns; }
    bool LastChangeByKbd() const { return FLastChangeByKbd; }
    int FocusedButton() const { return FFocusedButton; }
    int PressedButton() const { return FMousePressedAtTheButton; }
    int HintButton() const { return FHintButton; }
    // Receives the item index, -1 over a gap, the index minus 1000 over a disabled button, or -5
    // once the mouse is outside.
    TOnMouseAboveButton OnMouseAboveButton;

    // ---- geometry (recomputed from the current size and items) ----
    int Rows() const;
    int GetCellButton(int Row, int Column) const;
    TRectL GetButtonRect(int i) const;
    void InnerSides(int i, bool& Left, bool& Top, bool& Right, bool& Bottom) const;
    int ColumnWidth(int k) const;
    int RowHeightPx() const;

    void FillIconsInfo();

protected:
    void PaintControl(QPainter& p) override;
    void DrawGridButton(QPainter& p, int i, TImageState Stage);
    // The face of a button while it is pressed.
    virtual TImageState PressedStage(int i);
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    // Also true for every item when the whole grid is disabled, whereas IsButtonFocusable looks at
    // the mask alone.
    bool IsItemDisabled(int i) const { return (FDisabledBtns & ItemBit(i)) != 0 || !isEnabled(); }
    void MoveFocusMarker(int Key);
    QString GroupCaption() const;

    int FColumns = 1;
    bool FByString = false;
    int FRowsHeightProp = 19;
    bool FSeparately = false;
    // The button held by Space, or -1. It separates a real release from one whose press was not
    // seen here.
    int FKeyDownedButton = -1;
    // True just while a Space press is being handled.
    bool FLastChangeByKbd = false;
    bool FStoreIconsInfo = false;
    // Has a value while FStoreIconsInfo is on, with one descriptor line per item once a strip and
    // items are present.
    std::optional<QStringList> FIconsInfo;
    // Last value found for OnMouseAboveButton, kept so that repeats can be dropped.
    int FHintButton = -5;
    bool FIgnoreOffHandler = false;
    // A set bit marks a disabled item.
    std::uint64_t FDisabledBtns = 0;
    // Kept while the grid has no focus, so focus comes back to the same button if that one still
    // qualifies.
    int FFocusedButton = 0;
    int FMousePressedAtTheButton = -1;
    QStringList FItems;
};

// Momentary buttons: an item is current from its press to its release, and OnUpdateMe fires on the
// press.
class TApplPassiveBtnsGrid : public TApplButtonsGrid {
public:
    explicit TApplPassiveBtnsGrid(QWidget* AOwner = nullptr);
    void ButtonDown(int Index, int X, int Y) override;
    void ButtonUp(int Index) override;
    TImageState GetButtonStage(int i) override;
    int ItemIndex() const { return FItemIndex; }

private:
    int FItemIndex = -1;
};

// Adds the checks made when a handler is attached: its button count has to match the grid's, and
// its absence is logged unless FHandlerMayBeAbsent is set.
class TApplActiveBtnsGrid : public TApplButtonsGrid {
public:
    using TApplButtonsGrid::TApplButtonsGrid;
    void HandlerAttached() override;
    bool HandlerMayBeAbsent() const { return FHandlerMayBeAbsent; }
    void SetHandlerMayBeAbsent(bool v) { FHandlerMayBeAbsent = v; }

protected:
    virtual QString GroupKindWord() const { return QStringLiteral("Хрен знает какой "); }
    bool FHandlerMayBeAbsent = false;
};

// One selected item, mirrored from a TRadioSwApplHandler. The focus mark keeps off the selected
// item while another enabled one exists.
class TApplRadioBtnsGrid : public TApplActiveBtnsGrid {
public:
    using TApplActiveBtnsGrid::TApplActiveBtnsGrid;
    void UpdateFromHandler() override;
    void ButtonDown(int Index, int X, int Y) override;
    void ButtonUp(int Index) override;
    TImageState GetButtonStage(int i) override;
    bool IsButtonFocusable(int i) override;
    QString KindWord() const override;

    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);
    // Unlike SetItemIndex, this neither checks the range nor notifies anyone.
    void SetInitialItemIndex(int Value);
    void MoveFocusOffSelected(int i);

protected:
    QString GroupKindWord() const override { return QStringLiteral("Радио-"); }

private:
    int FItemIndex = 0;
};

// Independent on/off items, mirrored from a TCheckSwApplHandler. The focus mark follows the
// pressed item.
class TApplCheckBtnsGrid : public TApplActiveBtnsGrid {
public:
    using TApplActiveBtnsGrid::TApplActiveBtnsGrid;
    void UpdateFromHandler() override;
    void HandlerAttached() override;
    void ButtonDown(int Index, int X, int Y) override;
    void ButtonUp(int Index) override;
    TImageState GetButtonStage(int i) override;
    QString KindWord() const override;

    std::uint64_t DownedBtns() const { return FDownedBtns; }
    void SetDownedBtns(std::uint64_t v);

protected:
    QString GroupKindWord() const override { return QStringLiteral("ЧЕК-"); }
    TImageState PressedStage(int i) override;

private:
    // A set bit marks a checked item; ButtonDown flips it before the handler is asked.
    std::uint64_t FDownedBtns = 0;
};
