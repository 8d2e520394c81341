// The jitter analysis run for many rounds of edge positions on a signal that
// does not change: what it reads must settle, not grow with the time it ran.
// Each round measures every edge of the PRBS5 again, its position the mean
// of a few hundred samples; with 1 ns of random jitter one round's positions
// scatter by some 100 ps. The
// data-dependent jitter (DDJ) is the range of the 16 edge positions and the
// inter-symbol interference (ISI) the larger range of the 8 rising and of the
// 8 falling ones.
#include "JitterFixture.h"

#include <algorithm>
#include <vector>

namespace {

// The values a client reads after each of the first rounds.
struct TRoundValues {
    std::vector<double> DDJ, ISI;
};

class JitterRounds : public JitterFixture {
protected:
    // Runs the analysis on the signal set up and reads DDJ and ISI after
    // each round, up to the given round.
    static TRoundValues ReadRounds(int rounds)
    {
        TRoundValues r;
        // The analysis starts on the signal once it is set up: an
        // acquisition begun after the set-up has ended. Started at once, one
        // run on a loaded machine read its first rounds' range at 73 ps where
        // runs read 100 to 200 ps, and the later rounds above it.
        Settle();
        Run(":Jitter:JParam DataDepend,InterSymbol;:Jitter:JitterOn ON;:*RunControl Run");
        for (int round = 1; round <= rounds; ++round) {
            if (!WaitForRound(round) || !JitterObject()) {
                ADD_FAILURE() << "round " << round << ": " << Run(":Jitter:Res? STATE").toStdString();
                break;
            }
            r.DDJ.push_back(Value(":Jitter:Res? DataDepend"));
            r.ISI.push_back(Value(":Jitter:Res? InterSymbol"));
        }
        Run(":Jitter:JitterOn OFF");
        return r;
    }
};

class JitterRoundsClean : public JitterRounds {};
class JitterRoundsInjected : public JitterRounds {};

} // namespace

// A clean PRBS has no data-dependent jitter: every edge's true position is
// the same, and what DDJ and ISI read is the scatter the edge positions keep.
// An edge's mean over n rounds scatters by 1/sqrt(n) of one round's, so what
// the scatter adds to the range of the means shrinks as the rounds go on, and
// the range with it. Rounds 6 to 10
// span a band of values by their own scatter; no round of the last ten of 50
// may lie above its top. A range taken over every round's positions instead
// only grows (in one run from 448 ps of DDJ by round 10 to 676 ps by round
// 50, ISI from 445 to 644 ps), where the means fell from at most 203 ps of
// DDJ in rounds 6 to 10 to at most 98 ps in rounds 41 to 50 (ISI from 175 to
// 73 ps).
TEST_F(JitterRoundsClean, DataDependentJitterDoesNotGrowWithTheRounds)
{
    PatternSetup("1n");
    const TRoundValues r = ReadRounds(50);
    ASSERT_EQ(r.DDJ.size(), 50u);
    const struct {
        const char* name;
        const std::vector<double>& values;
    } rows[] = {{"DDJ", r.DDJ}, {"ISI", r.ISI}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const double band = *std::max_element(row.values.begin() + 5, row.values.begin() + 10);
        EXPECT_GT(band, 0.0);
        for (int round = 41; round <= 50; ++round)
            EXPECT_LE(row.values[size_t(round - 1)], band) << "round " << round;
    }
}

// Inter-symbol jitter of 20 % on the PRBS5 moves the start of bit i + 1 by
// 20 / 200 x (q - p) / (5 - 1) / 2 UI = 0.0125 UI x (q - p), q being the run
// of equal bits that ends with bit i - 1 and p the run before it. The 31 bits
// are 0110 0111 0000 1101 0100 1000 1011 111 (bit 0 first); over their 16
// edges (q - p) goes from -3 to +4, over the 8 rises from -2 to +4 and over
// the 8 falls from -3 to +3. At 60 ns per bit a step is 0.75 ns: DDJ =
// 7 x 0.75 ns = 5.25 ns and ISI = 6 x 0.75 ns = 4.5 ns. From round 10 on the
// means of the edges keep what is left of each round's scatter within 3 % of
// these (in one run within 1.7 %); a range over every round's positions had
// grown by 8 % and 13 % by then.
TEST_F(JitterRoundsInjected, InterSymbolJitterSettlesOnItsValue)
{
    constexpr double kUI = 60e-9, kStep = 0.2 / 2 / 4 / 2 * kUI;
    constexpr double kDDJ = 7 * kStep, kISI = 6 * kStep;
    PatternSetup("1n");
    Run(":GSS:C:InterSymbIJ 20");
    const TRoundValues r = ReadRounds(30);
    ASSERT_EQ(r.DDJ.size(), 30u);
    for (int round = 10; round <= 30; ++round) {
        SCOPED_TRACE(round);
        EXPECT_NEAR(r.DDJ[size_t(round - 1)], kDDJ, 0.03 * kDDJ);
        EXPECT_NEAR(r.ISI[size_t(round - 1)], kISI, 0.03 * kISI);
    }
}
