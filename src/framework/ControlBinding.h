#pragma once
// The base of every control that shows or changes a setting: it names its
// handler by a mnemonic path, finds it in the command tree, registers with it
// and is refreshed by it from then on. Also the panels that carry the group
// mnemonics prefixing those paths, the drag-scrolled panel, the bevel panel,
// the bound caption label and the diagnostics sink of the binding.
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "framework/Handlers.h"
#include "framework/Theme.h"

class QTimer;
class QWheelEvent;
class TAppl_Switcher;

// Diagnostics of the binding (no mnemonic, unknown path, wrong handler kind).
// They are not errors: the sink keeps only the most recent texts, for the
// developer's eyes and for tests.
class TErrorToLog {
public:
    void Add(const QString& Error);
    const QStringList& Recent() const { return FRecent; }
    void Clear() { FRecent.clear(); }

private:
    QStringList FRecent;
};
extern TErrorToLog* ErrorLog;
// Creates the sink and the painter, and routes the handlers' diagnostics to the sink.
void InitializeControlBinding();
void FinalizeControlBinding();
// Adds to ErrorLog when it exists.
void LogControlError(const QString& Error);

// The caption label bound to a switcher (owned by it, placed in its parent).
class TMyBoundLabel : public QWidget {
public:
    explicit TMyBoundLabel(TAppl_Switcher* Owner);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& s);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& c);
    TAppl_Switcher* OwnerSwitcher() const { return FOwner; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TAppl_Switcher* FOwner;
    QString FCaption;
    QColor FFontColor{0x66, 0x66, 0x66};
};

// A plain panel: background colour, tag and caption. Descendants that carry a
// group text for the paths of the controls on them override GroupText.
class TPanel : public QWidget {
public:
    explicit TPanel(QWidget* Parent = nullptr);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& c);
    int Tag() const { return FTag; }
    void SetTag(int t) { FTag = t; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& s) { FCaption = s; update(); }
    // The group text this panel adds to paths below it.
    virtual QString GroupText() const { return QString(); }
    // A panel at the top of a page's path: the walk stops here.
    virtual bool EndsPrefixWalk() const { return false; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    QColor FColor{0xAD, 0xAE, 0xB6};
    int FTag = 0;
    QString FCaption;
    // The panel's "ParentColor" property as last set: the paint reads it
    // here, not through a search of the widget's properties by name.
    bool FParentColor = false;
};

// Re-binds every switcher below W (panels are walked recursively).
void ReRegisterAllSwitchersUnder(QWidget* W);

class TCustomMnemonicPanel : public TPanel {
public:
    explicit TCustomMnemonicPanel(QWidget* Parent = nullptr);
    QString GroupMnem() const { return FGroupMnem; }
    void SetGroupMnem(const QString& Value);
    QString GroupText() const override { return FGroupMnem; }
    void ReRegisterAllSwithersAtnerChangeGroupMnemonic() { ReRegisterAllSwitchersUnder(this); }
    // Takes CP's place (position, parent), its parent's colour, and hides.
    void CopyPropertyFrom_SetFewProp(QWidget* CP);
    void SetMyPropertyAsMnemonicPanel(QWidget* MP, bool CopySize);

private:
    QString FGroupMnem;
};

// A panel whose children are scrolled by dragging with the left button, with
// a thin marker in place of a scroll bar and a spring back into range.
class TScrollBarPanel : public TPanel {
public:
    explicit TScrollBarPanel(QWidget* Parent = nullptr);
    ~TScrollBarPanel() override;
    bool isScrollingOn() const { return FScrollingOn; }
    void UpdateScrollBar(bool AfterUpdaleControls);
    void SetVerticalScroll(bool Value);
    bool VerticalScroll() const { return FVerticalScroll; }
    void SetScrollingOn(bool Value);
    bool ScrollBarInVisible() const { return FScrollBarInvisible; }
    void SetScrollBarInVisible(bool Value);
    virtual void DoRightButtonDown(const QPoint& P) {}
    int ScrollOffset() const { return FScrollOffset; }
    int GetContentExtent();
    void ScrollContentBy(int Delta, bool Propagate);
    // Scrolls by a wheel turn within the range a drag springs back into:
    // the first control at the top, the last one not above the far edge.
    void ScrollByWheel(const QWheelEvent* e);
    QWidget* ScrollBarMarker() const { return FScrollBarMarker; }
    bool SpringBackRunning() const;
    // One step of the spring back (the timer's tick).
    void SpringBackStep();
    int ScrollReturnValue() const { return FScrollReturnValue; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void ReleaseStep();
    void SyncTaggedScrollPanels(int Delta);
    void PlaceScrollMarker();
    void UpdateMarkerVisibility();

private:
    bool FVerticalScroll = true;
    int FVirtSizeOfPanel = 0;
    int FCalculatedControls = -1;
    QWidget* FScrollBarMarker = nullptr;
    int FScrollZoneBegin = 3, FScrollZoneSize = 0;
    int FPositionBeforeScroll = 0;
    double FScrollZoom = 1;
    int FScrollOffset = 0, FScrollOffsetAbsMin = 0, FScrollOffsetAbsMax = 0;
    QPoint FRightButtonPressPos{-555, -555};
    int FScrollReturnValue = 0;
    QTimer* FScrollTimer = nullptr;
    bool FScrollingOn = false;
    bool FScrollBarInvisible = false;
    bool FScrollBarVisibleNow = false;
    bool FDragging = false;
};

// A panel with single-pixel bevel lines on its right and bottom (its own
// colour shows through one-pixel gaps on the top and left).
class TCustomBevelPanel : public TPanel {
public:
    explicit TCustomBevelPanel(QWidget* Parent = nullptr);
    QColor BevelLeftUpColor() const { return Color(); }
    void SetBevelLeftUpColor(const QColor& c) { SetColor(c); }
    QColor BevelRightDownColor() const { return FRightDownColor; }
    void SetBevelRightDownColor(const QColor& c);
    bool BevelLeft() const { return FBevelLeftVisible; }
    bool BevelTop() const { return FBevelTopVisible; }
    bool BevelRight() const { return FBevelRightVisible; }
    bool BevelBottom() const { return FBevelBottomVisible; }
    void SetBevelLeft(bool v) { FBevelLeftVisible = v; LayoutBevelChildren(); }
    void SetBevelTop(bool v) { FBevelTopVisible = v; LayoutBevelChildren(); }
    void SetBevelRight(bool v);
    void SetBevelBottom(bool v);
    void LayoutBevelChildren();
    QWidget* BottomShape() const { return FBottomShape; }
    QWidget* RightShape() const { return FRightShape; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* FBottomShape;
    QWidget* FRightShape;
    QColor FRightDownColor{Qt::black};
    bool FBevelBottomVisible = true, FBevelTopVisible = true, FBevelLeftVisible = true, FBevelRightVisible = true;
};

using TOnUpdateMe = std::function<void(TAppl_Switcher* ASw)>;

class TAppl_Switcher : public QWidget, public TApplSwitcherLink {
public:
    explicit TAppl_Switcher(QWidget* AOwner = nullptr);
    ~TAppl_Switcher() override;

    // ---- virtual operations ----
    virtual void UpdateColorsFromHandler() = 0;
    virtual void SetMnemonics(const QString& Value);
    virtual void HandlerAttached() {}
    virtual void SetLabelInvisible(bool Value);
    virtual void SetHasFocus(bool Value);
    virtual void UpdateIconLayout() {}
    void UpdateFromHandler() override;
    // The word naming the control's kind in diagnostics (without the "-").
    virtual QString KindWord() const;

    void HandlerDestroyed(TAppleHandler* Handler) override;

    // ---- binding ----
    QString Mnemonics() const { return FMnemonics; }
    void ReRegisterMeIfChangeMnemonic(bool FirstTime);
    void UnRegisterMe();
    QString GetFullMnemonic() const;
    TAppleHandler* MyHandler() const { return FMyHandler; }
    TOnUpdateMe OnUpdateMe;

    // ---- enabling, visibility, focus ----
    // Enabled is SwitherEnabled and not the handler's Disabled, Visible is
    // SwitherVisible and not the handler's Invisible: the program's wish and
    // the handler's, applied again at every refresh from the handler.
    bool SwitherEnabled() const { return FSwitherEnabled; }
    void SetSwitherEnabled(bool v);
    bool SwitherVisible() const { return FSwitherVisible; }
    void SetSwitherVisible(bool v);
    bool HandlerDisabled() const { return FHandlerDisabled; }
    bool HandlerInvisible() const { return FHandlerInvisible; }
    bool LabelInvisible() const { return FLabelInvisible; }
    bool HasFocus() const { return FHasFocus; }
    void TabStopDisable();
    void CopySwitherPosParentFrom_SevVisible(TAppl_Switcher* Src, bool Vis);
    bool EnableFocusByMouseClick() const { return FEnableFocusByMouseClick; }
    void SetEnableFocusByMouseClick(bool v) { FEnableFocusByMouseClick = v; }
    void setVisible(bool visible) override;
    // The visibility last set on the control (its Visible property).
    bool VisibleWanted() const { return FVisibleWanted; }

    // ---- caption ----
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& s);
    TMyBoundLabel* ApplCompLabel() const { return FApplCompLabel; }
    QColor Color() const;
    void SetColor(const QColor& c) { FColor = c; update(); }

    // ---- icon strip ----
    QString Icons_Res() const { return FIcons_Res; }
    void SetIcons_Res(const QString& Value);
    int Icons_Width() const { return FIcons_Width; }
    void SetIcons_Width(int Value) { FIcons_Width = Value; UpdateIconLayout(); }
    int Icons_BG_Ind() const { return FIcons_BG_Ind; }
    void SetIcons_BG_Ind(int Value) { FIcons_BG_Ind = Value; UpdateIconLayout(); }
    QString Icons_WO_BG() const { return FIcons_WO_BG; }
    void SetIcons_WO_BG(const QString& Value) { FIcons_WO_BG = Value; UpdateIconLayout(); }
    QString Icons_Orders() const { return FIcons_Orders; }
    void SetIcons_Orders(const QString& Value);
    bool HasIconStrip() const { return !FMulti_Icon.isNull(); }
    const QImage& MultiIcon() const { return FMulti_Icon; }
    // Zone of icon Index in the strip; an internal error without a strip.
    TRectL GetIconRect(int Index, bool Raw = false) const;
    TRectL GetBackgroundIconRect() const { return GetIconRect(FIcons_BG_Ind, true); }
    bool HasIconBackground(int Index) const;
    // The icon order table (only while Icons_Orders is not empty).
    const std::array<int, 64>* OrderOfButtons() const { return FPOrderOfButtons.get(); }

    // Copies the control's picture (with its label) to the clipboard.
    void CopySwitcherImageToClipboard();

protected:
    void SetHandlerDisabled(bool Value);
    void SetHandlerInvisible(bool Value);
    void UpdateLabelVisibility();
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

    std::unique_ptr<std::array<int, 64>> FPOrderOfButtons;
    bool FFirstTimePaint = true;
    bool FHasFocus = false;
    bool FLabelInvisible = false;
    bool FHandlerInvisible = false;
    bool FSwitherVisible = true;
    QString FIcons_Orders;
    QString FIcons_WO_BG;
    int FIcons_Width = 24;
    int FIcons_BG_Ind = -1;
    QString FIcons_Res;
    bool FHandlerDisabled = false;
    bool FSwitherEnabled = true;
    QString FMnemonics;
    TAppleHandler* FMyHandler = nullptr;
    QPointer<TMyBoundLabel> FApplCompLabel;
    bool FEditLabelEnabled = false;
    bool FEnableFocusByMouseClick = false;
    QImage FMulti_Icon;
    int FMulti_Icon_Width = 0, FMulti_Icon_Height = 0;
    QString FCaption;
    QColor FColor;  // invalid: the parent panel's colour
    bool FVisibleWanted = true;  // the last visibility set (Qt hides unshown children)
};

// The hook that does nothing (an event handler slot left empty on purpose).
inline void NoOpControlHook() {}

// The group prefix of a control's path.
QString GetGroupMnemonicPrefix(const QWidget* Ctl, bool Float = false);
// Kind word of a control followed by "-".
QString SwitcherKindWord(const TAppl_Switcher* Sw);
// A cut of the window image of W's top-level widget.
QImage CopyFormImageRect(QWidget* Form, const QRect& R);
