// The mouse handling of a graticule screen (see SignalScreen.h): it asks the
// container, the trace and marker layers and the zoom zones, which stand
// above the screen's layer table and composition in SignalScreen.cpp.
#include "display/SignalScreenMouse.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "common/Rounding.h"
#include "display/MarkerLayers.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "display/TraceLayer.h"
#include "display/ZoomZones.h"
#include "platform/Errors.h"
#include "platform/Retire.h"
#include "waveforms/DisplayHooks.h"

namespace {
// Null until a feature installs its hook, so EndTraceDrag and ZoomPopupAction test these pointers
// before calling. With no hook the gesture still ends normally and only its effect is left out.
TTraceShiftProc gTraceShift = nullptr;
TFrameActionProc gFrameAction = nullptr;
// Largest distance, in the radius steps of NearThePoint, at which a layer still counts as hit.
// HoverSearch finds a layer within it and CheckMousedSignal lets a trace go beyond it, so both
// must use the same value.
constexpr int kMaxHitRadius = 5;
} // namespace

void SetTraceShiftHook(TTraceShiftProc proc) { gTraceShift = proc; }

THook<bool()> MaskEditingHook{"MaskEditing"};
THook<void(int x, int y)> MaskEditLeftDownHook{"MaskEditLeftDown"};
THook<void()> MaskEditRightDownHook{"MaskEditRightDown"};
THook<void(int x, int y)> MaskEditMoveHook{"MaskEditMove"};
THook<void()> MaskEditUpHook{"MaskEditUp"};
void SetFrameActionHook(TFrameActionProc proc) { gFrameAction = proc; }

// Does nothing while there is no container, and skips the screen numbers 1 to 4 that have no
// screen at present.
void CheckMousedSignalOnAllScreens()
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    for (int n = 1; n <= 4; ++n)
        if (TSignalScreen* s = crt->Screen(n)) s->CheckMousedSignal();
}

// Asks the hook first, so the layer table is walked only while editing is on. Both conditions must
// hold: with editing on, a screen without the editing layer keeps its ordinary mouse handling.
bool TSignalScreen::MaskEditingHere() const
{
    if (!MaskEditingHook()) return false;
    for (int i = 0; i < FExistLyrCount; ++i)
        if (dynamic_cast<TMaskEditLayer*>(FExistLayers[size_t(i)].LayerObject)) return true;
    return false;
}

// Clears the pointers without repainting or un-highlighting, since the layer is on its way out.
// ScreenMouseDown also relies on this: a captured layer that changed during a call tells it that
// the trace is gone.
void TSignalScreen::ForgetMouseLayer(const TScreenLayer* gone)
{
    if (FLayerUnderTheMouse == gone) FLayerUnderTheMouse = nullptr;
    if (FMouseOnZeroLayer == gone) FMouseOnZeroLayer = nullptr;
    if (FMouseOnTriggerLayer == gone) FMouseOnTriggerLayer = nullptr;
    if (FMouseCapturedLayer == gone) FMouseCapturedLayer = nullptr;
}

// ---- mouse ---------------------------------------------------------------------------------------

TScreenLayer* TSignalScreen::FindLayerAt(int x, int y) const
{
    // The radius is the outer loop, so distance counts before table order: a layer hit at radius 1
    // wins over one further forward that is hit only at radius 3. Table order decides only between
    // layers hit at the same radius.
    for (int r = 0; r <= kMaxHitRadius; ++r)
        for (int i = 0; i < FExistLyrCount; ++i) {
            TScreenLayer* l = FExistLayers[size_t(i)].LayerObject;
            if (l->IsMouseSensitive() && l->NearThePoint(uint8_t(r), x, y)) return l;
        }
    return nullptr;
}

void TSignalScreen::SetZeroHighlight(TTotalSignalLayer* layer)
{
    // Hovering calls this for each mouse move, so an unchanged layer must return before any
    // painting. Otherwise the old label is painted normal before the new one is highlighted, which
    // leaves at most one highlighted.
    if (FMouseOnZeroLayer == layer) return;
    if (FMouseOnZeroLayer) FMouseOnZeroLayer->PaintZero(false, TTotalSignalLayer::kKeepLabelRow);
    FMouseOnZeroLayer = layer;
    if (layer) layer->PaintZero(true, TTotalSignalLayer::kKeepLabelRow);
}

void TSignalScreen::SetTriggerHighlight(TTotalSignalLayer* layer)
{
    if (FMouseOnTriggerLayer == layer) return;
    if (FMouseOnTriggerLayer) FMouseOnTriggerLayer->PaintTrigLevel(false, TTotalSignalLayer::kKeepLabelRow);
    FMouseOnTriggerLayer = layer;
    if (layer) layer->PaintTrigLevel(true, TTotalSignalLayer::kKeepLabelRow);
}

void TSignalScreen::ApplyCursorOf(TScreenLayer* layer)
{
    // A highlighted label can only be dragged vertically, whatever direction the layer itself
    // reports, so the labels are asked before the layer.
    if (FMouseOnZeroLayer || FMouseOnTriggerLayer) {
        setCursor(Qt::SizeVerCursor);
        return;
    }
    switch (layer ? layer->MouseMoveDirection() : tmmdNone) {
    case tmmd_NZ: setCursor(Qt::SizeVerCursor); break;
    case tmmd_WO: setCursor(Qt::SizeHorCursor); break;
    case tmmd_MoveAll: setCursor(Qt::SizeAllCursor); break;
    default: unsetCursor(); break;
    }
}

// Decides what the next press will act on, since ScreenMouseDown takes FLayerUnderTheMouse and
// does not search again. The column picks the role of a hit trace: left of 0 its zero label, from
// FGraticleWidth on its trigger label, between them the trace itself. Column 0 belongs to none of
// these and finds nothing.
void TSignalScreen::HoverSearch(int x, int y)
{
    if (FXY) return;
    if (FZoomFrameAtTheScreen) {
        // The frame may have been drawn in any direction, so the press and release corners are
        // sorted first. While a frame stands no layer is offered to the mouse.
        const int l = std::min(FMouseDownPosX, FMouseUpPosX), r = std::max(FMouseDownPosX, FMouseUpPosX);
        const int t = std::min(FMouseDownPosY, FMouseUpPosY), b = std::max(FMouseDownPosY, FMouseUpPosY);
        FMouseInFrame = x >= l && x <= r && y >= t && y <= b;
        FLayerUnderTheMouse = nullptr;
        return;
    }
    TScreenLayer* found = nullptr;
    TTotalSignalLayer* zero = nullptr;
    TTotalSignalLayer* trig = nullptr;
    if (x < 0) {
        found = FindLayerAt(x, y);
        zero = dynamic_cast<TTotalSignalLayer*>(found);
    }
    if (!found && x >= FGraticleWidth) {
        found = FindLayerAt(x, y);
        trig = dynamic_cast<TTotalSignalLayer*>(found);
    } else if (!found && x >= 1 && x < FGraticleWidth) {
        found = FindLayerAt(x, y);
    }
    // Both highlights must be set before ApplyCursorOf, which reads them to choose the cursor.
    // Passing null here also removes the highlight of a label the mouse has left.
    SetZeroHighlight(zero);
    SetTriggerHighlight(trig);
    ApplyCursorOf(found);
    FLayerUnderTheMouse = found;
}

// Draws the ghost at the current offsets by XOR, so a second call with the same offsets takes it
// off again. Change FDublImgX and FDublImgY only between such a pair of calls.
void TSignalScreen::DrawGhost()
{
    if (!FDublBMP.isNull()) XorOntoWindow(FDublBMP, FDublImgX, FDublImgY);
}

void TSignalScreen::ScreenMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y)
{
    if (FXY) return;
    if (MaskEditingHere()) {
        // Remembers that the editor took this press, so that the release goes to it even if
        // editing is switched off in between.
        FMaskEditMouse = true;
        // A press in a margin lies outside the graticule and is pulled to its edge: X = 10 gives
        // column -11, which becomes quantum 0.
        const int x = std::clamp(XToQuanta(X - kLeftMargin), 0, 4000), y = std::clamp(YToQuanta(Y), 0, 1024);
        if (button == Qt::LeftButton) MaskEditLeftDownHook(x, y);
        else if (button == Qt::RightButton) MaskEditRightDownHook();
        return;
    }
    X = std::min(X, width() - 2);
    Y = std::clamp(Y, 1, height() - 2);
    // A drag whose release never came (a dialog took the mouse) ends
    // without shifting its trace before anything new begins.
    EndTraceDrag(false);
    // From here on x counts from the graticule's left edge, as the layers do, and is negative over
    // the zero labels. Y needs no such shift.
    const int x = X - kLeftMargin;
    FMouseDownPosX = x;
    FMouseDownPosY = Y;
    FMouseDownButton = button;
    FMouseDownShift = shift;
    FTrigDrag = false;
    TScreenLayer* layer = FLayerUnderTheMouse;
    if (!layer) {
        unsetCursor();
        // A frame starts only with a plain left press on empty graticule, in columns 1 to
        // FGraticleWidth - 1. Column 0 is ruled out by the test against kLeftMargin.
        if (button == Qt::LeftButton && shift == Qt::NoModifier && X != kLeftMargin && x >= 0 && x < FGraticleWidth)
            FZoomFrameDraggingMode = true;
        return;
    }
    FMouseCapturedLayer = layer;
    layer->SetMouseDownPos(x, Y);
    auto* trace = dynamic_cast<TTotalSignalLayer*>(layer);
    if (button != Qt::LeftButton || !trace) return;
    if (x <= FGraticleWidth - 1) {
        // From here each way out must resume the acquisition once: the early return below does it
        // itself, later EndTraceDrag does it, which knows an open drag by FDublBMP not being null.
        // So do not leave between these two points without resuming.
        SuspendAcquisitionSteps();
        FMouseSignal = trace->SignalOfLayer();
        FMouseSignalZoomZone = trace->DetectZoomZone();
        if (FMouseSignalZoomZone != 0 && ZoomFrameHooks().MakeZoneCurrent) {
            ZoomFrameHooks().MakeZoneCurrent(FMouseSignalZoomZone);
            // Making the zone current may have rebuilt the screens or the trace.
            if (FRetired || FMouseCapturedLayer != layer) {
                ResumeAcquisitionSteps();
                return;
            }
        }
        const TMouseMoveDirection dir = trace->MouseMoveDirection();
        FX_Shift = dir == tmmd_WO || dir == tmmd_MoveAll;
        FY_Shift = dir == tmmd_NZ || dir == tmmd_MoveAll;
        if (x >= 0 && FMouseSignal <= 3) {
            FLeftDragLimits = -1;
            // The trigger position limits how far right the trace may go on the main screen. With
            // a width of 538 and the trigger at 50 percent, 0.5 * 500 allows 250 columns; -1 means
            // no limit.
            FRightDragLimits =
                FZoomScrNr == 0 ? NearestInt((100.0 - GetTrigPosPercent()) / 100.0 * (width() - 38)) : -1;
        }
        // One bit per pixel is enough for the ghost: under XOR the black background leaves the
        // screen as it is and the white trace inverts it. The image covers the whole screen, so
        // the drag offset is also its drawing position.
        FDublBMP = QImage(width(), height(), QImage::Format_Mono);
        FDublBMP.setColor(0, qRgb(0, 0, 0));
        FDublBMP.setColor(1, qRgb(255, 255, 255));
        trace->CopyLayerToDublBMP(FDublBMP, !FX_Shift);
        FXDrag = FYDrag = 0;
        FDublImgX = FDublImgY = 0;
        DrawGhost();
    } else {
        FTrigDrag = true;
        // The values -3 and -2 are not rows and are replaced by a row near the bottom or the top
        // edge. The offset then keeps the label from jumping to the cursor: in a screen 400 high,
        // -3 gives row 395, a press at 393 stores -2, and a move to 380 puts the label at 382.
        int labelRow = trace->GetTrigY();
        if (labelRow == -3) labelRow = height() - 5;
        else if (labelRow == -2) labelRow = 4;
        FTrigYOffset = Y - labelRow;
    }
}

void TSignalScreen::ScreenMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int X, int Y)
{
    if (FXY) return;
    if (MaskEditingHere()) {
        // The editor gets moves with and without a button held, and hovering over layers rests
        // meanwhile.
        MaskEditMoveHook(std::clamp(XToQuanta(X - kLeftMargin), 0, 4000), std::clamp(YToQuanta(Y), 0, 1024));
        return;
    }
    const int x = X - kLeftMargin;
    if (!(buttons & Qt::LeftButton)) {
        // The release of a trace drag went elsewhere: the drag is over.
        EndTraceDrag(false);
        HoverSearch(x, Y);
        return;
    }
    auto* trace = dynamic_cast<TTotalSignalLayer*>(FMouseCapturedLayer);
    if (trace && FTrigDrag) {
        trace->MoveTriggerLabel(Y - FTrigYOffset);
    } else if (!FDublBMP.isNull()) {
        // An axis the trace may not move along keeps its press position, so its difference comes
        // out as 0.
        int nx = FX_Shift ? x : FMouseDownPosX;
        const int ny = FY_Shift ? Y : FMouseDownPosY;
        if (FRightDragLimits != -1) nx = std::min(nx, FMouseDownPosX + FRightDragLimits);
        if (FLeftDragLimits != -1) nx = std::max(nx, FMouseDownPosX - FLeftDragLimits);
        int dx = nx - FMouseDownPosX, dy = ny - FMouseDownPosY;
        // Without Shift only the larger movement counts, and a tie goes to the horizontal: 12
        // right and 7 up becomes 12 right alone. With Shift both stay.
        if (!(shift & Qt::ShiftModifier)) {
            if (std::abs(dx) >= std::abs(dy)) dy = 0;
            else dx = 0;
            ShowDragCursor(dx != 0 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        } else {
            ShowDragCursor(Qt::SizeAllCursor);
        }
        if (dx != FXDrag || dy != FYDrag) {
            // The first call still uses the old offsets and removes the ghost there; the second
            // draws it at the new place. Unchanged offsets skip both, which avoids flicker.
            DrawGhost();
            FDublImgX = dx;
            FDublImgY = dy;
            FXDrag = dx;
            FYDrag = dy;
            DrawGhost();
        }
    } else if (FMouseCapturedLayer) {
        FMouseCapturedLayer->MouseMovedNonSignalLayer(x, Y);
    } else if (FZoomFrameDraggingMode) {
        const int dx = x - FMouseDownPosX, dy = Y - FMouseDownPosY;
        if (TScopeCRT* crt = ScopeCRT()) {
            // A frame needs more than 3 pixels each way and more than 15 in sum: 4 by 11 is too
            // small, 4 by 12 is drawn. Shrinking the drag below this removes the frame again.
            if (std::abs(dx) > 3 && std::abs(dy) > 3 && std::abs(dx) + std::abs(dy) > 15) {
                if (TMagnifierLayer* m = crt->GetMagnifierLayer(this)) m->PaintFrame(FMouseDownPosX, FMouseDownPosY, x, Y);
            } else {
                crt->DestroyFrameLayer(false);
            }
        }
    }
    setCursor(Qt::WaitCursor);
}

void TSignalScreen::ShowDragCursor(Qt::CursorShape shape)
{
    // Override cursors form a stack in Qt. Only the first call of a drag pushes one and later
    // calls replace it, so the single restore in ResetDragCursor balances it.
    if (FDragCursorSet) {
        QGuiApplication::changeOverrideCursor(shape);
    } else {
        QGuiApplication::setOverrideCursor(shape);
        FDragCursorSet = true;
    }
}

void TSignalScreen::ResetDragCursor()
{
    if (!FDragCursorSet) return;
    FDragCursorSet = false;
    QGuiApplication::restoreOverrideCursor();
}

void TSignalScreen::ScreenMouseUp(Qt::MouseButton, int X, int Y)
{
    ResetDragCursor();
    unsetCursor();
    if (FXY) return;
    if (FMaskEditMouse) {
        FMaskEditMouse = false;
        MaskEditUpHook();
        return;
    }
    // The same limits as in ScreenMouseDown, so both corners of a frame lie in the same range of
    // rows.
    X = std::min(X, width() - 2);
    Y = std::clamp(Y, 1, height() - 2);
    FMouseUpPosX = X - kLeftMargin;
    FMouseUpPosY = Y;
    // Letting go of the layer also lets CheckMousedSignal work again, which does nothing while one
    // is captured.
    FMouseCapturedLayer = nullptr;
    FZoomFrameDraggingMode = false;
    FTrigDrag = false;
    if (FZoomFrameAtTheScreen) {
        const bool leftward = FMouseUpPosX < FMouseDownPosX;
        // The menu opens beside the release corner, away from the frame: to its right after a
        // rightward drag, and with its right edge to the left of the corner after a leftward one.
        ShowFramePopup(leftward ? X - 3 : X + 5, Y - 30, leftward);
        return;
    }
    EndTraceDrag(true);
}

void TSignalScreen::EndTraceDrag(bool apply)
{
    ResetDragCursor();
    if (FDublBMP.isNull()) return;
    UpdateAllScreen();
    // Emptied before the shift is applied, so that a nested call, such as from hideEvent when the
    // screens are rebuilt, finds no open drag and neither shifts nor resumes a second time.
    FDublBMP = QImage();
    const double dx = XToQuanta(FXDrag) / 4000.0;
    // Rows count downwards and quanta upwards from the bottom row, so the value of row 0 is
    // subtracted to get a difference. An upward drag has a negative FYDrag and gives a positive
    // dy. If a row were 2 quanta, 64 rows up would give 128 / 1024 = 0.125.
    const double dy = (YToQuanta(FYDrag) - YToQuanta(0)) / 1024.0;
    FXDrag = FYDrag = 0;
    // The acquisition goes on whatever the shift does, even when it fails.
    struct TResume {
        ~TResume() { ResumeAcquisitionSteps(); }
    } resume;
    // The shift is the last thing done here: it may rebuild the screens.
    if (apply && gTraceShift && (dx != 0 || dy != 0)) gTraceShift(FMouseSignal, FMouseSignalZoomZone, dy, dx);
}

// The captured layer and the ghost stay, so a drag may go on outside the screen. With the layer
// under the mouse cleared, a press needs a new hover search before it can take hold of one.
void TSignalScreen::ScreenMouseLeave()
{
    SetZeroHighlight(nullptr);
    SetTriggerHighlight(nullptr);
    FLayerUnderTheMouse = nullptr;
}

void TSignalScreen::CheckMousedSignal()
{
    if (FMouseCapturedLayer || FXY) return;
    // The mouse away from the screen (its leave cleared the layer under it):
    // nothing to find, and no asking the window system where the cursor is,
    // which is a round trip to the display server after every acquisition.
    if (!FLayerUnderTheMouse && !underMouse()) return;
    const QPoint p = mapFromGlobal(QCursor::pos());
    const int x = p.x() - kLeftMargin, y = p.y();
    // New data may have moved the trace from under a resting mouse. It is then dropped here, and a
    // later call searches again. A trace held by one of its labels is kept, as the mouse is not on
    // its curve.
    if (FLayerUnderTheMouse && FLayerUnderTheMouse->IsTraceLayer() && !FMouseOnZeroLayer && !FMouseOnTriggerLayer &&
        !FLayerUnderTheMouse->NearThePoint(kMaxHitRadius, x, y)) {
        FLayerUnderTheMouse = nullptr;
        unsetCursor();
    } else if (!FLayerUnderTheMouse && rect().contains(p)) {
        HoverSearch(x, y);
    }
}

// A position in this list is the item number ZoomPopupAction takes, and separators count too: on
// the main screen zfiScaleXY is 0, zfiZoom1 is 7 and zfiCancel is 12. A zoom screen beyond those
// in use offers only Cancel.
QStringList TSignalScreen::ZoomPopupItemNames() const
{
    QStringList items;
    if (FZoomScrNr == 0) {
        items << QStringLiteral("zfiScaleXY") << QStringLiteral("zfiScaleX") << QStringLiteral("zfiScaleY")
              << QStringLiteral("-") << QStringLiteral("zfiVertHist") << QStringLiteral("zfiHorHist")
              << QStringLiteral("-");
        for (int k = 1; k <= 4; ++k) items << QStringLiteral("zfiZoom%1").arg(k);
    } else if (FZoomScrNr <= GetZoomScreenCount()) {
        // The zones shown on this zoom screen.
        for (int k = GetFirstZoneOfZoomScreen(FZoomScrNr); k <= GetLastZoneOfZoomScreen(FZoomScrNr); ++k)
            items << QStringLiteral("zfiZoomExtraZoom%1").arg(k);
    }
    items << QStringLiteral("-") << QStringLiteral("zfiCancel");
    return items;
}

QMenu* TSignalScreen::ZoomPopup() const { return FZoomPopUp; }

void TSignalScreen::ShowFramePopup(int x, int y, bool rightAligned)
{
    // Built anew for each frame (the zones in use decide its items) and
    // freed once it closed.
    platform::RetireLater(FZoomPopUp);
    auto* menu = new QMenu(this);
    FZoomPopUp = menu;
    {
        const QStringList names = ZoomPopupItemNames();
        for (int i = 0; i < names.size(); ++i) {
            const QString& n = names[i];
            if (n == QLatin1String("-")) {
                menu->addSeparator();
                continue;
            }
            QString caption;
            if (n == QLatin1String("zfiScaleXY")) caption = QStringLiteral("Scale");
            else if (n == QLatin1String("zfiScaleX")) caption = QStringLiteral("Scale X");
            else if (n == QLatin1String("zfiScaleY")) caption = QStringLiteral("Scale Y");
            else if (n == QLatin1String("zfiVertHist")) caption = QStringLiteral("Vertical Histogram");
            else if (n == QLatin1String("zfiHorHist")) caption = QStringLiteral("Horizontal Histogram");
            else if (n == QLatin1String("zfiCancel")) caption = QStringLiteral("Cancel");
            else if (n.startsWith(QLatin1String("zfiZoomExtraZoom"))) caption = QStringLiteral("Extra Zoom ") + n.right(1);
            else caption = QStringLiteral("Zoom ") + n.right(1);
            QAction* a = menu->addAction(caption);
            a->setObjectName(n);
            // A new zone can follow the zones in use, up to four.
            if (n.startsWith(QLatin1String("zfiZoom")) && !n.startsWith(QLatin1String("zfiZoomExtra")))
                a->setEnabled(n.right(1).toInt() <= std::min(GetNumberOfZoomZones() + 1, 4));
            // The action runs from the event loop once the menu has closed:
            // it may change the screen format, which frees this screen and
            // its menu, and neither may go while the menu's signal runs.
            QObject::connect(a, &QAction::triggered, this, [this, n] {
                platform::PostToEventLoop(this, [this, n] {
                    if (Retired()) return;
                    // By name: the zones, and so the items, may have changed meanwhile.
                    const int item = int(ZoomPopupItemNames().indexOf(n));
                    if (item >= 0) ZoomPopupAction(item);
                });
            });
            if (n == QLatin1String("zfiScaleXY")) menu->setDefaultAction(a);
        }
    }
    QObject::connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        // A newer menu may already have taken the place of this one, so FZoomPopUp is retired only
        // if it still names the menu that is closing.
        if (FZoomPopUp == menu) platform::RetireLater(FZoomPopUp);
        else platform::RetireObject(menu);
        FZoomFrameAtTheScreen = false;
        if (TScopeCRT* crt = ScopeCRT()) crt->DestroyFrameLayer(false);
    });
    QPoint at = mapToGlobal(QPoint(x, y));
    // The width is known only once all items are in the menu, so this has to follow the loop.
    if (rightAligned) at.rx() -= menu->sizeHint().width();
    menu->popup(at);
}

// Works from the press and release corners, which outlive the closing of the menu; the frame's
// flag and layer may be gone by then.
void TSignalScreen::ZoomPopupAction(int item)
{
    const QStringList names = ZoomPopupItemNames();
    KASSERT(item >= 0 && item < names.size() && names[item] != QLatin1String("-"),
            QStringLiteral("Assertion failure"));
    const int l = std::min(FMouseDownPosX, FMouseUpPosX), r = std::max(FMouseDownPosX, FMouseUpPosX);
    const int t = std::min(FMouseDownPosY, FMouseUpPosY), b = std::max(FMouseDownPosY, FMouseUpPosY);
    FZoomFrameAtTheScreen = false;
    if (TScopeCRT* crt = ScopeCRT()) crt->DestroyFrameLayer(false);
    // Only X is clamped, since a drag can end in a margin while the rows were already limited on
    // press and release. Quanta grow upwards, so yTop is not below yBottom.
    const int x1 = std::max(XToQuanta(l), 0), x2 = std::min(XToQuanta(r), 4000);
    const int yTop = YToQuanta(t), yBottom = YToQuanta(b);
    uint32_t sources = 0;
    int histSource = -1;
    for (int i = 0; i < FExistLyrCount; ++i)
        if (auto* tl = dynamic_cast<TTotalSignalLayer*>(FExistLayers[size_t(i)].LayerObject))
            if (tl->SignalOfLayer() <= 11) {
                // One bit per signal number 0 to 11: traces 0 and 5 give 1 + 32 = 33. Traces with
                // higher numbers are left out.
                sources |= 1u << tl->SignalOfLayer();
                if (histSource < 0 && tl->ExistPointInRegion(l, r, t, b)) histSource = tl->SignalOfLayer();
            }
    // Cancel leaves only here, after the frame has been taken off the screen.
    if (names[item] == QLatin1String("zfiCancel")) return;
    if (gFrameAction) gFrameAction(FZoomScrNr, names[item], x1, x2, yTop, yBottom, sources, histSource);
}

// ---- widget events -------------------------------------------------------------------------------

void TSignalScreen::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    ScreenMouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TSignalScreen::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no single button, so the set of buttons held is passed on.
    // ScreenMouseMove uses it to notice a release that never reached the screen.
    const QPoint p = event->position().toPoint();
    ScreenMouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
}

void TSignalScreen::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    ScreenMouseUp(event->button(), p.x(), p.y());
}

void TSignalScreen::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    ScreenMouseLeave();
}

void TSignalScreen::hideEvent(QHideEvent* event)
{
    TScanLinesScreen::hideEvent(event);
    // A hidden screen gets no release: a drag on it ends here.
    if (!FRetired) EndTraceDrag(false);
}
