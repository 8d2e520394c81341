#pragma once
// The common base of every styled control: a switcher that owns a bound
// caption label, keeps its handler's colours and turns mouse presses into
// presses and releases of numbered buttons or parts.
#include <QColor>

#include "framework/ControlBinding.h"

class TAppleStyleControlAbstract : public TAppl_Switcher {
public:
    explicit TAppleStyleControlAbstract(QWidget* AOwner = nullptr, bool WithBoundLabel = false);

    void UpdateColorsFromHandler() override;
    void SetLabelInvisible(bool Value) override;

    // Index of the button or part under the point, negative when none.
    virtual int ButtonAt(int X, int Y) = 0;
    virtual void ButtonDown(int Index, int X, int Y) = 0;
    virtual void ButtonUp(int Index) {}

    void ReleaseActiveButton();
    void UpdateBoundLabelColor();
    void PlaceBoundLabel();
    void CreateBoundLabel();

    int LabelSpacingX() const { return FLabelSpacingX; }
    void SetLabelSpacingX(int v) { FLabelSpacingX = v; PlaceBoundLabel(); }
    int LabelSpacingY() const { return FLabelSpacingY; }
    void SetLabelSpacingY(int v) { FLabelSpacingY = v; PlaceBoundLabel(); }

    int ActiveBtn() const { return FActiveBtn; }
    TColor MainColor() const { return FMainColor; }
    TColor BGColor() const { return FBG_Color; }
    bool RightButtonEnabled() const { return FRightButtonEnabled; }
    bool RightPressed() const { return FRightPressed; }

protected:
    // Draws the control's faces after the base paint (which fills the client area).
    virtual void PaintControl(QPainter& p) = 0;

    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    // The press ends as on a release (pointer left the control, Space up).
    void EndMousePress();
    // Client rectangle as a face frame.
    TRectL ClientRectL() const { return {0, 0, width(), height()}; }

    int FActiveBtn = -1;
    bool FMouseDowned = false;
    int FLabelSpacingX = 3;
    int FLabelSpacingY = 0;
    TColor FMainColor = 0xA0A0A0;
    TColor FBG_Color = 0x606060;
    bool FCtrlAltRight = false;
    bool FRightButtonEnabled = false;
    bool FRightPressed = false;
};
