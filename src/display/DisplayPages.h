#pragma once
// The side-menu pages of the display and the markers, and the enlarged copy
// of the focused value editor for touch screens (docked in the main window or
// floating beside the editor), which edits the same setting.
class TAppleSideMenuForm;
class TApplKingSizeEditor;
class QWidget;

// Registers the display page (kind SMDisp) and installs the editors' focus hook.
void RegisterDisplayPage();
// Registers the marker page (kind SMMark).
void RegisterMarkerPage();
TAppleSideMenuForm* CreateDisplayPage(QWidget* owner);
TAppleSideMenuForm* CreateMarkerPage(QWidget* owner);

// Shows, moves or hides the enlarged editor for the current editor.
void ShowKingSizeEditor();
void HideKingSizeEditor();
// The enlarged editor in view, or null.
TApplKingSizeEditor* CurrentKingSizeEditor();
// The floating window of the enlarged editor, or null.
QWidget* KingSizeEditorWindow();
