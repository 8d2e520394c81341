/*
 * Splits a packed colour into hue, lightness and saturation and builds its shade at another
 * lightness. ColorWithLightness takes hue and saturation from ColorToHLS and discards the old
 * lightness. It then forms the pure hue, pulls it towards grey and scales it darker or lighter.
 */
#include "display/ColorModel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
std::array<double, 3> Components(uint32_t c)
{
    return {double(c & 0xFFu), double((c >> 8) & 0xFFu), double((c >> 16) & 0xFFu)};
}
} // namespace

void ColorToHLS(uint32_t colour, double& H, double& L, double& S)
{
    const auto v = Components(colour);
    const double mn = std::min({v[0], v[1], v[2]}), mx = std::max({v[0], v[1], v[2]});
    L = (mn + mx) / 2.0 * 240.0 / 255.0;

    // Brings the components to the middle lightness of 120 first, so that saturation does not
    // depend on how dark or light the colour is.
    std::array<double, 3> n{};
    for (int i = 0; i < 3; ++i) {
        if (L < 0.1) n[size_t(i)] = 0;
        else if (L < 120) n[size_t(i)] = v[size_t(i)] / (L / 120.0);
        else if (L <= 239.9) n[size_t(i)] = 255.0 - (255.0 - v[size_t(i)]) / ((240.0 - L) / 120.0);
        else n[size_t(i)] = (v[size_t(i)] - 0.01) / 2.0;
    }
    S = (std::max({n[0], n[1], n[2]}) - std::min({n[0], n[1], n[2]})) * 240.0 / 255.0;

    const double m = std::nearbyint(mn);
    std::array<double, 3> w{v[0] - m, v[1] - m, v[2] - m};
    const double M = std::nearbyint(std::max({w[0], w[1], w[2]}));
    // A grey has no hue; the fixed 160 also avoids dividing by M.
    if (M == 0) {
        H = 160;
        return;
    }
    // Among equal values the later component counts as the larger.
    int big = 0;
    for (int i = 1; i < 3; ++i)
        if (w[size_t(i)] >= w[size_t(big)]) big = i;
    int mid = -1;
    for (int i = 0; i < 3; ++i)
        if (i != big && (mid < 0 || w[size_t(i)] >= w[size_t(mid)])) mid = i;
    // For components 255, 128, 0, u is 127 / 255 * 40, about 19.9, so H is about 20.1.
    const double u = (M - w[size_t(mid)]) / M * 40.0;
    const int lo = std::min(big, mid), hi = std::max(big, mid);
    if (lo == 0 && hi == 1) H = big == 0 ? 40 - u : 40 + u;
    else if (lo == 1 && hi == 2) H = big == 1 ? 120 - u : 120 + u;
    else H = big == 2 ? 200 - u : 200 + u;
}

uint32_t ColorWithLightness(uint32_t colour, double L)
{
    double H = 0, l0 = 0, S = 0;
    ColorToHLS(colour, H, l0, S);
    std::array<double, 3> v{0, 0, 0};  // R, G, B
    double b;
    int first, second;
    if (H < 80) {
        b = 40;
        first = 0;
        second = 1;
    } else if (H < 160) {
        b = 120;
        first = 1;
        second = 2;
    } else {
        b = 200;
        first = 2;
        second = 0;
    }
    const double d = H - b;
    // The way back: H = 20.1 lies 19.9 below 40, which gives a second component of about 128.
    const double c = (40.0 - std::fabs(d)) / 40.0 * 255.0;
    if (d < 0) {
        v[size_t(first)] = 255;
        v[size_t(second)] = c;
    } else {
        v[size_t(second)] = 255;
        v[size_t(first)] = c;
    }
    // Saturation 240 keeps the pure hue; 0 leaves 127.5 in every component.
    for (double& x : v) x = (x - 127.5) * S / 240.0 + 127.5;
    const double k = L < 120 ? L / 120.0 : (240.0 - L) / 120.0;
    // L = 60 halves the components, 120 keeps them, and 180 moves them halfway to 255.
    for (double& x : v) x = L < 120 ? x * k : 255.0 - (255.0 - x) * k;
    const auto byte = [](double x) { return uint32_t(std::clamp(std::nearbyint(x), 0.0, 255.0)); };
    return (byte(v[2]) << 16) | (byte(v[1]) << 8) | byte(v[0]);
}
