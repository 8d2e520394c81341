// Remote waveform queries answered through the interpreter, as a remote
// client sends them.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/WaveformDatabase.h"
#include "waveforms/WaveformQueries.h"

namespace {

// Builds the command tree and the signal tables for each test and gives Ch1 three known samples,
// so answers can be compared as whole strings. Teardown takes the parts down in the reverse order.
class WaveformQueriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateRootTreeSpider();
        InitSignalSources();
        InitSignalStatusTables();
        InitSignalObjects();
        RegisterWfmQueryCommands();
        InstallSourceRegistryCallbacks();
        TSignalObj& ch1 = SignalObj(0);
        ch1.SetKolPointsAbs(3);
        ch1.FReVAW[0] = 0;
        ch1.FReVAW[1] = 0.5;
        ch1.FReVAW[2] = 1;
        ch1.SetArgNaTchkMain(1e-9);
        ch1.SetFactFirstPointTime(-2.5e-8);
        ch1.SetDimens_X_Main(QStringLiteral("s"));
        ch1.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
    }
    void TearDown() override
    {
        // The database object has no counterpart in SetUp; a test brings it into being through
        // GetDataBaseObj.
        FinalizeDataBaseObj();
        FinalizeSignalObjects();
        FinalizeSignalStatusTables();
        FinalizeSignalSources();
        DestroyRootTreeSpider();
    }
    // Runs the whole string, which may hold several commands separated by semicolons. Only queries
    // add to the answer, so a string of sets returns an empty one.
    static QString Ask(const QString& command) { return ExecuteRemoteCommandString(command); }
};

} // namespace

TEST_F(WaveformQueriesTest, DataOfAWaveformWithAndWithoutHeader)
{
    // Numbers keep their '.' whatever the locale.
    testsupport::TScopedLocale locale("de_DE.UTF-8");
    EXPECT_EQ(Ask(QStringLiteral(":Header OFF;:Wfm:Source Ch1;:Wfm:Data?")), QStringLiteral("0, 0.5, 1"));
    // Header mode and source stay as set between calls, so the source chosen in the line before
    // still applies.
    EXPECT_EQ(Ask(QStringLiteral(":Header ON;:Wfm:Data?")), QStringLiteral("WFM:DATA 0, 0.5, 1"));
    // A set gives no answer.
    EXPECT_EQ(Ask(QStringLiteral(":Wfm:Data 5")), QString());

    TSignalObj& ch1 = SignalObj(0);
    // Raising the count keeps samples 1 and 2 from SetUp, so only samples 0 and 3 are written
    // here.
    ch1.SetKolPointsAbs(4);
    ch1.FReVAW[0] = 123456.789;
    ch1.FReVAW[3] = -1.5e-12;
    // Answers carry five significant digits: 123456.789 becomes 1.2346E5.
    EXPECT_EQ(Ask(QStringLiteral(":Header OFF;:Wfm:Data?")), QStringLiteral("1.2346E5, 0.5, 1, -1.5E-12"));
}

TEST_F(WaveformQueriesTest, PreambleItems)
{
    SignalObj(0).SetKolPointsAbs(512);
    // An empty argument gives all five items in a fixed order. A name is matched without regard to
    // case or surrounding spaces, and an unknown one answers ERROR. With headers on, the argument
    // is repeated in capitals, so xorg returns as XORG.
    const struct {
        bool header;
        const char* argument;
        const char* answer;
    } cases[] = {
        {false, "", "512, 1E-9, -2.5E-8, s, V"},
        {false, "xinc", "1E-9"},
        {false, " Poin ", "512"},
        {false, "YU", "V"},
        {false, "ABC", "ERROR"},
        {true, "", "WFM:PREAMB: Points = 512, XInc = 1E-9, XOrig = -2.5E-8, XU = s, YU = V"},
        {true, "xorg", "WFM:PREAMB:XORG XOrig = -2.5E-8"},
        {true, "abc", "WFM:PREAMB:ABC ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        // Set for every case, because the header mode would otherwise carry over from the one
        // before.
        Ask(c.header ? QStringLiteral(":Header ON") : QStringLiteral(":Header OFF"));
        EXPECT_EQ(Ask(QStringLiteral(":Wfm:Preamb? ") + QLatin1String(c.argument)), QLatin1String(c.answer));
    }
}

TEST_F(WaveformQueriesTest, ComplexSpectrumPartsAndAbsentSources)
{
    TSignalObj& m1 = SignalObj(snM1);
    m1.SetSpectrum(true);
    m1.SetSpectrFormat(sfComplex);
    m1.SetKolPointsAbs(5);
    // Together with im these make points in different quadrants: 3+4i has magnitude 5 and phase
    // 53.13 degrees, while -1+1i and -1-1i give 135 and -135. For 0+2i, whose real part is zero,
    // the expected phase is 0.
    const double re[] = {3, -1, -1, 0, 2};
    const double im[] = {4, 1, -1, 2, 0};
    for (int i = 0; i < 5; ++i) {
        m1.FReVAW[size_t(i)] = re[i];
        m1.FImVAW[size_t(i)] = im[i];
    }
    // M1 has to be enabled before it is selected as the source in the next command.
    SignalSources().SetEnablity(snM1, true);
    Ask(QStringLiteral(":Header OFF;:Wfm:Source M1"));
    const struct {
        const char* part;
        const char* answer;
    } cases[] = {
        {"Mod", "5, 1.4142, 1.4142, 2, 2"},
        {"Ph", "53.13, 135, -135, 0, 0"},
        {"Re", "3, -1, -1, 0, 2"},
        {"Im", "4, 1, -1, 2, 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(Ask(QStringLiteral(":Wfm:Complex ") + QLatin1String(c.part) + QStringLiteral(";:Wfm:Data?")),
                  QLatin1String(c.answer));
    }

    // A source that lost its data (the registry's flag alone, before the
    // selectors are told) answers the data query with the absent text but
    // still tells its scales.
    SignalSources().FEnablity[snM1] = false;
    EXPECT_EQ(Ask(QStringLiteral(":Wfm:Data?")), QStringLiteral("SIGNAL IS ABSENT"));
    EXPECT_EQ(Ask(QStringLiteral(":Wfm:Preamb? POIN")), QStringLiteral("5"));
    EXPECT_EQ(Ask(QStringLiteral(":Header ON;:Wfm:Data?")), QStringLiteral("WFM:DATA SIGNAL IS ABSENT"));
    // Sources without a point buffer of their own answer the same, never
    // reading a waveform that is not there.
    Ask(QStringLiteral(":Header OFF"));
    // Enables the database as a source although no database data has been set up, so the query
    // meets a selected source without points.
    SignalSources().SetEnablity(snDB, true);
    for (const char* source : {"Hist", "Constant", "DB"}) {
        SCOPED_TRACE(source);
        Ask(QStringLiteral(":Wfm:Source ") + QLatin1String(source));
        // Confirms that the selection took effect. Otherwise the absent text below could come from
        // the source selected before.
        EXPECT_EQ(Ask(QStringLiteral(":Wfm:Source?")).toUpper(), QString::fromLatin1(source).toUpper());
        EXPECT_EQ(Ask(QStringLiteral(":Wfm:Data?")), QStringLiteral("SIGNAL IS ABSENT"));
    }
    // The database has a label once it exists.
    EXPECT_EQ(Ask(QStringLiteral(":Wfm:Preamb? YU")), QStringLiteral("SIGNAL IS ABSENT"));
    // 4000 differs from the 5 points of M1, so the answer can only come from the database label.
    GetDataBaseObj().SetKolPointsAbs(4000);
    EXPECT_EQ(Ask(QStringLiteral(":Wfm:Preamb? POIN")), QStringLiteral("4000"));
    Ask(QStringLiteral(":Wfm:Source Constant"));
    EXPECT_EQ(Ask(QStringLiteral(":Wfm:Preamb?")), QStringLiteral("SIGNAL IS ABSENT"));
}

TEST_F(WaveformQueriesTest, QueryCommandsStayOutOfSetups)
{
    // Moves both selectors first, so that the list is filled while they hold chosen values;
    // neither may appear in it.
    Ask(QStringLiteral(":Wfm:Source Ch2;:Wfm:Complex Im"));
    QStringList lines;
    RootTreeSpider->FillSetupStringList(lines);
    for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("Wfm:"), Qt::CaseInsensitive)) << line.toStdString();
}
