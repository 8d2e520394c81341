/*
 * Checks the reader ItemsOfCommaText and the writer CommaTextOf against each other and against
 * fixed texts. The five rule sets below are shared by both tests: the first reads each text under
 * every set and compares the items, the second writes one list and expects every set to read it
 * back unchanged. A changed rule therefore shows up in the column of its reader.
 */
#include <gtest/gtest.h>

#include "common/CommaText.h"

namespace {
// The readers of the stored lists.
constexpr TCommaTextRules kLanList{.BlanksSeparate = true, .EmptyItemAfterCommaAndBlanks = false, .NulIsBlank = false};
// A blank ends the item without starting another, and what follows up to the comma is dropped: "a
// b,c" gives a and c.
constexpr TCommaTextRules kMeasHistory{.BlanksSeparate = false, .EmptyItemAfterCommaAndBlanks = true, .NulIsBlank = true};
// Differs from kMaskText only in the empty item after a comma and blanks: "a, " gives a and an
// empty item here, but a alone there.
constexpr TCommaTextRules kLanguageItems{.BlanksSeparate = true, .EmptyItemAfterCommaAndBlanks = true, .NulIsBlank = true};
constexpr TCommaTextRules kMaskText{.BlanksSeparate = true, .EmptyItemAfterCommaAndBlanks = false, .NulIsBlank = true};
// The only set that joins text following a closing quote: "x"y,z gives xy and z, where kMaskText
// gives x, y and z.
constexpr TCommaTextRules kDelimitedItems{.BlanksSeparate = true,
                                          .EmptyItemAfterCommaAndBlanks = false,
                                          .NulIsBlank = true,
                                          .TextAfterQuoteJoinsItem = true};
} // namespace

TEST(CommaText, EachReaderKeepsItsWayWithBlanksQuotesAndEmptyItems)
{
    // Built from a QChar because a NUL inside a plain literal would end the text there.
    const QString nul(QChar(0));
    const QStringList sayHi = {"say \"hi\"", "next"};
    const struct {
        QString text;
        QStringList lan, meas, language, mask, delimited;
    } cases[] = {
        {"a b,c", {"a", "b", "c"}, {"a", "c"}, {"a", "b", "c"}, {"a", "b", "c"}, {"a", "b", "c"}},
        {"\"x\"y,z", {"x", "y", "z"}, {"x", "z"}, {"x", "y", "z"}, {"x", "y", "z"}, {"xy", "z"}},
        {"\"a b\" c,d", {"a b", "c", "d"}, {"a b", "d"}, {"a b", "c", "d"}, {"a b", "c", "d"}, {"a b", "c", "d"}},
        {"a, ", {"a"}, {"a", ""}, {"a", ""}, {"a"}, {"a"}},
        {"a,", {"a", ""}, {"a", ""}, {"a", ""}, {"a", ""}, {"a", ""}},
        {",,", {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}},
        {"   ", {}, {}, {}, {}, {}},
        {"", {}, {}, {}, {}, {}},
        {" \"\" ,x", {"", "x"}, {"", "x"}, {"", "x"}, {"", "x"}, {"", "x"}},
        {"\"open, never closed", {"open, never closed"}, {"open, never closed"}, {"open, never closed"},
         {"open, never closed"}, {"open, never closed"}},
        {"\"say \"\"hi\"\"\" , next", sayHi, sayHi, sayHi, sayHi, sayHi},
        {"a" + nul + ",b", {"a", "", "b"}, {"a", "b"}, {"a", "b"}, {"a", "b"}, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ItemsOfCommaText(c.text, kLanList), c.lan);
        EXPECT_EQ(ItemsOfCommaText(c.text, kMeasHistory), c.meas);
        EXPECT_EQ(ItemsOfCommaText(c.text, kLanguageItems), c.language);
        EXPECT_EQ(ItemsOfCommaText(c.text, kMaskText), c.mask);
        EXPECT_EQ(ItemsOfCommaText(c.text, kDelimitedItems), c.delimited);
    }
}

TEST(CommaText, QuotesWhatTheReadersWouldSplitAndReadsItBack)
{
    // Each item but "plain" needs quotes: for a blank, a comma, a quote (which is also doubled),
    // being empty, or a tab. Unquoted, "a b" would lose its b under kMeasHistory and become two
    // items under the others.
    const QStringList items = {"a b", "c,d", "e\"f", "", "plain", "tab\there"};
    const QString text = CommaTextOf(items);
    EXPECT_EQ(text, QStringLiteral("\"a b\",\"c,d\",\"e\"\"f\",\"\",plain,\"tab\there\""));
    for (const TCommaTextRules& rules : {kLanList, kMeasHistory, kLanguageItems, kMaskText, kDelimitedItems})
        EXPECT_EQ(ItemsOfCommaText(text, rules), items);
    EXPECT_EQ(CommaTextOf({}), QString());
}
