#pragma once
// The per-user data folders, the command line and the process-wide start-up
// flags of the program.
#include <QDateTime>
#include <QString>
#include <QStringList>

// The data folders by role; each path ends with '/'.
enum class TDataFolder : int {
    SetupFiles = 0,
    StandardMasks = 1,
    UserMasks = 2,
    AcquisitionLimitFiles = 3,
    WaveformFiles = 4,
    DatabaseFiles = 5,
    LimitTestFiles = 6,
    MaskTestFiles = 7,
    Database = 8,
    Others = 9,
};
constexpr int DataFolderCount = 10;

// Creates every per-user data folder that is missing (the standard masks
// folder is the installation's and is left as it is).
void CreateDataFolders();
// The folder of the data the program ships ("Masks", "Help"): beside the
// program when they lie there (a build folder), else the installation's data
// folder reached from the program's folder (bin/../share/kestra4/).
QString ProgramDataFolder();
// The data root: application-data folder + "Carrow SW/DRVL_1k-2k/".
QString DataRootFolder();
// A data folder; computed on demand when CreateDataFolders has not run yet.
QString GetDataFolder(TDataFolder folder);
// The application-data folder (created when missing).
QString GetSpecialFolder();

// The program's parameters (without the program name). Set by the main
// routine; tests may replace them.
void SetCommandLineParams(const QStringList& params);
const QStringList& CommandLineParams();
// Without exact: any parameter equals param ignoring case. With exact: there
// is exactly one parameter and it equals param case-sensitively.
bool HasCommandLineParam(const QString& param, bool exact);

bool IsShiftKeyDown();
// Shift was held when the program started (noted before anything else).
void NoteShiftAtStart();
bool ShiftAtStart();
void SetShiftAtStart(bool value);

// Set once the main window was created.
bool InitializationDone();
void SetInitializationDone(bool value);
// Set when the message loop has ended.
bool ApplicationTerminated();
void SetApplicationTerminated(bool value);
// The time the program started.
QDateTime ProgramStartTime();
