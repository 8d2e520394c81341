#include "platform/TextFormat.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace {

// The "C" locale, made once and switched to only for the calling thread around
// each formatting call, so the process's global locale is never touched.
locale_t CLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

class TUseCLocale {
public:
    TUseCLocale() : FOld(uselocale(CLocale())) {}
    ~TUseCLocale() { uselocale(FOld); }
    TUseCLocale(const TUseCLocale&) = delete;
    TUseCLocale& operator=(const TUseCLocale&) = delete;

private:
    locale_t FOld;
};

QString ToChars(double value, std::chars_format fmt, int precision)
{
    char buf[400];  // "%.*f" of 1e308 needs 309 digits before the point
    if (precision < 0) precision = 0;
    if (precision > 60) precision = 60;
    auto r = std::to_chars(buf, buf + sizeof buf, value, fmt, precision);
    if (r.ec != std::errc()) return FormatC("%.*g", precision, value);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

} // namespace

QString FormatG(double value, int digits)
{
    return ToChars(value, std::chars_format::general, digits < 1 ? 1 : digits);
}

QString FormatE(double value, int decimals)
{
    return ToChars(value, std::chars_format::scientific, decimals);
}

QString FormatF(double value, int decimals)
{
    return ToChars(value, std::chars_format::fixed, decimals);
}

QString FormatD(long long value, int minDigits)
{
    return FormatC("%.*lld", minDigits < 0 ? 0 : minDigits, value);
}

int FormatCToV(char* buffer, std::size_t size, const char* fmt, va_list args)
{
    TUseCLocale c;
    return std::vsnprintf(buffer, size, fmt, args);
}

int FormatCTo(char* buffer, std::size_t size, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = FormatCToV(buffer, size, fmt, ap);
    va_end(ap);
    return n;
}

QString FormatCV(const char* fmt, va_list args)
{
    char small[256];
    va_list again;
    va_copy(again, args);
    int n = FormatCToV(small, sizeof small, fmt, args);
    if (n < 0) {
        va_end(again);
        return QString();
    }
    if (std::size_t(n) < sizeof small) {
        va_end(again);
        return QString::fromUtf8(small, n);
    }
    std::vector<char> big(std::size_t(n) + 1);
    FormatCToV(big.data(), big.size(), fmt, again);
    va_end(again);
    return QString::fromUtf8(big.data(), n);
}

QString FormatC(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    QString s = FormatCV(fmt, ap);
    va_end(ap);
    return s;
}

bool ParseCDouble(const char* first, const char* last, double& value)
{
    const char* p = first;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Shape check first: from_chars would also take "inf", "nan" and a second sign.
    const char* q = p;
    bool digits = false;
    while (q < last && *q >= '0' && *q <= '9') { ++q; digits = true; }
    if (q < last && *q == '.') {
        ++q;
        while (q < last && *q >= '0' && *q <= '9') { ++q; digits = true; }
    }
    if (!digits) return false;
    if (q < last && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q < last && (*q == '+' || *q == '-')) ++q;
        bool expDigits = false;
        while (q < last && *q >= '0' && *q <= '9') { ++q; expDigits = true; }
        if (!expDigits) return false;
    }
    if (q != last) return false;
    // from_chars takes no '+' in the exponent's place either way, and no
    // leading '+': hand it the unsigned part.
    double v = 0;
    auto r = std::from_chars(p, last, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last) {
        // A mantissa like "5." or ".5" is fine for from_chars; only overflow
        // and underflow land here. Underflow reads as zero, overflow fails.
        if (r.ec == std::errc::result_out_of_range && r.ptr == last) {
            // Tell underflow from overflow by the exponent's sign.
            const char* e = p;
            while (e < last && *e != 'e' && *e != 'E') ++e;
            if (e < last && e + 1 < last && e[1] == '-') {
                value = negative ? -0.0 : 0.0;
                return true;
            }
        }
        return false;
    }
    value = negative ? -v : v;
    return true;
}

bool ParseCDouble(QStringView text, double& value)
{
    char small[128];
    std::vector<char> big;
    char* buf = small;
    const qsizetype n = text.size();
    if (n > qsizetype(sizeof small)) {
        big.resize(std::size_t(n));
        buf = big.data();
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7F) return false;
        buf[i] = char(c);
    }
    return ParseCDouble(buf, buf + n, value);
}
