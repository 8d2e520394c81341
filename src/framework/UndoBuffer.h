#pragma once
// Undo and redo of handler values: a ring of frames, each holding the old
// value texts of the handlers one user action changed. Replaying a frame
// records the current values into the same slot, which becomes the frame of
// the opposite direction.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "framework/RemoteAdmission.h"

class TAppleHandler;

struct TUndoEntry {
    QString Text;
    TAppleHandler* Handler = nullptr;
};
using TUndoFrame = std::vector<TUndoEntry>;

struct TUndoKadr {
    int FIndx = 0;
    int Indx() const { return FIndx; }
};

// Hooks of the module: availability of undo and redo (the shell enables its
// commands by them), and the keypad's request to keep its changes in one frame.
extern void (*OnUndoAvailable)(bool Available);
extern void (*OnRedoAvailable)(bool Available);
extern bool (*OnUndoSuppressed)();

class TUndoBuffer {
public:
    static constexpr int kFrames = 100;

    TUndoBuffer();
    void ClearUndoRedoObject();
    // The next recorded change opens a new frame.
    void StartPutting();
    // Records a handler's old value; one entry per handler and frame.
    void AddCommand(const QString& Command, TAppleHandler* AHnd);
    // The frame to replay backwards or forwards; null while disabled. The
    // list stays valid until the next StartUndo or StartRedo.
    const TUndoFrame* StartUndo();
    const TUndoFrame* StartRedo();
    void KillRedoBuffer();
    // The next recorded change opens a frame newer than any frame of any
    // buffer so far (after changes were recorded into another buffer).
    void SkipToNewestAge();
    // The next recorded change records at an age newer than any so far, in
    // the frame it would have joined anyway.
    void CatchUpAge();

    // The ring as it stands. A change that recorded into the ring and was
    // then taken back whole (a setup recall that failed and set the settings
    // of before again) puts the ring back, so that it leaves no step behind.
    // The counters below only grow: putting the ring back counts as a move,
    // and the next change records at an age newer than any so far.
    struct TRing {
        std::array<TUndoFrame, kFrames> List;
        bool LastMoutionRight = true;
        int CurrentIndex = 0;
        int FirstWrite = 0;
        int LastWrite = 0;
        int Writing = 0;
        bool UndoEmpty = true;
        bool RedoEmpty = true;
        bool CurrentEmpty = true;
        bool StartNew = true;
        std::vector<const TAppleHandler*> CheckUnical;
    };
    TRing Ring() const;
    void PutBackRing(const TRing& Ring);

    // Counters for a caller that must tell later which frames were made
    // while it waited: frames opened so far, and moves through the ring
    // (undo, redo, clearing) so far.
    std::uint64_t FramesOpened() const { return FFramesOpened; }
    std::uint64_t Moves() const { return FMoves; }
    // The current frame as it stands; after an undo, the values the replay
    // found, which a redo would give back.
    const TUndoFrame& CurrentFrame() const { return FList[size_t(FCurrentKadr.FIndx)]; }

    bool UndoBufferEmpty() const { return FHidedUndoBufferEmpty; }
    bool RedoBufferEmpty() const { return FHidedRedoBufferEmpty; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    std::uint32_t Age() const { return FAge; }
    int CurrentIndex() const { return FCurrentKadr.FIndx; }

private:
    static int Next(int i);
    static int Prev(int i);
    void SetUndoEmpty(bool Empty);
    void SetRedoEmpty(bool Empty);
    const TUndoFrame* SwapOut();

    std::array<TUndoFrame, kFrames> FList;
    bool FLastMoutionRight = true;
    TUndoKadr FCurrentKadr;
    int FFirstWriteKadr = 0;
    int FLastWriteKadr = 0;
    bool FEnabled = false;
    bool FHidedUndoBufferEmpty = true;
    bool FHidedRedoBufferEmpty = true;
    TUndoFrame* FWritingKadrStrLst = nullptr;
    TUndoFrame FReadingKadrStrLst;  // the spare list
    bool FCurrectKadrEmpty = true;
    bool FStartNewKadr = true;
    std::uint32_t FAge = 1;
    std::vector<const TAppleHandler*> FCheckUnical;  // sorted
    std::uint64_t FFramesOpened = 0;
    std::uint64_t FMoves = 0;
};

// The process-wide buffer, between InitializeUndoBuffer and FinalizeUndoBuffer.
extern TUndoBuffer* UndoBuffer;
// Creates (or replaces by an empty, disabled one) the global buffer.
void InitializeUndoBuffer();
void FinalizeUndoBuffer();

// What the handlers' undo hooks are installed to: the newest recording
// procedure frame, else the ring. Program code that opens an undo step calls
// UndoStartPutting, never the ring's StartPutting, so that a procedure's own
// steps stay in its frame.
void UndoStartPutting();
void UndoAddEntry(const QString& Text, TAppleHandler* Handler);
int UndoCurrentAge();
// Installs the three hooks above into the handler module.
void InstallUndoHooks();

// A procedure that sets what it needs and puts it back at its end (a
// calibration, the trials of autoscale and of the pattern search, the
// low-jitter characterization and its phase-zero measurement) records what it
// changes in a frame of its own, outside the ring: a click, a box's OK, a
// measurement list that opens a frame of the user's meanwhile can neither
// join nor displace it, and the ring keeps only the user's own steps. While a
// frame lives it holds the remote line: a remote client's settings are
// refused (queries are answered), since a setting made meanwhile could be
// taken back by the procedure's end. Frames nest; the newest records and
// names the procedure in the refusal.
class TProcedureFrame {
public:
    // Title names the procedure; Doing is the identifier of the message text
    // that says what it does with the settings when it ends.
    TProcedureFrame(const QString& Title, const char* Doing);
    // Ends the hold; what the frame recorded and was not put back stays as
    // it is. The ring's next change records at a newer age.
    ~TProcedureFrame();
    TProcedureFrame(const TProcedureFrame&) = delete;
    TProcedureFrame& operator=(const TProcedureFrame&) = delete;

    // Stops recording, for a procedure that waits between two parts of its
    // own (the user's changes meanwhile are the user's); Resume records again.
    void Pause();
    void Resume();
    // Sets every setting the frame recorded back to the value it had before
    // the procedure first changed it. The frame goes on recording what
    // changes until it ends, so that the procedure's own putting back after
    // this (values it kept itself) stays out of the user's ring.
    void PutBack();
    bool Recording() const { return FRecording; }
    const QString& Title() const { return FTitle; }
    const char* Doing() const { return FDoing; }

private:
    friend void UndoStartPutting();
    friend void UndoAddEntry(const QString& Text, TAppleHandler* Handler);
    friend int UndoCurrentAge();
    friend void FinalizeUndoBuffer();
    void NewAge();
    void Forget();
    void Add(const QString& Text, TAppleHandler* Handler);

    QString FTitle;
    const char* FDoing;
    TUndoFrame FEntries;
    std::vector<const TAppleHandler*> FRecorded;  // sorted
    std::uint32_t FAge = 0;
    bool FRecording = true;
    // The hold on the remote line, for the frame's life (until the tree it
    // recorded for is gone).
    std::optional<TAdmissionToken> FHold;
};

// Replays a frame: ascending UndoRedoAge of the handlers, equal ranks in
// recording order, each through the handler's ExecUndoCommand. Every entry
// is replayed; the first that failed raises its error afterwards.
void ReplayUndoFrame(const TUndoFrame& Frame);
