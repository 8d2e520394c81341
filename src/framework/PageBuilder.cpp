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
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(12);
    l->setFont(f);
    return l;
}

namespace {
template <class T>
T* Named(T* w, const QString& name, const QString& caption)
{
    w->setObjectName(name);
    w->SetCaption(caption);
    // The bound label above the control shows the caption.
    if (TMyBoundLabel* l = w->ApplCompLabel()) {
        l->SetCaption(caption);
        l->resize(212, 13);
    }
    return w;
}
} // namespace

TPageBuilder::TPageBuilder(QWidget* Parent, int Left, int Top, int Width)
    : FParent(Parent), FLeft(Left), FY(Top), FWidth(Width)
{
}

TApplRadioBtnsGrid* TPageBuilder::Radio(const QString& Name, const QString& Caption, const QStringList& Items,
                                        int Columns, const QString& Mnemonics)
{
    auto* g = Named(new TApplRadioBtnsGrid(FParent), Name, Caption);
    g->SetItems(Items);
    g->SetColumns(std::max(1, Columns));
    const int rows = (int(Items.size()) + std::max(1, Columns) - 1) / std::max(1, Columns);
    FY += kLabel;
    g->setGeometry(FLeft, FY, FWidth, rows * kRow + 5);
    FY += g->height() + kGap;
    g->SetMnemonics(Mnemonics);
    return g;
}

TApplCheckBtnsGrid* TPageBuilder::Check(const QString& Name, const QString& Caption, const QStringList& Items,
                                        int Columns, const QString& Mnemonics)
{
    auto* g = Named(new TApplCheckBtnsGrid(FParent), Name, Caption);
    g->SetItems(Items);
    g->SetColumns(std::max(1, Columns));
    const int rows = (int(Items.size()) + std::max(1, Columns) - 1) / std::max(1, Columns);
    FY += kLabel;
    g->setGeometry(FLeft, FY, FWidth, rows * kRow + 5);
    FY += g->height() + kGap;
    g->SetMnemonics(Mnemonics);
    return g;
}

TApplEditor* TPageBuilder::Editor(const QString& Name, const QString& Caption, const QString& Mnemonics)
{
    auto* e = Named(new TApplEditor(FParent), Name, Caption);
    FY += kLabel;
    e->setGeometry(FLeft, FY, FWidth, e->GetDefaultHeight());
    FY += e->height() + kGap;
    e->SetMnemonics(Mnemonics);
    return e;
}

TDropDownListBox* TPageBuilder::DropDown(const QString& Name, const QString& Caption, const QStringList& Items,
                                         const QString& Mnemonics)
{
    auto* d = Named(new TDropDownListBox(FParent), Name, Caption);
    d->SetItems(Items);
    FY += kLabel;
    d->setGeometry(FLeft, FY, FWidth, kButton);
    FY += kButton + kGap;
    d->SetMnemonics(Mnemonics);
    return d;
}

TSourceListBox* TPageBuilder::Source(const QString& Name, const QString& Caption, const QString& Mnemonics)
{
    auto* d = Named(new TSourceListBox(FParent), Name, Caption);
    FY += kLabel;
    d->setGeometry(FLeft, FY, FWidth, kButton);
    FY += kButton + kGap;
    d->SetMnemonics(Mnemonics);
    return d;
}

TFlyListBox* TPageBuilder::FlyList(const QString& Name, const QString& Caption, const QString& Mnemonics)
{
    auto* d = Named(new TFlyListBox(FParent), Name, Caption);
    FY += kLabel;
    d->setGeometry(FLeft, FY, FWidth, kButton);
    FY += kButton + kGap;
    d->SetMnemonics(Mnemonics);
    return d;
}

TApplLabel* TPageBuilder::ValueLabel(const QString& Name, const QString& Caption, const QString& Mnemonics)
{
    auto* l = Named(new TApplLabel(FParent), Name, Caption);
    FY += kLabel;
    l->setGeometry(FLeft, FY, FWidth, kButton);
    FY += kButton + kGap;
    l->SetMnemonics(Mnemonics);
    return l;
}

QRect TPageBuilder::RowCell(int Index, int Count) const
{
    Count = std::max(1, Count);
    const int w = (FWidth - (Count - 1) * kGap) / Count;
    return QRect(FLeft + Index * (w + kGap), FY, w, kButton);
}

TApplSourceOnOffBtn* TPageBuilder::SourceButton(const QString& Name, const QString& Caption, const QString& Mnemonics,
                                                int Index, int Count)
{
    auto* b = Named(new TApplSourceOnOffBtn(FParent), Name, Caption);
    b->setGeometry(RowCell(Index, Count));
    b->SetMnemonics(Mnemonics);
    return b;
}

TApplOnOffButton* TPageBuilder::OnOffButton(const QString& Name, const QString& Caption, const QString& Mnemonics,
                                            int Index, int Count)
{
    auto* b = Named(new TApplOnOffButton(FParent), Name, Caption);
    b->setGeometry(RowCell(Index, Count));
    b->SetMnemonics(Mnemonics);
    return b;
}

TApplePassiveBtn* TPageBuilder::Passive(const QString& Name, const QString& Caption, int Index, int Count)
{
    auto* b = Named(new TApplePassiveBtn(FParent), Name, Caption);
    b->setGeometry(RowCell(Index, Count));
    return b;
}

TAppleSideMenuCommandBtn* TPageBuilder::Command(const QString& Name, const QString& Caption, const QString& Mnemonics,
                                                int Index, int Count)
{
    auto* b = Named(new TAppleSideMenuCommandBtn(FParent), Name, Caption);
    b->setGeometry(RowCell(Index, Count));
    b->SetMnemonics(Mnemonics);
    return b;
}

TMnemonicPanel* TPageBuilder::SubPanel(const QString& Name, const QString& Group, int Height)
{
    auto* p = new TMnemonicPanel(FParent);
    p->setObjectName(Name);
    p->setGeometry(FLeft, FY, FWidth, Height);
    p->SetGroupMnem(Group);
    FY += Height + kGap;
    return p;
}
