// A setup saved by a remote client and recalled after other changes gives
// back every setting exactly as a client read it before the save: the
// timebase at the edges of its ranges, and the eye parameters in the order
// the user chose them.
#include "WindowFixture.h"

#include <QFile>
#include <QStringList>

#include "framework/PageControl.h"

namespace {

class SetupRoundTripTest : public WindowTest {
protected:
    // The answers of the queries, one line each with its query.
    static std::string Read(const QStringList& queries)
    {
        QStringList answers;
        for (const QString& q : queries) answers << q + QStringLiteral(" -> ") + Remote(q);
        return answers.join(QLatin1Char('\n')).toStdString();
    }
    QString SaveSetup(const QString& name)
    {
        const QString file = FDir.File(name);
        EXPECT_EQ(Remote(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save")), QString());
        return file;
    }
    static QByteArray ReadAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Recall(const QString& file)
    {
        EXPECT_EQ(Remote(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Recall")),
                  QString());
    }
    testsupport::TTempDir FDir;
};

// Each row sets the timebase as a remote client does, from the factory
// setup; the setup is saved, the timebase changed to each of two other
// states, the setup recalled, and every answer compared with the one before
// the save. The rows take the scale to the ends of each sampling mode (the
// random mode's 50 ps/div, the largest automatic random scale just under
// 100 ns/div, real time from 10 ns/div (chosen) or 100 ns/div (automatic) to
// just under 100 ms/div, roll from 100 ms/div to 1000 s/div), the delay to
// its ends (-5 divisions, 4.28 s), the trigger position to 0 and 100 %, the
// record length to its longest with one channel, and the rate to its lowest
// equivalent-time rate.
TEST_F(SetupRoundTripTest, TheTimebaseComesBackExactly)
{
    const QStringList queries = {
        QStringLiteral(":INSTR:TimeBase:SampleModeSet?"), QStringLiteral(":INSTR:TimeBase:ScaleT?"),
        QStringLiteral(":INSTR:TimeBase:SmplRate?"),      QStringLiteral(":INSTR:TimeBase:RecLen?"),
        QStringLiteral(":TB:TrigPos?"),                   QStringLiteral(":TB:Delay?"),
        QStringLiteral(":TB:Priority?"),                  QStringLiteral(":Ch2:Display?")};
    const char* const rows[] = {
        ":INSTR:TimeBase:ScaleT 133.3p;:TB:Delay -303p",
        ":INSTR:TimeBase:ScaleT 50p;:TB:Delay MIN",
        ":INSTR:TimeBase:ScaleT 50p;:TB:Delay MAX",
        ":INSTR:TimeBase:ScaleT 99.99n;:TB:TrigPos 100",
        ":INSTR:TimeBase:ScaleT 100n;:TB:TrigPos 0",
        // The delay's resolution at 99 ms/div is 1 ms: it reads 0.
        ":INSTR:TimeBase:ScaleT 99m;:TB:Delay -303p",
        ":INSTR:TimeBase:ScaleT 0.1;:TB:Delay 1",
        // A scale change keeps the delay (1 ns, 49.99 %) though the new
        // resolution of the delay, 10 ns, is coarser.
        ":INSTR:TimeBase:ScaleT 200p;:TB:Delay 1e-9;:INSTR:TimeBase:ScaleT 1e-6",
        ":INSTR:TimeBase:ScaleT 1000",
        ":INSTR:TimeBase:SampleModeSet RealTime;:INSTR:TimeBase:ScaleT 10n;:TB:Delay MIN",
        ":Ch2:Display OFF;:INSTR:TimeBase:SampleModeSet RealTime;:INSTR:TimeBase:RecLen 250000;:TB:TrigPos 77.7777",
        ":INSTR:TimeBase:SampleModeSet RandomET;:INSTR:TimeBase:ScaleT 5u;:TB:Delay -1.23456789u",
        (":TB:Priority:Primary SmplRate;:INSTR:TimeBase:SampleModeSet RandomET;:INSTR:TimeBase:SmplRate 1G;"
         ":INSTR:TimeBase:RecLen 1333;:TB:Delay 12.34n"),
        ":INSTR:TimeBase:SampleModeSet Roll;:INSTR:TimeBase:ScaleT 0.1",
        ":TB:Priority:Primary SmplRate;:INSTR:TimeBase:SmplRate 250M;:INSTR:TimeBase:ScaleT 3u",
        ":TB:Priority:Primary RecLength;:INSTR:TimeBase:RecLen 777;:INSTR:TimeBase:ScaleT 3.3n",
    };
    const char* const others[] = {
        ":Ch2:Display ON;:Ch3:Display ON;:Ch4:Display ON;:TB:Priority:Primary SmplRate;"
        ":INSTR:TimeBase:SampleModeSet RealTime;:INSTR:TimeBase:ScaleT 10m;:TB:TrigPos 10",
        ":INSTR:TimeBase:SampleModeSet Auto;:INSTR:TimeBase:ScaleT 200p;:TB:Delay 1n"};
    int n = 0;
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        Remote(QStringLiteral(":*DefSetup Factory"));
        Remote(QLatin1String(row));
        const std::string saved = Read(queries);
        const QString file = SaveSetup(QStringLiteral("tb%1.set").arg(n++));
        for (const char* other : others) {
            Remote(QLatin1String(other));
            Recall(file);
            EXPECT_EQ(Read(queries), saved) << other;
        }
    }
    // The testers' case, worked by hand: at 133.3 ps/div a delay of -303 ps
    // puts the trigger at 50 % + 303 / 1333 x 100 % = 72.7307 %.
    Remote(QStringLiteral(":*DefSetup Factory;:INSTR:TimeBase:ScaleT 133.3p;:TB:Delay -303p"));
    const QString file = SaveSetup(QStringLiteral("testers.set"));
    Remote(QLatin1String(others[1]));
    Recall(file);
    EXPECT_EQ(Remote(QStringLiteral(":TB:Delay?;:TB:TrigPos?")), QStringLiteral("-303 ps;72.7307 %"));
    // A delay of 1 ns kept through a change to 1 us/div puts the trigger at
    // 50 % - 1 ns / 10 us x 100 % = 49.99 %, and comes back so.
    Remote(QStringLiteral(":*DefSetup Factory;:INSTR:TimeBase:ScaleT 200p;:TB:Delay 1e-9;:INSTR:TimeBase:ScaleT 1e-6"));
    ASSERT_EQ(Remote(QStringLiteral(":TB:Delay?;:TB:TrigPos?")), QStringLiteral("1 ns;49.99 %"));
    const QString kept = SaveSetup(QStringLiteral("kept.set"));
    Remote(QLatin1String(others[1]));
    Recall(kept);
    EXPECT_EQ(Remote(QStringLiteral(":TB:Delay?;:TB:TrigPos?")), QStringLiteral("1 ns;49.99 %"));
}

// The eye parameters measured come back in the order the user chose them,
// also when the same parameters were chosen in another order meanwhile, and
// when other ones were.
TEST_F(SetupRoundTripTest, EyeParametersComeBackInTheUsersOrder)
{
    const QString list = QStringLiteral(":Eye:Res? LIST");
    Remote(QStringLiteral(":Eye:Measure NRZ;:Eye:Source Ch1"));
    for (const char* p : {"YNRZParam INCLUDE EyeHeight", "XNRZParam INCLUDE EyeWidth", "XNRZParam INCLUDE BitTime",
                          "XNRZParam INCLUDE RiseTime"})
        Remote(QStringLiteral(":Eye:") + QLatin1String(p));
    const QString chosen = QStringLiteral("\r\n1  Eye Height (Ch1)\r\n2  Eye Width (Ch1)\r\n3  Bit Time (Ch1)\r\n"
                                          "4  Rise Time (Ch1)");
    ASSERT_EQ(Remote(list), chosen);
    const QString file = SaveSetup(QStringLiteral("eye.set"));
    // The order is a line of the setup, right after the groups it orders,
    // and no remote command.
    EXPECT_TRUE(ReadAll(file).contains("\r\nEye:OPAM4Param ClearALL\r\n"
                                       "Eye:NOGPIB:ParamOrder YNRZParam:EyeHeight,XNRZParam:EyeWidth,"
                                       "XNRZParam:BitTime,XNRZParam:RiseTime\r\n"));
    EXPECT_EQ(Remote(QStringLiteral(":Eye:NOGPIB:ParamOrder?")), QStringLiteral("ERROR"));

    Remote(QStringLiteral(":Eye:ClearAllMeas;:Eye:XNRZParam INCLUDE FallTime"));
    Recall(file);
    EXPECT_EQ(Remote(list), chosen);

    // The same four, chosen in the order of the group items.
    Remote(QStringLiteral(":Eye:ClearAllMeas;:Eye:XNRZParam BitTime,EyeWidth,RiseTime;:Eye:YNRZParam EyeHeight"));
    ASSERT_NE(Remote(list), chosen);
    Recall(file);
    EXPECT_EQ(Remote(list), chosen);

    // Undoing the removal of one puts it back in its place.
    Remote(QStringLiteral(":Eye:XNRZParam EXCLUDE EyeWidth"));
    ASSERT_EQ(Remote(list), QStringLiteral("\r\n1  Eye Height (Ch1)\r\n2  Bit Time (Ch1)\r\n3  Rise Time (Ch1)"));
    Remote(QStringLiteral(":*Undo"));
    EXPECT_EQ(Remote(list), chosen);
}

} // namespace

// A setup names the result page that was shown; the analysis whose page it
// is comes later in the setup than the page. After the recall that page is
// shown, as the setting says.
TEST_F(SetupRoundTripTest, TheResultPageItNamesIsShownAfterTheRecall)
{
    const struct {
        const char* setUp;
        TMeasAreaPages page;
        const char* answer;
    } rows[] = {
        {":Mask:TestOn ON;:Mask:CompareWith Ch1;:Mask:CreateAs Auto;:Mask:Auto:Source Ch1;:Mask:Auto:Build;"
         ":Meas:Area:ActivePage Mask",
         mrtMask, "MASK"},
        {":Eye:Measure NRZ;:Eye:Source Ch1;:Meas:Area:ActivePage Eye", mrtEye, "EYE"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        Remote(QStringLiteral(":*DefSetup Factory"));
        Remote(QLatin1String(row.setUp));
        ASSERT_NE(GetMeasAreaPage(row.page), nullptr);
        ASSERT_EQ(ResultAreaPageControl()->ActivePage(), GetMeasAreaPage(row.page));
        const QString file = SaveSetup(QStringLiteral("page%1.set").arg(n++));
        Remote(QStringLiteral(":*DefSetup Factory"));
        ASSERT_EQ(GetMeasAreaPage(row.page), nullptr);
        Recall(file);
        EXPECT_EQ(Remote(QStringLiteral(":Meas:Area:ActivePage?")), QLatin1String(row.answer));
        ASSERT_NE(GetMeasAreaPage(row.page), nullptr);
        EXPECT_EQ(ResultAreaPageControl()->ActivePage(), GetMeasAreaPage(row.page));
    }
}
