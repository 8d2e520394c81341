#pragma once
// The runs of samples a trace layer puts off until the screen is next looked
// at (the walkthrough of a frame: display/PutOffRuns.cpp).
// Between two looks a run of samples only takes its new pixels: the
// counts, the live bits and the ink follow once, at the look, from where
// each sample was at the last look to where it is now. What many runs
// change and change back between two looks then costs nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

class TTotalSignalLayer;

class TPutOffRuns {
public:
    explicit TPutOffRuns(TTotalSignalLayer& layer) : FLayer(layer) {}
    TPutOffRuns(const TPutOffRuns&) = delete;
    TPutOffRuns& operator=(const TPutOffRuns&) = delete;

    // Whether samples were put off since the last look.
    bool RunsOff() const { return FOffEnd > FOffFirst; }
    // The pixel the counts now hold for a sample given its pixel plainly.
    void SetLook(size_t i, int x, int y)
    {
        if (i < FLookY.size()) {
            FLookX[i] = x;
            FLookY[i] = y;
        }
    }
    // The first used samples hold no pixel in the counts any more.
    void ForgetLookRows(int used);
    // The plain run of samples put off: sample q has the index first + q x
    // step, the time index x dt + t0 and the voltage volts[q]; keep: the
    // persistence ink keeps the pixels taken and left on the way.
    void PutOffRun(int first, int step, int count, const double* volts, double dt, double t0, bool keep);
    // Settling in two pieces: the counts, live bits and marks of the moves
    // put off, which hands the pixels taken on the way to FKeepOff; then
    // those of them no sample covers, kept by the ink. Runs put off in
    // between note their pixels afresh in FTakenOff; nothing else that reads
    // the ink comes in between (whoever does settles, or keeps first).
    // The layer's SettleRest() holds while KeepLeft waits.
    void SettleMoves();
    void KeepLeft();

private:
    TTotalSignalLayer& FLayer;
    // Per sample: the pixel the counts hold (the one of the last look), for
    // the first FLookX.size() samples (those after have had no run put off).
    // It differs from the sample's pixel only for samples put off since, all
    // between FOffFirst and FOffEnd: the look finds the moves by comparing,
    // so a run put off only writes its pixels.
    std::vector<int32_t> FLookX, FLookY;
    int FOffFirst = 0, FOffEnd = 0;
    // FLookX and FLookY for samples up to last.
    void FitLook(int last);
    // The samples put off that moved and the pixels they had at the last look
    // (row 0: no pixel to leave), made by the look; answers how many.
    size_t CollectMoves();
    std::vector<int32_t> FMoveIndex, FMoveX0, FMoveY0;
    // The pixels runs put off gave their samples (persistence ink only):
    // those no sample covers at the look were left in between, and are kept. One bit
    // a pixel, words of 32 rows column by column (two to a word of the
    // layer's live bits).
    std::vector<uint32_t> FTakenOff;
    // The words of FTakenOff that hold a bit, the first FTakenListed, each
    // once, as the column and the 64 rows of the pixel that set it first
    // (both words of a pair may be listed): the look visits those alone.
    std::vector<uint32_t> FTakenList;
    size_t FTakenListed = 0;
    // The look walks every word instead (FTakenList is not kept).
    bool FTakenAll = false;
    static uint32_t TakenEntry(int x, int y) { return uint32_t(x) << 5 | uint32_t(y) >> 6; }
    // Words of FTakenOff a column.
    int TakenWords() const;
    // The word of FTakenOff (and FKeepOff) that holds pixel (x, y).
    size_t TakenWord(int x, int y) const;
    // Notes pixel (x, y), inside the layer's border, in FTakenOff (and FTakenList).
    void NoteTaken(int x, int y);
    // The pixels runs of samples apart put off gave them (inside the
    // layer's border), as x << 16 | y in turn, the first FTakenQueued: a run
    // writes them one after another, where noting each would touch a line
    // of FTakenOff per sample; the look notes them. At most kTakenQueue,
    // and a chunk of a run more.
    std::vector<uint32_t> FTakenQueue;
    size_t FTakenQueued = 0;
    static constexpr size_t kTakenQueue = size_t(1) << 15;
    // Notes the pixels queued, in turn.
    void NoteQueued();
    // FTakenOff and FTakenList of the layer's size, all clear when they had another.
    void FitTakenOff();
    std::vector<uint32_t> FKeepOff, FKeepList;
    size_t FKeepListed = 0;
    bool FKeepAll = false;
    uint32_t FKeepStamp = 0;
    // When the last run put off was drawn: the ink's stamp of what it left.
    uint32_t FStampOff = 0;
    // Samples k0 .. n - 1 of a chunk of such a run (sample k: index i0 + k x
    // step, pixel (xs[k], ys[k])), one at a time.
    void PutOffSamples(int i0, int step, int k0, int n, const int* xs, const int* ys, bool keep);
    // Asks the memory for the count of pixel (x, y), which leaving it writes.
    void PrefetchCount(int x, int y) const;
    // Asks for the pixels of samples i0 + k x step (k < n), which putting
    // them off writes.
    void PrefetchRun(int i0, int step, int n) const;
};
