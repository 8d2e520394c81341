#include "framework/UndoBuffer.h"

#include <QCoreApplication>
#include <algorithm>
#include <exception>
#include <numeric>

#include "common/IniFileDot.h"
#include "framework/Handlers.h"
#include "framework/Hooks.h"
#include "framework/LanguageStrings.h"
#include "platform/Errors.h"
#include "platform/Retire.h"

void (*OnUndoAvailable)(bool Available) = nullptr;
void (*OnRedoAvailable)(bool Available) = nullptr;
bool (*OnUndoSuppressed)() = nullptr;
KESTRA_SLOT_VIEW(gUndoAvailableView, "UndoBuffer.UndoAvailable", OnUndoAvailable);
KESTRA_SLOT_VIEW(gRedoAvailableView, "UndoBuffer.RedoAvailable", OnRedoAvailable);
KESTRA_SLOT_VIEW(gUndoSuppressedView, "UndoBuffer.UndoSuppressed", OnUndoSuppressed);

TUndoBuffer* UndoBuffer = nullptr;

namespace {
// Ages never go back within the process: handlers outlive buffers (an
// instrument change replaces the buffer) and record only when the age passes
// the one they last recorded at.
std::uint32_t gHighestAge = 0;
void NoteAge(std::uint32_t a) { gHighestAge = std::max(gHighestAge, a); }
} // namespace

TUndoBuffer::TUndoBuffer()
{
    ClearUndoRedoObject();
}

int TUndoBuffer::Next(int i)
{
    KASSERT(i >= 0 && i < kFrames, QStringLiteral("Incorrect Index"));
    return i == kFrames - 1 ? 0 : i + 1;
}

int TUndoBuffer::Prev(int i)
{
    KASSERT(i >= 0 && i < kFrames, QStringLiteral("Incorrect Index"));
    return i == 0 ? kFrames - 1 : i - 1;
}

void TUndoBuffer::SetUndoEmpty(bool Empty)
{
    FHidedUndoBufferEmpty = Empty;
    if (OnUndoAvailable) OnUndoAvailable(!Empty);
}

void TUndoBuffer::SetRedoEmpty(bool Empty)
{
    FHidedRedoBufferEmpty = Empty;
    if (OnRedoAvailable) OnRedoAvailable(!Empty);
}

void TUndoBuffer::ClearUndoRedoObject()
{
    for (TUndoFrame& f : FList) f.clear();
    FReadingKadrStrLst.clear();
    FCheckUnical.clear();
    SetUndoEmpty(true);
    SetRedoEmpty(true);
    FCurrentKadr.FIndx = 0;
    FFirstWriteKadr = 0;
    FLastWriteKadr = 0;
    FWritingKadrStrLst = &FList[0];
    FLastMoutionRight = true;
    FCurrectKadrEmpty = true;
    FStartNewKadr = true;
    FAge = gHighestAge + 1;
    NoteAge(FAge);
    ++FMoves;
}

void TUndoBuffer::StartPutting()
{
    if (!FEnabled) return;
    if (OnUndoSuppressed && OnUndoSuppressed()) return;
    NoteAge(++FAge);
    FStartNewKadr = true;
}

void TUndoBuffer::SkipToNewestAge()
{
    CatchUpAge();
    FStartNewKadr = true;
}

void TUndoBuffer::CatchUpAge()
{
    FAge = gHighestAge + 1;
    NoteAge(FAge);
}

void TUndoBuffer::AddCommand(const QString& Command, TAppleHandler* AHnd)
{
    if (!FEnabled) return;
    int& idx = FCurrentKadr.FIndx;
    if (FStartNewKadr) {
        if (!(FLastMoutionRight && FCurrectKadrEmpty)) {
            if (FLastMoutionRight) idx = Next(idx);
            else FLastMoutionRight = true;
            FWritingKadrStrLst = &FList[idx];
            FWritingKadrStrLst->clear();
            FCheckUnical.clear();
            FLastWriteKadr = idx;
            // The slot after the newest frame stays free: the oldest frame goes.
            if (Next(idx) == FFirstWriteKadr) FFirstWriteKadr = Next(FFirstWriteKadr);
        }
        ++FFramesOpened;
        SetRedoEmpty(true);
    }
    KASSERT(FWritingKadrStrLst, QStringLiteral("Write Item not Defined!"));
    const auto it = std::lower_bound(FCheckUnical.begin(), FCheckUnical.end(), AHnd);
    if (it == FCheckUnical.end() || *it != AHnd) {
        FCheckUnical.insert(it, AHnd);
        FWritingKadrStrLst->push_back({Command, AHnd});
    }
    FStartNewKadr = false;
    FCurrectKadrEmpty = false;
    if (FLastMoutionRight) SetUndoEmpty(false);
}

const TUndoFrame* TUndoBuffer::SwapOut()
{
    const int idx = FCurrentKadr.FIndx;
    FReadingKadrStrLst.clear();
    FCheckUnical.clear();
    std::swap(FList[idx], FReadingKadrStrLst);
    FWritingKadrStrLst = &FList[idx];
    // The replay must record into this slot, even when a frame was requested
    // and nothing recorded before the undo began.
    FStartNewKadr = false;
    NoteAge(++FAge);
    ++FMoves;
    return &FReadingKadrStrLst;
}

const TUndoFrame* TUndoBuffer::StartUndo()
{
    if (!FEnabled) return nullptr;
    KASSERT(!FHidedUndoBufferEmpty, QStringLiteral("Undo Buffer EMPTY!"));
    if (FLastMoutionRight) FLastMoutionRight = false;
    else FCurrentKadr.FIndx = Prev(FCurrentKadr.FIndx);
    const TUndoFrame* frame = SwapOut();
    if (FCurrentKadr.FIndx == FFirstWriteKadr) SetUndoEmpty(true);
    SetRedoEmpty(false);
    return frame;
}

const TUndoFrame* TUndoBuffer::StartRedo()
{
    if (!FEnabled) return nullptr;
    KASSERT(!FHidedRedoBufferEmpty, QStringLiteral("Redo Buffer EMPTY!"));
    if (FLastMoutionRight) FCurrentKadr.FIndx = Next(FCurrentKadr.FIndx);
    else FLastMoutionRight = true;
    const TUndoFrame* frame = SwapOut();
    if (FCurrentKadr.FIndx == FLastWriteKadr) SetRedoEmpty(true);
    SetUndoEmpty(false);
    return frame;
}

void TUndoBuffer::KillRedoBuffer()
{
    FLastWriteKadr = FCurrentKadr.FIndx;
    SetRedoEmpty(true);
}

TUndoBuffer::TRing TUndoBuffer::Ring() const
{
    TRing r;
    r.List = FList;
    r.LastMoutionRight = FLastMoutionRight;
    r.CurrentIndex = FCurrentKadr.FIndx;
    r.FirstWrite = FFirstWriteKadr;
    r.LastWrite = FLastWriteKadr;
    r.Writing = FWritingKadrStrLst ? int(FWritingKadrStrLst - FList.data()) : 0;
    r.UndoEmpty = FHidedUndoBufferEmpty;
    r.RedoEmpty = FHidedRedoBufferEmpty;
    r.CurrentEmpty = FCurrectKadrEmpty;
    r.StartNew = FStartNewKadr;
    r.CheckUnical = FCheckUnical;
    return r;
}

void TUndoBuffer::PutBackRing(const TRing& Ring)
{
    KASSERT(Ring.Writing >= 0 && Ring.Writing < kFrames, QStringLiteral("Incorrect Index"));
    FList = Ring.List;
    FLastMoutionRight = Ring.LastMoutionRight;
    FCurrentKadr.FIndx = Ring.CurrentIndex;
    FFirstWriteKadr = Ring.FirstWrite;
    FLastWriteKadr = Ring.LastWrite;
    FWritingKadrStrLst = &FList[size_t(Ring.Writing)];
    FCurrectKadrEmpty = Ring.CurrentEmpty;
    FStartNewKadr = Ring.StartNew;
    FCheckUnical = Ring.CheckUnical;
    // Handlers that recorded into the withdrawn changes hold their age: the
    // next change must be newer for them to record again.
    FAge = gHighestAge + 1;
    NoteAge(FAge);
    ++FMoves;
    SetUndoEmpty(Ring.UndoEmpty);
    SetRedoEmpty(Ring.RedoEmpty);
}

namespace {
// The procedure frames alive now, oldest first.
std::vector<TProcedureFrame*>& ProcedureFrames()
{
    // Never destroyed: a frame in a procedure's static state may end after
    // the other statics of the program are gone.
    static auto* frames = new std::vector<TProcedureFrame*>;
    return *frames;
}

// The newest frame that records, or none: then the ring records.
TProcedureFrame* RecordingFrame()
{
    for (auto it = ProcedureFrames().rbegin(); it != ProcedureFrames().rend(); ++it)
        if ((*it)->Recording()) return *it;
    return nullptr;
}

// When recording passes from one frame to another or back to the ring, the
// recorder's next change must be newer than any age recorded at so far, or the
// handlers the other one touched would not record again.
void RecorderToNewestAge()
{
    if (TProcedureFrame* f = RecordingFrame()) f->Resume();
    else if (UndoBuffer) UndoBuffer->CatchUpAge();
}
} // namespace

void InitializeUndoBuffer()
{
    FinalizeUndoBuffer();
    UndoBuffer = new TUndoBuffer();
}

void FinalizeUndoBuffer()
{
    // The handlers go with the tree: a frame still alive forgets them, and a
    // new start is not held by a procedure of the run that ended.
    for (TProcedureFrame* f : ProcedureFrames()) f->Forget();
    ProcedureFrames().clear();
    delete UndoBuffer;
    UndoBuffer = nullptr;
}

TProcedureFrame::TProcedureFrame(const QString& Title, const char* Doing)
    : FTitle(Title.isEmpty() ? QStringLiteral("?") : Title), FDoing(Doing)
{
    NewAge();
    ProcedureFrames().push_back(this);
    // The refusal names the procedure and what it does with the settings at its end.
    FHold.emplace(TLineHolder::Procedure, [this] {
        return FillPercentS(GetS(QStringLiteral("RemoteProcedureUnderWay_s")), {FTitle, GetS(QLatin1String(FDoing))});
    });
}

TProcedureFrame::~TProcedureFrame()
{
    auto& frames = ProcedureFrames();
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
    RecorderToNewestAge();
}

void TProcedureFrame::NewAge()
{
    // Every handler is asked again at the new age; the frame keeps the first
    // value each one recorded, the value of before the procedure.
    FAge = gHighestAge + 1;
    NoteAge(FAge);
}

void TProcedureFrame::Pause()
{
    FRecording = false;
    RecorderToNewestAge();
}

void TProcedureFrame::Resume()
{
    FRecording = true;
    NewAge();
}

void TProcedureFrame::Forget()
{
    FEntries.clear();
    FRecorded.clear();
    FRecording = false;
    FHold.reset();
}

void TProcedureFrame::Add(const QString& Text, TAppleHandler* Handler)
{
    const auto it = std::lower_bound(FRecorded.begin(), FRecorded.end(), Handler);
    if (it != FRecorded.end() && *it == Handler) return;
    FRecorded.insert(it, Handler);
    FEntries.push_back({Text, Handler});
}

void TProcedureFrame::PutBack()
{
    // The replay's own changes land in this frame, not in the user's ring.
    Resume();
    const TUndoFrame entries = FEntries;
    try {
        ReplayUndoFrame(entries);
    } catch (...) {
        // The procedure's end must run whole (its window, its hold); the
        // failure is reported as any other, once the end is over.
        platform::PostToEventLoop(qApp, [e = std::current_exception()] { std::rethrow_exception(e); });
    }
}

void UndoStartPutting()
{
    if (TProcedureFrame* f = RecordingFrame()) f->NewAge();
    else if (UndoBuffer) UndoBuffer->StartPutting();
}

void UndoAddEntry(const QString& Text, TAppleHandler* Handler)
{
    if (TProcedureFrame* f = RecordingFrame()) f->Add(Text, Handler);
    else if (UndoBuffer) UndoBuffer->AddCommand(Text, Handler);
}

int UndoCurrentAge()
{
    if (const TProcedureFrame* f = RecordingFrame()) return int(f->FAge);
    return UndoBuffer ? int(UndoBuffer->Age()) : 0;
}

void InstallUndoHooks()
{
    OnUndoStartFrame = &UndoStartPutting;
    OnUndoAddEntry = &UndoAddEntry;
    OnUndoAge = &UndoCurrentAge;
}

void ReplayUndoFrame(const TUndoFrame& Frame)
{
    const TUndoFrame entries = Frame;
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].Handler->UndoRedoAge() < entries[b].Handler->UndoRedoAge();
    });
    // One entry that cannot be replayed does not keep the others from
    // theirs; the first failure is raised once all had their turn.
    std::exception_ptr first;
    for (const std::size_t i : order) {
        try {
            entries[i].Handler->ExecUndoCommand(entries[i].Text);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}
