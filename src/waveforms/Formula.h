#pragma once
// The formula of a math function, such as 2*sin(CH1)+F2^2 or log(M1, 10):
// parsed by recursive descent into a tree of elements (one class per grammar
// level) and evaluated over whole waveforms or, for a quick check, as one
// number taken from the first point of every source.
//
// Grammar, lowest precedence first: sum ('+' '-', left to right), product
// ('*' '/', left to right), power ('^' or "**", right to left), signed item,
// item (number, bracketed sum, constant, function call, source). Identifiers
// are case-insensitive; blanks and control characters may stand between
// tokens. Syntax errors raise EDFEvalLoadError "(pos): text" with the 1-based
// character position; errors of functions at evaluation time make the value NaN
// and are recorded (the first one) in the process-wide formula error record.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Errors.h"

class TSignalObj;

// Scalar arithmetic of the evaluator.
using TFloat = double;

// A syntax error, or a failure that ends an evaluation, with its position.
// The longest formula text that is parsed; a longer one is refused as a
// syntax error.
inline constexpr int kMaxFormulaLength = 4096;

class EDFEvalLoadError : public EKestraError {
public:
    // Message "(%d): %s" with the position and the text.
    static EDFEvalLoadError CreateAtPos(const QString& Msg, int Pos);
    int Pos() const { return FPos; }
    const QString& Text() const { return FText; }

private:
    EDFEvalLoadError(const QString& message, const QString& text, int pos);
    int FPos;
    QString FText;
};

// The value of an element: a number, or a waveform (a temporary signal object
// of its own, or one of the twelve source signals borrowed without a copy).
class TResVariant {
public:
    TResVariant() = default;
    explicit TResVariant(TFloat v) : FScalar(v) {}
    ~TResVariant();
    TResVariant(TResVariant&& other) noexcept;
    TResVariant& operator=(TResVariant&& other) noexcept;
    TResVariant(const TResVariant&) = delete;
    TResVariant& operator=(const TResVariant&) = delete;

    TFloat Scalar() const { return FScalar; }
    // Drops the waveform (frees it unless borrowed).
    void SetScalar(TFloat v);
    TSignalObj* VectoredSignal() const { return FVector; }
    bool IsVector() const { return FVector != nullptr; }
    bool VectorAssignedWithSource() const { return FVectorAssignedWithSource; }
    // The held waveform, first creating a temporary one (signal index None)
    // when none is held.
    TSignalObj* GetOrCreateVectoredSignal();
    // Borrows source signal 0..11.
    void AssignFVectorWithSignal(int signal);
    // Holds a temporary waveform made by the caller (taken over).
    void AdoptTemporary(TSignalObj* temporary);
    void FreeVecorWhenError();

private:
    TFloat FScalar = 0;
    TSignalObj* FVector = nullptr;
    bool FVectorAssignedWithSource = false;
};

// A temporary waveform for intermediate results (signal index None). Released
// ones are kept for reuse, so a formula evaluated at every acquisition does not
// allocate full waveform buffers each time.
TSignalObj* AcquireTemporarySignal();
void ReleaseTemporarySignal(TSignalObj* signal);
// Frees the kept temporaries.
void FreeTemporarySignals();

// ---- formula error record (process-wide) ----------------------------------------------
// Clears the record and turns collection on.
void StartFormulaErrorCollection();
void StopFormulaErrorCollection();
bool FormulaErrorCollecting();
const QString& FormulaErrorText();
int FormulaErrorBeginPos();
int FormulaErrorEndPos();
// With collection on and no error held yet: keeps the message, followed by
// "   (Pos. = b)" or "   (Pos. = b .. e)" when begin > 0, and the positions.
void RecordFormulaError(const QString& message, int beginPos, int endPos);

// ---- identifiers --------------------------------------------------------------------------
enum TIdentifierKind : uint8_t { idkConstant, idkFunction, idkFunction2, idkSource };
struct TFormulaIdentifier {
    const char* Name;
    TIdentifierKind Kind;
};
inline constexpr int kFormulaIdentifierCount = 31;
// Row i of the identifier table (PI, E, the functions, CH1..CH4, F1..F4, M1..M4).
const TFormulaIdentifier& FormulaIdentifier(int row);
// The first row whose name equals the upper-cased name, or -1.
int FindFormulaIdentifier(const QString& upperName);

// ---- element tree ---------------------------------------------------------------------------
class TAbstractElement {
public:
    explicit TAbstractElement(TAbstractElement* Parent);
    virtual ~TAbstractElement() = default;
    TAbstractElement(const TAbstractElement&) = delete;
    TAbstractElement& operator=(const TAbstractElement&) = delete;

    virtual QString Name() const { return QStringLiteral("a AbstractElement"); }
    virtual void Parse() = 0;
    virtual void AddChild(std::unique_ptr<TAbstractElement> Child) = 0;
    // A new value owned by the caller.
    virtual TResVariant Eval(bool InZeroPoint) = 0;
    virtual void Clear() {}

    uint8_t Tag() const { return FTag; }
    void SetTag(uint8_t v) { FTag = v; }
    int BeginPos() const { return FBeginPos; }
    int EndPos() const { return FEndPos; }
    TAbstractElement* Parent() const { return FParent; }

protected:
    // Creates an element of class T under this one, appends it and loads it
    // from this element's position; this element then stands where it stopped.
    template <class T>
    T* CreateRegisterAndLoad()
    {
        auto child = std::make_unique<T>(this);
        T* raw = child.get();
        AddChild(std::move(child));
        TAbstractElement* base = raw;
        base->Load();
        FPos = base->FPos;
        return raw;
    }
    void Load();
    QChar CurrentChar() const;
    bool IsEnd() const { return FPos > FEval_S.size(); }
    void Advance() { ++FPos; }
    void SkipBlanks();
    [[noreturn]] void RaiseSyntaxError(const QString& message);
    [[noreturn]] void SyntaxError();

    TAbstractElement* FParent;
    QString FEval_S;
    int FPos = 1;
    uint8_t FTag = 0;
    int FPointInResult = 0;
    int FBeginPos = 1;
    int FEndPos = 1;
    // Nesting depth of the element in its tree, bounded so that no text can
    // exhaust the stack.
    int FDepth = 0;
};

class TMultiChildAbstractElement : public TAbstractElement {
public:
    using TAbstractElement::TAbstractElement;
    QString Name() const override { return QStringLiteral("a Multi-Child AbstractElement"); }
    void AddChild(std::unique_ptr<TAbstractElement> Child) override { FChilds.push_back(std::move(Child)); }
    void Clear() override { FChilds.clear(); }
    int Count() const { return int(FChilds.size()); }
    TAbstractElement* Child(int i) const { return FChilds[size_t(i)].get(); }

protected:
    std::vector<std::unique_ptr<TAbstractElement>> FChilds;
};

class TSingleChildElement : public TAbstractElement {
public:
    using TAbstractElement::TAbstractElement;
    QString Name() const override { return QStringLiteral("a Single Child Element"); }
    void AddChild(std::unique_ptr<TAbstractElement> Child) override { FChild = std::move(Child); }
    void Clear() override { FChild.reset(); }
    TAbstractElement* Child() const { return FChild.get(); }

protected:
    TResVariant EvalChild(bool InZeroPoint);
    std::unique_ptr<TAbstractElement> FChild;
};

class TOperation_Plus_Minus : public TMultiChildAbstractElement {
public:
    using TMultiChildAbstractElement::TMultiChildAbstractElement;
    QString Name() const override { return QStringLiteral("Operation Plus-Minus"); }
    void Parse() override;
    TResVariant Eval(bool InZeroPoint) override;
};

class TOperation_Multiply_Divide : public TMultiChildAbstractElement {
public:
    using TMultiChildAbstractElement::TMultiChildAbstractElement;
    QString Name() const override { return QStringLiteral("Operation Mult-Div"); }
    void Parse() override;
    TResVariant Eval(bool InZeroPoint) override;
};

class TOperation_Power : public TMultiChildAbstractElement {
public:
    using TMultiChildAbstractElement::TMultiChildAbstractElement;
    QString Name() const override { return QStringLiteral("Operation Power"); }
    void Parse() override;
    TResVariant Eval(bool InZeroPoint) override;
};

class TMaxLevelOperation : public TSingleChildElement {
public:
    using TSingleChildElement::TSingleChildElement;
    QString Name() const override { return QStringLiteral("Max Level Operation"); }
    void Parse() override;
    TResVariant Eval(bool InZeroPoint) override { return EvalChild(InZeroPoint); }
};

class TParentheses : public TSingleChildElement {
public:
    using TSingleChildElement::TSingleChildElement;
    QString Name() const override { return QStringLiteral("Parentheses Element (скобки)"); }
    void Parse() override;
    TResVariant Eval(bool InZeroPoint) override { return EvalChild(InZeroPoint); }
};

class TUnaryOperation : public TSingleChildElement {
public:
    using TSingleChildElement::TSingleChildElement;
    QString Name() const override { return QStringLiteral("a Unary Operation"); }
    void Parse() override;
    TResVariant Eval(bool InZeroPoint) override;
    bool Minus() const { return FMinus; }

private:
    bool FMinus = false;
};

class TNumberConstant : public TAbstractElement {
public:
    using TAbstractElement::TAbstractElement;
    QString Name() const override { return QStringLiteral("Number Constant"); }
    void Parse() override;
    void AddChild(std::unique_ptr<TAbstractElement>) override {}
    TResVariant Eval(bool) override { return TResVariant(FValue); }
    double Value() const { return FValue; }

private:
    double FValue = 0;
};

class TIdentifierElement : public TMultiChildAbstractElement {
public:
    using TMultiChildAbstractElement::TMultiChildAbstractElement;
    QString Name() const override { return QStringLiteral("Identifier Element (Ch1, Sin, Pi, ...)"); }
    void Parse() override;
    TResVariant Eval(bool InZeroPoint) override;
    int Index() const { return FIndex; }

private:
    int FIndex = -1;
};

class TExpression : public TOperation_Plus_Minus {
public:
    explicit TExpression(TAbstractElement* Parent = nullptr);
    QString Name() const override { return QStringLiteral("The Expression"); }
    // Parses S into the tree, replacing any earlier tree; raises
    // EDFEvalLoadError on a syntax error (the tree is then not evaluable).
    void LoadFromString(const QString& S);
    // Evaluates the tree: over whole waveforms, or with every source read as
    // the number at its first point (the result is then a number). Raises the
    // assertion exception when no formula was loaded successfully.
    TResVariant Eval(bool InZeroPoint) override;
    void Clear() override;
    bool EquationValid() const { return FEquationValid; }
    void SetEquationValid(bool v) { FEquationValid = v; }
    const QString& Text() const { return FEval_S; }

private:
    bool FEquationValid = false;
    bool FLoaded = false;
};
