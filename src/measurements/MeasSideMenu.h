#pragma once
// The side-menu pages of the measurements and of the histogram function.

// The page on the left or right side is the measurement page showing its
// limit panel (panel 3).
bool IsMeasSideMenuOnLimitPanel();
