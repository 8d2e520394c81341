/*
 * Brings up the base fixture, the control binding and a shown form before a test body runs, and
 * takes them down in reverse, so the controls go before the layers they were created on. The input
 * helpers all end in QApplication::sendEvent, which delivers the event before it returns, so a
 * test can check the outcome on its next line. Grab and Px turn a painted widget into colours that
 * compare as plain numbers.
 */
#pragma once
// Shared by the control tests: the framework fixture's command tree plus the
// control library's start-up, a form to put controls on, and real mouse and
// key events sent to the widgets.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include "FrameworkFixture.h"
#include "framework/ControlBinding.h"
#include "platform/Errors.h"

namespace ctltest {

class ControlsTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        InitializeControlBinding();
        // Messages from the start-up are dropped here, so LogHas finds only what came after it.
        ErrorLog->Clear();
        Form = new QWidget();
        Form->setObjectName(QStringLiteral("TestForm"));
        Form->resize(400, 400);
        Form->show();
    }
    void TearDown() override
    {
        delete Form;
        Form = nullptr;
        FinalizeControlBinding();
        FrameworkTest::TearDown();
    }
    bool LogHas(const QString& part) const
    {
        for (const QString& s : ErrorLog->Recent())
            if (s.contains(part)) return true;
        return false;
    }
    QWidget* Form = nullptr;
};

inline void Mouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b = Qt::LeftButton,
                  Qt::KeyboardModifiers m = Qt::NoModifier, Qt::MouseButtons held = {})
{
    // Qt counts a button as held during its own press event, so a press without an explicit state
    // takes b. A release is sent with no buttons held, whatever the caller passes.
    if (t == QEvent::MouseButtonPress && held == Qt::MouseButtons{}) held = b;
    QMouseEvent e(t, QPointF(p), w->mapToGlobal(QPointF(p)), b, t == QEvent::MouseButtonRelease ? Qt::MouseButtons{} : held, m);
    QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    Mouse(w, QEvent::MouseButtonPress, p, b, m);
}
inline void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    Mouse(w, QEvent::MouseButtonRelease, p, b, m);
}
inline void Click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    Press(w, p, b, m);
    Release(w, p, b, m);
}
// A press sent by program code: left button, but no key and no button state.
inline void ProgramPress(QWidget* w)
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(0, 0), w->mapToGlobal(QPointF(0, 0)), Qt::LeftButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void MoveTo(QWidget* w, QPoint p, Qt::MouseButtons held = {})
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void Key(QWidget* w, QEvent::Type t, int key, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QKeyEvent e(t, key, m);
    QApplication::sendEvent(w, &e);
}
inline QImage Grab(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
inline QRgb Px(const QImage& img, int x, int y)
{
    // pixel() returns alpha in the top byte, 0xFF for an opaque image. The mask turns 0xFFFF0000
    // into 0xFF0000, so tests can compare bare RGB values.
    return img.pixel(x, y) & 0xFFFFFF;
}

} // namespace ctltest
