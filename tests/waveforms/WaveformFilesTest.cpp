// Waveform files: binary and text forms written and read back bit-exact,
// damaged and truncated input refused without touching the object, and number
// text that does not follow the locale.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "TestSupport.h"
#include "platform/BinaryPack.h"
#include "platform/Services.h"
#include "waveforms/WaveformFiles.h"

namespace {

// Builds the M1 record that the tests start from. The label numbers all differ, so two fields
// swapped on their way through a file would show up. Callers adjust the record afterwards for the
// case they need.
std::unique_ptr<TSignalObj> MakeWaveform(int points)
{
    auto s = std::make_unique<TSignalObj>(snM1);
    s->SetSignalFullName(QStringLiteral("Memory 1"));
    s->SetKolPointsAbs(points);
    s->SetDimens_X_Main(QStringLiteral("s"));
    s->SetDimens_X_Auxiliary(QStringLiteral("m"));
    // The reverse factor follows from this one: 1 / 0.2 = 5, which the binary round trip checks
    // through KAuxToSec.
    s->SetKSecToAux(0.2);
    s->Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
    s->SetArgNaTchkMain(1e-10);
    s->SetFactFirstPointTime(-2.5e-8);
    s->SetTime_LeftScreen_Main(-2e-8);
    s->SetTimeFreq_ToDiv(5e-9);
    s->SetVoltNaDelenieAbs(0.05);
    s->SetVerticalPosition(-1.5);
    s->SetMiddle_Y_Value(0.125);
    // Sample 0 is exactly 0 at any length. Tests that must see whether a refused load wrote
    // samples therefore first put a marker such as 42 or 7 there.
    for (int i = 0; i < points; ++i) s->FReVAW[size_t(i)] = std::sin(i * 0.37) * 0.3 + i * 1e-7;
    return s;
}

// Values that exercise every digit of a double, and the special ones.
void SetHardValues(TSignalObj& s)
{
    // Among them are the smallest subnormal, the largest finite double, a zero whose sign must
    // survive, the absent-point marker and an infinity. The binary form returns the infinity
    // unchanged, while the text form turns it into an absent point.
    const double hard[] = {0.1, -1.0 / 3, 2.0 / 3, 1e-300, -4.9406564584124654e-324, 1.7976931348623157e308,
                           -0.0, kAbsentPoint, 123456789.0123456789, std::numeric_limits<double>::infinity()};
    // Overwrites samples 0 to 9, so the record needs at least ten points.
    for (size_t i = 0; i < std::size(hard); ++i) s.FReVAW[i] = hard[i];
}

// Compares the bytes because == takes -0.0 and 0.0 for equal and never finds a NaN equal to
// itself.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Compares the first n samples bit by bit, and the imaginary parts only on request. A failed
// ASSERT leaves just this helper, so the calling test goes on with its next statement.
void ExpectSameValues(const TSignalObj& a, const TSignalObj& b, int n, bool imaginary)
{
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(SameBits(a.FReVAW[size_t(i)], b.FReVAW[size_t(i)])) << "re " << i << " " << a.FReVAW[size_t(i)];
        if (imaginary) {
            ASSERT_TRUE(SameBits(a.FImVAW[size_t(i)], b.FImVAW[size_t(i)])) << "im " << i;
        }
    }
}

// Splits at the line feed only, so the carriage return stays as the last byte of a line and the
// caller has to drop it before comparing.
QList<QByteArray> Lines(const QByteArray& text) { return text.split('\n'); }

} // namespace

// Writes a record, loads it into another object and writes it again. Equal bytes prove that the
// stored fields came back, and the getters then check the loaded values independently of the
// writer.
TEST(WaveformBinaryFileTest, RoundTripIsBitExactForEveryKindOfRecord)
{
    struct Case {
        const char* name;
        int points;
        std::function<void(TSignalObj&)> setup;
        qsizetype size;
    };
    // The sizes are 451 bytes plus 8 per real sample, with 8 more per point for a complex
    // spectrum: 451 + 8 * 512 = 4547 and 451 + 16 * 512 = 8643. The cases with 20 and 250000
    // points use the smallest and largest counts that these tests load from a binary file.
    const Case cases[] = {
        {"waveform", 512, [](TSignalObj& s) { SetHardValues(s); }, 4547},
        {"complex spectrum", 512,
         [](TSignalObj& s) {
             s.SetSpectrum(true);
             s.SetSpectrFormat(sfComplex);
             s.SetSpectrScale(csPhase);
             s.SetWindowFnc(wfHanning);
             s.SetEpsilon(1e-3);
             for (int i = 0; i < 512; ++i) s.FImVAW[size_t(i)] = -i * 0.01;
         },
         8643},
        {"magnitude spectrum in dB", 20,
         [](TSignalObj& s) {
             s.SetSpectrum(true);
             s.SetSpectrFormat(sfModul);
             s.SetVertScale_is_Logarithmic(true);
             s.SetdB_Scale(10);
             s.SetdB_Offset(-20);
             s.SetdB_Position(1);
             s.SetScalePhase(2);
             s.SetPhaseOffset(3);
             s.SetPhasePosition(-1);
             s.SetFirstPointTimeBeforeFFT(-1e-9);
             s.SetScreenLeftBeforeFFT(-2e-9);
             s.SetSecByDivBeforeFFT(1e-9);
         },
         451 + 160},
        {"TDR record with long units", 250000,
         [](TSignalObj& s) {
             s.SetTDRTDT_Vert_Scale(tvsRho);
             s.SetTDRTDT_AmplitudeWithPolarity(-0.25);
             s.SetTDRTDT_Zero(0.01);
             s.SetTDRTDT_SuppressionVerticalScale(true);
             s.SetDimens_X_Main(QStringLiteral("\u00B5s"));
             s.SetDimens_X_Auxiliary(QString(40, QLatin1Char('d')));  // stored as its first 32
             // Exactly 32 characters, outside Latin-1, so this unit has to come back whole, while
             // the 40-character text above is cut.
             s.Set_Non_TDR_OsnEdinicaY(QString(32, QChar(0x3A9)));
             s.SetVerticalZoom(4);
         },
         451 + 8 * 250000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto original = MakeWaveform(c.points);
        c.setup(*original);
        const QByteArray bytes = SignalToBinary(*original);
        EXPECT_EQ(bytes.size(), c.size);
        // The signature block: the text in UTF-16 and two zero units.
        EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), 38), WaveformFileSignature());
        // The 38 UTF-16 units of the signature take 76 bytes, so the two zero units are bytes 76
        // to 79.
        EXPECT_EQ(bytes.mid(76, 4), QByteArray(4, '\0'));

        // Loaded as M2 although the original is M1, so the comparison of bytes would also show a
        // difference that came from the target memory.
        TSignalObj loaded(snM2);
        ASSERT_TRUE(SignalFromBinary(loaded, bytes));
        // Written again, the loaded record gives the same bytes: every field came back.
        EXPECT_EQ(SignalToBinary(loaded), bytes);
        ExpectSameValues(*original, loaded, c.points, original->IsComplexSpectrum());
        EXPECT_EQ(loaded.KolPointsAbs(), c.points);
        EXPECT_EQ(loaded.WindowFnc(), original->WindowFnc());
        // left(32) shortens only the 40-character unit of the TDR case. Shorter units pass through
        // it whole, so one check serves all cases.
        EXPECT_EQ(loaded.Dimens_X_Auxiliary(), original->Dimens_X_Auxiliary().left(32));
        EXPECT_EQ(loaded.Get_Non_TDR_OsnEdinicaY(), original->Get_Non_TDR_OsnEdinicaY());
        EXPECT_DOUBLE_EQ(loaded.KAuxToSec(), 5);
    }
}

// Damages one good file in different ways and loads it over a record of 100 points. Samples and
// scales must survive each refusal; the point count survives too, unless the count in the file is
// itself out of range, which sets it to 512.
TEST(WaveformBinaryFileTest, DamagedFilesAreRefusedAndLeaveTheRecordAlone)
{
    auto original = MakeWaveform(64);
    const QByteArray good = SignalToBinary(*original);
    // The count is the four bytes right after the signature. Replacing four bytes by four keeps
    // the file length, so only the count disagrees with the data.
    auto withCount = [&](int32_t count) {
        QByteArray b = good;
        QByteArray c;
        PackInt32(c, count);
        b.replace(kWfmSignatureBytes, 4, c);
        return b;
    };
    // Changes one byte of a copy, at an offset counted from the start of the file, signature
    // included.
    auto withByte = [&](int offset, char value) {
        QByteArray b = good;
        b[offset] = value;
        return b;
    };
    // Counts 19, 250001 and -5 lie outside the accepted range and leave 512 points. A count of 65
    // is within the range, but the file holds samples for 64, so it is refused with the target's
    // 100 points kept.
    struct Case {
        const char* name;
        QByteArray bytes;
        int pointsAfter;  // -1: untouched
    } cases[] = {
        {"one extra byte", good + '\0', -1},
        {"one byte short", good.left(good.size() - 1), -1},
        {"empty", QByteArray(), -1},
        {"signature only", good.left(kWfmSignatureBytes), -1},
        {"wrong signature", withByte(2, 'X'), -1},
        {"point count 19", withCount(19), 512},
        {"point count above the buffer", withCount(250001), 512},
        {"negative point count", withCount(-5), 512},
        {"spectrum format out of range", withByte(kWfmSignatureBytes + 5, 9), -1},
        {"FFT window out of range", withByte(424, 6), -1},
        {"TDR scale out of range", withByte(433, 4), -1},
        {"count larger than the data", withCount(65), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = MakeWaveform(100);
        // Sample 0 is 0 both in the good file and in a new target, so without this marker an
        // overwritten buffer would look untouched.
        target->FReVAW[0] = 42;
        EXPECT_FALSE(SignalFromBinary(*target, c.bytes));
        EXPECT_EQ(target->KolPointsAbs(), c.pointsAfter < 0 ? 100 : c.pointsAfter);
        EXPECT_EQ(target->FReVAW[0], 42);
        EXPECT_DOUBLE_EQ(target->ArgNaTchkMain(), 1e-10);
    }
    // Every truncation of a small file fails cleanly.
    auto small = MakeWaveform(20);
    const QByteArray whole = SignalToBinary(*small);
    TSignalObj t(snM3);
    // A 20-point file has 451 + 160 = 611 bytes, so lengths 0 to 610 are tried. The same object is
    // used throughout, and the whole file must still load into it after all those refusals.
    for (qsizetype n = 0; n < whole.size(); ++n) ASSERT_FALSE(SignalFromBinary(t, whole.left(n))) << n;
    EXPECT_TRUE(SignalFromBinary(t, whole));
}

// A scale or position that is no number is damage wherever it sits in the
// label, first field to last; the record loaded before stays as it was.
TEST(WaveformBinaryFileTest, NonFiniteLabelNumbersRefuseTheFile)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::function<void(TSignalObj&)> spoil;
    } cases[] = {
        {"screen left NaN", [&](TSignalObj& s) { s.SetTime_LeftScreen_Main(kNaN); }},
        {"time per division infinite", [&](TSignalObj& s) { s.SetTimeFreq_ToDiv(kInf); }},
        {"first point time -infinite", [&](TSignalObj& s) { s.SetFactFirstPointTime(-kInf); }},
        {"sample interval NaN", [&](TSignalObj& s) { s.SetArgNaTchkMain(kNaN); }},
        {"offset NaN", [&](TSignalObj& s) { s.SetMiddle_Y_Value(kNaN); }},
        {"position infinite", [&](TSignalObj& s) { s.SetVerticalPosition(kInf); }},
        {"seconds per division before the transform NaN", [&](TSignalObj& s) { s.SetSecByDivBeforeFFT(kNaN); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto spoilt = MakeWaveform(64);
        c.spoil(*spoilt);
        auto target = MakeWaveform(100);
        target->FReVAW[0] = 42;
        EXPECT_FALSE(SignalFromBinary(*target, SignalToBinary(*spoilt)));
        EXPECT_EQ(target->KolPointsAbs(), 100);
        EXPECT_EQ(target->FReVAW[0], 42);
        // The target was built with 5e-9, so an infinite time per division taken over before the
        // refusal would be seen here.
        EXPECT_DOUBLE_EQ(target->TimeFreq_ToDiv(), 5e-9);
    }
    // Large finite numbers are numbers.
    auto large = MakeWaveform(64);
    large->SetMiddle_Y_Value(1e300);
    TSignalObj t(snM3);
    ASSERT_TRUE(SignalFromBinary(t, SignalToBinary(*large)));
    EXPECT_EQ(t.Middle_Y_Value(), 1e300);
}

// Takes the same forms through QFile. The device has to be opened by the caller in the right
// direction; a wrong mode or an unopened file gives false.
TEST(WaveformBinaryFileTest, RealFilesThroughOpenDevices)
{
    testsupport::TTempDir dir;
    auto original = MakeWaveform(1000);
    QFile out(dir.File(QStringLiteral("a.wfm")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_TRUE(StoreSignalIntoBinFile(*original, out));
    // Closing flushes the buffered bytes; the size below is read through a second QFile and would
    // otherwise miss what is still in memory.
    out.close();
    // 1000 real points need 8000 bytes after the 451 of the label and signature.
    EXPECT_EQ(QFile(dir.File(QStringLiteral("a.wfm"))).size(), 451 + 8000);

    QFile in(dir.File(QStringLiteral("a.wfm")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    TSignalObj loaded(snM1);
    EXPECT_TRUE(LoadSignalFromBinFile(loaded, in));
    ExpectSameValues(*original, loaded, 1000, false);
    // A device opened the wrong way round is an input/output error.
    EXPECT_FALSE(StoreSignalIntoBinFile(*original, in));
    QFile closed(dir.File(QStringLiteral("missing.wfm")));
    EXPECT_FALSE(LoadSignalFromBinFile(loaded, closed));
    EXPECT_FALSE(LoadSignalFromTextFile(loaded, closed));

    // The text forms go out in pieces; the file is the whole text.
    for (bool valuesOnly : {false, true}) {
        QFile text(dir.File(valuesOnly ? QStringLiteral("a.txty") : QStringLiteral("a.txt")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        EXPECT_TRUE(StoreSignalIntoTextFile(*original, text, valuesOnly));
        text.close();
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        EXPECT_EQ(text.readAll(), SignalToText(*original, valuesOnly));
        // readAll left the position at the end, so the loader would find no text without going
        // back.
        text.seek(0);
        TSignalObj fromText(snM2);
        // The values-only text has no header and cannot be loaded, so success is expected only for
        // the verbose form.
        EXPECT_EQ(LoadSignalFromTextFile(fromText, text), !valuesOnly);
        if (!valuesOnly) ExpectSameValues(*original, fromText, 1000, false);
    }
    EXPECT_FALSE(StoreSignalIntoTextFile(*original, in, false));
}

// Pins the verbose text line by line: 24 header lines, the trigger time, then one line per sample.
// Other programs may read this layout, so spaces and the spelling of the comments count as much as
// the numbers.
TEST(WaveformTextFileTest, VerboseFormLaysOutTheHeaderAndValues)
{
    auto s = MakeWaveform(32);
    // The micro sign is expected as the single byte B5 below, so the text is written in Latin-1;
    // UTF-8 would need two bytes for it.
    s->SetDimens_X_Auxiliary(QStringLiteral("\u00B5m"));
    s->FReVAW[0] = -0.5;
    s->FReVAW[1] = 1234.5;
    const QByteArray text = SignalToText(*s, false);
    const QList<QByteArray> lines = Lines(text);
    ASSERT_GE(lines.size(), 24 + 1 + 32);
    for (int i = 0; i < 24 + 1 + 32; ++i) EXPECT_TRUE(lines[i].endsWith('\r')) << i;
    // Header numbers have 14 decimals, 15 significant digits in all. Samples have 17 decimals, 18
    // digits, which is more than the 17 a double needs to come back bit-exact. The exponent takes
    // four digits in both.
    const char* expected[] = {
        "This is text form of saved signal",
        "Format 4",
        "Memory 1",
        "Signal's parameters:",
        "    32        (Record Length)",
        "Waveform",
        "",
        "",
        "-2.50000000000000E-0008        (X-Value of the first point, Main unit)",
        "s        (Dimension of horizontal axes)",
        "\xB5m        (Dimension of horizontal axes)",
        " 1.00000000000000E-0010        (Sample interval, Main unit)",
        " 2.00000000000000E-0001        (X-Axis Auxiliary coeffitient)",
        "V        (Dimension of vertical axes)",
        " 1.25000000000000E-0001        (Vertical offset)",
        "Display's parameters:",
        "-2.00000000000000E-0008        (X-Value of left side of the screen)",
        " 5.00000000000000E-0009        (X-Value/div)",
        " 5.00000000000000E-0002        (Vertical Scale per division)",
        "-1.50000000000000E+0000        (Vertical Position)",
        "",
        "",
        "",
        "(The following date points are showed in their real value)",
        " 0.00000000000000E+0000                           (Trigger Time, Main unit)",
        "    -5.00000000000000000E-0001",
        "     1.23450000000000000E+0003",
    };
    // chopped(1) removes the carriage return that Lines left on the line.
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(lines[int(i)].chopped(1), QByteArray(expected[i])) << "line " << i + 1;
    // Index 26 is the second sample. Its 25 characters are padded with five spaces to a width of
    // 30; the negative sample before it gets four spaces for the same width.
    EXPECT_EQ(lines[26].size() - 1, 30);

    // The values-only form is the same file without the 24 header lines.
    const QByteArray values = SignalToText(*s, true);
    qsizetype at = 0;
    // Steps past one line feed per pass, so after 24 passes at stands on the trigger time line,
    // with which the values-only text begins.
    for (int i = 0; i < 24; ++i) at = text.indexOf('\n', at) + 1;
    EXPECT_EQ(values, text.mid(at));
}

// Loads verbose text and compares the record with what should come back, both as text and sample
// by sample. The expected record is built anew, since non-finite samples do not return as they
// were written.
TEST(WaveformTextFileTest, RoundTripsKeepValuesBitExact)
{
    struct Case {
        const char* name;
        std::function<void(TSignalObj&)> setup;
    };
    const Case cases[] = {
        {"waveform with special values", [](TSignalObj& s) { SetHardValues(s); }},
        {"complex spectrum with the Hanning window",
         [](TSignalObj& s) {
             s.SetSpectrum(true);
             s.SetSpectrFormat(sfComplex);
             s.SetWindowFnc(wfHanning);
             // Fractions such as 1/3 at i = 0 have no exact decimal form, so a writer with too few
             // digits would change their last bits.
             for (int i = 0; i < 40; ++i) s.FImVAW[size_t(i)] = 1.0 / (i + 3);
         }},
        {"phase spectrum with the Kaiser-Bessel window",
         [](TSignalObj& s) {
             s.SetSpectrum(true);
             s.SetSpectrFormat(sfPhase);
             s.SetWindowFnc(wfKaiserBess);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto original = MakeWaveform(40);
        c.setup(*original);
        const QByteArray text = SignalToText(*original, false);
        TSignalObj loaded(snM1);
        // The name is the third line of the text, so both records need the same one for the
        // comparison of texts below.
        loaded.SetSignalFullName(original->SignalFullName());
        ASSERT_TRUE(SignalFromText(loaded, text));
        // Values that are no numbers come back as absent points.
        auto expected = MakeWaveform(40);
        c.setup(*expected);
        // Only the real parts are mapped to absent points, because the imaginary parts set in
        // these cases are all finite.
        for (int i = 0; i < 40; ++i)
            if (!std::isfinite(expected->FReVAW[size_t(i)])) expected->FReVAW[size_t(i)] = kAbsentPoint;
        EXPECT_EQ(SignalToText(loaded, false), SignalToText(*expected, false));
        ExpectSameValues(*expected, loaded, 40, original->IsComplexSpectrum());
        EXPECT_EQ(loaded.Spectrum(), original->Spectrum());
        EXPECT_EQ(loaded.SpectrFormat(), original->SpectrFormat());
        EXPECT_EQ(loaded.WindowFnc(), original->WindowFnc());
        EXPECT_EQ(loaded.Dimens_X_Main(), QStringLiteral("s"));
        EXPECT_EQ(loaded.Dimens_X_Auxiliary(), QStringLiteral("m"));
        EXPECT_EQ(loaded.FactFirstPointTime(), -2.5e-8);
        EXPECT_EQ(loaded.KSecToAux(), 0.2);
    }
}

// Three segments with their own trigger time, first point time and samples go out in one text. The
// setters and getters work on the current segment, so the order of selecting and filling matters.
TEST(WaveformTextFileTest, SegmentedRecordsComeBackSegmentBySegment)
{
    auto s = MakeWaveform(50);
    s->SetSegmentedSignal(true);
    for (int k = 0; k < 3; ++k) {
        s->NewSegmentStartAcq(k, 1e-3 * (k + 1));
        s->SetFactFirstPointTime(-1e-8 * (k + 1));
        // Segment k holds k * 100 to k * 100 + 24.5, for example 201.5 at point 3 of segment 2.
        // The ranges do not overlap, so mixed-up segments cannot pass.
        for (int i = 0; i < 50; ++i) s->SetReAbs(i, k * 100 + i * 0.5);
    }
    // A middle segment is selected before writing, so the check after it shows that the writer
    // puts the selection back.
    s->SetCurrentSegment(1);
    const QByteArray text = SignalToText(*s, false);
    EXPECT_EQ(s->CurrentSegment(), 1);
    // Segment numbers in the text start at 1, while SetCurrentSegment counts from 0.
    EXPECT_TRUE(text.contains("3                         (Count of Segments)\r\n\r\n1                         (Segment Index)"));

    TSignalObj loaded(snM4);
    ASSERT_TRUE(SignalFromText(loaded, text));
    ASSERT_TRUE(loaded.SegmentedSignal());
    EXPECT_EQ(loaded.NumberOfSegment(), 3);
    for (int k = 0; k < 3; ++k) {
        loaded.SetCurrentSegment(k);
        // Header numbers carry 15 significant digits.
        EXPECT_DOUBLE_EQ(loaded.GetCurrSegmentTriggerTime(), 1e-3 * (k + 1));
        EXPECT_DOUBLE_EQ(loaded.FactFirstPointTime(), -1e-8 * (k + 1));
        for (int i = 0; i < 50; ++i) ASSERT_EQ(loaded.GetReAbs(i), k * 100 + i * 0.5) << k << " " << i;
    }
    // A segment index out of order is damage.
    QByteArray bad = text;
    bad.replace("2                         (Segment Index)", "7                         (Segment Index)");
    TSignalObj other(snM4);
    EXPECT_FALSE(SignalFromText(other, bad));
}

// The text holds the samples as shown on the rho scale, with Rho as their unit. The loaded record
// must be on tvsVAW, since a rho scale would convert the shown values a second time.
TEST(WaveformTextFileTest, TdrRecordsReloadAsShownValuesInVolts)
{
    auto s = MakeWaveform(64);
    s->SetTDRTDT_Vert_Scale(tvsRho);
    s->SetTDRTDT_SuppressZero_Gain_or_RhoOhm(true);
    s->SetTDRTDT_AmplitudeWithPolarity(0.25);
    const QByteArray text = SignalToText(*s, false);
    EXPECT_TRUE(text.contains("\r\nRho        (Dimension of vertical axes)\r\n"));
    TSignalObj loaded(snM1);
    ASSERT_TRUE(SignalFromText(loaded, text));
    EXPECT_EQ(loaded.TDRTDT_Vert_Scale(), tvsVAW);
    EXPECT_EQ(loaded.OsnEdinicaYAbs(), QStringLiteral("Rho"));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(loaded.GetReAbs(i), s->GetReAbs(i)) << i;
}

// The text form takes 32 points and refuses 31, although the binary form accepts 20. A refused
// count sets the object to 512 points; other damage leaves the samples alone.
TEST(WaveformTextFileTest, PointCountLimitsAndDamagedText)
{
    auto good = MakeWaveform(32);
    const QByteArray text = SignalToText(*good, false);
    TSignalObj t(snM1);
    EXPECT_TRUE(SignalFromText(t, text));

    auto short31 = MakeWaveform(31);
    TSignalObj u(snM1);
    // Starts from 1000 points so that the 512 after the refusal is seen to be set by the loader.
    u.SetKolPointsAbs(1000);
    EXPECT_FALSE(SignalFromText(u, SignalToText(*short31, false)));
    EXPECT_EQ(u.KolPointsAbs(), 512);
    // One above the largest count, a number too large for 64 bits, and a negative one.
    for (const char* count : {"250001", "99999999999999999999", "-32"}) {
        QByteArray huge = text;
        huge.replace("    32        (Record Length)", QByteArray(QByteArray(count) + "        (Record Length)"));
        u.SetKolPointsAbs(1000);
        EXPECT_FALSE(SignalFromText(u, huge)) << count;
        EXPECT_EQ(u.KolPointsAbs(), 512) << count;
    }

    QByteArray badNumber = text;
    // The last E belongs to the exponent of the final sample. Everything before it is valid, so
    // sample 0 keeps its marker only if the loader reads the whole text before it changes the
    // object.
    badNumber[badNumber.lastIndexOf('E')] = 'X';
    QByteArray badHeading = text;
    badHeading[0] = 't';
    QByteArray badFormat = text;
    badFormat.replace("Format 4", "Format 5");
    const QByteArray cases[] = {badNumber, badHeading, badFormat, SignalToText(*good, true)};
    for (const QByteArray& c : cases) {
        TSignalObj v(snM2);
        v.FReVAW[0] = 7;
        EXPECT_FALSE(SignalFromText(v, c));
        EXPECT_EQ(v.FReVAW[0], 7);
        EXPECT_EQ(v.KolPointsAbs(), 512);
    }
    // Cut after any line: refused, never read past the end.
    qsizetype at = 0;
    int cuts = 0;
    // indexOf gives -1 after the last line feed, which makes at 0 and ends the loop. The second
    // condition leaves out the cut behind the last line, because that is the complete text.
    while ((at = text.indexOf('\n', at) + 1) > 0 && at < text.size()) {
        TSignalObj v(snM2);
        ASSERT_FALSE(SignalFromText(v, text.left(at))) << at;
        ++cuts;
    }
    // The text has 57 lines, and 56 of the cuts are incomplete. The count proves that the loop
    // visited them all.
    EXPECT_EQ(cuts, 24 + 1 + 31);
}

TEST(WaveformTextFileTest, NonFiniteValuesAreAbsentPointsAndNonFiniteScalesRefuseTheFile)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    auto s = MakeWaveform(40);
    s->SetSpectrum(true);
    s->SetSpectrFormat(sfComplex);
    s->FReVAW[2] = kNaN;
    s->FReVAW[5] = kInf;
    s->FImVAW[6] = -kInf;
    s->FImVAW[7] = kNaN;
    const QByteArray text = SignalToText(*s, false);
    TSignalObj loaded(snM1);
    ASSERT_TRUE(SignalFromText(loaded, text));
    for (int i = 0; i < 40; ++i) {
        // Real and imaginary parts are lost separately: point 2 loses its real part and keeps its
        // imaginary one, point 6 the other way round.
        const bool reGone = i == 2 || i == 5, imGone = i == 6 || i == 7;
        EXPECT_EQ(loaded.FReVAW[size_t(i)], reGone ? kAbsentPoint : s->FReVAW[size_t(i)]) << i;
        EXPECT_EQ(loaded.FImVAW[size_t(i)], imGone ? kAbsentPoint : s->FImVAW[size_t(i)]) << i;
    }

    // A header number that is no number: the file is damaged and the object
    // stays as it was.
    auto plain = MakeWaveform(40);
    const QByteArray plainText = SignalToText(*plain, false);
    auto segmented = MakeWaveform(40);
    segmented->SetSegmentedSignal(true);
    segmented->NewSegmentStartAcq(0, 1e-3);
    const QByteArray segmentedText = SignalToText(*segmented, false);
    // The segmented text is listed for the first point time and trigger time, which are read there
    // as part of a segment.
    const struct {
        const QByteArray* text;
        const char* comment;
    } numbers[] = {
        {&plainText, "(X-Value of the first point, Main unit)"}, {&plainText, "(Sample interval, Main unit)"},
        {&plainText, "(X-Axis Auxiliary coeffitient)"},           {&plainText, "(Vertical offset)"},
        {&plainText, "(X-Value of left side of the screen)"},     {&plainText, "(X-Value/div)"},
        {&plainText, "(Vertical Scale per division)"},            {&plainText, "(Vertical Position)"},
        {&segmentedText, "(X-Value of the first point, Main unit)"}, {&segmentedText, "(Trigger Time, Main unit)"},
    };
    for (const auto& n : numbers) {
        for (const char* word : {"NAN", "INF", "-INF"}) {
            SCOPED_TRACE(std::string(n.comment) + " " + word);
            QByteArray bad = *n.text;
            const qsizetype end = bad.indexOf(QByteArray(n.comment));
            // A comment text that does not occur gives -1. The test stops here rather than cutting
            // the text at a wrong place.
            ASSERT_GT(end, 0);
            const qsizetype start = bad.lastIndexOf('\n', end) + 1;
            // Replaces everything from the start of the line up to its comment, so the number
            // alone changes and the line keeps its form.
            bad.replace(start, end - start, QByteArray(QByteArray(word) + "        "));
            TSignalObj v(snM2);
            v.FReVAW[0] = 7;
            EXPECT_FALSE(SignalFromText(v, bad));
            EXPECT_EQ(v.FReVAW[0], 7);
        }
    }
}

// Under a German locale the decimal sign is a comma. Both writing and reading must keep the point,
// or files could not be exchanged between machines.
TEST(WaveformTextFileTest, NumbersIgnoreTheLocale)
{
    testsupport::TScopedLocale locale("de_DE.UTF-8");
    // Without the locale in force the checks below would pass for any writer.
    EXPECT_TRUE(locale.Active());
    auto s = MakeWaveform(40);
    s->FReVAW[3] = 0.75;
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    ASSERT_TRUE(StoreSignalIntoTextFile(*s, buffer, false));
    EXPECT_TRUE(buffer.data().contains("     7.50000000000000000E-0001\r\n"));
    // The trigger time of zero is in the text, so a number formatted by the locale would show up
    // as 0, followed by decimals.
    EXPECT_FALSE(buffer.data().contains("0,"));
    buffer.seek(0);
    TSignalObj loaded(snM1);
    ASSERT_TRUE(LoadSignalFromTextFile(loaded, buffer));
    ExpectSameValues(*s, loaded, 40, false);
    EXPECT_EQ(loaded.VerticalPosition(), -1.5);
}
