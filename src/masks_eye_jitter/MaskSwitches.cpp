/*
 * Holds copies of the three mask switches and answers with off and 0 once the command tree they
 * came from is no longer the current one.
 */
#include "masks_eye_jitter/MaskSwitches.h"

#include "framework/CommandTree.h"

namespace {
struct TMaskSwitches {
    TRootTreeSpider* Root = nullptr;
    bool TestOn = false;
    bool Testing = false;
    int CompareWith = 0;
};
TMaskSwitches GSwitches;

// Compares addresses only, so a stale Root is never dereferenced.
bool InTree() { return GSwitches.Root && RootTreeSpider == GSwitches.Root; }
} // namespace

bool IsMaskTestOn() { return GSwitches.TestOn && InTree(); }
bool IsMaskTesting() { return GSwitches.Testing && InTree(); }
int GetMaskCompareWith() { return InTree() ? GSwitches.CompareWith : 0; }

void MirrorMaskSwitches(TRootTreeSpider* Root, bool TestOn, bool Testing, int CompareWith)
{
    GSwitches = {Root, TestOn, Testing, CompareWith};
}

void ForgetMaskSwitches()
{
    GSwitches = TMaskSwitches();
}
