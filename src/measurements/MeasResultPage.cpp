/*
 * Shows the chosen measurements on a page of the result area, list entry i on page line i + 1, and
 * serves the popup menu of those lines. A result takes two steps: MarkMeasResultDue keeps the
 * newest value per entry and sets its bit, and WriteDueMeasResults, given to the page as its cells
 * provider, later formats what is due. RebuildMeasResultPage drops what waits, writes header and
 * names, then marks the stored results again. Header and statistics cells both ask LimitTestShown
 * what columns 3 and 4 mean, so a change of that state needs a rebuild. The menu builder leaves
 * its line in gPopupLine for the handler of the chosen item.
 */
#include "measurements/MeasResultPage.h"

#include <QAction>
#include <QMenu>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "common/EngNumber.h"
#include "framework/OtherHandlers.h"
#include "framework/PageControl.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "measurements/LimitTest.h"
#include "measurements/MeasAnnotations.h"
#include "measurements/MeasCommands.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasSettings.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "waveforms/MathSettings.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"

namespace {

// Set while the page goes away by the user's hand, so that ShowMeasPage(false) does not delete it
// as well; the next ShowMeasPage(true) resets it.
bool gClosedByUser = false;
// Zero-based list index the popup was last built for, -1 before the first one.
int gPopupLine = -1;
// The results of list entries that wait for the page to be read or shown:
// the last result of each and whether its statistics cells are due too.
struct TDueResult {
    // Unscaled value; the engineering prefix is chosen when the cell is written.
    double Value = 0;
    QString Unit;
    bool Mixed = false, Statistics = false;
};
// Slot i belongs to list entry i and counts only while bit i of gResultsDue is set.
std::array<TDueResult, kResultLines> gDue;
uint64_t gResultsDue = 0;
// One bit of the 64-bit mask stands for one line, so more lines would need a wider mask.
static_assert(kResultLines <= 64);

// A rebuilt page starts with empty lines, and the entries may be numbered
// anew: what waited for the old lines is not put on the new ones.
void DropDueMeasResults()
{
    gResultsDue = 0;
    // The slots are reset along with the mask because MarkMeasResultDue keeps a Statistics flag it
    // finds set; a leftover one would pass to whichever entry gets this index next.
    gDue.fill(TDueResult{});
}

TBottomPage* Page() { return GetMeasAreaPage(mrtMeas); }

// True only if the switch's handler exists, is not disabled and the test is on. It decides whether
// columns 3 and 4 hold tested and failed counts or minimum and maximum.
bool LimitTestShown()
{
    const TAppleHandler* h = FindHandlerAt(QStringLiteral("Limit:TestOn"));
    return h && !h->Disabled() && IsLimitTestOn();
}

// Chooses between two layouts: name and value alone, or seven columns with statistics. The seven
// headings (an empty one over the names, two fixed, two that depend on the limit test, two fixed)
// must stay in step with the seven widths and with the column numbers used by the cell writers.
void SetMeasPageHeader(TBottomPage* page, bool statistics, bool limitOn, bool clear)
{
    if (clear) page->ClearAllLines();
    if (!statistics) {
        page->SetAllHots(QStringLiteral("Columns=2"));
        page->SetColumnWidths(QStringLiteral("155,100"));
    } else {
        const QString sep = QStringLiteral("\u00B6");
        QStringList hots = {QString(), GetS(QStringLiteral("SpCurrent")), GetS(QStringLiteral("TotalWfms"))};
        if (limitOn)
            hots << GetS(QStringLiteral("TestedWfms")) << GetS(QStringLiteral("Failures"));
        else
            hots << GetS(QStringLiteral("SpMinimum")) << GetS(QStringLiteral("SpMaximum"));
        hots << GetS(QStringLiteral("SpMean")) << GetS(QStringLiteral("StdDeviation"));
        page->SetAllHots(hots.join(sep));
        page->SetColumnWidths(QStringLiteral("155,100,100,100,100,100,100"));
    }
    page->ReBuildPage();
}

// Fills columns 3 and 4 from the running statistics; with nothing counted yet both are blanked, as
// there is no extreme to format.
void WriteMinMaxCells(TBottomPage* page, int line, const TParameterOfMeas* p)
{
    const TStatH& st = *p->FStatOfParam;
    const bool empty = st.n() == 0;
    page->WriteCellValue(line, 3, false, empty ? QString() : FormatValueWithEngPrefix(ammBoth, 4, false, st.Min()) + p->FRazmernostj);
    page->WriteCellValue(line, 4, false, empty ? QString() : FormatValueWithEngPrefix(ammBoth, 4, false, st.Max()) + p->FRazmernostj);
}

// ---- the popup menu of a parameter's line ------------------------------------------------------

bool IsAnnotated(int index)
{
    return AnnotatedParametrs().KindOfAnnotation() == tkaMeasure &&
           AnnotatedParametrs().GetAnnotatedParametr(tkaMeasure) == index;
}

// The definitions display follows one source, so this holds for every listed parameter of that
// source while the view is on.
bool DefinitionsShown(const TParameterOfMeas* p) { return p->FIstoch == GetMeasDisplaySource() && MeasSettings().View; }

// The object name is the key that MeasPopupItemChosen compares, so the two must be changed
// together; the caption is free to be translated. An item becomes checkable only when it is
// checked.
QAction* Item(QMenu* menu, const QString& caption, const char* name, bool checked, bool enabled)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(checked);
    a->setChecked(checked);
    a->setEnabled(enabled);
    return a;
}

// Offers a menu only on the name column of a line that has a list entry; elsewhere the menu is
// emptied. Here line is zero-based and indexes the list directly, unlike the 1-based lines of
// WriteCellValue.
void BuildMeasPopup(QMenu* menu, bool onHeader, int line, int column)
{
    TMeasList& l = MeasList();
    if (onHeader || column != 0 || line < 0 || line >= l.Count()) {
        menu->clear();
        return;
    }
    gPopupLine = line;
    const TParameterOfMeas* p = l.GetParams(line);
    const bool annotated = IsAnnotated(line);
    const bool shown = DefinitionsShown(p);
    QAction* all = Item(menu, p->FNameWithSource, "AllVisible", annotated && shown, true);
    menu->setDefaultAction(all);
    menu->addSeparator();
    Item(menu, QStringLiteral("Statistics"), "Stat", IsMeasStatisticDisplay(), true);
    QMenu* sort = menu->addMenu(QStringLiteral("Sort by.."));
    sort->menuAction()->setObjectName(QStringLiteral("Sort"));
    // The rows must follow the numeric order of TMeasureSortType, since the row index is compared
    // with the current sort type.
    const char* const sorts[4][2] = {{"Name", "SortName"}, {"Source", "SortSource"}, {"Group", "SortGroup"}, {"Age", "SortAge"}};
    for (int i = 0; i < 4; ++i)
        Item(sort, QLatin1String(sorts[i][0]), sorts[i][1], int(l.TheSortType()) == i, true);
    QMenu* change = menu->addMenu(QStringLiteral("Change All Source to.."));
    change->menuAction()->setObjectName(QStringLiteral("ChangeSource"));
    for (int n = 0; n < 8; ++n)
        if (SignalSources().GetEnablity(n)) {
            QAction* a = change->addAction(MeasSourceName(n));
            // The source number is put at the end of the name and read back from there when the
            // item is chosen.
            a->setObjectName(QStringLiteral("ChangeAllSourceTo%1").arg(n));
        }
    menu->addSeparator();
    Item(menu, GetS(QStringLiteral("pumpSetAnnotation")), "Annot", annotated, !annotated);
    Item(menu, GetS(QStringLiteral("pumpDelAnnotations")), "DelAnnot", false, annotated);
    menu->addSeparator();
    Item(menu, GetS(QStringLiteral("pumpViewDefParams")), "DefParam", shown, !shown);
    Item(menu, GetS(QStringLiteral("pumpUnViewDefPars")), "DelDefParam", false, shown);
    menu->addSeparator();
    Item(menu, GetS(QStringLiteral("pumpRemoveParam")), "Remove", false, true);
    Item(menu, GetS(QStringLiteral("pumpRemoveAnotherPar")), "RemoveAnother", false, l.Count() > 1);
    Item(menu, GetS(QStringLiteral("pumpRemoveAll")), "RemoveAll", false, true);
}

void SetRadio(const char* path, int value)
{
    if (auto* h = HandlerAt<TRadioSwApplHandler>(QLatin1String(path))) h->ChangeValueFromProgram(value);
}

// One UndoStartPutting precedes both changes, the view switch and the source.
void ShowDefinitionsOf(const TParameterOfMeas* p)
{
    UndoStartPutting();
    if (auto* v = HandlerAt<TOnOffAppleHandler>(QStringLiteral("Meas:View"))) v->ChangeValueFromProgram(true);
    if (auto* s = HandlerAt<TSourceApplHandler>(QStringLiteral("Meas:DisplSrc"))) s->ChangeValueFromProgram(p->FIstoch);
}

void MeasPopupItemChosen(const QString& name)
{
    TMeasList& l = MeasList();
    const int line = gPopupLine;
    // The list may have become shorter since the menu was built, so the remembered index is
    // checked again.
    if (line < 0 || line >= l.Count()) return;
    const TParameterOfMeas* p = l.GetParams(line);
    if (name == QLatin1String("AllVisible") || name == QLatin1String("DefParam")) {
        if (!DefinitionsShown(p)) ShowDefinitionsOf(p);
        if (name == QLatin1String("AllVisible")) AnnotateMeasParameter(line);
    } else if (name == QLatin1String("Stat")) {
        SetMeasDisplay(IsMeasStatisticDisplay() ? mdParam : mdStatistic);
    } else if (name.startsWith(QLatin1String("Sort"))) {
        // Same order as the menu's sort rows: the position found is the value given to
        // Meas:SortResult, for example SortGroup gives 2.
        const QStringList kinds = {QStringLiteral("SortName"), QStringLiteral("SortSource"), QStringLiteral("SortGroup"),
                                   QStringLiteral("SortAge")};
        const int k = int(kinds.indexOf(name));
        // The submenu's own name, "Sort", also passes the prefix test but is not among the kinds;
        // it gives -1 and is ignored.
        if (k >= 0) {
            UndoStartPutting();
            SetRadio("Meas:SortResult", k);
        }
    } else if (name.contains(QLatin1String("ChangeAllSourceTo"))) {
        bool ok = false;
        // The prefix is 17 characters long, so "ChangeAllSourceTo3" leaves "3" and gives source 3.
        const int n = name.mid(name.indexOf(QLatin1String("ChangeAllSourceTo")) + 17).toInt(&ok);
        if (ok) ChangeAllSourcesTo(n);
    } else if (name == QLatin1String("Annot")) {
        AnnotateMeasParameter(line);
    } else if (name == QLatin1String("DelAnnot")) {
        ShiftAnnotatedParamOnRemove(AnnotatedParametrs().GetAnnotatedParametr(tkaMeasure));
    } else if (name == QLatin1String("DelDefParam")) {
        UndoStartPutting();
        if (auto* v = HandlerAt<TOnOffAppleHandler>(QStringLiteral("Meas:View"))) v->ChangeValueFromProgram(false);
    } else if (name == QLatin1String("Remove")) {
        UncheckMeasParameter(line, true);
    } else if (name == QLatin1String("RemoveAnother")) {
        RemoveOtherMeasParameters(line);
    } else if (name == QLatin1String("RemoveAll")) {
        RemoveAllMeasParameters();
    }
}

} // namespace


void RebuildMeasResultPage(bool flag)
{
    // Done ahead of the early returns: even when the rebuild is held back, the entries may already
    // have new numbers.
    DropDueMeasResults();
    if (IsUnitStartPhase() || MeasPageRebuildHeld() || IsMeasOff()) return;
    TBottomPage* page = Page();
    if (!page) return;
    page->BeginUpdate();
    // Clears the old lines too, so lines of entries that are gone do not remain.
    SetMeasPageHeader(page, IsMeasStatisticDisplay(), LimitTestShown(), true);
    TMeasList& l = MeasList();
    for (int i = 0; i < l.Count() && i < kResultLines; ++i) {
        const TParameterOfMeas* p = l.GetParams(i);
        page->WriteCellValue(i + 1, 0, false, p->FNameWithSource);
        page->SetStringColorBit(i + 1, GetSourceColorBits(p->FIstoch, true, false));
    }
    page->ReBuildPage();
    page->AllLinesCreated();
    page->EndUpdate();
    // The new lines hold the names alone: each entry's last result and its
    // statistics go on its line again, so that a page rebuilt while nothing
    // is measured (the limit test's run-until stop switching the test off,
    // a new sort of a stopped acquisition) still shows what was measured.
    const bool statistics = IsMeasStatisticDisplay();
    for (int i = 0; i < l.Count() && i < kResultLines; ++i) {
        const TParameterOfMeas* p = l.GetParams(i);
        // Without a measurement FResultat means nothing yet, so the value cell stays empty.
        if (p->FLastMeasure == TParameterOfMeas::TLastMeasure::None) continue;
        const bool mixed = p->FLastMeasure == TParameterOfMeas::TLastMeasure::Mixed;
        // Only marks the result; the cells are written when the page asks for them. A mixed entry
        // has no result, so its statistics are not requested.
        MarkMeasResultDue(i, p->FResultat, p->FRazmernostj, mixed, statistics && !mixed);
    }
    if (flag) {
        RefreshLimitSlots();
        RefreshTrendMeasLists();
    }
}

void ShowMeasPage(bool on, bool fromUser)
{
    if (!ResultAreaPageControl()) return;
    if (on) {
        // Reset before opening, so that a later switch-off by the program deletes the page again.
        gClosedByUser = false;
        if (TBottomPage* page = OpenMeasAreaPage(mrtMeas)) {
            page->ProcedureDuringDestroy = &MeasPageClosedByUser;
            page->OnRightClick = &BuildMeasPopup;
            page->OnPopUpMenuItem = &MeasPopupItemChosen;
        }
        if (fromUser) SetMeasAreaActivePage(mrtMeas);
    } else if (!gClosedByUser) {
        DeleteMeasAreaPage(mrtMeas);
    }
}

void MeasPageClosedByUser()
{
    // Must come before the display is switched off: a ShowMeasPage(false) caused by that then
    // leaves the closing page alone.
    gClosedByUser = true;
    SetMeasDisplay(mdOff);
}

bool IsMeasResultPageOpen() { return Page() != nullptr; }

bool MeasResultPageLinesDestroyed()
{
    const TBottomPage* page = Page();
    return page && page->AllLinesWasDestroyed();
}

void WriteMeasResultCell(int line, int column, const QString& text)
{
    if (line < 1 || line > kResultLines) return;
    if (TBottomPage* page = Page()) {
        page->WriteCellValue(line, column, false, text);
        page->UpdateAllStringsSoon();
    }
}

namespace {
// The statistics cells of the line of list entry index.
void WriteMeasStatisticsCells(int index)
{
    TBottomPage* page = Page();
    TMeasList& l = MeasList();
    if (!page || index < 0 || index >= l.Count() || index >= kResultLines) return;
    const TParameterOfMeas* p = l.GetParams(index);
    const TStatH& st = *p->FStatOfParam;
    const int line = index + 1;
    // A result at or below kAbsentPoint is undefined. It leaves the statistics cells as they are
    // if something was counted before, and shows 0 and "N / A" if nothing was.
    if (p->FResultat > kAbsentPoint) {
        // Statistics restarted since the result: the cells keep what they
        // showed until the next result counts.
        if (st.n() == 0) return;
        page->WriteCellValue(line, 2, false, QString::number(st.n()).rightJustified(5, QLatin1Char(' ')));
        if (LimitTestShown()) {
            // The cells of an active limit slot are left untouched here; a line without one gets a
            // dash in both.
            if (!IsLimitSlotActive(line)) {
                page->WriteCellValue(line, 3, false, QStringLiteral("  \u2015"));
                page->WriteCellValue(line, 4, false, QStringLiteral("  \u2015"));
            }
        } else {
            WriteMinMaxCells(page, line, p);
        }
        page->WriteCellValue(line, 5, false, FormatValueWithEngPrefix(ammBoth, 5, false, st.M()) + p->FRazmernostj);
        // A single value has no spread, so the deviation is given as undefined.
        page->WriteCellValue(line, 6, false,
                             st.n() == 1 ? GetS(QStringLiteral("Undefined"))
                                         : FormatValueWithEngPrefix(ammBoth, 4, false, st.D()) + p->FRazmernostj);
    } else if (st.n() == 0) {
        page->WriteCellValue(line, 2, false, QStringLiteral("0"));
        for (int c = 3; c <= 6; ++c) page->WriteCellValue(line, c, false, QStringLiteral("N / A"));
    }
}

void WriteDueMeasResults()
{
    TBottomPage* page = Page();
    if (!page) return;
    // The mask is taken and cleared in one step, then walked from the lowest bit: due & (due - 1)
    // removes the bit just handled. With 0b101 the loop writes entry 0, goes on with 0b100, writes
    // entry 2 and ends.
    for (uint64_t due = std::exchange(gResultsDue, 0); due; due &= due - 1) {
        const int i = std::countr_zero(due);
        TDueResult& d = gDue[size_t(i)];
        page->WriteCellValue(i + 1, 1, false,
                             d.Mixed ? QStringLiteral("Time / Freq mixed")
                                     : FormatValueWithEngPrefix(ammBoth, 4, false, d.Value) + d.Unit);
        if (d.Statistics) WriteMeasStatisticsCells(i);
        // Also ends the lasting Statistics request, now that it has been met.
        d = TDueResult{};
    }
}
} // namespace

// Several results for one entry between two showings overwrite each other, so just the last is
// formatted. Without a page nothing is kept; a later rebuild takes the result from the list entry
// instead.
void MarkMeasResultDue(int index, double value, const QString& unit, bool mixed, bool statistics)
{
    TBottomPage* page = Page();
    if (!page || index < 0 || index >= kResultLines) return;
    // Checked on each call because a newly opened page starts without the provider.
    if (!page->HasCellsProvider()) page->SetCellsProvider(&WriteDueMeasResults);
    TDueResult& d = gDue[size_t(index)];
    d.Value = value;
    d.Unit = unit;
    d.Mixed = mixed;
    // Statistics written once stay due until shown, whatever follows.
    d.Statistics = d.Statistics || statistics;
    // The 64-bit one is needed: a plain int could not be shifted to the bits above 31.
    gResultsDue |= uint64_t(1) << index;
    page->CellsDue();
}
