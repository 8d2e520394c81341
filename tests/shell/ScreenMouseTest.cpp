// Mouse gestures on the running program's screen: dragging a trace moves its
// position, a frame drawn on an empty part rescales the channel, and undo
// takes each back.
#include "ShellFixture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QMenu>
#include <QTest>
#include <cmath>

#include "acquisition/AcquisitionServices.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "display/ZoomZones.h"
#include "framework/AutomationObject.h"
#include "framework/DataFolders.h"
#include "framework/Languages.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"
#include "acquisition/HandOver.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/SignalObj.h"

namespace {

class ScreenMouseTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        ASSERT_TRUE(WaitFor([] { return AcquisitionCount() >= 3; })) << "three acquisitions";
        Ask(QStringLiteral(":*RunControl Stop"));
        // Stopped, with Ch1's trace drawn: the last acquisition is over.
        ASSERT_TRUE(WaitFor([] {
            return GetRunControl() == 0 && !AcquisitionRunning() && ScopeCRT() && ScopeCRT()->GetLayerOfSignal(0) &&
                   ScopeCRT()->GetLayerOfSignal(0)->SignalLength() != 0;
        })) << "stopped with Ch1's trace drawn";
        ASSERT_TRUE(WaitRefreshPasses(3)) << "refresh passes of the stopped program";
    }
    void TearDown() override
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        ShellFixture::TearDown();
    }
    QString Ask(const QString& cmd)
    {
        QString respond, error;
        EXPECT_TRUE(TCOMRC::Execute(QStringLiteral(":Header OFF;") + cmd, respond, error)) << error.toStdString();
        return respond;
    }
    // The value of an answer ("0.25 div", "100 mV/div") in base units.
    double Number(const QString& cmd) { return testsupport::AnswerValue(Ask(cmd)); }
    // Ch1's trace layer in zoom zone 1 once the single acquisition is over
    // (the traces no longer move), or null.
    static TTotalSignalLayer* ZoneOneTrace()
    {
        TScopeCRT* crt = ScopeCRT();
        WaitFor([crt] { return crt->GetZoomLayerOfSignal(0, 1) && GetRunControl() == 0 && !AcquisitionRunning(); });
        return crt->GetZoomLayerOfSignal(0, 1);
    }
    // A point of a zone's trace whose column lies in [x0, x1) and row in
    // [y0, y1) (layer coordinates) and where no other trace lies over it, in
    // screen pixels; (-1, -1) when none.
    static QPoint TracePoint(const TSignalScreen* screen, const TTotalSignalLayer* zone, int x0, int x1, int y0, int y1)
    {
        for (int i = 0; i < zone->SignalLength(); ++i) {
            int x = 0, y = 0;
            zone->GetScreenCoordinatesOfSignalPoint(i, x, y);
            if (x > x0 && x < x1 && y > y0 && y < y1 && screen->FindLayerAt(x, y) == zone) return {x + kLeftMargin, y};
        }
        return {-1, -1};
    }
    // A left-button drag by d, in two moves.
    static void Drag(QWidget* w, QPoint at, QPoint d)
    {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(w, at + d / 2);
        QTest::mouseMove(w, at + d);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at + d);
    }
};

TEST_F(ScreenMouseTest, DragATraceAndDrawAZoomRectangleThenUndoBoth)
{
    TScopeCRT* crt = ScopeCRT();
    ASSERT_NE(crt, nullptr);
    TSignalScreen* screen = crt->Screen(1);
    TTotalSignalLayer* trace = crt->GetLayerOfSignal(0);
    ASSERT_TRUE(screen && trace);
    // A column of the trace well inside the screen.
    int tx = -1, ty = -1;
    for (int i = 0; i < trace->SignalLength() && tx < 0; ++i) {
        int x = 0, y = 0;
        trace->GetScreenCoordinatesOfSignalPoint(i, x, y);
        if (x > trace->XLast() / 3 && x < trace->XLast() / 2 && y > 20 && y < trace->YLast() - 60) {
            tx = x;
            ty = y;
        }
    }
    ASSERT_GE(tx, 0);
    // Layers are made anew on request: only their sizes are kept.
    const int L = trace->XLast(), H = trace->YLast();
    const double pos0 = Number(QStringLiteral(":Ch1:Position?"));
    const QPoint at(tx + kLeftMargin, ty);
    const int step = H / 8;  // one division up
    QTest::mouseMove(screen, at);  // hovering finds the trace under the mouse
    ASSERT_EQ(screen->LayerUnderTheMouse(), trace);
    QTest::mousePress(screen, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(screen, at + QPoint(0, -step / 2));
    QTest::mouseMove(screen, at + QPoint(0, -step));
    QTest::mouseRelease(screen, Qt::LeftButton, Qt::NoModifier, at + QPoint(0, -step));
    const double pos1 = Number(QStringLiteral(":Ch1:Position?"));
    EXPECT_NEAR(pos1 - pos0, 1.0, 0.05);
    Ask(QStringLiteral(":*Undo"));
    EXPECT_NEAR(Number(QStringLiteral(":Ch1:Position?")), pos0, 1e-9);

    // A single acquisition draws the trace again after the undo. (Its hand-
    // over is counted: the waveform count starts again at the single, and
    // may come back to what it was before.)
    const int64_t before = AcqHandOverCount();
    Ask(QStringLiteral(":*RunControl Single"));
    ASSERT_TRUE(WaitFor([&] { return AcqHandOverCount() != before && crt->GetLayerOfSignal(0); }))
        << "the single acquisition never came";
    // A frame over the upper half, from a tenth to nine tenths of the width:
    // scale both axes from the pop-up's default item. The timebase spans the
    // frame: with S the scale and P the trigger position in percent, the
    // window runs from t1 = 10 x 0.1 x S - P x S / 10 to t1 + 10 x 0.8 x S,
    // so the scale becomes 0.8 S and the delay the window's middle.
    const double scale0 = Number(QStringLiteral(":Ch1:Scale?"));
    const double tb0 = testsupport::AnswerValue(Ask(QStringLiteral(":Instr:TimeBase:ScaleT?")));
    const double trigPos0 = testsupport::AnswerValue(Ask(QStringLiteral(":TB:TrigPos?")));
    const double delay0 = testsupport::AnswerValue(Ask(QStringLiteral(":TB:Delay?")));
    ASSERT_GT(tb0, 0);
    const QPoint a(kLeftMargin + L / 10, 4), b(kLeftMargin + 9 * L / 10, H / 2);
    ASSERT_EQ(screen->FindLayerAt(a.x() - kLeftMargin, a.y()), nullptr);
    QTest::mouseMove(screen, a);  // nothing under the mouse there
    QTest::mousePress(screen, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(screen, (a + b) / 2);
    QTest::mouseMove(screen, b);
    QTest::mouseRelease(screen, Qt::LeftButton, Qt::NoModifier, b);
    QMenu* popup = screen->findChild<QMenu*>();
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->defaultAction(), nullptr);
    EXPECT_EQ(popup->defaultAction()->objectName(), QStringLiteral("zfiScaleXY"));
    popup->defaultAction()->trigger();
    QCoreApplication::processEvents();  // the item's action runs from the event loop
    const double scale1 = Number(QStringLiteral(":Ch1:Scale?"));
    EXPECT_LT(scale1, scale0 * 0.6);
    const double t1 = 10 * 0.1 * tb0 - trigPos0 * tb0 / 10, t2 = t1 + 10 * 0.8 * tb0;
    EXPECT_NEAR(testsupport::AnswerValue(Ask(QStringLiteral(":Instr:TimeBase:ScaleT?"))), 0.8 * tb0, 0.01 * tb0);
    EXPECT_NEAR(testsupport::AnswerValue(Ask(QStringLiteral(":TB:Delay?"))), (t1 + t2) / 2, 0.1 * tb0);
    Ask(QStringLiteral(":*Undo"));
    EXPECT_NEAR(Number(QStringLiteral(":Ch1:Scale?")), scale0, 1e-12);
    EXPECT_NEAR(testsupport::AnswerValue(Ask(QStringLiteral(":Instr:TimeBase:ScaleT?"))), tb0, 1e-6 * tb0);
    EXPECT_NEAR(testsupport::AnswerValue(Ask(QStringLiteral(":TB:Delay?"))), delay0, 1e-3 * tb0);
}

TEST_F(ScreenMouseTest, AFrameBecomesAZoomZoneWhoseTraceDragsTheZoneWindow)
{
    TScopeCRT* crt = ScopeCRT();
    TSignalScreen* main = crt->Screen(1);
    const int L = main->width() - 37, H = main->height() - 1;
    // A frame over the left half of the main screen, shown in zoom zone 1.
    // Its first corner lies where the mouse finds no trace (a press there
    // would drag the trace instead): the highest such place near the top
    // left, wherever the demo's trace stands.
    QPoint a(kLeftMargin + 2, -1);
    for (int y = 4; y < H / 4 && a.y() < 0; y += 2) {
        QTest::mouseMove(main, QPoint(a.x(), y));
        if (!main->LayerUnderTheMouse()) a.setY(y);
    }
    ASSERT_GE(a.y(), 0) << "a trace covers the whole top left of the screen";
    const QPoint b(kLeftMargin + L / 2, H - 4);
    QTest::mouseMove(main, a);
    ASSERT_EQ(main->LayerUnderTheMouse(), nullptr);
    QTest::mousePress(main, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(main, (a + b) / 2);
    QTest::mouseMove(main, b);
    QTest::mouseRelease(main, Qt::LeftButton, Qt::NoModifier, b);
    QMenu* popup = main->findChild<QMenu*>();
    ASSERT_NE(popup, nullptr);
    QAction* zoom1 = popup->findChild<QAction*>(QStringLiteral("zfiZoom1"));
    ASSERT_TRUE(zoom1 && zoom1->isEnabled());
    EXPECT_FALSE(popup->findChild<QAction*>(QStringLiteral("zfiZoom2"))->isEnabled());
    zoom1->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(GetZoomZoneCount(), 1);
    EXPECT_NEAR(Number(QStringLiteral(":Zoom1:HorFactor?")), 2.0, 0.02);
    EXPECT_NEAR(Number(QStringLiteral(":Zoom1:HorPosition?")), 25.0, 0.5);

    // The zone's trace, dragged a tenth of the zoom screen to the right, moves the window left.
    Ask(QStringLiteral(":*RunControl Single"));
    TTotalSignalLayer* zone = ZoneOneTrace();
    ASSERT_NE(zone, nullptr);
    TSignalScreen* zoomScreen = crt->Screen(crt->GetScrForZoom(1));
    const QPoint at = TracePoint(zoomScreen, zone, zone->XLast() / 4, zone->XLast() / 2, 10, zone->YLast() - 10);
    ASSERT_GE(at.x(), 0);
    QTest::mouseMove(zoomScreen, at);
    ASSERT_EQ(zoomScreen->LayerUnderTheMouse(), zone);
    const int dx = (zoomScreen->width() - 38) / 10;
    Drag(zoomScreen, at, QPoint(dx, 0));
    EXPECT_NEAR(Number(QStringLiteral(":Zoom1:HorPosition?")), 25.0 - 10.0 / 2, 0.5);
    Ask(QStringLiteral(":*Undo"));
    EXPECT_NEAR(Number(QStringLiteral(":Zoom1:HorPosition?")), 25.0, 0.5);
    Ask(QStringLiteral(":*Undo"));
    EXPECT_EQ(GetZoomZoneCount(), 0);
}

// The same program speaking a language that names the channels otherwise.
class TranslatedScreenMouseTest : public ScreenMouseTest {
protected:
    void SetUp() override
    {
        // With a translation installed, a first start writes the English file;
        // its copy with "Ch" translated is the language of the second start.
        ShellFixture::SetUp();
        const QString de = LanguageFileName(QStringLiteral("De"));
        QDir().mkpath(QFileInfo(de).absolutePath());
        {
            QFile f(de);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
            f.write(enc.encode(QStringLiteral("[Common]\r\nCommon:Language=Deutsch\r\n")));
        }
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        // The post-show start, from the event loop, writes it.
        ASSERT_TRUE(WaitFor([] { return QFile::exists(LanguageFileName(QStringLiteral("Eng"))); }))
            << "the English language file";
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        ASSERT_TRUE(QFile::remove(de));
        ASSERT_TRUE(QFile::copy(LanguageFileName(QStringLiteral("Eng")), de));
        {
            TLangIniFile file(de, true);
            file.LangWriteString(QStringLiteral("Common"), QStringLiteral("Language"), QStringLiteral("Deutsch"));
            file.LangWriteString(QStringLiteral("Resource Strings"), QStringLiteral("rsCh"), QStringLiteral("Kn"));
            ASSERT_TRUE(file.UpdateFile());
        }
        WriteLanguageToRegistry(QStringLiteral("DE"));
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        ASSERT_TRUE(WaitFor([] { return AcquisitionCount() >= 3; })) << "three acquisitions";
        Ask(QStringLiteral(":*RunControl Stop"));
        QCoreApplication::processEvents();
    }
};

TEST_F(TranslatedScreenMouseTest, AVerticalDragInAZoomZoneMovesTheTraceThere)
{
    ASSERT_EQ(SignalShortName(0), QStringLiteral("Kn1"));
    Ask(QStringLiteral(":Zooms:AddZone"));
    ASSERT_EQ(GetZoomZoneCount(), 1);
    Ask(QStringLiteral(":*RunControl Single"));
    TScopeCRT* crt = ScopeCRT();
    TTotalSignalLayer* zone = ZoneOneTrace();
    ASSERT_NE(zone, nullptr);
    TSignalScreen* zoomScreen = crt->Screen(crt->GetScrForZoom(1));
    const QPoint at = TracePoint(zoomScreen, zone, zone->XLast() / 4, zone->XLast() * 3 / 4, zone->YLast() / 4, zone->YLast() * 3 / 4);
    ASSERT_GE(at.x(), 0);
    QTest::mouseMove(zoomScreen, at);
    ASSERT_EQ(zoomScreen->LayerUnderTheMouse(), zone);
    // A division upwards (eight over the trace rows).
    Drag(zoomScreen, at, QPoint(0, -int(std::lround(zone->YLast() / 8.0))));
    EXPECT_NEAR(Number(QStringLiteral(":Zoom1:Ch1:VertPosition?")), 1.0, 0.1);
    Ask(QStringLiteral(":*Undo"));
    EXPECT_NEAR(Number(QStringLiteral(":Zoom1:Ch1:VertPosition?")), 0.0, 0.01);
}

} // namespace
