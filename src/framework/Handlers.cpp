/*
 * Carries the shared steps of a setting's change: its cause, the undo entry, the refresh of the
 * registered controls and the count of changes. A change that records undo must have its cause
 * marked first, by TCauseScope or TCommandCause, since RecordUndo asserts on an unknown one. The
 * flag and colour setters record no undo themselves and refresh the controls only when something
 * really changed. The hooks start null, so the code here tests them before calling.
 */
#include "framework/Handlers.h"

#include <algorithm>

#include "framework/Hooks.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"

TColor (*OnColorOfSelector)(std::uint64_t Bits) = nullptr;
void (*OnUndoStartFrame)() = nullptr;
void (*OnUndoAddEntry)(const QString& Text, TAppleHandler* Handler) = nullptr;
int (*OnUndoAge)() = nullptr;
bool ForceChangeActions = false;
TOnOffAppleHandler* HeaderHandler = nullptr;
void (*OnHandlerErrorLog)(const QString& Text) = nullptr;
// Filled at start-up; the views let the start-up check see each one.
KESTRA_SLOT_VIEW(gColorOfSelectorView, "Handlers.ColorOfSelector", OnColorOfSelector);
KESTRA_SLOT_VIEW(gUndoStartFrameView, "Handlers.UndoStartFrame", OnUndoStartFrame);
KESTRA_SLOT_VIEW(gUndoAddEntryView, "Handlers.UndoAddEntry", OnUndoAddEntry);
KESTRA_SLOT_VIEW(gUndoAgeView, "Handlers.UndoAge", OnUndoAge);
KESTRA_SLOT_VIEW(gHandlerErrorLogView, "Handlers.HandlerErrorLog", OnHandlerErrorLog);

namespace {
std::uint64_t gSettingChanges = 0;
// A depth rather than a flag, so that with nested TUncountedSettingChanges counting resumes only
// when the outermost one ends.
int gUncounted = 0;
}

void NoteSettingChange()
{
    if (gUncounted == 0) ++gSettingChanges;
}
TUncountedSettingChanges::TUncountedSettingChanges() { ++gUncounted; }
TUncountedSettingChanges::~TUncountedSettingChanges() { --gUncounted; }
std::uint64_t SettingChangeCount() { return gSettingChanges; }

bool IsHeaderWanted(bool Forced)
{
    // Until HeaderHandler is set, only Forced can ask for the blank.
    return Forced || (HeaderHandler && HeaderHandler->GetValueForProgram());
}

void ItemIndexRangeError() { throw ERangeError(); }

QString UpperAscii(const QString& s)
{
    QString r = s;
    QChar* d = r.data();
    for (qsizetype i = 0, n = r.size(); i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c >= u'a' && c <= u'z') d[i] = QChar(char16_t(c - 32));
    }
    return r;
}

bool SameTextAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0, n = a.size(); i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

QStringList SplitItemList(const QString& ItemMnemonics)
{
    QStringList items;
    QString cur;
    for (const QChar c : ItemMnemonics) {
        if (c.unicode() <= 32) continue;
        if (c == QLatin1Char(',')) {
            items.append(cur);
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    // The last character decides about the open item: "On,Off" gives two items, "On,Off " only On,
    // and "On," gives On and an empty item.
    if (!ItemMnemonics.isEmpty() && ItemMnemonics.back().unicode() > 32) items.append(cur);
    return items;
}

int IndexOfItem(const QStringList& Items, const QString& Item)
{
    for (qsizetype i = 0; i < Items.size(); ++i)
        if (SameTextAscii(Items[i], Item)) return int(i);
    return -1;
}

// ---- TAppleHandler -----------------------------------------------------------

TAppleHandler::TAppleHandler(const QString& aName, TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange)
    : FBeforeChange(aBeforeChange), FAfterChange(aAfterChange), FName(aName)
{
    // Gives the main colour its default 0xFFFFFF; the field initialiser alone would leave it 0.
    SetColorBits(0);
}

TAppleHandler::~TAppleHandler()
{
    // Controls outlive the tree in tests and at shutdown: tell them, so that
    // none keeps a dangling handler.
    const std::vector<TSwitcherItem> items = std::move(FSwitchersRoll);
    // The list is already empty when the controls are told, so a control that unregisters from
    // HandlerDestroyed runs into the empty-list assertion.
    FSwitchersRoll.clear();
    for (const TSwitcherItem& it : items)
        if (it.FLink) it.FLink->HandlerDestroyed(this);
}

QString TAppleHandler::ExecCommand(const QString&, bool, bool UndoSetup)
{
    MarkCommandCause(UndoSetup);
    return QString();
}

void TAppleHandler::MarkCommandCause(bool UndoSetup)
{
    // When blocked, the cause found stays in force for the command, but TCommandCause still resets
    // it to wcvUnknownA at its end.
    if (FExecCommandBlocked) return;
    FWhoChangedVariable = UndoSetup ? wcvFromSetupUndoA : wcvFromGPIBA;
}

void TAppleHandler::ExecUndoCommand(const QString& Argument)
{
    // The replay is marked wcvFromSetupUndoA, so RecordUndo opens no new undo frame for it.
    ExecCommand(Argument, false, true);
}

void TAppleHandler::RegisterSwitcher(TSwitcherProc ASwitcherProc, void* ASwitcherTag)
{
    for (const TSwitcherItem& it : FSwitchersRoll)
        if (it.FSwitcherTag == ASwitcherTag) KASSERT_FAIL(QStringLiteral("ERROR!  This Switcher already Registered"));
    FSwitchersRoll.push_back({ASwitcherProc, ASwitcherTag});
    // The first refresh comes at once, so the control need not wait for a change to show the
    // current state.
    if (ASwitcherProc) ASwitcherProc(ASwitcherTag);
}

static void LinkSwitcherProc(void* tag)
{
    static_cast<TApplSwitcherLink*>(tag)->UpdateFromHandler();
}

void TAppleHandler::RegisterSwitcher(TApplSwitcherLink* ALink)
{
    // The tag must come from a TApplSwitcherLink pointer, as LinkSwitcherProc casts it back to
    // that type. UnRegisterSwitcher converts the same way, so both tags compare equal even where a
    // control has several base classes.
    void* tag = static_cast<void*>(ALink);
    for (const TSwitcherItem& it : FSwitchersRoll)
        if (it.FSwitcherTag == tag) KASSERT_FAIL(QStringLiteral("ERROR!  This Switcher already Registered"));
    FSwitchersRoll.push_back({&LinkSwitcherProc, tag, ALink});
    LinkSwitcherProc(tag);
}

void TAppleHandler::UnRegisterSwitcher(void* ASwitcherTag)
{
    if (FSwitchersRoll.empty()) KASSERT_FAIL(QStringLiteral("ERROR!  Switchers List Empty"));
    const auto it = std::find_if(FSwitchersRoll.begin(), FSwitchersRoll.end(),
                                 [&](const TSwitcherItem& i) { return i.FSwitcherTag == ASwitcherTag; });
    if (it == FSwitchersRoll.end()) KASSERT_FAIL(QStringLiteral("ERROR!  This Switcher not Found in Handler"));
    FSwitchersRoll.erase(it);
}

void TAppleHandler::UnRegisterSwitcher(TApplSwitcherLink* ALink)
{
    UnRegisterSwitcher(static_cast<void*>(ALink));
}

void TAppleHandler::UpdateAllSwitchers()
{
    // A refresh may register or unregister controls; walk by index over a copy.
    if (FSwitchersRoll.empty()) return;
    // A control registered during the walk is missing from the copy, but RegisterSwitcher has
    // already refreshed it.
    const std::vector<TSwitcherItem> items = FSwitchersRoll;
    for (const TSwitcherItem& it : items)
        if (it.FSwitcherProc) it.FSwitcherProc(it.FSwitcherTag);
}

TWhoChangedVariable TAppleHandler::WhoChangedVariable() const
{
    // Valid only during a change; code that may run outside one uses
    // GetWhoChangedVariableWithoutAssert.
    KASSERT(FWhoChangedVariable != wcvUnknownA, QStringLiteral("WhoChangedVariable = wcvUnknownA"));
    return FWhoChangedVariable;
}

bool TAppleHandler::ChangeByOperator() const
{
    return FWhoChangedVariable == wcvFromSwitcherA || FWhoChangedVariable == wcvFromGPIBA;
}

bool ChangeByOperator(const TAppleHandler* Handler)
{
    if (!Handler)
        KASSERT_FAIL(QStringLiteral("Handler \"\" has not been initiated yet"));
    return Handler->ChangeByOperator();
}

TColor TAppleHandler::ColorOfSelector(std::uint64_t Bits)
{
    if (OnColorOfSelector) return OnColorOfSelector(Bits);
    // Fallback until the hook is installed: green when a bit of the top byte is set, otherwise
    // black.
    return (Bits & 0xFF00000000000000ull) ? 0x008000u : 0u;
}

void TAppleHandler::SetColorBits(std::uint64_t Value)
{
    FColorBits = Value;
    // The top byte selects the background and the lower 56 bits the main colour. A part that is
    // zero takes its default, so Value 1 keeps background 0 and looks up only the main colour.
    const std::uint64_t bg = Value & 0xFF00000000000000ull;
    const std::uint64_t main = Value & 0x00FFFFFFFFFFFFFFull;
    const TColor newBg = bg ? ColorOfSelector(bg) : 0u;
    const TColor newMain = main ? ColorOfSelector(main) : 0xFFFFFFu;
    if (newBg != FBG_Color || newMain != FMainColor) {
        FBG_Color = newBg;
        FMainColor = newMain;
        UpdateAllSwitchers();
    }
}

void TAppleHandler::setBG_Color(TColor Colr)
{
    // FColorBits is left alone here, so the next SetColorBits replaces this colour with the one
    // its bits select.
    if (Colr == FBG_Color) return;
    FBG_Color = Colr;
    UpdateAllSwitchers();
}

void TAppleHandler::SetColorsDirect(TColor Main, TColor BG)
{
    if (Main == FMainColor && BG == FBG_Color) return;
    FMainColor = Main;
    FBG_Color = BG;
    UpdateAllSwitchers();
}

void TAppleHandler::SetDisabled(bool Value)
{
    if (Value == FDisabled) return;
    // With the option on, a change of the flag runs the change procedures like a change of value:
    // the before procedure still sees the old flag, the after procedure the new one, and CallAfter
    // counts a setting change.
    if (FCallChangeWhenChangeDisablity) CallBefore();
    FDisabled = Value;
    UpdateAllSwitchers();
    if (FAfterDisableChange) FAfterDisableChange(this, FDisabled);
    if (FCallChangeWhenChangeDisablity) CallAfter();
}

void TAppleHandler::SetInvisible(bool Value)
{
    if (Value == FInvisible) return;
    FInvisible = Value;
    UpdateAllSwitchers();
}

void TAppleHandler::SetFullHide(bool FullHide)
{
    SetDisabled(FullHide);
    SetInvisible(FullHide);
}

bool TAppleHandler::UndoRecordingActive() const
{
    // All three hooks are required together because RecordUndo calls them without testing each
    // again.
    return OnUndoStartFrame && OnUndoAddEntry && OnUndoAge && !FUndoDisabled;
}

void TAppleHandler::RecordUndo(const QString& Text)
{
    if (!UndoRecordingActive()) return;
    // Asserts when no cause is marked, but only while recording is active; the return above comes
    // first otherwise.
    const TWhoChangedVariable cause = WhoChangedVariable();
    if (cause < wcvFromProgramA || cause > wcvFromSetupUndoA) KASSERT_FAIL(QStringLiteral("ERROR PRICHINY"));
    // Only a change by control or remote command opens a frame. Changes the program makes in
    // consequence go into the current frame beside it.
    if ((cause == wcvFromSwitcherA || cause == wcvFromGPIBA) && !FDisableOfStartNewUndoKadr) OnUndoStartFrame();
    // Read after the frame may have been opened, so that the entry is checked against the current
    // frame.
    const int age = OnUndoAge();
    // Keeps the first old value of a frame: with FUndoAge 4 and age 5 the text is stored and
    // FUndoAge becomes 5, and a second change at age 5 adds nothing.
    if (age > FUndoAge) {
        OnUndoAddEntry(Text, this);
        FUndoAge = age;
    }
}
