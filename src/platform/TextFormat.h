// Locale-independent printf-style number text. Every routine here formats as
// the "C" locale would, whatever LC_ALL / LC_NUMERIC say, so texts that are
// parsed again (files, command answers) always carry '.' as decimal point.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdarg>
#include <cstddef>

// "%.*g": general form with `digits` significant digits (0 counts as 1).
QString FormatG(double value, int digits);
// "%.*e": mantissa with `decimals` digits after the point, exponent "e+XX".
QString FormatE(double value, int decimals);
// "%.*f": fixed form with `decimals` digits after the point.
QString FormatF(double value, int decimals);
// "%.*d": an integer with at least `minDigits` digits (zero-padded).
QString FormatD(long long value, int minDigits = 1);

// printf semantics under the "C" locale.
QString FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
QString FormatCV(const char* fmt, va_list args);

// The same into a caller's buffer, for hot paths that avoid allocation.
// Returns what vsnprintf returns (the length the full text needs).
int FormatCTo(char* buffer, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int FormatCToV(char* buffer, std::size_t size, const char* fmt, va_list args);

// Strict decimal number text as written above: optional sign, digits with an
// optional '.', optional exponent; no blanks, no "inf"/"nan", no hexadecimal.
// Returns false (value untouched) when the whole text is not such a number or
// it overflows a double.
bool ParseCDouble(QStringView text, double& value);
bool ParseCDouble(const char* first, const char* last, double& value);
