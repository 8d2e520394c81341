// Lists of texts as one line of comma-separated items, as the language file,
// the LAN instrument list, the measurement history, the mask text and the
// drop-down lists of the command tree store them. The writer puts an item
// that is empty or holds a blank, a control character, a comma or a double
// quote in double quotes, with its quotes doubled; a reader takes a doubled
// quote inside quotes as one quote, and an unclosed quote runs to the end of
// the text.
#pragma once

#include <QString>
#include <QStringList>

QString CommaTextOf(const QStringList& items);

// What a reader does outside quotes; the stored formats differ here, so each
// reader names its own.
struct TCommaTextRules {
    // true: a blank ends an item and what follows it starts the next one
    // ("a b,c" is "a", "b", "c"); false: an item ends at its first blank or at
    // its closing quote, and the rest up to the next comma is dropped ("a b,c"
    // is "a", "c").
    bool BlanksSeparate = true;
    // true: a comma followed by nothing but blanks ends the list with an empty
    // item ("a, " is "a", ""); false: only a comma that is the last character
    // does ("a, " is "a").
    bool EmptyItemAfterCommaAndBlanks = true;
    // true: a NUL is a blank like the other control characters; false: a NUL
    // is passed over where an item would start, which leaves an empty item
    // when a comma follows it ("a<NUL>,b" is "a", "", "b").
    bool NulIsBlank = true;
    // true: what follows a closing quote up to a blank or comma belongs to
    // the item ("\"a b\"c,d" is "a bc", "d"); false: it starts the next item
    // or is dropped, as BlanksSeparate says.
    bool TextAfterQuoteJoinsItem = false;
};

// Leading blanks are skipped; an empty text (or blanks alone) is no item;
// a comma with nothing before it is an empty item.
QStringList ItemsOfCommaText(const QString& text, const TCommaTextRules& rules);
