#pragma once
// Hue, lightness and saturation of a colour on a 0..240 scale each, and the
// shade of a colour with another lightness. Colours are 24-bit with red in
// the low byte; callers keep their opacity byte separately.
#include <cstdint>

void ColorToHLS(uint32_t colour, double& H, double& L, double& S);
uint32_t ColorWithLightness(uint32_t colour, double L);
