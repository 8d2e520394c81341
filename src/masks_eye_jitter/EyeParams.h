#pragma once
// The measured eye parameters: their tables per eye type and group
// (mnemonic, display-name key, unit), and the NRZ and RZ formulas that take
// them from the eye hit histogram and the eye geometry. Positions are screen
// quanta of the eye source; values are in the source's units (time in
// seconds of its main axis).
#include <QString>
#include <array>

#include "framework/HandlerEnums.h"

class TFullHist;
class TCustomSignalObj;

enum TEyeTypeOn { etNRZ = 0, etRZ = 1, etPAM4 = 2 };

enum TEyeUnit : unsigned char {
    euYX,       // the vertical unit, a middle dot and the horizontal unit
    euX,        // horizontal unit
    euY,        // vertical unit
    euBitS,     // "Bit/s"
    euBitSLow,  // "bit/s"
    euBdS,      // "Bd/s"
    euSec,      // "s"
    euHz,       // "Hz"
    euPct,      // "%"
    euW,        // "W"
    euDBm,      // "dBm"
    euDB,       // "dB"
    euBlank,    // " "
    euNone      // no unit
};

struct TEyeParamDef {
    const char* Mnemonic;
    TEyeUnit Unit;
};

// The table of a type and group; Count 0 for a group the type does not have.
const TEyeParamDef* EyeParamTable(int Type, int Group, int& Count);
// Mnemonics of a table joined by ','.
QString EyeParamMnemonics(int Type, int Group);
// Display name of a parameter (message text of its key), without the source.
QString EyeParamName(int Type, int Group, int Number);
// Unit text of a parameter for a source.
QString EyeUnitText(TEyeUnit Unit, const TCustomSignalObj& Source);
// Whether a parameter is formatted without an engineering prefix.
bool EyeParamWithoutPrefix(int Type, int Group, int Number);

// An annotation label of a parameter: its anchor (row, column in quanta) and,
// where the calculation sets it, its text.
struct TEyeAnnLabel {
    bool Placed = false;
    double Row = 0;
    double Col = 0;
    bool TextSet = false;
    QString Text;
};
using TEyeAnns = std::array<TEyeAnnLabel, 8>;

// Why a value is undefined where the user is told so: an RZ contrast whose
// dark level (between the pulses) is not above zero has no ratio.
enum TEyeParamNote { epnNone, epnDarkNotAboveZero };

// Value of an NRZ or RZ parameter (the undefined value when it cannot be
// formed) with its annotation anchors; Note, when given, says why a value is
// undefined.
double ComputeNrzRzParam(TFullHist& h, const TCustomSignalObj& Source, int Type, int Group, int Number,
                         TEyeAnns& Anns, TEyeParamNote* Note = nullptr);

// The optical items of the NRZ and RZ Y groups (never measured in this build).
inline constexpr unsigned kNrzOpticalMask = 0xE6u;
inline constexpr unsigned kRzOpticalMask = 0x1C6u;
