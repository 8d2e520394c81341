#include "shell/MainWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "display/ScreenContainer.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "framework/CommandTree.h"
#include "framework/PageControl.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "shell/ShellServices.h"
#include "shell/Shutdown.h"

namespace {
TMorda_fr*& Window()
{
    static TMorda_fr* window = nullptr;
    return window;
}

QFrame* MakeStrip(QWidget* parent, const char* name)
{
    auto* strip = new QFrame(parent);
    strip->setObjectName(QString::fromLatin1(name));
    strip->setFrameShape(QFrame::Panel);
    strip->setFrameShadow(QFrame::Raised);
    strip->setAutoFillBackground(true);
    return strip;
}
} // namespace

bool IsSideSlotShowingPage(int side)
{
    return (side == 0 || side == 1) && SideMenuPageForms[side] != nullptr;
}

namespace {
// The result pages changed: the area re-fits itself in its automatic size mode.
void MeasAreaPagesChanged()
{
    if (TMyPageControl* pc = ResultAreaPageControl()) pc->CalcAndSetHeight_for_AutoMode();
}

// A strip is shown as its display switch says; until the display feature
// registers the switch, the strip is shown.
bool StripWanted(const char* path)
{
    if (!RootTreeSpider) return true;
    TAppleHandler* h = RootTreeSpider->GetHandlerOfCommand(QString::fromLatin1(path));
    auto* onOff = dynamic_cast<TOnOffAppleHandler*>(h);
    return !onOff || onOff->GetValueForProgram();
}
} // namespace

TMorda_fr::TMorda_fr() : TLanguageForm(nullptr)
{
    setObjectName(QStringLiteral("Morda_fr"));
    setWindowTitle(QStringLiteral("Kestra IV"));
    setMinimumSize(590, 460);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(8);
    f.setBold(true);
    setFont(f);

    pnlSystem = MakeStrip(this, "pnlSystem");
    BevelPanelTopText = MakeStrip(this, "BevelPanelTopText");
    pnlScreens = MakeStrip(this, "ScopeCRT");
    QPalette sp = pnlScreens->palette();
    sp.setColor(QPalette::Window, Qt::black);
    pnlScreens->setPalette(sp);
    pnlMeasurementArea = MakeStrip(this, "pnlMeasurementArea");
    pnPermanentCtrl = MakeStrip(this, "pnPermanentCtrl");
    pnlToolBar = MakeStrip(this, "pnlToolBar");
    HorizontalScroller = MakeStrip(this, "HorizontalScroller");

    page_ctrl_MeasurementArea = new TMyPageControl(pnlMeasurementArea);
    page_ctrl_MeasurementArea->SetRightBtns({QStringLiteral("Min"), QStringLiteral("Mid"), QStringLiteral("Max"),
                                             QStringLiteral("Auto")});
    page_ctrl_MeasurementArea->SetRightBtnsWidth(30);
    page_ctrl_MeasurementArea->setGeometry(2, 0, 807, page_ctrl_MeasurementArea->WantedHeight());
    page_ctrl_MeasurementArea->OnHeightChange = [this](TMyPageControl*, int h) { MeasAreaHeightChanged(h); };
    SetResultAreaPageControl(page_ctrl_MeasurementArea);
    OnMeasAreaPagesChanged = &MeasAreaPagesChanged;

    resize(1187, 674);
    SetDefaultSizeOfWindow();
    ApplyLanguage();
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->size().width() <= 640) move(0, 0);
}

TMorda_fr::~TMorda_fr()
{
    if (Window() == this) Window() = nullptr;
    if (ResultAreaPageControl() == page_ctrl_MeasurementArea) SetResultAreaPageControl(nullptr);
    if (OnMeasAreaPagesChanged == &MeasAreaPagesChanged) OnMeasAreaPagesChanged = nullptr;
    // The pages go before the window's other parts, which their owners may read.
    delete page_ctrl_MeasurementArea;
    page_ctrl_MeasurementArea = nullptr;
}

QSize TMorda_fr::DefaultWindowSize(QSize screen)
{
    const int width = std::min(screen.width(), 1280);
    const int height = screen.height() < 770 ? screen.height() - 40 : 730;
    return {width, height};
}

void TMorda_fr::SetDefaultSizeOfWindow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1280, 1024);
    const QSize size = DefaultWindowSize(screenSize);
    int left = x() + (width() - size.width()) / 2;
    int top = y() + (height() - size.height()) / 2;
    if (left + size.width() > screenSize.width()) left = screenSize.width() - size.width();
    if (top + size.height() + 50 > screenSize.height()) top = screenSize.height() - size.height() - 50;
    setWindowState(Qt::WindowNoState);
    resize(size);
    move(std::max(left, 0), std::max(top, 0));
}

void TMorda_fr::SetMeasurementAreaHeight(int height)
{
    // The layout first settles the area's height limit, which re-applies its size mode.
    FormResize();
    page_ctrl_MeasurementArea->resize(page_ctrl_MeasurementArea->width(), std::max(height, 0));
    FormResize();
}

void TMorda_fr::MeasAreaHeightChanged(int height)
{
    if (height == 0 && UnitRunning())
        if (RootTreeSpider)
            if (auto* h = dynamic_cast<TOnOffAppleHandler*>(
                    RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Displ:MeasArea"))))
                if (h->GetValueForProgram()) h->ChangeValueFromProgram(false);
    FormResize();
}

void TMorda_fr::FormResize()
{
    // A size change of the result area while laying out runs the layout once more.
    if (FInResize) {
        FResizeAgain = true;
        return;
    }
    FInResize = true;
    do {
        FResizeAgain = false;
        LayOutStrips();
    } while (FResizeAgain);
    FInResize = false;
}

void TMorda_fr::LayOutStrips()
{
    const int W = width();
    const int H = height();
    FRectSideMenu[0] = QRect(0, 0, 230, H);
    FRectSideMenu[1] = QRect(W - 230, 0, 230, H);
    const int L = IsSideSlotShowingPage(0) ? 230 : 0;
    const int R = IsSideSlotShowingPage(1) ? W - 230 : W;
    const int M = R - L;
    FMiddleWidth = M;

    pnlSystem->setGeometry(L, 0, M, 28);
    pnlSystem->show();
    int T = 28;

    HorizontalScroller->setGeometry(L, H - 8, M, 8);
    int Y = H - 8;
    pnlToolBar->setGeometry(L, Y - 44, M, 44);
    const bool toolbar = StripWanted("Displ:Toolbar");
    pnlToolBar->setVisible(toolbar);
    if (toolbar) Y -= 44;
    pnPermanentCtrl->setGeometry(L, Y - 95, M, 95);
    const bool permanent = StripWanted("Displ:Permanent");
    pnPermanentCtrl->setVisible(permanent);
    if (permanent) Y -= 95;

    BevelPanelTopText->setGeometry(L, T, M, 40);
    BevelPanelTopText->show();
    const int A = T + 40;
    int G = Y - A;
    // The screen container fills the screens strip; made on the first resize.
    if (!FScopeCRT) FScopeCRT = new TScopeCRT(pnlScreens);
    TMyPageControl* pc = page_ctrl_MeasurementArea;
    pc->SetAbsoluteMaxHeight(std::max(1, std::min(G * 5 / 10 + 12, G - FScopeCRT->GetScopeCRTMinHeight())));
    pc->resize(807, pc->height());
    const int h = std::min(pc->height(), std::max(G, 0));
    if (h < 1) {
        pnlMeasurementArea->hide();
    } else {
        pnlMeasurementArea->setGeometry(L, Y - h, M, h);
        pnlMeasurementArea->show();
        G = Y - h - A;
    }
    pnlScreens->setGeometry(L, A, M, std::max(G, 0));
    if (M > 0 && std::max(G, 0) >= FScopeCRT->GetScopeCRTMinHeight())
        FScopeCRT->SetSizeAndPosition(0, 0, M, std::max(G, 0));
    for (int side = 0; side < 2; ++side)
        if (TAppleSideMenuForm* page = SideMenuPageForms[side]) page->ShowSideMenuWithHot(FRectSideMenu[side]);
}

void TMorda_fr::resizeEvent(QResizeEvent* event)
{
    TLanguageForm::resizeEvent(event);
    FormResize();
}

void TMorda_fr::closeEvent(QCloseEvent* event)
{
    bool canClose = false;
    try {
        canClose = FormCloseQuery();
    } catch (const EKestraError& e) {
        platform::Dialogs().MessageDlg(e.Message(), platform::TMsgDlgType::mtError, platform::mbOK);
        canClose = false;
    }
    if (!canClose) {
        event->ignore();
        return;
    }
    StopMainLoop();
    FormClose();
    event->accept();
}

void TMorda_fr::SetMenuSourcesItemsEnablity(int index, bool value)
{
    if (index >= 0 && index < 15) FMenuSources[index] = value;
}

bool TMorda_fr::MenuSourceItemEnabled(int index) const { return index >= 0 && index < 15 && FMenuSources[index]; }

void TMorda_fr::SetHourGlassCursor()
{
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    repaint();
}

void TMorda_fr::SetDefaultCursor()
{
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    repaint();
}

void TMorda_fr::SetBusy(bool busy)
{
    setEnabled(!busy);
    if (busy)
        SetHourGlassCursor();
    else
        SetDefaultCursor();
}

void TMorda_fr::StartMainLoop()
{
    if (!Main_Acq_Process_Timer) {
        Main_Acq_Process_Timer = new QTimer(this);
        Main_Acq_Process_Timer->setTimerType(Qt::PreciseTimer);
        Main_Acq_Process_Timer->setInterval(1);
        connect(Main_Acq_Process_Timer, &QTimer::timeout, this, [] { MainLoopTimerTick(); });
    }
    Main_Acq_Process_Timer->start();
    if (!TimerForVariablePersist) {
        TimerForVariablePersist = new QTimer(this);
        TimerForVariablePersist->setInterval(50);
        connect(TimerForVariablePersist, &QTimer::timeout, this, [this] { TimerForVariablePersistTimer(); });
    }
    TimerForVariablePersist->start();
}

void TMorda_fr::StopMainLoop()
{
    if (Main_Acq_Process_Timer) Main_Acq_Process_Timer->stop();
    if (TimerForVariablePersist) TimerForVariablePersist->stop();
}

void TMorda_fr::TimerForVariablePersistTimer()
{
    // Frozen screens keep their persistence picture while stopped.
    const int run = GetRunControl();
    if (run != 1 && run != 2) return;
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    // Ticks never overlap: the timer rests while one runs.
    const bool wasActive = TimerForVariablePersist && TimerForVariablePersist->isActive();
    if (wasActive) TimerForVariablePersist->stop();
    crt->OtrabotatjPreryvaniePoTajmeru();
    if (wasActive) TimerForVariablePersist->start();
}

bool TMorda_fr::MainLoopRunning() const { return Main_Acq_Process_Timer && Main_Acq_Process_Timer->isActive(); }

TMorda_fr* Morda_fr() { return Window(); }

TMorda_fr* CreateMainWindow()
{
    if (!Window()) Window() = new TMorda_fr();
    return Window();
}

void FreeMainWindow()
{
    delete Window();
    Window() = nullptr;
}
