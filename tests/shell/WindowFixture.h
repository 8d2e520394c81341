#pragma once
// The program started as `kestra4 Demo` starts it, with its main window shown
// under the offscreen platform and the demo instrument running; the test
// works the window as a user would and reads settings as a remote client.
#include "ShellFixture.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "TestSupport.h"
#include "acquisition/HandOver.h"
#include "framework/AutomationObject.h"
#include "framework/DataFolders.h"
#include "framework/LabelPanels.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "shell/Splash.h"
#include "shell/Startup.h"
#include "waveforms/AcquisitionState.h"

class WindowTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        BeforeStart();
        StartDemo();
    }
    // What a suite prepares before the program starts (files of the data folder, say).
    virtual void BeforeStart() {}
    void StartDemo()
    {
        int exitCode = -1;
        const int starts = InstrumentStartCount();
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        W = Morda_fr();
        ASSERT_NE(W, nullptr);
        // The post-show start runs from the event loop and ends with the instrument running.
        ASSERT_TRUE(testsupport::WaitFor([starts] { return InstrumentStartCount() != starts && UnitRunning(); }))
            << "the instrument start after the window's first showing";
        Remote(QStringLiteral(":Header OFF"));
    }
    void TearDown() override
    {
        if (Morda_fr()) FinishProgram();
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
    // A remote command that must succeed; its answer.
    static QString Ask(const QString& command)
    {
        QString respond, error;
        EXPECT_TRUE(TCOMRC::Execute(command, respond, error)) << error.toStdString();
        return respond;
    }
    // Until n more acquisitions have ended.
    static void WaitAcquisitions(int n)
    {
        const int64_t start = AcquisitionCount();
        ASSERT_TRUE(testsupport::WaitFor([start, n] { return AcquisitionCount() >= start + n; }))
            << n << " more acquisitions";
    }
    // Until the main loop ran a few refresh passes (running, those of the
    // hand-overs): what the last action posted to the event loop, and what
    // it left for the main loop, has been done.
    static void Settle(int passes = 3)
    {
        ASSERT_TRUE(WaitRefreshPasses(passes)) << "refresh passes of the main loop";
    }
    // Waits until the run control is stopped with no acquisition going, and
    // then for refresh passes of the stopped program: whatever a stop or a
    // single acquisition still had to do has had its turns of the event loop.
    static bool WaitStoppedAndIdle(int passes = 3)
    {
        return testsupport::WaitFor([] { return GetRunControl() == 0 && !AcquisitionRunning(); })
               && WaitRefreshPasses(passes);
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

#include <QAction>
#include <QTest>

#include "framework/ButtonGrids.h"
#include "framework/DropDownLists.h"
#include "shell/MainMenus.h"

// Presses button i of a button grid with the mouse.
inline void ClickGridButton(TApplButtonsGrid* grid, int i, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint c = grid->GetButtonRect(i).ToQRect().center();
    QTest::mouseClick(grid, button, {}, c);
}
// Clicks a single button in its middle.
inline void ClickMiddle(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(w, button, {}, QPoint(w->width() / 2, w->height() / 2));
}
// Opens a drop-down list with the mouse and clicks the line with this text.
inline bool ChooseDropDownItem(TCustomDropDownListBox* box, const QString& item)
{
    if (!box) return false;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
    TInternalDropDownListBox* list = box->DropDownList();
    if (!list) return false;
    const int line = int(list->Items().indexOf(item));
    if (line < 0) {
        ADD_FAILURE() << "no " << item.toStdString() << " in " << list->Items().join(QLatin1Char(',')).toStdString();
        return false;
    }
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(10, 1 + line * list->ItemHeight() + list->ItemHeight() / 2));
    // The choice's after-change work posted to the event loop has had its
    // turn once the main loop ran a few refresh passes.
    const int64_t from = AcqIdleRefreshCount();
    return testsupport::WaitFor([from] { return AcqIdleRefreshCount() >= from + 3; });
}
