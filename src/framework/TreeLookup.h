#pragma once
// Lookups of handlers in the command tree by their path, for code that reads
// or sets another feature's settings: the loud form for a path that must
// exist (a typo stops the test build at the lookup) and the optional form for
// one that may be missing.
#include <QString>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

class TAppleHandler;

namespace tree_lookup_detail {
// The handler at a command path, or null (no command tree yet, or no such path).
TAppleHandler* HandlerOrNull(const QString& path);
template <class T>
T* As(TAppleHandler* h)
{
    if constexpr (std::is_same_v<T, TAppleHandler>)
        return h;
    else
        return dynamic_cast<T*>(h);
}
}  // namespace tree_lookup_detail

// A lookup that had to find a handler and did not: in the test build it stops
// the program with the path, the kind wanted and the place of the lookup, so
// that a mistyped path shows at once; otherwise it does nothing and the lookup
// gives null, as an optional one does.
void ReportMissingHandler(const QString& path, const char* kind, const char* file, int line);
// Whether ReportMissingHandler stops the program (the test build).
bool MissingHandlerIsFatal();

// The handler of kind T at a command path that exists whenever the caller
// runs. A missing path or a handler of another kind is reported as above and
// gives null.
template <class T = TAppleHandler>
T* HandlerAt(const QString& path, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    T* h = tree_lookup_detail::As<T>(tree_lookup_detail::HandlerOrNull(path));
    if (!h) ReportMissingHandler(path, typeid(T).name(), file, line);
    return h;
}
template <class T = TAppleHandler>
T* HandlerAt(const char* path, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    return HandlerAt<T>(QString(QLatin1String(path)), file, line);
}

// The handler of kind T at a command path that may be missing: a path some
// models or options do not register, or one looked up before its tree is
// built. Null then, without a report.
template <class T = TAppleHandler>
T* FindHandlerAt(const QString& path)
{
    return tree_lookup_detail::As<T>(tree_lookup_detail::HandlerOrNull(path));
}
template <class T = TAppleHandler>
T* FindHandlerAt(const char* path)
{
    return FindHandlerAt<T>(QString(QLatin1String(path)));
}

// HandlerAt for a fixed path given as a string literal, for settings read at
// every pass: the handler is kept per command tree, keyed by the literal's
// address (so never a path built at run time).
TAppleHandler* KeptHandlerAt(const char* literal, const char* file = __builtin_FILE(), int line = __builtin_LINE());
// The optional form of KeptHandlerAt: null without a report.
TAppleHandler* FindKeptHandlerAt(const char* literal);

// Program changes of a setting at a command path that exists whenever the
// caller runs, looked up as HandlerAt does: a missing path or a handler of
// another kind is reported with the caller's place and changes nothing. A
// number goes to a real or a whole-number setting; an item is matched as the
// command tree matches it, whatever its case, and one the selector lacks is a
// fault of the caller's table (an assertion), not a setting to skip.
void SetTreeNumber(const QString& path, double value, const char* file = __builtin_FILE(),
                   int line = __builtin_LINE());
void SetTreeRadio(const QString& path, int item, const char* file = __builtin_FILE(), int line = __builtin_LINE());
void SetTreeRadioItem(const QString& path, const char* item, const char* file = __builtin_FILE(),
                      int line = __builtin_LINE());
void SetTreeOnOff(const QString& path, bool on, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Sets the common disabled-sources (or hidden-sources) mask of every source
// handler in the command tree.
void SetSourceMaskInTree(bool hidden, uint64_t mask);
