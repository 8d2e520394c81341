#pragma once
// Context help: the program's HTML help tree ("Help" beside the program, or
// in the installation's data folder) opened in the desktop's browser. A help
// context number names a topic; the tree's "context-map.txt" maps each number
// to its page (one "<number> <page>" per line, '#' starts a comment). Context
// -5555 is the default topic, the contents page "index.html".
#include <QString>

class QWidget;

inline constexpr int kHelpDefaultTopic = -5555;

// The product name the help messages use: "Kestra IV" once the program has
// started, "____" before and after.
QString HelpProductName();
// The application's help file (the help tree's contents page); empty until
// the start of the main window chooses it.
QString ApplicationHelpFile();
void SetApplicationHelpFile(const QString& FileName);
// The help file of this program: "index.html" of the help tree that ships
// with it ("Help" in the program's data folder).
QString GetHelpFileName();
// The first showing's help step: the application's help file and the
// product name of the help messages.
void ChooseApplicationHelp();
// The help tree's folder (ends with '/'): that of the application's help file.
QString HelpFolder();
// The page of a context (a path inside the help tree, with an optional
// "#anchor"), empty when the map has none.
QString HelpPageOfContext(int Context);

// Shows a context in the desktop's browser. Failures show the error box of
// their kind and never end the program. A negative context other than the
// default topic is a range error. True when the page was handed to the browser.
bool ShowHelpContext(int Context);
// The contents page (the Help menu's first item).
bool ShowHelpContents();
// The help context of a control: its own non-zero one or the first non-zero
// one of its parents (side-menu pages carry theirs), else 0.
int HelpContextOfControl(const QWidget* Control);

// Installs the viewer: the Help menu's service and the window's What's This
// requests.
void InstallHelpViewer();
void FinalizeHelpViewer();
