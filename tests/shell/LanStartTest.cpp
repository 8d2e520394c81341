// The whole program on a LAN instrument (the demo simulator behind a TCP
// server on loopback): what the instrument sees at the start of a real
// instrument and when the window changes its size while it acquires.
#include <gtest/gtest.h>

#include "LanDemoInstrument.h"
#include "calibration/AutocalTB.h"
#include "shell/MainWindow.h"
#include "waveforms/AcquisitionState.h"

namespace {

using LanStartTest = LanProgramFixture;

int CountLines(const QStringList& lines, qsizetype from, const QString& line)
{
    int n = 0;
    for (qsizetype i = from; i < lines.size(); ++i)
        if (lines[i] == line) ++n;
    return n;
}

// A real instrument's time base is calibrated (short mode, confirmed on its
// own) as the start ends, without any reconnection asking for it.
TEST_F(LanStartTest, TheStartOfARealInstrumentCalibratesItsTimeBase)
{
    ASSERT_TRUE(WaitFor([this] { return FLan.Lines.contains(QStringLiteral("Test:COMNDADC 2")); }, testsupport::kGuardMs))
        << "no time-base calibration began";
    EXPECT_EQ(FLan.Drops, 0);
    EXPECT_EQ(FLan.Connections(), 1);
    // It ends by itself, and the instrument acquires again.
    ASSERT_TRUE(WaitFor([] { return AutocalTBWindow() == nullptr; }, testsupport::kGuardMs)) << "the calibration never ended";
    const int64_t count = AcquisitionCount();
    ASSERT_TRUE(WaitFor([count] { return AcquisitionCount() > count; }, testsupport::kGuardMs));
    for (const auto& shown : platform::HeadlessDialogs()->Shown())
        EXPECT_NE(shown.Kind, QStringLiteral("exception")) << shown.Text.toStdString();
}

// A new size of the screens breaks the acquisition under way (it starts
// again into the new screens); while nothing changes nothing is broken.
TEST_F(LanStartTest, ResizingTheWindowBreaksTheRunningAcquisition)
{
    ASSERT_TRUE(WaitFor([] { return UnitRunning() && AutocalTBWindow() == nullptr && AcquisitionCount() >= 2; }, testsupport::kGuardMs));
    const QString acqBreak = QStringLiteral("ACQ:BREAK");
    qsizetype mark = FLan.Lines.size();
    // Two whole acquisitions: the program had its chance to break one.
    const int64_t quiet = AcquisitionCount();
    ASSERT_TRUE(WaitFor([quiet] { return AcquisitionCount() >= quiet + 2; }, testsupport::kGuardMs));
    ASSERT_EQ(CountLines(FLan.Lines, mark, acqBreak), 0) << "breaks while nothing changes";
    TMorda_fr* w = Morda_fr();
    ASSERT_NE(w, nullptr);
    bool broken = false;
    for (int attempt = 0; attempt < 10 && !broken; ++attempt) {
        ASSERT_TRUE(WaitFor([] { return AcquisitionRunning(); }, testsupport::kGuardMs));
        mark = FLan.Lines.size();
        const int step = attempt % 2 == 0 ? -24 : 24;
        w->resize(w->width() + step, w->height() + step);
        // The break, or an acquisition that ended without one.
        const int64_t seen = AcquisitionCount();
        WaitFor([&] { return CountLines(FLan.Lines, mark, acqBreak) > 0 || AcquisitionCount() > seen; },
                testsupport::kGuardMs);
        broken = CountLines(FLan.Lines, mark, acqBreak) > 0;
    }
    EXPECT_TRUE(broken);
    const int64_t count = AcquisitionCount();
    ASSERT_TRUE(WaitFor([count] { return AcquisitionCount() > count; }, testsupport::kGuardMs)) << "no acquisition after the resize";
}

} // namespace
