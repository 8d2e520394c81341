// Segmented acquisition through the running program: eight segments from the
// demo instrument with their time table, the segment shown in the traces and
// in overlays, and the guided search for an abnormal segment.
#include "StartedProgram.h"

#include <QApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QTimer>

#include "acquisition/Segments.h"
#include "display/ScreenContainer.h"
#include "framework/CommandTree.h"
#include "framework/OtherHandlers.h"
#include "waveforms/SignalObj.h"

namespace {

struct SegmentsProgram : StartedProgram {
    void AcquireSegments(int n)
    {
        Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet RealTime;:*RunControl Stop"));
        Exec(QStringLiteral(":Acq:Mode Segmented;:Acq:Segment:NSegments %1").arg(n));
        Exec(QStringLiteral(":*RunControl Single"));
        ASSERT_TRUE(WaitFor([] { return GetRunControl() == 0 && !AcquisitionRunning(); }, testsupport::kGuardMs));
    }
};

} // namespace

TEST_F(SegmentsProgram, EightSegmentsArriveWithTheirTimeTable)
{
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    AcquireSegments(8);
    const TSignalObj& s = SignalObj(0);
    ASSERT_TRUE(s.SegmentedSignal());
    EXPECT_EQ(s.NumberOfSegment(), 8);
    EXPECT_EQ(AcqSegmentCounter, 7);

    // The table: one line per segment, trigger times rising.
    const QStringList lines = SegmentTimeTableText().split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 13);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Signal: ")));
    // The local date and time the acquisition started.
    const QString startPrefix = QStringLiteral("Start Acquisition Time: ");
    ASSERT_TRUE(lines[1].startsWith(startPrefix)) << lines[1].toStdString();
    const QDateTime start = QDateTime::fromString(lines[1].mid(startPrefix.size()), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    ASSERT_TRUE(start.isValid()) << lines[1].toStdString();
    EXPECT_GE(start, before);
    EXPECT_LE(start, QDateTime::currentDateTime());
    EXPECT_EQ(lines[3], QStringLiteral("Segment   Trigger Time, s   d Trigger Time, s"));
    EXPECT_EQ(lines[4], QString(45, QLatin1Char('-')));
    double last = -1;
    for (int k = 0; k < 8; ++k) {
        const QString& line = lines[5 + k];
        EXPECT_EQ(line.left(4).trimmed().toInt(), k) << line.toStdString();
        const double t = SegmentTriggerTime(k);
        EXPECT_GT(t, last);
        last = t;
    }
    EXPECT_TRUE(lines[13].isEmpty());

    // The selected segment may be any of the eight, and no more.
    Exec(QStringLiteral(":Acq:Segment:SelectedSeg 9"));
    EXPECT_EQ(Exec(QStringLiteral(":Acq:Segment:SelectedSeg?")), QStringLiteral("8"));
    Exec(QStringLiteral(":Acq:Segment:SelectedSeg 3"));
    ASSERT_TRUE(WaitFor([&] { return s.CurrentSegment() == 2; }, testsupport::kGuardMs));
    EXPECT_TRUE(IsSegmentViewReady());

    // The window shows the table; closing it switches the command off.
    Exec(QStringLiteral(":Acq:Segment:TimeTable ON"));
    QWidget* w = SegmentTimeTableWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->findChild<QPlainTextEdit*>()->toPlainText().count(QLatin1Char('\n')), 13);
    w->hide();
    EXPECT_EQ(Exec(QStringLiteral(":Acq:Segment:TimeTable?")), QStringLiteral("OFF"));
}

TEST_F(SegmentsProgram, OverlayAndTheSearchForAnAbnormalSegment)
{
    AcquireSegments(8);
    Exec(QStringLiteral(":Acq:Segment:FirstSegm 1;:Acq:Segment:LastSegm 8;:Acq:Segment:ViewMode Overlay"));
    ASSERT_TRUE(WaitFor([] { return SegmentOverlay(1) != nullptr; }, testsupport::kGuardMs));
    uint64_t hits = 0;
    for (uint32_t v : SegmentOverlay(1)->FDB) hits += v;
    EXPECT_GT(hits, 0u) << "the overlay holds the segments' hits";
    // No segment is on view in the channels meanwhile: their traces go.
    EXPECT_FALSE(IsSegmentViewReady());
    ASSERT_TRUE(WaitFor([] { return ScopeCRT()->GetLayerOfSignal(0) == nullptr; }, testsupport::kGuardMs));

    // The user judges: the anomaly is in segment 6. Answers wait until the
    // overlay of the previous answer has been drawn.
    const bool answers[] = {true, false, true, false};
    int next = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TfrmFindErrorSerment* f = BadSegmentFinder();
        if (!f || next >= 4) return;
        const int stage = f->Stage();
        f->Answer(answers[next]);
        if (f->Stage() != stage || f->BadIndex() >= 0) ++next;
    });
    driver.start(20);
    // The search is the user's: pressed at the window (a remote command may
    // not open a window that waits for a person).
    auto* find = dynamic_cast<TSideCommandAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Acq:Segment:FindBadSgmnt")));
    ASSERT_NE(find, nullptr);
    find->CommandBtnPressedFromSwither();
    driver.stop();
    EXPECT_EQ(next, 4);
    EXPECT_EQ(Exec(QStringLiteral(":Acq:Segment:SelectedSeg?")), QStringLiteral("6"));
    EXPECT_EQ(Exec(QStringLiteral(":Acq:Segment:ViewMode?")), QStringLiteral("OVERSEL"));
    EXPECT_EQ(Exec(QStringLiteral(":Acq:Segment:FirstSegm?")), QStringLiteral("1")) << "the range comes back";
    EXPECT_EQ(Exec(QStringLiteral(":Acq:Segment:LastSegm?")), QStringLiteral("8"));
    // The selected segment is on view again, in the channel's trace.
    ASSERT_TRUE(WaitFor([] { return ScopeCRT()->GetLayerOfSignal(0) != nullptr; }, testsupport::kGuardMs));
}
