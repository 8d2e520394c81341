/*
 * Registers the display settings in the command tree and carries their changes to the screen
 * container. CreateDisplayHandlers gives most settings an action function and keeps their pointers
 * in DisplayHandlers(), where an action looks up its handler to learn which trace, zone or element
 * changed. Actions also set other settings from the program, so many of them check who made the
 * change, and InLockCopy stops the copying between locked traces from starting itself again.
 * ApplyDisplaySettings runs the main actions directly to bring screen and controls into line with
 * the stored values.
 */
#include "display/DisplayCommands.h"

#include <algorithm>
#include <array>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/Segments.h"
#include "display/DisplayPages.h"
#include "display/Rescale.h"
#include "display/SignalPainting.h"
#include "display/ScreenContainer.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Hooks.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformDatabase.h"

namespace {

// The positions are the source numbers used below: 0 to 3 channels, 4 to 7 F1 to F4, 8 to 11
// memories, 12 XY, 13 the database, 14 the histogram. The Bit masks passed with this list refer to
// them, so the order must stay.
const QString kSourceItems =
    QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\"");

constexpr uint64_t Bit(int i) { return uint64_t(1) << i; }

// Zones count from 1, so the first entry is a filler.
const uint32_t kGradeDefaults[6] = {0, 0xFFFFFFu, 0x00B7FFu, 0x0000FFu, 0xCB0000u, 0x005F00u};

int IndexIn(const auto& arr, const TAppleHandler* h)
{
    // Gives -1 when h is in no slot. A null h would match the first empty slot, so callers need a
    // real handler.
    for (size_t i = 0; i < arr.size(); ++i)
        if (arr[i] == h) return int(i);
    return -1;
}

bool FromOperatorOrRemote(const TAppleHandler* h)
{
    const TWhoChangedVariable w = h->GetWhoChangedVariableWithoutAssert();
    return w == wcvFromSwitcherA || w == wcvFromGPIBA;
}

// ---- locked traces ------------------------------------------------------------------------------

void CopyLockedTraces(int trace, const TAppleHandler* changed)
{
    // While TraceMode is 0 (AllLocked), gives the other traces the leader's persistence, style and
    // time. A null changed skips the check on who made the change, which TraceModeAction and
    // ResetAllAction need because they act from the program.
    TDisplayHandlers& d = DisplayHandlers();
    if (!d.TraceMode || d.TraceMode->GetValueForProgram() != 0 || d.InLockCopy) return;
    if (changed && (!FromOperatorOrRemote(changed) || IsUnitStartPhase())) return;
    // The database does not lead, and the loop below ends at 12, so it does not follow either.
    if (trace == 13) return;
    const int p = d.Persistence[size_t(trace)]->GetValueForProgram();
    const int s = d.Style[size_t(trace)]->GetValueForProgram();
    double t = 0;
    if (p == psVarPersist) t = d.PersistTime[size_t(trace)]->GetValueForProgram();
    else if (p == psVarGrayScal || p == psVColorGrad) t = d.RefreshTime[size_t(trace)]->GetValueForProgram();
    d.InLockCopy = true;
    // The destructor lowers the flag however the function is left, exceptions included. Otherwise
    // one failed copy would block later ones.
    struct TEnd {
        ~TEnd() { DisplayHandlers().InLockCopy = false; }
    } end;
    for (int o = 0; o <= 12; ++o) {
        if (o == trace) continue;
        // Memories stay plain whatever mode the leader has, the same rule PersistenceAction
        // enforces.
        d.Persistence[size_t(o)]->ChangeValueFromProgram(o >= 8 && o <= 11 ? psSimple : p);
        d.Style[size_t(o)]->ChangeValueFromProgram(s);
        if (p == psVarPersist) d.PersistTime[size_t(o)]->ChangeValueFromProgram(t);
        else d.RefreshTime[size_t(o)]->ChangeValueFromProgram(t);
    }
}

void GradeControlEnabling()
{
    TDisplayHandlers& d = DisplayHandlers();
    // GraySclSrc is created near the end of CreateDisplayHandlers; before that there is no source
    // to judge.
    if (!d.GraySclSrc) return;
    const int src = d.GraySclSrc->GetValueForProgram();
    // Stays in force when the chosen source is out of range or not enabled, which disables the
    // zone labels and the default colours.
    int m = psSimple;
    if (src >= 0 && src <= 13 && SignalSources().GetEnablity(src)) m = d.Persistence[size_t(src)]->GetValueForProgram();
    for (int z = 1; z <= 5; ++z)
        if (d.ZoneLabel[size_t(z)]) d.ZoneLabel[size_t(z)]->SetDisabled(!IsGradePersistence(m));
    // The default colours need a colour gradation; a grey scale enables the zone labels but not
    // this command.
    if (d.GradeDefCol) d.GradeDefCol->SetDisabled(!(m == psVColorGrad || m == psIColorGrad));
}

// ---- actions ----------------------------------------------------------------------------------------

void PersistenceAction(TAppleHandler* h)
{
    TDisplayHandlers& d = DisplayHandlers();
    // Persistence and style settings share this action, so both sets are searched.
    int trace = IndexIn(d.Persistence, h);
    if (trace < 0) trace = IndexIn(d.Style, h);
    if (trace < 0) return;
    if (FromOperatorOrRemote(h)) d.GradePageRequest = true;
    // The database picture is drawn again in the new mode.
    if (trace == snDB) InvalidateDataBase();
    TRadioSwApplHandler* p = d.Persistence[size_t(trace)];
    TScopeCRT* crt = ScopeCRT();
    if (trace >= 8 && trace <= 11) {
        // Memories are drawn plainly.
        if (p->GetValueForProgram() != psSimple) p->ChangeValueFromProgram(psSimple);
        if (crt) crt->DestroySignalLayer(trace);
    }
    // Read after the memories have been forced to psSimple, so the steps below see the corrected
    // mode.
    const int mode = p->GetValueForProgram();
    // The database is left out because its style setting stays disabled for good.
    if (trace != 13) d.Style[size_t(trace)]->SetDisabled(IsGradePersistence(mode));
    if (crt) {
        // Endless display is expressed in two ways: a persistence time of 1000000, but a refresh
        // time of 0. The flag of SetGrayScaling is true for grey scales and false for colour
        // gradations.
        switch (mode) {
        case psVarPersist: crt->SetPersistanceTime(trace, d.PersistTime[size_t(trace)]->GetValueForProgram()); break;
        case psInfinPers: crt->SetPersistanceTime(trace, 1000000.0); break;
        case psVarGrayScal:
            crt->SetRefreshTime(trace, d.RefreshTime[size_t(trace)]->GetValueForProgram());
            crt->SetGrayScaling(trace, true);
            break;
        case psInfGrayScal:
            crt->SetRefreshTime(trace, 0);
            crt->SetGrayScaling(trace, true);
            break;
        case psVColorGrad:
            crt->SetRefreshTime(trace, d.RefreshTime[size_t(trace)]->GetValueForProgram());
            crt->SetGrayScaling(trace, false);
            break;
        case psIColorGrad:
            crt->SetRefreshTime(trace, 0);
            crt->SetGrayScaling(trace, false);
            break;
        default: break;
        }
    }
    CopyLockedTraces(trace, h);
    const bool persist = mode == psVarPersist || mode == psInfinPers;
    // One of the two times is visible at any moment: the persistence time for psVarPersist and
    // psInfinPers, otherwise the refresh time. It can be edited only in a variable mode, since the
    // endless ones take a fixed time.
    d.RefreshTime[size_t(trace)]->SetInvisible(persist);
    d.PersistTime[size_t(trace)]->SetInvisible(!persist);
    d.RefreshTime[size_t(trace)]->SetDisabled(!(mode == psVarGrayScal || mode == psVColorGrad));
    d.PersistTime[size_t(trace)]->SetDisabled(mode != psVarPersist);
    GradeControlEnabling();
    // The next drawing picks the new ink and plotter; repaint now what is on screen.
    if (crt && trace <= 13) {
        // The layer survives when ink and plotter still fit, so a mere change of time or an equal
        // setting does not throw the picture away.
        if (TTotalSignalLayer* l = crt->GetLayerOfSignal(trace))
            if (l->GetInkKind() != GetInkKindOfSignal(trace) || l->GetPlotterKind() != GetPlotterKindOfSignal(trace))
                crt->DestroySignalLayer(trace);
        // Zoom layers are dropped without that comparison, four for each of the traces 0 to 11.
        if (trace <= 11)
            for (int z = 1; z <= 4; ++z) crt->DestroyZoomSignalLayer(trace, z);
    }
}

void PersistTimeAction(TAppleHandler* h)
{
    const int trace = IndexIn(DisplayHandlers().PersistTime, h);
    if (trace < 0) return;
    if (TScopeCRT* crt = ScopeCRT()) crt->SetPersistanceTime(trace, DisplayHandlers().PersistTime[size_t(trace)]->GetValueForProgram());
    CopyLockedTraces(trace, h);
}

void RefreshTimeAction(TAppleHandler* h)
{
    const int trace = IndexIn(DisplayHandlers().RefreshTime, h);
    if (trace < 0) return;
    const int p = DisplayHandlers().Persistence[size_t(trace)]->GetValueForProgram();
    // The endless modes keep their 0 here as in PersistenceAction; passing the stored time would
    // make them fade.
    const double t = (p == psInfGrayScal || p == psIColorGrad) ? 0.0 : DisplayHandlers().RefreshTime[size_t(trace)]->GetValueForProgram();
    if (TScopeCRT* crt = ScopeCRT()) crt->SetRefreshTime(trace, t);
    CopyLockedTraces(trace, h);
}

void TraceModeAction(TAppleHandler* h)
{
    // A null h comes from ApplyDisplaySettings and makes the copy happen even in the start phase,
    // when a call from the setting itself would skip it.
    TDisplayHandlers& d = DisplayHandlers();
    const bool locked = d.TraceMode->GetValueForProgram() == 0;
    if (locked) {
        // A memory or the database cannot lead the locked traces; XY can.
        const int sel = d.TraceSel->GetValueForProgram();
        if ((sel >= 8 && sel <= 11) || sel == 13) d.TraceSel->ChangeValueFromProgram(0);
        // The selected trace leads the others.
        if (!h || !IsUnitStartPhase()) CopyLockedTraces(std::clamp(d.TraceSel->GetValueForProgram(), 0, 12), nullptr);
    }
    d.TraceSel->SetDisabled(locked);
}

void ResetAllAction(TAppleHandler*)
{
    TDisplayHandlers& d = DisplayHandlers();
    // Locking comes first, since CopyLockedTraces does nothing in the per-trace mode. Trace 0 then
    // gets its values before they are copied to the others.
    d.TraceMode->ChangeValueFromProgram(0);
    d.TraceSel->ChangeValueFromProgram(0);
    d.Persistence[0]->ChangeValueFromProgram(psVarPersist);
    d.PersistTime[0]->ChangeValueFromProgram(2.0);
    CopyLockedTraces(0, nullptr);
}

void TwoColumnsAction(TAppleHandler*)
{
    if (TScopeCRT* crt = ScopeCRT()) crt->SetTwoColumnLayout(DisplayHandlers().TwoColumns->GetValueForProgram());
}

// The histogram is drawn on the screen of its source.
void SyncHistogramDisplay()
{
    TDisplayHandlers& d = DisplayHandlers();
    // Without a hook the source is -1 and nothing is changed.
    const int src = DisplayQueryHooks().HistogramSource ? DisplayQueryHooks().HistogramSource() : -1;
    if (src < 0 || src > 13 || !d.ScrAuto[14]) return;
    // The assignments for the automatic, two-screen and four-screen formats are copied together,
    // so the histogram stays with its source when the format changes later.
    d.ScrAuto[14]->ChangeValueFromProgram(d.ScrAuto[size_t(src)]->GetValueForProgram());
    d.Screen2[14]->ChangeValueFromProgram(d.Screen2[size_t(src)]->GetValueForProgram());
    d.Screen4[14]->ChangeValueFromProgram(d.Screen4[size_t(src)]->GetValueForProgram());
    if (TScopeCRT* crt = ScopeCRT()) crt->SetDisplayScreenForSignal(14, ScreenOfSource(src));
}

void FormatAction(TAppleHandler*)
{
    TDisplayHandlers& d = DisplayHandlers();
    const int f = ChosenDisplayFormat();
    d.TwoColumns->SetDisabled(f == sfXY);
    // Asks for a rebuild, so the shown signals are dealt out to the screens afresh and not just
    // topped up.
    if (f == sfAuto) UpdateAutoScreenFormatNow(true, 0);
    const bool xy = IsXYDisplayFormat(f);
    // XY is a source of its own that is enabled exactly while the format has an XY screen. The
    // comparison avoids a change that alters nothing.
    if (SignalSources().GetEnablity(snXY) != xy) SignalSources().SetEnablity(snXY, xy);
    // Follows the automatic layout because it copies the ScrAuto values dealt out there.
    SyncHistogramDisplay();
    d.Wfm->SetDisabled(f == sfYT || f == sfXY || f == sfYTXY);
    UpdateScreenAssignmentHandlersNow();
    // The axis choices are closed in the three pure YT formats and stay open in the others, sfAuto
    // included.
    d.XAxis->SetDisabled(f == sfYT || f == sf2YT || f == sf4YT);
    d.YAxis->SetDisabled(f == sfYT || f == sf2YT || f == sf4YT);
    // The container learns the format before the sources are assigned, so the assignment meets the
    // new set of screens.
    if (TScopeCRT* crt = ScopeCRT()) crt->SetScreenFormat(TBaseScreenFormats(f));
    AssignAllSourcesToScreens();
}

void ScreenAssignmentAction(TAppleHandler* h)
{
    TDisplayHandlers& d = DisplayHandlers();
    const int f = ChosenDisplayFormat();
    // Each format listens to its own set of assignments. A change in a set not in use finds no
    // index and leaves the screen alone; sfXY has no set, so it returns as well.
    int s = -1;
    if (f == sfAuto) s = IndexIn(d.ScrAuto, h);
    else if (f == sf2YT || f == sf2YTXY) s = IndexIn(d.Screen2, h);
    else if (f == sf4YT) s = IndexIn(d.Screen4, h);
    else if (f == sfYT || f == sfYTXY) s = 0;
    if (s < 0) return;
    BreakAcquisition(true);
    // The settings count from 0 and the screens from 1: value 2 means screen 3. The formats with a
    // single YT screen use screen 1 whatever the value.
    const int screen = (f == sfYT || f == sfYTXY) ? 1 : static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram() + 1;
    if (TScopeCRT* crt = ScopeCRT()) crt->SetDisplayScreenForSignal(s, screen);
    // The histogram has to follow when the source it is made from moves.
    if (DisplayQueryHooks().HistogramSource && DisplayQueryHooks().HistogramSource() == s) SyncHistogramDisplay();
}

void GraticAction(TAppleHandler*)
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    // There is one setting for the graticule, so the four screens get the same.
    for (int n = 1; n <= 4; ++n) crt->SetScreenGratic(n, TGraticule(DisplayHandlers().Gratic->GetValueForProgram()));
}

void Dot3x3Action(TAppleHandler* h)
{
    // A change with a known origin outside the start phase runs the full clear command. In the
    // other cases, such as the null call from ApplyDisplaySettings, only the screens are cleared.
    if (h && h->GetWhoChangedVariableWithoutAssert() != wcvUnknownA && !IsUnitStartPhase())
        if (TAppleHandler* clr = HandlerAt(QStringLiteral("*ClrDispl")))
            clr->ExecCommand(QString(), false, false);
    if (TScopeCRT* crt = ScopeCRT()) crt->ClearScreens();
}

void WindowAction(TAppleHandler*)
{
    if (DisplayWindowHooks().Relayout) DisplayWindowHooks().Relayout();
}

void TouchScreenAction(TAppleHandler* h)
{
    WindowAction(h);
    ShowKingSizeEditor();
}

void SideMenuAction(TAppleHandler* h)
{
    // SyncSideMenuHandler sets this value from the program to match the menus; such a change must
    // not be sent back to them.
    if (FromOperatorOrRemote(h)) SetShownSideMenus(DisplayHandlers().SideMenu->GetValueForProgram());
}

void ColorItemAction(TAppleHandler*)
{
    TDisplayHandlers& d = DisplayHandlers();
    const int e = d.ColorItem->GetValueForProgram();
    const uint32_t v = uint32_t(d.TransColor[size_t(e)]->GetValueForProgram());
    // The top byte of an element's colour is its opacity in percent, capped at 100. A byte of 70
    // shows as transparency 30; a byte of 0 disables the setting and shows 0.
    const uint32_t o = std::min(v >> 24, 100u);
    d.Transpar->SetDisabled(o == 0);
    d.Transpar->ChangeValueFromProgram(o == 0 ? 0 : 100 - int(o));
}

void TransparencyAction(TAppleHandler* h)
{
    TDisplayHandlers& d = DisplayHandlers();
    // ColorItemAction also writes this setting when another element is chosen. Only a change by
    // wcvFromSwitcherA may reach the colour, or choosing an element would rewrite it.
    if (d.Transpar->Disabled() || h->GetWhoChangedVariableWithoutAssert() != wcvFromSwitcherA) return;
    const int e = d.ColorItem->GetValueForProgram();
    const uint32_t v = uint32_t(d.TransColor[size_t(e)]->GetValueForProgram());
    const uint32_t t = uint32_t(d.Transpar->GetValueForProgram());
    // Replaces the top byte and keeps the 24 colour bits: transparency 30 stores 70. As the
    // setting ends at 99, the opacity stays at 1 or more and never reaches the 0 that would
    // disable the setting.
    d.TransColor[size_t(e)]->ChangeValueFromProgram(double((v & 0xFFFFFFu) | ((100 - t) << 24)));
}

void SetOnTopAction(TAppleHandler*)
{
    const int e = DisplayHandlers().ColorItem->GetValueForProgram();
    const uint8_t rank = ScrElement(e).LayerNumber;
    // An element without a layer of its own cannot be brought to the front.
    if (rank == kNoLayer) return;
    if (TScopeCRT* crt = ScopeCRT()) crt->SetExtraLayer(rank);
}

void DefaultCurrentAction(TAppleHandler*)
{
    const int e = DisplayHandlers().ColorItem->GetValueForProgram();
    DisplayHandlers().TransColor[size_t(e)]->ChangeValueFromProgram(double(DefaultScrElementColor(e)));
}

void DefaultAllAction(TAppleHandler*)
{
    // The slots are empty until CreateTransparencyColorHandlers has run, hence the check on each.
    for (int e = 0; e < kScreenElementCount; ++e)
        if (DisplayHandlers().TransColor[size_t(e)]) DisplayHandlers().TransColor[size_t(e)]->ChangeValueFromProgram(double(DefaultScrElementColor(e)));
}

void TransColorAction(TAppleHandler* h)
{
    const int e = IndexIn(DisplayHandlers().TransColor, h);
    if (e < 0) return;
    // Elements 0 to 11 have a zoom colour derived from them, which is renewed before anything is
    // drawn.
    if (e <= 11) DeriveZoomColor(e);
    // These elements need neither a colour applied nor the screens cleared, so the rest is
    // skipped.
    if (e >= 32 && e <= 43) return;
    TScopeCRT* crt = ScopeCRT();
    if (crt) {
        crt->ApplyColorElement(e);
        crt->DestroyMarkerLayer(1);
        crt->DestroyMarkerLayer(2);
    }
    // Element 12 also affects trace 13: its persistence action invalidates the database picture,
    // so it does not stay in the old colour.
    if (e == 12 && DisplayHandlers().Persistence[13]) PersistenceAction(DisplayHandlers().Persistence[13]);
    // While the unit starts or the program is not ready, the colour is applied but acquisition and
    // screens are left alone.
    if (crt && !IsUnitStartPhase() && ProgramReady()) {
        BreakAcquisition(true);
        crt->ClearScreens();
    }
    if (RootTreeSpider) RootTreeSpider->UpdateColorsForColoredHandlers();
    // When the changed element is the one being edited, its transparency is worked out again so
    // that the setting does not show the old opacity.
    if (DisplayHandlers().ColorItem && DisplayHandlers().ColorItem->GetValueForProgram() == e && DisplayHandlers().Transpar) ColorItemAction(nullptr);
}

void ZoneColorAction(TAppleHandler* h)
{
    const int n = IndexIn(DisplayHandlers().GradeClr, h);
    // Slot 0 belongs to no zone, so an index of 0 is refused along with -1.
    if (n < 1) return;
    const uint32_t c = uint32_t(DisplayHandlers().GradeClr[size_t(n)]->GetValueForProgram());
    // The container numbers the zones the other way round: setting 1 is its zone 5 and setting 5
    // its zone 1.
    if (TScopeCRT* crt = ScopeCRT()) crt->SetColorGradeZoneColor(6 - n, c);
    if (TLabelApplHandler* l = DisplayHandlers().ZoneLabel[size_t(n)]) l->DirectSetTextAndBgColor(0, c);
}

void GradeDefaultAction(TAppleHandler*)
{
    for (int n = 1; n <= 5; ++n) DisplayHandlers().GradeClr[size_t(n)]->ChangeValueFromProgram(double(kGradeDefaults[n]));
}

void GraySclSrcAction(TAppleHandler*) { GradeControlEnabling(); }

} // namespace

void CreateDisplayHandlers()
{
    // The hooks, the painting and the page are installed even when there is no command tree; the
    // settings need one.
    InstallScreenMouseHooks();
    InstallSignalPainting();
    RegisterDisplayPage();
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    TDisplayHandlers& d = DisplayHandlers();
    // Drops every pointer from an earlier tree. CreateTransparencyColorHandlers therefore has to
    // run after this function, or its colour handlers would be forgotten here.
    d = TDisplayHandlers();
    d.Generation = RootTreeGeneration();
    auto path = [](int s, const char* leaf) -> QString { return QStringLiteral("Displ:") + DisplaySourceName(s) + QLatin1Char(':') + QLatin1String(leaf); };
    d.TraceMode = r->AddRadioSwCommand(0, QStringLiteral("Displ:TraceMode"), QStringLiteral("AllLocked,PerTrace"), &TraceModeAction);
    d.TraceSel = r->AddSourceListBoxHndlr(QStringLiteral("Displ_TraceSel"), 0, QStringLiteral("Displ:TraceSel"), kSourceItems,
                                          &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, nullptr,
                                          Bit(14) | Bit(15) | Bit(16));
    for (int s = 0; s <= 13; ++s) {
        const bool db = s == 13;
        // For the database the mask leaves two modes open, psInfGrayScal and psIColorGrad:
        // positions 4 and 6 of the seven, so 0x2F is disabled. Its initial mode differs for the
        // same reason.
        d.Persistence[size_t(s)] = r->AddRadioSwCommand(
            db ? psInfGrayScal : psVarPersist, path(s, "Persistence"),
            QStringLiteral("Simple,VarPersist,InfinPers,VarGrayScal,InfGrayScal,VColorGrad,IColorGrad"), &PersistenceAction,
            nullptr, false, db ? ~(Bit(psInfGrayScal) | Bit(psIColorGrad)) & 0x7F : 0);
    }
    for (int s = 0; s <= 13; ++s) {
        d.Style[size_t(s)] = r->AddRadioSwCommand(0, path(s, "Style"), QStringLiteral("Dots,Vectors"), &PersistenceAction);
        if (s == 13) d.Style[size_t(s)]->SetDisabled(true);
    }
    for (int s = 0; s <= 13; ++s)
        d.PersistTime[size_t(s)] = r->AddNumericSetting({.Path = path(s, "PersistTime"), .Initial = 2,
                                                         .Unit = QStringLiteral("s"), .Digits = 5, .Min = 0.1,
                                                         .Mid = 2, .Max = 10000, .CoarseMode = tasm12510,
                                                         .FineMode = tasmValueAbs, .FineStep = 0.1, .Atom = 0.001,
                                                         .Increment = itHorizontal,
                                                         .AfterChange = &PersistTimeAction});
    for (int s = 0; s <= 13; ++s)
        d.RefreshTime[size_t(s)] = r->AddNumericSetting({.Path = path(s, "RefreshTime"), .Initial = 20,
                                                         .Unit = QStringLiteral("s"), .Digits = 3, .Min = 1, .Mid = 20,
                                                         .Max = 200, .CoarseMode = tasm12510, .FineMode = tasmValueAbs,
                                                         .FineStep = 1, .Atom = 0.001, .Increment = itHorizontal,
                                                         .AfterChange = &RefreshTimeAction});
    r->AddSideMenuCommand(QStringLiteral("Displ:ResetAll"), &ResetAllAction);
    d.TwoColumns = r->AddOnOffCommand(false, QStringLiteral("Displ:TwoColumns"), &TwoColumnsAction);
    d.Format = r->AddRadioSwCommand(sfYT, QStringLiteral("Displ:Format"),
                                    QStringLiteral("Auto,YT,2YT,4YT,XY,CombYTXY,Comb2YTXY"), &FormatAction);
    d.Wfm = r->AddSourceListBoxHandler(0, QStringLiteral("SHADOW:Displ:Wfm"), kSourceItems, &GetSourceItemsDelimitedStrings,
                                       &GetTextAndBgColorOfSignals, nullptr, Bit(12) | Bit(15) | Bit(16));
    // Runs to 14 because the histogram has a screen too, which SyncHistogramDisplay sets.
    for (int s = 0; s <= 14; ++s)
        d.ScrAuto[size_t(s)] = r->AddRadioSwCommand(0, QStringLiteral("Shadow:Displ:ScrAuto:") + DisplaySourceName(s),
                                                    QStringLiteral("1,2,3,4"), &ScreenAssignmentAction);
    // Spreads the sources in turn over the four screens: source 5 starts with value 1, which is
    // screen 2.
    for (int s = 0; s <= 14; ++s)
        d.Screen4[size_t(s)] = r->AddRadioSwCommand(s % 4, QStringLiteral("Displ:Screen4:") + DisplaySourceName(s),
                                                    QStringLiteral("1,2,3,4"), &ScreenAssignmentAction);
    // The list has the same four items as the other sets, with 3 and 4 disabled, and the sources
    // alternate between the first two.
    for (int s = 0; s <= 14; ++s)
        d.Screen2[size_t(s)] = r->AddRadioSwCommand(s % 2, QStringLiteral("Displ:Screen2:") + DisplaySourceName(s),
                                                    QStringLiteral("1,2,3,4"), &ScreenAssignmentAction, nullptr, false,
                                                    Bit(2) | Bit(3));
    // Leaves the sources 0 to 11, which alone can serve as an axis; the grade source below is
    // limited in the same way.
    const uint64_t fromXY = Bit(12) | Bit(13) | Bit(14) | Bit(15) | Bit(16);
    d.XAxis = r->AddSourceListBoxHandler(0, QStringLiteral("Displ:XAxis"), kSourceItems, &GetSourceItemsDelimitedStrings,
                                         &GetTextAndBgColorOfSignals, nullptr, fromXY);
    d.YAxis = r->AddSourceListBoxHandler(1, QStringLiteral("Displ:YAxis"), kSourceItems, &GetSourceItemsDelimitedStrings,
                                         &GetTextAndBgColorOfSignals, nullptr, fromXY);
    d.Gratic = r->AddRadioSwCommand(tgFull, QStringLiteral("Displ:Gratic"), QStringLiteral("Full,Frame,Axis,Off"), &GraticAction);
    d.Dot3x3 = r->AddOnOffCommand(false, QStringLiteral("Displ:Dot3x3"), &Dot3x3Action);
    r->AddOnOffCommand(true, QStringLiteral("Displ:Toolbar"), &WindowAction);
    r->AddOnOffCommand(true, QStringLiteral("Displ:Permanent"), &WindowAction);
    r->AddOnOffCommand(true, QStringLiteral("Displ:MeasArea"), &WindowAction);
    d.SideMenu = r->AddRadioSwCommand(3, QStringLiteral("Displ:SideMenu"), QStringLiteral("Left,Right,Both,None"), &SideMenuAction);
    d.SideMenu->SetUndoDisabled(true);
    r->AddOnOffCommand(false, QStringLiteral("Displ:TouchScreen"), &TouchScreenAction);
    r->AddOnOffCommand(true, QStringLiteral("Displ:TouchScrFix"), &TouchScreenAction);
    QStringList names;
    // Taken in element order, so the value of ColorItem is the element number and serves directly
    // as the index into TransColor.
    for (int e = 0; e < kScreenElementCount; ++e) names << ScrElement(e).ElementMnemonic;
    // These elements stay in the list but cannot be picked. Leaving them out would shift the
    // numbers of those after them.
    uint64_t disabledItems = 0;
    for (int e = 19; e <= 47; ++e) disabledItems |= Bit(e);
    for (int e = 49; e <= 53; ++e) disabledItems |= Bit(e);
    for (int e = 56; e <= 62; ++e) disabledItems |= Bit(e);
    d.ColorItem = r->AddRadioSwCommand(0, QStringLiteral("SHADOW:ColorItem"), names.join(QLatin1Char(',')), &ColorItemAction,
                                       nullptr, false, disabledItems);
    r->AddSideMenuCommand(QStringLiteral("SHADOW:SetOnTop"), &SetOnTopAction);
    d.Transpar = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("SHADOW:Transpar"), .Initial = 0,
                                                            .Digits = 4, .Min = 0, .Mid = 50, .Max = 99,
                                                            .CoarseMode = tasmValueAbs, .CoarseStep = 10,
                                                            .FineMode = tasmValueAbs, .FineStep = 1,
                                                            .AfterChange = &TransparencyAction});
    r->AddSideMenuCommand(QStringLiteral("Displ:DefaultClr:Current"), &DefaultCurrentAction);
    r->AddSideMenuCommand(QStringLiteral("Displ:DefaultClr:All"), &DefaultAllAction);
    // The largest value is 0xFFFFFF: grade colours carry no opacity byte, unlike the element
    // colours.
    for (int n = 1; n <= 5; ++n)
        d.GradeClr[size_t(n)] = r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = QStringLiteral("Displ:GradeClr%1").arg(n), .Initial = double(kGradeDefaults[n]), .Digits = 6,
                 .Min = 0, .Mid = 8421504, .Max = 16777215, .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                 .FineMode = tasmValueAbs, .FineStep = 1, .AfterChange = &ZoneColorAction});
    // Slot 0 is empty so that the index equals the zone number. Zone 1 covers the upper half, each
    // further one half the span before it, and zone 5 takes the rest down to 0%.
    static const char* const zonePaths[6] = {nullptr, "SHADOW:Perc50_100", "SHADOW:Perc25_50", "SHADOW:Perc12_25",
                                             "SHADOW:Perc6_12", "SHADOW:Perc0_6"};
    static const char* const zoneTexts[6] = {nullptr, "50% - 100%", "25% - 50%", "12.5% - 25%", "6.25% - 12.5%", "0% - 6.25%"};
    // The number in the label's name runs downwards: zone 1 gets 15 and zone 5 gets 11.
    for (int n = 1; n <= 5; ++n)
        d.ZoneLabel[size_t(n)] = r->AddLabelApplHandler(QStringLiteral("Color Grade %1").arg(16 - n),
                                                        QString::fromUtf8(zoneTexts[n]), QLatin1String(zonePaths[n]));
    d.GraySclSrc = r->AddSourceListBoxHandler(0, QStringLiteral("SHADOW:GraySclSrc"), kSourceItems,
                                              &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals,
                                              &GraySclSrcAction, fromXY);
    d.GradeDefCol = r->AddSideMenuCommand(QStringLiteral("Displ:GradeDefCol"), &GradeDefaultAction);
}

void CreateTransparencyColorHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    // The largest value is 0x64FFFFFF, an opacity of 100 over a full 24-bit colour. It fits a
    // signed 32-bit integer, which is why the default can pass through int.
    for (int e = 0; e < kScreenElementCount; ++e)
        DisplayHandlers().TransColor[size_t(e)] = r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = QStringLiteral("Displ:TransColor:") + GetScrElementCommandName(e),
                 .Initial = double(int(DefaultScrElementColor(e))), .Digits = 0, .Min = 0, .Mid = 5592405,
                 .Max = 1694498815, .CoarseMode = tasmValueAbs, .CoarseStep = 4096, .FineMode = tasmValueAbs,
                 .FineStep = 1, .AfterChange = &TransColorAction});
}

void ApplyDisplaySettings()
{
    TDisplayHandlers& d = DisplayHandlers();
    // Without the handlers there is nothing to apply; Format stands for the whole set.
    if (!d.Format) return;
    d.Style[13]->SetDisabled(true);
    // Each trace gets its own mode first; TraceModeAction then spreads the leader's settings if
    // the traces are locked.
    for (int s = 0; s <= 13; ++s) PersistenceAction(d.Persistence[size_t(s)]);
    TraceModeAction(nullptr);
    FormatAction(nullptr);
    WindowAction(nullptr);
    ColorItemAction(nullptr);
    for (int n = 5; n >= 1; --n) ZoneColorAction(d.GradeClr[size_t(n)]);
    if (TScopeCRT* crt = ScopeCRT()) {
        for (int e : {kScreenElementBackground, 18}) crt->ApplyColorElement(e);
        GraticAction(nullptr);
        crt->SetTwoColumnLayout(d.TwoColumns->GetValueForProgram());
    }
    Dot3x3Action(nullptr);
}

void SyncSideMenuHandler()
{
    TRadioSwApplHandler* h = DisplayHandlers().SideMenu;
    if (!h) return;
    const int shown = GetShownSideMenus();
    // Writes only a real difference, so calling this repeatedly does not produce needless changes.
    if (h->GetValueForProgram() != shown) h->ChangeValueFromProgram(shown);
}

void UpdateScreenAssignmentHandlersNow()
{
    TDisplayHandlers& d = DisplayHandlers();
    if (!d.Format) return;
    const int f = ChosenDisplayFormat();
    // An assignment can be edited only for an enabled source and in the format that uses its set.
    // In sfAuto both sets are closed, because the layout is then chosen by the program.
    for (int s = 0; s <= 14; ++s) {
        const bool enabled = SignalSources().GetEnablity(s);
        d.Screen2[size_t(s)]->SetDisabled(!(enabled && (f == sf2YT || f == sf2YTXY)));
        d.Screen4[size_t(s)]->SetDisabled(!(enabled && f == sf4YT));
    }
}

void UpdateAutoScreenFormatNow(bool rebuild, int signal)
{
    TDisplayHandlers& d = DisplayHandlers();
    if (!d.Format) return;
    // XY and the histogram do not count towards the number of screens.
    int n = 0;
    for (int s = 0; s <= 13; ++s)
        if (s != 12 && IsSignalDisplayed(s)) ++n;
    // Two shown signals give choice 2; three or more give 3, which means four screens.
    const int w = n <= 1 ? 1 : (n == 2 ? 2 : 3);
    TScopeCRT* crt = ScopeCRT();
    // The automatic choice 1..3 stands for one, two or four screens.
    const int current = crt ? crt->AutoFormatChoice() : 4;
    if (rebuild || w != current) {
        // Deals the shown signals out in order and starts over after four, so the fifth shares the
        // first screen. The histogram takes a turn here although it was not counted above.
        int k = 0;
        for (int s = 0; s <= 14; ++s)
            if ((s <= 13 && s != 12 && IsSignalDisplayed(s)) || (s == 14 && IsSignalDisplayed(s)))
                d.ScrAuto[size_t(s)]->ChangeValueFromProgram(k++ % 4);
    } else if (signal >= 0 && signal <= 14 && IsSignalDisplayed(signal)) {
        // The number of screens is unchanged, so the others keep their places and only the given
        // signal is put on the least used screen.
        std::array<int, 4> used{};
        for (int s = 0; s <= 14; ++s)
            if (s != signal && s != 12 && IsSignalDisplayed(s)) ++used[size_t(d.ScrAuto[size_t(s)]->GetValueForProgram())];
        int best = 0;
        // The strict comparison gives a tie to the lower screen: with counts 1, 0, 1, 0 the signal
        // gets value 1, the second screen.
        for (int i = 1; i < 4; ++i)
            if (used[size_t(i)] < used[size_t(best)]) best = i;
        d.ScrAuto[size_t(signal)]->ChangeValueFromProgram(best);
    }
    // Stored before the sources are assigned, and compared at the next call. Without a container
    // the current choice reads 4, which no count yields, so every such call rebuilds.
    if (crt) crt->SetAutoFormatChoice(w);
    AssignAllSourcesToScreens();
}
