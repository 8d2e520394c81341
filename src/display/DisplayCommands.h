#pragma once
// The display settings as commands ("Displ:..."): persistence and style of
// each trace, screen format and assignment of sources to screens, graticule,
// colours and opacities of the screen elements, colour-grade zone colours;
// and the queries other features ask about the display.
#include <QString>
#include <cstdint>

#include "display/TraceLayer.h"
#include "framework/HandlerEnums.h"

// Persistence items of "Displ:<trace>:Persistence".
enum TPersistence : uint8_t { psSimple, psVarPersist, psInfinPers, psVarGrayScal, psInfGrayScal, psVColorGrad, psIColorGrad };

void CreateDisplayHandlers();
void CreateTransparencyColorHandlers();
// Runs every action once so that screens and window reflect the stored settings.
void ApplyDisplaySettings();

// What the main window does when a window setting changes; the shell fills it.
struct TDisplayWindowHooks {
    void (*Relayout)() = nullptr;
    // The screen colour (element 63) also colours the measurement area and the top-text panel.
    void (*ScreenColor)(uint32_t colour) = nullptr;
};
TDisplayWindowHooks& DisplayWindowHooks();

// What the display asks of features above it; each fills its own at start-up.
struct TDisplayQueryHooks {
    bool (*MaskDefined)() = nullptr;
    // The histogram's source 0..13, -1 while no histogram exists.
    int (*HistogramSource)() = nullptr;
    // A histogram of a source over a screen window in quanta, vertical or horizontal.
    void (*StartHistogramFromScreenWindow)(int source, int left, int top, int right, int bottom, bool vertical) = nullptr;
    // The mask's name for the display zone of the top texts (empty while no test runs).
    QString (*MaskTopText)() = nullptr;
};
TDisplayQueryHooks& DisplayQueryHooks();

// The zoom layout in force (sfzOff: none).
int DisplayZoomFormat();
void UpdateScreenAssignmentHandlersNow();
void UpdateAutoScreenFormatNow(bool rebuild, int signal);

// Trace names in command paths: Ch1..M4, XY, DB, Hist (0..14).
const QString& DisplaySourceName(int source);

bool IsXYDisplayFormat(int format);
bool IsSignalDisplayed(int signal);
bool IsSignalShownOnScreen(int signal);
int GetTracePersistence(int trace);
// "Displ:Dot3x3": traces with few samples may be drawn as 3x3 dots.
bool IsDot3x3Enabled();
TInkKind GetInkKindOfSignal(int signal);
TPlotterKind GetPlotterKindOfSignal(int signal);
int GetSignalScreenIn2ScreenFormat(int signal);
int GetSignalScreenIn4ScreenFormat(int signal);
int GetSignalScreenInAutoFormat(int signal);
void SyncSideMenuHandler();
// Zoom layouts: the number of zoom screens and the share of the main screen.
void SetZoomDisplayFormat(int zoomScreens, double mainShare);
int FirstSourceOfSet(uint32_t set);
// Set by a persistence change from a control or remote command; the legend reads and clears it.
bool TakeGradePageRequest();
// Puts every source on its screen for the current format.
void AssignAllSourcesToScreens();
