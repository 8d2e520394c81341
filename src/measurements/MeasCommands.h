#pragma once
// The "Meas:" command tree: the global measurement settings, the reference-
// level definitions of each of the twelve measurable sources, the parameter
// check groups, the statistics settings, the list history and the remote
// query "Meas:Res". Their after-change actions keep the definition editors
// consistent, enable and disable the dependent commands and mark sources for
// re-measuring. Levels are vertical quanta (1024 over 8 divisions), gate
// bounds horizontal quanta (4000 over 10 divisions).
#include <QString>

#include "framework/Hooks.h"

class TAppleHandler;

// Builds every "Meas:" handler in its fixed order (once, before the
// application starts).
void RegisterMeasHandlers();
// Per-instrument initialization: the result page, the level editors and the
// dependent enabling of every source, then the display, source and sort
// actions.
void RefreshMeasHandlers();

// "Meas:Display" from the program: 0 off, 1 parameters, 2 statistics.
void SetMeasDisplay(int Value);
// "Meas:Area:ActivePage" / "Meas:Area:Size" from the program, only when the
// value differs (the page control's page and size followers).
void SetMeasAreaActivePage(int Page);
void SetMeasAreaSize(int Value);
int GetMeasAreaActivePage();
int GetMeasAreaSize();
// 0 Frequency, 1 Period.
int GetFMeterParam();
// "Meas:History" from the program: the keys (with their ages) of the list.
void SetMeasHistory(const QString& History);
// The manual top (which true) or base level of a source, in vertical quanta.
int GetManualTopBaseLevel(int source, bool which);

// A source is enabled, the display is on and it is not a magnitude spectrum
// (time) / it is one (spectrum).
bool IsMeasSourceTimeEnabled(int Ch);
bool IsMeasSourceSpectrumEnabled(int Ch);
// Enabled states of the definition commands of a source (16: all sources).
void UpdateMeasSourceEnabling(int Ch);
// The same when the source changed between a spectrum and a time waveform
// since its commands were last brought up to date.
void UpdateMeasSpectrumEnablingIfChanged(int Ch);
// The level editors of a source show volts and times that depend on its
// scales: their controls are redrawn after a scale change.
void RefreshLevelEditorsOfSource(int Ch);

// After-change action of the seven check handlers of a source: the item that
// changed is added to or removed from the list.
void ParamCheckChanged(TAppleHandler* handler);
QString MeasResFunction(TAppleHandler* Hnd, const QString& ins, bool Querry, int Tag);

// The pages above the commands, reached through slots the face fills at
// start-up: the result page opened (on) or deleted, fromUser also making it
// the active page; the measurement side-menu page class joining the side-menu
// mechanism as the commands are registered.
extern THook<void(bool, bool)> ShowMeasPageHook;
extern THook<void()> RegisterMeasSideMenuPageHook;

// Forgets the handler references (the tree went away).
void FinalizeMeasCommands();
