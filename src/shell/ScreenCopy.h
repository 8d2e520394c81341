#pragma once
// The copy modes of "*Copy" (the pictures themselves and the monitors are the
// display's, display/Monitors.h): the monitor, the whole window, the client
// area with the region inverted, the region alone, the region inverted.
enum TScreenCopyMode : int {
    scmMonitor = 0, scmWholeWindow = 1, scmClientArea = 2, scmInvertedClientArea = 3,
    scmRegion = 4, scmInvertedRegion = 5,
};
