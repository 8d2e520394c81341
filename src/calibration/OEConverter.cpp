/*
 * Runs the converter calibration as a state machine that StepOEAutocal advances by one step per
 * call, with all its state in one process-wide object. The dark level search leads on to the
 * sensor zero, which ends the run; the wavelength gain is a separate entry that ends by itself.
 * The remaining functions number the defined user points and find the conversion gain through that
 * numbering.
 */
#include "calibration/OEConverter.h"

#include <algorithm>
#include <cmath>

#include "common/EngNumber.h"
#include "common/Rounding.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "waveforms/SignalObj.h"

TOECalibration& OECalibration()
{
    static TOECalibration s;
    return s;
}

void CreateOEConvHandlers() {}

int OEValuesNeeded(double searchStep)
{
    // A finer step needs a longer average: 0.01 asks for 4000 values, and at 0.02 both branches
    // agree on 2000.
    return searchStep > 0.02 ? 2000 : NearestInt(40 / searchStep);
}

void AccumulateOEPoints()
{
    TOECalibration& s = OECalibration();
    TSignalObj& sig = SignalObj(std::clamp(s.Channel, 0, 3));
    // One call adds at most 499 values, so a decision on 2000 takes five acquisitions or more.
    const int last = std::min(500, sig.KolPointsAbs() - 1);
    for (int i = 2; i <= last; ++i) {
        const double v = sig.GetReAbs(i);
        if (!IsAbsentPoint(v)) s.Accumulator.AddItem(v);
    }
}

namespace {

void Finish(bool success)
{
    TOECalibration& s = OECalibration();
    s.Success = success;
    s.StepCode = 4;
}

void DarkLevelStep()
{
    TOECalibration& s = OECalibration();
    AccumulateOEPoints();
    if (s.Accumulator.n() < OEValuesNeeded(s.SearchStep)) return;
    const double m = s.Accumulator.M();
    // Emptied after each decision, so that the next mean holds values of the new level only.
    s.Accumulator.NewStat();
    const uint8_t sign = m <= 0 ? 255 : 1;
    bool ended = false;
    // A changed sign means the level has crossed the balance point, so the search goes back with
    // half the step.
    if (s.LastSign != 0 && sign != s.LastSign) {
        s.SearchStep /= 2;
        // Step 10 gives 0; after thirteen halvings the step is about 0.0012, which gives 99 and
        // ends the search.
        s.Progress = NearestInt(std::log(10 / s.SearchStep) * 11);
        ended = s.SearchStep < 0.002;
    }
    s.LastSign = sign;
    if (ended) {
        s.StepCode = 2;
        return;
    }
    const double next = s.DarkLvl + (sign == 1 ? 1 : -1) * s.SearchStep;
    // Checked before the assignment, so a failed search leaves the last level within the range.
    if (next < 0.1 || next > 99.9) {
        Finish(false);
        return;
    }
    s.DarkLvl = next;
}

void SensorZeroStep()
{
    TOECalibration& s = OECalibration();
    s.Accumulator.NewStat();
    for (int i = 1; i <= 300; ++i) {
        s.Accumulator.AddItem(GetSimulatedSensorCode());
        // Runs from 55 at the 30th reading to 100 at the 300th, all within one call.
        if (i % 30 == 0) s.Progress = 50 + i / 6;
    }
    s.SensorZero = s.Accumulator.M();
    Finish(true);
}

void WavelengthGainStep()
{
    TOECalibration& s = OECalibration();
    AccumulateOEPoints();
    // Zero power gives gain 0, which then fails the test for more than 20 below.
    s.Gain = s.Power != 0 ? s.Accumulator.M() / s.Power : 0;
    s.Progress = int(s.Accumulator.n() / 120);
    if (s.Accumulator.n() > 11999) Finish(s.Gain > 20);
}

} // namespace

void StepOEAutocal()
{
    TOECalibration& s = OECalibration();
    if (!s.Running) return;
    switch (s.StepCode) {
    case 1: DarkLevelStep(); break;
    case 2: SensorZeroStep(); break;
    case 3: WavelengthGainStep(); break;
    case 4:
        // Without AutoClose the finished state and its result stay until something else ends the
        // run.
        if (s.AutoClose) {
            s.Running = false;
            s.StepCode = 0;
        }
        break;
    case 5:
        s.Running = false;
        s.StepCode = 0;
        s.Success = false;
        break;
    default: break;
    }
}

int OERangedCount(std::array<uint8_t, 8>* points)
{
    const TOECalibration& s = OECalibration();
    int n = 0;
    for (int i = 0; i < 8; ++i)
        if (std::fabs(s.CalWavelen[size_t(i)]) > 1e-12) {
            // With wavelengths at indexes 1 and 4 only, points starts with 1, 4 and the count is
            // 2.
            if (points) (*points)[size_t(n)] = uint8_t(i);
            ++n;
        }
    return n;
}

QString GetStringOfWavelengthOfRangedCalPoint(int Entry)
{
    std::array<uint8_t, 8> points{};
    const int n = OERangedCount(&points);
    KASSERT(Entry >= 0 && Entry < n, QStringLiteral("BAD GetStringOfWavelengthOfRangedCalPoint"));
    const double w = OECalibration().CalWavelen[points[size_t(Entry)]];
    if (std::fabs(w) <= 1e-12) return GetS(QStringLiteral("Empty"));
    return FormatValueWithEngPrefix(ammBoth, 4, false, w) + QStringLiteral("m");
}

double GetOEConversionGain()
{
    const TOECalibration& s = OECalibration();
    double g = 0;
    if (s.WaveLen >= 0 && s.WaveLen <= 2) {
        g = s.StdGain[size_t(s.WaveLen)];
    } else {
        std::array<uint8_t, 8> points{};
        const int n = OERangedCount(&points);
        // UserWaveLen counts defined points, not array places: in that example entry 1 reads
        // CalGain[4].
        if (s.UserWaveLen >= 0 && s.UserWaveLen < n) g = s.CalGain[points[size_t(s.UserWaveLen)]];
    }
    return g < 1e-4 ? 400 : g;
}
