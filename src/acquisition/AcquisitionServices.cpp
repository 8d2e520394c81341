#include "acquisition/AcquisitionServices.h"

#include "framework/EditHandlers.h"
#include "instrument/CommandProtocol.h"
#include "waveforms/TreeLookup.h"

namespace {

struct TAcqState {
    bool Running = false;
    bool Draining = false;
    int64_t Count = 0;
    TDrainProc Drain = nullptr;
    bool RealData = false;
    QDateTime FirstTime;
    int32_t LastPretrigger = 0;
    bool NormalOperation = true;
    int RunControl = 0;
    bool ServiceTest = false;
    bool Autoscale = false;
    double Scale[kChannelCount] = {0.2, 0.2, 0.2, 0.2};
    double Offset[kChannelCount] = {0, 0, 0, 0};
    double Position[kChannelCount] = {0, 0, 0, 0};
    double OffsetMin[kChannelCount] = {-1, -1, -1, -1};
    double OffsetMax[kChannelCount] = {1, 1, 1, 1};
    int TBChannels = 1;
    int PeakChannels = 1;
    TChannelsInputSet AvgChannels = 0;
    bool Random = false;
    TTrigBasicStyle TrigStyle = tasEdge;
    double HoldoffMax = 0;
    int CalWaveform = 0;
    double CalSingle = 0, CalHigh = 0, CalLow = 0;
};

TAcqState& A()
{
    static TAcqState s;
    return s;
}

bool ValidChannel(int c) { return c >= 0 && c < kChannelCount; }

// The channel's setting once the channel feature has registered it.
TDoubleEditApplHandler* ChannelSetting(int c, const char* name)
{
    return FindTreeHandlerOf<TDoubleEditApplHandler>(QStringLiteral("Ch%1:").arg(c + 1) + QLatin1String(name));
}

double ReadChannel(int c, const char* name, const double* stored)
{
    if (!ValidChannel(c)) return 0.0;
    if (auto* h = ChannelSetting(c, name)) return h->GetValueForProgram();
    return stored[c];
}

void WriteChannel(int c, const char* name, double* stored, double v)
{
    if (!ValidChannel(c)) return;
    stored[c] = v;
    if (auto* h = ChannelSetting(c, name)) h->ChangeValueFromProgram(v);
}

} // namespace

void BreakAcquisition(bool resetCounter)
{
    TAcqState& s = A();
    if (resetCounter) s.Count = 0;
    if (!s.Running) return;
    s.Running = false;
    if (!IsInstrumentConnected()) return;
    s.Draining = true;
    SendCommand(QStringLiteral("ACQ:BREAK"), true);
    // A failed read leaves the link in an unknown state: reconnect until it
    // works again, unless the program is being told to stop.
    if (s.Drain && !s.Drain())
        while (!ReconnectInstrument() && !IsAbortRequested()) {
        }
    s.Draining = false;
}

bool AcquisitionRunning() { return A().Running; }
void SetAcquisitionRunning(bool value) { A().Running = value; }
bool AcquisitionDraining() { return A().Draining; }
int64_t AcquisitionCount() { return A().Count; }
void SetAcquisitionCount(int64_t value) { A().Count = value; }
void SetAcquisitionDrainProc(TDrainProc proc) { A().Drain = proc; }
bool RealDataFlag() { return A().RealData; }
void SetRealDataFlag(bool value) { A().RealData = value; }
QDateTime FirstAcquisitionTime() { return A().FirstTime; }
void SetFirstAcquisitionTime(const QDateTime& t) { A().FirstTime = t; }
void OnAcquisitionEvent(int, int) {}
int32_t LastPretriggerPoints() { return A().LastPretrigger; }
void SetLastPretriggerPoints(int32_t points) { A().LastPretrigger = points; }
int GetAcqModeForCalc() { return 0; }
bool NormalOperation() { return A().NormalOperation; }
void SetNormalOperation(bool value) { A().NormalOperation = value; }

int GetRunControl() { return A().RunControl; }
void SetRunControl(int value)
{
    if (value >= 0 && value <= 2) A().RunControl = value;
}
void RunControlStop() { SetRunControl(0); }
void RunControlSingle() { SetRunControl(1); }

bool IsServiceTestActive() { return A().ServiceTest; }
void SetServiceTestActive(bool value) { A().ServiceTest = value; }
bool AutoscaleRunning() { return A().Autoscale; }
void SetAutoscaleRunning(bool value) { A().Autoscale = value; }
void ResetStatsOfChangedSignals(bool) {}

double GetChannelScale(int c) { return ReadChannel(c, "Scale", A().Scale); }
double GetChannelOffset(int c) { return ReadChannel(c, "Offset", A().Offset); }
double GetChannelPosition(int c) { return ReadChannel(c, "Position", A().Position); }
void SetChannelScale(int c, double v) { WriteChannel(c, "Scale", A().Scale, v); }
void SetChannelOffset(int c, double v) { WriteChannel(c, "Offset", A().Offset, v); }
void SetChannelPosition(int c, double v) { WriteChannel(c, "Position", A().Position, v); }
void SetChannelOffsetLimits(int c, double minimum, double maximum)
{
    if (!ValidChannel(c)) return;
    A().OffsetMin[c] = minimum;
    A().OffsetMax[c] = maximum;
    if (auto* h = ChannelSetting(c, "Offset")) {
        h->SetMin(minimum);
        h->SetMax(maximum);
    }
}
double GetChannelOffsetMin(int c) { return ValidChannel(c) ? A().OffsetMin[c] : 0.0; }
double GetChannelOffsetMax(int c) { return ValidChannel(c) ? A().OffsetMax[c] : 0.0; }

void SetTBNumberOfChannels(int count) { A().TBChannels = count; }
int TBNumberOfChannels() { return A().TBChannels; }
void TPeakDetectParameters::SetNChannels(int count) { A().PeakChannels = count; }
int TPeakDetectParameters::NChannels() { return A().PeakChannels; }
void TSignal_Avg_Events::SetChannels(TChannelsInputSet set) { A().AvgChannels = set; }
TChannelsInputSet TSignal_Avg_Events::Channels() { return A().AvgChannels; }
bool IsRealTimeSampling() { return !A().Random; }
bool IsRandomSampling() { return A().Random; }
void SetRandomSampling(bool value) { A().Random = value; }

TTrigBasicStyle GetTrigBasicStyle() { return A().TrigStyle; }
void SetTrigBasicStyle(TTrigBasicStyle style) { A().TrigStyle = style; }
void SetHoldoffTimeMax15s() { A().HoldoffMax = 15.0; }
double HoldoffTimeMax() { return A().HoldoffMax; }

int GetCalibratorWaveform() { return A().CalWaveform; }
void SetCalibratorWaveform(int value) { A().CalWaveform = value; }
double GetCalibratorSingleLevel() { return A().CalSingle; }
double GetCalibratorHighLevel() { return A().CalHigh; }
double GetCalibratorLowLevel() { return A().CalLow; }
void SetCalibratorLevels(double single, double high, double low)
{
    A().CalSingle = single;
    A().CalHigh = high;
    A().CalLow = low;
}
