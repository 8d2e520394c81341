#pragma once
// The program started as `kestra4 Demo` starts it, with its main window shown
// under the offscreen platform and the demo instrument running; the test
// works the window as a user would and reads settings as a remote client.
#include "ShellFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QWidget>

#include "framework/AutomationObject.h"
#include "shell/DataFolders.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "shell/Splash.h"
#include "shell/Startup.h"

class WindowTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        W = Morda_fr();
        ASSERT_NE(W, nullptr);
        // The post-show start runs from the event loop.
        QDeadlineTimer deadline(30000);
        while (!UnitRunning() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(UnitRunning());
        Remote(QStringLiteral(":Header OFF"));
    }
    void TearDown() override
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        ShellFixture::TearDown();
    }
    // One remote command string; the answer, or the error text.
    static QString Remote(const QString& command)
    {
        QString respond, error;
        if (!TCOMRC::Execute(command, respond, error)) return error;
        return respond;
    }
    static void Spin(int ms = 20)
    {
        QDeadlineTimer t(ms);
        while (!t.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The window's picture of a widget's rectangle.
    QImage Grab(QWidget* w) const { return w->grab().toImage(); }
    static int CountColour(const QImage& img, QRgb colour)
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
        return n;
    }

    TMorda_fr* W = nullptr;
};
