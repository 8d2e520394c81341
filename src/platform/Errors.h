#pragma once
// Exception types of the system. Every failure raised as an exception
// (assertions, range and conversion errors, floating-point traps) is one of
// these, carrying its message as text.
#include <QString>
#include <array>
#include <exception>
#include <string>

// Base of every exception the system raises; Message() is what dialogs and
// remote clients see.
class EKestraError : public std::exception {
public:
    explicit EKestraError(QString message);
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FWhat.c_str(); }
    // The return addresses of the stack where the error was raised, the
    // innermost first (the exception dialog shows them as its trace).
    void* const* RaiseFrames() const { return FFrames.data(); }
    int RaiseFrameCount() const { return FFrameCount; }

private:
    QString FMessage;
    std::string FWhat;
    std::array<void*, 48> FFrames{};
    int FFrameCount = 0;
};

// A failed internal consistency check: the text plus the source file and line.
class EAssertionFailed : public EKestraError {
public:
    EAssertionFailed(const QString& text, const char* file, int line);
    const QString& Text() const { return FText; }
    const QString& File() const { return FFile; }
    int Line() const { return FLine; }

private:
    QString FText;
    QString FFile;
    int FLine;
};

// An index or value outside its allowed range ("Range check error").
class ERangeError : public EKestraError {
public:
    explicit ERangeError(const QString& message = QStringLiteral("Range check error"))
        : EKestraError(message) {}
};

// A text that does not convert to the value asked for.
class EConvertError : public EKestraError {
public:
    explicit EConvertError(const QString& message) : EKestraError(message) {}
    // The number conversion's own words for a text that is no number.
    static EConvertError NotAFloat(const QString& text)
    {
        return EConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value"));
    }
    static EConvertError NotAnInteger(const QString& text)
    {
        return EConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value"));
    }
};

// The three floating-point failures, raised by explicit checks where a trap
// would have fired.
class EInvalidOp : public EKestraError {
public:
    EInvalidOp() : EKestraError(QStringLiteral("Invalid floating point operation")) {}
};
class EZeroDivide : public EKestraError {
public:
    EZeroDivide() : EKestraError(QStringLiteral("Floating point division by zero")) {}
};
class EOverflow : public EKestraError {
public:
    EOverflow() : EKestraError(QStringLiteral("Floating point overflow")) {}
};

[[noreturn]] void RaiseAssertion(const QString& text, const char* file, int line);

// Fails with the assertion exception when the condition does not hold.
#define KASSERT(cond, text)                                   \
    do {                                                      \
        if (!(cond)) ::RaiseAssertion((text), __FILE__, __LINE__); \
    } while (0)
#define KASSERT_FAIL(text) ::RaiseAssertion((text), __FILE__, __LINE__)
