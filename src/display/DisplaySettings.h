#pragma once
// The display settings as the display and the features above it read them:
// the handlers of the "Displ:..." commands (display/DisplayCommands.cpp makes
// them and acts on their changes), the queries answered from them, and the
// hook records the shell and the features above the display fill. Sources
// are numbered 0..14 (Ch1..M4, XY, DB, Hist) as in BaseTypes.h.
#include <QString>
#include <array>
#include <cstdint>

#include "framework/HandlerEnums.h"
#include "waveforms/ScreenElements.h"

class TRadioSwApplHandler;
class TSourceApplHandler;
class TDoubleEditApplHandler;
class TOnOffAppleHandler;
class TIntEditApplHandler;
class TLabelApplHandler;
class TSideCommandAppleHandler;

// Persistence items of "Displ:<trace>:Persistence".
enum TPersistence : uint8_t { psSimple, psVarPersist, psInfinPers, psVarGrayScal, psInfGrayScal, psVColorGrad, psIColorGrad };
// "Displ:VarGrayScal" .. "Displ:IColorGrad": grey scale or colour grade.
bool IsGradePersistence(int persistence);

// The handlers of the display commands, set while the command tree is built.
struct TDisplayHandlers {
    TRadioSwApplHandler* TraceMode = nullptr;
    TSourceApplHandler* TraceSel = nullptr;
    std::array<TRadioSwApplHandler*, 14> Persistence{};
    std::array<TRadioSwApplHandler*, 14> Style{};
    std::array<TDoubleEditApplHandler*, 14> PersistTime{};
    std::array<TDoubleEditApplHandler*, 14> RefreshTime{};
    TOnOffAppleHandler* TwoColumns = nullptr;
    TRadioSwApplHandler* Format = nullptr;
    TSourceApplHandler* Wfm = nullptr;
    std::array<TRadioSwApplHandler*, 15> ScrAuto{};
    std::array<TRadioSwApplHandler*, 15> Screen4{};
    std::array<TRadioSwApplHandler*, 15> Screen2{};
    TSourceApplHandler* XAxis = nullptr;
    TSourceApplHandler* YAxis = nullptr;
    TRadioSwApplHandler* Gratic = nullptr;
    TOnOffAppleHandler* Dot3x3 = nullptr;
    TRadioSwApplHandler* SideMenu = nullptr;
    TRadioSwApplHandler* ColorItem = nullptr;
    TIntEditApplHandler* Transpar = nullptr;
    std::array<TIntEditApplHandler*, 6> GradeClr{};
    std::array<TLabelApplHandler*, 6> ZoneLabel{};
    TSourceApplHandler* GraySclSrc = nullptr;
    TSideCommandAppleHandler* GradeDefCol = nullptr;
    std::array<TIntEditApplHandler*, kScreenElementCount> TransColor{};
    TBaseScreenFormats ZoomFormat = sfzOff;
    bool GradePageRequest = false;
    bool InLockCopy = false;
    int Generation = -1;  // the tree the references belong to
};
TDisplayHandlers& DisplayHandlers();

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

// The screen format in effect; 0 is the automatic format.
int GetDisplayFormat();
void SetDisplayFormat(int format);
// "Displ:Format" as set (sfYT while the command tree is not built).
int ChosenDisplayFormat();
// The zoom layout in force (sfzOff: none).
int DisplayZoomFormat();
// The screen of a source (0 the XY screen, 1..4) in the chosen format.
int ScreenOfSource(int source);

// Trace names in command paths: Ch1..M4, XY, DB, Hist (0..14).
const QString& DisplaySourceName(int source);

bool IsXYDisplayFormat(int format);
bool IsSignalDisplayed(int signal);
bool IsSignalShownOnScreen(int signal);
int GetTracePersistence(int trace);
// "Displ:Dot3x3": traces with few samples may be drawn as 3x3 dots.
bool IsDot3x3Enabled();
int GetSignalScreenIn2ScreenFormat(int signal);
int GetSignalScreenIn4ScreenFormat(int signal);
int GetSignalScreenInAutoFormat(int signal);
int FirstSourceOfSet(uint32_t set);
// Set by a persistence change from a control or remote command; the legend reads and clears it.
bool TakeGradePageRequest();
