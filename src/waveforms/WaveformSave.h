#pragma once
// Waveform memories M1..M4 and their files, waveform files saved from any
// source and loaded into a memory, the waveform database file, the main
// window's position file, the file dialogs shared with other features, and
// the save commands of the command tree. Commands only raise requests; the
// refresh pass of the main loop carries them out (ProcessSaveRequests). A
// remote client's load runs at once instead, so that a file that cannot be
// loaded fails its command with the text a user at the window would read.
#include <QString>

#include "framework/Hooks.h"

class TAppleHandler;

// ---- file dialogs and names -------------------------------------------------------
// Filters are "Description (*.ext)|*.ext|..." lists. filterIndex is 0-based.
// The save dialog proposes the name part only ("Noname" when empty); on OK
// fileName is the chosen name without the extension of the chosen entry,
// folder its folder with a trailing '/', filterIndex the chosen entry.
bool ShowSaveFileDialog(const QString& title, const QString& filter, int& filterIndex, QString& fileName,
                        QString& folder);
// The same with an open dialog that proposes the full name and keeps the extension.
bool ShowOpenFileDialog(const QString& title, const QString& filter, int& filterIndex, QString& fileName,
                        QString& folder);
// The extension of entry n ("*.wfm" entry gives ".wfm"); empty when there is none.
QString GetFilterExtension(const QString& filter, int n);
// name without extension when it ends in it (any case), else name.
QString DropFileExtension(const QString& name, const QString& extension);
// ".wfm", ".txt", ".txty" for types 0..2; another type fails an assertion.
QString GetWaveformFileExtension(int type);

// ---- process-wide state ----------------------------------------------------------------
void InitWaveformSave();
void FinalizeWaveformSave();
QString WaveformFileName();
QString DatabaseFileName();
int AutoNameCounter();
// The memory file of memory 0..3 ("~memzona.no1" .. "~memzona.no4" in Others).
QString MemoryFileName(int memory);

// ---- requests (the refresh pass acts on them) ------------------------------------------------
void PostSaveMemory(int source, int memory);
void PostSaveWaveformToDisk(int source, bool database);
void PostLoadMemoryFromDisk(int memory);
// The "Save.." buttons of the channel and math pages.
void PostSaveSourceToDisk(int source);
// Tests and clears the request flags in their fixed order and carries them out.
void ProcessSaveRequests();

// ---- memories ----------------------------------------------------------------------------
void SaveSelectedSourceIntoMemory();
// Copies source 0..11 into memory 0..3, shows it and writes its memory file.
// A source without data is refused with "SignalIsAbsent".
void SaveSignalIntoMemory(int source, int memory);
// Reads the four memory files silently (after the main window first shows).
void LoadMemoriesAtStart();
void EraseMemoryFile(int memory);
void EraseAllMemoryFiles();
void SetAllMemoriesVisible(bool value);
void UpdateMemoryHandlers();
void RebuildMemoryLayer(int memory);
// After-change of "Save:M<n>:Visible".
void ApplyMemoryVisibility(TAppleHandler* h);
// The memory of a handler's path (":M<n>:" gives n-1; 0 when none).
int MemoryOfHandler(const TAppleHandler* h);

// ---- waveform files --------------------------------------------------------------------------
// Without an explicit source "Save:Disk:Source" is saved.
void SaveWaveformWithDialog(bool given, int source);
bool SaveSignalToFileOfType(int source, const QString& baseName, int type);
bool SaveWaveformBinary(int signal, const QString& file);
bool SaveWaveformText(int signal, const QString& file, bool valuesOnly);
// Loads into the requested memory (dialog unless a remote command asked). A
// failed load leaves the memory without data.
void LoadWaveformFromDisk();
bool LoadWaveformBinary(int memory, const QString& file, bool silent);
bool LoadWaveformText(int memory, const QString& file);
// Has the next measurement step measure every enabled source again (filled by
// the measurements).
extern THook<void()> RequestFullMeasurementHook;

// ---- database file ---------------------------------------------------------------------------
void SaveDatabaseWithDialog(bool given, int source);
void LoadDatabaseWithDialog();
void LoadDatabaseFromDisk();
// "Save:Disk:DBClear"; h is null for a program call.
void ClearDatabase(TAppleHandler* h);
void ApplyDatabaseVisibility(TAppleHandler* h);
void DatabaseStateFunction(QString& s, bool UndoSetup, bool WriteMode);

// ---- main window position ----------------------------------------------------------------------
// "DRVL_1k-2k_SW.ini" in Others, section "Window".
QString WindowPositionFileName();
void SaveMainWindowPosition(int Top, int Left, int Width, int Height, int State);
// False (and the values not to be applied) when the file or a key is missing,
// the state was minimized, or Shift was held at program start.
bool LoadMainWindowPosition(int& Top, int& Left, int& Width, int& Height, int& State, int currentState = 0);

// ---- the save page's settings -------------------------------------------------------------------
// Refreshes file type, memory visibility and database visibility (each instrument start).
void RefreshSavePageHandlers();
void ApplyDiskFileType(TAppleHandler* h);
// Registers the memory, disk, setup and database commands in their fixed order.
void RegisterSaveCommands();
