#pragma once
// The mask page of the measurement area: the counters of the mask test (total
// and failed waveforms, failed samples, hits per polygon and, with margins,
// the hits of the margin band), written after every counted acquisition and
// whenever the layout is built or the counters are reset.
#include <QString>
#include <array>
#include <cstdint>

// What the page shows, kept whether or not a window exists. Lines 1..6,
// columns 0..5 as the page numbers them.
struct TMaskResultsPageModel {
    bool Open = false;
    bool Built = false;
    int Columns = 4;
    QString Widths;
    QString RightAligned;
    std::array<std::array<QString, 6>, 7> Cells;
    uint64_t LinesColor = 0;
};
const TMaskResultsPageModel& MaskResultsPage();

// "Mask:TestOn" on: open the page (active for a user change); off: delete it.
void OpenOrCloseMaskResultsPage(bool TestOn, bool UserChange);
// The user closed the page: "Mask:TestOn" goes off.
void MaskResultsPageClosedByUser();
// Labels and layout of the page (only while the test is on and a raster with polygons exists).
void BuildMaskResultsPage();
// Writes the counters of a counted acquisition into the page; without a hit
// only the total waveforms change.
void WriteMaskResultCells(bool HitFlag);
// Writes every counter cell anew (the counters were reset).
void RewriteMaskResultCells();
