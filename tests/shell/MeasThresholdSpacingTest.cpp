// The custom thresholds of a measurement source on the running demo program:
// the upper, middle and lower quantum editors stay at least 4 quanta apart
// whichever way they are set (a remote client, the Measure page's editors,
// the unit switch, a recalled setup), and a time measurement of the source
// still finds its edges.
//
// Until a source is first measured its levels are the editors' first ones,
// top and base at +-2 divisions: the 10-90 % thresholds are +-1.6 divisions,
// or quanta 512 +- 204.8 (128 quanta to a division), rounded 717, 512 and
// 307. An editor's value reads in divisions as (quantum - 512) / 128 with
// three digits: 4 quanta are 31.25 mdiv, written "31.2 mdiv".
//
// The demo's Ch1 shows generator A's sine of 600 mV (+-300 mV) at
// 33.33 MHz, a period of 30 ns, centred on 0 V at 100 mV per division: its
// positive width at a middle threshold of 0 V is half the period, 15 ns; at
// -1.03 divisions (-103 mV) it would be
// 30 ns x (1/2 + asin(103 / 300) / pi) = 18.3 ns.
#include "WindowFixture.h"
#include "TestSupport.h"

#include <QFile>
#include <QTest>
#include <cmath>

#include "acquisition/AcquisitionLoop.h"
#include "framework/ButtonGrids.h"
#include "framework/Editors.h"
#include "framework/SideMenuPage.h"
#include "measurements/MeasSideMenu.h"

namespace {

using testsupport::WaitFor;

class MeasThresholdSpacingTest : public WindowTest {
protected:
    // The three quantum thresholds of Ch1 as a remote client reads them.
    static std::string Thresholds()
    {
        return Remote(QStringLiteral(":Meas:Ch1:UpThresh?;:Meas:Ch1:MidThresh?;:Meas:Ch1:LowThresh?")).toStdString();
    }
    // The positive width of Ch1 measured: 15 ns with the middle threshold
    // at 0 V (the tolerance is 3 %).
    static void ExpectHalfPeriodWidth()
    {
        // The demo's generators keep what earlier programs of the process set.
        EXPECT_EQ(Remote(QStringLiteral(":GSS:Ch1:Generator A;:GSS:Ch1:Output SineWave;:GSS:A:Horiz:Period 30n;"
                                        ":GSS:A:Vert:Ch1:Amplitude 0.6;:GSS:A:Vert:Ch1:Offset 0;:Ch1:Scale 0.1;"
                                        ":Ch1:Offset 0;:INSTR:TimeBase:ScaleT 10n")),
                  QString());
        ASSERT_NEAR(testsupport::AnswerValue(Remote(QStringLiteral(":GSS:A:Horiz:Period?"))), 30e-9, 1e-12);
        EXPECT_EQ(Remote(QStringLiteral(":Meas:Display Param;:Meas:Ch1:XParam PosWidth")), QString());
        EXPECT_NEAR(MeasuredNear(15e-9, 0.45e-9), 15e-9, 0.45e-9)
            << Remote(QStringLiteral(":Meas:Res? 1")).toStdString() << " " << Thresholds();
    }
    // Waits until the measured value is within tolerance of the expected one
    // (acquisitions after the last change bring it); the last value read.
    static double MeasuredNear(double expected, double tolerance)
    {
        double v = NAN;
        WaitFor([&] {
            v = testsupport::AnswerValue(Remote(QStringLiteral(":Meas:Res? 1")));
            return std::fabs(v - expected) <= tolerance;
        });
        return v;
    }
    // The Measure page at its source definitions (thresholds of Ch1).
    TMeas_SM_Apple* ShowDefinitions()
    {
        Remote(QStringLiteral(":Gui:SideMenu:Left:Menu Meas;:Gui:SideMenu:Left:Page 2"));
        Settle();
        return dynamic_cast<TMeas_SM_Apple*>(SideMenuPageForms[0]);
    }
    // A button grid of a page, found by its caption.
    static TApplButtonsGrid* Grid(QWidget* page, const QString& caption)
    {
        // The control classes carry no meta-object of their own: a cast per widget.
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* g = dynamic_cast<TApplButtonsGrid*>(w); g && g->Caption() == caption && g->isVisible()) return g;
        return nullptr;
    }
    // A value typed into an editor as a user types it: a click on its value,
    // the characters, Enter.
    static void Type(TApplEditor* e, const QString& text)
    {
        QTest::mouseClick(e, Qt::LeftButton, {}, e->GetPartRect(TApplEditor::kValuePart).ToQRect().center());
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
        Settle();
    }
};

// The sequence the testers ran on a fresh program: custom thresholds in
// divisions, then an upper threshold of -1 division (below the middle one at
// 0) and of 0.01 division (1.28 quanta above the middle). Each is limited to
// the middle + 4 quanta, the middle stays where it was, and the sine's
// positive width at the middle threshold (0 V) is half its period.
TEST_F(MeasThresholdSpacingTest, ARemoteClientCannotSetThresholdsCloserThanFourQuanta)
{
    EXPECT_EQ(Remote(QStringLiteral(":Meas:Ch1:Thresh CUSTOM;:Meas:Ch1:Unit DIVISION")), QString());
    EXPECT_EQ(Thresholds(), std::string("1.6 div; 0 div;-1.6 div"));

    EXPECT_EQ(Remote(QStringLiteral(":Meas:Ch1:UpThresh -1")), QString());
    EXPECT_EQ(Thresholds(), std::string("31.2 mdiv; 0 div;-1.6 div"));
    ExpectHalfPeriodWidth();

    Remote(QStringLiteral(":Meas:Ch1:UpThresh 1"));
    EXPECT_EQ(Remote(QStringLiteral(":Meas:Ch1:UpThresh 0.01")), QString());
    EXPECT_EQ(Thresholds(), std::string("31.2 mdiv; 0 div;-1.6 div"));
    // The lower one likewise, from below and from above the middle.
    Remote(QStringLiteral(":Meas:Ch1:LowThresh 1"));
    EXPECT_EQ(Thresholds(), std::string("31.2 mdiv; 0 div;-31.2 mdiv"));
    // The middle one between them has no room left: it stays.
    Remote(QStringLiteral(":Meas:Ch1:MidThresh 0.02;:Meas:Ch1:MidThresh -0.02"));
    EXPECT_EQ(Thresholds(), std::string("31.2 mdiv; 0 div;-31.2 mdiv"));

    // Switching the unit back and forth sets all three from their levels:
    // the spacing holds after it as well.
    Remote(QStringLiteral(":Meas:Ch1:Unit PERCENT;:Meas:Ch1:Unit VOLT;:Meas:Ch1:Unit DIVISION"));
    Remote(QStringLiteral(":Meas:Ch1:UpThresh -1;:Meas:Ch1:LowThresh 1"));
    const QStringList q = QString::fromStdString(Thresholds()).split(QLatin1Char(';'));
    ASSERT_EQ(q.size(), 3);
    const double up = testsupport::AnswerValue(q[0]), mid = testsupport::AnswerValue(q[1]), low = testsupport::AnswerValue(q[2]);
    EXPECT_GE(std::nearbyint((up - mid) * 128), 4) << Thresholds();
    EXPECT_GE(std::nearbyint((mid - low) * 128), 4) << Thresholds();
}

// The same through the Measure page, with Ch1 measured: the user chooses
// User Defined and Division with the mouse, types -1.6 into the Lower
// Threshold editor and 0 into the Middle one, then -1 into the Upper one and
// later 1 into the Lower one. Each is limited to 4 quanta from the middle.
// (With the upper and lower thresholds 8 quanta, 6.25 mV, apart, less than a
// tenth of a division, no edge is looked for at all.)
TEST_F(MeasThresholdSpacingTest, ThePageEditorsKeepTheThresholdsApart)
{
    EXPECT_EQ(Remote(QStringLiteral(":Meas:Display Param;:Meas:Ch1:XParam PosWidth")), QString());
    TMeas_SM_Apple* page = ShowDefinitions();
    ASSERT_NE(page, nullptr);
    TApplButtonsGrid* thresh = Grid(page, QStringLiteral("Threshold"));
    TApplButtonsGrid* unit = Grid(page, QStringLiteral("Unit"));
    ASSERT_NE(thresh, nullptr);
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(WaitFor([&] { return thresh->isEnabled(); }));
    ClickGridButton(thresh, 2);  // User Defined
    Settle();
    ClickGridButton(unit, 2);  // Division
    Settle();
    EXPECT_EQ(Remote(QStringLiteral(":Meas:Ch1:Thresh?;:Meas:Ch1:Unit?")), QStringLiteral("CUSTOM;DIVISION"));

    Type(page->edswLowerThresh, QStringLiteral("-1.6"));
    Type(page->edswMiddleThresh, QStringLiteral("0"));
    Type(page->edswUpperThresh, QStringLiteral("-1"));
    EXPECT_EQ(page->edswUpperThresh->ValueStr(), QStringLiteral("31.2 mdiv"));
    EXPECT_EQ(page->edswMiddleThresh->ValueStr(), QStringLiteral(" 0 div"));
    EXPECT_EQ(Thresholds(), std::string("31.2 mdiv; 0 div;-1.6 div"));
    ExpectHalfPeriodWidth();
    // The page writes a negative value with the minus sign U+2212.
    Type(page->edswLowerThresh, QStringLiteral("1"));
    EXPECT_EQ(page->edswLowerThresh->ValueStr(), QStringLiteral("\u221231.2 mdiv"));
    EXPECT_EQ(Thresholds(), std::string("31.2 mdiv; 0 div;-31.2 mdiv"));
}

// A recalled setup gives back the thresholds it holds, also when all three
// move down past where the others stood (the lines come upper first, each
// meeting the others' old values); a setup that holds thresholds closer than
// 4 quanta (written by a program that let them come closer) comes back with
// the middle as written and the upper one 4 quanta above it.
TEST_F(MeasThresholdSpacingTest, ARecalledSetupGivesBackSpacedThresholds)
{
    testsupport::TTempDir dir;
    const QString file = dir.File(QStringLiteral("low.set"));
    // -1, -1.5 and -2 divisions: quanta 384, 320 and 256.
    Remote(QStringLiteral(":Meas:Ch1:Thresh CUSTOM;:Meas:Ch1:Unit DIVISION;"
                          ":Meas:Ch1:LowThresh -2;:Meas:Ch1:MidThresh -1.5;:Meas:Ch1:UpThresh -1"));
    ASSERT_EQ(Thresholds(), std::string("-1 div;-1.5 div;-2 div"));
    ASSERT_EQ(Remote(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save")), QString());
    // 2, 1.5 and 1 divisions.
    Remote(QStringLiteral(":Meas:Ch1:UpThresh 2;:Meas:Ch1:MidThresh 1.5;:Meas:Ch1:LowThresh 1"));
    ASSERT_EQ(Thresholds(), std::string("2 div;1.5 div;1 div"));
    EXPECT_EQ(Remote(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Recall")), QString());
    EXPECT_EQ(Thresholds(), std::string("-1 div;-1.5 div;-2 div"));

    // Quanta 513, 512 and 307: 1 quantum between the upper and the middle.
    const QString close = dir.File(QStringLiteral("close.set"));
    {
        QFile f(close);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Signature = 2.2.5\r\nMeas:Ch1:Thresh CUSTOM\r\nMeas:Ch1:Unit DIVISION\r\n"
                "Meas:Ch1:UpThresh 513 (div)\r\nMeas:Ch1:MidThresh 512 (div)\r\nMeas:Ch1:LowThresh 307 (div)\r\n");
    }
    EXPECT_EQ(Remote(QStringLiteral(":Save:Setup:FileName ") + close + QStringLiteral(";:Save:Setup:Recall")), QString());
    EXPECT_EQ(Thresholds(), std::string("31.2 mdiv; 0 div;-1.6 div"));
    // The remote limits hold afterwards.
    Remote(QStringLiteral(":Meas:Ch1:UpThresh -1"));
    EXPECT_EQ(Thresholds(), std::string("31.2 mdiv; 0 div;-1.6 div"));
}

} // namespace
