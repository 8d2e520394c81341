#pragma once
// Hooks: the one way a lower layer calls up. The lower layer defines a named
// slot (a hook, or an ordered list of step slots) and calls it; the upper layer
// fills it once, in its own initialization routine at start-up. Every hook
// registers its name in one list, so a check can enumerate the slots still
// empty after the real start-up. Calling an empty hook runs its stand-in when
// it has one, otherwise does nothing and answers a value-initialized result.
//
// Hooks are plain objects defined at namespace scope in the lower layer's
// source file; their registration only appends to a function-local list, so
// the order of static initialization does not matter.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class THookBase {
public:
    explicit THookBase(std::string name);
    virtual ~THookBase();
    THookBase(const THookBase&) = delete;
    THookBase& operator=(const THookBase&) = delete;

    const std::string& Name() const { return FName; }
    // Filled by an upper layer.
    virtual bool IsSet() const = 0;
    // Has a stand-in that answers while the hook is empty.
    virtual bool HasStandIn() const = 0;
    // Back to what its definition gave it: an upper layer's routine goes.
    virtual void Reset() = 0;

private:
    std::string FName;
};

// Every hook of the program, in registration order.
const std::vector<const THookBase*>& AllHooks();
// The hook of that name, or null.
const THookBase* FindHook(const std::string& name);
// Every hook back to what its definition gave it, and every field a view lists
// emptied, at the end of the program:
// a program started again in the same process finds only what its own start
// fills, never a routine of the one before.
void ResetAllHooks();

template <class Signature>
class THook;

template <class R, class... A>
class THook<R(A...)> : public THookBase {
public:
    using TProc = R (*)(A...);

    explicit THook(const char* name, TProc standIn = nullptr) : THookBase(name), FStandIn(standIn) {}

    // Fills the slot; null empties it again.
    void Set(TProc proc) { FProc = proc; }
    // The lower layer's own routine, where the slot is defined; Reset keeps it.
    void SetOwn(TProc proc) { FOwn = FProc = proc; }
    TProc Get() const { return FProc; }
    bool IsSet() const override { return FProc != nullptr; }
    bool HasStandIn() const override { return FStandIn != nullptr; }
    void Reset() override
    {
        if (FProc != FOwn) FProc = FOwn;
    }

    R operator()(A... args) const
    {
        if (FProc) return FProc(args...);
        if (FStandIn) return FStandIn(args...);
        if constexpr (!std::is_void_v<R>) return R{};
    }

private:
    TProc FProc = nullptr;
    TProc FOwn = nullptr;
    TProc FStandIn;
};

// A slot that lives in a record of procedure pointers filled field by field
// (a service record several layers contribute to); the view lists it, so that
// the check of empty slots sees it too. isSet tells whether it is filled,
// empty empties it (at the end of the program).
class THookView : public THookBase {
public:
    THookView(const char* name, bool (*isSet)(), void (*empty)())
        : THookBase(name), FIsSet(isSet), FEmpty(empty) {}
    bool IsSet() const override { return FIsSet && FIsSet(); }
    bool HasStandIn() const override { return false; }
    void Reset() override
    {
        if (FEmpty) FEmpty();
    }

private:
    bool (*FIsSet)();
    void (*FEmpty)();
};

// The view named Name of the procedure pointer that the expression Slot
// reaches (a pointer at namespace scope, or a field of a record): filled while
// it holds a routine, emptied to null. Written at namespace scope beside the slot.
#define KESTRA_SLOT_VIEW(View, Name, Slot) \
    const THookView View { Name, [] { return (Slot) != nullptr; }, [] { (Slot) = nullptr; } }

// The view of one field of the record of procedure pointers that Record()
// returns, named "<Record>.<Field>". Written at namespace scope in the source
// file that defines Record, one line per field of the record.
#define KESTRA_RECORD_FIELD_VIEW(Record, Field) \
    KESTRA_SLOT_VIEW(gView_##Record##_##Field, #Record "." #Field, Record().Field)

// An ordered list of named step slots: the order is the list's, fixed where the
// list is defined; upper layers fill slots by name. Each slot is a hook named
// "<list>.<slot>". A slot given a procedure where the list is defined is the
// lower layer's own step and counts as filled.
template <class... A>
class TStepList {
public:
    using TProc = void (*)(A...);
    struct TSlot {
        const char* Name;
        TProc Own = nullptr;
    };

    TStepList(const char* listName, std::initializer_list<TSlot> slots) : FName(listName)
    {
        for (const TSlot& s : slots) {
            auto hook = std::make_unique<THook<void(A...)>>((FName + '.' + s.Name).c_str());
            hook->SetOwn(s.Own);
            FSlots.push_back(std::move(hook));
            FNames.emplace_back(s.Name);
        }
    }

    // Fills the slot of that name; false (and nothing filled) for a name the
    // list does not have.
    bool Fill(const char* slotName, TProc proc)
    {
        const int i = IndexOf(slotName);
        if (i < 0) return false;
        FSlots[size_t(i)]->Set(proc);
        return true;
    }
    // Runs every filled slot in the list's order.
    void RunAll(A... args) const
    {
        for (const auto& s : FSlots) (*s)(args...);
    }
    // Runs one slot; nothing for an unknown name or an empty slot.
    void Run(const char* slotName, A... args) const
    {
        const int i = IndexOf(slotName);
        if (i >= 0) (*FSlots[size_t(i)])(args...);
    }
    int Count() const { return int(FSlots.size()); }
    const std::string& SlotName(int index) const { return FNames[size_t(index)]; }
    bool IsFilled(const char* slotName) const
    {
        const int i = IndexOf(slotName);
        return i >= 0 && FSlots[size_t(i)]->IsSet();
    }

private:
    int IndexOf(const char* slotName) const
    {
        for (size_t i = 0; i < FNames.size(); ++i)
            if (FNames[i] == slotName) return int(i);
        return -1;
    }
    std::string FName;
    std::vector<std::unique_ptr<THook<void(A...)>>> FSlots;
    std::vector<std::string> FNames;
};
