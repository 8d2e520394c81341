/*
 * Builds the zoom controls on a side menu page and keeps them pointed at one of four zoom zones.
 * The zone number is not stored here: it is read from the command tree each time, from the left or
 * right selector according to the page's side. The constructor binds the controls to zone 1 and
 * Ch1, and ChangeFewZoomMnemonics later rebinds the same controls to the current zone and its
 * source. A change of zone or source in the controls calls the page's UpdateFewMnemonics.
 */
#include "waveforms/ZoomPanel.h"

#include <QLabel>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/DropDownLists.h"
#include "framework/LabelPanels.h"
#include "framework/OtherHandlers.h"
#include "framework/PageBuilder.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "framework/TreeLookup.h"

namespace {
// Indexed by source number, so the order must stay as it is: 0 gives "Ch1", 5 gives "F2", 11 gives
// "M4".
const char* const kSourceNames[12] = {"Ch1", "Ch2", "Ch3", "Ch4", "F1", "F2", "F3", "F4", "M1", "M2", "M3", "M4"};

// The parent owns the label. It is placed by hand and does not advance the page builder, so
// callers skip 18 afterwards: 16 for the label and 2 for a gap.
QLabel* Caption(QWidget* parent, const QString& name, const QString& text, int y)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setText(text);
    l->setGeometry(8, y, 212, 16);
    return l;
}
} // namespace

TZoomPanel::TZoomPanel(TAppleSideMenuForm* Page) : FPage(Page)
{
    smpnlZoom = new TApplMenuPanel(Page);
    smpnlZoom->setObjectName(QStringLiteral("smpnlZoom"));
    smpnlZoom->SetTag(555);
    smpnlZoom->SetPanelCaption(QStringLiteral("Zoom"));
    smpnlZoom->SetGroupMnemonics(QStringLiteral("Zooms"));
    TPageBuilder b(smpnlZoom);
    b.Radio(QStringLiteral("rgZoomArea"), QStringLiteral("Zoom Area"), {QStringLiteral("Combined"), QStringLiteral("Separate")},
            2, QStringLiteral(":Zooms:Display"));
    rgActiveZoom = b.Radio(QStringLiteral("rgActiveZoom"), QStringLiteral("Zoom Zones"),
                           {QStringLiteral("Z1"), QStringLiteral("Z2"), QStringLiteral("Z3"), QStringLiteral("Z4")}, 4,
                           QStringLiteral(":Shadow:ZoomsLeft:ActiveZoom"));
    // The callback captures this object, so it must outlive any update of the control.
    rgActiveZoom->OnUpdateMe = [this](TAppl_Switcher*) { FPage->UpdateFewMnemonics(); };
    b.Radio(QStringLiteral("rgMainZoom"), QStringLiteral("Main / Zoom"),
            {QStringLiteral("50 % / 50 %"), QStringLiteral("25 % / 75 %"), QStringLiteral("0 % / 100 %")}, 3,
            QStringLiteral(":Zooms:MainSignalZone"));
    b.Command(QStringLiteral("smcmdAddZone"), QStringLiteral("Add Zoom Zone"), QStringLiteral("AddZone"), 0, 1);
    b.EndRow();
    b.Command(QStringLiteral("smcmdDelAllZones"), QStringLiteral("Delete All Zoom Zones"), QStringLiteral("DelAllZones"), 0, 1);
    b.EndRow();

    // The zone's panels take the height of what they hold, so that the last
    // editor shows whole and the zone's delete button lies inside its panel.
    mnpZoomZoneN = b.SubPanel(QStringLiteral("mnpZoomZoneN"), QStringLiteral(":Zoom1"), 0);
    TPageBuilder z(mnpZoomZoneN, 0, 0, 212);
    lblHorZoom = Caption(mnpZoomZoneN, QStringLiteral("lblHorZoom"), QStringLiteral("Horizontal Zoom Z1"), z.Y());
    z.Skip(18);
    z.Editor(QStringLiteral("edHorFactor"), QStringLiteral("Horizontal Factor"), QStringLiteral("HorFactor"));
    z.Editor(QStringLiteral("edHorPosition"), QStringLiteral("Horizontal Position"), QStringLiteral("HorPosition"));
    srcZoomSource = z.Source(QStringLiteral("srcZoomSource"), QStringLiteral("Source"), QStringLiteral("Source"));
    srcZoomSource->OnUpdateMe = [this](TAppl_Switcher*) { FPage->UpdateFewMnemonics(); };
    mnpVerticalZoom = z.SubPanel(QStringLiteral("mnpVerticalZoom"), QStringLiteral("Ch1"), 0);
    TPageBuilder v(mnpVerticalZoom, 0, 0, 212);
    lblVertZoom = Caption(mnpVerticalZoom, QStringLiteral("lblVertZoom"), QStringLiteral("Vertical Zoom Z1"), v.Y());
    v.Skip(18);
    v.Editor(QStringLiteral("edVertFactor"), QStringLiteral("Vertical Factor"), QStringLiteral("VertFactor"));
    v.Editor(QStringLiteral("edVertPosition"), QStringLiteral("Vertical Position"), QStringLiteral("VertPosition"));
    // v.Y() is now the height used by the caption and both editors. The outer builder skips the
    // same amount, which puts the delete button below this panel.
    mnpVerticalZoom->resize(mnpVerticalZoom->width(), v.Y());
    z.Skip(v.Y());
    smcmdDelZone = z.Command(QStringLiteral("smcmdDelZone"), QStringLiteral("Delete Zoom Zone Z1"), QStringLiteral("DelZone"), 0, 1);
    z.EndRow();
    // Must follow the last EndRow, so that the height includes the delete button's row.
    mnpZoomZoneN->resize(mnpZoomZoneN->width(), z.Y());
    b.Skip(z.Y());
}

QString TZoomPanel::SidePrefix(bool Right)
{
    // Has no leading colon, as the tree lookups here use it; a control's mnemonic needs one put in
    // front.
    return Right ? QStringLiteral("Shadow:ZoomsRight:") : QStringLiteral("Shadow:ZoomsLeft:");
}

// The selector counts from 0, zones from 1: value 2 gives zone 3, and a value of 7 would be
// limited to 4.
int TZoomPanel::ActiveZone(bool Right)
{
    if (auto* h = HandlerAt<TRadioSwApplHandler>(SidePrefix(Right) + QStringLiteral("ActiveZoom")))
        return std::clamp(h->GetValueForProgram() + 1, 1, 4);
    return 1;
}

// With zone 2 chosen and its source at 5, the zone panel's group becomes ":Zoom2" and the vertical
// panel's "F2".
void TZoomPanel::ChangeFewZoomMnemonics()
{
    const bool right = FPage->SideOfMenu2() == somRight;
    rgActiveZoom->SetMnemonics(QStringLiteral(":") + SidePrefix(right) + QStringLiteral("ActiveZoom"));
    const int z = ActiveZone(right);
    const QString zone = QStringLiteral("Z%1").arg(z);
    mnpZoomZoneN->SetGroupMnem(QStringLiteral(":Zoom%1").arg(z));
    lblHorZoom->setText(QStringLiteral("Horizontal Zoom ") + zone);
    lblVertZoom->setText(QStringLiteral("Vertical Zoom ") + zone);
    smcmdDelZone->SetCaption(QStringLiteral("Delete Zoom Zone ") + zone);
    TAppleSideMenuForm::AddPrefixToKingSizeLabel(smpnlZoom, QStringLiteral("Zoom%1").arg(z));
    // Stays 0, and so "Ch1", when the zone has no source handler.
    int source = 0;
    if (auto* s = HandlerAt<TSourceApplHandler>(QStringLiteral("Zoom%1:Source").arg(z))) source = s->GetValueForProgram();
    // The range check keeps an unexpected source number from reading past the name table; it falls
    // back to "Ch1".
    mnpVerticalZoom->SetGroupMnem(QString::fromLatin1(kSourceNames[source >= 0 && source < 12 ? source : 0]));
}

void TZoomPanel::SetActiveZoneSource(int Signal)
{
    const int z = ActiveZone(FPage->SideOfMenu2() == somRight);
    // Without a handler nothing happens, and an unchanged source raises no change.
    if (auto* s = HandlerAt<TSourceApplHandler>(QStringLiteral("Zoom%1:Source").arg(z)))
        if (s->GetValueForProgram() != Signal) s->ChangeValueFromProgram(Signal);
}
