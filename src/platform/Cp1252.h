// Windows-1252, the 8-bit code page of instrument text and of the ".txt"
// waveform files, by a table of our own so that neither the locale nor an
// external codec library decides what the bytes mean.
#pragma once

#include <QByteArray>
#include <QString>

// Characters without a byte in the code page become '?'.
QByteArray Cp1252Encode(const QString& text);
// Every byte maps to one character; the five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) give the control characters of
// the same number, so they survive a decode/encode round trip.
QString Cp1252Decode(const QByteArray& bytes);
