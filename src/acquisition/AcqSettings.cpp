/*
 * Holds the acquisition settings in one process-wide record and derives the run's figures from it:
 * points per channel, deskew margins, random passes and sub-acquisitions. Getters read that record
 * directly, so they work with or without a command tree. Setters go through the matching handler
 * when the tree has one and write the record themselves only when it has none. The derived figures
 * are computed anew at each call from the record, the timebase and the deskew control, so they
 * follow a change at once.
 */
#include "acquisition/AcqSettings.h"

#include <algorithm>
#include <cmath>

#include "acquisition/ChannelAccess.h"
#include "acquisition/TimeBaser.h"
#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/DataFolders.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "waveforms/AcquisitionState.h"

TAcqSettings& AcqSettings()
{
    static TAcqSettings s;
    return s;
}

TAcqHandlers& AcqHandlers()
{
    static TAcqHandlers h;
    // Drops pointers kept from an earlier tree. The fresh struct has Generation -1, so whoever
    // fills in handlers must also store the current generation, or the next call clears them
    // again.
    if (h.Generation != RootTreeGeneration()) h = TAcqHandlers();
    return h;
}

int GetAcqModeRaw() { return AcqSettings().Mode; }

int GetAcqModeForCalc() { return AcqSettings().Mode == amSegmented ? amSample : AcqSettings().Mode; }

bool IsAverageAcqMode() { return AcqSettings().Mode == amAverage; }

bool IsSegmentedAcqMode() { return AcqSettings().Mode == amSegmented; }

int GetAcqNAvg() { return AcqSettings().NAvg; }

int GetAcqNEnv() { return AcqSettings().NEnv; }

double GetAcqHiResBits() { return AcqSettings().HiResBits; }

bool IsRunUntilNAcq() { return AcqSettings().RunUntil == 1; }

bool IsRunUntilBeep() { return (AcqSettings().Action & 1) != 0; }

bool IsRunUntilSave() { return (AcqSettings().Action & 2) != 0; }

int GetAcqFileFormat() { return AcqSettings().FileFormat; }

QString GetAutosaveBaseName() { return AcqSettings().BaseName; }

QString GetAutosaveFolder()
{
    // Filled in on first use and then kept, so a later change of the data folder is not picked up
    // until the settings are reset.
    if (AcqSettings().Folder.isEmpty()) AcqSettings().Folder = GetDataFolder(TDataFolder::AcquisitionLimitFiles);
    return AcqSettings().Folder;
}

void SetAcqNAvg(int n)
{
    n = std::clamp(n, 2, 4096);
    if (auto* h = AcqHandlers().NAvg) h->ChangeValueFromProgram(n);
    else AcqSettings().NAvg = n;
}

void SetAcqNEnv(int n)
{
    n = std::clamp(n, 2, 8192);
    if (auto* h = AcqHandlers().NEnv) h->ChangeValueFromProgram(n);
    else AcqSettings().NEnv = n;
}

void SetAcqHiResBits(double bits)
{
    bits = std::clamp(bits, 12.5, 16.0);
    if (auto* h = AcqHandlers().HiResBits) h->ChangeValueFromProgram(bits);
    else AcqSettings().HiResBits = bits;
}

void SetAcqHiResChs(uint8_t channelSet)
{
    if (auto* h = AcqHandlers().HiResChs) h->ChangeValueFromProgram(channelSet & 0x0F);
    else AcqSettings().HiResChs = channelSet & 0x0F;
}

uint8_t GetHiResChannelMask()
{
    uint8_t m = 0;
    // Bits for channels beyond the model's last are dropped: with two channels, a setting of 0x0F
    // gives 0x03.
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c)
        if (AcqSettings().HiResChs & (1u << c)) m |= uint8_t(1u << c);
    return m;
}

bool IsHiResChannel(int channel)
{
    // The range test comes before the shift, which is undefined for a negative channel.
    return AcqSettings().Mode == amHighRes && channel >= 0 && channel < 4 && (GetHiResChannelMask() & (1u << channel));
}

int GetHiResPoints()
{
    // The small addend lifts exact halves off the tie, which nearbyint would otherwise round to
    // even: 12.5 bits would give 1 instead of 2.
    const double b = AcqSettings().HiResBits - 12 + 1e-6;
    const double whole = std::trunc(b);
    // Each whole bit above 12 takes four times the points and a half bit doubles them: 13.5 bits
    // gives 4 * 2 = 8.
    return int(std::pow(4.0, whole) * (std::nearbyint(b - whole) + 1));
}

uint32_t GetSubAcqPerWaveform()
{
    switch (GetAcqModeForCalc()) {
    // NAvg below 32 gives 2, 32 to 255 gives 4, and 256 or more gives 8.
    case amAverage: return AcqSettings().NAvg < 32 ? 2 : AcqSettings().NAvg >= 256 ? 8 : 4;
    case amEnvMinMax:
    case amEnvMin:
    case amEnvMax: return AcqSettings().NEnv <= 6000 ? uint32_t(AcqSettings().NEnv) : 1000000u;
    default: return 1;
    }
}

int32_t GetRandomInterleaveFactor()
{
    if (!IsRandomSampling()) return 1;
    // A rate of 1e10 gives a factor of 20, hence 40 passes; the floor of 1 keeps
    // GetRecordPointsPerPass from dividing by zero.
    return std::max<int32_t>(1, NearestInt(GetTBSampleRate() / 5e8));
}

int32_t GetRandomPassesPerAcq() { return IsRandomSampling() ? 2 * GetRandomInterleaveFactor() : 1; }

double GetRecordPointsPerPass() { return double(GetTBRecLen()) / GetRandomInterleaveFactor(); }

// Deskew margins in acquisition samples, from the acquired channels' deskews:
// the latest channel needs samples before the record, the earliest after it.
int GetMaxDeskewMargin()
{
    // The control is given the current sample interval before its points are read, because the
    // margin is counted in samples.
    DeskewControl().SyncTiming(1.0 / GetSampleRateOrRTBase(), IsRandomSampling());
    return int(DeskewControl().GetMaxDeskewPoints()) + 3;
}

int GetMinDeskewMargin()
{
    DeskewControl().SyncTiming(1.0 / GetSampleRateOrRTBase(), IsRandomSampling());
    return int(DeskewControl().GetMinDeskewPoints()) + 2;
}

int32_t GetAcqPointsPerChannel(bool withMargins)
{
    const double n = IsRandomSampling() ? GetRecordPointsPerPass() : double(GetTBRecLen());
    if (!withMargins) return int32_t(std::ceil(n - 1e-9));
    // Subtracting 1e-9 keeps rounding noise from adding a sample. With no deskew, 10000 points
    // become 10000 + 1 + 3 + 2 = 10006.
    return int32_t(std::ceil(n - 1e-9)) + 1 + GetMaxDeskewMargin() + GetMinDeskewMargin();
}

int GetSelectedSegment() { return AcqSettings().SelectedSeg - 1; }

void SetSelectedSegment(int index)
{
    if (auto* h = AcqHandlers().SelectedSeg) h->ChangeValueFromProgram(index + 1);
    else AcqSettings().SelectedSeg = index + 1;
}

int GetFirstSegment() { return AcqSettings().FirstSeg - 1; }

void SetFirstSegment(int index)
{
    if (auto* h = AcqHandlers().FirstSeg) h->ChangeValueFromProgram(index + 1);
    else AcqSettings().FirstSeg = index + 1;
}

int GetLastSegment() { return AcqSettings().LastSeg - 1; }

void SetLastSegment(int index)
{
    if (auto* h = AcqHandlers().LastSeg) h->ChangeValueFromProgram(index + 1);
    else AcqSettings().LastSeg = index + 1;
}

int GetSegmentCount() { return AcqSettings().NSegments; }

void SetSegmentCount(int n)
{
    // The limits 1 to 1024 are applied here only without a handler; with one, n is passed on as
    // given.
    if (auto* h = AcqHandlers().NSegments) h->ChangeValueFromProgram(n);
    else AcqSettings().NSegments = std::clamp(n, 1, 1024);
}

int GetSegmentViewMode() { return AcqSettings().ViewMode; }

void SetSegmentViewMode(int mode)
{
    if (auto* h = AcqHandlers().ViewMode) h->ChangeValueFromProgram(mode);
    else AcqSettings().ViewMode = mode;
}

void SetSegmentEditMaximum(int n)
{
    const TAcqHandlers& a = AcqHandlers();
    // Only the upper limit of the three segment selectors is set, and without a command tree
    // nothing happens.
    for (TIntEditApplHandler* h : {a.SelectedSeg, a.FirstSeg, a.LastSeg})
        if (h) h->ChangeConditions(TChangedConditions{.Max = n});
}

// View mode 1 (Overlay) keeps the selector disabled even when the flag is true, so this has to run
// again after the view mode changes.
void UpdateSelectedSegEnabled(bool flag) { EnableHandler(AcqHandlers().SelectedSeg, flag && AcqSettings().ViewMode != 1); }

void SetSegmentHandlersEnabled(bool segmented)
{
    const TAcqHandlers& a = AcqHandlers();
    for (TAppleHandler* h : {a.SegmentSource, static_cast<TAppleHandler*>(a.ViewMode), static_cast<TAppleHandler*>(a.FirstSeg),
                             static_cast<TAppleHandler*>(a.LastSeg), static_cast<TAppleHandler*>(a.TimeTable)})
        EnableHandler(h, segmented);
    // This one also needs run control 0, so its state depends on the moment of the call.
    EnableHandler(a.FindBadSegment, segmented && GetRunControl() == 0);
    UpdateSelectedSegEnabled(segmented);
}

// Clears the autosave folder too, so GetAutosaveFolder asks for the default again; the kept
// handlers are not touched.
void ForgetAcquisitionSettings() { AcqSettings() = TAcqSettings{}; }

void EnableHandler(TAppleHandler* handler, bool enabled)
{
    if (handler) handler->SetDisabled(!enabled);
}
