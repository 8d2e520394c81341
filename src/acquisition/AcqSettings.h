#pragma once
// The "Acq:" settings as the acquisition reads them: the values mirrored by
// the commands' change actions (acquisition/AcquisitionCommands.cpp makes the
// handlers and acts on their changes), so that they are read cheaply with or
// without a command tree, and the figures of the run derived from them with
// the timebase and the deskew.
#include <QString>
#include <cstdint>
#include <type_traits>

class TAppleHandler;
class TCheckSwApplHandler;
class TDoubleEditApplHandler;
class TIntEditApplHandler;
class TLabelApplHandler;
class TOnOffAppleHandler;
class TRadioSwApplHandler;

// "Acq:Mode" items.
enum { amSample, amAverage, amEnvMinMax, amEnvMin, amEnvMax, amPeakDetect, amHighRes, amSegmented };

struct TAcqSettings {
    int Mode = amSample;
    int NAvg = 2;
    int NEnv = 2;
    double HiResBits = 13.5;
    uint8_t HiResChs = 0x0F;
    int RunUntil = 0;
    uint64_t Action = 0;
    uint64_t ActionBefore = 0;
    int FileFormat = 0;
    QString BaseName;
    QString Folder;
    int NSegments = 1;
    int SelectedSeg = 1, FirstSeg = 1, LastSeg = 10;
    int ViewMode = 0;
};
TAcqSettings& AcqSettings();

// The "Acq:" handlers of the current command tree (all null while none is
// registered), kept by CreateAcqHandlers.
struct TAcqHandlers {
    int Generation = -1;
    TRadioSwApplHandler* RunUntil = nullptr;
    TIntEditApplHandler* NAcq = nullptr;
    TCheckSwApplHandler* Action = nullptr;
    TRadioSwApplHandler* FileFormat = nullptr;
    TRadioSwApplHandler* Mode = nullptr;
    TIntEditApplHandler* NAvg = nullptr;
    TIntEditApplHandler* NEnv = nullptr;
    TLabelApplHandler* PkInterval = nullptr;  // "NOGPIB:PkInterval"
    TDoubleEditApplHandler* HiResBits = nullptr;
    TCheckSwApplHandler* HiResChs = nullptr;
    TLabelApplHandler* MaxNSegments = nullptr;  // "Acq:Segment:MaxNSeg"
    TIntEditApplHandler* NSegments = nullptr;
    TAppleHandler* SegmentSource = nullptr;
    TRadioSwApplHandler* ViewMode = nullptr;
    TIntEditApplHandler* SelectedSeg = nullptr;
    TIntEditApplHandler* FirstSeg = nullptr;
    TIntEditApplHandler* LastSeg = nullptr;
    TAppleHandler* FindBadSegment = nullptr;
    TOnOffAppleHandler* TimeTable = nullptr;
};
TAcqHandlers& AcqHandlers();
// Enables or disables a handler, when there is one.
void EnableHandler(TAppleHandler* handler, bool enabled);
// Changes a kept handler's value from the program, as a command would (its
// change action runs and its controls follow), when there is one.
template <class THandler, class TValue>
void ChangeHandler(THandler* handler, TValue value)
{
    if (handler) handler->ChangeValueFromProgram(value);
}
// A kept handler's value, or the fallback while no command tree holds it.
template <class THandler>
auto ValueOr(const THandler* handler, std::remove_cvref_t<decltype(handler->GetValueForProgram())> fallback)
{
    return handler ? handler->GetValueForProgram() : fallback;
}

bool IsAverageAcqMode();
bool IsSegmentedAcqMode();
// The settings' mirrors back to their start values, at the end of the
// program: an acquisition run on without it (no command tree) never asks for
// the ended program's run-until count.
void ForgetAcquisitionSettings();
bool IsRunUntilNAcq();
bool IsRunUntilBeep();
bool IsRunUntilSave();
int GetAcqFileFormat();  // 0 Binary, 1 Verbose, 2 YOnly
// The autosave base name (with the format's extension) and folder.
QString GetAutosaveBaseName();
QString GetAutosaveFolder();
// Record points of one pass, per channel with or without the deskew margins,
// and the margins (samples before and after the record).
double GetRecordPointsPerPass();
int32_t GetAcqPointsPerChannel(bool withMargins);
int GetMaxDeskewMargin();
int GetMinDeskewMargin();
// Segments: 0-based indexes of the 1-based settings.
int GetSelectedSegment();
void SetSelectedSegment(int index);
int GetFirstSegment();
void SetFirstSegment(int index);
int GetLastSegment();
void SetLastSegment(int index);
int GetSegmentCount();
void SetSegmentCount(int n);
int GetSegmentViewMode();  // 0 Off, 1 Overlay, 2 OverSel
void SetSegmentViewMode(int mode);
void SetSegmentEditMaximum(int n);
void UpdateSelectedSegEnabled(bool flag);
void SetSegmentHandlersEnabled(bool segmented);
// "Acq:Mode": 0 Sample, 1 Average, 2 EnvMinMax, 3 EnvMin, 4 EnvMax,
// 5 PeakDetect, 6 HighRes, 7 Segmented; ForCalc reports Segmented as Sample.
int GetAcqModeRaw();
int GetAcqModeForCalc();
// "Acq:NAvg" 2..4096, "Acq:NEnv" 2..8192, "Acq:HiResBits" 12.5..16 and the
// channel set of "Acq:HiResChs" (bit c = channel c).
int GetAcqNAvg();
void SetAcqNAvg(int n);
int GetAcqNEnv();
void SetAcqNEnv(int n);
double GetAcqHiResBits();
void SetAcqHiResBits(double bits);
void SetAcqHiResChs(uint8_t channelSet);
// The high-resolution channels the model has; whether channel c averages now;
// the window N of the mean (12.5 bits: 2 ... 16 bits: 256).
uint8_t GetHiResChannelMask();
bool IsHiResChannel(int channel);
int GetHiResPoints();
// Sub-acquisitions per displayed waveform (Average 2, 4 or 8; envelopes NEnv,
// or 1,000,000 from 6001 on; else 1), the random interleave factor and the
// passes that complete one random sub-acquisition.
uint32_t GetSubAcqPerWaveform();
int32_t GetRandomInterleaveFactor();
int32_t GetRandomPassesPerAcq();
