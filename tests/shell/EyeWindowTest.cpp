// The eye diagram as a user meets it on the demo program: the numbers of an
// NRZ eye whatever the number of crossings on the screen, crossings cut by
// the screen's edges, an eye whose crossings hold one edge direction each,
// the labels that go with the measurement (PAM4 levels too) and stay inside
// the screen, and the hint of a source that cannot be measured.
//
// The demo's generator C drives a bit clock into Ch1 (the trigger) and a
// PRBS of 1.25 Gbit/s into Ch2: bit time 1 / 1.25 GHz = 800 ps, levels
// +-300 mV (amplitude 0.6 V), a normal noise of 10 mV RMS, 2 ps RMS jitter
// and raised-cosine edges of 100 ps from 10 % to 90 %, without overshoot or
// droop. Ch2 shows 100 mV per division.
#include "WindowFixture.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "acquisition/HandOver.h"
#include "display/AnnotationLayer.h"
#include "display/HintWindow.h"
#include "display/ScreenLayers.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "framework/ButtonGrids.h"
#include "framework/Hints.h"
#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "framework/SideMenuPage.h"
#include "masks_eye_jitter/EyeBox.h"
#include "masks_eye_jitter/EyePage.h"
#include "shell/MainMenus.h"
#include "waveforms/AcquisitionState.h"

namespace {

using testsupport::WaitFor;

constexpr double kPi = 3.14159265358979323846;
// The bit time of 1.25 Gbit/s.
constexpr double kBit = 800e-12;
// Eye height: the 600 mV between the levels less three noise deviations
// (10 mV) above the zero level and three below the one level.
constexpr double kEyeHeight = 0.6 - 6 * 0.01;
// A raised-cosine edge (1 - cos(pi u)) / 2 crosses a fraction f at
// u = acos(1 - 2f) / pi. Its 10-90 % time is 0.5903 of the whole edge, so the
// 20-80 % time of the eye's default thresholds is 100 ps x
// (u(0.8) - u(0.2)) / (u(0.9) - u(0.1)) = 69.4 ps.
double EdgeTime2080()
{
    auto u = [](double f) { return std::acos(1 - 2 * f) / kPi; };
    return 100e-12 * (u(0.8) - u(0.2)) / (u(0.9) - u(0.1));
}

// The message text the eye pushes when it cannot measure its source.
const QString kCannotCount = QStringLiteral("   Counting can not be performed on the selected waveform.");
// ... when every neighbouring pair of crossings holds one the screen cuts.
const QString kCrossingsCut =
    QStringLiteral("   Counting can not be performed: the screen's edges cut the eye's crossings.");
// ... when a return-to-zero eye's dark level is not above zero.
const QString kDarkLevel = QStringLiteral("   Contrast Ratio can not be measured: the dark level is not above zero.");

class EyeWindowTest : public WindowTest {
protected:
    // Until two acquisitions begun after the last change have ended.
    static void Settle()
    {
        const int64_t first = AcquisitionCount();
        EXPECT_TRUE(WaitFor([first] { return AcquisitionCount() >= first + 3; }))
            << "two acquisitions after the change, with the delay at " << Remote(QStringLiteral(":TB:Delay?")).toStdString();
    }
    static void SerialData(const char* mode = "NRZ")
    {
        Remote(QStringLiteral(
            ":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;:Ch2:Display ON;"
            ":GSS:C:Horiz:Frequency 1.25GHZ;:GSS:C:Horiz:Jitter 2p;:GSS:C:Horiz:PulseRiseT 100p;"
            ":GSS:C:Horiz:PulseFallT 100p;:GSS:C:Vert:Ch2:Amplitude 0.6;:GSS:C:Vert:Ch2:Noise 0.01;"
            ":GSS:C:Vert:PosOvershot 0;:GSS:C:Vert:NegOvershot 0;:GSS:C:Vert:Droop 0;:Ch2:Scale 0.1"));
        Remote(QStringLiteral(":GSS:C:Vert:PrbsMode ") + QLatin1String(mode));
    }
    static void Timebase(const char* scale)
    {
        Remote(QStringLiteral(":INSTR:TimeBase:ScaleT ") + QLatin1String(scale));
        Settle();
    }
    // Bit Time, Eye Width, Fall Time and Rise Time of Ch2, then its Eye Height.
    static void MeasureNrzEye()
    {
        Remote(QStringLiteral(":Eye:Measure NRZ;:Eye:Source Ch2;:Eye:WfmsInCycle 64;"
                              ":Eye:XNRZParam BitTime,EyeWidth,FallTime,RiseTime;:Eye:YNRZParam EyeHeight"));
        ASSERT_EQ(Remote(QStringLiteral(":Eye:Res? LIST")).toStdString(),
                  "\r\n1  Bit Time (Ch2)\r\n2  Eye Width (Ch2)\r\n3  Fall Time (Ch2)\r\n4  Rise Time (Ch2)\r\n"
                  "5  Eye Height (Ch2)");
    }
    static int Cycles() { return Remote(QStringLiteral(":Eye:Res? 1:cycle")).toInt(); }
    static QString Res(int n, const char* what = nullptr)
    {
        return Remote(QStringLiteral(":Eye:Res? %1").arg(n) + (what ? QLatin1Char(':') + QLatin1String(what) : QString()));
    }
    static bool IsUndefined(const QString& answer) { return answer.trimmed() == QLatin1String("Undefined"); }
    // A value answer such as "799.9 ps" or "540 mV" in base units; NaN for "Undefined".
    static double Value(const QString& answer)
    {
        if (IsUndefined(answer)) return std::nan("");
        const double v = testsupport::AnswerValue(answer);
        EXPECT_FALSE(std::isnan(v)) << answer.toStdString();
        return v;
    }
    // The Eye page shows what a remote client reads: current value, minimum and maximum.
    static void PageAgreesWithRemote(int lines)
    {
        TBottomPage* page = GetMeasAreaPage(mrtEye);
        ASSERT_NE(page, nullptr);
        for (int n = 1; n <= lines; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(page->GetCellValue(n, 1).toStdString(), Res(n).toStdString());
            if (Cycles() > 0 && !IsUndefined(Res(n, "min"))) {
                EXPECT_EQ(page->GetCellValue(n, 3).toStdString(), Res(n, "min").toStdString());
                EXPECT_EQ(page->GetCellValue(n, 4).toStdString(), Res(n, "max").toStdString());
            }
        }
    }
    // Keys under which the failure hint has been on the hint stack.
    static void NoteFailureHint(std::set<int>& keys)
    {
        for (const THintEntry& h : THintStack::Hints())
            if (h.Added == kCannotCount) keys.insert(h.Key);
    }
    static bool FailureHintShown() { return ShownHint(kCannotCount) != nullptr; }
    // The hint of that text on the stack; null when none.
    static const THintEntry* ShownHint(const QString& text)
    {
        for (const THintEntry& h : THintStack::Hints())
            if (h.Added == text) return &h;
        return nullptr;
    }
    // Acquires until the eye has failed `failures` more calculations: each
    // failure starts its waveform count again, which "Eye:Res? 1:WFM" shows
    // while no value has been measured. Notes the failure hint's keys on the way.
    static bool WaitForFailures(int failures, std::set<int>& keys)
    {
        int seen = 0, last = Res(1, "WFM").toInt();
        return WaitFor([&] {
            NoteFailureHint(keys);
            const int now = Res(1, "WFM").toInt();
            if (now < last) ++seen;
            last = now;
            return seen >= failures;
        });
    }
    static void OpenEyeParameterPage()
    {
        Morda_fr()->Menus()->RefreshAvailability();
        Morda_fr()->Menus()->PageAction(1010)->trigger();  // Measurements > Eye Diagram > Parameter
    }
    static void ClickPageButton(const QString& caption)
    {
        TMyPageControl* c = ResultAreaPageControl();
        ASSERT_NE(c, nullptr);
        for (int i = 0; i < c->PageCount(); ++i)
            if (c->PageCaption(i) == caption) {
                QTest::mouseClick(c, Qt::LeftButton, {}, c->ButtonRect(i).center());
                return;
            }
        FAIL() << "no page " << caption.toStdString();
    }
    // Annotation labels drawn on the screen of Ch2, by label number.
    static std::set<int> LabelsOnCh2()
    {
        std::set<int> drawn;
        const TSignalScreen* s = ScopeCRT()->GetSignalScreenForSignal(1, true);
        for (int i = 0; s && i < s->LayerCount(); ++i)
            if (auto* a = dynamic_cast<const TAnnotationLayer*>(s->LayerEntry(i).LayerObject))
                for (int n = 1; n <= 8; ++n)
                    if (a->LabelDrawn(n)) drawn.insert(n);
        return drawn;
    }
    // White pixels (label frames, texts and arrows) in the picture of Ch2's
    // screen, right of the left edge where a level label of the Measure page sits.
    int WhiteRightOfLevelLabels()
    {
        TSignalScreen* s = ScopeCRT()->GetSignalScreenForSignal(1, true);
        if (!s) return -1;
        const QImage img = Grab(s);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = img.width() / 8; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) ++n;
        return n;
    }
    // Serial data of 25 Mbit/s (bit time 40 ns) on Ch2: edges of 1 ns,
    // levels +-200 mV at 100 mV per division, 5 ps of jitter.
    static void SlowSerialData()
    {
        Ask(QStringLiteral(
            ":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;:Ch2:Display ON;"
            ":GSS:C:Vert:PrbsMode NRZ;:GSS:C:Horiz:Frequency 25MEG;:GSS:C:Horiz:Jitter 5p;:GSS:C:Horiz:ParamMode Absolute;"
            ":GSS:C:Horiz:PulseRiseT 1n;:GSS:C:Horiz:PulseFallT 1n;:Ch2:Scale 0.1"));
    }
    // A scale and the time in the middle of the screen.
    static void Screen(const char* scale, double middle)
    {
        Ask(QStringLiteral(":INSTR:TimeBase:ScaleT %1;:TB:Delay %2ns")
                .arg(QLatin1String(scale))
                .arg(middle * 1e9, 0, 'f', 3));
        Settle();
    }
    // The time of a crossing of the 25 Mbit/s data after the trigger: the left
    // crossing of the eye at 10 ns/div (three bits on the screen, from -50 ns
    // to +50 ns about the trigger, the eye measured between whole crossings).
    // Leaves Bit Time listed alone, and annotated.
    static double CrossingTimeOfSlowData()
    {
        Screen("10ns", 0);
        Ask(QStringLiteral(":Eye:Measure NRZ;:Eye:Source Ch2;:Eye:WfmsInCycle 64;:Eye:XNRZParam CrossTime"));
        // A calculation that fails on the way makes the value undefined until the next.
        EXPECT_TRUE(WaitFor([] { return Cycles() >= 1 && !IsUndefined(Res(1)); }));
        const double t = Value(Res(1));
        Ask(QStringLiteral(":Eye:ClearAllMeas;:Eye:XNRZParam BitTime"));
        return t;
    }
    // PAM4 data of generator C on Ch2 (a bit clock on Ch1, the trigger) at
    // 100 mV per division about 0 V, measured as a PAM4 eye every 64 waveforms.
    static void Pam4Data()
    {
        Remote(QStringLiteral(":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;"
                              ":Ch2:Display ON;:GSS:C:Vert:PrbsMode PAM4;:Ch2:Scale 0.1;:Ch2:Offset 0;:Eye:Source Ch2;"
                              ":Eye:WfmsInCycle 64"));
    }
    // The annotation layer of Ch2's screen.
    static const TAnnotationLayer* Ch2Annotations()
    {
        const TSignalScreen* s = ScopeCRT()->GetSignalScreenForSignal(1, true);
        for (int i = 0; s && i < s->LayerCount(); ++i)
            if (auto* a = dynamic_cast<const TAnnotationLayer*>(s->LayerEntry(i).LayerObject)) return a;
        return nullptr;
    }
};

} // namespace

// Three crossings on the screen (200 ps/div: 2.5 bits) and a score of them
// (2 ns/div): every calculation measures the eye between two neighbouring
// crossings, one bit apart, and a restart measures the same eye again.
TEST_F(EyeWindowTest, NrzEyeIsMeasuredBetweenNeighbouringCrossings)
{
    SerialData();
    const struct {
        const char* scale;
        // Eye width is the bit less six deviations of the crossing: 2 ps of
        // jitter and, at 2 ns/div, columns of 5 ps. At most 5 ps, or two
        // columns, of deviation.
        double widthAtLeast;
        // The 20-80 % edge spans 140 columns at 200 ps/div; at 2 ns/div only
        // 14, a few samples of each edge: there it need only be a time.
        double edgeTolerance;
    } rows[] = {{"200ps", kBit - 6 * 5e-12, 0.1}, {"2ns", kBit - 6 * 10e-12, 0}};
    MeasureNrzEye();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.scale);
        Timebase(r.scale);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            Remote(QStringLiteral(":*ClrDispl"));
            ASSERT_TRUE(WaitFor([] { return Cycles() >= 6; }));
            if (run == 0 && QLatin1String(r.scale) == QLatin1String("200ps")) {
                // A third crossing lies on the screen beside the two measured.
                const TEyeBoxParameters& box = EyeBox();
                const int bit = box.Right - box.Left;
                EXPECT_TRUE(box.Left - bit >= 0 || box.Right + bit <= 4000) << box.Left << " " << box.Right;
            }
            // Every value of the run, from its minimum to its maximum.
            for (const char* which : {"min", "max"}) {
                SCOPED_TRACE(which);
                EXPECT_NEAR(Value(Res(1, which)), kBit, kBit * 0.02);
                const double width = Value(Res(2, which));
                EXPECT_GT(width, r.widthAtLeast);
                EXPECT_LE(width, Value(Res(1, "max")));
                for (int edge : {3, 4}) {
                    const double t = Value(Res(edge, which));
                    if (r.edgeTolerance > 0) {
                        EXPECT_NEAR(t, EdgeTime2080(), EdgeTime2080() * r.edgeTolerance) << edge;
                    } else {
                        EXPECT_GT(t, 0) << edge;
                        EXPECT_LT(t, kBit / 2) << edge;
                    }
                }
                EXPECT_NEAR(Value(Res(5, which)), kEyeHeight, 0.015);
            }
            PageAgreesWithRemote(5);
        }
    }
}

// With one crossing on the screen (50 ps/div: 500 ps, less than a bit) there
// is no eye: the user reads "Undefined" rather than the numbers of the eye
// measured before at 200 ps/div, and the hint says so once, not with every
// failed cycle, until the user starts the measurement again.
TEST_F(EyeWindowTest, OneCrossingIsUndefinedAndHintedOnce)
{
    SerialData();
    Timebase("200ps");
    MeasureNrzEye();
    ASSERT_TRUE(WaitFor([] { return Cycles() >= 1; }));
    ASSERT_FALSE(IsUndefined(Res(1)));

    Timebase("50ps");
    std::set<int> keys;
    ASSERT_TRUE(WaitForFailures(2, keys));
    for (int n = 1; n <= 5; ++n)
        EXPECT_TRUE(IsUndefined(Res(n))) << n << ": " << Res(n).toStdString();
    PageAgreesWithRemote(5);
    EXPECT_EQ(keys.size(), 1u) << "the hint was pushed " << keys.size() << " times";

    // It goes after a while and does not come back while the source stays so.
    ASSERT_TRUE(WaitFor([] { return !FailureHintShown(); }, testsupport::kGuardMs));
    ASSERT_TRUE(WaitForFailures(2, keys));
    EXPECT_FALSE(FailureHintShown());
    EXPECT_EQ(keys.size(), 1u);

    // The user's Clear starts the measurement again: the hint is said anew, once.
    Remote(QStringLiteral(":*ClrDispl"));
    ASSERT_TRUE(WaitForFailures(1, keys));
    EXPECT_EQ(keys.size(), 2u);
}

// Return-to-zero data measured as an NRZ eye: every pulse rises at one
// crossing and falls at the next, so the crossing measured holds edges of one
// direction. That edge's time is measured; the other reads "Undefined" and
// never a negative time.
TEST_F(EyeWindowTest, CrossingOfOneEdgeDirectionHasOneEdgeTime)
{
    SerialData("RZ");
    Timebase("200ps");
    MeasureNrzEye();
    ASSERT_TRUE(WaitFor([] { return Cycles() >= 6; }));
    const bool fallUndefined = IsUndefined(Res(3)), riseUndefined = IsUndefined(Res(4));
    EXPECT_NE(fallUndefined, riseUndefined) << Res(3).toStdString() << " / " << Res(4).toStdString();
    const int measured = fallUndefined ? 4 : 3;
    for (const char* which : {"min", "max"})
        EXPECT_NEAR(Value(Res(measured, which)), EdgeTime2080(), EdgeTime2080() * 0.1) << which;
    PageAgreesWithRemote(5);
}

// A parameter that measured values and then finds none keeps them: NRZ data
// gives both edge times; sent as RZ from then on (the same edges, the same
// timebase, so the statistics go on), one edge's time reads "Undefined" and
// the minimum and maximum of its earlier values stay. The page writes them
// with their unit, as a client reads them ("69.4 ps", never "69.4 p").
TEST_F(EyeWindowTest, AParameterThatFindsNoValueKeepsTheUnitOfItsEarlierValues)
{
    SerialData();
    Timebase("200ps");
    MeasureNrzEye();
    ASSERT_TRUE(WaitFor([] { return Cycles() >= 2 && !IsUndefined(Res(3)) && !IsUndefined(Res(4)); }));

    Remote(QStringLiteral(":GSS:C:Vert:PrbsMode RZ"));
    ASSERT_TRUE(WaitFor([] { return IsUndefined(Res(3)) != IsUndefined(Res(4)); }));
    const int lost = IsUndefined(Res(3)) ? 3 : 4;
    for (const char* which : {"min", "max"}) {
        SCOPED_TRACE(which);
        EXPECT_NEAR(Value(Res(lost, which)), EdgeTime2080(), EdgeTime2080() * 0.1);
        EXPECT_TRUE(Res(lost, which).endsWith(QLatin1String(" ps"))) << Res(lost, which).toStdString();
    }
    PageAgreesWithRemote(5);
}

// The labels of the annotated Eye Height ("1 Open", "0 Open" and their
// arrows) go with the measurement, also when the Measure page was brought to
// the front over the Eye page before the eye was switched off.
TEST_F(EyeWindowTest, EyeLabelsGoWithTheMeasurement)
{
    SerialData();
    Timebase("200ps");
    Remote(QStringLiteral(":Eye:Source Ch2;:Meas:Display Param;:Meas:Ch2:YParam Ampl"));
    OpenEyeParameterPage();
    auto* page = dynamic_cast<TEye_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(page, nullptr);
    auto* measure = page->findChild<TApplRadioBtnsGrid*>(QStringLiteral("Measure"));
    auto* yParams = page->findChild<TApplCheckBtnsGrid*>(QStringLiteral("YNRZParam"));
    ASSERT_TRUE(measure && yParams);
    ClickGridButton(measure, 1);  // NRZ
    ClickGridButton(yParams, 9);  // Eye Height
    ASSERT_EQ(Remote(QStringLiteral(":Eye:Res? LIST")).toStdString(), "\r\n1  Eye Height (Ch2)");
    ASSERT_TRUE(WaitFor([] { return Cycles() >= 1; }));
    ASSERT_TRUE(WaitFor([] { return LabelsOnCh2() == std::set<int>{1, 2, 3, 4}; }, testsupport::kGuardMs));
    const int whiteWithEye = WhiteRightOfLevelLabels();

    ClickPageButton(QStringLiteral("Measure"));
    // The Measure page's Amplitude labels its top and base (labels 1 and 2).
    ASSERT_TRUE(WaitFor([] { return LabelsOnCh2() == std::set<int>{1, 2}; }, testsupport::kGuardMs));
    ClickGridButton(measure, 0);  // Off
    Settle();
    EXPECT_EQ(LabelsOnCh2(), (std::set<int>{1, 2}));
    EXPECT_GT(whiteWithEye, 0);
    EXPECT_EQ(WhiteRightOfLevelLabels(), 0);
}

// At 25 Mbit/s the bit is 40 ns. With 8 ns/div the screen shows 80 ns
// centred on a crossing: the crossing in the middle is whole, the two at the
// edges are cut in half, and no pair of whole crossings is left. A half
// crossing's mean lies inside the screen, off the true crossing, so a bit
// time from it would be short; the user reads "Undefined" and, said once for
// a while, the hint that the screen's edges cut the crossings (not the hint
// of a waveform that cannot be counted). With
// 16 ns/div the screen shows 160 ns: three whole crossings between the two
// cut ones. The eye lies between whole crossings, its bit time is 40 ns to
// within a quantum: 160 ns / 4000 = 40 ps, and the hint has gone. (The
// rising and falling arms of a crossing meet at the crossing level only; in
// the slice the crossing is measured in they lie a little apart, and the mix
// of rising and falling edges the data brings in a cycle moves the mean.
// Edges of 1 ns keep that well under a quantum.)
TEST_F(EyeWindowTest, BitTimeIsMeasuredBetweenWholeCrossingsOnly)
{
    SlowSerialData();
    const double crossing = CrossingTimeOfSlowData();

    Screen("8ns", crossing);
    // Until three calculations failed, or one gave a value.
    std::set<int> keys, cutKeys;
    std::set<int> cutTimes;
    bool cutOnTop = true;
    int failures = 0, counted = Res(1, "WFM").toInt();
    const int64_t handOvers = AcqHandOverCount();
    ASSERT_TRUE(WaitFor([&] {
        NoteFailureHint(keys);
        if (const THintEntry* h = ShownHint(kCrossingsCut)) {
            cutKeys.insert(h->Key);
            cutTimes.insert(h->TimeMs);
            cutOnTop = cutOnTop && THintStack::Hints().back().Key == h->Key;
        }
        const int now = Res(1, "WFM").toInt();
        failures += now < counted;
        counted = now;
        return failures >= 3 || Cycles() > 0;
    })) << failures << " failures seen, the cycle's count at " << counted << ", " << AcqHandOverCount() - handOvers
        << " hand-overs since, run control " << Remote(QStringLiteral(":*RunControl?")).toStdString() << ", the list "
        << Remote(QStringLiteral(":Eye:Res? LIST")).toStdString() << ", its count answer " << Res(1, "WFM").toStdString();
    EXPECT_EQ(Cycles(), 0);
    EXPECT_TRUE(IsUndefined(Res(1))) << Res(1).toStdString();
    EXPECT_TRUE(keys.empty()) << "the hint of a waveform that cannot be counted";
    EXPECT_EQ(cutKeys.size(), 1u) << "the hint was pushed " << cutKeys.size() << " times";
    EXPECT_EQ(cutTimes, std::set<int>{5000}) << "shown for five seconds, as the failure hint is";
    EXPECT_TRUE(cutOnTop) << "the hint on top is the one shown";
    PageAgreesWithRemote(1);

    // The bound holds for crossings measured over enough waveforms: with 64
    // a cycle, the spread of the cycles widened with the machine's load
    // (39.97 to 40.04 ns at load 30 to 40, and one run read 40.05 ns); with
    // 256 the cycles of 16 runs at load 42 kept within 39.99 to 40 ns.
    Screen("16ns", crossing);
    Remote(QStringLiteral(":Eye:WfmsInCycle 256;:*ClrDispl"));
    ASSERT_TRUE(WaitFor([] { return Cycles() >= 6; }));
    for (const char* which : {"min", "max"})
        EXPECT_NEAR(Value(Res(1, which)), 40e-9, 40e-12) << which;
    EXPECT_EQ(ShownHint(kCrossingsCut), nullptr);
    PageAgreesWithRemote(1);
}

// The hint strip lies over the top of the upper screen's graticule, as every
// hint at the top of the screens does. The hint that the screen's edges cut
// the crossings (80 ns about a crossing at 25 Mbit/s, as above) is said once
// for a while, and then leaves the graticule free however long the
// crossings stay cut and the calculations fail; the page reads "Undefined".
TEST_F(EyeWindowTest, CrossingsCutHintLeavesTheGraticuleFree)
{
    SlowSerialData();
    const double crossing = CrossingTimeOfSlowData();
    Screen("8ns", crossing);
    // Where a shown hint strip and the upper screen's graticule overlap in the window.
    const auto overGraticule = [this] {
        const TMyHintWindow* h = ShownHintWindow();
        const TSignalScreen* s = ScopeCRT()->Screen(1);
        if (!h || !h->isVisible() || !s) return QRect();
        const QRect graticule(s->mapTo(W, QPoint(kLeftMargin, 0)), QSize(s->width() - 36, s->height()));
        return graticule & QRect(h->mapTo(W, QPoint(0, 0)), h->size());
    };
    std::set<int> cutKeys;
    int failures = 0, counted = Res(1, "WFM").toInt();
    const auto follow = [&] {
        if (const THintEntry* h = ShownHint(kCrossingsCut)) cutKeys.insert(h->Key);
        const int now = Res(1, "WFM").toInt();
        failures += now < counted;
        counted = now;
    };
    ASSERT_TRUE(WaitFor([&] {
        follow();
        return !cutKeys.empty();
    }));
    EXPECT_FALSE(overGraticule().isEmpty()) << "the strip lies over the graticule's top";
    // Until the strip has left the graticule, or twenty calculations failed.
    ASSERT_TRUE(WaitFor([&] {
        follow();
        return overGraticule().isEmpty() || failures >= 20;
    }));
    EXPECT_TRUE(overGraticule().isEmpty()) << "still over the graticule after " << failures << " failed calculations";
    // Two failures more: the crossings are still cut, and nothing covers the graticule again.
    const int seen = failures;
    bool covered = false;
    ASSERT_TRUE(WaitFor([&] {
        follow();
        covered = covered || !overGraticule().isEmpty();
        return failures >= seen + 2;
    }));
    EXPECT_FALSE(covered);
    EXPECT_EQ(Cycles(), 0);
    EXPECT_TRUE(IsUndefined(Res(1))) << Res(1).toStdString();
    EXPECT_EQ(cutKeys.size(), 1u) << "the hint was pushed " << cutKeys.size() << " times";
}

// The contrast of a return-to-zero eye divides the one level by the dark
// level between the pulses. The PRBS of 1.25 Gbit/s sent as RZ, amplitude
// 0.6 V: about an offset of 0 the dark level is -300 mV, and no ratio can be
// formed: the three contrast values read "Undefined" and the hint says why,
// for as long as it lasts. Moved up by 0.4 V the levels are 0.1 V and
// 0.7 V: Contrast Ratio 7, 10 log10(7) = 8.451 dB and 100 / 7 = 14.29 %,
// within the noise of 10 mV on the dark level. The Eye Amplitude listed
// after them is measured either way.
TEST_F(EyeWindowTest, RzContrastNeedsADarkLevelAboveZero)
{
    SerialData("RZ");
    auto amplitudeCycles = [] { return Remote(QStringLiteral(":Eye:Res? 4:cycle")).toInt(); };
    const struct {
        const char* offset;
        bool defined;
    } rows[] = {{"0", false}, {"0.4", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.offset);
        Remote(QStringLiteral(":GSS:C:Vert:Ch2:Offset %1;:Ch2:Offset %1").arg(QLatin1String(r.offset)));
        Timebase("200ps");
        Remote(QStringLiteral(":Eye:Measure RZ;:Eye:Source Ch2;:Eye:WfmsInCycle 64;:Eye:YRZParam Contrast,ContrastBb,"
                              "ContrastP,EyeAmpl;:*ClrDispl"));
        ASSERT_TRUE(WaitFor([&] { return amplitudeCycles() >= 2; }));
        EXPECT_NEAR(Value(Res(4)), 0.6, 0.03);
        if (!r.defined) {
            for (int n = 1; n <= 3; ++n) EXPECT_TRUE(IsUndefined(Res(n))) << n << ": " << Res(n).toStdString();
            const THintEntry* dark = ShownHint(kDarkLevel);
            ASSERT_NE(dark, nullptr);
            EXPECT_EQ(dark->TimeMs, 0);
            // Said once, not with every calculation.
            const int key = dark->Key, cycles = amplitudeCycles();
            ASSERT_TRUE(WaitFor([&] { return amplitudeCycles() >= cycles + 2; }));
            ASSERT_NE(ShownHint(kDarkLevel), nullptr);
            EXPECT_EQ(ShownHint(kDarkLevel)->Key, key);
        } else {
            EXPECT_NEAR(Value(Res(1)), 7, 7 * 0.05);
            EXPECT_NEAR(Value(Res(2)), 8.451, 0.25);
            EXPECT_NEAR(Value(Res(3)), 14.29, 14.29 * 0.05);
            EXPECT_EQ(ShownHint(kDarkLevel), nullptr);
        }
        PageAgreesWithRemote(4);
        Remote(QStringLiteral(":Eye:ClearAllMeas"));
    }
}

// The labels on the screen are those of the annotated parameter, the one
// chosen last: Linearity marks levels 0 and 3 and the closest pair of levels
// with four labels, and each Level Mean chosen after it marks its level with
// labels 1 and 2, "Level 3" .. "Level 0", at the level's row, with nothing of
// Linearity left. Removing the annotated parameter takes its labels away.
TEST_F(EyeWindowTest, Pam4LevelLabelsAreThoseOfTheLastChosenParameter)
{
    Pam4Data();
    OpenEyeParameterPage();
    auto* page = dynamic_cast<TEye_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(page, nullptr);
    auto* measure = page->findChild<TApplRadioBtnsGrid*>(QStringLiteral("Measure"));
    ASSERT_NE(measure, nullptr);
    ClickGridButton(measure, 3);  // PAM4
    auto* group = page->findChild<TApplRadioBtnsGrid*>(QStringLiteral(":Shadow:Eye:ParamGroup"));
    ASSERT_NE(group, nullptr);
    ClickGridButton(group, 1);  // Y Axis
    auto* yParams = page->findChild<TApplCheckBtnsGrid*>(QStringLiteral("YPAM4Param"));
    ASSERT_NE(yParams, nullptr);
    auto labels = [] {
        std::map<int, std::string> drawn;
        if (const TAnnotationLayer* a = Ch2Annotations())
            for (int n = 1; n <= 8; ++n)
                if (a->LabelDrawn(n)) drawn[n] = a->LabelText(n).trimmed().toStdString();
        return drawn;
    };

    ClickGridButton(yParams, 18);  // Linearity
    ASSERT_TRUE(WaitFor([] { return Cycles() >= 1; }));
    ASSERT_TRUE(WaitFor([&] { return labels().size() == 4; }, testsupport::kGuardMs));

    // The screen is 8 divisions of 100 mV about 0 V: a level of v volts lies
    // v / 0.8 V of the screen's height above the middle, and a caption sits
    // 22 pixels above the line it marks.
    // The layer goes with the labels it carried: it is looked up each time.
    ASSERT_NE(Ch2Annotations(), nullptr);
    const double height = Ch2Annotations()->YLast();
    for (int level = 3; level >= 0; --level) {
        SCOPED_TRACE(level);
        const int line = 5 - level;  // lines 2..5 of the page; Linearity is line 1
        ClickGridButton(yParams, 9 - level);  // Level <level> Mean
        // The calculation that gave the new parameter its first value also
        // handed its labels to the screen.
        ASSERT_TRUE(WaitFor([line] { return Res(line, "cycle").toInt() >= 1; }));
        const std::string text = "Level " + std::to_string(level);
        ASSERT_EQ(labels(), (std::map<int, std::string>{{1, text}, {2, text}}));
        const double volts = Value(Res(line));
        const double row = height / 2 - volts / 0.8 * height;
        const TAnnotationLayer* layer = Ch2Annotations();
        ASSERT_NE(layer, nullptr);
        for (int n : {1, 2})
            EXPECT_NEAR(layer->CaptionRect(n).top(), row - 22, 3) << n;
    }
    ASSERT_EQ(Remote(QStringLiteral(":Eye:Res? LIST")).toStdString(),
              "\r\n1  Linearity (Ch2)\r\n2  Level 3 Mean (Ch2)\r\n3  Level 2 Mean (Ch2)\r\n4  Level 1 Mean (Ch2)\r\n"
              "5  Level 0 Mean (Ch2)");

    ClickGridButton(yParams, 9);  // Level 0 Mean off
    ASSERT_EQ(Remote(QStringLiteral(":Eye:Res? LIST")).toStdString(),
              "\r\n1  Linearity (Ch2)\r\n2  Level 3 Mean (Ch2)\r\n3  Level 2 Mean (Ch2)\r\n4  Level 1 Mean (Ch2)");
    const int cycles = Cycles();
    ASSERT_TRUE(WaitFor([cycles] { return Cycles() >= cycles + 2; }));
    EXPECT_TRUE(labels().empty());
}

// The left crossing of the eye 4 ns inside the left edge of a 50 ns screen
// (5 ns/div at 25 Mbit/s): the "L Cross" caption of Bit Time, which stands
// left of its arrow, is shown whole inside the screen, as is "R Cross".
TEST_F(EyeWindowTest, CrossingLabelsStayInsideTheScreen)
{
    SlowSerialData();
    const double crossing = CrossingTimeOfSlowData();
    Screen("5ns", crossing + 21e-9);
    Remote(QStringLiteral(":*ClrDispl"));
    ASSERT_TRUE(WaitFor([] { return Cycles() >= 1; }));
    EXPECT_NEAR(Value(Res(1)), 40e-9, 40e-9 * 0.01);
    ASSERT_TRUE(WaitFor([] { return LabelsOnCh2() == std::set<int>{1, 2}; }, testsupport::kGuardMs));
    const TAnnotationLayer* layer = Ch2Annotations();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->LabelText(1).trimmed().toStdString(), "L Cross");
    // The screen shows columns 1 .. XLast - 1 and rows 1 .. YLast - 1.
    const QRect screen(1, 1, layer->XLast() - 1, layer->YLast() - 1);
    for (int n : {1, 2}) {
        const QRect caption = layer->CaptionRect(n);
        EXPECT_TRUE(screen.contains(caption)) << n << ": " << caption.left() << ".." << caption.right() << " of "
                                              << screen.left() << ".." << screen.right();
    }
}

// Twelve PAM4 parameters, the most the list holds, fill more lines than the
// Eye page shows under the screens. The user turns the wheel over the list
// until its last line shows; the eye goes on calculating and rewriting its
// values, and the list stays where the user left it, its last line in view
// with its values.
TEST_F(EyeWindowTest, ResultListStaysScrolledWhileTheEyeRuns)
{
    Pam4Data();
    Remote(QStringLiteral(":Eye:Measure PAM4;:Eye:YPAM4Param Up_EyeHeight,MidEyeHeight,LowEyeHeight,Up_EyeLevel,"
                          "MidEyeLevel,LowEyeLevel,LevelDMean,LevelCMean,LevelBMean,LevelAMean,LevelDRMS,LevelCRMS"));
    const QStringList listed = Remote(QStringLiteral(":Eye:Res? LIST")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(listed.size(), 12);
    ASSERT_TRUE(listed[11].startsWith(QStringLiteral("12  "))) << listed[11].toStdString();
    const std::string lastName = listed[11].mid(4).toStdString();
    ASSERT_TRUE(WaitFor([] { return Cycles() >= 1; }));
    TBottomPage* page = GetMeasAreaPage(mrtEye);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    // The rows of the last line within the page, as the user sees it.
    const auto lastLine = [page] {
        const TMyLabel* l = page->CellLabel(12, 0);
        return l ? QRect(l->mapTo(page, QPoint(0, 0)), l->size()) : QRect();
    };
    const auto inView = [page](const QRect& r) { return r.isValid() && r.top() >= 0 && r.bottom() < page->height(); };
    ASSERT_FALSE(inView(lastLine())) << "the page shows every line";
    // One notch of the wheel at a time, with the pointer over the list.
    for (int notches = 0; notches < 20 && !inView(lastLine()); ++notches) {
        const QPoint at(page->width() / 2, page->height() / 2);
        QWheelEvent e(at, page->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &e);
    }
    ASSERT_TRUE(inView(lastLine())) << "the wheel brought the last line into view";
    const int offset = page->ScrollOffset();

    for (int more = 1; more <= 2; ++more) {
        SCOPED_TRACE(more);
        const int cycles = Cycles();
        ASSERT_TRUE(WaitFor([cycles] { return Cycles() > cycles; }));
        Settle();
        EXPECT_EQ(page->ScrollOffset(), offset);
        EXPECT_TRUE(inView(lastLine()));
        EXPECT_EQ(page->CellLabel(12, 0) ? page->CellLabel(12, 0)->text().toStdString() : std::string(), lastName);
        EXPECT_EQ(page->GetCellValue(12, 1).toStdString(), Res(12).toStdString());
    }
}

// Linearity, level deviation and the two eye-symmetry ratios of a PAM4 eye
// are written without an engineering prefix, on the Eye page and in the
// answer of "Eye:Res" alike. The demo's levels are equally spaced (33.33 %
// and 66.67 % of the swing between the outer two): the smallest spacing over
// the mean one is 1, and ES1 = (L1 - M) / (L0 - M) and ES2 = (L2 - M) /
// (L3 - M), M the middle of the outer levels, are 1/3 each.
TEST_F(EyeWindowTest, Pam4RatiosAnswerWithoutAPrefix)
{
    Pam4Data();
    Remote(QStringLiteral(":Eye:Measure PAM4;:Eye:YPAM4Param Linearity,LvlDeviation,ES2Lvl,ES1Lvl"));
    ASSERT_EQ(Remote(QStringLiteral(":Eye:Res? LIST")).toStdString(),
              "\r\n1  Linearity (Ch2)\r\n2  LvlDeviation (Ch2)\r\n3  ES2 Level (Ch2)\r\n4  ES1 Level (Ch2)");
    ASSERT_TRUE(WaitFor([] { return Cycles() >= 2; }));
    const struct {
        int line;
        const char* unit;
        double value, tolerance;
    } rows[] = {{1, "", 1.0, 0.05}, {2, "%", 0, 5}, {3, "", 1.0 / 3, 0.05}, {4, "", 1.0 / 3, 0.05}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        for (const char* what : {static_cast<const char*>(nullptr), "min", "max", "mean"}) {
            const QString answer = Res(r.line, what).trimmed();
            bool number = false;
            const double v = answer.section(QLatin1Char(' '), 0, 0).toDouble(&number);
            EXPECT_TRUE(number) << answer.toStdString();
            EXPECT_EQ(answer.section(QLatin1Char(' '), 1).trimmed().toStdString(), r.unit) << answer.toStdString();
            EXPECT_NEAR(v, r.value, r.tolerance) << answer.toStdString();
        }
    }
    PageAgreesWithRemote(4);
}

