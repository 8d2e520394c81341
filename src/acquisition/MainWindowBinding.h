#pragma once
// The permanent strip's trigger level, slope, timebase scale and position
// controls carry no binding of their own: the trigger and timebase point them
// at whichever setting they stand for at the moment (the trigger source's
// level, the horizontal unit's scale, delay or trigger position).
#include <QString>

// Binds the main window's control of that object name to the command path;
// nothing happens without a main window or such a control.
void BindMainWindowControl(const char* name, const QString& path);
// The same for an editor, with the label its enlarged editor shows.
void BindMainWindowEditor(const char* name, const QString& path, const QString& kingSizeLabel);
