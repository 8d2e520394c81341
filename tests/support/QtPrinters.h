#pragma once
// How failure messages show Qt's texts: a QString (and a list of them, a
// QByteArray, a text built with `+`) in full, quoted and escaped as
// GoogleTest shows a std::string, instead of a list of 2-byte objects cut
// after 32 of them, or "16-byte object".
//
// Every translation unit of every test executable must see the same printers
// (GoogleTest instantiates its printer of a type once per executable): the
// build includes this header first in each of them (tests/support in
// CMakeLists.txt), and TestSupport.h includes it too. A suite declares no
// printer of these types of its own.
#include <QByteArray>
#include <QString>
#include <QStringBuilder>
#include <QStringList>
#include <gtest/gtest-printers.h>
#include <ostream>
#include <string>

inline void PrintTo(const QString& s, std::ostream* os) { *os << ::testing::PrintToString(s.toStdString()); }

inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << ::testing::PrintToString(b.toStdString()); }

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : " ");
        PrintTo(list[i], os);
    }
    *os << (list.isEmpty() ? "}" : " }");
}

// A text built with `+` (QStringBuilder): shown as the text it makes.
template <typename A, typename B>
void PrintTo(const QStringBuilder<A, B>& built, std::ostream* os)
{
    PrintTo(typename QConcatenable<QStringBuilder<A, B>>::ConvertTo(built), os);
}
