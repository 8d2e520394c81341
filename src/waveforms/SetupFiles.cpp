#include "waveforms/SetupFiles.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <QFileInfo>

#include "common/IniFileDot.h"
#include "waveforms/AcquisitionState.h"
#include "common/NumericHelpers.h"
#include "framework/AutomationObject.h"
#include "framework/CommandTree.h"
#include "framework/Hooks.h"
#include "framework/Interpreter.h"
#include "framework/UndoBuffer.h"
#include "waveforms/InstrumentHooks.h"
#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "platform/Services.h"
#include "framework/DataFolders.h"
#include "framework/FileRefusal.h"
#include "framework/LanguageStrings.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformSave.h"

namespace {

struct TSetupState {
    QStringList Factory;
    QString FileName;
    QString Folder;
    bool Loading = false;
    TSetupRecallHooks Hooks;
    // The setups whose replay is under way, outermost first: a line of a
    // replay may recall another setup, but never one of these again.
    QStringList Replaying;
};

TSetupState& SetupState()
{
    static TSetupState s;
    return s;
}

// The recall's steps of other features, in the list of slots for the start-up check.
KESTRA_SLOT_VIEW(gBeforeRecallView, "SetupRecall.BeforeRecall", SetupState().Hooks.BeforeRecall);
KESTRA_SLOT_VIEW(gResetGeneratorsView, "SetupRecall.ResetGeneratorsOrCalibrWhen",
                 SetupState().Hooks.ResetGeneratorsOrCalibrWhen);

const QString kSetupExtension = QStringLiteral(".set");
const QString kSetupFilter = QStringLiteral("Setup File (*.set)|*.set");

QString WithTrailingSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// Message of a table entry with the values in place of its "%s", in order.
QString FileMessage(const char* key, const QString& file, const QString& more = QString())
{
    return FillPercentS(GetS(QString::fromLatin1(key)), {file, more});
}

// A user at the window reads it in a box; a remote client that asked for
// the file gets it as its command's error.
void ShowFileError(const QString& text) { ReportFileFailure(text); }

// The factory setup among the replayed setups; no file name can equal it.
const QString kFactoryReplay = QStringLiteral("\n(factory)");

// One setup in replay: marks the load and the setup for as long as it runs.
// A nested replay (a line that recalls another setup) keeps the outer mark.
class TLoadingScope {
public:
    explicit TLoadingScope(const QString& setup) : FWasLoading(SetupState().Loading)
    {
        SetupState().Loading = true;
        SetupState().Replaying.append(setup);
    }
    ~TLoadingScope()
    {
        SetupState().Replaying.removeLast();
        SetupState().Loading = FWasLoading;
    }
    TLoadingScope(const TLoadingScope&) = delete;
    TLoadingScope& operator=(const TLoadingScope&) = delete;

private:
    bool FWasLoading;
};

// What identifies a setup file among those in replay: the same file reached
// by another spelling of its path is the same setup.
QString SetupIdentity(const QString& name)
{
    const QFileInfo info(name);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool BeingReplayed(const QString& identity) { return SetupState().Replaying.contains(identity); }

// The whole load (and the mask state it replaces) becomes one undo step.
void StartSetupUndoFrame()
{
    UndoStartPutting();
    if (auto* mask = FindHandlerAt<TApplComplexObjHandler>(QStringLiteral("NOGPIB:Mask:CurrentMask")))
        mask->UpdateUndo(true);
}

// The undo ring as it was before a recall. A recall that failed and set the
// settings of before again changed nothing, and so leaves no undo step; one
// whose settings of before did not all take keeps its step, which gives back
// what it recorded.
class TRecallUndoStep {
public:
    TRecallUndoStep()
    {
        if (UndoBuffer) FRing = std::make_unique<TUndoBuffer::TRing>(UndoBuffer->Ring());
    }
    void Failed(const ESetupLineFailed& e)
    {
        if (e.Restored() && FRing && UndoBuffer) UndoBuffer->PutBackRing(*FRing);
    }

private:
    std::unique_ptr<TUndoBuffer::TRing> FRing;
};

// After a replay the timebase keeps the loaded record length, rate and scale,
// and the bit delay shows the value the replay left.
void FinishReplay()
{
    FixAllTBParametersHook();
    if (TAppleHandler* h = FindHandlerAt(QStringLiteral("TB:BitDelay"))) h->UpdateAllSwitchers();
}

// The writer's own lines around the settings: the second line of a file
// says that it comes from this writer, and such a file ends with the end
// line. Both are "SHADOW:" paths, which every reader refuses to run, from a
// setup as from a remote client, before it looks for them in the tree: an
// older reader replays them as the unknown line they are and goes on.
const QString kSetupWriterLine = QStringLiteral("SHADOW:Setup:Writer");
const QString kSetupEndLine = QStringLiteral("SHADOW:Setup:End");

// Reads a file as UTF-8 lines (a byte-order mark is skipped); what kept it
// from being read otherwise. Whole is false when the file was cut short (a
// save or a copy that did not finish) and holds only part of its setup: it
// stops inside a line (every writer ends every line, the last one too, with
// CR LF), it says it comes from this writer and has no end line (cut at a
// line end), or nothing but blank lines follows its first line (cut right
// after the signature: every writer writes settings after it).
platform::TReadError ReadSetupLines(const QString& name, QStringList& lines, bool& whole)
{
    QByteArray bytes;
    const platform::TReadError e = platform::ReadRegularFile(name, kMaxSetupFileBytes, bytes);
    if (e != platform::TReadError::None) return e;
    whole = bytes.endsWith('\n');
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    // The last line end leaves one empty entry behind.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // The writer writes its end line last: a file of its that holds it was
    // written whole. Lines after it (a user's, appended by hand) run as any
    // other line.
    if (lines.size() >= 2 && lines[1] == kSetupWriterLine && !lines.contains(kSetupEndLine)) whole = false;
    if (std::all_of(lines.cbegin() + std::min<qsizetype>(1, lines.size()), lines.cend(),
                    [](const QString& l) { return l.trimmed().isEmpty(); }))
        whole = false;
    return platform::TReadError::None;
}

// A file may come from anyone: its lines set settings and nothing else.
// After a replay that failed, the settings of before were set again: the
// timebase and the bit delay follow them as they follow a setup.
void ReplayFileLines(const QString& identity, const QStringList& lines)
{
    TLoadingScope loading(identity);
    try {
        RootTreeSpider->ExecuteSetupsStringList(lines, true);
    } catch (const ESetupLineFailed&) {
        FinishReplay();
        throw;
    }
    FinishReplay();
}

// The default and power-off setups live in the user's setup folder, whatever
// folder the setup dialogs or "Save:Setup:FileName" chose last.
QString DefaultSetupPath() { return UserSetupFolder() + GetDefaultSetupFileName(); }
QString PowerOffSetupPath() { return UserSetupFolder() + GetPowerOffSetupFileName(); }

// A setup save that did not happen: why, as the file system said it, or the
// message of a setup refused before anything was written.
struct TSetupNotSaved {
    QString Error;
    QString Refusal;
};

// Writes the setup of the whole tree to name; false, with the reason, when
// the file was not written.
bool WriteSetupFile(const QString& name, TSetupNotSaved& why)
{
    QStringList lines;
    lines.append(GetSetupSignature());
    lines.append(kSetupWriterLine);
    if (RootTreeSpider) RootTreeSpider->FillSetupStringList(lines, 0);
    lines.append(kSetupEndLine);
    QByteArray bytes;
    for (const QString& l : lines) {
        bytes += l.toUtf8();
        bytes += "\r\n";
    }
    // A file the reader refuses would stand in for a good setup that can no
    // longer come back (long label texts can make one): the save fails
    // before anything is written, and the old file stays.
    if (bytes.size() > kMaxSetupFileBytes) {
        why.Refusal = FileMessage("SetupTooLarge_s", platform::ByteSizeText(kMaxSetupFileBytes));
        return false;
    }
    // Written beside the old file and renamed over it, so that a failed write
    // never leaves a truncated setup in place of a good one.
    return platform::WriteWholeFile(name, bytes, &why.Error);
}

// The message of a save that failed, as a box or a remote client shows it.
void ReportNotSaved(const QString& name, const TSetupNotSaved& why)
{
    QString text = FileMessage("File___NotSaved", name);
    if (!why.Refusal.isEmpty()) text += QLatin1Char('\n') + why.Refusal;
    ShowFileError(text);
}

// The power-off setup is written at the close, which nothing may hold up,
// and often with no one to read a box (the end of the desktop session, a
// headless run): a failure is also said on the error stream, with the file
// and the reason.
void SavePowerOffSetup(bool report)
{
    const QString name = PowerOffSetupPath();
    TSetupNotSaved why;
    if (WriteSetupFile(name, why)) return;
    const QString reason = why.Refusal.isEmpty() ? why.Error : why.Refusal;
    std::fprintf(stderr, "%s\n", FileMessage("PowerOffSetupNotSaved_s_s", name, reason).toLocal8Bit().constData());
    std::fflush(stderr);
    if (!report) return;
    TFileFailuresToCaller atTheWindow(false);
    ReportNotSaved(name, why);
}

// ---- commands ----

// A setup saved or recalled from the window holds, or lands on, the state
// between two calls of a remote client, never the middle of one.
void RecallSetupCommand(TAppleHandler* h)
{
    FinishRemoteCallUnderWay();
    if (IsRemoteCommand(h)) {
        // A load that fails fails the command, with the text a user would read.
        TFileFailuresToCaller toCaller(true);
        if (!SetupState().FileName.isEmpty()) LoadSetupFile(SetupState().FileName, true);
        return;
    }
    int filterIndex = 0;
    QString name = SetupState().FileName;
    QString folder = SetupFolder();
    if (!ShowOpenFileDialog(GetS(QStringLiteral("RecallSetup")), kSetupFilter, filterIndex, name, folder)) return;
    SetSetupFolder(folder);
    if (!name.endsWith(kSetupExtension, Qt::CaseInsensitive)) return;
    SetupState().FileName = name;
    LoadSetupFile(name, true);
}

void SaveSetupCommand(TAppleHandler* h)
{
    FinishRemoteCallUnderWay();
    if (IsRemoteCommand(h)) {
        TFileFailuresToCaller toCaller(true);
        if (!SetupState().FileName.isEmpty()) SaveSetupFile(SetupState().FileName, true);
        return;
    }
    int filterIndex = 0;
    QString name = SetupState().FileName;
    QString folder = SetupFolder();
    if (!ShowSaveFileDialog(GetS(QStringLiteral("SaveSetupAs")), kSetupFilter, filterIndex, name, folder)) return;
    SetSetupFolder(folder);
    name += kSetupExtension;
    SetupState().FileName = name;
    SaveSetupFile(name, true);
}

void RecallKindCommand(int kind)
{
    FinishRemoteCallUnderWay();
    RecallSetupOfKind(kind);
}
void RecallFactoryCommand(TAppleHandler*) { RecallKindCommand(skFactory); }
void RecallDefaultCommand(TAppleHandler*) { RecallKindCommand(skDefault); }
void RecallPowerOffCommand(TAppleHandler*) { RecallKindCommand(skPowerOff); }
void SaveAsDefaultCommand(TAppleHandler* h)
{
    FinishRemoteCallUnderWay();
    TFileFailuresToCaller toCaller(IsRemoteCommand(h));
    SaveSetupOfKind(skDefault, true);
}

QString SetupFileNameFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    if (!Querry) {
        QString arg = ins.trimmed();
        const int slash = std::max(arg.lastIndexOf(QLatin1Char('/')), arg.lastIndexOf(QLatin1Char('\\')));
        QString folder;
        if (slash >= 0) {
            folder = arg.left(slash + 1);
            arg = arg.mid(slash + 1);
            SetSetupFolder(folder);
        }
        if (arg.endsWith(kSetupExtension, Qt::CaseInsensitive)) arg.chop(kSetupExtension.size());
        SetupState().FileName = SetupFolder() + arg + kSetupExtension;
        return QString();
    }
    if (SetupState().FileName.isEmpty()) SetupState().FileName = SetupFolder() + QStringLiteral("Noname") + kSetupExtension;
    return QLatin1Char(' ') + SetupState().FileName;
}

} // namespace

QString GetSetupSignature() { return QStringLiteral("Signature = 2.2.5"); }

QString SetupFolder()
{
    if (SetupState().Folder.isEmpty()) SetupState().Folder = WithTrailingSeparator(GetDataFolder(TDataFolder::SetupFiles));
    return SetupState().Folder;
}

void SetSetupFolder(const QString& folder) { SetupState().Folder = WithTrailingSeparator(folder); }

QString UserSetupFolder() { return WithTrailingSeparator(GetDataFolder(TDataFolder::SetupFiles)); }

QString GetDefaultSetupFileName()
{
    return QStringLiteral("~SetpDefaultFor") + RemoveBlanks(GetInstrumentWithModelNameHook()) + kSetupExtension;
}

QString GetPowerOffSetupFileName()
{
    return QStringLiteral("~SetpPwrOffFor") + RemoveBlanks(GetInstrumentWithModelNameHook()) + kSetupExtension;
}

QStringList& FactorySetupList() { return SetupState().Factory; }
QString SetupFileName() { return SetupState().FileName; }
void SetSetupFileName(const QString& name) { SetupState().FileName = name; }
bool SetupFileLoading() { return SetupState().Loading; }
TSetupRecallHooks& SetupRecallHooks() { return SetupState().Hooks; }

void InitSetupFiles()
{
    const TSetupRecallHooks hooks = SetupState().Hooks;
    SetupState() = TSetupState();
    SetupState().Hooks = hooks;
}

void FinalizeSetupFiles()
{
    SetupState().Factory.clear();
    SetupState().FileName.clear();
    SetupState().Folder.clear();
    SetupState().Loading = false;
    SetupState().Replaying.clear();
}

bool SaveSetupFile(const QString& name, bool report)
{
    TSetupNotSaved why;
    const bool ok = WriteSetupFile(name, why);
    if (!ok && report) ReportNotSaved(name, why);
    return ok;
}

bool LoadSetupFile(const QString& name, bool report)
{
    QStringList lines;
    bool whole = false;
    if (const platform::TReadError e = ReadSetupLines(name, lines, whole); e != platform::TReadError::None) {
        if (report) {
            QString text = FileMessage("File___NotFound", name);
            if (ReadRefused(e)) text += QLatin1Char('\n') + ReadRefusalText(e, kMaxSetupFileBytes);
            ShowFileError(text);
        }
        return false;
    }
    // An unsigned file is no setup, and a file cut short is part of one:
    // refused whole before anything changes, and said so where a load was
    // asked for (the default and power-off recalls fall back silently).
    if (lines.isEmpty() || lines.first() != GetSetupSignature() || !whole) {
        if (report) ShowFileError(FileMessage("FileSDamaged", name));
        return false;
    }
    if (!RootTreeSpider) return false;
    // A setup that recalls itself, directly or through others, would replay
    // without end: the recall inside the replay is skipped.
    const QString identity = SetupIdentity(name);
    if (BeingReplayed(identity)) return false;
    TRecallUndoStep undo;
    StartSetupUndoFrame();
    bool failed = false;
    QString failure;
    try {
        // Files a setting of the replay reads report their own failures at
        // the window, as they would at any other time.
        TFileFailuresToCaller atTheWindow(false);
        // The signature line is an unknown path: it only answers "ERROR".
        ReplayFileLines(identity, lines);
    } catch (const ESetupLineFailed& e) {
        failed = true;
        failure = e.Message();
        undo.Failed(e);
    } catch (const EKestraError& e) {
        failed = true;
        failure = e.Message();
    }
    if (!failed) return true;
    // A line the interpreter refused ends the load, and the settings of
    // before are in force again; the caller learns that the load failed and
    // on which line. A malformed line (an empty command between ';') is
    // reported by the interpreter as an assertion: in a file it is the
    // file's damage, and a damaged default setup falls back to the factory
    // one like any other.
    if (report) ShowFileError(FileMessage("File___NotFound", name) + QLatin1Char('\n') + failure);
    return false;
}

void SaveSetupOfKind(int kind, bool report)
{
    switch (kind) {
    case skDefault: SaveSetupFile(DefaultSetupPath(), report); break;
    case skFactory:
        // A snapshot: taking it again replaces the earlier one.
        SetupState().Factory.clear();
        if (RootTreeSpider) RootTreeSpider->FillSetupStringList(SetupState().Factory, 0);
        break;
    case skPowerOff: SavePowerOffSetup(report); break;
    default: break;
    }
}

void ReplayFactorySetup()
{
    if (!RootTreeSpider || BeingReplayed(kFactoryReplay)) return;
    TRecallUndoStep undo;
    StartSetupUndoFrame();
    try {
        const QStringList lines = SetupState().Factory;  // a replay never edits the list it runs
        TLoadingScope loading(kFactoryReplay);
        RootTreeSpider->ExecuteSetupsStringList(lines);
    } catch (const ESetupLineFailed& e) {
        undo.Failed(e);
        throw;
    }
    FixAllTBParametersHook();
    if (SetupState().Hooks.ResetGeneratorsOrCalibrWhen) SetupState().Hooks.ResetGeneratorsOrCalibrWhen();
    if (TAppleHandler* h = FindHandlerAt(QStringLiteral("TB:BitDelay"))) h->UpdateAllSwitchers();
}

void RecallSetupOfKind(int kind)
{
    // Recalled from a line of its own replay (or of one it started): the
    // setup is already being restored, and the recall is skipped whole.
    switch (kind) {
    case skDefault:
        if (BeingReplayed(SetupIdentity(DefaultSetupPath()))) return;
        break;
    case skFactory:
        if (BeingReplayed(kFactoryReplay)) return;
        break;
    case skPowerOff:
        if (BeingReplayed(SetupIdentity(PowerOffSetupPath()))) return;
        break;
    default: break;
    }
    if (SetupState().Hooks.BeforeRecall) SetupState().Hooks.BeforeRecall();
    bool ok = true;
    switch (kind) {
    case skDefault:
        ok = LoadSetupFile(DefaultSetupPath(), false);
        if (SetupState().Hooks.ResetGeneratorsOrCalibrWhen) SetupState().Hooks.ResetGeneratorsOrCalibrWhen();
        break;
    case skFactory: ReplayFactorySetup(); break;
    case skPowerOff: ok = LoadSetupFile(PowerOffSetupPath(), false); break;
    default: break;
    }
    if (!ok) ReplayFactorySetup();
    SignalSources().UpdateEnablitiOfSourcesHandlers_Set_TB_Smart();
}

void RegisterSetupCommands()
{
    TRootTreeSpider* root = RootTreeSpider;
    if (!root) return;
    root->AddSideMenuCommand(QStringLiteral("Save:Setup:Recall"), &RecallSetupCommand);
    root->AddSideMenuCommand(QStringLiteral("Save:Setup:RecFact"), &RecallFactoryCommand);
    root->AddSideMenuCommand(QStringLiteral("Save:Setup:RecDefault"), &RecallDefaultCommand);
    root->AddSideMenuCommand(QStringLiteral("Save:Setup:RecLast"), &RecallPowerOffCommand);
    root->AddSideMenuCommand(QStringLiteral("Save:Setup:SvAsDefault"), &SaveAsDefaultCommand);
    root->AddGpibStringHandler(QStringLiteral("Save:Setup:FileName"), &SetupFileNameFunction)->SetUndoDisabled(true);
    root->AddSideMenuCommand(QStringLiteral("Save:Setup:Save"), &SaveSetupCommand);
}
