/*
 * Declares single-button controls that share one base, which holds the stage, paints through a
 * face record that subclasses can refill, and takes mouse and key events. The menu, main and
 * dialog buttons put their effect in ButtonAction. The on/off pair leaves that empty and overrides
 * ButtonDown and ButtonUp instead, keeping its state in FOn. Classes that override
 * UpdateFromHandler take their state from an attached handler, while the dialog button works with
 * its form's modal result and a click callback.
 */
#pragma once
// Single styled buttons: side-menu command, main command with pop-up menu,
// dialog (passive) button, on/off button and signal-source on/off button.
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>

#include "framework/StyledControl.h"

class QMenu;
class QAction;

class TCustomApplButton : public TAppleStyleControlAbstract {
public:
    explicit TCustomApplButton(QWidget* AOwner = nullptr);

    int ButtonAt(int X, int Y) override;
    void ButtonDown(int Index, int X, int Y) override;
    void ButtonUp(int Index) override;
    void SetHasFocus(bool Value) override;

    // The effective stage (disabled stages while the control is disabled).
    TImageState GetStage() const;
    // The raw field, without the disabled mapping that GetStage applies. Compare against this one
    // when deciding whether the stage itself has changed.
    TImageState StoredStage() const { return FStage; }
    void SetStage(TImageState Value);

    // Fills the face record; Loaded keeps a bitmap loaded for this one drawing.
    virtual void PrepareThemaRecord(TThemaRecord& Rec, QPainter* Canvas, QImage& Loaded);
    // Pure virtual, so each concrete button must supply it, even if only as an empty body.
    virtual void ButtonAction(int Index) = 0;

protected:
    void PaintControl(QPainter& p) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

    TImageState FStage = isUp;
    bool FSpaceKeyPressed = false;
};

class TAppleSideMenuCommandBtn : public TCustomApplButton {
public:
    using TCustomApplButton::TCustomApplButton;
    void UpdateFromHandler() override;
    void ButtonAction(int Index) override;
    QString KindWord() const override;
};

class TAppleMainCommandBtn : public TCustomApplButton {
public:
    explicit TAppleMainCommandBtn(QWidget* AOwner = nullptr);
    ~TAppleMainCommandBtn() override;

    void UpdateFromHandler() override;
    void HandlerAttached() override;
    void ButtonAction(int Index) override;
    QString KindWord() const override;

    QStringList MenuItems() const { return FMenuItems; }
    void SetMenuItems(const QStringList& Items);
    int MenuDefaultItem() const { return FMenuDefaultItem; }
    // Only stores the number. Neither the menu nor the drawing is refreshed here.
    void SetMenuDefaultItem(int v) { FMenuDefaultItem = v; }
    int GetMenuItemSelect() const { return FMenuItemSelect; }
    void SelectMenuItem(int Number);
    static QString MenuItemName(int Number);
    void MenuItemClick(QAction* Item);
    // The pop-up menu, null until built.
    QMenu* PopupMenu() const { return FPopup; }
    // Menu position of item number n (0..10).
    int FullNumberOfItem(int n) const { return FFullNumberOfItem.at(size_t(n)); }
    int NActiveItems() const { return FNActiveItems; }
    bool RadioMenu() const { return FRadioMenu; }

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QStringList FMenuItems;
    bool FRadioMenu = false;
    // Minus one stands for no item, since 0 is a valid item number.
    int FMenuItemSelect = -1;
    int FMenuDefaultItem = -1;
    // Eleven slots for item numbers 0 to 10. FullNumberOfItem reads them with at(), so 11 throws
    // std::out_of_range, and so does -1, which becomes a huge size_t.
    std::array<int, 11> FFullNumberOfItem{};
    int FNActiveItems = 0;
    QMenu* FPopup = nullptr;
};

class TApplePassiveBtn : public TCustomApplButton {
public:
    explicit TApplePassiveBtn(QWidget* AOwner = nullptr);
    void ButtonAction(int Index) override;
    QString KindWord() const override;

    int ModalResult() const { return FModalResult; }
    void SetModalResult(int v) { FModalResult = v; }
    bool Cancel() const { return FCancel; }
    // Cancel and Default both depend on keys that reach the dialog rather than this button, so
    // either setter has to run WatchDialogKeys again after changing its flag.
    void SetCancel(bool v) { FCancel = v; WatchDialogKeys(); }
    bool Default() const { return FDefault; }
    void SetDefault(bool v) { FDefault = v; WatchDialogKeys(); }
    // The click: the form's modal result, then the click event.
    void Click();
    // May be left empty. Calling an empty std::function throws std::bad_function_call, so it has
    // to be tested before use.
    std::function<void(TApplePassiveBtn*)> OnClick;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void SetFormModalResult();
    void WatchDialogKeys();
    int FModalResult = 0;
    bool FCancel = false;
    bool FDefault = false;
    // A QPointer turns null by itself when the watched widget is destroyed, so this button can
    // outlive that widget without keeping a dangling pointer.
    QPointer<QWidget> FWatched;
};

class TCustomApplOnOffButton : public TCustomApplButton {
public:
    using TCustomApplButton::TCustomApplButton;
    void UpdateFromHandler() override;
    void ButtonDown(int Index, int X, int Y) override;
    void ButtonUp(int Index) override;
    // Deliberately does nothing: the switching is done by the ButtonDown and ButtonUp overrides,
    // and this body only satisfies the pure virtual in the base.
    void ButtonAction(int Index) override {}

    bool isON() const { return FOn; }
    // Honoured only in PassiveHandler mode.
    void SetIsON(bool Value);
    bool PassiveHandler() const { return FPassiveHandler; }
    // Sets the mode only. FOn keeps its present value until SetIsON or a handler update changes
    // it.
    void SetPassiveHandler(bool v) { FPassiveHandler = v; }
    void UpdateOnOffStage();
    void SendOnOffToHandler();

protected:
    void changeEvent(QEvent* e) override;

    bool FPassiveHandler = false;
    bool FOn = false;
};

class TApplOnOffButton : public TCustomApplOnOffButton {
public:
    using TCustomApplOnOffButton::TCustomApplOnOffButton;
    QString KindWord() const override;
};

class TApplSourceOnOffBtn : public TCustomApplOnOffButton {
public:
    using TCustomApplOnOffButton::TCustomApplOnOffButton;
    void UpdateFromHandler() override;
    void ButtonDown(int Index, int X, int Y) override;
    void ButtonUp(int Index) override;
    void PrepareThemaRecord(TThemaRecord& Rec, QPainter* Canvas, QImage& Loaded) override;
    QString KindWord() const override;

    bool AllowUp() const { return FAllowUp; }
    void SetAllowUp(bool v) { FAllowUp = v; }

private:
    bool FAllowUp = false;
};
