#pragma once
// The modal "Formula Editor" window for the formula of one math function.
// Typing, on-screen keys, function and source buttons insert text at the
// caret; after every change the text is parsed and evaluated at the first
// point of its sources and the result or the positioned error is shown. OK
// stores the text in the function's "F<n>:Formula" setting as one undo step.
#include <QString>
#include <memory>

#include "framework/LanguageForm.h"

class QLabel;
class QPlainTextEdit;
class TApplCheckBtnsGrid;
class TApplMenuPanel;
class TApplPassiveBtnsGrid;
class TApplRadioBtnsGrid;
class TApplePassiveBtn;
class TDropDownListBox;
class TExpression;

class TFormulaEditor_SmA : public TLanguageForm {
public:
    enum { mrOk = 1, mrCancel = 2 };
    explicit TFormulaEditor_SmA(QWidget* AOwner = nullptr);
    ~TFormulaEditor_SmA() override;

    QString FunctionName() const { return FFunctionName; }
    void SetFunctionName(const QString& Name);
    // The whole text of the memo; writing clears it, sets the text and puts the caret at its end.
    QString Formula() const;
    void SetFormula(const QString& Text);
    // Parses and evaluates the joined lines; true when OK may be pressed.
    bool CheckFormula();
    // Inserts at the caret (a selection is not replaced); the caret goes behind it.
    void AddStringToCurrentPosOfEdit(const QString& Text);
    // "Show": selects the part of the text the last error names.
    void ShowErrorPart();
    // Caret keys and "Del".
    void CursorToBegin();
    void CursorToEnd();
    void CursorLeft();
    void CursorRight();
    void DelChar();
    void Clear();
    // Shows the function grid of the category ("Alg" 0, "Trig" 1).
    void ApplyFormulaCategory(int Category);

    // Runs modally; the modal result.
    int ShowModal();
    void Done(int Result);
    int ModalResult() const { return FModalResult; }

    TApplMenuPanel* mpFormulaEditor = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* edFormula = nullptr;
    QLabel* lblError = nullptr;
    TApplRadioBtnsGrid* ApplRadioBtnsGrid1 = nullptr;
    TApplCheckBtnsGrid* ApplCheckBtnsGrid2 = nullptr;
    TDropDownListBox* DropDownListBox1 = nullptr;
    TApplCheckBtnsGrid* chbDigits = nullptr;
    TApplePassiveBtn* ApplePassiveBtn4 = nullptr;
    TApplPassiveBtnsGrid* pgAlgebra = nullptr;
    TApplPassiveBtnsGrid* pgTrigonometry = nullptr;
    TApplePassiveBtn* pbtnShow = nullptr;
    TApplePassiveBtn* pbtnOK = nullptr;
    TApplePassiveBtn* ApplePassiveBtn2 = nullptr;
    TApplePassiveBtn* ApplePassiveBtn3 = nullptr;
    TApplePassiveBtn* pbCursorLeft = nullptr;
    TApplePassiveBtn* pbCursorRight = nullptr;
    TApplePassiveBtn* pbCursorToBegin = nullptr;
    TApplePassiveBtn* pbCursorToEnd = nullptr;
    TApplePassiveBtn* pbDelChar = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool PrevIsLineBreakPair() const;
    bool NextIsLineBreakPair() const;
    std::unique_ptr<TExpression> FEquator;
    QString FFunctionName;
    int FModalResult = 0;
};

// The one editor window while it is open, else null.
TFormulaEditor_SmA* FormulaEditorWindow();

// The formula text setting of function n (0..3): read, and set as a program change.
QString GetFunctionFormula(int n);
void SetFunctionFormula(int n, const QString& Text);
// Opens the editor on function n (0..3); OK stores the text as one undo step.
// True when the user pressed OK.
bool OpenFormulaEditor(int n);

// Registers the editor's "Shadow:Formula:" commands (a step of the command-tree build).
void RegisterFormulaEditorCommands();
