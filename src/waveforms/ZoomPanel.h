#pragma once
// The "Zoom" panel that the channel, timebase, math and save pages share:
// zoom area layout, the zone chosen for the page's side, the main/zoom split,
// adding and deleting zones, and the chosen zone's factors, position and
// source. Its controls are bound to the zoom commands; which zone they show
// follows the side's zone selector ("Shadow:ZoomsLeft:ActiveZoom" or
// "Shadow:ZoomsRight:ActiveZoom") and the zone's source.
#include <QString>

class QLabel;
class TApplMenuPanel;
class TApplRadioBtnsGrid;
class TAppleSideMenuCommandBtn;
class TAppleSideMenuForm;
class TMnemonicPanel;
class TSourceListBox;

class TZoomPanel {
public:
    // Builds the panel (Tag 555, caption "Zoom", group "Zooms") on the page.
    explicit TZoomPanel(TAppleSideMenuForm* Page);

    // The side's zone selector path prefix: "Shadow:ZoomsLeft:" or "Shadow:ZoomsRight:".
    static QString SidePrefix(bool Right);
    // The zone (1..4) the side's selector chooses; 1 while it does not exist.
    static int ActiveZone(bool Right);
    // Re-points the zone controls to the side's zone and that zone's source.
    void ChangeFewZoomMnemonics();
    // Makes a signal the source of the side's zone ("Zoom<z>:Source").
    void SetActiveZoneSource(int Signal);

    TApplMenuPanel* smpnlZoom = nullptr;
    TApplRadioBtnsGrid* rgActiveZoom = nullptr;
    TMnemonicPanel* mnpZoomZoneN = nullptr;
    TMnemonicPanel* mnpVerticalZoom = nullptr;
    TSourceListBox* srcZoomSource = nullptr;
    TAppleSideMenuCommandBtn* smcmdDelZone = nullptr;
    QLabel* lblHorZoom = nullptr;
    QLabel* lblVertZoom = nullptr;

private:
    TAppleSideMenuForm* FPage;
};
