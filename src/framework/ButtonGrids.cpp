/*
 * Lays out, paints and operates grids of joined buttons whose captions come from a string list.
 * Mouse and Space presses arrive at the virtual ButtonDown and ButtonUp; the radio and check grids
 * change their own selection there, pass it to the attached handler, and reload from the handler
 * if it holds something else. Painting goes the other way: PaintControl asks the virtual
 * GetButtonStage for each face and hands a filled record to the theme. Geometry is computed from
 * the current size, column count and item count at each call, so there is no cached layout to keep
 * in step. Disabled and checked items are bits of 64-bit masks reached through ItemBit.
 */
#include "framework/ButtonGrids.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "platform/Errors.h"

namespace {
const QString kPic = QStringLiteral("\u00A6PIC:");

// Item numbers are bytes.
void CheckItemNumber(int i)
{
    // The radio and check grids call this before testing any mask bit, so the negative codes that
    // ButtonAt returns for gaps and disabled buttons raise ERangeError if they are passed on as an
    // index.
    if (i < 0 || i > 255) throw ERangeError();
}
} // namespace

// ---- base grid -------------------------------------------------------------------------------

TApplButtonsGrid::TApplButtonsGrid(QWidget* AOwner) : TAppleStyleControlAbstract(AOwner, true)
{
    // A value of -1 means no button is held down, and several GetButtonStage overrides depend on
    // that.
    FMousePressedAtTheButton = -1;
    FColumns = 1;
}

void TApplButtonsGrid::SetItems(const QStringList& Items)
{
    FItems = Items;
    // The stored icon descriptions hold one line per item, so they are rebuilt together with the
    // list.
    FillIconsInfo();
    update();
}

void TApplButtonsGrid::SetColumns(int v)
{
    FColumns = v;
    update();
}

void TApplButtonsGrid::SetByString(bool v)
{
    FByString = v;
    update();
}

void TApplButtonsGrid::SetRowsHeight(int v)
{
    // Heights of 2 or less fall back to 19. The 5 extra pixels are the same margin that
    // RowHeightPx takes off again: 3 rows of 19 give a height of 62, and (62 - 5) / 3 is 19.
    FRowsHeightProp = v <= 2 ? 19 : v;
    resize(width(), Rows() * FRowsHeightProp + 5);
}

void TApplButtonsGrid::SetStoreIconsInfo(bool v)
{
    FStoreIconsInfo = v;
    if (v) {
        // The list is engaged here even if FillIconsInfo then returns early, so an empty list
        // means storing is on but there is nothing to describe, while a missing one means storing
        // is off.
        if (!FIconsInfo) FIconsInfo.emplace();
    } else {
        FIconsInfo.reset();
    }
    FillIconsInfo();
}

void TApplButtonsGrid::UpdateIconLayout()
{
    FillIconsInfo();
}

void TApplButtonsGrid::SetDisabledBtns(std::uint64_t Value)
{
    FDisabledBtns = Value;
    update();
}

bool TApplButtonsGrid::IsButtonFocusable(int i)
{
    return (FDisabledBtns & ItemBit(i)) == 0;
}

int TApplButtonsGrid::Rows() const
{
    // A column count below 1 is treated as 1 here and in the other geometry methods, which keeps
    // the divisions valid.
    const int cols = std::max(1, FColumns);
    const int n = int(FItems.size());
    // Rounds up and gives at least one row, so RowHeightPx can divide by it even for an empty
    // grid. For example, 7 items in 3 columns give (7 + 2) / 3 = 3 rows.
    return std::max(1, (n + cols - 1) / cols);
}

int TApplButtonsGrid::RowHeightPx() const
{
    return (height() - 5) / Rows();
}

// Spreads the leftover pixels over the first columns so that the widths add up to width() - 5.
// With a width of 105 and 3 columns, W is 100: column 0 gets 34 and the other two get 33.
int TApplButtonsGrid::ColumnWidth(int k) const
{
    const int cols = std::max(1, FColumns);
    const int W = width() - 5;
    int wide = W / cols;
    int nStandard = cols;
    if (W % cols != 0) {
        ++wide;
        nStandard = W % cols;
    }
    return k < nStandard ? wide : wide - 1;
}

// Maps a cell to an item index, or to -1 outside the grid and for cells past the last item. With 7
// items in 3 columns, row 0 holds 0, 1, 2 when FByString is set, and 0, 3, 6 when items run down
// the columns.
int TApplButtonsGrid::GetCellButton(int Row, int Column) const
{
    const int cols = std::max(1, FColumns);
    const int rows = Rows();
    if (Row < 0 || Column < 0 || Row >= rows || Column >= cols) return -1;
    const int i = FByString ? Row * cols + Column : Column * rows + Row;
    return i < FItems.size() ? i : -1;
}

// The inverse of GetCellButton, turned into pixels. Right and Bottom reach one pixel into the next
// cell, so neighbours share a border line. At width 105 and row height 19, item 4 of a 3-column
// FByString grid is at row 1, column 1: Left 36, Right 70, Top 21, Bottom 41.
TRectL TApplButtonsGrid::GetButtonRect(int i) const
{
    const int cols = std::max(1, FColumns);
    const int rows = Rows();
    const int row = FByString ? i / cols : i % rows;
    const int col = FByString ? i % cols : i / rows;
    const int h = RowHeightPx();
    TRectL r;
    r.Top = row * h + 2;
    r.Bottom = r.Top + h + 1;
    int left = 2;
    for (int k = 0; k < col; ++k) left += ColumnWidth(k);
    r.Left = left;
    r.Right = left + ColumnWidth(col) + 1;
    return r;
}

// Reports which sides touch another button, so the theme can tell joined sides from outer ones. A
// side facing an empty cell counts as outer: with 7 items in 3 columns by rows, item 3 has item 6
// below it, but item 4 gets Bottom false because 4 + 3 is not below 7.
void TApplButtonsGrid::InnerSides(int i, bool& Left, bool& Top, bool& Right, bool& Bottom) const
{
    const int cols = std::max(1, FColumns);
    const int rows = Rows();
    const int n = int(FItems.size());
    const int row = FByString ? i / cols : i % rows;
    const int col = FByString ? i % cols : i / rows;
    Left = col > 0;
    Top = row > 0;
    if (FByString) {
        Right = (i + 1) % cols != 0 && i + 1 < n;
        Bottom = i + cols < n;
    } else {
        Right = i + rows < n;
        Bottom = (i + 1) % rows != 0 && i + 1 < n;
    }
}

// Returns the item index, -1 for margins, seams and empty cells, or the index minus 1000 for a
// disabled button, so disabled item 3 gives -997. Callers can thus test for a negative value and
// still recover which disabled button was hit.
int TApplButtonsGrid::ButtonAt(int X, int Y)
{
    const int cols = std::max(1, FColumns);
    int column = -1;
    int start = 2;
    for (int k = 0; k < cols; ++k) {
        const int w = ColumnWidth(k);
        // The first pixel of a column belongs to no button. With a first column 34 wide, X from 3
        // to 35 hits it and 36 is the seam.
        if (X <= start) return -1;
        if (X < start + w) {
            column = k;
            break;
        }
        start += w;
    }
    if (column < 0) return -1;
    const int h = RowHeightPx();
    if (Y <= 3 || h <= 0) return -1;
    // The seam between rows is dead as well: at row height 19, Y = 22 hits nothing and Y = 23 is
    // in row 1.
    if ((Y - 3) % h == 0) return -1;
    const int row = (Y - 3) / h;
    const int i = GetCellButton(row, column);
    if (i < 0) return -1;
    if (IsItemDisabled(i)) return i - 1000;
    return i;
}

void TApplButtonsGrid::ButtonDown(int Index, int, int)
{
    FMousePressedAtTheButton = Index;
    update();
}

void TApplButtonsGrid::ButtonUp(int)
{
    FMousePressedAtTheButton = -1;
    update();
}

// The radio and passive grids report isUp for every item while something is pressed, so they get
// isDownAfterUp here. The check grid overrides this because its items keep their state during a
// press.
TImageState TApplButtonsGrid::PressedStage(int i)
{
    return GetButtonStage(i) == isExclusive ? isDownAfterExclusive : isDownAfterUp;
}

// Draws in passes because neighbouring rectangles overlap by a pixel and the later one keeps the
// shared border. The order is disabled, up, selected, pressed, and last the focused button, whose
// frame would otherwise be cut by its neighbours.
void TApplButtonsGrid::PaintControl(QPainter& p)
{
    // An empty grid is drawn as one blank face over the whole area.
    if (FItems.isEmpty()) {
        TThemaRecord rec;
        InitThemaRecord(rec, &p, ShrinkRect(ClientRectL(), 2, 2), Color());
        Thema().DrawThema(rec);
        return;
    }
    const int n = int(FItems.size());
    const int F = FHasFocus ? FFocusedButton : -1;
    const bool gridDisabled = !isEnabled();
    auto disabled = [&](int i) { return gridDisabled || (FDisabledBtns & ItemBit(i)) != 0; };
    for (int i = 0; i < n; ++i)
        if (disabled(i)) DrawGridButton(p, i, GetButtonStage(i) == isExclusive ? isDisabledExclusive : isDisabled);
    for (int i = 0; i < n; ++i)
        if (!disabled(i) && i != F && GetButtonStage(i) == isUp) DrawGridButton(p, i, isUp);
    for (int i = 0; i < n; ++i)
        if (!disabled(i) && i != F && GetButtonStage(i) == isExclusive) DrawGridButton(p, i, isExclusive);
    // The pressed and focused indexes are checked against n because SetItems can shorten the list
    // without resetting them.
    const int pressed = FMousePressedAtTheButton;
    if (pressed >= 0 && pressed < n && !disabled(pressed) && pressed != F) DrawGridButton(p, pressed, PressedStage(pressed));
    if (F >= 0 && F < n && !disabled(F)) DrawGridButton(p, F, F == pressed ? PressedStage(F) : GetButtonStage(F));
}

void TApplButtonsGrid::DrawGridButton(QPainter& p, int i, TImageState Stage)
{
    TThemaRecord rec;
    InitThemaRecord(rec, &p, GetButtonRect(i), Color());
    QString text = FItems[i];
    QString descriptor, resName;
    // The descriptor is cut off first, since it follows the picture name and would otherwise end
    // up inside it.
    const int hash = int(text.indexOf(QLatin1String("###"), 0, Qt::CaseInsensitive));
    const bool hasHash = hash >= 0;
    if (hasHash) {
        descriptor = text.mid(hash + 3);
        text = text.left(hash);
    }
    const int pic = int(text.indexOf(kPic, 0, Qt::CaseInsensitive));
    if (pic >= 0) {
        resName = text.mid(pic + kPic.size()).toUpper();
        text = text.left(pic);
    }
    rec.Caption = text;
    // The record keeps a pointer to this image, so it has to live until the last DrawThema call
    // below.
    QImage loaded;
    if (!FIcons_Res.isEmpty() || pic >= 0 || hasHash) {
        if (!descriptor.isEmpty()) {
            const QStringList f = descriptor.split(QLatin1Char(','));
            // A descriptor needs exactly 11 fields in the order FillIconsInfo writes them:
            // resource name, four icon edges, icon flag, background flag, four background edges. A
            // wrong count or a field that is not a number leaves the button without an icon.
            bool ok = f.size() == 11;
            int v[10] = {};
            for (int k = 1; ok && k < 11; ++k) v[k - 1] = f[k].trimmed().toInt(&ok);
            if (ok) {
                loaded = LoadBitmapResource(f[0].trimmed());
                if (!loaded.isNull()) rec.aIcone = &loaded;
                rec.IconZone = {v[0], v[1], v[2], v[3]};
                rec.Icon_On = v[4] != 0;
                rec.IconBG_On = v[5] != 0;
                rec.IconBGZone = {v[6], v[7], v[8], v[9]};
            }
        } else if (!hasHash) {
            if (HasIconStrip()) {
                rec.aIcone = &FMulti_Icon;
                rec.IconZone = GetIconRect(i);
                rec.Icon_On = rec.IconZone.Right > 0;
                rec.IconBG_On = HasIconBackground(i);
                rec.IconBGZone = GetBackgroundIconRect();
            } else if (!resName.isEmpty()) {
                loaded = LoadBitmapResource(resName);
                if (!loaded.isNull()) rec.aIcone = &loaded;
            }
        }
    }
    // Without a handler the button is painted disabled, whatever its own stage, unless
    // FIgnoreOffHandler is set.
    rec.Stage = (FMyHandler || FIgnoreOffHandler) ? Stage : isDisabled;
    InnerSides(i, rec.InnerLeft, rec.InnerTop, rec.InnerRight, rec.InnerBottom);
    Thema().DrawThema(rec);
    // The focus mark is a second pass over the finished face, using the same record with another
    // stage.
    if (FHasFocus && i == FFocusedButton) {
        rec.Stage = isFocus;
        Thema().DrawThema(rec);
    }
}

// Writes one 11-field line per item in the format DrawGridButton reads after "###". With storing
// off, no strip or no items it returns early and leaves the current list alone.
void TApplButtonsGrid::FillIconsInfo()
{
    if (!FStoreIconsInfo || !HasIconStrip() || FItems.isEmpty()) return;
    QStringList lines;
    for (int i = 0; i < FItems.size(); ++i) {
        const TRectL r = GetIconRect(i);
        const bool bg = HasIconBackground(i);
        const TRectL b = bg ? GetBackgroundIconRect() : TRectL();
        lines.append(QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11")
                         .arg(FIcons_Res)
                         .arg(r.Left)
                         .arg(r.Top)
                         .arg(r.Right)
                         .arg(r.Bottom)
                         .arg(r.Right > 0 ? 1 : 0)
                         .arg(bg ? 1 : 0)
                         .arg(b.Left)
                         .arg(b.Top)
                         .arg(b.Right)
                         .arg(b.Bottom));
    }
    FIconsInfo = lines;
}

void TApplButtonsGrid::mouseMoveEvent(QMouseEvent* e)
{
    TAppleStyleControlAbstract::mouseMoveEvent(e);
    const QPoint pt = e->position().toPoint();
    // The value -5 stands for outside the grid, distinct from the -1 and below -1 results of
    // ButtonAt for gaps and disabled buttons.
    const int b = rect().contains(pt) ? ButtonAt(pt.x(), pt.y()) : -5;
    // Reporting changes alone keeps the callback from running for every pixel of movement within
    // one button.
    if (b != FHintButton) {
        FHintButton = b;
        if (OnMouseAboveButton) OnMouseAboveButton(this, b);
    }
}

void TApplButtonsGrid::leaveEvent(QEvent* e)
{
    TAppleStyleControlAbstract::leaveEvent(e);
    FHintButton = -5;
    if (OnMouseAboveButton) OnMouseAboveButton(this, -5);
}

void TApplButtonsGrid::SetHasFocus(bool Value)
{
    TAppleStyleControlAbstract::SetHasFocus(Value);
    const int n = int(FItems.size());
    // Repairs the marker when it points past the list or at a button that may not take focus,
    // which can happen after the items, the disabled mask or the selection changed. If no button
    // qualifies, the marker stays where it is.
    if (FFocusedButton < 0 || FFocusedButton >= n || !IsButtonFocusable(FFocusedButton)) {
        for (int i = 0; i < n; ++i)
            if (IsButtonFocusable(i)) {
                FFocusedButton = i;
                break;
            }
    }
    update();
}

void TApplButtonsGrid::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Space:
        // Auto-repeat and a second press are ignored until the release, so holding Space toggles
        // or selects once.
        if (!e->isAutoRepeat() && FKeyDownedButton < 0 && FFocusedButton >= 0 && FFocusedButton < FItems.size()) {
            FKeyDownedButton = FFocusedButton;
            FLastChangeByKbd = true;
            // Clears the flag through a destructor, so it is reset even when ButtonDown throws.
            // The flag is therefore true just during this call, which is when the check grid reads
            // it to name the source of the change.
            struct TReset {
                bool& f;
                ~TReset() { f = false; }
            } reset{FLastChangeByKbd};
            ButtonDown(FFocusedButton, 0, 0);
        }
        e->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        MoveFocusMarker(e->key());
        e->accept();
        return;
    default: TAppleStyleControlAbstract::keyPressEvent(e);
    }
}

void TApplButtonsGrid::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space) {
        if (!e->isAutoRepeat() && FKeyDownedButton >= 0) {
            // The button pressed is released, not the focused one, since a radio grid moves the
            // focus during ButtonDown. The field is cleared first so that a new press is accepted
            // even if ButtonUp causes further events.
            const int b = FKeyDownedButton;
            FKeyDownedButton = -1;
            ButtonUp(b);
        }
        e->accept();
        return;
    }
    TAppleStyleControlAbstract::keyReleaseEvent(e);
}

// Moves the focus mark without pressing anything. Left and Right walk the buttons in reading
// order, crossing row ends but not wrapping from last to first. Up and Down keep to the column and
// fall back to reading order.
void TApplButtonsGrid::MoveFocusMarker(int Key)
{
    const int rows = Rows(), cols = std::max(1, FColumns);
    std::vector<int> order;  // buttons in reading order, empty cells skipped
    int row = -1, col = -1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int b = GetCellButton(r, c);
            if (b < 0) continue;
            if (b == FFocusedButton) {
                row = r;
                col = c;
            }
            order.push_back(b);
        }
    // The focused index is not in any cell, so there is no position to step from.
    if (row < 0) return;
    const auto pos = int(std::find(order.begin(), order.end(), FFocusedButton) - order.begin());
    auto readingStep = [&](int dir) {
        for (int k = pos + dir; k >= 0 && k < int(order.size()); k += dir)
            if (IsButtonFocusable(order[size_t(k)])) return order[size_t(k)];
        return -1;
    };
    auto columnStep = [&](int dir) {
        for (int r = row + dir; r >= 0 && r < rows; r += dir) {
            const int b = GetCellButton(r, col);
            if (b >= 0 && IsButtonFocusable(b)) return b;
        }
        return -1;
    };
    int target = -1;
    switch (Key) {
    case Qt::Key_Left: target = readingStep(-1); break;
    case Qt::Key_Right: target = readingStep(+1); break;
    // The fallback matters for short last rows. With 7 items in 3 columns by rows, Down from item
    // 4 finds an empty cell in column 1 and goes to item 5 instead, or to 6 if 5 cannot take
    // focus.
    case Qt::Key_Up:
        target = columnStep(-1);
        if (target < 0) target = readingStep(-1);
        break;
    default:
        target = columnStep(+1);
        if (target < 0) target = readingStep(+1);
        break;
    }
    if (target >= 0 && target != FFocusedButton) {
        FFocusedButton = target;
        update();
    }
}

QString TApplButtonsGrid::GroupCaption() const
{
    return FApplCompLabel ? FApplCompLabel->Caption() : FCaption;
}

// ---- passive grid -------------------------------------------------------------------------

TApplPassiveBtnsGrid::TApplPassiveBtnsGrid(QWidget* AOwner) : TApplButtonsGrid(AOwner)
{
    FItemIndex = -1;
    // A passive grid works without a handler, and this keeps DrawGridButton from painting it
    // disabled for that reason.
    FIgnoreOffHandler = true;
}

void TApplPassiveBtnsGrid::ButtonDown(int Index, int X, int Y)
{
    if (IsItemDisabled(Index)) return;  // a press sent by program code may name a disabled button
    TApplButtonsGrid::ButtonDown(Index, X, Y);
    // Set before OnUpdateMe runs so that the callback can read ItemIndex. ButtonUp puts it back to
    // -1, so the index is valid just while the button is held.
    FItemIndex = Index;
    if (OnUpdateMe) OnUpdateMe(this);
    update();
}

void TApplPassiveBtnsGrid::ButtonUp(int Index)
{
    TApplButtonsGrid::ButtonUp(Index);
    FItemIndex = -1;
    update();
}

TImageState TApplPassiveBtnsGrid::GetButtonStage(int i)
{
    return (i == FItemIndex && FMousePressedAtTheButton < 0) ? isExclusive : isUp;
}

// ---- active grids ---------------------------------------------------------------------------

void TApplActiveBtnsGrid::HandlerAttached()
{
    TApplButtonsGrid::HandlerAttached();
    const QWidget* owner = window();
    const QString ownerName = owner ? owner->objectName() : QString();
    if (FMyHandler) {
        // This marker in the object name switches off the count comparison below for groups that
        // differ from their handler on purpose.
        if (objectName().contains(QLatin1String("DiffBtnCnt"))) return;
        const auto* g = dynamic_cast<const TGridHandler*>(FMyHandler);
        // A handler that is not a TGridHandler counts as having 0 buttons, so a group with items
        // is logged as a mismatch.
        const int handlerCount = g ? g->ReturnButtonsQuantity() : 0;
        if (ButtonsCount() != handlerCount)
            LogControlError(QStringLiteral("У %1Группы Name: %2 Owner: %3 (Caption: %4) %5 кнопок, а у её Хандлера %6\r\n"
                                           "Если это ожидаемо - включите \"DiffBtnCnt\" в Имя группы")
                                .arg(GroupKindWord(), objectName(), ownerName, GroupCaption())
                                .arg(ButtonsCount())
                                .arg(handlerCount));
    } else if (!FHandlerMayBeAbsent) {
        LogControlError(QStringLiteral("У %1Группы Name: %2 Owner: %3 (Caption: %4) нет хандлера.\r\n"
                                       "Если так правильно - установите у группы свойство HandlerMayBeAbsent")
                            .arg(GroupKindWord(), objectName(), ownerName, GroupCaption()));
    }
}

// ---- radio grid -------------------------------------------------------------------------------

QString TApplRadioBtnsGrid::KindWord() const
{
    return QStringLiteral("Радио");
}

// Moves the focus away from item i to the next enabled one after it, or else to the nearest before
// it. With 4 enabled items, focus on 1 goes to 2, and focus on 3 goes back to 2. It reads the
// disabled mask directly because IsButtonFocusable would still judge by the old FItemIndex when
// ButtonDown and SetItemIndex call this.
void TApplRadioBtnsGrid::MoveFocusOffSelected(int i)
{
    if (FFocusedButton != i) return;
    const int n = int(FItems.size());
    for (int k = i + 1; k < n; ++k)
        if ((FDisabledBtns & ItemBit(k)) == 0) {
            FFocusedButton = k;
            return;
        }
    // The minimum keeps the backward search inside the list when i lies beyond its end.
    for (int k = std::min(i, n) - 1; k >= 0; --k)
        if ((FDisabledBtns & ItemBit(k)) == 0) {
            FFocusedButton = k;
            return;
        }
}

// The selected item refuses focus, as pressing it would change nothing, unless it is the sole
// enabled one; otherwise the grid would have nothing to focus.
bool TApplRadioBtnsGrid::IsButtonFocusable(int i)
{
    if (!TApplButtonsGrid::IsButtonFocusable(i)) return false;
    if (i != FItemIndex) return true;
    for (int k = 0; k < FItems.size(); ++k)
        if (k != i && (FDisabledBtns & ItemBit(k)) == 0) return false;
    return true;
}

// The press is recorded before the selection changes, so FMousePressedAtTheButton is already set
// when the handler is told. The selection is made on press, and ButtonUp just restores the faces.
void TApplRadioBtnsGrid::ButtonDown(int Index, int X, int Y)
{
    CheckItemNumber(Index);
    if (IsItemDisabled(Index)) return;
    MoveFocusOffSelected(Index);
    TApplActiveBtnsGrid::ButtonDown(Index, X, Y);
    SetItemIndex(Index);
    if (OnUpdateMe) OnUpdateMe(this);
}

void TApplRadioBtnsGrid::ButtonUp(int Index)
{
    TApplActiveBtnsGrid::ButtonUp(Index);
    update();
}

TImageState TApplRadioBtnsGrid::GetButtonStage(int i)
{
    // While any button is held, the selected one is shown up, so the old choice pops out as the
    // new one goes in.
    return (i == FItemIndex && FMousePressedAtTheButton < 0) ? isExclusive : isUp;
}

// Selects an item and reports it to the handler, or to OnUpdateMe if there is none. An index
// outside the list or equal to the current one reports nothing, which also ends the loop if the
// handler answers with the same value.
void TApplRadioBtnsGrid::SetItemIndex(int Value)
{
    MoveFocusOffSelected(Value);
    if (Value < 0 || Value >= FItems.size() || Value == FItemIndex) return;
    CheckItemNumber(Value);
    FItemIndex = Value;
    update();
    // FItemIndex already holds the new value when the handler is called. The pointer is compared
    // again afterwards because that call may attach a different handler.
    if (auto* h = dynamic_cast<TRadioSwApplHandler*>(FMyHandler)) {
        h->SwitchValueFromSwitcher(FItemIndex);
        // A choice the handler refused (a disabled item) goes back to the
        // handler's own selection.
        if (FMyHandler == h && h->GetValueForProgram() != FItemIndex) UpdateFromHandler();
    } else if (!FMyHandler) {
        if (OnUpdateMe) OnUpdateMe(this);
    }
}

// Takes the selection without telling the handler or OnUpdateMe, which lets UpdateFromHandler load
// a value without sending it back.
void TApplRadioBtnsGrid::SetInitialItemIndex(int Value)
{
    FItemIndex = Value;
    MoveFocusOffSelected(Value);
}

void TApplRadioBtnsGrid::UpdateFromHandler()
{
    if (!FMyHandler) return;
    if (auto* h = dynamic_cast<TRadioSwApplHandler*>(FMyHandler)) {
        int sel = 0;
        std::uint64_t dis = 0;
        h->ReturnAllconditionsOfHandler(sel, dis);
        // The disabled mask goes first: SetInitialItemIndex may move the focus, and it picks the
        // new place by this mask.
        SetDisabledBtns(dis);
        SetInitialItemIndex(sel);
        update();
    } else {
        LogControlError(QStringLiteral("У Радио-Группы Name: %1 (Caption: %2) Хандлер не TRadioSwApplHandler")
                            .arg(objectName(), GroupCaption()));
    }
    TApplActiveBtnsGrid::UpdateFromHandler();
}

// ---- check grid --------------------------------------------------------------------------------

QString TApplCheckBtnsGrid::KindWord() const
{
    return QStringLiteral("Чек-Бокс");
}

void TApplCheckBtnsGrid::HandlerAttached()
{
    TApplActiveBtnsGrid::HandlerAttached();
    if (auto* h = dynamic_cast<TCheckSwApplHandler*>(FMyHandler)) FRightButtonEnabled = h->RightButtonEnable();
}

// Changes the picture alone; the handler is not told.
void TApplCheckBtnsGrid::SetDownedBtns(std::uint64_t v)
{
    FDownedBtns = v;
    update();
}

// Toggles the item on press, tells the handler who did it, and reloads if the handler disagrees.
// With items 0 and 2 checked, pressing 2 leaves just 0 and sends checked = false.
void TApplCheckBtnsGrid::ButtonDown(int Index, int X, int Y)
{
    CheckItemNumber(Index);
    // The check group takes any item it is given: a disabled one must not reach it.
    if (IsItemDisabled(Index)) return;
    FFocusedButton = Index;
    TApplActiveBtnsGrid::ButtonDown(Index, X, Y);
    FDownedBtns ^= ItemBit(Index);
    const bool checked = (FDownedBtns & ItemBit(Index)) != 0;
    update();
    if (auto* h = dynamic_cast<TCheckSwApplHandler*>(FMyHandler)) {
        // The keyboard flag is tested first, so a Space press is reported as such whatever
        // FRightPressed holds.
        const TWhoChangeSwitcher who = FLastChangeByKbd ? wchswKbdSpace : (FRightPressed ? wchswRightBtn : wchswLeftBtn);
        h->SetValueOfCheckBoxVarFromSwither(Index, checked, who);
        // Just the pressed item's bit is compared, but a mismatch reloads the full mask from the
        // handler.
        if (FMyHandler == h && ((h->GetValueForProgram() & ItemBit(Index)) != 0) != checked) UpdateFromHandler();
    }
}

void TApplCheckBtnsGrid::ButtonUp(int Index)
{
    TApplActiveBtnsGrid::ButtonUp(Index);
    update();
}

TImageState TApplCheckBtnsGrid::GetButtonStage(int i)
{
    // A checked button under the mouse gets a stage that the up and selected passes of
    // PaintControl skip, leaving it to the pressed or focus pass.
    if (FDownedBtns & ItemBit(i)) return i == FMousePressedAtTheButton ? isDownAfterUp : isExclusive;
    return isUp;
}

TImageState TApplCheckBtnsGrid::PressedStage(int i)
{
    return (FDownedBtns & ItemBit(i)) ? isDownAfterExclusive : isDownAfterUp;
}

void TApplCheckBtnsGrid::UpdateFromHandler()
{
    if (!FMyHandler) return;
    if (auto* h = dynamic_cast<TCheckSwApplHandler*>(FMyHandler)) {
        std::uint64_t checked = 0, dis = 0;
        h->ReturnAllconditionsOfHandler(checked, dis);
        // Assigned directly because SetDisabledBtns on the next line already asks for the repaint.
        FDownedBtns = checked;
        SetDisabledBtns(dis);
    } else {
        LogControlError(QStringLiteral("У Чек-Группы Name: %1 (Caption: %2) Хандлер не TCheckSwApplHandler")
                            .arg(objectName(), GroupCaption()));
    }
    TApplActiveBtnsGrid::UpdateFromHandler();
}
