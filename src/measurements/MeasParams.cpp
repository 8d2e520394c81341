/*
 * Keeps the list of measurements chosen per source, with the running statistics and limits of each
 * entry. A choice usually arrives as a check item (SetCheckItem), whose action leads to
 * AddMeasParameter or RemoveMeasParameter; these change the one TMeasList, move the annotated
 * place along and store the keys as history. An entry is known by a colon-separated key of source,
 * group token, display name, number and age, from which the sort orders are also derived. Results
 * come in through AddNextMeasure, feed the statistics and decide whether the entry's limit switch
 * may be enabled. Positions in the list shift on sorting, so code that ages or deletes entries by
 * index turns sorting off first.
 */
#include "measurements/MeasParams.h"

#include <algorithm>

#include "common/CommaText.h"
#include "framework/HandlerEnums.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "common/EngNumber.h"
#include "measurements/LimitTest.h"
#include "measurements/MeasParamTable.h"
#include "measurements/MeasSettings.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "framework/TreeLookup.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalObj.h"

namespace {

// The position is the source number, and these texts are parts of entry keys and of handler paths
// such as "Meas:Ch1:XParam". Changing one would stop stored history keys from matching the listed
// entries.
const char* const kSourceNames[kMeasSourceCount] = {"Ch1", "Ch2", "Ch3", "Ch4", "F1", "F2",
                                                    "F3",  "F4",  "M1",  "M2",  "M3", "M4"};

// Display name of a source: the signal name table, or the key name before
// the table is filled.
QString SourceDisplayName(int source)
{
    const QString& s = SignalShortName(source);
    return s.isEmpty() ? MeasSourceName(source) : s;
}

// Owns the list and through it the parameters; created by InitMeasList or by the first call of
// MeasList.
std::unique_ptr<TMeasList> gList;
bool gHold = false;
} // namespace

// RebuildMeasResultPage is run when a THeldRebuilds ends, and SetMeasHistory each time
// StoreMeasHistory has renewed the settings' copy.
THook<void(bool)> RebuildMeasResultPageHook{"RebuildMeasResultPage"};
THook<bool()> MeasResultPageOpenHook{"MeasResultPageOpen"};
THook<bool()> MeasResultPageLinesDestroyedHook{"MeasResultPageLinesDestroyed"};
THook<void(int, int, const QString&)> WriteMeasResultCellHook{"WriteMeasResultCell"};
THook<void(int, double, const QString&, bool, bool)> MarkMeasResultDueHook{"MarkMeasResultDue"};
THook<void(const QString&)> SetMeasHistoryHook{"SetMeasHistory"};

// A plain flag, not a counter: whoever sets it saves the former value with MeasPageRebuildHeld and
// puts that back, so that an inner hold does not end an outer one.
void SetMeasPageRebuildHold(bool hold) { gHold = hold; }
bool MeasPageRebuildHeld() { return gHold; }

// A group number out of range gives 0 here, whereas the accessors below pass it on to
// MeasGroupDef, which asserts.
int MeasParamCount(int group) { return (group >= 0 && group < kParamGroupCount) ? MeasGroupDef(group).Count : 0; }
QString MeasGroupCommandItem(int group) { return QLatin1String(MeasGroupDef(group).Item); }
QString MeasGroupKeyToken(int group) { return QLatin1String(MeasGroupDef(group).Token); }
QString MeasParamItem(int group, int n) { return QLatin1String(MeasParamDef(group, n).Item); }
QString MeasParamNameKey(int group, int n) { return QLatin1String(MeasParamDef(group, n).NameKey); }
QString MeasParamName(int group, int n) { return GetS(MeasParamNameKey(group, n)); }
int MeasUnitKindOf(int group, int n) { return MeasParamDef(group, n).Unit; }
int MeasValueClassOf(int group, int n) { return MeasParamDef(group, n).Class; }
// Relies on the two-source groups standing next to each other in the enumeration, from
// tpgDualSignDelay to tpgDualSignGain.
bool IsDualSourceGroup(int group) { return group >= tpgDualSignDelay && group <= tpgDualSignGain; }

QString MeasSourceName(int source)
{
    // Throws rather than returning an empty text, since an empty source would produce a malformed
    // key or handler path.
    if (source < 0 || source >= kMeasSourceCount) throw ERangeError(QStringLiteral("Measured source %1 out of range").arg(source));
    return QLatin1String(kSourceNames[source]);
}

// ============================================================================
// TParameterOfMeas
// ============================================================================

TParameterOfMeas::TParameterOfMeas(TMeasList* Owner, int ParN, TParamGroup ParGr, int Source2, int Source,
                                   const QString& Name)
    : FList(Owner), FName(Name), FParamsGroup(ParGr), FResultat(kAbsentPoint), FIstoch(Source),
      FParamsNumber(uint8_t(ParN)), FIstoch2(Source2)
{
    FParamName = MeasParamName(ParGr, ParN);
    SetNameWithSource();
    // The statistics report each change of their count to StatCountChanged, so the object has to
    // exist before UpdateStatisticsParameters sets its mode below.
    FStatOfParam = std::make_unique<TStatH>();
    FStatOfParam->SetOnChange_n([this](TStat*) { StatCountChanged(); });
    FStatAmount = 32;
    UpdateStatisticsParameters();
    StatCountChanged();
}

// Must run again whenever the second source changes. With first source Ch1 and second source Ch2,
// a gain reads "name  Ch2 / Ch1", the other two-source groups "name  Ch1-Ch2", and a one-source
// parameter "name (Ch1)".
void TParameterOfMeas::SetNameWithSource()
{
    const QString src = SourceDisplayName(FIstoch);
    if (!IsDualSourceGroup(FParamsGroup)) {
        FNameWithSource = FParamName + QStringLiteral(" (") + src + QLatin1Char(')');
    } else if (FParamsGroup == tpgDualSignGain) {
        FNameWithSource = FParamName + QStringLiteral("  ") + SourceDisplayName(FIstoch2) + QStringLiteral(" / ") + src;
    } else {
        FNameWithSource = FParamName + QStringLiteral("  ") + src + QLatin1Char('-') + SourceDisplayName(FIstoch2);
    }
}

QString TParameterOfMeas::GetNameWithLimitMark() const
{
    return (FLimits.FActive ? QStringLiteral("(Active)  ") : QString(16, QLatin1Char(' '))) + FNameWithSource;
}

// Searches by address, so the result follows the entry through sorting; -1 while it has no list or
// is not yet in it.
int TParameterOfMeas::GetListIndex() const { return FList ? FList->IndexOfObject(this) : -1; }

// Takes the statistics modes from the owning list; without an owner the statistics are off and
// permanent with weight 8. Collected values are dropped through NewStat only when statistics are
// switched on or off, not by this method when just the mode, weight or window changes.
void TParameterOfMeas::UpdateStatisticsParameters()
{
    bool stat = false;
    TStatisticMode md = smPermanent;
    int weight = 8, width = 8;
    if (FList) FList->GetStatisticModes(stat, md, weight, width);
    // The count of values needed before the limit switch is enabled: 32, or the window width if
    // that is smaller. A window of 10 needs 10 values, a window of 100 needs 32, and a permanent
    // mode needs 32.
    FStatAmount = 32;
    if (md == smWindow && width < 32) FStatAmount = width;
    FStatOfParam->SetMode(md, uint32_t(md == smWindow ? width : weight));
    if (FStatisticsOn != stat) {
        FStatisticsOn = stat;
        FStatOfParam->NewStat();
    }
    StatCountChanged();
}

// Keeps the result even when it is absent, but lets only values above kAbsentPoint into the
// statistics, so that a failed measurement does not distort the mean. The mean is shown for
// auto-centering only if npar is the parameter chosen on the limit panel and at least one value
// has been collected.
void TParameterOfMeas::AddNextMeasure(int npar, const QString& Razmernostj, double Resultat)
{
    FResultat = Resultat;
    FRazmernostj = Razmernostj;
    if (FStatisticsOn && Resultat > kAbsentPoint) FStatOfParam->AddItem(Resultat);
    if (IsMeasSideMenuOnLimitPanel() && npar == ChosenLimitParameter() && FStatOfParam->n() > 0)
        ShowAutoCenterValue(Razmernostj, FStatOfParam->M());
}

// Works out whether enough values are collected and remembers the answer, so that the slot
// procedure is not called at every new value but only when the answer turns.
void TParameterOfMeas::StatCountChanged()
{
    const bool enabled = FStatOfParam && FStatOfParam->n() >= FStatAmount;
    if (FLimitSwitchKnown && enabled == FLimitSwitchEnabled) return;
    FLimitSwitchKnown = true;
    FLimitSwitchEnabled = enabled;
    const int slot = GetListIndex();
    if (slot >= 0 && MeasLimitSlotProc()) MeasLimitSlotProc()(slot, enabled);
}

// ============================================================================
// TMeasList
// ============================================================================

TMeasList::TMeasList() = default;
TMeasList::~TMeasList() = default;

const QString& TMeasList::Key(int index) const
{
    KASSERT(index >= 0 && index < Count(), QStringLiteral("TMeasList.GetParams - Bad Index"));
    return FItems[size_t(index)].Key;
}

TParameterOfMeas* TMeasList::GetParams(int index) const
{
    KASSERT(index >= 0 && index < Count(), QStringLiteral("TMeasList.GetParams - Bad Index"));
    return FItems[size_t(index)].Obj.get();
}

// Takes ownership of Value and destroys the parameter that stood there; the key of the place stays
// as it was.
void TMeasList::SetParams(int index, TParameterOfMeas* Value)
{
    KASSERT(index >= 0 && index < Count(), QStringLiteral("TMeasList.SetParams - Bad Index"));
    FItems[size_t(index)].Obj.reset(Value);
}

int TMeasList::IndexOfKey(const QString& key) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].Key == key) return i;
    return -1;
}

int TMeasList::IndexOfObject(const TParameterOfMeas* p) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].Obj.get() == p) return i;
    return -1;
}

// Picks the parts of a key that decide its place. For "Ch1:aXPar:Period:N003:Age02" the results
// are "PeriodCh1" by name, "Ch1Period" by source, "aXParN003Ch1" by group and "Age02" by age. A
// display name must not contain a colon: it would shift the parts and the check for "Age" would
// fail.
QString TMeasList::GetSortKey(const QString& key) const
{
    const QStringList parts = key.split(QLatin1Char(':'));
    // source, token, name, N part, the rest ("Age" and two digits)
    KASSERT(parts.size() >= 5 && parts[4].startsWith(QLatin1String("Age")), QStringLiteral("Assertion failure"));
    const QString& src = parts[0];
    const QString& token = parts[1];
    const QString& name = parts[2];
    const QString& npart = parts[3];
    // Numbers and ages are compared as text, which agrees with their numeric order because they
    // are padded with zeros: "Age02" stands before "Age10".
    switch (FTheSortType) {
    case mssByName: return name + src;
    case mssBySource: return src + name;
    case mssByGroup: return token + npart + src;
    case mssByAge: return parts.mid(4).join(QLatin1Char(':'));
    }
    return key;
}

bool TMeasList::Less(const QString& a, const QString& b) const
{
    // Alphabetical as a reader expects ("dc RMS" among the D's), case only
    // deciding between otherwise equal keys.
    const QString ka = GetSortKey(a), kb = GetSortKey(b);
    const int c = QString::compare(ka, kb, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : QString::compare(ka, kb, Qt::CaseSensitive) < 0;
}

void TMeasList::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(), [this](const TItem& x, const TItem& y) { return Less(x.Key, y.Key); });
}

// Sorts only on the change from unsorted to sorted; setting true on a sorted list does nothing.
// While sorting is off, entries keep their places and new ones go to the end.
void TMeasList::SetSorted(bool value)
{
    if (value && !FSorted) {
        FSorted = true;
        Sort();
    }
    FSorted = value;
}

// Takes ownership of p at once, so p is freed if a check throws, and returns the place where the
// entry was put. The parameter's name is overwritten with the key.
int TMeasList::Add(const QString& key, TParameterOfMeas* p)
{
    std::unique_ptr<TParameterOfMeas> owned(p);
    const QString sk = GetSortKey(key);
    // In a sorted list two entries may not share a sort key either, so when sorting by age a
    // second entry of the same age is refused although its full key differs.
    for (const TItem& it : FItems)
        KASSERT(it.Key != key && (!FSorted || GetSortKey(it.Key) != sk),
                QStringLiteral("String list does not allow duplicates"));
    size_t at = FItems.size();
    if (FSorted)
        at = size_t(std::upper_bound(FItems.begin(), FItems.end(), key,
                                     [this](const QString& k, const TItem& it) { return Less(k, it.Key); }) -
                    FItems.begin());
    owned->FName = key;
    FItems.insert(FItems.begin() + std::ptrdiff_t(at), TItem{key, std::move(owned)});
    return int(at);
}

// Destroys the parameter and closes up the list. The ages of the others are left alone, so
// SostarimMolodez has to run before this, while the age of the entry can still be read.
void TMeasList::Delete(int index)
{
    KASSERT(index >= 0 && index < Count(), QStringLiteral("TMeasList.GetParams - Bad Index"));
    FItems.erase(FItems.begin() + index);
}

void TMeasList::Clear() { FItems.clear(); }

// Cuts the age off the given text and takes the first entry whose key contains the rest, so a key
// matches whatever its age is now. An empty text matches the first entry; Index is -1 when nothing
// matches.
bool TMeasList::FindParamByStrWoAge(const QString& ParStr, int& Index) const
{
    Index = -1;
    QString s = ParStr;
    const int age = s.indexOf(QLatin1String(":Age"));
    if (age >= 0) s.truncate(age);
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].Key.contains(s)) {
            Index = i;
            return true;
        }
    return false;
}

void TMeasList::GetStatisticModes(bool& aStat, TStatisticMode& StatMd, int& Weight, int& Width) const
{
    aStat = FStat;
    StatMd = FStatMd;
    Weight = FWeight;
    Width = FWidth;
}

void TMeasList::SetStatisticModes(bool aStat, TStatisticMode StatMd, int Weight, int Width)
{
    // Leaves the entries alone when nothing changes, sparing them a needless new mode setting.
    if (aStat == FStat && StatMd == FStatMd && Weight == FWeight && Width == FWidth) return;
    FStat = aStat;
    FStatMd = StatMd;
    FWeight = Weight;
    FWidth = Width;
    // The fields must already hold the new modes, because each entry reads them back through
    // GetStatisticModes.
    for (TItem& it : FItems) it.Obj->UpdateStatisticsParameters();
}

// Switching sorting off and on is what forces the new order, as SetSorted(true) alone does nothing
// on a list already sorted. Indexes held by callers are stale afterwards.
void TMeasList::SetTheSortType(TMeasureSortType Value)
{
    FTheSortType = Value;
    SetSorted(false);
    SetSorted(true);
}

// Gives the two-source entries whose first source is Sn a new second source. Their statistics
// start anew, as values of two different pairs must not be mixed. Returns whether there was such
// an entry.
bool TMeasList::SetSource2ForDualSignalMeasures(int Sn, int Src2)
{
    bool changed = false;
    for (TItem& it : FItems) {
        TParameterOfMeas* p = it.Obj.get();
        if (p->FIstoch != Sn || !IsDualSourceGroup(p->FParamsGroup)) continue;
        p->FIstoch2 = Src2;
        p->SetNameWithSource();
        p->FStatOfParam->NewStat();
        changed = true;
    }
    return changed;
}

// Closes the gap in the ages that the removal of entry ip will leave: with ages 0, 1, 2, 3 and ip
// of age 1, the ages 2 and 3 become 1 and 2. Sorting must be off, since SetAgeOfEntry would
// otherwise re-sort and move entries under the running index.
void TMeasList::SostarimMolodez(int ip)
{
    const int age = GetAgeOfEntry(ip);
    for (int i = 0; i < Count(); ++i)
        if (i != ip && GetAgeOfEntry(i) > age) SetAgeOfEntry(GetAgeOfEntry(i) - 1, i);
}

// Reads the two characters after ":Age"; -1 when the mark is missing or no number follows it.
int TMeasList::GetAgeOfKey(const QString& Key)
{
    const int p = Key.indexOf(QLatin1String(":Age"));
    if (p < 0) return -1;
    bool ok = false;
    const int age = Key.mid(p + 4, 2).toInt(&ok);
    return ok ? age : -1;
}

// Rewrites the age inside the key. In a sorted list the entry may then move, so index need not
// point at it after the call.
void TMeasList::SetAgeOfEntry(int NewAge, int index)
{
    Key(index);  // index check
    TItem& it = FItems[size_t(index)];
    const int p = it.Key.indexOf(QLatin1String(":Age"));
    KASSERT(p >= 0, QStringLiteral("Assertion failure"));
    // The mark ":Age" is four characters and the number two, hence the offsets 4 and 6: new age 4
    // turns "...:Age05" into "...:Age04" and keeps whatever follows.
    it.Key = it.Key.left(p + 4) + QString::asprintf("%.2d", NewAge) + it.Key.mid(p + 6);
    // The entry's own name follows its key, so that it finds itself again.
    it.Obj->FName = it.Key;
    if (FSorted) Sort();
}

void TMeasList::CheckActiveLimits() { ::CheckActiveLimits(); }

// To be called after entries are added or removed: an empty list leaves nothing to test, so the
// limit test is switched off before the active limits are checked.
void TMeasList::ListChanged()
{
    if (FItems.empty()) SwitchLimitTestOff();
    CheckActiveLimits();
}

QString TMeasList::CommaText() const
{
    QStringList keys;
    for (const TItem& it : FItems) keys << it.Key;
    return ToCommaText(keys);
}

// ============================================================================
// Unit-level operations
// ============================================================================

TMeasList& MeasList()
{
    if (!gList) gList = std::make_unique<TMeasList>();
    return *gList;
}
// Replaces an existing list and destroys its parameters, so pointers and references to the old
// list must not be used any more.
void InitMeasList() { gList = std::make_unique<TMeasList>(); }
void FinalizeMeasList() { gList.reset(); }

// Builds the key without its age, such as "Ch1:aXPar:Period:N003" for number 3. The name is the
// text GetS gives at this moment, so a key built later finds the entry only while that text is the
// same.
QString MakeMeasParamKey(int Source, int ParGr, int ParN)
{
    return MeasSourceName(Source) + QLatin1Char(':') + MeasGroupKeyToken(ParGr) + QLatin1Char(':') +
           MeasParamName(ParGr, ParN) + QStringLiteral(":N") + QString::asprintf("%.3d", ParN);
}

// Compares source, group and number rather than keys, so neither age nor display name matters. The
// second source is not compared: a two-source parameter can be listed once per first source.
static bool ListedIndex(int Source, int ParGr, int ParN, int& index)
{
    TMeasList& l = MeasList();
    for (int i = 0; i < l.Count(); ++i) {
        const TParameterOfMeas* p = l.GetParams(i);
        if (p->FIstoch == Source && p->FParamsGroup == ParGr && p->FParamsNumber == ParN) {
            index = i;
            return true;
        }
    }
    index = -1;
    return false;
}

// Checks or clears the item in the source's check handler, whose after-change
// action adds or removes the entry; without such a handler (or when it did
// not act) the list is changed directly.
static void SetCheckItem(int source, int group, int number, bool checked)
{
    TMeasCheckItemProc proc = MeasCheckItemProc();
    // The installed procedure is asked first; the handler is looked up by path only if there is
    // none or it declines.
    if (!(proc && proc(source, group, number, checked))) {
        if (auto* h = FindHandlerAt<TCheckSwApplHandler>(MeasCheckHandlerPath(source, group)))
            h->SetValueOfCheckBoxVarFromProgram(number, checked);
    }
    // Compares the list itself with the wish, so an entry the handler's action has already added
    // or removed is not handled twice.
    if (checked != IsMeasParameterListed(group, number, source)) {
        if (checked)
            AddMeasParameter(source, group, number);
        else
            RemoveMeasParameter(source, group, number);
    }
}

QString MeasCheckHandlerPath(int source, int group)
{
    return QStringLiteral("Meas:") + MeasSourceName(source) + QLatin1Char(':') + MeasGroupCommandItem(group);
}

// Finds the group by looking for a colon and the group's item in the command path, ignoring case.
// The first match wins, so no item may be the beginning of the item of a later group. A path
// without a match is an assertion.
int GetGroupOfHandler(const TAppleHandler* handler)
{
    KASSERT(handler, QStringLiteral("Assertion failure"));
    const QString path = UpperAscii(handler->Command());
    for (int g = 0; g < kParamGroupCount; ++g)
        if (path.contains(QLatin1Char(':') + UpperAscii(MeasGroupCommandItem(g)))) return g;
    KASSERT_FAIL(QStringLiteral("Assertion failure"));
    return 0;
}

// Does nothing if the parameter is already listed. Otherwise it makes room if needed, builds the
// entry with the highest age, puts it in its sorted place, takes over the limit values of that
// place, annotates it and stores the history.
void AddMeasParameter(int Source, int ParGr, int ParN)
{
    int existing;
    if (ListedIndex(Source, ParGr, ParN, existing)) return;
    TMeasList& l = MeasList();
    if (l.Count() > kMaxMeasEntries - 1) {
        // A full list gives up its first entry in the present sort order, which is the oldest only
        // when sorting by age. It goes through its check item, so that the item is cleared too,
        // and the assertion confirms that a place became free.
        const bool held = MeasPageRebuildHeld();
        SetMeasPageRebuildHold(true);
        UncheckMeasParameter(0, false);
        SetMeasPageRebuildHold(held);
        KASSERT(l.Count() <= kMaxMeasEntries - 1, QStringLiteral("Parameters OVERFLOW"));
    }
    const int src2 = MeasDefs(Source).Source2;
    // The count, read after any eviction, is the next free age: with five entries aged 0 to 4 the
    // new one gets "Age05".
    const QString key = MakeMeasParamKey(Source, ParGr, ParN) + QStringLiteral(":Age") + QString::asprintf("%.2d", l.Count());
    auto* p = new TParameterOfMeas(&l, ParN, TParamGroup(ParGr), src2, Source, key);
    // The slot of the new place shows the parameter's numbers in its
    // source's colour, and the parameter takes the numbers the slot holds.
    for (TLimDoubleParam& d : p->FLimits.FDoubleHndParams) d.ColorBits = GetSourceColorBits(Source, false, false);
    // The list owns p from here on; the pointer stays valid because sorting moves the owning
    // items, not the parameter itself.
    const int index = l.Add(key, p);
    ReadLimitSlotValues(index + 1, p->FLimits);
    p->StatCountChanged();
    l.ListChanged();
    // Entries standing after the new one moved down by one place.
    const int annotated = AnnotatedParametrs().GetAnnotatedParametr(tkaMeasure);
    if (annotated >= index) AnnotatedParametrs().SetAnnotatedParametr(tkaMeasure, annotated + 1);
    AnnotateMeasParameter(l.IndexOfObject(p));
    StoreMeasHistory();
}

// With startPhase a parameter that is not listed is ignored; otherwise its absence is an
// assertion.
void RemoveMeasParameter(int Source, int ParGr, int ParN, bool startPhase)
{
    TMeasList& l = MeasList();
    int index;
    if (!l.FindParamByStrWoAge(MakeMeasParamKey(Source, ParGr, ParN), index)) {
        if (startPhase) return;
        KASSERT_FAIL(QStringLiteral("Parameter is ABSENT"));
        return;
    }
    // Sorting stays off from here until the entry is gone, so that index keeps naming the same
    // entry while the younger ones are aged and it is deleted.
    l.SetSorted(false);
    l.SostarimMolodez(index);
    l.Delete(index);
    l.SetSorted(true);
    ShiftAnnotatedParamOnRemove(index);
    l.ListChanged();
    StoreMeasHistory();
}

// Removes an entry by clearing its check item, which keeps page and list in step. The parameter is
// usually destroyed during the call, so p must not be used after it; its numbers are passed by
// value.
void UncheckMeasParameter(int index, bool StartUndo)
{
    const TParameterOfMeas* p = MeasList().GetParams(index);
    if (StartUndo) UndoStartPutting();
    SetCheckItem(p->FIstoch, p->FParamsGroup, p->FParamsNumber, false);
}

namespace {
// Holds page rebuilds back while a series of list changes runs and rebuilds
// once at its end.
struct THeldRebuilds {
    // Initialised before the constructor body sets the hold, so it keeps the state found on entry.
    bool Was = MeasPageRebuildHeld();
    THeldRebuilds() { SetMeasPageRebuildHold(true); }
    ~THeldRebuilds()
    {
        // The former state is restored before the rebuild is requested, so the hook sees the hold
        // of an enclosing scope, if there is one.
        SetMeasPageRebuildHold(Was);
        RebuildMeasResultPageHook(true);
    }
};
} // namespace

// One undo step covers all removals. It runs from the end so that a removal does not shift the
// entries still to come, and checks the count again in case one removal took away several.
void RemoveAllMeasParameters()
{
    UndoStartPutting();
    THeldRebuilds held;
    for (int i = MeasList().Count() - 1; i >= 0; --i)
        if (i < MeasList().Count()) UncheckMeasParameter(i, false);
}

// The entry to keep is remembered by address, as its index changes while others go. It is
// annotated after the inner block, when the held rebuild has been done.
void RemoveOtherMeasParameters(int index)
{
    const TParameterOfMeas* keep = MeasList().GetParams(index);
    UndoStartPutting();
    {
        THeldRebuilds held;
        for (int i = MeasList().Count() - 1; i >= 0; --i)
            if (i < MeasList().Count() && MeasList().GetParams(i) != keep) UncheckMeasParameter(i, false);
    }
    AnnotateMeasParameter(MeasList().IndexOfObject(keep));
}

// Moves the one-source parameters of other sources to Source; two-source parameters stay as they
// are. Changes are collected first, because the list must not change while it is walked.
void ChangeAllSourcesTo(int Source)
{
    TMeasList& l = MeasList();
    struct TRef {
        int src, gr, n;
    };
    std::vector<TRef> removes, adds;
    for (int i = 0; i < l.Count(); ++i) {
        const TParameterOfMeas* p = l.GetParams(i);
        if (IsDualSourceGroup(p->FParamsGroup) || p->FIstoch == Source) continue;
        removes.push_back({p->FIstoch, p->FParamsGroup, p->FParamsNumber});
        const QString key = MakeMeasParamKey(Source, p->FParamsGroup, p->FParamsNumber);
        bool listed = false;
        for (int k = 0; k < l.Count(); ++k)
            if (l.Key(k).startsWith(key + QStringLiteral(":Age"))) listed = true;
        for (const TRef& a : adds)
            if (a.gr == p->FParamsGroup && a.n == p->FParamsNumber) listed = true;
        // Period of both Ch1 and Ch2 moved to M1 gives two removals but one addition, and none if
        // M1 already lists it.
        if (!listed) adds.push_back({Source, p->FParamsGroup, p->FParamsNumber});
    }
    if (removes.empty()) return;
    UndoStartPutting();
    {
        THeldRebuilds held;
        // Removals come first: there are never more additions than removals, so the list does not
        // overflow and evict an entry.
        for (const TRef& r : removes) SetCheckItem(r.src, r.gr, r.n, false);
        for (const TRef& a : adds) SetCheckItem(a.src, a.gr, a.n, true);
    }
    if (l.Count() > 0) AnnotateMeasParameter(0);
}

bool IsMeasParameterListed(int ParGr, int ParN, int Source)
{
    int index;
    return ListedIndex(Source, ParGr, ParN, index);
}

// Counts as 0 while measuring is off, although the entries themselves are kept.
int GetListedParamCount() { return IsMeasOff() ? 0 : MeasList().Count(); }

// Gives the names in list order, each in double quotes and separated by commas, or an empty text
// while measuring is off.
void GetMeasListText(QString& text)
{
    text.clear();
    if (IsMeasOff()) return;
    QStringList names;
    for (int i = 0; i < MeasList().Count(); ++i)
        names << QLatin1Char('"') + MeasList().GetParams(i)->FNameWithSource + QLatin1Char('"');
    text = names.join(QLatin1Char(','));
}

void StoreMeasHistory()
{
    const QString history = MeasList().CommaText();
    // The mirror holds it at once; the "Meas:History" handler, once it
    // exists, keeps it for setups and undo.
    MeasSettings().History = history;
    SetMeasHistoryHook(history);
}

// Statistics are collected only in the statistic display mode; entries are touched only if some
// setting differs from the list's own.
void MeasStatModesChanged()
{
    const TMeasSettings& s = MeasSettings();
    MeasList().SetStatisticModes(s.Display == mdStatistic, TStatisticMode(s.StatMode), s.Weight, s.Window);
}

// Restores the ages of entries from stored keys. It neither adds nor removes entries: keys without
// a readable age or without a listed counterpart are skipped. Returns whether an age changed.
bool ApplyMeasHistory(const QString& historyText)
{
    TMeasList& l = MeasList();
    const QStringList keys = FromCommaText(historyText);
    bool changed = false;
    // Keeps the indexes steady while ages are rewritten; the list is sorted once at the end.
    l.SetSorted(false);
    for (const QString& key : keys) {
        int index;
        const int age = TMeasList::GetAgeOfKey(key);
        const int p = key.indexOf(QLatin1String(":Age"));
        if (age < 0 || p < 0) continue;
        // Keeping ":Age" at the end makes the comparison cover the complete number part, whatever
        // age follows.
        const QString woAge = key.left(p) + QStringLiteral(":Age");
        index = -1;
        for (int i = 0; i < l.Count(); ++i)
            if (l.Key(i).startsWith(woAge)) index = i;
        if (index < 0) continue;
        if (l.GetAgeOfEntry(index) != age) {
            l.SetAgeOfEntry(age, index);
            changed = true;
        }
    }
    l.SetSorted(true);
    return changed;
}

int GetMeasUnitKind(int index)
{
    const TParameterOfMeas* p = MeasList().GetParams(index);
    return MeasUnitKindOf(p->FParamsGroup, p->FParamsNumber);
}

// The case numbers are the TMeasUnitKind codes; the ratio and count kinds fall to default and have
// no text. Units that depend on a signal are those of the first source, also for two-source
// parameters.
void GetMeasUnitText(int index, QString& text)
{
    const TParameterOfMeas* p = MeasList().GetParams(index);
    const TSignalObj& s = SignalObj(p->FIstoch);
    switch (GetMeasUnitKind(index)) {
    case 2: text = QStringLiteral("dB"); break;
    case 3: text = QStringLiteral("%"); break;
    case 4: text = s.OsnEdinicaYZoom(); break;
    case 6: text = s.Dimens_X_Auxiliary(); break;
    case 7: text = QStringLiteral("Hz"); break;
    case 8: text = QStringLiteral("\u00B0"); break;
    case 9: text = QStringLiteral("rad"); break;
    case 10: text = s.OsnEdinicaYZoom() + s.Dimens_X_Auxiliary(); break;
    default: text.clear(); break;
    }
}

int GetMeasValueClass(int index)
{
    const TParameterOfMeas* p = MeasList().GetParams(index);
    return MeasValueClassOf(p->FParamsGroup, p->FParamsNumber);
}

QString ToCommaText(const QStringList& items) { return CommaTextOf(items); }

// Keywords are matched by their beginning without regard to case, so "min" and "MINIMUM" ask for
// the same. Values carry the unit of the latest measurement. Without collected values they give
// the absent text, and the standard deviation needs at least two.
QString MeasStatisticAnswer(const TParameterOfMeas* p, const QString& keyword)
{
    const QString k = UpperAscii(keyword.trimmed());
    const TStatH* st = p->FStatOfParam.get();
    const int64_t n = st ? st->n() : 0;
    auto value = [&](double v) {
        if (n <= 0 || !(v > kAbsentPoint)) return AbsentValueText();
        return QString(FormatValueWithEngPrefix(ammBoth, 4, false, v) + p->FRazmernostj);
    };
    if (k.startsWith(QLatin1String("WFM"))) return QString::number(n);
    if (k.startsWith(QLatin1String("TESTWFM"))) return QString::number(p->FLimits.FCheckedWfms);
    if (k.startsWith(QLatin1String("FAIL"))) return QString::number(p->FLimits.FFailedWfms);
    if (k.startsWith(QLatin1String("MIN"))) return value(n > 0 ? st->Min() : kAbsentPoint);
    if (k.startsWith(QLatin1String("MAX"))) return value(n > 0 ? st->Max() : kAbsentPoint);
    if (k.startsWith(QLatin1String("MEAN"))) return value(n > 0 ? st->M() : kAbsentPoint);
    if (k.startsWith(QLatin1String("STDDEV"))) return n < 2 ? AbsentValueText() : value(st->D());
    return QStringLiteral("BAD STATISTIC PARAMETER");
}

// Blanks do not separate items, since display names within the keys may contain them, as in "dc
// RMS".
QStringList FromCommaText(const QString& text)
{
    return ItemsOfCommaText(text, {.BlanksSeparate = false, .EmptyItemAfterCommaAndBlanks = true, .NulIsBlank = true});
}
