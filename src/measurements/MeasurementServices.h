#pragma once
// The automatic measurements' face to the other layers: it brings the headers
// of what they use (the settings as read, the list and its statistics, the
// annotations, the limit test, the histograms, the commands and the result
// page) and starts and ends the feature, filling the slots through which a
// floor of the folder reaches one above it. The folder's own files never
// include this header: each includes the header of what it uses, floor by
// floor (src/measurements/FLOORS).
#include "measurements/HistFunction.h"
#include "measurements/Histograms.h"
#include "measurements/LimitTest.h"
#include "measurements/MeasAlgorithms.h"
#include "measurements/MeasAnnotations.h"
#include "measurements/MeasCommands.h"
#include "measurements/MeasCycle.h"
#include "measurements/MeasLevels.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasResultPage.h"
#include "measurements/MeasSettings.h"
#include "measurements/MeasStatistics.h"

// Process-wide initialization of the measurement feature: its slots, list,
// level cache, settings; and its end.
void InitMeasurements();
void FinalizeMeasurements();
// Fills the measurements' slots of the acquisition's hand-over and refresh
// pass and its statistics hooks, and the slots through which the list, the
// limit test, the cycle and the commands reach the pages and commands above
// them (called by InitMeasurements).
void InstallMeasurementHooks();
