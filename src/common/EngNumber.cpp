#include "common/EngNumber.h"
#include "common/Rounding.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/TextFormat.h"

namespace {

QString& AbsentText()
{
    static QString text = QStringLiteral("  Undefined");
    return text;
}

// A small UTF-16 text builder on the stack: the formatter runs for every
// number on screen, so it builds the result in one go and allocates once.
struct TBuf {
    char16_t d[128];
    int n = 0;
    void Add(char16_t c)
    {
        if (n < int(std::size(d))) d[n++] = c;
    }
    void Add(const char* s, int len)
    {
        for (int i = 0; i < len; ++i) Add(char16_t(static_cast<unsigned char>(s[i])));
    }
    void Add(const char* s) { Add(s, int(std::strlen(s))); }
    QString ToString() const { return QString(reinterpret_cast<const QChar*>(d), n); }
};

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Groups the digits of s into out: integer digits in threes from the point
// leftwards, fraction digits in threes from the point rightwards. Other
// characters (sign, exponent) are copied as they are.
template <class Out>
void GroupInto(const char16_t* s, int len, char16_t sep, Out& out)
{
    int i = 0;
    // Leading sign and anything else before the first digit or point.
    while (i < len && !IsDigit(s[i]) && s[i] != u'.') out.Add(s[i++]);
    const int intStart = i;
    while (i < len && IsDigit(s[i])) ++i;
    const int intLen = i - intStart;
    for (int k = 0; k < intLen; ++k) {
        if (k > 0 && (intLen - k) % 3 == 0) out.Add(sep);
        out.Add(s[intStart + k]);
    }
    if (i < len && s[i] == u'.') {
        out.Add(s[i++]);
        const int fracStart = i;
        while (i < len && IsDigit(s[i])) {
            if (i > fracStart && (i - fracStart) % 3 == 0) out.Add(sep);
            out.Add(s[i++]);
        }
    }
    while (i < len) out.Add(s[i++]);
}

struct TStringSink {
    QString s;
    void Add(char16_t c) { s += QChar(c); }
};

// 10^n for 0 <= n; exact up to 10^22.
double Pow10(int n)
{
    double p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

double ScaleByPower(double v, double ratio, int n)
{
    double p = 1;
    for (int i = 0; i < (n < 0 ? -n : n); ++i) p *= ratio;
    return n < 0 ? v / p : v * p;
}

} // namespace

QString AbsentValueText() { return AbsentText(); }
void SetAbsentValueText(const QString& text) { AbsentText() = text; }

QString FormatValueWithEngPrefix(TAMegaMicro Mode, unsigned char Digits, bool IntegerMode, double Value,
                                 bool UseMEG, bool Group, bool StripZeros)
{
    if (std::fabs(Value) < 1e-15) return QStringLiteral(" 0 ");
    if (Value <= -3e38) return AbsentText();

    char num[64];
    int len = 0;
    const char16_t* prefix = u"";

    if (IntegerMode && std::isfinite(Value) && std::fabs(Value) < 9.2e18) {
        // Halves to even, like every rounding of the system.
        long long r = static_cast<long long>(NearestInt64(Value));
        len = int(std::to_chars(num, num + sizeof num, r).ptr - num);
    } else if (!std::isfinite(Value) || IntegerMode) {
        len = int(std::to_chars(num, num + sizeof num, Value, std::chars_format::general).ptr - num);
    } else {
        // Zero digits asks for full precision, so that texts parsed again
        // (setups, undo) give the value back; more than 17 significant digits
        // add nothing a double holds.
        const int digits = Digits == 0 ? 15 : (Digits > 17 ? 17 : Digits);
        bool scientific = false;
        switch (Mode) {
        case ammNone: scientific = false; break;
        case ammMicro: scientific = std::fabs(Value) < 1; break;
        case ammMega: scientific = std::fabs(Value) >= 1; break;
        case ammBoth: scientific = true; break;
        }
        if (!scientific) {
            len = int(std::to_chars(num, num + sizeof num, Value, std::chars_format::general, digits).ptr - num);
        } else {
            char sci[64];
            int slen = int(std::to_chars(sci, sci + sizeof sci, Value, std::chars_format::scientific, digits - 1).ptr - sci);
            // Split "-d.ddde+XX" into mantissa and exponent.
            int epos = 0;
            while (epos < slen && sci[epos] != 'e') ++epos;
            int E = 0;
            if (epos < slen) std::from_chars(sci + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci + slen, E);
            if (epos < slen && E >= -15 && E <= 14) {
                int shift;
                if (E >= 0) {
                    static const char16_t* const up[] = {u"", u"k", u"M", u"G", u"T"};
                    prefix = (E / 3 == 2 && UseMEG) ? u"MEG" : up[E / 3];
                    shift = E % 3;
                } else {
                    static const char16_t* const down[] = {u"m", u"\u00B5", u"n", u"p", u"f"};
                    const int W = -E - 1;
                    prefix = down[W / 3];
                    shift = 2 - W % 3;
                }
                // Move the point right by `shift` places over the mantissa digits.
                int i = 0;
                if (sci[0] == '-') num[len++] = sci[i++];
                num[len++] = sci[i++];  // the leading digit
                int f = (i < epos && sci[i] == '.') ? i + 1 : i;
                for (int k = 0; k < shift; ++k) num[len++] = f < epos ? sci[f++] : '0';
                if (f < epos) {
                    num[len++] = '.';
                    while (f < epos) num[len++] = sci[f++];
                }
                if (StripZeros) {
                    int dot = -1;
                    for (int k = 0; k < len; ++k)
                        if (num[k] == '.') dot = k;
                    if (dot >= 0) {
                        while (len > dot + 1 && num[len - 1] == '0') --len;
                        if (len == dot + 1) --len;
                    }
                }
            } else {
                std::memcpy(num, sci, std::size_t(slen));
                len = slen;
            }
        }
    }

    TBuf out;
    if (Group) {
        char16_t wide[64];
        for (int k = 0; k < len; ++k) wide[k] = char16_t(static_cast<unsigned char>(num[k]));
        GroupInto(wide, len, kGroupSeparator, out);
    } else {
        out.Add(num, len);
    }
    out.Add(u' ');
    for (const char16_t* p = prefix; *p; ++p) out.Add(*p);
    return out.ToString();
}

QString GroupDigits(const QString& Text, QChar Separator)
{
    const QString t = Text.trimmed();
    TStringSink out;
    out.s.reserve(t.size() + t.size() / 3 + 1);
    GroupInto(reinterpret_cast<const char16_t*>(t.utf16()), int(t.size()), Separator.unicode(), out);
    return out.s;
}

double ParseNumberWithSuffix(const QString& Text)
{
    const QChar* s = Text.constData();
    qsizetype len = Text.size();
    // Surrounding blanks are no part of what was typed.
    qsizetype b = 0;
    while (b < len && s[b].isSpace()) ++b;
    while (len > b && s[len - 1].isSpace()) --len;
    if (b == len) return kNoNumber;

    // The number part: the characters a number can hold, up to the first other
    // one, however many there are (a short buffer holds the usual ones).
    char shortNum[64];
    std::string longNum;
    char* num = shortNum;
    qsizetype e = b;
    while (e < len) {
        const char16_t c = s[e].unicode();
        if (!(IsDigit(c) || c == u'.' || c == u'+' || c == u'-' || c == u'e' || c == u'E')) break;
        ++e;
    }
    if (e == b) return kNoNumber;
    if (e - b > qsizetype(sizeof shortNum)) {
        longNum.resize(size_t(e - b));
        num = longNum.data();
    }
    for (qsizetype i = b; i < e; ++i) num[i - b] = char(s[i].unicode());
    double v = 0;
    if (!ParseCDouble(num, num + (e - b), v)) return kNoNumber;
    if (e == len) return v;

    // Up to three characters other than blanks from the first bad one on.
    char16_t suf[3];
    int n = 0;
    for (qsizetype i = e; i < len && n < 3; ++i) {
        char16_t c = s[i].unicode();
        if (c == u' ') continue;
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        suf[n++] = c;
    }
    if (n == 0) return v;
    switch (suf[0]) {
    case u'F': return v * 1e-15;
    case u'P': return v * 1e-12;
    case u'N': return v * 1e-9;
    case u'U':
    case u'\u00B5':
    case u'\u03BC': return v * 1e-6;
    case u'M': return (n == 3 && suf[1] == u'E' && suf[2] == u'G') ? v * 1e6 : v * 1e-3;
    case u'K': return v * 1e3;
    case u'G': return v * 1e9;
    case u'T': return v * 1e12;
    default: return v;
    }
}

double RoundToTable(const double* Table, int count, double x)
{
    if (!std::isfinite(x) || count < 2) return x;
    if (std::fabs(x) < 1e-30) return 0;
    if (x < 0) return -RoundToTable(Table, count, -x);
    const int k = count - 1;
    const double ratio = Table[k] / Table[0];
    if (!(ratio > 1)) return x;
    const double upper = std::sqrt(Table[k - 1] * Table[k]);
    const double lower = upper / ratio;
    int decades = 0;
    while (x > upper) {
        x /= ratio;
        ++decades;
    }
    while (x < lower) {
        x *= ratio;
        --decades;
    }
    int i = 0;
    while (i < k && !(x < std::sqrt(Table[i] * Table[i + 1]) + 1e-8)) ++i;
    return ScaleByPower(Table[i], ratio, decades);
}

double RoundTo125(double x)
{
    static const double T[] = {1, 2, 5, 10};
    return RoundToTable(T, 4, x);
}

double RoundTo125Signed(double x)
{
    // RoundToTable already keeps the sign.
    return RoundTo125(x);
}

double RoundTo3456810(double x)
{
    static const double T[] = {1, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10};
    return RoundToTable(T, 11, x);
}

double RoundToPowerOf2(double x)
{
    static const double T[] = {1, 2};
    return RoundToTable(T, 2, x);
}

double RoundToNewScale(double x)
{
    static const double T[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    return RoundToTable(T, 10, x);
}

double RoundTo6101520(double x)
{
    if (!std::isfinite(x)) return x;
    double a = std::fabs(x);
    double n = 0;
    if (a > 23) {
        // The whole steps of 20 at once: a loop would take ages on big values.
        n = std::ceil((a - 23) / 20);
        a -= 20 * n;
        // Guard the boundary against rounding in the division.
        while (a > 23) { a -= 20; n += 1; }
        while (a <= 3 && n > 0) { a += 20; n -= 1; }
    }
    double d;
    if (a < 3) d = 0;
    else if (a < 8) d = 6;
    else if (a < 13) d = 10;
    else if (a < 18) d = 15;
    else d = 20;
    const double r = d + 20 * n;
    return x < 0 ? -r : r;
}

namespace {

// Splits x > 0 into mantissa in [1, 10] and a power of ten; a mantissa within
// rounding noise of a whole number is taken as that number, so 0.3 or 1e-5
// give 3 and 1 rather than 2.9999999999999996 and 1.0000000000000002.
void SplitDecade(double x, double& m, int& p)
{
    // Below the normal range 10^-p is no longer a finite double: scale the
    // value up first so that the mantissa stays finite and the loops end.
    int extra = 0;
    if (x < 1e-290) {
        x *= 1e30;
        extra = -30;
    }
    p = int(std::floor(std::log10(x)));
    m = p >= 0 ? x / Pow10(p) : x * Pow10(-p);
    while (m >= 10 * (1 + 1e-12)) { m /= 10; ++p; }
    while (m < 1 * (1 - 1e-12)) { m *= 10; --p; }
    p += extra;
    const double r = std::nearbyint(m);
    if (std::fabs(m - r) < 1e-9 * r) m = r;
    if (m < 1) { m *= 10; --p; }
}

double JoinDecade(double m, int p)
{
    if (p >= 0) return m * Pow10(p);
    // Two steps below the normal range, where 10^-p alone is no finite double.
    if (p < -290) return m / Pow10(-p - 30) / 1e30;
    return m / Pow10(-p);
}

} // namespace

double RoundToDecadeInteger(double x)
{
    if (!std::isfinite(x) || x == 0) return x;
    if (x < 0) return -RoundToDecadeInteger(-x);
    double m;
    int p;
    SplitDecade(x, m, p);
    double k = std::floor(m + 0.5);
    if (k < 1) k = 1;
    if (k > 10) k = 10;
    return JoinDecade(k, p);
}

double NextDecadeInteger(bool Up, double x)
{
    if (!std::isfinite(x) || x == 0) return x;
    if (x < 0) return -NextDecadeInteger(!Up, -x);
    double m;
    int p;
    SplitDecade(x, m, p);
    if (Up) m += (m == 10) ? 10 : 1;
    else m -= (m == 1) ? 0.1 : 1;
    return JoinDecade(m, p);
}

double RoundToMultiple(double Step, double x)
{
    if (std::fabs(Step) < 1e-30) return x;
    const double q = x / Step;
    if (!std::isfinite(q) || std::fabs(q) > 2147483647.0) return x;
    return std::nearbyint(q) * Step;
}

double RoundToAtom(double Atom, double x)
{
    if (!std::isfinite(x)) return x;
    double q = x / Atom;
    if (!(std::fabs(q) < 2147483647.0)) {
        // Too fine an atom for this value: fall back to one that keeps about
        // nine significant digits.
        Atom = RoundTo125(std::fabs(x) * 5e-10);
        if (Atom == 0) return x;
        q = x / Atom;
    }
    return std::nearbyint(q) * Atom;
}
