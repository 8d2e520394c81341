#pragma once
// The display's part of the after-acquisition hand-over and of the refresh
// pass: traces that ask for repainting, the XY trace, overlays and the texts
// around the screens.

// After a complete acquisition, the hand-over's display steps: the XY trace before the channels count as
// painted, then previews, colour-grade legend and markers.
void XYDisplayAfterAcquisition();
void DisplayAfterAcquisition();
// The refresh pass, after acquisitions and on every step while stopped.
void DisplayIdleRefresh();
