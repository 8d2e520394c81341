#include "masks_eye_jitter/JitterPage.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "common/EngNumber.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/LanguageStrings.h"
#include "framework/PageBuilder.h"
#include "framework/ProgramState.h"
#include "framework/WindowServices.h"
#include "masks_eye_jitter/JitterCommands.h"

namespace {

QPointer<TJitterPageFrm>& Page()
{
    static QPointer<TJitterPageFrm> p;
    return p;
}

} // namespace

TJitterPageFrm::TJitterPageFrm(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("JitterPageFrm"));
    setWindowTitle(InstrumentFamilyName() + QStringLiteral(" - Jitter"));
    FPanel = new TApplMenuPanel(this);
    FPanel->setObjectName(QStringLiteral("smpnlJitter"));
    FPanel->SetPanelCaption(QStringLiteral("Jitter"));
    FPanel->SetGroupMnemonics(QStringLiteral("Jitter"));
    TPageBuilder b(FPanel);
    b.OnOffButton(QStringLiteral("btnJitterOn"), QStringLiteral("Jitter Analysis"), QStringLiteral("JitterOn"), 0, 1);
    b.EndRow();
    b.Radio(QStringLiteral("rgSource"), QStringLiteral("Source"), {QStringLiteral("Ch1"), QStringLiteral("Ch2")}, 2,
            QStringLiteral("Source"));
    b.Check(QStringLiteral("cgJParam"), QStringLiteral("Parameters"),
            {GetS(QStringLiteral("TotalJ")), GetS(QStringLiteral("PeriodicJss")), GetS(QStringLiteral("PeriodicJrms")),
             GetS(QStringLiteral("DeterminJss")), GetS(QStringLiteral("DataDependJpp")), GetS(QStringLiteral("RandomJrms")),
             GetS(QStringLiteral("DutyCycleDistort")), GetS(QStringLiteral("InterSymbolInterf"))},
            1, QStringLiteral("JParam"));
    b.Check(QStringLiteral("cgJPlots"), QStringLiteral("Graphs"),
            {GetS(QStringLiteral("RJ_PJ_His")), GetS(QStringLiteral("DDJ_Hist")), GetS(QStringLiteral("TJ_Hist")),
             GetS(QStringLiteral("CompositeHist")), GetS(QStringLiteral("CompDDJ_Hist")), GetS(QStringLiteral("DDJvsBit")),
             GetS(QStringLiteral("BER_Bathtub"))},
            1, QStringLiteral("JPlots"));
    b.Radio(QStringLiteral("rgSmplLvl"), QStringLiteral("Measurement Level"),
            {QStringLiteral("% of Amplitude"), QStringLiteral("Level"), QStringLiteral("Average")}, 1,
            QStringLiteral("SmplLvl"));
    b.Editor(QStringLiteral("edPercAmpl"), QStringLiteral("Percent of Amplitude"), QStringLiteral("PercAmpl"));
    b.Editor(QStringLiteral("edCustLevel"), QStringLiteral("Level"), QStringLiteral("CustLevel"));
    const int y = b.Y();
    FPanel->setGeometry(0, 0, 230, y + 4);
    FProgressLabel = new QLabel(this);
    FProgressLabel->setObjectName(QStringLiteral("lblProgress"));
    FProgressLabel->setGeometry(8, y + 8, 214, 18);
    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("pbProgress"));
    FProgress->setRange(0, 100);
    FProgress->setGeometry(8, y + 28, 214, 16);
    FResults = new QLabel(this);
    FResults->setObjectName(QStringLiteral("lblResults"));
    FResults->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FResults->setGeometry(8, y + 50, 214, 170);
    resize(230, y + 224);
    FTimer = new QTimer(this);
    FTimer->setInterval(300);
    connect(FTimer, &QTimer::timeout, this, [this] { RefreshResults(); });
    RefreshResults();
}

void TJitterPageFrm::RefreshResults()
{
    const bool running = JitterObject() != nullptr;
    FProgressLabel->setText(running ? JitterProgressText() : QStringLiteral("Jitter analysis off"));
    FProgress->setValue(running ? JitterProgress() : 0);
    QString text;
    for (const TParameterOfJtrMeas& e : JitterParameterList())
        text += e.Name + QStringLiteral(":  ") + FormatValueWithEngPrefix(ammBoth, 4, false, e.Result) + e.Unit +
                QLatin1Char('\n');
    FResults->setText(text.isEmpty() ? GetS(QStringLiteral("NoneParams")) : text);
}

void TJitterPageFrm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    RefreshResults();
    FTimer->start();
}

void TJitterPageFrm::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    FTimer->stop();
}

void ShowJitterPage()
{
    QPointer<TJitterPageFrm>& p = Page();
    const bool made = !p;
    if (made) p = new TJitterPageFrm(MainWindowWidget());
    p->show();
    // Shown again, it stays where the user left it.
    if (made) PlaceJitterWindow(p, 0);
    p->raise();
}

void PlaceJitterWindow(QWidget* Window, int Step)
{
    // Over the middle of the main window, as the other tool windows open;
    // placed once shown, when its frame is known.
    CenterFormOnMainForm(Window);
    QRect frame = Window->frameGeometry().translated(QPoint(24, 24) * Step);
    // A window taller or wider than the main window would reach past the
    // screen's edge: its title bar stays on the screen.
    if (const QScreen* screen = Window->screen()) {
        const QRect free = screen->availableGeometry();
        frame.moveRight(std::min(frame.right(), free.right()));
        frame.moveBottom(std::min(frame.bottom(), free.bottom()));
        frame.moveLeft(std::max(frame.left(), free.left()));
        frame.moveTop(std::max(frame.top(), free.top()));
    }
    Window->move(frame.topLeft());
}

QWidget* JitterPage() { return Page().data(); }

void RefreshJitterPage()
{
    if (TJitterPageFrm* p = Page()) p->RefreshResults();
}
