/*
 * Builds the main window's menu bar and the window's keyboard shortcuts, and keeps their marks and
 * enabled states in step with the settings, side menu pages and services behind them. The
 * constructor builds the menus, then loads the signal source states, then refreshes availability,
 * and each opening of a menu refreshes availability again. Entries are found by name, by numeric
 * page tag or by menu name in three maps, and carry their setting path or service name as a
 * property for the refresh to read. A click goes to a setting, a command, a service or a side menu
 * page; marks come back through mirrors registered on the settings and through a pass over the
 * visible side menu pages.
 */
#include "shell/MainMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/LowJitter.h"
#include "calibration/AccessLock.h"
#include "display/DisplayPages.h"
#include "framework/LanguageStrings.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/Languages.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "framework/UndoBuffer.h"
#include "framework/WindowServices.h"
#include "instrument/CommandProtocol.h"
#include "instrument/LanDialogs.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/NetworkSettingsDialogs.h"
#include "instrument/ProbeTestWindow.h"
#include "platform/Services.h"
#include "shell/MainLoop.h"
#include "shell/MainWindow.h"
#include "shell/TopCommands.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformSave.h"

namespace {

// Looked up again at each use instead of being kept, so a caller gets null, not a stale pointer,
// when the command isn't there.
TMainCommandAppleHandler* CopyCommand() { return FindHandlerAt<TMainCommandAppleHandler>(QStringLiteral("*Copy")); }
TCheckSwApplHandler* ToolbarCommand() { return HandlerAt<TCheckSwApplHandler>(QStringLiteral("SHADOW:Toolbar")); }

// The on/off value of a setting, or -1 when the setting does not exist.
int OnOffValue(const QString& path)
{
    if (auto* h = HandlerAt<TOnOffAppleHandler>(path)) return h->GetValueForProgram() ? 1 : 0;
    return -1;
}

// Writes only when the value differs, so asking for the value a setting already has changes
// nothing and sets off no mirror. A path without a setting is ignored.
void SetOnOff(const QString& path, bool value)
{
    if (auto* h = HandlerAt<TOnOffAppleHandler>(path))
        if (h->GetValueForProgram() != value) h->ChangeValueFromProgram(value);
}

// Two handler classes can run a command, each through its own call; a path with no handler, or
// with one of another class, does nothing. The -1 stands for the button itself as opposed to an
// item of its menu.
void ExecuteCommand(const QString& path)
{
    TAppleHandler* h = HandlerAt(path);
    if (auto* m = dynamic_cast<TMainCommandAppleHandler*>(h)) m->ReportButtonOrMenuEventsFromSwitcher(-1);
    else if (auto* c = dynamic_cast<TSideCommandAppleHandler*>(h)) c->CommandBtnPressedFromSwither();
}

// The position is the signal source index: Ch1 is 0, F1 is 4, M1 is 8. BuildFile makes the "Save"
// submenus under these names and SetMenuSourcesItemsEnablity finds them again by the same names,
// so both depend on this order.
const char* const kSourceNames[12] = {"Ch1", "Ch2", "Ch3", "Ch4", "F1", "F2", "F3", "F4", "M1", "M2", "M3", "M4"};

} // namespace

// Splits a page tag into page kind, panel and signal. The hundreds less one are the kind, the tens
// digit is the panel and the ones digit the signal: 104 gives 0, 0, 4 (channel 4) and 1020 gives
// 9, 2, 0 (second eye diagram panel). A panel or signal above 9 doesn't fit this form.
TPageActionTag DecodePageActionTag(int Tag)
{
    return {Tag / 100 - 1, (Tag / 10) % 10, Tag % 10};
}

// Follows one setting: its refresh runs whenever the setting changes.
struct TMainMenus::TMirror : public TApplSwitcherLink {
    TAppleHandler* Handler = nullptr;
    std::function<void()> Refresh;
    ~TMirror() override
    {
        // The handler keeps a bare pointer to this link, so the link must be withdrawn before it
        // goes, or the next change of the setting would call a freed object.
        if (Handler) Handler->UnRegisterSwitcher(this);
    }
    void UpdateFromHandler() override
    {
        if (Refresh) Refresh();
    }
    // When the setting goes first, the pointer is cleared so that the destructor doesn't
    // unregister from a handler that no longer exists.
    void HandlerDestroyed(TAppleHandler*) override { Handler = nullptr; }
};

// The build steps come first because the later steps look entries up by name and pass over those
// not found.
TMainMenus::TMainMenus(TMorda_fr* Window) : QObject(Window), FWindow(Window)
{
    FBar = new QMenuBar(Window);
    BuildFile();
    BuildEdit();
    BuildView();
    BuildSetup();
    BuildMeasurements();
    BuildAnalysis();
    BuildSystem();
    BuildUtility();
    BuildHelp();
    BuildKeyboardActions();
    // All 15 states are read before the first one is applied, since applying a memory's state runs
    // Update_MemoAll_Actions, which looks at the flags of all four memories together.
    for (int i = 0; i < 15; ++i) FSources[i] = SignalSources().GetEnablity(i);
    for (int i = 0; i < 15; ++i) SetMenuSourcesItemsEnablity(i, FSources[i]);
    RefreshAvailability();
    // Menus show what exists at the moment they open.
    for (auto& [name, menu] : FMenus) connect(menu, &QMenu::aboutToShow, this, [this] { RefreshAvailability(); });
}

// Defined here and not in the header because TMirror is complete only in this file, and the owning
// pointers need the complete type to delete the mirrors.
TMainMenus::~TMainMenus() = default;

// Null for an unknown name. Callers test for it, which lets the update methods run while the menus
// are still being built.
QAction* TMainMenus::Action(const QString& Name) const
{
    const auto it = FActions.find(Name);
    return it == FActions.end() ? nullptr : it->second;
}

QAction* TMainMenus::PageAction(int Tag) const
{
    const auto it = FPageActions.find(Tag);
    return it == FPageActions.end() ? nullptr : it->second;
}

QMenu* TMainMenus::Menu(const QString& Name) const
{
    const auto it = FMenus.find(Name);
    return it == FMenus.end() ? nullptr : it->second;
}

// Creates an entry and records it under its name; a second entry with the same name would take the
// first one's place in the map. The window owns the action, not the menu, so an entry may have no
// menu at all, as the keyboard actions do. The function hangs on "triggered", which setChecked
// doesn't emit, so marks can be set from code without running the command. With an empty function
// nothing is connected.
QAction* TMainMenus::Add(QMenu* menu, const QString& name, const QString& caption, std::function<void()> run)
{
    auto* a = new QAction(caption, FWindow);
    a->setObjectName(name);
    if (menu) menu->addAction(a);
    if (run) connect(a, &QAction::triggered, this, [run] { run(); });
    FActions[name] = a;
    return a;
}

// Ties a refresh function to a setting for as long as this object lives. A missing setting gets no
// mirror, and its refresh is then never run from here.
void TMainMenus::Mirror(TAppleHandler* h, std::function<void()> refresh)
{
    if (!h) return;
    auto m = std::make_unique<TMirror>();
    m->Handler = h;
    m->Refresh = std::move(refresh);
    h->RegisterSwitcher(m.get());
    // Run once at once so the mark is right from the start and not only after the first change.
    // The refresh must therefore cope with a menu bar that is only partly built.
    m->Refresh();
    // Moving the owner into the list leaves the mirror at its address, so the pointer registered
    // above stays valid.
    FMirrors.push_back(std::move(m));
}

// Adds an entry that opens a side menu page and records it by tag as well as by name. Qt flips the
// mark of a checkable entry on a click; ExecutePageAction ends by setting the marks again from the
// pages really shown, so a click on the page already open doesn't leave it unmarked.
QAction* TMainMenus::AddPageAction(QMenu* menu, int tag, const QString& caption)
{
    QAction* a = Add(menu, QStringLiteral("actPage%1").arg(tag), caption, [this, tag] { ExecutePageAction(tag); });
    a->setCheckable(true);
    a->setData(tag);
    FPageActions[tag] = a;
    return a;
}

void TMainMenus::ExecutePageAction(int Tag)
{
    const TPageActionTag t = DecodePageActionTag(Tag);
    // Tags below 100 give a negative kind and tags from 1800 give 17 or more; neither opens a page
    // or starts an undo step.
    if (t.Kind < 0 || t.Kind > 16) {
        ConvertToolbarButtonToMenuNames(t.Kind);
        return;
    }
    const TSMKinds2 kind = ConvertToolbarButtonToMenuNames(t.Kind);
    // The page opens on the right only when the right side menu alone is shown (code 1). With the
    // left one, both or none shown (codes 0, 2 and 3) it goes to the left.
    const TSideOfMenu side = GetShownSideMenus() == 1 ? somRight : somLeft;
    // The undo step is opened before the change, so that the page switch belongs to it.
    UndoStartPutting();
    SetSideMenuByProgram(kind, t.Signal, t.Panel, side);
    ReflectTheSideMenuPagesOntoMainMenu();
}

// ---- File -------------------------------------------------------------------------------------

void TMainMenus::BuildFile()
{
    QMenu* file = FBar->addMenu(QStringLiteral("&File"));
    FMenus[QStringLiteral("File")] = file;

    QMenu* memory = file->addMenu(QStringLiteral("Waveform Memory"));
    FMenus[QStringLiteral("WaveformMemory")] = memory;
    for (int n = 1; n <= 4; ++n) {
        const QString path = QStringLiteral("Save:M%1:Visible").arg(n);
        // The new value is the opposite of what the setting holds, not of the entry's mark, which
        // Qt has already flipped. The mark is then set by the mirror below.
        QAction* v = Add(memory, QStringLiteral("actVisibleM%1").arg(n), QStringLiteral("Visible M%1").arg(n), [path] {
            const int now = OnOffValue(path);
            if (now < 0) return;
            UndoStartPutting();
            SetOnOff(path, now == 0);
        });
        v->setCheckable(true);
        // This first runs before "Visible All" and its companions exist; the group update inside
        // it finds no such entries and skips them. The constructor brings them up to date once
        // everything is built.
        Mirror(FindHandlerAt(path), [this, n] { SetVisibleOfMemoZoneInMenu(n - 1, OnOffValue(QStringLiteral("Save:M%1:Visible").arg(n)) == 1); });
    }
    memory->addSeparator();
    Add(memory, QStringLiteral("actVisibleAll"), QStringLiteral("Visible All"), [] { SetAllMemoriesVisible(true); });
    Add(memory, QStringLiteral("actInvisibleAll"), QStringLiteral("Invisible All"), [] { SetAllMemoriesVisible(false); });
    memory->addSeparator();
    // Captions count memories from 1 while the calls take them from 0: "Clear M3" passes 2.
    for (int n = 1; n <= 4; ++n)
        Add(memory, QStringLiteral("actClearM%1").arg(n), QStringLiteral("Clear M%1").arg(n), [n] { EraseMemoryFile(n - 1); });
    Add(memory, QStringLiteral("actClearAllMemo"), QStringLiteral("Clear All Memo"), [] { EraseAllMemoryFiles(); });

    QMenu* download = file->addMenu(QStringLiteral("Download Waveform"));
    FMenus[QStringLiteral("DownloadWaveform")] = download;
    for (int n = 1; n <= 4; ++n)
        Add(download, QStringLiteral("actDownloadM%1").arg(n), QStringLiteral("to Memory M%1").arg(n),
            [n] { PostLoadMemoryFromDisk(n - 1); });

    QMenu* save = file->addMenu(QStringLiteral("Save Waveform"));
    FMenus[QStringLiteral("SaveWaveform")] = save;
    for (int s = 0; s < 12; ++s) {
        const QString src = QString::fromLatin1(kSourceNames[s]);
        QMenu* sub = save->addMenu(src);
        sub->setObjectName(QStringLiteral("mnuSave") + src);
        FMenus[QStringLiteral("Save") + src] = sub;
        // Remembers which source's submenu was opened last. The entries below don't depend on it,
        // as each carries its own source index.
        connect(sub, &QMenu::aboutToShow, this, [this, s] { FSaveSource = s; });
        for (int n = 1; n <= 4; ++n)
            Add(sub, QStringLiteral("actSave%1toM%2").arg(src).arg(n), QStringLiteral("to Memory M%1").arg(n),
                [s, n] { PostSaveMemory(s, n - 1); });
        // Disk and database share one call; the flag selects the database.
        Add(sub, QStringLiteral("actSave%1toDisk").arg(src), QStringLiteral("to Disk ..."),
            [s] { PostSaveWaveformToDisk(s, false); });
        Add(sub, QStringLiteral("actSave%1toDatabase").arg(src), QStringLiteral("to Database ..."),
            [s] { PostSaveWaveformToDisk(s, true); });
    }

    QMenu* db = file->addMenu(QStringLiteral("Database"));
    FMenus[QStringLiteral("Database")] = db;
    Add(db, QStringLiteral("actDbDownload"), QStringLiteral("Download ..."), [] { LoadDatabaseFromDisk(); });
    QAction* dbVisible = Add(db, QStringLiteral("actDbVisible"), QStringLiteral("Visible"), [] {
        const int now = OnOffValue(QStringLiteral("Save:Disk:DBVisible"));
        if (now < 0) return;
        UndoStartPutting();
        SetOnOff(QStringLiteral("Save:Disk:DBVisible"), now == 0);
    });
    dbVisible->setCheckable(true);
    Mirror(FindHandlerAt(QStringLiteral("Save:Disk:DBVisible")), [this] { SetVisibleOfDatabaseActions(); });
    Add(db, QStringLiteral("actDbClear"), QStringLiteral("Clear"), [] { ClearDatabase(HandlerAt(QStringLiteral("Save:Disk:DBClear"))); });

    QMenu* setups = file->addMenu(QStringLiteral("Setups"));
    FMenus[QStringLiteral("Setups")] = setups;
    const struct {
        const char* name;
        const char* caption;
        const char* path;
    } setupItems[] = {{"actOpenSetup", "Open Setup...", "Save:Setup:Recall"},
                      {"actOpenFactorySetup", "Open Factory Setup", "Save:Setup:RecFact"},
                      {"actOpenPowerOffSetup", "Open Power Off Setup", "Save:Setup:RecLast"},
                      {"actSaveSetup", "Save Setup...", "Save:Setup:Save"},
                      {"actSaveAsDefaultSetup", "Save as Default Setup", "Save:Setup:SvAsDefault"}};
    for (const auto& item : setupItems) {
        const QString path = QString::fromLatin1(item.path);
        QAction* a = Add(setups, QString::fromLatin1(item.name), QString::fromLatin1(item.caption), [path] { ExecuteCommand(path); });
        // The path is kept on the entry so that RefreshAvailability can disable it while its
        // command doesn't exist.
        a->setProperty("CommandPath", path);
    }
    QAction* def = Add(file, QStringLiteral("actOpenDefaultSetup"), QStringLiteral("Open Default Setup"),
                       [] { ExecuteCommand(QStringLiteral("Save:Setup:RecDefault")); });
    def->setProperty("CommandPath", QStringLiteral("Save:Setup:RecDefault"));
    file->addSeparator();
    // Where no printer check is installed, printing goes ahead; where there is one, it must return
    // true first. The entry itself is enabled by the "PrintToPrinter" service, not by the check.
    Add(file, QStringLiteral("actPrintToPrinter"), QStringLiteral("Print to Printer"), [] {
        if (!HasMenuService(QStringLiteral("CheckPrinter")) || RunMenuService(QStringLiteral("CheckPrinter")))
            RunMenuService(QStringLiteral("PrintToPrinter"));
    })->setProperty("Service", QStringLiteral("PrintToPrinter"));
    Add(file, QStringLiteral("actPrint"), QStringLiteral("Print ..."), [] {
        if (!HasMenuService(QStringLiteral("CheckPrinter")) || RunMenuService(QStringLiteral("CheckPrinter")))
            RunMenuService(QStringLiteral("PrintWithDialog"));
    })->setProperty("Service", QStringLiteral("PrintWithDialog"));
    Add(file, QStringLiteral("actPrinterSetup"), QStringLiteral("Printer Setup ..."), [this] {
        if (HasMenuService(QStringLiteral("CheckPrinter")) && !RunMenuService(QStringLiteral("CheckPrinter"))) {
            // A failed check takes both print entries out of use, while Printer Setup itself isn't
            // marked as refused and can be tried again.
            SetActionRefused(QStringLiteral("actPrint"), true);
            SetActionRefused(QStringLiteral("actPrintToPrinter"), true);
            return;
        }
        RunMenuService(QStringLiteral("PrinterSetup"));
    })->setProperty("Service", QStringLiteral("PrinterSetup"));
    file->addSeparator();
    Add(file, QStringLiteral("actExit"), QStringLiteral("Exit"), [this] { FWindow->close(); });
}

// The refusal is stored on the entry as well as applied, because RefreshAvailability recomputes
// the enabled state at each menu opening and would otherwise switch the entry back on. Lifting a
// refusal still leaves the entry disabled when its service isn't installed.
void TMainMenus::SetActionRefused(const QString& Name, bool Refused)
{
    if (QAction* a = Action(Name)) {
        a->setProperty("Refused", Refused);
        a->setEnabled(!Refused && HasMenuService(a->property("Service").toString()));
    }
}

// Records whether a signal source exists and enables what depends on it: the source's "Save"
// submenu for the first 12, the visible and clear entries for a memory, and the database entries
// for snDB. An index outside 0 to 14 is ignored.
void TMainMenus::SetMenuSourcesItemsEnablity(int Index, bool Value)
{
    if (Index < 0 || Index >= 15) return;
    FSources[Index] = Value;
    if (Index < 12) {
        if (QMenu* m = Menu(QStringLiteral("Save") + QString::fromLatin1(kSourceNames[Index]))) m->menuAction()->setEnabled(Value);
        if (Index >= snM1 && Index <= snM4) {
            const int n = Index - snM1 + 1;
            if (QAction* a = Action(QStringLiteral("actVisibleM%1").arg(n))) a->setEnabled(Value);
            if (QAction* a = Action(QStringLiteral("actClearM%1").arg(n))) a->setEnabled(Value);
            // The flag was stored above, so the group entries are worked out with the new state of
            // this memory.
            Update_MemoAll_Actions();
        }
    } else if (Index == snDB) {
        if (QAction* a = Action(QStringLiteral("actDbVisible"))) a->setEnabled(Value);
        if (QAction* a = Action(QStringLiteral("actDbClear"))) a->setEnabled(Value);
    }
}

bool TMainMenus::MenuSourceItemEnabled(int Index) const
{
    return Index >= 0 && Index < 15 && FSources[Index];
}

// Sets the three entries that act on all memories, counting only memories that exist. With M1
// shown, M2 hidden and M3 and M4 absent, all three are enabled; with M1 alone and shown, "Visible
// All" is disabled because there is nothing left to show.
void TMainMenus::Update_MemoAll_Actions()
{
    bool any = false, anyInvisible = false, anyVisible = false;
    for (int n = 1; n <= 4; ++n) {
        if (!FSources[snM1 + n - 1]) continue;
        any = true;
        // A missing setting reads as -1 and so counts as invisible.
        const bool visible = OnOffValue(QStringLiteral("Save:M%1:Visible").arg(n)) == 1;
        anyVisible = anyVisible || visible;
        anyInvisible = anyInvisible || !visible;
    }
    if (QAction* a = Action(QStringLiteral("actClearAllMemo"))) a->setEnabled(any);
    if (QAction* a = Action(QStringLiteral("actVisibleAll"))) a->setEnabled(anyInvisible);
    if (QAction* a = Action(QStringLiteral("actInvisibleAll"))) a->setEnabled(anyVisible);
}

// Takes the memory counted from 0 and finds the entry counted from 1. The group entries follow,
// since one memory's change can alter what "Visible All" and "Invisible All" have left to do.
void TMainMenus::SetVisibleOfMemoZoneInMenu(int MemoZona, bool Visible)
{
    if (QAction* a = Action(QStringLiteral("actVisibleM%1").arg(MemoZona + 1))) a->setChecked(Visible);
    Update_MemoAll_Actions();
}

void TMainMenus::SetVisibleOfDatabaseActions()
{
    if (QAction* a = Action(QStringLiteral("actDbVisible"))) a->setChecked(OnOffValue(QStringLiteral("Save:Disk:DBVisible")) == 1);
}

// ---- Edit -------------------------------------------------------------------------------------

void TMainMenus::BuildEdit()
{
    QMenu* edit = FBar->addMenu(QStringLiteral("&Edit"));
    FMenus[QStringLiteral("Edit")] = edit;
    // The keys are read here because the simulated click that follows carries no modifiers and its
    // release comes 10 ms later, when Ctrl may be up again. The mark has to be set before the
    // click that leads to the copy.
    QAction* copy = Add(edit, QStringLiteral("ammEditCopy"), QStringLiteral("Copy"), [this] {
        // Ctrl+C alone copies at once (the copy reads and clears the mark).
        if (QGuiApplication::queryKeyboardModifiers() == Qt::ControlModifier) SetCtrlCPressed(true);
        ClickButton(FWindow->mcbCopy);
    });
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    edit->addSeparator();
    // A QActionGroup is exclusive by default, so checking one copy mode unchecks the others.
    FCopyGroup = new QActionGroup(this);
    const char* const captions[] = {"Copy Full Screen",  "Copy Full Window",  "Copy Client Area",
                                    "Copy Inv. Client Area", "Copy Scope Screen", "Copy Inv. Scope Screen"};
    for (int i = 0; i < 6; ++i) {
        QAction* a = Add(edit, QStringLiteral("actCopyMode%1").arg(300 + i), QString::fromLatin1(captions[i]), [i] {
            if (TMainCommandAppleHandler* h = CopyCommand()) h->ReportButtonOrMenuEventsFromSwitcher(i);
        });
        a->setCheckable(true);
        a->setData(300 + i);
        FCopyGroup->addAction(a);
    }
    // The setting decides the mark: a mode chosen elsewhere, such as on the button's own menu,
    // moves it too. The command is looked up again at each refresh and nothing changes if it is
    // gone.
    Mirror(CopyCommand(), [this] {
        if (TMainCommandAppleHandler* h = CopyCommand()) SetEditMenuRadioActions(h->GetRadioMenuChoicedItem());
    });
}

// Items 0 to 5 map to the entries 300 to 305; another number finds no entry and leaves the marks
// as they are.
void TMainMenus::SetEditMenuRadioActions(int Item)
{
    if (QAction* a = Action(QStringLiteral("actCopyMode%1").arg(300 + Item))) a->setChecked(true);
}

// ---- View -------------------------------------------------------------------------------------

QAction* TMainMenus::AddViewAction(QMenu* menu, const QString& name, const QString& caption, const QString& path,
                                   int fallback)
{
    // Added without a function because the handler needs the action itself, which exists only
    // after this call.
    QAction* a = Add(menu, name, caption);
    a->setCheckable(true);
    a->setProperty("CommandPath", path);
    const bool fixed = name == QLatin1String("actViewFixedPosition");
    const bool floating = name == QLatin1String("actViewFloatingPosition");
    connect(a, &QAction::triggered, this, [this, a, path, fixed, fallback] { ViewActionTriggered(a, path, fixed, fallback); });
    // Without a setting there is no mirror to set the mark. An entry backed by one of the window's
    // own strips (fallback 0 or more) then starts checked, the others unchecked.
    if (!FindHandlerAt(path)) a->setChecked(fallback >= 0);
    // Fixed Position and Floating Position follow the same setting with opposite marks: a value of
    // 1 checks the first and unchecks the second, and 0 does the reverse. The value -1, for a
    // setting that isn't there, leaves the mark alone.
    Mirror(FindHandlerAt(path), [a, path, floating, this] {
        const int v = OnOffValue(path);
        if (v >= 0) a->setChecked(floating ? v == 0 : v == 1);
        // The strips follow their switches at once.
        if (path == QLatin1String("Displ:Toolbar") || path == QLatin1String("Displ:Permanent")) FWindow->FormResize();
        if (path == QLatin1String("Displ:MeasArea") && v >= 0) FWindow->SetMeasAreaVisible(v == 1);
    });
    return a;
}

// Runs after a click on a View entry. Ordinary entries toggle their setting, whereas Fixed
// Position and Floating Position each write one set value, true and false, however often they are
// clicked.
void TMainMenus::ViewActionTriggered(QAction* action, const QString& path, bool fixedPosition, int fallback)
{
    const int now = OnOffValue(path);
    if (now < 0) {
        // Without the display's switch the window's own strip follows the item.
        if (fallback >= 0) FWindow->SetOwnStripShown(fallback, action->isChecked());
        return;
    }
    const bool fix = path == QLatin1String("Displ:TouchScrFix");
    const bool floating = fix && !fixedPosition;
    UndoStartPutting();
    // Qt has already flipped the mark: it now shows the opposite of before.
    SetOnOff(path, fix ? fixedPosition : action->isChecked());
    // Read back so that the mark shows what the setting holds. Clicking Fixed Position when it is
    // already on needs this: Qt has unchecked the entry, SetOnOff finds nothing to change, so no
    // mirror runs, and only the next line checks it again.
    const int after = OnOffValue(path);
    action->setChecked(floating ? after == 0 : after == 1);
    // The prefix covers both Displ:TouchScreen and Displ:TouchScrFix, so the touchscreen entry and
    // the two position entries all end here.
    if (path.startsWith(QLatin1String("Displ:TouchScr"))) ShowKingSizeEditor();
}

void TMainMenus::BuildView()
{
    QMenu* view = FBar->addMenu(QStringLiteral("&View"));
    FMenus[QStringLiteral("View")] = view;
    // The last argument is the number of the window's own strip that the entry controls when the
    // display setting is missing. The entries further down pass none.
    AddViewAction(view, QStringLiteral("actViewToolbar"), QStringLiteral("Toolbar"), QStringLiteral("Displ:Toolbar"), 0);
    AddViewAction(view, QStringLiteral("actViewPermanent"), QStringLiteral("Permanent Control"),
                  QStringLiteral("Displ:Permanent"), 1);
    AddViewAction(view, QStringLiteral("actViewMeasArea"), QStringLiteral("Measurement Area"),
                  QStringLiteral("Displ:MeasArea"), 2);
    view->addSeparator();
    FSidesGroup = new QActionGroup(this);
    const char* const sides[] = {"Left Side Menu", "Right Side Menu", "Both Side Menu", "No Side Menus"};
    const char* const names[] = {"actLeftSideMenu", "actRightSideMenu", "actBothSideMenu", "actNoneSideMenu"};
    // The loop index is the side menu code itself (0 left, 1 right, 2 both, 3 none), so the order
    // of both name lists must stay as it is. ShowMainMenuViewSideMenuStatus has the same list of
    // names.
    for (int tag = 0; tag < 4; ++tag) {
        QAction* a = Add(view, QString::fromLatin1(names[tag]), QString::fromLatin1(sides[tag]), [this, tag] {
            UndoStartPutting();
            SetShownSideMenus(tag);
            // Marks the entry from the code now in force, which need not be the one just asked
            // for.
            ShowMainMenuViewSideMenuStatus();
        });
        a->setCheckable(true);
        a->setData(tag);
        FSidesGroup->addAction(a);
    }
    view->addSeparator();
    AddPageAction(view, 410, QStringLiteral("Display Style/Screen"));
    AddPageAction(view, 420, QStringLiteral("Display View/Color"));
    view->addSeparator();
    AddViewAction(view, QStringLiteral("actViewTouchscreen"), QStringLiteral("Touchscreen"), QStringLiteral("Displ:TouchScreen"));
    AddViewAction(view, QStringLiteral("actViewFixedPosition"), QStringLiteral("Fixed Position"),
                  QStringLiteral("Displ:TouchScrFix"));
    AddViewAction(view, QStringLiteral("actViewFloatingPosition"), QStringLiteral("Floating Position"),
                  QStringLiteral("Displ:TouchScrFix"));
    view->addSeparator();
    AddViewAction(view, QStringLiteral("actViewLargeDots"), QStringLiteral("Large Dots Enabled"), QStringLiteral("Displ:Dot3x3"));
    // The desktop's window managers keep the title bar's menu to themselves,
    // so the window's own "Default Size" item lives here.
    view->addSeparator();
    Add(view, QStringLiteral("actDefaultSize"), GetS(QStringLiteral("DefaultSize")), [this] { FWindow->SetDefaultSizeOfWindow(); });
}

// Checks the entry for the current code; the exclusive group unchecks the other three. A code
// outside 0 to 3 leaves the marks unchanged.
void TMainMenus::ShowMainMenuViewSideMenuStatus()
{
    const int code = GetShownSideMenus();
    const char* const names[] = {"actLeftSideMenu", "actRightSideMenu", "actBothSideMenu", "actNoneSideMenu"};
    if (code >= 0 && code < 4)
        if (QAction* a = Action(QString::fromLatin1(names[code]))) a->setChecked(true);
}

// ---- Setup, Measurements, Analysis ---------------------------------------------------------------

void TMainMenus::BuildSetup()
{
    QMenu* setup = FBar->addMenu(QStringLiteral("&Setup"));
    FMenus[QStringLiteral("Setup")] = setup;
    // Gives the tags 101 to 104, whose ones digit is the channel.
    // ReflectTheSideMenuPagesOntoMainMenu and CorrectByNumberOfChannels rely on the same numbers.
    for (int n = 1; n <= 4; ++n) AddPageAction(setup, 100 + n, QStringLiteral("Channel %1").arg(n));
    AddPageAction(setup, 200, QStringLiteral("Timebase/Acquisition"));
    AddPageAction(setup, 310, QStringLiteral("Simple Trigger"));
    AddPageAction(setup, 320, QStringLiteral("Pattern Sync Trigger"));
}

void TMainMenus::BuildMeasurements()
{
    QMenu* meas = FBar->addMenu(QStringLiteral("&Measurements"));
    FMenus[QStringLiteral("Measurements")] = meas;
    AddPageAction(meas, 600, QStringLiteral("Marker"));
    QMenu* measure = meas->addMenu(QStringLiteral("Measure"));
    FMenus[QStringLiteral("Measure")] = measure;
    // The submenu's own title can be checked, so the menu shows that one of its pages is open
    // before the submenu is unfolded. The same holds for Histogram, Eye Diagram and Mathematics.
    measure->menuAction()->setCheckable(true);
    AddPageAction(measure, 710, QStringLiteral("Parameter"));
    AddPageAction(measure, 720, QStringLiteral("Definition"));
    AddPageAction(measure, 730, QStringLiteral("Limit Test"));
    QMenu* hist = meas->addMenu(QStringLiteral("Histogram"));
    FMenus[QStringLiteral("Histogram")] = hist;
    hist->menuAction()->setCheckable(true);
    AddPageAction(hist, 910, QStringLiteral("Setup"));
    AddPageAction(hist, 920, QStringLiteral("Window/Scale"));
    QMenu* eye = meas->addMenu(QStringLiteral("Eye Diagram"));
    FMenus[QStringLiteral("EyeDiagram")] = eye;
    eye->menuAction()->setCheckable(true);
    AddPageAction(eye, 1010, QStringLiteral("Parameter"));
    AddPageAction(eye, 1020, QStringLiteral("Definition"));
}

void TMainMenus::BuildAnalysis()
{
    QMenu* analysis = FBar->addMenu(QStringLiteral("&Analysis"));
    FMenus[QStringLiteral("Analysis")] = analysis;
    QMenu* math = analysis->addMenu(QStringLiteral("Mathematics"));
    FMenus[QStringLiteral("Mathematics")] = math;
    math->menuAction()->setCheckable(true);
    AddPageAction(math, 810, QStringLiteral("Function"));
    AddPageAction(math, 820, QStringLiteral("Scaling"));
    AddPageAction(analysis, 1100, QStringLiteral("Mask Test"));
    Add(analysis, QStringLiteral("actJitter"), QStringLiteral("Jitter"), [] { RunMenuService(QStringLiteral("JitterPage")); })
        ->setProperty("Service", QStringLiteral("JitterPage"));
}

// ---- System, Utility, Help --------------------------------------------------------------------------

void TMainMenus::BuildSystem()
{
    QMenu* system = FBar->addMenu(QStringLiteral("S&ystem"));
    FMenus[QStringLiteral("System")] = system;
    Add(system, QStringLiteral("actChangeInstrument"), QStringLiteral("Change Instrument"), [this] {
        // The window closes from the event loop, not inside its own menu's signal.
        if (!ShowChangeInstrumentDialog(FWindow)) RequestMainWindowClose();
    });
    Add(system, QStringLiteral("actCommonLanSettings"), QStringLiteral("Common LAN Settings"),
        [this] { ShowCommonLanSettingsDialog(FWindow); });
    Add(system, QStringLiteral("actScanLan"), QStringLiteral("Scanning LAN Instruments..."),
        [this] { ShowScanLanInstrumentsDialog(FWindow); });
}

// Opens a page that lies behind an access service. When the service returns false the method ends
// before the undo step and the side menus stay as they were. The page opens with signal and panel
// 0, on the side chosen as in ExecutePageAction.
void TMainMenus::ServiceAccessPage(const char* service, int kind)
{
    if (!RunMenuService(QString::fromLatin1(service))) return;
    const TSideOfMenu side = GetShownSideMenus() == 1 ? somRight : somLeft;
    UndoStartPutting();
    SetSideMenuByProgram(TSMKinds2(kind), 0, 0, side);
}

void TMainMenus::BuildUtility()
{
    QMenu* utility = FBar->addMenu(QStringLiteral("&Utility"));
    FMenus[QStringLiteral("Utility")] = utility;
    AddPageAction(utility, 1610, QStringLiteral("Calibrate"));
    AddPageAction(utility, 1620, QStringLiteral("Demo"));
    // The ADC sampler tests are pages of the Adjustment page: behind its access lock.
    for (int tag : {1701, 1702}) {
        // Built by hand because AddPageAction would open the page without asking the access
        // service. The entries are still recorded by tag, so availability and marks treat them
        // like the other pages.
        QAction* a = Add(utility, QStringLiteral("actPage%1").arg(tag), QStringLiteral("Test ADC Sampler %1").arg(tag - 1700),
                         [this, tag] {
                             if (RunMenuService(QStringLiteral("AdjustmentAccess"))) ExecutePageAction(tag);
                         });
        a->setCheckable(true);
        a->setData(tag);
        FPageActions[tag] = a;
    }
    utility->addSeparator();
    QAction* adj = Add(utility, QStringLiteral("actAdjustment"), QStringLiteral("Adjustment"), [this] {
        ServiceAccessPage("AdjustmentAccess", SMAdjustment);
        RefreshServiceAccessItems();
    });
    adj->setCheckable(true);
    Add(utility, QStringLiteral("actProbeTest"), QStringLiteral("Probe Test"), [this] {
        const bool granted = RunMenuService(QStringLiteral("ProbeTestAccess"));
        // Refreshed whether or not access was granted, because a failed attempt may have been the
        // last one allowed, and the entry must then be disabled.
        RefreshServiceAccessItems();
        if (granted) ShowTestProbeForm(FWindow);
    });
    QMenu* language = utility->addMenu(QStringLiteral("Language"));
    FMenus[QStringLiteral("Language")] = language;
    // The group has to exist before the refresh below, which goes through its entries without
    // testing it for null.
    FLanguageGroup = new QActionGroup(this);
    RefreshLanguageMenu();
}

// Throws the language entries away and builds them anew from the current language table. It runs
// at each availability refresh, so no pointer to a language entry may be kept across one.
void TMainMenus::RefreshLanguageMenu()
{
    QMenu* menu = Menu(QStringLiteral("Language"));
    if (!menu) return;
    // The group hands out a copy of its list, so deleting entries inside the loop is allowed. Each
    // one leaves the name map first, while its name can still be read; otherwise the map would
    // hold a pointer to a deleted action.
    for (QAction* a : FLanguageGroup->actions()) {
        FActions.erase(a->objectName());
        delete a;
    }
    // The single English entry used when there is no language table isn't in the group, so the
    // loop above doesn't reach it.
    if (QAction* english = Action(QStringLiteral("actLanguageEnglish"))) {
        FActions.erase(english->objectName());
        delete english;
    }
    TMultiLanguages* languages = MultiLanguages();
    if (!languages) {
        Add(menu, QStringLiteral("actLanguageEnglish"), QStringLiteral("English"));
        return;
    }
    auto* selector = HandlerAt<TRadioSwApplHandler>(QStringLiteral("Shadow:Lang"));
    for (int i = 0; i < languages->Quantity(); ++i) {
        QString name = languages->GetLanguageName(i);
        // A language without a usable name is listed under its file extension instead of as a
        // blank or "Undefined" entry.
        if (name.isEmpty() || name == QLatin1String("Undefined")) name = languages->GetLanguageExt(i);
        QAction* a = Add(menu, QStringLiteral("actLanguage%1").arg(i), name, [i] {
            // The selector is looked up again at the click, since the one found while building the
            // menu may be gone by then.
            if (auto* h = HandlerAt<TRadioSwApplHandler>(QStringLiteral("Shadow:Lang"))) {
                UndoStartPutting();
                h->SwitchValueFromSwitcher(i);
            }
        });
        a->setCheckable(true);
        a->setChecked(i == languages->CurrentLanguage());
        // The languages are always listed, but can be chosen only when the selector exists, isn't
        // disabled, and the English file isn't reported missing.
        a->setEnabled(selector && !selector->Disabled() && !NoEnglishLanguageFile);
        FLanguageGroup->addAction(a);
    }
}

void TMainMenus::BuildHelp()
{
    QMenu* help = FBar->addMenu(QStringLiteral("&Help"));
    FMenus[QStringLiteral("Help")] = help;
    Add(help, QStringLiteral("actHelpContents"), QStringLiteral("Kestra IV &Help"),
        [] { RunMenuService(QStringLiteral("HelpContents")); })->setProperty("Service", QStringLiteral("HelpContents"));
    help->addSeparator();
    Add(help, QStringLiteral("actAbout"), QStringLiteral("About..."), [] { RunMenuService(QStringLiteral("About")); })
        ->setProperty("Service", QStringLiteral("About"));
    Add(help, QStringLiteral("actInstrumentInfo"), QStringLiteral("Instrument Info..."),
        [] { RunMenuService(QStringLiteral("InstrumentInfo")); })->setProperty("Service", QStringLiteral("InstrumentInfo"));
    Add(help, QStringLiteral("actTcpIpProperties"), QStringLiteral("TCP / IP Properties..."),
        [this] { ShowTCPIP_PropertiesDlg(FWindow); });
}

// ---- keyboard actions --------------------------------------------------------------------------------

void TMainMenus::ClickButton(QWidget* Button)
{
    if (!Button || !Button->isEnabled()) return;
    // Press, show the pressed face, release 10 ms later: the button runs its command.
    const QPointF c(Button->width() / 2.0, Button->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, c, Button->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Button, &press);
    // Painted at once, because an ordinary update would wait for the event loop and might not show
    // before the release.
    Button->repaint();
    // The button may be destroyed during the 10 ms, for instance when the window is rebuilt; the
    // guarded pointer then turns null and the release is dropped.
    QPointer<QWidget> b(Button);
    QTimer::singleShot(10, this, [b, c] {
        if (!b) return;
        QMouseEvent release(QEvent::MouseButtonRelease, c, b->mapToGlobal(c), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(b, &release);
    });
}

void TMainMenus::BuildKeyboardActions()
{
    // Creates an action that is in no menu. Adding it to the window is what makes its shortcut
    // work, and then only while that window is active. The name serves as the caption too.
    auto key = [this](const char* name, const QKeySequence& seq, std::function<void()> run) {
        QAction* a = Add(nullptr, QString::fromLatin1(name), QString::fromLatin1(name), std::move(run));
        a->setShortcut(seq);
        a->setShortcutContext(Qt::WindowShortcut);
        FWindow->addAction(a);
    };
    key("ToolBarCearDisplay", QKeySequence(Qt::Key_F5), [this] { ClickButton(FWindow->mcbClearDisplay); });
    key("ToolBarRun", QKeySequence(Qt::Key_F6), [] { SetTopRunControl(2); });
    // One key with two effects: while the run control is anything but 0 it sets 0, and from 0 it
    // sets 1.
    key("ToolBarStopSingle", QKeySequence(Qt::Key_F7), [] { SetTopRunControl(GetRunControl() != 0 ? 0 : 1); });
    key("ToolBarUndo", QKeySequence(Qt::Key_F10), [this] { ClickButton(FWindow->mcbUndo); });
    key("ToolBarRedo", QKeySequence(Qt::Key_F11), [this] { ClickButton(FWindow->mcbRedo); });
    key("ToolBarPrint", QKeySequence(Qt::Key_F12), {});
    key("ToolBarWhatIsThis", QKeySequence(Qt::SHIFT | Qt::Key_F1), [this] { ClickButton(FWindow->mcbHelp); });
    // An empty key sequence leaves the action without a shortcut; it can still be found and
    // triggered by name.
    key("ToolBarAutoScale", QKeySequence(), [this] { ClickButton(FWindow->mcbAutoScale); });
    key("ToolBarDefaultSeup", QKeySequence(), [this] { ClickButton(FWindow->mcbDefaultSetup); });
    key("ToolBarCopy", QKeySequence(), [this] { ClickButton(FWindow->mcbCopy); });
    key("Console", QKeySequence(Qt::Key_F4), {});
    key("Pult", QKeySequence(Qt::Key_F3), {});
    key("actCallMetrix", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M), {});
    key("actShowHidePultADC_Cmnd", QKeySequence(Qt::CTRL | Qt::Key_F3), {});
    key("actOpenInterpolatedPult", QKeySequence(Qt::CTRL | Qt::Key_F12), {});
}

// ---- reflection of the side menus ---------------------------------------------------------------------

void TMainMenus::ReflectTheSideMenuPagesOntoMainMenu()
{
    // All marks are cleared first and then set from the pages on view, so a page that was closed
    // or replaced needs no handling of its own.
    for (auto& [tag, a] : FPageActions) a->setChecked(false);
    for (const char* m : {"Measure", "Histogram", "EyeDiagram", "Mathematics"})
        if (QMenu* menu = Menu(QString::fromLatin1(m))) menu->menuAction()->setChecked(false);
    if (QAction* adj = Action(QStringLiteral("actAdjustment"))) adj->setChecked(false);

    auto check = [this](int tag) {
        if (QAction* a = PageAction(tag)) a->setChecked(true);
    };
    auto checkMenu = [this](const char* m) {
        if (QMenu* menu = Menu(QString::fromLatin1(m))) menu->menuAction()->setChecked(true);
    };
    const int shown = GetShownSideMenus();
    for (int side = 0; side < 2; ++side) {
        // Side 0 is the left and 1 the right; code 2 shows both, so two pages can be marked at
        // once, and code 3 shows none. A page object may exist on a hidden side, which is why the
        // code is tested as well as the pointer.
        const bool sideShown = side == 0 ? (shown == 0 || shown == 2) : (shown == 1 || shown == 2);
        TAppleSideMenuForm* page = SideMenuPageForms[side];
        if (!sideShown || !page) continue;
        const int panel = page->ActivePanel();
        const int signal = page->ActiveSignal();
        switch (page->MenuName()) {
        // Only signals 1 to 4 have an entry; for any other the channel page marks nothing.
        case SMUsil: if (signal >= 1 && signal <= 4) check(100 + signal); break;
        case SMTbAcq: check(200); break;
        case SMTrig: if (panel == 1) check(310); else if (panel == 2) check(320); break;
        case SMDisp: if (panel == 1) check(410); else if (panel == 2) check(420); break;
        case SMMark: check(600); break;
        // Panel 1 marks 710, panel 2 marks 720, and any other panel falls to 730. The pages with
        // two entries below work the same way, with the second entry as the remaining case.
        case SMMeas: checkMenu("Measure"); check(panel == 1 ? 710 : panel == 2 ? 720 : 730); break;
        case SMMath: checkMenu("Mathematics"); check(panel == 1 ? 810 : 820); break;
        case SMHist: checkMenu("Histogram"); check(panel == 1 ? 910 : 920); break;
        case SMEye: checkMenu("EyeDiagram"); check(panel == 1 ? 1010 : 1020); break;
        case SMMask: check(1100); break;
        case SMUtility: check(panel == 1 ? 1610 : 1620); break;
        case SMAdjustment:
            if (QAction* adj = Action(QStringLiteral("actAdjustment"))) adj->setChecked(true);
            break;
        default: break;
        }
    }
}

// ---- availability ------------------------------------------------------------------------------------------

void TMainMenus::RefreshAvailability()
{
    // Page entries: a page exists for their kind (the ADC tests also need the lock).
    for (auto& [tag, a] : FPageActions) {
        const int kind = DecodePageActionTag(tag).Kind;
        bool on = IsSideMenuPageClassRegistered(TSMKinds2(kind));
        if (kind == SMAdjustment) on = on && HasMenuService(QStringLiteral("AdjustmentAccess"));
        // The Adjustment page is exempt because HideUnavailableToolbars always sets its bit to
        // keep it out of the toolbar, while the menu still offers its tests. The limit of 32 keeps
        // the shift within the mask's width.
        if (kind >= 0 && kind < 32 && (UnavailableSideMenuPages & (1u << kind)) && kind != SMAdjustment) on = false;
        // The demo page serves the demo instrument only.
        if (tag == 1620) on = on && !IsInstrumentConnected();
        a->setEnabled(on);
    }
    RefreshServiceAccessItems();
    // Entries that run a command or a service.
    for (auto& [name, a] : FActions) {
        const QString path = a->property("CommandPath").toString();
        const QString service = a->property("Service").toString();
        // Only the setup commands are judged by their path here; the display entries have their
        // own rule in the next loop.
        if (!path.isEmpty() && path.startsWith(QLatin1String("Save:Setup"))) a->setEnabled(FindHandlerAt(path) != nullptr);
        // A refusal stored by SetActionRefused outlasts the refresh at this point.
        if (!service.isEmpty()) a->setEnabled(HasMenuService(service) && !a->property("Refused").toBool());
    }
    for (auto& [name, a] : FActions) {
        const QString path = a->property("CommandPath").toString();
        // The three named entries stay enabled without their setting because they can still show
        // or hide the window's own strips.
        if (path.startsWith(QLatin1String("Displ:")))
            a->setEnabled(FindHandlerAt(path) != nullptr || name == QLatin1String("actViewToolbar")
                          || name == QLatin1String("actViewPermanent") || name == QLatin1String("actViewMeasArea"));
    }
    const bool copy = OnCopyRequest != nullptr;
    if (QAction* a = Action(QStringLiteral("ammEditCopy"))) a->setEnabled(copy);
    for (QAction* a : FCopyGroup->actions()) a->setEnabled(copy);
    ShowMainMenuViewSideMenuStatus();
    ReflectTheSideMenuPagesOntoMainMenu();
    // Must come after the loops above: it erases and adds entries in the same name map, which
    // would break a loop still going through it.
    RefreshLanguageMenu();
}

void TMainMenus::RefreshServiceAccessItems()
{
    // Closed for the run once the access lock's attempts are used up.
    if (QAction* adj = Action(QStringLiteral("actAdjustment")))
        adj->setEnabled(IsSideMenuPageClassRegistered(SMAdjustment) && HasMenuService(QStringLiteral("AdjustmentAccess"))
                        && !AdjustmentAccessClosed());
    // Unlike Adjustment, this entry opens a window and not a side menu page, so no registered page
    // class is asked for.
    if (QAction* probe = Action(QStringLiteral("actProbeTest")))
        probe->setEnabled(HasMenuService(QStringLiteral("ProbeTestAccess")) && !ProbeTestAccessClosed());
}

// Fits the toolbar and the page entries to the connected model. Two bit masks are built, with the
// page kind as bit number: one disables toolbar buttons, the other also disables menu entries
// through UnavailableSideMenuPages.
void TMainMenus::HideUnavailableToolbars()
{
    std::uint64_t disabled = 0;
    std::uint32_t unavailable = 1u << SMAdjustment;
    // Only the toolbar button is disabled in these modes. The bit isn't set in the other mask, so
    // the trigger entries in the menu aren't affected by this line.
    if (GetSamplingMode() == 2 || IsLowJitterFreeRunMode()) disabled |= std::uint64_t(1) << SMTrig;
    // The kept captions are used only if their number matches the built-in list, since the code
    // below indexes them by page kind and a shorter list would be overrun. Working from the full
    // list also brings back captions cleared for an earlier model.
    QStringList captions = FToolbarCaptions.size() == ToolbarCaptions().size() ? FToolbarCaptions : ToolbarCaptions();
    const bool noPtb = !HasLowJitterTimebase();
    QString order;
    if (noPtb) {
        captions[SMLJ].clear();
        order = QStringLiteral("11:,12:12");
        disabled |= std::uint64_t(1) << SMLJ;
        unavailable |= 1u << SMLJ;
    }
    // The generator and optics pages have no feature on these instruments; the
    // TDR/TDT page is there on the models with a step generator.
    const bool tdr = HasStepGenerator();
    for (int b = SMAWG; b <= SMOptic; ++b) {
        if (b == SMTDR && tdr) continue;
        captions[b].clear();
        disabled |= std::uint64_t(1) << b;
        unavailable |= 1u << b;
    }
    // The text depends on both features. Without the low-jitter timebase but with a step generator
    // it is "11:,13:13,14:,15:15"; with the timebase and no step generator it is "12:,15:15".
    order = QString::fromLatin1(noPtb ? "11:" : "12:") + (tdr ? QStringLiteral(",13:13,14:,15:15") : QStringLiteral(",15:15"));
    // A button whose page no feature offers yet is disabled as well.
    for (int b = 0; b < 16; ++b)
        if (!IsSideMenuPageClassRegistered(TSMKinds2(b))) disabled |= std::uint64_t(1) << b;
    // Stored before the refresh at the end, which reads it to disable the page entries.
    UnavailableSideMenuPages = unavailable;
    if (TApplCheckBtnsGrid* grid = FWindow->MainToolbars) {
        grid->SetItems(captions);
        grid->SetIcons_Orders(order);
    }
    if (TCheckSwApplHandler* toolbar = ToolbarCommand()) {
        toolbar->SetDisableBtns(disabled);
        toolbar->UpdateAllSwitchers();
    }
    RefreshAvailability();
}

// Keeps the captions as the toolbar shows them now, for HideUnavailableToolbars to start from. It
// has to be called while the grid still has its full set: taken after captions were cleared, the
// copy would keep the blanks.
void TMainMenus::KeepToolbarCaptions()
{
    if (TApplCheckBtnsGrid* grid = FWindow->MainToolbars) FToolbarCaptions = grid->Items();
}

// The position in the list is the page kind, which HideUnavailableToolbars uses as the index, so
// entries can't be reordered or left out.
QStringList ToolbarCaptions()
{
    return {QStringLiteral("Channels"),  QStringLiteral("Acquire"),     QStringLiteral("Trigger"),
            QStringLiteral("Display"),   QStringLiteral("Save/Recall"), QStringLiteral("Marker"),
            QStringLiteral("Measure"),   QStringLiteral("Math"),        QStringLiteral("Histogram"),
            QStringLiteral("Eye Diagram"), QStringLiteral("Mask Test"), QStringLiteral("PTB"),
            QStringLiteral("AWG"),       QStringLiteral("TDR/TDT"),     QStringLiteral("Optics"),
            QStringLiteral("Utility")};
}

// Channel 2 is shown from two channels up, but 3 and 4 only from four up: a count of 3 shows
// channels 1 and 2. The entry for channel 1 isn't touched. The TCP/IP entry is hidden whatever the
// count.
void TMainMenus::CorrectByNumberOfChannels(int ChannelsCount)
{
    for (int n = 2; n <= 4; ++n)
        if (QAction* a = PageAction(100 + n)) a->setVisible(n == 2 ? ChannelsCount >= 2 : ChannelsCount >= 4);
    if (QAction* a = Action(QStringLiteral("actTcpIpProperties"))) a->setVisible(false);
}

void TMainMenus::ShowHideEnableDisableModelSensitiveMenu()
{
    if (QMenu* m = Menu(QStringLiteral("System"))) m->menuAction()->setVisible(true);
    if (QAction* a = Action(QStringLiteral("actProbeTest"))) a->setVisible(HasFrontPanelInterface());
}

// ---- What's This ----------------------------------------------------------------------------------------------

void TMainMenus::SetHelpMode(bool On)
{
    // Qt stacks override cursors, so each set needs exactly one restore. Ignoring a repeated call
    // keeps the two in balance.
    if (On == FHelpMode) return;
    FHelpMode = On;
    if (On) {
        QApplication::setOverrideCursor(Qt::WhatsThisCursor);
        // With the mouse and keyboard grabbed, a click on a button reaches the window as a
        // question about that button and doesn't run its command.
        FWindow->grabMouse();
        FWindow->grabKeyboard();
    } else {
        QApplication::restoreOverrideCursor();
        FWindow->releaseMouse();
        FWindow->releaseKeyboard();
    }
}

// Finds the help topic for the clicked widget by going up through its parents until one has a
// number other than 0. A side menu page supplies its own number, other widgets a property that
// reads as 0 when it isn't set. For example, a plain label in a panel with topic 120 shows topic
// 120.
void TMainMenus::HelpModeClick(QWidget* Target)
{
    int context = 0;
    for (QWidget* w = Target; w && !context; w = w->parentWidget()) {
        if (auto* page = dynamic_cast<TAppleSideMenuForm*>(w)) context = page->HelpContext();
        else context = w->property("HelpContext").toInt();
    }
    if (!context) context = 10;  // the main window's own topic
    // An unset help callback counts as not shown, the same as one that returns false.
    const bool shown = OnShowHelpContext && OnShowHelpContext(context);
    // Left before the message box opens: while the window still held the grabs, the box couldn't
    // receive the click or key that closes it.
    SetHelpMode(false);
    if (!shown) platform::Dialogs().MessageDlg(QString(), platform::TMsgDlgType::mtInformation, platform::mbOK);
}
