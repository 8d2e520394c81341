// The spectrum of a memory in the running program, as a remote client reads
// it: a sine half-way between two bins, loaded from a waveform file into M1,
// F1 its FFT magnitude, and every window of F1 in turn, with the acquisition
// running and stopped. Each window must show its own spectrum (its side lobes)
// and the FFT peak measurement the sine's own amplitude and frequency.
#include "WindowFixture.h"
#include "TestSupport.h"
#include "VerboseWaveformFile.h"

#include <QStringList>
#include <cmath>
#include <vector>

#include "acquisition/AcquisitionLoop.h"
#include "display/ScreenContainer.h"
#include "display/TraceLayer.h"

namespace {

using testsupport::WaitFor;

constexpr int kPoints = 2000;
constexpr double kInterval = 1e-9;          // s per sample
constexpr double kAmplitude = 0.25;         // V
constexpr double kSineBin = 100.5;          // half-way between bins 100 and 101
constexpr double kBinHz = 1 / (kPoints * kInterval);
constexpr int kSideBin = 106;               // 5.5 bins above the sine

// The window sums of the program's windows, and the level of bin kSideBin of
// each one's spectrum over the sine's amplitude. A window a0 + a1 cos x +
// a2 cos 2x + a3 cos 3x of whole periods per record shifts the record's
// sin(pi v)/(pi v) by m bins both ways, so a sine v bins away reads
//   sinc(v) * (a0 + sum over m of (-1)^m am v^2 / (v^2 - m^2))
// of its amplitude; worked by hand for v = 5.5 (the sine's mirror at the
// negative frequency moves these by less than 0.4 dB).
struct TWindowRow {
    const char* name;
    double sideLevelDb;
};
// F1 starts with the first of them.
const TWindowRow kWindows[] = {
    {"BlackHarr", -110.41},
    {"Rectang", -24.75},   // sinc(5.5) = 0.05787
    {"Hamming", -47.68},   // 0.05787 * (0.543478 - 0.456522 * 30.25 / 29.25)
    {"Hanning", -60.09},   // 0.05787 * 0.5 / 29.25
    {"Flattop", -55.31},   // 0.05787 * (0.281 - 0.521 * 30.25 / 29.25 + 0.198 * 30.25 / 26.25)
    {"KaiserBess", -84.06},
};

class FftWindowTest : public WindowTest {
protected:
    // A verbose waveform file of the sine, as the program writes one.
    static void WriteSineFile(const QString& path)
    {
        std::vector<QByteArray> values;
        for (int i = 0; i < kPoints; ++i)
            values.push_back(QByteArray::number(kAmplitude * std::sin(2 * M_PI * kSineBin * i / kPoints), 'E', 17));
        WriteVerboseWaveformFile(path, kInterval, kPoints * kInterval / 10, 0.1, values);
    }
    // The magnitudes of F1's spectrum, bin by bin.
    static std::vector<double> Spectrum()
    {
        std::vector<double> bins;
        const QString data = Remote(QStringLiteral(":Wfm:Source F1;:Wfm:Data?"));
        for (const QString& v : data.split(QLatin1Char(','))) {
            bool ok = false;
            const double x = v.trimmed().toDouble(&ok);
            if (!ok) return {};
            bins.push_back(x);
        }
        return bins;
    }
    // The level of the side bin over the sine's amplitude, in dB.
    static double SideLevelDb(const std::vector<double>& bins)
    {
        return bins.size() > size_t(kSideBin) ? 20 * std::log10(bins[kSideBin] / kAmplitude) : NAN;
    }
    // Every window of F1 in turn: the spectrum takes the window's shape, the
    // peak measurement reads the sine.
    static void CheckEveryWindow(const char* when)
    {
        for (const TWindowRow& w : kWindows) {
            SCOPED_TRACE(testing::Message() << w.name << ", " << when);
            ASSERT_EQ(Remote(QStringLiteral(":F1:Window %1;:F1:Window?").arg(QLatin1String(w.name))).toStdString(),
                      QString::fromLatin1(w.name).toUpper().toStdString());
            const auto shaped = [&] { return std::fabs(SideLevelDb(Spectrum()) - w.sideLevelDb) < 1.0; };
            const auto frequency = [] { return testsupport::AnswerValue(Remote(QStringLiteral(":Meas:Res? 1"))); };
            const auto magnitude = [] { return testsupport::AnswerValue(Remote(QStringLiteral(":Meas:Res? 2"))); };
            const auto measured = [&] {
                return std::fabs(magnitude() - kAmplitude) < 0.01 * kAmplitude
                       && std::fabs(frequency() - kSineBin * kBinHz) < 0.02 * kBinHz;
            };
            ASSERT_TRUE(WaitFor([&] { return shaped() && measured(); }))
                << "the side lobe of the window and the FFT peak measurement of the sine";
            EXPECT_NEAR(SideLevelDb(Spectrum()), w.sideLevelDb, 1.0) << "the spectrum kept another window's shape";
            EXPECT_NEAR(magnitude(), kAmplitude, 0.01 * kAmplitude) << "FFT Magnitude";
            EXPECT_NEAR(frequency(), kSineBin * kBinHz, 0.02 * kBinHz) << "FFT Frequency";
        }
    }
};

TEST_F(FftWindowTest, EveryWindowOfAMemorysSpectrumShowsAndMeasuresTheSine)
{
    const QString base = FDir.File(QStringLiteral("sine"));
    WriteSineFile(base + QStringLiteral(".txt"));
    ASSERT_EQ(Remote(QStringLiteral(":Save:Disk:FileType Wfm;:Save:Disk:FileFormat Verbose;:Save:Disk:NameMode Manual;"
                                    ":Save:Disk:FileName %1;:Save:M1:LoadFromDsk")
                         .arg(base))
                  .toStdString(),
              "");
    ASSERT_TRUE(WaitFor([] { return Remote(QStringLiteral(":Wfm:Source M1;:Wfm:Source?")) == QLatin1String("M1"); }));
    Remote(QStringLiteral(":F1:Category FFT;:F1:FFTOp FftMagn;:F1:Source1 M1;:F1:Window %1;:F1:On ON")
               .arg(QLatin1String(kWindows[0].name)));
    Remote(QStringLiteral(":Meas:Display Param;:Meas:F1:XFFTPar Freq;:Meas:F1:YFFTPar Magn"));
    ASSERT_EQ(Remote(QStringLiteral(":Meas:Res? LIST")).toStdString(), "\r\n1  FFT Freq (F1)\r\n2  FFT Magnit (F1)");

    const int64_t seen = CompletedAcquisitions();
    ASSERT_TRUE(WaitFor([seen] { return CompletedAcquisitions() > seen; }));
    ASSERT_NO_FATAL_FAILURE(CheckEveryWindow("acquiring"));

    Remote(QStringLiteral(":*RunControl Stop"));
    ASSERT_EQ(Remote(QStringLiteral(":*RunControl?")).toStdString(), "STOP");
    ASSERT_NO_FATAL_FAILURE(CheckEveryWindow("stopped"));

    // On a logarithmic scale the rectangular window's leakage reaches far
    // across the screen (bins 300 to 400, 200 bins from the sine, lie near
    // -50 dB); the Blackman-Harris window's lies below the screen there. The
    // stopped screen shows the trace of the window chosen, not the former
    // one's under it.
    const auto lit = [](double from, double to, bool bottom) {
        const TTotalSignalLayer* l = ScopeCRT()->GetLayerOfSignal(snF1);
        return l && l->ExistPointInRegion(int(from * l->XLast()), int(to * l->XLast()), 0,
                                          bottom ? l->YLast() : l->YLast() - 8);
    };
    const auto skirt = [&] { return lit(0.3, 0.4, false); };
    const auto peak = [&] { return lit(0.09, 0.11, false); };
    Remote(QStringLiteral(":F1:VScaleType Logarithm;:F1:Window Rectang"));
    ASSERT_TRUE(WaitFor([&] { return peak() && skirt(); })) << "the rectangular window's leakage";
    Remote(QStringLiteral(":F1:Window BlackHarr"));
    ASSERT_TRUE(WaitFor([&] { return peak() && !skirt(); })) << "the leakage of the former window stays";
    EXPECT_TRUE(peak());

    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
}

} // namespace
