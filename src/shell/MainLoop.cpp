#include "shell/MainLoop.h"
#include "shell/HelpViewer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelCommands.h"
#include "calibration/AutocalTB.h"
#include "common/IniFileDot.h"
#include "display/Monitors.h"
#include "display/SignalScreen.h"
#include "framework/AutomationObject.h"
#include "framework/DataFolders.h"
#include "framework/Hints.h"
#include "framework/LabelPanels.h"
#include "framework/LanguageStrings.h"
#include "framework/Languages.h"
#include "framework/TabOrder.h"
#include "framework/UndoBuffer.h"
#include "instrument/CommandProtocol.h"
#include "instrument/InstrumentConnection.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "platform/Retire.h"
#include "platform/Services.h"
#include "shell/ExceptionDialog.h"
#include "shell/GuiControl.h"
#include "shell/MainWindow.h"
#include "shell/ScreenCopy.h"
#include "shell/SessionEnd.h"
#include "shell/ShellServices.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/WaveformSave.h"

namespace {

// A private message: its number is the event type's offset from QEvent::User.
class TWindowMessage : public QEvent {
public:
    TWindowMessage(int message, qint64 wParam, qint64 lParam)
        : QEvent(QEvent::Type(QEvent::User + message)), FMessage(message), WParam(wParam), LParam(lParam)
    {
    }
    int FMessage;
    qint64 WParam;
    qint64 LParam;
};

struct TMainLoopState {
    // The window the post-show start was posted for: a second showing of the
    // same window posts nothing.
    QPointer<QWidget> StartPostedFor;
    bool GuiStarted = false;
    bool CtrlCPressed = false;
    int CopyMode = scmWholeWindow;
    QPointer<QTimer> CopyTimer;
    bool ClosePending = false;
    int CloseRequests = 0;
};
TMainLoopState& MainLoopState()
{
    static TMainLoopState s;
    return s;
}

bool IsWindowCopyMode(int mode) { return mode == scmMonitor || mode == scmWholeWindow; }

void CopyScreenMessage(qint64 mode, qint64 menu)
{
    TMainLoopState& m = MainLoopState();
    m.CopyMode = int(mode);
    const bool ctrlC = m.CtrlCPressed;
    m.CtrlCPressed = false;
    // The button itself (menu item -1 from a control) copies at once, as do
    // the regions; a whole screen or window waits for open menus to close.
    if (ctrlC || menu == 99999 || !IsWindowCopyMode(m.CopyMode)) {
        CopyScreenNow();
        return;
    }
    TMorda_fr* w = Morda_fr();
    if (!w) return;
    if (!m.CopyTimer) {
        m.CopyTimer = new QTimer(w);
        m.CopyTimer->setSingleShot(true);
        m.CopyTimer->setInterval(300);
        QObject::connect(m.CopyTimer, &QTimer::timeout, w, [] { CopyScreenNow(); });
    }
    m.CopyTimer->start();
}

// The main window's 1 ms main-loop timer, as its ticks report it.
QPointer<QTimer> gMainLoopTimer;
// While stopped with nothing to do the timer rests between the refresh passes.
constexpr int kRestingTickMs = 20;

// Watches the events of the whole program: those that may give the stopped
// acquisition loop's refresh pass new work wake it (NoteIdleLoopActivity),
// and with the screen statistics on it counts the paint events of the signal
// screens, one per picture a screen presents.
class TLoopEventWatch : public QObject {
public:
    using QObject::QObject;
    bool CountScreens = false;
    quint64 Screens = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::Paint) {
            if (CountScreens && dynamic_cast<TSignalScreen*>(watched)) ++Screens;
        } else if (WakesIdleLoop(t, watched)) {
            NoteIdleLoopActivity();
            // A resting timer ticks again at once.
            if (gMainLoopTimer && gMainLoopTimer->interval() != 1) gMainLoopTimer->setInterval(1);
        }
        return false;
    }

private:
    // Input, remote commands (socket activity, queued calls) and private
    // messages; not what the refresh pass causes itself (paints, layouts),
    // nor timers: the requests they leave wait for the pass that comes every
    // 20 ms anyway.
    static bool WakesIdleLoop(QEvent::Type t, QObject*)
    {
        if (t >= QEvent::User) return true;
        switch (t) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        case QEvent::Drop:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::Close:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::SockAct:
        case QEvent::SockClose:
        case QEvent::MetaCall: return true;
        default: return false;
        }
    }
};
QPointer<TLoopEventWatch> gEventWatch;

} // namespace

void WatchLoopEvents()
{
    if (gEventWatch || !QCoreApplication::instance()) return;
    gEventWatch = new TLoopEventWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gEventWatch);
    if (!qEnvironmentVariableIsSet("KESTRA_SCREEN_STATS")) return;
    gEventWatch->CountScreens = true;
    auto* report = new QTimer(gEventWatch);
    report->setInterval(1000);
    QObject::connect(report, &QTimer::timeout, gEventWatch, [] {
        std::fprintf(stderr, "screens drawn %llu at %lld ms, %lld acquisitions completed\n",
                     static_cast<unsigned long long>(ScreensDrawn()), static_cast<long long>(MonotonicNs() / 1000000),
                     static_cast<long long>(CompletedAcquisitions()));
        std::fflush(stderr);
    });
    report->start();
}

quint64 ScreensDrawn() { return gEventWatch ? gEventWatch->Screens : 0; }

void RunMainLoopTick(QTimer* timer)
{
    gMainLoopTimer = timer;
    MainLoopTimerTick();
    if (!timer) return;
    const int interval = MainLoopMayRest() ? kRestingTickMs : 1;
    if (timer->interval() != interval) timer->setInterval(interval);
}

void EndMessageLoop()
{
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void PostMainWindowMessage(int message, qint64 wParam, qint64 lParam)
{
    if (TMorda_fr* w = Morda_fr()) QCoreApplication::postEvent(w, new TWindowMessage(message, wParam, lParam));
}

bool HandleMainWindowMessage(QEvent* event)
{
    if (event->type() < QEvent::User || event->type() > QEvent::MaxUser) return false;
    auto* msg = dynamic_cast<TWindowMessage*>(event);
    if (!msg) return false;
    switch (msg->FMessage) {
    case wmPostShowStart: PostShowStart(); return true;
    case wmCopyScreen: CopyScreenMessage(msg->WParam, msg->LParam); return true;
    default: return false;
    }
}

void MainWindowShown()
{
    TMorda_fr* w = Morda_fr();
    if (!w || UnitRunning() || MainLoopState().StartPostedFor == w) return;
    MainLoopState().StartPostedFor = w;
    PostMainWindowMessage(wmPostShowStart);
}

bool GuiStarted() { return MainLoopState().GuiStarted; }

namespace {

// The post-show start proper; the session-end points as in PostShowStart.
void StartAfterShow(TMorda_fr* w)
{
    SetTabStopOrderForContainer(w->pnPermanentCtrl, false);
    RestoreMainWindowPosition();
    MainLoopState().GuiStarted = true;
    // The system strip's buttons are reached by the mouse, not by Tab.
    for (QWidget* child : w->pnlSystem->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus) child->setFocusPolicy(Qt::ClickFocus);
    QCoreApplication::processEvents();
    if (Morda_fr() != w || EndStartIfSessionEnded()) return;
    // The version the user runs, for a few seconds.
    TSHW_Ver version;
    w->GetVersion(version);
    THintStack::AddHint(version.Name, 5000, htInfo, true);
    // The English language file when it is missing, then the table is sorted for good.
    WriteEnglishLanguageFile();
    if (!LanguageStrings().IsSorted()) LanguageStrings().SortStrings();
    w->StartMainLoop();
    WatchLoopEvents();
    // The settings of the freshly built tree are the factory setup; the
    // instrument start then restores the user's.
    SaveSetupOfKind(skFactory);
    StartWorkWithCurrentUnit();
    if (Morda_fr() != w) return;  // the start failed and the window is gone
    if (EndStartIfSessionEnded()) return;
    ResetGssAndOffsetLimits();
    RefreshChannelHandlers();
    SendCommandOnOff(QStringLiteral("RUN:STRBMODULAT"), false);
    LoadMemoriesAtStart();
    ApplyGuiControl();
    w->SetPermanentTrigSourceItems();
    ChooseApplicationHelp();
    SetGuiReady(true);
    SendFrameIpDisable(false);
    if (UndoBuffer) UndoBuffer->ClearUndoRedoObject();
    SendFastRandomEnable(IsFastRandomEnabled());
    SendFastRandomWithSegment(GetTBScale() < 2e-10);
    // A real instrument's time base is calibrated (short, confirmed on its
    // own) before its first acquisitions are trusted.
    if (IsInstrumentConnected()) RunTBAutocalibration(1, true, true);
    if (Morda_fr() != w || EndStartIfSessionEnded()) return;
    SetStartFinished(true);
    // Remote commands that came during the start are run now, after the
    // start's own setup recall, and answered.
    if (TAutomationServer* server = AutomationServer()) server->StartAnswering();
}

// A start that cannot finish would leave a window whose instrument never
// runs, and the remote calls held until the start's end waiting for good.
void SayStartFailed(const QString& why)
{
    std::fprintf(stderr, "%s\n", FillPercentS(GetS(QStringLiteral("StartFailed_s")), {why}).toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

void PostShowStart()
{
    TMorda_fr* w = Morda_fr();
    if (!w) return;
    // A session that ended while the program was starting ends it at the
    // first of these points; the start goes no further.
    if (EndStartIfSessionEnded()) return;
    // A step that fails ends the program: it says why on its error stream,
    // shows the error as any other, and ends with status 1 (the calls still
    // held are answered then).
    try {
        StartAfterShow(w);
        return;
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const EKestraError*>(&e);
        SayStartFailed(own ? own->Message() : QString::fromLocal8Bit(e.what()));
        HandleEscapedException(e);
    } catch (...) {
        SayStartFailed(QStringLiteral("Unknown exception"));
        HandleEscapedUnknownException();
    }
    QCoreApplication::exit(1);
}

// ---- copy ------------------------------------------------------------------------------

void SetCtrlCPressed(bool value) { MainLoopState().CtrlCPressed = value; }

void RequestScreenCopy(int mode, int menu) { PostMainWindowMessage(wmCopyScreen, mode, menu); }

int CommandCopyMode() { return MainLoopState().CopyMode; }

bool CopyTimerActive() { return MainLoopState().CopyTimer && MainLoopState().CopyTimer->isActive(); }

QRect MainWindowCrtRegion()
{
    TMorda_fr* w = Morda_fr();
    if (!w) return QRect();
    const QRect screens = w->pnlScreens->geometry();
    const int top = w->BevelPanelTopText->geometry().top();
    const int bottom = w->pnlMeasurementArea->isVisible() ? w->pnlMeasurementArea->geometry().bottom()
                                                          : screens.bottom();
    return QRect(QPoint(screens.left(), top), QPoint(screens.right(), bottom));
}

void CopyScreenNow()
{
    if (TMorda_fr* w = Morda_fr()) CopyScreenShotToClipboard(w, MainWindowCrtRegion(), MainLoopState().CopyMode);
}

// ---- window position ---------------------------------------------------------------------

void RestoreMainWindowPosition()
{
    TMorda_fr* w = Morda_fr();
    if (!w) return;
    int top = 0, left = 0, width = 0, height = 0, state = 0;
    if (!LoadMainWindowPosition(top, left, width, height, state, w->isMaximized() ? 2 : 0)) return;
    if (width <= 0 || height <= 0) return;
    // The numbers come from a file and may be anything: every sum is taken
    // in 64 bits. The caption bar must still lie on a monitor, at least 50
    // by 20 pixels of it; of those monitors the one holding most of the bar
    // takes the window.
    const qint64 caption = std::max(w->style()->pixelMetric(QStyle::PM_TitleBarHeight), 20);
    QRect area;
    qint64 most = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect m = screen->geometry();
        const qint64 x0 = std::max<qint64>(left, m.x()), x1 = std::min<qint64>(qint64(left) + width, qint64(m.x()) + m.width());
        const qint64 y0 = std::max<qint64>(top, m.y()), y1 = std::min<qint64>(qint64(top) + caption, qint64(m.y()) + m.height());
        if (x1 - x0 < 50 || y1 - y0 < 20 || (x1 - x0) * (y1 - y0) <= most) continue;
        most = (x1 - x0) * (y1 - y0);
        area = screen->availableGeometry();
    }
    if (most == 0 || area.isEmpty()) return;
    // No larger than the free area of that monitor, frame included, and
    // inside it: a size no screen shows would only cost memory to paint.
    const QSize frame = (w->frameGeometry().size() - w->size()).expandedTo(QSize(0, 0));
    const qint64 fitWidth = std::clamp<qint64>(width, 1, std::max(1, area.width() - frame.width()));
    const qint64 fitHeight = std::clamp<qint64>(height, 1, std::max(1, area.height() - frame.height()));
    const qint64 fitLeft = std::clamp<qint64>(left, area.x(), std::max<qint64>(area.x(), qint64(area.x()) + area.width() - fitWidth - frame.width()));
    const qint64 fitTop = std::clamp<qint64>(top, area.y(), std::max<qint64>(area.y(), qint64(area.y()) + area.height() - fitHeight - frame.height()));
    w->setWindowState(Qt::WindowNoState);
    w->move(int(fitLeft), int(fitTop));
    w->resize(int(fitWidth), int(fitHeight));
    if (state == 2) w->setWindowState(Qt::WindowMaximized);
}

void SaveMainWindowPositionNow()
{
    TMorda_fr* w = Morda_fr();
    if (!w) return;
    // Left and top of the frame, the client size; a maximized or minimized
    // window keeps the place it returns to.
    QPoint pos = w->pos();
    QSize size = w->size();
    if ((w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) && w->normalGeometry().isValid()) {
        pos = w->normalGeometry().topLeft() + (w->pos() - w->geometry().topLeft());
        size = w->normalGeometry().size();
    }
    const int state = w->isMinimized() ? 1 : w->isMaximized() ? 2 : 0;
    SaveMainWindowPosition(pos.y(), pos.x(), size.width(), size.height(), state);
}

// ---- closing ----------------------------------------------------------------------------

void RequestMainWindowClose()
{
    TMainLoopState& m = MainLoopState();
    ++m.CloseRequests;
    TMorda_fr* w = Morda_fr();
    if (!w || m.ClosePending) return;
    m.ClosePending = true;
    platform::PostToEventLoop(w, [w] {
        MainLoopState().ClosePending = false;
        w->close();
    });
}

int MainWindowCloseRequests() { return MainLoopState().CloseRequests; }

void MainWindowFreed()
{
    TMainLoopState& m = MainLoopState();
    m.StartPostedFor = nullptr;
    m.GuiStarted = false;
    m.CtrlCPressed = false;
    m.CopyMode = scmWholeWindow;
    m.ClosePending = false;
}
