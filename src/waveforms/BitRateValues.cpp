/*
 * Holds one process-wide vector of bit rates, fills it from a text file with one rate per line,
 * and turns it into the comma-separated item lists of the selectors. A load clears the vector,
 * writes the default file if there is none, reads the file back, hands the items to the selectors
 * and calls the hook last. Lookups work by position in the vector, and the nearest-rate search and
 * the display list count on ascending rates.
 */
#include "waveforms/BitRateValues.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/EngNumber.h"
#include "common/Rounding.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "framework/DataFolders.h"
#include "framework/TreeLookup.h"

namespace {

// Ascending, as the searches need it; 64-bit because the upper rates exceed 32 bits.
constexpr int64_t kDefaults[TBitRateValues::kDefaultCount] = {
    44736000,    51840000,    125000000,   132813000,   139264000,   155520000,   265625000,   270000000,
    393220000,   466560000,   480000000,   531250000,   614400000,   622080000,   786430000,   933120000,
    1062500000,  1228800000,  1244160000,  1250000000,  1485000000,  1500000000,  1572900000,  1866250000,
    2123100000,  2125000000,  2488320000,  2500000000,  2666060000,  2857600000,  2970000000,  3000000000,
    3072000000,  3125000000,  3187000000,  3250000000,  3320000000,  4250000000,  5000000000,  6000000000,
    6250000000,  6375000000,  8500000000,  9953280000,  10312500000, 10518750000, 10664200000, 10709000000,
    11000000000, 11095700000, 11317000000, 12249500000, 17000000000, 19906560000, 25781250000, 27731930000,
    39813120000, 42656910000, 43018410000};

// Empty until the file is loaded: what registers its items from the list
// before that (the pattern generator's standard rates) gets the one item of
// an empty list.
struct TRates {
    std::vector<int64_t> Freq;
    // Set when the default file could not be written, so that later loads do not try again until
    // Reset.
    bool WriteFailed = false;
};

TRates& Rates()
{
    // Built at the first call, whatever the order of static initialisation.
    static TRates r;
    return r;
}

QString Mnemonic(double rate)
{
    // The formatted text ends in a separator and the prefix letter. Both are cut and the letter
    // takes the place of the decimal point, so 2.50000 with G becomes 2G50000. Without a point the
    // letter is appended, and a result under five characters gets 000: 125M becomes 125M000.
    QString t = FormatValueWithEngPrefix(ammBoth, 9, false, rate);
    const QChar prefix = t.isEmpty() ? QChar() : t.back();
    t.chop(2);
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (dot >= 0) t[dot] = prefix;
    else t += prefix;
    if (t.size() < 5) t += QLatin1String("000");
    return t;
}

QString Displ(double rate) { return QLatin1Char('"') + FormatValueWithEngPrefix(ammBoth, 9, false, rate) + QStringLiteral("b/s\""); }

void SetSelectorItems(TRadioSwApplHandler* h, const QString& items)
{
    if (h) h->SetNewItemMnemonics(items);
}

} // namespace

int TBitRateValues::Count() { return int(Rates().Freq.size()); }

void TBitRateValues::AddNewBitRateValue(int64_t NewValue)
{
    if (Count() < kMaxRates) Rates().Freq.push_back(NewValue);
}

int64_t TBitRateValues::GetValue(int Index)
{
    // The check is against the capacity, not the count: with 59 entries index 60 gives 0, while 64
    // throws.
    if (Index < 0 || Index >= kMaxRates) throw ERangeError(QStringLiteral("Bit-rate index %1 out of range").arg(Index));
    return Index < Count() ? Rates().Freq[size_t(Index)] : 0;
}

int64_t TBitRateValues::GetFreqBitRates(int index)
{
    const int64_t rate = index >= 0 && index < Count() ? Rates().Freq[size_t(index)] : 0;
    return rate < 1000000 ? 1000000000 : rate;
}

int TBitRateValues::GetIndexOfNearlyBitRate(int64_t br)
{
    const int n = Count();
    if (n == 0) return 0;
    const std::vector<int64_t>& f = Rates().Freq;
    if (br < f[0]) return 0;
    for (int i = 0; i < n; ++i) {
        if (f[size_t(i)] < br) continue;
        if (i == 0) return 0;
        const double lower = double(f[size_t(i - 1)]), upper = double(f[size_t(i)]);
        // Compares ratios, not differences, and a tie goes to the upper entry. For 130 Mb/s
        // between 125 and 132.813 the ratios are 1.04 and about 1.022, so the upper one wins.
        return double(br) / lower >= upper / double(br) ? i : i - 1;
    }
    return n - 1;
}

QString TBitRateValues::GetCommaMnems()
{
    if (Count() == 0) return Mnemonic(kEmptyListRate);
    QStringList items;
    for (int64_t r : Rates().Freq) items << Mnemonic(double(r));
    return items.join(QLatin1Char(','));
}

QString TBitRateValues::GetCommaDispl()
{
    if (Count() == 0) return Displ(kEmptyListRate);
    QStringList items;
    for (int64_t r : Rates().Freq) {
        // Stopping at the first higher rate keeps item positions equal to list indices; of the 59
        // defaults the first 40 are shown.
        if (r > 6000000010LL) break;
        items << Displ(double(r));
    }
    return items.join(QLatin1Char(','));
}

void TBitRateValues::Clear() { Rates().Freq.clear(); }

int64_t TBitRateValues::DefaultRate(int index) { return index >= 0 && index < kDefaultCount ? kDefaults[index] : 0; }

QString TBitRateValues::FileName() { return GetDataFolder(TDataFolder::SetupFiles) + QStringLiteral("~BitRate.lst"); }

int64_t TBitRateValues::ParseRate(const QString& text)
{
    QString t = text.toUpper().trimmed();
    double factor = 1;
    qsizetype at = t.indexOf(QLatin1Char('K'));
    if (at >= 0) factor = 1e3;
    else if ((at = t.indexOf(QLatin1Char('M'))) >= 0) factor = 1e6;
    else if ((at = t.indexOf(QLatin1Char('G'))) >= 0) factor = 1e9;
    // Everything from the prefix letter on is dropped, so "155.52 Mb/s" leaves 155.52 and gives
    // 155520000.
    if (at >= 0) t = t.left(at).trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The bound keeps the rounded result within 64 bits.
    if (!ok || !std::isfinite(v * factor) || std::fabs(v * factor) > 9e18) return 0;
    return NearestInt64(v * factor);
}

void TBitRateValues::Reset()
{
    Clear();
    Rates().WriteFailed = false;
}

void TBitRateValues::LoadBitRateListFromFile()
{
    Clear();
    const QString path = FileName();
    if (!QFile::exists(path) && !Rates().WriteFailed) {
        QByteArray bytes;
        for (int64_t r : kDefaults) bytes += QByteArray::number(qlonglong(r)) + "\r\n";
        if (!platform::WriteWholeFile(path, bytes)) Rates().WriteFailed = true;
    }
    // A list file is never read beyond this; a real one holds a few KB.
    constexpr qint64 kMaxListFileBytes = 1024 * 1024;
    QByteArray bytes;
    if (platform::ReadRegularFile(path, kMaxListFileBytes, bytes) == platform::TReadError::None) {
        const QList<QByteArray> lines = platform::LinesOf(bytes);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = QString::fromUtf8(lines[i]).trimmed();
            // Only an empty last line is skipped; one further up is stored as rate 0 and keeps its
            // place in the list.
            if (line.isEmpty() && i == lines.size() - 1) break;
            AddNewBitRateValue(ParseRate(line));
        }
    }
    // Taken after the read, so a file that cannot be read still leaves the selectors with the
    // single item of an empty list.
    const QString mnems = GetCommaMnems();
    SetSelectorItems(HandlerAt<TRadioSwApplHandler>(QStringLiteral("TB:BitRate")), mnems);
    for (int g = 0; g < 5; ++g)
        SetSelectorItems(HandlerAt<TRadioSwApplHandler>(QStringLiteral("GSS:%1:Horiz:StdFreq").arg(QChar(u'A' + g))),
                         QStringLiteral("Custom,") + mnems);
    // Called last, when the list and the selectors already hold the new rates.
    BitRateListLoadedHook();
}

THook<void()> BitRateListLoadedHook{"BitRateListLoaded"};

