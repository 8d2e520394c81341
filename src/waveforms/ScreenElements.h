#pragma once
// The 64 screen elements whose colour and opacity are settings, their default
// colours, and the colour arithmetic the screens and controls share.
//
// A stored colour word holds the colour in its low 24 bits with red in the
// lowest byte, and an opacity percent in its top byte (0 = fully opaque).
// Colours handed to painting carry an alpha byte on top instead (255 = opaque).
#include <QRgb>
#include <QString>
#include <cstdint>
#include <vector>

struct TUnusableText;

inline constexpr int kScreenElementCount = 64;
inline constexpr int kScreenElementBackground = 63;
inline constexpr int kZoomElementOffset = 32;
inline constexpr uint8_t kNoLayer = 255;

struct TScrElementColorAndOpacity {
    QString ElementMnemonic;
    uint8_t LayerNumber = kNoLayer;
};

// Names and layer numbers of all elements; once (nothing happens when element
// 0 already has a name). Texts of some elements come from the message table.
void InitScrElementColorTable();
void FinalizeScrElementColorTable();
const TScrElementColorAndOpacity& ScrElement(int element);
// Default colour word of an element.
uint32_t DefaultScrElementColor(int element);
// Zoom elements 32..43 default to the half-intensity copies of 0..11.
void InitZoomDefaultColors();

// Element of a source: 0..11 the same number, XY 13, DB 12, Hist 15,
// Const 54, anything else 55.
int ScrElementOfSource(int source);
// 0..11 to 32..43 and back; an assertion for anything else.
int ZoomElementOfElement(int element);
int BaseElementOfZoomElement(int element);
// The element's mnemonic without blanks and dots: the name of its colour
// setting below "Displ:TransColor:".
QString GetScrElementCommandName(int element);
// The names of the elements named by message texts, as the table's texts
// make them now, checked as the tokens below "Displ:TransColor:" (and the
// items of the colour list): the keys of those that cannot serve.
void CheckScrElementWords(std::vector<TUnusableText>& unusable);

// Stored colour word of an element: from its colour setting once the program
// is ready, before that the default.
uint32_t GetScrElementStoredColor(int element);
// Low 24 bits with an alpha byte on top: 255 for opacity 0, else
// round(min(opacity, 100) * 2.55).
uint32_t GetScrElementColor(int element);
uint32_t OpacityToAlpha(uint32_t storedColor);
uint32_t GetSignalColor(int signal, bool zoom);
uint32_t GetSignalColorOpaque(int signal, bool zoom);

// Colour-bit masks of handlers: bit source (source + 32 with zoom), plus bit
// 63 unless flag.
uint64_t GetSourceColorBits(int source, bool flag, bool zoom);
uint64_t GetColorBitOfIndex(int n);
// The colour of a handler's colour bits: element 63 when bit 63 is set, else
// the lowest set bit 0..62, 0xFFFF when none. Low 24 bits of the stored colour.
uint32_t ColorOfColorBits(uint64_t mask);

// Each colour byte halved, rounded to nearest with ties to even; opacity 0.
uint32_t ScaleColorForZoom(uint32_t color);
// Sets the colour setting of element + 32 from element's (0..11).
void DeriveZoomColor(int element);

// Conversions between a colour word (red lowest, alpha or nothing on top) and
// Qt's QRgb (blue lowest, alpha on top).
QRgb ColorWordToQRgb(uint32_t colorWithAlpha);
uint32_t QRgbToColorWord(QRgb rgb);
