// The command-string interpreter and the setup lines, on the nodes of the
// command tree.
#include "framework/Interpreter.h"

#include "common/IniFileDot.h"
#include "framework/CommandTree.h"
#include "framework/LanguageStrings.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <utility>

namespace {

inline char16_t UpperAsciiChar(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// Whether s contains the upper-case ASCII word w, comparing letters a..z without case.
bool ContainsUpper(QStringView s, const char* w)
{
    const qsizetype wl = qsizetype(std::char_traits<char>::length(w));
    for (qsizetype i = 0; i + wl <= s.size(); ++i) {
        qsizetype k = 0;
        while (k < wl && UpperAsciiChar(s[i + k].unicode()) == char16_t(w[k])) ++k;
        if (k == wl) return true;
    }
    return false;
}

const QString kError = QStringLiteral("ERROR");

// The reserved families: "SHADOW:" never answers a command string, "NOGPIB:"
// only setups and undo. Decided on the registered path a word resolved to, as
// well as on the typed word: a longer typed token ("NOGPIBX", "SHADOW" and a
// tab) finds the registered one it begins with.
bool ReservedPath(QStringView path, bool UndoSetup)
{
    return ContainsUpper(path, "SHADOW:") || (!UndoSetup && ContainsUpper(path, "NOGPIB:"));
}

// The word of the command at pos as RunNext reads it: after blanks and
// colons, up to a blank, a '?' or the end of the command.
qsizetype CommandWordStart(const QString& text, qsizetype pos)
{
    while (pos < text.size() && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char(':'))) ++pos;
    return pos;
}

// Where the word that starts at pos ends; it asks a query when a '?' ends it.
qsizetype CommandWordEnd(const QString& text, qsizetype pos)
{
    const qsizetype n = text.size();
    while (pos < n && text[pos] != QLatin1Char(';') && text[pos] != QLatin1Char(' ') && text[pos] != QLatin1Char('?'))
        ++pos;
    return pos;
}

bool QueryAt(const QString& text, qsizetype pos)
{
    const qsizetype end = CommandWordEnd(text, CommandWordStart(text, pos));
    return end < text.size() && text[end] == QLatin1Char('?');
}

// Set while lines of a setup file are replayed: only settings run.
bool gSettingsOnly = false;

} // namespace

bool IsSetupSetting(const TAppleHandler* Handler)
{
    if (!Handler || Handler->UndoDisabled() || Handler->ServiceOnly()) return false;
    // Data commands and actions hold no setting; asking an action would run it.
    if (dynamic_cast<const TApplStringHandler*>(Handler) || dynamic_cast<const TMainCommandAppleHandler*>(Handler) ||
        dynamic_cast<const TSideCommandAppleHandler*>(Handler) || dynamic_cast<const TGridCommandsHandler*>(Handler))
        return false;
    const QString& path = Handler->Command();
    return !path.contains(QLatin1String("Print:")) && !path.contains(QLatin1String("OEConv:Dest"));
}

TCommandStringRun::TCommandStringRun(TTreeSpider& Start, const QString& ComStr, bool UndoSetup)
    : FText(ComStr), FUndoSetup(UndoSetup), FStart(&Start), FCur(&Start)
{
    // An empty string runs nothing and answers nothing.
    if (FText.isEmpty()) FPos = 1;
}

void TCommandStringRun::RunNext()
{
    if (AtEnd()) return;
    const qsizetype n = FText.size();
    CurrentSpider = FCur;
    enum { sBefore, sWord, sAfter, sArg } st = sBefore;
    qsizetype wordStart = 0, wordEnd = 0, argStart = -1;
    bool query = false;
    const QStringView all(FText);
    for (qsizetype i = FPos; i <= n; ++i) {
        const QChar c = i == n ? QLatin1Char(';') : FText[i];
        if (c == QLatin1Char(';')) {
            FPos = i + 1;
            if (st == sBefore) KASSERT_FAIL(QStringLiteral("ERROR!  Mnemonics is Absent"));
            if (st == sWord) wordEnd = i;
            QString arg;
            if (st == sArg) {
                qsizetype e = i;
                while (e > argStart && FText[e - 1] == QLatin1Char(' ')) --e;
                arg = FText.mid(argStart, e - argStart);
            }
            TTreeSpider* leaf = nullptr;
            CurrentSpider = FCur;
            const QString answer =
                FCur->ExecuteCommandIn(all.mid(wordStart, wordEnd - wordStart), arg, query, FUndoSetup, 0, leaf);
            ++FDone;
            FResult += answer;
            if (leaf) FCur = leaf;
            CurrentSpider = FCur;
            // A refused setting answers too: its "ERROR" is kept apart from
            // the next answer as a query's is, or ":Bad;:Acq:Mode?" would
            // read "ERRORSAMPLE".
            if ((query || answer == QLatin1String("ERROR")) && i + 1 < n) {
                FResult += QLatin1Char(';');
                if (IsHeaderWanted(false)) FResult += QLatin1String("\r\n");
            }
            return;
        }
        switch (st) {
        case sBefore:
            if (c == QLatin1Char(' ')) break;
            if (c == QLatin1Char(':')) {
                FCur = FStart;
                CurrentSpider = FStart;
                break;
            }
            wordStart = i;
            st = sWord;
            break;
        case sWord:
            if (c == QLatin1Char('?')) {
                wordEnd = i;
                query = true;
                st = sAfter;
            } else if (c == QLatin1Char(' ')) {
                wordEnd = i;
                st = sAfter;
            }
            break;
        case sAfter:
            if (c == QLatin1Char(' ')) break;
            argStart = i;
            st = sArg;
            break;
        case sArg: break;
        }
    }
}

bool TCommandStringRun::NextIsQuery() const { return QueryAt(FText, FPos); }

QString TCommandStringRun::TakeAnswer()
{
    if (AtEnd()) {
        qsizetype e = FResult.size();
        while (e > 0) {
            const QChar c = FResult[e - 1];
            if (c != QLatin1Char(';') && c != QLatin1Char('\r') && c != QLatin1Char('\n')) break;
            --e;
        }
        FResult.truncate(e);
    }
    return std::exchange(FResult, QString());
}

QString TTreeSpider::ExecuteStringOfCommands(const QString& ComStr, bool UndoSetup)
{
    TCommandStringRun run(*this, ComStr, UndoSetup);
    while (!run.AtEnd()) run.RunNext();
    return run.TakeAnswer();
}

QString TTreeSpider::ExecuteCommand(const QString& Command, const QString& Arguments, bool Querry, bool UndoSetup,
                                    int startPos)
{
    TTreeSpider* leaf = nullptr;
    return ExecuteCommandIn(Command, Arguments, Querry, UndoSetup, startPos, leaf);
}

QString TTreeSpider::ExecuteCommandIn(QStringView Command, const QString& Arguments, bool Querry, bool UndoSetup,
                                      int startPos, TTreeSpider*& LeafNode)
{
    if (startPos == 0 && ReservedPath(Command, UndoSetup)) return kError;
    if (startPos > Command.size()) return kError;
    // The token that starts here.
    const bool star = startPos == 0 && !Command.isEmpty() && Command[0] == QLatin1Char('*');
    qsizetype end;
    QStringView tok;
    if (star) {
        end = 0;
        tok = Command.mid(0, 1);
    } else {
        end = Command.indexOf(QLatin1Char(':'), startPos);
        if (end < 0) end = Command.size();
        tok = Command.mid(startPos, end - startPos);
    }
    const int idx = FindToken(tok);
    if (idx < 0) return kError;
    const TMnemonicItem* e = Item(idx);
    if (star || end < Command.size()) {
        if (e->FHandler) {
            // The rest of the word after a leaf is the front of its argument
            // (Acq:Action:Beep ON is Acq:Action with "Beep ON").
            const QString rest = Command.mid(end + 1).toString();
            QString args = Arguments.isEmpty() ? rest : rest + QLatin1Char(' ') + Arguments;
            // A check group asked about one of its items (Acq:Action:Beep?)
            // answers that item; read as an item list, the question would
            // make that item the whole group.
            if (Querry && Arguments.isEmpty() && !rest.isEmpty() && !rest.contains(QLatin1Char(',')) &&
                dynamic_cast<const TCheckSwApplHandler*>(e->FHandler.get()))
                args += QLatin1Char(' ');
            return ExecuteLeaf(idx, args, Querry, UndoSetup, LeafNode);
        }
        if (e->FChild)
            return e->FChild->ExecuteCommandIn(Command, Arguments, Querry, UndoSetup, int(end) + 1, LeafNode);
        return kError;
    }
    if (e->FHandler) return ExecuteLeaf(idx, Arguments, Querry, UndoSetup, LeafNode);
    if (e->FChild && Querry && Arguments.isEmpty() && !gSettingsOnly && !ReservedPath(e->FChild->PathPrefix(), UndoSetup))
        return e->FChild->GetCommonQuerry();
    return kError;
}

QString TTreeSpider::ExecuteLeaf(int Index, const QString& Arguments, bool Querry, bool UndoSetup,
                                 TTreeSpider*& LeafNode)
{
    const TMnemonicItem* e = Item(Index);
    // Refused, the command changes nothing, the current node included.
    if (ReservedPath(e->FFullName, UndoSetup)) return kError;
    LeafNode = this;
    CurrentSpider = this;
    // A setup file sets settings; it never runs actions, reaches the
    // instrument's flash or asks for data.
    if (gSettingsOnly && (Querry || !IsSetupSetting(e->FHandler.get()))) return kError;
    QString answer = e->FHandler->ExecCommand(Arguments, Querry, UndoSetup);
    if (Querry && IsHeaderWanted(false)) answer.prepend(e->FFullName);
    return answer;
}

QString TTreeSpider::GetFullNameOfHandler(int Index, bool WithIndent, bool WithName) const
{
    const TMnemonicItem* e = Item(Index);
    if (!e) KASSERT_FAIL(QStringLiteral("ERROR in CommonQuerry! Child Spider is absent"));
    if (!e->FHandler) KASSERT_FAIL(QStringLiteral("ERROR  - this Item not Handler"));
    const QString indent = WithIndent ? QString(3 * Depth(), QLatin1Char(' ')) : QString();
    return WithName ? indent + e->FFullName : indent;
}

QString TTreeSpider::GetCommonQuerry()
{
    QString r;
    const bool header = IsHeaderWanted(false);
    bool first = true;
    qsizetype mark = 0;
    auto maybeBreak = [&] {
        if (r.size() - mark > 32) {
            r += QLatin1String("\r\n");
            mark = r.size();
        }
    };
    // Copy: a main-menu action answering a query could in principle touch the tree.
    const std::vector<TMnemonicItem*> entries = FCreated;
    for (const TMnemonicItem* e : entries) {
        if (e->FHandler) {
            if (e->FHandler->Disabled()) continue;
            if (header) {
                if (first) {
                    mark = r.size();
                    r += e->FFullName;
                } else {
                    r += e->FMnemonic;
                }
                maybeBreak();
            }
            first = false;
            r += e->FHandler->ExecCommand(QString(), true, false);
            r += QLatin1Char(';');
            maybeBreak();
        } else if (e->FChild) {
            r += e->FChild->GetCommonQuerry();
            const qsizetype lb = r.lastIndexOf(QLatin1String("\r\n"));
            if (lb >= 0) mark = lb + 2;
        }
    }
    return r;
}

void TTreeSpider::FillSetupStringList(QStringList& sl, int Lvl)
{
    for (const TMnemonicItem* e : FCreated) {
        if (e->FChild) {
            e->FChild->FillSetupStringList(sl, Lvl + 1);
            continue;
        }
        // Which settings a setup leaves out is decided by the handler's path
        // alone (IsSetupSetting): a value is the user's text and may hold anything.
        TAppleHandler* h = e->FHandler.get();
        if (!IsSetupSetting(h)) continue;
        QString answer = h->ExecCommand(QString(), true, true);
        if (answer.isEmpty()) continue;
        // A text is free: its line carries it in a form the replay reads
        // back whole, so that nothing in it can end the command or the line.
        if (const auto* text = dynamic_cast<const TTextStringAppleHandler*>(h); text && !text->GetValueForProgram().isEmpty())
            answer = QLatin1Char(' ') + SetupLineText(text->GetValueForProgram());
        sl.append(h->Command() + answer);
    }
}

namespace {

// A setup line as a message shows it: a long one is cut, so that the
// message stays readable whatever the line holds.
QString ShownSetupLine(const QString& line)
{
    constexpr qsizetype kShown = 60;
    return line.size() <= kShown ? line : line.left(kShown - 3) + QLatin1String("...");
}

// One pass of a replay: runs the lines in order and answers the index of
// the first one that failed, with its error, or -1. Unless keepGoing, the
// pass ends at that line.
qsizetype ReplayPass(TTreeSpider& root, const QStringList& sl, bool keepGoing, QString& error)
{
    qsizetype failed = -1;
    for (qsizetype i = 0; i < sl.size(); ++i) {
        try {
            root.ExecuteStringOfCommands(sl[i], true);
        } catch (const EKestraError& e) {
            if (failed >= 0) continue;
            failed = i;
            error = e.Message();
            if (!keepGoing) break;
        }
    }
    return failed;
}

} // namespace

void TRootTreeSpider::ExecuteSetupsStringList(const QStringList& sl, bool SettingsOnly)
{
    // A replay started by a line of another keeps the outer replay's mark.
    struct TLoadingFlag {
        bool Was = SetupLoading;
        bool WasSettingsOnly = gSettingsOnly;
        explicit TLoadingFlag(bool settingsOnly)
        {
            SetupLoading = true;
            gSettingsOnly = WasSettingsOnly || settingsOnly;
        }
        ~TLoadingFlag()
        {
            SetupLoading = Was;
            gSettingsOnly = WasSettingsOnly;
        }
    } loading(SettingsOnly);
    // The settings in force, as the lines that set them again: a setup that
    // fails on a line is taken back whole rather than left half applied.
    QStringList before;
    FillSetupStringList(before, 0);
    QString failure;
    bool restored = true;
    try {
        // The first pass brings dependent settings into range; a failing line
        // ends it quietly and the second pass sets everything again.
        QString error;
        ReplayPass(*this, sl, false, error);
        const qsizetype failed = ReplayPass(*this, sl, false, error);
        if (failed >= 0) {
            failure = FillPercentS(GetS(QStringLiteral("SetupLineFailed_d_s_s")), {failed + 1, ShownSetupLine(sl[failed]), error});
            // The lines of before are the writer's own, settings only: none
            // of them can start another replay. In their second pass a line
            // that fails keeps no other back, and its failure is said.
            gSettingsOnly = true;
            ReplayPass(*this, before, false, error);
            const qsizetype notRestored = ReplayPass(*this, before, true, error);
            restored = notRestored < 0;
            failure += QLatin1Char('\n') +
                       (restored ? GetS(QStringLiteral("SetupRestored"))
                                 : FillPercentS(GetS(QStringLiteral("SetupNotRestored_s")),
                                                {ShownSetupLine(before[notRestored]) + QLatin1String(": ") + error}));
        }
    } catch (...) {
        // The load failed: the completion still runs, the caller gets the error.
        if (OnSetupCompleted) OnSetupCompleted();
        throw;
    }
    if (OnSetupCompleted) OnSetupCompleted();
    if (!failure.isEmpty()) throw ESetupLineFailed(failure, restored);
}

namespace {
int gRemoteDepth = 0;
} // namespace

bool RemoteCommandRunning() { return gRemoteDepth > 0; }

void RefuseWindowInRemoteCommand(const QString& what)
{
    if (!RemoteCommandRunning()) return;
    throw EKestraError(FillPercentS(GetS(QStringLiteral("NeedsUserAtWindow_s")), {what}));
}

namespace {
// A remote command runs as the client's: its changes are the client's, and
// nobody at the window is asked anything meanwhile.
struct TRemoteScope {
    TRemoteScope() { ++gRemoteDepth; }
    ~TRemoteScope() { --gRemoteDepth; }
    TRemoteScope(const TRemoteScope&) = delete;
    TRemoteScope& operator=(const TRemoteScope&) = delete;
    platform::TNobodyToAsk Nobody;
};
} // namespace

TRemoteCommandRun::TRemoteCommandRun(const QString& Command) : FGeneration(RootTreeGeneration())
{
    KASSERT(RootTreeSpider, QStringLiteral("ERROR!  Command tree is absent"));
    FRun = std::make_unique<TCommandStringRun>(*RootTreeSpider, Command, false);
}

TRemoteCommandRun::~TRemoteCommandRun() = default;

TRemoteCommandRun::TShape TRemoteCommandRun::ShapeOf(const QString& Command)
{
    TShape shape;
    bool anyQuery = false;
    bool anySetting = false;
    const qsizetype n = Command.size();
    for (qsizetype pos = 0; pos <= n; ++shape.Commands) {
        const qsizetype start = CommandWordStart(Command, pos);
        const qsizetype end = CommandWordEnd(Command, start);
        // An empty command fails when its turn comes; it sets nothing.
        if (end > start) {
            if (end < n && Command[end] == QLatin1Char('?')) anyQuery = true;
            else anySetting = true;
        }
        const qsizetype next = Command.indexOf(QLatin1Char(';'), end);
        pos = next < 0 ? n + 1 : next + 1;
    }
    shape.Setting = anySetting || !anyQuery;
    return shape;
}

bool TRemoteCommandRun::AtEnd() const { return FRun->AtEnd(); }
bool TRemoteCommandRun::NextIsQuery() const { return FRun->NextIsQuery(); }
int TRemoteCommandRun::Done() const { return FRun->Done(); }
const QString& TRemoteCommandRun::Answer() const { return FRun->Answer(); }
QString TRemoteCommandRun::TakeAnswer() { return FRun->TakeAnswer(); }

void TRemoteCommandRun::RunNext()
{
    // The nodes it holds belong to the tree it began on.
    KASSERT(RootTreeSpider && RootTreeGeneration() == FGeneration, QStringLiteral("ERROR!  Command tree is absent"));
    TRemoteScope scope;
    FRun->RunNext();
}

QString ExecuteRemoteCommandString(const QString& Command)
{
    TRemoteCommandRun run(Command);
    while (!run.AtEnd()) run.RunNext();
    return run.TakeAnswer();
}
