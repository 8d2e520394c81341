#pragma once
// Vertical scales of the math functions: linear, dB and phase settings per
// function, which of them fit the current view, their copy into the signal
// object, and the auto-range that adopts a kernel's proposal when the result
// no longer fits the last adopted scale.
#include <QString>

class TAppleHandler;

// What the last adoption of a function's scale was made from.
struct TScalesCoefficients {
    double Scale = 0;
    double MiddleVal = 0;
    double KScale = 0;
    double DOffset = 0;
    int Operation = 0;
    int Trend = 0;
    QString Dimens;
};
TScalesCoefficients& ScalesCoefficients(int f);

// Registers the scale settings of function signal `signal` under prefix.
void RegisterFunctionScaleCommands(int signal, const QString& prefix);

void AutoRangeFunctionScale(int f);
void ApplyFunctionScaleSettings(int signal);
void RefreshScaleHandlerStates(int signal);
// Only F1..F4; other signals are ignored.
void RefreshComplexScaleEnable(int signal);
// Forgets the adopted scales and the cached handler states.
void ResetMathScales();

// Display texts of the dB and phase settings.
QString DbScaleText(double v, TAppleHandler* h);
QString DbOffsetText(double v, TAppleHandler* h);
QString PhaseScaleText(double v, TAppleHandler* h);
