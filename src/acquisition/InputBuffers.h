#pragma once
// The per-channel input buffers between the word-stream decoder and the point
// placement: each collects the ADC codes of the current series or
// acquisition as floats, with a write and a read position. The
// high-resolution variant replaces every code by the mean of a window of N
// codes centred on it (half a bit more resolution per doubling of N); it gives
// exactly one output per input code.
#include <QString>
#include <cstdint>
#include <vector>

class TInputSignalBuff {
public:
    // One value more than the longest record plus its deskew margins.
    static constexpr uint32_t kCapacity = 250041;

    explicit TInputSignalBuff(const QString& Nm);
    virtual ~TInputSignalBuff() = default;
    TInputSignalBuff(const TInputSignalBuff&) = delete;
    TInputSignalBuff& operator=(const TInputSignalBuff&) = delete;

    virtual void StartNewAcq();
    // Appends a 16-bit code (taken unsigned). A code beyond the capacity is
    // dropped and reported once per acquisition.
    virtual void PutNextChPoint(uint16_t Val);
    virtual void FinishSignal() {}
    virtual bool IsHiRes() const { return false; }

    // The next unread value; reading with nothing unread is an assertion failure.
    float GetNextChPoint();
    // Value at index; an index not yet written is an assertion failure.
    float GetVal(uint32_t index) const;
    void Empty()
    {
        FPutIndex = 0;
        FGetIndex = 0;
    }
    // Plain appends in bulk, for the decoder's run of data words: where the
    // next value goes and how many still fit (Room); Appended commits n of
    // them. Only the plain buffer takes codes this way: the high-resolution
    // one must see each code (IsHiRes).
    float* AppendPlace() { return FValues + FPutIndex; }
    uint32_t Room() const { return kCapacity - FPutIndex; }
    void Appended(uint32_t n) { FPutIndex += n; }
    // The unread values in bulk, for the placement: UnreadValues() holds
    // GetUnreadPointsCount() of them; MarkRead(n) takes n.
    const float* UnreadValues() const { return FValues + FGetIndex; }
    void MarkRead(uint32_t n) { FGetIndex += n; }
    uint32_t GetIndOfFirstUnreadPoint() const { return FGetIndex; }
    uint32_t GetUnreadPointsCount() const { return FPutIndex - FGetIndex; }
    uint32_t WrittenCount() const { return FPutIndex; }
    void SetAllPointsReaded()
    {
        if (FGetIndex < FPutIndex) FGetIndex = FPutIndex;
    }
    void ResetRead() { FGetIndex = 0; }
    // All points of the record length last sent to the instrument arrived.
    bool SignalFinished() const;
    // Moves the unread values to the start of the buffer.
    void Compact();
    const QString& Name() const { return FName; }

protected:
    TInputSignalBuff(const QString& prefix, const QString& Nm);
    void Output(float v);

    // What every append and read uses, first: on the line of the object's
    // start, beside the table of its virtual functions.
    // The values start on a cache line of the storage: the decoder's wide
    // stores from the start of an acquisition each fill one line instead of
    // straddling two (a sixth of its time where the heap left the vector
    // off a line).
    float* FValues = nullptr;
    uint32_t FPutIndex = 0;
    uint32_t FGetIndex = 0;
    bool FOverflowReported = false;
    QString FName;
    std::vector<float> FStorage;
};

class THiResInputSignalsBuff : public TInputSignalBuff {
public:
    explicit THiResInputSignalsBuff(const QString& Nm);
    void StartNewAcq() override;
    void PutNextChPoint(uint16_t Val) override;
    // Emits the last N / 2 means, the positions after the record taking the last code.
    void FinishSignal() override;
    bool IsHiRes() const override { return true; }
    // N is one of 2, 4, ..., 256; anything else is an assertion failure (the
    // value is still taken, limited to the ring).
    void SetHiResPoints(int N);
    int HiResPoints() const { return FHiResPoints; }

private:
    void Push(uint16_t code);
    int FHiResPoints = 2;
    int FHiResPoints_2 = 1;
    uint16_t FSmoothBuf[257] = {};
    int32_t FSmoothIndex = 0;
    uint32_t FSmoothSum = 0;
    int32_t FSmSumN = 0;
    bool FStartPhase = true;
    uint32_t FInputs = 0;  // codes taken in this acquisition
};

// ---- the table of the four channel buffers ---------------------------------------
// Null until RecreateInputBuffers made it.
TInputSignalBuff* InputBuffer(int channel);
// At each cycle start: plain buffers, or high-resolution ones for the
// channels of "Acq:HiResChs" while the mode is HighRes; a buffer of the wrong
// kind is replaced, one of the right kind kept.
void RecreateInputBuffers();
void StartNewAcqAllBuffers();
void FinishAllInputBuffers();
void CompactAllInputBuffers();
bool AreAllInputBuffersEmpty();
bool AnyInputBufferUnread();
// Smallest unread count of the channels in the mask; 2^31 - 1 for an empty mask.
uint32_t MinUnreadOfMask(uint8_t mask);
void FreeInputBuffers();
