// The hand-over steps the running program carries out after each waveform:
// the run-until limit that saves and beeps, the run-state text, the removal
// of trace layers whose source is no longer shown, what follows a scale
// change (the end of a database collection, the units of function operands),
// and the functions of a screen stopped while a waveform came in.
#include "StartedProgram.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/RunState.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "display/TopTexts.h"
#include "framework/Handlers.h"
#include "framework/TopTextZone.h"
#include "waveforms/WaveformDatabase.h"

using HandOverProgram = StartedProgram;

TEST_F(HandOverProgram, RunUntilSavesEveryWaveformBeepsOnceAndStops)
{
    const QString base = FDir.File(QStringLiteral("runs/acq"));
    QDir().mkpath(FDir.File(QStringLiteral("runs")));
    Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet RealTime;:Acq:FileFormat YOnly"));
    // Stopped after more waveforms than the limit and started again before an
    // idle pass could clear the count: the new run still counts from zero.
    ASSERT_TRUE(NextWaveforms(3, testsupport::kGuardMs));
    Exec(QStringLiteral(":*RunControl Stop;:Acq:FileName ") + base +
         QStringLiteral(";:Acq:RunUntil NAcq;:Acq:NAcq 3;:Acq:Action Beep,Save"));
    platform::HeadlessSound()->Clear();
    Exec(QStringLiteral(":*RunControl Run"));
    ASSERT_TRUE(WaitFor([] { return GetRunControl() == 0; }, testsupport::kGuardMs));
    const QStringList files = QDir(FDir.File(QStringLiteral("runs"))).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{QStringLiteral("acq_00001_Ch1.txty"), QStringLiteral("acq_00001_Ch2.txty"),
                                  QStringLiteral("acq_00002_Ch1.txty"), QStringLiteral("acq_00002_Ch2.txty"),
                                  QStringLiteral("acq_00003_Ch1.txty"), QStringLiteral("acq_00003_Ch2.txty")}));
    EXPECT_EQ(platform::HeadlessSound()->Calls().size(), 1u);
    EXPECT_TRUE(TopTextCell(kZoneAcqTB, 1, 2).endsWith(QStringLiteral("Wfm"))) << TopTextCell(kZoneAcqTB, 1, 2).toStdString();
}

// The top texts are written again after a setting changed. The levels a
// measurement finds on each waveform go into their editors, but they are no
// setting the texts show: waveform after waveform with new levels, the
// texts are not written again; a user's change still has them written.
TEST_F(HandOverProgram, MeasuredLevelsDoNotRewriteTheTopTexts)
{
    Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet RealTime;:Meas:Display Statistic;:Meas:Ch1:YParam Ampl"));
    ASSERT_TRUE(NextWaveforms(2, testsupport::kGuardMs));
    const std::uint64_t settled = SettingChangeCount();
    const QString top = Exec(QStringLiteral(":Meas:Ch1:Top?"));
    // The noisy demo moves the measured top within a few waveforms.
    bool moved = false;
    for (int i = 0; i < 40 && !moved; ++i) {
        ASSERT_TRUE(NextWaveforms(1, testsupport::kGuardMs));
        moved = Exec(QStringLiteral(":Meas:Ch1:Top?")) != top;
    }
    EXPECT_TRUE(moved) << top.toStdString();
    EXPECT_EQ(SettingChangeCount(), settled);
    Exec(QStringLiteral(":Ch1:Scale 0.2"));
    EXPECT_GT(SettingChangeCount(), settled);
    ASSERT_TRUE(NextWaveforms(1, testsupport::kGuardMs));
    ASSERT_NE(TopTextZone(ttzCh1), nullptr);
    EXPECT_EQ(TopTextZone(ttzCh1)->StrVal(0, 0), QStringLiteral("200 mV/"));
}

TEST_F(HandOverProgram, HiddenSourcesLoseTheirTraceLayers)
{
    ASSERT_NE(ScopeCRT()->GetLayerOfSignal(1), nullptr);
    Exec(QStringLiteral(":Ch2:Display OFF;:Ch2:AcqOnlyEn ON"));
    ASSERT_TRUE(NextWaveforms(1, testsupport::kGuardMs));
    EXPECT_EQ(ScopeCRT()->GetLayerOfSignal(1), nullptr) << "acquired but not shown";
    EXPECT_NE(ScopeCRT()->GetLayerOfSignal(0), nullptr);
}

TEST_F(HandOverProgram, ScreensAndTheWaveformCountArePaintedOnceADisplayFrame)
{
    // The waveform count changes with every waveform and the screen with
    // every block; a monitor shows sixty pictures a second.
    testsupport::TPaintCounter<TSignalScreen> screens;
    testsupport::TPaintCounter<TTopTextZone> texts;
    qApp->installEventFilter(&screens);
    qApp->installEventFilter(&texts);
    const int64_t first = AcquisitionCount();
    QElapsedTimer clock;
    clock.start();
    // On until each kind was painted ten times: the number of frames the
    // time that took holds bounds the paints, however slowly the loop turns.
    ASSERT_TRUE(WaitFor([&] { return screens.Most() >= 10 && texts.Most() >= 10 && AcquisitionCount() > first; },
                        testsupport::kGuardMs))
        << "ten paints of the screens and of the waveform count while acquiring";
    const double seconds = clock.elapsed() / 1000.0;
    qApp->removeEventFilter(&screens);
    qApp->removeEventFilter(&texts);
    const double frames = seconds * 60 + 2;
    EXPECT_GT(screens.Most(), 0);
    EXPECT_LE(screens.Most(), frames);
    EXPECT_GT(texts.Most(), 0);
    EXPECT_LE(texts.Most(), frames);
    EXPECT_GT(AcquisitionCount(), first);
}

// A waveform is one launch only in real time with Sample: Average launches
// two per waveform (NAvg 2), and random equivalent time (the default
// sampling's choice here) launches again until its passes are in. After the
// break of a scale change only the first launch's check reports it; the
// collection still ends at the next hand-over, and nothing of the new scale
// goes into cells laid out for the old one: the file holds exactly the
// waveforms counted before the change.
TEST_F(HandOverProgram, AScaleChangeOfItsSourceEndsADatabaseCollection)
{
    const struct {
        const char* name;
        const char* sampling;
        const char* mode;
        bool random;
    } rows[] = {
        {"real time, sample", "RealTime", "Sample", false},
        {"default sampling, sample", "Auto", "Sample", true},
        {"real time, average", "RealTime", "Average", false},
        {"default sampling, average", "Auto", "Average", true},
    };
    const TDataBaseObj& db = GetDataBaseObj();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString base = FDir.File(QStringLiteral("scaled_") + QString::number(&row - rows));
        Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet ") + QLatin1String(row.sampling) + QStringLiteral(";:Acq:Mode ") +
             QLatin1String(row.mode) + QStringLiteral(";:Acq:NAvg 2"));
        ASSERT_EQ(IsRandomSampling(), row.random);
        Exec(QStringLiteral(":Ch1:Scale 0.05;:Save:Disk:FileType Db;:Save:Disk:Source Ch1;:Save:Disk:NameMode Manual;"
                            ":Save:Disk:RunUntil 0;:Save:Disk:FileName ") +
             base + QStringLiteral(";:Save:Disk:ExecSave"));
        ASSERT_TRUE(WaitFor([&] { return db.Collecting() && db.GetSignalsCount() >= 3; }, testsupport::kGuardMs));
        // No count limit: only the scale change ends it, and the file is written.
        const int counted = db.GetSignalsCount();
        Exec(QStringLiteral(":Ch1:Scale 0.2"));
        ASSERT_TRUE(WaitFor([&] { return !db.Collecting(); }, testsupport::kGuardMs)) << "the collection ran on at the new scale";
        EXPECT_EQ(db.GetSignalsCount(), counted);
        QFile file(base + QStringLiteral(".wdb"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The waveform count of the file: 4 bytes, little-endian, at byte 356.
        const QByteArray bytes = file.readAll();
        ASSERT_GE(bytes.size(), 361);
        const auto* u = reinterpret_cast<const unsigned char*>(bytes.constData()) + 356;
        EXPECT_EQ(int(u[0] | u[1] << 8 | u[2] << 16 | uint32_t(u[3]) << 24), counted);
    }
}

TEST_F(HandOverProgram, OperandUnitsFollowTheirSourcesUnit)
{
    Exec(QStringLiteral(":F1:Category Arithm;:F1:ArithmOp Add;:F1:Source1 Ch1;:F1:Source2 Ch2"));
    EXPECT_TRUE(Exec(QStringLiteral(":F1:Thresh1?")).endsWith(QLatin1Char('V')));
    // Ch1 through a probe of attenuation dimension 1: its waveforms are in
    // "A", and so are the levels that compare with them.
    Exec(QStringLiteral(":Ch1:Atten:Unit Ratio;:Ch1:Atten:Dimens Watt"));
    ASSERT_TRUE(NextWaveforms(2, testsupport::kGuardMs));
    EXPECT_TRUE(Exec(QStringLiteral(":F1:Thresh1?")).endsWith(QLatin1Char('A'))) << Exec(QStringLiteral(":F1:Thresh1?")).toStdString();
    EXPECT_TRUE(Exec(QStringLiteral(":F1:RoundTo?")).endsWith(QLatin1Char('A'))) << Exec(QStringLiteral(":F1:RoundTo?")).toStdString();
    EXPECT_TRUE(Exec(QStringLiteral(":F1:Thresh2?")).endsWith(QLatin1Char('V')));  // Ch2 is still in volts
}

// Stopped while a waveform comes in, the channels keep the points of it taken
// so far. The functions on the stopped screen are those of the records it
// shows: a remote client reads F1 = Ch1 x Ch2 and F2 = Ch1 - Ch2 point by
// point from the channels it reads (values of five digits).
TEST_F(HandOverProgram, FunctionsOfAStoppedScreenAreThoseOfTheRecordsShown)
{
    Exec(QStringLiteral(":Ch2:Display ON;:INSTR:TimeBase:SampleModeSet Auto;"
                        ":F1:Category Arithm;:F1:ArithmOp Multiply;:F1:Source1 Ch1;:F1:Source2 Ch2;:F1:On ON;"
                        ":F2:Category Arithm;:F2:ArithmOp Subtract;:F2:Source1 Ch1;:F2:Source2 Ch2;:F2:On ON"));
    ASSERT_TRUE(IsRandomSampling()) << "a waveform of passes that come in over many steps";
    const auto record = [](const char* source) {
        std::vector<double> v;
        const QString data = Exec(QStringLiteral(":Wfm:Source %1;:Wfm:Data?").arg(QLatin1String(source)));
        for (const QString& x : data.split(QLatin1Char(','))) {
            bool ok = false;
            const double y = x.trimmed().toDouble(&ok);
            v.push_back(ok ? y : NAN);
        }
        return v;
    };
    // Points where F differs from its operation on Ch1 and Ch2 by more than
    // the rounding of the three values read; the points compared.
    const auto mismatches = [&](const char* function, double (*op)(double, double), int& compared) {
        const std::vector<double> a = record("Ch1"), b = record("Ch2"), f = record(function);
        EXPECT_EQ(a.size(), f.size());
        int bad = 0;
        compared = 0;
        for (size_t i = 0; i < std::min({a.size(), b.size(), f.size()}); ++i) {
            if (!std::isfinite(a[i]) || !std::isfinite(b[i]) || !std::isfinite(f[i])) continue;
            ++compared;
            const double want = op(a[i], b[i]);
            // A loose bound of what five digits of each leave.
            const double rounding = 1e-4 * (1 + std::fabs(a[i]) + std::fabs(b[i]))
                                    * (std::fabs(a[i]) + std::fabs(b[i]) + std::fabs(f[i]));
            if (std::fabs(f[i] - want) > rounding + 1e-12) ++bad;
        }
        return bad;
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        int compared = 0;
        EXPECT_EQ(mismatches("F1", [](double x, double y) { return x * y; }, compared), 0);
        EXPECT_GT(compared, 100);
        EXPECT_EQ(mismatches("F2", [](double x, double y) { return x - y; }, compared), 0);
        EXPECT_GT(compared, 100);
    };
    ASSERT_TRUE(NextWaveforms(2, testsupport::kGuardMs));

    for (int stop = 0; stop < 3; ++stop) {
        // Stopped once a pass of the next waveform is in and more are coming.
        Exec(QStringLiteral(":*RunControl Run"));
        const int64_t handedOver = AcqHandOverCount();
        ASSERT_TRUE(WaitFor([&] { return AcqHandOverCount() > handedOver && AcquisitionRunning() && AcqPassCount > 0; },
                            testsupport::kGuardMs));
        Exec(QStringLiteral(":*RunControl Stop"));
        const int64_t passes = AcqIdleRefreshCount();
        ASSERT_TRUE(WaitFor([&] { return AcqIdleRefreshCount() >= passes + 2; }, testsupport::kGuardMs));
        check("stopped while a waveform came in");
    }
    const int64_t handedOver = AcqHandOverCount();
    Exec(QStringLiteral(":*RunControl Single"));
    ASSERT_TRUE(WaitFor([&] { return GetRunControl() == 0 && AcqHandOverCount() > handedOver; }, testsupport::kGuardMs));
    check("after a Single");
}
