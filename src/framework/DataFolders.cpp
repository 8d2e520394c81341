#include "framework/DataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include "platform/UserPaths.h"
#include "InstallLayout.h"

namespace {

struct TStartupState {
    QStringList Params;
    bool ParamsSet = false;
    bool ShiftAtStart = false;
    bool InitializationDone = false;
    bool ApplicationTerminated = false;
    QDateTime StartTime = QDateTime::currentDateTime();
};

TStartupState& State()
{
    static TStartupState s;
    return s;
}

QString WithSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

QString ProgramFolder()
{
    if (QCoreApplication::instance()) return WithSlash(QCoreApplication::applicationDirPath());
    return WithSlash(QDir::currentPath());
}

} // namespace

QString ProgramDataFolder()
{
    // Run from its build folder the program finds its data beside itself;
    // installed, in the data folder of the installation. When neither holds
    // the data, the folder beside the program is the one to create.
    const QString beside = ProgramFolder();
    if (QDir(beside + QStringLiteral("Masks")).exists()) return beside;
    const QString installed = WithSlash(QDir::cleanPath(beside + QStringLiteral(KESTRA_DATA_FROM_PROGRAM)));
    if (QDir(installed + QStringLiteral("Masks")).exists()) return installed;
    return beside;
}

QString GetSpecialFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a per-user data location the home folder serves; without that, the
    // current folder, so that the program still starts.
    if (folder.isEmpty()) folder = QDir::homePath();
    if (folder.isEmpty()) folder = QDir::currentPath();
    // A folder name that is no valid UTF-8 is reached as the file system names it.
    folder = platform::ReachableUserPath(folder);
    QDir().mkpath(folder);
    return WithSlash(folder);
}

QString DataRootFolder()
{
    return GetSpecialFolder() + QStringLiteral("Carrow SW/DRVL_1k-2k/");
}

QString GetDataFolder(TDataFolder folder)
{
    const QString root = DataRootFolder();
    switch (folder) {
    case TDataFolder::SetupFiles: return root + QStringLiteral("Setup Files/");
    case TDataFolder::StandardMasks: return ProgramDataFolder() + QStringLiteral("Masks/Standard/");
    case TDataFolder::UserMasks: return root + QStringLiteral("User Masks/");
    case TDataFolder::AcquisitionLimitFiles: return root + QStringLiteral("Waveforms/Acquisition Limit Files/");
    case TDataFolder::WaveformFiles: return root + QStringLiteral("Waveforms/Waveform Files/");
    case TDataFolder::DatabaseFiles: return root + QStringLiteral("Waveforms/Database Files/");
    case TDataFolder::LimitTestFiles: return root + QStringLiteral("Waveforms/Limit Test Files/");
    case TDataFolder::MaskTestFiles: return root + QStringLiteral("Waveforms/Mask Test Files/");
    case TDataFolder::Database: return root + QStringLiteral("Database/");
    case TDataFolder::Others: return root + QStringLiteral("Others/");
    }
    return root;
}

void CreateDataFolders()
{
    // A folder that cannot be created is not reported here: the file
    // operations that need it report their own failures. The standard masks
    // are the installation's, not the user's: nothing is created there.
    for (int i = 0; i < DataFolderCount; ++i) {
        if (TDataFolder(i) == TDataFolder::StandardMasks) continue;
        const QString path = GetDataFolder(TDataFolder(i));
        if (!QDir(path).exists()) QDir().mkpath(path);
    }
}

void SetCommandLineParams(const QStringList& params)
{
    State().Params = params;
    State().ParamsSet = true;
}

const QStringList& CommandLineParams()
{
    auto& s = State();
    if (!s.ParamsSet && QCoreApplication::instance()) {
        s.Params = QCoreApplication::arguments().mid(1);
        s.ParamsSet = true;
    }
    return s.Params;
}

bool HasCommandLineParam(const QString& param, bool exact)
{
    const QStringList& params = CommandLineParams();
    if (exact) return params.size() == 1 && params.front() == param;
    for (const QString& p : params)
        if (p.compare(param, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool IsShiftKeyDown()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void NoteShiftAtStart() { State().ShiftAtStart = IsShiftKeyDown(); }
bool ShiftAtStart() { return State().ShiftAtStart; }
void SetShiftAtStart(bool value) { State().ShiftAtStart = value; }
bool InitializationDone() { return State().InitializationDone; }
void SetInitializationDone(bool value) { State().InitializationDone = value; }
bool ApplicationTerminated() { return State().ApplicationTerminated; }
void SetApplicationTerminated(bool value) { State().ApplicationTerminated = value; }
QDateTime ProgramStartTime() { return State().StartTime; }
