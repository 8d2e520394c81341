/*
 * Turns a list of texts into one comma-separated line and reads such a line back. The writer
 * quotes whatever the reader could split or drop, so its lines give the same items back under
 * every setting of the rules. The reader makes one pass with a single index, normally taking one
 * item and at most one comma per round.
 */
#include "common/CommaText.h"

namespace {

bool NeedsQuotes(const QString& s)
{
    // Unquoted, a list of one empty text would become an empty line, which reads back as no items.
    if (s.isEmpty()) return true;
    for (const QChar c : s)
        if (c.unicode() <= u' ' || c == QLatin1Char('"') || c == QLatin1Char(',')) return true;
    return false;
}

} // namespace

QString CommaTextOf(const QStringList& items)
{
    QString out;
    for (qsizetype k = 0; k < items.size(); ++k) {
        if (k) out += QLatin1Char(',');
        const QString& s = items[k];
        if (NeedsQuotes(s)) {
            QString quoted = s;
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            out += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            out += s;
        }
    }
    return out;
}

QStringList ItemsOfCommaText(const QString& text, const TCommaTextRules& rules)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto isBlank = [&rules](QChar c) { return c.unicode() <= u' ' && (rules.NulIsBlank || c.unicode() != 0); };
    const auto skipBlanks = [&] {
        while (i < n && isBlank(text[i])) ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            if (rules.TextAfterQuoteJoinsItem)
                while (i < n && text[i].unicode() > u' ' && text[i] != QLatin1Char(',')) item += text[i++];
        } else {
            const qsizetype start = i;
            while (i < n && text[i].unicode() > u' ' && text[i] != QLatin1Char(',')) ++i;
            item = text.mid(start, i - start);
            // A control character that is no blank is passed over, so that reading always advances.
            if (i == start && text[i] != QLatin1Char(',')) {
                ++i;
                continue;
            }
        }
        if (!rules.BlanksSeparate)
            while (i < n && text[i] != QLatin1Char(',')) ++i;
        out << item;
        // Blanks before a comma go first, so "a ,b" gives "a", "b" with no empty item between.
        skipBlanks();
        if (i < n && text[i] == QLatin1Char(',')) {
            // Taken before the index moves: in "a, " the comma is at 1 of 3, so this is false.
            const bool commaIsLast = i + 1 == n;
            ++i;
            skipBlanks();
            // The loop ends with the text, so an empty item after the last comma must be added
            // here.
            if (rules.EmptyItemAfterCommaAndBlanks ? i >= n : commaIsLast) out << QString();
        }
    }
    return out;
}
