#pragma once
// The "Mask:" commands and the state the mask feature keeps beside them.
#include <QString>

#include "masks_eye_jitter/MaskSwitches.h"

// Registration routine of the mask commands (once, at start-up).
void RegisterMaskHandlers();
// Per-instrument refresh of the handlers.
void RefreshMaskHandlers();
// Rescans the standards tree and refreshes the standard selection.
void RefreshStandardSelection();
// Forgets the handler references (the tree is going away).
void FinalizeMaskHandlers();

// Values of the mask settings (their defaults before registration); the
// three switches are in MaskSwitches.h.
int GetMaskRunUntil();
// Limit of a run-until choice (1 failed waveforms .. 4 samples).
int GetMaskLimitCount(int RunUntil);
// Item 0 "Beep", 1 "Save" of "Mask:Action".
bool IsMaskActionChecked(int Item);
// "Save" of "Mask:Action" off, as a program change (the disk runs short).
void StopSavingFailedWaveforms();
int GetMaskFileFormat();
bool IsMaskAlignOn();

// Program changes of the mask settings.
void MaskTestingOff();
void MaskTestOnOffFromProgram(bool On);
void MaskEditingOffFromProgram();
// States of the editor commands after every selection change and editor action.
void UpdateMaskEditCommands();
// After every sub-acquisition: the automatic-mask distances follow a scale
// change of their source (their texts depend on it in the current-units mode).
void UpdateAutoMaskHandlersOnScaleChange();

// The file dialogs: base name of the failed-waveform files; recall and save
// of a user mask. False when cancelled.
bool AskMaskSaveFile();
bool RecallUserMaskDialog();
bool SaveUserMaskDialog();
void SelectStdIndexFromProgram(int Value);
void SelectMaskIndexFromProgram(int Value);
// What "Mask:EraseMask" does, without recording for undo.
void EraseMaskAsCommand();

// Remembered folders (with a trailing separator) and the user mask file name
// (full path without ".pcm"). The standard masks folder is in MaskFiles.h.
QString UserMasksFolder();
void SetUserMasksFolder(const QString& Folder);
QString MaskTestFilesFolder();
QString UserMaskFileName();

// The list queries.
QString StandardsListAnswer();
QString MasksListAnswer();
