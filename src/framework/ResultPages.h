#pragma once
// The result tables of the measurement area under the screens. A page shows
// up to 60 lines of up to 10 text cells, with an optional header row; rows are
// 16 pixels high and column positions are pixels from the page's left edge.
// Features never paint on a page: they write cell texts and colours (colour
// words, red in the low byte, 0 = none) and ask the page to lay itself out.
#include <QLabel>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/ControlBinding.h"

class QAction;
class QMenu;
class TFrameTask;

// The kinds of result pages; the ordinals are also the items of the active
// page selector of the measurement area.
enum TMeasAreaPages { mrtMarker, mrtHist, mrtMeas, mrtEye, mrtMask, mrtScales, mrtColorGrade, mrtNone };
constexpr int kMeasAreaPageKinds = 8;
// The title the page control shows for a kind ("Marker" ... "Color Grade", "???").
QString MeasAreaPageCaption(TMeasAreaPages Page);
// The same caption without building a string (for lookups on every cell write).
QLatin1StringView MeasAreaPageCaptionView(TMeasAreaPages Page);

constexpr int kResultLines = 60;
constexpr int kResultColumns = 10;
constexpr int kResultRowHeight = 16;

// One line of a page.
struct TResultLine {
    TColor FStringColor = 0;                       // the whole line; 0 = none
    std::array<TColor, kResultColumns> FCellsColor{};  // per cell; 0 = none
    std::array<QString, kResultColumns> FValues;
};

// A cell or header label: its own font and colour in every state, so that a
// disabled label (mouse clicks pass to the page) is not greyed.
class TMyLabel : public QLabel {
public:
    explicit TMyLabel(QWidget* Parent = nullptr);
    void SetFontColor(TColor Color);
    TColor FontColor() const { return FFontColor; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TColor FFontColor = 0x808080;
};

// The colour of a 64-bit source colour selector: 0 gives 0 (none), otherwise
// the signal-source colour callback (green or none while it is not installed).
TColor ColorBitsToColor(std::uint64_t Bits);

// A right click on a page: the callee adds its items (each with an object
// name) to PopupMenu; Line is the 0-based line (-1 for the header row).
using TOnRightClick = std::function<void(QMenu* PopupMenu, bool OnHeader, int Line, int Column)>;
// The object name of the chosen popup item.
using TOnPopUpMenuItem = std::function<void(const QString& ItemName)>;
// Run when the user closes the page from the page control.
using TCloseProcedure = std::function<void()>;

// Called whenever a page's content or layout changes (outside BeginUpdate);
// the main window re-fits the measurement area in its automatic size mode.
extern void (*OnMeasAreaPagesChanged)();

class TBottomPage : public TScrollBarPanel {
public:
    explicit TBottomPage(QWidget* Owner = nullptr);
    ~TBottomPage() override;

    // ---- lines and cells (Str 1..60, Stb 0..9; others are range errors) ----
    void AddNewLine_if_Absent(int Str);
    void WriteCellValue(int Str, int Stb, bool ImmediatelyUpdate, const QString& Value);
    void SetCellColor(int Str, int Stb, TColor Color);
    void SetCellColorBit(int Str, int Stb, std::uint64_t Bits);
    void SetStringColorBit(int Str, std::uint64_t Bits);
    void SetStringColor(int Str, TColor Color);
    // Line colour when set, else cell colour when set, else grey.
    TColor GetCellColor(int Str, int Stb) const;
    QString GetCellValue(int Str, int Stb) const;
    // Cells whose texts are made only when someone looks: after CellsDue the
    // provider writes them once, before the next cell is read, the labels
    // take the cells or the page is rebuilt.
    void SetCellsProvider(std::function<void()> Provide) { FProvideCells = std::move(Provide); }
    bool HasCellsProvider() const { return bool(FProvideCells); }
    void CellsDue();
    bool LineExists(int Str) const;
    void DeleteStr(int nStr);
    void ClearAllLines();
    void AllLinesCreated() { FAllLinesWasDestroyed = false; }
    bool AllLinesWasDestroyed() const { return FAllLinesWasDestroyed; }
    // The line count, plus 1 for the header row.
    int GetLinesCount() const;
    int StrCount() const { return FStrCount; }

    // ---- columns ----
    // "" no header; "Columns=N" N columns without header; else header texts
    // separated by "¶", each optionally followed by "¦" and a header offset.
    void SetAllHots(const QString& Value);
    bool WithHot() const { return FWithHot; }
    int ColumnCount() const { return FColumn; }
    // Comma list of column widths in pixels; a piece that is not an integer
    // raises "Error in Column Width".
    void SetColumnWidths(const QString& Value);
    // Comma list of column indices whose cells are right aligned.
    void SetRightAlign(const QString& Value);
    bool RightAligned(int Column) const;
    int GetColumnLeft(int Column) const;
    int GetDeltaHotLeft(int Column) const;
    QString GetHot(int Column) const;

    // ---- layout ----
    void ReBuildPage();
    void UpdateAllStrings();
    // The labels take the cells' texts within a display frame: for values
    // that change with every acquisition, faster than anyone reads them.
    void UpdateAllStringsSoon();
    void BeginUpdate() { ++FUpdateCountLevel; }
    void EndUpdate();
    void UpdatePageControl();
    // The label of a cell (row 0 = header), or null.
    TMyLabel* CellLabel(int Row, int Column) const;

    // ---- plain properties ----
    TOnRightClick OnRightClick;
    TOnPopUpMenuItem OnPopUpMenuItem;
    TCloseProcedure ProcedureDuringDestroy;
    bool CloseFromPageControl() const { return FCloseFromPageControl; }
    void SetCloseFromPageControl(bool Value) { FCloseFromPageControl = Value; }
    TMeasAreaPages PageType() const { return FPageType; }
    void SetPageType(TMeasAreaPages Value) { FPageType = Value; }
    // The popup menu of the last right click, while it is attached.
    QMenu* PopupMenu() const { return FPopupMenu; }

    // The right click at a point of the content (scrolling removed).
    void DoRightButtonDown(const QPoint& P) override;
    // The line and column a content point addresses.
    int LineAt(int Y) const;
    int ColumnAt(int X) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    TResultLine& Line(int Str);
    void CheckLine(int Str) const;
    void CheckColumn(int Stb) const;
    int RowTop(int n) const { return kResultRowHeight * (FWithHot ? n : n - 1); }
    void FreeLabels();
    void PopupItemChosen(QAction* Item);
    void DetachPopup();
    void ProvideDueCells() const;

    int FColumn = 0;
    bool FWithHot = false;
    std::array<int, kResultColumns> FColumnLeft{};
    std::array<int, kResultColumns> FDeltaHotLeft{};
    std::array<std::unique_ptr<TResultLine>, kResultLines + 1> FResultLines;  // 1..60
    std::array<QString, kResultColumns> FHots;
    int FStrCount = 0;
    std::array<std::array<TMyLabel*, kResultColumns>, kResultLines + 1> FLabels{};
    bool FCloseFromPageControl = false;
    std::array<bool, kResultColumns> FRightAlign{};
    bool FAllLinesWasDestroyed = true;
    TMeasAreaPages FPageType = mrtNone;
    int FUpdateCountLevel = 0;
    QMenu* FPopupMenu = nullptr;
    std::unique_ptr<TFrameTask> FStringsTask;
    std::function<void()> FProvideCells;
    mutable bool FCellsDue = false;
};
