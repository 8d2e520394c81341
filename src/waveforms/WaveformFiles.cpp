#include "waveforms/WaveformFiles.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "common/NumericHelpers.h"
#include "platform/BinaryPack.h"
#include "platform/Cp1252.h"
#include "platform/TextFormat.h"
#include "waveforms/SignalIndex.h"

namespace {

constexpr int kUnitChars = 32;       // UTF-16 units of a stored unit text
constexpr int kSignatureChars = 40;  // UTF-16 units of the signature block

const char* const kFormatNames[] = {"Complex (Re + Im)", "Magnitude", "Phase", "Re", "Im"};

const char kTextHeading[] = "This is text form of saved signal";
const char kTextFormat[] = "Format 4";
const char kComment8[] = "        ";
const QByteArray kBlank25(25, ' ');
const QByteArray kBlank27(27, ' ');
const char kWindowLabel[] = "Window:       ";
const char kSpectrFormatLabel[] = "SpectrFormat: ";
const char kSegmentedLine[] = "Segmented signal";
const char kTriggerTimeComment[] = "(Trigger Time, Main unit)";

void PackUnit(QByteArray& out, const QString& text, int chars)
{
    std::vector<char16_t> a(size_t(chars), 0);
    StringToCharArray(a.data(), chars - 1, text);
    for (char16_t c : a) PackUInt16(out, uint16_t(c));
}

bool ReadUnit(TBinaryReader& in, int chars, QString& text)
{
    std::vector<char16_t> a(size_t(chars), 0);
    for (int i = 0; i < chars; ++i) {
        uint16_t c = 0;
        if (!in.ReadUInt16(c)) return false;
        a[size_t(i)] = char16_t(c);
    }
    text = CharArrayToString(a.data(), chars - 1);
    return true;
}

// ---- number texts ------------------------------------------------------------------

// Appends "d.<decimals>E<sign><4 digits>" with a leading '-' or, when
// blankSign, a blank for other values, right-aligned in width characters. NaN
// and infinities read back as "NAN", "INF", "-INF".
void AppendSci(QByteArray& out, double v, int decimals, bool blankSign, int width)
{
    char text[64];
    int len = 0;
    if (std::isnan(v) || std::isinf(v)) {
        const char* word = std::isnan(v) ? "NAN" : v > 0 ? "INF" : "-INF";
        len = int(std::strlen(word));
        std::memcpy(text, word, size_t(len));
    } else {
        // Exactly rounded like printf's "%.*E", without its locale.
        char buf[48];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, decimals);
        const char* end = r.ptr;
        const char* e = static_cast<const char*>(std::memchr(buf, 'e', size_t(end - buf)));
        const char* m = buf;
        if (*m == '-') {
            text[len++] = '-';
            ++m;
        } else if (blankSign) {
            text[len++] = ' ';
        }
        std::memcpy(text + len, m, size_t(e - m));
        len += int(e - m);
        text[len++] = 'E';
        text[len++] = e[1];  // exponent sign
        const int digits = int(end - (e + 2));
        for (int i = digits; i < 4; ++i) text[len++] = '0';
        std::memcpy(text + len, e + 2, size_t(digits));
        len += digits;
    }
    for (int i = len; i < width; ++i) out.append(' ');
    out.append(text, len);
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first blank-separated token of a line, as a number; the rest of the line
// is ignored.
bool ParseNumberToken(const char* p, const char* end, double& v)
{
    while (p < end && IsBlank(*p)) ++p;
    const char* q = p;
    while (q < end && !IsBlank(*q)) ++q;
    if (q == p) return false;
    const qsizetype len = q - p;
    auto is = [&](const char* word) {
        return qstrnicmp(p, len, word, qsizetype(std::strlen(word))) == 0;
    };
    if (is("NAN")) {
        v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (is("INF") || is("+INF")) {
        v = std::numeric_limits<double>::infinity();
        return true;
    }
    if (is("-INF")) {
        v = -std::numeric_limits<double>::infinity();
        return true;
    }
    return ParseCDouble(p, q, v);
}

// A leading integer (blanks before it allowed); the rest of the line is ignored.
bool ParseIntToken(const char* p, const char* end, int64_t& v, const char** after = nullptr)
{
    while (p < end && IsBlank(*p)) ++p;
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+')) {
        neg = *p == '-';
        ++p;
    }
    if (p == end || *p < '0' || *p > '9') return false;
    // Beyond the integer range the value saturates: still out of any range.
    int64_t r = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        r = std::min<int64_t>(r * 10 + (*p - '0'), int64_t(INT32_MAX) + 1);
        ++p;
    }
    if (p < end && !IsBlank(*p)) return false;
    v = neg ? -r : r;
    if (after) *after = p;
    return true;
}

// Lines of a byte text: LF ends a line, a CR before it is dropped.
class TLineReader {
public:
    explicit TLineReader(const QByteArray& data) : FData(data.constData()), FEnd(data.constData() + data.size()) {}

    bool Next(const char*& b, const char*& e)
    {
        if (FData >= FEnd) return false;
        const char* nl = static_cast<const char*>(std::memchr(FData, '\n', size_t(FEnd - FData)));
        b = FData;
        e = nl ? nl : FEnd;
        FData = nl ? nl + 1 : FEnd;
        if (e > b && e[-1] == '\r') --e;
        return true;
    }
    bool Skip(int n)
    {
        const char *b, *e;
        for (int i = 0; i < n; ++i)
            if (!Next(b, e)) return false;
        return true;
    }
    bool NextBytes(QByteArray& line)
    {
        const char *b, *e;
        if (!Next(b, e)) return false;
        line = QByteArray(b, e - b);
        return true;
    }
    bool NextNumber(double& v)
    {
        const char *b, *e;
        return Next(b, e) && ParseNumberToken(b, e, v);
    }
    bool NextInt(int64_t& v)
    {
        const char *b, *e;
        return Next(b, e) && ParseIntToken(b, e, v);
    }

private:
    const char* FData;
    const char* FEnd;
};

QString UnitOfLine(const QByteArray& line)
{
    QString t = Cp1252Decode(line);
    CutAtBlanks(t, 3);
    return t;
}

void Line(QByteArray& out, const QByteArray& text)
{
    out.append(text);
    out.append("\r\n", 2);
}

void Line(QByteArray& out, const char* text) { Line(out, QByteArray(text)); }

// A value followed by the 8-blank comment.
void ValueLine(QByteArray& out, double v, const char* comment)
{
    out.append(SciText23(v));
    out.append(kComment8);
    Line(out, comment);
}

void TextLine(QByteArray& out, const QString& text, const char* comment)
{
    out.append(Cp1252Encode(text));
    out.append(kComment8);
    Line(out, comment);
}

bool ReadDevice(QIODevice& file, qint64 limit, QByteArray& bytes)
{
    if (!file.isOpen() || !file.isReadable()) return false;
    if (!file.isSequential() && file.size() - file.pos() > limit) return false;
    bytes = file.readAll();
    // A read error after some bytes reads as a short file; the size checks fail it.
    return bytes.size() <= limit;
}

// Output that goes to a device in pieces, so that a full record never needs a
// second copy of its file in memory; without a device it collects everything.
class TChunkedOut {
public:
    explicit TChunkedOut(QByteArray& out, QIODevice* device) : FOut(out), FDevice(device)
    {
        if (FDevice && (!FDevice->isOpen() || !FDevice->isWritable())) FOk = false;
    }
    QByteArray& Bytes() { return FOut; }
    // Hands what was collected to the device once enough has come together.
    void Pass(bool force = false)
    {
        if (!FDevice || !FOk || (!force && FOut.size() < kChunk)) return;
        FOk = FDevice->write(FOut) == FOut.size();
        FOut.truncate(0);
    }
    bool Finish()
    {
        Pass(true);
        return FOk;
    }
    bool Ok() const { return FOk; }

private:
    static constexpr qsizetype kChunk = 1 << 16;
    QByteArray& FOut;
    QIODevice* FDevice;
    bool FOk = true;
};

} // namespace

QString WaveformFileSignature() { return QStringLiteral("{88794AB5-ECFD-4855-A6EF-1F6BF950E3C6}"); }

QByteArray SciText23(double v)
{
    QByteArray t;
    AppendSci(t, v, 14, true, 0);
    return t;
}

QByteArray SciText30(double v)
{
    QByteArray t;
    AppendSci(t, v, 17, false, 30);
    return t;
}

// ============================================================================
// Label block
// ============================================================================

TSignalLabelBlock SignalLabelBlockOf(const TCustomSignalObj& s)
{
    TSignalLabelBlock l;
    l.Points = s.FKolPoints;
    l.Spectrum = s.FSpectrum;
    l.SpectrFormat = s.FSpectrFormat;
    l.SpectrScale = s.FSpectrScale;
    l.LeftScreenX = s.FTimeFreq_LeftScr;
    l.XPerDiv = s.FTimeFreq_ToDiv;
    l.FirstPointX = s.FFactFirstPointTime;
    l.XUnitMain = s.FDimens_X_Main;
    l.XUnitAux = s.FDimens_X_Auxiliary;
    l.SampleInterval = s.FArgNaTchk_Main;
    l.SecToAux = s.FSecToAux;
    l.YUnit = s.FOsnEdinicaY;
    l.Offset = s.FMiddle_Y_Value;
    l.Position = s.FVoltPosition;
    l.UnitsPerDiv = s.FVoltNaDelenie;
    l.VerticalZoom = s.FVerticalZoom;
    l.Logarithmic = s.FVertScale_is_Logarithmic;
    l.dBScale = s.F_dB_Scale;
    l.dBOffset = s.F_dB_Offset;
    l.dBPosition = s.F_dB_Position;
    l.PhaseScale = s.FScalePhase;
    l.PhaseOffset = s.FPhaseOffset;
    l.PhasePosition = s.FPhasePosition;
    l.FirstPointTimeBeforeFFT = s.FFirstPointTimeBeforeFFT;
    l.ScreenLeftBeforeFFT = s.FScreenLeftBeforeFFT;
    l.SecByDivBeforeFFT = s.FSecByDivBeforeFFT;
    return l;
}

void WriteSignalLabelBlock(const TSignalLabelBlock& l, QByteArray& out)
{
    PackInt32(out, l.Points);
    PackUInt8(out, l.Spectrum ? 1 : 0);
    PackUInt8(out, l.SpectrFormat);
    PackUInt8(out, l.SpectrScale);
    PackDouble(out, l.LeftScreenX);
    PackDouble(out, l.XPerDiv);
    PackDouble(out, l.FirstPointX);
    PackUnit(out, l.XUnitMain, kUnitChars);
    PackUnit(out, l.XUnitAux, kUnitChars);
    PackDouble(out, l.SampleInterval);
    PackDouble(out, l.SecToAux);
    PackUnit(out, l.YUnit, kUnitChars);
    PackDouble(out, l.Offset);
    PackDouble(out, l.Position);
    PackDouble(out, l.UnitsPerDiv);
    PackDouble(out, l.VerticalZoom);
    PackUInt8(out, l.Logarithmic ? 1 : 0);
    PackDouble(out, l.dBScale);
    PackDouble(out, l.dBOffset);
    PackDouble(out, l.dBPosition);
    PackDouble(out, l.PhaseScale);
    PackDouble(out, l.PhaseOffset);
    PackDouble(out, l.PhasePosition);
    PackDouble(out, l.FirstPointTimeBeforeFFT);
    PackDouble(out, l.ScreenLeftBeforeFFT);
    PackDouble(out, l.SecByDivBeforeFFT);
}

void WriteSignalLabelBlock(const TCustomSignalObj& s, QByteArray& out) { WriteSignalLabelBlock(SignalLabelBlockOf(s), out); }

bool ReadSignalLabelBlock(TBinaryReader& in, TSignalLabelBlock& l)
{
    uint8_t spectrum = 0, logarithmic = 0;
    in.ReadInt32(l.Points);
    in.ReadUInt8(spectrum);
    in.ReadUInt8(l.SpectrFormat);
    in.ReadUInt8(l.SpectrScale);
    in.ReadDouble(l.LeftScreenX);
    in.ReadDouble(l.XPerDiv);
    in.ReadDouble(l.FirstPointX);
    if (!in.Ok() || !ReadUnit(in, kUnitChars, l.XUnitMain) || !ReadUnit(in, kUnitChars, l.XUnitAux)) return false;
    in.ReadDouble(l.SampleInterval);
    in.ReadDouble(l.SecToAux);
    if (!in.Ok() || !ReadUnit(in, kUnitChars, l.YUnit)) return false;
    in.ReadDouble(l.Offset);
    in.ReadDouble(l.Position);
    in.ReadDouble(l.UnitsPerDiv);
    in.ReadDouble(l.VerticalZoom);
    in.ReadUInt8(logarithmic);
    in.ReadDouble(l.dBScale);
    in.ReadDouble(l.dBOffset);
    in.ReadDouble(l.dBPosition);
    in.ReadDouble(l.PhaseScale);
    in.ReadDouble(l.PhaseOffset);
    in.ReadDouble(l.PhasePosition);
    in.ReadDouble(l.FirstPointTimeBeforeFFT);
    in.ReadDouble(l.ScreenLeftBeforeFFT);
    in.ReadDouble(l.SecByDivBeforeFFT);
    if (!in.Ok()) return false;
    l.Spectrum = spectrum != 0;
    l.Logarithmic = logarithmic != 0;
    // Scales and positions are numbers: NaN or infinity there is damage (the
    // screen would turn it into pixel positions), as is an ordinal beyond its
    // enumeration.
    for (double v : {l.LeftScreenX, l.XPerDiv, l.FirstPointX, l.SampleInterval, l.SecToAux, l.Offset, l.Position,
                     l.UnitsPerDiv, l.VerticalZoom, l.dBScale, l.dBOffset, l.dBPosition, l.PhaseScale, l.PhaseOffset,
                     l.PhasePosition, l.FirstPointTimeBeforeFFT, l.ScreenLeftBeforeFFT, l.SecByDivBeforeFFT})
        if (!std::isfinite(v)) return false;
    return l.SpectrFormat <= sfIm && l.SpectrScale <= csImaginary;
}

void ApplySignalLabelBlock(const TSignalLabelBlock& l, TCustomSignalObj& s)
{
    s.FKolPoints = l.Points;
    s.FSpectrum = l.Spectrum;
    s.FSpectrFormat = TSpectrFormat(l.SpectrFormat);
    s.FSpectrScale = TSpectrScale(l.SpectrScale);
    s.FTimeFreq_LeftScr = l.LeftScreenX;
    s.FTimeFreq_ToDiv = l.XPerDiv;
    s.SetFactFirstPointTime(l.FirstPointX);
    s.FDimens_X_Main = l.XUnitMain;
    s.FDimens_X_Auxiliary = l.XUnitAux;
    s.FArgNaTchk_Main = l.SampleInterval;
    s.SetKSecToAux(l.SecToAux);
    s.FOsnEdinicaY = l.YUnit;
    s.FMiddle_Y_Value = l.Offset;
    s.FVoltPosition = l.Position;
    s.FVoltNaDelenie = l.UnitsPerDiv;
    s.FVerticalZoom = l.VerticalZoom;
    s.FVertScale_is_Logarithmic = l.Logarithmic;
    s.F_dB_Scale = l.dBScale;
    s.F_dB_Offset = l.dBOffset;
    s.F_dB_Position = l.dBPosition;
    s.FScalePhase = l.PhaseScale;
    s.FPhaseOffset = l.PhaseOffset;
    s.FPhasePosition = l.PhasePosition;
    s.FFirstPointTimeBeforeFFT = l.FirstPointTimeBeforeFFT;
    s.FScreenLeftBeforeFFT = l.ScreenLeftBeforeFFT;
    s.FSecByDivBeforeFFT = l.SecByDivBeforeFFT;
}

// ============================================================================
// Binary waveform file
// ============================================================================

namespace {

void PackValues(QByteArray& out, const double* v, int n)
{
    const qsizetype at = out.size();
    out.resize(at + qsizetype(n) * 8);
    char* d = out.data() + at;
    for (int i = 0; i < n; ++i) qToLittleEndian<double>(v[i], d + qsizetype(i) * 8);
}

void UnpackValues(const char* src, double* v, int n)
{
    for (int i = 0; i < n; ++i) v[i] = qFromLittleEndian<double>(src + qsizetype(i) * 8);
}

int StoredPoints(const TCustomSignalObj& s)
{
    int n = s.FKolPoints;
    if (n < 0) n = 0;
    if (n > kMaxSignalPoints) n = kMaxSignalPoints;
    return n;
}

} // namespace

namespace {

bool WriteBinary(const TSignalObj& s, TChunkedOut& out)
{
    const int n = StoredPoints(s);
    const bool complex = s.IsComplexSpectrum();
    QByteArray& b = out.Bytes();
    PackUnit(b, WaveformFileSignature(), kSignatureChars);
    TSignalLabelBlock label = SignalLabelBlockOf(s);
    label.Points = n;
    WriteSignalLabelBlock(label, b);
    PackUInt8(b, s.FWindowFnc);
    PackDouble(b, s.FEpsilon);
    PackUInt8(b, s.FTDRTDT_Vert_Scale);
    PackDouble(b, s.FTDRTDT_AmplitudeWithPolarity);
    PackDouble(b, s.FTDRTDT_Zero);
    PackUInt8(b, s.FTDRTDTSuppressionVerticalScale ? 1 : 0);
    constexpr int kStep = 8192;
    for (const std::vector<double>* v : {&s.FReVAW, &s.FImVAW}) {
        if (v == &s.FImVAW && !complex) break;
        for (int i = 0; i < n && out.Ok(); i += kStep) {
            PackValues(b, v->data() + i, std::min(kStep, n - i));
            out.Pass();
        }
    }
    return out.Finish();
}

} // namespace

QByteArray SignalToBinary(const TSignalObj& s)
{
    QByteArray bytes;
    const int n = StoredPoints(s);
    bytes.reserve(kWfmHeaderBytes + qsizetype(n) * (s.IsComplexSpectrum() ? 16 : 8));
    TChunkedOut out(bytes, nullptr);
    WriteBinary(s, out);
    return bytes;
}

bool SignalFromBinary(TSignalObj& s, const QByteArray& bytes)
{
    TBinaryReader in(bytes);
    QString signature;
    if (!ReadUnit(in, kSignatureChars, signature) || signature != WaveformFileSignature()) return false;
    TSignalLabelBlock label;
    if (!ReadSignalLabelBlock(in, label)) return false;
    if (label.Points < kMinBinaryFilePoints || label.Points > kMaxSignalPoints) {
        s.FKolPoints = kPointsAfterBadCount;
        return false;
    }
    uint8_t window = 0, tdrScale = 0, suppression = 0;
    double epsilon = 0, amplitude = 0, zero = 0;
    in.ReadUInt8(window);
    in.ReadDouble(epsilon);
    in.ReadUInt8(tdrScale);
    in.ReadDouble(amplitude);
    in.ReadDouble(zero);
    in.ReadUInt8(suppression);
    if (!in.Ok() || window > wfKaiserBess || tdrScale > tvsGane) return false;
    // The TDR numbers of a waveform are numbers: what is none is damage.
    if (!std::isfinite(epsilon) || !std::isfinite(amplitude) || !std::isfinite(zero)) return false;
    const int n = label.Points;
    const bool complex = label.Spectrum && label.SpectrFormat == sfComplex;
    // The file must end exactly after the values the label announces.
    if (in.Remaining() != qsizetype(n) * (complex ? 16 : 8)) return false;

    ApplySignalLabelBlock(label, s);
    s.FWindowFnc = TWindowsOfFFT(window);
    s.FEpsilon = epsilon;
    s.FTDRTDT_Vert_Scale = TTDRTDT_Vert_Scale(tdrScale);
    s.FTDRTDT_AmplitudeWithPolarity = amplitude;
    s.FTDRTDT_Zero = zero;
    s.FTDRTDTSuppressionVerticalScale = suppression != 0;
    const char* data = bytes.constData() + in.Pos();
    UnpackValues(data, s.FReVAW.data(), n);
    if (complex) UnpackValues(data + qsizetype(n) * 8, s.FImVAW.data(), n);
    return true;
}

bool StoreSignalIntoBinFile(const TSignalObj& s, QIODevice& file)
{
    QByteArray bytes;
    TChunkedOut out(bytes, &file);
    return out.Ok() && WriteBinary(s, out);
}

bool LoadSignalFromBinFile(TSignalObj& s, QIODevice& file)
{
    QByteArray bytes;
    if (!ReadDevice(file, kMaxBinaryFileBytes, bytes)) return false;
    return SignalFromBinary(s, bytes);
}

// ============================================================================
// Text waveform files
// ============================================================================

void WriteSignalTextHeader(const TCustomSignalObj& s, QByteArray& out)
{
    Line(out, kTextHeading);
    Line(out, kTextFormat);
    Line(out, Cp1252Encode(s.SignalFullName()));
    Line(out, "Signal's parameters:");
    out.append(FormatC("%6d", s.KolPointsAbs()).toLatin1());
    out.append(kComment8);
    Line(out, "(Record Length)");
    Line(out, s.Spectrum() ? "Spectrum" : "Waveform");
    if (s.Spectrum()) {
        out.append(kFormatNames[s.SpectrFormat() <= sfIm ? s.SpectrFormat() : 0]);
        out.append(kComment8);
        Line(out, "(Spectrum components)");
    } else {
        Line(out, "");
    }
    const bool segmented = s.SegmentedSignal();
    Line(out, segmented ? kSegmentedLine : "");
    if (segmented) Line(out, "");
    else ValueLine(out, s.FactFirstPointTime(), "(X-Value of the first point, Main unit)");
    TextLine(out, s.Dimens_X_Main(), "(Dimension of horizontal axes)");
    TextLine(out, s.Dimens_X_Auxiliary(), "(Dimension of horizontal axes)");
    ValueLine(out, s.ArgNaTchkMain(), "(Sample interval, Main unit)");
    ValueLine(out, s.KSecToAux(), "(X-Axis Auxiliary coeffitient)");
    TextLine(out, s.OsnEdinicaYAbs(), "(Dimension of vertical axes)");
    ValueLine(out, s.Middle_Y_Value(), "(Vertical offset)");
    Line(out, "Display's parameters:");
    ValueLine(out, s.Time_LeftScreen_Main(), "(X-Value of left side of the screen)");
    ValueLine(out, s.TimeFreq_ToDiv(), "(X-Value/div)");
    ValueLine(out, s.VoltNaDelenieAbs(), "(Vertical Scale per division)");
    ValueLine(out, s.VerticalPosition(), "(Vertical Position)");
}

namespace {

bool WriteText(TSignalObj& s, bool valuesOnly, TChunkedOut& chunks)
{
    QByteArray& out = chunks.Bytes();
    const int n = StoredPoints(s);
    const bool complex = s.IsComplexSpectrum();
    const bool segmented = s.SegmentedSignal();
    // Segments beyond the buffer hold no points of their own.
    const int segments =
        segmented ? std::clamp(s.NumberOfSegment(), 0, std::min(kMaxSegments, kMaxSignalPoints / std::max(n, 1))) : 1;
    if (!valuesOnly) {
        WriteSignalTextHeader(s, out);
        if (s.Spectrum()) {
            QString window;
            FftWindowName(s.WindowFnc(), window);
            Line(out, QByteArray(kWindowLabel) + Cp1252Encode(window));
            Line(out, QByteArray(kSpectrFormatLabel) + kFormatNames[s.SpectrFormat() <= sfIm ? s.SpectrFormat() : 0]);
        } else {
            Line(out, "");
            Line(out, "");
        }
        Line(out, "");
        Line(out, "(The following date points are showed in their real value)");
    }
    if (segmented) {
        out.append(QByteArray::number(segments));
        out.append(kBlank25);
        Line(out, "(Count of Segments)");
    }
    const int keptSegment = s.CurrentSegment();
    for (int k = 1; k <= segments; ++k) {
        if (segmented) {
            // Point indexes and the first point X are those of the segment.
            s.SetCurrentSegment(k - 1);
            Line(out, "");
            out.append(QByteArray::number(k));
            out.append(kBlank25);
            Line(out, "(Segment Index)");
            out.append(SciText23(s.FactFirstPointTime()));
            out.append(kBlank27);
            Line(out, "(X-Value of the first point, Main unit)");
        }
        out.append(SciText23(s.GetCurrSegmentTriggerTime()));
        out.append(kBlank27);
        Line(out, kTriggerTimeComment);
        // A value that is no number is written as a point without a value,
        // the form the reader takes back.
        auto point = [](double v) { return std::isfinite(v) ? v : kAbsentPoint; };
        for (int i = 0; i < n && chunks.Ok(); ++i) {
            AppendSci(out, point(s.GetReAbs(i)), 17, false, 30);
            if (complex) AppendSci(out, point(s.GetImAbs(i)), 17, false, 30);
            out.append("\r\n", 2);
            chunks.Pass();
        }
    }
    if (segmented) s.SetCurrentSegment(keptSegment);
    return chunks.Finish();
}

} // namespace

QByteArray SignalToText(TSignalObj& s, bool valuesOnly)
{
    QByteArray bytes;
    const int64_t segments = s.SegmentedSignal() ? std::max(s.NumberOfSegment(), 1) : 1;
    const int64_t points = std::min<int64_t>(int64_t(StoredPoints(s)) * segments, kMaxSignalPoints);
    bytes.reserve(qsizetype(4096 + points * (s.IsComplexSpectrum() ? 62 : 32)));
    TChunkedOut out(bytes, nullptr);
    WriteText(s, valuesOnly, out);
    return bytes;
}

namespace {

// Everything a verbose text file holds, checked before the object changes.
struct TTextContents {
    int n = 0;
    bool spectrum = false;
    std::optional<TSpectrFormat> format;
    bool segmented = false;
    double firstX = 0;
    QString xMain, xAux, yUnit;
    double interval = 0, secToAux = 1, offset = 0, left = 0, xPerDiv = 0, unitsPerDiv = 0, position = 0;
    std::optional<TWindowsOfFFT> window;
    int segments = 1;
    std::vector<double> segFirstX, segTrigger;
    std::vector<double> re, im;
};

bool ReadPoints(TLineReader& lines, int n, bool complex, std::vector<double>& re, std::vector<double>& im)
{
    for (int i = 0; i < n; ++i) {
        const char *b, *e;
        if (!lines.Next(b, e)) return false;
        // The 30-column fields: the real value first, the imaginary one after it.
        while (b < e && IsBlank(*b)) ++b;
        const char* q = b;
        while (q < e && !IsBlank(*q)) ++q;
        // A point without a value is written as the absent-point number; a
        // value that is no number (NAN, INF) no writer writes: damage.
        double v = 0;
        if (!ParseNumberToken(b, q, v) || !std::isfinite(v)) return false;
        re.push_back(v);
        if (complex) {
            if (!ParseNumberToken(q, e, v) || !std::isfinite(v)) return false;
            im.push_back(v);
        }
    }
    return true;
}

} // namespace

bool SignalFromText(TSignalObj& s, const QByteArray& bytes)
{
    TLineReader lines(bytes);
    QByteArray line;
    if (!lines.NextBytes(line) || line != kTextHeading) return false;
    if (!lines.NextBytes(line) || line != kTextFormat) return false;
    if (!lines.Skip(2)) return false;
    TTextContents t;
    int64_t count = 0;
    if (!lines.NextInt(count)) return false;
    if (count < kMinTextFilePoints || count > kMaxSignalPoints) {
        s.FKolPoints = kPointsAfterBadCount;
        return false;
    }
    t.n = int(count);
    if (!lines.NextBytes(line)) return false;
    t.spectrum = line == "Spectrum";
    if (!lines.NextBytes(line)) return false;
    if (t.spectrum) {
        for (int f = sfComplex; f <= sfIm; ++f)
            if (line.startsWith(kFormatNames[f])) {
                t.format = TSpectrFormat(f);
                break;
            }
    }
    if (!lines.NextBytes(line)) return false;
    t.segmented = line == kSegmentedLine;
    if (t.segmented) {
        if (!lines.Skip(1)) return false;
    } else if (!lines.NextNumber(t.firstX)) {
        return false;
    }
    if (!lines.NextBytes(line)) return false;
    t.xMain = UnitOfLine(line);
    if (!lines.NextBytes(line)) return false;
    t.xAux = UnitOfLine(line);
    if (!lines.NextNumber(t.interval) || !lines.NextNumber(t.secToAux)) return false;
    if (!lines.NextBytes(line)) return false;
    t.yUnit = UnitOfLine(line);
    if (!lines.NextNumber(t.offset) || !lines.Skip(1)) return false;
    if (!lines.NextNumber(t.left) || !lines.NextNumber(t.xPerDiv) || !lines.NextNumber(t.unitsPerDiv) ||
        !lines.NextNumber(t.position))
        return false;
    if (!lines.NextBytes(line)) return false;
    if (t.spectrum) {
        QByteArray name = line.startsWith(kWindowLabel) ? line.mid(int(std::strlen(kWindowLabel))) : line;
        for (int w = wfRectang; w <= wfKaiserBess; ++w) {
            QString text;
            FftWindowName(w, text);
            if (Cp1252Decode(name) == text) {
                t.window = TWindowsOfFFT(w);
                break;
            }
        }
    }
    if (!lines.Skip(3)) return false;  // lines 22..24

    // Scales, positions and times that are no numbers would spread through
    // every drawing and measurement: such a file is damaged.
    for (double v : {t.interval, t.secToAux, t.offset, t.left, t.xPerDiv, t.unitsPerDiv, t.position})
        if (!std::isfinite(v)) return false;
    if (!t.segmented && !std::isfinite(t.firstX)) return false;

    const TSpectrFormat format = t.format.value_or(s.SpectrFormat());
    const bool complex = t.spectrum && format == sfComplex;
    t.re.reserve(size_t(t.n));
    if (complex) t.im.reserve(size_t(t.n));
    if (t.segmented) {
        int64_t segments = 0;
        if (!lines.NextInt(segments)) return false;
        // Every segment holds n points of the one buffer.
        if (segments < 0 || segments > kMaxSegments || segments * t.n > kMaxSignalPoints) return false;
        t.segments = int(segments);
        for (int k = 1; k <= t.segments; ++k) {
            int64_t index = 0;
            double firstX = 0, trigger = 0;
            if (!lines.Skip(1) || !lines.NextInt(index) || index != k) return false;
            if (!lines.NextNumber(firstX) || !lines.NextNumber(trigger)) return false;
            if (!std::isfinite(firstX) || !std::isfinite(trigger)) return false;
            t.segFirstX.push_back(firstX);
            t.segTrigger.push_back(trigger);
            if (!ReadPoints(lines, t.n, complex, t.re, t.im)) return false;
        }
    } else {
        // The single block carries the trigger time line before the points.
        TLineReader peek = lines;
        const char *b, *e;
        if (peek.Next(b, e) && QByteArrayView(b, e - b).endsWith(kTriggerTimeComment)) {
            double trigger = 0;
            if (!ParseNumberToken(b, e, trigger) || !std::isfinite(trigger)) return false;
            lines = peek;
        }
        if (!ReadPoints(lines, t.n, complex, t.re, t.im)) return false;
    }

    // The whole file was read: the object takes it.
    s.FKolPoints = t.n;
    s.FSpectrum = t.spectrum;
    if (t.format) s.FSpectrFormat = *t.format;
    s.SetSegmentedSignal(t.segmented);
    if (!t.segmented) s.SetFactFirstPointTime(t.firstX);
    s.FDimens_X_Main = t.xMain;
    s.FDimens_X_Auxiliary = t.xAux;
    s.FArgNaTchk_Main = t.interval;
    s.SetKSecToAux(t.secToAux);
    s.FOsnEdinicaY = t.yUnit;
    s.FMiddle_Y_Value = t.offset;
    s.FTimeFreq_LeftScr = t.left;
    s.FTimeFreq_ToDiv = t.xPerDiv;
    s.FVoltNaDelenie = t.unitsPerDiv;
    s.FVoltPosition = t.position;
    if (t.window) s.FWindowFnc = *t.window;
    // The file holds shown values.
    s.FTDRTDT_Vert_Scale = tvsVAW;
    if (t.segmented) {
        for (int k = 0; k < t.segments; ++k) {
            s.NewSegmentStartAcq(k, t.segTrigger[size_t(k)]);
            s.SetFactFirstPointTime(t.segFirstX[size_t(k)]);
        }
    }
    std::copy(t.re.begin(), t.re.end(), s.FReVAW.begin());
    if (complex) std::copy(t.im.begin(), t.im.end(), s.FImVAW.begin());
    return true;
}

bool StoreSignalIntoTextFile(TSignalObj& s, QIODevice& file, bool valuesOnly)
{
    QByteArray bytes;
    TChunkedOut out(bytes, &file);
    return out.Ok() && WriteText(s, valuesOnly, out);
}

bool LoadSignalFromTextFile(TSignalObj& s, QIODevice& file)
{
    QByteArray bytes;
    if (!ReadDevice(file, kMaxTextFileBytes, bytes)) return false;
    return SignalFromText(s, bytes);
}
