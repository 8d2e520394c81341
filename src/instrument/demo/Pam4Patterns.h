#pragma once
// Fixed four-level test patterns offered by the signal simulator of the demo
// instrument for eye work. Symbols are the levels 0..3, 0 the lowest.
#include <cstdint>

// Number of pattern kinds (0 SEC32767, 1 SEC65535, 2 Square, 3 SEQ160,
// 4 JPo3A, 5 JPo3B).
inline constexpr int kPam4PatternKinds = 6;

// Length in symbols of a pattern kind; 0 for a kind outside 0..5.
int Pam4PatternLength(int Kind);

// Copies the symbols of pattern Kind into Destination[0 .. length - 1] and
// leaves the rest alone. Nothing is copied for an unknown kind; at most
// DestinationLength symbols are written.
void GetPam4PatternSymbols(int Kind, uint8_t* Destination, int DestinationLength);
