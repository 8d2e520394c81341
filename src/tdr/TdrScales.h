#pragma once
// Scales of TDR/TDT traces: the vertical unit code a channel is shown in
// (volts, reflection coefficient, ohm, gain) and the conversions between the
// time of a trace and the distance along the line, in metres, feet and inches.
// A reflection travels to the discontinuity and back, so in TDR one unit of
// distance takes twice the time it takes in TDT.
//
// The impedance conversions (RhoToOhm, OhmToRho) are in waveforms/Impedance.h.

inline constexpr double kTdrLightSpeed = 2.997925e8;  // m/s
inline constexpr double kTdrFoot = 0.3048;           // m
inline constexpr double kTdrInch = 0.0254;           // m

// Velocity factor: "TDR:Veloc", or 1 / sqrt("TDR:DielConst") when "TDR:Unit"
// is the dielectric constant.
double GetTdrVelocityFactor();
// 2 in TDR, 1 in TDT and while TDR/TDT is off.
int GetTdrPathFactor();

// Distance and time with the path and velocity factors read at the call; the
// absent value for an absent argument or a velocity factor that is not positive.
double MetersToTdrTime(double meters);
double TdrTimeToMeters(double seconds);
double FeetToTdrTime(double feet);
double TdrTimeToFeet(double seconds);
double InchesToTdrTime(double inches);
double TdrTimeToInches(double seconds);

// "VertScaleTDT" of a channel (0 Volt, 1 Gain, 2 dBGain); Ch1's for a
// differential or common-mode device.
int GetTdtVertScale(int channel);
// Vertical unit code of channel 0..3: 0 volts, 1 rho, 2 ohm, 3 gain. Volts
// while TDR/TDT is off, for Ch3 and Ch4, for a channel not routed to an
// output, and, unless includeWizardChannel, for the channel a calibration or
// correction wizard works on.
int GetTdrVerticalUnit(int channel, bool includeWizardChannel);
