/*
 * Holds five status tables, index 0 for the main display and 1 to 4 for the zoom zones, and routes
 * repaint requests to them. Every request ends in SetSigStatus, which decides whether the signal
 * may take it. Tables are created at start-up or on first use, and an index out of range throws
 * ERangeError.
 */
#include "waveforms/SignalStatus.h"

#include <memory>

#include "waveforms/DisplayHooks.h"
#include "platform/Errors.h"

namespace {

std::unique_ptr<TStatusSignalov> gTables[5];

void CheckSignal(int signal)
{
    if (signal < 0 || signal > kLastSignalDB) throw ERangeError();
}

TStatusSignalov& Table(int i)
{
    if (i < 0 || i > 4) throw ERangeError();
    if (!gTables[i]) gTables[i] = std::make_unique<TStatusSignalov>();
    return *gTables[i];
}

} // namespace

TStatusSignalov::TStatusSignalov()
{
    for (int i = 0; i <= kLastSignalDB; ++i) {
        FSigStats[i] = ssIsAbsent;
        FArgIntegrals[i] = 0;
    }
}

tSigStatus TStatusSignalov::GetSigStatus(int signal) const
{
    CheckSignal(signal);
    return FSigStats[signal];
}

void TStatusSignalov::SetSigStatus(int signal, tSigStatus value)
{
    CheckSignal(signal);
    // IsStatusReady accepts ssMustRepainting, so letting an absent or uncalculated signal take it
    // would make the signal pass as a ready operand.
    if (value == ssMustRepainting && FSigStats[signal] != ssPainted) return;
    FSigStats[signal] = value;
}

int32_t TStatusSignalov::GetIntegralArgumena(int signal) const
{
    CheckSignal(signal);
    return FArgIntegrals[signal];
}

void TStatusSignalov::SetIntegralArgumena(int signal, int32_t value)
{
    CheckSignal(signal);
    FArgIntegrals[signal] = value;
}

void TStatusSignalov::SetMustRepaintingStatus()
{
    for (int s = 0; s <= kLastSignalDB; ++s) SetSigStatus(s, ssMustRepainting);
}

bool IsStatusReady(tSigStatus s) { return s == ssCalculated || s == ssPainted || s == ssMustRepainting; }

void InitSignalStatusTables()
{
    // Replaces tables that already exist, so references obtained from them earlier become invalid.
    for (auto& t : gTables) t = std::make_unique<TStatusSignalov>();
}

void FinalizeSignalStatusTables()
{
    for (auto& t : gTables) t.reset();
}

TStatusSignalov& MainStatusTable() { return Table(0); }
TStatusSignalov& ZoomStatusTable(int zoom)
{
    if (zoom < 1 || zoom > 4) throw ERangeError();
    return Table(zoom);
}

void MarkSignalForRepaintEverywhere(int signal)
{
    for (int i = 0; i <= 4; ++i) Table(i).SetSigStatus(signal, ssMustRepainting);
}

void MarkZoomForRepaint(int zoom) { ZoomStatusTable(zoom).SetMustRepaintingStatus(); }
void MarkSignalForRepaintInZoom(int signal, int zoom) { ZoomStatusTable(zoom).SetSigStatus(signal, ssMustRepainting); }

void MarkAllZoomsForRepaint()
{
    int n = GetNumberOfZoomZones();
    // Zones beyond 4 have no table and ZoomStatusTable would throw for them.
    if (n > 4) n = 4;
    for (int z = 1; z <= n; ++z) MarkZoomForRepaint(z);
}

void MarkAllSignalsAbsent()
{
    // Touches only the main table and stops at kLastYtSignal, leaving later signals and the zoom
    // tables as they were.
    for (int s = 0; s <= kLastYtSignal; ++s) MainStatusTable().SetSigStatus(s, ssIsAbsent);
}
