#pragma once
// The "Scales" page of the result area: one line per shown signal on the main
// screen and in each zoom zone, with the vertical scale, offset and position,
// horizontal scale and delay and position the signal is shown with.
#include <array>

class TZoomDefinedScales {
public:
    // Only while the main window exists: creates the page when missing, and
    // rebuilds its lines when the shown signals or zones changed, when the page
    // lost its lines, on a rebuild request, or Unconditionally; then writes the values.
    void Update(bool Unconditionally);
    int DisplayedLines() const { return FDisplayedLines; }

private:
    int FDisplayedLines = 0;
    std::array<int, 60> FlinesSignalsCode{};
    long long FLastValuesNs = -1'000'000'000'000LL;
};

TZoomDefinedScales& ZoomDefinedScales();
// Asks the next update to rebuild the lines (colours changed, zones rearranged).
void RequestScalesPageRebuild();
