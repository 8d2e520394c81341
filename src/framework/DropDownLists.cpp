/*
 * Draws a closed box with a text part and an arrow, and opens a separate pop-up window to choose
 * from. The pop-up holds only the enabled items, so its row numbers are positions that the box
 * converts back to item indexes. A new index reaches the attached handler through ItemChosen,
 * which each list kind overrides; in the other direction UpdateFromHandler copies the handler's
 * state into the box without reporting a choice. The pop-up tells its box when it is pressed,
 * hidden or left by the application, and the box retires it instead of deleting it, since the
 * pop-up may still be handling that event.
 */
#include "framework/DropDownLists.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>

#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"
#include "platform/Retire.h"

namespace {

// Loaded on the first call and kept for the whole run; DrawArrowPart copes with an image that is
// null.
const QImage& ArrowIcons()
{
    static const QImage img = LoadBitmapResource(QStringLiteral("EDITOR_ARROW_BTNS"));
    return img;
}

QString CaptionOf(const TAppl_Switcher* s)
{
    return s->ApplCompLabel() ? s->ApplCompLabel()->Caption() : s->Caption();
}

QString OwnerName(const QWidget* w)
{
    return w->parentWidget() ? w->parentWidget()->objectName() : QString();
}

} // namespace

// ---- the box -----------------------------------------------------------------------------

TCustomDropDownListBox::TCustomDropDownListBox(QWidget* AOwner) : TAppleStyleControlAbstract(AOwner, true)
{
    // Starts with position and item being the same number. The run-time list depends on this,
    // because its update never calls SetListDisabledBtns.
    for (int i = 0; i < 64; ++i) FNumberOfEnabledItensForEachItems[i] = FNumberOfEachItemForEnabledItems[i] = i;
    setFocusPolicy(Qt::StrongFocus);
    resize(width(), 24);
}

TCustomDropDownListBox::~TCustomDropDownListBox()
{
    // The pop-up is a top-level window without a Qt parent, so nothing else would free one that is
    // still open here.
    delete FIDDLB.data();
}

TInternalDropDownListBox* TCustomDropDownListBox::DropDownList() const
{
    return FIDDLB.data();
}

// Gives 1 on the arrow, 0 on the text and -1 on the margin. In a box 100 wide and 24 high, X
// counts from 3 to 96 and Y from 3 to 20, and the arrow begins at X = 80.
int TCustomDropDownListBox::ButtonAt(int X, int Y)
{
    if (!(2 < X && X <= width() - 4 && 2 < Y && Y <= height() - 4)) return -1;
    return X >= width() - 20 ? 1 : 0;
}

// The arguments are ignored, so a press on the text opens the list just as one on the arrow does.
// OpenDropDownList sets the stage back to isUp.
void TCustomDropDownListBox::ButtonDown(int, int, int)
{
    FStage = isDownAfterUp;
    update();
    OpenDropDownList();
}

void TCustomDropDownListBox::ButtonUp(int)
{
    FStage = isUp;
    update();
}

void TCustomDropDownListBox::SetColorRedYellow(bool v)
{
    FColorRedYellow = v;
    update();
}

void TCustomDropDownListBox::SetItemIndex(int Value)
{
    // Setting the current index again is not a choice, so the handler is not told twice.
    if (Value == FItemIndex) return;
    FItemIndex = Value;
    update();
    // Goes last, because the handler may rebuild the page and free this box; no member may be used
    // after it. The index is not range-checked here, GetItemText deals with a bad one.
    ItemChosen();
}

void TCustomDropDownListBox::ConvertDropDownNumberToItemIndexAndSetIt(int Position)
{
    if (Position < 0) return;  // the list has no selection
    // With item 1 of four disabled, the rows show items 0, 2 and 3, so position 1 becomes item 2.
    if (Position < 64) SetItemIndex(FNumberOfEachItemForEnabledItems[Position]);
    // A long list without disabled items maps positions to items directly.
    else if (FDisabledBtns == 0 && Position < FItemsText.size()) SetItemIndex(Position);
}

void TCustomDropDownListBox::InternalDropDownListBoxItemSelected()
{
    if (!FIDDLB) return;
    // Read first, as the close below gives the list up.
    const int position = FIDDLB->Selected();
    // The list closes before the choice is made: the choice may free this
    // box (a page it rebuilds), while the list's own press is still running.
    InternalDropDownListBoxClose();
    ConvertDropDownNumberToItemIndexAndSetIt(position);
}

void TCustomDropDownListBox::InternalDropDownListBoxClose()
{
    // It may be running its own event handler now.
    platform::RetireLater(FIDDLB);
}

// Rebuilds the two maps between items and list positions. With four items and item 1 disabled, the
// items map to positions 0, 255, 1, 2, the positions to items 0, 2, 3, and the enabled count is 3.
// FItemsText must already be the new one, since its size sets the range.
void TCustomDropDownListBox::SetListDisabledBtns(std::uint64_t Disabled)
{
    FDisabledBtns = Disabled;
    const int count = int(FItemsText.size());
    // The mask and both maps hold 64 entries, so a longer list is refused before the maps are
    // touched.
    if (count > 64) throw ERangeError();
    int p = 0;
    for (int i = 0; i < count; ++i) {
        if ((Disabled & ItemBit(i)) == 0) {
            FNumberOfEnabledItensForEachItems[i] = p;
            FNumberOfEachItemForEnabledItems[p] = i;
            ++p;
        } else {
            FNumberOfEnabledItensForEachItems[i] = 255;
        }
    }
    FCountOfEnabledItems = p;
}

QString TCustomDropDownListBox::JoinColumns(const QString& Item)
{
    // Only the first tab separates columns; a later one stays in the second part.
    const int tab = int(Item.indexOf(QLatin1Char('\t')));
    if (tab < 0) return Item;
    return Item.left(tab) + QStringLiteral("   ") + Item.mid(tab + 1);
}

QString TCustomDropDownListBox::GetItemText() const
{
    if (FItemsText.isEmpty()) return QStringLiteral("No Items");
    if (FItemIndex < 0 || FItemIndex >= FItemsText.size()) return QStringLiteral("Bad Items");
    return JoinColumns(FItemsText[FItemIndex]);
}

void TCustomDropDownListBox::MeasureColumns()
{
    // Disabled items are measured too, although the list leaves them out, so the column widths do
    // not change when items are enabled or disabled.
    const QFontMetrics fm(font());
    FWidthOfColumns = {0, 0};
    for (const QString& item : FItemsText) {
        const int tab = int(item.indexOf(QLatin1Char('\t')));
        const QString a = tab < 0 ? item : item.left(tab);
        FWidthOfColumns[0] = std::max(FWidthOfColumns[0], fm.horizontalAdvance(a));
        if (tab >= 0) FWidthOfColumns[1] = std::max(FWidthOfColumns[1], fm.horizontalAdvance(item.mid(tab + 1)));
    }
}

void TCustomDropDownListBox::FillListOfItemsAndSetWidthOfDropDownList(QStringList& aItems)
{
    aItems.clear();
    for (int i = 0; i < FItemsText.size(); ++i)
        if (!ItemDisabled(i)) aItems << FItemsText[i];
    // Without FAddedWidth the list is 4 pixels narrower than the box. With it the list grows to
    // fit both columns plus 20, but by no more than FAddedWidth beyond the box: for a box of 100,
    // an added width of 50 and columns of 80 and 60, 160 is wanted and 150 is given.
    FDropDownWidth = width() - 4;
    if (FAddedWidth > 0) {
        MeasureColumns();
        FDropDownWidth = std::max(FDropDownWidth, FWidthOfColumns[0] + FWidthOfColumns[1] + 20);
        FDropDownWidth = std::min(FDropDownWidth, width() + FAddedWidth);
    }
}

void TCustomDropDownListBox::OpenDropDownList()
{
    // At most one list belongs to the box, so an earlier one is retired before FIDDLB is
    // overwritten.
    InternalDropDownListBoxClose();
    const QPoint corner = mapToGlobal(QPoint(0, height()));
    auto* l = new TInternalDropDownListBox(this);
    l->setFont(font());
    // Set before the list is shown, because DrawListItem reads the rows and the tab stop through
    // FIDDLB.
    FIDDLB = l;
    FillListOfItemsAndSetWidthOfDropDownList(l->Items());
    const int W0 = FWidthOfColumns[0], W1 = FWidthOfColumns[1];
    // The second column starts after the first one plus six tenths of the spare width. With a list
    // of 150 and columns of 60 and 40 the spare is 50, so T = 60 + 30 = 90 and the tab width is 90
    // * 118 / 208 = 51. The widths were measured by the fill above, so this has to follow it.
    const int T = W0 + (FDropDownWidth - W0 - W1) * 6 / 10;
    l->SetTabStop(T);
    l->SetTabWidth(T * 118 / 208);
    l->ShowDropDownMenu(corner.x() + 2, corner.y() - 3, this, FDropDownWidth);
    FStage = isUp;
    update();
}

void TCustomDropDownListBox::PaintControl(QPainter& p)
{
    DrawTextBox(p);
    DrawArrowPart(p);
}

void TCustomDropDownListBox::DrawTextBox(QPainter& p)
{
    TThemaRecord rec;
    InitThemaRecord(rec, &p, TRectL{2, 2, width() - 2 - 15, height() - 2}, Color());
    rec.Caption = GetItemText();
    rec.Stage = isEnabled() ? isEditor : isDisabled;
    rec.InnerRight = true;
    // FColorRedYellow overrides the box's own colours with yellow text on red; the red component
    // is the low byte, so 255 is red and 65535 yellow.
    rec.EditTextColor = ColorWordToQColor(FColorRedYellow ? 65535 : FMainColor);
    rec.EditBgColor = ColorWordToQColor(FColorRedYellow ? 255 : FBG_Color);
    Thema().DrawThema(rec);
}

void TCustomDropDownListBox::DrawArrowPart(QPainter& p)
{
    TThemaRecord rec;
    const TRectL frame{width() - 2 - 16, 2, width() - 2, height() - 2};
    InitThemaRecord(rec, &p, frame, Color());
    rec.Caption.clear();  // the arrow part shows its picture only
    rec.Stage = isEnabled() ? FStage : isDisabled;
    rec.InnerLeft = true;
    if (!ArrowIcons().isNull()) {
        rec.aIcone = &ArrowIcons();
        rec.IconZone = {80, 0, 100, 16};
        rec.IconBG_On = false;
    }
    Thema().DrawThema(rec);
    // The focus mark is a second pass over the same frame. The picture is taken out of the record
    // first, so that it is not drawn again.
    if (FHasFocus) {
        rec.Stage = isFocus;
        rec.aIcone = nullptr;
        Thema().DrawThema(rec);
    }
}

void TCustomDropDownListBox::DrawListItem(QPainter& p, int Position, const QRect& Rect, bool Selected)
{
    p.fillRect(Rect, Selected ? QColor(0x33, 0x66, 0xCC) : QColor(Qt::white));
    p.setPen(Selected ? QColor(Qt::white) : QColor(Qt::black));
    // Position counts the rows of the open list, not FItemsText, from which disabled items have
    // not been removed.
    if (!FIDDLB || Position < 0 || Position >= FIDDLB->Count()) return;
    const QString item = FIDDLB->Items()[Position];
    const int tab = int(item.indexOf(QLatin1Char('\t')));
    const QRect r = Rect.adjusted(2, 0, 0, 0);
    if (tab < 0) {
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, item);
        return;
    }
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, item.left(tab));
    // The tab stop is counted from the left edge of the text, so with a stop of 90 the second
    // column begins 92 pixels into the row.
    p.drawText(r.adjusted(FIDDLB->TabStop(), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, item.mid(tab + 1));
}

void TCustomDropDownListBox::keyPressEvent(QKeyEvent* e)
{
    const bool alt = e->modifiers() & Qt::AltModifier;
    switch (e->key()) {
    case Qt::Key_Escape:
        InternalDropDownListBoxClose();
        break;
    case Qt::Key_Down:
        if (alt) {
            OpenDropDownList();
            break;
        }
        // Looks for the next enabled item and stops at the end without wrapping: from item 1 with
        // item 2 disabled it goes to 3. From -1 the search starts at item 0.
        for (int i = FItemIndex + 1; i < FItemsText.size(); ++i)
            if (!ItemDisabled(i)) {
                SetItemIndex(i);
                break;
            }
        break;
    case Qt::Key_Up:
        // An index beyond the end is first brought back to the item count, so with four items and
        // index 9 the search starts at item 3.
        for (int i = std::min(FItemIndex, int(FItemsText.size())) - 1; i >= 0; --i)
            if (!ItemDisabled(i)) {
                SetItemIndex(i);
                break;
            }
        break;
    default:
        TAppleStyleControlAbstract::keyPressEvent(e);
        // Keys not handled here leave without the accept below, so the base class decides about
        // them.
        return;
    }
    e->accept();
}

void TCustomDropDownListBox::wheelEvent(QWheelEvent* e)
{
    if (FIDDLB) {
        // While the list is open the wheel moves its highlight. The event can be passed on
        // unchanged, because the list reads only the wheel angle and not the pointer position.
        FIDDLB->wheelEvent(e);
        return;
    }
    TAppleStyleControlAbstract::wheelEvent(e);
}

// ---- selector list -----------------------------------------------------------------------

QString TDropDownListBox::KindWord() const
{
    return QStringLiteral("Лист-Бокс");
}

void TDropDownListBox::SetItems(const QStringList& Items)
{
    // Only the texts change; the index stays, and the disabled items and position maps are renewed
    // by the next UpdateFromHandler.
    FItemsText = Items;
    update();
}

QString TDropDownListBox::GetItemText() const
{
    // Unlike the base class, this shows the text with its tab unreplaced and gives "Bad Items" for
    // an empty list too.
    if (FItemIndex < 0 || FItemIndex >= FItemsText.size()) return QStringLiteral("Bad Items");
    return FItemsText[FItemIndex];
}

// Compares the number of items with the number of buttons the handler knows and logs a difference;
// the box works on either way. Two cases are exempt: a list whose single item is "N/U", and a
// control with "DiffBtnCnt" in its object name, which declares the difference intended.
void TDropDownListBox::HandlerAttached()
{
    TCustomDropDownListBox::HandlerAttached();
    auto* h = dynamic_cast<TGridHandler*>(FMyHandler);
    if (!h) return;
    const int count = std::min<int>(int(FItemsText.size()), 255);
    if (count == h->ReturnButtonsQuantity()) return;
    if (count == 1 && FItemsText[0] == QLatin1String("N/U")) return;
    if (objectName().contains(QLatin1String("DiffBtnCnt"))) return;
    LogControlError(QStringLiteral("У Дроп-Даун Списка Name: %1 Owner: %2 (Caption: %3) %4 кнопок, а у её Хандлера %5\r\n"
                                   "Если это ожидаемо - включите \"DiffBtnCnt\" в Имя Дроп-Даун Списка")
                        .arg(objectName(), OwnerName(this), CaptionOf(this))
                        .arg(count)
                        .arg(h->ReturnButtonsQuantity()));
}

void TDropDownListBox::ItemChosen()
{
    if (auto* h = dynamic_cast<TRadioSwApplHandler*>(FMyHandler)) h->SwitchValueFromSwitcher(FItemIndex);
}

void TDropDownListBox::UpdateFromHandler()
{
    if (!FMyHandler) return;
    if (auto* h = dynamic_cast<TRadioSwApplHandler*>(FMyHandler)) {
        int item = 0;
        std::uint64_t disabled = 0;
        h->ReturnAllconditionsOfHandler(item, disabled);
        // Written directly and not through SetItemIndex, which would send the handler's own value
        // back to it as a new choice.
        FItemIndex = item;
        SetListDisabledBtns(disabled);
        UpdateColorsFromHandler();
        update();
    } else {
        LogControlError(QStringLiteral("У Дроп-Даун Списка Name: %1 (Caption: %2) Хандлер не TRadioSwApplHandler")
                            .arg(objectName(), CaptionOf(this)));
    }
    TCustomDropDownListBox::UpdateFromHandler();
}

// ---- source list -------------------------------------------------------------------------

void TSourceListBox::ColorsOfItem(int Item, TColor& Txt, TColor& Bg) const
{
    if (auto* h = dynamic_cast<TSourceApplHandler*>(FMyHandler)) {
        h->DefineColorsOfItem(Item, Txt, Bg);
        return;
    }
    Txt = 255;  // red on white
    Bg = 0xFFFFFF;
}

void TSourceListBox::HandlerAttached()
{
    TCustomDropDownListBox::HandlerAttached();
    auto* h = dynamic_cast<TSourceApplHandler*>(FMyHandler);
    if (!h) return;
    // Here each difference is logged; the exemptions of the selector list do not apply.
    const int count = int(FItemsText.size());
    if (count == h->ReturnMnemonicsQuantity()) return;
    LogControlError(QStringLiteral("У Source Дроп-Даун Name: %1 Owner: %2 (Caption: %3) %4 кнопок, а у её Хандлера %5")
                        .arg(objectName(), OwnerName(this), CaptionOf(this))
                        .arg(count)
                        .arg(h->ReturnMnemonicsQuantity()));
}

void TSourceListBox::DrawTextBox(QPainter& p)
{
    TColor txt, bg;
    ColorsOfItem(FItemIndex, txt, bg);
    // The base class paints with these two fields, so the colours of the current item are stored
    // there before each painting. FColorRedYellow still overrides them.
    FMainColor = txt;
    FBG_Color = bg;
    TCustomDropDownListBox::DrawTextBox(p);
}

void TSourceListBox::DrawListItem(QPainter& p, int Position, const QRect& Rect, bool)
{
    if (!FIDDLB || Position < 0 || Position >= FIDDLB->Count()) return;
    TColor txt, bg;
    // Colours belong to item indexes while rows are positions: with item 0 disabled, row 0 takes
    // the colours of item 1. The selected flag is not used, so the row under the pointer looks
    // like the others.
    ColorsOfItem(Position < 64 ? FNumberOfEachItemForEnabledItems[Position] : Position, txt, bg);
    p.fillRect(Rect, ColorWordToQColor(bg));
    p.setPen(ColorWordToQColor(txt));
    p.drawText(Rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, FIDDLB->Items()[Position]);
}

void TSourceListBox::ItemChosen()
{
    if (auto* h = dynamic_cast<TSourceApplHandler*>(FMyHandler)) h->SwitchValueFromSwitcher(FItemIndex);
}

void TSourceListBox::UpdateFromHandler()
{
    if (!FMyHandler) return;
    if (auto* h = dynamic_cast<TSourceApplHandler*>(FMyHandler)) {
        int item = 0;
        std::uint64_t disabled = 0, hidden = 0;
        QString text;
        h->ReturnAllconditionsOfHandler(item, disabled, hidden, text);
        // The texts come first, because both the hidden marks and SetListDisabledBtns go by the
        // size of FItemsText.
        FItemsText = ReadDelimitedItems(text);
        // Being hidden only adds a mark to the text; the item can still be chosen unless it is
        // disabled as well.
        for (int i = 0; i < FItemsText.size(); ++i)
            if (hidden & ItemBit(i)) FItemsText[i] += QStringLiteral("  (Hidden)");
        FItemIndex = item;
        SetListDisabledBtns(disabled);
        UpdateColorsFromHandler();
        update();
    } else {
        LogControlError(QStringLiteral("У Source Дроп-Даун Name: %1 (Caption: %2) Хандлер не TSourceListBoxHandler")
                            .arg(objectName(), CaptionOf(this)));
    }
    TCustomDropDownListBox::UpdateFromHandler();
}

// ---- run-time list -----------------------------------------------------------------------

void TFlyListBox::ItemChosen()
{
    if (auto* h = dynamic_cast<TFlyListBoxHandler*>(FMyHandler)) h->SwitchValueFromSwitcher(FItemIndex);
}

void TFlyListBox::UpdateFromHandler()
{
    if (!FMyHandler) return;
    if (auto* h = dynamic_cast<TFlyListBoxHandler*>(FMyHandler)) {
        int item = 0;
        QString text;
        h->ReturnAllconditionsOfHandler(item, text);
        FItemsText = ReadDelimitedItems(text);
        // Nothing is disabled in this list, so positions equal items and SetListDisabledBtns with
        // its limit of 64 is bypassed. A position of 64 or more then takes the direct path in
        // ConvertDropDownNumberToItemIndexAndSetIt.
        FDisabledBtns = 0;
        FCountOfEnabledItems = int(FItemsText.size());
        FItemIndex = item;
        UpdateColorsFromHandler();
        update();
    } else {
        LogControlError(QStringLiteral("У флай лист-бокса Name: %1 (Caption: %2) Хандлер не TFlyListBoxHandler")
                            .arg(objectName(), CaptionOf(this)));
    }
    TCustomDropDownListBox::UpdateFromHandler();
}

// ---- the pop-up list ---------------------------------------------------------------------

TInternalDropDownListBox::TInternalDropDownListBox(TCustomDropDownListBox* IDDLBOwner)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FIDDLBOwner(IDDLBOwner)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without tracking, Qt reports moves only while a button is held, and the highlight would not
    // follow the pointer.
    setMouseTracking(true);
    FDeactivateConnection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                             [this](Qt::ApplicationState s) {
                                                 if (s != Qt::ApplicationActive && !platform::IsRetired(this) && FIDDLBOwner)
                                                     FIDDLBOwner->InternalDropDownListBoxClose();
                                             });
}

TInternalDropDownListBox::~TInternalDropDownListBox()
{
    // QObject would cut the connection only in its own destructor, after the members the lambda
    // reads are gone.
    QObject::disconnect(FDeactivateConnection);
}

void TInternalDropDownListBox::ShowDropDownMenu(int ALeft, int ATop, QWidget* Papa, int AWidth)
{
    QScreen* s = Papa ? Papa->screen() : nullptr;
    // QRect::bottom() is one less than the true edge, hence the + 1. Without a screen the limit is
    // so large that the list is not moved.
    const int screenBottom = s ? s->geometry().bottom() + 1 : 1 << 20;
    const int room = screenBottom - ATop + 1;
    // The 2 extra pixels are the border line above and below the rows, which is why painting and
    // hit testing start the rows at 1.
    const int h = Count() * ItemHeight() + 2;
    // On a screen ending at 1080 with the list starting at 1000 the room is 81; a height of 202
    // gives a shift of -121, so the list starts at 879.
    const int shift = room - h < 0 ? room - h : 0;  // a list that would pass the screen bottom moves up
    setGeometry(ALeft, ATop + shift, AWidth, h);
    show();
}

void TInternalDropDownListBox::SetSelected(int Position)
{
    // Outside the rows means no selection, and a choice made with -1 is ignored by the box.
    if (Position < 0 || Position >= Count()) Position = -1;
    if (Position == FSelected) return;
    FSelected = Position;
    update();
}

void TInternalDropDownListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // The box draws the rows, so each list kind can give them its own look.
    for (int i = 0; i < Count(); ++i)
        FIDDLBOwner->DrawListItem(p, i, QRect(1, 1 + i * ItemHeight(), width() - 2, ItemHeight()), i == FSelected);
}

void TInternalDropDownListBox::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (!rect().contains(pt)) {
        SetSelected(-1);
        return;
    }
    SetSelected((pt.y() - 1) / ItemHeight());
}

void TInternalDropDownListBox::mousePressEvent(QMouseEvent* e)
{
    // The choice may free the owner; this list is then already closed.
    const QPointer<TCustomDropDownListBox> owner = FIDDLBOwner;
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::LeftButton && rect().contains(pt)) {
        // The press chooses the line under it, whether or not the pointer moved there first.
        const int y = pt.y() - 1;
        // Integer division rounds toward zero, so a press on the top border, where y is -1, would
        // count as the first row without the test. The bottom border gives Count(), which
        // SetSelected turns into -1.
        SetSelected(y >= 0 ? y / ItemHeight() : -1);
        owner->InternalDropDownListBoxItemSelected();
    }
    if (owner) owner->InternalDropDownListBoxClose();
    e->accept();
}

void TInternalDropDownListBox::wheelEvent(QWheelEvent* e)
{
    // One wheel notch is 120, and smaller movements give no step. Turning up moves the highlight
    // up; with nothing selected the count starts from row 0, so one notch down selects row 1. The
    // choice itself still needs a press.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0 && Count() > 0) SetSelected(std::clamp((FSelected < 0 ? 0 : FSelected) - steps, 0, Count() - 1));
    e->accept();
}

void TInternalDropDownListBox::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        FIDDLBOwner->InternalDropDownListBoxClose();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TInternalDropDownListBox::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Closed from outside (a click elsewhere while the list holds the pointer).
    if (!platform::IsRetired(this) && FIDDLBOwner) FIDDLBOwner->InternalDropDownListBoxClose();
}
