/*
 * Converts numbers to and from text with '.' as the decimal separator, fills printf-like patterns,
 * and keeps ini files as parsed lines that can be edited and written back. Each read or write of
 * an entry first asks DataForRead for the TIniData, and each change ends in Changed. TIniFile_Dot
 * reloads there when the file's stamp differs and saves on every change, while TMemIniFile_Dot
 * loads once and saves only in UpdateFile. Lookups go through hashes of case-folded names that
 * hold positions in the line and section vectors, so code that shifts those vectors must rebuild
 * the hashes.
 */
#include "common/IniFileDot.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/Services.h"
#include "platform/TextFormat.h"

// ---- number text ------------------------------------------------------------

namespace {

bool ParseDot(const QString& Text, double& v)
{
    const QString t = Text.trimmed();
    // The plain number parser goes first; the three words below are compared without regard to
    // case, so "nan" and "Inf" are read as well.
    if (ParseCDouble(QStringView(t), v)) return true;
    if (t.compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0) { v = std::nan(""); return true; }
    if (t.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0) { v = HUGE_VAL; return true; }
    if (t.compare(QLatin1String("-INF"), Qt::CaseInsensitive) == 0) { v = -HUGE_VAL; return true; }
    return false;
}

QString NonFiniteText(double v)
{
    if (std::isnan(v)) return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Significant digits (no trailing zeros) and the decimal exponent of v, rounded
// to `precision` significant digits.
void Decompose(double v, int precision, bool& negative, std::string& digits, int& exponent)
{
    char buf[64];
    // Rounding happens here, before the exponent is read, so a carry is already in it: 99.96 at
    // precision 3 gives "1.00e+02", hence digits "1" and exponent 2. Callers keep precision within
    // 1..18, which fits the buffer easily.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision - 1);
    const char* p = buf;
    negative = *p == '-';
    if (negative) ++p;
    digits.clear();
    while (p < r.ptr && *p != 'e') {
        if (*p != '.') digits.push_back(*p);
        ++p;
    }
    exponent = 0;
    if (p < r.ptr) {
        ++p;
        // from_chars accepts a leading '-' but no '+', so the plus sign is stepped over.
        if (*p == '+') ++p;
        std::from_chars(p, r.ptr, exponent);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// Lays the rounded digits out by hand. The decimal exponent E chooses the form: fixed when lowExp
// <= E < precision, otherwise exponent form with at least expDigits exponent digits.
QString GeneralText(double v, int precision, int expDigits, int lowExp)
{
    if (!std::isfinite(v)) return NonFiniteText(v);
    // Catches negative zero too, so "-0" is never written.
    if (v == 0) return QStringLiteral("0");
    bool neg;
    std::string d;
    int E;
    Decompose(v, precision, neg, d, E);
    std::string out;
    if (neg) out.push_back('-');
    if (E >= lowExp && E < precision) {
        // For 0.00012 the digits are "12" and E is -4: "0.", then three zeros, then "12".
        if (E < 0) {
            out += "0.";
            out.append(std::size_t(-E - 1), '0');
            out += d;
        } else {
            // 1234.5 has digits "12345" and E = 3, so four digits stand before the point. 1200 has
            // only "12" and is filled with two zeros, without a point.
            const std::size_t intDigits = std::size_t(E) + 1;
            if (d.size() <= intDigits) {
                out += d;
                out.append(intDigits - d.size(), '0');
            } else {
                out += d.substr(0, intDigits);
                out.push_back('.');
                out += d.substr(intDigits);
            }
        }
    } else {
        out.push_back(d[0]);
        if (d.size() > 1) {
            out.push_back('.');
            out += d.substr(1);
        }
        // At precision 15, 1e15 has E = 15 and comes here as "1E15"; 2.5e20 becomes "2.5E20". The
        // exponent carries a sign only when negative.
        out.push_back('E');
        if (E < 0) out.push_back('-');
        std::string e = std::to_string(E < 0 ? -E : E);
        if (int(e.size()) < expDigits) out.append(std::size_t(expDigits) - e.size(), '0');
        out += e;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

double DotStrToFloat(const QString& Text)
{
    double v = 0;
    if (!ParseDot(Text, v))
        throw EConvertError::NotAFloat(Text);
    return v;
}

double DotStrToFloatDef(const QString& Text, double Default, bool* ok)
{
    // v may hold anything after a failed parse, so the result is taken from it only when good is
    // true.
    double v = 0;
    const bool good = ParseDot(Text, v);
    if (ok) *ok = good;
    return good ? v : Default;
}

QString DotFloatToStr(double Value)
{
    return GeneralText(Value, 15, 0, -4);
}

QString DotFloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits)
{
    // Handled before the switch so that every format gives the same words for these values.
    if (!std::isfinite(Value)) return NonFiniteText(Value);
    // The limits keep Precision - 1 from going negative below and the exponent text well within
    // its 64 bytes.
    if (Precision < 1) Precision = 1;
    if (Precision > 18) Precision = 18;
    if (Digits < 0) Digits = 0;
    switch (Format) {
    case ffGeneral:
        return GeneralText(Value, Precision, Digits, -4);
    case ffExponent: {
        char buf[64];
        const int n = FormatCTo(buf, sizeof buf, "%.*E", Precision - 1, Value);
        // C writes at least two exponent digits; widen or narrow to Digits.
        int e = 0;
        while (e < n && buf[e] != 'E') ++e;
        const int expStart = e + 2;  // past 'E' and its sign
        // Drops leading exponent zeros while more than Digits digits remain, but keeps the last
        // one. With Precision 3, 150000 is "1.50E+05": Digits 1 gives "1.50E+5", Digits 3 pads to
        // "1.50E+005", and Digits 0 also leaves the single 5.
        int first = expStart;
        while (first < n - 1 && buf[first] == '0' && n - first > Digits) ++first;
        QString out = QString::fromLatin1(buf, expStart);
        for (int pad = n - first; pad < Digits; ++pad) out += u'0';
        out += QString::fromLatin1(buf + first, n - first);
        return out;
    }
    case ffFixed:
        // With Precision 3, the value 1000 reaches the limit and comes out as "1E3", since
        // GeneralText switches to exponent form at the same power of ten.
        if (std::fabs(Value) >= std::pow(10.0, Precision)) return GeneralText(Value, Precision, 0, -4);
        return FormatF(Value, Digits > 18 ? 18 : Digits);
    }
    // Reached only when Format holds a value outside the enumeration.
    return DotFloatToStr(Value);
}

namespace {
// The length of the place that starts at the '%' at, or 0 when none does.
qsizetype MessagePlaceLength(const QString& text, qsizetype at)
{
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype digits = ++i;
        while (i < text.size() && i - digits < 2 && text[i].isDigit()) ++i;
        // At least one digit and a closing 'f' are required: "%.1f" has length 4, while "%.f",
        // "%.2d" and "%.123f" are no places and give 0.
        return i > digits && i < text.size() && text[i] == u'f' ? i + 1 - at : 0;
    }
    return i < text.size() && (text[i] == u's' || text[i] == u'd' || text[i] == u'f') ? 2 : 0;
}

// What a value puts in a place of that text.
QString MessagePlaceText(const QString& place, const TFormatArg& value)
{
    // The last character of a place is its letter. Only 'f' with a number goes through
    // DotFormatArgs, so 5 in "%.1f" becomes "5.0"; a float in "%d" keeps its decimals, as 2.5
    // does, instead of raising an error.
    const QChar kind = place.back();
    switch (value.Kind()) {
    case TFormatArg::fakInt:
        if (kind == u'f') return DotFormatArgs(place, {value});
        return QString::number(value.Int());
    case TFormatArg::fakFloat:
        if (kind == u'f') return DotFormatArgs(place, {value});
        return DotFloatToStr(value.Float());
    case TFormatArg::fakString: break;
    }
    return value.String();
}
} // namespace

namespace {
QString FillPlaces(QString Text, const TFormatArg* first, const TFormatArg* last)
{
    qsizetype from = 0;
    for (; first != last; ++first) {
        qsizetype at = from, length = 0;
        // Steps over '%' signs that start no place, such as the one in "50% done %s", until a real
        // place or the end of the text is found.
        for (; (at = Text.indexOf(u'%', at)) >= 0; ++at)
            if ((length = MessagePlaceLength(Text, at)) > 0) break;
        // With no place left, the remaining values cannot be put anywhere, so the loop ends.
        if (at < 0) break;
        const QString put = MessagePlaceText(Text.mid(at, length), *first);
        Text.replace(at, length, put);
        // Continuing after the inserted text keeps values from being read as places: "%s of %d"
        // with "100%d" and 3 gives "100%d of 3".
        from = at + put.size();
    }
    return Text;
}
} // namespace

QString FillPercentS(QString Text, std::initializer_list<TFormatArg> Values)
{
    return FillPlaces(std::move(Text), Values.begin(), Values.end());
}

QString FillPercentS(QString Text, const QStringList& Values)
{
    // Each string becomes a string argument. The vector is a named local because FillPlaces works
    // on bare pointers into it.
    const std::vector<TFormatArg> values(Values.begin(), Values.end());
    return FillPlaces(std::move(Text), values.data(), values.data() + values.size());
}

QString DotFormatArgs(const QString& Pattern, std::initializer_list<TFormatArg> Args)
{
    const TFormatArg* arg = Args.begin();
    const TFormatArg* end = Args.end();
    // Only builds the exception; the callers throw it.
    auto invalid = [&Pattern]() {
        return EConvertError(QStringLiteral("Format '") + Pattern + QStringLiteral("' invalid or incompatible with argument"));
    };
    // Hands out the arguments strictly in order and moves on by one. '*' widths and precisions
    // draw from the same sequence as the values, so "%*.*f" uses width, precision and value in
    // that order.
    auto next = [&]() -> const TFormatArg& {
        if (arg == end) throw EConvertError(QStringLiteral("No argument for format '") + Pattern + QStringLiteral("'"));
        return *arg++;
    };

    QString out;
    out.reserve(Pattern.size() + 16);
    const qsizetype n = Pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Pattern[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < n && Pattern[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Flags, width, precision.
        std::string spec = "%";
        // Remembered apart from spec because "%s" is padded by hand below, without the C
        // formatter.
        bool left = false;
        while (i < n && QStringView(u"-+ 0#").contains(Pattern[i])) {
            if (Pattern[i] == u'-') left = true;
            spec.push_back(char(Pattern[i].unicode()));
            ++i;
        }
        int width = -1, precision = -1;
        // Reads a number or a '*' argument into target and leaves target alone when neither is
        // there. So a missing width stays -1, and the precision in "%.f" stays at the 0 set before
        // the call.
        auto number = [&](int& target) {
            if (i < n && Pattern[i] == u'*') {
                const TFormatArg& a = next();
                if (a.Kind() != TFormatArg::fakInt) throw invalid();
                target = int(a.Int());
                ++i;
                return;
            }
            if (i < n && Pattern[i].isDigit()) {
                target = 0;
                while (i < n && Pattern[i].isDigit()) {
                    target = target * 10 + Pattern[i].digitValue();
                    // Checked after each digit, so a long run of digits is refused long before it
                    // could overflow the int.
                    if (target > 1000) throw invalid();
                    ++i;
                }
            }
        };
        number(width);
        // As in C, a negative '*' width asks for left alignment in a field of its absolute size:
        // -8 acts like "%-8".
        if (width < 0 && width != -1) { left = true; spec += "-"; width = -width; }
        if (i < n && Pattern[i] == u'.') {
            ++i;
            precision = 0;
            number(precision);
            // A precision from '*' does not pass the digit loop, so the upper bound is tested
            // again here. A negative one is not added to spec and counts as not given.
            if (precision > 1000) throw invalid();
        }
        if (i >= n) throw invalid();
        const char16_t type = Pattern[i].unicode();
        ++i;
        // The resolved numbers go into spec as digits, so the C formatter sees no '*' and needs
        // just the one value.
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) {
            spec += '.';
            spec += std::to_string(precision);
        }

        const TFormatArg& a = next();
        char small[512];
        switch (type) {
        case u'd': case u'u': case u'x': case u'X': {
            if (a.Kind() != TFormatArg::fakInt) throw invalid();
            // Int() is a long long whatever type the caller passed, so the length prefix must
            // match. A negative int under "%x" therefore prints as a 64-bit word: -1 gives sixteen
            // f's.
            spec += "ll";
            spec.push_back(char(type == u'u' ? 'u' : type));
            FormatCTo(small, sizeof small, spec.c_str(), a.Int());
            out += QString::fromLatin1(small);
            break;
        }
        case u'e': case u'E': case u'f': case u'g': case u'G': {
            double v;
            if (a.Kind() == TFormatArg::fakFloat) v = a.Float();
            else if (a.Kind() == TFormatArg::fakInt) v = double(a.Int());
            else throw invalid();
            spec.push_back(char(type));
            int len = FormatCTo(small, sizeof small, spec.c_str(), v);
            // The returned length is that of the full text. If it does not fit, as for 1e300 with
            // "%.300f", the number is formatted again into a buffer of exactly that length plus
            // the terminator.
            if (len >= int(sizeof small)) {
                std::vector<char> big(std::size_t(len) + 1);
                FormatCTo(big.data(), big.size(), spec.c_str(), v);
                out += QString::fromLatin1(big.data(), len);
            } else {
                out += QString::fromLatin1(small, len);
            }
            break;
        }
        case u's': {
            if (a.Kind() != TFormatArg::fakString) throw invalid();
            QString s = a.String();
            // The precision cuts the string first and the width pads what is left, so "%5.2s" with
            // "abc" gives three blanks and "ab".
            if (precision >= 0 && s.size() > precision) s.truncate(precision);
            if (width > s.size()) {
                const QString pad(width - s.size(), u' ');
                s = left ? s + pad : pad + s;
            }
            out += s;
            break;
        }
        default:
            throw invalid();
        }
    }
    // Arguments left over raise no error; only a missing or unfitting one does.
    return out;
}

// ---- ini files -----------------------------------------------------------------

struct TIniLine {
    QString Raw;    // the line as it stands in the file
    QString Key;    // trimmed key of a "key=value" line; empty for other lines
    QString Value;  // trimmed value
    bool IsKey = false;
};

// Names compare without regard to case: the index holds them case-folded.
static QString Folded(const QString& name) { return name.trimmed().toCaseFolded(); }

// The first entry of a name wins.
static void IndexFirst(QHash<QString, std::size_t>& index, const QString& folded, std::size_t at)
{
    if (!index.contains(folded)) index.insert(folded, at);
}

// One header with the lines up to the next header. Keys holds positions rather than pointers, so
// it survives growth of Lines, but removing or shifting a key line calls for Reindex.
struct TIniSection {
    QString Name;   // trimmed name between the brackets
    QString Header; // the header line as it stands
    std::vector<TIniLine> Lines;
    // Folded key -> index of its first line in Lines.
    QHash<QString, std::size_t> Keys;

    void Reindex()
    {
        Keys.clear();
        for (std::size_t i = 0; i < Lines.size(); ++i)
            if (Lines[i].IsKey) IndexFirst(Keys, Folded(Lines[i].Key), i);
    }
};

struct TIniData {
    std::vector<TIniLine> Preamble;  // lines before the first section
    std::vector<TIniSection> Sections;
    // Folded section name -> index of its first section.
    QHash<QString, std::size_t> Index;
    QString Eol = QStringLiteral("\n");

    static bool Same(const QString& a, const QString& b) { return Folded(a) == Folded(b); }

    // The pointer leads into Sections and is valid only until a section is added or removed.
    // FindKey's result depends on Lines in the same way.
    TIniSection* Find(const QString& name)
    {
        const auto it = Index.constFind(Folded(name));
        return it == Index.constEnd() ? nullptr : &Sections[*it];
    }
    static TIniLine* FindKey(TIniSection& s, const QString& key)
    {
        const auto it = s.Keys.constFind(Folded(key));
        return it == s.Keys.constEnd() ? nullptr : &s.Lines[*it];
    }

    void Reindex()
    {
        Index.clear();
        for (std::size_t i = 0; i < Sections.size(); ++i) IndexFirst(Index, Folded(Sections[i].Name), i);
    }

    void Clear()
    {
        Preamble.clear();
        Sections.clear();
        Index.clear();
    }

    // Splits the text into header lines and entries, keeping each raw line so that Text can give
    // back comments and odd lines unchanged. The hashes are built at the end, once all positions
    // are settled.
    void Parse(const QString& text)
    {
        Clear();
        // A single CR LF decides for the whole file, so a file with mixed line ends is written
        // back with CR LF throughout.
        Eol = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
        const QStringList lines = text.split(u'\n');
        // A closing line break leaves an empty last piece: "a=1\n" splits into "a=1" and "".
        // Without dropping it, each load and save would add a blank line.
        const qsizetype count = (!lines.isEmpty() && lines.last().isEmpty()) ? lines.size() - 1 : lines.size();
        // Real files hold a few hundred lines; what lies beyond the bounds is
        // not taken, so that a hostile file cannot cost the program gigabytes
        // of index and seconds of start.
        for (qsizetype i = 0; i < std::min(count, kMaxIniLines); ++i) {
            QString raw = lines[i];
            if (raw.endsWith(u'\r')) raw.chop(1);
            const QString t = raw.trimmed();
            if (t.startsWith(u'[')) {
                if (qsizetype(Sections.size()) >= kMaxIniSections) break;
                qsizetype close = t.indexOf(u']');
                TIniSection s;
                // Text after the bracket is ignored for the name, so "[Main] x" is Main; a header
                // without a closing bracket takes the rest of the line.
                s.Name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
                s.Header = raw;
                Sections.push_back(std::move(s));
                continue;
            }
            TIniLine l;
            l.Raw = raw;
            const qsizetype eq = t.indexOf(u'=');
            // Since t is trimmed, eq > 0 means the key is not empty; "=5" and lines starting with
            // ';' are kept only as raw text. The first '=' splits, so "a = b = c" has key "a" and
            // value "b = c".
            if (!t.startsWith(u';') && eq > 0) {
                l.IsKey = true;
                l.Key = t.left(eq).trimmed();
                l.Value = t.mid(eq + 1).trimmed();
            }
            (Sections.empty() ? Preamble : Sections.back().Lines).push_back(std::move(l));
        }
        for (auto& s : Sections) s.Reindex();
        Reindex();
    }

    // Every line gets a line end, including the last, even if the file read had none there.
    QString Text() const
    {
        QString out;
        for (const auto& l : Preamble) out += l.Raw + Eol;
        for (const auto& s : Sections) {
            out += s.Header + Eol;
            for (const auto& l : s.Lines) out += l.Raw + Eol;
        }
        return out;
    }

    void Write(const QString& section, const QString& key, const QString& value)
    {
        // A line break in a value would start a new entry or section.
        QString v = value;
        v.replace(u'\r', u' ');
        v.replace(u'\n', u' ');
        const QString k = key.trimmed();
        TIniSection* s = Find(section);
        if (!s) {
            // A new section goes at the end of the file, and a blank line is put before it unless
            // one is already there or nothing precedes it.
            std::vector<TIniLine>& before = Sections.empty() ? Preamble : Sections.back().Lines;
            if (!before.empty() && !before.back().Raw.trimmed().isEmpty()) before.push_back(TIniLine{});
            TIniSection ns;
            ns.Name = section.trimmed();
            ns.Header = QStringLiteral("[") + ns.Name + QStringLiteral("]");
            Sections.push_back(std::move(ns));
            IndexFirst(Index, Folded(Sections.back().Name), Sections.size() - 1);
            // Taken after push_back, which may have moved all the sections.
            s = &Sections.back();
        }
        // An existing entry keeps its place and the spelling of its key in the file, whatever case
        // the caller used; blanks around its '=' are not kept.
        if (TIniLine* l = FindKey(*s, k)) {
            l->Value = v.trimmed();
            l->Raw = l->Key + QStringLiteral("=") + v;
            return;
        }
        TIniLine nl;
        nl.IsKey = true;
        nl.Key = k;
        nl.Value = v.trimmed();
        nl.Raw = k + QStringLiteral("=") + v;
        // After the last non-blank line of the section, so the blank line
        // that separates it from the next stays where it is. Only blank lines
        // follow that place, so no indexed key moves.
        auto pos = s->Lines.end();
        while (pos != s->Lines.begin() && (pos - 1)->Raw.trimmed().isEmpty()) --pos;
        // The position is worked out before the insert, because inserting invalidates pos.
        const std::size_t at = std::size_t(pos - s->Lines.begin());
        s->Lines.insert(pos, std::move(nl));
        IndexFirst(s->Keys, Folded(k), at);
    }
};

namespace {

// A UTF-16 byte-order mark switches encoding to UTF-16; otherwise it stays.
QString DecodeFile(const QByteArray& bytes, TIniEncoding& encoding)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // The mark is cut off so that it does not become part of the first line. Encoding is left
        // as it was.
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    }
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = TIniEncoding::Utf16LE;
        QStringDecoder dec(QStringDecoder::Utf16LE);
        return dec.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        // Big-endian text is only read: the file is recorded as little-endian and will be saved
        // that way.
        encoding = TIniEncoding::Utf16LE;
        QStringDecoder dec(QStringDecoder::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    // The array holds the whole file, so a multi-byte sequence cut short at its end must count as
    // an error and not wait for more bytes. That error leads to the code page fallback.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = dec.decode(bytes);
    // Files copied from older installations may be in the Windows code page.
    if (dec.hasError()) return Cp1252Decode(bytes);
    return text;
}

QByteArray EncodeFile(const QString& text, TIniEncoding encoding)
{
    if (encoding == TIniEncoding::Utf16LE) {
        QStringEncoder enc(QStringEncoder::Utf16LE);
        // The mark is written so that DecodeFile recognises the encoding on the next read.
        QByteArray b("\xFF\xFE", 2);
        b += QByteArray(enc.encode(text));
        return b;
    }
    return text.toUtf8();
}

} // namespace

// Does not touch the disk; the derived classes decide when the file is loaded.
TCustomIniFile_Dot::TCustomIniFile_Dot(const QString& FileName)
    : FFileName(FileName), FData(std::make_unique<TIniData>())
{
}

// Defined here because unique_ptr needs the complete TIniData to delete it, and the header only
// declares that type.
TCustomIniFile_Dot::~TCustomIniFile_Dot() = default;

void TCustomIniFile_Dot::LoadFromDisk() const
{
    // Counts attempts, including those that fail.
    ++FDiskReads;
    QByteArray bytes;
    FReadError = platform::ReadRegularFile(FFileName, kMaxIniFileBytes, bytes);
    if (FReadError != platform::TReadError::None) {
        // An unreadable or missing file acts as an empty one: reads give defaults, and a later
        // write starts from nothing. ReadError tells the cases apart.
        FData->Clear();
        return;
    }
    // Decoding starts from the current encoding, which therefore stays in force unless a UTF-16
    // mark overrides it.
    TIniEncoding enc = FEncoding;
    const QString text = DecodeFile(bytes, enc);
    FData->Parse(text);
    FEncoding = enc;
}

void TCustomIniFile_Dot::SaveToDisk() const
{
    // Written beside the target and renamed over it, so that a crash never
    // leaves a half-written file.
    if (!platform::WriteWholeFile(FFileName, EncodeFile(FData->Text(), FEncoding)))
        throw EIniFileException(QStringLiteral("Unable to write to ") + FFileName);
}

QString TCustomIniFile_Dot::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    TIniData& d = DataForRead();
    TIniSection* s = d.Find(Section);
    if (!s) return Default;
    TIniLine* l = TIniData::FindKey(*s, Ident);
    // An entry that is present but empty gives the empty text, not Default.
    return l ? l->Value : Default;
}

void TCustomIniFile_Dot::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    // Fetching through DataForRead brings in changes made to the file by others before this one is
    // applied, so TIniFile_Dot does not overwrite them with old contents.
    DataForRead().Write(Section, Ident, Value);
    Changed();
}

int TCustomIniFile_Dot::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    const QString s = ReadString(Section, Ident, QString()).trimmed();
    if (s.isEmpty()) return Default;
    bool ok = false;
    long long v;
    if (s.startsWith(u'$')) v = s.mid(1).toLongLong(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) v = s.mid(2).toLongLong(&ok, 16);
    else v = s.toLongLong(&ok, 10);
    // The range spans both signed and unsigned 32-bit numbers. "$FFFFFFFF" is 4294967295 and
    // becomes -1 below, "-5" stays -5, and "4294967296" gives Default.
    if (!ok || v < -2147483648LL || v > 4294967295LL) return Default;
    return int(static_cast<unsigned int>(v));  // hexadecimal up to FFFFFFFF wraps as a 32-bit word
}

void TCustomIniFile_Dot::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

bool TCustomIniFile_Dot::ReadBool(const QString& Section, const QString& Ident, bool Default) const
{
    // Words such as "true" are not numbers to ReadInteger and so give Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile_Dot::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile_Dot::ReadFloat(const QString& Section, const QString& Name, double Default) const
{
    // The marker tells a missing entry from one that is empty or damaged, which an empty default
    // could not. An entry holding exactly this word also counts as missing.
    const QString marker = QStringLiteral("DefaultValue");
    const QString s = ReadString(Section, Name, marker);
    if (s == marker) return Default;
    bool ok = false;
    const double v = DotStrToFloatDef(s, 0, &ok);
    if (ok) return v;
    // A damaged entry is signalled by ear only: nothing is shown or written.
    PlayTone(2300, 1000);
    PlayTone(2000, 1000);
    PlayTone(1800, 1000);
    return 0;
}

void TCustomIniFile_Dot::WriteFloat(const QString& Section, const QString& Name, double Value)
{
    // Fifteen significant digits are stored, so the last bits of a double may be lost: 0.1 + 0.2
    // is written as "0.3".
    WriteString(Section, Name, DotFloatToStr(Value));
}

QStringList TCustomIniFile_Dot::ReadSection(const QString& Section) const
{
    QStringList keys;
    TIniData& d = DataForRead();
    // A repeated key is listed once: only the line whose position the hash holds passes, and that
    // is the one ReadString uses.
    if (TIniSection* s = d.Find(Section))
        for (std::size_t i = 0; i < s->Lines.size(); ++i)
            if (s->Lines[i].IsKey && s->Keys.value(Folded(s->Lines[i].Key)) == i) keys << s->Lines[i].Key;
    return keys;
}

QStringList TCustomIniFile_Dot::ReadSections() const
{
    QStringList names;
    const TIniData& d = DataForRead();
    // Sections with a repeated name are listed once, as their first occurrence, which is the one
    // Find returns.
    for (std::size_t i = 0; i < d.Sections.size(); ++i)
        if (d.Index.value(Folded(d.Sections[i].Name)) == i) names << d.Sections[i].Name;
    return names;
}

QStringList TCustomIniFile_Dot::ReadSectionValues(const QString& Section) const
{
    QStringList out;
    TIniData& d = DataForRead();
    if (TIniSection* s = d.Find(Section))
        for (std::size_t i = 0; i < s->Lines.size(); ++i) {
            const TIniLine& l = s->Lines[i];
            if (l.IsKey && s->Keys.value(Folded(l.Key)) == i) out << l.Key + QStringLiteral("=") + l.Value;
        }
    return out;
}

void TCustomIniFile_Dot::EraseSection(const QString& Section)
{
    TIniData& d = DataForRead();
    const QString n = Section.trimmed();
    const auto before = d.Sections.size();
    // All sections of that name go, not just the first; otherwise a later duplicate would take its
    // place and the section would still seem to exist.
    std::erase_if(d.Sections, [&n](const TIniSection& s) { return TIniData::Same(s.Name, n); });
    // Nothing was removed, so Changed is not called and the file is not rewritten.
    if (d.Sections.size() == before) return;
    d.Reindex();
    Changed();
}

void TCustomIniFile_Dot::DeleteKey(const QString& Section, const QString& Ident)
{
    TIniData& d = DataForRead();
    TIniSection* s = d.Find(Section);
    if (!s) return;
    const QString k = Ident.trimmed();
    const auto before = s->Lines.size();
    // Repeated lines of the key are removed with it, so that no hidden older value comes to light.
    // Only the first section of the name is searched.
    std::erase_if(s->Lines, [&k](const TIniLine& l) { return l.IsKey && TIniData::Same(l.Key, k); });
    if (s->Lines.size() == before) return;
    // Removal shifts the lines behind it, which makes the stored positions wrong until they are
    // rebuilt.
    s->Reindex();
    Changed();
}

bool TCustomIniFile_Dot::SectionExists(const QString& Section) const
{
    return DataForRead().Find(Section) != nullptr;
}

bool TCustomIniFile_Dot::ValueExists(const QString& Section, const QString& Ident) const
{
    TIniData& d = DataForRead();
    TIniSection* s = d.Find(Section);
    return s && TIniData::FindKey(*s, Ident);
}

// ---- TIniFile_Dot -----------------------------------------------------------------

TIniFile_Dot::TIniFile_Dot(const QString& FileName) : TCustomIniFile_Dot(FileName) {}

TIniData& TIniFile_Dot::DataForRead() const
{
    // Another object or program may have changed the file since: then it is
    // read as it is now.
    const platform::TFileStamp now = platform::FileStamp(FFileName);
    // The stamp was taken before loading. If the file changes during the load, the stored stamp is
    // the older one and the next call reads again.
    if (!FCached || !(now == FStamp)) {
        LoadFromDisk();
        FStamp = now;
        FCached = true;
    }
    return *FData;
}

void TIniFile_Dot::Changed()
{
    // Saves at once. If that fails, the cache is given up, so the next access reloads the file and
    // the unsaved change is gone from memory as well.
    try {
        SaveToDisk();
    } catch (...) {
        // The contents in memory are no longer those on disk.
        FCached = false;
        throw;
    }
    // Takes the stamp of the file just written, so that this object's own save does not cause a
    // reload.
    FStamp = platform::FileStamp(FFileName);
}

// ---- TMemIniFile_Dot --------------------------------------------------------------

TMemIniFile_Dot::TMemIniFile_Dot(const QString& FileName, TIniEncoding Encoding) : TCustomIniFile_Dot(FileName)
{
    // Must come before the load, which replaces it when the file has a UTF-16 mark and otherwise
    // leaves it for UpdateFile.
    FEncoding = Encoding;
    LoadFromDisk();
}

void TMemIniFile_Dot::UpdateFile()
{
    // Writes the complete contents from memory without comparing stamps, so changes made to the
    // file by others since the load are replaced.
    SaveToDisk();
}

void TMemIniFile_Dot::Clear()
{
    // The encoding and the line end style are kept for the next UpdateFile.
    FData->Clear();
}

TIniData& TMemIniFile_Dot::DataForRead() const
{
    // No look at the disk: the contents are those loaded on creation plus the changes made since.
    return *FData;
}
