#pragma once
// The main window's menus, keyboard actions and the availability of its
// toolbar buttons. Most entries open a side-menu page or run a command of
// another feature; every entry finds its target at run time (a registered
// page class, a command in the tree, a registered menu service), so an entry
// whose feature is absent is disabled and starts working once the feature
// registers itself at start-up. Check marks of entries bound to settings
// follow the settings, whoever changes them.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class TAppleHandler;
class TMorda_fr;

// Page actions carry (page kind + 1) x 100 + panel x 10 + signal.
struct TPageActionTag {
    int Kind, Panel, Signal;
};
TPageActionTag DecodePageActionTag(int Tag);
// The captions of the toolbar's page buttons, in page-kind order.
QStringList ToolbarCaptions();

class TMainMenus : public QObject {
public:
    explicit TMainMenus(TMorda_fr* Window);
    ~TMainMenus() override;

    QMenuBar* Bar() const { return FBar; }
    // An action by its object name, or null.
    QAction* Action(const QString& Name) const;
    // The page action of a tag, or null.
    QAction* PageAction(int Tag) const;
    QMenu* Menu(const QString& Name) const;

    // Check marks of the page actions from the pages the side slots show.
    void ReflectTheSideMenuPagesOntoMainMenu();
    // The side-menu radio items from the shown sides.
    void ShowMainMenuViewSideMenuStatus();
    // Memory and database items follow the sources that exist.
    void SetMenuSourcesItemsEnablity(int Index, bool Value);
    bool MenuSourceItemEnabled(int Index) const;
    void SetVisibleOfDatabaseActions();
    void SetVisibleOfMemoZoneInMenu(int MemoZona, bool Visible);
    void Update_MemoAll_Actions();
    void SetEditMenuRadioActions(int Item);
    // Disabled toolbar buttons and pages the instrument does not offer.
    void HideUnavailableToolbars();
    // Takes the toolbar's captions as the window's language gave them, all
    // sixteen, before HideUnavailableToolbars clears those of absent pages.
    void KeepToolbarCaptions();
    // Entries enabled or disabled by what is registered now.
    void RefreshAvailability();
    // Channel 2..4 entries by channel count; the TCP/IP entry is hidden.
    void CorrectByNumberOfChannels(int ChannelsCount);
    void ShowHideEnableDisableModelSensitiveMenu();

    // A print entry ("actPrint", "actPrintToPrinter", "actPrinterSetup")
    // refused (no printer, a driver that failed) until a printer set-up
    // succeeds, whatever its service says.
    void SetActionRefused(const QString& Name, bool Refused);

    // Utility > Language: one entry per installed language, the current one
    // checked; choosing one sets "Shadow:Lang". Without language files the
    // one "English" entry does nothing.
    void RefreshLanguageMenu();

    // Shows the page of a page action's tag on the side the rule gives.
    void ExecutePageAction(int Tag);

    // ---- What's This mode ----
    bool HelpMode() const { return FHelpMode; }
    void SetHelpMode(bool On);
    // A left press in the mode: the help context of the control under the point.
    void HelpModeClick(QWidget* Target);

    // Ctrl+C alone: read and cleared by the copy.

private:
    struct TMirror;
    QAction* Add(QMenu* menu, const QString& name, const QString& caption, std::function<void()> run = {});
    QAction* AddPageAction(QMenu* menu, int tag, const QString& caption);
    // An action whose check mark mirrors an on/off setting both ways.
    QAction* AddViewAction(QMenu* menu, const QString& name, const QString& caption, const QString& path,
                           int fallback = -1);
    void ViewActionTriggered(QAction* action, const QString& path, bool fixedPosition, int fallback);
    void Mirror(TAppleHandler* h, std::function<void()> refresh);
    void BuildFile();
    void BuildEdit();
    void BuildView();
    void BuildSetup();
    void BuildMeasurements();
    void BuildAnalysis();
    void BuildSystem();
    void BuildUtility();
    void BuildHelp();
    void BuildKeyboardActions();
    void ClickButton(QWidget* Button);
    void ServiceAccessPage(const char* service, int kind);
    // "Adjustment" and "Probe Test": their service exists and the access lock
    // has not closed them.
    void RefreshServiceAccessItems();

    TMorda_fr* FWindow;
    QMenuBar* FBar = nullptr;
    QStringList FToolbarCaptions;
    std::map<QString, QAction*> FActions;
    std::map<int, QAction*> FPageActions;
    std::map<QString, QMenu*> FMenus;
    std::vector<std::unique_ptr<TMirror>> FMirrors;
    QActionGroup* FCopyGroup = nullptr;
    QActionGroup* FSidesGroup = nullptr;
    QActionGroup* FLanguageGroup = nullptr;
    bool FSources[15] = {};
    bool FHelpMode = false;
    int FSaveSource = -1;
};
