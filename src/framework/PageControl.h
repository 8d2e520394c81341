#pragma once
// The result area under the screens: a strip of page buttons (one per open
// result page, at most 8) along the top edge and, on the right, size buttons
// that choose how many 16-pixel text lines the area shows. Also the services
// through which every feature reaches the result area of the main window.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "framework/ResultPages.h"

class QMenu;
class QTimer;

enum TSizeMode { smMin, smMid, smMax, smAuto };

// Installed by the measurement subsystem's start-up: called on every
// SetActivePage and SetSizeMode so that its settings follow the area.
extern void (*OnResultPageActivated)(TMeasAreaPages Page);
extern void (*OnResultAreaSizeMode)(TSizeMode Mode);

class TMyPageControl : public QWidget {
public:
    static constexpr int kMaxPages = 8;
    using TOnHeightChange = std::function<void(TMyPageControl* Sender, int NewHeight)>;

    explicit TMyPageControl(QWidget* AOwner = nullptr);
    ~TMyPageControl() override;

    // ---- pages ----
    TBottomPage* OpenPage(TMeasAreaPages Page);
    TBottomPage* GetPage(TMeasAreaPages Page) const;
    void SetActivePage(TMeasAreaPages Page);
    // Removes the page. ByUser marks a close from the page's button menu, which
    // runs the page's close procedure; a feature deleting its own page does not.
    void DeletePage(TMeasAreaPages Page, bool ByUser = false);
    bool IsTheMarkerVisibleOnTheScreen(TMeasAreaPages Page) const;
    int PageCount() const { return int(FPages.size()); }
    QString PageCaption(int Index) const { return FPages.at(size_t(Index)).first; }
    TBottomPage* PageAt(int Index) const { return FPages.at(size_t(Index)).second; }
    int ActivePageIndex() const { return FActivePageIndex; }
    TBottomPage* ActivePage() const;
    // The most recently activated kinds, front first (open pages only count).
    TMeasAreaPages StackEntry(int i) const { return FStack.at(size_t(i)); }

    // ---- size ----
    TSizeMode SizeMode() const { return FSizeMode; }
    void SetSizeMode(TSizeMode Mode);
    void CalcAndSetHeight_for_AutoMode();
    int ActivePageStrings() const { return FActivePageStrings; }
    bool MyVisible() const { return FMyVisible; }
    void SetMyVisible(bool Value);
    int AbsoluteMaxHeight() const { return FAbsoluteMaxHeight; }
    void SetAbsoluteMaxHeight(int Value);
    // The height the area wants: lines x 16 + 31 while shown, 0 otherwise.
    int WantedHeight() const { return FWantedHeight; }
    bool UpdateTimerActive() const;

    // ---- buttons ----
    QStringList RightBtns() const { return FRightBtns; }
    void SetRightBtns(const QStringList& Captions);
    int RightBtnsWidth() const { return FRightBtnsWidth; }
    void SetRightBtnsWidth(int Value);
    // Button rectangles: 0..7 page buttons, 20 downwards the size buttons.
    QRect ButtonRect(int Index) const { return FBoundOfBtns.at(size_t(Index)); }
    int ButtonAtPoint(const QPoint& P) const;
    int MousedButton() const { return FMousedButton; }
    QMenu* ContextMenu() const { return FPPM; }
    void LayoutButtons();

    TOnHeightChange OnHeightChange;
    // Set while a change comes from a click on a button.
    bool FChangedByMouse = false;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    int IndexOfCaption(const QString& Caption) const;
    void PlacePage(TBottomPage* Page);
    void MovePageKindToFront(TMeasAreaPages Page);
    void RemoveFromPageOrder(TMeasAreaPages Page);
    void ActivatePageAt(int Index);
    void DeletePageAt(int Index, bool ByUser);
    void ApplySizeMode();
    void SetShownLines(int Lines);
    void ApplyHeight();
    void SetMousedButton(int Index);
    void MenuItemChosen(const QString& Name);

    QStringList FRightBtns;
    std::vector<std::pair<QString, TBottomPage*>> FPages;
    std::array<TMeasAreaPages, kMaxPages> FStack;
    int FActivePageIndex = -1;
    // A page asked to be shown before it existed (a setup names the page of
    // an analysis it switches on only later): it is shown when it opens,
    // unless another page was shown meanwhile.
    TMeasAreaPages FAskedFor = mrtNone;
    int FRightBtnsWidth = 0;
    std::array<QRect, 21> FBoundOfBtns;
    int FMousedButton = -1;
    int FOldHeight = 0;
    int FMenuButton = -1;
    QMenu* FPPM = nullptr;
    QTimer* FUpdateTimer = nullptr;
    bool FAutoHeight = false;
    bool FNotFirstTime = false;
    int FActivePageStrings = 5;
    TSizeMode FSizeMode = smMid;
    bool FMyVisible = true;
    int FAbsoluteMaxHeight = 0;
    int FWantedHeight = 0;
};

// ---- the result area of the main window ----------------------------------------------
// The main window registers its page control for its lifetime; without one
// every service below does nothing and answers null or false.
void SetResultAreaPageControl(TMyPageControl* Control);
TMyPageControl* ResultAreaPageControl();
bool IsMeasAreaPageMarkerVisible(TMeasAreaPages Page);
TBottomPage* OpenMeasAreaPage(TMeasAreaPages Page);
TBottomPage* GetMeasAreaPage(TMeasAreaPages Page);
void DeleteMeasAreaPage(TMeasAreaPages Page);
