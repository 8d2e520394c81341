/*
 * Builds the main window and keeps it laid out: a menu bar, bevelled strips around a black screens
 * area, and a side-menu page at either edge. The constructor makes strips and controls, then the
 * menus, then applies the language; FormShow completes the start on the first show. Resizes,
 * switched strips and a changed result-area height end in FormResize, which repeats LayOutStrips
 * until a pass asks for no other. Hooks reach the window through one shared pointer, null while no
 * window exists, and then do nothing. Two timers made by StartMainLoop drive the main loop and the
 * persistence picture.
 */
#include "shell/MainWindow.h"
#include "shell/ExceptionDialog.h"
#include "framework/TreeLookup.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelCommands.h"
#include "common/IniFileDot.h"
#include "display/DisplayPages.h"
#include "display/ScreenContainer.h"
#include "display/TopTexts.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/LanguageStrings.h"
#include "framework/PageControl.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "framework/TabOrder.h"
#include "framework/TopTextZone.h"
#include "framework/WindowServices.h"
#include "instrument/CommandProtocol.h"
#include "measurements/MeasurementServices.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "shell/ExceptionDialog.h"
#include "shell/InstrumentStart.h"
#include "shell/Logo.h"
#include "shell/MainLoop.h"
#include "shell/MainMenus.h"
#include "shell/Shutdown.h"
#include "shell/TopCommands.h"
#include "Version.h"
#include "waveforms/ScalesPage.h"

namespace {
// Returns a reference to the one window pointer, so CreateMainWindow, FreeMainWindow and the
// destructor write through it while Morda_fr() hands out its value. The function-local static
// makes it null before its first use, whatever the order of static initialisation.
TMorda_fr*& Window()
{
    static TMorda_fr* window = nullptr;
    return window;
}

// The strips the window shows without the display's switches.
bool gOwnStrip[3] = {true, true, true};

// A strip: a bevelled panel holding a horizontally scrollable panel. The
// scrollable panels of all strips share one tag, so that dragging one
// scrolls them all as one; none shows a marker of its own.
constexpr int kStripTag = 55155;
constexpr int kStripScrollTag = 55555;
// Returns the outer strip and hands the scrollable panel back through inner, which must not be
// null. The scrollable panel has to be a direct child of the strip: LayOutStrips finds it among
// the strip's children to size it.
TBevelPanel* MakeStrip(QWidget* parent, const char* name, THorizontalScrollPanel** inner, const char* innerName)
{
    auto* strip = new TBevelPanel(parent);
    strip->setObjectName(QString::fromLatin1(name));
    strip->SetTag(kStripTag);
    strip->SetColor(QColor(238, 238, 238));
    strip->SetBevelRightDownColor(QColor(0x80, 0x80, 0x80));
    *inner = new THorizontalScrollPanel(strip);
    (*inner)->setObjectName(QString::fromLatin1(innerName));
    (*inner)->SetColor(QColor(238, 238, 238));
    (*inner)->SetTag(kStripScrollTag);
    (*inner)->SetScrollBarInVisible(true);
    return strip;
}

// The result pages changed: the area re-fits itself in its automatic size mode.
void MeasAreaPagesChanged()
{
    // The control is asked for at each call, because the destructor withdraws it with
    // SetResultAreaPageControl(nullptr) and a page change may still be announced around that time.
    if (TMyPageControl* pc = ResultAreaPageControl()) pc->CalcAndSetHeight_for_AutoMode();
}

// A strip is shown as its display switch says; until the display feature
// registers the switch, as the window's own View item says.
bool StripWanted(const char* path, int own)
{
    // Looked up at every layout, so a switch registered later takes over from gOwnStrip without
    // further wiring. The index own is that of gOwnStrip: 0 is the toolbar and 1 the permanent
    // strip, while entry 2, the measurement area, is acted on through its page control instead.
    if (auto* onOff = FindHandlerAt<TOnOffAppleHandler>(path)) return onOff->GetValueForProgram();
    return gOwnStrip[own];
}

// Brings the page actions and the side-menu radio items into step after the side slots changed.
// The window pointer is set once the constructor has returned and cleared first in the destructor,
// so a call during either finds no window and does nothing.
void SideMenusChanged()
{
    if (TMorda_fr* w = Morda_fr(); w && w->Menus()) {
        w->Menus()->ReflectTheSideMenuPagesOntoMainMenu();
        w->Menus()->ShowMainMenuViewSideMenuStatus();
    }
}

// Forwards both states, since MoveCursorByLeftMenu shifts the cursor only when they differ.
void LeftSideMenuShownChanged(bool now, bool before)
{
    if (TMorda_fr* w = Morda_fr()) w->MoveCursorByLeftMenu(now, before);
}

void NumberOfChannelsApplied(int count)
{
    if (TMorda_fr* w = Morda_fr()) w->CorrectMordaByNumberOfChannels(count);
}

// The Help button and its menu: What's This for the button itself, then the
// help contents, the About window and the instrument information.
void HelpRequested(int item)
{
    // The item is -1 for the button itself and otherwise an index into the menu given to mcbHelp
    // in CreateSystemStrip, so the cases and that list must keep the same order. Item 2 takes the
    // default branch, as would any other number.
    TMorda_fr* w = Morda_fr();
    if (!w) return;
    switch (item) {
    case -1: w->Menus()->SetHelpMode(true); break;
    case 0: RunMenuService(QStringLiteral("HelpContents")); break;
    case 1: RunMenuService(QStringLiteral("About")); break;
    default: RunMenuService(QStringLiteral("InstrumentInfo")); break;
    }
}

// Makes a button for a system strip: 2 pixels from the top and 24 high, it fits the 27 pixels
// LayOutStrips leaves the inner panel of the 28 pixel strip. An empty menu list leaves the button
// without menu items.
TAppleMainCommandBtn* CommandButton(QWidget* parent, const char* name, const char* caption, const char* path,
                                    const QStringList& menu, int left, int width)
{
    auto* b = new TAppleMainCommandBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->SetCaption(QString::fromUtf8(caption));
    b->setGeometry(left, 2, width, 24);
    if (!menu.isEmpty()) b->SetMenuItems(menu);
    b->SetMnemonics(QString::fromLatin1(path));
    return b;
}

// The five captions the trigger source grid starts with; the last is empty, so four sources are
// named. SetDesignTrigSourceItems returns to the same list, which keeps the two places alike.
QStringList DesignTrigSources()
{
    return {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"), QStringLiteral("Ch4"), QString()};
}

// The grid's own label is made invisible, as the strips have no room for it, but the caption is
// still set and stays available as the control's name. The path binds the grid to its command.
TApplRadioBtnsGrid* RadioGrid(QWidget* parent, const QString& name, const QString& caption, const QStringList& items,
                              int columns, const QString& path, const QRect& r)
{
    auto* g = new TApplRadioBtnsGrid(parent);
    g->setObjectName(name);
    g->SetCaption(caption);
    g->SetItems(items);
    g->SetColumns(columns);
    g->SetLabelInvisible(true);
    g->setGeometry(r);
    g->SetMnemonics(path);
    return g;
}

// Sets the caption on the editor and, when it has one, on its bound label too, so both hold the
// same text although the label is not shown.
TApplEditor* Editor(QWidget* parent, const QString& name, const QString& caption, const QString& path, const QRect& r)
{
    auto* e = new TApplEditor(parent);
    e->setObjectName(name);
    e->SetCaption(caption);
    if (TMyBoundLabel* l = e->ApplCompLabel()) l->SetCaption(caption);
    e->SetLabelInvisible(true);  // no room above the strip's editors
    e->setGeometry(r);
    e->SetMnemonics(path);
    return e;
}
} // namespace

// Makes the version record from the build's version macros. With versions 1, 2 and 3 the name
// reads "ZazQ470 ver_1-2-3_" followed by the release date.
TSHW_Ver ProgramVersionRecord()
{
    TSHW_Ver v;
    // One version everywhere: the window's version text is made of the
    // project's version numbers and release day, as About shows them.
    v.Name = QStringLiteral("ZazQ470 ver_%1-%2-%3_%4")
                 .arg(KESTRA_VERSION_MAJOR)
                 .arg(KESTRA_VERSION_MINOR)
                 .arg(KESTRA_VERSION_PATCH)
                 .arg(QLatin1String(KESTRA_RELEASE_DATE));
    // Has to follow the assignment of Name, the one field filled so far, because the text to be
    // parsed is handed over inside the record.
    ParseVersionText(v);
    return v;
}

// Side 0 is the left slot and 1 the right. The range test comes first, so another number gives
// false instead of indexing outside the array.
bool IsSideSlotShowingPage(int side)
{
    return (side == 0 || side == 1) && SideMenuPageForms[side] != nullptr;
}

// The order of the steps matters: strips before the controls placed in them, all controls before
// the menus, and the menus before anything that uses ClientTop, which is 0 until MainMenu is set.
// The window is not yet reachable through Morda_fr() while this runs.
TMorda_fr::TMorda_fr() : TLanguageForm(nullptr)
{
    setObjectName(QStringLiteral("Morda_fr"));
    setWindowTitle(QStringLiteral("Kestra IV"));
    setMinimumSize(590, 460);
    setProperty("HelpContext", 10);
    FVersionInfo = ProgramVersionRecord();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(8);
    f.setBold(true);
    setFont(f);

    pnlSystem = MakeStrip(this, "pnlSystem", &hspSystem, "hspSystem");
    BevelPanelTopText = MakeStrip(this, "BevelPanelTopText", &hspTopText, "hspTopText");
    pnlScreens = new QFrame(this);
    pnlScreens->setObjectName(QStringLiteral("pnlScreens"));
    pnlScreens->setProperty("HelpContext", 20);
    pnlScreens->setAutoFillBackground(true);
    QPalette sp = pnlScreens->palette();
    sp.setColor(QPalette::Window, Qt::black);
    pnlScreens->setPalette(sp);
    pnlMeasurementArea = MakeStrip(this, "pnlMeasurementArea", &hspMeasurementArea, "hspMeasurementArea");
    pnlMeasurementArea->SetColor(Qt::black);
    hspMeasurementArea->SetColor(Qt::black);
    pnPermanentCtrl = MakeStrip(this, "pnPermanentCtrl", &hspPermanent, "hspPermanent");
    pnlToolBar = MakeStrip(this, "pnlToolBar", &hspToolBar, "hspToolBar");
    HorizontalScroller = MakeStrip(this, "HorizontalScroller", &hspScroller, "hspScroller");

    page_ctrl_MeasurementArea = new TMyPageControl(hspMeasurementArea);
    page_ctrl_MeasurementArea->SetRightBtns({QStringLiteral("Min"), QStringLiteral("Mid"), QStringLiteral("Max"),
                                             QStringLiteral("Auto")});
    page_ctrl_MeasurementArea->SetRightBtnsWidth(30);
    page_ctrl_MeasurementArea->setGeometry(2, 0, 807, page_ctrl_MeasurementArea->WantedHeight());
    // Connected after the first setGeometry, so that call cannot reach MeasAreaHeightChanged,
    // which would lay out a window whose other controls do not exist yet.
    page_ctrl_MeasurementArea->OnHeightChange = [this](TMyPageControl*, int h) { MeasAreaHeightChanged(h); };
    // Publishes the control and the page-change callback to the measurement features through
    // globals; the destructor takes both back.
    SetResultAreaPageControl(page_ctrl_MeasurementArea);
    OnMeasAreaPagesChanged = &MeasAreaPagesChanged;

    CreateSystemStrip();
    CreateTopTextZones();
    CreatePermanentStrip();
    CreateToolbar();

    FMenus = std::make_unique<TMainMenus>(this);
    MainMenu = FMenus->Bar();
    MainMenu->setObjectName(QString());  // the menu bar is no control of the language file

    OnHelpRequest = &HelpRequested;

    // Gives 674 pixels below the menu bar. SetDefaultSizeOfWindow then centres the default size on
    // the geometry the window has at that moment, so this size also influences where the window
    // lands.
    resize(1187, 674 + ClientTop());
    SetDefaultSizeOfWindow();
    ApplyLanguage();
    // Must follow ApplyLanguage; before it the grid still holds the built-in captions from
    // CreateToolbar, and those would be the ones kept.
    FMenus->KeepToolbarCaptions();
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->size().width() <= 640) move(0, 0);
}

TMorda_fr::~TMorda_fr()
{
    // Cleared before anything is torn down, so hooks that ask Morda_fr() from here on find null
    // rather than a half-destroyed window. The comparison leaves the pointer alone if it belongs
    // to another window.
    if (Window() == this) {
        Window() = nullptr;
        SetMainWindowWidget(nullptr);
    }
    // Each global is reset only while it still holds this window's value, so a control or callback
    // installed by someone else in the meantime survives.
    if (ResultAreaPageControl() == page_ctrl_MeasurementArea) SetResultAreaPageControl(nullptr);
    if (OnMeasAreaPagesChanged == &MeasAreaPagesChanged) OnMeasAreaPagesChanged = nullptr;
    if (OnHelpRequest == &HelpRequested) OnHelpRequest = nullptr;
    // The mode is ended while the menus object that keeps its state still exists; after the reset
    // nothing could end it.
    if (FMenus && FMenus->HelpMode()) FMenus->SetHelpMode(false);
    FMenus.reset();
    // The pages go before the window's other parts, which their owners may read.
    delete page_ctrl_MeasurementArea;
    page_ctrl_MeasurementArea = nullptr;
    // The flags belong to the file and not to the window, so without this a window created later
    // would start with strips the previous one had hidden.
    for (bool& s : gOwnStrip) s = true;
}

// ---- strips --------------------------------------------------------------------------------------------

void TMorda_fr::CreateSystemStrip()
{
    QWidget* p = hspSystem;
    mcbClearDisplay = CommandButton(p, "mcbClearDisplay", "Clear", "*ClrDispl", {}, 4, 56);
    // The three buttons are one grid bound to one setting, so the item index is the value: 0 for
    // Run, 1 for Stop and 2 for Single.
    acbgRunStop = new TApplCheckBtnsGrid(p);
    acbgRunStop->setObjectName(QStringLiteral("acbgRunStop"));
    acbgRunStop->SetCaption(QStringLiteral("Run/Stop"));
    acbgRunStop->SetItems({QStringLiteral("Run"), QStringLiteral("Stop"), QStringLiteral("Single")});
    acbgRunStop->SetColumns(3);
    acbgRunStop->SetLabelInvisible(true);
    acbgRunStop->setGeometry(64, 2, 150, 24);
    acbgRunStop->SetMnemonics(QStringLiteral("SHADOW:RunStop"));
    mcbAutoScale = CommandButton(p, "mcbAutoScale", "Autoscale", "*Autoscale", {}, 222, 72);
    mcbDefaultSetup = CommandButton(p, "mcbDefaultSetup", "Default Setup", "*DefSetup",
                                    {QStringLiteral("Recall Default Setup"), QStringLiteral("Recall Factory Setup"),
                                     QStringLiteral("Recall Power Off Setup"), QStringLiteral("Save as Default Setup")},
                                    296, 92);
    mcbUndo = CommandButton(p, "mcbUndo", "Undo", "*Undo", {}, 396, 50);
    mcbRedo = CommandButton(p, "mcbRedo", "Redo", "*Redo", {}, 448, 50);
    mcbCopy = CommandButton(p, "mcbCopy", "Copy", "*Copy",
                            {QStringLiteral("Full Screen"), QStringLiteral("Full Window"), QStringLiteral("Client Area"),
                             QStringLiteral("Inv. Client Area"), QStringLiteral("Scope Screen"),
                             QStringLiteral("Inv. Scope Screen")},
                            506, 56);
    // The hint names the copy the button makes now.
    mcbCopy->OnUpdateMe = [this](TAppl_Switcher*) {
        // An index outside the list falls back to entry 1. Item 4 gives "Scope Screen", while -1
        // gives "Full Window"; the text found is put into the translated hint.
        const int item = mcbCopy->GetMenuItemSelect();
        const QString chosen = mcbCopy->MenuItems().value(item, mcbCopy->MenuItems().value(1));
        mcbCopy->setToolTip(FillPercentS(GetS(QStringLiteral("Copy____ToClipboard")), {chosen}));
    };
    // The positions of these three entries are the item numbers HelpRequested switches on.
    mcbHelp = CommandButton(p, "mcbHelp", "Help", "SHADOW:Help",
                            {QStringLiteral("Kestra IV &Help"), QStringLiteral("About..."), QStringLiteral("Instrument Info...")},
                            570, 56);
}

// Places seven text zones from left to right, each starting where the last one ended plus a gap:
// 15, 128, 241, 354, 473, 652 and 807. The display zone therefore ends at 957, which is why
// LayOutStrips shows it only when the middle is wider than 960.
void TMorda_fr::CreateTopTextZones()
{
    const char* const names[7] = {"ttzCh1", "ttzCh2", "ttzCh3", "ttzCh4", "ttzAcqTB", "ttzTrig", "ttzDisplay"};
    const int widths[7] = {110, 110, 110, 110, 170, 146, 150};
    const int gaps[6] = {3, 3, 3, 9, 9, 9};
    int left = 15;
    for (int i = 0; i < 7; ++i) {
        auto* z = new TTopTextZone(hspTopText);
        z->setObjectName(QString::fromLatin1(names[i]));
        z->setGeometry(left, 2, widths[i], 36);
        // Empty until their features write them.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) z->SetStrVal(r, c, QString());
        if (i < 4) ttzCh[i] = z;
        // There is no gap after the last zone; the test also keeps the index inside the six-entry
        // gaps array.
        if (i < 6) left += widths[i] + gaps[i];
    }
    // The three zones that are not channels are picked out by object name, so these strings must
    // match the names array above. A mismatch would leave the member unset.
    const QList<TTopTextZone*> zones = hspTopText->findChildren<TTopTextZone*>(QString(), Qt::FindDirectChildrenOnly);
    for (TTopTextZone* z : zones) {
        if (z->objectName() == QLatin1String("ttzAcqTB")) ttzAcqTB = z;
        if (z->objectName() == QLatin1String("ttzTrig")) ttzTrig = z;
        if (z->objectName() == QLatin1String("ttzDisplay")) ttzDisplay = z;
    }
}

// Builds four channel columns 130 pixels apart, then the timebase, trigger and enlarged-editor
// controls. Object names and command paths are put together from the channel name: for n = 1, x is
// 134, the button is "aoobCh2" and its path ":Ch2:Display". The fourth column ends at 520, just
// before the timebase group at 524.
void TMorda_fr::CreatePermanentStrip()
{
    QWidget* p = hspPermanent;
    for (int n = 0; n < 4; ++n) {
        const int x = 4 + n * 130;
        const QString ch = QStringLiteral("Ch%1").arg(n + 1);
        aoobCh[n] = new TApplOnOffButton(p);
        aoobCh[n]->setObjectName(QStringLiteral("aoob") + ch);
        aoobCh[n]->SetCaption(ch);
        // As wide as the Pos/Ofs selector under it, so that its caption shows whole.
        aoobCh[n]->setGeometry(x + 98, 2, 28, 45);
        aoobCh[n]->SetMnemonics(QStringLiteral(":") + ch + QStringLiteral(":Display"));
        edChScale[n] = Editor(p, QStringLiteral("ed") + ch + QStringLiteral("Scale"), ch + QStringLiteral(" Scale"),
                              QStringLiteral(":") + ch + QStringLiteral(":Scale"), QRect(x, 2, 96, 45));
        edChOffset[n] = Editor(p, QStringLiteral("ed") + ch + QStringLiteral("Offset"), ch + QStringLiteral(" Offset"),
                               QStringLiteral(":") + ch + QStringLiteral(":Offset"), QRect(x, 48, 96, 45));
        rbgChOfsPos[n] = RadioGrid(p, QStringLiteral("rbg") + ch + QStringLiteral("OfsPos"), QStringLiteral("Offset/Position"),
                                   {QStringLiteral("Pos"), QStringLiteral("Ofs")}, 1,
                                   QStringLiteral(":SHADOW:") + ch + QStringLiteral(":OfsPos"), QRect(x + 98, 48, 28, 45));
    }
    // The 524 here and the 563 of the two timebase editors are the four-channel places;
    // CorrectMordaByNumberOfChannels computes the same ones again from the grid's width, so a
    // change here needs one there.
    rbgTbPosDel = RadioGrid(p, QStringLiteral("rbgTbPosDel"), QStringLiteral("Position/Delay"),
                            {QStringLiteral("Pos"), QStringLiteral("Delay")}, 1, QStringLiteral(":NoGPIB:TbTrPosDel"),
                            QRect(524, 2, 40, 91));
    edTbScale = Editor(p, QStringLiteral("edTbScale"), QStringLiteral("Timebase"), QStringLiteral("N/U"),
                       QRect(563, 2, 96, 45));
    edTbPosition = Editor(p, QStringLiteral("edTbPosition"), QStringLiteral("Position"), QStringLiteral("N/U"),
                          QRect(563, 48, 96, 45));
    // Starts with the design captions and a height of 69; SetPermanentTrigSourceItems replaces
    // both according to the instrument's inputs.
    rbgTrigSource = RadioGrid(p, QStringLiteral("rbgTrigSource"), QStringLiteral("Trigger Source"), DesignTrigSources(),
                              1, QStringLiteral(":Trig:Analog:Source"), QRect(664, 2, 40, 69));
    rbgTrigMode = RadioGrid(p, QStringLiteral("rbgTrigMode"), QStringLiteral("Trigger Mode"),
                            {QStringLiteral("Freerun"), QStringLiteral("Trig'd")}, 2, QStringLiteral(":Trig:Mode"),
                            QRect(708, 2, 104, 20));
    edTrigLevel = Editor(p, QStringLiteral("edTrigLevel"), QStringLiteral("Trigger Level"), QStringLiteral("N/U"),
                         QRect(708, 24, 104, 45));
    rbgTrigSlope = RadioGrid(p, QStringLiteral("rbgTrigSlope"), QStringLiteral("Slope"),
                             {QStringLiteral("Rising"), QStringLiteral("Falling")}, 2, QStringLiteral("N/U"),
                             QRect(708, 71, 104, 20));
    edKingSizeEditor = new TApplKingSizeEditor(p);
    edKingSizeEditor->setObjectName(QStringLiteral("edKingSizeEditor"));
    edKingSizeEditor->SetMnemonics(QStringLiteral("N/U"));
    // FormShow sets this rectangle and that of the close button again at every show, so both
    // places must be changed together.
    edKingSizeEditor->setGeometry(815, 15, 171, 77);
    edKingSizeEditor->SetSwitherVisible(false);
    // The display's enlarged editor docks here; its close button hides it.
    pbKingSizeEditHide = new TApplePassiveBtn(p);
    pbKingSizeEditHide->setObjectName(QStringLiteral("pbKingSizeEditHide"));
    pbKingSizeEditHide->SetCaption(QStringLiteral("Close"));
    pbKingSizeEditHide->setGeometry(993, 15, 43, 47);
    pbKingSizeEditHide->hide();
    pbKingSizeEditHide->OnClick = [](TApplePassiveBtn*) { HideKingSizeEditor(); };
}

// Creates the page buttons as a single check grid. Its items come from ToolbarCaptions in
// page-kind order, so a button's index stands for its page kind; eight columns put the sixteen
// captions in two rows.
void TMorda_fr::CreateToolbar()
{
    MainToolbars = new TApplCheckBtnsGrid(hspToolBar);
    MainToolbars->setObjectName(QStringLiteral("MainToolbars"));
    MainToolbars->SetCaption(QStringLiteral("Toolbar"));
    MainToolbars->SetItems(ToolbarCaptions());
    MainToolbars->SetColumns(8);
    MainToolbars->SetLabelInvisible(true);
    MainToolbars->setGeometry(1, 2, 805, 38);
    MainToolbars->SetMnemonics(QStringLiteral("Shadow:Toolbar"));
}

void TMorda_fr::SetOwnStripShown(int Strip, bool Shown)
{
    // Other indexes are ignored, as they would write outside gOwnStrip. For 0 and 1 the flag shows
    // an effect only until the display's own switch is registered, because StripWanted prefers
    // that switch.
    if (Strip < 0 || Strip > 2) return;
    gOwnStrip[Strip] = Shown;
    // The measurement area is hidden by its page control and not by the layout, so its flag alone
    // would change nothing.
    if (Strip == 2) SetMeasAreaVisible(Shown);
    FormResize();
}

void TMorda_fr::SetMeasAreaVisible(bool Visible)
{
    // The page control is told only about a real change, while the layout runs in either case.
    if (page_ctrl_MeasurementArea->MyVisible() != Visible) page_ctrl_MeasurementArea->SetMyVisible(Visible);
    FormResize();
}

// ---- size and layout -------------------------------------------------------------------------------------

int TMorda_fr::ClientTop() const
{
    // Uses the height the bar asks for and not its present one, so the result is already right
    // before LayOutStrips has given the bar its place.
    return MainMenu ? MainMenu->sizeHint().height() : 0;
}

// Limits the whole window to 1280 x 730. A 1920 x 1080 screen gives 1280 x 730, and a 1024 x 768
// screen gives 1024 x 728, leaving 40 pixels of height. The two height rules meet at 770, where
// both yield 730.
QSize TMorda_fr::DefaultWindowSize(QSize screen)
{
    const int width = std::min(screen.width(), 1280);
    const int height = screen.height() < 770 ? screen.height() - 40 : 730;
    return {width, height};
}

void TMorda_fr::SetDefaultSizeOfWindow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1280 x 1024 one is assumed, so the arithmetic below still has
    // sensible limits.
    const QSize screenSize = screen ? screen->size() : QSize(1280, 1024);
    const QSize size = DefaultWindowSize(screenSize);
    // The sizes are the whole window's; the frame around the client area is
    // known once the window is shown (until then there is none).
    const QRect whole = frameGeometry();
    // The difference between outer and client size is the frame; negative values are raised to 0
    // so that they cannot enlarge the client area.
    const QSize frame = (whole.size() - this->size()).expandedTo(QSize(0, 0));
    // Centres the new size on the window's present place, then pulls it back from the right edge
    // and keeps 50 pixels free at the bottom. The pull-back can give negative values on a small
    // screen, which the final move raises to 0.
    int left = whole.x() + (whole.width() - size.width()) / 2;
    int top = whole.y() + (whole.height() - size.height()) / 2;
    if (left + size.width() > screenSize.width()) left = screenSize.width() - size.width();
    if (top + size.height() + 50 > screenSize.height()) top = screenSize.height() - size.height() - 50;
    // A maximised or minimised window returns to the normal state first, so that the size and
    // position below apply to the normal window.
    setWindowState(Qt::WindowNoState);
    // A larger screen lends the client area (the menu bar not counted) what
    // it lacks of 1272 x 684, as far as its room beyond 1280 x 770 goes.
    QSize client = size - frame;
    // On a screen 1300 wide with a frame of 16, the client width is 1264: it lacks 8 and the
    // screen has 20 to spare, so it becomes 1272. On a screen 1284 wide only 4 would be added,
    // giving 1268.
    if (screenSize.width() > 1280 && client.width() < 1272)
        client.rwidth() += std::min(1272 - client.width(), screenSize.width() - 1280);
    const int below = client.height() - ClientTop();
    // With a client height of 700 and a menu bar of 22, 678 remain below the bar. A screen 1080
    // high has 310 to spare, so the missing 6 are added and the client becomes 706 high.
    if (screenSize.height() > 770 && below < 684) client.rheight() += std::min(684 - below, screenSize.height() - 770);
    resize(client);
    move(std::max(left, 0), std::max(top, 0));
}

void TMorda_fr::SetMeasurementAreaHeight(int height)
{
    // The layout first settles the area's height limit, which re-applies its size mode.
    FormResize();
    // A negative height counts as 0, and at 0 the layout that follows hides the whole measurement
    // strip.
    page_ctrl_MeasurementArea->resize(page_ctrl_MeasurementArea->width(), std::max(height, 0));
    FormResize();
}

void TMorda_fr::MeasAreaHeightChanged(int height)
{
    // A height of 0 in the running program means the area was closed, so whatever switches it has
    // to follow. Outside that state the height alone is laid out and no setting is touched.
    if (height == 0 && UnitRunning()) {
        auto* h = FindHandlerAt<TOnOffAppleHandler>("Displ:MeasArea");
        if (h) {
            // Changed only when still on, so a collapse that was itself caused by switching the
            // area off does not write the setting again.
            if (h->GetValueForProgram()) h->ChangeValueFromProgram(false);
        } else if (!page_ctrl_MeasurementArea->MyVisible()) {
            // Without the display's switch the View item follows the area itself.
            gOwnStrip[2] = false;
            // Setting the check mark this way does not emit the action's triggered signal, so the
            // mark follows the area without acting as a user's choice.
            if (FMenus)
                if (QAction* a = FMenus->Action(QStringLiteral("actViewMeasArea"))) a->setChecked(false);
        }
    }
    FormResize();
}

void TMorda_fr::FormResize()
{
    // A size change of the result area while laying out runs the layout once more.
    if (FInResize) {
        // Several requests during one pass fold into this one flag, and the outer call repeats the
        // layout until a pass leaves it unset. Laying out directly from here would nest inside a
        // pass whose local positions are already outdated.
        FResizeAgain = true;
        return;
    }
    FInResize = true;
    do {
        FResizeAgain = false;
        LayOutStrips();
    } while (FResizeAgain);
    FInResize = false;
}

void TMorda_fr::LayOutStrips()
{
    // Places everything in one pass. T and A are measured downwards from below the menu bar, Y is
    // the lower limit moving upwards as strips are placed at the bottom, and G is the height left
    // between them for the result area and the screens.
    const int top = ClientTop();
    if (MainMenu) MainMenu->setGeometry(0, 0, width(), top);
    const int W = width();
    const int H = height() - top;
    // The side rectangles are set even without pages, since ViewSideMenus reads them later in this
    // pass.
    FRectSideMenu[0] = QRect(0, top, 230, H);
    FRectSideMenu[1] = QRect(W - 230, top, 230, H);
    const bool leftPage = IsSideSlotShowingPage(0);
    const bool rightPage = IsSideSlotShowingPage(1);
    // L and R bound the middle part that the strips share. In a window 1280 wide, one page leaves
    // M = 1050 and two pages leave 820, at which the display text zone disappears.
    const int L = leftPage ? 230 : 0;
    const int R = rightPage ? W - 230 : W;
    const int M = R - L;
    FMiddleWidth = M;
    for (TBevelPanel* strip : {pnlSystem, BevelPanelTopText, pnlMeasurementArea, pnPermanentCtrl, pnlToolBar, HorizontalScroller}) {
        strip->SetBevelLeft(leftPage || strip == BevelPanelTopText || strip == pnlMeasurementArea);
        strip->SetBevelRight(rightPage);
    }
    if (ttzDisplay) ttzDisplay->setVisible(M > 960);

    const bool shown = FMenusAndToolbarsShown;
    pnlSystem->setGeometry(L, top, M, 28);
    PlaceLogo(pnlSystem);
    pnlSystem->setVisible(shown);
    pnlSystem->SetBevelTop(false);
    pnlSystem->SetBevelBottom(true);
    // The system strip's 28 pixels stay reserved even when it is hidden, so the top texts keep
    // their place.
    const int T = 28;

    // Must come after the side rectangles are computed, because it moves the shown pages into
    // them.
    ViewSideMenus();

    // Hiding the menus and toolbars takes the toolbar away whatever its switch says, but the
    // permanent strip follows its own switch alone.
    const bool toolbar = shown && StripWanted("Displ:Toolbar", 0);
    const bool permanent = StripWanted("Displ:Permanent", 1);
    HorizontalScroller->setGeometry(L, top + H - 8, M, 8);
    HorizontalScroller->SetBevelTop(!toolbar && !permanent);
    // With H = 700 and both strips shown, Y goes from 692 to 648 and then to 553. A hidden strip
    // gets a geometry too but takes nothing from Y, so the permanent strip moves down into the
    // toolbar's room when that is hidden.
    int Y = H - 8;
    pnlToolBar->setGeometry(L, top + Y - 44, M, 44);
    pnlToolBar->setVisible(toolbar);
    pnlToolBar->SetBevelTop(!permanent);
    if (toolbar) Y -= 44;
    pnPermanentCtrl->setGeometry(L, top + Y - 95, M, 95);
    pnPermanentCtrl->setVisible(permanent);
    if (permanent) Y -= 95;
    // The inner panels are sized to the strip less its bottom pixel row. The strips must already
    // have their new heights here, and the top-text strip's height is set only further down.
    for (TBevelPanel* strip : {pnlSystem, pnlToolBar, pnPermanentCtrl, BevelPanelTopText})
        for (QObject* o : strip->children())
            if (auto* inner = dynamic_cast<THorizontalScrollPanel*>(o)) inner->setGeometry(0, 0, M, strip->height() - 1);

    BevelPanelTopText->setGeometry(L, top + T, M, 40);
    BevelPanelTopText->show();
    InitTopTextZones(hspTopText);
    const int A = T + 40;
    int G = Y - A;
    // The screen container fills the screens strip; made on the first resize.
    if (!FScopeCRT) {
        FScopeCRT = new TScopeCRT(pnlScreens);
        FScopeCRT->setObjectName(QStringLiteral("ScopeCRT"));
    }
    TMyPageControl* pc = page_ctrl_MeasurementArea;
    // The result area may take about half of G, but must leave the screens their minimum height.
    // For G = 485 and a minimum of 200 the limits are 254 and 285, so 254 holds; the outer maximum
    // keeps the limit positive in a very low window. It is set before the height is read, as it
    // can change that height.
    pc->SetAbsoluteMaxHeight(std::max(1, std::min(G * 5 / 10 + 12, G - FScopeCRT->GetScopeCRTMinHeight())));
    pc->resize(807, pc->height());
    // Cut to the room there is, so the strip cannot reach above the top texts; without room it
    // becomes 0 and the strip is hidden.
    const int h = std::min(pc->height(), std::max(G, 0));
    if (h < 1) {
        pnlMeasurementArea->hide();
    } else {
        pnlMeasurementArea->setGeometry(L, top + Y - h, M, h);
        pnlMeasurementArea->SetBevelTop(false);
        pnlMeasurementArea->SetBevelBottom(true);
        pnlMeasurementArea->show();
        // Only a shown result area takes height from the screens; otherwise G keeps its value and
        // they reach down to Y.
        G = Y - h - A;
    }
    pnlScreens->setGeometry(L, top + A, M, std::max(G, 0));
    pnlScreens->setVisible(shown);
    // When the middle is too small the container keeps its last size, and is not squeezed below
    // its minimum height.
    if (M > 0 && std::max(G, 0) >= FScopeCRT->GetScopeCRTMinHeight()) {
        // A record half drawn into screens of the old size is not finished
        // into the new ones: the running acquisition starts again.
        if (FScopeCRT->width() != M || FScopeCRT->height() != std::max(G, 0)) BreakAcquisition(false);
        FScopeCRT->SetSizeAndPosition(0, 0, M, std::max(G, 0));
    }
    // Repeated at each layout because the side pages, which belong to the tab chain, may have come
    // or gone.
    SetMordaTabStopes();
}

void TMorda_fr::resizeEvent(QResizeEvent* event)
{
    TLanguageForm::resizeEvent(event);
    FormResize();
}

void TMorda_fr::showEvent(QShowEvent* event)
{
    TLanguageForm::showEvent(event);
    FormShow();
}

void TMorda_fr::FormShow()
{
    // The colours and the editor's place up to the first-show test are set at every show; what
    // follows that test runs once.
    pnlSystem->SetColor(QColor(206, 206, 206));
    hspSystem->SetColor(QColor(206, 206, 206));
    // The top-text panel has the screen colour (SetScreenElementColor).
    for (TBevelPanel* strip : {pnPermanentCtrl, pnlToolBar, HorizontalScroller}) strip->SetColor(QColor(238, 238, 238));
    edKingSizeEditor->setGeometry(815, 15, 171, 77);
    pbKingSizeEditHide->setGeometry(993, 15, 43, 47);
    if (FFirstShowDone) return;
    // Set before the steps below, so that a further show event arriving while they run does not
    // start them again.
    FFirstShowDone = true;
    // Shown, the window has its frame: the default size, first given before
    // there was one, is that of the whole window. A position saved by the
    // user replaces it in the post-show start.
    SetDefaultSizeOfWindow();
    // The post-show start runs once the window is up, outside this event.
    MainWindowShown();
    MainToolbars->setGeometry(1, MainToolbars->y(), 805, MainToolbars->height());
    ZoomDefinedScales().Update(false);
    // The scales of the shown signals are the area's page until a feature chooses another.
    if (page_ctrl_MeasurementArea->ActivePageIndex() < 0 && page_ctrl_MeasurementArea->GetPage(mrtScales))
        page_ctrl_MeasurementArea->SetActivePage(mrtScales);
    FormResize();
}

// ---- services -------------------------------------------------------------------------------------------

void TMorda_fr::ViewSideMenus()
{
    // During the start phase pages are left where they are; the first layout after it places them.
    if (IsUnitStartPhase()) return;
    for (int side = 0; side < 2; ++side)
        if (TAppleSideMenuForm* page = SideMenuPageForms[side]) {
            // Each page is moved to the rectangle of the last layout and raised, so that
            // neighbouring strips cannot cover it.
            page->ShowSideMenuWithHot(FRectSideMenu[side]);
            page->raise();
        }
    update();
}

void TMorda_fr::CloseSideMenu(bool CloseLeft, bool CloseRight)
{
    // The shown sides are read from the menu's radio items and not from the page slots. An item
    // that does not exist counts as not checked.
    auto checked = [this](const char* name) {
        QAction* a = FMenus->Action(QString::fromLatin1(name));
        return a && a->isChecked();
    };
    const bool left = checked("actLeftSideMenu") || checked("actBothSideMenu");
    const bool right = checked("actRightSideMenu") || checked("actBothSideMenu");
    const bool newLeft = left && !CloseLeft;
    const bool newRight = right && !CloseRight;
    // Nothing is triggered when the request changes nothing, such as closing the left side while
    // only the right is shown.
    if ((newLeft == left && newRight == right) || (newLeft && newRight)) return;
    // With both sides shown, closing the left selects "actRightSideMenu"; closing the only shown
    // side selects "actNoneSideMenu". Triggering the item takes the same way as a user's choice,
    // so the check marks follow.
    const char* target = newLeft ? "actLeftSideMenu" : newRight ? "actRightSideMenu" : "actNoneSideMenu";
    if (QAction* a = FMenus->Action(QString::fromLatin1(target))) a->trigger();
}

// Opening or closing the left page shifts the middle part by 230 pixels, and the cursor moves
// along to stay over the same spot. The distance must equal the page width used in LayOutStrips.
void TMorda_fr::MoveCursorByLeftMenu(bool NowLM, bool PredLM)
{
    if (NowLM == PredLM) return;
    const QPoint p = QCursor::pos();
    QCursor::setPos(p.x() + (NowLM ? 230 : -230), p.y());
}

// Gives the region in window coordinates, from the top texts down to the end of the result area,
// or of the screens when that area is hidden. The corners are inclusive, as QRect's right and
// bottom are.
void TMorda_fr::GetCrtRegion(QRect& Rect) const
{
    const QRect crt = pnlScreens->geometry();
    const int bottom = pnlMeasurementArea->isVisible() ? pnlMeasurementArea->geometry().bottom() : crt.bottom();
    Rect = QRect(QPoint(crt.left(), BevelPanelTopText->y()), QPoint(crt.right(), bottom));
}

void TMorda_fr::SetMordaTabStopes()
{
    // Left page, permanent strip, toolbar, right page.
    QList<QWidget*> order;
    if (SideMenuPageForms[0]) order << SideMenuPageForms[0];
    order << pnPermanentCtrl << pnlToolBar;
    if (SideMenuPageForms[1]) order << SideMenuPageForms[1];
    // Tab order is set pair by pair, so each widget is linked to its successor; a side without a
    // page is simply absent from the chain.
    for (int i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

void TMorda_fr::CorrectMordaByNumberOfChannels(int ChannelsCount)
{
    FChannelCount = ChannelsCount;
    FMenus->CorrectByNumberOfChannels(ChannelsCount);
    for (int n = 1; n < 4; ++n) {
        // Here n counts from 0, so n = 1 is channel 2. Channels 3 and 4 come as a pair: a count of
        // 3 shows the same controls as a count of 2, and channel 1 is not touched.
        const bool on = n == 1 ? ChannelsCount >= 2 : ChannelsCount >= 4;
        if (ttzCh[n]) ttzCh[n]->setVisible(on);
        aoobCh[n]->SetSwitherVisible(on);
        edChScale[n]->SetSwitherVisible(on);
        edChOffset[n]->SetSwitherVisible(on);
        rbgChOfsPos[n]->SetSwitherVisible(on);
    }
    // With fewer than four channels the timebase group moves left into the free room. The editors
    // start one pixel inside the 40 wide grid, so 524 gives 563, the place from
    // CreatePermanentStrip, and 400 gives 439.
    const int left = ChannelsCount == 4 ? 524 : 400;
    rbgTbPosDel->move(left, rbgTbPosDel->y());
    edTbScale->move(left + rbgTbPosDel->width() - 1, edTbScale->y());
    edTbPosition->move(left + rbgTbPosDel->width() - 1, edTbPosition->y());
}

void TMorda_fr::Set_TTZ_Chs_Invisible(bool Value)
{
    SetChannelTopTextsHidden(Value);
}

void TMorda_fr::Hide_ShowAnyMenusAndToolbars(bool Value)
{
    // Covers the system strip, the toolbar and the screens, which LayOutStrips shows by this flag;
    // the top texts and the permanent strip remain. Availability is refreshed after the layout.
    FMenusAndToolbarsShown = Value;
    FormResize();
    FMenus->RefreshAvailability();
}

void TMorda_fr::ShowHideEnableDisableModelSensitiveMenu()
{
    FMenus->ShowHideEnableDisableModelSensitiveMenu();
}

// Gives the trigger source grid the captions of the inputs the instrument has. An empty caption
// holds its place, so the items after it keep their index: "Ext" is item 3 with one or two inputs
// and item 4 beside four channels.
void TMorda_fr::SetPermanentTrigSourceItems()
{
    QStringList items;
    int height = 69;
    // Tested before the plain four-input case, which would otherwise be taken first on an
    // instrument that also has the external input. Its fifth named item needs the greater height.
    if (HasFourChannelsAndExtInput()) {
        items = {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"), QStringLiteral("Ch4"), QStringLiteral("Ext")};
        height = 85;
    } else if (HasFourInputs()) {
        items = {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"), QStringLiteral("Ch4"), QStringLiteral(" ")};
    } else if (HasTwoInputs()) {
        items = {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QString(), QStringLiteral("Ext")};
    } else {
        items = {QStringLiteral("Ch1"), QString(), QString(), QStringLiteral("Ext")};
    }
    rbgTrigSource->SetItems(items);
    rbgTrigSource->resize(rbgTrigSource->width(), height);
}

void TMorda_fr::SetDesignTrigSourceItems()
{
    rbgTrigSource->SetItems(DesignTrigSources());
    rbgTrigSource->resize(rbgTrigSource->width(), 69);
}

void TMorda_fr::SetScreenElementColor(uint32_t colour)
{
    // The lowest byte is red, then green, then blue: 0x0000FF is pure red and 0xFF0000 pure blue.
    // The top byte is ignored.
    const QColor c(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    for (TPanel* p : std::initializer_list<TPanel*>{pnlMeasurementArea, hspMeasurementArea, BevelPanelTopText, hspTopText})
        if (p) p->SetColor(c);
}

void TMorda_fr::SetMenuSourcesItemsEnablity(int index, bool value)
{
    FMenus->SetMenuSourcesItemsEnablity(index, value);
}

bool TMorda_fr::MenuSourceItemEnabled(int index) const { return FMenus->MenuSourceItemEnabled(index); }

void TMorda_fr::ReflectTheSideMenuPagesOntoMainMenu() { FMenus->ReflectTheSideMenuPagesOntoMainMenu(); }

void TMorda_fr::HideUnavailableToolbars() { FMenus->HideUnavailableToolbars(); }

// Replaces an override cursor that is already set and does not push another, so repeated calls do
// not deepen Qt's cursor stack. The immediate repaint updates the window even if long work follows
// before events are handled again.
void TMorda_fr::SetHourGlassCursor()
{
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    repaint();
}

// Removes every override cursor on the stack, including those set elsewhere in the program, so the
// normal cursor returns after a single call.
void TMorda_fr::SetDefaultCursor()
{
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    repaint();
}

void TMorda_fr::SetBusy(bool busy)
{
    // Disabling the window disables its child controls as well, so neither clicks nor keys reach
    // them while the work runs.
    setEnabled(!busy);
    if (busy)
        SetHourGlassCursor();
    else
        SetDefaultCursor();
}

// ---- events --------------------------------------------------------------------------------------------------

void TMorda_fr::closeEvent(QCloseEvent* event)
{
    // Stays false unless FormCloseQuery agrees, so a query that fails with a program error leaves
    // the window open.
    bool canClose = false;
    try {
        canClose = FormCloseQuery();
    } catch (const EKestraError& e) {
        // A refused close (clients still attached) is an error like any other.
        HandleEscapedException(e);
        canClose = false;
    }
    if (!canClose) {
        event->ignore();
        return;
    }
    // The timers stop before FormClose, so that no tick can run into a window that is being shut
    // down.
    StopMainLoop();
    FormClose();
    event->accept();
    // The program ends with its main window, also when it was hidden or
    // another top-level window is still open.
    EndMessageLoop();
}

bool TMorda_fr::event(QEvent* event)
{
    // The message handler sees each event first; one it has dealt with goes no further, not even
    // to the help-mode test below.
    if (HandleMainWindowMessage(event)) return true;
    // Activating the window ends the What's This mode.
    if (event->type() == QEvent::WindowActivate && FMenus && FMenus->HelpMode()) FMenus->SetHelpMode(false);
    return TLanguageForm::event(event);
}

void TMorda_fr::keyPressEvent(QKeyEvent* event)
{
    if (FMenus && FMenus->HelpMode()) {
        // Any key ends the mode and goes nowhere else.
        FMenus->SetHelpMode(false);
        event->accept();
        return;
    }
    TLanguageForm::keyPressEvent(event);
}

void TMorda_fr::mousePressEvent(QMouseEvent* event)
{
    if (FMenus && FMenus->HelpMode() && event->button() == Qt::LeftButton) {
        // Finds the control under the point; where no child lies there, the window itself is the
        // target, so the click still has a help context to look for.
        QWidget* target = childAt(event->position().toPoint());
        FMenus->HelpModeClick(target ? target : this);
        event->accept();
        return;
    }
    TLanguageForm::mousePressEvent(event);
}

// ---- main loop ---------------------------------------------------------------------------------------------

void TMorda_fr::StartMainLoop()
{
    // Each timer is made once and reused by later starts, since a second connection would run
    // every tick twice. As children of the window they are deleted with it.
    if (!Main_Acq_Process_Timer) {
        Main_Acq_Process_Timer = new QTimer(this);
        Main_Acq_Process_Timer->setTimerType(Qt::PreciseTimer);
        connect(Main_Acq_Process_Timer, &QTimer::timeout, this, [this] {
            RunMainLoopTick(Main_Acq_Process_Timer);
            // Checked after each tick, because what the tick did may have changed whether there is
            // work left.
            RestPersistenceWithTheLoop();
        });
    }
    Main_Acq_Process_Timer->start(1);
    if (!TimerForVariablePersist) {
        TimerForVariablePersist = new QTimer(this);
        TimerForVariablePersist->setInterval(50);
        connect(TimerForVariablePersist, &QTimer::timeout, this, [this] { TimerForVariablePersistTimer(); });
    }
    TimerForVariablePersist->start();
}

// While the main loop rests (stopped, nothing to do) the persistence tick has
// nothing to age either (frozen screens keep their picture): it rests too, and
// ticks again once the loop works.
void TMorda_fr::RestPersistenceWithTheLoop()
{
    // A tick may itself have stopped the loop. Without the running test, the persistence timer
    // could be started again after StopMainLoop had stopped it.
    if (!TimerForVariablePersist || !MainLoopRunning()) return;
    const bool rest = MainLoopMayRest();
    // Started or stopped only on a change: starting an active timer would begin its 50 ms anew at
    // every loop tick, and it might not fire at all.
    if (rest && TimerForVariablePersist->isActive()) TimerForVariablePersist->stop();
    else if (!rest && !TimerForVariablePersist->isActive()) TimerForVariablePersist->start();
}

// The timers are kept for the next start. The null tests allow a stop before the loop was ever
// started.
void TMorda_fr::StopMainLoop()
{
    if (Main_Acq_Process_Timer) Main_Acq_Process_Timer->stop();
    if (TimerForVariablePersist) TimerForVariablePersist->stop();
}

void TMorda_fr::TimerForVariablePersistTimer()
{
    // Frozen screens keep their persistence picture while stopped.
    const int run = GetRunControl();
    // Any run state other than 1 or 2 leaves the picture as it is, and the timer keeps ticking.
    if (run != 1 && run != 2) return;
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    // Ticks never overlap: the timer rests while one runs.
    const bool wasActive = TimerForVariablePersist && TimerForVariablePersist->isActive();
    // The restart afterwards begins a full 50 ms interval, so slow drawing still leaves a pause
    // between ticks. A timer that was not active before the call is not started by it.
    if (wasActive) TimerForVariablePersist->stop();
    crt->OtrabotatjPreryvaniePoTajmeru();
    if (wasActive) TimerForVariablePersist->start();
}

bool TMorda_fr::MainLoopRunning() const { return Main_Acq_Process_Timer && Main_Acq_Process_Timer->isActive(); }

TMorda_fr* Morda_fr() { return Window(); }

// Creates the window on the first call and returns the same one later. The pointer is assigned
// after the constructor has finished, so code running during construction still sees no window.
TMorda_fr* CreateMainWindow()
{
    if (!Window()) {
        Window() = new TMorda_fr();
        SetMainWindowWidget(Window());
    }
    return Window();
}

// Works without a window too, as deleting null does nothing, though MainWindowFreed is called in
// that case as well. The pointers are cleared again after the delete.
void FreeMainWindow()
{
    MainWindowFreed();
    delete Window();
    Window() = nullptr;
    SetMainWindowWidget(nullptr);
}

namespace {
// Like the other small functions here, it looks the window up when called, so a hook can stay
// installed before the window is created and after it is freed.
void MainWindowHourGlassCursor()
{
    if (TMorda_fr* m = Morda_fr()) m->SetHourGlassCursor();
}
void MainWindowDefaultCursor()
{
    if (TMorda_fr* m = Morda_fr()) m->SetDefaultCursor();
}
void MainWindowSourceItem(int index, bool value)
{
    if (TMorda_fr* m = Morda_fr()) m->SetMenuSourcesItemsEnablity(index, value);
}
void MainWindowLayOut()
{
    if (TMorda_fr* m = Morda_fr()) m->FormResize();
}
} // namespace

// Connects lower layers to the window without making them depend on it. The functions test for the
// window themselves, so the hooks may be installed before CreateMainWindow; the last one goes
// straight to the exception handler.
void InstallMainWindowHooks()
{
    SetHourGlassCursorHook.Set(&MainWindowHourGlassCursor);
    SetDefaultCursorHook.Set(&MainWindowDefaultCursor);
    SetMenuSourcesItemsEnablityHook.Set(&MainWindowSourceItem);
    MainWindowFormResizeHook.Set(&MainWindowLayOut);
    SideMenusChangedHook.Set(&SideMenusChanged);
    LeftSideMenuShownChangedHook.Set(&LeftSideMenuShownChanged);
    NumberOfChannelsAppliedHook.Set(&NumberOfChannelsApplied);
    ReportAdcInfoFaultHook.Set(&HandleEscapedException);
}
