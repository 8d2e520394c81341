/*
 * Resolves command paths to handlers through the global RootTreeSpider and changes settings
 * through the handlers found. The setters that take a path hand their caller's file and line down
 * to HandlerAt, so a failed lookup is reported against the place that asked. Where the report
 * returns, the null handler makes the setter do nothing.
 */
#include "framework/TreeLookup.h"

#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

TAppleHandler* tree_lookup_detail::HandlerOrNull(const QString& path)
{
    return RootTreeSpider ? RootTreeSpider->GetHandlerOfCommand(path, 0) : nullptr;
}

// The test build defines KESTRA_STRICT_HANDLER_LOOKUP for this file alone.
bool MissingHandlerIsFatal()
{
#ifdef KESTRA_STRICT_HANDLER_LOOKUP
    return true;
#else
    return false;
#endif
}

void ReportMissingHandler(const QString& path, const char* kind, const char* file, int line)
{
    if (!MissingHandlerIsFatal()) return;
    int status = 0;
    // The demangler allocates its result with malloc, hence free as the deleter. On failure it
    // gives null and a nonzero status, and the raw type name is printed instead.
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(kind, nullptr, nullptr, &status),
                                                         &std::free);
    // The tree is tested first because the next test dereferences it. Looking the path up again
    // without a kind tells a wrong kind from a missing path.
    const char* what = !RootTreeSpider ? "there is no command tree"
                       : RootTreeSpider->GetHandlerOfCommand(path, 0) ? "its handler is of another kind"
                                                                       : "no such path";
    std::fprintf(stderr, "%s:%d: no %s at \"%s\": %s\n", file, line, status == 0 ? readable.get() : kind,
                 path.toLatin1().constData(), what);
    std::fflush(stderr);
    std::abort();
}

TAppleHandler* FindKeptHandlerAt(const char* literal)
{
    static TKeptHandlersByLiteral<TAppleHandler, 128> kept;
    return kept.Get(literal, [literal] { return QString::fromLatin1(literal); });
}

TAppleHandler* KeptHandlerAt(const char* literal, const char* file, int line)
{
    TAppleHandler* h = FindKeptHandlerAt(literal);
    if (!h) ReportMissingHandler(QString::fromLatin1(literal), typeid(TAppleHandler).name(), file, line);
    return h;
}

void SetTreeNumber(const QString& path, double value, const char* file, int line)
{
    // The real kind is tried silently, since a whole-number setting here is no error. Only the
    // second lookup reports, so a missing path is reported as lacking a TIntEditApplHandler.
    if (auto* d = FindHandlerAt<TDoubleEditApplHandler>(path))
        d->ChangeValueFromProgram(value);
    else if (auto* n = HandlerAt<TIntEditApplHandler>(path, file, line))
        n->ChangeValueFromProgram(value);
}

void SetTreeRadio(const QString& path, int item, const char* file, int line)
{
    if (auto* h = HandlerAt<TRadioSwApplHandler>(path, file, line)) h->ChangeValueFromProgram(item);
}

void SetTreeRadioItem(const QString& path, const char* item, const char* file, int line)
{
    auto* h = HandlerAt<TRadioSwApplHandler>(path, file, line);
    if (!h) return;
    const int i = IndexOfItem(h->Items(), QLatin1String(item));
    KASSERT(i >= 0, path + QStringLiteral(" has no item ") + QLatin1String(item));
    h->ChangeValueFromProgram(i);
}

void SetTreeOnOff(const QString& path, bool on, const char* file, int line)
{
    if (auto* h = HandlerAt<TOnOffAppleHandler>(path, file, line)) h->ChangeValueFromProgram(on);
}

void SetSourceMaskInTree(bool hidden, uint64_t mask)
{
    // A mask given before the tree exists is dropped, not kept for later.
    if (!RootTreeSpider) return;
    if (hidden)
        RootTreeSpider->SetHiddenOfSourceToSpider(mask);
    else
        RootTreeSpider->SetDisablityOfSignalSource(mask);
}
