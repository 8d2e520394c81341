// Number text with engineering prefixes, its parser, and the series roundings
// that numeric editors and scale features step along.
#pragma once

#include <QString>

// Which prefixes the formatter may use.
enum TAMegaMicro { ammNone, ammMicro, ammMega, ammBoth };

// The text shown for the absent-value marker (values at or below -3e38).
// "  Undefined" at start-up; the per-instrument initialization replaces it.
QString AbsentValueText();
void SetAbsentValueText(const QString& text);

// Formats Value with Digits significant digits and an engineering prefix
// (f p n µ m k M G T). The result always ends with one blank, followed by the
// prefix if any, so callers append the unit directly. Digits 0 gives 15
// significant digits; more than 17 count as 17.
QString FormatValueWithEngPrefix(TAMegaMicro Mode, unsigned char Digits, bool IntegerMode, double Value,
                                 bool UseMEG = false, bool Group = false, bool StripZeros = true);

// The thin space the grouping uses.
inline constexpr char16_t kGroupSeparator = u'\u2009';

// Groups the digits of a number text in threes on both sides of the point.
QString GroupDigits(const QString& Text, QChar Separator = QChar(kGroupSeparator));

// The value that marks a text holding no number; callers treat any result at
// or below kNoNumberThreshold as "no number".
inline constexpr double kNoNumber = -1e38;
inline constexpr double kNoNumberThreshold = -9e37;

// Parses a number with an optional prefix suffix ("2.5m", "1.5 MEG", "10MHz").
// A bare M is milli; MEG is mega. Returns kNoNumber when no number is found.
double ParseNumberWithSuffix(const QString& Text);

// Series rounding along an ascending table T[0..count-1] whose last entry is
// the decade factor times the first. Negative x rounds like its magnitude with
// the sign kept; non-finite x comes back unchanged.
double RoundToTable(const double* Table, int count, double x);

double RoundTo125(double x);
double RoundTo125Signed(double x);
double RoundTo3456810(double x);
double RoundToPowerOf2(double x);
double RoundToNewScale(double x);
double RoundTo6101520(double x);
double RoundToDecadeInteger(double x);
double NextDecadeInteger(bool Up, double x);

double RoundToMultiple(double Step, double x);
double RoundToAtom(double Atom, double x);
