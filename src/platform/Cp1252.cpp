/*
 * Translates between UTF-16 text and Windows-1252 bytes. Both directions use one table for bytes
 * 0x80 to 0x9F and pass other values through by number.
 */
#include "platform/Cp1252.h"

namespace {

// Characters of bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

// The euro sign 0x20AC is entry 0 and becomes 0x80. U+0080 itself is not in the table, so it
// becomes '?'.
char EncodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return char(0x80 + i);
    return '?';
}

} // namespace

QByteArray Cp1252Encode(const QString& text)
{
    QByteArray out;
    // One byte per UTF-16 unit is the most that can be needed; surrogate pairs use less, hence the
    // truncate at the end.
    out.resize(text.size());
    char* d = out.data();
    const QChar* s = text.constData();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = s[i].unicode();
        // A surrogate pair is one character outside the code page: one '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(s[i + 1].unicode())) ++i;
        d[n++] = EncodeChar(c);
    }
    out.truncate(n);
    return out;
}

QString Cp1252Decode(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    // Unsigned bytes are needed for the range test and the table index.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = s[i];
        d[i] = QChar((b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}
