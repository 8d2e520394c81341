// A math function whose operation cannot be computed on its operand, in the
// started window: nothing of its former waveform stays. Its points are
// absent, its measurements are undefined, its trace leaves the screen, and a
// save or a copy of it is refused with the reason, from the window and from a
// remote client, in every file format, leaving an older file of the same
// name as it was.
#include "WindowFixture.h"
#include "VerboseWaveformFile.h"

#include <QFile>
#include <string>
#include <vector>

#include "display/ScreenContainer.h"
#include "display/TraceLayer.h"
#include "framework/SideMenuPage.h"
#include "waveforms/SavePage.h"

namespace {

using testsupport::WaitFor;

// The memory's waveform: 1000 points of 0.1 V, 1 ns apart, of which points
// 400 to 499 are absent.
constexpr int kPoints = 1000;
constexpr int kGapFirst = 400, kGapEnd = 500;

const char* const kFormats[] = {"Binary", "Verbose", "YOnly"};
const char* const kExtensions[] = {".wfm", ".txt", ".txty"};

class FunctionWithoutWaveformTest : public WindowTest {
protected:
    // The memory's waveform as a verbose waveform file, the absent points
    // holding the absent value.
    static void WriteGappedFile(const QString& path)
    {
        std::vector<QByteArray> values;
        for (int i = 0; i < kPoints; ++i)
            values.push_back(i >= kGapFirst && i < kGapEnd ? QByteArray("-3.40282346638528860E+0038")
                                                           : QByteArray("1.00000000000000000E-0001"));
        WriteVerboseWaveformFile(path, 1e-9, 1e-7, 0.1, values);
    }
    // Whether F3's trace lights any pixel of its screen.
    static bool F3Traced()
    {
        const TTotalSignalLayer* l = ScopeCRT() ? ScopeCRT()->GetLayerOfSignal(snF3) : nullptr;
        return l && l->ExistPointInRegion(0, l->XLast(), 0, l->YLast());
    }
    struct TCall {
        bool Ok = false;
        std::string Text;  // the answer, or the error
    };
    static TCall Call(const QString& command)
    {
        QString respond, error;
        const bool ok = TCOMRC::Execute(command, respond, error);
        return {ok, (ok ? respond : error).trimmed().toStdString()};
    }
    static std::string Answer(const QString& command) { return Call(command).Text; }
    static QByteArray Contents(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // F3 saved to base in each format, as a remote client asks.
    static void ExpectSaves(const QString& base, bool ok, const std::string& refusal)
    {
        for (const char* format : kFormats) {
            SCOPED_TRACE(format);
            const TCall c = Call(QStringLiteral(":Save:Disk:FileFormat %1;:Save:Disk:FileName %2;:Save:Disk:ExecSave")
                                     .arg(QLatin1String(format), base));
            EXPECT_EQ(c.Ok, ok) << c.Text;
            if (!ok) EXPECT_EQ(c.Text, refusal);
        }
    }
};

} // namespace

// F3 integrates a memory with a gap, then is switched to the linear
// interpolation, which cannot take an operand with absent points.
TEST_F(FunctionWithoutWaveformTest, SwitchedToAnOperationItCannotComputeItKeepsNothing)
{
    const QString gapped = FDir.File(QStringLiteral("gapped"));
    WriteGappedFile(gapped + QStringLiteral(".txt"));
    ASSERT_EQ(Answer(QStringLiteral(":Save:Disk:FileType Wfm;:Save:Disk:FileFormat Verbose;:Save:Disk:NameMode Manual;"
                                    ":Save:Disk:FileName %1;:Save:M1:LoadFromDsk")
                         .arg(gapped)),
              "");
    Remote(QStringLiteral(":F3:Category Algebra;:F3:AlgebraOp Integrate;:F3:Source1 M1;:F3:On ON;"
                          ":Meas:Display Statistic;:Meas:F3:YParam Max,Mean"));
    ASSERT_EQ(Answer(QStringLiteral(":Meas:Res? LIST")), "1  Maximum (F3)\r\n2  Mean (F3)");
    // The integral adds 0.1 V x 1 ns for every point, a point of the gap
    // taking the value of the next present one: the points hold k x 0.1 nV*s
    // for k = 1 .. 1000, at most 100 nV*s and on average 50.05 nV*s.
    ASSERT_TRUE(WaitFor([] {
        return Answer(QStringLiteral(":Meas:Res? 1")) == "100 nV*s"
               && Answer(QStringLiteral(":Meas:Res? 2")) == "50.05 nV*s";
    })) << Answer(QStringLiteral(":Meas:Res? 1")) << "; " << Answer(QStringLiteral(":Meas:Res? 2"));
    // The memory loaded again is measured again: the statistics hold results.
    ASSERT_EQ(Answer(QStringLiteral(":Save:M1:LoadFromDsk")), "");
    ASSERT_TRUE(WaitFor([] { return Answer(QStringLiteral(":Meas:Res? 1:Max")) == "100 nV*s"; }));
    ASSERT_TRUE(WaitFor(&F3Traced)) << "the integral's trace";

    // The integral in every format: the files a refused save must leave alone.
    const QString older = FDir.File(QStringLiteral("f3"));
    Remote(QStringLiteral(":Save:Disk:Source F3"));
    ExpectSaves(older, true, "");
    QByteArray kept[3];
    for (int i = 0; i < 3; ++i) kept[i] = Contents(older + QLatin1String(kExtensions[i]));
    EXPECT_EQ(kept[0].size(), 451 + 8 * kPoints) << "a binary file of 1000 points";

    // Saved and copied at once, before the window had a turn: the function
    // as it is now defined has no waveform to give.
    Remote(QStringLiteral(":F3:Category Misc;:F3:MiscOp LinInterp"));
    ExpectSaves(older, false, "Signal is absent");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Contents(older + QLatin1String(kExtensions[i])), kept[i]) << kExtensions[i];
    const std::string memory = Answer(QStringLiteral(":Wfm:Source M2;:Wfm:Data?"));
    const TCall copy = Call(QStringLiteral(":Save:Memo:Source F3;:Save:M2:Save"));
    EXPECT_FALSE(copy.Ok);
    EXPECT_EQ(copy.Text, "Signal is absent");
    EXPECT_EQ(Answer(QStringLiteral(":Wfm:Source M2;:Wfm:Data?")), memory) << "the memory took the copy";

    // Measured as a waveform without points; no trace; every point absent.
    EXPECT_TRUE(WaitFor([] {
        return Answer(QStringLiteral(":Meas:Res? 1")) == "Undefined"
               && Answer(QStringLiteral(":Meas:Res? 2")) == "Undefined";
    })) << Answer(QStringLiteral(":Meas:Res? 1")) << "; " << Answer(QStringLiteral(":Meas:Res? 2"));
    EXPECT_EQ(Answer(QStringLiteral(":Meas:Res? 1:Max")), "Undefined");
    EXPECT_EQ(Answer(QStringLiteral(":Meas:Res? 2:Mean")), "Undefined");
    EXPECT_TRUE(WaitFor([] { return !F3Traced(); })) << "the integral's trace stays";
    const QStringList values = Remote(QStringLiteral(":Wfm:Source F3;:Wfm:Data?")).split(QStringLiteral(", "));
    EXPECT_GE(values.size(), kPoints);
    EXPECT_EQ(values.filter(QStringLiteral("-3.4028E38")).size(), values.size()) << values.first().toStdString();

    // The user's save from the save page, named automatically (no dialog):
    // refused in a message box, no file written.
    const QString named = FDir.File(QStringLiteral("window"));
    Remote(QStringLiteral(":Save:Disk:FileFormat Binary;:Save:Disk:NameMode Auto;:Save:Disk:FileName %1").arg(named));
    ClickGridButton(W->MainToolbars, SMSaRe);
    Settle();
    TSave_SM_Apple* page = nullptr;
    for (TAppleSideMenuForm* form : SideMenuPageForms)
        if (auto* p = dynamic_cast<TSave_SM_Apple*>(form)) page = p;
    ASSERT_NE(page, nullptr);
    auto* save = page->findChild<QWidget*>(QStringLiteral("cmndSaveSignalToDisk"));
    ASSERT_TRUE(save && save->isVisible());
    platform::HeadlessDialogs()->Clear();
    ClickMiddle(save);
    EXPECT_TRUE(WaitFor([this] { return Messages().contains(QStringLiteral("Signal is absent")); }))
        << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFile::exists(named + QStringLiteral("_00001.wfm")));
}

// The running demo's sine on Ch1 (about +-0.3 V) lifted by F1's constant, its
// natural logarithm in F2 and that interpolated in F3. With the constant at 0
// the sine dips below zero, where the logarithm has no points: F3 can no
// longer be computed, though its own definition did not change; with the
// constant at 1 V again it can.
TEST_F(FunctionWithoutWaveformTest, AnOperandThatGainsGapsTakesTheFunctionAway)
{
    Remote(QStringLiteral(":F1:Category Arithm;:F1:ArithmOp Add;:F1:Source1 Ch1;:F1:Source2 Constant;:F1:Const 1;"
                          ":F1:On ON;:F2:Category Algebra;:F2:AlgebraOp LogE;:F2:Source1 F1;:F2:On ON;"
                          ":F3:Category Misc;:F3:MiscOp LinInterp;:F3:Source1 F2;:F3:On ON;"
                          ":Meas:Display Param;:Meas:F3:YParam Max;:Save:Disk:Source F3"));
    ASSERT_EQ(Answer(QStringLiteral(":Meas:Res? LIST")), "1  Maximum (F3)");
    const auto defined = [] {
        const std::string r = Answer(QStringLiteral(":Meas:Res? 1"));
        return !r.empty() && r != "Undefined";
    };
    const QString file = FDir.File(QStringLiteral("live"));
    for (const char* constant : {"1", "0", "1"}) {
        SCOPED_TRACE(constant);
        const bool computed = constant[0] == '1';
        Remote(QStringLiteral(":F1:Const %1").arg(QLatin1String(constant)));
        WaitAcquisitions(2);
        EXPECT_TRUE(WaitFor([&] { return F3Traced() == computed && defined() == computed; }))
            << "traced " << F3Traced() << ", result " << Answer(QStringLiteral(":Meas:Res? 1"));
        QFile::remove(file + QStringLiteral(".txt"));
        const TCall c =
            Call(QStringLiteral(":Save:Disk:FileFormat Verbose;:Save:Disk:FileName %1;:Save:Disk:ExecSave").arg(file));
        EXPECT_EQ(c.Ok, computed) << c.Text;
        EXPECT_EQ(c.Text, computed ? "" : "Signal is absent");
        EXPECT_EQ(QFile::exists(file + QStringLiteral(".txt")), computed);
    }
}

// A function whose operation refuses its operand outright says why in a box;
// a save of it is refused with that same message, in every format.
TEST_F(FunctionWithoutWaveformTest, ASaveIsRefusedWithTheFunctionsOwnMessage)
{
    const std::string refusal = "\"Absolute\" function is not available for complex argunemt!";
    Remote(QStringLiteral(":F1:Category FFT;:F1:FFTOp Fft;:F1:Source1 Ch1;:F1:On ON;"
                          ":F3:Category Arithm;:F3:ArithmOp Absolute;:F3:Source1 F1;:F3:On ON;:Save:Disk:Source F3"));
    ASSERT_TRUE(WaitFor([&] { return Messages().contains(QString::fromStdString(refusal)); }))
        << Messages().join(QLatin1Char('|')).toStdString();
    const QString file = FDir.File(QStringLiteral("absolute"));
    ExpectSaves(file, false, refusal);
    for (const char* extension : kExtensions) EXPECT_FALSE(QFile::exists(file + QLatin1String(extension))) << extension;
    EXPECT_FALSE(F3Traced());
}
