/*
 * Shows measurement pages in one area, with a button per page at the top left and size buttons at
 * the top right. FPages holds the pages under their captions, FActivePageIndex points into it, and
 * FStack is a separate order of page kinds whose front slot SetActivePage fills. Activating a kind
 * that has no page yet is remembered in FAskedFor, and OpenPage completes it. A size choice runs
 * from SetSizeMode through ApplySizeMode and SetShownLines to ApplyHeight, and the owner hears of
 * the height through OnHeightChange. The functions at the end forward to the control registered in
 * gResultArea.
 */
#include "framework/PageControl.h"

#include <QAction>
#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "framework/Hooks.h"
#include "framework/UndoBuffer.h"
#include "platform/Errors.h"
#include "platform/Retire.h"
#include "platform/Services.h"

// Both hooks may stay null; the callers below test them first.
void (*OnResultPageActivated)(TMeasAreaPages Page) = nullptr;
void (*OnResultAreaSizeMode)(TSizeMode Mode) = nullptr;
KESTRA_SLOT_VIEW(gResultPageActivatedView, "PageControl.ResultPageActivated", OnResultPageActivated);
KESTRA_SLOT_VIEW(gResultAreaSizeModeView, "PageControl.ResultAreaSizeMode", OnResultAreaSizeMode);

namespace {
const QColor kButtonFace(0xF0, 0xF0, 0xF0);
const QColor kSelectedFace = ColorWordToQColor(0xE27A49);
const QColor kHotFace = ColorWordToQColor(0x5F3F00);
const QColor kAreaColor(0x00, 0x00, 0x00);
// How far inside the area's bounds its fill is all there is: the corners'
// radius and the outline's pen.
constexpr qreal kAreaInset = 7;
// The last row of the buttons (their outline's pen reaches one further).
constexpr int kButtonsBottom = 18;
// Page buttons are numbered upwards from 0, size buttons downwards from here: the one at position
// i has index 20 - i. The same subtraction turns an index back into a TSizeMode, so the captions
// must come in that enum's order.
constexpr int kFirstSizeButton = 20;
// The height told to the owner when the last page has gone; the control does not resize itself to
// it.
constexpr int kEmptyHeight = 24;

QFont ButtonFont(const QFont& base)
{
    QFont f(base);
    f.setBold(true);
    f.setPixelSize(11);
    return f;
}

QString PageComponentName(const QString& caption)
{
    QString name = caption;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("Page_") + name;
}

// A QPointer turns null when the control is destroyed, so the service functions below can test it.
QPointer<TMyPageControl> gResultArea;
} // namespace

TMyPageControl::TMyPageControl(QWidget* AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("page_ctrl_MeasurementArea"));
    // Without tracking Qt sends move events just while a mouse button is held, and mouseMoveEvent
    // lights no button then.
    setMouseTracking(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kAreaColor);
    setPalette(pal);
    FStack.fill(mrtNone);
    FPPM = new QMenu(this);
    FPPM->setObjectName(QStringLiteral("PopupMenu"));
    FPPM->addSeparator();
    QAction* close = FPPM->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("Close"));
    FPPM->addSeparator();
    QAction* invisible = FPPM->addAction(QStringLiteral("Invisible All"));
    invisible->setObjectName(QStringLiteral("InvisibleAll"));
    FPPM->addSeparator();
    QAction* cancel = FPPM->addAction(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    // Items are told apart by object name, so their visible texts can change without touching
    // MenuItemChosen.
    connect(FPPM, &QMenu::triggered, this, [this](QAction* a) { MenuItemChosen(a->objectName()); });
    FUpdateTimer = new QTimer(this);
    FUpdateTimer->setInterval(100);
    connect(FUpdateTimer, &QTimer::timeout, this, [this] {
        if (TBottomPage* p = ActivePage()) p->UpdateAllStrings();
    });
    FUpdateTimer->start();
}

TMyPageControl::~TMyPageControl()
{
    // The QPointer would clear itself only in the base class destructors, after the pages are
    // deleted. Cleared here, the service functions already find no area while the pages go.
    if (gResultArea == this) gResultArea = nullptr;
    // Pages go without their close procedures: nobody closed them.
    std::vector<std::pair<QString, TBottomPage*>> pages;
    // Emptied before the first delete, so code reached from a page's destruction finds no
    // half-deleted list.
    pages.swap(FPages);
    FActivePageIndex = -1;
    for (auto& p : pages) delete p.second;
}

int TMyPageControl::IndexOfCaption(const QString& Caption) const
{
    for (size_t i = 0; i < FPages.size(); ++i)
        if (FPages[i].first == Caption) return int(i);
    return -1;
}

// Null when no page is active, and also for an entry whose page is still being made in OpenPage.
TBottomPage* TMyPageControl::ActivePage() const
{
    return FActivePageIndex >= 0 && FActivePageIndex < PageCount() ? FPages[size_t(FActivePageIndex)].second : nullptr;
}

// Opening a kind twice returns the page it already has. The caption is the key, so two kinds with
// equal captions would share one page. A new page beyond kMaxPages throws before anything is
// changed.
TBottomPage* TMyPageControl::OpenPage(TMeasAreaPages Page)
{
    const QString caption = MeasAreaPageCaption(Page);
    int index = IndexOfCaption(caption);
    if (index < 0) {
        if (PageCount() >= kMaxPages) throw ERangeError();
        FPages.emplace_back(caption, nullptr);
        index = PageCount() - 1;
        FStack[size_t(index)] = Page;
        update();
    } else if (FPages[size_t(index)].second) {
        return FPages[size_t(index)].second;
    }
    auto* page = new TBottomPage(nullptr);
    page->SetPageType(Page);
    page->setParent(this);
    page->SetColor(kAreaColor);
    page->setObjectName(PageComponentName(caption));
    page->SetCaption(QString());
    PlacePage(page);
    // An explicitly hidden child stays hidden when its parent is shown; the page waits for
    // ActivatePageAt.
    page->hide();
    FPages[size_t(index)].second = page;
    // The first page after the area was emptied brings back the chosen size.
    if (PageCount() == 1) ApplySizeMode();
    // Completes a SetActivePage that came before the page was opened. Without such a request the
    // new page stays behind the active one.
    if (Page == FAskedFor && Page != mrtNone) ActivatePageAt(index);
    return page;
}

// Searches by caption view, which spares building a QString on each call.
TBottomPage* TMyPageControl::GetPage(TMeasAreaPages Page) const
{
    const QLatin1StringView caption = MeasAreaPageCaptionView(Page);
    for (const auto& p : FPages)
        if (p.first == caption) return p.second;
    return nullptr;
}

void TMyPageControl::PlacePage(TBottomPage* Page)
{
    // Leaves 6 pixels at either side, 21 above for the buttons and 7 below. An area for 5 lines is
    // 111 high, so its page gets 83. The clamp matters when the area is collapsed to height 0.
    Page->setGeometry(6, 21, std::max(0, width() - 12), std::max(0, height() - 28));
}

void TMyPageControl::MovePageKindToFront(TMeasAreaPages Page)
{
    // Keeps the scan within FStack's kMaxPages slots.
    const int n = std::min(PageCount(), kMaxPages);
    for (int i = 0; i < n; ++i) {
        if (FStack[size_t(i)] != Page) continue;
        // Moves the kinds before it one slot back, keeping their order: A, B, C with C asked for
        // becomes C, A, B.
        for (int j = i; j > 0; --j) FStack[size_t(j)] = FStack[size_t(j - 1)];
        FStack[0] = Page;
        return;
    }
    FStack[0] = Page;
}

void TMyPageControl::RemoveFromPageOrder(TMeasAreaPages Page)
{
    // mrtNone marks a free slot, not a page, so there is nothing to take out.
    if (Page == mrtNone) return;
    for (int i = 0; i < kMaxPages; ++i) {
        if (FStack[size_t(i)] != Page) continue;
        // Closes the gap and frees the last slot: A, B, C without B becomes A, C, mrtNone.
        for (int j = i; j < kMaxPages - 1; ++j) FStack[size_t(j)] = FStack[size_t(j + 1)];
        FStack[kMaxPages - 1] = mrtNone;
        return;
    }
}

// The hook runs on each call, before the page is shown and even if the kind has no page yet. In
// that case the present page stays on view.
void TMyPageControl::SetActivePage(TMeasAreaPages Page)
{
    MovePageKindToFront(Page);
    if (OnResultPageActivated) OnResultPageActivated(Page);
    const int index = IndexOfCaption(MeasAreaPageCaption(Page));
    if (index >= 0) ActivatePageAt(index);
    else FAskedFor = Page;
}

void TMyPageControl::ActivatePageAt(int Index)
{
    // An activation cancels an older pending request, which could otherwise take over when its
    // page is opened later.
    FAskedFor = mrtNone;
    if (Index != FActivePageIndex) {
        if (TBottomPage* old = ActivePage()) old->hide();
        FActivePageIndex = Index;
        if (TBottomPage* page = ActivePage()) {
            PlacePage(page);
            // The timer refreshes the active page alone, so a hidden page's texts may be old; they
            // are renewed before it is shown.
            page->UpdateAllStrings();
            page->show();
        }
        update();
    }
    // Runs even when the index is unchanged, so activating the same page again fits the height to
    // its present line count.
    CalcAndSetHeight_for_AutoMode();
}

void TMyPageControl::DeletePage(TMeasAreaPages Page, bool ByUser)
{
    // Taken out of the order first, so that activating a neighbour later works on an order without
    // this kind.
    RemoveFromPageOrder(Page);
    const int index = IndexOfCaption(MeasAreaPageCaption(Page));
    if (index >= 0) DeletePageAt(index, ByUser);
}

// Index must be a valid position in FPages. ByUser decides whether the page's close procedure
// runs.
void TMyPageControl::DeletePageAt(int Index, bool ByUser)
{
    if (FMousedButton == Index) FMousedButton = -1;
    const bool wasActive = Index == FActivePageIndex;
    TBottomPage* page = FPages[size_t(Index)].second;
    FPages.erase(FPages.begin() + Index);
    // Keeps the same page active after the entries shift: with page 3 active, deleting 1 makes it
    // 2.
    if (Index < FActivePageIndex) --FActivePageIndex;
    if (wasActive) FActivePageIndex = -1;
    if (page) {
        // The page may be what asked for this (an item of its own pop-up
        // menu, whose signal is still running): it goes from the event loop.
        // Its close procedure runs now, as freeing it ran it, and may reach
        // this control again; it sees this page gone.
        const TCloseProcedure proc = ByUser ? page->ProcedureDuringDestroy : TCloseProcedure();
        // The copy above is the one that runs; cleared here, the procedure cannot run again when
        // the page is finally destroyed.
        page->ProcedureDuringDestroy = nullptr;
        platform::RetireObject(page);
        if (proc) proc();
    }
    // The index is tested again because the close procedure may have activated another page, which
    // then stays.
    if (wasActive && FActivePageIndex < 0) {
        if (!FPages.empty()) {
            // Takes the page before the deleted one, or for index 0 the one that moved into its
            // place. The upper bound is needed because the close procedure may have removed more
            // pages.
            const int neighbour = std::min(Index > 0 ? Index - 1 : 0, PageCount() - 1);
            TBottomPage* next = FPages[size_t(neighbour)].second;
            // Goes through SetActivePage so that the page order and the hook follow. An entry
            // without a page has no kind to pass, so it is activated by index.
            if (next) SetActivePage(next->PageType());
            else ActivatePageAt(neighbour);
        } else {
            SetActivePage(mrtNone);
        }
    }
    if (FPages.empty() && OnHeightChange) OnHeightChange(this, kEmptyHeight);
    update();
}

bool TMyPageControl::IsTheMarkerVisibleOnTheScreen(TMeasAreaPages Page) const
{
    return PageCount() > 0 && FStack[0] == Page;
}

// ---- size ---------------------------------------------------------------------------------

void TMyPageControl::SetSizeMode(TSizeMode Mode)
{
    // The mode is kept even with no page open; OpenPage applies it again for the first page.
    FSizeMode = Mode;
    FAutoHeight = Mode == smAuto;
    if (OnResultAreaSizeMode) OnResultAreaSizeMode(Mode);
    ApplySizeMode();
}

// The fixed modes give heights of 63, 111 and 239 pixels (lines * 16 + 31), unless the height
// limit cuts them. Automatic mode without an active page leaves the height as it is.
void TMyPageControl::ApplySizeMode()
{
    switch (FSizeMode) {
    case smMin: SetShownLines(2); break;
    case smMid: SetShownLines(5); break;
    case smMax: SetShownLines(13); break;
    case smAuto:
        if (TBottomPage* p = ActivePage()) SetShownLines(p->GetLinesCount());
        break;
    }
}

void TMyPageControl::CalcAndSetHeight_for_AutoMode()
{
    if (!FAutoHeight) return;
    if (TBottomPage* p = ActivePage()) SetShownLines(p->GetLinesCount());
}

void TMyPageControl::SetShownLines(int Lines)
{
    // Reverses ApplyHeight's formula to find how many whole lines fit: a limit of 200 allows (200
    // - 31) / 16 = 10 lines, so 13 become 10 and the area is 191 high. Zero means no limit.
    if (FAbsoluteMaxHeight > 0) Lines = std::min(Lines, (FAbsoluteMaxHeight - 31) / 16);
    FActivePageStrings = Lines;
    ApplyHeight();
}

void TMyPageControl::ApplyHeight()
{
    // Invisible means height 0, not a hidden widget. FActivePageStrings keeps its value, so the
    // old height returns with visibility.
    FWantedHeight = FMyVisible ? std::max(0, FActivePageStrings * 16 + 31) : 0;
    if (height() != FWantedHeight) {
        resize(width(), FWantedHeight);
        // A widget not shown yet gets its resize event only when shown; the
        // owner hears of the new height now.
        if (!isVisible() && FWantedHeight != FOldHeight) {
            // Recorded before the callback, so the late resize event finds this height already
            // reported and does not repeat it.
            FOldHeight = FWantedHeight;
            if (OnHeightChange) OnHeightChange(this, FWantedHeight);
        }
    }
}

// The refresh timer stops while the area is collapsed, as its texts cannot be seen.
void TMyPageControl::SetMyVisible(bool Value)
{
    FMyVisible = Value;
    ApplyHeight();
    if (Value) FUpdateTimer->start();
    else FUpdateTimer->stop();
}

bool TMyPageControl::UpdateTimerActive() const { return FUpdateTimer->isActive(); }

void TMyPageControl::SetAbsoluteMaxHeight(int Value)
{
    // A new limit acts at once; removing it with 0 shows at the next size change.
    const bool reapply = Value != FAbsoluteMaxHeight && Value != 0;
    FAbsoluteMaxHeight = Value;
    if (reapply) ApplySizeMode();
}

void TMyPageControl::resizeEvent(QResizeEvent*)
{
    for (auto& p : FPages)
        if (p.second) PlacePage(p.second);
    // A change of width alone is not reported to the owner.
    if (height() != FOldHeight) {
        FOldHeight = height();
        if (OnHeightChange) OnHeightChange(this, height());
    }
}

// ---- buttons ------------------------------------------------------------------------------

void TMyPageControl::SetRightBtns(const QStringList& Captions)
{
    // Cuts the list so that size buttons, numbered down from 20, end at kMaxPages + 1 and cannot
    // collide with page indexes.
    FRightBtns = Captions.mid(0, kFirstSizeButton - kMaxPages);
    update();
}

void TMyPageControl::SetRightBtnsWidth(int Value)
{
    FRightBtnsWidth = Value;
    update();
}

void TMyPageControl::LayoutButtons()
{
    // Buttons that no longer exist keep a null rectangle, which contains no point.
    FBoundOfBtns.fill(QRect());
    const QFontMetrics fm(ButtonFont(font()));
    int x = 10;
    // Runs backwards, so the page opened last stands leftmost. A caption 40 pixels wide gives a
    // button from 10 to 60, and the next starts at 62.
    for (int i = PageCount() - 1; i >= 0; --i) {
        const int w = fm.horizontalAdvance(FPages[size_t(i)].first) + 10;
        FBoundOfBtns[size_t(i)] = QRect(QPoint(x, 0), QPoint(x + w, kButtonsBottom));
        x += w + 2;
    }
    QFont small(font());
    small.setBold(true);
    small.setPointSize(8);
    const QFontMetrics fs(small);
    // Size buttons grow leftwards from the right edge; the first caption is the rightmost.
    x = width() - 10;
    for (int i = 0; i < FRightBtns.size(); ++i) {
        const int w = FRightBtnsWidth > 0 ? FRightBtnsWidth : fs.horizontalAdvance(FRightBtns[i]) + 6;
        FBoundOfBtns[size_t(kFirstSizeButton - i)] = QRect(QPoint(x - w, 0), QPoint(x, kButtonsBottom));
        x -= w + 2;
    }
}

// Relies on the rectangles of the last LayoutButtons, so the mouse handlers call that first. The
// lit button is tested before the others and keeps the pointer as long as it contains it.
int TMyPageControl::ButtonAtPoint(const QPoint& P) const
{
    if (FMousedButton >= 0 && FBoundOfBtns[size_t(FMousedButton)].contains(P)) return FMousedButton;
    for (int i = 0; i < PageCount(); ++i)
        if (FBoundOfBtns[size_t(i)].contains(P)) return i;
    for (int i = 0; i < FRightBtns.size(); ++i)
        if (FBoundOfBtns[size_t(kFirstSizeButton - i)].contains(P)) return kFirstSizeButton - i;
    return -1;
}

void TMyPageControl::SetMousedButton(int Index)
{
    // Mouse moves come in quick succession; a repaint is asked for just when the lit button
    // changes.
    if (Index == FMousedButton) return;
    FMousedButton = Index;
    update();
}

void TMyPageControl::paintEvent(QPaintEvent* e)
{
    // Despite its name the flag is false until the first paint, which moves the control to (2, 0)
    // once.
    if (!FNotFirstTime) {
        FNotFirstTime = true;
        if (pos() != QPoint(2, 0)) move(2, 0);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(2, 10), QPointF(width() - 2, height() - 2));
    // The pages' texts change many times a second, and each change paints
    // the area beneath them: where that lies clear of the area's outline
    // and rounded corners, the area is its colour alone, painted as such,
    // and below the buttons' row no button needs laying out or drawing.
    const QRect dirty = e->rect();
    if (area.adjusted(kAreaInset, kAreaInset, -kAreaInset, -kAreaInset).contains(QRectF(dirty))) {
        p.fillRect(dirty, kAreaColor);
        // The plain fill may start at row 17 (10 + 7), above the buttons' last row, so a repaint
        // that begins there still has to draw them.
        if (dirty.top() > kButtonsBottom + 1) return;
    } else {
        p.setPen(kButtonFace);
        p.setBrush(kAreaColor);
        p.drawRoundedRect(area, 5, 5);
    }
    LayoutButtons();
    p.setFont(ButtonFont(font()));
    auto drawButton = [&](int index, const QString& caption, bool selected) {
        const QRect r = FBoundOfBtns[size_t(index)];
        // A button and its text lie within its bounds and the outline's pen.
        if (!r.adjusted(-1, -1, 1, 1).intersects(dirty)) return;
        QColor face = kAreaColor, text = kButtonFace;
        // Selection wins over the pointer: the active button keeps its colour when hovered.
        if (selected) {
            face = kSelectedFace;
            text = Qt::white;
        } else if (index == FMousedButton) {
            face = kHotFace;
        }
        p.setPen(kButtonFace);
        p.setBrush(face);
        p.drawRoundedRect(QRectF(r), 5, 5);
        p.setPen(text);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, caption);
    };
    for (int i = 0; i < PageCount(); ++i) drawButton(i, FPages[size_t(i)].first, i == FActivePageIndex);
    for (int i = 0; i < FRightBtns.size(); ++i) drawButton(kFirstSizeButton - i, FRightBtns[i], i == int(FSizeMode));
}

void TMyPageControl::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // Buttons react in rows 1 to 17; a held mouse button or modifier key puts the light out.
    if (e->buttons() == Qt::NoButton && e->modifiers() == Qt::NoModifier && p.y() >= 1 && p.y() <= 17) {
        LayoutButtons();
        SetMousedButton(ButtonAtPoint(p));
    } else {
        SetMousedButton(-1);
    }
}

void TMyPageControl::leaveEvent(QEvent*)
{
    SetMousedButton(-1);
}

void TMyPageControl::mousePressEvent(QMouseEvent* e)
{
    if (e->modifiers() != Qt::NoModifier) return;
    const QPoint p = e->position().toPoint();
    LayoutButtons();
    // The press acts on the button under the pointer, hot or not yet.
    if (p.y() >= 1 && p.y() <= 17) SetMousedButton(ButtonAtPoint(p));
    const int hot = FMousedButton;
    if (hot < 0) return;
    // Such an index belongs neither to an open page nor to a size button, which lie above 16.
    if (hot >= PageCount() && hot <= 16) {
        platform::Dialogs().MessageDlg(QStringLiteral("Bad Number of Page"), platform::TMsgDlgType::mtError,
                                       platform::mbOK);
        return;
    }
    if (e->button() == Qt::LeftButton) {
        if (hot > 16) {
            FChangedByMouse = true;
            UndoStartPutting();
            // Index 20 gives mode 0 and 17 gives mode 3. The undo step is started before the mode
            // changes.
            SetSizeMode(TSizeMode(kFirstSizeButton - hot));
            FChangedByMouse = false;
            update();
        } else {
            TBottomPage* page = PageAt(hot);
            const TMeasAreaPages kind = page ? page->PageType() : mrtNone;
            FChangedByMouse = true;
            // An entry without a page has no kind, so no undo step is started for it.
            if (kind != mrtNone) UndoStartPutting();
            SetActivePage(kind);
            FChangedByMouse = false;
        }
    } else if (e->button() == Qt::RightButton && hot < PageCount()) {
        // popup returns at once and the pointer may move on before an item is chosen, so the
        // button is remembered.
        FMenuButton = hot;
        // The menu is shared by the page buttons, so Close is set anew at each opening; the Scales
        // page cannot be closed from it.
        for (QAction* a : FPPM->actions())
            if (a->objectName() == QLatin1String("Close")) a->setEnabled(PageCaption(hot) != QLatin1String("Scales"));
        FPPM->popup(e->globalPosition().toPoint());
    }
}

// Cancel matches no branch and so changes nothing.
void TMyPageControl::MenuItemChosen(const QString& Name)
{
    if (Name == QLatin1String("Close")) {
        // Pages may have gone while the menu was open, so the remembered index is checked again.
        if (FMenuButton < 0 || FMenuButton >= PageCount()) return;
        TBottomPage* page = PageAt(FMenuButton);
        const TMeasAreaPages kind = page ? page->PageType() : mrtNone;
        if (kind != mrtNone) UndoStartPutting();
        DeletePage(kind, true);
        FMousedButton = -1;
        FMenuButton = -1;
    } else if (Name == QLatin1String("InvisibleAll")) {
        // Collapses the area but leaves its pages open.
        SetMyVisible(false);
    }
}

// ---- services ----------------------------------------------------------------------------

void SetResultAreaPageControl(TMyPageControl* Control) { gResultArea = Control; }
TMyPageControl* ResultAreaPageControl() { return gResultArea; }

bool IsMeasAreaPageMarkerVisible(TMeasAreaPages Page)
{
    return gResultArea && gResultArea->IsTheMarkerVisibleOnTheScreen(Page);
}

// Returns null when no area is registered, so callers must test the result.
TBottomPage* OpenMeasAreaPage(TMeasAreaPages Page)
{
    return gResultArea ? gResultArea->OpenPage(Page) : nullptr;
}

TBottomPage* GetMeasAreaPage(TMeasAreaPages Page)
{
    return gResultArea ? gResultArea->GetPage(Page) : nullptr;
}

void DeleteMeasAreaPage(TMeasAreaPages Page)
{
    // Passes false for ByUser: a page removed by the program goes without its close procedure.
    if (gResultArea) gResultArea->DeletePage(Page, false);
}
