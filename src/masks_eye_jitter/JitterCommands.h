#pragma once
// The "Jitter:" commands: the jitter analysis switched on and off, the jitter
// parameter list (at most 10 results, in seconds), the graph windows, the
// measurement level, and the query of the results and of the analysis'
// progress. Also the process-wide analysis object, which exists exactly while
// "Jitter:JitterOn" is on and takes the acquisition hand-over meanwhile.
#include <QList>
#include <QString>
#include <vector>

#include "masks_eye_jitter/JitterAnalysis.h"

class QWidget;
class TJitterGraphFrm;

struct TParameterOfJtrMeas {
    QString Name;
    TMeasJtrParams Param = JtrTotal;
    double Result = -3.4028234663852886e38;
    QString Unit;
};
inline constexpr int kJitterListMax = 10;

// Registers the command table (a second call in the same tree does nothing).
void RegisterJitterHandlers();
// Fills the acquisition hand-over's jitter slot and the jitter page's menu service.
void InstallJitterHooks();

// The names of a parameter and of a graph in the current language.
QString JitterParamName(TMeasJtrParams param);
QString JitterPlotName(TJtrPlots plot);
// The analysis object, null while "Jitter:JitterOn" is off.
TJ_Obj* JitterObject();
const std::vector<TParameterOfJtrMeas>& JitterParameterList();
// Creates and shows the window of a graph when it is not open (with a main window).
void OpenJitterGraph(int plot);
TJitterGraphFrm* JitterGraphWindow(int plot);
// The list takes the analysis' results; every graph is redrawn.
void RefreshJitterResults();
// A request of a graph window (hide 0, redraw 1, click 2 at x).
void HandleJitterGraphRequest(int plot, int action, int x);
// The analysis' progress for the page: a text and 0..100.
QString JitterProgressText();
int JitterProgress();
// The jitter page (a window owned by the main window), created on demand.
void ShowJitterPage();
// Places a shown jitter window over the middle of the main window, Step x 24
// pixels down and right of it, and inside the screen's free area.
void PlaceJitterWindow(QWidget* Window, int Step);
// Places a shown graph window beside the shown page (on the screen, below
// the main window's run buttons, clear of the other graph windows where
// there is room); without the page as PlaceJitterWindow does.
void PlaceJitterGraphWindow(QWidget* Window, const QList<QWidget*>& Others);
QWidget* JitterPage();
