/*
 * Reaches controls of the command tree by path and sets their values from the program. Each setter
 * does nothing when the lookup gives no handler, so callers need no check of their own.
 */
#include "waveforms/TreeLookup.h"

#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"

TAppleHandler* FindTreeHandler(const QString& path)
{
    // Null before the tree exists.
    return RootTreeSpider ? RootTreeSpider->GetHandlerOfCommand(path, 0) : nullptr;
}

void SetTreeDouble(const QString& path, double value)
{
    if (auto* h = FindTreeHandlerOf<TDoubleEditApplHandler>(path)) h->ChangeValueFromProgram(value);
}

void SetTreeRadio(const QString& path, int item)
{
    if (auto* h = FindTreeHandlerOf<TRadioSwApplHandler>(path)) h->ChangeValueFromProgram(item);
}

void SetTreeRadioItem(const QString& path, const char* item)
{
    auto* h = FindTreeHandlerOf<TRadioSwApplHandler>(path);
    if (!h) return;
    // A text that is not among the switch's items gives a negative index and leaves the setting as
    // it was.
    const int i = IndexOfItem(h->Items(), QLatin1String(item));
    if (i >= 0) h->ChangeValueFromProgram(i);
}

void SetTreeOnOff(const QString& path, bool on)
{
    if (auto* h = FindTreeHandlerOf<TOnOffAppleHandler>(path)) h->ChangeValueFromProgram(on);
}

void SetSourceMaskInTree(bool hidden, uint64_t mask)
{
    if (!RootTreeSpider) return;
    if (hidden)
        RootTreeSpider->SetHiddenOfSourceToSpider(mask);
    else
        RootTreeSpider->SetDisablityOfSignalSource(mask);
}
