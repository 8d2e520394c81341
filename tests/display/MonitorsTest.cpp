// Pictures of a window for the clipboard and printing, the monitor checks
// of a saved window position, and pictures written without leaving a
// damaged file behind.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QWidget>

#include "TestSupport.h"
#include "display/Monitors.h"
#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "waveforms/ScreenElements.h"

namespace {

class TPlainForm : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);                   // the screen colour
        p.fillRect(10, 10, 10, 10, QColor(0, 0, 255));   // a trace
    }
};

TEST(MonitorsTest, ScreenshotModesCutAndInvertTheRegion)
{
    InitScrElementColorTable();
    TPlainForm form;
    form.resize(60, 40);
    EXPECT_EQ(GetFormScreenShot(&form, {}, 2).size(), QSize(60, 40));
    const QImage region = GetFormScreenShot(&form, QRect(5, 5, 20, 20), 4);
    EXPECT_EQ(region.size(), QSize(20, 20));
    EXPECT_EQ(region.pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
    // Inverted: the screen colour turns white, a colour its difference inverted.
    const QImage inverted = GetFormScreenShot(&form, QRect(5, 5, 20, 20), 5);
    EXPECT_EQ(inverted.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(inverted.pixel(10, 10) & 0xFFFFFF, 0xFFFF00u);
    const QImage partly = GetFormScreenShot(&form, QRect(0, 0, 5, 5), 3);
    EXPECT_EQ(partly.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(partly.pixel(30, 30) & 0xFFFFFF, 0x000000u);
    EXPECT_TRUE(GetFormScreenShot(&form, {}, 1).isNull());
    EXPECT_TRUE(GetFormScreenShot(&form, {}, 6).isNull());
    FinalizeScrElementColorTable();
}

// Where a mode gives no picture, the clipboard gets the whole desktop: every
// monitor at its place, not the primary one alone. The headless platform
// shows one screen unless it is given a configuration: the check runs in a
// child process of this test program on a desktop of two screens side by
// side, an 800 x 600 primary and a 1024 x 768 one right of it.
TEST(MonitorsTest, WithoutAPictureOfItsOwnTheWholeDesktopIsCopied)
{
    if (qEnvironmentVariableIsSet("KESTRA_TEST_TWO_SCREENS")) {
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 600));
        QClipboard* clipboard = QGuiApplication::clipboard();
        ASSERT_NE(clipboard, nullptr);
        clipboard->clear();
        TPlainForm form;
        form.resize(60, 40);
        CopyScreenShotToClipboard(&form, {}, 6);
        // 800 + 1024 pixels wide, as high as the higher screen.
        EXPECT_EQ(clipboard->image().size(), QSize(1824, 768));
        return;
    }
    testsupport::TTempDir dir;
    QFile config(dir.File(QStringLiteral("screens.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "right", "x": 800, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    config.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
    env.insert(QStringLiteral("KESTRA_TEST_TWO_SCREENS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MonitorsTest.WithoutAPictureOfItsOwnTheWholeDesktopIsCopied")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(MonitorsTest, SavedPositionMustShowItsTitleBarOnAMonitor)
{
    const TMyMonitors& m = MyMonitors();
    ASSERT_GE(m.MonitCount(), 1);
    const QRect screen = m.GetMonitRects(0);
    EXPECT_TRUE(m.RectVisibleOnAnyMonitors(QRect(screen.topLeft(), QSize(400, 20)), 50, 20));
    // A title bar on a monitor that is not attached any more.
    EXPECT_FALSE(m.RectVisibleOnAnyMonitors(QRect(screen.right() + 100, 0, 400, 20), 50, 20));
    EXPECT_FALSE(m.RectVisibleOnAnyMonitors(QRect(screen.right() - 30, 0, 400, 20), 50, 20));
    EXPECT_EQ(m.HowManyMonitorsTheRectangleOccupy(screen, 10), 1);
    EXPECT_THROW(m.GetMonitRects(5), ERangeError);
}

TEST(MonitorsTest, PicturesAreWrittenWholeOrNotAtAll)
{
    testsupport::TTempDir dir;
    const QString file = dir.File(QStringLiteral("shot.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(SaveImageFileSafely(image, file));
    EXPECT_EQ(QImage(file).pixel(3, 3), QColor(Qt::red).rgb());
    // A failed write keeps the old picture under the name.
    EXPECT_FALSE(SaveImageFileSafely(QImage(), file));
    EXPECT_FALSE(SaveImageFileSafely(image, dir.File(QStringLiteral("missing/shot.png"))));
    EXPECT_EQ(QImage(file).pixel(3, 3), QColor(Qt::red).rgb());
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files).size(), 1);
    // A file beside the picture, under any name, is not the save's to take:
    // it stays as it was, and the save leaves nothing else behind.
    QFile beside(dir.File(QStringLiteral(".shot.png.~tmp")));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.write("someone's file");
    beside.close();
    image.fill(Qt::blue);
    ASSERT_TRUE(SaveImageFileSafely(image, file));
    EXPECT_EQ(QImage(file).pixel(3, 3), QColor(Qt::blue).rgb());
    EXPECT_EQ(testsupport::FilesIn(dir.Path()), (QStringList{QStringLiteral(".shot.png.~tmp"), QStringLiteral("shot.png")}));
    ASSERT_TRUE(beside.open(QIODevice::ReadOnly));
    EXPECT_EQ(beside.readAll(), QByteArray("someone's file"));
}

} // namespace
