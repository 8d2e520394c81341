/*
 * Builds the controls and texts that several service pages have in common. The functions that take
 * a page builder add at its current position and move it on, so the order in which a page calls
 * them is the order on the screen. Created controls go back as return values or through pointer
 * references, which lets a page keep them as members.
 */
#include "calibration/ServicePageParts.h"

#include <QLabel>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/LabelPanels.h"
#include "framework/PageBuilder.h"
#include "framework/SideMenuPage.h"
#include "instrument/ModelCatalogue.h"

TApplMenuPanel* NewServiceMenuPanel(TAppleSideMenuForm* page, const char* name, const QString& caption,
                                    const QString& group, int tag)
{
    auto* p = new TApplMenuPanel(page);
    p->setObjectName(QLatin1String(name));
    p->SetPanelCaption(caption);
    p->SetGroupMnemonics(group);
    p->SetTag(tag);
    // The height is fixed whatever the panel holds; FitToBuilder can set it to the height really
    // used.
    p->setGeometry(0, 56, 229, 900);
    return p;
}

QLabel* ServiceHeading(QWidget* parent, const char* name, const QString& text, int top, int width)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(8, top, width, 16);
    return l;
}

QString BandName(int band)
{
    static const char* const kNames[3] = {"Full", "Middle", "Narrow"};
    // A band outside 0..2 reads as Full instead of indexing past the table.
    return QLatin1String(kNames[band >= 0 && band < 3 ? band : 0]);
}

void SetBoundCaption(TAppl_Switcher* control, const QString& text)
{
    if (control && control->ApplCompLabel()) control->ApplCompLabel()->SetCaption(text);
}

void KeepOnlyFullBandWithoutNarrow(TApplRadioBtnsGrid* selector)
{
    if (GetBandwidthRowChannelMask(bwNarrow) != 0) return;
    // Items 0, 2 and 3 are Different, Middle and Narrow. The bits are added to the existing mask,
    // so items disabled for another reason stay disabled and repeating the call changes nothing.
    selector->SetDisabledBtns(selector->DisabledBtns() | ItemBit(0) | ItemBit(2) | ItemBit(3));
}

TApplRadioBtnsGrid* AddCommonBandSelector(TPageBuilder& b, TAppleSideMenuForm* page, QLabel*& header)
{
    TApplRadioBtnsGrid* g = b.Radio(QStringLiteral("rgBandwidth"), QStringLiteral("Bandwidth"),
                                    Items({"Different", "Full", "Middle", "Narrow"}), 2, QStringLiteral(":Shadow:AllChsBand"));
    g->SetByString(true);  // two to a row: four would cut "Different"
    KeepOnlyFullBandWithoutNarrow(g);
    // The limit is applied again at each update, before the page rebinds. The header is not
    // captured: changing its text after a new choice is left to the page.
    g->OnUpdateMe = [page, g](TAppl_Switcher*) {
        KeepOnlyFullBandWithoutNarrow(g);
        page->UpdateFewMnemonics();
    };
    header = ServiceHeading(b.Parent(), "lblBandwidthHeader", CommonBandHeader(0), b.Y(), b.Width());
    // Room for the heading, which does not move the builder itself.
    b.Skip(18);
    return g;
}

QString CommonBandHeader(int b)
{
    // The selector's items are one ahead of the bands: 2 gives BandName(1), so "Middle Bandwidth
    // Settings".
    return b >= 1 && b <= 3 ? BandName(b - 1) + QStringLiteral(" Bandwidth Settings") : QStringLiteral("Please select Bandwidth");
}

QStringList Items(std::initializer_list<const char*> texts)
{
    QStringList l;
    for (const char* t : texts) l << QString::fromUtf8(t);
    return l;
}

void FitToBuilder(QWidget* panel, const TPageBuilder& b) { panel->resize(panel->width(), b.Y()); }

void StoreAndRecall(TPageBuilder& b, const char* module, TAppleSideMenuCommandBtn*& store, TAppleSideMenuCommandBtn*& recall,
                    TAppleSideMenuCommandBtn*& factory)
{
    const QString m = QLatin1String(module);
    store = b.Command(QStringLiteral("cmd%1Store").arg(m), QStringLiteral("Store Constants"), QStringLiteral("CalWrite"), 0, 2);
    recall = b.Command(QStringLiteral("cmd%1Recall").arg(m), QStringLiteral("Recall Constants"), QStringLiteral("CalRead"), 1, 2);
    // Closes the shared row, so that the factory button gets a full row of its own.
    b.EndRow();
    factory = b.Command(QStringLiteral("cmd%1RecallFactory").arg(m), QStringLiteral("Recall Factory Constants"),
                        QStringLiteral("AdjRead"), 0, 1);
    b.EndRow();
}
