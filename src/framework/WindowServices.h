#pragma once
// What every part of the program may ask of the main window without knowing
// it: the window itself (for centring dialogs), its named controls (the top
// text zones, the permanent strip's editors that features bind at run time),
// and the services behind menu items whose features register them at their
// start-up. Without a main window the window services do nothing.
#include <QString>
#include <functional>

class QWidget;
class TTopTextZone;

// The main window itself is MainWindowWidget() of framework/ProgramState.h.
// Left := window left + (window width - form width) div 2, top likewise.
void CenterFormOnMainForm(QWidget* Form);
// A control of the main window by its object name, or null.
QWidget* FindMainFormControl(const QString& Name);
// The top text zones: 0..3 the channels, 4 acquisition and timebase, 5 the
// trigger, 6 the display; null without a window.
TTopTextZone* MainTopTextZone(int Index);

// Sets "TDR:Measure" Off as a program change unless the requester is the TDR
// measurement itself (13); the measurement, histogram, eye and mask features
// call it when they are switched on, so that only one such analysis runs.
void SwitchOffTDRMeasure(int Requester);

// Services behind menu items, by name. A feature registers its service at its
// start-up; the menu item is enabled exactly while its service exists. A
// service answers whether it went ahead (an access request answers whether
// access is granted). Names in use:
//   "PrintToPrinter", "PrintWithDialog", "PrinterSetup"   printing
//   "CheckPrinter"                                         a printer exists
//   "HelpContents", "ContextHelp"                          the help viewer
//   "About", "InstrumentInfo", "TcpIpProperties"           information windows
//   "AdjustmentAccess", "ProbeTestAccess"                  the service access lock
//   "CopyScreen"                                           the screenshot of the copy command
using TMenuService = std::function<bool()>;
void RegisterMenuService(const QString& Name, TMenuService Service);
void UnregisterMenuService(const QString& Name);
bool HasMenuService(const QString& Name);
// Runs the service; false when it is not registered or did not go ahead.
bool RunMenuService(const QString& Name);
// The help context of the control under the What's This pointer, opened by
// the help viewer; false when there is no viewer or it refused.
extern bool (*OnShowHelpContext)(int Context);
