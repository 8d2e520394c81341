/*
 * Implements the single buttons: command buttons, a dialog button and on/off buttons, on top of a
 * common class that paints and handles Space. Command and dialog buttons act on release, through
 * ButtonUp and the virtual ButtonAction, while on/off buttons switch and notify on press. State
 * held by a handler comes back through UpdateFromHandler, which sets the stage that PaintControl
 * draws. The stored FStage is kept apart from what GetStage reports, because a disabled button
 * shows a disabled face without losing its stage.
 */
#include "framework/Buttons.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"
#include "platform/Retire.h"

namespace {
const QString kPic = QStringLiteral("\u00A6PIC:");
}

// ---- common button ------------------------------------------------------------------

TCustomApplButton::TCustomApplButton(QWidget* AOwner) : TAppleStyleControlAbstract(AOwner, false)
{
    resize(width(), 24);
}

// Derives the face from FStage and the enabled state. When disabled, a selected stage becomes
// isDisabledExclusive and any other, including a pressed one, becomes isDisabled.
TImageState TCustomApplButton::GetStage() const
{
    if (isEnabled()) return FStage;
    return (FStage == isExclusive || FStage == isDisabledExclusive) ? isDisabledExclusive : isDisabled;
}

void TCustomApplButton::SetStage(TImageState Value)
{
    FStage = Value;
    update();
}

void TCustomApplButton::SetHasFocus(bool Value)
{
    TAppleStyleControlAbstract::SetHasFocus(Value);
    update();
}

int TCustomApplButton::ButtonAt(int X, int Y)
{
    // A single button has index 0, and its border does not react: at 100 by 24 pixels the live
    // area is X 3 to 96 and Y 3 to 20.
    return (2 < X && X <= width() - 4 && 2 < Y && Y <= height() - 4) ? 0 : -1;
}

void TCustomApplButton::ButtonDown(int, int, int)
{
    SetStage(GetStage() == isUp ? isDownAfterUp : isDownAfterExclusive);
}

void TCustomApplButton::ButtonUp(int Index)
{
    TAppleStyleControlAbstract::ButtonUp(Index);
    // The stage is reset before the action runs. ButtonAction may lead the handler to call
    // UpdateFromHandler and show the command as executing, and a later reset would wipe that out.
    SetStage(isUp);
    ButtonAction(-1);
}

// Fills the record for drawing. Loaded belongs to the caller because the record may point to it
// and has to stay usable after this method returns.
void TCustomApplButton::PrepareThemaRecord(TThemaRecord& Rec, QPainter* Canvas, QImage& Loaded)
{
    InitThemaRecord(Rec, Canvas, ShrinkRect(ClientRectL(), 2, 2), Color());
    Rec.Stage = GetStage();
    Rec.Caption = FCaption;
    const QString upper = FCaption.toUpper();
    const int P = int(upper.indexOf(kPic));
    if (!FIcons_Res.isEmpty() || P >= 0) {
        QString resName;
        if (P >= 0) {
            Rec.Caption = FCaption.left(P);
            resName = upper.mid(P + kPic.size());
        }
        // An icon strip wins over a picture named in the caption, though the marker is still cut
        // from the shown text.
        if (HasIconStrip()) {
            Rec.aIcone = &FMulti_Icon;
            Rec.IconZone = GetIconRect(0);
            Rec.Icon_On = Rec.IconZone.Right > 0;
            Rec.IconBG_On = HasIconBackground(0);
            if (Rec.IconBG_On) Rec.IconBGZone = GetBackgroundIconRect();
        } else if (!resName.isEmpty()) {
            Loaded = LoadBitmapResource(resName);
            if (!Loaded.isNull()) Rec.aIcone = &Loaded;
        }
    }
}

void TCustomApplButton::PaintControl(QPainter& p)
{
    TThemaRecord rec;
    QImage loaded;
    PrepareThemaRecord(rec, &p, loaded);
    Thema().DrawThema(rec);
    // The focus mark is drawn over the finished face with the same record, so the loaded image
    // must still exist here.
    if (FHasFocus) {
        rec.Stage = isFocus;
        Thema().DrawThema(rec);
    }
}

void TCustomApplButton::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space) {
        // Auto-repeat is swallowed, so holding Space gives one ButtonDown and, at the real
        // release, one ButtonUp.
        if (!FSpaceKeyPressed && !e->isAutoRepeat()) {
            FSpaceKeyPressed = true;
            ButtonDown(0, 0, 0);
        }
        e->accept();
        return;
    }
    TAppleStyleControlAbstract::keyPressEvent(e);
}

void TCustomApplButton::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space) {
        if (!e->isAutoRepeat() && FSpaceKeyPressed) {
            FSpaceKeyPressed = false;
            ButtonUp(0);
        }
        e->accept();
        return;
    }
    TAppleStyleControlAbstract::keyReleaseEvent(e);
}

// ---- side-menu command button -------------------------------------------------------------

QString TAppleSideMenuCommandBtn::KindWord() const
{
    return QStringLiteral("Бок-меню батон");
}

void TAppleSideMenuCommandBtn::ButtonAction(int)
{
    if (!FMyHandler) {
        LogControlError(QStringLiteral("У Командной кнопки бок. меню Name: %1 (Caption: %2) нет Хандлера")
                            .arg(objectName(), FCaption));
        return;
    }
    // A handler of another type is ignored here; UpdateFromHandler is where that mismatch is
    // logged.
    if (auto* h = dynamic_cast<TSideCommandAppleHandler*>(FMyHandler)) h->CommandBtnPressedFromSwither();
}

void TAppleSideMenuCommandBtn::UpdateFromHandler()
{
    if (!FMyHandler) return;
    if (auto* h = dynamic_cast<TSideCommandAppleHandler*>(FMyHandler)) {
        // The button looks pressed for as long as the handler reports the command as executing.
        SetStage(h->GetExecuting() ? isDownAfterUp : isUp);
    } else {
        LogControlError(QStringLiteral("У Командной кнопки бок. меню Name: %1 (Caption: %2) Хандлер не TSideCommandAppleHandler")
                            .arg(objectName(), FCaption));
    }
    TCustomApplButton::UpdateFromHandler();
}

// ---- main command button ------------------------------------------------------------------------

TAppleMainCommandBtn::TAppleMainCommandBtn(QWidget* AOwner) : TCustomApplButton(AOwner)
{
    FMenuDefaultItem = -1;
}

TAppleMainCommandBtn::~TAppleMainCommandBtn()
{
    // The menu is created without a parent, so this button has to delete it.
    delete FPopup;
}

QString TAppleMainCommandBtn::KindWord() const
{
    return QStringLiteral("Мэйн-меню батон");
}

QString TAppleMainCommandBtn::MenuItemName(int Number)
{
    // The name doubles as the key for finding an action, and MenuItemClick reads the number back
    // by dropping the first 4 characters: "Item3" gives 3.
    return QStringLiteral("Item") + QString::number(Number);
}

void TAppleMainCommandBtn::SetMenuItems(const QStringList& Items)
{
    FMenuItems = Items;
    // An item of the old menu may be what changes the items.
    platform::RetireLater(FPopup);
    HandlerAttached();
}

// Reads the menu kind from the handler and builds the popup menu if there is none yet. Items are
// numbered without the delimiters, and that number is what the handler receives.
void TAppleMainCommandBtn::HandlerAttached()
{
    TCustomApplButton::HandlerAttached();
    auto* h = dynamic_cast<TMainCommandAppleHandler*>(FMyHandler);
    if (!h) {
        if (FMyHandler)
            LogControlError(QStringLiteral("У Главной Командной кнопка Name: %1 (Caption: %2) Хандлер не TMainCommandAppleHandler")
                                .arg(objectName(), FCaption));
        return;
    }
    int count = 0;
    bool radio = false;
    h->GetAdditionalInfoOfHandler(count, radio);
    FRadioMenu = radio;
    // An existing menu is kept, so attaching another handler refreshes just FRadioMenu.
    if (FMenuItems.isEmpty() || FPopup) return;
    auto* menu = new QMenu();
    FNActiveItems = 0;
    for (int i = 0; i < FMenuItems.size(); ++i) {
        const QString& line = FMenuItems[i];
        if (line == QLatin1String("~Delimiter")) {
            menu->addSeparator();
            continue;
        }
        // Numbers 0 to 10 are accepted and a twelfth item raises ERangeError. The menu is not yet
        // in FPopup at this point, so it has to be deleted here.
        if (FNActiveItems > 10) {
            delete menu;
            throw ERangeError();
        }
        QAction* a = menu->addAction(line);
        a->setObjectName(MenuItemName(FNActiveItems));
        a->setCheckable(true);
        // Applies a choice that SelectMenuItem stored before the menu existed.
        a->setChecked(FNActiveItems == FMenuItemSelect);
        a->setEnabled(true);
        if (FNActiveItems == FMenuDefaultItem) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
        // With the menu as context object, Qt drops the connection when the menu is destroyed.
        QObject::connect(a, &QAction::triggered, menu, [this, a] { MenuItemClick(a); });
        // Maps the item number back to its line. For the lines "A", "~Delimiter", "B", item 1 is
        // "B" and its entry is 2.
        FFullNumberOfItem[size_t(FNActiveItems)] = i;
        ++FNActiveItems;
    }
    // Stored before the count is checked, so the menu already has an owner whatever the check
    // does.
    FPopup = menu;
    KASSERT(FNActiveItems == count, QStringLiteral("Incorrent Number of Menu Items"));
}

void TAppleMainCommandBtn::contextMenuEvent(QContextMenuEvent* e)
{
    if (FPopup) FPopup->popup(e->globalPos());
}

// Records the chosen item and moves the check mark, with -1 for none. Without a menu just the
// number is kept, and HandlerAttached applies it when it builds one.
void TAppleMainCommandBtn::SelectMenuItem(int Number)
{
    if (FPopup && Number != FMenuItemSelect) {
        // The chosen item of a radio menu carries the check mark, also when
        // nothing was chosen before.
        if (FMenuItemSelect != -1)
            if (QAction* old = FPopup->findChild<QAction*>(MenuItemName(FMenuItemSelect))) old->setChecked(false);
        FMenuItemSelect = Number;
        if (FRadioMenu && Number != -1)
            if (QAction* a = FPopup->findChild<QAction*>(MenuItemName(Number))) a->setChecked(true);
        return;
    }
    FMenuItemSelect = Number;
}

void TAppleMainCommandBtn::MenuItemClick(QAction* Item)
{
    if (!Item) return;
    bool ok = false;
    const int n = Item->objectName().mid(4).toInt(&ok);
    if (!ok) return;
    SelectMenuItem(n);
    // A non-radio item never keeps a check mark of its own.
    if (!FRadioMenu) Item->setChecked(false);
    // Menu items report their number from 0 up, while ButtonAction sends -1 for a press of the
    // button itself.
    if (auto* h = dynamic_cast<TMainCommandAppleHandler*>(FMyHandler)) h->ReportButtonOrMenuEventsFromSwitcher(FMenuItemSelect);
    if (OnUpdateMe) OnUpdateMe(this);
}

void TAppleMainCommandBtn::ButtonAction(int)
{
    if (!FMyHandler) {
        LogControlError(QStringLiteral("У Main кнопки Name: %1 (Caption: %2) нет Хандлера").arg(objectName(), FCaption));
        return;
    }
    if (auto* h = dynamic_cast<TMainCommandAppleHandler*>(FMyHandler)) h->ReportButtonOrMenuEventsFromSwitcher(-1);
}

void TAppleMainCommandBtn::UpdateFromHandler()
{
    if (!FMyHandler) return;
    if (auto* h = dynamic_cast<TMainCommandAppleHandler*>(FMyHandler)) {
        SetStage(h->GetExecuting() ? isDownAfterUp : isUp);
        int count = 0;
        bool radio = false;
        h->GetAdditionalInfoOfHandler(count, radio);
        // A menu that is not a radio menu has no lasting choice, so the number left by the last
        // click is cleared.
        SelectMenuItem(radio ? h->GetRadioMenuChoicedItem() : -1);
    } else {
        LogControlError(QStringLiteral("У Главной Командной кнопка Name: %1 (Caption: %2) Хандлер не TMainCommandAppleHandler")
                            .arg(objectName(), FCaption));
    }
    TCustomApplButton::UpdateFromHandler();
}

// ---- passive (dialog) button -----------------------------------------------------------------------

TApplePassiveBtn::TApplePassiveBtn(QWidget* AOwner) : TCustomApplButton(AOwner)
{
    SetMnemonics(QStringLiteral("None Handler"));
}

QString TApplePassiveBtn::KindWord() const
{
    return QStringLiteral("Неопределенный");
}

void TApplePassiveBtn::SetFormModalResult()
{
    // Zero means the button does not close the dialog. With any other value the surrounding
    // QDialog is finished with that result; other windows are left alone.
    if (FModalResult == 0) return;
    if (auto* d = qobject_cast<QDialog*>(window())) d->done(FModalResult);
}

void TApplePassiveBtn::ButtonAction(int)
{
    if (OnUpdateMe) OnUpdateMe(this);
    SetFormModalResult();
}

// Reached from a left click and from the dialog's Enter or Escape key. The result is set before
// OnClick runs, so the dialog has already been told to finish by then.
void TApplePassiveBtn::Click()
{
    SetFormModalResult();
    if (OnClick) OnClick(this);
}

void TApplePassiveBtn::mouseReleaseEvent(QMouseEvent* e)
{
    // The press state is read before the base handler gets the event, so the decision does not
    // depend on what that handler does to these fields. A release outside the button is no click.
    const bool clicked = FMouseDowned && FActiveBtn >= 0 && e->button() == Qt::LeftButton &&
                         rect().contains(e->position().toPoint());
    TCustomApplButton::mouseReleaseEvent(e);
    if (clicked) Click();
}

// Moves the event filter to the window the button now belongs to, so that the default and cancel
// keys work while another control has the focus. A button that is its own window watches nothing.
void TApplePassiveBtn::WatchDialogKeys()
{
    QWidget* w = window();
    if (w == FWatched) return;
    if (FWatched) FWatched->removeEventFilter(this);
    FWatched = (w && w != this) ? w : nullptr;
    if (FWatched) FWatched->installEventFilter(this);
}

void TApplePassiveBtn::changeEvent(QEvent* e)
{
    // A new parent can mean a new window, and without this the filter would stay on the old one.
    if (e->type() == QEvent::ParentChange) WatchDialogKeys();
    TCustomApplButton::changeEvent(e);
}

bool TApplePassiveBtn::eventFilter(QObject* o, QEvent* e)
{
    if (o == FWatched && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // The keypad modifier is not in the mask, so Enter on the numeric pad counts as plain.
        const bool plain = (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
        const bool enter = (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && FDefault;
        const bool escape = k->key() == Qt::Key_Escape && FCancel;
        if (plain && (enter || escape) && isEnabled() && VisibleWanted() && focusPolicy() != Qt::NoFocus) {
            Click();
            // Returning true stops the key here, so the dialog does not also react to it.
            return true;
        }
    }
    return TCustomApplButton::eventFilter(o, e);
}

// ---- on/off buttons ------------------------------------------------------------------------------------

QString TApplOnOffButton::KindWord() const
{
    return QStringLiteral("Он-Офф");
}

void TCustomApplOnOffButton::SetIsON(bool Value)
{
    // Program code can set the value just in passive mode; otherwise the handler owns it and it
    // arrives through UpdateFromHandler.
    if (!FPassiveHandler || Value == FOn) return;
    FOn = Value;
    UpdateOnOffStage();
    if (OnUpdateMe) OnUpdateMe(this);
}

// Brings the stage in line with FOn but leaves a pressed stage alone, so an update that arrives
// during a press does not pop the button up. ButtonUp settles the face afterwards.
void TCustomApplOnOffButton::UpdateOnOffStage()
{
    if (!isEnabled()) {
        SetStage(FOn ? isDisabledExclusive : isDisabled);
        return;
    }
    if (FOn) {
        if (FStage == isUp || FStage == isDisabled || FStage == isDisabledExclusive) SetStage(isExclusive);
    } else {
        if (FStage == isDisabled || FStage == isExclusive || FStage == isDisabledExclusive) SetStage(isUp);
    }
}

void TCustomApplOnOffButton::changeEvent(QEvent* e)
{
    TCustomApplButton::changeEvent(e);
    // The stage stored while disabled must not outlive the disabling.
    if (e->type() == QEvent::EnabledChange) UpdateOnOffStage();
}

void TCustomApplOnOffButton::SendOnOffToHandler()
{
    if (!FMyHandler) {
        LogControlError(QStringLiteral("У ON/OFF кнопки Name: %1 (Caption: %2, Мнемоника: \"%3\" ) нет Хандлера")
                            .arg(objectName(), FCaption, GetFullMnemonic()));
        return;
    }
    // In passive mode the button keeps its own value, and OnUpdateMe is what announces the change.
    if (FPassiveHandler) return;
    auto* h = dynamic_cast<TOnOffAppleHandler*>(FMyHandler);
    if (!h) return;
    h->SwitchValueFromSwitcher(FOn);
    // A refused or altered value shows as the handler holds it.
    if (FMyHandler == h && h->GetValueForProgram() != FOn) UpdateFromHandler();
}

// The base call comes first because it picks the pressed face from the old state. If an off button
// is pressed and the handler refuses, FOn goes to true and back to false while the face stays
// pressed, and ButtonUp then shows isUp.
void TCustomApplOnOffButton::ButtonDown(int Index, int X, int Y)
{
    TCustomApplButton::ButtonDown(Index, X, Y);
    FOn = !FOn;
    if (OnUpdateMe) OnUpdateMe(this);
    SendOnOffToHandler();
}

// The base version is not called, so ButtonAction does not run: the change was already sent on
// press.
void TCustomApplOnOffButton::ButtonUp(int)
{
    SetStage(FOn ? isExclusive : isUp);
}

void TCustomApplOnOffButton::UpdateFromHandler()
{
    if (!FMyHandler) return;
    // In passive mode FOn is not overwritten from the handler, though the common update below
    // still runs.
    if (!FPassiveHandler) {
        if (auto* h = dynamic_cast<TOnOffAppleHandler*>(FMyHandler)) {
            FOn = h->GetValueForProgram();
            UpdateOnOffStage();
        } else {
            LogControlError(QStringLiteral("У ON/OFF кнопки Name: %1 (Caption: %2) Хандлер не TOnOffAppleHandler")
                                .arg(objectName(), FCaption));
        }
    }
    TCustomApplButton::UpdateFromHandler();
}

// ---- source on/off button -----------------------------------------------------------------------------

QString TApplSourceOnOffBtn::KindWord() const
{
    return QStringLiteral("Сорс-Батон");
}

void TApplSourceOnOffBtn::PrepareThemaRecord(TThemaRecord& Rec, QPainter* Canvas, QImage& Loaded)
{
    // The base fills the whole record, so the two colours are added after it.
    TCustomApplOnOffButton::PrepareThemaRecord(Rec, Canvas, Loaded);
    Rec.ScreenColor = FBG_Color;
    Rec.SourceColor = FMainColor;
}

void TApplSourceOnOffBtn::ButtonDown(int Index, int X, int Y)
{
    // With FAllowUp off, a button that is already on ignores the press and can be switched off by
    // its handler but not by the user.
    if (FAllowUp || GetStage() != isExclusive) TCustomApplOnOffButton::ButtonDown(Index, X, Y);
}

void TApplSourceOnOffBtn::ButtonUp(int Index)
{
    // Mirrors the test in ButtonDown. After an ignored press the stage is still isExclusive and
    // the release is ignored too; after an accepted one the stage is a pressed one, so the release
    // goes through.
    if (FAllowUp || GetStage() != isExclusive) TCustomApplOnOffButton::ButtonUp(Index);
}

void TApplSourceOnOffBtn::UpdateFromHandler()
{
    TCustomApplOnOffButton::UpdateFromHandler();
    // The colours are refreshed with the value, since PrepareThemaRecord passes both to the theme.
    UpdateColorsFromHandler();
}
