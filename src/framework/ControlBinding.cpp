/*
 * Binds controls to handlers by path and draws the panels those controls sit on. A switcher joins
 * its own mnemonic to the group texts collected by walking up its parent panels, asks
 * OnFindHandlerOfPath for the handler and registers with it; refreshes then come back through
 * UpdateFromHandler. A new group text sends the switchers on that panel through the same lookup
 * again. The scrolled panel moves its children themselves and keeps the shift in FScrollOffset, on
 * which its measuring, marker and spring back depend. Binding diagnostics go to ErrorLog, which
 * exists between InitializeControlBinding and FinalizeControlBinding.
 */
#include "framework/ControlBinding.h"

#include <QClipboard>
#include <QCursor>
#include <QDynamicPropertyChangeEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/LabelPanels.h"
#include "platform/Errors.h"
#include "platform/Services.h"

// ---- diagnostics ------------------------------------------------------------------

TErrorToLog* ErrorLog = nullptr;

// Keeps the newest 200 texts: the 201st pushes out the oldest. One removal is enough, since a call
// adds a single text.
void TErrorToLog::Add(const QString& Error)
{
    constexpr int kKept = 200;
    FRecent.append(Error);
    if (FRecent.size() > kKept) FRecent.removeFirst();
}

// A named function rather than a lambda, so that FinalizeControlBinding can compare its address
// with the hook.
static void HandlerErrorToLog(const QString& Text)
{
    LogControlError(Text);
}

void InitializeControlBinding()
{
    // A repeated call keeps the existing sink together with the texts in it.
    if (!ErrorLog) ErrorLog = new TErrorToLog();
    OnHandlerErrorLog = &HandlerErrorToLog;
    InitializeThema();
}

void FinalizeControlBinding()
{
    // The hook is cleared only while it still points here; one installed later by other code stays
    // in place.
    if (OnHandlerErrorLog == &HandlerErrorToLog) OnHandlerErrorLog = nullptr;
    delete ErrorLog;
    // LogControlError tests this pointer, so it must be null once the sink is gone. Texts logged
    // from then on are dropped.
    ErrorLog = nullptr;
    FinalizeThema();
}

void LogControlError(const QString& Error)
{
    if (ErrorLog) ErrorLog->Add(Error);
}

// ---- bound label -------------------------------------------------------------------

TMyBoundLabel::TMyBoundLabel(TAppl_Switcher* Owner) : QWidget(Owner ? Owner->parentWidget() : nullptr), FOwner(Owner)
{
    // The label is a child of the switcher's parent, not of the switcher. It therefore doesn't
    // follow the switcher by itself: showing, hiding and deleting it are done explicitly in
    // TAppl_Switcher.
    QFont f(Owner ? Owner->font().family() : ControlFontFamily());
    f.setPixelSize(12);
    setFont(f);
    resize(100, 13);
    // Mouse events go to what lies beneath, so a press on the caption still reaches the panel and
    // can start a scroll drag.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parentWidget()) show();
}

void TMyBoundLabel::SetCaption(const QString& s)
{
    if (s == FCaption) return;
    FCaption = s;
    // The label grows with its text (drawn bold, and one pixel more for the
    // embossed copy), so that a caption longer than the default is not cut.
    QFont f = font();
    f.setBold(true);
    // Measured in bold because the enabled state paints in bold. The width grows but doesn't
    // shrink: a text 120 pixels wide makes the label 122, and a later one of 40 leaves it at 122.
    const int needed = QFontMetrics(f).horizontalAdvance(s) + 2;
    if (needed > width()) resize(needed, height());
    update();
}

void TMyBoundLabel::SetFontColor(const QColor& c)
{
    if (c == FFontColor) return;
    FFontColor = c;
    update();
}

void TMyBoundLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;
    // FFontColor has no effect in this branch, whose two greys are fixed. A colour set with
    // SetFontColor shows when the owner is disabled or absent.
    if (parentWidget() && FOwner && FOwner->isEnabled()) {
        // Embossed: a light copy one pixel lower, then the dark text in place.
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0xDF, 0xDF, 0xDF));
        p.drawText(rect().translated(0, 1), flags, FCaption);
        p.setPen(QColor(0x20, 0x20, 0x20));
        p.drawText(rect(), flags, FCaption);
    } else {
        p.setPen(FFontColor);
        p.drawText(rect(), flags, FCaption);
    }
}

// ---- panels ---------------------------------------------------------------------------

TPanel::TPanel(QWidget* Parent) : QWidget(Parent)
{
    // Controls are visible unless hidden, also when made on a form already shown.
    if (Parent) show();
}

namespace {
// A panel with this property shows the colour of the panel it sits on.
const char* const kParentColor = "ParentColor";
}

void TPanel::SetColor(const QColor& c)
{
    FColor = c;
    // A colour set explicitly ends the following of the parent's colour. Code that wants both must
    // set the property to true after calling SetColor, not before.
    setProperty(kParentColor, false);
    update();
}

bool TPanel::event(QEvent* e)
{
    // Qt sends this event from within setProperty(), so FParentColor is up to date when that call
    // returns, whoever set the property. A removed property reads as false.
    if (e->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == kParentColor)
        FParentColor = property(kParentColor).toBool();
    return QWidget::event(e);
}

void TPanel::paintEvent(QPaintEvent*)
{
    // A panel paints before the controls on it, so they find the colour
    // taken here; a change of the parent's colour repaints both.
    if (FParentColor)
        if (auto* parent = dynamic_cast<TPanel*>(parentWidget())) FColor = parent->Color();
    QPainter p(this);
    p.fillRect(rect(), FColor);
}

// Descends through TPanel children only, so a switcher inside some other kind of widget isn't
// reached. Passing false makes an already bound switcher look its path up again instead of logging
// a repeated registration.
void ReRegisterAllSwitchersUnder(QWidget* W)
{
    if (!W) return;
    const QObjectList kids = W->children();
    for (QObject* o : kids) {
        if (auto* sw = dynamic_cast<TAppl_Switcher*>(o)) sw->ReRegisterMeIfChangeMnemonic(false);
        else if (auto* p = dynamic_cast<TPanel*>(o)) ReRegisterAllSwitchersUnder(p);
    }
}

// A page's sub-panels show the colour of the panel they sit on, so that they
// turn white with their menu panel when it comes on top.
TCustomMnemonicPanel::TCustomMnemonicPanel(QWidget* Parent) : TPanel(Parent)
{
    // The order matters: SetColor switches ParentColor off, and the next line switches it on
    // again. The colour copied here serves until the first paint takes the parent's current one.
    if (auto* parent = dynamic_cast<TPanel*>(Parent)) SetColor(parent->Color());
    setProperty(kParentColor, true);
}

void TCustomMnemonicPanel::SetGroupMnem(const QString& Value)
{
    if (Value == FGroupMnem) return;
    FGroupMnem = Value;
    // The group text is part of the path of the switchers below, so their handlers have to be
    // looked up again.
    ReRegisterAllSwithersAtnerChangeGroupMnemonic();
}

void TCustomMnemonicPanel::CopyPropertyFrom_SetFewProp(QWidget* CP)
{
    SetMyPropertyAsMnemonicPanel(CP, false);
}

void TCustomMnemonicPanel::SetMyPropertyAsMnemonicPanel(QWidget* MP, bool CopySize)
{
    if (!MP) return;
    // The parent comes first because the position copied next is in that parent's coordinates. The
    // panel ends up hidden, and the caller shows it when its turn comes.
    setParent(MP->parentWidget());
    move(MP->pos());
    if (auto* pp = dynamic_cast<TPanel*>(MP->parentWidget())) SetColor(pp->Color());
    setProperty(kParentColor, true);
    if (CopySize) resize(MP->size());
    hide();
}

// ---- drag-scrolled panel ------------------------------------------------------------------

namespace {
// The scroll marker, 4 pixels thick. It is also a child of the scrolled panel, so the loops that
// measure or move the content have to skip it by pointer.
class TScrollMarker : public QWidget {
public:
    explicit TScrollMarker(QWidget* p) : QWidget(p)
    {
        setEnabled(false);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(4, 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0x5F, 0x5F, 0x5F));
        p.setBrush(QColor(0x5F, 0x5F, 0x5F));
        // The half-pixel inset centres the one-pixel outline on pixel centres: a 4 by 20 marker
        // gets a 3 by 19 rectangle at 0.5, and its outline then fills the widget exactly without
        // being cut.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
};
} // namespace

TScrollBarPanel::TScrollBarPanel(QWidget* Parent) : TPanel(Parent)
{
    FScrollBarMarker = new TScrollMarker(this);
    FScrollBarMarker->hide();
    KASSERT(!FScrollTimer, QStringLiteral("Taimer uze estj!"));
    FScrollTimer = new QTimer(this);
    FScrollTimer->setInterval(2);
    QObject::connect(FScrollTimer, &QTimer::timeout, this, [this] { SpringBackStep(); });
}

TScrollBarPanel::~TScrollBarPanel()
{
    // The timer is a child object and is deleted later, by the base destructor. Stopping it here
    // keeps ticks from outliving this class.
    FScrollTimer->stop();
}

bool TScrollBarPanel::SpringBackRunning() const
{
    return FScrollTimer->isActive();
}

namespace {

// A widget is part of the content unless it was hidden; one never shown yet
// shows with the panel.
bool HiddenFromContent(const QWidget* w)
{
    // isVisible() would not do, as it is also false for children of a panel not yet shown. Qt
    // marks a new widget hidden as well, so the explicit flag is needed to tell a deliberate
    // hide() from a widget still waiting for its first show.
    return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
}

// How far along the axis a child of a scrolled panel shows something. A page's
// sub-panel takes the colour of the panel it sits on and draws nothing of its
// own: it is made tall enough for the largest of the groups that take turns in
// it, so what the eye sees of it ends with the controls it shows now.
int ShownExtentOf(const QWidget* w, bool vertical)
{
    const int size = vertical ? w->height() : w->width();
    // Other widgets, and sub-panels with a colour of their own, count with their full size because
    // their whole area is seen. For a colour-following sub-panel 300 tall whose lowest shown
    // control stands at 40 and is 16 high, the result is 56.
    if (!dynamic_cast<const TCustomMnemonicPanel*>(w) || !w->property(kParentColor).toBool()) return size;
    int far = 0;
    for (const QObject* o : w->children()) {
        const auto* c = qobject_cast<const QWidget*>(o);
        if (!c || HiddenFromContent(c)) continue;
        far = std::max(far, (vertical ? c->y() : c->x()) + ShownExtentOf(c, vertical));
    }
    return std::min(far, size);  // the sub-panel clips what lies beyond it
}

} // namespace

// Returns the content's length along the scroll axis, cached until the number of child objects
// changes. Moving, resizing or hiding a child doesn't change that number, so code that does so
// must have the cache dropped by setting FCalculatedControls to -1, as UpdateScrollBar(true) does.
int TScrollBarPanel::GetContentExtent()
{
    const QObjectList kids = children();
    const int count = int(kids.size());
    if (FVirtSizeOfPanel > 4 && count == FCalculatedControls) return FVirtSizeOfPanel;
    int far = 0;
    for (QObject* o : kids) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == FScrollBarMarker || HiddenFromContent(w)) continue;
        // Controls stand shifted by the scroll; the extent is the content's own.
        far = std::max(far, (FVerticalScroll ? w->y() : w->x()) + ShownExtentOf(w, FVerticalScroll) - FScrollOffset);
    }
    // With an offset of -30, a control now at 170 and 20 high ends at 170 + 20 + 30 = 220, giving
    // an extent of 221. The result is at least 1.
    FVirtSizeOfPanel = 1 + far;
    FCalculatedControls = count;
    return FVirtSizeOfPanel;
}

void TScrollBarPanel::SetVerticalScroll(bool Value)
{
    FVerticalScroll = Value;
    // The cached extent was measured along the other axis.
    FCalculatedControls = -1;
    UpdateScrollBar(true);
}

// The value lasts until the next UpdateScrollBar, which sets it again from whether the content is
// longer than the panel.
void TScrollBarPanel::SetScrollingOn(bool Value)
{
    FScrollingOn = Value;
    UpdateMarkerVisibility();
}

void TScrollBarPanel::SetScrollBarInVisible(bool Value)
{
    FScrollBarInvisible = Value;
    UpdateMarkerVisibility();
}

void TScrollBarPanel::UpdateMarkerVisibility()
{
    FScrollBarMarker->setVisible(FScrollingOn && !FScrollBarInvisible);
}

// Recomputes what depends on the panel's size or content: whether scrolling is on, the marker's
// zone and scale, and the drag limits. Pass true after adding, moving or hiding controls, so that
// the extent is measured again.
void TScrollBarPanel::UpdateScrollBar(bool AfterUpdaleControls)
{
    if (AfterUpdaleControls) FCalculatedControls = -1;
    const int E = GetContentExtent();
    const int L = FVerticalScroll ? height() : width();
    FScrollBarVisibleNow = L < E;
    SetScrollingOn(L < E);
    if (FScrollingOn) {
        FScrollZoneBegin = 3;
        FScrollZoneSize = L - 6;
        if (FVerticalScroll) FScrollBarMarker->move(width() - 7, FScrollBarMarker->y());
        else FScrollBarMarker->move(FScrollBarMarker->x(), height() - 5);
    } else if (FScrollOffset != 0) {
        // Content that now fits goes back to its unshifted place. Panels with the same tag aren't
        // moved along, since their own content may still need its offset.
        ScrollContentBy(-FScrollOffset, false);
        FScrollOffset = 0;
    }
    FScrollZoom = E > 0 ? double(L) / E : 1.0;
    // A drag may overshoot until 10 pixels of content are left in view. With a panel of 200 and
    // content of 400 the offset runs from -390 to 190; ReleaseStep then brings it back into -200
    // to 0.
    FScrollOffsetAbsMin = 10 - E;
    FScrollOffsetAbsMax = L - 10;
    PlaceScrollMarker();
}

// Maps the visible part onto the zone, which leaves 3 pixels free at both ends. For a panel of 200
// and content of 400 the zone is 194 and the marker 97 long; at offset 0 it starts at 3, and at
// -200 it starts at 100 and ends at 197.
void TScrollBarPanel::PlaceScrollMarker()
{
    const int E = std::max(1, GetContentExtent());
    const int len = FScrollingOn ? NearestInt(FScrollZoneSize * FScrollZoom) : 0;
    const int pos = FScrollZoneBegin - NearestInt(double(FScrollZoneSize) * FScrollOffset / E);
    if (FVerticalScroll) FScrollBarMarker->setGeometry(FScrollBarMarker->x(), pos, 4, std::max(0, len));
    else FScrollBarMarker->setGeometry(pos, FScrollBarMarker->y(), std::max(0, len), 4);
    // Controls added later would otherwise cover the marker.
    FScrollBarMarker->raise();
}

// Shifts the children by Delta pixels; a negative Delta moves the content up or left. No limit is
// applied here, so callers clamp first. A child's position is its own place plus FScrollOffset,
// and the measuring relies on that, so children must not be shifted without changing the offset
// too.
void TScrollBarPanel::ScrollContentBy(int Delta, bool Propagate)
{
    if (Delta == 0) return;
    // Bound labels first: a control that moves places its label beside it,
    // and a label moved after its control would go the distance twice.
    for (const bool labels : {true, false})
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w == FScrollBarMarker || (dynamic_cast<TMyBoundLabel*>(w) != nullptr) != labels) continue;
            w->move(FVerticalScroll ? w->pos() + QPoint(0, Delta) : w->pos() + QPoint(Delta, 0));
        }
    FScrollOffset += Delta;
    PlaceScrollMarker();
    // Receiving panels are called with Propagate false; otherwise panels sharing a tag would keep
    // calling each other.
    if (Propagate) SyncTaggedScrollPanels(Delta);
}

void TScrollBarPanel::ScrollByWheel(const QWheelEvent* e)
{
    // A wheel line moves one row of controls.
    constexpr int kWheelLinePixels = 16;
    // The spring back works off a distance fixed when it started. A wheel move in between would
    // make it stop in the wrong place.
    if (!FScrollingOn || SpringBackRunning()) return;
    FCalculatedControls = -1;  // measured afresh, as at the end of a drag
    const QPoint pixels = e->pixelDelta(), angle = e->angleDelta();
    const int along = FVerticalScroll ? (pixels.isNull() ? angle.y() : pixels.y())
                                      : (pixels.isNull() ? angle.x() : pixels.x());
    // A notch of 120 at 3 lines gives 120 * 3 * 16 / 120 = 48 pixels. Multiplying before dividing
    // keeps fine turns alive: 15 still gives 6. Pixel deltas, as touchpads send them, are used
    // unchanged.
    const int delta = pixels.isNull() ? along * QApplication::wheelScrollLines() * kWheelLinePixels / 120 : along;
    const int extent = FVerticalScroll ? height() : width();
    const int lowest = std::min(0, extent - GetContentExtent());
    // Unlike a drag, the wheel can't overshoot. With a panel of 200, content of 400 and an offset
    // of -180, a delta of -48 is cut at -200, so the content moves by -20.
    const int target = std::clamp(FScrollOffset + delta, lowest, 0);
    ScrollContentBy(target - FScrollOffset, true);
}

void TScrollBarPanel::SyncTaggedScrollPanels(int Delta)
{
    // Tag 0 means not linked. Partners are sought among the owner's direct children and one level
    // down, inside its bevel panels.
    if (Tag() == 0 || !parentWidget()) return;
    QWidget* owner = parentWidget();
    // Our own parent may be a bevel panel inside the owner.
    if (dynamic_cast<TCustomBevelPanel*>(owner) && owner->parentWidget()) owner = owner->parentWidget();
    for (QObject* o : owner->children()) {
        if (auto* sp = dynamic_cast<TScrollBarPanel*>(o)) {
            if (sp != this && sp->Tag() == Tag()) sp->ScrollContentBy(Delta, false);
        } else if (auto* bp = dynamic_cast<TCustomBevelPanel*>(o)) {
            if (bp == parentWidget()) continue;
            for (QObject* c : bp->children())
                if (auto* sp2 = dynamic_cast<TScrollBarPanel*>(c))
                    if (sp2 != this && sp2->Tag() == Tag()) sp2->ScrollContentBy(Delta, false);
        }
    }
}

void TScrollBarPanel::mousePressEvent(QMouseEvent* e)
{
    // A press catches the content in the middle of a spring back. ReleaseStep works out the
    // remaining distance afresh when the left button is let go.
    FScrollTimer->stop();
    const QPoint p = e->position().toPoint();
    const int along = FVerticalScroll ? p.y() : p.x();
    if (FScrollingOn) FPositionBeforeScroll = along;
    if (e->button() == Qt::LeftButton) {
        if (e->modifiers() == Qt::NoModifier && FScrollingOn) {
            setCursor(Qt::SplitVCursor);
            FDragging = true;
        } else if (e->modifiers() != Qt::NoModifier) {
            setCursor(Qt::PointingHandCursor);
        }
    } else if (e->button() == Qt::RightButton && e->modifiers() == Qt::NoModifier) {
        FRightButtonPressPos = p;
        // The hook gets the point in content coordinates: with an offset of -30, a click at y 50
        // is passed on as 80.
        DoRightButtonDown(FVerticalScroll ? p - QPoint(0, FScrollOffset) : p - QPoint(FScrollOffset, 0));
    }
}

void TScrollBarPanel::mouseMoveEvent(QMouseEvent* e)
{
    if (!FDragging) return;
    const QPoint p = e->position().toPoint();
    const int along = FVerticalScroll ? p.y() : p.x();
    int delta = along - FPositionBeforeScroll;
    // std::clamp requires its lower bound not to exceed the upper. For very small sizes the two
    // limits cross, for example a panel of 5 with content of 8 gives 2 and -5, hence the inner
    // min.
    const int target = std::clamp(FScrollOffset + delta, std::min(FScrollOffsetAbsMin, FScrollOffsetAbsMax),
                                  FScrollOffsetAbsMax);
    delta = target - FScrollOffset;
    ScrollContentBy(delta, true);
    // The pointer's real position is kept even when the move was cut at a limit, so the content
    // follows at once when the pointer turns back.
    FPositionBeforeScroll = along;
}

void TScrollBarPanel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    unsetCursor();
    FDragging = false;
    ReleaseStep();
}

// Works out the signed distance back into the resting range and starts the timer if there is one.
// With a panel of 200 and content of 400, an offset of 30 gives -30, one of -250 gives 50, and one
// between -200 and 0 needs no return.
void TScrollBarPanel::ReleaseStep()
{
    // Controls inside sub-panels show and hide without the panel's own child
    // count changing: where the content ends is measured afresh.
    FCalculatedControls = -1;
    const int E = GetContentExtent();
    const int L = FVerticalScroll ? height() : width();
    if (FScrollOffset > 0) {
        FScrollReturnValue = -FScrollOffset;
    } else {
        // Content that fits stays at the top; longer content may not leave a
        // gap below its end.
        const int limit = std::min(0, L - E);
        FScrollReturnValue = FScrollOffset < limit ? limit - FScrollOffset : 0;
    }
    if (FScrollReturnValue != 0) FScrollTimer->start();
}

void TScrollBarPanel::SpringBackStep()
{
    if (FScrollReturnValue == 0) {
        FScrollTimer->stop();
        return;
    }
    // Goes a third of what is left, so the motion slows down towards the end: 50 is covered by
    // steps of 17, 11, 7, 5 and so on. The lower bound of 1 makes sure it finishes, and the upper
    // one caps the speed at 30 pixels a tick.
    const int mag = std::clamp(NearestInt(std::abs(FScrollReturnValue) / 3.0), 1, 30);
    const int step = FScrollReturnValue > 0 ? mag : -mag;
    ScrollContentBy(step, true);
    FScrollReturnValue -= step;
    if (FScrollReturnValue == 0) FScrollTimer->stop();
}

void TScrollBarPanel::resizeEvent(QResizeEvent* e)
{
    TPanel::resizeEvent(e);
    // The limits and offset are brought in line with the new size first; ReleaseStep then closes a
    // gap that a larger panel may have opened below the content.
    UpdateScrollBar(false);
    ReleaseStep();
}

// ---- bevel panel -------------------------------------------------------------------------------

namespace {
// A line one pixel thick. It derives from QWidget rather than TPanel, which keeps
// LayoutBevelChildren from stretching it over the interior.
class TLineShape : public QWidget {
public:
    explicit TLineShape(QWidget* p) : QWidget(p) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QColor Pen{Qt::black};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Pen);
    }
};
} // namespace

TCustomBevelPanel::TCustomBevelPanel(QWidget* Parent) : TPanel(Parent)
{
    FBottomShape = new TLineShape(this);
    FRightShape = new TLineShape(this);
    SetCaption(QString());
}

void TCustomBevelPanel::SetBevelRightDownColor(const QColor& c)
{
    FRightDownColor = c;
    // The casts hold because the constructor creates both shapes as TLineShape and nothing
    // replaces them.
    static_cast<TLineShape*>(FBottomShape)->Pen = c;
    static_cast<TLineShape*>(FRightShape)->Pen = c;
    FBottomShape->update();
    FRightShape->update();
}

void TCustomBevelPanel::SetBevelRight(bool v)
{
    FBevelRightVisible = v;
    FRightShape->setVisible(v);
    LayoutBevelChildren();
}

void TCustomBevelPanel::SetBevelBottom(bool v)
{
    FBevelBottomVisible = v;
    FBottomShape->setVisible(v);
    LayoutBevelChildren();
}

// Gives the child panels one and the same rectangle, the area inside the bevels, so several of
// them lie on top of each other like pages. With four bevels a panel of 100 by 50 leaves 98 by 48
// at (1, 1).
void TCustomBevelPanel::LayoutBevelChildren()
{
    const int l = FBevelLeftVisible ? 1 : 0;
    const int t = FBevelTopVisible ? 1 : 0;
    const int w = width() - l - (FBevelRightVisible ? 1 : 0);
    const int h = height() - t - (FBevelBottomVisible ? 1 : 0);
    for (QObject* o : children())
        if (auto* p = dynamic_cast<TPanel*>(o)) p->setGeometry(l, t, std::max(0, w), std::max(0, h));
}

void TCustomBevelPanel::resizeEvent(QResizeEvent* e)
{
    TPanel::resizeEvent(e);
    LayoutBevelChildren();
    FBottomShape->setGeometry(0, height() - 1, width(), 1);
    FRightShape->setGeometry(width() - 1, 0, 1, height());
    // The lines go above the child panels, which would cover them while a bevel is switched off in
    // the layout or when panels are added later.
    FBottomShape->raise();
    FRightShape->raise();
}

// ---- paths -----------------------------------------------------------------------------------------

QString GetGroupMnemonicPrefix(const QWidget* Ctl, bool Float)
{
    // Recurses towards the outermost panel and joins the texts on the way back, outer first. A
    // control on panel "Gain", itself on panel "Amp" that ends the walk, gets "Amp:Gain:". Once an
    // object name with "FloatComp" is met, the flag stays set for the rest of the climb.
    Float = Float || Ctl->objectName().contains(QLatin1String("FloatComp"));
    const auto* P = dynamic_cast<const TPanel*>(Ctl->parentWidget());
    // The parents ran out without a panel that ends the walk. The path is marked with "N/U:",
    // unless the control or a panel on the way was floating.
    if (!P) return Float ? QString() : QStringLiteral("N/U:");
    QString G = P->GroupText();
    if (!G.isEmpty()) {
        // "*" is joined without a colon after it. A text with a leading colon is absolute: ":Amp"
        // yields "Amp:" and the panels further out are not asked.
        if (G != QLatin1String("*")) G += QLatin1Char(':');
        if (G.startsWith(QLatin1Char(':'))) return G.mid(1);
    }
    if (P->EndsPrefixWalk()) return G;
    return GetGroupMnemonicPrefix(P, Float) + G;
}

QString SwitcherKindWord(const TAppl_Switcher* Sw)
{
    return (Sw ? Sw->KindWord() : QStringLiteral("Неопределенный")) + QLatin1Char('-');
}

QImage CopyFormImageRect(QWidget* Form, const QRect& R)
{
    if (!Form) return QImage();
    // grab() renders the widget itself, so other windows covering it on the screen don't get into
    // the picture.
    return Form->grab(R).toImage();
}

// ---- the switcher ------------------------------------------------------------------------------

TAppl_Switcher::TAppl_Switcher(QWidget* AOwner) : QWidget(AOwner)
{
    QFont f(ControlFontFamily());
    f.setPixelSize(11);
    setFont(f);
    setGeometry(4, y(), 103, 65);
    // A tab stop; a click focuses only where the control asks for it.
    setFocusPolicy(Qt::TabFocus);
    if (AOwner) show();
    update();
}

TAppl_Switcher::~TAppl_Switcher()
{
    // The label belongs to the parent widget, so it wouldn't go with this control. If the parent
    // has already deleted it, the QPointer is null.
    if (FApplCompLabel) delete FApplCompLabel.data();
    // The handler holds a link to this control and would otherwise go on using it after its
    // destruction.
    if (FMyHandler) FMyHandler->UnRegisterSwitcher(static_cast<TApplSwitcherLink*>(this));
    FMyHandler = nullptr;
}

QString TAppl_Switcher::KindWord() const
{
    return QStringLiteral("Неопределенный");
}

void TAppl_Switcher::SetMnemonics(const QString& Value)
{
    FMnemonics = Value;
    ReRegisterMeIfChangeMnemonic(false);
}

QString TAppl_Switcher::GetFullMnemonic() const
{
    if (FMnemonics.isEmpty()) return QString();
    // A leading colon makes the mnemonic a full path of its own: ":Amp:Level" becomes "Amp:Level"
    // without any group prefix.
    if (FMnemonics.startsWith(QLatin1Char(':'))) return FMnemonics.mid(1);
    return GetGroupMnemonicPrefix(this) + FMnemonics;
}

// Looks up the handler for the current path and moves the registration to it. FirstTime marks an
// initial registration: if a handler is already bound, that is logged and the binding stays. A
// path that isn't found is logged too, and the old handler is let go.
void TAppl_Switcher::ReRegisterMeIfChangeMnemonic(bool FirstTime)
{
    const QString caption = (FEditLabelEnabled && !FLabelInvisible && FApplCompLabel) ? FApplCompLabel->Caption() : FCaption;
    const QString kind = SwitcherKindWord(this);
    if (FirstTime && FMyHandler) {
        LogControlError(kind + QStringLiteral("Контрол Name: ") + objectName() + QStringLiteral(" (Caption: ") + caption +
                        QStringLiteral(") регистрируется повторно"));
        return;
    }
    if (FMnemonics.isEmpty()) {
        LogControlError(kind + QStringLiteral("Контрол Name: ") + objectName() + QStringLiteral(" (Caption: ") + caption +
                        QStringLiteral(") не имеет мнемоники"));
        return;
    }
    // This reserved mnemonic marks a control meant to have no handler, so there is neither a
    // lookup nor a diagnostic.
    if (FMnemonics == QLatin1String("None Handler")) return;
    const QString path = GetFullMnemonic();
    if (!OnFindHandlerOfPath) return;
    TAppleHandler* h = OnFindHandlerOfPath(path);
    if (!h) {
        const QWidget* owner = window();
        LogControlError(kind + QStringLiteral("Контрол Name: ") + objectName() + QStringLiteral(" (Caption: ") + caption +
                        QStringLiteral(") не нашёл Хандлер \"") + path + QStringLiteral("\" Owner: ") +
                        (owner ? owner->objectName() : QString()));
    }
    // Leaving here avoids registering twice with one handler when a rebind leads to the same
    // place.
    if (h == FMyHandler) return;
    if (FMyHandler) FMyHandler->UnRegisterSwitcher(static_cast<TApplSwitcherLink*>(this));
    // Set before registering, because UpdateFromHandler does nothing while this pointer is null.
    FMyHandler = h;
    if (h) {
        h->RegisterSwitcher(static_cast<TApplSwitcherLink*>(this));
        HandlerAttached();
    } else {
        UpdateColorsFromHandler();
    }
}

// Keeps the mnemonic, so a later ReRegisterMeIfChangeMnemonic can bind the control again. Colours
// are not refreshed here.
void TAppl_Switcher::UnRegisterMe()
{
    if (FMyHandler) FMyHandler->UnRegisterSwitcher(static_cast<TApplSwitcherLink*>(this));
    FMyHandler = nullptr;
}

// Forgets the handler without calling back into it, as it is being destroyed. A notice from a
// handler this control is no longer bound to is ignored.
void TAppl_Switcher::HandlerDestroyed(TAppleHandler* Handler)
{
    if (Handler != FMyHandler) return;
    FMyHandler = nullptr;
    UpdateColorsFromHandler();
}

void TAppl_Switcher::UpdateFromHandler()
{
    if (!FMyHandler) return;
    SetHandlerDisabled(FMyHandler->Disabled());
    SetHandlerInvisible(FMyHandler->Invisible());
    // Runs last, so the hook finds the enabled state and visibility already applied and may change
    // them.
    if (OnUpdateMe) OnUpdateMe(this);
}

void TAppl_Switcher::SetHandlerDisabled(bool Value)
{
    FHandlerDisabled = Value;
    setEnabled(FSwitherEnabled && !FHandlerDisabled);
}

void TAppl_Switcher::SetHandlerInvisible(bool Value)
{
    FHandlerInvisible = Value;
    setVisible(FSwitherVisible && !FHandlerInvisible);
}

void TAppl_Switcher::SetSwitherEnabled(bool v)
{
    FSwitherEnabled = v;
    setEnabled(FSwitherEnabled && !FHandlerDisabled);
}

void TAppl_Switcher::SetSwitherVisible(bool v)
{
    FSwitherVisible = v;
    setVisible(FSwitherVisible && !FHandlerInvisible);
}

// Visible itself: the handler's next refresh sets it again from the switcher
// visibility, so program code that keeps a bound control hidden says so with
// SetSwitherVisible.
void TAppl_Switcher::setVisible(bool visible)
{
    FVisibleWanted = visible;
    QWidget::setVisible(visible);
    // The label is a sibling, so Qt doesn't hide it along with the control.
    UpdateLabelVisibility();
}

void TAppl_Switcher::SetLabelInvisible(bool Value)
{
    FLabelInvisible = Value;
    UpdateLabelVisibility();
}

void TAppl_Switcher::UpdateLabelVisibility()
{
    if (FApplCompLabel) FApplCompLabel->setVisible(FVisibleWanted && !FLabelInvisible);
}

void TAppl_Switcher::SetHasFocus(bool Value)
{
    FHasFocus = Value;
}

void TAppl_Switcher::TabStopDisable()
{
    // This also stops mouse focus: mousePressEvent checks for NoFocus even when focus by click is
    // enabled.
    setFocusPolicy(Qt::NoFocus);
}

void TAppl_Switcher::CopySwitherPosParentFrom_SevVisible(TAppl_Switcher* Src, bool Vis)
{
    if (!Src) return;
    setParent(Src->parentWidget());
    move(Src->pos());
    // Has to come last, since setParent() hides the widget.
    setVisible(Vis);
}

void TAppl_Switcher::SetCaption(const QString& s)
{
    if (s == FCaption) return;
    FCaption = s;
    // A control with a bound label shows its caption there; a value label
    // shows it in its own box.
    if (FEditLabelEnabled && FApplCompLabel && !dynamic_cast<TApplLabel*>(this)) FApplCompLabel->SetCaption(s);
    update();
}

// Falls back from the control's own colour to that of the panel it sits on, then to the grey a
// TPanel starts with.
QColor TAppl_Switcher::Color() const
{
    if (FColor.isValid()) return FColor;
    if (auto* p = dynamic_cast<const TPanel*>(parentWidget())) return p->Color();
    return QColor(0xAD, 0xAE, 0xB6);
}

void TAppl_Switcher::paintEvent(QPaintEvent*)
{
    FFirstTimePaint = false;
}

void TAppl_Switcher::focusInEvent(QFocusEvent* e)
{
    SetHasFocus(true);
    update();
    QWidget::focusInEvent(e);
}

void TAppl_Switcher::focusOutEvent(QFocusEvent* e)
{
    SetHasFocus(false);
    update();
    QWidget::focusOutEvent(e);
}

void TAppl_Switcher::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    // The base implementation ignores the press, which would pass it on to the parent. Accepting
    // it afterwards keeps a press on a control from starting a drag of the scrolled panel.
    e->accept();
    if (FEnableFocusByMouseClick && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
}

// ---- icon strip -----------------------------------------------------------------------------------

void TAppl_Switcher::SetIcons_Res(const QString& Value)
{
    FIcons_Res = Value;
    // The old strip goes first, so an empty name leaves the control without one and HasIconStrip
    // returns false.
    FMulti_Icon = QImage();
    FMulti_Icon_Width = FMulti_Icon_Height = 0;
    if (!Value.isEmpty()) {
        FMulti_Icon = LoadBitmapResource(Value);
        FMulti_Icon_Width = FMulti_Icon.width();
        FMulti_Icon_Height = FMulti_Icon.height();
        UpdateIconLayout();
        update();
    }
}

void TAppl_Switcher::SetIcons_Orders(const QString& Value)
{
    // The list holds entries "first:start", and an entry renumbers everything from first up to 63,
    // so later entries override the tail of earlier ones. "0:5,3:2" maps 0, 1, 2 to 5, 6, 7 and
    // then 3, 4 to 2, 3. An empty start, as in "10:", maps 10 to 63 to -1, meaning no icon.
    FIcons_Orders = Value;
    FPOrderOfButtons.reset();
    if (!Value.isEmpty()) {
        FPOrderOfButtons = std::make_unique<std::array<int, 64>>();
        auto& t = *FPOrderOfButtons;
        for (int i = 0; i < 64; ++i) t[i] = i;
        bool bad = false;
        for (const QString& raw : Value.split(QLatin1Char(','))) {
            const QString item = raw.trimmed();
            // An empty item, such as one left by a trailing comma, is an error, whereas an item
            // without a colon is skipped.
            if (item.isEmpty()) { bad = true; break; }
            const int colon = item.indexOf(QLatin1Char(':'));
            if (colon < 0) continue;
            bool ok1 = false;
            const int first = item.left(colon).trimmed().toInt(&ok1);
            const QString startText = item.mid(colon + 1).trimmed();
            bool ok2 = true;
            const int start = startText.isEmpty() ? -1 : startText.toInt(&ok2);
            if (!ok1 || !ok2 || first < 0 || first > 63) { bad = true; break; }
            for (int i = first; i < 64 && !bad; ++i) {
                const int v = start == -1 ? -1 : start + (i - first);
                // The range is checked for the whole tail: "0:100" is rejected because index 28
                // would become 128, while "40:100" ends at 123 and passes.
                if (v < -128 || v > 127) bad = true;
                else t[i] = v;
            }
            if (bad) break;
        }
        if (bad)
            platform::Dialogs().MessageDlg(QStringLiteral("Error in Icons_Orders: ") + Value, platform::TMsgDlgType::mtError,
                                           platform::mbOK);
    }
    UpdateIconLayout();
}

TRectL TAppl_Switcher::GetIconRect(int Index, bool Raw) const
{
    KASSERT(!FMulti_Icon.isNull(), QStringLiteral("Net мульти-икон"));
    // Raw skips the order table and addresses the strip directly, as the background icon does.
    if (!Raw && FPOrderOfButtons && Index >= 0 && Index < 64) Index = (*FPOrderOfButtons)[Index];
    const int perRow = FIcons_Width > 0 ? FMulti_Icon_Width / FIcons_Width : 0;
    const int rows = FMulti_Icon_Height / 16;
    // Also guards the division below: with no full icon in a row perRow is 0, so an index of 0 or
    // more turns into -1 here. In a strip of 96 by 32 with icons 24 wide, index 5 lies in row 1,
    // column 1, giving the zone (24, 16, 48, 32).
    if (Index >= 0 && Index >= perRow * rows) Index = -1;
    if (Index < 0) return TRectL();
    const int row = Index / perRow, col = Index % perRow;
    return {col * FIcons_Width, row * 16, (col + 1) * FIcons_Width, row * 16 + 16};
}

bool TAppl_Switcher::HasIconBackground(int Index) const
{
    if (FIcons_WO_BG.trimmed().isEmpty()) return true;
    // The list names the icons without a background, as numbers or ranges in ascending order. With
    // "2,5-7", index 6 gives false and index 3 gives true.
    bool result = true;
    for (const QString& raw : FIcons_WO_BG.split(QLatin1Char(','))) {
        const QString item = raw.trimmed();
        const int dash = item.indexOf(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        int a, b;
        if (dash < 0) {
            a = b = item.toInt(&ok1);
            ok2 = ok1;
        } else {
            a = item.left(dash).trimmed().toInt(&ok1);
            b = item.mid(dash + 1).trimmed().toInt(&ok2);
        }
        if (!ok1 || !ok2) {
            platform::Dialogs().MessageDlg(QStringLiteral("Error in Icons_WO_BG: ") + FIcons_WO_BG,
                                           platform::TMsgDlgType::mtError, platform::mbOK);
            return false;
        }
        result = Index < a || Index > b;
        // Stops at the first range that ends at or beyond Index, which is why the order matters:
        // in "5-7,2" the 2 is not reached when asking for index 2.
        if (b >= Index) break;
    }
    return result;
}

// ---- clipboard ---------------------------------------------------------------------------------------

void TAppl_Switcher::CopySwitcherImageToClipboard()
{
    QWidget* parent = parentWidget();
    QWidget* form = window();
    if (!parent || !form) return;
    QRect r = geometry();
    // Extends the cut upwards to take in the caption. A control at y 40, 65 high, with its label
    // at y 26 gives a cut from y 28 that is 75 high after the trim of 2 pixels on each side.
    if (FApplCompLabel && !FLabelInvisible && !FApplCompLabel->Caption().isEmpty())
        r.setTop(std::min(r.top(), FApplCompLabel->y()));
    r.adjust(2, 2, -2, -2);
    // geometry() is relative to the parent, while the picture is taken from the whole window.
    r.translate(parent->mapTo(form, QPoint(0, 0)));
    const QImage img = CopyFormImageRect(form, r);
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setImage(img);
    PlayTone(3000, 50);
}
