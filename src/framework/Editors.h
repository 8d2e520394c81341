#pragma once
// The numeric editor control: a value box, a progress strip that doubles as a
// drag zone, and five step buttons (two fine, middle, two coarse). It only
// sends step commands and typed values to its edit handler; the handler does
// the arithmetic, the limits and the change protocol.
#include <QPoint>
#include <QString>

#include "framework/EditHandlers.h"
#include "framework/StyledControl.h"

class QMenu;
class QTimer;
class TApplEditor;

enum TControlStatus { csOff, csMouseAct, csMouseCapt, csKbdAct, csKbdAct_Mouse, csMouseAct_Cbd };
enum TMouseDirection { tmdUndefined, tmdVert, tmdHoriz };

// The keypad dialog for an editor (installed by the keypad page).
using TOnEditorCalculator = void (*)(TApplEditor* Editor);
// The display's enlarged copy of the focused editor.
using TOnKingSizeEditor = void (*)(bool Focused, TApplEditor* Editor, bool MnemonicChanged, bool FromKingSize,
                                   bool LabelChanged);
extern TOnEditorCalculator OnEditorCalculator;
extern TOnKingSizeEditor OnKingSizeEditor;
// The last normal editor that took the focus by a mouse click, or none.
extern TApplEditor* LastClickedEditor;
extern bool KingSizeEditorClicked;

class TApplEditor : public TAppleStyleControlAbstract {
public:
    // Part indexes besides the five buttons 0..4.
    static constexpr int kProgressPart = 5;
    static constexpr int kValuePart = 10;
    static constexpr int kMiddlePart = 2;

    explicit TApplEditor(QWidget* AOwner = nullptr) : TApplEditor(AOwner, false) {}
    ~TApplEditor() override;

    // ---- switcher operations ----
    void SetMnemonics(const QString& Value) override;
    void HandlerAttached() override;
    void SetHasFocus(bool Value) override;
    void UpdateFromHandler() override;
    QString KindWord() const override;
    int ButtonAt(int X, int Y) override;
    void ButtonDown(int Index, int X, int Y) override;
    void ButtonUp(int Index) override;

    // ---- public interface ----
    TProtoEditApplHandler* GetMyHandler() const;
    // A key of the keypad ('z' is Backspace, 'y' Escape); answers whether direct entry is on afterwards.
    bool DevelopPressedKeyFromCalculator(QChar Key);
    int GetDefaultHeight() const { return FKingSize ? 77 : 45; }
    bool GetDirectEnter() const { return FDirectEnter; }
    QString GetUnicalName() const;
    QString GetKingSizeLabel() const;
    QString KingSizeLabel() const { return FKingSizeLabel; }
    void SetKingSizeLabel(const QString& Value);
    QString AddString() const { return FAddString; }
    void SetAddString(const QString& Value);
    bool YellowOnRed() const { return FYellowOnRed; }
    void SetYellowOnRed(bool Value);
    TColor BG_Color_Red() const { return FBG_Color_Red; }
    void SetBG_Color_Red(TColor Value);
    TColor Txt_Color_Yellow() const { return FTxt_Color_Yellow; }
    void SetTxt_Color_Yellow(TColor Value);
    QMenu* PopUpMenu() const { return FPopUpMenu; }
    // Frees and removes the context menu (the keypad's own editor has none).
    void FreePopUpMenu();
    // The action of a context-menu item by its name ("Calc", "Max", "Mid", "Min").
    void PopUpMenuItemClick(const QString& Name);

    // ---- state, for the display and for tests ----
    TRectL GetPartRect(int Index) const;
    TControlStatus ControlStatus() const { return FControlStatus; }
    QString ValueStr() const { return FValueStr; }
    QString DirectEnteredString() const { return FDirectEnteredString; }
    int UDWidth() const;
    int MidWidth() const;
    double ProgressValue() const { return FProgressValue; }
    bool ProgressBarCaptured() const { return FProgressBarCaptured; }
    TMouseDirection MouseDirection() const { return FMouseDirection; }
    bool IsKingSize() const { return FKingSize; }
    bool BehavIntHex() const { return FBehavIntHex; }
    bool RepeatTimerActive() const;
    int RepeatTimerInterval() const;
    // One tick of the auto-repeat timer.
    void RepeatTick();
    // The typed-entry handling of one character (after the keyboard layout mapping).
    void KeyPressChar(QChar Key);

protected:
    TApplEditor(QWidget* AOwner, bool KingSize);
    void PaintControl(QPainter& p) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool event(QEvent* e) override;

    // Ends button stepping and direct entry (focus lost).
    void ExitStep();

private:
    void UpdateLayout();
    void SetControlStatus(TControlStatus New);
    void StartChange(int Part);
    void EndChange();
    void SwitchPart(int A, int B);
    void MiddleValue();
    void RedrawPart(int) { update(); }
    void EndDrag();
    void DragStep(int X, int Y);
    void WrapAtScreenEdge(const QPoint& Global);
    void SetDirectEnter(bool Value);
    void AppendEntryChar(QChar Ch);
    void ApplyEntry(double Multiplier);
    void HandleKeyDown(QKeyEvent* e);
    void BuildPopUpMenu();

    QString FDirectEnteredString;
    QString FValueStr = QStringLiteral("Value");
    int FUDWidth = 0;
    int FMidWidth = 0;
    TEditProgressType FProgressType = teptPositive;
    double FProgressValue = 0;
    TControlStatus FControlStatus = csOff;
    int FKbdBtn = 0;
    int FMouseBtn = 0;
    int FPressedKBD = 0;
    bool FMiddleD = false;
    bool FFineOnLeft = true;
    TIncrementType FIncrementType = itVertical;
    bool FBehavReverseOn = false;
    QTimer* FEdTimer = nullptr;
    bool FDirectEnter = false;
    bool FYellowOnRed = false;
    bool FProgressBarCaptured = false;
    bool FInProgressBarZone = false;
    QPoint FProgressBarBeginDetectAzimut;
    int FProgressBarBeginChangingX = 0;
    int FProgressBarBeginChangingY = 0;
    TMouseDirection FMouseDirection = tmdUndefined;
    bool FBehavIntHex = false;
    double FBeginAccelerationTime = 0;  // monotonic milliseconds
    bool FLastChangingIsFine = false;
    double FPrBarY_Speed = 1;
    bool FFineStepNone = false;
    QString FAddString;
    QString FKingSizeLabel;
    TColor FBG_Color_Red = 255;
    TColor FTxt_Color_Yellow = 65535;
    bool FKingSize = false;
    QMenu* FPopUpMenu = nullptr;
    int FUnicalNumber = 0;
};

// The large editor that the display shows as an enlarged copy of the focused one.
class TApplKingSizeEditor : public TApplEditor {
public:
    explicit TApplKingSizeEditor(QWidget* AOwner = nullptr) : TApplEditor(AOwner, true) {}

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};
