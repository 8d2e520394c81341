#pragma once
// The command tree: every handler hangs under a ':'-separated path of
// upper-cased tokens. The root registers handlers (one operation per kind),
// and the same nodes resolve remote command strings, write setup lines and
// replay them.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"

class TTreeSpider;

// Tokens longer than this are cut when looked up and refused when registered.
inline constexpr int kMaxMnemonicLength = 16;

// Why a word cannot be a token of a command path, or cannot stand beside
// another token of the same node.
enum class TMnemonicFault : std::uint8_t {
    None,
    Empty,
    TooLong,           // more than kMaxMnemonicLength characters
    BadCharacter,      // a character that ends or splits a command word
    SameAsSibling,     // typed, the two are one word
    BeginsWithSibling, // one begins with the other: typed, the longer finds the shorter
};
// The fault of a word as a token on its own: none when it has 1 to 16
// characters and none of them is a blank or control character, ':', ';',
// '?', '*', ',' or '"' (what ends a command word, a command, a list item or
// quotes one).
TMnemonicFault MnemonicFault(QStringView Token);
// The fault of two tokens of one node, as the lookup of typed words sees
// them: the same word without regard to case, or one begins with the other
// and the longer holds no digit.
TMnemonicFault SiblingFault(QStringView Token, QStringView Sibling);
// The first character of Token that a token cannot hold (null when none).
QChar MnemonicBadCharacter(QStringView Token);

// One entry of a node: a leaf (handler) or an inner node (child).
struct TMnemonicItem {
    std::uint16_t FCreateNr = 0;
    QString FMnemonic;  // upper-cased token
    std::unique_ptr<TAppleHandler> FHandler;
    std::unique_ptr<TTreeSpider> FChild;
    QString FFullName;  // upper-case path of the leaf, for answers
};

class TTreeSpider {
public:
    TTreeSpider(TTreeSpider* AParent, int AIndexInParent, const QString& ASpiderMnemonic);
    virtual ~TTreeSpider();
    TTreeSpider(const TTreeSpider&) = delete;
    TTreeSpider& operator=(const TTreeSpider&) = delete;

    // Frees every handler and child node.
    void ClearListOfCommand();
    int Count() const { return int(FList.size()); }
    const QString& SpiderMnemonic() const { return FSpiderMnemonic; }
    TTreeSpider* Parent() const { return FParent; }
    int IndexInParent() const { return FIndexInParent; }
    // Entries in token order, and in creation order.
    const TMnemonicItem* Item(int Index) const;
    const TMnemonicItem* ItemInCreationOrder(int Index) const;

    // Inserts AHandler under path S (positions are 0-based; 0 for a call from
    // outside). The tree owns the handler from here on, also when it fails.
    void AddCommand(const QString& S, TAppleHandler* AHandler, bool UpdateHnd, int startPos = 0);
    // Cuts the token at Pos and looks it up; with Add inserts it when absent.
    // Pos is left on the ':' after the token, or at the end of S; a leading
    // '*' is a token of its own and leaves Pos on it.
    bool ChooseMnemonicAndFindIt(const QString& S, int& Pos, int& FindNumber, QString& ConflictMnem, bool Add);
    // The handler at the path, or null.
    TAppleHandler* GetHandlerOfCommand(const QString& Command, int startPos = 0) const;

    // ---- interpreter ----
    // Executes a command string and returns the joined answers (a
    // TCommandStringRun from this node, run to its end).
    QString ExecuteStringOfCommands(const QString& ComStr, bool UndoSetup);
    // Resolves one command word from startPos in this node and executes it.
    QString ExecuteCommand(const QString& Command, const QString& Arguments, bool Querry, bool UndoSetup,
                           int startPos = 0);
    // The answer for a query of this inner node.
    QString GetCommonQuerry();
    // The upper-case path of the leaf at Index.
    QString GetFullNameOfHandler(int Index, bool WithIndent, bool WithName) const;
    // Appends this subtree's setup lines in creation order.
    void FillSetupStringList(QStringList& sl, int Lvl = 0);

    // ---- whole-tree passes ----
    void UpdateAllSwitcersInAllHeaders();
    void UpdateColorsForColoredHandlers();
    void SetDisablityOfSignalSource(std::uint64_t Disabled);
    void SetHiddenOfSourceToSpider(std::uint64_t Hidden);
    // One line per handler: its path and its kind description.
    void PrintFullMnemonicsForAllHeaders(QStringList& Lines) const;

    // Indexed accessors; an index out of range reports and yields null.
    TTreeSpider* GetChild(int Index) const;
    void PutChild(int Index, TTreeSpider* Child);
    TAppleHandler* GetHandler(int Index) const;
    void PutHandler(int Index, TAppleHandler* Handler);
    void SetIndexInParentForAllChildSpiders();

protected:
    // Index of the entry matching a typed token in FList, or -1.
    int FindToken(QStringView Token) const;
    int Depth() const;
    QString PathPrefix() const;  // upper-case path of this node with a trailing ':' (or none)
    QString ExecuteCommandIn(QStringView Command, const QString& Arguments, bool Querry, bool UndoSetup,
                             int startPos, TTreeSpider*& LeafNode);
    QString ExecuteLeaf(int Index, const QString& Arguments, bool Querry, bool UndoSetup, TTreeSpider*& LeafNode);
    bool IndexOk(int Index) const;

private:
    friend class TCommandStringRun;
    QString FSpiderMnemonic;
    TTreeSpider* FParent;
    int FIndexInParent;
    std::vector<std::unique_ptr<TMnemonicItem>> FList;  // sorted by token
    std::vector<TMnemonicItem*> FCreated;               // creation order
};

// A command string run one command at a time. The node the next command is
// resolved against and the answers so far are kept between commands, so a
// caller may let the event loop turn between two of them (and free what one
// let go of before the next runs). Run to its end without a pause, it is the
// string run at once: the same answers, the same failures.
class TCommandStringRun {
public:
    TCommandStringRun(TTreeSpider& Start, const QString& ComStr, bool UndoSetup);
    bool AtEnd() const { return FPos > FText.size(); }
    // Runs the next command. A failure (an empty command, a handler's
    // conversion or range error) propagates; the commands before it stay done.
    void RunNext();
    // Whether the next command is a query: its word ends in '?'.
    bool NextIsQuery() const;
    // Commands run so far.
    int Done() const { return FDone; }
    // The joined answers so far.
    const QString& Answer() const { return FResult; }
    // The joined answers; at the end without the separators after the last.
    QString TakeAnswer();

private:
    QString FText;
    bool FUndoSetup;
    TTreeSpider* FStart;
    TTreeSpider* FCur;
    qsizetype FPos = 0;
    int FDone = 0;
    QString FResult;
};

// Called after every setup replay.
using TSetupCompletedProc = void (*)();

class TRootTreeSpider : public TTreeSpider {
public:
    TRootTreeSpider();

    // Replays setup lines in two passes as one load; SetupLoading is set
    // meanwhile. A setup applies whole or not at all: when a line of the
    // second pass fails, the settings in force before the replay are set
    // again, and ESetupLineFailed (framework/Interpreter.h), naming the line,
    // propagates after the loading state was cleared and the completion ran.
    // With SettingsOnly (lines read from a file, which may come from anyone)
    // a command runs only when it sets a handler the setup writer writes a
    // line for (IsSetupSetting): every other command, and every query,
    // answers "ERROR" and does nothing.
    void ExecuteSetupsStringList(const QStringList& sl, bool SettingsOnly = false);

    // ---- registration, one operation per handler kind ----
    TOnOffAppleHandler* AddOnOffHandler(const QString& aName, bool InitVal, const QString& S,
                                        TApplChangeProc aAfterChange = nullptr,
                                        TApplChangeProc aBeforeChange = nullptr);
    TOnOffAppleHandler* AddOnOffCommand(bool InitVal, const QString& S, TApplChangeProc aAfterChange = nullptr,
                                        TApplChangeProc aBeforeChange = nullptr);
    TSourceButtonAppleHandler* AddSourceBtnHandler(const QString& aName, bool InitVal, const QString& S,
                                                   std::uint64_t SourceBits, TApplChangeProc aAfterChange = nullptr,
                                                   TApplChangeProc aBeforeChange = nullptr);
    TSourceButtonAppleHandler* AddSourceButtonCommand(bool InitVal, const QString& S, std::uint64_t SourceBits,
                                                      TApplChangeProc aAfterChange = nullptr,
                                                      TApplChangeProc aBeforeChange = nullptr);
    TRadioSwApplHandler* AddRadioSwHandler(const QString& aName, int InitVal, const QString& S,
                                           const QString& ItemMnemonics, TApplChangeProc aAfterChange = nullptr,
                                           TApplChangeProc aBeforeChange = nullptr, bool UpdateHnd = false,
                                           std::uint64_t DisabledBtns = 0);
    TRadioSwApplHandler* AddRadioSwCommand(int InitVal, const QString& S, const QString& ItemMnemonics,
                                           TApplChangeProc aAfterChange = nullptr,
                                           TApplChangeProc aBeforeChange = nullptr, bool UpdateHnd = false,
                                           std::uint64_t DisabledBtns = 0);
    TRadioSwApplHandler* AddDropDownHandler(const QString& aName, int InitVal, const QString& S,
                                            std::uint64_t SourceBits, const QString& ItemMnemonics,
                                            TApplChangeProc aAfterChange = nullptr,
                                            TApplChangeProc aBeforeChange = nullptr, bool UpdateHnd = false,
                                            std::uint64_t DisabledBtns = 0);
    TRadioSwApplHandler* AddDropDownSwCommand(int InitVal, const QString& S, std::uint64_t SourceBits,
                                              const QString& ItemMnemonics, TApplChangeProc aAfterChange = nullptr,
                                              TApplChangeProc aBeforeChange = nullptr, bool UpdateHnd = false,
                                              std::uint64_t DisabledBtns = 0);
    TCheckSwApplHandler* AddCheckHandler(const QString& aName, std::uint64_t InitVal, const QString& S,
                                         const QString& ItemMnemonics, TApplChangeProc aAfterChange = nullptr,
                                         TApplChangeProc aBeforeChange = nullptr, std::uint64_t DisabledBtns = 0);
    TCheckSwApplHandler* AddCheckSwCommand(std::uint64_t InitVal, const QString& S, const QString& ItemMnemonics,
                                           TApplChangeProc aAfterChange = nullptr,
                                           TApplChangeProc aBeforeChange = nullptr, std::uint64_t DisabledBtns = 0);
    TGridCommandsHandler* AddGridCommandsHandler(const QString& aName, const QString& S,
                                                 const QString& ItemMnemonics, TApplChangeProc aExecute,
                                                 std::uint64_t DisabledBtns = 0);
    TGridCommandsHandler* AddGridCommandsCommand(const QString& S, const QString& ItemMnemonics,
                                                 TApplChangeProc aExecute, std::uint64_t DisabledBtns = 0);
    // A numeric setting: a TDoubleEditApplHandler, or a TIntEditApplHandler
    // for a whole number (AddNumericSetting<TIntEditApplHandler>).
    template <class THandler = TDoubleEditApplHandler>
    THandler* AddNumericSetting(const TNumericSetting& Setting);
    TPseudo_EditApplHandler* AddPseudo_EditApplHandler(
        const QString& Name, const QString& S, TIncrementType aIncType, std::uint64_t SourceBits,
        TAMegaMicro MegaMicro, int ResultDigits, TEditProgressType BehavProgrType, bool MiddleButtonIcon_D,
        TSendDirectValueToBoss SendDirectValueToBoss, TGetDirectValueFromBoss GetDirectValueFromBoss,
        TSendEditCommandToBoss SendEditCommandToBoss, TGetProgressValueFromBoss GetProgressValueFromBoss);
    TLabelApplHandler* AddLabelApplHandler(const QString& aName, const QString& InitString, const QString& S,
                                           std::uint64_t SourceBits = 0);
    TTextStringAppleHandler* AddTextStringHandler(const QString& aName, const QString& S,
                                                  TApplChangeProc aAfterChange = nullptr,
                                                  TApplChangeProc aBeforeChange = nullptr);
    TTextStringAppleHandler* AddTextStringCommand(const QString& S, TApplChangeProc aAfterChange = nullptr,
                                                  TApplChangeProc aBeforeChange = nullptr);
    TSideCommandAppleHandler* AddSideMenuExecHandler(const QString& aName, const QString& S,
                                                     TApplChangeProc aAfterChange);
    TSideCommandAppleHandler* AddSideMenuCommand(const QString& S, TApplChangeProc aAfterChange);
    TMainCommandAppleHandler* AddMainMenuHandler(const QString& aName, const QString& S,
                                                 const QString& MenuMnemonic, TApplChangeProc aWhatDo,
                                                 int ARadioMenuItem = -1);
    TMainCommandAppleHandler* AddMainMenuCommand(const QString& S, const QString& MenuMnemonic,
                                                 TApplChangeProc aWhatDo, int ARadioMenuItem = -1);
    TSourceApplHandler* AddSourceListBoxHndlr(const QString& aName, int InitVal, const QString& S,
                                              const QString& ItemMnemonics,
                                              TGetSourceItemsDelimitedStrings GetSourceItemsDelimitedStrings,
                                              TGetTextAndBgColorOfItem GetTextAndBgColorOfItem,
                                              TApplChangeProc aAfterChange = nullptr,
                                              std::uint64_t DisabledItems = 0,
                                              TApplChangeProc aBeforeChange = nullptr);
    TSourceApplHandler* AddSourceListBoxHandler(int InitVal, const QString& S, const QString& ItemMnemonics,
                                                TGetSourceItemsDelimitedStrings GetSourceItemsDelimitedStrings,
                                                TGetTextAndBgColorOfItem GetTextAndBgColorOfItem,
                                                TApplChangeProc aAfterChange = nullptr,
                                                std::uint64_t DisabledItems = 0,
                                                TApplChangeProc aBeforeChange = nullptr);
    TFlyListBoxHandler* AddFlyListBoxHandler(const QString& aName, int InitVal, const QString& S,
                                             TApplChangeProc aAfterChange = nullptr,
                                             TApplChangeProc aBeforeChange = nullptr);
    TApplStringHandler* AddGpibStringHandler(const QString& S, TApplStringFunction AGpibStringFunct, int Tag = 0);
    TApplComplexObjHandler* AddComplexObjectHandler(const QString& S, TApplComplexObjControlFunction ControlFunction);
    // The same for an object-state handler of a derived class built by its owner.
    TApplComplexObjHandler* AddComplexObjectHandler(const QString& S, TApplComplexObjHandler* Handler);
};

// ---- process-wide state of the tree module ------------------------------------------
// The one root, between CreateRootTreeSpider and DestroyRootTreeSpider.
extern TRootTreeSpider* RootTreeSpider;
// The node against which the next command of a string is resolved.
extern TTreeSpider* CurrentSpider;
// Set while setup lines are replayed.
extern bool SetupLoading;
// Whether the setup writer writes a line for the handler: a setting, not an
// action, a data command, a path it never writes ('*', "SHADOW:", "FLASH:",
// "INSTR:" and others marked undo-disabled), a technician's service handler or
// a print setting.
bool IsSetupSetting(const TAppleHandler* Handler);
// Installed by the application start-up; called after every setup replay.
extern TSetupCompletedProc OnSetupCompleted;
// The control binding's handler lookup: full path -> handler or null; set
// while a root exists.
extern TAppleHandler* (*OnFindHandlerOfPath)(const QString& Path);

// Creates the root with its "Header" switch (ON) and installs the lookup.
// A root that exists already is destroyed first.
TRootTreeSpider* CreateRootTreeSpider();
// Frees the root, every node and every handler.
void DestroyRootTreeSpider();
// Counts the trees created so far: handler references kept by a feature are
// valid only while the tree they were registered in is the current one.
int RootTreeGeneration();

// A handler read often (at every run or idle step), found by its path and
// cast to its type once per command tree: a tree never loses a handler, and
// one not found yet (or not of the type) is looked for again. MakePath builds
// the path only when it is looked for.
template <class T>
struct TKeptHandlerOf {
    T* Handler = nullptr;
    int Generation = -1;
    template <class MakePath>
    T* Get(MakePath makePath)
    {
        const int generation = RootTreeGeneration();
        if (Handler && Generation == generation) return Handler;
        Handler = RootTreeSpider ? dynamic_cast<T*>(RootTreeSpider->GetHandlerOfCommand(makePath())) : nullptr;
        Generation = generation;
        return Handler;
    }
};
using TKeptHandler = TKeptHandlerOf<TAppleHandler>;

// Kept handlers keyed by the address of a string literal (the path or the
// setting's name), for settings read at every pass of an acquisition: a
// small open-addressed table, where a hashed map's lookup and a cast per
// read cost more than the read itself. A full table finds the handler each
// time.
template <class T, size_t N = 64>
class TKeptHandlersByLiteral {
    static_assert((N & (N - 1)) == 0, "a power of two");

public:
    template <class MakePath>
    T* Get(const char* key, MakePath makePath)
    {
        size_t i = (reinterpret_cast<uintptr_t>(key) >> 3) & (N - 1);
        for (size_t probe = 0; probe < N; ++probe, i = (i + 1) & (N - 1)) {
            TSlot& slot = FSlots[i];
            if (slot.Key == key) return slot.Kept.Get(makePath);
            if (!slot.Key) {
                slot.Key = key;
                return slot.Kept.Get(makePath);
            }
        }
        TKeptHandlerOf<T> once;
        return once.Get(makePath);
    }

private:
    struct TSlot {
        const char* Key = nullptr;
        TKeptHandlerOf<T> Kept;
    };
    TSlot FSlots[N];
};
