/*
 * Implements handlers whose value is a choice: a flag, one index, a 64-bit set of items, or a
 * command to run. A change from the program, a control or a text command first opens a scope
 * naming its cause, then reaches a setter. The setter passes ApplyChange a changed flag, a
 * function giving the old value as text and a function storing the new one. The command grid has
 * no value to compare, so it stores the index and runs its procedure directly. The list kinds
 * share one item list, used both to look up names in arguments and to word replies.
 */
#include "framework/SelectorHandlers.h"

#include <algorithm>

#include "framework/CommandTree.h"
#include "platform/Errors.h"

namespace {

// These words serve both as replies and as the text compared with upper-cased arguments, so they
// have to stay in capitals.
const QString kOn = QStringLiteral("ON");
const QString kOff = QStringLiteral("OFF");

// Item indices are one byte wide in every command and control; anything
// outside is a programming error, not something to store.
void CheckItemIndex(int i)
{
    // Both ends are valid: 0 and 255 pass, while -1 and 256 fail.
    if (i < 0 || i > 255) KASSERT_FAIL(QStringLiteral("ERROR!  Item index out of range"));
}

inline QString Blank(bool wanted) { return wanted ? QStringLiteral(" ") : QString(); }

} // namespace

// ---- on/off --------------------------------------------------------------------

TOnOffAppleHandler::TOnOffAppleHandler(const QString& aName, bool val0, TApplChangeProc aAfterChange,
                                       TApplChangeProc aBeforeChange)
    : TAppleHandler(aName, aAfterChange, aBeforeChange), FVar(val0)
{
}

void TOnOffAppleHandler::SetVar(bool NewValue)
{
    // Copied before the change, so the old-value text stays right even if it is asked for after
    // FVar has been overwritten.
    const bool old = FVar;
    ApplyChange(NewValue != old, [&] { return old ? kOn : kOff; }, [&] { FVar = NewValue; });
}

void TOnOffAppleHandler::ChangeValueFromProgram(bool NewValue)
{
    // The scope has to exist before SetVar runs, so that the change procedures find the program
    // named as the cause.
    TCauseScope cause(this, wcvFromProgramA);
    SetVar(NewValue);
}

void TOnOffAppleHandler::SwitchValueFromSwitcher(bool NewValue)
{
    TCauseScope cause(this, wcvFromSwitcherA);
    SetVar(NewValue);
}

// Accepts ON, 1, OFF or 0 in either case and passes over other text without an error. The reply is
// built after the change, so "on" sent together with a query answers ON.
QString TOnOffAppleHandler::ExecCommand(const QString& Argument, bool Querry, bool UndoSetup)
{
    TCommandCause cause(this, UndoSetup);
    if (!Argument.isEmpty()) {
        const QString a = UpperAscii(Argument);
        if (a == kOn || a == QLatin1String("1")) SetVar(true);
        else if (a == kOff || a == QLatin1String("0")) SetVar(false);
    }
    if (!Querry) return QString();
    return Blank(IsHeaderWanted(UndoSetup)) + (FVar ? kOn : kOff);
}

QString TOnOffAppleHandler::GetHndInfo() const
{
    return QStringLiteral("\tOn/off-type");
}

// ---- grid base -------------------------------------------------------------------

TGridHandler::TGridHandler(const QString& aName, const QString& ItemMnemonics, TApplChangeProc aAfterChoice,
                           TApplChangeProc aBeforeChoice)
    : TAppleHandler(aName, aAfterChoice, aBeforeChoice), FItems(SplitItemList(ItemMnemonics))
{
}

// Replaces the names alone. The selection, checked bits and disable mask keep their numbers, so an
// index may lie past the end of a shorter list.
void TGridHandler::ChangeListOfMnemonics(const QString& NewMnemonics)
{
    FItems = SplitItemList(UpperAscii(NewMnemonics));
}

void TGridHandler::SetDisableBtns(std::uint64_t Value)
{
    if (Value == FDisableBtns) return;
    FDisableBtns = Value;
    UpdateAllSwitchers();
}

QString TGridHandler::ItemsInfo() const
{
    return QStringLiteral("\t[") + FItems.join(QLatin1Char(',')) + QStringLiteral("]");
}

// ---- selector ----------------------------------------------------------------------

TRadioSwApplHandler::TRadioSwApplHandler(const QString& aName, int val0, const QString& ItemMnemonics,
                                         TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange)
    : TGridHandler(aName, ItemMnemonics, aAfterChange, aBeforeChange), FVar(0)
{
    // Goes through the range check, but not through SetVar, so constructing a selector runs no
    // change procedure.
    SetInitValue(val0);
}

void TRadioSwApplHandler::SetInitValue(int v)
{
    CheckItemIndex(v);
    FVar = v;
}

void TRadioSwApplHandler::SetVar(int NewValue)
{
    CheckItemIndex(NewValue);
    // A disabled item is refused silently: the selection stays and no change procedure runs.
    if (IsItemDisabled(NewValue)) return;
    ApplyChange(
        NewValue != FVar,
        [&] {
            if (FItems.isEmpty()) return QStringLiteral("Empty");
            // A list shortened since the last change can leave FVar past its end. With 3 items and
            // FVar at 5, the index becomes 2 and the last name is given as the old value.
            if (FVar >= FItems.size()) FVar = int(FItems.size()) - 1;
            return FItems[FVar];
        },
        [&] { FVar = NewValue; });
}

void TRadioSwApplHandler::ChangeValueFromProgram(int NewValue)
{
    TCauseScope cause(this, wcvFromProgramA);
    SetVar(NewValue);
}

void TRadioSwApplHandler::SwitchValueFromSwitcher(int NewValue)
{
    TCauseScope cause(this, wcvFromSwitcherA);
    SetVar(NewValue);
}

void TRadioSwApplHandler::SetNewItemMnemonics(const QString& ItemMnemonics)
{
    // Index 0 suits any non-empty list, while the old index may not exist in the new one.
    FVar = 0;
    ChangeListOfMnemonics(ItemMnemonics);
}

void TRadioSwApplHandler::ReturnAllconditionsOfHandler(int& vByte, std::uint64_t& DisabledBtns) const
{
    vByte = FVar;
    DisabledBtns = FDisableBtns;
}

// Being const, it reports an index past the list instead of correcting it: with 3 items, FVar 3
// answers Overflow.
QString TRadioSwApplHandler::QueryText(bool HeaderWanted) const
{
    QString v;
    if (FItems.isEmpty()) v = QStringLiteral("Empty");
    else if (FVar >= FItems.size()) v = QStringLiteral("Overflow");
    else v = UpperAscii(FItems[FVar]);
    return Blank(HeaderWanted) + v;
}

QString TRadioSwApplHandler::ExecCommand(const QString& Argument, bool Querry, bool UndoSetup)
{
    // A blocked handler answers a query with an empty string too, and no cause is recorded.
    if (ExecCommandBlocked()) return QString();
    TCommandCause cause(this, UndoSetup);
    if (!Argument.isEmpty()) {
        // An unknown name changes nothing and raises no error; a query sent with it still gets the
        // current selection.
        const int i = IndexOfItem(FItems, Argument);
        if (i >= 0 && i <= 255) SetVar(i);
    }
    if (!Querry) return QString();
    return QueryText(IsHeaderWanted(UndoSetup));
}

QString TRadioSwApplHandler::GetHndInfo() const
{
    return QStringLiteral("\tSelector-type ") + ItemsInfo();
}

// Moves the selection when its own item becomes disabled. With three items, FVar 0 and only bit 0
// set, item 1 is chosen. The mask is stored first because SetVar tests it while looking at the new
// item. If the whole list is disabled, the selection stays where it is.
void TRadioSwApplHandler::SetDisableBtns(std::uint64_t Value)
{
    FDisableBtns = Value;
    if (IsItemDisabled(FVar)) {
        const int n = std::min<int>(int(FItems.size()), 256);
        for (int i = 0; i < n; ++i) {
            if (!IsItemDisabled(i)) {
                ChangeValueFromProgram(i);
                break;
            }
        }
    }
    UpdateAllSwitchers();
}

// ---- check group ---------------------------------------------------------------------

TCheckSwApplHandler::TCheckSwApplHandler(const QString& aName, std::uint64_t val0, const QString& ItemMnemonics,
                                         TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange)
    : TGridHandler(aName, ItemMnemonics, aAfterChange, aBeforeChange), FVar(val0)
{
}

// Lists the checked items in list order, leaving out those masked by Shown: items A, B, C with
// bits 0 and 2 set give "A,C". An empty set gives ClearALL, which ExecCommand understands as a
// command, so either answer can be sent back to restore the set.
QString TCheckSwApplHandler::QueryText(bool HeaderWanted, std::uint64_t Shown) const
{
    QString r = Blank(HeaderWanted);
    const std::uint64_t checked = FVar & Shown;
    if (checked == 0) return r + QStringLiteral("ClearALL");
    bool first = true;
    for (int i = 0; i < FItems.size(); ++i) {
        if (!(checked & ItemBit(i))) continue;
        if (!first) r += QLatin1Char(',');
        r += UpperAscii(FItems[i]);
        first = false;
    }
    return r;
}

void TCheckSwApplHandler::SetItem(int i, bool Checked)
{
    CheckItemIndex(i);
    const std::uint64_t bit = ItemBit(i);
    const bool changed = ((FVar & bit) != 0) != Checked;
    // With ForceChangeActions set, the change procedures run even for an item that already has the
    // wanted state.
    if (!changed && !ForceChangeActions) return;
    // Stored before ApplyChange, so the change procedures can ask which item is being switched and
    // in which direction.
    FLastBtnNumber = i;
    FLastInclude = Checked;
    ApplyChange(
        changed, [&] { return QueryText(IsHeaderWanted(false)); },
        [&] {
            if (Checked) FVar |= bit;
            else FVar &= ~bit;
        });
    // Inside a group change this call is held back; SetGroup makes it once at the end.
    if (!FGroupChangingProcess && aAfterFinishChanges) aAfterFinishChanges(this);
}

// Works out which bits to clear and which to check, then switches them one by one through SetItem.
// With FVar 3 and Bits 6, gmSet clears bit 0 and checks bit 2, gmInclude checks bit 2, and
// gmExclude clears bit 1.
void TCheckSwApplHandler::SetGroup(TGroupMode Mode, std::uint64_t Bits)
{
    std::uint64_t toClear = 0, toCheck = 0;
    std::uint64_t all = 0;
    const int n = std::min<int>(int(FItems.size()), 64);
    for (int i = 0; i < n; ++i) all |= ItemBit(i);
    if (ForceChangeActions) {
        toCheck = Bits;
        toClear = all & ~Bits;
    } else {
        // Equal masks mean nothing to do for set and include, but for exclude they mean that the
        // whole set is to be cleared.
        if (Mode != gmExclude && Bits == FVar) return;
        switch (Mode) {
        case gmSet: toClear = FVar & ~Bits; toCheck = Bits & ~FVar; break;
        case gmInclude: toCheck = Bits & ~FVar; break;
        case gmExclude: toClear = FVar & Bits; break;
        }
    }
    // The destructor drops the flag on leaving the block, also when a change procedure throws; a
    // flag left standing would silence the finish procedure for later single changes.
    struct TGroupFlag {
        bool& f;
        explicit TGroupFlag(bool& x) : f(x) { f = true; }
        ~TGroupFlag() { f = false; }
    };
    {
        TGroupFlag g(FGroupChangingProcess);
        for (int i = 0; i < 64; ++i)
            if (toClear & (std::uint64_t(1) << i)) SetItem(i, false);
        for (int i = 0; i < 64; ++i)
            if (toCheck & (std::uint64_t(1) << i)) SetItem(i, true);
    }
    if (aAfterFinishChanges) aAfterFinishChanges(this);
}

void TCheckSwApplHandler::ChangeValueFromProgram(std::uint64_t NewValue)
{
    TCauseScope cause(this, wcvFromProgramA);
    SetGroup(gmSet, NewValue);
}

void TCheckSwApplHandler::SetValueOfCheckBoxVarFromProgram(int NBox, bool Checked)
{
    TCauseScope cause(this, wcvFromProgramA, true);
    SetItem(NBox, Checked);
}

void TCheckSwApplHandler::SetValueOfCheckBoxVarFromSwither(int NBox, bool Checked,
                                                           TWhoChangeSwitcher aWhoChangeSwitcher)
{
    // Stored ahead of SetItem, whose change procedures may ask which button or key was used.
    FWhoChangeSwitcher = aWhoChangeSwitcher;
    TCauseScope cause(this, wcvFromSwitcherA);
    SetItem(NBox, Checked);
}

void TCheckSwApplHandler::ReturnAllconditionsOfHandler(std::uint64_t& Checked, std::uint64_t& DisabledBtns) const
{
    Checked = FVar;
    DisabledBtns = FDisableBtns;
}

// Combines the named items by OR, so a repeated name counts once. A list of 256 characters or more
// throws ERangeError, which ExecCommand lets through to its caller.
std::uint64_t TCheckSwApplHandler::ParseCheckItems(const QString& List) const
{
    // Lists come from remote strings and setup files; a runaway argument is refused.
    if (List.size() >= 256) throw ERangeError();
    std::uint64_t bits = 0;
    for (const QString& name : List.split(QLatin1Char(','))) {
        const int i = IndexOfItem(FItems, name);
        if (i >= 0) bits |= ItemBit(i);
    }
    return bits;
}

// Splits the argument at its first space. "A,C" replaces the set, "INCLUDE B" adds to it, "EXCLUDE
// B" takes away from it, and "A ON" switches one item. A leading space leaves the head empty, so
// the rest is read as a whole list.
QString TCheckSwApplHandler::ExecCommand(const QString& Argument, bool Querry, bool UndoSetup)
{
    if (ExecCommandBlocked()) return QString();
    TCommandCause cause(this, UndoSetup);
    // A setup line (written, or replayed from any setup) carries no action
    // item; undo and redo still take them back and forth.
    const std::uint64_t kept = UndoSetup && (Querry || SetupLoading) ? FActionItems : 0;
    if (Argument.isEmpty()) return Querry ? QueryText(IsHeaderWanted(UndoSetup), ~kept) : QString();

    QString head, tail;
    const qsizetype sp = Argument.indexOf(QLatin1Char(' '));
    if (sp < 0) {
        tail = UpperAscii(Argument);
    } else {
        head = UpperAscii(Argument.left(sp));
        tail = UpperAscii(Argument.mid(sp + 1));
    }
    // The kept items of a replayed setup stay as they are.
    auto settable = [&](std::uint64_t bits) { return (bits & ~kept) | (FVar & kept); };
    if ((head.isEmpty() && tail == QLatin1String("CLEARALL")) || head == QLatin1String("CLEARALL")) {
        SetGroup(gmSet, settable(0));
    } else if (head.isEmpty()) {
        SetGroup(gmSet, settable(ParseCheckItems(tail)));
    } else if (head == QLatin1String("INCLUDE")) {
        SetGroup(gmInclude, ParseCheckItems(tail) & ~kept);
    } else if (head == QLatin1String("EXCLUDE")) {
        SetGroup(gmExclude, ParseCheckItems(tail) & ~kept);
    } else {
        const int i = IndexOfItem(FItems, head);
        // An unknown item name ends the command with an empty reply, even for a query.
        if (i < 0 || i > 255) return QString();
        // The kept mask covers items 0 to 63, so later ones are settable without looking at it.
        const bool settableItem = i >= 64 || !(kept & ItemBit(i));
        if (settableItem && (tail == QLatin1String("1") || tail == kOn)) SetItem(i, true);
        else if (settableItem && (tail == QLatin1String("0") || tail == kOff)) SetItem(i, false);
        if (!Querry) return QString();
        // With the header wanted, a checked item A answers ":A ON".
        const QString prefix = IsHeaderWanted(UndoSetup) ? QLatin1Char(':') + head + QLatin1Char(' ') : QString();
        return prefix + ((FVar & ItemBit(i)) ? kOn : kOff);
    }
    return Querry ? QueryText(IsHeaderWanted(UndoSetup)) : QString();
}

QString TCheckSwApplHandler::GetHndInfo() const
{
    return QStringLiteral("\tGroup-on/off-type ") + ItemsInfo();
}

// ---- command grid ------------------------------------------------------------------------

TGridCommandsHandler::TGridCommandsHandler(const QString& aName, const QString& ItemMnemonics,
                                           TApplChangeProc aExecute)
    : TGridHandler(aName, ItemMnemonics, aExecute, nullptr)
{
}

void TGridCommandsHandler::PressCommandButton(int Index)
{
    CheckItemIndex(Index);
    TCauseScope cause(this, wcvFromSwitcherA);
    // The index is stored before the procedure runs, so the procedure can read which command was
    // chosen. CallAfter is called without comparing indices, so pressing the same button twice
    // runs it twice.
    FCmndIndex = Index;
    CallAfter();
}

QString TGridCommandsHandler::GetMnemonicOfChoicedCommand() const
{
    return FCmndIndex < FItems.size() ? FItems[FCmndIndex] : QString();
}

// Runs the named command and answers with an empty string, queried or not. An unknown name runs
// nothing and leaves the last index in place.
QString TGridCommandsHandler::ExecCommand(const QString& Argument, bool, bool UndoSetup)
{
    TCommandCause cause(this, UndoSetup);
    const int i = IndexOfItem(FItems, Argument);
    if (i >= 0 && i <= 255) {
        FCmndIndex = i;
        CallAfter();
    }
    return QString();
}

QString TGridCommandsHandler::GetHndInfo() const
{
    return QStringLiteral("\tMulti-Command-type ") + ItemsInfo();
}
