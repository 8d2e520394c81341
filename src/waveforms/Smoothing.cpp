/*
 * Smooths arrays in place with a running sum and evaluates the error function and the normal
 * distribution built on it. Both smoothing functions share one template and differ in the sum type
 * and in how the mean is stored. Erf and Erfc call each other, each computing directly the range
 * where the other relies on it.
 */
#include "waveforms/Smoothing.h"
#include "common/Rounding.h"

#include <cmath>

namespace {

template <class T, class Sum, class Store>
void MovingAverage(T* p, int H, uint8_t w, int e, Store store)
{
    int window = w < 3 ? 3 : w;
    if (window % 2 == 0) --window;
    const int h = window / 2;  // at most 127
    const int L = (e != 0 && H >= e) ? e - 1 : H;
    if (L < 0) return;

    // Values that will leave the window, still unsmoothed; the left edge is
    // extended by repeating p[0].
    T ring[128];
    // The ring has h + 1 slots because an unsmoothed value must outlive its overwriting in p until
    // the window has passed it.
    for (int i = 0; i <= h; ++i) ring[i] = p[0];
    // Indices past L repeat the last point, on the first window as on the
    // last, so a short array is never read beyond L.
    auto at = [&](int k) { return p[k < L ? k : L]; };
    // The first window is h copies of p[0] plus points 0 to h, 2h + 1 values in all. For {3, 6, 9}
    // and w = 3 the sum is 3 + 3 + 6 = 12, so p[0] becomes 4; the next sums, 18 and 24, give 6 and
    // 8.
    Sum sum = Sum(h) * Sum(p[0]);
    for (int k = 0; k <= h; ++k) sum += Sum(at(k));

    int r = 0;
    for (int j = 0; j <= L; ++j) {
        // Both values are read before p[j] is overwritten, as at the last point they come from
        // p[j] itself.
        const T next = j < L ? p[j + 1] : p[j];
        const T incoming = at(j + h + 1);
        p[j] = store(sum, window);
        // Slot r holds the oldest value; once subtracted, its place goes to the raw p[j + 1],
        // which leaves the sum h + 1 steps later.
        sum -= Sum(ring[r]);
        if (j < L) ring[r] = next;
        r = r + 1 > h ? 0 : r + 1;
        sum += Sum(incoming);
    }
}

} // namespace

void SmoothIntArray(int32_t* p, int H, uint8_t w, int e)
{
    // The 64-bit sum holds up to 255 full-range 32-bit values without overflow.
    MovingAverage<int32_t, int64_t>(p, H, w, e, [](int64_t sum, int window) {
        return NearestInt(double(sum) / window);
    });
}

void SmoothDoubleArray(double* p, int H, uint8_t w, int e)
{
    MovingAverage<double, double>(p, H, w, e, [](double sum, int window) { return sum / window; });
}

int SignOf(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

double Erf(double x)
{
    if (std::isnan(x)) return x;
    const int s = SignOf(x);
    const long double a = std::fabs(x);
    if (a < 0.5L) {
        const long double t = a * a;
        const long double P = ((((((0.007547728033418632L * t + 0.2888051372075941L) * t + 14.33838421917482L) * t +
                                   38.0140318123903L) * t + 3017.827885365076L) * t + 7404.071427101515L) * t +
                               80437.36309608402L);
        const long double Q = (((((t + 38.01907139519394L) * t + 658.0701554592405L) * t + 6379.600173244283L) * t +
                                34216.52579246285L) * t + 80437.36309608402L);
        return double(s * a * 1.1283791670955126L * P / Q);
    }
    // Erfc computes arguments from 0.5 up without calling Erf, so the mutual calls end here.
    if (a < 10) return s * (1 - Erfc(double(a)));
    return s;
}

double Erfc(double x)
{
    if (std::isnan(x)) return x;
    // Reflection brings negative arguments to the positive side: Erfc(-1) is 2 - Erfc(1).
    if (x < 0) return 2 - Erfc(-x);
    if (x < 0.5) return 1 - Erf(x);
    if (x >= 10) return 0;
    const long double v = x;
    const long double P = (((((((0.5641877825507398L * v + 9.675807882987266L) * v + 77.08161730368428L) * v +
                                368.5196154710011L) * v + 1143.2620707038861L) * v + 2320.4395902516353L) * v +
                             2898.0293292167657L) * v + 1826.3348842295113L);
    const long double Q = ((((((((v + 17.14980943627608L) * v + 137.12559605006223L) * v + 661.7361207107654L) * v +
                                 2094.3843677895397L) * v + 4429.612803883682L) * v + 6089.542423272444L) * v +
                              4958.82756472114L) * v + 1826.3348842295113L);
    return double(std::exp(-v * v) * P / Q);
}

double NormalCdf(double x) { return (Erf(x / std::sqrt(2.0)) + 1) * 0.5; }
