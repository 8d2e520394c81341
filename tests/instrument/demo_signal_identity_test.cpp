// The demo instrument's words for fixed settings and a fixed random state.
//
// The expected checksums below were taken once from the simulator as it stood
// before its sample loops were reworked for speed, and are kept fixed on
// purpose: they pin the simulator's output word for word. Stored waveforms,
// the comparisons of other tests and users' reference captures of the demo
// all rely on the same settings and seed giving the same words, so a change
// that moves any one of them (a reordered random draw, a rounding that differs
// in the last place and tips an ADC code) makes this test fail. Such a change
// needs a reason of its own, not new checksums.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "acquisition/AcquisitionServices.h"
#include "instrument/demo/DemoWordStream.h"
#include "instrument/demo/GssSimulator.h"
#include "platform/Random.h"
#include "platform/Services.h"

namespace {

// 64-bit FNV-1a over the words, low byte first.
uint64_t Checksum(const std::vector<uint16_t>& w)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (const uint16_t x : w) {
        for (const uint8_t byte : {uint8_t(x & 0xFF), uint8_t(x >> 8)}) {
            h ^= byte;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

struct TCase {
    const char* name;
    uint8_t channels;
    int mode;  // 0 real time, 1 equivalent time
    int expand;
    int points;
    int pretrigger;
    double timeByPoint;
    int peakRatio;
    std::function<void(gss::TGssPlainSource&)> setup;
    uint64_t expected;
    size_t words;
};

// One whole run of a case from a fresh instrument and simulator, read the
// way the acquisition decoder reads it: the due words in blocks.
std::vector<uint16_t> RunCase(const TCase& c, platform::TManualClock& clock, gss::TGssPlainSource& src)
{
    FinalizeDemoInstrument();
    gss::FinalizeGss();
    InitializeDemoInstrument();
    GlobalRandom().Seed(4711);
    src = gss::TGssPlainSource();
    c.setup(src);
    gss::Gss().SetParameterSource(&src);
    SetAcquisitionRunning(false);
    SetDemoTrigMode(true);
    SetDemoAcquiredChannels(c.channels);
    SetDemoSamplingMode(c.mode);
    SetDemoRandomExpandFactor(c.expand);
    SetDemoRecordLength(c.points);
    SetDemoPretriggerPoints(c.pretrigger);
    SetDemoTimeByPoint(c.timeByPoint);
    SetDemoPeakDetectRatio(c.peakRatio);
    StartDemoRun();
    std::vector<uint16_t> words;
    std::vector<uint16_t> block(25000);
    for (int idle = 0; idle < 1000;) {
        const int n = TakeDueDemoWords(block.data(), int(block.size()));
        words.insert(words.end(), block.begin(), block.begin() + n);
        if (words.size() >= 2 && words[words.size() - 2] == 0 && words.back() == kWordEndOfSignal) break;
        if (n == 0) {
            clock.AdvanceMs(100000);
            ++idle;
        }
    }
    SetAcquisitionRunning(false);
    gss::Gss().SetParameterSource(nullptr);
    return words;
}

} // namespace

TEST(DemoSignalIdentity, WordsForFixedSettingsAndSeedStayTheSame)
{
    platform::TManualClock clock;
    platform::SetClock(&clock);
    gss::TGssPlainSource src;
    using S = gss::TGssPlainSource;
    const TCase cases[] = {
        // The program's factory generators: sine, pulse, NRZ PRBS, clock, each with noise.
        {"factory, 4 channels, real time", 0x0F, 0, 0, 4000, 2000, 2e-9, 0, [](S&) {}, 0x884f3445ca43a3caull, 16007},
        {"NRZ with every serial impairment", 0b0110, 0, 0, 3000, 0, 5e-10, 0,
         [](S& s) {
             gss::TGssGeneratorSettings& g = s.Settings.Gen[2];
             g.TestPatt = gss::tpPRBS15;
             g.PeriodJitter = 10;
             g.DutyCycleDist = 5;
             g.InterSymbIJ = 10;
             g.SubRateJit = 8;
             g.SubRateDiv = 4;
             g.Droop = 5;
         },
         0xb72b8e564a301d99ull, 6007},
        {"NRZ with shifted edges and droop", 0b0101, 0, 0, 2501, 7, 3e-10, 0,
         [](S& s) {
             gss::TGssGeneratorSettings& g = s.Settings.Gen[2];
             g.TestPatt = 2;
             g.DutyCycleDist = 12;
             g.InterSymbIJ = 30;
             g.Droop = 6;
         },
         0x7fcb2c3369150c83ull, 5009},
        {"RZ without noise", 0b0100, 0, 0, 2000, 100, 1e-9, 0,
         [](S& s) {
             s.Settings.Gen[2].PrbsMode = gss::pmRZ;
             s.Settings.Gen[2].TestPatt = 3;
             s.Settings.Gen[2].Noise[2] = 0;
         },
         0x740d9f4f835029b1ull, 2007},
        {"PAM4 with distortion, equivalent time", 0b0101, 1, 8, 500, 0, 2e-10, 0,
         [](S& s) {
             s.Settings.Gen[2].PrbsMode = gss::pmPAM4;
             s.Settings.Gen[2].Distorsion = 20;
             s.Settings.Gen[2].Pam4Level1 = 30;
             s.Settings.Gen[2].Pam4Level2 = 70;
         },
         0x829c6cd99b9aa747ull, 8042},
        {"PAM4 table pattern with sub-rate jitter", 0b0100, 0, 0, 2000, 0, 1e-10, 0,
         [](S& s) {
             s.Settings.Gen[2].PrbsMode = gss::pmPAM4;
             s.Settings.Gen[2].TestPatt = gss::tpJPo3A;
             s.Settings.Gen[2].SubRateJit = 5;
             s.Settings.Gen[2].PeriodJitter = 4;
         },
         0x5ad8b673735033faull, 2007},
        {"clock kinds without noise, 3 channels", 0b1011, 0, 0, 2500, 500, 1e-9, 0,
         [](S& s) {
             s.Settings.Ch[0].Output = gss::goClk16;
             s.Settings.Ch[1].Output = gss::goPattern;
             for (gss::TGssGeneratorSettings& g : s.Settings.Gen)
                 for (double& n : g.Noise) n = 0;
         },
         0xb6db06404e3c9716ull, 7507},
        {"clock-synchronous PRBS with a locked, slipping pattern", 0b0101, 0, 0, 2000, 0, 5e-10, 0,
         [](S& s) {
             s.Settings.Ch[0].Generator = 2;
             s.Settings.Gen[2].Frequency = 110e6;
             s.Trigger.HardwareSource = 0;
             SetDemoPatternLock(true);
         },
         0xc8cd8bb0fbaf8fc8ull, 4007},
        {"short patterns, one in step with the trigger channel, one with droop and shifted edges", 0b0111, 0, 0, 2000,
         300, 5e-10, 0,
         [](S& s) {
             s.Trigger.HardwareSource = 0;
             s.Settings.Ch[1].Generator = 0;
             s.Settings.Ch[1].Output = gss::goPRBS;
             s.Settings.Gen[0].TestPatt = gss::tpJPo3B;
             gss::TGssGeneratorSettings& shifted = s.Settings.Gen[2];
             shifted.TestPatt = 1, shifted.DutyCycleDist = 6, shifted.InterSymbIJ = 20, shifted.Droop = 7;
         },
         0x68c06015dc2751dbull, 6007},
        {"pattern-synchronous PRBS", 0b1100, 0, 0, 2000, 0, 5e-10, 0,
         [](S& s) {
             s.Settings.Ch[3].Generator = 2;
             s.Settings.Ch[3].Output = gss::goPattern;
             s.Trigger.HardwareSource = 3;
         },
         0x564933b6f42999a5ull, 4007},
        {"peak detection", 0b0011, 0, 0, 1000, 0, 4e-9, 4, [](S&) {}, 0xb7665ec1d30d42eeull, 2007},
        {"step responses and phased sines", 0x0F, 0, 0, 1500, 0, 1e-11, 0,
         [](S& s) {
             s.Settings.Ch[0].Output = gss::goTDR;
             s.Settings.Ch[1].Output = gss::goTDT;
             s.Settings.Ch[2].Output = gss::goPusto;
             s.Settings.Ch[3].Generator = 2;
             s.Settings.Ch[3].Output = gss::goPusto;
             s.Settings.Ch[1].Negative = true;
         },
         0xae0722590f6f7f81ull, 6007},
        {"factory, equivalent time, 4 channels", 0x0F, 1, 20, 300, 100, 1e-11, 0, [](S&) {}, 0xeb15fcb94548cbfeull, 15667},
        {"free run on the internal clock", 0b1001, 0, 0, 1000, 0, 1e-9, 0,
         [](S& s) {
             s.Trigger.HardwareSource = 5;
             SetDemoTrigStyle(gss::gtsIntClock);
         },
         0x2f4fe809ce515414ull, 2007},
        {"inverted sine and pulses, equivalent time in short series", 0b0111, 1, 40, 50, 10, 4e-11, 0,
         [](S& s) {
             s.Settings.Ch[0].Negative = true;
             s.Settings.Ch[1].Negative = true;
             s.Settings.Ch[2].Generator = 3;
             s.Settings.Ch[2].Output = gss::goPulse;
             s.Settings.Gen[3].Noise[2] = 0;
         },
         0xe02328f97be2aad1ull, 6202},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint16_t> words = RunCase(c, clock, src);
        EXPECT_EQ(words.size(), c.words);
        EXPECT_EQ(Checksum(words), c.expected) << std::hex << "0x" << Checksum(words);
        // The same case again gives the same words: nothing but the settings
        // and the seed decide them.
        EXPECT_EQ(RunCase(c, clock, src), words);
    }
    platform::SetClock(nullptr);
}
