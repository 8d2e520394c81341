/*
 * Stores the cells of a result page as text and colour per line, and turns them into child labels
 * that do the showing. Writers fill lines first; ReBuildPage then creates the labels from the
 * columns and lines, and UpdateAllStrings only refreshes labels that already exist. Column setup
 * has an order: SetAllHots fixes the column count, SetColumnWidths needs that count, and both must
 * precede the rebuild. Changes that affect the page's size end in UpdatePageControl, which calls
 * one global callback unless a BeginUpdate is open. Texts may also come late, from a provider that
 * runs just before cells are read or shown.
 */
#include "framework/ResultPages.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QWheelEvent>

#include "framework/FramePacer.h"
#include "framework/Hooks.h"
#include "platform/Errors.h"
#include "platform/Retire.h"
#include "platform/Services.h"

void (*OnMeasAreaPagesChanged)() = nullptr;
KESTRA_SLOT_VIEW(gMeasAreaPagesChangedView, "ResultPages.MeasAreaPagesChanged", OnMeasAreaPagesChanged);

namespace {
// Indexed by the ordinals of TMeasAreaPages, so the order must match that enum; the last entry
// belongs to mrtNone.
const char* const kCaptions[kMeasAreaPageKinds] = {"Marker",    "Histogram", "Measure",     "Eye Diagram",
                                                   "Mask Test", "Scales",    "Color Grade", "???"};
constexpr TColor kGrey = 0x808080;
constexpr TColor kWhite = 0xFFFFFF;
int gPageNumber = 0;
} // namespace

QString MeasAreaPageCaption(TMeasAreaPages Page) { return MeasAreaPageCaptionView(Page); }

QLatin1StringView MeasAreaPageCaptionView(TMeasAreaPages Page)
{
    const int k = int(Page);
    // An ordinal outside 0..7, such as -1 or 9, takes the caption of mrtNone instead of reading
    // past the table.
    return QLatin1StringView(kCaptions[k >= 0 && k < kMeasAreaPageKinds ? k : int(mrtNone)]);
}

TColor ColorBitsToColor(std::uint64_t Bits)
{
    // Zero never reaches the selector lookup, so it stays "no colour" and GetCellColor can fall
    // through to the next choice.
    return Bits == 0 ? 0u : TAppleHandler::ColorOfSelector(Bits);
}

// ---- label ------------------------------------------------------------------------------

TMyLabel::TMyLabel(QWidget* Parent) : QLabel(Parent) {}

void TMyLabel::SetFontColor(TColor Color)
{
    // UpdateAllStrings sets the colour of every existing label on each pass; without this test
    // each pass would repaint them all.
    if (Color == FFontColor) return;
    FFontColor = Color;
    update();
}

void TMyLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(ColorWordToQColor(FFontColor));
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, text());
}

// ---- page -------------------------------------------------------------------------------

TBottomPage::TBottomPage(QWidget* Owner) : TScrollBarPanel(Owner)
{
    // The counter only goes up, so a page opened after another was closed still gets a new object
    // name.
    setObjectName(QStringLiteral("BtmPage%1").arg(++gPageNumber));
    SetCaption(QString());
    SetVerticalScroll(true);
    if (auto* p = dynamic_cast<TPanel*>(Owner)) SetColor(p->Color());
    hide();
    FAllLinesWasDestroyed = true;
    UpdatePageControl();
}

TBottomPage::~TBottomPage()
{
    DetachPopup();
    for (auto& line : FResultLines) line.reset();
    if (FCloseFromPageControl && ProcedureDuringDestroy) {
        // The procedure may reach the page control again; it sees this page gone.
        const TCloseProcedure proc = ProcedureDuringDestroy;
        proc();
    }
}

void TBottomPage::CheckLine(int Str) const
{
    if (Str < 1 || Str > kResultLines) throw ERangeError();
}

void TBottomPage::CheckColumn(int Stb) const
{
    if (Stb < 0 || Stb >= kResultColumns) throw ERangeError();
}

bool TBottomPage::LineExists(int Str) const
{
    return Str >= 1 && Str <= kResultLines && FResultLines[Str] != nullptr;
}

TResultLine& TBottomPage::Line(int Str)
{
    AddNewLine_if_Absent(Str);
    return *FResultLines[Str];
}

void TBottomPage::AddNewLine_if_Absent(int Str)
{
    // The range check comes before the array is touched: FResultLines has 61 slots and slot 0
    // stays unused, so line numbers index it directly.
    CheckLine(Str);
    if (FResultLines[Str]) return;
    for (int i = 1; i < Str; ++i)
        if (!FResultLines[i])
            platform::Dialogs().MessageDlg(QStringLiteral("Error - You add %1 Line, but Line %2 is absent").arg(Str).arg(i),
                                           platform::TMsgDlgType::mtError, platform::mbOK);
    FResultLines[Str] = std::make_unique<TResultLine>();
    FStrCount = std::max(FStrCount, Str);
    UpdatePageControl();
}

void TBottomPage::WriteCellValue(int Str, int Stb, bool ImmediatelyUpdate, const QString& Value)
{
    // Checked before Line() is called, so a bad column throws without leaving a newly created line
    // behind.
    CheckColumn(Stb);
    Line(Str).FValues[Stb] = Value;
    // A line added since the last ReBuildPage has no labels yet; its text is stored and appears
    // with the next rebuild.
    if (ImmediatelyUpdate)
        if (TMyLabel* l = FLabels[Str][Stb]) l->setText(Value);
}

void TBottomPage::SetCellColor(int Str, int Stb, TColor Color)
{
    CheckColumn(Stb);
    Line(Str).FCellsColor[Stb] = Color;
}

void TBottomPage::SetCellColorBit(int Str, int Stb, std::uint64_t Bits)
{
    SetCellColor(Str, Stb, ColorBitsToColor(Bits));
}

void TBottomPage::SetStringColorBit(int Str, std::uint64_t Bits)
{
    SetStringColor(Str, ColorBitsToColor(Bits));
}

void TBottomPage::SetStringColor(int Str, TColor Color)
{
    Line(Str).FStringColor = Color;
}

TColor TBottomPage::GetCellColor(int Str, int Stb) const
{
    CheckLine(Str);
    CheckColumn(Stb);
    // Reading does not create the line, unlike the setters: an absent line within 1..60 simply
    // answers grey.
    const TResultLine* line = FResultLines[Str].get();
    if (!line) return kGrey;
    if (line->FStringColor != 0) return line->FStringColor;
    if (line->FCellsColor[Stb] != 0) return line->FCellsColor[Stb];
    return kGrey;
}

QString TBottomPage::GetCellValue(int Str, int Stb) const
{
    CheckLine(Str);
    CheckColumn(Stb);
    ProvideDueCells();
    return FResultLines[Str] ? FResultLines[Str]->FValues[Stb] : QString();
}

void TBottomPage::DeleteStr(int nStr)
{
    // Tested before the range check, so a number beyond the last line, even 61, is ignored, while
    // 0 or a negative number throws.
    if (nStr > FStrCount) return;
    CheckLine(nStr);
    for (int i = nStr; i < FStrCount; ++i) FResultLines[i] = std::move(FResultLines[i + 1]);
    FResultLines[FStrCount].reset();
    --FStrCount;
    ReBuildPage();
    UpdatePageControl();
}

void TBottomPage::ClearAllLines()
{
    for (int i = FStrCount; i >= 1; --i) FResultLines[i].reset();
    FStrCount = 0;
    ReBuildPage();
    // Stays set until the feature calls AllLinesCreated, which tells it that its lines have to be
    // made again.
    FAllLinesWasDestroyed = true;
    UpdatePageControl();
}

int TBottomPage::GetLinesCount() const
{
    return FStrCount + (FWithHot ? 1 : 0);
}

void TBottomPage::SetAllHots(const QString& Value)
{
    if (Value.isEmpty()) {
        FWithHot = false;
        return;
    }
    if (Value.startsWith(QLatin1String("Columns="))) {
        bool ok = false;
        const int n = Value.mid(8).trimmed().toInt(&ok);
        if (!ok || n < 0 || n > kResultColumns) throw ERangeError();
        FColumn = n;
        FWithHot = false;
        UpdatePageControl();
        return;
    }
    const QStringList pieces = Value.split(QChar(0x00B6));
    // Checked before any member changes, so a header with too many columns throws and leaves the
    // previous one in place.
    if (pieces.size() > kResultColumns) throw ERangeError();
    FWithHot = true;
    FColumn = 0;
    for (const QString& piece : pieces) {
        const int bar = piece.indexOf(QChar(0x00A6));
        int delta = 0;
        QString text = piece;
        if (bar >= 0) {
            // The offset may be negative, and text that is not a number gives 0. The piece
            // "Name¦-5" stores "Name" with an offset of -5 from the column's left edge.
            delta = piece.mid(bar + 1).trimmed().toInt();
            text = piece.left(bar);
        }
        FHots[FColumn] = text;
        FDeltaHotLeft[FColumn] = delta;
        ++FColumn;
    }
    UpdatePageControl();
}

void TBottomPage::SetColumnWidths(const QString& Value)
{
    // Turns widths into left edges by summing them: "50,60,70" with three columns gives 0, 50 and
    // 110. The last width is parsed but moves no edge, because the last column reaches to the
    // page's right side. The final piece is all the remaining text, so too many widths fail the
    // integer test just as too few do.
    QString rest = Value;
    int left = 0;
    for (int i = 0; i < FColumn; ++i) {
        QString piece;
        if (i < FColumn - 1) {
            const int comma = rest.indexOf(QLatin1Char(','));
            piece = comma >= 0 ? rest.left(comma) : rest;
            rest = comma >= 0 ? rest.mid(comma + 1) : QString();
        } else {
            piece = rest;
        }
        bool ok = false;
        const int w = piece.trimmed().toInt(&ok);
        if (!ok) KASSERT_FAIL(QStringLiteral("Error in Column Width"));
        FColumnLeft[i] = left;
        left += w;
    }
}

void TBottomPage::SetRightAlign(const QString& Value)
{
    FRightAlign.fill(false);
    for (const QString& piece : Value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int c = piece.trimmed().toInt(&ok);
        // A piece that is no integer is skipped, while an integer outside 0..9 throws. The new
        // alignment shows only after the next ReBuildPage.
        if (!ok) continue;
        CheckColumn(c);
        FRightAlign[c] = true;
    }
}

bool TBottomPage::RightAligned(int Column) const
{
    CheckColumn(Column);
    return FRightAlign[Column];
}

int TBottomPage::GetColumnLeft(int Column) const
{
    CheckColumn(Column);
    return FColumnLeft[Column];
}

int TBottomPage::GetDeltaHotLeft(int Column) const
{
    CheckColumn(Column);
    return FDeltaHotLeft[Column];
}

QString TBottomPage::GetHot(int Column) const
{
    CheckColumn(Column);
    return FHots[Column];
}

TMyLabel* TBottomPage::CellLabel(int Row, int Column) const
{
    if (Row < 0 || Row > kResultLines || Column < 0 || Column >= kResultColumns) return nullptr;
    return FLabels[Row][Column];
}

void TBottomPage::FreeLabels()
{
    for (auto& row : FLabels)
        for (TMyLabel*& l : row) {
            delete l;
            // Cleared at once, because CellLabel and the update methods take a non-null entry for
            // a living label.
            l = nullptr;
        }
}

void TBottomPage::ReBuildPage()
{
    // Runs before the labels are made because the provider may add lines, and the loops below must
    // see the final FStrCount.
    ProvideDueCells();
    FreeLabels();
    // New labels take the current scroll position, as the existing content has.
    const int shift = ScrollOffset();
    int cellRight = width() - 10;
    int hotRight = width() - 10;
    // Goes from right to left so that each column ends one pixel before its right neighbour. With
    // a width of 400 and left edges 0, 50 and 110, the cells of column 2 are 280 wide (390 - 110),
    // those of column 1 are 59 (109 - 50) and those of column 0 are 49. Headers keep their own
    // right border, since an offset shifts where a neighbouring header begins.
    for (int c = FColumn - 1; c >= 0; --c) {
        const int L = FColumnLeft[c];
        const int H = L + FDeltaHotLeft[c];
        if (FWithHot) {
            auto* hot = new TMyLabel(this);
            hot->setObjectName(QStringLiteral("Lbl_Hot_Stb%1").arg(c));
            hot->setGeometry(H, shift, std::max(0, hotRight - H), kResultRowHeight);
            hot->setText(FHots[c]);
            hot->SetFontColor(kWhite);
            hot->setEnabled(false);
            hot->setAttribute(Qt::WA_TransparentForMouseEvents);
            hot->show();
            FLabels[0][c] = hot;
        }
        for (int n = 1; n <= FStrCount; ++n) {
            auto* cell = new TMyLabel(this);
            cell->setObjectName(QStringLiteral("Lbl_Lin%1_Stb%2").arg(n).arg(c));
            // Right-aligned cells end two pixels earlier, which keeps their text off the next
            // column; max() stops a narrow page from giving a negative width.
            const int w = std::max(0, cellRight - L - (FRightAlign[c] ? 2 : 0));
            cell->setGeometry(L, RowTop(n) + shift, w, kResultRowHeight);
            cell->SetFontColor(GetCellColor(n, c));
            cell->setText(FResultLines[n] ? FResultLines[n]->FValues[c] : QString());
            cell->setAlignment((FRightAlign[c] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            cell->setEnabled(false);
            cell->setAttribute(Qt::WA_TransparentForMouseEvents);
            cell->show();
            FLabels[n][c] = cell;
        }
        cellRight = L - 1;
        hotRight = H - 1;
    }
    UpdateScrollBar(true);
}

void TBottomPage::UpdateAllStrings()
{
    if (FStringsTask) FStringsTask->Done();
    ProvideDueCells();
    // Only existing labels are refreshed. Lines or columns added since the last ReBuildPage stay
    // unseen until it runs again.
    for (int n = 1; n <= FStrCount; ++n)
        for (int c = 0; c < kResultColumns; ++c)
            if (TMyLabel* l = FLabels[n][c]) {
                const QString text = FResultLines[n] ? FResultLines[n]->FValues[c] : QString();
                if (l->text() != text) l->setText(text);
                l->SetFontColor(GetCellColor(n, c));
            }
}

void TBottomPage::UpdateAllStringsSoon()
{
    if (!FStringsTask) FStringsTask = std::make_unique<TFrameTask>(this, [this] { UpdateAllStrings(); });
    FStringsTask->Request();
}

void TBottomPage::CellsDue()
{
    // Several calls before the next read lead to a single provider run, because the flag only
    // records that something is due.
    FCellsDue = true;
    UpdateAllStringsSoon();
}

void TBottomPage::ProvideDueCells() const
{
    // Without a provider the flag stays set, so one installed later still runs at the next read.
    if (!FCellsDue || !FProvideCells) return;
    // Cleared first: what the provider writes must not ask for itself again.
    FCellsDue = false;
    FProvideCells();
}

void TBottomPage::EndUpdate()
{
    // Calls nest, and only the outermost EndUpdate notifies. A surplus call cannot push the level
    // below zero, which would unbalance the next BeginUpdate.
    if (FUpdateCountLevel > 0) --FUpdateCountLevel;
    if (FUpdateCountLevel == 0) UpdatePageControl();
}

void TBottomPage::UpdatePageControl()
{
    if (FUpdateCountLevel > 0) return;
    if (OnMeasAreaPagesChanged) OnMeasAreaPagesChanged();
}

int TBottomPage::LineAt(int Y) const
{
    if (FWithHot) return Y < kResultRowHeight ? -1 : (Y - kResultRowHeight) / kResultRowHeight;
    return Y / kResultRowHeight;
}

int TBottomPage::ColumnAt(int X) const
{
    for (int c = 0; c < kResultColumns; ++c)
        if (c >= FColumn - 1 || X < FColumnLeft[c + 1]) return c;
    return kResultColumns - 1;
}

void TBottomPage::DetachPopup()
{
    platform::RetireLater(FPopupMenu);
}

void TBottomPage::DoRightButtonDown(const QPoint& P)
{
    DetachPopup();
    if (!OnRightClick) return;
    const int line = LineAt(P.y());
    const int column = ColumnAt(P.x());
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu"));
    FPopupMenu = menu;
    QObject::connect(menu, &QMenu::triggered, this, [this](QAction* a) { PopupItemChosen(a); });
    OnRightClick(menu, FWithHot && line < 0, line, column);
    // The callback may have caused this menu to be detached, so it is shown only if it is still
    // the current one and has received items.
    if (FPopupMenu == menu && !menu->actions().isEmpty()) menu->popup(QCursor::pos());
}

void TBottomPage::PopupItemChosen(QAction* Item)
{
    // The name and the handler are copied before the menu is let go: the item may belong to that
    // menu, and the handler may replace OnPopUpMenuItem while it runs.
    const QString name = Item ? Item->objectName() : QString();
    const TOnPopUpMenuItem proc = OnPopUpMenuItem;
    DetachPopup();
    if (proc) proc(name);
}

void TBottomPage::wheelEvent(QWheelEvent* e)
{
    // A list longer than the page scrolls with the wheel as it does by a drag.
    e->accept();
    ScrollByWheel(e);
}

void TBottomPage::resizeEvent(QResizeEvent* e)
{
    TScrollBarPanel::resizeEvent(e);
    // The right borders of the last column follow the width.
    if (FColumn > 0 && (FStrCount > 0 || FWithHot)) ReBuildPage();
}
