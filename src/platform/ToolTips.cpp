/*
 * Sets the tips' background colour and, while a pause or stay of zero or more is set, takes tip
 * timing over from the toolkit with an event filter on the application. Mouse moves over a window
 * restart a timer; when it runs out, the widget under the last position is looked up and its tip
 * shown. The timings live in the filter object itself, so without one both read back as -1.
 */
#include "platform/ToolTips.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include "platform/Retire.h"

namespace platform {
namespace {

// Shows the tips with timings of our own while any is set: the toolkit's
// own tip events are then answered here. The pause counts from the last
// mouse move over a window, whether or not the control under it tracks the
// mouse.
class TToolTipDriver : public QObject {
public:
    TToolTipDriver()
    {
        FTimer.setSingleShot(true);
        connect(&FTimer, &QTimer::timeout, this, [this] { ShowPending(); });
    }

    TToolTipSettings Settings;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseMove:
            // The filter sees a move for the window before the widgets get it, so controls without
            // mouse tracking count too. While a button is held, the move neither updates the
            // position nor restarts the timer.
            if (Settings.PauseMs >= 0 && o->isWindowType()) {
                const auto* m = static_cast<QMouseEvent*>(e);
                if (m->buttons() != Qt::NoButton) break;
                FWindow = static_cast<QWindow*>(o);
                FLocal = m->position().toPoint();
                FGlobal = m->globalPosition().toPoint();
                FTimer.start(Settings.PauseMs);
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::Leave:
            if (o->isWindowType()) FTimer.stop();
            break;
        case QEvent::ToolTip:
            if (o->isWidgetType()) {
                // Swallowed, or the toolkit's tip would also appear at its own time.
                if (Settings.PauseMs >= 0) return true;  // shown by our own pause
                const auto* h = static_cast<QHelpEvent*>(e);
                Show(static_cast<QWidget*>(o), h->globalPos());
                return true;
            }
            break;
        default: break;
        }
        return false;
    }

private:
    static QWidget* WithTip(QWidget* w)
    {
        // The nearest ancestor's tip serves a widget without one. The climb ends at the window, so
        // a dialog does not show its parent window's tip.
        for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
            if (!w->toolTip().isEmpty()) return w;
        return nullptr;
    }
    void Show(QWidget* under, const QPoint& global)
    {
        if (QWidget* w = WithTip(under))
            QToolTip::showText(global, w->toolTip(), w, {}, Settings.HidePauseMs);
        else
            QToolTip::hideText();
    }
    void ShowPending()
    {
        // The window may have been destroyed during the pause, which clears the QPointer.
        if (!FWindow) return;
        QWidget* top = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == FWindow) top = w;
        if (!top || !top->isVisible()) return;
        QWidget* under = top->childAt(FLocal);
        Show(under ? under : top, FGlobal);
    }

    QTimer FTimer;
    QPointer<QWindow> FWindow;
    QPoint FLocal, FGlobal;
};

struct TToolTipState {
    bool ColorSet = false;
    QColor Color;
    // Owned by the application, which may end first.
    QPointer<TToolTipDriver> Driver;
};

TToolTipState& State()
{
    static TToolTipState s;
    return s;
}

} // namespace

TToolTipSettings ToolTipSettings()
{
    const TToolTipState& s = State();
    TToolTipSettings r;
    r.Color = s.ColorSet ? s.Color : QToolTip::palette().color(QPalette::ToolTipBase);
    if (s.Driver) {
        r.PauseMs = s.Driver->Settings.PauseMs;
        r.HidePauseMs = s.Driver->Settings.HidePauseMs;
    }
    return r;
}

void SetToolTipSettings(const TToolTipSettings& settings)
{
    TToolTipState& s = State();
    if (settings.Color.isValid()) {
        QPalette p = QToolTip::palette();
        p.setColor(QPalette::ToolTipBase, settings.Color);
        QToolTip::setPalette(p);
        s.Color = settings.Color;
        s.ColorSet = true;
    }
    // Either timing needs the driver. With pause -1 and stay 5000 the toolkit picks the moment and
    // the driver shows the tip for 5000 ms; with 300 and -1 the tip comes 300 ms after the last
    // move and the toolkit decides how long it stays.
    const bool own = settings.PauseMs >= 0 || settings.HidePauseMs >= 0;
    if (own && !s.Driver && qApp) {
        s.Driver = new TToolTipDriver;
        s.Driver->setParent(qApp);
        qApp->installEventFilter(s.Driver);
    } else if (!own && s.Driver) {
        // Removed before the driver is handed over, so it answers no further events.
        if (qApp) qApp->removeEventFilter(s.Driver);
        RetireLater(s.Driver);
    }
    if (s.Driver) {
        s.Driver->Settings.PauseMs = settings.PauseMs;
        s.Driver->Settings.HidePauseMs = settings.HidePauseMs;
    }
}

} // namespace platform
