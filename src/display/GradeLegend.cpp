/*
 * Keeps the density legend in the result area in step with the chosen source and its persistence.
 * Each check opens or deletes the page, then rewrites the zone colours and hit ranges only if they
 * differ from those remembered in one shared record. Control also runs the other way: when the
 * page is closed, a callback changes the persistence of the traces.
 */
#include "display/GradeLegend.h"

#include <QPointer>
#include <array>

#include "display/DisplaySettings.h"
#include "display/Inks.h"
#include "display/ScreenContainer.h"
#include "framework/CommandTree.h"
#include "framework/OtherHandlers.h"
#include "framework/PageControl.h"
#include "framework/SelectorHandlers.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"

namespace {

// FNewGradients holds the highest count last written for each zone and FGradienClrs the colours
// last drawn. Zones are numbered 1..5, so element 0 is not used for one. The colours are signed
// 64-bit so that -1 can mean that nothing is drawn.
struct TGradientDisplay {
    int FSrc = 0;
    // Becomes null by itself when the page is deleted elsewhere, so it must be tested before use.
    QPointer<TBottomPage> FBP;
    std::array<uint32_t, 6> FNewGradients{};
    std::array<int64_t, 6> FGradienClrs{};
};

TGradientDisplay& GradientLegend()
{
    static TGradientDisplay g;
    return g;
}

bool IsGradeMode(int p) { return p >= psVarGrayScal && p <= psIColorGrad; }

// The user closed the page: the grade modes give way to variable persistence.
void PageClosed()
{
    // The handler is found by its command path, "Displ:Ch1:Persistence" for trace 0, so the
    // setting itself changes and the next check no longer asks for the page.
    for (int t = 0; t <= 12; ++t)
        if (IsGradeMode(GetTracePersistence(t)))
            if (auto* h = HandlerAt<TRadioSwApplHandler>(QStringLiteral("Displ:") + DisplaySourceName(t) +
                                                                 QStringLiteral(":Persistence")))
                h->ChangeValueFromProgram(psVarPersist);
}

TTotalSignalLayer* GradientLayer(int source)
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt || source < 0 || source > 13) return nullptr;
    TTotalSignalLayer* l = crt->GetLayerOfSignal(source);
    // A layer with another ink counts as none, since only gradient ink has the zones that the
    // legend explains.
    return l && l->GetInkKind() == tikGradient ? l : nullptr;
}

const QString kBar = QString::fromUtf8("▄▄▄▄▄▄▄▄");
const QString kDash = QString::fromUtf8("          —");

} // namespace

void ClrGradientDisplay() { GradientLegend().FNewGradients.fill(0); }

void Check_GradientDisplay(bool)
{
    TGradientDisplay& g = GradientLegend();
    auto* srcHandler = dynamic_cast<TSourceApplHandler*>(KeptHandlerAt("SHADOW:GraySclSrc"));
    // The clamp keeps the source within what GetTracePersistence accepts without throwing.
    g.FSrc = srcHandler ? std::clamp(srcHandler->GetValueForProgram(), 0, 13) : 0;
    // A disabled source counts as psSimple, which removes its legend.
    const int m = SignalSources().GetEnablity(g.FSrc) ? GetTracePersistence(g.FSrc) : psSimple;
    TTotalSignalLayer* layer = GradientLayer(g.FSrc);
    if (IsGradeMode(m)) {
        if (!g.FBP || g.FBP->AllLinesWasDestroyed()) {
            g.FBP = OpenMeasAreaPage(mrtColorGrade);
            if (!g.FBP) return;
            g.FBP->ProcedureDuringDestroy = &PageClosed;
            g.FBP->SetAllHots(QStringLiteral("Columns=6"));
            g.FBP->SetColumnWidths(QStringLiteral("100,130,130,130,130,130"));
            // The request is taken only when a page has just been opened. Without one, the new
            // page does not push itself in front of the page in view.
            if (TakeGradePageRequest())
                if (TMyPageControl* pc = ResultAreaPageControl()) pc->SetActivePage(mrtColorGrade);
        }
        if (layer) {
            bool differs = false;
            for (int k = 1; k <= 5; ++k)
                if (int64_t(layer->GetZoneColors(k)) != g.FGradienClrs[size_t(k)]) differs = true;
            if (differs || g.FBP->AllLinesWasDestroyed()) {
                for (int k = 1; k <= 5; ++k) g.FGradienClrs[size_t(k)] = layer->GetZoneColors(k);
                g.FBP->AddNewLine_if_Absent(1);
                g.FBP->AddNewLine_if_Absent(2);
                g.FBP->SetStringColorBit(2, GetSourceColorBits(g.FSrc, true, false));
                for (int k = 1; k <= 5; ++k) {
                    g.FBP->SetCellColor(1, k, layer->GetZoneColors(k) & 0xFFFFFFu);
                    g.FBP->WriteCellValue(1, k, false, kBar);
                    g.FBP->WriteCellValue(2, k, false, kDash);
                }
                g.FBP->AllLinesCreated();
                // Dashes have just been written over the ranges; this value makes the comparison
                // below see a difference and fill them in again.
                g.FNewGradients.fill(0xFFFFFFFFu);
            }
        }
        g.FBP->ReBuildPage();
    } else if (g.FBP) {
        DeleteMeasAreaPage(mrtColorGrade);
        g.FBP = nullptr;
        g.FNewGradients[5] = 0;
        // Forces the colour bars to be drawn when the page is next opened.
        g.FGradienClrs[1] = -1;
    }
    if (layer && g.FBP) {
        g.FBP->SetStringColorBit(2, GetSourceColorBits(g.FSrc, true, false));
        bool differs = false;
        for (int k = 1; k <= 5; ++k)
            if (layer->GetMaxZoneDensity(k) != g.FNewGradients[size_t(k)]) differs = true;
        // Unchanged counts leave the cells untouched.
        if (!differs) return;
        // Each zone begins one above the previous zone's maximum. Maxima 3, 4 and 10 give "1 - 3",
        // "4" and "5 - 10". A zone with maximum 0 shows the dash.
        uint32_t lower = 1;
        for (int k = 1; k <= 5; ++k) {
            const uint32_t z = layer->GetMaxZoneDensity(k);
            g.FNewGradients[size_t(k)] = z;
            QString text;
            if (z == 0) text = kDash;
            else if (z == lower) text = QStringLiteral("         %1").arg(z);
            else text = QStringLiteral("   %1 - %2").arg(lower).arg(z);
            g.FBP->AddNewLine_if_Absent(2);
            g.FBP->WriteCellValue(2, k, false, text);
            lower = z + 1;
        }
    }
}
