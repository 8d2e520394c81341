#include "framework/Hooks.h"

#include <algorithm>

namespace {
std::vector<const THookBase*>& Registry()
{
    static std::vector<const THookBase*> hooks;
    return hooks;
}
} // namespace

THookBase::THookBase(std::string name) : FName(std::move(name)) { Registry().push_back(this); }

THookBase::~THookBase()
{
    auto& hooks = Registry();
    hooks.erase(std::remove(hooks.begin(), hooks.end(), this), hooks.end());
}

const std::vector<const THookBase*>& AllHooks() { return Registry(); }

const THookBase* FindHook(const std::string& name)
{
    for (const THookBase* h : Registry())
        if (h->Name() == name) return h;
    return nullptr;
}

void ResetAllHooks()
{
    // The list holds every hook as const for the checks that read it; the
    // hooks themselves are the program's modifiable slots (a record's view,
    // defined const, changes the record, not itself).
    for (const THookBase* h : Registry()) const_cast<THookBase*>(h)->Reset();
}
