#include "masks_eye_jitter/JitterPage.h"

#include <QFontMetrics>
#include <QLabel>
#include <QList>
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
#include "waveforms/BaseTypes.h"

namespace {

QPointer<TJitterPageFrm>& Page()
{
    static QPointer<TJitterPageFrm> p;
    return p;
}

// One line of the results column.
QString ResultLine(const QString& name, const QString& value) { return name + QStringLiteral(":  ") + value; }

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
    QStringList params, plots;
    for (int i = 0; i < kJtrParams; ++i) params << JitterParamName(TMeasJtrParams(i));
    for (int i = 0; i < kJtrPlots; ++i) plots << JitterPlotName(TJtrPlots(i));
    b.Check(QStringLiteral("cgJParam"), QStringLiteral("Parameters"), params, 1, QStringLiteral("JParam"));
    b.Check(QStringLiteral("cgJPlots"), QStringLiteral("Graphs"), plots, 1, QStringLiteral("JPlots"));
    b.Radio(QStringLiteral("rgSmplLvl"), QStringLiteral("Measurement Level"),
            {QStringLiteral("% of Amplitude"), QStringLiteral("Level"), QStringLiteral("Average")}, 1,
            QStringLiteral("SmplLvl"));
    b.Editor(QStringLiteral("edPercAmpl"), QStringLiteral("Percent of Amplitude"), QStringLiteral("PercAmpl"));
    b.Editor(QStringLiteral("edCustLevel"), QStringLiteral("Level"), QStringLiteral("CustLevel"));
    const int y = b.Y();
    FPanel->setGeometry(0, 0, 230, y + 4);
    FProgressLabel = new QLabel(this);
    FProgressLabel->setObjectName(QStringLiteral("lblProgress"));
    FProgressLabel->setWordWrap(true);
    FProgressLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("pbProgress"));
    FProgress->setRange(0, 100);
    FResults = new QLabel(this);
    FResults->setObjectName(QStringLiteral("lblResults"));
    FResults->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The results column is as wide as its widest line can be: the longest
    // name with the longest value, so that no value is cut.
    const QFontMetrics fm = FResults->fontMetrics();
    int widest = 214;
    const QStringList values{FormatValueWithEngPrefix(ammBoth, 4, false, -888.8e-12) + QStringLiteral("s"),
                             FormatValueWithEngPrefix(ammBoth, 4, false, 4.44) + QStringLiteral("spg"),
                             AbsentValueText().trimmed()};
    for (const QString& name : params)
        for (const QString& value : values)
            widest = std::max(widest, fm.horizontalAdvance(ResultLine(name, value)) + 4);
    const int lines = fm.lineSpacing();
    // Two lines for a progress text that says why the analysis waits.
    FProgressLabel->setGeometry(8, y + 8, widest, 2 * lines + 2);
    FProgress->setGeometry(8, y + 12 + 2 * lines, widest, 16);
    FResults->setGeometry(8, y + 34 + 2 * lines, widest, kJitterListMax * lines + 4);
    resize(std::max(230, widest + 16), FResults->geometry().bottom() + 8);
    FPanel->resize(width(), FPanel->height());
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
    for (const TParameterOfJtrMeas& e : JitterParameterList()) {
        // A value not measured yet has no unit.
        const QString value = IsAbsentPoint(e.Result)
                                  ? AbsentValueText().trimmed()
                                  : FormatValueWithEngPrefix(ammBoth, 4, false, e.Result) + e.Unit;
        text += ResultLine(e.Name, value) + QLatin1Char('\n');
    }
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

void PlaceJitterGraphWindow(QWidget* Window, const QList<QWidget*>& Others)
{
    const TJitterPageFrm* page = Page();
    const QScreen* screen = Window->screen();
    if (!page || !page->isVisible() || !screen) {
        PlaceJitterWindow(Window, int(Others.size()));
        return;
    }
    // Beside the page, whose buttons come next, and below the main window's
    // strip with the run buttons: on the side of the page where it fits on
    // the screen (the wider side when neither has room), each graph under
    // the one before it while the column has room. A full column takes
    // further graphs a step down and away from the page over the first ones,
    // so that every title bar shows.
    constexpr int kGap = 8, kStep = 24;
    const QRect free = screen->availableGeometry();
    const QRect pageFrame = page->frameGeometry();
    const QSize size = Window->frameGeometry().size();
    int top = free.top();
    if (const QWidget* strip = FindMainFormControl(QStringLiteral("pnlSystem")))
        top = std::max(top, strip->mapToGlobal(QPoint(0, strip->height())).y() + kGap);
    const int right = pageFrame.right() + 1 + kGap, left = pageFrame.left() - kGap - size.width();
    const bool rightFits = right + size.width() - 1 <= free.right(), leftFits = left >= free.left();
    const bool onRight = rightFits || (!leftFits && free.right() - pageFrame.right() >= pageFrame.left() - free.left());
    const int lastX = std::max(free.left(), free.right() + 1 - size.width());
    const int lowest = std::max(top, free.bottom() + 1 - size.height());
    QList<int> rows;
    for (int y = top; y <= lowest; y += size.height() + kGap) rows << y;
    for (int round = 0;; ++round)
        for (const int row : rows) {
            const int x = (onRight ? right + kStep * round : left - kStep * round);
            const QPoint at(std::clamp(x, free.left(), lastX), std::min(lowest, row + kStep * round));
            bool taken = false;
            for (const QWidget* o : Others) {
                if (o == Window || !o->isVisible()) continue;
                const QRect f = o->frameGeometry();
                taken = taken || f.topLeft() == at || (round == 0 && f.intersects(QRect(at, size)));
            }
            // Past as many rounds as there are graphs, any place will do.
            if (!taken || round > int(Others.size())) {
                Window->move(at);
                return;
            }
        }
}

QWidget* JitterPage() { return Page().data(); }

void RefreshJitterPage()
{
    if (TJitterPageFrm* p = Page()) p->RefreshResults();
}
