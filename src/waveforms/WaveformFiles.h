#pragma once
// The three stored forms of a waveform: the binary file (".wfm", also the
// memory files), the verbose text file (".txt") and the values-only text file
// (".txty"). The label block and the verbose text header belong to every
// signal record, so the database file reuses the label block.
//
// Readers check the whole input before they touch the object: a failed load
// leaves the object as it was, except that a point count out of range leaves
// 512 points.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "waveforms/SignalObj.h"

class QIODevice;
class TBinaryReader;

// ---- binary layout ---------------------------------------------------------------
inline constexpr int kWfmSignatureBytes = 80;
inline constexpr int kSignalLabelBlockBytes = 344;
// Signature, label block and the six fields before the points.
inline constexpr int kWfmHeaderBytes = 451;
// Binary loads accept these point counts.
inline constexpr int kMinBinaryFilePoints = 20;
// Verbose text loads accept these point counts.
inline constexpr int kMinTextFilePoints = 32;
// Points an object gets when a load fails at its point count.
inline constexpr int kPointsAfterBadCount = 512;
// Largest binary file: header and two full buffers.
inline constexpr qint64 kMaxBinaryFileBytes = kWfmHeaderBytes + 16LL * kMaxSignalPoints;
// Text files are refused beyond this size; the largest real one (a full
// complex record with every segment block) is far below.
inline constexpr qint64 kMaxTextFileBytes = 64LL * 1024 * 1024;
// The text of the signature block.
QString WaveformFileSignature();

// The label block as stored: the fields of a signal record's label.
struct TSignalLabelBlock {
    int32_t Points = 0;
    bool Spectrum = false;
    uint8_t SpectrFormat = 0;  // TSpectrFormat ordinal
    uint8_t SpectrScale = 0;   // stored TSpectrScale ordinal
    double LeftScreenX = 0;
    double XPerDiv = 0;
    double FirstPointX = 0;
    QString XUnitMain;
    QString XUnitAux;
    double SampleInterval = 0;
    double SecToAux = 1;
    QString YUnit;
    double Offset = 0;
    double Position = 0;
    double UnitsPerDiv = 0;
    double VerticalZoom = 1;
    bool Logarithmic = false;
    double dBScale = 0, dBOffset = 0, dBPosition = 0;
    double PhaseScale = 0, PhaseOffset = 0, PhasePosition = 0;
    double FirstPointTimeBeforeFFT = 0, ScreenLeftBeforeFFT = 0, SecByDivBeforeFFT = 0;
};

TSignalLabelBlock SignalLabelBlockOf(const TCustomSignalObj& s);
void WriteSignalLabelBlock(const TSignalLabelBlock& label, QByteArray& out);
void WriteSignalLabelBlock(const TCustomSignalObj& s, QByteArray& out);
// Reads 344 bytes; false when they are missing or an ordinal is out of range.
// The point count is not checked here.
bool ReadSignalLabelBlock(TBinaryReader& in, TSignalLabelBlock& label);
// Gives the object the label (point count included); the first point X goes
// through the record's writer and the auxiliary factor through KSecToAux.
void ApplySignalLabelBlock(const TSignalLabelBlock& label, TCustomSignalObj& s);

// ---- binary waveform file ----------------------------------------------------------
// The whole file: signature, label block, the six point-part fields and the
// first n real values (and n imaginary values for a complex spectrum).
QByteArray SignalToBinary(const TSignalObj& s);
// False for a wrong signature, a point count outside 20..250,000 (the object
// then has 512 points), an ordinal out of range, or a size other than the
// exact size the label asks for.
bool SignalFromBinary(TSignalObj& s, const QByteArray& bytes);
// Through an open file; false on any input/output error or damage.
bool StoreSignalIntoBinFile(const TSignalObj& s, QIODevice& file);
bool LoadSignalFromBinFile(TSignalObj& s, QIODevice& file);

// ---- text waveform files ---------------------------------------------------------------
// Windows-1252 text with CR LF line ends. The verbose form carries the 24
// header lines; the values-only form starts at the segment data. Segmented
// records are written segment by segment (the current segment is restored).
QByteArray SignalToText(TSignalObj& s, bool valuesOnly);
// Reads the verbose form; the values come back as shown (TDR/TDT conversion
// applied), so the vertical scale becomes volts. False on a wrong heading, a
// point count outside 32..250,000 (the object then has 512 points), a bad
// number, a wrong segment index or a missing line.
bool SignalFromText(TSignalObj& s, const QByteArray& bytes);
bool StoreSignalIntoTextFile(TSignalObj& s, QIODevice& file, bool valuesOnly);
bool LoadSignalFromTextFile(TSignalObj& s, QIODevice& file);

// Lines 1..20 of the verbose form (each ended by CR LF), shared by every record.
void WriteSignalTextHeader(const TCustomSignalObj& s, QByteArray& out);

// Number texts of the text forms: the 23-column form (sign or blank, 14
// decimals, exponent with sign and four digits) and the 30-column form (17
// decimals, right-aligned in 30 characters).
QByteArray SciText23(double v);
QByteArray SciText30(double v);
