/*
 * Keeps the instrument's commands as a tree of mnemonics and finds the handler that belongs to a
 * typed path such as "A:B". Each node owns its entries in a list sorted for binary search, plus a
 * second list of plain pointers in creation order for printing. An entry normally holds either a
 * handler (end of a path) or a child node. The root's Add functions build a handler, set it up and
 * pass it to AddCommand, which cuts the path token by token and takes ownership;
 * GetHandlerOfCommand walks the same way to read it back. CreateRootTreeSpider must run before any
 * registration or lookup through the globals.
 */
#include "framework/CommandTree.h"

#include <algorithm>
#include <type_traits>

#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/Hooks.h"

// Owned by CreateRootTreeSpider and DestroyRootTreeSpider. CurrentSpider merely points into the
// same tree and is reset whenever the node it names is cleared.
TRootTreeSpider* RootTreeSpider = nullptr;
TTreeSpider* CurrentSpider = nullptr;
bool SetupLoading = false;
TSetupCompletedProc OnSetupCompleted = nullptr;
// Null while there is no tree. CreateRootTreeSpider sets it and DestroyRootTreeSpider clears it,
// so callers have to test it first.
TAppleHandler* (*OnFindHandlerOfPath)(const QString& Path) = nullptr;
KESTRA_SLOT_VIEW(gFindHandlerOfPathView, "CommandTree.FindHandlerOfPath", OnFindHandlerOfPath);
KESTRA_SLOT_VIEW(gSetupCompletedView, "CommandTree.SetupCompleted", OnSetupCompleted);

namespace {

// Touches only a to z, so the result does not depend on the locale: 'a' (97) becomes 'A' (65),
// while digits and non-Latin letters pass unchanged.
inline char16_t UpperAsciiChar(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Typed token (any case) against a registered upper-case token, by character codes.
int CompareToken(QStringView typed, const QString& reg)
{
    // The common part is compared first and the length decides only when that part is equal: "fre"
    // against "FREQ" gives -1, "freq" gives 0. Only the typed side is raised to upper case, so a
    // registered token holding small letters could never match.
    const qsizetype n = std::min(typed.size(), reg.size());
    const char16_t* r = reinterpret_cast<const char16_t*>(reg.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t a = UpperAsciiChar(typed[i].unicode());
        if (a != r[i]) return a < r[i] ? -1 : 1;
    }
    if (typed.size() == reg.size()) return 0;
    return typed.size() < reg.size() ? -1 : 1;
}

bool HasDigit(QStringView s)
{
    for (const QChar c : s)
        if (IsDigit(c.unicode())) return true;
    return false;
}

// The token that starts at Pos: a leading '*' stands alone; otherwise up to
// the next ':' or the end. End is the index of that ':' or the size of S.
QStringView CutToken(QStringView S, int Pos, int& End, bool& Star)
{
    // For "*RST" the token is "*" with End at 0, not at a ':'. Callers continue at End + 1 in both
    // cases, which here is the 'R'. A '*' further on is an ordinary character.
    Star = Pos == 0 && !S.isEmpty() && S[0] == QLatin1Char('*');
    if (Star) {
        End = 0;
        return S.mid(0, 1);
    }
    // For "A:B", Pos 0 gives "A" with End 1, and Pos 2 gives "B" with End 3, the size. After a
    // trailing ':' Pos equals the size and the token is empty, which the callers treat as a
    // failure.
    qsizetype e = S.indexOf(QLatin1Char(':'), Pos);
    if (e < 0) e = S.size();
    End = int(e);
    return S.mid(Pos, e - Pos);
}

void ReportIndexOutOfBounds(int Index)
{
    platform::Dialogs().MessageDlg(QStringLiteral("ERROR - Index ") + QString::number(Index) +
                                       QStringLiteral(" Out of Bounds!"),
                                   platform::TMsgDlgType::mtError, platform::mbOK);
}

TAppleHandler* FindHandlerOfPath(const QString& Path)
{
    // The path is always searched from the root, whatever CurrentSpider points to. Without a tree
    // the answer is null.
    return RootTreeSpider ? RootTreeSpider->GetHandlerOfCommand(Path, 0) : nullptr;
}

// Whether a typed Longer finds a registered Shorter it begins with.
bool BeginsWithToken(QStringView Longer, QStringView Shorter)
{
    // Follows the shortening rule of FindToken. Testing Longer for digits is enough: if Shorter
    // held one and matched, Longer would hold it too. Equal lengths return false because
    // SiblingFault deals with them beforehand.
    if (Shorter.isEmpty() || Longer.size() <= Shorter.size() || HasDigit(Longer)) return false;
    for (qsizetype i = 0; i < Shorter.size(); ++i)
        if (UpperAsciiChar(Longer[i].unicode()) != UpperAsciiChar(Shorter[i].unicode())) return false;
    return true;
}

} // namespace

// Returns the first character that cannot stand in a mnemonic, or a null QChar if there is none.
// The ':' and a leading '*' are what CutToken splits on, so a name containing ':' could never be
// found again as one token.
QChar MnemonicBadCharacter(QStringView Token)
{
    for (const QChar c : Token)
        if (c.unicode() <= 32 || c.isSpace() || c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char('?')
            || c == QLatin1Char('*') || c == QLatin1Char(',') || c == QLatin1Char('"'))
            return c;
    return QChar();
}

// Reports one fault only, testing length before characters. The length limit is the one
// ChooseMnemonicAndFindIt asserts on when adding. The lone "*" counts as BadCharacter here,
// although the tree itself stores it as a token.
TMnemonicFault MnemonicFault(QStringView Token)
{
    if (Token.isEmpty()) return TMnemonicFault::Empty;
    if (Token.size() > kMaxMnemonicLength) return TMnemonicFault::TooLong;
    if (!MnemonicBadCharacter(Token).isNull()) return TMnemonicFault::BadCharacter;
    return TMnemonicFault::None;
}

// Tells whether two names can live in the same node without one being found for the other. "volt"
// and "VOLT" are the same; "VOLTAGE" and "VOLT" clash in either order, since a typed longer word
// falls back to the shorter one. "CH1" and "CH" do not clash, because a digit switches that
// fallback off.
TMnemonicFault SiblingFault(QStringView Token, QStringView Sibling)
{
    if (Token.size() == Sibling.size()) {
        for (qsizetype i = 0; i < Token.size(); ++i)
            if (UpperAsciiChar(Token[i].unicode()) != UpperAsciiChar(Sibling[i].unicode())) return TMnemonicFault::None;
        return TMnemonicFault::SameAsSibling;
    }
    if (BeginsWithToken(Token, Sibling) || BeginsWithToken(Sibling, Token)) return TMnemonicFault::BeginsWithSibling;
    return TMnemonicFault::None;
}

// ---- node ---------------------------------------------------------------------------

TTreeSpider::TTreeSpider(TTreeSpider* AParent, int AIndexInParent, const QString& ASpiderMnemonic)
    : FSpiderMnemonic(ASpiderMnemonic), FParent(AParent), FIndexInParent(AIndexInParent)
{
}

TTreeSpider::~TTreeSpider()
{
    ClearListOfCommand();
}

void TTreeSpider::ClearListOfCommand()
{
    // The global must not be left pointing at a node whose contents are going away. Child nodes
    // destroyed through FList.clear() come through here too and do the same for themselves.
    if (CurrentSpider == this) CurrentSpider = nullptr;
    // FCreated holds plain pointers to items owned by FList, so it is emptied before the items are
    // destroyed.
    FCreated.clear();
    FList.clear();
}

// Index in the sorted list. Out of range gives null quietly, unlike GetHandler and GetChild, which
// also show an error dialog.
const TMnemonicItem* TTreeSpider::Item(int Index) const
{
    return (Index >= 0 && Index < Count()) ? FList[Index].get() : nullptr;
}

// Index by order of registration. Unlike the index used by Item, it does not shift when a later
// command is inserted.
const TMnemonicItem* TTreeSpider::ItemInCreationOrder(int Index) const
{
    return (Index >= 0 && Index < int(FCreated.size())) ? FCreated[Index] : nullptr;
}

int TTreeSpider::FindToken(QStringView Token) const
{
    if (Token.isEmpty()) return -1;
    // Names beyond the limit are never registered, so the excess is cut off. This happens before
    // the digit test, so a digit past the limit does not block the search for a shorter word.
    if (Token.size() > kMaxMnemonicLength) Token = Token.left(kMaxMnemonicLength);
    // Binary search, valid only while FList is sorted by CompareToken. In an empty node hi starts
    // at -1 and the loop is skipped.
    auto exact = [this](QStringView t) -> int {
        int lo = 0, hi = Count() - 1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            const int c = CompareToken(t, FList[mid]->FMnemonic);
            if (c == 0) return mid;
            if (c < 0) hi = mid - 1;
            else lo = mid + 1;
        }
        return -1;
    };
    const int i = exact(Token);
    if (i >= 0) return i;
    // A longer typed word finds a registered letter word it begins with, as
    // long as neither holds a digit; a shorter one never matches.
    if (HasDigit(Token)) return -1;
    // Goes from long to short, so the longest registered beginning wins. "VOLTAGE" tries "VOLTAG",
    // "VOLTA" and then "VOLT". What is found cannot hold a digit, as it is part of a word without
    // one.
    for (qsizetype len = Token.size() - 1; len >= 1; --len) {
        const int j = exact(Token.left(len));
        if (j >= 0) return j;
    }
    return -1;
}

// Cuts the token at Pos, finds it and, with Add, creates it when missing. Pos ends on the ':' or
// at the size, so the caller has to step over the separator. On true, FindNumber is the sorted
// index; ConflictMnem is filled only if the entry already existed. An empty token returns false
// and leaves FindNumber as it was.
bool TTreeSpider::ChooseMnemonicAndFindIt(const QString& S, int& Pos, int& FindNumber, QString& ConflictMnem,
                                          bool Add)
{
    ConflictMnem.clear();
    int end = 0;
    bool star = false;
    QStringView tok = CutToken(S, Pos, end, star);
    Pos = end;
    if (tok.isEmpty()) return false;
    if (Add && tok.size() > kMaxMnemonicLength) KASSERT_FAIL(QStringLiteral("ERROR!  Mnemonic too long"));
    // Adding uses the same forgiving search as lookup, so "VOLTAGE" lands on an existing "VOLT"
    // entry instead of making its own. SiblingFault describes such pairs.
    FindNumber = FindToken(tok);
    if (FindNumber >= 0) {
        ConflictMnem = FList[FindNumber]->FMnemonic;
        return true;
    }
    if (!Add) return false;
    auto item = std::make_unique<TMnemonicItem>();
    // Stored in upper case because CompareToken does not convert the registered side.
    item->FMnemonic = UpperAscii(tok.toString());
    // The first entry not less than the new one; inserting there keeps the order that FindToken
    // needs. With AM and FM present, CW goes to index 1 and FM moves from 1 to 2.
    const auto pos = std::lower_bound(FList.begin(), FList.end(), item->FMnemonic,
                                      [](const std::unique_ptr<TMnemonicItem>& e, const QString& m) {
                                          return CompareToken(e->FMnemonic, m) < 0;
                                      });
    item->FCreateNr = static_cast<std::uint16_t>(FCreated.size());
    // The pointer stays good after the item is moved into FList, since moving a unique_ptr does
    // not move the object it owns. It must be taken before the move, which leaves item null.
    FCreated.push_back(item.get());
    // Worked out before the insert, which may invalidate pos.
    FindNumber = int(pos - FList.begin());
    FList.insert(pos, std::move(item));
    // Entries behind the new one have moved up by one, and PathPrefix reads names through the
    // index each child remembers.
    SetIndexInParentForAllChildSpiders();
    return true;
}

// Number of steps up to the root, which itself has depth 0.
int TTreeSpider::Depth() const
{
    int d = 0;
    for (const TTreeSpider* p = FParent; p; p = p->FParent) ++d;
    return d;
}

// Builds the path from the root down by recursion, using the stored upper-case names. The root
// gives an empty string, the node under A gives "A:", the node under A:B gives "A:B:". It is right
// only while FIndexInParent matches the parent's sorted list.
QString TTreeSpider::PathPrefix() const
{
    if (!FParent) return QString();
    const TMnemonicItem* e = FParent->Item(FIndexInParent);
    QString p = FParent->PathPrefix() + (e ? e->FMnemonic : QString());
    // A ':' right after a leading '*' is dropped ("*RUNCONTROL").
    if (p != QLatin1String("*")) p += QLatin1Char(':');
    return p;
}

// Registers S from startPos on, creating inner nodes as needed. For "Meas:Volt" (9 characters) the
// first token ends at 4, so a child MEAS continues from 5; there the token ends at 9 and the
// handler is stored. The tree owns AHandler from the moment of the call; it must not be null.
void TTreeSpider::AddCommand(const QString& S, TAppleHandler* AHandler, bool UpdateHnd, int startPos)
{
    // Taken over first, so the handler is freed if this call is left by an exception before it is
    // stored.
    std::unique_ptr<TAppleHandler> owned(AHandler);
    // Done once, at the top level, because the recursion passes the whole S again with a larger
    // startPos. Seven characters cover "SHADOW:", the longest prefix, so that one can match only
    // at the very start.
    if (startPos == 0) {
        const QString up7 = UpperAscii(S.left(7));
        if (up7.startsWith(QLatin1Char('*')) || up7.startsWith(QLatin1String("INSTR:")) ||
            up7.contains(QLatin1String("SHADOW:")) || up7.contains(QLatin1String("FLASH:")))
            owned->SetUndoDisabled(true);
    }
    int pos = startPos;
    int idx = -1;
    QString conflict;
    if (!ChooseMnemonicAndFindIt(S, pos, idx, conflict, true))
        KASSERT_FAIL(QStringLiteral("ERROR!  Command ") + S + QStringLiteral(" has an empty mnemonic"));
    // The '*' is an entry of its own and never the end of a path: the rest of the name goes into
    // its child node.
    const bool star = startPos == 0 && S.startsWith(QLatin1Char('*'));
    TMnemonicItem& e = *FList[idx];
    if (!star && pos >= S.size()) {
        // A second registration of the same path is allowed only with UpdateHnd, which replaces
        // the handler. An entry that already has commands below it cannot become a command itself,
        // even with UpdateHnd.
        if (e.FHandler && !UpdateHnd) KASSERT_FAIL(QStringLiteral("ERROR!  Command ") + S + QStringLiteral(" Repeated"));
        if (e.FChild) KASSERT_FAIL(QStringLiteral("ERROR!  Command ") + S + QStringLiteral(" Repeated"));
        // The handler keeps the path as it was registered, while FFullName is put together from
        // the upper-case mnemonics: "Meas:Volt" against "MEAS:VOLT".
        owned->SetCommand(S);
        e.FFullName = PathPrefix() + e.FMnemonic;
        // The move below destroys the old handler. If HeaderHandler named it, the global would
        // dangle, so it is compared and cleared while the old pointer is still there.
        if (HeaderHandler == e.FHandler.get()) HeaderHandler = nullptr;
        e.FHandler = std::move(owned);
        return;
    }
    // The reverse case: a path that goes on past an existing command, such as A:B when A already
    // has a handler.
    if (e.FHandler)
        KASSERT_FAIL(QStringLiteral("Уже есть Хандлер с такой же мнемоникой \"") + e.FHandler->Command() +
                     QLatin1Char('"'));
    if (!e.FChild) {
        const QString mnem = FSpiderMnemonic + QLatin1Char(':') + e.FMnemonic;
        e.FChild = std::make_unique<TTreeSpider>(this, idx, mnem);
    }
    // Ownership passes to the child call, which wraps the pointer again on entry. The + 1 steps
    // over the ':' or the '*'.
    e.FChild->AddCommand(S, owned.release(), UpdateHnd, pos + 1);
}

// Walks down one node per token and returns the handler, which the tree still owns. Null results
// from an empty or unknown token, a path that stops at an inner node, or one that runs on past a
// command. Case is ignored and longer words are accepted, so "meas:voltage" reaches MEAS:VOLT.
TAppleHandler* TTreeSpider::GetHandlerOfCommand(const QString& Command, int startPos) const
{
    const TTreeSpider* node = this;
    int pos = startPos;
    QStringView S(Command);
    while (true) {
        int end = 0;
        bool star = false;
        const QStringView tok = CutToken(S, pos, end, star);
        const int idx = node->FindToken(tok);
        if (idx < 0) return nullptr;
        const TMnemonicItem& e = *node->FList[idx];
        if (!star && end >= S.size()) return e.FHandler.get();
        if (!e.FChild) return nullptr;
        node = e.FChild.get();
        pos = end + 1;
    }
}

// Shared guard of the four accessors below. A bad index brings up an error dialog, so loops should
// stay within Count().
bool TTreeSpider::IndexOk(int Index) const
{
    if (Index >= 0 && Index < Count()) return true;
    ReportIndexOutOfBounds(Index);
    return false;
}

// Null has two meanings: a bad index, already reported, or an entry without a child node.
TTreeSpider* TTreeSpider::GetChild(int Index) const
{
    return IndexOk(Index) ? FList[Index]->FChild.get() : nullptr;
}

// Takes ownership in every case. With a bad index Child is deleted on return; otherwise the former
// child and everything below it is destroyed.
void TTreeSpider::PutChild(int Index, TTreeSpider* Child)
{
    std::unique_ptr<TTreeSpider> owned(Child);
    if (IndexOk(Index)) FList[Index]->FChild = std::move(owned);
}

TAppleHandler* TTreeSpider::GetHandler(int Index) const
{
    return IndexOk(Index) ? FList[Index]->FHandler.get() : nullptr;
}

// Owns Handler from the call on, as PutChild does, and destroys the handler that was there. The
// caller must not use Handler after a bad index.
void TTreeSpider::PutHandler(int Index, TAppleHandler* Handler)
{
    std::unique_ptr<TAppleHandler> owned(Handler);
    if (IndexOk(Index)) FList[Index]->FHandler = std::move(owned);
}

// Renews the position each direct child remembers. Needed after any change in the order of FList;
// deeper levels are unaffected, since their own lists have not moved.
void TTreeSpider::SetIndexInParentForAllChildSpiders()
{
    for (int i = 0; i < Count(); ++i)
        if (FList[i]->FChild) FList[i]->FChild->FIndexInParent = i;
}

void TTreeSpider::UpdateAllSwitcersInAllHeaders()
{
    // Handler and child are tested separately, since PutHandler and PutChild can give one entry
    // both.
    for (const auto& e : FList) {
        if (e->FHandler) e->FHandler->UpdateAllSwitchers();
        if (e->FChild) e->FChild->UpdateAllSwitcersInAllHeaders();
    }
}

void TTreeSpider::UpdateColorsForColoredHandlers()
{
    for (const auto& e : FList) {
        // Sets the bits to the value they already have, purely to run the setter again. Handlers
        // without colour bits are skipped.
        if (e->FHandler && e->FHandler->ColorBits() != 0) e->FHandler->SetColorBits(e->FHandler->ColorBits());
        if (e->FChild) e->FChild->UpdateColorsForColoredHandlers();
    }
}

void TTreeSpider::SetDisablityOfSignalSource(std::uint64_t Disabled)
{
    for (const auto& e : FList) {
        // The cast gives null both for an entry without a handler and for other handler types, so
        // only source handlers receive the mask.
        if (auto* s = dynamic_cast<TSourceApplHandler*>(e->FHandler.get())) s->SetCommonDisableBtns(Disabled);
        if (e->FChild) e->FChild->SetDisablityOfSignalSource(Disabled);
    }
}

void TTreeSpider::SetHiddenOfSourceToSpider(std::uint64_t Hidden)
{
    for (const auto& e : FList) {
        // Same walk and same type filter as SetDisablityOfSignalSource, but for the hidden mask.
        if (auto* s = dynamic_cast<TSourceApplHandler*>(e->FHandler.get())) s->SetCommonHiddenBtns(Hidden);
        if (e->FChild) e->FChild->SetHiddenOfSourceToSpider(Hidden);
    }
}

void TTreeSpider::PrintFullMnemonicsForAllHeaders(QStringList& Lines) const
{
    // Uses creation order, so the lines follow the order of registration rather than the alphabet.
    // Commands below an entry are listed before the next entry of this node.
    for (const TMnemonicItem* e : FCreated) {
        if (e->FHandler) {
            QString info = e->FHandler->GetHndInfo();
            // Adds a space after each comma, so "A,B" is printed as "A, B".
            info.replace(QLatin1Char(','), QLatin1String(", "));
            Lines.append(e->FHandler->Command() + info);
        }
        if (e->FChild) e->FChild->PrintFullMnemonicsForAllHeaders(Lines);
    }
}

// ---- root and registration -------------------------------------------------------------

TRootTreeSpider::TRootTreeSpider() : TTreeSpider(nullptr, 0, QStringLiteral("Root")) {}

namespace {
// Never reset, so a rebuilt tree gets a new number even if it lands at the same address.
int gTreeGeneration = 0;
}

// Lets a holder of handler pointers notice that the tree was rebuilt: the first tree is 1, the
// next 2, and -1 means there is none.
int RootTreeGeneration() { return RootTreeSpider ? gTreeGeneration : -1; }

// Builds a fresh tree that at first holds only the "Header" command. Any earlier tree is
// destroyed, and all handler pointers taken from it become invalid.
TRootTreeSpider* CreateRootTreeSpider()
{
    DestroyRootTreeSpider();
    RootTreeSpider = new TRootTreeSpider();
    ++gTreeGeneration;
    TOnOffAppleHandler* header = RootTreeSpider->AddOnOffCommand(true, QStringLiteral("Header"));
    header->SetUndoDisabled(true);
    // A second, non-owning pointer to a handler the tree owns; AddCommand and
    // DestroyRootTreeSpider clear it when that handler goes.
    HeaderHandler = header;
    OnFindHandlerOfPath = &FindHandlerOfPath;
    CurrentSpider = RootTreeSpider;
    return RootTreeSpider;
}

void DestroyRootTreeSpider()
{
    // The hook and both pointers are cleared before the delete, so nothing reaches a
    // half-destroyed tree through them. Calling this without a tree does no harm, as deleting null
    // does nothing.
    OnFindHandlerOfPath = nullptr;
    HeaderHandler = nullptr;
    CurrentSpider = nullptr;
    delete RootTreeSpider;
    RootTreeSpider = nullptr;
}

namespace {
// Name given to handlers made by the Add...Command variants, which take no name and otherwise
// forward to the matching named function.
const QString kNoName = QStringLiteral("?");
}

// The returned pointer is borrowed: the handler belongs to the tree and lives until it is replaced
// or the tree is destroyed. The same holds for the other Add functions.
TOnOffAppleHandler* TRootTreeSpider::AddOnOffHandler(const QString& aName, bool InitVal, const QString& S,
                                                     TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange)
{
    auto* h = new TOnOffAppleHandler(aName, InitVal, aAfterChange, aBeforeChange);
    AddCommand(S, h, false);
    return h;
}

TOnOffAppleHandler* TRootTreeSpider::AddOnOffCommand(bool InitVal, const QString& S, TApplChangeProc aAfterChange,
                                                     TApplChangeProc aBeforeChange)
{
    return AddOnOffHandler(kNoName, InitVal, S, aAfterChange, aBeforeChange);
}

TSourceButtonAppleHandler* TRootTreeSpider::AddSourceBtnHandler(const QString& aName, bool InitVal, const QString& S,
                                                                std::uint64_t SourceBits,
                                                                TApplChangeProc aAfterChange,
                                                                TApplChangeProc aBeforeChange)
{
    auto* h = new TSourceButtonAppleHandler(aName, InitVal, aAfterChange, aBeforeChange);
    // Holds the handler while it is being set up, so an exception from a setter does not leak it.
    // It is released only in the call to AddCommand, which takes over at once; h stays usable as a
    // plain pointer.
    std::unique_ptr<TAppleHandler> guard(h);
    h->SetColorBits(SourceBits);
    AddCommand(S, guard.release(), false);
    return h;
}

TSourceButtonAppleHandler* TRootTreeSpider::AddSourceButtonCommand(bool InitVal, const QString& S,
                                                                   std::uint64_t SourceBits,
                                                                   TApplChangeProc aAfterChange,
                                                                   TApplChangeProc aBeforeChange)
{
    return AddSourceBtnHandler(kNoName, InitVal, S, SourceBits, aAfterChange, aBeforeChange);
}

// With UpdateHnd an existing handler at S is destroyed and replaced, so pointers to the old one
// must not be used afterwards.
TRadioSwApplHandler* TRootTreeSpider::AddRadioSwHandler(const QString& aName, int InitVal, const QString& S,
                                                        const QString& ItemMnemonics, TApplChangeProc aAfterChange,
                                                        TApplChangeProc aBeforeChange, bool UpdateHnd,
                                                        std::uint64_t DisabledBtns)
{
    auto* h = new TRadioSwApplHandler(aName, InitVal, ItemMnemonics, aAfterChange, aBeforeChange);
    std::unique_ptr<TAppleHandler> guard(h);
    h->SetDisableBtns(DisabledBtns);
    AddCommand(S, guard.release(), UpdateHnd);
    return h;
}

TRadioSwApplHandler* TRootTreeSpider::AddRadioSwCommand(int InitVal, const QString& S, const QString& ItemMnemonics,
                                                        TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange,
                                                        bool UpdateHnd, std::uint64_t DisabledBtns)
{
    return AddRadioSwHandler(kNoName, InitVal, S, ItemMnemonics, aAfterChange, aBeforeChange, UpdateHnd,
                             DisabledBtns);
}

// Makes the same handler type as AddRadioSwHandler; the difference is that it also carries colour
// bits.
TRadioSwApplHandler* TRootTreeSpider::AddDropDownHandler(const QString& aName, int InitVal, const QString& S,
                                                         std::uint64_t SourceBits, const QString& ItemMnemonics,
                                                         TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange,
                                                         bool UpdateHnd, std::uint64_t DisabledBtns)
{
    auto* h = new TRadioSwApplHandler(aName, InitVal, ItemMnemonics, aAfterChange, aBeforeChange);
    std::unique_ptr<TAppleHandler> guard(h);
    h->SetColorBits(SourceBits);
    h->SetDisableBtns(DisabledBtns);
    AddCommand(S, guard.release(), UpdateHnd);
    return h;
}

TRadioSwApplHandler* TRootTreeSpider::AddDropDownSwCommand(int InitVal, const QString& S, std::uint64_t SourceBits,
                                                           const QString& ItemMnemonics,
                                                           TApplChangeProc aAfterChange,
                                                           TApplChangeProc aBeforeChange, bool UpdateHnd,
                                                           std::uint64_t DisabledBtns)
{
    return AddDropDownHandler(kNoName, InitVal, S, SourceBits, ItemMnemonics, aAfterChange, aBeforeChange,
                              UpdateHnd, DisabledBtns);
}

TCheckSwApplHandler* TRootTreeSpider::AddCheckHandler(const QString& aName, std::uint64_t InitVal, const QString& S,
                                                      const QString& ItemMnemonics, TApplChangeProc aAfterChange,
                                                      TApplChangeProc aBeforeChange, std::uint64_t DisabledBtns)
{
    auto* h = new TCheckSwApplHandler(aName, InitVal, ItemMnemonics, aAfterChange, aBeforeChange);
    std::unique_ptr<TAppleHandler> guard(h);
    h->SetDisableBtns(DisabledBtns);
    AddCommand(S, guard.release(), false);
    return h;
}

TCheckSwApplHandler* TRootTreeSpider::AddCheckSwCommand(std::uint64_t InitVal, const QString& S,
                                                        const QString& ItemMnemonics, TApplChangeProc aAfterChange,
                                                        TApplChangeProc aBeforeChange, std::uint64_t DisabledBtns)
{
    return AddCheckHandler(kNoName, InitVal, S, ItemMnemonics, aAfterChange, aBeforeChange, DisabledBtns);
}

// Takes no start value and a single callback, unlike the switch handlers, which take a start value
// and a before/after pair.
TGridCommandsHandler* TRootTreeSpider::AddGridCommandsHandler(const QString& aName, const QString& S,
                                                              const QString& ItemMnemonics, TApplChangeProc aExecute,
                                                              std::uint64_t DisabledBtns)
{
    auto* h = new TGridCommandsHandler(aName, ItemMnemonics, aExecute);
    std::unique_ptr<TAppleHandler> guard(h);
    h->SetDisableBtns(DisabledBtns);
    AddCommand(S, guard.release(), false);
    return h;
}

TGridCommandsHandler* TRootTreeSpider::AddGridCommandsCommand(const QString& S, const QString& ItemMnemonics,
                                                              TApplChangeProc aExecute, std::uint64_t DisabledBtns)
{
    return AddGridCommandsHandler(kNoName, S, ItemMnemonics, aExecute, DisabledBtns);
}

namespace {
void CheckStart(const QString& path, const QString& field, double v, bool saidOutside, double lo, double hi)
{
    // The limits themselves count as inside. A mismatch fails in both directions: with limits 0
    // and 10, a start of 12 must be flagged as outside, and a start of 5 must not be.
    const bool outside = v < lo || v > hi;
    if (outside != saidOutside)
        KASSERT_FAIL(QStringLiteral("ERROR!  %1: %2 %3 lies %4 the limits [%5, %6]")
                         .arg(path, field)
                         .arg(v)
                         .arg(outside ? QStringLiteral("outside") : QStringLiteral("inside"))
                         .arg(lo)
                         .arg(hi));
}
} // namespace

// Registers a numeric edit field from one description. Both start values are checked before the
// handler is created, and the initial value, colours and increment are set before it enters the
// tree.
template <class THandler>
THandler* TRootTreeSpider::AddNumericSetting(const TNumericSetting& s)
{
    static_assert(std::is_same_v<THandler, TDoubleEditApplHandler> || std::is_same_v<THandler, TIntEditApplHandler>);
    // A start outside the limits is said in the description, and only there.
    CheckStart(s.Path, QStringLiteral("Initial"), s.Initial, s.InitialOutsideLimits, s.Min, s.Max);
    CheckStart(s.Path, QStringLiteral("Mid"), s.Mid, s.MidOutsideLimits, s.Min, s.Max);
    auto* h = new THandler(s);
    std::unique_ptr<TAppleHandler> guard(h);
    h->SetInitValue(s.Initial);
    h->SetColorBits(s.SourceBits);
    h->SetIncrementType(s.Increment);
    AddCommand(s.Path, guard.release(), false);
    return h;
}

// The template body is in this source file, so other files can link only to the types instantiated
// here. A further type needs a line here and a place in the static_assert.
template TDoubleEditApplHandler* TRootTreeSpider::AddNumericSetting(const TNumericSetting&);
template TIntEditApplHandler* TRootTreeSpider::AddNumericSetting(const TNumericSetting&);

TPseudo_EditApplHandler* TRootTreeSpider::AddPseudo_EditApplHandler(
    const QString& Name, const QString& S, TIncrementType aIncType, std::uint64_t SourceBits, TAMegaMicro MegaMicro,
    int ResultDigits, TEditProgressType BehavProgrType, bool MiddleButtonIcon_D,
    TSendDirectValueToBoss SendDirectValueToBoss, TGetDirectValueFromBoss GetDirectValueFromBoss,
    TSendEditCommandToBoss SendEditCommandToBoss, TGetProgressValueFromBoss GetProgressValueFromBoss)
{
    // The four callbacks are moved into the handler, so the parameters must not be used after this
    // statement.
    auto* h = new TPseudo_EditApplHandler(Name, MegaMicro, ResultDigits, BehavProgrType, MiddleButtonIcon_D,
                                          std::move(SendDirectValueToBoss), std::move(GetDirectValueFromBoss),
                                          std::move(SendEditCommandToBoss), std::move(GetProgressValueFromBoss));
    std::unique_ptr<TAppleHandler> guard(h);
    h->SetColorBits(SourceBits);
    h->SetIncrementType(aIncType);
    AddCommand(S, guard.release(), false);
    return h;
}

TLabelApplHandler* TRootTreeSpider::AddLabelApplHandler(const QString& aName, const QString& InitString,
                                                        const QString& S, std::uint64_t SourceBits)
{
    auto* h = new TLabelApplHandler(aName, InitString);
    std::unique_ptr<TAppleHandler> guard(h);
    h->SetColorBits(SourceBits);
    AddCommand(S, guard.release(), false);
    return h;
}

TTextStringAppleHandler* TRootTreeSpider::AddTextStringHandler(const QString& aName, const QString& S,
                                                               TApplChangeProc aAfterChange,
                                                               TApplChangeProc aBeforeChange)
{
    auto* h = new TTextStringAppleHandler(aName, aAfterChange, aBeforeChange);
    AddCommand(S, h, false);
    return h;
}

TTextStringAppleHandler* TRootTreeSpider::AddTextStringCommand(const QString& S, TApplChangeProc aAfterChange,
                                                               TApplChangeProc aBeforeChange)
{
    return AddTextStringHandler(kNoName, S, aAfterChange, aBeforeChange);
}

TSideCommandAppleHandler* TRootTreeSpider::AddSideMenuExecHandler(const QString& aName, const QString& S,
                                                                  TApplChangeProc aAfterChange)
{
    auto* h = new TSideCommandAppleHandler(aName, aAfterChange);
    AddCommand(S, h, false);
    return h;
}

TSideCommandAppleHandler* TRootTreeSpider::AddSideMenuCommand(const QString& S, TApplChangeProc aAfterChange)
{
    return AddSideMenuExecHandler(kNoName, S, aAfterChange);
}

TMainCommandAppleHandler* TRootTreeSpider::AddMainMenuHandler(const QString& aName, const QString& S,
                                                              const QString& MenuMnemonic, TApplChangeProc aWhatDo,
                                                              int ARadioMenuItem)
{
    auto* h = new TMainCommandAppleHandler(aName, MenuMnemonic, aWhatDo, ARadioMenuItem);
    AddCommand(S, h, false);
    // Called last, when AddCommand has already given the handler its command text and stored it in
    // the tree.
    h->CheckAction();
    return h;
}

TMainCommandAppleHandler* TRootTreeSpider::AddMainMenuCommand(const QString& S, const QString& MenuMnemonic,
                                                              TApplChangeProc aWhatDo, int ARadioMenuItem)
{
    return AddMainMenuHandler(kNoName, S, MenuMnemonic, aWhatDo, ARadioMenuItem);
}

TSourceApplHandler* TRootTreeSpider::AddSourceListBoxHndlr(const QString& aName, int InitVal, const QString& S,
                                                           const QString& ItemMnemonics,
                                                           TGetSourceItemsDelimitedStrings GetSourceItemsDelimitedStrings,
                                                           TGetTextAndBgColorOfItem GetTextAndBgColorOfItem,
                                                           TApplChangeProc aAfterChange, std::uint64_t DisabledItems,
                                                           TApplChangeProc aBeforeChange)
{
    // The disabled items go in through the constructor, so no setter runs before AddCommand and no
    // guard is needed.
    auto* h = new TSourceApplHandler(aName, InitVal, ItemMnemonics, std::move(GetSourceItemsDelimitedStrings),
                                     std::move(GetTextAndBgColorOfItem), aAfterChange, DisabledItems, aBeforeChange);
    AddCommand(S, h, false);
    return h;
}

TSourceApplHandler* TRootTreeSpider::AddSourceListBoxHandler(int InitVal, const QString& S,
                                                             const QString& ItemMnemonics,
                                                             TGetSourceItemsDelimitedStrings GetSourceItemsDelimitedStrings,
                                                             TGetTextAndBgColorOfItem GetTextAndBgColorOfItem,
                                                             TApplChangeProc aAfterChange,
                                                             std::uint64_t DisabledItems,
                                                             TApplChangeProc aBeforeChange)
{
    return AddSourceListBoxHndlr(kNoName, InitVal, S, ItemMnemonics, std::move(GetSourceItemsDelimitedStrings),
                                 std::move(GetTextAndBgColorOfItem), aAfterChange, DisabledItems, aBeforeChange);
}

TFlyListBoxHandler* TRootTreeSpider::AddFlyListBoxHandler(const QString& aName, int InitVal, const QString& S,
                                                          TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange)
{
    auto* h = new TFlyListBoxHandler(aName, InitVal, aAfterChange, aBeforeChange);
    AddCommand(S, h, false);
    return h;
}

TApplStringHandler* TRootTreeSpider::AddGpibStringHandler(const QString& S, TApplStringFunction AGpibStringFunct,
                                                          int Tag)
{
    auto* h = new TApplStringHandler(AGpibStringFunct, Tag);
    AddCommand(S, h, false);
    return h;
}

TApplComplexObjHandler* TRootTreeSpider::AddComplexObjectHandler(const QString& S,
                                                                 TApplComplexObjControlFunction ControlFunction)
{
    return AddComplexObjectHandler(S, new TApplComplexObjHandler(ControlFunction));
}

// Accepts a handler built by the caller, which allows derived types. It must come from new and
// must not be deleted by the caller, because the tree owns it from here on.
TApplComplexObjHandler* TRootTreeSpider::AddComplexObjectHandler(const QString& S, TApplComplexObjHandler* Handler)
{
    AddCommand(S, Handler, false);
    return Handler;
}
