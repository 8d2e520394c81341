/*
 * Moves waveforms between the signal records, the four memories and disk files, and starts, loads,
 * shows and clears the database. Saves and waveform loads asked for on the screen leave flags in
 * one shared state, and ProcessSaveRequests carries them out later; remote commands run at once
 * and without a dialog, so that their answer can tell of a failure. A memory counts as filled when
 * its source is enabled, and its buttons, visibility and layer are brought into line after each
 * change. The rest keeps the main window's position and registers the commands.
 */
#include "waveforms/WaveformSave.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "framework/Hints.h"
#include "waveforms/DisplayHooks.h"
#include "framework/CommandTree.h"
#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "platform/FileDialogs.h"
#include "framework/FileRefusal.h"
#include "platform/Services.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/Recalculation.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformDatabase.h"
#include "waveforms/WaveformFiles.h"

THook<void()> RequestFullMeasurementHook{"RequestFullMeasurement"};

namespace {

// One record serves every save and load here, and InitWaveformSave and FinalizeWaveformSave empty
// it. Both file names are kept without the extension of their type, which is appended when a file
// is opened or written. The Requested flags wait for ProcessSaveRequests. The Skip flags are meant
// for a single call: the function that reads one also clears it.
struct TSaveState {
    QString WaveformFileName;
    QString DatabaseFileName;
    QString WaveformFolder;    // dialogs of waveform files
    QString DatabaseFolder;    // dialogs of database files
    QString DiskDbFolder;      // "Save:Disk:FileName" with file type Db
    // Number of the last automatic name, 0 before the first. It is raised before use, so a series
    // begins with "_00001"; a name from the save dialog or from "Save:Disk:FileName" starts it
    // over.
    int AutoNameCounter = 0;
    // Shared by the store and the load of a memory: when both are posted before the next pass, the
    // later one sets the memory for both.
    int RequestedMemory = 0;
    // Belongs to SourceSaveRequested alone; the other disk saves read "Save:Disk:Source" when they
    // run.
    int SourceToSave = 0;
    bool MemoryStoreRequested = false;
    bool WaveformSaveRequested = false;
    bool DatabaseSaveRequested = false;
    bool SourceSaveRequested = false;
    bool MemoryLoadRequested = false;
    bool SkipSaveDialog = false;
    bool SkipLoadDialog = false;
    // One guard for the waveform and database dialogs. While it is set, the functions that may
    // open a dialog return at once, even when they were told to skip it.
    bool FileDialogOpen = false;
};

TSaveState& SaveState()
{
    static TSaveState s;
    return s;
}

const QString kWaveformSaveFilter = QStringLiteral(
    "Binary format (*.wfm)|*.wfm|Verbose format (*.txt)|*.txt|Y values formats (*.txty)|*.txty");
const QString kWaveformLoadFilter = QStringLiteral("Binary format (*.wfm)|*.wfm|Verbose format (*.txt)|*.txt");
const QString kDatabaseFilter = QStringLiteral("Database format (*.wdb)|*.wdb");
const QString kDatabaseExtension = QStringLiteral(".wdb");
const QString kNoDatabase = QStringLiteral("NONEDATABASEATTHESCREEN");
const QString kMemoryFileMark = QStringLiteral("~memzona.no");
constexpr int kMemories = 4;
// One bit for each place in the source list, counted from 0. This mask sets bits 12 to 16; the
// next one sets bits 8 to 16 and so takes in the four memories as well.
constexpr uint64_t kSourcesAfterM4 = 0x1F000;  // XY .. "Don't Care"
constexpr uint64_t kSourcesAfterF4 = 0x1FF00;  // M1 .. "Don't Care"

// Fills an empty folder with its default and makes sure of the closing slash, so that callers can
// append a file name directly. The variable itself is changed, and the three functions below hand
// out a reference to it, through which the dialogs and "Save:Disk:FileName" store a newly chosen
// folder.
QString Folder(QString& var, TDataFolder folder)
{
    if (var.isEmpty()) var = GetDataFolder(folder);
    if (!var.endsWith(QLatin1Char('/'))) var += QLatin1Char('/');
    return var;
}
QString& WaveformFolder()
{
    Folder(SaveState().WaveformFolder, TDataFolder::WaveformFiles);
    return SaveState().WaveformFolder;
}
QString& DatabaseFolder()
{
    Folder(SaveState().DatabaseFolder, TDataFolder::DatabaseFiles);
    return SaveState().DatabaseFolder;
}
QString& DiskDbFolder()
{
    Folder(SaveState().DiskDbFolder, TDataFolder::Database);
    return SaveState().DiskDbFolder;
}

QString MemoryPath(int memory, const char* leaf)
{
    return QStringLiteral("Save:M%1:").arg(memory + 1) + QLatin1String(leaf);
}

// The fallback stands in while the command is not in the tree. The callers below pass the initial
// values used in RegisterSaveCommands (1 for the format, 0 for type and name mode), and the two
// places have to agree.
int RadioValue(const char* path, int fallback)
{
    auto* h = FindHandlerAt<TRadioSwApplHandler>(QLatin1String(path));
    return h ? h->GetValueForProgram() : fallback;
}
void SetRadioValue(const char* path, int value)
{
    if (auto* h = HandlerAt<TRadioSwApplHandler>(QLatin1String(path))) h->ChangeValueFromProgram(value);
}
int FileFormat() { return RadioValue("Save:Disk:FileFormat", 1); }
bool FileTypeIsDb() { return RadioValue("Save:Disk:FileType", 0) == 1; }
bool AutoNameMode() { return RadioValue("Save:Disk:NameMode", 0) == 1; }
int DiskSource()
{
    auto* h = HandlerAt<TSourceApplHandler>(QStringLiteral("Save:Disk:Source"));
    return h ? h->GetValueForProgram() : 0;
}
void SetOnOff(const QString& path, bool value)
{
    if (auto* h = HandlerAt<TOnOffAppleHandler>(path)) h->ChangeValueFromProgram(value);
}
bool OnOff(const QString& path)
{
    auto* h = FindHandlerAt<TOnOffAppleHandler>(path);
    return h && h->GetValueForProgram();
}

// A failed save is shown in a box, or, while a remote command waits for the
// save (TFileFailuresToCaller), is that command's error.
void ErrorBox(const QString& text) { ReportFileFailure(text); }
// The save and load messages share one hint, each replacing the last in place.
int gSaveHintKey = 0;
void Hint(const QString& text) { gSaveHintKey = THintStack::UpdateHint(gSaveHintKey, text, htInfo, false, 3000); }


QString DamagedText(const QString& file)
{
    return FillPercentS(GetS(QStringLiteral("FileSDamaged")), {file});
}

// A waveform file that cannot be loaded stays named on the screen a while;
// the user at the window reads it in a box, a remote client that asked for
// the load gets it as its command's error.
void LoadFailed(const QString& text)
{
    THintStack::AddHint(text, 5000, htError, true);
    ReportFileFailure(text);
}

bool MemoryHasData(int memory) { return SignalSources().GetEnablity(snM1 + memory); }

// Acts only on the change from empty to filled. A memory that already has data keeps its status,
// so a caller that replaces the data must set the status or drop the layer itself.
void EnableMemory(int memory)
{
    if (!MemoryHasData(memory)) {
        SignalSources().SetEnablity(snM1 + memory, true);
        MainStatusTable().SetSigStatus(snM1 + memory, ssCalculated);
        UpdateMemoryHandlers();
    }
}

// Switches the source off without touching the record's points; LoadWaveformBinary erases those
// separately after a failed load.
void DisableMemory(int memory)
{
    if (MemoryHasData(memory)) {
        SignalSources().SetEnablity(snM1 + memory, false);
        MainStatusTable().SetSigStatus(snM1 + memory, ssIsAbsent);
        UpdateMemoryHandlers();
    }
}

bool CheckedMemory(int memory) { return memory >= 0 && memory < kMemories; }

// Why source 0..11 has no waveform to save or copy, or empty when it has one:
// a source without data, or a function that cannot be computed as it is now
// defined (what an earlier definition left is not its waveform).
QString MissingWaveformText(int source)
{
    // The range is tested before the source is looked up, so XY, the database and the later
    // entries of the list are refused along with sources that hold no data.
    if (source < 0 || source > snM4 || !SignalSources().GetEnablity(source)) return GetS(QStringLiteral("SignalIsAbsent"));
    if (!IsMathFunctionSignal(source)) return QString();
    // Pending changes are computed first, so that the answer belongs to the function's present
    // definition.
    RecalculateChangedFunctions();
    return FunctionWithoutWaveformText(source);
}

// Refuses a source without a waveform with its reason, as every file failure
// is refused (a box, or the remote command's error).
bool RefusedForMissingWaveform(int source)
{
    const QString missing = MissingWaveformText(source);
    if (missing.isEmpty()) return false;
    ErrorBox(missing);
    return true;
}

// Writes bytes produced by write into file, replacing it only when complete.
template <class TWrite>
bool WriteFileWith(const QString& file, TWrite write)
{
    platform::TFileWriter w(file);
    // Each step runs only when the one before it succeeded. A failed write therefore never reaches
    // Commit, and the earlier file stays in place.
    return w.Open() && write(w.Device()) && w.Commit();
}

// The damaged-file message, with the reason when the file was refused for
// what it is.
QString RefusedOrDamagedText(const QString& file, platform::TReadError e, qint64 maxBytes)
{
    QString text = DamagedText(file);
    // A file that was opened but failed while loading has no refusal reason, so its text remains
    // the damaged-file line alone.
    if (ReadRefused(e)) text += QLatin1Char('\n') + ReadRefusalText(e, maxBytes);
    return text;
}

// Tells a press on a screen control from other causes of a command. Controls may open a dialog;
// the save and load commands use the negated result to skip it.
bool IsControl(const TAppleHandler* h) { return h && h->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA; }

TApplComplexObjHandler* DatabaseHandler()
{
    return HandlerAt<TApplComplexObjHandler>(QStringLiteral("NOGPIB:DataBase"));
}

// ---- commands ----

void MemorySaveCommand(TAppleHandler* h)
{
    SaveState().RequestedMemory = MemoryOfHandler(h);
    // A remote client's save runs before its answer, which carries a failure.
    if (IsRemoteCommand(h)) {
        // Lives until the return, so a failure reported anywhere in the save goes to the remote
        // command instead of a box.
        TFileFailuresToCaller toCaller(true);
        SaveSelectedSourceIntoMemory();
        return;
    }
    SaveState().MemoryStoreRequested = true;
}

void MemoryLoadCommand(TAppleHandler* h)
{
    // Set before either branch, because LoadWaveformFromDisk takes the memory from the state and
    // not as an argument.
    SaveState().RequestedMemory = MemoryOfHandler(h);
    // A remote client learns from its command whether the file was loaded.
    TFileFailuresToCaller toCaller(IsRemoteCommand(h));
    // With file type Db the load button of a memory loads the database, and the memory number
    // plays no part.
    if (FileTypeIsDb()) {
        if (IsRemoteCommand(h)) SaveState().SkipLoadDialog = true;
        LoadDatabaseWithDialog();
        return;
    }
    // Assigned rather than only set, so a press on the control also clears a skip that an earlier
    // command left behind.
    SaveState().SkipLoadDialog = !IsControl(h);
    if (IsRemoteCommand(h)) LoadWaveformFromDisk();
    else SaveState().MemoryLoadRequested = true;
}

void VisibleAllCommand(TAppleHandler*) { SetAllMemoriesVisible(true); }

void ExecSaveCommand(TAppleHandler* h)
{
    const bool control = IsControl(h);
    // A remote client's save runs before its answer, under the current name
    // and without a dialog, and a failure is the command's error.
    if (IsRemoteCommand(h)) {
        TFileFailuresToCaller toCaller(true);
        // Clears the flag on every way out. If the save returns before it reads the flag, because
        // a dialog is open, the next save would otherwise go without its dialog.
        struct TNoDialog {
            TNoDialog() { SaveState().SkipSaveDialog = true; }
            ~TNoDialog() { SaveState().SkipSaveDialog = false; }
        } noDialog;
        if (FileTypeIsDb()) {
            if (!SaveState().DatabaseFileName.isEmpty()) SaveDatabaseWithDialog(false, 0);
        } else if (!SaveState().WaveformFileName.isEmpty()) {
            SaveWaveformWithDialog(false, 0);
        }
        return;
    }
    // A save that no control started shows no dialog and so needs a name that is already set. A
    // control may ask without one, since the dialog will supply it.
    SaveState().SkipSaveDialog = !control;
    if (FileTypeIsDb()) {
        if (control || !SaveState().DatabaseFileName.isEmpty()) SaveState().DatabaseSaveRequested = true;
    } else {
        if (control || !SaveState().WaveformFileName.isEmpty()) SaveState().WaveformSaveRequested = true;
    }
}

// From a remote command the current name is loaded without a dialog, and a
// failure is the command's error.
void LoadDatabaseCommand(TAppleHandler* h)
{
    TFileFailuresToCaller toCaller(IsRemoteCommand(h));
    if (IsRemoteCommand(h)) SaveState().SkipLoadDialog = true;
    LoadDatabaseFromDisk();
}

QString RunUntilText(double V, TAppleHandler*)
{
    // The setting is a whole number handed over as a double, so below 0.5 means 0: no count is
    // shown, and the text names the stop button instead.
    if (V < 0.5) return QStringLiteral("Stop Button");
    return FormatValueWithEngPrefix(ammMega, 12, true, V) + QStringLiteral("Wfm");
}

// Serves "Save:Disk:FileName" for both file types, each with its own name and folder. With the
// Verbose format, setting "D:/data/run.txt" stores the name "D:/data/run" and the folder
// "D:/data/"; a query appends the extension again. A bare "run" is placed in the current folder.
QString DiskFileNameFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    const bool db = FileTypeIsDb();
    const QString ext = db ? kDatabaseExtension : GetWaveformFileExtension(FileFormat());
    QString& name = db ? SaveState().DatabaseFileName : SaveState().WaveformFileName;
    QString& folder = db ? DiskDbFolder() : WaveformFolder();
    if (!Querry) {
        // A new name begins a new series of automatic names.
        SaveState().AutoNameCounter = 0;
        QString arg = DropFileExtension(ins.trimmed(), ext);
        const int slash = std::max(arg.lastIndexOf(QLatin1Char('/')), arg.lastIndexOf(QLatin1Char('\\')));
        // folder is a reference into the state, so the folder given here also serves later bare
        // names of this file type.
        if (slash >= 0) folder = arg.left(slash + 1);
        else arg = folder + arg;
        name = arg;
        return QString();
    }
    // Asking for the name also sets it when there is none, and a save that skips its dialog then
    // has a name to use.
    if (name.isEmpty()) name = folder + QStringLiteral("Noname");
    QString answer = name;
    // Shows the number used last, not the next one: after two automatic saves of "run" the answer
    // ends in "run_00002" and the extension.
    if (!db && SaveState().AutoNameCounter > 0) answer += QString::asprintf("_%.5d", SaveState().AutoNameCounter);
    return answer + ext;
}

// Both dialogs: the entry of the chosen file's extension, else the preset one.
int FilterIndexOf(const QString& filter, const QString& file, int preset)
{
    for (int n = 0;; ++n) {
        const QString ext = GetFilterExtension(filter, n);
        // An empty extension marks the end of the filter list, which is the loop's only way out
        // without a match.
        if (ext.isEmpty()) return preset;
        if (file.endsWith(ext, Qt::CaseInsensitive)) {
            // ".txt" is also the end of nothing else here, but ".txty" must not
            // match ".txt": compare the whole suffix.
            if (QLatin1Char('.') + QFileInfo(file).suffix().toLower() == ext.toLower()) return n;
        }
    }
}

// "A (*.a)|*.a|B (*.b)|*.b" as the platform dialog's filters "A (*.a)", "B (*.b)".
QStringList PlatformFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Labels stand at the even places, each followed by its pattern. A label without a pattern is
    // left out.
    for (int i = 0; i + 1 < parts.size(); i += 2) entries.append(parts[i]);
    return entries;
}

// Works on its arguments in both directions: filterIndex, fileName and folder bring in the
// proposal and carry away the choice. A save returns the name without its extension, while an open
// returns the full name, which the caller uses for loading and then shortens itself. On false the
// caller must not go on with the name.
bool RunFileDialog(bool save, const QString& title, const QString& filter, int& filterIndex, QString& fileName,
                   QString& folder)
{
    QString proposed;
    if (save) {
        if (fileName.isEmpty()) fileName = QStringLiteral("Noname");
        // A save proposes the last file's name in the current folder, whatever folder that file
        // came from; an open proposes the last file with its own path.
        proposed = folder + QFileInfo(fileName).fileName();
    } else {
        proposed = fileName.isEmpty() ? folder : fileName;
    }
    // The filters in their order, the preset one chosen; the type typed with
    // the name wins over the filter left chosen.
    int chosenFilter = filterIndex;
    const QStringList filters = PlatformFilters(filter);
    const QString chosen = save ? platform::ChooseSaveFileName(title, proposed, filters, chosenFilter)
                                : platform::ChooseOpenFileName(title, proposed, filters, chosenFilter);
    if (chosen.isEmpty()) return false;
    const QFileInfo info(chosen);
    folder = info.absolutePath();
    // absolutePath leaves out the closing slash except for a root folder, hence the test before
    // appending.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    // Found from the extension of the chosen name, so typing "a.wfm" while the text filter is
    // selected gives the binary entry.
    filterIndex = FilterIndexOf(filter, chosen, chosenFilter);
    fileName = info.absoluteFilePath();
    if (save) fileName = DropFileExtension(fileName, GetFilterExtension(filter, filterIndex));
    return true;
}

} // namespace

// ---- file dialogs and names ----

bool ShowSaveFileDialog(const QString& title, const QString& filter, int& filterIndex, QString& fileName,
                        QString& folder)
{
    return RunFileDialog(true, title, filter, filterIndex, fileName, folder);
}

bool ShowOpenFileDialog(const QString& title, const QString& filter, int& filterIndex, QString& fileName,
                        QString& folder)
{
    return RunFileDialog(false, title, filter, filterIndex, fileName, folder);
}

// Looks for the n-th "|*", counted from 0, and returns what follows up to the next bar. In "Binary
// format (*.wfm)|*.wfm|Verbose format (*.txt)|*.txt" number 1 gives ".txt", and number 2 gives an
// empty string. The "(*" inside a label does not match, since no bar stands before it.
QString GetFilterExtension(const QString& filter, int n)
{
    int pos = -1;
    for (int i = 0; i <= n; ++i) {
        pos = filter.indexOf(QLatin1String("|*"), pos + 1);
        if (pos < 0) return QString();
    }
    const int start = pos + 2;
    const int end = filter.indexOf(QLatin1Char('|'), start);
    return end < 0 ? filter.mid(start) : filter.mid(start, end - start);
}

// Removes the extension once and in either letter case: "RUN.WFM" with ".wfm" becomes "RUN". A
// name with another ending is returned unchanged.
QString DropFileExtension(const QString& name, const QString& extension)
{
    if (!extension.isEmpty() && name.endsWith(extension, Qt::CaseInsensitive)) return name.left(name.size() - extension.size());
    return name;
}

// The type is the ordinal of "Save:Disk:FileFormat" and also the place in the save filter, so the
// three orders must stay the same. The load filter has the first two entries only.
QString GetWaveformFileExtension(int type)
{
    switch (type) {
    case 0: return QStringLiteral(".wfm");
    case 1: return QStringLiteral(".txt");
    case 2: return QStringLiteral(".txty");
    default: KASSERT_FAIL(QStringLiteral("Signal Type Index out of the bounds (0..2)"));
    }
    return QString();
}

// ---- state ----

void InitWaveformSave() { SaveState() = TSaveState(); }
void FinalizeWaveformSave() { SaveState() = TSaveState(); }
QString WaveformFileName() { return SaveState().WaveformFileName; }
QString DatabaseFileName() { return SaveState().DatabaseFileName; }
int AutoNameCounter() { return SaveState().AutoNameCounter; }

// Memories count from 0 and their files from 1, so memory 0 is "~memzona.no1". The name must go on
// containing kMemoryFileMark, by which the binary save and load recognize a memory file and leave
// out their hint.
QString MemoryFileName(int memory)
{
    return GetDataFolder(TDataFolder::Others) + QString::asprintf("~memzona.no%d", memory + 1);
}

// ---- requests ----

void PostSaveMemory(int source, int memory)
{
    // The source travels through the setting, since SaveSelectedSourceIntoMemory reads it from
    // there when the request is carried out.
    if (auto* h = HandlerAt<TSourceApplHandler>(QStringLiteral("Save:Memo:Source"))) h->ChangeValueFromProgram(source);
    SaveState().RequestedMemory = memory;
    SaveState().MemoryStoreRequested = true;
}

void PostSaveWaveformToDisk(int source, bool database)
{
    if (auto* h = HandlerAt<TSourceApplHandler>(QStringLiteral("Save:Disk:Source"))) h->ChangeValueFromProgram(source);
    if (database) SaveState().DatabaseSaveRequested = true;
    else SaveState().WaveformSaveRequested = true;
}

void PostLoadMemoryFromDisk(int memory)
{
    SaveState().RequestedMemory = memory;
    SaveState().MemoryLoadRequested = true;
}

// Keeps the source in the state and leaves the user's "Save:Disk:Source" setting as it is.
void PostSaveSourceToDisk(int source)
{
    SaveState().SourceToSave = source;
    SaveState().SourceSaveRequested = true;
}

// Each flag is cleared before its action, so a pass entered again while a dialog is open does not
// start the same request twice. A disk request met while another dialog is open is thereby
// dropped, not kept for later. The load comes last: a memory that is to be saved in the same pass
// is written before a load can replace it.
void ProcessSaveRequests()
{
    if (SaveState().MemoryStoreRequested) {
        SaveState().MemoryStoreRequested = false;
        SaveSelectedSourceIntoMemory();
    }
    if (SaveState().WaveformSaveRequested) {
        SaveState().WaveformSaveRequested = false;
        SaveWaveformWithDialog(false, 0);
    }
    if (SaveState().DatabaseSaveRequested) {
        SaveState().DatabaseSaveRequested = false;
        SaveDatabaseWithDialog(false, 0);
    }
    if (SaveState().SourceSaveRequested) {
        SaveState().SourceSaveRequested = false;
        SaveWaveformWithDialog(true, SaveState().SourceToSave);
    }
    if (SaveState().MemoryLoadRequested) {
        SaveState().MemoryLoadRequested = false;
        LoadWaveformFromDisk();
    }
}

// ---- memories ----

void SaveSelectedSourceIntoMemory()
{
    auto* h = HandlerAt<TSourceApplHandler>(QStringLiteral("Save:Memo:Source"));
    SaveSignalIntoMemory(h ? h->GetValueForProgram() : 0, SaveState().RequestedMemory);
}

// Copies the source into the memory, shows it and writes the memory file from which
// LoadMemoriesAtStart restores it. The checks come before the copy, so a refused source leaves the
// memory's present waveform alone.
void SaveSignalIntoMemory(int source, int memory)
{
    if (!CheckedMemory(memory) || source < 0 || source > snM4) return;
    // An empty source would leave a memory that claims data it does not hold.
    if (RefusedForMissingWaveform(source)) return;
    const int target = snM1 + memory;
    // A memory stored into itself needs no copy, but the steps below still show it and write its
    // file.
    if (source != target) SignalObj(target).CopySignalIntoMe(&SignalObj(source));
    // Has to come before SaveWaveformBinary, which refuses a source that is not enabled.
    EnableMemory(memory);
    SetOnOff(MemoryPath(memory, "Visible"), true);
    SaveWaveformBinary(target, MemoryFileName(memory));
    RebuildMemoryLayer(memory);
}

// Loads silently: a damaged memory file shows no message and leaves its memory empty, and the
// Visible switches are not turned on here.
void LoadMemoriesAtStart()
{
    for (int m = 0; m < kMemories; ++m) {
        const QString file = MemoryFileName(m);
        if (QFile::exists(file)) LoadWaveformBinary(m, file, true);
    }
    // Enabling and disabling a memory update the buttons only when something changes. With no
    // memory files nothing has changed yet, so the buttons are set once here.
    UpdateMemoryHandlers();
}

void EraseMemoryFile(int memory)
{
    // A memory without data is left alone, and so is its file if there is one.
    if (!CheckedMemory(memory) || !MemoryHasData(memory)) return;
    QFile::remove(MemoryFileName(memory));
    DisableMemory(memory);
    UpdateMemoryHandlers();
}

void EraseAllMemoryFiles()
{
    for (int m = 0; m < kMemories; ++m) EraseMemoryFile(m);
}

void SetAllMemoriesVisible(bool value)
{
    for (int m = 0; m < kMemories; ++m) SetOnOff(MemoryPath(m, "Visible"), value);
}

// A memory's Visible switch can be used only while the memory has data, and the common button
// while at least one of them has. The values of the switches are not changed, only whether they
// can be operated.
void UpdateMemoryHandlers()
{
    bool any = false;
    for (int m = 0; m < kMemories; ++m) {
        const bool data = MemoryHasData(m);
        any = any || data;
        if (TAppleHandler* h = HandlerAt(MemoryPath(m, "Visible"))) h->SetDisabled(!data);
    }
    if (TAppleHandler* h = HandlerAt(QStringLiteral("SHADOW:VisibleAll"))) h->SetDisabled(!any);
}

void RebuildMemoryLayer(int memory)
{
    if (!CheckedMemory(memory)) return;
    // Drops the old drawing of a memory that is shown; for one that is switched off there is
    // nothing to do.
    if (OnOff(MemoryPath(memory, "Visible"))) DestroySignalLayerHook(snM1 + memory);
}

// Takes the digit from the command path: "Save:M3:Save" gives 2. A missing handler, a path without
// such a part and a digit outside 1 to 4 all give memory 0, so the result can be used as an index
// without a further test.
int MemoryOfHandler(const TAppleHandler* h)
{
    if (!h) return 0;
    static const QRegularExpression re(QStringLiteral(":M(\\d):"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(h->Command());
    if (!m.hasMatch()) return 0;
    const int n = m.captured(1).toInt() - 1;
    return CheckedMemory(n) ? n : 0;
}

// Carries the Visible switch over to the source's hidden mark, then asks for a repaint. A handler
// that is not an on/off switch only tells which memory is meant, and the value is read from that
// memory's own switch.
void ApplyMemoryVisibility(TAppleHandler* h)
{
    const int memory = MemoryOfHandler(h);
    auto* onOff = dynamic_cast<TOnOffAppleHandler*>(h);
    const bool on = onOff ? onOff->GetValueForProgram() : OnOff(MemoryPath(memory, "Visible"));
    SignalSources().SetHidden(snM1 + memory, !on);
    if (GetDisplayFormatHook() == 0) UpdateAutoScreenFormatHook(true, snM1 + memory);
    MarkSignalForRepaintEverywhere(snM1 + memory);
}

// ---- waveform files ----

void SaveWaveformWithDialog(bool given, int source)
{
    if (SaveState().FileDialogOpen) return;
    // A given source takes away a pending skip; without one the source comes from
    // "Save:Disk:Source", read before the dialog opens.
    if (given) SaveState().SkipSaveDialog = false;
    else source = DiskSource();
    int format = FileFormat();
    if (SaveState().SkipSaveDialog) {
        // With automatic names the dialog appears only until there is a name. Starting from none,
        // the user chooses "run", which is saved as "run_00001"; the next save writes "run_00002"
        // without asking.
        SaveState().SkipSaveDialog = false;
    } else if (!AutoNameMode() || SaveState().WaveformFileName.isEmpty()) {
        SaveState().FileDialogOpen = true;
        const bool ok = ShowSaveFileDialog(GetS(QStringLiteral("SaveWaveformAs")), kWaveformSaveFilter, format,
                                           SaveState().WaveformFileName, WaveformFolder());
        SaveState().FileDialogOpen = false;
        if (!ok) return;
        SaveState().AutoNameCounter = 0;
        // The dialog may have changed the format through the extension, so the setting follows it,
        // but only after the dialog was accepted.
        SetRadioValue("Save:Disk:FileFormat", format);
    }
    if (SaveState().WaveformFileName.isEmpty()) return;
    QString name = SaveState().WaveformFileName;
    // The number goes into the local copy. The stored name stays "run", so numbers do not pile up
    // in it.
    if (AutoNameMode()) name += QString::asprintf("_%.5d", ++SaveState().AutoNameCounter);
    SaveSignalToFileOfType(source, name, format);
}

bool SaveSignalToFileOfType(int source, const QString& baseName, int type)
{
    const QString file = baseName + GetWaveformFileExtension(type);
    // Type 0 is the binary form; of the two text forms, type 2 carries the values only.
    if (type == 0) return SaveWaveformBinary(source, file);
    return SaveWaveformText(source, file, type == 2);
}

bool SaveWaveformBinary(int signal, const QString& file)
{
    // Also guards the calls that write memory files, so a memory must be enabled before it is
    // saved.
    if (RefusedForMissingWaveform(signal)) return false;
    TSignalObj& s = SignalObj(signal);
    if (!WriteFileWith(file, [&](QIODevice& f) { return StoreSignalIntoBinFile(s, f); })) {
        ErrorBox(GetS(QStringLiteral("WriteFileError")) + file + QLatin1Char('"'));
        return false;
    }
    if (!file.contains(kMemoryFileMark)) Hint(s.SignalFullName() + GetS(QStringLiteral("SavedInFile")) + file);
    return true;
}

bool SaveWaveformText(int signal, const QString& file, bool valuesOnly)
{
    if (RefusedForMissingWaveform(signal)) return false;
    TSignalObj& s = SignalObj(signal);
    if (!WriteFileWith(file, [&](QIODevice& f) { return StoreSignalIntoTextFile(s, f, valuesOnly); })) {
        ErrorBox(GetS(QStringLiteral("WriteFileError")) + file + QLatin1Char('"'));
        return false;
    }
    Hint(s.SignalFullName() + GetS(QStringLiteral("SavedInFile")) + file);
    return true;
}

// Loads the current or a newly chosen file into RequestedMemory. The extension decides between the
// text and the binary loader, and those two do the showing and the error messages; here the
// setting, the stored name and the final status are kept in step.
void LoadWaveformFromDisk()
{
    if (SaveState().FileDialogOpen) return;
    const int memory = SaveState().RequestedMemory;
    if (!CheckedMemory(memory)) return;
    // Values-only files carry no scales and cannot be loaded.
    if (FileFormat() == 2) SetRadioValue("Save:Disk:FileFormat", 1);
    // Read again, because the line before may have changed the setting.
    int format = FileFormat();
    QString name = SaveState().WaveformFileName + GetWaveformFileExtension(format);
    if (SaveState().SkipLoadDialog) {
        SaveState().SkipLoadDialog = false;
        // Without a dialog there is nobody to supply a name, so an empty one ends the load
        // quietly.
        if (SaveState().WaveformFileName.isEmpty()) return;
    } else {
        SaveState().FileDialogOpen = true;
        const bool ok = ShowOpenFileDialog(GetS(QStringLiteral("LoadWaveform")), kWaveformLoadFilter, format, name,
                                           WaveformFolder());
        SaveState().FileDialogOpen = false;
        if (!ok) return;
        if (format > 1) format = 1;
        // The full name stays in name for the load below; the state receives it without the
        // extension.
        SaveState().WaveformFileName = DropFileExtension(name, GetFilterExtension(kWaveformLoadFilter, format));
        SetRadioValue("Save:Disk:FileFormat", format);
    }
    const bool ok = format == 1 ? LoadWaveformText(memory, name) : LoadWaveformBinary(memory, name, false);
    // A failed load leaves the memory without data: it is not shown as a source.
    if (ok) {
        EnableMemory(memory);
        // EnableMemory sets a status only for a memory that was empty, so a reload into a filled
        // one would keep its old status without this line.
        MainStatusTable().SetSigStatus(snM1 + memory, ssMustRepainting);
    }
    UpdateMemoryHandlers();
}

// The size is limited when the file is opened, before a byte is read: 451 header bytes and 16 for
// each of 250,000 points make 4,000,451. On failure the memory loses its earlier waveform too.
// silent is used at start-up; it suppresses the messages and leaves the Visible switch as it was.
bool LoadWaveformBinary(int memory, const QString& file, bool silent)
{
    if (!CheckedMemory(memory)) return false;
    TSignalObj& s = SignalObj(snM1 + memory);
    QFile f;
    const platform::TReadError e = platform::OpenRegularFile(file, kMaxBinaryFileBytes, f);
    bool ok = e == platform::TReadError::None;
    if (ok) ok = LoadSignalFromBinFile(s, f);
    f.close();
    if (ok) {
        if (!file.contains(kMemoryFileMark))
            Hint(SignalShortNameOfTexts(snM1 + memory) +
                 GetS(QStringLiteral("LoadFromFile")) + file);
        EnableMemory(memory);
        if (!silent) SetOnOff(MemoryPath(memory, "Visible"), true);
        // The layer may still show the waveform that was in this memory before.
        RebuildMemoryLayer(memory);
        return true;
    }
    DisableMemory(memory);
    s.EraseSignal();
    if (!silent) LoadFailed(RefusedOrDamagedText(file, e, kMaxBinaryFileBytes));
    return false;
}

bool LoadWaveformText(int memory, const QString& file)
{
    if (!CheckedMemory(memory)) return false;
    TSignalObj& s = SignalObj(snM1 + memory);
    QFile f;
    const platform::TReadError e = platform::OpenRegularFile(file, kMaxTextFileBytes, f);
    bool ok = e == platform::TReadError::None;
    if (ok) ok = LoadSignalFromTextFile(s, f);
    f.close();
    if (!ok) {
        DisableMemory(memory);
        LoadFailed(RefusedOrDamagedText(file, e, kMaxTextFileBytes));
        return false;
    }
    Hint(SignalShortNameOfTexts(snM1 + memory) + GetS(QStringLiteral("LoadFromFile")) +
         file);
    // Enabling comes first because the save of the memory file below refuses a source that is not
    // enabled.
    EnableMemory(memory);
    SetOnOff(MemoryPath(memory, "Visible"), true);
    RebuildMemoryLayer(memory);
    // The loaded waveform survives a restart through the memory file.
    SaveWaveformBinary(snM1 + memory, MemoryFileName(memory));
    // Applied directly as well, so that the hidden mark, the automatic screen format and the
    // repaint follow the new data even if the switch was already on.
    if (TAppleHandler* h = HandlerAt(MemoryPath(memory, "Visible"))) ApplyMemoryVisibility(h);
    RequestFullMeasurementHook();
    MarkAllZoomsForRepaint();
    return true;
}

// ---- database ----

void SaveDatabaseWithDialog(bool given, int source)
{
    if (SaveState().FileDialogOpen) return;
    // As with waveforms, a given source takes away a pending skip, and otherwise the disk source
    // setting is used.
    if (given) SaveState().SkipSaveDialog = false;
    else source = DiskSource();
    if (SaveState().SkipSaveDialog) {
        SaveState().SkipSaveDialog = false;
    } else {
        int index = 0;
        SaveState().FileDialogOpen = true;
        const bool ok = ShowSaveFileDialog(GetS(QStringLiteral("SaveDatabaseAs")), kDatabaseFilter, index,
                                           SaveState().DatabaseFileName, DatabaseFolder());
        SaveState().FileDialogOpen = false;
        if (!ok) return;
    }
    if (SaveState().DatabaseFileName.isEmpty()) return;
    // The file is written when the collection ends; a target that cannot take
    // it (a folder, a pipe, a read-only place, a name too long) is reported
    // now rather than after the whole collection.
    {
        const QString file = SaveState().DatabaseFileName + kDatabaseExtension;
        platform::TFileWriter probe(file);
        if (!probe.Open()) {
            ErrorBox(GetS(QStringLiteral("WriteFileError")) + file + QLatin1Char('"'));
            return;
        }
    }
    // Nothing is written yet: these steps replace the present database by a new collection. The
    // old one is closed before StartDB, and the file name is in place before the source is set.
    if (auto* h = DatabaseHandler()) h->UpdateUndo(false);
    SetOnOff(QStringLiteral("Save:Disk:DBVisible"), false);
    TDataBaseObj& db = GetDataBaseObj();
    db.DB_Close();
    db.StartDB();
    db.SetFileName(SaveState().DatabaseFileName + kDatabaseExtension);
    db.OnStartHint();
    db.SetSource(source);
}

namespace {
// The database file of the name (without its extension) in place of the one shown.
void LoadDatabaseNamed(const QString& baseName)
{
    // Switches the database off and closes it before the new one is started.
    ClearDatabase(HandlerAt(QStringLiteral("Save:Disk:DBClear")));
    TDataBaseObj& db = GetDataBaseObj();
    db.StartDB();
    db.SetFileName(baseName + kDatabaseExtension);
    db.LoadFromFile_and_DrawDB();
    // If the object is still collecting after the load, it is closed, so that no collection goes
    // on under the loaded file's name.
    if (db.Collecting()) db.DB_Close();
}
} // namespace

// Also runs without a dialog when SkipLoadDialog is set, as remote commands and
// DatabaseStateFunction do. The extension is added to the stored name for the proposal, taken off
// the chosen one, and added once more by LoadDatabaseNamed.
void LoadDatabaseWithDialog()
{
    if (SaveState().FileDialogOpen) return;
    QString name = SaveState().DatabaseFileName + kDatabaseExtension;
    if (SaveState().SkipLoadDialog) {
        SaveState().SkipLoadDialog = false;
        if (SaveState().DatabaseFileName.isEmpty()) return;
    } else {
        int index = 0;
        SaveState().FileDialogOpen = true;
        const bool ok =
            ShowOpenFileDialog(GetS(QStringLiteral("LoadDatabase")), kDatabaseFilter, index, name, DatabaseFolder());
        SaveState().FileDialogOpen = false;
        if (!ok) return;
        SaveState().DatabaseFileName = DropFileExtension(name, kDatabaseExtension);
    }
    LoadDatabaseNamed(SaveState().DatabaseFileName);
}

void LoadDatabaseFromDisk() { LoadDatabaseWithDialog(); }

// Hides the database before closing it. A null handler is allowed and counts as a change made by a
// setup.
void ClearDatabase(TAppleHandler* h)
{
    SetOnOff(QStringLiteral("Save:Disk:DBVisible"), false);
    if (auto* state = DatabaseHandler()) {
        // False only for a press on the control outside a setup load; a remote command, a null
        // handler or a running setup load gives true.
        const bool setupCause =
            !h || h->GetWhoChangedVariableWithoutAssert() != wcvFromSwitcherA || SetupFileLoading();
        state->UpdateUndo(setupCause);
    }
    GetDataBaseObj().DB_Close();
}

void ApplyDatabaseVisibility(TAppleHandler*)
{
    InvalidateDataBase();
    const bool on = OnOff(QStringLiteral("Save:Disk:DBVisible"));
    // Showing the database again unhides its source; hiding it was one-way.
    SignalSources().SetHidden(snDB, !on);
    TDataBaseObj& db = GetDataBaseObj();
    // Drawn only when the switch is on, a database is open and its source counts as visible;
    // switching on without an open database draws nothing.
    if (on && db.DB_Open() && SignalSources().SignalVisible(snDB)) db.DrawDataBase();
    if (!on) DestroySignalLayerHook(snDB);
}

// Stores and restores the database as one text. Reading puts the file name of the open database,
// or kNoDatabase, into s. Writing takes the same text back: the mark clears the database, an empty
// text changes nothing, and a name such as "D:/db/a.wdb" is loaded.
void DatabaseStateFunction(QString& s, bool UndoSetup, bool WriteMode)
{
    TDataBaseObj& db = GetDataBaseObj();
    if (!WriteMode) {
        s = db.DB_Open() ? db.FileName() : kNoDatabase;
        return;
    }
    if (auto* h = DatabaseHandler()) h->UpdateUndo(UndoSetup);
    const QString value = s.trimmed();
    if (value == kNoDatabase) {
        // The test for an open dialog in the next branch also protects SkipLoadDialog:
        // LoadDatabaseWithDialog would return before clearing it, and a later load would miss its
        // dialog.
        ClearDatabase(nullptr);
    } else if (!value.isEmpty() && !SaveState().FileDialogOpen) {
        // The state names the database shown: it becomes the database name,
        // loaded again without a dialog, and the name the next database save
        // proposes.
        SaveState().DatabaseFileName = DropFileExtension(value, kDatabaseExtension);
        SaveState().SkipLoadDialog = true;
        LoadDatabaseWithDialog();
    }
}

// ---- window position ----

QString WindowPositionFileName() { return GetDataFolder(TDataFolder::Others) + QStringLiteral("DRVL_1k-2k_SW.ini"); }

void SaveMainWindowPosition(int Top, int Left, int Width, int Height, int State)
{
    try {
        // All five keys reach the file in one rename: a position is never
        // half old and half new.
        TMemIniFile_Dot ini(WindowPositionFileName());
        const QString section = QStringLiteral("Window");
        ini.WriteInteger(section, QStringLiteral("Top"), Top);
        ini.WriteInteger(section, QStringLiteral("Left"), Left);
        ini.WriteInteger(section, QStringLiteral("Width"), Width);
        ini.WriteInteger(section, QStringLiteral("Height"), Height);
        ini.WriteInteger(section, QStringLiteral("State"), State);
        ini.UpdateFile();
    } catch (const EKestraError&) {
        // The position is a convenience: a failure to keep it is not reported.
    }
}

// True means that the five values may be used. They are reset first, so a missing file leaves
// -5555, -5555, 0, 0 and 0. After false they can also hold values read from the file, so the
// caller has to go by the result.
bool LoadMainWindowPosition(int& Top, int& Left, int& Width, int& Height, int& State, int currentState)
{
    Top = -5555;
    Left = -5555;
    Width = 0;
    Height = 0;
    State = 0;
    try {
        if (!QFile::exists(WindowPositionFileName())) return false;
        TIniFile_Dot ini(WindowPositionFileName());
        const QString section = QStringLiteral("Window");
        Top = ini.ReadInteger(section, QStringLiteral("Top"), -5555);
        Left = ini.ReadInteger(section, QStringLiteral("Left"), -5555);
        Width = ini.ReadInteger(section, QStringLiteral("Width"), 0);
        Height = ini.ReadInteger(section, QStringLiteral("Height"), 0);
        // A file without this key takes over the state the caller passed in, not 0.
        State = ini.ReadInteger(section, QStringLiteral("State"), currentState);
    } catch (const EKestraError&) {
        return false;
    }
    // -5555 stands for a missing coordinate, so a file that has Top but not Left is refused as a
    // whole. A width or height of 0 and a stored State of 1 are refused too.
    if (Top == -5555 || Left == -5555 || Width == 0 || Height == 0 || State == 1) return false;
    return !ShiftAtStart();
}

// ---- save page settings ----

void ApplyDiskFileType(TAppleHandler*)
{
    // Shows the controls that fit the file type: the run length and the database load for Db, the
    // name mode and the memories' load buttons for Wfm.
    const bool db = FileTypeIsDb();
    if (TAppleHandler* h = FindHandlerAt(QStringLiteral("Save:Disk:RunUntil"))) h->SetInvisible(!db);
    if (TAppleHandler* h = FindHandlerAt(QStringLiteral("Save:Disk:LoadDataBase"))) h->SetInvisible(!db);
    if (TAppleHandler* h = FindHandlerAt(QStringLiteral("Save:Disk:NameMode"))) {
        h->SetInvisible(db);
        h->SetDisabled(db);
    }
    for (int m = 0; m < kMemories; ++m)
        if (TAppleHandler* h = FindHandlerAt(MemoryPath(m, "LoadFromDsk"))) h->SetInvisible(db);
    if (auto* src = FindHandlerAt<TSourceApplHandler>(QStringLiteral("Save:Disk:Source"))) {
        // The mask is exchanged together with the type: Db leaves Ch1 to F4 open, Wfm adds M1 to
        // M4.
        src->SetIndividualDisableBtns(db ? kSourcesAfterF4 : kSourcesAfterM4);
        // A memory chosen while the type was Wfm is no longer allowed for Db, so the choice falls
        // back to Ch1.
        if (db && src->GetValueForProgram() > snF4) src->ChangeValueFromProgram(Ch1);
    }
}

// Applies the effects of the present settings again without changing them. The null handlers are
// allowed here because those two functions do not look at their argument.
void RefreshSavePageHandlers()
{
    ApplyDiskFileType(nullptr);
    for (int m = 0; m < kMemories; ++m)
        if (TAppleHandler* h = FindHandlerAt(MemoryPath(m, "Visible"))) ApplyMemoryVisibility(h);
    ApplyDatabaseVisibility(nullptr);
}

// Builds the command tree of the save page, or does nothing without a root. The names in lists and
// radio switches are stored as ordinals, so their order is part of the interface: the masks, the
// file extensions and the comparisons with snF4 and snM4 depend on it.
void RegisterSaveCommands()
{
    TRootTreeSpider* root = RootTreeSpider;
    if (!root) return;
    const QString sources =
        QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\"");
    // Button n selects bit 7 + n, so Memo1 is bit 8, the place of M1 in the source list.
    for (int n = 1; n <= kMemories; ++n)
        root->AddSourceButtonCommand(n == 2, QStringLiteral("SHADOW:Select:Memo%1").arg(n),
                                     (uint64_t(1) << (7 + n)) | (uint64_t(1) << 63));
    for (int m = 0; m < kMemories; ++m) {
        root->AddOnOffCommand(false, MemoryPath(m, "Visible"), &ApplyMemoryVisibility);
        root->AddSideMenuCommand(MemoryPath(m, "Save"), &MemorySaveCommand);
        root->AddSideMenuCommand(MemoryPath(m, "LoadFromDsk"), &MemoryLoadCommand);
    }
    root->AddSideMenuCommand(QStringLiteral("SHADOW:VisibleAll"), &VisibleAllCommand);
    root->AddSourceListBoxHandler(0, QStringLiteral("Save:Memo:Source"), sources, &GetSourceItemsDelimitedStrings,
                                  &GetTextAndBgColorOfSignals, nullptr, kSourcesAfterM4);
    root->AddGpibStringHandler(QStringLiteral("Save:Disk:FileName"), &DiskFileNameFunction);
    root->AddSourceListBoxHandler(0, QStringLiteral("Save:Disk:Source"), sources, &GetSourceItemsDelimitedStrings,
                                  &GetTextAndBgColorOfSignals, nullptr, kSourcesAfterM4);
    root->AddRadioSwCommand(0, QStringLiteral("Save:Disk:FileType"), QStringLiteral("Wfm,Db"), &ApplyDiskFileType);
    root->AddRadioSwCommand(0, QStringLiteral("Save:Disk:NameMode"), QStringLiteral("Manual,Auto"));
    root->AddRadioSwCommand(1, QStringLiteral("Save:Disk:FileFormat"), QStringLiteral("Binary,Verbose,YOnly"));
    root->AddSideMenuCommand(QStringLiteral("Save:Disk:ExecSave"), &ExecSaveCommand);
    // From 0, which RunUntilText shows as the stop button, up to 10,000,000 waveforms.
    root->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Save:Disk:RunUntil"), .Initial = 0,
                                                  .MegaMicro = ammMega, .Digits = 12, .Min = 0, .Mid = 1000,
                                                  .Max = 10000000, .CoarseMode = tasmAccurasy, .CoarseStep = 0.1,
                                                  .FineMode = tasmValueAbs, .FineStep = 1, .ToText = &RunUntilText});
    root->AddSideMenuCommand(QStringLiteral("Save:Disk:LoadDataBase"), &LoadDatabaseCommand);
    // This switch and the clear button below start disabled.
    root->AddOnOffCommand(false, QStringLiteral("Save:Disk:DBVisible"), &ApplyDatabaseVisibility)->SetDisabled(true);
    root->AddSideMenuCommand(QStringLiteral("Save:Disk:DBClear"), &ClearDatabase)->SetDisabled(true);
    RegisterSetupCommands();
    root->AddComplexObjectHandler(QStringLiteral("NOGPIB:DataBase"), &DatabaseStateFunction);
}
