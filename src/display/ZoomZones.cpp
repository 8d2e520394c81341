/*
 * Creates the zoom commands and carries their changes over to the zone count, the screen format,
 * the frames and the traces. A wish for more or fewer zones goes to the count handler;
 * ZoneCountAction then brings the real count, kept by SetNumberOfZoomZones, into line through
 * AddZone and DelZzIndex, and SwitchZoomZone refreshes what depends on it. Factor and position
 * changes mark traces and frames for repainting, and RepaintZoomFrames later draws the marked
 * frames. CreateZoomHandlers must run first, since the other functions work on the handlers it
 * stores in ZoomState.
 */
#include "display/ZoomZones.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "acquisition/AcquisitionServices.h"
#include "common/EngNumber.h"
#include "display/DisplaySettings.h"
#include "display/ScreenContainer.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Errors.h"
#include "waveforms/DisplayHooks.h"
#include "waveforms/Recalculation.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"

namespace {

int Count() { return GetZoomZoneCount(); }

// ---- enabling ------------------------------------------------------------------------------------

void UpdateZoomHorPositionSteps(int zone)
{
    TZoomState& z = ZoomState();
    TDoubleEditApplHandler* p = z.HorPosition[size_t(zone)];
    if (!p) return;
    p->SetDisabled(!IsZoomZoneActive(zone));
    // The window is 100 / factor percent wide, so the coarse step is at most one window width and
    // the fine step a tenth of it: f = 50 gives 2 and 0.2. At small factors the caps of 2.5 and
    // 0.25 apply.
    const double f = RoundTo125(z.HorFactor[size_t(zone)]->GetValueForProgram());
    p->ChangeConditions(TChangedConditions{.CoarseStep = std::min(100.0 / f, 2.5)});
    p->ChangeConditions(TChangedConditions{.FineStep = std::min(10.0 / f, 0.25)});
}

// Refreshes only the source commands of the zones chosen on the two side menus. The others catch
// up when they are chosen, because ActiveZoomAction comes here too.
void UpdateZoomSourceCommands()
{
    TZoomState& z = ZoomState();
    for (TRadioSwApplHandler* side : z.ActiveZoom) {
        if (!side) continue;
        // The radio value counts from 0, the zones from 1.
        const int k = side->GetValueForProgram() + 1;
        if (k >= 1 && k <= kZones && z.Source[size_t(k)]) z.Source[size_t(k)]->SetDisabled(!IsZoomZoneActive(k));
    }
}

void UpdateZoomLayoutCommands()
{
    TZoomState& z = ZoomState();
    if (z.MainSignalZone) z.MainSignalZone->SetDisabled(Count() == 0);
    // Display matters only with exactly two zones: fewer need no second screen, and more are
    // always combined.
    if (z.Display) z.Display->SetDisabled(Count() != 2);
}

void UpdateZoneCommands(int active)
{
    TZoomState& z = ZoomState();
    // Indexed by the number of zones; bit i stands for the button of zone i + 1. With two zones
    // the mask is 12, binary 1100, which covers the buttons of zones 3 and 4.
    static const uint64_t masks[kZones + 1] = {15, 14, 12, 8, 0};
    const int n = std::clamp(Count(), 0, kZones);
    active = std::clamp(active, 1, kZones);
    for (TRadioSwApplHandler* side : z.ActiveZoom) {
        if (!side) continue;
        side->SetDisableBtns(masks[n]);
        side->SetDisabled(n == 0);
    }
    if (z.AddZone) z.AddZone->SetDisabled(n == kZones);
    if (z.DelAllZones) z.DelAllZones->SetDisabled(n == 0);
    if (z.MainSignalZone) z.MainSignalZone->SetDisabled(n == 0);
    // Both side menus follow the active zone; one that already shows it is left alone, so no
    // needless change goes through its handler.
    for (TRadioSwApplHandler* side : z.ActiveZoom)
        if (side && side->GetValueForProgram() != active - 1) side->ChangeValueFromProgram(active - 1);
}

void SetZoomZoneCommandsDisabled(int zone, bool disabled)
{
    TZoomState& z = ZoomState();
    if (z.HorFactor[size_t(zone)]) z.HorFactor[size_t(zone)]->SetDisabled(disabled);
    if (z.DelZone[size_t(zone)]) z.DelZone[size_t(zone)]->SetDisabled(disabled);
    for (int s = 0; s < kZoomSignals; ++s) {
        if (z.VertFactor[size_t(zone)][size_t(s)]) z.VertFactor[size_t(zone)][size_t(s)]->SetDisabled(disabled);
        if (z.VertPosition[size_t(zone)][size_t(s)]) z.VertPosition[size_t(zone)][size_t(s)]->SetDisabled(disabled);
    }
    // The horizontal position is enabled by the zone count and not by the flag given here, so the
    // count must be up to date before this call.
    UpdateZoomHorPositionSteps(zone);
}

// ---- screen format -------------------------------------------------------------------------------

void ApplyZoomScreenFormat()
{
    const TZoomState& z = ZoomState();
    double share = 0.5;
    if (z.MainSignalZone) {
        const int m = z.MainSignalZone->GetValueForProgram();
        // The choices follow the order msz_1_2, msz_1_4, mszOff. SetZoomDisplayFormat turns the
        // shares 0.5, 0.25 and 0 into its tiers 0, 1 and 2.
        share = m == 0 ? 0.5 : (m == 1 ? 0.25 : 0.0);
    }
    SetZoomDisplayFormat(GetZoomScreenCount(), share);
}

void DestroyZoneLayersOf(int zone)
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    crt->DestroyZoneLayers(zone);
    crt->DestroyZZoneMarkerLayer(1, zone);
    crt->DestroyZZoneMarkerLayer(2, zone);
}

void SetZoomZoneDefaults(int zone)
{
    TZoomState& z = ZoomState();
    z.HorFactor[size_t(zone)]->ChangeValueFromProgram(5);
    // Centres at 10, 35, 60 and 85 percent. At factor 5 each window is 20 percent wide, so zone 1
    // covers 0 to 20, zone 2 covers 25 to 45, and the default windows do not overlap.
    z.HorPosition[size_t(zone)]->ChangeValueFromProgram((zone - 1) * 25 + 10);
    for (int s = 0; s < kZoomSignals; ++s) {
        z.VertFactor[size_t(zone)][size_t(s)]->ChangeValueFromProgram(1);
        z.VertPosition[size_t(zone)][size_t(s)]->ChangeValueFromProgram(0);
    }
}

// Expects the zone count to include the zone already when it is switched on, and to exclude it
// when it is switched off: the enabling, the frame request and the screen format below all read
// the count.
void SwitchZoomZone(int zone, bool on)
{
    TZoomState& z = ZoomState();
    // The mark is set by AddZoneAction alone. A zone that comes into use by another route keeps
    // the values its handlers hold.
    if (z.DefaultsMark && on) {
        SetZoomZoneDefaults(zone);
        z.DefaultsMark = false;
    }
    SetZoomZoneCommandsDisabled(zone, !on);
    if (zone == 3) {
        // The third zone moves zone 2 onto the first zoom screen or back.
        if (TScopeCRT* crt = ScopeCRT()) crt->DestroyZone2Layers();
        // The frame of zone 2 takes its colour and its screen flag from whether the zones are
        // combined, and that can change when the count passes between 2 and 3.
        RequestZoomFrameRepaint(2);
    }
    DestroyZoneLayersOf(zone);
    // A zone switched off takes its frame with it now: the frames are
    // repainted only in a format with zoom screens, and the main screen may
    // stay as it is in the format the zone leaves (one Autoscale chose).
    RequestZoomFrameRepaint(zone);
    if (on) MarkZoomForRepaint(zone);
    UpdateZoomSourceCommands();
    UpdateZoomLayoutCommands();
    ApplyZoomScreenFormat();
    // Every zone's traces must follow the new screens.
    for (int k = 1; k <= Count(); ++k) MarkZoomForRepaint(k);
}

void AddZone()
{
    KASSERT(Count() < kZones, QStringLiteral("Assertion failure"));
    // The count goes up first, so that the new zone is the last one and already counts as active
    // while SwitchZoomZone works on it.
    SetNumberOfZoomZones(Count() + 1);
    SwitchZoomZone(Count(), true);
    UpdateZoneCommands(Count());
}

// Copies every setting of a zone through the handlers, so that their after-change actions also
// apply to the target zone.
void CopyZone(int from, int to)
{
    TZoomState& z = ZoomState();
    z.HorFactor[size_t(to)]->ChangeValueFromProgram(z.HorFactor[size_t(from)]->GetValueForProgram());
    z.HorPosition[size_t(to)]->ChangeValueFromProgram(z.HorPosition[size_t(from)]->GetValueForProgram());
    z.Source[size_t(to)]->ChangeValueFromProgram(z.Source[size_t(from)]->GetValueForProgram());
    for (int s = 0; s < kZoomSignals; ++s) {
        // The factor goes before the position because its action sets the position's limits: at
        // factor 0.5 they are -16 to 16, so a position of 12 fits only once that factor is in
        // place.
        z.VertFactor[size_t(to)][size_t(s)]->ChangeValueFromProgram(
            z.VertFactor[size_t(from)][size_t(s)]->GetValueForProgram());
        z.VertPosition[size_t(to)][size_t(s)]->ChangeValueFromProgram(
            z.VertPosition[size_t(from)][size_t(s)]->GetValueForProgram());
    }
}

// Zone numbers must stay without gaps, so the settings of the later zones move down by one and the
// last zone is the one switched off. Deleting zone 2 of 4 copies 3 to 2 and 4 to 3, then switches
// zone 4 off.
void DelZzIndex(int zone)
{
    KASSERT(zone >= 1 && zone <= Count(), QStringLiteral("Assertion failure"));
    for (int k = zone + 1; k <= Count(); ++k) {
        CopyZone(k, k - 1);
        RequestZoomFrameRepaint(k - 1);
    }
    RequestZoomFrameRepaint(Count());
    SetNumberOfZoomZones(Count() - 1);
    // After the decrement, Count() + 1 is the zone that has just gone out of use.
    SwitchZoomZone(Count() + 1, false);
    // The selection stays on the deleted number, which now holds the next zone, or falls back to
    // the last one. With no zones left it is 1, the lowest valid number.
    UpdateZoneCommands(std::max(std::min(Count(), zone), 1));
}

// ---- after-change actions -----------------------------------------------------------------------

void ZoneCountAction(TAppleHandler*)
{
    TZoomState& z = ZoomState();
    // Changes are ignored while the commands are still being registered, and a change of the count
    // made from within this action does not start it again.
    if (!z.Created || z.InCountAction) return;
    z.InCountAction = true;
    // Clears the flag on every way out, exceptions included; otherwise a failed assertion in
    // AddZone or DelZzIndex would block all later count changes. A local class cannot use the
    // local z, hence the new call of ZoomState.
    struct TEnd {
        ~TEnd() { ZoomState().InCountAction = false; }
    } end;
    BreakAcquisition(true);
    // N is the count asked for by the handler, M the count the zones really have; the steps below
    // close the difference one zone at a time.
    const int N = z.Count->GetValueForProgram();
    const int M = Count();
    if (N > M) {
        for (int k = M + 1; k <= N; ++k) AddZone();
    } else if (N < M) {
        // DelZoneAction names the zone to delete here, because the count alone cannot tell which
        // one should go. With three zones and zone 1 pending, the count drops to 2 and the
        // settings of zones 2 and 3 move down.
        if (z.PendingDeletion != 0) {
            const int d = z.PendingDeletion;
            z.PendingDeletion = 0;
            DelZzIndex(d);
        } else {
            // Going from the top down, each deleted zone is the last one, so no settings have to
            // be copied.
            for (int k = M; k > N; --k) DelZzIndex(k);
        }
    }
}

void AddZoneAction(TAppleHandler*)
{
    TZoomState& z = ZoomState();
    if (Count() >= kZones) return;
    // The mark lasts only for this one change of the count. It is cleared again below for the case
    // that the change reached no SwitchZoomZone.
    z.DefaultsMark = true;
    z.Count->ChangeValueFromProgram(Count() + 1);
    z.DefaultsMark = false;
}

// ZoneCountAction finds no pending deletion here and removes the zones from the last to the first.
void DelAllZonesAction(TAppleHandler*) { ZoomState().Count->ChangeValueFromProgram(0); }

void DelZoneAction(TAppleHandler* h)
{
    TZoomState& z = ZoomState();
    const int n = GetZoomZoneOfHandlerPath(h->Command());
    if (n > Count()) return;
    z.PendingDeletion = n;
    // The change goes through the count handler, so its value and the real count agree afterwards.
    // The pending number is cleared below even if the action did not use it.
    z.Count->ChangeValueFromProgram(Count() - 1);
    z.PendingDeletion = 0;
}

void ActiveZoomAction(TAppleHandler*) { UpdateZoomSourceCommands(); }

void HorFactorAction(TAppleHandler* h)
{
    const int n = GetZoomZoneOfHandlerPath(h->Command());
    // The steps of the position depend on the window width, so they follow each new factor.
    UpdateZoomHorPositionSteps(n);
    RequestZoomFrameRepaint(n);
    MarkZoomForRepaint(n);
}

void HorPositionAction(TAppleHandler* h)
{
    const int n = GetZoomZoneOfHandlerPath(h->Command());
    RequestZoomFrameRepaint(n);
    MarkZoomForRepaint(n);
}

// The source decides the colour and the vertical extent of the zone's frame, so only the frame is
// repainted and no trace is marked.
void SourceAction(TAppleHandler* h) { RequestZoomFrameRepaint(GetZoomZoneOfHandlerPath(h->Command())); }

// Finds the zone and source by comparing handler pointers, for factor and position handlers alike.
// When it answers false, zone and source are left as they were; that is also the case for a
// handler not yet stored in the state.
bool FindVertHandler(const TAppleHandler* h, int& zone, int& source)
{
    const TZoomState& z = ZoomState();
    for (int n = 1; n <= kZones; ++n)
        for (int s = 0; s < kZoomSignals; ++s)
            if (z.VertFactor[size_t(n)][size_t(s)] == h || z.VertPosition[size_t(n)][size_t(s)] == h) {
                zone = n;
                source = s;
                return true;
            }
    return false;
}

void VertFactorAction(TAppleHandler* h)
{
    int n = 0, s = 0;
    if (!FindVertHandler(h, n, s)) return;
    TZoomState& z = ZoomState();
    const double v = z.VertFactor[size_t(n)][size_t(s)]->GetValueForProgram();
    TDoubleEditApplHandler* p = z.VertPosition[size_t(n)][size_t(s)];
    // The position is stored before magnification. Below factor 1 the limits widen so that the
    // shown value still reaches 8 divisions: at 0.5 the stored limit is 16, shown as 16 x 0.5 = 8.
    // From factor 1 upwards the stored limit stays at 8.
    const double L = v < 1 ? 8 / v : 8;
    p->ChangeConditions(TChangedConditions{.Min = -L, .Mid = 0, .Max = L});
    p->UpdateAllSwitchers();
    // Dividing by the factor keeps the steps constant on the zoom screen: at factor 2 the stored
    // coarse step is 0.25, which shows as 0.5 divisions. The fine step and the atom follow the
    // same rule.
    p->ChangeConditions(TChangedConditions{.CoarseStep = 0.5 / v});
    p->ChangeConditions(TChangedConditions{.FineStep = 0.05 / v});
    p->ChangeConditions(TChangedConditions{.Atom = 0.01 / v});
    RequestZoomFrameRepaint(n);
    MarkSignalForRepaintInZoom(s, n);
}

void VertPositionAction(TAppleHandler* h)
{
    int n = 0, s = 0;
    if (!FindVertHandler(h, n, s)) return;
    RequestZoomFrameRepaint(n);
    MarkSignalForRepaintInZoom(s, n);
}

// Serves both MainSignalZone and Display. Either can change the size of the zoom screens or the
// screen a zone is on, so all zones in use are marked again.
void LayoutAction(TAppleHandler*)
{
    ApplyZoomScreenFormat();
    for (int k = 1; k <= Count(); ++k) {
        MarkZoomForRepaint(k);
        RequestZoomFrameRepaint(k);
    }
}

// The shown vertical position is the stored one times the zone's factor, in divisions of the zoom screen.
QString VertPositionText(double V, TAppleHandler* h)
{
    int n = 0, s = 0;
    double f = 1;
    // A handler that is not found keeps factor 1 and shows its stored value. A stored 1.5 at
    // factor 4 shows as 6 divisions.
    if (FindVertHandler(h, n, s)) f = ZoomState().VertFactor[size_t(n)][size_t(s)]->GetValueForProgram();
    return FormatValueWithEngPrefix(ammNone, 6, false, V * f) + QStringLiteral("div");
}

// Answers the query set by SetZoomFactorsQuery. It checks the ranges itself and returns the
// defaults of TZoomFactors, because the getters it calls throw for a bad zone or source.
TZoomFactors ZoomFactorsOf(int s, int zoom)
{
    TZoomFactors f;
    if (!ZoomState().Created || zoom < 1 || zoom > kZones) return f;
    f.HorizontalFactor = GetZoomHorFactor(zoom);
    f.HorizontalPosition = GetZoomHorPosition(zoom);
    if (s >= 0 && s < kZoomSignals) {
        f.VerticalFactor = GetZoomVertFactor(zoom, s);
        f.VerticalPosition = GetZoomVertPosition(zoom, s);
    }
    // Signals 12 and 13 have no vertical zoom settings, so they get only the horizontal values and
    // the persistence.
    if (s >= 0 && s <= 13) f.PersistenceItem = GetTracePersistence(s);
    return f;
}

} // namespace

// ---- registration ------------------------------------------------------------------------------------

void CreateZoomHandlers()
{
    TZoomState& z = ZoomState();
    // The old handlers and the old count are dropped together and before the tree is checked, so
    // even without a tree no zone stays active.
    z = TZoomState();
    SetNumberOfZoomZones(0);
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    z.Count = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("NOGPIB:Zooms:ZoomZoneCount"),
                                                         .Name = QStringLiteral("Zoom Zone Count"), .Initial = 0,
                                                         .Digits = 1, .Min = 0, .Mid = 0, .Max = 4,
                                                         .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                                                         .FineMode = tasmValueAbs, .FineStep = 1,
                                                         .AfterChange = &ZoneCountAction});
    z.ActiveZoom[0] = r->AddRadioSwCommand(0, QStringLiteral("Shadow:ZoomsLeft:ActiveZoom"), QStringLiteral("1,2,3,4"),
                                           &ActiveZoomAction);
    z.ActiveZoom[1] = r->AddRadioSwCommand(0, QStringLiteral("Shadow:ZoomsRight:ActiveZoom"), QStringLiteral("1,2,3,4"),
                                           &ActiveZoomAction);
    z.AddZone = r->AddSideMenuExecHandler(QStringLiteral("Add Next Zone"), QStringLiteral("Zooms:AddZone"), &AddZoneAction);
    z.DelAllZones =
        r->AddSideMenuExecHandler(QStringLiteral("Del All Zones"), QStringLiteral("Zooms:DelAllZones"), &DelAllZonesAction);
    for (int n = 1; n <= kZones; ++n) {
        const QString zp = QStringLiteral("Zoom%1:").arg(n);
        z.DelZone[size_t(n)] =
            r->AddSideMenuExecHandler(QStringLiteral("Delete Zone %1").arg(n), zp + QStringLiteral("DelZone"), &DelZoneAction);
        z.HorFactor[size_t(n)] = r->AddNumericSetting({.Path = zp + QStringLiteral("HorFactor"),
                                                       .Name = QStringLiteral("Hor. Factor Z%1").arg(n), .Initial = 1,
                                                       .MegaMicro = ammBoth, .Digits = 5, .Min = 1, .Mid = 1,
                                                       .Max = 2000, .CoarseMode = tasm12510, .FineMode = tasmAccurasy,
                                                       .FineStep = 0.01, .Atom = 0.001, .Increment = itHorizontal,
                                                       .AfterChange = &HorFactorAction});
        z.HorPosition[size_t(n)] = r->AddNumericSetting({.Path = zp + QStringLiteral("HorPosition"),
                                                         .Name = QStringLiteral("Hor. Position Z%1").arg(n),
                                                         .Initial = 0, .Unit = QStringLiteral("%"),
                                                         .MegaMicro = ammBoth, .Digits = 6, .Min = 0, .Mid = 50,
                                                         .Max = 100, .CoarseMode = tasmValueAbs, .CoarseStep = 2.5,
                                                         .FineMode = tasmValueAbs, .FineStep = 0.25, .Atom = 0.0005,
                                                         .Increment = itHorizontal,
                                                         .AfterChange = &HorPositionAction});
        // The first twelve entries stand in the order of the source numbers 0 to 11. The mask has
        // bits 12 to 16, the places of the entries from XY to Don't Care, which are not zoom
        // sources.
        z.Source[size_t(n)] = r->AddSourceListBoxHndlr(
            QStringLiteral("Source Zone %1").arg(n), 0, zp + QStringLiteral("Source"),
            QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\""),
            &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, &SourceAction,
            (uint64_t(1) << 12) | (uint64_t(1) << 13) | (uint64_t(1) << 14) | (uint64_t(1) << 15) | (uint64_t(1) << 16));
        for (int s = 0; s < kZoomSignals; ++s) {
            const QString sp = zp + DisplaySourceName(s) + QLatin1Char(':');
            const QString dn = QStringLiteral("Zoom%1:").arg(n) + DisplaySourceName(s) + QLatin1Char(':');
            auto* vf = r->AddNumericSetting({.Path = sp + QStringLiteral("VertFactor"),
                                             .Name = QStringLiteral("Vert. Factor ") + dn, .Initial = 1, .Digits = 5,
                                             .Min = 0.01, .Mid = 1, .Max = 100, .CoarseMode = tasm12510,
                                             .FineMode = tasmAccurasy, .FineStep = 0.01, .Atom = 0.00001,
                                             .AfterChange = &VertFactorAction});
            // The limits and steps are those VertFactorAction sets at factor 1, the initial
            // factor: 8, 0.5, 0.05 and 0.01.
            auto* vp = r->AddNumericSetting({.Path = sp + QStringLiteral("VertPosition"),
                                             .Name = QStringLiteral("Vert. Position ") + dn, .Initial = 0,
                                             .Unit = QStringLiteral("div"), .Digits = 7, .Min = -8, .Mid = 0, .Max = 8,
                                             .CoarseMode = tasmValueAbs, .CoarseStep = 0.5, .FineMode = tasmValueAbs,
                                             .FineStep = 0.05, .Atom = 0.01, .AfterChange = &VertPositionAction,
                                             .ToText = &VertPositionText});
            vf->SetColorBits(GetSourceColorBits(s, false, false));
            vp->SetColorBits(GetSourceColorBits(s, false, false));
            z.VertFactor[size_t(n)][size_t(s)] = vf;
            z.VertPosition[size_t(n)][size_t(s)] = vp;
        }
    }
    z.MainSignalZone = r->AddRadioSwCommand(0, QStringLiteral("Zooms:MainSignalZone"),
                                            QStringLiteral("msz_1_2,msz_1_4,mszOff"), &LayoutAction);
    z.Display = r->AddRadioSwCommand(0, QStringLiteral("Zooms:Display"), QStringLiteral("Combine,Separate"), &LayoutAction);
    z.Created = true;
    // Must follow Created at once: the next call of ZoomState compares the generations and would
    // discard all the handlers just stored if this still held its initial -1.
    z.Generation = RootTreeGeneration();
    // The count starts at 0, so the commands of all four zones begin disabled.
    for (int n = 1; n <= kZones; ++n) SetZoomZoneCommandsDisabled(n, true);
    UpdateZoneCommands(1);
    UpdateZoomLayoutCommands();
    UpdateZoomSourceCommands();
    SetZoomFactorsQuery(&ZoomFactorsOf);
}

// Brings the enabling of the commands and the screen format into line with the current count; does
// nothing until CreateZoomHandlers has completed.
void InitZoomZones()
{
    if (!ZoomState().Created) return;
    if (Count() == 0) SetZoomZoneCommandsDisabled(1, true);
    UpdateZoomLayoutCommands();
    UpdateZoomSourceCommands();
    ApplyZoomScreenFormat();
}

void FinalizeZoomZones()
{
    ZoomState() = TZoomState();
    SetNumberOfZoomZones(0);
    // The query goes together with the handlers whose values it reads.
    SetZoomFactorsQuery(nullptr);
}

// ---- getters ------------------------------------------------------------------------------------------

// ---- operations for the screens ---------------------------------------------------------------------

void SelectZoomZoneSource(int zone, int signal)
{
    if (zone < 1 || zone > kZones) return;
    TZoomState& z = ZoomState();
    for (TRadioSwApplHandler* side : z.ActiveZoom)
        if (side && side->GetValueForProgram() != zone - 1) side->ChangeValueFromProgram(zone - 1);
    // A signal outside 0 to 11 still selects the zone on the side menus but leaves its source
    // unchanged.
    if (z.Source[size_t(zone)] && signal >= 0 && signal < kZoomSignals &&
        z.Source[size_t(zone)]->GetValueForProgram() != signal)
        z.Source[size_t(zone)]->ChangeValueFromProgram(signal);
}

void SelectZoomZoneSourceOfSet(int zone, uint32_t signals)
{
    // The lowest signal of the set wins: bits 1 and 2 give source 1. An empty set gives source 0.
    int s = 0;
    for (int i = 0; i < kZoomSignals; ++i)
        if (signals & (1u << i)) {
            s = i;
            break;
        }
    SelectZoomZoneSource(zone, s);
}

// Sets a zone from a rectangle given in fractions of the main screen, with X0 and Y0 as its origin
// and W and H as its size. Signals outside the set keep their vertical settings.
void SetZoomZoneFromScreenRect(int zone, uint32_t signals, double H, double Y0, double W, double X0)
{
    TZoomState& z = ZoomState();
    if (!z.Created) return;
    SelectZoomZoneSourceOfSet(zone, signals);
    UndoStartPutting();
    if (zone > Count()) {
        // Only the next free zone can be created this way, since a higher number would leave a
        // gap.
        if (zone != Count() + 1 || zone > kZones) KASSERT_FAIL(QStringLiteral("Bad Zoom Zone Intex"));
        // The zone comes into use without defaults here, because DefaultsMark is not set; the
        // values from the rectangle follow below.
        z.Count->ChangeValueFromProgram(zone);
    }
    // A width of 0 keeps the old factor and only moves the window. X0 = 0.4 with W = 0.2 gives
    // factor 5 and position 50.
    if (W > 0) z.HorFactor[size_t(zone)]->ChangeValueFromProgram(1.0 / W);
    z.HorPosition[size_t(zone)]->ChangeValueFromProgram((X0 + W / 2) * 100);
    for (int s = 0; s < kZoomSignals; ++s) {
        if (!(signals & (1u << s))) continue;
        if (H > 0) z.VertFactor[size_t(zone)][size_t(s)]->ChangeValueFromProgram(1.0 / H);
        // The screen is 8 divisions high and the position is the negative of the window's centre:
        // Y0 = 0.25 with H = 0.25 has its centre at 0.375, which is -1 division from the middle
        // and gives position 1.
        z.VertPosition[size_t(zone)][size_t(s)]->ChangeValueFromProgram(-(Y0 + H / 2 - 0.5) * 8);
    }
}

// Narrows a zone to a rectangle given in fractions of its present window, so the new values build
// on the old ones instead of replacing them.
void ZoomInsideZoneFromScreenRect(int zone, double H, double Y0, double W, double X0)
{
    TZoomState& z = ZoomState();
    if (!z.Created || !IsZoomZoneActive(zone)) return;
    UndoStartPutting();
    // Read before the first change, as the new position must be worked out with the old factor.
    const double F = GetZoomHorFactor(zone), P = GetZoomHorPosition(zone);
    if (W > 0) z.HorFactor[size_t(zone)]->ChangeValueFromProgram(F / W);
    // The distance from the window's middle shrinks by the old factor. With F = 5, P = 50, X0 =
    // 0.5 and W = 0.5 it is (75 - 50) / 5 = 5, so the position becomes 55 and the factor 10.
    z.HorPosition[size_t(zone)]->ChangeValueFromProgram(P + ((X0 + W / 2) * 100 - 50) / F);
    uint32_t set = 0;
    TScopeCRT* crt = ScopeCRT();
    TSignalScreen* screen = crt ? crt->Screen(crt->GetScrForZoom(zone)) : nullptr;
    // Collects the signals of this zone that are on its zoom screen; only these are rescaled
    // vertically.
    for (int s = 0; s < kZoomSignals && crt; ++s)
        if (crt->IsTheZoomZoneSignalOnTheZoomScreen(s, zone, screen)) set |= 1u << s;
    SelectZoomZoneSourceOfSet(zone, set);
    for (int s = 0; s < kZoomSignals; ++s) {
        if (!(set & (1u << s))) continue;
        // Both old values are read before the factor changes. With f = 2, p = 0, Y0 = 0.5 and H =
        // 0.5 the factor becomes 4 and the position 0 - 2 / 2 = -1.
        const double f = GetZoomVertFactor(zone, s), p = GetZoomVertPosition(zone, s);
        if (H > 0) z.VertFactor[size_t(zone)][size_t(s)]->ChangeValueFromProgram(f / H);
        z.VertPosition[size_t(zone)][size_t(s)]->ChangeValueFromProgram(p - ((Y0 + H / 2 - 0.5) * 8) / f);
    }
}

// ---- frames and painting --------------------------------------------------------------------------------

void RequestZoomFrameRepaint(int zone)
{
    CheckZoomZone(zone, 6);
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    // A zone in use is only marked, and RepaintZoomFrames draws its frame later. A zone out of use
    // loses its frame at once.
    if (IsZoomZoneActive(zone)) ZoomState().FrameRequest[size_t(zone)] = true;
    else crt->DestroyZoomFrameLayer(zone);
}

void RequestAllZoomFramesRepaint()
{
    // Zones out of use are marked as well; RepaintZoomFrames then removes their frame layers.
    for (int n = 1; n <= kZones; ++n) ZoomState().FrameRequest[size_t(n)] = true;
}

void RepaintZoomFrames()
{
    TScopeCRT* crt = ScopeCRT();
    // The requests stay set while the format has no zoom screens beside the main one, so the
    // frames are drawn when such a format returns.
    if (!crt || !crt->IsZoomScreensEnable() || !crt->IsZoomModeWithMainScreen()) return;
    TZoomState& z = ZoomState();
    for (int n = 1; n <= kZones; ++n) {
        if (!z.FrameRequest[size_t(n)]) continue;
        if (!IsZoomZoneActive(n)) {
            crt->DestroyZoomFrameLayer(n);
            continue;
        }
        TZoomFrameLayer* l = crt->GetZoomFrameLayer(n);
        // Without a layer the request stays set and is tried again on the next call.
        if (!l) continue;
        // Zones 3 and 4 are always on the second zoom screen, zone 2 only when two zones are shown
        // separately.
        l->SetSecondZoomScreen(n > 2 || (n == 2 && Count() == 2 && !AreZoomZonesCombined()));
        const int s = GetZoomZoneSource(n);
        // Keeps the lower three bytes of the signal's colour and sets the top byte to full,
        // whatever it held before.
        l->SetLayerColorAndOpacity((GetSignalColor(s, IsSecondZoneOfZoomScreen(n)) & 0xFFFFFFu) | 0xFF000000u);
        const double left = GetZoomLeftEdge(n);
        const double right = left + 10.0 / GetZoomHorFactor(n);
        const double vf = GetZoomVertFactor(n, s), vp = GetZoomVertPosition(n, s);
        // The window is 8 / vf divisions high around -vp: factor 2 and position 1 give the edges 1
        // and -3.
        l->PaintZoomWindow(left, 4.0 / vf - vp, right, -4.0 / vf - vp);
        z.FrameRequest[size_t(n)] = false;
    }
}

void SetZoomDisplayFormat(int zoomScreens, double mainShare)
{
    TBaseScreenFormats f = sfzOff;
    // The shares that ApplyZoomScreenFormat passes, 0.5, 0.25 and 0, give tiers 0, 1 and 2. The
    // tier is added to the first format of each group, so the formats for one and for two zoom
    // screens must each stand together in this order.
    const int tier = mainShare >= 1.0 / 3.0 ? 0 : (mainShare >= 0.2 ? 1 : 2);
    if (zoomScreens == 1) f = TBaseScreenFormats(sfz0_5YT1Z + tier);
    else if (zoomScreens == 2) f = TBaseScreenFormats(sfz0_5YT2Z + tier);
    TDisplayHandlers& d = DisplayHandlers();
    if (d.Format) {
        d.Format->SetDisabled(f != sfzOff);
        // Zoom screens work only with the YT format, so the format command is switched to it and
        // stays disabled until zooming ends.
        if (f != sfzOff && d.Format->GetValueForProgram() != sfYT) d.Format->ChangeValueFromProgram(sfYT);
    }
    // Stored even when there is no CRT to apply it to.
    d.ZoomFormat = f;
    if (TScopeCRT* crt = ScopeCRT()) crt->SetZoomFormat(f);
    AssignAllSourcesToScreens();
}
