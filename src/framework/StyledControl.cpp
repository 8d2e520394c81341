/*
 * Base behaviour for self-painted controls with numbered buttons and an optional label. A mouse
 * press is resolved to a button index and passed to ButtonDown; release, leaving the control or
 * dragging outside it all end in EndMousePress, which sends the matching ButtonUp. The label is a
 * separate widget placed in the parent's coordinates, so move, resize and change events must keep
 * its position, parent, font and colour in step with the control. Main and background colours are
 * taken from the handler when there is one.
 */
#include "framework/StyledControl.h"

#include <QEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>

TAppleStyleControlAbstract::TAppleStyleControlAbstract(QWidget* AOwner, bool WithBoundLabel) : TAppl_Switcher(AOwner)
{
    FEditLabelEnabled = WithBoundLabel;
    FBG_Color = 0x606060;
    FMainColor = 0xA0A0A0;
    FActiveBtn = -1;
    FLabelSpacingX = 3;
    FLabelSpacingY = 0;
    // Reads the label switch and both spacings, so those must be set first.
    CreateBoundLabel();
    setMouseTracking(true);
}

void TAppleStyleControlAbstract::CreateBoundLabel()
{
    if (FApplCompLabel || !FEditLabelEnabled) return;
    auto* l = new TMyBoundLabel(this);
    QFont f(font().family());
    f.setPixelSize(12);  // size 9 points at the screen's 96 dpi
    l->setFont(f);
    l->SetFontColor(QColor(0x66, 0x66, 0x66));
    FApplCompLabel = l;
    PlaceBoundLabel();
    UpdateLabelVisibility();
}

void TAppleStyleControlAbstract::PlaceBoundLabel()
{
    if (!FApplCompLabel) return;
    // With the constructor's spacings of 3 and 0, a control at (100, 50) gets its label at (103,
    // 35).
    FApplCompLabel->move(x() + FLabelSpacingX, y() - 15 - FLabelSpacingY);
}

void TAppleStyleControlAbstract::SetLabelInvisible(bool Value)
{
    TAppl_Switcher::SetLabelInvisible(Value);
    // In PlaceBoundLabel's formula, -7 puts the label at y() - 8 and 1 puts it at y() - 16.
    SetLabelSpacingY(Value ? -7 : 1);
}

void TAppleStyleControlAbstract::UpdateBoundLabelColor()
{
    if (FApplCompLabel) FApplCompLabel->SetFontColor(isEnabled() ? QColor(0x00, 0x30, 0x60) : QColor(0x94, 0x94, 0x94));
}

void TAppleStyleControlAbstract::UpdateColorsFromHandler()
{
    TColor main = 0xA0A0A0, bg = 0x606060;
    if (FMyHandler) {
        main = FMyHandler->MainColor();
        bg = FMyHandler->BG_Color();
    }
    // Unchanged colours cause no repaint.
    if (main == FMainColor && bg == FBG_Color) return;
    FMainColor = main;
    FBG_Color = bg;
    update();
}

void TAppleStyleControlAbstract::ReleaseActiveButton()
{
    // The index is cleared only after ButtonUp, so FActiveBtn still names the button during that
    // call; -1 means none is held.
    if (FActiveBtn >= 0) ButtonUp(FActiveBtn);
    FActiveBtn = -1;
}

void TAppleStyleControlAbstract::paintEvent(QPaintEvent* e)
{
    TAppl_Switcher::paintEvent(e);
    UpdateBoundLabelColor();
    QPainter p(this);
    p.setFont(font());
    p.fillRect(rect(), Color());
    PaintControl(p);
}

void TAppleStyleControlAbstract::mousePressEvent(QMouseEvent* e)
{
    const Qt::KeyboardModifiers m = e->modifiers();
    if (e->button() == Qt::RightButton && (m & Qt::ControlModifier) && (m & Qt::AltModifier)) {
        // Makes mouseReleaseEvent swallow the release that belongs to this press.
        FCtrlAltRight = true;
        CopySwitcherImageToClipboard();
        return;
    }
    TAppl_Switcher::mousePressEvent(e);
    FMouseDowned = true;
    if (e->button() == Qt::LeftButton) FRightPressed = false;
    else if (e->button() == Qt::RightButton && FRightButtonEnabled) FRightPressed = true;
    else return;
    const QPoint pt = e->position().toPoint();
    // A press sent by program code carries no key and no button state.
    const bool synthetic = m == Qt::NoModifier && e->buttons() == Qt::NoButton;
    // A synthetic press acts on button 0 wherever its position lies.
    FActiveBtn = synthetic ? 0 : ButtonAt(pt.x(), pt.y());
    if (FActiveBtn >= 0) ButtonDown(FActiveBtn, pt.x(), pt.y());
}

void TAppleStyleControlAbstract::mouseReleaseEvent(QMouseEvent* e)
{
    if (FCtrlAltRight) {
        FCtrlAltRight = false;
        return;
    }
    QWidget::mouseReleaseEvent(e);
    EndMousePress();
}

void TAppleStyleControlAbstract::EndMousePress()
{
    // Several events can end the same press; the flag lets only the first one through, so ButtonUp
    // is not repeated.
    if (!FMouseDowned) return;
    FMouseDowned = false;
    ReleaseActiveButton();
}

void TAppleStyleControlAbstract::mouseMoveEvent(QMouseEvent* e)
{
    // While a button is held Qt keeps the pointer grabbed and reports no leave;
    // a move outside the control is the leave.
    if (FMouseDowned && !rect().contains(e->position().toPoint())) EndMousePress();
    QWidget::mouseMoveEvent(e);
}

void TAppleStyleControlAbstract::leaveEvent(QEvent* e)
{
    EndMousePress();
    QWidget::leaveEvent(e);
}

void TAppleStyleControlAbstract::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    PlaceBoundLabel();
    UpdateBoundLabelColor();
}

void TAppleStyleControlAbstract::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    PlaceBoundLabel();
    UpdateBoundLabelColor();
}

void TAppleStyleControlAbstract::changeEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ParentChange:
        if (FApplCompLabel) {
            // Qt hides a widget when its parent changes, hence the visibility update after the
            // move.
            FApplCompLabel->setParent(parentWidget());
            PlaceBoundLabel();
            UpdateLabelVisibility();
        }
        break;
    case QEvent::FontChange:
        if (FApplCompLabel) {
            QFont f = FApplCompLabel->font();
            // Only the family follows the control; the label keeps its own pixel size.
            f.setFamily(font().family());
            FApplCompLabel->setFont(f);
        }
        break;
    case QEvent::EnabledChange:
        UpdateBoundLabelColor();
        update();
        break;
    default: break;
    }
    TAppl_Switcher::changeEvent(e);
}
