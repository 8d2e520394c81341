#include "waveforms/TreeLookup.h"

#include "framework/CommandTree.h"

TAppleHandler* FindTreeHandler(const QString& path)
{
    return RootTreeSpider ? RootTreeSpider->GetHandlerOfCommand(path, 0) : nullptr;
}

void SetSourceMaskInTree(bool hidden, uint64_t mask)
{
    if (!RootTreeSpider) return;
    if (hidden)
        RootTreeSpider->SetHiddenOfSourceToSpider(mask);
    else
        RootTreeSpider->SetDisablityOfSignalSource(mask);
}
