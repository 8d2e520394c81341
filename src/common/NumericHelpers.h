// Small stateless numeric routines shared by every subsystem: decibels,
// colours, interpolation, tolerant comparisons and clamps, hexadecimal,
// integer and real tokens, IPv4 address text, bit text of 64-bit words, the
// E12-style value series and the tabulated normal noise of the simulator.
#pragma once

#include <QString>
#include <cstdint>

// ---- conversions, interpolation, geometry -----------------------------------

double DBToAmplitudeRatio(double x);
// -4444 for x < 1e-200.
double AmplitudeRatioToDB(double x);
// -2222 for x < 1e-200.
double PowerRatioToDB(double x);
// Colour word with red in the low byte; the three colour bytes are divided by
// factor (at least 0.1), limited to 255; the top byte is kept.
uint32_t DivideColor(uint32_t colour, double factor);
// (y0 + y1) / 2 when x1 = x0.
double InterpolateLinear(double x0, double y0, double x1, double y1, double x);
double LerpByFraction(double from, double to, double t);
// Half a cosine period from ys at xs to ye at xe. A zero-width interval is a
// step: ys before xs, ye from there on.
double RaisedCosineBlend(double ys, double ye, double xs, double xe, double x);
// Position of v on a logarithmic axis from min(a, b) to max(a, b) in percent
// (not limited to 0..100); 0 for v <= 0. Both bounds must have one sign.
double LogPositionPercent(double v, double a, double b);
double PointToSegmentDistance(double px, double py, double x1, double y1, double x2, double y2);
// Remainder that is never negative for positive m; an exact negative multiple
// of m gives m. m = 0 gives x back.
double FloorModReal(double x, double m);
// max / min; with min = 0: 1 when both are 0, else infinity.
double MaxToMinRatio(double a, double b);
uint32_t DecodeExpByte(uint8_t c);
// Bits needed for x (for negative x, for not x); at least 1.
int SignificantBitCount(int32_t x);

// ---- comparison, limits and choice --------------------------------------------

bool DiffersMoreThan(double a, double b, double tolerance);
bool DiffersMorePercent(double a, double b, double percent);
bool IsBetweenInt(int v, int a, int b);
bool IsWithinRangeTol(double v, double a, double b);
// lo must be below hi (assertion).
void ClampInteger(int& v, int lo, int hi);
// hi must not be below lo (assertion).
void ClampDouble(double& v, double lo, double hi);
void OrderTwoDoubles(double& a, double& b);
// The one of a, b nearer to x in ratio, ties to the smaller.
uint32_t NearestByRatioCardinal(uint32_t a, uint32_t b, uint32_t x);
int NearestByRatioInt(int a, int b, int x);
bool IsValue125(double x);

// mode < 0 rounds down, 0 to the nearest, > 0 up, to the series 1, 1.2, 1.5,
// 1.8, 2, 2.5, 3, 4, 5, 6, 8, 10 of each decade. An exact series value rounds
// down to the entry below. For negative x, down and up keep their meaning on
// the number line (down is away from zero).
double CorrectValueE12(int mode, double x);

// ---- text, numbers and arrays ----------------------------------------------------

uint8_t HexCharToByte(QChar c, bool& ok);
int HexCharToValue(QChar c);
// ok for 1 to 8 hexadecimal digits.
uint32_t HexTextToCardinal(const QString& text, bool& ok);
// "$1F" or "1F" to an integer; -5555 when it does not convert.
int DollarHexToInt(const QString& text);
// Hexadecimal numbers separated by tabs, blanks or commas into
// array[0..lastIndex]; the count read, or minus the index of the first
// number that is not hexadecimal.
int HexListToArray(const QString& text, uint32_t* array, int lastIndex);
// Cuts the first blank-separated token off text and returns it as integer; a
// bad or missing token shows "Bad String " with the rest and gives -1.
int TakeNextIntFromText(QString& text);
QString TrimLeadingSeparators(const QString& text);
// Cut the next token (up to ',' or blank) off text and convert it.
bool TakeNextIntToken(QString& text, int& value);
bool TakeNextFloatToken(QString& text, double& value);
// Reals into array[0..lastIndex] up to the first failure; the rest is set to 0.
int TextToDoubleArray(const QString& text, double* array, int lastIndex);
QString RemoveBlanks(const QString& text);
// Cuts text before its first run of n (1..5) blanks.
void CutAtBlanks(QString& text, int n);
void StringToCharArray(char16_t* array, int lastIndex, const QString& text);
QString CharArrayToString(const char16_t* array, int lastIndex);
// First and last non-zero entries; false (first = INT_MAX, last = -1) when all are zero.
bool FindNonZeroSpan(const uint32_t* array, int lastIndex, int& first, int& last);
void ClearCardinalArray(uint32_t* array, int lastIndex);

// Text of the bits of value, most significant first, at least minDigits
// digits, with a separator where 4, 8, 16 or 32 bits remain below.
void UInt64ToBinaryText(uint64_t value, int minDigits, const QString& sep4, const QString& sep8,
                        const QString& sep16, const QString& sep32, QString& text);

// ---- IPv4 text -------------------------------------------------------------------

struct TTcpIpProperty {
    bool correct = false;
    uint8_t pr[4] = {255, 255, 255, 255};  // first octet first
};

// "192.168.0.1" or "192 168 0 1".
void IPv4TextToBytes(const QString& text, bool& ok, TTcpIpProperty& address);
// The first octet in the top byte.
bool IPv4TextToCardinal(const QString& text, uint32_t& value);
QString CardinalToIPv4Text(uint32_t value);
// Layout 0 "%d %d %d %d", 1 "  %d . %d . %d . %d", 2 "%d.%d.%d.%d".
QString TcpIpPropertyToText(const TTcpIpProperty& address, int layout);

void SoundBeep();

// ---- noise ---------------------------------------------------------------------

// Normally distributed around offset with standard deviation amplitude, cut
// at four standard deviations; draws from the global random source.
double RandomTabulatedNoise(double offset, double amplitude);
// Back to the start-up state of the call counter (tests).
void ResetRandomTabulatedNoise();
