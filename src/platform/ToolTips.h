#pragma once
// The application's tool tips: their background colour, the pause (ms) the
// mouse rests on a control before its tip shows, and how long (ms) the tip
// stays. A pause or stay of -1 leaves that timing to the toolkit.
#include <QColor>

namespace platform {

struct TToolTipSettings {
    QColor Color;
    int PauseMs = -1;
    int HidePauseMs = -1;
};

// What the tips use now (the toolkit's colour until one was set).
TToolTipSettings ToolTipSettings();
// Applies to every tip shown from now on.
void SetToolTipSettings(const TToolTipSettings& settings);

} // namespace platform
