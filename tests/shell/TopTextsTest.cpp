// The status zones above the screens on the running demo program: the texts
// the settings put there and the trigger and run-state writers.
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <map>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/HandOver.h"
#include "display/SignalScreen.h"
#include "display/TopTexts.h"
#include "framework/AutomationObject.h"
#include "framework/TopTextZone.h"
#include "platform/Errors.h"
#include "framework/DataFolders.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/ScreenElements.h"

namespace {

class TopTextsTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Wait(2);
    }
    // Waits for more acquisitions, and then for refresh passes after them:
    // the passes write the top texts.
    void Wait(int acquisitions)
    {
        const int64_t start = AcquisitionCount();
        ASSERT_TRUE(WaitFor([&] { return AcquisitionCount() >= start + acquisitions; }))
            << acquisitions << " more acquisitions";
        ASSERT_TRUE(WaitRefreshPasses(3)) << "refresh passes after the acquisitions";
    }
};

TEST_F(TopTextsTest, SettingsAndStatesReachTheirCells)
{
    TTopTextZone* ch1 = TopTextZone(ttzCh1);
    TTopTextZone* acq = TopTextZone(ttzAcqTB);
    TTopTextZone* trig = TopTextZone(ttzTrig);
    TTopTextZone* disp = TopTextZone(ttzDisplay);
    ASSERT_TRUE(ch1 && acq && trig && disp);
    EXPECT_EQ(acq->geometry().left(), 473);
    EXPECT_EQ(ch1->StrVal(0, 0), QStringLiteral("100 mV/"));
    EXPECT_EQ(acq->StrVal(0, 2), QStringLiteral("Sample"));
    EXPECT_TRUE(acq->StrVal(1, 2).endsWith(QStringLiteral("Wfm")));
    EXPECT_EQ(disp->StrVal(0, 0), QStringLiteral("Dots Persist."));
    EXPECT_EQ(disp->StrVal(0, 1), QStringLiteral("2 s"));
    // The trigger source in the colour of its trace.
    EXPECT_EQ(trig->StrVal(0, 0), QStringLiteral("Ch1  /"));
    EXPECT_EQ(trig->GetNewStyleColor(0, 0), GetScrElementColor(0) & 0xFFFFFFu);

    // Settings change the texts at the next refresh.
    Ask(QStringLiteral(":Ch1:Scale 0.2;:Acq:Mode Average;:Displ:Ch1:Persistence IColorGrad"));
    Wait(1);
    EXPECT_EQ(ch1->StrVal(0, 0), QStringLiteral("200 mV/"));
    EXPECT_TRUE(acq->StrVal(0, 2).startsWith(QStringLiteral("Avg ")));
    EXPECT_EQ(disp->StrVal(0, 1), QStringLiteral("Infin."));

    // High resolution: the channels of its set show the bits, the others nothing.
    Ask(QStringLiteral(":INSTR:TimeBase:SampleModeSet RealTime;:Acq:Mode HighRes;:Acq:HiResChs Ch2;:Acq:HiResBits 14"));
    Wait(1);
    EXPECT_EQ(acq->StrVal(0, 2), QStringLiteral("High Res"));
    EXPECT_EQ(TopTextZone(ttzCh2)->StrVal(1, 1), QStringLiteral("14bits"));
    EXPECT_EQ(ch1->StrVal(1, 1), QString());
    Ask(QStringLiteral(":Acq:Mode Sample"));
    Wait(1);
    EXPECT_EQ(TopTextZone(ttzCh2)->StrVal(1, 1), QString());

    // Trigger state: written once per change, in its colour.
    ShowTriggerStateTopText(2);
    EXPECT_EQ(trig->StrVal(1, 0), QStringLiteral("Not trig"));
    ShowTriggerStateTopText(1);
    EXPECT_EQ(trig->StrVal(1, 0), QStringLiteral("Trig'd"));
    EXPECT_EQ(trig->GetNewStyleColor(1, 0), 95u | (95u << 8) | (255u << 16));
    SetTriggerFrequencyTopText(0.05);
    EXPECT_EQ(trig->StrVal(1, 2), QStringLiteral("f<0.1 Hz"));
    EXPECT_THROW(SetAcqTimebaseTopText(3, QString()), EAssertionFailed);

    // Stopping recolours the run state yellow.
    Ask(QStringLiteral(":*RunControl Stop"));
    Wait(0);
    EXPECT_EQ(acq->GetNewStyleColor(1, 2), 255u | (255u << 8));

    // Stopped, with no acquisition to hand over: the timebase's own editor
    // (no after-change procedure of a handler) still writes its cell.
    Ask(QStringLiteral(":INSTR:TimeBase:ScaleT 2E-8"));
    Wait(0);
    EXPECT_EQ(acq->StrVal(0, 0), QStringLiteral("20 ns/"));
    Ask(QStringLiteral(":Ch1:Scale 0.05"));
    Wait(0);
    EXPECT_EQ(ch1->StrVal(0, 0), QStringLiteral("50 mV/"));
}

// While a run waits for a trigger that never comes, no waveform completes
// and no refresh pass runs; a setting's change action writes its own cell,
// so the user reads the new value as soon as the command is done.
TEST_F(TopTextsTest, ANewSettingShowsAtOnceWhileTheRunWaitsForATrigger)
{
    TTopTextZone* ch1 = TopTextZone(ttzCh1);
    TTopTextZone* acq = TopTextZone(ttzAcqTB);
    TTopTextZone* trig = TopTextZone(ttzTrig);
    ASSERT_TRUE(ch1 && acq && trig);
    // The demo's Ch1 sine spans 0.6 V peak to peak around 0 V: a level of
    // 0.9 V is never crossed, and in real time nothing comes without a trigger.
    Ask(QStringLiteral(":INSTR:TimeBase:SampleModeSet RealTime;:Trig:Analog:Source Ch1;:Trig:Mode Trig;"
                       ":Trig:Analog:Ch1:Level 0.9"));
    ASSERT_TRUE(WaitFor([trig] { return trig->StrVal(1, 0) == QStringLiteral("Not trig"); })) << "\"Not trig\"";
    ASSERT_EQ(GetRunControl(), 2);
    const int64_t handOvers = AcqHandOverCount();
    const int64_t refreshes = AcqIdleRefreshCount();

    // Each cell as its Part's format gives it, read right after the command.
    const struct {
        const char* command;
        TTopTextZone* zone;
        int row, column;
        const char* shown;
    } rows[] = {
        // attenuation 1: 0.2 V is "200 m" with the unit and "/"
        {":Ch1:Scale 0.2", ch1, 0, 0, "200 mV/"},
        {":Ch1:Offset 0.1", ch1, 1, 0, "100 mV"},
        // 1 us/div: "1 u" followed by "s/"
        {":INSTR:TimeBase:ScaleT 1E-6", acq, 0, 0, "1 µs/"},
        // 500 MS/s: "500 M" and "S/s"; the scale holds (first
        // priority), so the 10 us of the screen take 5000 points, from 1000
        // on shown as 5000 / 1000 = 5 with "KS"
        {":INSTR:TimeBase:SmplRate 5E8", acq, 1, 0, "500 MS/s"},
        {":INSTR:TimeBase:SmplRate 5E8", acq, 1, 1, "5 KS"},
        {":INSTR:TimeBase:RecLen 2000", acq, 1, 1, "2 KS"},
        // below 1000 the integer and " S"
        {":INSTR:TimeBase:RecLen 500", acq, 1, 1, "500 S"},
        {":Acq:Mode Average;:Acq:NAvg 16", acq, 0, 2, "Avg 16"},
        {":Acq:NAvg 64", acq, 0, 2, "Avg 64"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        Ask(QLatin1String(row.command));
        EXPECT_EQ(row.zone->StrVal(row.row, row.column), QString::fromUtf8(row.shown));
    }
    EXPECT_EQ(AcqHandOverCount(), handOvers) << "a waveform completed: the test proves nothing";
    EXPECT_EQ(AcqIdleRefreshCount(), refreshes) << "a refresh pass ran: the test proves nothing";
}

// The running count past 10,000 and past 1,000,000: four significant digits
// with an engineering prefix, and the unit whole inside its cell. The count is
// seeded; the program's own acquisitions move it on and write the cell.
TEST_F(TopTextsTest, LargeWaveformCountsShowWithAPrefixAndFitTheirCell)
{
    TTopTextZone* acq = TopTextZone(ttzAcqTB);
    ASSERT_NE(acq, nullptr);
    // The seeds leave room for several waveforms before the shown digits change.
    const struct {
        int64_t seed;
        const char* shown;
    } cases[] = {{10'000, "10 kWfm"},
                 {23'816, "23.82 kWfm"},
                 {999'000, "999 kWfm"},
                 {1'234'560, "1.235 MWfm"},
                 {2'147'480'000, "2.147 GWfm"}};
    // Text pixels of the run-state cell: green while running, on the dark zone.
    auto inkColumns = [acq](int& left, int& right) {
        const QImage img = acq->grab().toImage();
        const QRect cell = acq->CellRect(1, 2);
        left = 1 << 20;
        right = -1;
        for (int y = cell.top(); y <= cell.bottom() && y < img.height(); ++y)
            for (int x = cell.left(); x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                if (qGreen(c) > 120 && qRed(c) < 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        SetAcquisitionCount(c.seed);
        ASSERT_TRUE(WaitFor([&] { return acq->StrVal(1, 2) == QLatin1String(c.shown); })) << "the count shown";
        int left = 0, right = 0;
        inkColumns(left, right);
        ASSERT_GE(right, left) << "the cell shows nothing";
        EXPECT_LE(right, acq->CellRect(1, 2).right());
        // Drawn again with room to spare, the text is no wider: nothing was cut.
        const QSize size = acq->size();
        acq->resize(size.width() + 200, size.height());
        int wideLeft = 0, wideRight = 0;
        inkColumns(wideLeft, wideRight);
        acq->resize(size);
        EXPECT_EQ(right - left, wideRight - wideLeft);
    }
}

// The paints of a window in passes over it: a pass begins with the window's
// update request, and the paints it brings belong to it.
class TWindowPasses : public QObject {
public:
    int Pass = 0;
    std::map<int, std::pair<int, int>> ZoneAndScreenPaints;  // per pass

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            ++Pass;
        if (event->type() == QEvent::Paint) {
            if (dynamic_cast<TTopTextZone*>(watched)) ++ZoneAndScreenPaints[Pass].first;
            if (dynamic_cast<TSignalScreen*>(watched)) ++ZoneAndScreenPaints[Pass].second;
        }
        return false;
    }
};

// While acquiring, the running count changes many times a frame and the
// screen shows a new frame each monitor frame: the count is painted in the
// screen's pass over the window, not in a pass of its own.
TEST_F(TopTextsTest, TheRunningCountIsPaintedWithTheScreensFrame)
{
    TTopTextZone* acq = TopTextZone(ttzAcqTB);
    ASSERT_NE(acq, nullptr);
    QWidget* window = acq->window();
    TWindowPasses passes;
    window->installEventFilter(&passes);
    for (QWidget* w : window->findChildren<QWidget*>())
        if (dynamic_cast<TTopTextZone*>(w) || dynamic_cast<TSignalScreen*>(w)) w->installEventFilter(&passes);
    const int64_t start = AcquisitionCount();
    // Many acquisitions, and many passes over the window that painted the count.
    const auto countPasses = [&passes] {
        int n = 0;
        for (const auto& [pass, paints] : passes.ZoneAndScreenPaints) n += paints.first > 0;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return AcquisitionCount() >= start + 20 && countPasses() >= 50; }))
        << "20 acquisitions and 50 paints of the count";
    window->removeEventFilter(&passes);
    int zoneWithScreen = 0, zoneAlone = 0;
    for (const auto& [pass, paints] : passes.ZoneAndScreenPaints) {
        if (paints.first == 0) continue;
        if (paints.second > 0) ++zoneWithScreen;
        else ++zoneAlone;
    }
    ASSERT_GE(zoneWithScreen + zoneAlone, 5) << "the count was hardly painted";
    // A pass of its own only where the screen had no frame on its way.
    EXPECT_LE(zoneAlone, (zoneWithScreen + zoneAlone) / 10) << zoneAlone << " of " << zoneWithScreen + zoneAlone;
}

// The timebase texts of the acquisition zone show whole in their cells:
// the sample rate in the 60-pixel first column of row 1 and the record length
// in the 42-pixel second one, in the zone's bold 11-pixel font. A cell spans
// its column shifted 3 pixels right at the left edge and 2 at the right, so
// the first column of row 1 spans 3..61 and the second 63..103. The expected
// rates are the record length over ten divisions of the scale: 2000 points in
// 10 x 10 ns give 20 GS/s, in 10 x 1 ns 200 GS/s, in 10 x 266.67 ps 750 GS/s.
TEST_F(TopTextsTest, TimebaseTextsShowWholeInTheirCells)
{
    TTopTextZone* acq = TopTextZone(ttzAcqTB);
    ASSERT_NE(acq, nullptr);
    EXPECT_EQ(acq->CellRect(1, 0).left(), 3);
    EXPECT_EQ(acq->CellRect(1, 0).right(), 61);
    EXPECT_EQ(acq->CellRect(1, 1).left(), 63);
    EXPECT_EQ(acq->CellRect(1, 1).right(), 103);
    QFont bold(QStringLiteral("Liberation Sans"));
    bold.setPixelSize(11);
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const struct {
        const char* commands;
        const char* scale;   // nullptr: not checked
        const char* rate;    // nullptr: only that it fits
        const char* length;  // nullptr: only that it fits
    } cases[] = {
        {":INSTR:TimeBase:SampleModeSet RandomET;:INSTR:TimeBase:RecLen 2000;:INSTR:TimeBase:ScaleT 1E-8", "10 ns/",
         "20 GS/s", "2 KS"},
        {":INSTR:TimeBase:ScaleT 1E-9", "1 ns/", "200 GS/s", "2 KS"},
        {":INSTR:TimeBase:ScaleT 2.6667E-10", "266.67 ps/", "750 GS/s", "2 KS"},
        {":INSTR:TimeBase:RecLen 2048", nullptr, nullptr, "2.05 KS"},
        // Real time: 500 MS/s divided by the decimation (4 gives 125 MS/s),
        // and a slow scale.
        {":INSTR:TimeBase:SampleModeSet RealTime;:INSTR:TimeBase:SmplRate 1.25E8", nullptr, "125 MS/s", nullptr},
        {":INSTR:TimeBase:ScaleT 3E-3", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        Ask(QLatin1String(c.commands));
        Wait(1);
        if (c.scale) {
            EXPECT_EQ(acq->StrVal(0, 0), QLatin1String(c.scale));
        }
        if (c.rate) {
            EXPECT_EQ(acq->StrVal(1, 0), QLatin1String(c.rate));
        }
        if (c.length) {
            EXPECT_EQ(acq->StrVal(1, 1), QLatin1String(c.length));
        }
        EXPECT_TRUE(acq->StrVal(1, 0).endsWith(QStringLiteral("S/s"))) << acq->StrVal(1, 0).toStdString();
        for (int cell = 0; cell < 2; ++cell) {
            const QString text = acq->StrVal(1, cell);
            EXPECT_LE(fm.horizontalAdvance(text), acq->CellRect(1, cell).width()) << text.toStdString();
        }
        EXPECT_LE(fm.horizontalAdvance(acq->StrVal(0, 0)), acq->CellRect(0, 0).width()) << acq->StrVal(0, 0).toStdString();
    }
}

} // namespace
