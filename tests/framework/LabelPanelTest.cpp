// Value labels, menu panels and the panels that scroll and lay out their children.
#include "ControlBindingTest.h"

#include <functional>

#include "framework/LabelPanels.h"

using namespace ctltest;


TEST_F(ControlsTest, ValueLabelShowsTheTextWithTrueMinusSigns)
{
    auto* l = new TApplLabel(Form);
    l->setGeometry(4, 20, 120, 24);
    EXPECT_EQ(l->Caption(), QStringLiteral("Value"));
    EXPECT_EQ(l->focusPolicy(), Qt::NoFocus);
    l->SetMnemonics(QStringLiteral(":Disp:Info"));
    EXPECT_EQ(l->Caption(), QStringLiteral("ready"));
    Info->ChangeValueFromProgram(QStringLiteral("-1.5 mV"));
    EXPECT_EQ(l->Caption(), QString(QChar(0x2212)) + QStringLiteral("1.5 mV"));
    // The editor face: handler background inside the frame.
    Info->DirectSetTextAndBgColor(0xFFFFFF, 0x00FF00);  // colour words: green background
    const QImage img = Grab(l);
    EXPECT_EQ(Px(img, 4, 12), 0x00FF00u);
    // A click neither presses nor focuses.
    Click(l, {20, 12});
    EXPECT_FALSE(l->HasFocus());
    EXPECT_EQ(l->ActiveBtn(), -1);

    // Bound to another kind: a diagnostic, the text stays.
    auto* wrong = new TApplLabel(Form);
    wrong->SetMnemonics(QStringLiteral(":Acq:Mode"));
    EXPECT_EQ(wrong->Caption(), QStringLiteral("Value"));
    EXPECT_TRUE(LogHas(QStringLiteral("Хандлер не TLabelApplHandler")));
}

// A page's sub-panel shows the colour of the panel it sits on while its
// "ParentColor" property says so, however the property was set; a colour of
// its own, or the property taken away, leaves it with the colour it shows.
TEST_F(ControlsTest, PanelsTakeTheirParentsColourWhileTheirPropertySaysSo)
{
    auto* parent = new TPanel(Form);
    parent->setGeometry(0, 0, 100, 60);
    parent->SetColor(QColor(0x10, 0x20, 0x30));
    auto* sub = new TCustomMnemonicPanel(parent);
    sub->setGeometry(10, 10, 40, 30);
    const struct {
        const char* what;
        std::function<void()> change;
        QRgb shown;
    } steps[] = {
        {"on its parent", [] {}, 0x102030},
        {"the parent's colour changed", [&] { parent->SetColor(QColor(0x40, 0x80, 0xC0)); }, 0x4080C0},
        {"a colour of its own", [&] { sub->SetColor(QColor(0x50, 0x60, 0x70)); }, 0x506070},
        {"the property set from outside", [&] { sub->setProperty("ParentColor", true); }, 0x4080C0},
        {"the property taken away, the parent's colour changed",
         [&] {
             sub->setProperty("ParentColor", QVariant());
             parent->SetColor(QColor(0x00, 0x00, 0xFF));
         },
         0x4080C0},
        {"the property set again", [&] { sub->setProperty("ParentColor", true); }, 0x0000FF},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(Px(Grab(sub), 20, 15), step.shown);
    }
}

TEST_F(ControlsTest, MenuAndHorizontalPanelsDefaults)
{
    auto* m = new TApplMenuPanel(Form);
    EXPECT_EQ(m->size(), QSize(230, 656));
    EXPECT_EQ(m->Color(), QColor(0xAD, 0xAE, 0xB6));
    EXPECT_TRUE(m->VerticalScroll());
    auto* h = new THorizontalScrollPanel(Form);
    EXPECT_FALSE(h->VerticalScroll());
}

TEST_F(ControlsTest, DragScrollSpringsBackInBoundedSteps)
{
    auto* m = new TApplMenuPanel(Form);
    m->resize(230, 200);
    auto* child = new TPanel(m);
    child->setGeometry(0, 0, 200, 500);
    m->UpdateScrollBar(true);
    ASSERT_TRUE(m->isScrollingOn());
    EXPECT_EQ(m->GetContentExtent(), 501);
    EXPECT_FALSE(m->ScrollBarMarker()->isHidden());
    EXPECT_EQ(m->ScrollBarMarker()->height(), int(std::nearbyint(194.0 * 200 / 501)));

    // Drag down by 150 (beyond the top), release: the content springs back.
    Press(m, {100, 50});
    MoveTo(m, {100, 200}, Qt::LeftButton);
    EXPECT_EQ(m->ScrollOffset(), 150);
    EXPECT_EQ(child->y(), 150);
    Release(m, {100, 200});
    ASSERT_TRUE(m->SpringBackRunning());
    int steps = 0, last = m->ScrollOffset();
    while (m->SpringBackRunning() && steps < 100) {
        m->SpringBackStep();
        EXPECT_LE(last - m->ScrollOffset(), 30);
        EXPECT_GE(last - m->ScrollOffset(), 1);
        last = m->ScrollOffset();
        ++steps;
    }
    EXPECT_EQ(m->ScrollOffset(), 0);
    EXPECT_EQ(child->y(), 0);

    // Dragged up beyond the end: springs back until the end meets the bottom.
    Press(m, {100, 150});
    MoveTo(m, {100, -200}, Qt::LeftButton);
    Release(m, {100, -200});
    EXPECT_EQ(child->y(), -350);
    while (m->SpringBackRunning()) m->SpringBackStep();
    EXPECT_EQ(child->y() + child->height(), 200 - 1);

    // Content that fits: no scrolling, offset back to 0, and a resize leaves it in place.
    child->resize(200, 100);
    m->UpdateScrollBar(true);
    EXPECT_FALSE(m->isScrollingOn());
    EXPECT_TRUE(m->ScrollBarMarker()->isHidden());
    EXPECT_EQ(child->y(), 0);
    m->resize(230, 300);
    EXPECT_FALSE(m->SpringBackRunning());
    EXPECT_EQ(child->y(), 0);
}

TEST_F(ControlsTest, TaggedStripsScrollTogether)
{
    auto* a = new THorizontalScrollPanel(Form);
    auto* bevel = new TBevelPanel(Form);
    auto* b = new THorizontalScrollPanel(bevel);
    a->SetTag(55555);
    b->SetTag(55555);
    a->resize(100, 30);
    bevel->resize(102, 32);
    EXPECT_EQ(b->geometry(), QRect(1, 1, 100, 30));
    auto* ca = new TPanel(a);
    ca->setGeometry(0, 0, 300, 30);
    auto* cb = new TPanel(b);
    cb->setGeometry(0, 0, 300, 30);
    a->UpdateScrollBar(true);
    a->ScrollContentBy(-40, true);
    EXPECT_EQ(cb->x(), -40);
    EXPECT_EQ(ca->x(), -40);
}
