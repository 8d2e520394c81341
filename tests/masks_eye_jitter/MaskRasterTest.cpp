// Point classification on the mask raster and the current mask's text image,
// file-polygon placement and automatic mask.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "platform/Errors.h"

namespace {

// Builds a raster from lists of (x, y) corners. The order inside each list matters, because it
// decides which bit a polygon gets in GetMaskOfPoint: the first mask answers 1, the second 2, and
// the first margin 0x10.
std::unique_ptr<TMask_Image> MakeRaster(const std::vector<std::vector<std::pair<double, double>>>& masks,
                       const std::vector<std::vector<std::pair<double, double>>>& margins = {},
                       bool negative = false)
{
    auto raster = std::make_unique<TMask_Image>();
    TMask_Image& img = *raster;
    // Margins are enabled only when a margin polygon is given, so a test of disabled margins has
    // to pass one and then switch the flag off itself.
    img.SetMarginsEnable(!margins.empty());
    img.SetMarginsIsNegative(negative);
    for (const auto& p : masks) {
        std::vector<double> x, y;
        for (auto [a, b] : p) { x.push_back(a); y.push_back(b); }
        img.AddCurveOfPolygon(false, x, y, false);
    }
    for (const auto& p : margins) {
        std::vector<double> x, y;
        for (auto [a, b] : p) { x.push_back(a); y.push_back(b); }
        img.AddCurveOfPolygon(true, x, y, false);
    }
    return raster;
}

const std::vector<std::pair<double, double>> kRect = {{100, 100}, {200, 100}, {200, 300}, {100, 300}};
// The hypotenuse runs from (2000, 100) to (1000, 600), so its row at column x is 600 - (x - 1000)
// / 2, which is 350 at column 1500 and 150 at column 1900.
const std::vector<std::pair<double, double>> kTriangle = {{1000, 100}, {2000, 100}, {1000, 600}};

} // namespace

TEST(MaskRaster, ClassifiesPointsAgainstPolygons)
{
    TMask_Image img;
    for (const auto* p : {&kRect, &kTriangle}) {
        std::vector<double> x, y;
        for (auto [a, b] : *p) { x.push_back(a); y.push_back(b); }
        img.AddCurveOfPolygon(false, x, y, false);
    }
    struct Case { int x, y; uint8_t bits; const char* why; };
    // Rows grow upwards. The cases pin a half-open rule: the left and bottom edges of a polygon
    // are outside, the right and top edges inside.
    const Case cases[] = {
        {150, 200, 1, "inside the rectangle"},
        {100, 200, 0, "leftmost column is outside"},
        {200, 200, 1, "rightmost column is tested"},
        {150, 300, 1, "on the top edge: the edge is not below the point"},
        {150, 100, 0, "on the bottom edge: nothing below"},
        {150, 301, 0, "above the rectangle"},
        {250, 200, 0, "right of the rectangle"},
        {1200, 200, 2, "inside the triangle"},
        {1900, 500, 0, "beyond the triangle's hypotenuse"},
        {1500, 340, 2, "just below the hypotenuse (y 350 there)"},
        {1500, 360, 0, "just above the hypotenuse"},
        {4000, 2047, 0, "far corner"},
        {150, 2048, 0, "beyond the raster's rows"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(img.GetMaskOfPoint(c.x, uint16_t(c.y)), c.bits) << c.why << " (" << c.x << ", " << c.y << ")";
}

TEST(MaskRaster, OverlapMarginsAndCentres)
{
    const auto big = std::vector<std::pair<double, double>>{{50, 50}, {400, 50}, {400, 400}, {50, 400}};
    const auto overlap = MakeRaster({kRect, big});
    // Bits add up where polygons overlap: this point lies in both, 1 + 2 = 3, while the next lies
    // only in the larger, second one.
    EXPECT_EQ(overlap->GetMaskOfPoint(150, 200), 3);
    EXPECT_EQ(overlap->GetMaskOfPoint(300, 200), 2);

    // Margin polygon 0 encloses mask polygon 0.
    const auto positiveRaster = MakeRaster({kRect}, {big}, false);
    const TMask_Image& positive = *positiveRaster;
    // Margin bits sit above the mask bits, so a point in both polygons gives 0x01 + 0x10 = 0x11.
    EXPECT_EQ(positive.GetMaskOfPoint(150, 200), 0x11);
    EXPECT_EQ(positive.GetMaskOfPoint(300, 200), 0x10);
    // GetTypeOfPoint takes the row in steps of 1/32, hence 200 * 32 for what GetMaskOfPoint calls
    // row 200. With positive margins, a point in both polygons counts as mask.
    EXPECT_EQ(positive.GetTypeOfPoint(150, 200 * 32), topMask);
    EXPECT_EQ(positive.GetTypeOfPoint(300, 200 * 32), topMargins);
    EXPECT_EQ(positive.GetTypeOfPoint(600, 200 * 32), topNone);
    const auto negative = MakeRaster({kRect}, {big}, true);
    // Negative margins turn the priority round: the same point, topMask above, now counts as
    // margin.
    EXPECT_EQ(negative->GetTypeOfPoint(150, 200 * 32), topMargins);
    // Without margins enabled, margin polygons take no part.
    const auto disabled = MakeRaster({kRect}, {big});
    disabled->SetMarginsEnable(false);
    EXPECT_EQ(disabled->GetMaskOfPoint(300, 200), 0);

    const auto fourRaster = MakeRaster({kRect, kRect, kRect, kTriangle});
    const TMask_Image& four = *fourRaster;
    int x = -1, y = -1;
    // Polygon numbers start at 1 here. The centre is the middle of the bounding box: the triangle
    // gives ((1000 + 2000) / 2, (100 + 600) / 2) = (1500, 350), which is not its centre of mass.
    four.GetCoordinateOfPolygonCenter(1, x, y);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 200);
    four.GetCoordinateOfPolygonCenter(4, x, y);
    EXPECT_EQ(x, 1500);
    EXPECT_EQ(y, 350);
    // A number past the last polygon sets both outputs to 0 instead of leaving the previous centre
    // in them.
    four.GetCoordinateOfPolygonCenter(5, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// ---- current mask -----------------------------------------------------------------

struct CurrentMaskTest : ::testing::Test {
    void SetUp() override { InitCurrentMask(); }
    void TearDown() override { FinalizeCurrentMask(); }
};

TEST_F(CurrentMaskTest, TextImageRoundTripsAndErases)
{
    TCurrentMask& m = CurrentMask();
    EXPECT_EQ(m.ToText(), QStringLiteral("#Poly=0"));

    // Commas separate the fields, so a polygon, whose vertices contain commas themselves, must
    // stand in quotes. Each vertex is written x,y and closed by an underscore, the last one too.
    m.FromText(QStringLiteral("#Poly=1,BitP=1E-9,TB=1.66667E-10,X0=0,VDiv=0.1,V0=0,StdI=2,MskI=3,"
                              "\"MskNm=My eye\",Marg=0,Kind=1,\"Poly1=800,256_3200,256_3200,768_800,768_\""));
    EXPECT_EQ(m.FQuantityOfPolyGons, 1);
    EXPECT_EQ(m.FKindOfMask, komStdEye);
    EXPECT_EQ(m.FStdMskName, QStringLiteral("My eye"));
    EXPECT_EQ(m.FPolygons[0].nOfVertex, 4);
    ASSERT_NE(MaskImage(), nullptr);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(2000, 512), 1);
    EXPECT_EQ(MaskPolygonToText(m.FPolygons[0]), QStringLiteral("800,256_3200,256_3200,768_800,768_"));
    const QString image = m.ToText();
    EXPECT_TRUE(image.contains(QStringLiteral("\"MskNm=My eye\""))) << image.toStdString();

    // Passing through the empty mask first makes sure the final text comes from the image and not
    // from what was still loaded.
    m.FromText(QStringLiteral("#Poly=0"));
    m.FromText(image);
    EXPECT_EQ(m.ToText(), image);

    // A damaged image leaves the mask erased and reports the conversion.
    m.DestroyMask();
    EXPECT_THROW(m.FromText(QStringLiteral("#Poly=1,BitP=abc")), EConvertError);
    EXPECT_EQ(MaskImage(), nullptr);
    // The header fields convert this time, so the exception comes from the polygon text, after
    // part of the image has been read.
    EXPECT_THROW(m.FromText(QStringLiteral("#Poly=1,BitP=1,TB=1,X0=0,VDiv=1,V0=0,StdI=0,MskI=0,MskNm=a,Marg=0,"
                                           "Kind=4,\"Poly1=1,2_99999,3_\"")),
                 EConvertError);
}

TEST_F(CurrentMaskTest, FilePolygonsLandOnTheScreen)
{
    TCurrentMask& m = CurrentMask();
    struct Case { double x, y; double X, Y; };
    // Without margins the unit square of an eye mask lands on columns 800..3200 and rows 256..768:
    // X = 800 + 2400 x, Y = 256 + 512 y. Results off the screen are held at its edge, here at rows
    // 1 and 1023 and at column 1.
    const Case eye[] = {
        {0.5, 0.5, 2000, 512}, {0, 0, 800, 256}, {1, 1, 3200, 768}, {0.5, 1000000, 2000, 1023},
        {0.5, -1000000, 2000, 1}, {-1, 0.5, 1, 512},
    };
    m.FKindOfMask = komStdEye;
    for (const auto& c : eye) {
        m.SetPolygonFromMaskUnits(1, {{c.x, c.y}}, 0, 1);
        EXPECT_DOUBLE_EQ(m.FPolygons[0].MX[0], c.X) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(m.FPolygons[0].MY[0], c.Y) << c.x << "," << c.y;
        // The entry after the last vertex is set to -1, which ends the list.
        EXPECT_EQ(m.FPolygons[0].MX[1], -1);
    }
    // Square margins of +20 %: normalized (0.5, 0.5) moves to (0.6, 0.6).
    m.FMaskMargins = 20;
    m.FMarginsType = tomSquare;
    m.SetPolygonFromMaskUnits(1, {{0.75, 0.75}, {0.25, 1.25}}, 20, 2);
    EXPECT_EQ(m.FQuantityOfMarginsPoly, 1);
    // Margin polygons are stored from index 4, behind the mask polygons. A margin of +20 % covers
    // a fifth of the distance to 1: 0.5 + 0.2 * 0.5 = 0.6 and 1.5 - 0.2 * 0.5 = 1.4. The first
    // vertex therefore lands on column 2720.
    EXPECT_NEAR(m.FPolygons[4].MX[0], 1200 * 0.6 + 2000, 1e-9);
    EXPECT_NEAR(m.FPolygons[4].MY[0], (0.25 * 0.6 + 0.5) * 1024, 1e-9);
    EXPECT_NEAR(m.FPolygons[4].MY[1], (0.25 * 1.4 + 0.5) * 1024, 1e-9);  // y 1.5 moves to 1.4
    // Negative margins of -20 %: (0.5, 0.5) moves to (0.4, 0.4), y 1.5 to 1.8.
    m.FMaskMargins = -20;
    m.SetPolygonFromMaskUnits(1, {{0.75, 0.75}, {0.25, 1.25}}, -20, 2);
    // The negative values are scaled, not moved by a share of the distance to 1: 0.5 * 0.8 = 0.4
    // inside and 1.5 * 1.2 = 1.8 outside.
    EXPECT_NEAR(m.FPolygons[4].MX[0], 1200 * 0.4 + 2000, 1e-9);
    EXPECT_NEAR(m.FPolygons[4].MY[0], (0.25 * 0.4 + 0.5) * 1024, 1e-9);
    EXPECT_NEAR(m.FPolygons[4].MY[1], (0.25 * 1.8 + 0.5) * 1024, 1e-9);
}

TEST_F(CurrentMaskTest, AutomaticMaskOfAFlatTrace)
{
    TCurrentMask& m = CurrentMask();
    // The arguments 80 and 32 are the distances kept in columns and rows. Around row 512 this
    // leaves a free band between 512 - 32 = 480 and 512 + 32 = 544, and the polygons span columns
    // 80 to 4000 - 80 = 3920.
    m.BuildAutoMaskFromProfile(std::vector<int>(4001, 512), 80, 32);
    ASSERT_EQ(m.FQuantityOfPolyGons, 2);
    EXPECT_EQ(m.FKindOfMask, komAutoMask);
    EXPECT_EQ(MaskPolygonToText(m.FPolygons[0]), QStringLiteral("80,1_80,480_3920,480_3920,1_"));
    EXPECT_EQ(MaskPolygonToText(m.FPolygons[1]), QStringLiteral("80,1023_80,544_3920,544_3920,1023_"));
    ASSERT_NE(MaskImage(), nullptr);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(2000, 512), 0);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(2000, 400), 1);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(2000, 600), 2);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(40, 600), 0);

    // A step keeps the two levels apart by the distance in rows.
    std::vector<int> step(4001, 300);
    std::fill(step.begin() + 2000, step.end(), 700);
    m.BuildAutoMaskFromProfile(step, 80, 32);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(1000, 260), 1);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(1000, 300), 0);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(3000, 700), 0);
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(3000, 760), 2);
    // The upper polygon starts at 300 + 32 = 332 here. The mask of the flat trace would answer 1
    // at this point, so the result also shows that the second build replaced the first.
    EXPECT_EQ(MaskImage()->GetMaskOfPoint(1000, 340), 2);
}
