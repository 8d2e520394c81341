/*
 * Converts numbers between scales, shapes and text, and compares or limits them. The text readers
 * work in layers: hexadecimal digits build words, words build lists, and the token readers cut
 * pieces off the caller's text so that repeated calls walk through it. Text that does not convert
 * is reported by a flag, a count or a marker value, so callers have to test that before using the
 * result. The only state kept here between calls is the noise call counter near the end.
 */
#include "common/NumericHelpers.h"
#include "common/Rounding.h"

#include <QStringList>
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "platform/TextFormat.h"

// ---- conversions, interpolation, geometry -----------------------------------

double DBToAmplitudeRatio(double x) { return std::exp(x * 0.115129255); }

double AmplitudeRatioToDB(double x)
{
    // Zero and negative ratios fall under this limit too and never reach the logarithm. The factor
    // below is 20 / ln 10, so a ratio of 10 gives 20 dB.
    if (x < 1e-200) return -4444;
    return std::log(x) * 8.685889638;
}

// Power goes with the square of amplitude, so a ratio is worth half the decibels: 100 gives 40 / 2
// = 20.
double PowerRatioToDB(double x) { return AmplitudeRatioToDB(x) / 2; }

uint32_t DivideColor(uint32_t colour, double factor)
{
    // Also catches zero and negative factors, so the division brightens at most tenfold.
    if (factor < 0.1) factor = 0.1;
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        // A byte of 200 with factor 0.5 becomes 400 and is held at 255, which keeps it out of the
        // next colour's bits; with factor 2 it becomes 100.
        double c = double((colour >> shift) & 0xFF) / factor;
        if (c > 255) c = 255;
        out |= uint32_t(NearestInt64(c)) << shift;
    }
    return out;
}

double InterpolateLinear(double x0, double y0, double x1, double y1, double x)
{
    if (x1 == x0) return (y0 + y1) / 2;
    // x outside the two points is extrapolated, not held at an end: from (0, 0) to (10, 5), x = 20
    // gives 10.
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

double LerpByFraction(double from, double to, double t) { return from + (to - from) * t; }

double RaisedCosineBlend(double ys, double ye, double xs, double xe, double x)
{
    // Nearly equal ends count as flat and give ys for every x, even at xe.
    if (std::fabs(ys - ye) < 0.001) return ys;
    if (xe == xs) return x < xs ? ys : ye;
    // The cosine goes from 1 at xs to -1 at xe, so the sum is ys and then ye. Beyond the interval
    // it swings back instead of holding the end value.
    return std::cos(std::numbers::pi * (x - xs) / (xe - xs)) * (ys - ye) / 2 + (ys + ye) / 2;
}

double LogPositionPercent(double v, double a, double b)
{
    // Returns before the bounds are checked, so such a v does not reach the assertion.
    if (v <= 0) return 0;
    const double lo = std::min(a, b), hi = std::max(a, b);
    KASSERT(lo * hi > 0, QStringLiteral("Assertion failure"));
    // Equal bounds leave no axis: everything sits at its start.
    if (lo == hi) return 0;
    // Position 0 is the smaller bound whichever way the two were passed: v = 10 between 1 and 100
    // gives 50.
    return 100 * (std::log(v) - std::log(lo)) / (std::log(hi) - std::log(lo));
}

// Drops the perpendicular from the point onto the endless line and uses its foot if that lies
// within the segment, else the nearer end. From (3, 4) to the segment (0, 0)-(10, 0), t is 0.3,
// the foot (3, 0) and the distance 4.
double PointToSegmentDistance(double px, double py, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    // A segment without length would make the divisor of t zero, so it is treated as a point.
    if (dx == 0 && dy == 0) return std::hypot(px - x1, py - y1);
    const double t = ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy);
    const double fx = x1 + t * dx, fy = y1 + t * dy;
    // A vertical segment has no x extent and a horizontal one no y extent, so either axis may
    // decide. A foot exactly on an end fails the strict tests, but the end distances then give the
    // same result.
    const bool insideX = dx != 0 && fx > std::min(x1, x2) && fx < std::max(x1, x2);
    const bool insideY = dy != 0 && fy > std::min(y1, y2) && fy < std::max(y1, y2);
    if (insideX || insideY) return std::hypot(px - fx, py - fy);
    return std::min(std::hypot(px - x1, py - y1), std::hypot(px - x2, py - y2));
}

double FloorModReal(double x, double m)
{
    if (m == 0) return x;
    if (x >= 0) return x - m * std::trunc(x / m);
    // For x = -7 and m = 3 this is -7 + 3 * (2 + 1) = 2.
    return x + m * (std::trunc(-x / m) + 1);
}

double MaxToMinRatio(double a, double b)
{
    const double lo = std::min(a, b), hi = std::max(a, b);
    if (lo == 0) return hi == 0 ? 1 : HUGE_VAL;
    return hi / lo;
}

// A code in segments of 16, where the step doubles from one segment to the next. The offset (p -
// 1) * 16 makes the segments join: 31 gives 15 * 2 + 16 = 46, and 32 gives 0 + 3 * 16 = 48. The
// largest code, 255, gives 1015792.
uint32_t DecodeExpByte(uint8_t c)
{
    if (c <= 16) return c;
    const uint32_t p = 1u << (c / 16);
    return (c % 16) * p + (p - 1) * 16;
}

int SignificantBitCount(int32_t x)
{
    // The complement cannot overflow as a negation of INT32_MIN would: -5 becomes 4 and needs 3
    // bits, as 5 does.
    const uint32_t v = uint32_t(x < 0 ? ~x : x);
    // INT32_MAX and INT32_MIN, whose complement is the same number, are both reported as 32.
    if (v == uint32_t(INT32_MAX)) return 32;
    // bit_width is 0 for zero, which x = 0 and x = -1 both reach.
    return std::max(1, int(std::bit_width(v)));
}

// ---- comparison, limits and choice --------------------------------------------

bool DiffersMoreThan(double a, double b, double tolerance) { return std::fabs(a - b) > tolerance; }

bool DiffersMorePercent(double a, double b, double percent)
{
    // Measured against the larger magnitude, so swapping a and b changes nothing. With 5 percent,
    // 100 and 94 differ (6 > 5); two zeros do not.
    return std::fabs(a - b) > percent / 100 * std::max(std::fabs(a), std::fabs(b));
}

bool IsBetweenInt(int v, int a, int b) { return std::min(a, b) <= v && v <= std::max(a, b); }

bool IsWithinRangeTol(double v, double a, double b)
{
    const double lo = std::min(a, b), hi = std::max(a, b);
    // The tolerance is relative, with an absolute floor for bounds at or near zero. The
    // comparisons are strict, so it is also what lets a v equal to a bound pass.
    const double tlo = std::max(std::fabs(lo) * 1e-12, 1e-15);
    const double thi = std::max(std::fabs(hi) * 1e-12, 1e-15);
    return lo - tlo < v && v < hi + thi;
}

void ClampInteger(int& v, int lo, int hi)
{
    KASSERT(lo < hi, QStringLiteral("Assertion failure"));
    if (v < lo) v = lo;
    if (v > hi) v = hi;
}

void ClampDouble(double& v, double lo, double hi)
{
    KASSERT(!(hi < lo), QStringLiteral("Assertion failure"));
    // A NaN in v fails both comparisons and stays as it is.
    if (v < lo) v = lo;
    if (v > hi) v = hi;
}

void OrderTwoDoubles(double& a, double& b)
{
    if (a > b) std::swap(a, b);
}

namespace {

// a <= b; true when a is the nearer to x in ratio (ties to a).
bool NearerIsLow(double a, double b, double x)
{
    // x at or beyond a bound takes that bound, which leaves only x strictly between them for the
    // ratio test.
    if (a >= x) return true;
    if (!(x < b)) return false;
    // b/x >= x/a without dividing by a zero bound.
    if (a > 0) return b * a >= x * x;
    // A ratio to zero is infinite, so b is the nearer one for an x above zero.
    if (a == 0) return false;
    return x == 0 || b / x >= x / a;
}

} // namespace

// The swap gives NearerIsLow its ordered pair. The products are formed in double, which holds
// 32-bit values exactly and does not overflow here.
uint32_t NearestByRatioCardinal(uint32_t a, uint32_t b, uint32_t x)
{
    if (a > b) std::swap(a, b);
    return NearerIsLow(a, b, x) ? a : b;
}

int NearestByRatioInt(int a, int b, int x)
{
    if (a > b) std::swap(a, b);
    return NearerIsLow(a, b, x) ? a : b;
}

bool IsValue125(double x)
{
    char buf[32];
    // Six significant digits absorb rounding noise, so 1.9999999 counts as 2. The comparisons stop
    // at the "e", which leaves the decade out, and the sign is already gone.
    FormatCTo(buf, sizeof buf, "%.5e", std::fabs(x));
    return std::strncmp(buf, "1.00000e", 8) == 0 || std::strncmp(buf, "2.00000e", 8) == 0 ||
           std::strncmp(buf, "5.00000e", 8) == 0;
}

double CorrectValueE12(int mode, double x)
{
    static const double T[12] = {1, 1.2, 1.5, 1.8, 2, 2.5, 3, 4, 5, 6, 8, 10};
    if (!std::isfinite(x)) return x;
    // Mirrors the value and the direction together, so that rounding down stays down on the number
    // line.
    if (x < 0) return -CorrectValueE12(-mode, -x);
    if (x < 1e-64) return 0;
    if (x <= 1e-32) {
        // A caller passed what should have been zero: report it and carry on.
        platform::Dialogs().ExceptionDialog(QStringLiteral("CorrectValueE12 - Value = 0"),
                                            QStringLiteral(__FILE__ ":") + QString::number(__LINE__));
    }
    // Everything this small gives 0, with or without the report above, which also bounds the
    // scaling loop below.
    if (x < 1e-30) return 0;
    int exponent = 0;
    // Brings x into 1..10 and remembers the decade: 47 becomes 4.7 with exponent 1. Exactly 10
    // stays, since the table ends there.
    while (x < 1) { x *= 10; --exponent; }
    while (x > 10) { x /= 10; ++exponent; }
    // Bisection for low < x <= high; x = 1 takes the first pair.
    int lo = 0, hi = 11;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (x <= T[mid]) hi = mid;
        else lo = mid;
    }
    double r;
    // 4.7 lies between 4 and 5, so 47 gives 40 down and 50 up. To the nearest, the arithmetic
    // middle 4.5 decides and gives 50; a value on the middle goes up.
    if (mode < 0) r = T[lo];
    else if (mode > 0) r = T[hi];
    else r = x >= (T[lo] + T[hi]) / 2 ? T[hi] : T[lo];
    for (; exponent > 0; --exponent) r *= 10;
    for (; exponent < 0; ++exponent) r /= 10;
    return r;
}

// ---- text, numbers and arrays ----------------------------------------------------

int HexCharToValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    // No digit has a negative value, so callers need only test the sign.
    return -1;
}

uint8_t HexCharToByte(QChar c, bool& ok)
{
    const int v = HexCharToValue(c);
    ok = v >= 0;
    return ok ? uint8_t(v) : 0;
}

uint32_t HexTextToCardinal(const QString& text, bool& ok)
{
    // Eight digits fill 32 bits exactly, so the accumulation below cannot overflow.
    ok = text.size() >= 1 && text.size() <= 8;
    uint32_t v = 0;
    for (qsizetype i = 0; ok && i < text.size(); ++i) {
        // A bad character clears ok and ends the loop. The digits before it remain in the result,
        // so "1G" returns 1 with ok false.
        const uint8_t d = HexCharToByte(text[i], ok);
        if (ok) v = v * 16 + d;
    }
    return v;
}

int DollarHexToInt(const QString& text)
{
    QString t = text.trimmed();
    if (!t.contains(u'$')) t.prepend(u'$');
    // A dollar sign anywhere but in front is refused.
    if (!t.startsWith(u'$')) return -5555;
    bool ok = false;
    const uint32_t v = HexTextToCardinal(t.mid(1), ok);
    // The 32 bits are taken as a signed number: "FFFFFFFF" gives -1.
    return ok ? int32_t(v) : -5555;
}

// The array must hold lastIndex + 1 entries; text beyond the last entry is not looked at.
int HexListToArray(const QString& text, uint32_t* array, int lastIndex)
{
    int count = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isSep = [](QChar c) { return c == u'\t' || c == u' ' || c == u','; };
    while (count <= lastIndex) {
        while (i < n && isSep(text[i])) ++i;
        if (i >= n) break;
        const qsizetype start = i;
        while (i < n && !isSep(text[i])) ++i;
        bool ok = false;
        const uint32_t v = HexTextToCardinal(text.mid(start, i - start), ok);
        // Entries before the bad number stay written; a bad number at index 0 gives 0.
        if (!ok) return -count;
        array[count++] = v;
    }
    return count;
}

namespace {

// Leaves value untouched when the token does not convert.
bool ToInt(const QString& token, int& value)
{
    bool ok = false;
    const int v = token.toInt(&ok, 10);
    if (ok) value = v;
    return ok;
}

bool ToReal(const QString& token, double& value)
{
    return ParseCDouble(QStringView(token), value);
}

// Cuts the token up to the first ',' or blank off text (dropping that
// separator) after the leading separators.
QString CutToken(QString& text)
{
    // With leading separators gone, an empty token can only mean that the text has run out.
    text = TrimLeadingSeparators(text);
    qsizetype cut = -1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u',' || text[i] == u' ') {
            cut = i;
            break;
        }
    QString token;
    if (cut < 0) {
        token = text;
        text.clear();
    } else {
        token = text.left(cut);
        // Cutting "12, 7" returns "12" and leaves " 7" for the next call.
        text.remove(0, cut + 1);
    }
    return token;
}

} // namespace

// Only blanks separate here, not commas. The token is cut off before it is converted, so from "x
// 5" the message shows "5" and a later call goes on from there.
int TakeNextIntFromText(QString& text)
{
    text = text.trimmed();
    const qsizetype blank = text.indexOf(u' ');
    QString token;
    if (blank < 0) {
        token = text;
        text.clear();
    } else {
        token = text.left(blank);
        text.remove(0, blank + 1);
    }
    int v = 0;
    if (token.isEmpty() || !ToInt(token, v)) {
        platform::Dialogs().MessageDlg(QStringLiteral("Bad String ") + text, platform::TMsgDlgType::mtCustom,
                                       platform::mbOK);
        return -1;
    }
    return v;
}

QString TrimLeadingSeparators(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u',')) ++i;
    return text.mid(i);
}

// The token is gone from text even when it does not convert.
bool TakeNextIntToken(QString& text, int& value)
{
    return ToInt(CutToken(text), value);
}

bool TakeNextFloatToken(QString& text, double& value)
{
    return ToReal(CutToken(text), value);
}

int TextToDoubleArray(const QString& text, double* array, int lastIndex)
{
    // Works on a copy, because the token reader consumes its text.
    QString rest = text;
    int count = 0;
    while (count <= lastIndex) {
        double v;
        if (!TakeNextFloatToken(rest, v)) break;
        array[count++] = v;
    }
    for (int i = count; i <= lastIndex; ++i) array[i] = 0;
    return count;
}

QString RemoveBlanks(const QString& text)
{
    QString t = text;
    t.remove(u' ');
    return t;
}

void CutAtBlanks(QString& text, int n)
{
    if (n < 1 || n > 5) return;
    const qsizetype pos = text.indexOf(QString(n, u' '));
    if (pos >= 0) text.truncate(pos);
}

void StringToCharArray(char16_t* array, int lastIndex, const QString& text)
{
    if (lastIndex < 0) return;
    const int n = int(std::min<qsizetype>(text.size(), lastIndex + 1));
    for (int i = 0; i < n; ++i) array[i] = text[i].unicode();
    // Text that fills the array gets no terminating zero; CharArrayToString therefore stops at
    // lastIndex as well.
    if (n <= lastIndex) array[n] = 0;
}

QString CharArrayToString(const char16_t* array, int lastIndex)
{
    int n = 0;
    while (n <= lastIndex && array[n] != 0) ++n;
    return QString(reinterpret_cast<const QChar*>(array), n);
}

bool FindNonZeroSpan(const uint32_t* array, int lastIndex, int& first, int& last)
{
    first = INT_MAX;
    last = -1;
    for (int i = 0; i <= lastIndex; ++i)
        if (array[i] != 0) {
            // INT_MAX doubles as the sign that no entry was found yet.
            if (first == INT_MAX) first = i;
            last = i;
        }
    return last >= 0;
}

void ClearCardinalArray(uint32_t* array, int lastIndex)
{
    for (int i = 0; i <= lastIndex; ++i) array[i] = 0;
}

void UInt64ToBinaryText(uint64_t value, int minDigits, const QString& sep4, const QString& sep8,
                        const QString& sep16, const QString& sep32, QString& text)
{
    // bit_width is 0 for zero, which still needs one digit.
    const int bits = std::max(1, int(std::bit_width(value)));
    const int digits = std::max(bits, minDigits);
    text.clear();
    text.reserve(digits + digits / 4 * std::max<qsizetype>(1, sep4.size()));
    for (int b = digits - 1; b >= 0; --b) {
        // minDigits may exceed 64, and shifting by 64 or more is undefined, so those places are
        // written as 0 without a shift.
        text += (b < 64 && (value >> b) & 1) ? u'1' : u'0';
        if (b >= 1) {
            // The widest group is tested first because a multiple of 32 is also one of 16, 8 and
            // 4; one separator is written, not several. With sep4 "_", 165 gives "1010_0101".
            if (b % 32 == 0) text += sep32;
            else if (b % 16 == 0) text += sep16;
            else if (b % 8 == 0) text += sep8;
            else if (b % 4 == 0) text += sep4;
        }
    }
}

// ---- IPv4 text -------------------------------------------------------------------

void IPv4TextToBytes(const QString& text, bool& ok, TTcpIpProperty& address)
{
    // Set to failure first, so each early return below leaves it that way. Octets read before the
    // bad one stay in pr.
    address.correct = false;
    for (auto& b : address.pr) b = 255;
    ok = false;
    QString t = text;
    t.replace(u'.', u' ');
    qsizetype i = 0;
    for (int k = 0; k < 4; ++k) {
        while (i < t.size() && t[i] == u' ') ++i;
        qsizetype end = t.size();
        // The fourth token takes all that is left, so a fifth number ends up inside it and is
        // refused by the digit test.
        if (k < 3) {
            end = t.indexOf(u' ', i);
            if (end < 0) end = t.size();
        }
        const QString token = t.mid(i, end - i).trimmed();
        i = end;
        bool good = !token.isEmpty();
        // isDigit also accepts digits of other scripts, which the comparison with '9' excludes.
        for (QChar c : token)
            if (!c.isDigit() || c.unicode() > u'9') good = false;
        const int v = good ? token.toInt(&good) : -1;
        if (!good || v < 0 || v > 255) return;
        address.pr[k] = uint8_t(v);
    }
    ok = true;
    address.correct = true;
}

bool IPv4TextToCardinal(const QString& text, uint32_t& value)
{
    bool ok = false;
    TTcpIpProperty a;
    IPv4TextToBytes(text, ok, a);
    if (ok) value = uint32_t(a.pr[0]) << 24 | uint32_t(a.pr[1]) << 16 | uint32_t(a.pr[2]) << 8 | a.pr[3];
    return ok;
}

QString CardinalToIPv4Text(uint32_t value)
{
    return FormatC("%u.%u.%u.%u", value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

QString TcpIpPropertyToText(const TTcpIpProperty& address, int layout)
{
    const auto& p = address.pr;
    switch (layout) {
    case 0: return FormatC("%d %d %d %d", p[0], p[1], p[2], p[3]);
    case 1:
        // Only this layout looks at correct; the others print whatever octets are stored.
        if (!address.correct) return QStringLiteral("___ . ___ . ___ . ___");
        return FormatC("  %d . %d . %d . %d", p[0], p[1], p[2], p[3]);
    default: return FormatC("%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
    }
}

void SoundBeep() { DefaultBeep(); }

// ---- noise ---------------------------------------------------------------------

namespace {
int gNoiseCalls = 0;
}

void ResetRandomTabulatedNoise() { gNoiseCalls = 0; }

double RandomTabulatedNoise(double offset, double amplitude)
{
    // Standard normal distribution function at z = 0, 0.2, ..., 3.8, then 1 for z = 4.
    static const double T[21] = {0.5,     0.57926, 0.65542, 0.72575, 0.78814, 0.84134, 0.88493,
                                 0.91924, 0.9452,  0.96407, 0.97725, 0.9861,  0.9918,  0.99534,
                                 0.99744, 0.99865, 0.99931, 0.99966, 0.99984, 0.99993, 1.0};
    double u = RandomUniform();
    // Every 9,973rd call takes a second variate instead of the first.
    if (gNoiseCalls == 9972) {
        // The first variate is dropped, so this call advances the random source by two.
        u = RandomUniform();
        gNoiseCalls = 0;
    } else {
        ++gNoiseCalls;
    }
    const bool positive = u >= 0.5;
    // Folds both halves of 0..1 onto 0.5..1, the range of the table; the half chosen gives the
    // sign.
    const double g = positive ? u : u + 0.5;
    int i = 0;
    while (i < 19 && g > T[i + 1]) ++i;
    // Inverts the table by linear interpolation between entries 0.2 apart: g = 0.84134 stops at i
    // = 4 and gives z = 0.2 * 5 = 1, one amplitude from offset.
    const double z = 0.2 * ((i + 1) - (T[i + 1] - g) / (T[i + 1] - T[i]));
    return offset + amplitude * (positive ? z : -z);
}
