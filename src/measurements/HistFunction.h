#pragma once
// The histogram function: accumulates, over many acquisitions, the hits of
// one source inside a window rectangle of the screen and derives their
// distribution along one axis ("Hist:" commands). The histogram exists while
// "Hist:Axis" is not Off.
#include <QString>

#include "framework/Hooks.h"
#include "measurements/Histograms.h"

class TAppleHandler;

void RegisterHistHandlers();
// Per-instrument initialization: applies the axis (creating or freeing the
// histogram) and the weighting.
void ApplyHistSettingsAfterInit();
// Acquisition hand-over after a complete acquisition.
void HistHandOverStep();
// Refresh pass: a database source is copied once.
void HistRefreshStep();
// Sets the window and, with Add, adds the source's waveform (unless the
// run-until limit is reached), then writes the results.
void UpdateHistogram(bool Add);
void RestartHistogram();
// The label cells of the "Histogram" page of the measurement area.
void BuildHistResultPage();
// The window frame of the current axis on its source's screen while the
// "Histogram" page shows; removed otherwise.
void UpdateHistWindowFrame();
// Repaints the bars when the screens were rebuilt without them.
void RepaintHistogramIfVisible();
void StartHistogramFromScreenWindow(int Source, int Left, int Top, int Right, int Bottom, bool Vertical);
void BuildHistogramFromDataBase();
void DetachHistogramFromDataBase();

// 0..11 as set, 13 for the database, 0 for anything else.
int GetHistSource();
// 0 Off, 1 Vert, 2 Horiz.
int GetHistAxis();
// "Hist:Axis" Off as a program change: the histogram goes.
void SetHistAxisOffFromProgram();
// 1 vertical (also while Off), 2 horizontal.
int GetHistAxisKind();
// The histogram; null while the axis is Off.
TFullHist* GetHistogramObject();
// The texts of the last results refresh, in the order hits in box,
// waveforms, peak hits, Pk-Pk, median, mean, standard deviation, mean ± 1,
// 2 and 3 deviations, min, max, max-max.
QString HistResultText(int index);
inline constexpr int kHistResultCount = 13;

// Set by the screen's window-frame drag before it changes the edges, so that
// the change counts as a user change.
extern bool HistWindowDragged;

QString HistDataFunction(TAppleHandler* Hnd, const QString& ins, bool Querry, int Tag);
QString HistResFunction(TAppleHandler* Hnd, const QString& ins, bool Querry, int Tag);

// Start of each acquisition, for axis a (1 vertical, 2 horizontal): the edge
// editors show their user-unit texts anew when the source's scale changed.
void UpdateHistWindowOnScaleChange(int a);
// The "Histogram" page's close procedure: the user closed it; the axis goes Off.
void HistPageClosedByUser();

// The histogram side-menu page class joins the side-menu mechanism as the
// "Hist:" commands are registered; the face fills it.
extern THook<void()> RegisterHistSideMenuPageHook;

// Frees the histogram and forgets the results (tests, end of the program).
void FinalizeHistFunction();
