#pragma once
// Per-signal status tables that drive recalculation and repainting: the main
// table (also the one recalculation reads) and one per zoom zone 1..4.
#include <cstdint>

#include "waveforms/BaseTypes.h"

class TStatusSignalov {
public:
    TStatusSignalov();
    tSigStatus GetSigStatus(int signal) const;
    // Stores the status, except that a repaint request is taken only by a
    // signal that is painted; any other repaint request is ignored.
    void SetSigStatus(int signal, tSigStatus value);
    // The fingerprint of the definition from which the shown trace was computed.
    int32_t GetIntegralArgumena(int signal) const;
    void SetIntegralArgumena(int signal, int32_t value);
    // A repaint request for every signal 0..13.
    void SetMustRepaintingStatus();

    tSigStatus FSigStats[kLastSignalDB + 1];
    int32_t FArgIntegrals[kLastSignalDB + 1];
};

// An operand is ready when its data is computed, drawn or to be redrawn.
bool IsStatusReady(tSigStatus s);

// Creation and release of the five tables (start-up and shutdown).
void InitSignalStatusTables();
void FinalizeSignalStatusTables();
// The main table; zoom 1..4 gives a zoom zone's table.
TStatusSignalov& MainStatusTable();
TStatusSignalov& ZoomStatusTable(int zoom);

void MarkSignalForRepaintEverywhere(int signal);
void MarkZoomForRepaint(int zoom);
void MarkSignalForRepaintInZoom(int signal, int zoom);
// Every zoom zone in use.
void MarkAllZoomsForRepaint();
// Signals 0..11 of the main table become absent (each instrument start).
void MarkAllSignalsAbsent();
