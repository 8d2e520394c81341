#pragma once
// Setups: the state of every setting of the command tree, kept as the command
// lines that set it again. Setup files on disk, the factory setup kept in
// memory, and the three setups restored by kind (user default, factory,
// power-off), with the setup commands of the save page.
#include <QString>
#include <QStringList>

// The largest setup file read; a whole tree's setup is a small part of it.
inline constexpr qint64 kMaxSetupFileBytes = 16LL * 1024 * 1024;

// The first line of every setup file.
QString GetSetupSignature();

// Kinds of setup (also the first three items of the shell's "*DefSetup").
enum TSetupKind : int { skDefault = 0, skFactory = 1, skPowerOff = 2 };

// The folder of setup files, always with a trailing '/'. It starts as the
// per-user "Setup Files" folder; the setup dialogs and "Save:Setup:FileName"
// store the folder last chosen here, where the dialogs start next time.
QString SetupFolder();
void SetSetupFolder(const QString& folder);
// "~SetpDefaultFor" / "~SetpPwrOffFor" + the instrument and model text
// without blanks + ".set": each instrument and model keeps its own pair.
QString GetDefaultSetupFileName();
QString GetPowerOffSetupFileName();

// The factory setup (lines without the signature), taken when the main
// window first shows.
QStringList& FactorySetupList();
// The file of "Save:Setup:Save" / "Save:Setup:Recall" (empty at start).
QString SetupFileName();
void SetSetupFileName(const QString& name);
// Set while a setup file or the factory setup is replayed; features read it
// to keep warning dialogs away during the replay.
bool SetupFileLoading();

// Process-wide state: empty factory list, empty name, default folder.
void InitSetupFiles();
void FinalizeSetupFiles();

// Writes the signature, the writer's own line, the setup lines of the whole
// tree and the end line (UTF-8, CR LF). The old file is replaced only by a
// complete new one. A setup beyond kMaxSetupFileBytes, which no reader would
// take back, is refused before anything is written. With report a failure
// shows "File___NotSaved" (and why a refused setup was refused).
bool SaveSetupFile(const QString& name, bool report);
// Replays a signed setup file as one undo step (mask state included). The
// file may come from anyone: only the settings the setup writer writes are
// replayed, every other line (actions, data commands, print settings, '*',
// "FLASH:" and "INSTR:" commands) is skipped. A file that cannot be read
// ("File___NotFound"), is not signed or was cut short ("FileSDamaged": it
// stops inside a line, it has the writer's line and not the end line, or it
// holds nothing after its signature) or
// holds a line the interpreter cannot take is reported with report, through
// ReportFileFailure (a box, or the remote command's error). Such a file
// changes nothing: a failing line's message names it, and the settings in
// force before the recall are set again, leaving no undo step.
bool LoadSetupFile(const QString& name, bool report);

// The user's own setup folder ("Setup Files" of the data folders), where the
// default and power-off setups live whatever SetupFolder holds.
QString UserSetupFolder();

// Kind 0 and 2 write their file in the user's setup folder; kind 1 takes the
// current settings as the factory setup (replacing an earlier one). A
// power-off setup that was not written is also said on the error stream.
void SaveSetupOfKind(int kind, bool report = false);
// Restores a setup; a missing, unreadable or unsigned default or power-off
// file falls back to the factory setup without a message.
void RecallSetupOfKind(int kind);
// Replays the factory setup as one undo step.
void ReplayFactorySetup();

// Steps of other features that a recall runs when they exist: before a recall
// (the limit editors' conditions), and after a default or factory recall (the
// generator outputs and the calibration schedule).
struct TSetupRecallHooks {
    void (*BeforeRecall)() = nullptr;
    void (*ResetGeneratorsOrCalibrWhen)() = nullptr;
};
TSetupRecallHooks& SetupRecallHooks();

// Registers "Save:Setup:Recall" .. "Save:Setup:Save" in their fixed order
// (run from the save commands' registration).
void RegisterSetupCommands();
