// The captions of measured parameters on the screen: Delay and Phase label a
// crossing of each source, and two crossings a few nanoseconds apart, in
// either order, still show every caption whole, none over another; and every
// glyph of a caption is drawn, thin strokes too.
//
// The demo's generator A drives the same pulse into Ch1 and Ch2 (33.33 MHz,
// period 30 ns); Ch2's cable holds it back by the given time. At 10 ns per
// division the screen is 1,200 pixels wide, 120 pixels a division: 2 ns are
// 24 pixels and 5 ns 60, less than the width of a caption (about 45 pixels)
// and the 17 pixels each caption keeps from its arrow.
#include "WindowFixture.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "display/AnnotationLayer.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"

namespace {

using testsupport::WaitFor;

class CrossingCaptionsTest : public WindowTest {
protected:
    // The captions drawn on Ch1's screen (both channels share it), by text;
    // a count of crossings that follows a text in brackets is left off.
    static std::map<std::string, QRect> Captions()
    {
        std::map<std::string, QRect> drawn;
        const TSignalScreen* s = ScopeCRT()->GetSignalScreenForSignal(0, true);
        for (int i = 0; s && i < s->LayerCount(); ++i)
            if (auto* a = dynamic_cast<const TAnnotationLayer*>(s->LayerEntry(i).LayerObject))
                for (int n = 1; n <= 8; ++n)
                    if (a->LabelDrawn(n))
                        drawn[a->LabelText(n).section(QStringLiteral(" ("), 0, 0).trimmed().toStdString()] =
                            a->CaptionRect(n);
        return drawn;
    }
};

TEST_F(CrossingCaptionsTest, CaptionsOfTwoCrossingsCloseTogetherAreEachWhole)
{
    struct TCase {
        const char* what;
        const char* setup;      // the measurement, added last so that it is the annotated one
        const char* cable;      // Ch2's delay
        std::set<std::string> captions;
    };
    const TCase cases[] = {
        // Ch2's edge 5 ns after Ch1's: the usual order.
        {"delay Ch1 to Ch2", ":Meas:Ch1:Source2 Ch2;:Meas:Ch1:DualParDelay Del1R1R", "5e-9", {"L Cross", "R Cross"}},
        // From Ch2 to Ch1: the second crossing lies 60 pixels left of the first.
        {"delay Ch2 to Ch1", ":Meas:Ch2:Source2 Ch1;:Meas:Ch2:DualParDelay Del1R1R", "5e-9", {"L Cross", "R Cross"}},
        // Ch2's crossing ("Cross 2") 24 pixels after Ch1's ("L Cross").
        {"phase Ch1 to Ch2", ":Meas:Ch1:Source2 Ch2;:Meas:Ch1:DualParPhase PhaseDeg", "2e-9",
         {"L Cross", "R Cross", "Cross 2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Ask(QStringLiteral(":Save:Setup:RecFact"));
        Ask(QStringLiteral(":GSS:Ch1:Output Pulse;:GSS:Ch2:Generator A;:GSS:Ch2:Output Pulse;:Ch2:Display ON;"
                           ":GSS:Ch2:CableLength ") + QLatin1String(c.cable));
        Ask(QStringLiteral(":Meas:Display Param;") + QLatin1String(c.setup));
        std::map<std::string, QRect> drawn;
        ASSERT_TRUE(WaitFor([&] {
            drawn = Captions();
            std::set<std::string> texts;
            for (const auto& [text, rect] : drawn) texts.insert(text);
            return texts == c.captions;
        })) << "the parameter's captions on the screen";
        WaitAcquisitions(3);
        drawn = Captions();
        for (auto a = drawn.begin(); a != drawn.end(); ++a)
            for (auto b = std::next(a); b != drawn.end(); ++b)
                EXPECT_FALSE(a->second.intersects(b->second))
                    << a->first << " and " << b->first << " overlap";
        if (std::string(c.what) == "delay Ch1 to Ch2") {
            // The first crossing's caption stands left of the second's.
            EXPECT_LT(drawn["L Cross"].right(), drawn["R Cross"].left());
        }
    }
}

// The fundamental of Ch1's spectrum carries the caption "F1" in yellow. A
// caption is a bit matrix: a thin stroke between two pixel columns must still
// come out lit, so the "1" shows its whole stem (about 8 pixels of an 11-pixel
// font), not just the tips of it.
TEST_F(CrossingCaptionsTest, EveryGlyphOfACaptionIsDrawn)
{
    Ask(QStringLiteral(":INSTR:TimeBase:ScaleT 1e-7"));
    Ask(QStringLiteral(":F1:Category FFT;:F1:FFTOp FftMagn;:F1:Source1 Ch1;:F1:On ON;"
                       ":Meas:Display Param;:Meas:F1:XFFTPar Freq"));
    const TAnnotationLayer* layer = nullptr;
    int label = 0;
    ASSERT_TRUE(WaitFor([&] {
        const TSignalScreen* s = ScopeCRT()->GetSignalScreenForSignal(0, true);
        for (int i = 0; s && i < s->LayerCount(); ++i)
            if (auto* a = dynamic_cast<const TAnnotationLayer*>(s->LayerEntry(i).LayerObject))
                for (int n = 1; n <= 8; ++n)
                    if (a->LabelDrawn(n) && a->LabelText(n).trimmed() == QLatin1String("F1")) {
                        layer = a;
                        label = n;
                        return true;
                    }
        return false;
    })) << "the fundamental's caption";
    WaitAcquisitions(2);
    const QRect box = layer->CaptionRect(label);
    ASSERT_FALSE(box.isEmpty());
    // The right half of the box inside its outline holds the "1".
    int stem = 0;
    for (int x = box.center().x(); x < box.right(); ++x) {
        int lit = 0;
        for (int y = box.top() + 1; y < box.bottom(); ++y)
            if (layer->GetColorOfPoint(x * (layer->YLast() + 1) + y, x, y) == TAnnotationLayer::kCodeColors[2]) ++lit;
        stem = std::max(stem, lit);
    }
    EXPECT_GE(stem, 6) << "the tallest lit column of the \"1\" in a box of " << box.height() << " rows";
}

} // namespace
