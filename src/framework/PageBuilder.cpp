/*
 * Lays out controls by moving a vertical cursor, FY, down a column. A control in the column is
 * made on FParent, then goes through Dress for its name and caption, SetPlace for its geometry and
 * the cursor's advance, and Bind for its mnemonics. Buttons in a row go through InRow instead,
 * which leaves the cursor alone, so the caller ends the row with EndRow. An At override is held in
 * FAtLeft, FAtWidth and FBeside until SetPlace or SubPanel uses it up.
 */
#include "framework/PageBuilder.h"

#include <QFont>
#include <QLabel>
#include <QRect>
#include <algorithm>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"

QLabel* NewSectionHeading(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* l = new QLabel(Text, Parent);
    l->setObjectName(QLatin1String(Name));
    // Starts from the label's own font, so the family stays and just weight and size change.
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(12);
    l->setFont(f);
    return l;
}

namespace {
// Sets the three given measures; the others keep TPageLayout's defaults.
TPageLayout Column(int Left, int Top, int Width)
{
    TPageLayout l;
    l.Left = Left;
    l.Top = Top;
    l.Width = Width;
    return l;
}
} // namespace

TPageBuilder::TPageBuilder(QWidget* Parent, int Left, int Top, int Width)
    : TPageBuilder(Parent, Column(Left, Top, Width))
{
}

TPageBuilder::TPageBuilder(QWidget* Parent, const TPageLayout& Layout) : TPageBuilder(Parent, Layout, Layout.Top) {}

// The other constructors end here. Top goes into the cursor alone: FL.Top keeps the layout's value
// and is not read again.
TPageBuilder::TPageBuilder(QWidget* Parent, const TPageLayout& Layout, int Top) : FParent(Parent), FL(Layout), FY(Top)
{
}

TPageBuilder& TPageBuilder::At(int Left, int Width, bool Beside)
{
    FAtLeft = Left;
    FAtWidth = Width;
    FBeside = Beside;
    return *this;
}

void TPageBuilder::Dress(TAppl_Switcher* c, const QString& Name, const QString& Caption)
{
    c->setObjectName(Name);
    TMyBoundLabel* l = c->ApplCompLabel();
    if (l && FL.CaptionOnLabelOnly) {
        l->SetCaption(Caption);
    } else {
        c->SetCaption(Caption);
        // A value label shows its value in its box; its bound label the caption.
        if (l) l->SetCaption(Caption);
    }
    if (l && FL.LabelWidth > 0) l->resize(FL.LabelWidth, 13);
}

void TPageBuilder::Place(TAppl_Switcher* c, const QString& Name, const QString& Caption, int Height, int ExtraGap)
{
    Dress(c, Name, Caption);
    // A bound label with an empty caption gets BareRoom, so no blank strip is left above the
    // control.
    const bool labelled = c->ApplCompLabel() && !Caption.isEmpty();
    SetPlace(c, labelled ? FL.LabelRoom : FL.BareRoom, Height, FL.Gap + ExtraGap);
}

// With the default layout a labelled 24-pixel control at FY 6 stands at 22 (6 + 16) and moves FY
// to 50 (22 + 24 + 4). A negative FAtLeft means no override, and then FAtWidth is ignored too.
void TPageBuilder::SetPlace(QWidget* w, int Room, int Height, int Gap)
{
    const int left = FAtLeft >= 0 ? FAtLeft : FL.Left;
    const int width = FAtLeft >= 0 ? FAtWidth : FL.Width;
    const int top = FBeside ? FRowTop : FY + Room;
    w->setGeometry(left, top, width, Height);
    FRowTop = top;
    // Beside another control the cursor keeps the lower of the two ends. Next to a control that
    // left FY at 50 with its top at 22, one 62 pixels high moves FY to 88, while a shorter one
    // leaves it at 50.
    FY = std::max(FBeside ? FY : 0, top + Height + Gap);
    FAtLeft = -1;
    FBeside = false;
}

void TPageBuilder::PlaceGrid(TApplButtonsGrid* g, const QString& Name, const QString& Caption, const QStringList& Items,
                             int Columns)
{
    // Keeps the division below from dividing by zero.
    Columns = std::max(1, Columns);
    // Rounds up: 5 items in 2 columns make (5 + 1) / 2 = 3 rows, so the default grid is 3 * 19 + 5
    // = 62 pixels high. No items make 0 rows, leaving the padding alone.
    const int rows = (int(Items.size()) + Columns - 1) / Columns;
    Place(g, Name, Caption, rows * FL.GridRow + FL.GridPad, FL.GridGap);
    g->SetItems(Items);
    g->SetColumns(Columns);
}

void TPageBuilder::Bind(TAppl_Switcher* c, const QString& Mnemonics)
{
    if (!Mnemonics.isEmpty()) c->SetMnemonics(Mnemonics);
}

QLabel* TPageBuilder::Heading(const QString& Name, const QString& Text, int Lines)
{
    // The empty name is a placeholder; both kinds of label get theirs on the next line.
    QLabel* l = FL.HeadingBold ? NewSectionHeading(FParent, "", Text) : new QLabel(Text, FParent);
    l->setObjectName(Name);
    const QMargins& m = FL.HeadingMargins;
    const int h = FL.HeadingHeight * Lines;
    l->setGeometry(FL.Left + m.left(), FY + m.top(), FL.Width - m.left() - m.right(), h);
    // A default one-line heading at FY 6 moves the cursor to 26 (6 + 0 + 16 + 4).
    FY += m.top() + h + m.bottom();
    return l;
}

TApplRadioBtnsGrid* TPageBuilder::Radio(const QString& Name, const QString& Caption, const QStringList& Items,
                                        int Columns, const QString& Mnemonics)
{
    return Grid<TApplRadioBtnsGrid>(Name, Caption, Items, Columns, Mnemonics);
}

TApplCheckBtnsGrid* TPageBuilder::Check(const QString& Name, const QString& Caption, const QStringList& Items,
                                        int Columns, const QString& Mnemonics)
{
    return Grid<TApplCheckBtnsGrid>(Name, Caption, Items, Columns, Mnemonics);
}

TApplEditor* TPageBuilder::Editor(const QString& Name, const QString& Caption, const QString& Mnemonics)
{
    auto* e = new TApplEditor(FParent);
    // The editor supplies its own height, so it has to exist before it is placed.
    Place(e, Name, Caption, e->GetDefaultHeight());
    Bind(e, Mnemonics);
    return e;
}

TDropDownListBox* TPageBuilder::DropDown(const QString& Name, const QString& Caption, const QStringList& Items,
                                         const QString& Mnemonics)
{
    auto* d = new TDropDownListBox(FParent);
    Place(d, Name, Caption, kButton);
    d->SetItems(Items);
    Bind(d, Mnemonics);
    return d;
}

TSourceListBox* TPageBuilder::Source(const QString& Name, const QString& Caption, const QString& Mnemonics)
{
    return Add<TSourceListBox>(Name, Caption, Mnemonics);
}

TFlyListBox* TPageBuilder::FlyList(const QString& Name, const QString& Caption, const QString& Mnemonics)
{
    return Add<TFlyListBox>(Name, Caption, Mnemonics);
}

TApplLabel* TPageBuilder::ValueLabel(const QString& Name, const QString& Caption, const QString& Mnemonics)
{
    return Add<TApplLabel>(Name, Caption, Mnemonics);
}

QRect TPageBuilder::RowCell(int Index, int Count) const
{
    Count = std::max(1, Count);
    // Three buttons in 212 pixels are (212 - 8) / 3 = 68 wide, with left edges at 8, 80 and 152. A
    // remainder of the division stays free at the right end.
    const int w = (FL.Width - (Count - 1) * FL.Gap) / Count;
    return QRect(FL.Left + Index * (w + FL.Gap), FY, w, kButton);
}

template <class T>
T* TPageBuilder::InRow(T* c, const QString& Name, const QString& Caption, const QString& Mnemonics, int Index,
                       int Count)
{
    Dress(c, Name, Caption);
    // The cell's top is FY, which stays put here; buttons share a row until EndRow is called.
    c->setGeometry(RowCell(Index, Count));
    Bind(c, Mnemonics);
    return c;
}

TApplSourceOnOffBtn* TPageBuilder::SourceButton(const QString& Name, const QString& Caption, const QString& Mnemonics,
                                                int Index, int Count)
{
    return InRow(new TApplSourceOnOffBtn(FParent), Name, Caption, Mnemonics, Index, Count);
}

TApplOnOffButton* TPageBuilder::OnOffButton(const QString& Name, const QString& Caption, const QString& Mnemonics,
                                            int Index, int Count)
{
    return InRow(new TApplOnOffButton(FParent), Name, Caption, Mnemonics, Index, Count);
}

TApplePassiveBtn* TPageBuilder::Passive(const QString& Name, const QString& Caption, int Index, int Count)
{
    return InRow(new TApplePassiveBtn(FParent), Name, Caption, QString(), Index, Count);
}

TAppleSideMenuCommandBtn* TPageBuilder::Command(const QString& Name, const QString& Caption, const QString& Mnemonics,
                                                int Index, int Count)
{
    return InRow(new TAppleSideMenuCommandBtn(FParent), Name, Caption, Mnemonics, Index, Count);
}

TMnemonicPanel* TPageBuilder::SubPanel(const QString& Name, const QString& Group, int Height)
{
    auto* p = new TMnemonicPanel(FParent);
    p->setObjectName(Name);
    p->setGeometry(FAtLeft >= 0 ? FAtLeft : FL.Left, FY, FAtLeft >= 0 ? FAtWidth : FL.Width, Height);
    p->SetGroupMnem(Group);
    FY += Height + FL.Gap;
    // The override holds for one panel; the next control returns to the column.
    FAtLeft = -1;
    FBeside = false;
    return p;
}
