#pragma once
// The colour-grade legend: while the trace chosen in "SHADOW:GraySclSrc" is
// shown in grey scale or colour grade, a page of the result area explains its
// five density zones: a bar in each zone's colour and the range of hit counts
// that falls into the zone.

// Brings the page up to date with the settings (after every acquisition).
void Check_GradientDisplay(bool SetActive);
// The next check rewrites the ranges (the display clear).
void ClrGradientDisplay();
