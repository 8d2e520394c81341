/*
 * Builds the start-up window, paints its picture in code and keeps a log of what it showed. One
 * shared pointer holds the splash on show: ShowSplash sets it, CloseSplash deletes the form, and
 * the status and delay calls do nothing while it is null. The log lives apart from the form, so it
 * can still be read after the splash has closed.
 */
#include "shell/Splash.h"

#include "shell/ProgramVersion.h"
#include "platform/Services.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

namespace {

// Returns a reference to the pointer, so that callers can assign it as well as read it.
TSplashForm*& Splash()
{
    static TSplashForm* form = nullptr;
    return form;
}

QStringList& History()
{
    static QStringList history;
    return history;
}

// The product picture, drawn here so that the program ships no image file.
QPixmap SplashPicture(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(20, 40, 90));
    g.setColorAt(1, QColor(40, 110, 170));
    p.fillRect(QRect(QPoint(0, 0), QSize(size.width(), 290)), g);
    p.setPen(QPen(QColor(120, 255, 120), 2));
    QPainterPath trace;
    trace.moveTo(20, 200);
    for (int x = 20; x < size.width() - 20; x += 4) {
        // Each 40 pixels of x make one level of a square wave. From x = 20 to 56 int(phase) is 0
        // and y is 200 + 10 = 210; from x = 60 it is 1 and y is 200 - 50 = 150.
        const double phase = (x - 20) / 40.0;
        trace.lineTo(x, 200 - 50 * ((int(phase) % 2) ? 1.0 : -0.2));
    }
    p.drawPath(trace);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"), 36, QFont::Bold);
    p.setFont(f);
    p.drawText(QRect(0, 30, size.width(), 80), Qt::AlignCenter, QStringLiteral("Kestra IV"));
    return pixmap;
}

} // namespace

TSplashForm::TSplashForm() : TLanguageForm(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen)
{
    setObjectName(QStringLiteral("SplashForm"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedSize(610, 400);

    imgP4Splash = new QLabel(this);
    imgP4Splash->setObjectName(QStringLiteral("imgP4Splash"));
    imgP4Splash->setGeometry(5, 5, 600, 300);
    // Hidden until ShowSplash gives it a picture; a form constructed elsewhere keeps it hidden.
    imgP4Splash->hide();

    lblStatus = new QLabel(QStringLiteral("Initializing..."), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(5, height() - 23, 600, 16);
    lblStatus->setAutoFillBackground(true);
    QPalette lp = lblStatus->palette();
    lp.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    lblStatus->setPalette(lp);

    mmVersion = new QPlainTextEdit(this);
    mmVersion->setObjectName(QStringLiteral("mmVersion"));
    mmVersion->setGeometry(8, 313, 584, 60);
    mmVersion->setReadOnly(true);
    mmVersion->setFrameShape(QFrame::NoFrame);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    ApplyLanguage();
}

TSplashForm::~TSplashForm()
{
    // Forms are also created without being registered as the splash. Destroying one of those must
    // not clear the pointer to the splash on show.
    if (Splash() == this) Splash() = nullptr;
}

void TSplashForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::white);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QString SplashVersionLine()
{
    return QStringLiteral("Kestra IV - PC Oscilloscope software version: ") + GetProgramFileVersion();
}

void ShowSplash()
{
    if (Splash()) return;
    auto* form = new TSplashForm();
    Splash() = form;
    form->mmVersion->setPlainText(SplashVersionLine() + QLatin1Char('\n')
                                  + QStringLiteral("Sampling oscilloscope control software for Linux"));
    form->imgP4Splash->setPixmap(SplashPicture(form->imgP4Splash->size()));
    form->imgP4Splash->show();
    form->show();
    // Paints at once, since start-up goes on without returning to an event loop that would deliver
    // the paint.
    form->repaint();
}

void SetSplashStatus(const QString& text)
{
    TSplashForm* form = Splash();
    if (!form) return;
    History().push_back(text);
    form->lblStatus->setText(QStringLiteral("  ") + text);
    form->lblStatus->repaint();
}

void SplashDelay(int milliseconds)
{
    if (!Splash()) return;
    // Logged before the headless test, so a headless run records the same delays without waiting.
    History().push_back(QStringLiteral("delay ") + QString::number(milliseconds));
    if (platform::IsHeadless() || milliseconds <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    // Timers and posted events still run during the wait, while user input is held back.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void CloseSplash()
{
    // The destructor already clears the pointer, and deleting null does nothing, so a repeated
    // call is harmless.
    delete Splash();
    Splash() = nullptr;
}

bool SplashExists() { return Splash() != nullptr; }
TSplashForm* SplashForm() { return Splash(); }
const QStringList& SplashHistory() { return History(); }
void ClearSplashHistory() { History().clear(); }
