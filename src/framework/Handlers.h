#pragma once
// The base of every setting, action and remote command, with the one change
// protocol all handler kinds share: refusals, before-change procedure, undo
// record of the old value, store, control refresh, after-change procedure.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TAppleHandler;
class TOnOffAppleHandler;

// The cause of the change in progress.
enum TWhoChangedVariable {
    wcvUnknownA,       // no change in progress
    wcvFromProgramA,   // program code
    wcvFromSwitcherA,  // a control operated by the user
    wcvFromGPIBA,      // a remote command
    wcvFromSetupUndoA  // setup replay, undo or redo
};

// Colour word with red in the low byte (the instrument's colour convention).
using TColor = std::uint32_t;

using TApplChangeProc = void (*)(TAppleHandler*);
using TChangeDisablityProc = void (*)(TAppleHandler*, bool Disable);
// Refresh procedure of one registered control; the tag is the control.
using TSwitcherProc = void (*)(void* ASwitcherTag);

// What the control library implements to be refreshed by a handler. A control
// registers itself; the handler calls UpdateFromHandler whenever its value,
// flags or colours change.
class TApplSwitcherLink {
public:
    virtual ~TApplSwitcherLink() = default;
    virtual void UpdateFromHandler() = 0;
    // The handler is being destroyed while the control is still registered:
    // the control must forget it (and never unregister from it).
    virtual void HandlerDestroyed(TAppleHandler* Handler) {}
};

// One registered control.
struct TSwitcherItem {
    TSwitcherProc FSwitcherProc = nullptr;
    void* FSwitcherTag = nullptr;
    TApplSwitcherLink* FLink = nullptr;  // set when registered as a link
};

// ---- process-wide variables of the handler module ---------------------------
// Maps a colour selector (source bits) to a colour; installed by the source registry.
extern TColor (*OnColorOfSelector)(std::uint64_t Bits);
// The undo hooks; recording happens only while all three are installed.
extern void (*OnUndoStartFrame)();
extern void (*OnUndoAddEntry)(const QString& Text, TAppleHandler* Handler);
extern int (*OnUndoAge)();
// The instrument start phase: setters record undo and run after-change
// procedures also for unchanged values.
extern bool ForceChangeActions;
// The root's "Header" switch.
extern TOnOffAppleHandler* HeaderHandler;
// Diagnostics of handler configuration that go to the control library's error
// log (which keeps nothing); null until that log is installed.
extern void (*OnHandlerErrorLog)(const QString& Text);

// Answers begin with one blank when this is true.
bool IsHeaderWanted(bool Forced);

// Counts the settings changes: every after-change procedure run (and the
// timebase's own notification) adds one. What shows settings outside their
// controls writes itself again when the count moved, instead of polling.
void NoteSettingChange();
std::uint64_t SettingChangeCount();
// While one lives, the changes are not counted: the program writing into
// settings what it measured on each waveform (a measurement's levels), which
// nothing outside their controls shows, and which would otherwise have those
// texts written again after every acquisition.
class TUncountedSettingChanges {
public:
    TUncountedSettingChanges();
    ~TUncountedSettingChanges();
    TUncountedSettingChanges(const TUncountedSettingChanges&) = delete;
    TUncountedSettingChanges& operator=(const TUncountedSettingChanges&) = delete;
};

// Bit of item i in an item mask; items from 63 to 255 share bit 63, no item
// (a negative index) has no bit, and an index above 255 is a range error.
[[noreturn]] void ItemIndexRangeError();
inline std::uint64_t ItemBit(int i)
{
    if (i > 255) ItemIndexRangeError();
    return i < 0 ? 0 : std::uint64_t(1) << (i < 63 ? i : 63);
}

// Upper-cases the letters a..z and keeps every other character.
QString UpperAscii(const QString& s);
// Whole-text comparison ignoring the case of a..z.
bool SameTextAscii(const QString& a, const QString& b);

// Splits a comma item list: characters up to and including the blank are
// dropped wherever they stand, ',' ends an item, and the text after the last
// comma becomes an item only when the list does not end in a dropped character.
QStringList SplitItemList(const QString& ItemMnemonics);
// Index of an item by whole text without regard to letter case, -1 when absent.
int IndexOfItem(const QStringList& Items, const QString& Item);

class TAppleHandler {
public:
    // CreateHandler
    TAppleHandler(const QString& aName, TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange);
    virtual ~TAppleHandler();
    TAppleHandler(const TAppleHandler&) = delete;
    TAppleHandler& operator=(const TAppleHandler&) = delete;

    // ---- virtual operations ----
    virtual void UpdateMyColors() {}
    // Executes or answers one command for this handler. The base only marks the cause.
    virtual QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup);
    // The kind description of the mnemonic listing.
    virtual QString GetHndInfo() const { return QString(); }

    // Replays an undo or setup value text through ExecCommand.
    void ExecUndoCommand(const QString& Argument);

    // ---- registered controls ----
    void RegisterSwitcher(TSwitcherProc ASwitcherProc, void* ASwitcherTag);
    void RegisterSwitcher(TApplSwitcherLink* ALink);
    void UnRegisterSwitcher(void* ASwitcherTag);
    void UnRegisterSwitcher(TApplSwitcherLink* ALink);
    void UpdateAllSwitchers();
    int SwitcherCount() const { return int(FSwitchersRoll.size()); }

    // ---- cause of the change ----
    TWhoChangedVariable GetWhoChangedVariableWithoutAssert() const { return FWhoChangedVariable; }
    TWhoChangedVariable WhoChangedVariable() const;
    // A person changed the value (control or remote command).
    bool ChangeByOperator() const;

    // ---- colours ----
    void SetColorBits(std::uint64_t Value);
    std::uint64_t ColorBits() const { return FColorBits; }
    void setBG_Color(TColor Colr);
    TColor MainColor() const { return FMainColor; }
    TColor BG_Color() const { return FBG_Color; }
    static TColor ColorOfSelector(std::uint64_t Bits);

    // ---- flags and names ----
    bool Disabled() const { return FDisabled; }
    void SetDisabled(bool Value);
    bool Invisible() const { return FInvisible; }
    void SetInvisible(bool Value);
    void SetFullHide(bool FullHide);
    bool UndoDisabled() const { return FUndoDisabled; }
    void SetUndoDisabled(bool Value) { FUndoDisabled = Value; }
    // A technician's handler that drives the instrument directly (register
    // and FPGA tests): no setting of a setup, so the setup writer writes no
    // line for it and a setup replay never runs it.
    bool ServiceOnly() const { return FServiceOnly; }
    void SetServiceOnly(bool Value) { FServiceOnly = Value; }
    bool DisableOfStartNewUndoKadr() const { return FDisableOfStartNewUndoKadr; }
    void SetDisableOfStartNewUndoKadr(bool Value) { FDisableOfStartNewUndoKadr = Value; }
    bool CallChangeWhenChangeDisablity() const { return FCallChangeWhenChangeDisablity; }
    void SetCallChangeWhenChangeDisablity(bool Value) { FCallChangeWhenChangeDisablity = Value; }
    bool ExecCommandBlocked() const { return FExecCommandBlocked; }
    void SetExecCommandBlocked(bool Value) { FExecCommandBlocked = Value; }
    int UndoRedoAge() const { return FUndoRedoAge; }
    void SetUndoRedoAge(int Value) { FUndoRedoAge = Value; }
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    const QString& Command() const { return FCommand; }
    void SetCommand(const QString& Value) { FCommand = Value; }
    TChangeDisablityProc AfterDisableChange() const { return FAfterDisableChange; }
    void SetAfterDisableChange(TChangeDisablityProc Value) { FAfterDisableChange = Value; }
    TApplChangeProc BeforeChange() const { return FBeforeChange; }
    TApplChangeProc AfterChange() const { return FAfterChange; }

    // Sets the cause for the life of the object and resets it to wcvUnknownA
    // (or to the cause it found, when asked) on every exit path.
    class TCauseScope {
    public:
        TCauseScope(TAppleHandler* h, TWhoChangedVariable cause, bool restorePrevious = false)
            : FH(h), FOld(restorePrevious ? h->FWhoChangedVariable : wcvUnknownA)
        {
            h->FWhoChangedVariable = cause;
        }
        ~TCauseScope() { FH->FWhoChangedVariable = FOld; }
        TCauseScope(const TCauseScope&) = delete;
        TCauseScope& operator=(const TCauseScope&) = delete;

    private:
        TAppleHandler* FH;
        TWhoChangedVariable FOld;
    };

protected:
    // Runs the base command step (cause marking) on creation and resets the
    // cause to wcvUnknownA on every exit path, errors included.
    class TCommandCause {
    public:
        TCommandCause(TAppleHandler* h, bool UndoSetup) : FH(h) { h->MarkCommandCause(UndoSetup); }
        ~TCommandCause() { FH->FWhoChangedVariable = wcvUnknownA; }
        TCommandCause(const TCommandCause&) = delete;
        TCommandCause& operator=(const TCommandCause&) = delete;

    private:
        TAppleHandler* FH;
    };

    // Records the old value as the first entry of this handler in the current
    // undo frame; opens a new frame for operator changes.
    void RecordUndo(const QString& Text);
    // The change protocol after the kind's own refusals: nothing for an
    // unchanged value outside the start phase; before-change only for a real
    // change; undo record; store; control refresh only for a real change;
    // after-change also for an unchanged value in the start phase.
    template <class MakeUndo, class Store>
    void ApplyChange(bool Changed, MakeUndo&& makeUndo, Store&& store, bool recordUndo = true)
    {
        if (!Changed && !ForceChangeActions) return;
        if (Changed) CallBefore();
        if (recordUndo) RecordUndoWith(makeUndo);
        store();
        if (Changed) UpdateAllSwitchers();
        CallAfter();
    }
    // Stores both colours directly and refreshes the controls when either changed.
    void SetColorsDirect(TColor Main, TColor BG);
    // RecordUndo with a text built only when recording is active.
    template <class F>
    void RecordUndoWith(F&& makeText)
    {
        if (UndoRecordingActive()) RecordUndo(makeText());
    }
    // True when RecordUndo would record anything (so callers can skip building the text).
    bool UndoRecordingActive() const;
    // Marks the cause for a command (unless blocked); the kinds reset it on return.
    void MarkCommandCause(bool UndoSetup);
    void CallBefore() { if (FBeforeChange) FBeforeChange(this); }
    void CallAfter()
    {
        NoteSettingChange();
        if (FAfterChange) FAfterChange(this);
    }

    TApplChangeProc FBeforeChange = nullptr;
    TApplChangeProc FAfterChange = nullptr;
    TWhoChangedVariable FWhoChangedVariable = wcvUnknownA;

private:
    QString FName;
    std::vector<TSwitcherItem> FSwitchersRoll;
    bool FDisabled = false;
    bool FInvisible = false;
    bool FUndoDisabled = false;
    bool FServiceOnly = false;
    int FUndoAge = 0;
    bool FDisableOfStartNewUndoKadr = false;
    std::uint64_t FColorBits = 0;
    bool FCallChangeWhenChangeDisablity = false;
    bool FExecCommandBlocked = false;
    int FUndoRedoAge = 0;
    TColor FMainColor = 0;
    TColor FBG_Color = 0;
    QString FCommand;
    TChangeDisablityProc FAfterDisableChange = nullptr;
};

// ChangeByOperator asked of a handler reference that may be missing: a
// missing one is an assertion naming it.
bool ChangeByOperator(const TAppleHandler* Handler);
