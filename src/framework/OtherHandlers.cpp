/*
 * Implements handlers that hold one setting or start one action, driven by a text command, a
 * control on screen or the program itself. These routes meet in a handler's SetVar or in
 * CallAfter, and a scope object on the stack notes who caused the change while the call runs. In
 * the value handlers ExecCommand applies its argument before it answers a query, so the reply
 * carries the new value. The signal-source selector also has masks of disabled items, and a mask
 * change can move its value without anyone choosing. Text settings have a quoted form for setup
 * lines; its writer and its reader must be changed together.
 */
#include "framework/OtherHandlers.h"

#include <algorithm>

#include "common/CommaText.h"
#include "framework/CommandTree.h"
#include "platform/Errors.h"

QStringList ReadDelimitedItems(const QString& S)
{
    // For example, a b,"c d", gives four items: a, b, c d and an empty one for the comma at the
    // end.
    return ItemsOfCommaText(S, {.BlanksSeparate = true,
                              .EmptyItemAfterCommaAndBlanks = false,
                              .NulIsBlank = true,
                              .TextAfterQuoteJoinsItem = true});
}

namespace {

inline QString Blank(bool wanted) { return wanted ? QStringLiteral(" ") : QString(); }

// Stands for the empty text in an argument, because ExecCommand takes an empty argument to mean
// that no value was given.
const QString kEmptyArg = QStringLiteral("~EMPTY~");

} // namespace

// ---- text ------------------------------------------------------------------------

namespace {

// A character a setup line cannot hold as it stands.
bool EscapedOnSetupLine(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || c == QLatin1Char(';');
}

// Gives -1 for a character that is no hex digit, which the reader tests before it uses the value.
// Small letters are accepted although SetupLineText writes capitals.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

} // namespace

QString SetupLineText(const QString& Text)
{
    // Written as it is, the line would end the command at a ';' and the line
    // at a line end, lose blanks at either end, read "~EMPTY~" as the empty
    // text, and a text in quotes would read as the quoted form.
    bool plain = !Text.startsWith(QLatin1Char(' ')) && !Text.endsWith(QLatin1Char(' ')) &&
                 !SameTextAscii(Text, kEmptyArg);
    // A quote or backslash anywhere also forces the quoted form, so a text written as it is can
    // never be mistaken for that form when read back.
    for (const QChar c : Text)
        if (EscapedOnSetupLine(c) || c == QLatin1Char('"') || c == QLatin1Char('\\')) plain = false;
    if (plain) return Text;
    QString out = QStringLiteral("\"");
    for (const QChar c : Text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (EscapedOnSetupLine(c)) {
            static const char kHex[] = "0123456789ABCDEF";
            out += QLatin1String("\\x");
            // Two digits are enough: the characters that get here are below 0x20, 0x7F or ';', so
            // the high digit is at most 7. A ';' (0x3B) becomes \x3B, and the text a;b is written
            // as "a\x3Bb".
            out += QLatin1Char(kHex[c.unicode() >> 4]);
            out += QLatin1Char(kHex[c.unicode() & 15]);
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Undoes SetupLineText by walking the characters between the outer quotes. Text is assigned only
// after the whole argument has been read, so a false return leaves the caller's string untouched.
bool ReadSetupLineText(const QString& Arg, QString& Text)
{
    const qsizetype n = Arg.size();
    if (n < 2 || Arg[0] != QLatin1Char('"') || Arg[n - 1] != QLatin1Char('"')) return false;
    QString out;
    for (qsizetype i = 1; i < n - 1; ++i) {
        const QChar c = Arg[i];
        if (c == QLatin1Char('"')) return false;  // a quote ends the form only at the end
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash just before the closing quote has nothing to escape. Without this test the
        // closing quote itself would be taken as the escaped character.
        if (i + 1 >= n - 1) return false;
        const QChar e = Arg[++i];
        if (e == QLatin1Char('"') || e == QLatin1Char('\\')) {
            out += e;
        } else if (e == QLatin1Char('x') && i + 2 < n - 1 && HexDigit(Arg[i + 1]) >= 0 && HexDigit(Arg[i + 2]) >= 0) {
            // For "a\x3Bb" the digits 3 and B give 3 * 16 + 11 = 59, which is ';'. The loop then
            // steps over both digits and goes on at b.
            out += QChar(char16_t(HexDigit(Arg[i + 1]) * 16 + HexDigit(Arg[i + 2])));
            i += 2;
        } else {
            return false;
        }
    }
    Text = out;
    return true;
}

// With ForceChangeActions set, an equal value still records undo and runs the after-change
// procedure, but CallBefore is kept for a real difference. CallBefore runs while FVar still holds
// the old text.
void TTextStringAppleHandler::SetVar(const QString& NewValue)
{
    const QString old = FVar;
    // The bound editors show what they typed themselves; the setter does not refresh them.
    if (NewValue == old && !ForceChangeActions) return;
    const bool changed = NewValue != old;
    if (changed) CallBefore();
    // An old empty text is recorded as the marker word, since ExecCommand would skip an empty
    // argument and leave the newer text in place.
    RecordUndoWith([&] { return old.isEmpty() ? kEmptyArg : old; });
    FVar = NewValue;
    CallAfter();
}

void TTextStringAppleHandler::ChangeValueFromProgram(const QString& NewValue)
{
    TCauseScope cause(this, wcvFromProgramA);
    SetVar(NewValue);
}

// The quoted form is decoded only while a setup is loading. In any other command the quotes are
// part of the text, so "a" is stored with both of them.
QString TTextStringAppleHandler::ExecCommand(const QString& Argument, bool Querry, bool UndoSetup)
{
    TCommandCause cause(this, UndoSetup);
    QString text;
    // A replayed setup line gives the text in the form the setup writer chose.
    if (!Argument.isEmpty() && UndoSetup && SetupLoading && ReadSetupLineText(Argument, text))
        SetVar(text);
    else if (!Argument.isEmpty())
        SetVar(SameTextAscii(Argument, kEmptyArg) ? QString() : Argument);
    if (!Querry) return QString();
    return Blank(IsHeaderWanted(UndoSetup)) + (FVar.isEmpty() ? QStringLiteral("~Empty~") : FVar);
}

QString TTextStringAppleHandler::GetHndInfo() const
{
    return QStringLiteral("\tText-string-type");
}

// ---- label -------------------------------------------------------------------------

TLabelApplHandler::TLabelApplHandler(const QString& aName, const QString& InitString)
    : TAppleHandler(aName, nullptr, nullptr), FValue(InitString)
{
}

void TLabelApplHandler::ChangeValueFromProgram(const QString& NewValue)
{
    if (NewValue == FValue) return;
    FValue = NewValue;
    UpdateAllSwitchers();
}

void TLabelApplHandler::DirectSetTextAndBgColor(TColor Txt, TColor BG)
{
    // The label's colours are set here directly, not through the colour selector.
    SetColorsDirect(Txt, BG);
}

// The argument is ignored: a command can read a label but not change it.
QString TLabelApplHandler::ExecCommand(const QString&, bool Querry, bool UndoSetup)
{
    if (!Querry) return QString();
    return Blank(IsHeaderWanted(UndoSetup)) + FValue;
}

QString TLabelApplHandler::GetHndInfo() const
{
    return QStringLiteral("\tLabel");
}

// ---- signal source ------------------------------------------------------------------

TSourceApplHandler::TSourceApplHandler(const QString& aName, int val0, const QString& ItemMnemonics,
                                       TGetSourceItemsDelimitedStrings GetSourceItemsDelimitedStrings,
                                       TGetTextAndBgColorOfItem GetTextAndBgColorOfItem,
                                       TApplChangeProc aAfterChange, std::uint64_t IndividualDisabledSources,
                                       TApplChangeProc aBeforeChange)
    : TAppleHandler(aName, aAfterChange, aBeforeChange), FMnemonicItems(SplitItemList(ItemMnemonics)), FVar(val0)
{
    // This already applies the mask to val0: if item 0 is disabled and item 1 is not, a val0 of 0
    // becomes 1 here. FMnemonicItems and FVar must be set by then, because the search for an
    // enabled item uses them.
    SetIndividualDisableBtns(IndividualDisabledSources);
    FSourceItemsDelimitedStrings = std::move(GetSourceItemsDelimitedStrings);
    FTextAndBgColorOfItem = std::move(GetTextAndBgColorOfItem);
}

bool TSourceApplHandler::IsItemDisabled(int i) const
{
    // Either mask is enough to disable an item; the hidden mask plays no part. A negative index
    // counts as not disabled and never reaches ItemBit.
    return i >= 0 && ((FCommonDisableBtns | FIndividualDisableBtns) & ItemBit(i)) != 0;
}

void TSourceApplHandler::SetVar(int NewValue)
{
    // An index outside 0..255 is reported as an error, while a disabled item is dropped silently
    // and the old value stays.
    if (NewValue < 0 || NewValue > 255) KASSERT_FAIL(QStringLiteral("ERROR!  Item index out of range"));
    if (IsItemDisabled(NewValue)) return;
    // A source chosen for this selector ends the wait for the one it left: a
    // new value from anyone, or the current one chosen again by a person (a
    // setup or undo that finds the value in place only replays the state).
    const TWhoChangedVariable who = FWhoChangedVariable;
    // FWhoChangedVariable must be set before SetVar is called, which the cause scopes in the
    // callers do. FFollowing keeps this line from wiping the source that FollowEnabledItems has
    // just noted.
    if (!FFollowing && (NewValue != FVar || who == wcvFromSwitcherA || who == wcvFromGPIBA)) FFellBackFrom = -1;
    // The second lambda reads FVar at the moment it is called, so it yields the old mnemonic only
    // when it runs before the third one.
    ApplyChange(
        NewValue != FVar,
        [&] { return FVar < FMnemonicItems.size() ? FMnemonicItems[FVar] : QString(); },
        [&] { FVar = NewValue; });
}

void TSourceApplHandler::ChangeValueFromProgram(int NewValue)
{
    TCauseScope cause(this, wcvFromProgramA);
    SetVar(NewValue);
}

void TSourceApplHandler::SwitchValueFromSwitcher(int NewValue)
{
    TCauseScope cause(this, wcvFromSwitcherA);
    SetVar(NewValue);
}

// Take items 0, 1, 2 with 2 selected. The common mask disables 2: the value falls to 0 and
// FFellBackFrom becomes 2. It then disables 0 as well: the value moves to 1, still waiting for 2.
// Once 2 is enabled again, the value returns to 2 and the wait ends.
void TSourceApplHandler::FollowEnabledItems(bool SelectedWentAway)
{
    const bool wasFollowing = FFollowing;
    FFollowing = true;
    // Restores the flag on every way out, early returns and exceptions included. It puts back the
    // earlier value rather than false, so a nested call does not end the outer one's following.
    struct TEnd {
        bool& f;
        bool was;
        ~TEnd() { f = was; }
    } end{FFollowing, wasFollowing};
    if (FFellBackFrom >= 0 && !IsItemDisabled(FFellBackFrom)) {
        const int back = FFellBackFrom;
        // Cleared here by hand, because SetVar leaves FFellBackFrom alone while FFollowing is set.
        FFellBackFrom = -1;
        if (back != FVar) {
            ChangeValueFromProgram(back);
            return;
        }
    } else if (IsItemDisabled(FVar)) {
        const int left = FVar;
        // The search stops at 256 items because SetVar accepts no index above 255.
        const int n = std::min<int>(int(FMnemonicItems.size()), 256);
        for (int i = 0; i < n; ++i) {
            if (!IsItemDisabled(i)) {
                // Only the first source left waits: falling back again from
                // the fallback keeps waiting for that one.
                if (SelectedWentAway && FFellBackFrom < 0) FFellBackFrom = left;
                ChangeValueFromProgram(i);
                return;
            }
        }
    }
    // Reached when the value stays as it is, also when no enabled item was found; the selection
    // then remains on a disabled item. The switchers still have to show the new mask.
    UpdateAllSwitchers();
}

void TSourceApplHandler::SetCommonDisableBtns(std::uint64_t v)
{
    // A source not offered yet (the registry's first mask comes before the
    // instrument's channels) is waited for as one that went away: the
    // registered source is the selector's own until someone chooses another.
    const bool wentAway = !IsItemDisabled(FVar) && (v & ItemBit(FVar)) != 0;
    // The new mask is stored only after wentAway is worked out. Stored earlier, IsItemDisabled
    // would already see it and wentAway could never be true.
    FCommonDisableBtns = v;
    FollowEnabledItems(wentAway);
}

// Passes false, so a source left because of this mask is not remembered for a return. Enabling an
// item here can still bring back a source that the common mask took away.
void TSourceApplHandler::SetIndividualDisableBtns(std::uint64_t v)
{
    FIndividualDisableBtns = v;
    FollowEnabledItems(false);
}

// Hiding affects only what is shown: the selected item stays selected even when its own bit is
// set.
void TSourceApplHandler::SetCommonHiddenBtns(std::uint64_t v)
{
    FCommonHiddenBtns = v;
    UpdateAllSwitchers();
}

void TSourceApplHandler::DefineColorsOfItem(int Item, TColor& TxtClr, TColor& BgClr) const
{
    if (FTextAndBgColorOfItem) {
        FTextAndBgColorOfItem(Item, TxtClr, BgClr);
    } else {
        TxtClr = 0xFF0000u;
        BgClr = 0x00FFFFu;
    }
}

void TSourceApplHandler::ReturnAllconditionsOfHandler(int& vByte, std::uint64_t& DisabledBtns,
                                                      std::uint64_t& HiddenBtns, QString& ItemsDelimitedStrings) const
{
    // Without a function for the item texts the caller gets a placeholder list with index 0, not
    // the real FVar and masks.
    if (!FSourceItemsDelimitedStrings) {
        ItemsDelimitedStrings = QStringLiteral("No Items");
        vByte = 0;
        DisabledBtns = 1;
        HiddenBtns = 0;
        return;
    }
    ItemsDelimitedStrings = FSourceItemsDelimitedStrings();
    vByte = FVar;
    DisabledBtns = FCommonDisableBtns | FIndividualDisableBtns;
    HiddenBtns = FCommonHiddenBtns;
}

// The argument is an item's mnemonic, not its index. An unknown one is ignored without an error,
// and a query then answers with the unchanged item.
QString TSourceApplHandler::ExecCommand(const QString& Argument, bool Querry, bool UndoSetup)
{
    TCommandCause cause(this, UndoSetup);
    if (!Argument.isEmpty()) {
        const int i = IndexOfItem(FMnemonicItems, Argument);
        // The upper limit keeps a long mnemonic list from running into the range error in SetVar.
        if (i >= 0 && i <= 255) SetVar(i);
    }
    if (!Querry) return QString();
    return Blank(IsHeaderWanted(UndoSetup)) + (FVar < FMnemonicItems.size() ? FMnemonicItems[FVar] : QString());
}

// Looks at the individual mask alone, so the list does not vary with the common one. Items A, B, C
// with B individually disabled give [A,C].
QString TSourceApplHandler::GetHndInfo() const
{
    QStringList enabled;
    for (int i = 0; i < FMnemonicItems.size(); ++i)
        if (!(FIndividualDisableBtns & ItemBit(i))) enabled.append(FMnemonicItems[i]);
    return QStringLiteral("\tSelector-type Source \t[") + enabled.join(QLatin1Char(',')) + QLatin1Char(']');
}

// ---- fly list ---------------------------------------------------------------------------

TFlyListBoxHandler::TFlyListBoxHandler(const QString& aName, int val0, TApplChangeProc aAfterChange,
                                       TApplChangeProc aBeforeChange)
    : TAppleHandler(aName, aAfterChange, aBeforeChange), FVar(val0)
{
}

// FVar is not adjusted to the new list, so after a shorter list it can point past the end; code
// that uses it as an index has to check it, as GetCurrentString does.
void TFlyListBoxHandler::SetItemsDelimitedStrings(const QString& S)
{
    FtemsDelimitedString = S;
    FItems = ReadDelimitedItems(S);
    UpdateAllSwitchers();
}

void TFlyListBoxHandler::SetVar(int NewValue)
{
    // Copied first, so the undo text is the old index no matter when ApplyChange asks for it.
    const int old = FVar;
    ApplyChange(NewValue != old, [&] { return QString::number(old); }, [&] { FVar = NewValue; });
}

void TFlyListBoxHandler::ChangeValueFromProgram(int NewValue)
{
    // With 10 items, 12 becomes 9. With an empty list the limit is -1, so 0 is stored as -1.
    if (NewValue > ItemsCount() - 1) NewValue = ItemsCount() - 1;
    TCauseScope cause(this, wcvFromProgramA);
    SetVar(NewValue);
}

void TFlyListBoxHandler::SwitchValueFromSwitcher(int NewValue)
{
    TCauseScope cause(this, wcvFromSwitcherA);
    SetVar(NewValue);
}

QString TFlyListBoxHandler::GetCurrentString() const
{
    return (FVar >= 0 && FVar < FItems.size()) ? FItems[FVar] : QString();
}

// The comparison ignores case, and of equal items the first one wins; -1 means not found.
int TFlyListBoxHandler::GetNumberOfString(const QString& Str) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].compare(Str, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TFlyListBoxHandler::ReturnAllconditionsOfHandler(int& vByte, QString& ItemsDelimitedStrings) const
{
    vByte = FVar;
    ItemsDelimitedStrings = FtemsDelimitedString;
}

// A text that is no decimal integer throws, but a number outside the list is ignored: with 10
// items, 12 changes nothing here, whereas ChangeValueFromProgram would take it as 9.
QString TFlyListBoxHandler::ExecCommand(const QString& Argument, bool Querry, bool UndoSetup)
{
    TCommandCause cause(this, UndoSetup);
    if (!Argument.isEmpty()) {
        bool ok = false;
        const int v = Argument.toInt(&ok, 10);
        if (!ok) throw EConvertError::NotAnInteger(Argument);
        if (v >= 0 && v < ItemsCount()) SetVar(v);
    }
    if (!Querry) return QString();
    return Blank(IsHeaderWanted(UndoSetup)) + QString::number(FVar);
}

QString TFlyListBoxHandler::GetHndInfo() const
{
    return QStringLiteral("\tIndex-in-list-type");
}

// ---- side-menu action ---------------------------------------------------------------------

TSideCommandAppleHandler::TSideCommandAppleHandler(const QString& aName, TApplChangeProc aWhatDo)
    : TAppleHandler(aName, aWhatDo, nullptr)
{
}

namespace {
// Holds the flag true for one block and clears it at the end, also when the action throws, so a
// handler cannot stay marked as executing.
struct TExecutingScope {
    bool& f;
    explicit TExecutingScope(bool& x) : f(x) { f = true; }
    ~TExecutingScope() { f = false; }
};
} // namespace

void TSideCommandAppleHandler::CommandBtnPressedFromSwither()
{
    TExecutingScope ex(FExecuting);
    TCauseScope cause(this, wcvFromSwitcherA);
    // Called before the action, so whatever the action records for undo comes after the start of
    // the frame.
    if (OnUndoStartFrame) OnUndoStartFrame();
    CallAfter();
}

// Unlike a button press or a command, this neither starts an undo frame nor sets FExecuting.
void TSideCommandAppleHandler::ExecCommandFromProgram()
{
    TCauseScope cause(this, wcvFromProgramA);
    CallAfter();
}

// A query returns at once and does not run the action; the argument is not used.
QString TSideCommandAppleHandler::ExecCommand(const QString&, bool Querry, bool UndoSetup)
{
    if (Querry) return QString();
    TCommandCause cause(this, UndoSetup);
    {
        TExecutingScope ex(FExecuting);
        UpdateAllSwitchers();
        if (OnUndoStartFrame) OnUndoStartFrame();
        CallAfter();
    }
    // The inner block has ended, so this refresh sees FExecuting false, while the one before the
    // action saw it true.
    UpdateAllSwitchers();
    return QString();
}

QString TSideCommandAppleHandler::GetHndInfo() const
{
    return QStringLiteral("\tExecution-type");
}

// ---- main-menu action ---------------------------------------------------------------------

TMainCommandAppleHandler::TMainCommandAppleHandler(const QString& aName, const QString& MenuMnemonic,
                                                   TApplChangeProc aWhatDo, int ARadioMenuItem)
    : TAppleHandler(aName, aWhatDo, nullptr)
{
    if (!MenuMnemonic.isEmpty()) {
        FHasMenu = true;
        FMenuItems = SplitItemList(MenuMnemonic);
        // A negative ARadioMenuItem makes a plain menu with no item chosen; zero or above makes a
        // radio menu with that item chosen from the start.
        FRadioMenu = ARadioMenuItem >= 0;
        FRadioMenuChoicedItem = ARadioMenuItem;
    }
}

void TMainCommandAppleHandler::CheckAction() const
{
    if (!FAfterChange && OnHandlerErrorLog)
        OnHandlerErrorLog(QStringLiteral("Main Command Хандлер с мнемоникой \"") + Command() +
                          QStringLiteral("\" не имеет функции aWhatDo"));
}

// The action runs for a query too, and the answer is put together after it. With items A and B, A
// chosen and an unknown argument, FLastMenuItem becomes -1, the choice stays on A, and a query
// answers A.
QString TMainCommandAppleHandler::ExecCommand(const QString& Argument, bool Querry, bool UndoSetup)
{
    TCommandCause cause(this, UndoSetup);
    QString answer;
    {
        TExecutingScope ex(FExecuting);
        UpdateAllSwitchers();
        if (FHasMenu) {
            answer = Blank(IsHeaderWanted(UndoSetup));
            const int i = IndexOfItem(FMenuItems, Argument);
            // Both menu fields are set before CallAfter, so the action can ask the handler which
            // item was picked.
            FLastMenuItem = i;
            if (i >= 0) FRadioMenuChoicedItem = i;
            CallAfter();
            // The choice may come from the constructor or a switcher, neither of which checks it
            // against the list, hence the test of both ends.
            if (Querry && FRadioMenuChoicedItem >= 0 && FRadioMenuChoicedItem < FMenuItems.size())
                answer += FMenuItems[FRadioMenuChoicedItem];
        } else {
            CallAfter();
        }
    }
    UpdateAllSwitchers();
    return answer;
}

void TMainCommandAppleHandler::ReportButtonOrMenuEventsFromSwitcher(int np)
{
    {
        TExecutingScope ex(FExecuting);
        TCauseScope cause(this, wcvFromSwitcherA);
        if (FHasMenu) {
            FLastMenuItem = np;
            if (np >= 0) FRadioMenuChoicedItem = np;
        }
        CallAfter();
    }
    // Placed after the block so that the switchers are refreshed once FExecuting is false again.
    UpdateAllSwitchers();
}

void TMainCommandAppleHandler::GetAdditionalInfoOfHandler(int& NItemsOfMenu, bool& ARAdioMenu) const
{
    NItemsOfMenu = int(FMenuItems.size());
    ARAdioMenu = FRadioMenu;
}

QString TMainCommandAppleHandler::GetHndInfo() const
{
    return QStringLiteral("\tSys-control-type");
}

// ---- data-type command ------------------------------------------------------------------------

TApplStringHandler::TApplStringHandler(TApplStringFunction AGpibStringFunct, int Tag)
    : TAppleHandler(QStringLiteral("?"), nullptr, nullptr), FTag(Tag), FGpibStringFunct(AGpibStringFunct)
{
}

// An empty argument without a query asks for nothing, so the function is not called. Otherwise it
// receives the handler and FTag, which lets one function serve several commands.
QString TApplStringHandler::ExecCommand(const QString& Argument, bool Querry, bool)
{
    if (Argument.isEmpty() && !Querry) return QString();
    return FGpibStringFunct ? FGpibStringFunct(this, Argument, Querry, FTag) : QString();
}

QString TApplStringHandler::GetHndInfo() const
{
    return QStringLiteral("\tData-type");
}

// ---- object state ---------------------------------------------------------------------------------

TApplComplexObjHandler::TApplComplexObjHandler(TApplComplexObjControlFunction ControlFunction)
    : TAppleHandler(QStringLiteral("?"), nullptr, nullptr), FControlFunction(ControlFunction)
{
}

void TApplComplexObjHandler::ControlState(QString& s, bool UndoSetup, bool WriteMode)
{
    // A derived class that overrides ControlState without calling this one may pass a null
    // function to the constructor.
    if (!FControlFunction) KASSERT_FAIL(QStringLiteral("NO FUNCTION"));
    FControlFunction(s, UndoSetup, WriteMode);
}

QString TApplComplexObjHandler::ExecCommand(const QString& Argument, bool Querry, bool)
{
    // The one string serves both directions: for a query it starts empty and is filled with the
    // state, otherwise it carries the argument in. It is returned after a leading blank in both
    // cases.
    QString s = Querry ? QString() : Argument;
    ControlState(s, true, !Querry);
    return QLatin1Char(' ') + s;
}

// Reads the present state and records it as the undo text, so a call made after the change would
// record the new state instead of the one to go back to.
void TApplComplexObjHandler::UpdateUndo(bool UndoSetup)
{
    QString s;
    ControlState(s, UndoSetup, false);
    TCauseScope cause(this, UndoSetup ? wcvFromSetupUndoA : wcvFromSwitcherA);
    RecordUndo(s);
}
