#pragma once
// The value label showing a read-only text setting, the side-menu page panel
// that carries the group mnemonic of the controls on it, the horizontally
// scrolling tool-bar strip and the published forms of the binding panels.
#include "framework/ControlBinding.h"
#include "framework/StyledControl.h"

class TApplLabel : public TAppleStyleControlAbstract {
public:
    explicit TApplLabel(QWidget* AOwner = nullptr);
    void UpdateFromHandler() override;
    // The label never presses anything.
    int ButtonAt(int, int) override { return -1; }
    void ButtonDown(int, int, int) override {}
    QString KindWord() const override;

protected:
    void PaintControl(QPainter& p) override;
    void mousePressEvent(QMouseEvent* e) override;
};

class TApplMenuPanel : public TScrollBarPanel {
public:
    explicit TApplMenuPanel(QWidget* AOwner = nullptr);
    QString GroupMnemonics() const { return FGroupMnemonics; }
    void SetGroupMnemonics(const QString& Value);
    // Re-binds every control under Pnl (null: this panel).
    void ReRegisterAllSwithersAfterChangeGroupMnemonic(QWidget* Pnl);
    bool WithoutFrame() const { return FWithoutFrame; }
    void SetWithoutFrame(bool v) { FWithoutFrame = v; update(); }
    QString PanelCaption() const { return FPanelCaption; }
    void SetPanelCaption(const QString& s) { FPanelCaption = s; }
    QString GroupText() const override { return FGroupMnemonics; }
    bool EndsPrefixWalk() const override { return true; }

private:
    QString FGroupMnemonics;
    bool FWithoutFrame = false;
    QString FPanelCaption;
};

class THorizontalScrollPanel : public TScrollBarPanel {
public:
    explicit THorizontalScrollPanel(QWidget* AOwner = nullptr);
    bool EndsPrefixWalk() const override { return true; }
};

class TMnemonicPanel : public TCustomMnemonicPanel {
public:
    using TCustomMnemonicPanel::TCustomMnemonicPanel;
};

class TBevelPanel : public TCustomBevelPanel {
public:
    using TCustomBevelPanel::TCustomBevelPanel;
};
