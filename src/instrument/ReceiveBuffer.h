#pragma once
// The ring that receives the acquisition's word stream from either transport,
// the start of one acquisition run, and the readers that move newly arrived
// bytes into the ring. Writers receive straight into the ring in pieces no
// longer than its contiguous room, so the ring is never overrun.
#include <QDateTime>
#include <cstdint>
#include <memory>

class TGetSingalBuffer {
public:
    static constexpr uint32_t kBytes = 560000;
    static constexpr uint32_t kWords = kBytes / 2;

    TGetSingalBuffer() { ClearBuffer(); }
    void ClearBuffer();
    // The place for the next received bytes and how many fit there in one piece.
    uint32_t PutBytesPlaceData(uint8_t*& Address);
    // Commits n bytes written at the place given; more than the room is an internal failure.
    void Putting_N_Bytes(uint32_t n);
    uint32_t ReadyAllPoints() const;
    bool Extract_aPoint(uint16_t& Word);
    // Takes n words; more than are ready is an internal failure.
    void Getting_N_Points(uint32_t n);
    // The word at reading index + i without taking it; -1 outside the ready words.
    int32_t Value(int32_t i) const;
    // Copies up to max of the ready words, in order, without taking them; their number.
    uint32_t PeekPoints(uint16_t* out, uint32_t max) const;

    uint32_t IndexByteForPutting() const { return FIndexByteForPutting; }
    uint32_t IndexWordForGetting() const { return FIndexWordForGetting; }
    bool BufFull() const { return FBufFull; }
    bool BufNotPoints() const { return FBufNotPoints; }

private:
    uint32_t Room() const;
    uint8_t FByteBuff[kBytes];
    uint32_t FIndexByteForPutting = 0;
    uint32_t FIndexWordForGetting = 0;
    bool FBufFull = false;
    bool FBufNotPoints = true;
};

// The process-wide ring (created on first use or by the start-up, which also
// makes the acquisition break drain through DrainAcquisitionStream).
TGetSingalBuffer& GetSingalBuffer();
void InitializeGetSingalBuffer();
void FinalizeGetSingalBuffer();

// Starts one acquisition of the channel set (bit i = channel i): the demo
// instrument without real data, else "Run:GO".
void StartAcquisitionRun(uint8_t ChannelSet);
// Moves newly arrived bytes into the ring; Ready is the count of whole words.
// NoCheck lets the acquisition break drain without a running acquisition.
bool ReadAcquisitionData(uint32_t& Ready, bool NoCheck);
// Reads and discards the rest of a broken run until a read ends with the
// end-of-signal code (0, 2827, also split over two reads); false when a read
// failed or the stream did not end within 5 s. While the main window asks
// whether it may close (the closing switch) it stops after 23 reads; while the
// work with the instrument is being stopped (the stop-work switch) it reads
// nothing.
bool DrainAcquisitionStream();
void SetDrainClosingSwitch(bool on);
bool DrainClosingSwitch();
void SetDrainStopWorkSwitch(bool on);
bool DrainStopWorkSwitch();

// LAN routing: while a run or its drain is in progress received bytes go to
// the ring. Returns the number of bytes taken (at most the ring's room).
bool LanDataGoesToRing();
int PutLanDataIntoRing(const char* Data, int Count);
QDateTime LastLanDataTime();
