/*
 * Builds the side-menu pages for display and markers, and runs the enlarged editor that repeats
 * the number editor in use. Controls are tied to settings by command path; those whose path
 * depends on another setting are created without one and bound later, again after each change of
 * the setting they follow. Colour buttons have no path and write their settings from a dialog.
 * Focus reports reach KingSizeFocus, which keeps the current editor in a state shared with the
 * show and hide functions. RegisterDisplayPage must run before the enlarged editor can follow the
 * focus.
 */
#include "display/DisplayPages.h"

#include <QColorDialog>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <functional>

#include "display/DisplaySettings.h"
#include "display/SignalLabels.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/OtherHandlers.h"
#include "framework/PageBuilder.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "framework/UndoBuffer.h"
#include "framework/WindowServices.h"
#include "platform/ModalLoop.h"
#include "platform/Retire.h"
#include "platform/Services.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"

namespace {

// The column of 206 with 8 on either side: 8 + 206 + 8 = 222. NewPanel adds another 8, which gives
// the 230 that the marker page takes as its whole width.
constexpr int kPanelWidth = 222;

// The column of the display pages: a control without a caption above it
// keeps a small room there too, and a heading starts where the captions start.
constexpr TPageLayout kColumn{.Left = 8, .Top = 8, .Width = 206, .LabelRoom = 18, .BareRoom = 4, .GridRow = 24,
                              .GridPad = 0, .LabelWidth = 0, .HeadingMargins = {3, 2, 0, 2}};

// The panel's name is its entry in the language files.
TApplMenuPanel* NewPanel(TAppleSideMenuForm* page, const char* name, int tag, const QString& caption, const QString& group)
{
    auto* p = new TApplMenuPanel(page);
    p->setObjectName(QString::fromLatin1(name));
    p->SetTag(tag);
    p->SetPanelCaption(caption);
    // Paths without a leading colon are taken below this group: "TraceSel" on a "Displ" panel is
    // the setting that the code looks up as "Displ:TraceSel".
    p->SetGroupMnemonics(group);
    p->setGeometry(0, 0, kPanelWidth + 8, 651);
    return p;
}

bool Headless() { return platform::IsHeadless(); }

// Re-binding to the same setting is no change (the enlarged editor keeps following it).
void Bind(TAppl_Switcher* c, const QString& mnemonics)
{
    if (c->Mnemonics() != mnemonics) c->SetMnemonics(mnemonics);
}

// ---- the display page ---------------------------------------------------------------------------

class TDispl_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TDispl_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
    {
        FLoading = true;
        setObjectName(QStringLiteral("Displ_SM_Apple"));
        resize(1092, 651);
        TApplMenuPanel* p1 = NewPanel(this, "smpnlStyleScreen", 0, QStringLiteral("Style/Screen"), QStringLiteral("Displ"));
        TPageBuilder b1(p1, kColumn);
        b1.Grid<TApplRadioBtnsGrid>("rbgTraceMode", QString(),
                                    {QStringLiteral("All Locked"), QStringLiteral("Per Trace")}, 2,
                                    QStringLiteral("TraceMode"));
        slbTraceSel = b1.Add<TSourceListBox>("slbTraceSel", QString(), QStringLiteral("TraceSel"));
        // The persistence, style and time controls belong to the selected trace, so another
        // selection has to bind them anew.
        slbTraceSel->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
        b1.Add<TAppleSideMenuCommandBtn>("smcResetAll", QStringLiteral("Reset All"), QStringLiteral("ResetAll"));
        // The path stays empty here because it contains the name of the selected trace;
        // ChangeFewMnemonics fills it in. The same holds for the style grid and the two time
        // editors below.
        rbgInkStyle = b1.Grid<TApplRadioBtnsGrid>(
            "rbgInkStyle", QStringLiteral("Persistence"),
            {QStringLiteral("Simple"), QStringLiteral("Var Persistence"), QStringLiteral("Infin Persistence"),
             QStringLiteral("Var Gray Scaling"), QStringLiteral("Infin Gray Scaling"),
             QStringLiteral("Var Color Grading"), QStringLiteral("Infin Color Grading")},
            1, QString());
        // The persistence of a trace also decides whether the zone colour buttons can be used, so
        // a change of it has to refresh the page too.
        rbgInkStyle->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
        rbgChartStyle = b1.Grid<TApplRadioBtnsGrid>("rbgChartStyle", QStringLiteral("Style"),
                                                    {QStringLiteral("Dots"), QStringLiteral("Vectors")}, 2, QString());
        edPersistTime = b1.Editor("edPersistTime", QStringLiteral("Persistence Time"), QString());
        // Made by hand and not through the builder, so it takes no row of the column. FormShow
        // lays it over the persistence time editor, and the two share one place.
        edRefreshTime = new TApplEditor(p1);
        edRefreshTime->setObjectName(QStringLiteral("edRefreshTime"));
        edRefreshTime->SetCaption(QStringLiteral("Refresh Time"));
        b1.Add<TApplOnOffButton>("ooDot_3x3", QStringLiteral("Large Dots"), QStringLiteral("Dot3x3"));
        b1.Add<TApplePassiveBtn>("ApplePassiveBtn3", QStringLiteral("Add Label"), QString())->OnClick =
            [](TApplePassiveBtn*) { ShowLabelsDialog(-1); };
        b1.Skip(8);
        rbgFormat = b1.Grid<TApplRadioBtnsGrid>(
            "rbgFormat", QStringLiteral("Screen"),
            {QStringLiteral("Auto"), QStringLiteral("Single YT"), QStringLiteral("Dual YT"), QStringLiteral("Quad YT"),
             QStringLiteral("XY"), QStringLiteral("XY + YT"), QStringLiteral("XY + 2 YT")},
            2, QStringLiteral("Format"));
        // The format decides which set of screen assignments rbgPlaceOnGratic edits, so that grid
        // must be bound again after a change.
        rbgFormat->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
        rbgPlaceOnGratic = b1.Grid<TApplRadioBtnsGrid>(
            "rbgPlaceOnGratic", QString(),
            {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}, 4, QString());
        b1.Grid<TApplRadioBtnsGrid>(
            "rbgGratic", QString(),
            {QStringLiteral("Full"), QStringLiteral("Frame"), QStringLiteral("Axes"), QStringLiteral("Off")}, 4,
            QStringLiteral("Gratic"));
        b1.Add<TSourceListBox>("SourceListBox3", QStringLiteral("X Axis"), QStringLiteral("XAxis"));
        b1.Add<TSourceListBox>("SourceListBox4", QStringLiteral("Y Axis"), QStringLiteral("YAxis"));
        auto* wfm = b1.Add<TSourceListBox>("SourceListBox2", QString(), QStringLiteral(":SHADOW:Displ:Wfm"));
        wfm->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
        b1.Add<TApplOnOffButton>("ooTwoColumns", QStringLiteral("Tandem"), QStringLiteral("TwoColumns"));
        b1.Add<TAppleSideMenuCommandBtn>("cmdDelAllZones", QStringLiteral("Delete All Zoom Zones"),
                                         QStringLiteral(":Zooms:DelAllZones"));

        TApplMenuPanel* p2 = NewPanel(this, "smpnlViewColor", 1, QStringLiteral("View/Color"), QStringLiteral("Displ"));
        TPageBuilder b2(p2, kColumn);
        b2.Add<TApplePassiveBtn>("ApplePassiveBtn2", QStringLiteral("Add Label"), QString())->OnClick =
            [](TApplePassiveBtn*) { ShowLabelsDialog(-1); };
        b2.Grid<TApplRadioBtnsGrid>(
            "ApplRadioBtnsGrid1", QStringLiteral("View"),
            {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Both"), QStringLiteral("None")}, 4,
            QStringLiteral("SideMenu"));
        b2.Add<TApplOnOffButton>("ApplOnOffButton1", QStringLiteral("Toolbar "), QStringLiteral("Toolbar"));
        b2.Add<TApplOnOffButton>("ApplOnOffButton2", QStringLiteral("Permanent"), QStringLiteral("Permanent"));
        b2.Skip(4);
        b2.Heading("lblColor", QStringLiteral("Color"));
        ddlbItems = b2.Add<TDropDownListBox>("ddlbItems", QStringLiteral("Item"), QString());
        b2.Editor("ApplEditor2", QStringLiteral("Transparency"), QStringLiteral(":Shadow:Transpar"));
        b2.Add<TAppleSideMenuCommandBtn>("AppleSideMenuCommandBtn2", QStringLiteral("Set On Top"),
                                         QStringLiteral(":Shadow:SetOnTop"));
        b2.Heading("lblDefaultColors", QStringLiteral("Default Colors"));
        b2.Add<TAppleSideMenuCommandBtn>("AppleSideMenuCommandBtn3", QStringLiteral("Current"),
                                         QStringLiteral("DefaultClr:Current"));
        b2.Add<TAppleSideMenuCommandBtn>("AppleSideMenuCommandBtn8", QStringLiteral("All"), QStringLiteral("DefaultClr:All"));
        b2.Add<TApplePassiveBtn>("ApplePassiveBtn1", QStringLiteral("Set Color"), QString())->OnClick =
            [](TApplePassiveBtn*) { SetElementColor(); };
        b2.Skip(4);
        b2.Heading("lblColorPalette", QStringLiteral("Color Palette"));
        static const char* const percents[5] = {":Shadow:Perc50_100", ":Shadow:Perc25_50", ":Shadow:Perc12_25",
                                                ":Shadow:Perc6_12", ":Shadow:Perc0_6"};
        // Rows run from the highest percentage range to the lowest. For k = 0 the label is
        // Perc50_100, the button is named pbSetColor15 and edits GradeClr1; for k = 4 they are
        // Perc0_6, pbSetColor11 and GradeClr5. The order of the percents table therefore has to
        // match the numbering of the GradeClr settings.
        for (int k = 0; k < 5; ++k) {
            auto* l = new TApplLabel(p2);
            l->setObjectName(QStringLiteral("ApplLabel%1").arg(k + 1));
            l->setGeometry(8, b2.Y(), 120, 22);
            l->SetMnemonics(QLatin1String(percents[k]));
            auto* set = new TApplePassiveBtn(p2);
            set->setObjectName(QStringLiteral("pbSetColor%1").arg(15 - k));
            set->SetCaption(QStringLiteral("Set Color"));
            // Label and button share a row placed by hand: the button ends at 134 + 80 = 214, the
            // right edge of the column (8 + 206). Skip(26) then moves on by the height of 22 and a
            // gap of 4.
            set->setGeometry(134, b2.Y(), 80, 22);
            // The row number is captured by value, since the loop variable is gone by the time of
            // a click.
            set->OnClick = [k](TApplePassiveBtn*) { SetZoneColor(k + 1); };
            pbSetColor[k] = set;
            b2.Skip(26);
        }
        b2.Add<TAppleSideMenuCommandBtn>("AppleSideMenuCommandBtn12", QStringLiteral("Default Colors"),
                                         QStringLiteral("GradeDefCol"));
        auto* grey = b2.Add<TSourceListBox>("SourceListBox5", QString(), QStringLiteral(":Shadow:GraySclSrc"));
        // The zone colour buttons are enabled according to the source chosen here.
        grey->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
        FLoading = false;
        // Comes last because it needs the finished controls and the final geometry of the
        // persistence time editor.
        FormShow();
    }

    void FormShow()
    {
        edRefreshTime->setGeometry(edPersistTime->geometry());
        // The element list shows the names of the colour table.
        QStringList names;
        // The names must stay in element order: SetElementColor takes the value of the chosen item
        // as the element number.
        for (int e = 0; e < kScreenElementCount; ++e) names << ScrElement(e).ElementMnemonic;
        ddlbItems->SetItems(names);
        ddlbItems->SetMnemonics(QStringLiteral(":Shadow:ColorItem"));
    }

    // Binds the controls whose paths depend on other settings and enables the zone colour buttons.
    // It reads the settings afresh from the command tree, so it can run after a change of any of
    // them; where a selector has no handler, source 0 is assumed.
    void ChangeFewMnemonics() override
    {
        auto* sel = HandlerAt<TSourceApplHandler>(QStringLiteral("Displ:TraceSel"));
        const QString src = DisplaySourceName(sel ? std::clamp(sel->GetValueForProgram(), 0, 13) : 0);
        auto* mode = HandlerAt<TRadioSwApplHandler>(QStringLiteral("Displ:TraceMode"));
        // The trace is named in the captions only in "Per Trace" mode (value 1), for example
        // "Persistence of " and the source name. In "All Locked" mode the captions stay plain, yet
        // the controls are still bound to the settings of the selected trace.
        const QString of = mode && mode->GetValueForProgram() == 1 ? QStringLiteral(" of ") + src : QString();
        rbgInkStyle->SetCaption(QStringLiteral("Persistence") + of);
        Bind(rbgInkStyle, QStringLiteral(":Displ:") + src + QStringLiteral(":Persistence"));
        rbgChartStyle->SetCaption(QStringLiteral("Style") + of);
        Bind(rbgChartStyle, QStringLiteral(":Displ:") + src + QStringLiteral(":Style"));
        Bind(edPersistTime, QStringLiteral(":Displ:") + src + QStringLiteral(":PersistTime"));
        Bind(edRefreshTime, QStringLiteral(":Displ:") + src + QStringLiteral(":RefreshTime"));
        auto* wfm = HandlerAt<TSourceApplHandler>(QStringLiteral("SHADOW:Displ:Wfm"));
        // This selector reaches one source further than the trace selector: 0 to 14 against 0 to
        // 13.
        const QString w = DisplaySourceName(wfm ? std::clamp(wfm->GetValueForProgram(), 0, 14) : 0);
        auto* format = HandlerAt<TRadioSwApplHandler>(QStringLiteral("Displ:Format"));
        // Quad YT has its own assignments under Screen4; every other format edits those under
        // Screen2. The path is relative, so it lies below the panel's "Displ" group.
        const bool quad = format && format->GetValueForProgram() == sf4YT;
        Bind(rbgPlaceOnGratic, (quad ? QStringLiteral("Screen4:") : QStringLiteral("Screen2:")) + w);
        auto* grey = HandlerAt<TSourceApplHandler>(QStringLiteral("SHADOW:GraySclSrc"));
        const int g = grey ? grey->GetValueForProgram() : 0;
        // The range is checked before the lookup. A value outside 0 to 13 counts as simple
        // persistence, which leaves the buttons disabled.
        const int p = g >= 0 && g <= 13 ? GetTracePersistence(g) : psSimple;
        // Zone colours can be edited when the chosen source is enabled and its persistence is one
        // of the two colour gradings. With source 3 enabled and on Var Color Grading the five
        // buttons work; on Var Gray Scaling they do not.
        const bool colour = g >= 0 && g <= 13 && SignalSources().GetEnablity(g) && (p == psVColorGrad || p == psIColorGrad);
        for (TApplePassiveBtn* b : pbSetColor) b->SetSwitherEnabled(colour);
    }

    // The colour dialog, started on a colour word (red in the low byte).
    static QColor AskColor(uint32_t v, QColorDialog::ColorDialogOptions options)
    {
        // A named object, so that it lives until the dialog has returned; a temporary would be
        // gone before the dialog opens.
        const platform::TWindowWaitsForPerson waiting;
        // The word 0x64FF8000 starts the dialog at red 0, green 128, blue 255. The top byte, which
        // holds the opacity of an element colour, is left out.
        return QColorDialog::getColor(QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)), nullptr,
                                      QString(), options);
    }

    // Asks for a new colour of the element chosen in the item list and stores it with the opacity
    // it had. Nothing happens without a person at the screen, or when the item or its colour
    // setting has no handler.
    static void SetElementColor()
    {
        auto* item = HandlerAt<TRadioSwApplHandler>(QStringLiteral("SHADOW:ColorItem"));
        if (!item || Headless()) return;
        const int e = item->GetValueForProgram();
        auto* tc = HandlerAt<TIntEditApplHandler>(QStringLiteral("Displ:TransColor:") + GetScrElementCommandName(e));
        if (!tc) return;
        const uint32_t v = uint32_t(tc->GetValueForProgram());
        const QColor c = AskColor(v, {});
        if (!c.isValid()) return;
        // Comes after the check for a cancelled dialog, so that cancelling leaves both the undo
        // buffer and the setting alone.
        UndoStartPutting();
        // The dialog returns no opacity, so the old one is carried over, limited to 100. The limit
        // also keeps the packed word below 2^31. Red 255, green 128, blue 0 at opacity 50 gives
        // 255 + 32768 + 838860800 = 838893823.
        const uint32_t opacity = std::min(v >> 24, 100u);
        tc->ChangeValueFromProgram(double(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16) |
                                          (opacity << 24)));
    }

    // Asks for the colour of zone n, 1 to 5, counted from the highest percentage range down.
    static void SetZoneColor(int n)
    {
        auto* h = HandlerAt<TIntEditApplHandler>(QStringLiteral("Displ:GradeClr%1").arg(n));
        if (!h || Headless()) return;
        const uint32_t v = uint32_t(h->GetValueForProgram());
        const QColor c = AskColor(v, QColorDialog::DontUseNativeDialog);
        if (!c.isValid()) return;
        UndoStartPutting();
        // Zone colours carry no opacity, so the top byte stays zero. The value goes out as the
        // decimal text of a command: red 255, green 128, blue 0 is "33023".
        h->ExecCommand(QString::number(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16)), false,
                       false);
    }

    TSourceListBox* slbTraceSel = nullptr;
    TApplRadioBtnsGrid* rbgInkStyle = nullptr;
    TApplRadioBtnsGrid* rbgChartStyle = nullptr;
    TApplEditor* edPersistTime = nullptr;
    TApplEditor* edRefreshTime = nullptr;
    TApplRadioBtnsGrid* rbgFormat = nullptr;
    TApplRadioBtnsGrid* rbgPlaceOnGratic = nullptr;
    TDropDownListBox* ddlbItems = nullptr;
    // Index k stands for the zone setting GradeClr k + 1, from top to bottom.
    TApplePassiveBtn* pbSetColor[5] = {};
};

// ---- the marker page ------------------------------------------------------------------------------

class TMark_SM_Apple : public TAppleSideMenuForm {
public:
    explicit TMark_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
    {
        FLoading = true;
        setObjectName(QStringLiteral("Mark_SM_Apple"));
        resize(230, 651);
        TApplMenuPanel* p = NewPanel(this, "smpnlMarkers", 0, QStringLiteral("Markers"), QStringLiteral("Mark"));
        TPageBuilder b(p, kColumn);
        rbgType = b.Grid<TApplRadioBtnsGrid>("rbgType", QStringLiteral("Type"),
                                             {QStringLiteral("Off"), QString::fromUtf8("X−Marker"),
                                              QString::fromUtf8("Y−Marker"), QString::fromUtf8("XY−Marker")},
                                             2, QStringLiteral("Type"));
        // The marker type decides whether the position editors show times or levels.
        rbgType->OnUpdateMe = [this](TAppl_Switcher*) { BindPositions(); };
        // Both position editors are left unbound here; BindPositions gives them their paths once
        // loading is over.
        edM1 = b.Editor("edM1Position", QStringLiteral("M1 Position"), QString());
        edM2 = b.Editor("edM2Position", QStringLiteral("M2 Position"), QString());
        b.Grid<TApplRadioBtnsGrid>("rbgMotion", QStringLiteral("Motion"),
                                   {QStringLiteral("Independent"), QStringLiteral("Paired")}, 2,
                                   QStringLiteral("Motion"));
        b.Add<TSourceListBox>("slbM1Source", QStringLiteral("M1 Source"), QStringLiteral("M1:Source"));
        b.Add<TSourceListBox>("slbM2Source", QStringLiteral("M2 Source"), QStringLiteral("M2:Source"));
        b.Skip(4);
        b.Heading("lblReferenceMode", QStringLiteral("Reference Mode"));
        b.Add<TApplOnOffButton>("ooRefer", QStringLiteral("Reference On"), QStringLiteral("Refer"));
        b.Add<TAppleSideMenuCommandBtn>("cmdSetRef", QStringLiteral("Set Reference"), QStringLiteral("SetRef"));
        // Must be cleared before the call below, because BindPositions returns at once while the
        // page is loading.
        FLoading = false;
        BindPositions();
    }

    // The position editors edit the levels of Y markers and the times of the others.
    void BindPositions()
    {
        // The handler of rbgType is set before edM1 and edM2 exist, so an update during
        // construction must not get any further.
        if (FLoading) return;
        auto* type = HandlerAt<TRadioSwApplHandler>(QStringLiteral("Mark:Type"));
        // XY markers, like X markers and the Off state, use the XPos settings, and so does a
        // missing type handler.
        const bool y = type && type->GetValueForProgram() == mtY;
        Bind(edM1, y ? QStringLiteral("M1:YPos") : QStringLiteral("M1:XPos"));
        Bind(edM2, y ? QStringLiteral("M2:YPos") : QStringLiteral("M2:XPos"));
    }
    void ChangeFewMnemonics() override { BindPositions(); }

    TApplRadioBtnsGrid* rbgType = nullptr;
    TApplEditor* edM1 = nullptr;
    TApplEditor* edM2 = nullptr;
};

// ---- the enlarged editor -----------------------------------------------------------------------------

class TfrmKingSizeEdit : public QDialog {
public:
    // As a tool window on top it stays above the main window while the person works there.
    explicit TfrmKingSizeEdit(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint)
    {
        setObjectName(QStringLiteral("frmKingSizeEdit"));
        Editor = new TApplKingSizeEditor(this);
        // The name has to begin with "edKingSizeEditor": KingSizeFocus uses that prefix to ignore
        // focus reports from the enlarged editors themselves.
        Editor->setObjectName(QStringLiteral("edKingSizeEditor_FloatComp"));
        Editor->setGeometry(0, 0, 200, Editor->GetDefaultHeight());
        resize(200, Editor->GetDefaultHeight());
    }
    TApplKingSizeEditor* Editor;

protected:
    void hideEvent(QHideEvent* e) override;
};

// What the enlarged editor follows and where it appears. The widgets are held by QPointer, so a
// page or window that is destroyed leaves null here and no dangling pointer.
struct TKingSizeState {
    QPointer<TApplEditor> Current;
    // The name Current had when it was taken over. A different name later means that the same
    // control now edits another setting.
    QString CurrentName;
    // The enlarged editor on view, docked or floating; null while there is none.
    QPointer<TApplKingSizeEditor> Shown;
    // Used for the floating form; the docked editor belongs to the main window.
    QPointer<TfrmKingSizeEdit> Window;
};

TKingSizeState& KingSizeState()
{
    static TKingSizeState k;
    return k;
}

// Closing the floating window by its button hides it and ends here. With Shown cleared, the next
// focus report of the same editor opens it again.
void TfrmKingSizeEdit::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    // The comparison matters when a window is replaced: the old one may be hidden late, when Shown
    // already points to the editor of the new window.
    if (KingSizeState().Shown == Editor) KingSizeState().Shown = nullptr;
}

// The fallback applies when the setting has no handler: the touch screen mode then counts as off
// and the docked form as chosen.
bool OnOff(const char* path, bool fallback)
{
    auto* h = HandlerAt<TOnOffAppleHandler>(QLatin1String(path));
    return h ? h->GetValueForProgram() : fallback;
}

// The docked editor and its close button are the main window's.
TApplKingSizeEditor* DockedEditor() { return dynamic_cast<TApplKingSizeEditor*>(FindMainFormControl(QStringLiteral("edKingSizeEditor"))); }
QWidget* DockedEditorCloseButton() { return FindMainFormControl(QStringLiteral("pbKingSizeEditHide")); }

// Follows the number editors as they gain and lose focus. A gain makes the editor current and
// shows its enlarged form; a loss clears the current editor and takes the enlarged form away,
// unless KingSizeMouse is set.
void KingSizeFocus(bool HasFocus, TApplEditor* Editor, bool MnemonicsChanged, bool KingSizeMouse, bool LabelChanged)
{
    // Without this, a click into the enlarged editor would make it its own source.
    if (!Editor || Editor->objectName().startsWith(QLatin1String("edKingSizeEditor"))) return;
    TKingSizeState& k = KingSizeState();
    if (HasFocus) {
        // A repeated report for the same editor and setting changes nothing, which spares the
        // floating window from being rebuilt. The last condition lets the report through when
        // touch screen mode is on but no enlarged editor is on view, for instance after the person
        // closed it.
        if (!MnemonicsChanged && Editor == k.Current && k.CurrentName == Editor->GetUnicalName() &&
            (!OnOff("Displ:TouchScreen", false) || k.Shown))
            return;
        k.Current = Editor;
        k.CurrentName = Editor->GetUnicalName();
        ShowKingSizeEditor();
        return;
    }
    // A page binds and captions many editors that do not have the focus; their reports must not
    // take the enlarged editor away from the current one.
    if ((MnemonicsChanged || LabelChanged) && Editor != k.Current) return;
    if (!KingSizeMouse) {
        // With no current editor, ShowKingSizeEditor hides what is on view and stops there.
        k.Current = nullptr;
        ShowKingSizeEditor();
    }
}

} // namespace

TAppleSideMenuForm* CreateDisplayPage(QWidget* owner) { return new TDispl_SM_Apple(owner); }
TAppleSideMenuForm* CreateMarkerPage(QWidget* owner) { return new TMark_SM_Apple(owner); }

void RegisterDisplayPage()
{
    RegisterSideMenuPageClass(SMDisp, [](QWidget* o) { return CreateDisplayPage(o); });
    // One hook serves the editors of other pages as well; RegisterMarkerPage does not set it.
    OnKingSizeEditor = &KingSizeFocus;
}

void RegisterMarkerPage()
{
    RegisterSideMenuPageClass(SMMark, [](QWidget* o) { return CreateMarkerPage(o); });
}

// Takes away both forms, whichever was in use. Current is kept on purpose, because
// ShowKingSizeEditor calls this first and then works from it.
void HideKingSizeEditor()
{
    TKingSizeState& k = KingSizeState();
    // Hidden as a control, not only as a widget: a value change of the
    // setting it is still bound to would show it again.
    if (TApplKingSizeEditor* docked = DockedEditor()) docked->SetSwitherVisible(false);
    if (QWidget* close = DockedEditorCloseButton()) close->hide();
    platform::RetireLater(k.Window);
    // The docked editor has no hide event of its own here that would clear this, so it is done by
    // hand.
    k.Shown = nullptr;
}

// Rebuilds the enlarged editor from the current editor and the two touch screen settings. It can
// be called after a change of any of these; with touch screen mode off or no current editor the
// result is that none is shown.
void ShowKingSizeEditor()
{
    QWidget* w = MainWindowWidget();
    // With the main window not visible the call ends before anything is hidden or changed.
    if (!w || !w->isVisible()) return;
    // The old form goes first, since the choice between docked and floating may have changed since
    // it was shown.
    HideKingSizeEditor();
    TKingSizeState& k = KingSizeState();
    if (!OnOff("Displ:TouchScreen", false) || !k.Current) return;
    const QString label = k.Current->GetKingSizeLabel();
    TApplKingSizeEditor* e = nullptr;
    if (OnOff("Displ:TouchScrFix", true)) {
        e = DockedEditor();
        // Shown stays null in this case, so the next focus report tries again.
        if (!e) return;
        e->SetKingSizeLabel(label);
        e->SetSwitherVisible(true);
        e->raise();
        if (QWidget* close = DockedEditorCloseButton()) {
            close->show();
            close->raise();
        }
    } else {
        k.Window = new TfrmKingSizeEdit(w);
        k.Window->setWindowTitle(label);
        // Placed relative to the current editor's top left corner in screen coordinates: an editor
        // at (400, 300) puts the window at (450, 250), to the right and above.
        const QPoint at = k.Current->mapToGlobal(QPoint(0, 0));
        k.Window->move(at.x() + 50, at.y() - 50);
        k.Window->show();
        e = k.Window->Editor;
    }
    // An absolute path: the enlarged editor edits the very setting of the current one.
    e->SetMnemonics(QLatin1Char(':') + k.Current->GetFullMnemonic());
    // Docked, the label stands above the value (floating, it is the window's title).
    if (!k.Window) e->SetCaption(label);
    // Set last, so that the early returns above leave it null, as HideKingSizeEditor set it.
    k.Shown = e;
}

// Null while no enlarged editor is on view, so callers have to check.
TApplKingSizeEditor* CurrentKingSizeEditor() { return KingSizeState().Shown; }
QWidget* KingSizeEditorWindow() { return KingSizeState().Window; }
