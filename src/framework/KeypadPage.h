#pragma once
// The numeric keypad: a small modal window with digit, suffix and Min/Mid/Max
// keys that edits the same handler as the editor it was opened from. Its key
// grids are bound to control-only check handlers whose after-change
// procedures turn a pressed key into a key for the keypad's own editor; all
// changes made while it is open form one undo step, which Cancel takes back.
#include <QDialog>

class TApplCheckBtnsGrid;
class TApplEditor;
class TApplePassiveBtn;
class TProtoEditApplHandler;
class QPushButton;
class TAppleHandler;

// Modal results of the keypad.
constexpr int kKeypadOK = 1;
constexpr int kKeypadCancel = 2;

class TCalc_SM_Apple : public QDialog {
public:
    explicit TCalc_SM_Apple(QWidget* parent = nullptr);

    // Hands a key to the keypad's editor ('?' is ignored).
    void PressButton(QChar Ch);
    bool Direct() const { return FDirect; }

    TApplCheckBtnsGrid* ApplCheckBtnsGrid1 = nullptr;
    TApplCheckBtnsGrid* chgrDigitsKeys = nullptr;
    TApplCheckBtnsGrid* chgrPostfixs = nullptr;
    TApplePassiveBtn* apbEnter = nullptr;
    TApplePassiveBtn* apbCancel = nullptr;
    TApplePassiveBtn* pbtnClear = nullptr;
    TApplePassiveBtn* pbtnBack = nullptr;
    TApplePassiveBtn* pbtnE = nullptr;
    QPushButton* btnInvisibleEnabled = nullptr;
    QPushButton* btnInvisibleCancel = nullptr;
    TApplEditor* CalcValue_FloatComp = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void reject() override;

private:
    bool FDirect = false;
};

// The one keypad (none until first use) and what it edits.
extern TCalc_SM_Apple* Calc_SM_Apple;
extern TProtoEditApplHandler* KeypadEditedHandler;
extern bool KeypadStepStarted;

// Registers the four key handlers under "Shadow:" and installs the keypad as
// the editors' calculator.
void AddCalcKeypadHandlers();
// Installs the undo gate; the finalization frees the keypad.
void InitializeKeypadPage();
void FinalizeKeypadPage();
// The keypad dialog for an editor bound to a numeric edit handler; answers
// the modal result (0 when the editor has no such handler).
int OpenCalcKeypad(TApplEditor* E);
// True while a change is to join the keypad's undo step.
bool KeypadUndoGate();

void OnKeypadSetTo(TAppleHandler* h);
void OnKeypadDigits(TAppleHandler* h);
void OnKeypadSuffix(TAppleHandler* h);
void OnKeypadEdits(TAppleHandler* h);
