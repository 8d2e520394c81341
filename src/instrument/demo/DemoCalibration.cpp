/*
 * Models the analog path from a channel voltage to an ADC code and answers the calibration
 * commands that measure it. All state sits in the one object returned by DemoCal(): the setters
 * write constants, calibrator voltages and test switches there, and Recompute condenses them into
 * gDemoFrontEndActive. While that flag is set, the word stream calls DemoFrontEndCode for each
 * sample instead of its faster block conversion. DemoFrontEndStartRun clears the branch sums,
 * DemoFrontEndCode fills them during the run, and BranchReport averages them afterwards, so a run
 * has to come before the query.
 */
#include "instrument/demo/DemoCalibration.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>

#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "instrument/demo/DemoWordStream.h"
#include "platform/Random.h"

bool gDemoFrontEndActive = false;

namespace {

constexpr double kCoarseGainStep = 1.122482033;   // one dB
constexpr double kFineGainStep = 1.002657619;     // one step of the fine reference
constexpr double kZeroVoltsPerCode = 2e-5;        // zero DAC
constexpr double kTrigVoltsPerCode = 5.0 / 131072; // trigger comparator zero DAC
constexpr double kPhasingAmplitude = 0.2;         // V
constexpr double kPhasingRise = 30e-12;           // s
constexpr double kInputNoise = 1e-3;              // V peak to peak of the free inputs
// This and kCodesPerFullScale must equal the constants of the same names in DemoWordStream.cpp,
// which FormatDemoAdcInfo reports to the program; otherwise codes would shift when the front end
// becomes active.
constexpr int kZeroCode = 20480;
constexpr double kCodesPerFullScale = 32000;

// The initial values cancel out: gain is 1 at AdcGain 0 and AdcRef 32, zero shift is 0 V at code
// 32768, and OffstGain is a percentage.
struct TBandConstants {
    double AdcGain = 0;
    double AdcRef = 32;
    double OffstZero = 32768;
    double OffstGain = 100;
    double BrGain[8] = {};
    double BrOffset[8] = {};
};

struct TDemoCalState {
    TBandConstants Band[4][3];
    // Five entries against four channels: index 4 has a trigger comparator but no band constants.
    double TrigZero[5] = {32768, 32768, 32768, 32768, 32768};
    double TrigGain[5] = {100, 100, 100, 100, 100};
    double DacPhasing = 32768;
    double CalVolt[5] = {};
    int ChannelBand[4] = {};
    bool Phasing = false;
    bool InputsFree = false;
    bool DefectFlag = true;
    TDemoHardwareErrors Errors;
    // interpolator test
    int64_t TestCount = 0;
    // branch statistics of the last run
    double BranchSum[4][8] = {};
    int64_t BranchCount[4][8] = {};
    std::map<int, int> FineDTime;
};

TDemoCalState& DemoCal()
{
    static TDemoCalState s;
    return s;
}

// The literals repeat the initialisers of TBandConstants. Changing one place alone would make
// untouched constants count as not ideal and keep the front end active for good.
bool IsIdeal(const TBandConstants& b)
{
    if (b.AdcGain != 0 || b.AdcRef != 32 || b.OffstZero != 32768 || b.OffstGain != 100) return false;
    for (int k = 0; k < 8; ++k)
        if (b.BrGain[k] != 0 || b.BrOffset[k] != 0) return false;
    return true;
}

bool ErrorsZero(const TDemoHardwareErrors& e)
{
    // Walks the struct as one flat run of 239 doubles, so every member of TDemoHardwareErrors must
    // stay a double or an array of doubles.
    const double* p = &e.Gain[0][0];
    const size_t n = sizeof(TDemoHardwareErrors) / sizeof(double);
    return std::all_of(p, p + n, [](double v) { return v == 0; });
}

// Has to run after a change to anything it reads, or the word stream stays on the wrong path. It
// looks at all bands, not just the selected ones.
void Recompute()
{
    TDemoCalState& s = DemoCal();
    bool active = s.InputsFree || s.Phasing || !ErrorsZero(s.Errors);
    for (double v : s.CalVolt) active = active || v != 0;
    for (auto& ch : s.Band)
        for (auto& b : ch) active = active || !IsIdeal(b);
    gDemoFrontEndActive = active;
}

int BandIndex(const QString& token)
{
    if (token == QLatin1String("FULL")) return 0;
    if (token == QLatin1String("MIDDLE")) return 1;
    if (token == QLatin1String("NARROW")) return 2;
    return -1;
}

// "CH<n>" -> n - 1, else -1.
int InputIndex(const QString& token, int last)
{
    if (token.size() != 3 || !token.startsWith(QLatin1String("CH"))) return -1;
    // A character that is no digit lands outside 0..last and is refused below; "CH5" passes only
    // when last is 4.
    const int n = token[2].unicode() - '1';
    return n >= 0 && n <= last ? n : -1;
}

// The phasing test edge: the phasing DAC moves it by whole 2 ns clock periods,
// so its position modulo the clock stays put.
double PhasingEdgeTime()
{
    const double code = DemoCal().DacPhasing;
    double ns;
    if (code < 12288) ns = -3;
    else if (code < 24576) ns = -1;
    else if (code < 53248) ns = 1;
    else ns = 3;
    // The initial code 32768 puts the edge at +1 ns; an EdgeShiftNs of 0.1 moves it to 1.1 ns.
    return (ns + DemoCal().Errors.EdgeShiftNs) * 1e-9;
}

QString Number(double v) { return DotFormat(QStringLiteral("%.3f"), v); }

QString InterpolatorTest(int samples)
{
    TDemoCalState& s = DemoCal();
    s.TestCount += std::max(samples, 0);
    int32_t low = 0, high = 0;
    DemoInterpolatorRange(low, high);
    // Code limits become bins of 4 codes with one bin of margin on each side: codes 15000 to 50000
    // give bins 3749 and 12501.
    const int lo = std::max(0, int(low) / 4 - 1);
    const int hi = std::min(16383, (int(high) + 3) / 4 + 1);
    return QStringLiteral("%1 %2 %3 %4").arg(s.TestCount / 2).arg(s.TestCount - s.TestCount / 2).arg(lo).arg(hi);
}

// Counts of bins first..first+n-1 (4 codes each) for codes spread evenly
// between the interpolator's low and high code.
QString InterpolatorHistogram(int first, int n)
{
    int32_t low = 0, high = 0;
    DemoInterpolatorRange(low, high);
    // At least 1, so that an empty code range does not divide by zero.
    const double span = std::max(1.0, double(high) - double(low));
    const double perCode = double(DemoCal().TestCount) / span;
    QStringList out;
    for (int b = first; b < first + n && b <= 16383; ++b) {
        // Clips the bin to the code range, so an edge bin gets a partial count and a bin outside
        // gets 0. With 350000 tests over codes 15000 to 50000, a full bin holds 40, sent as "28".
        const double a = std::max(double(b) * 4, double(low));
        const double e = std::min(double(b) * 4 + 4, double(high));
        const double count = e > a ? (e - a) * perCode : 0;
        out << QString::number(NearestInt64(count), 16).toUpper();
    }
    return out.join(QLatin1Char(' '));
}

// A branch without samples reports kZeroCode. That is also the answer after a run with the front
// end inactive, as DemoFrontEndCode was then not called.
QString BranchReport(int channel)
{
    TDemoCalState& s = DemoCal();
    QStringList values;
    for (int k = 0; k < 8; ++k) {
        const int64_t n = s.BranchCount[channel][k];
        values << Number(n > 0 ? s.BranchSum[channel][k] / double(n) : double(kZeroCode));
    }
    return QStringLiteral("1 %1 ").arg(channel + 1) + values.join(QLatin1Char(','));
}

// Turning the question mark into a blank splits "GETHIST? 10 5" into command and arguments, but
// hides whether the line was a query; a caller that needs to know must look at the line itself.
QStringList Words(const QString& line)
{
    QString l = line;
    l.replace(QLatin1Char('?'), QLatin1Char(' '));
    return l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Hands out the live struct, so writes bypass Recompute until DemoHardwareErrorsChanged is called.
TDemoHardwareErrors& DemoHardwareErrors() { return DemoCal().Errors; }
void DemoHardwareErrorsChanged() { Recompute(); }

void SetDemoCalibrationValue(const QString& Path, double Value)
{
    TDemoCalState& s = DemoCal();
    const QStringList t = Path.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (t.size() < 3 || t[0] != QLatin1String("FLASH")) return;
    if (t[1] == QLatin1String("TB")) {
        // No Recompute is needed here: the edge position matters only while the phasing test is
        // on, and that alone keeps the front end active.
        if (t[2] == QLatin1String("DACPHASING")) s.DacPhasing = Value;
        return;
    }
    if (t[1] != QLatin1String("VERTICAL")) return;
    const int input = InputIndex(t[2], 4);
    if (input < 0 || t.size() < 4) return;
    // Trigger constants act only in DemoTrigComparatorValue, not on sample codes, so this branch
    // also leaves without Recompute.
    if (t.size() == 5 && t[3] == QLatin1String("TRIGLEVEL")) {
        if (t[4] == QLatin1String("ZERO")) s.TrigZero[input] = Value;
        else if (t[4] == QLatin1String("GAIN")) s.TrigGain[input] = Value;
        return;
    }
    const int band = BandIndex(t[3]);
    if (input > 3 || band < 0 || t.size() < 5) return;
    TBandConstants& b = s.Band[input][band];
    if (t.size() == 5) {
        if (t[4] == QLatin1String("ADCGAIN")) b.AdcGain = Value;
        else if (t[4] == QLatin1String("ADCREF")) b.AdcRef = Value;
        else if (t[4] == QLatin1String("OFFSTZERO")) b.OffstZero = Value;
        else if (t[4] == QLatin1String("OFFSTGAIN")) b.OffstGain = Value;
    } else if (t.size() == 6 && t[4].startsWith(QLatin1String("BRNCH"))) {
        // "BRNCH3" gives index 2. A missing or unreadable number converts to 0, becomes -1 and is
        // refused.
        const int k = t[4].mid(5).toInt() - 1;
        if (k < 0 || k > 7) return;
        if (t[5] == QLatin1String("GAIN")) b.BrGain[k] = Value;
        else if (t[5] == QLatin1String("OFFSET")) b.BrOffset[k] = Value;
    }
    Recompute();
}

void SetDemoCalibratorVoltage(int Input, double Volts)
{
    if (Input < 0 || Input > 4) return;
    DemoCal().CalVolt[Input] = Volts;
    Recompute();
}

void SetDemoChannelBand(int Channel, int Band)
{
    // Recompute is not needed, since the flag already covers the constants of every band.
    if (Channel >= 0 && Channel < 4) DemoCal().ChannelBand[Channel] = std::clamp(Band, 0, 2);
}

void SetDemoPhasingTest(bool On)
{
    // Repeating the same state must not reach NotifyDemoTrigLevel, which works out the run
    // duration and trigger state anew.
    if (DemoCal().Phasing == On) return;
    DemoCal().Phasing = On;
    Recompute();
    NotifyDemoTrigLevel();  // the internal-clock trigger fires while the edge runs
}

void SetDemoInputsFree(bool Free)
{
    DemoCal().InputsFree = Free;
    Recompute();
}

bool DemoInputsFree() { return DemoCal().InputsFree; }
bool DemoPhasingTestOn() { return DemoCal().Phasing; }

int DemoTrigComparatorValue(int Input, double LevelVolts)
{
    if (Input < 0 || Input > 4) return 0;
    const TDemoCalState& s = DemoCal();
    const double input = s.CalVolt[Input];
    const double gain = s.TrigGain[Input] / 100 * (1 + s.Errors.TrigGain[Input]);
    // With 0 V in, no errors and a level of 0.1 V, the output turns from 0 to 1 between zero codes
    // 35389 and 35390, which is the flip a search for the zero can look for.
    const double left = input * gain + (s.TrigZero[Input] - 32768) * kTrigVoltsPerCode + s.Errors.TrigZeroVolts[Input];
    return left > LevelVolts ? 1 : 0;
}

QString AnswerDemoCalibrationCommand(const QString& Line)
{
    const QString upper = Line.trimmed().toUpper();
    const QStringList w = Words(upper);
    if (w.isEmpty()) return QString();
    const QString& cmd = w[0];
    // Missing or non-numeric arguments count as 0.
    auto arg = [&w](int i) { return i < w.size() ? w[i].toInt() : 0; };
    if (cmd == QLatin1String("RUN:INTERPOL:CLEARSTAT")) {
        DemoCal().TestCount = 0;
        return QString();
    }
    if (cmd == QLatin1String("RUN:INTERPOL:STARTTEST")) return InterpolatorTest(arg(1));
    if (cmd == QLatin1String("RUN:INTERPOL:GETHIST")) return InterpolatorHistogram(arg(1), arg(2));
    if (cmd == QLatin1String("TEST:OTHER:DEBUGINF")) {
        const int channel = arg(1) - 11;
        return channel >= 0 && channel < 4 ? BranchReport(channel) : QString();
    }
    if (cmd == QLatin1String("TB:DEFECTIS")) {
        if (w.size() > 1) DemoCal().DefectFlag = w[1] == QLatin1String("ON");
        return upper.contains(QLatin1Char('?')) && w.size() == 1 ? (DemoCal().DefectFlag ? QStringLiteral("ON")
                                                                                     : QStringLiteral("OFF"))
                                                                  : QString();
    }
    if (cmd.startsWith(QLatin1String("FLASH:TB:FINEDTIME"))) {
        // Skips the 18 characters of the prefix, so "FLASH:TB:FINEDTIME3" gives index 3.
        const int index = cmd.mid(18).toInt();
        DemoCal().FineDTime[index] = arg(1);
        return QString::number(arg(1));
    }
    return QString();
}

void DemoFrontEndStartRun()
{
    TDemoCalState& s = DemoCal();
    std::fill(&s.BranchSum[0][0], &s.BranchSum[0][0] + 32, 0.0);
    std::fill(&s.BranchCount[0][0], &s.BranchCount[0][0] + 32, int64_t(0));
}

// Builds the input voltage, applies gain, zero and offset, limits and inverts it, then adds the
// branch errors and rounds. With ideal constants, 0.5 V at a full scale of 2 V gives 0.25 and code
// 20480 + 8000 = 28480.
uint16_t DemoFrontEndCode(int Channel, double Generator, double Time, int64_t Sample, double OffsetVolts,
                          double FullScale, bool Invert, bool)
{
    TDemoCalState& s = DemoCal();
    const int band = s.ChannelBand[Channel];
    const TBandConstants& b = s.Band[Channel][band];
    const TDemoHardwareErrors& e = s.Errors;
    double x = s.InputsFree || s.Phasing ? 0.0 : Generator;
    x += s.CalVolt[Channel];
    // The inputs' own noise, which a measured mean averages below one code.
    if (s.InputsFree) x += (RandomUniform() - 0.5) * kInputNoise;
    if (s.Phasing) {
        const double r = (Time - PhasingEdgeTime()) / kPhasingRise + 0.5;
        x += kPhasingAmplitude * std::clamp(r, 0.0, 1.0);
    }
    const double gain = std::pow(kCoarseGainStep, b.AdcGain) * std::pow(kFineGainStep, 32 - b.AdcRef) *
                        (1 + e.Gain[Channel][band]);
    // The zero shift is added before the gain and is amplified with the signal; the offset is
    // subtracted after it and is not.
    const double zero = (b.OffstZero - 32768) * kZeroVoltsPerCode + e.ZeroVolts[Channel][band];
    const double offsetGain = b.OffstGain / 100 * (1 + e.OffsetGain[Channel][band]);
    double v = (gain * (x + zero) - OffsetVolts * offsetGain) / FullScale;
    // The negated comparison also sends NaN to the bottom limit.
    if (!(v >= -0.512)) v = -0.512;
    if (v > 0.51175) v = 0.51175;
    if (Invert) v = -v;
    // Samples count from 1, so sample 1 uses index 0 and sample 9 uses it again.
    const int k = int((Sample - 1) & 7);
    double code = kZeroCode + kCodesPerFullScale * v;
    // Branch gain pivots on the zero code and leaves it unmoved: at code 28480 a BrGain of 8 adds
    // 8000 * 8 / 8192, about 7.8 codes.
    code = kZeroCode + (code - kZeroCode) * (1 + (b.BrGain[k] + e.BranchGain[Channel][band][k]) / 8192) + b.BrOffset[k] +
           e.BranchOffset[Channel][band][k];
    // Summed before limiting and rounding, so the means keep fractions that the delivered codes
    // lose.
    s.BranchSum[Channel][k] += code;
    ++s.BranchCount[Channel][k];
    const double q = std::clamp(std::nearbyint(code), 4096.0, 36864.0);
    // Clears the low three bits, so codes come in steps of 8, as in AdcCodeOf.
    return uint16_t(int(q) & 0xFFF8);
}
