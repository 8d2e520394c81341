// What a user sees on the side-menu pages of the running demo program: the
// editors' step buttons show arrows that point the way they move the value
// and no caption, the drop-down arrow points down, the header buttons show
// their pictures, every picture a page names exists, and no caption is cut
// by its face or hidden under another control.
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QSet>
#include <QWheelEvent>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/SideMenuPage.h"
#include "framework/Theme.h"
#include "platform/Services.h"
#include "shell/MainMenus.h"

namespace {

const QString kPic = QStringLiteral("\u00A6PIC:");

// The glyph ink of the pictures: dark pixels, unlike the light faces, their
// white shadow and the panel.
bool Dark(QRgb c) { return qGray(c) < 110; }

struct TInk {
    int count = 0;
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    QList<int> rows, columns;  // dark pixels per row and per column of the box
};

TInk InkIn(const QImage& img, const QRect& box)
{
    TInk ink;
    ink.rows = QList<int>(box.height(), 0);
    ink.columns = QList<int>(box.width(), 0);
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (Dark(img.pixel(x, y))) {
                ++ink.count;
                ++ink.rows[y - box.top()];
                ++ink.columns[x - box.left()];
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// Where an arrow head points: its base is the long edge, its tip the short one.
QString Direction(const TInk& ink, const QRect& box)
{
    if (ink.count == 0) return QStringLiteral("none");
    const int firstRow = ink.rows[ink.top - box.top()], lastRow = ink.rows[ink.bottom - box.top()];
    const int firstCol = ink.columns[ink.left - box.left()], lastCol = ink.columns[ink.right - box.left()];
    const bool vertical = (ink.bottom - ink.top) < (ink.right - ink.left);
    if (vertical) return firstRow > lastRow ? QStringLiteral("down") : QStringLiteral("up");
    return firstCol > lastCol ? QStringLiteral("right") : QStringLiteral("left");
}

QRect Inner(const TRectL& r) { return QRect(r.Left + 2, r.Top + 2, r.Width() - 4, r.Height() - 4); }

// The caption a face shows on one line: the text before a picture or
// descriptor, and of a two-part caption the first part.
QString ShownCaption(QString text, bool& hasPicture)
{
    hasPicture = false;
    const int hash = int(text.indexOf(QLatin1String("###")));
    if (hash >= 0) {
        hasPicture = hash + 3 < text.size();
        text = text.left(hash);
    }
    const int pic = int(text.indexOf(kPic, 0, Qt::CaseInsensitive));
    if (pic >= 0) {
        hasPicture = true;
        text = text.left(pic);
    }
    const int bar = int(text.indexOf(QChar(0x00A6)));
    if (bar >= 0) text = text.left(bar);
    return text.remove(QLatin1Char('&'));
}

// The styled controls of a page (they carry no meta-object of their own, so
// findChildren cannot tell them from other widgets).
QList<TAppl_Switcher*> Switchers(QWidget* page)
{
    QList<TAppl_Switcher*> out;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (auto* s = dynamic_cast<TAppl_Switcher*>(w)) out << s;
    return out;
}

int BoldWidth(const QWidget* w, const QString& text)
{
    QFont f = w->font();
    f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(text);
}

class PageLooksTest : public WindowTest {
protected:
    TAppleSideMenuForm* ShowLeft(const QString& kind, int panel = 1)
    {
        Remote(QStringLiteral(":Gui:SideMenu:Left:Menu %1;:Gui:SideMenu:Left:Page %2").arg(kind).arg(panel));
        Settle();
        return SideMenuPageForms[0];
    }
    template <class T>
    T* Named(TAppleSideMenuForm* page, const char* name)
    {
        return page ? dynamic_cast<T*>(page->findChild<QWidget*>(QLatin1String(name))) : nullptr;
    }
};

// The five buttons of an editor: fine down and up, the middle, coarse down
// and up. Each shows its picture only, centred on the face, and the arrows
// point the way the button moves the value (vertical editors up and down,
// horizontal ones left and right); coarse arrows are the larger ones. A
// disabled editor draws nothing but its value in the grey of disabled text.
TEST_F(PageLooksTest, EditorButtonsShowArrowsThatPointTheWayTheyStep)
{
    struct TCase {
        const char* kind;
        const char* editor;
        const char* fineDown;
        const char* fineUp;
        const char* coarseDown;
        const char* coarseUp;
    };
    const TCase cases[] = {
        {"Ch", "aePosition", "down", "up", "down", "up"},  // a vertical editor
        {"Ch", "aeScale", "down", "up", "down", "up"},
        {"Acq", "edDelay", "left", "right", "left", "right"},  // a horizontal one
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.editor);
        TAppleSideMenuForm* page = ShowLeft(QLatin1String(c.kind));
        auto* e = Named<TApplEditor>(page, c.editor);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->isVisible());
        ASSERT_GE(e->width(), 200);  // wide step buttons leave room where a caption would show
        const QImage img = Grab(e);
        const char* const expected[5] = {c.fineDown, c.fineUp, nullptr, c.coarseDown, c.coarseUp};
        int inkCount[5] = {};
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            const TRectL part = e->GetPartRect(k);
            const QRect box = Inner(part);
            const TInk ink = InkIn(img, box);
            inkCount[k] = ink.count;
            ASSERT_GT(ink.count, 4);
            // Only the picture, in the middle of the face: no caption beside it.
            const double centre = (part.Left + part.Right) / 2.0;
            EXPECT_GE(ink.left, centre - 9);
            EXPECT_LE(ink.right, centre + 9);
            if (expected[k]) {
                EXPECT_EQ(Direction(ink, box).toStdString(), expected[k]);
            }
        }
        EXPECT_GT(inkCount[3], inkCount[0]);
        EXPECT_GT(inkCount[4], inkCount[1]);
    }

    // The attenuation editor of the channel page is disabled while no external scale is chosen.
    TAppleSideMenuForm* page = ShowLeft(QStringLiteral("Ch"));
    auto* atten = Named<TApplEditor>(page, "edAttenuation");
    ASSERT_NE(atten, nullptr);
    ASSERT_FALSE(atten->isEnabled());
    const QImage img = Grab(atten);
    const QRect value = atten->GetPartRect(TApplEditor::kValuePart).ToQRect();
    int stray = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!value.contains(x, y) && (img.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0) ++stray;
    EXPECT_EQ(stray, 0) << "text of a disabled face outside the value box";
}

// The trigger source buttons stand in one row, as high as the slope buttons,
// also on a model without a separate external input, whose row holds four.
TEST_F(PageLooksTest, TriggerSourceButtonsStandInOneRow)
{
    TAppleSideMenuForm* page = ShowLeft(QStringLiteral("Trig"), 1);
    auto* source = Named<TApplRadioBtnsGrid>(page, "rgAnalogTrigSource_DiffBtnCnt");
    auto* slope = Named<TApplRadioBtnsGrid>(page, "rbAnalogSlope");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(slope, nullptr);
    EXPECT_EQ(source->Items().size(), 4);  // the demo has two inputs and the external one
    EXPECT_EQ(source->height(), slope->height());
    EXPECT_EQ(source->GetButtonRect(0).Top, source->GetButtonRect(3).Top);
}

// A closed drop-down list shows a down arrow beside its text.
TEST_F(PageLooksTest, DropDownArrowPointsDown)
{
    TAppleSideMenuForm* page = ShowLeft(QStringLiteral("Save"));
    ASSERT_NE(page, nullptr);
    TCustomDropDownListBox* list = nullptr;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (auto* l = dynamic_cast<TCustomDropDownListBox*>(w); l && l->isVisible() && l->isEnabled()) list = l;
    ASSERT_NE(list, nullptr);
    const QImage img = Grab(list);
    const QRect arrow(list->width() - 2 - 16 + 2, 4, 12, list->height() - 8);
    const TInk ink = InkIn(img, arrow);
    EXPECT_GT(ink.count, 4);
    EXPECT_EQ(Direction(ink, arrow).toStdString(), "down");
}

// The header's Close button shows its cross and the Help button its picture
// beside the caption; every picture a page names, by caption or icon strip,
// exists in the program.
TEST_F(PageLooksTest, HeaderButtonsAndNamedPicturesShowTheirPictures)
{
    TAppleSideMenuForm* page = ShowLeft(QStringLiteral("Ch"));
    auto* close = Named<TApplePassiveBtn>(page, "Close_Button");
    auto* help = Named<TApplePassiveBtn>(page, "Help_Button");
    ASSERT_NE(close, nullptr);
    ASSERT_NE(help, nullptr);
    const QImage c = Grab(close);
    EXPECT_GT(InkIn(c, QRect(4, 4, c.width() - 8, c.height() - 8)).count, 12);
    const QImage h = Grab(help);
    int blue = 0;
    for (int y = 0; y < h.height(); ++y)
        for (int x = 0; x < 33; ++x) {
            const QRgb p = h.pixel(x, y);
            if (qBlue(p) > qRed(p) + 60) ++blue;
        }
    EXPECT_GT(blue, 30);

    QSet<QString> names{QStringLiteral("COMM_CLOSE"), QStringLiteral("HLP1"), QStringLiteral("EDITOR_ARROW_BTNS")};
    for (const char* kind : {"Ch", "Acq", "Trig", "Displ", "Save", "Mark", "Meas", "Math", "Hist", "Eye", "Mask", "Util"})
        for (int panel = 1; panel <= 3; ++panel) {
            TAppleSideMenuForm* p = ShowLeft(QLatin1String(kind), panel);
            ASSERT_NE(p, nullptr);
            for (TAppl_Switcher* s : Switchers(p)) {
                if (!s->Icons_Res().isEmpty()) names.insert(s->Icons_Res().toUpper());
                QStringList texts{s->Caption()};
                if (auto* g = dynamic_cast<TApplButtonsGrid*>(s)) texts = g->Items();
                for (const QString& t : texts) {
                    const int pic = int(t.indexOf(kPic, 0, Qt::CaseInsensitive));
                    if (pic >= 0) names.insert(t.mid(pic + kPic.size()).toUpper());
                }
            }
        }
    EXPECT_TRUE(names.contains(QStringLiteral("ME_PERIOD")));  // the measurement page names its pictures
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage img = LoadBitmapResource(name);
        ASSERT_FALSE(img.isNull());
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 128) ++opaque;
        EXPECT_GT(opaque, 12);
        EXPECT_EQ(img.height(), 16);
    }
    EXPECT_EQ(LoadBitmapResource(QStringLiteral("EDITOR_ARROW_BTNS")).size(), QSize(360, 16));
}

// On every panel of every page a user can open, the Adjustment page behind its
// access code included: each button's caption fits its face, each bound label
// is readable (its text within its width), no control lies over another or
// over a label, whichever sub-panels they sit on, and no sub-panel cuts off a
// control it holds; the same holds in the window's system, permanent-control
// and toolbar strips.
TEST_F(PageLooksTest, CaptionsFitTheirFacesAndNothingOverlapsOnEveryPage)
{
    QStringList faults;
    auto check = [&faults](QWidget* page, const QString& where) {
        struct TPlaced {
            TAppl_Switcher* control;
            QRect rect;  // in the page, without the face's outer 2 pixels neighbours may share
        };
        QList<TPlaced> placed;
        for (TAppl_Switcher* s : Switchers(page)) {
            if (!s->isVisible()) continue;
            placed.append({s, QRect(s->mapTo(page, QPoint(0, 0)), s->size()).adjusted(2, 2, -2, -2)});
            // A value box shows a setting; one bound to none shows its text as if disabled.
            if (dynamic_cast<TApplLabel*>(s) && !s->MyHandler())
                faults << where + QStringLiteral("value label ") + s->objectName() + QStringLiteral(" shows no setting");
            if (auto* g = dynamic_cast<TApplButtonsGrid*>(s)) {
                for (int i = 0; i < g->ButtonsCount(); ++i) {
                    bool picture = false;
                    const QString text = ShownCaption(g->Items()[i], picture);
                    const int room = g->GetButtonRect(i).Width() - 3 - (picture ? 31 : 0);
                    if (!text.isEmpty() && BoldWidth(g, text) > room)
                        faults << where + g->objectName() + QStringLiteral(": \"") + text + QLatin1Char('"');
                }
            } else if (auto* b = dynamic_cast<TCustomApplButton*>(s)) {
                bool picture = false;
                const QString text = ShownCaption(b->Caption(), picture);
                const int room = b->width() - 4 - 3 - (picture ? 31 : 0);
                if (!text.isEmpty() && BoldWidth(b, text) > room)
                    faults << where + b->objectName() + QStringLiteral(": \"") + text + QLatin1Char('"');
            }
        }
        for (int i = 0; i < placed.size(); ++i) {
            TAppl_Switcher* s = placed[i].control;
            for (int j = i + 1; j < placed.size(); ++j) {
                TAppl_Switcher* other = placed[j].control;
                if (s->isAncestorOf(other) || other->isAncestorOf(s)) continue;
                if (placed[i].rect.intersects(placed[j].rect))
                    faults << where + s->objectName() + QStringLiteral(" and ") + other->objectName() +
                                  QStringLiteral(" overlap");
            }
            // A control inside sub-panels shows whole: no panel between it and
            // its menu panel cuts it off (the menu panel itself scrolls).
            for (QWidget* p = s->parentWidget(); p && p != page && !dynamic_cast<TApplMenuPanel*>(p);
                 p = p->parentWidget())
                if (!p->rect().contains(QRect(s->mapTo(p, QPoint(0, 0)), s->size())))
                    faults << where + s->objectName() + QStringLiteral(" cut by ") + p->objectName();
            // The bound label: its text within its width, and no visible control over it.
            TMyBoundLabel* l = s->ApplCompLabel();
            if (!l || !l->isVisible() || l->Caption().isEmpty()) continue;
            if (BoldWidth(l, l->Caption()) > l->width())
                faults << where + QStringLiteral("label \"") + l->Caption() + QStringLiteral("\" cut");
            const QRect text(l->mapTo(page, QPoint(0, 0)), QSize(std::min(l->width(), BoldWidth(l, l->Caption())), 12));
            for (const TPlaced& other : placed)
                if (other.control != s && other.rect.intersects(text))
                    faults << where + QStringLiteral("label \"") + l->Caption() + QStringLiteral("\" under ") +
                                  other.control->objectName();
        }
    };
    for (const char* kind : {"Ch", "Acq", "Trig", "Displ", "Save", "Mark", "Meas", "Math", "Hist", "Eye", "Mask", "Util"})
        for (int panel = 1; panel <= 3; ++panel) {
            TAppleSideMenuForm* page = ShowLeft(QLatin1String(kind), panel);
            ASSERT_NE(page, nullptr);
            if (page->ActivePanel() == panel) check(page, QStringLiteral("%1/%2 ").arg(QLatin1String(kind)).arg(panel));
        }

    // Utility > Adjustment, with the code typed into the access dialog.
    platform::HeadlessDialogs()->QueueText(QStringLiteral("ZX7-11Q"));
    QAction* adjustment = W->Menus()->Action(QStringLiteral("actAdjustment"));
    ASSERT_NE(adjustment, nullptr);
    adjustment->trigger();
    Settle();
    TAppleSideMenuForm* page = SideMenuPageForms[0];
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->MenuName(), SMAdjustment);
    for (int panel = 1; panel <= 3; ++panel) {
        Remote(QStringLiteral(":Gui:SideMenu:Left:Page %1").arg(panel));
        Settle();
        ASSERT_EQ(page->ActivePanel(), panel);
        check(page, QStringLiteral("Adjustment/%1 ").arg(panel));
    }

    // The window's own strips: the system buttons, the permanent controls and the toolbar.
    for (QWidget* strip : {static_cast<QWidget*>(W->hspSystem), static_cast<QWidget*>(W->hspPermanent),
                           static_cast<QWidget*>(W->hspToolBar)}) {
        ASSERT_NE(strip, nullptr);
        check(strip, strip->objectName() + QLatin1Char(' '));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// Section headings of the display, marker and save pages: "Color" over the
// element list, "Default Colors" over its two buttons, "Color Palette" over
// the grade zones, "Reference Mode" over the marker reference button, and the
// save page's groups over their first controls; each heading
// shows whole, just above the first control it names and below the section
// before it, its text in line with that control's label.
TEST_F(PageLooksTest, SectionHeadingsStandAboveTheirControls)
{
    const struct {
        const char* kind;
        int panel;
        const char* heading;
        const char* first;  // the first control under it
    } sections[] = {{"Displ", 2, "Color", "ddlbItems"},
                    {"Displ", 2, "Default Colors", "AppleSideMenuCommandBtn3"},
                    {"Displ", 2, "Color Palette", "ApplLabel1"},
                    {"Mark", 1, "Reference Mode", "ooRefer"},
                    // The four groups of the Save/Recall page, each with its "Source"
                    // list where it has one.
                    {"Save", 1, "Actions for Memory", "bpActionMath"},
                    {"Save", 1, "Waveform Memory", "sMemoSel1"},
                    {"Save", 1, "Disk", "ApplRadioBtnsGrid5"},
                    {"Save", 1, "Setup", "cmdRecallSetup"}};
    int previousBottom = -1;
    QString previousKind;
    for (const auto& s : sections) {
        SCOPED_TRACE(s.heading);
        TAppleSideMenuForm* page = ShowLeft(QLatin1String(s.kind), s.panel);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->ActivePanel(), s.panel);
        if (previousKind != QLatin1String(s.kind)) previousBottom = -1;
        previousKind = QLatin1String(s.kind);
        QLabel* heading = nullptr;
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == QLatin1String(s.heading)) heading = l;
        ASSERT_NE(heading, nullptr);
        QWidget* first = page->findChild<QWidget*>(QLatin1String(s.first));
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->isVisible());
        // The first control's own label, when it shows a text, counts as its top.
        int top = first->mapTo(page, QPoint(0, 0)).y();
        int labelLeft = -1;
        if (auto* sw = dynamic_cast<TAppl_Switcher*>(first); sw && sw->ApplCompLabel() && sw->ApplCompLabel()->isVisible() &&
                                                              !sw->ApplCompLabel()->Caption().isEmpty()) {
            top = std::min(top, sw->ApplCompLabel()->mapTo(page, QPoint(0, 0)).y());
            labelLeft = sw->ApplCompLabel()->mapTo(page, QPoint(0, 0)).x();
        }
        const QRect h(heading->mapTo(page, QPoint(0, 0)), heading->size());
        // Its text starts where the control's own label starts.
        if (labelLeft >= 0) {
            EXPECT_EQ(h.left(), labelLeft);
        }
        EXPECT_LE(h.bottom(), top);
        EXPECT_LT(top - h.bottom(), 12);
        EXPECT_GT(h.top(), previousBottom);
        EXPECT_GE(heading->width(), QFontMetrics(heading->font()).horizontalAdvance(heading->text()));
        previousBottom = top;
    }
}

// A page longer than the default window scrolls with the wheel as it does
// with a drag: down until its last control stands whole above the bottom
// edge, up until the first one is back in its place, and no further either
// way. While more of it lies beyond an edge, a sign at that edge says so.
TEST_F(PageLooksTest, WheelScrollsALongPageAndSignsShowWhatLiesBeyond)
{
    W->resize(1280, 730);  // the default window
    Settle();
    const struct {
        const char* kind;
        int panel;
        const char* grid;  // a selector pressed first (none: nullptr)
        int item;
        const char* mustShow;  // a control hidden below the edge at first
    } cases[] = {{"Util", 2, "rgParameters", 1, "edFallTime"},  // Demo > Horizontal: Rise Time, Fall Time
                 {"Displ", 1, nullptr, 0, nullptr},
                 {"Ch", 1, nullptr, 0, nullptr},
                 {"Meas", 1, nullptr, 0, nullptr}};
    // One notch of the wheel: a turn of 15 degrees, with the pointer over the panel.
    auto turn = [](TAppleSideMenuForm* page, TApplMenuPanel* panel, int notches) {
        const QPoint at = panel->mapTo(page, QPoint(panel->width() / 2, panel->height() / 2));
        QWheelEvent e(at, page->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &e);
        return e.isAccepted();
    };
    // Where a control stands in the panel.
    auto topIn = [](QWidget* w, QWidget* panel) { return w->mapTo(panel, QPoint(0, 0)).y(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(QLatin1String(c.kind)).arg(c.panel).toStdString());
        TAppleSideMenuForm* page = ShowLeft(QLatin1String(c.kind), c.panel);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->ActivePanel(), c.panel);
        if (c.grid) {
            auto* grid = Named<TApplButtonsGrid>(page, c.grid);
            ASSERT_NE(grid, nullptr);
            ClickGridButton(grid, c.item);
            Settle();
        }
        TApplMenuPanel* panel = page->TopPanel();
        ASSERT_NE(panel, nullptr);
        // The first and the last of the controls shown.
        QList<TAppl_Switcher*> shown;
        for (TAppl_Switcher* s : Switchers(panel))
            if (s->isVisible()) shown << s;
        ASSERT_FALSE(shown.isEmpty());
        TAppl_Switcher* first = shown[0];
        TAppl_Switcher* last = shown[0];
        for (TAppl_Switcher* s : shown) {
            if (topIn(s, panel) < topIn(first, panel)) first = s;
            if (topIn(s, panel) + s->height() > topIn(last, panel) + last->height()) last = s;
        }
        if (c.mustShow) {
            auto* hidden = page->findChild<QWidget*>(QLatin1String(c.mustShow));
            ASSERT_NE(hidden, nullptr);
            ASSERT_TRUE(hidden->isVisible());
            last = dynamic_cast<TAppl_Switcher*>(hidden);
            ASSERT_NE(last, nullptr);
        }
        const int firstTop = topIn(first, panel);
        // Where each bound label stands beside its control.
        QList<QPair<TAppl_Switcher*, QPoint>> labels;
        for (TAppl_Switcher* s : shown)
            if (TMyBoundLabel* l = s->ApplCompLabel(); l && l->isVisible()) labels.append({s, l->pos() - s->pos()});
        ASSERT_GT(topIn(last, panel) + last->height(), panel->height()) << "the page fits the window";
        // Only the lower edge cuts the page: its sign shows, drawn (the chevron
        // in the scroll marker's grey), the upper one does not.
        QWidget* below = page->MoreBelowSign();
        QWidget* above = page->MoreAboveSign();
        ASSERT_TRUE(below && above);
        Settle();
        EXPECT_TRUE(below->isVisible());
        EXPECT_FALSE(above->isVisible());
        EXPECT_EQ(below->mapTo(page, QPoint(0, below->height())).y(), panel->mapTo(page, QPoint(0, panel->height())).y());
        EXPECT_GT(CountColour(Grab(below), qRgb(0x5F, 0x5F, 0x5F)) + CountColour(Grab(below), qRgb(0x60, 0x60, 0x60)), 4);

        // Down: each notch moves the controls up, until the last one stands
        // whole inside the panel (a drag springs back to the same place).
        int before = topIn(first, panel);
        int notches = 0;
        while (notches < 100) {
            EXPECT_TRUE(turn(page, panel, -1)) << "the page takes the wheel";
            ++notches;
            const int now = topIn(first, panel);
            if (now == before) break;
            EXPECT_LT(now, before);
            before = now;
        }
        EXPECT_GT(notches, 1);
        EXPECT_LE(topIn(last, panel) + last->height(), panel->height());
        for (const auto& [control, offset] : labels)
            EXPECT_EQ(control->ApplCompLabel()->pos() - control->pos(), offset) << "label " << control->objectName().toStdString();
        EXPECT_EQ(panel->ScrollOffset(), std::min(0, panel->height() - panel->GetContentExtent()));
        Settle();
        EXPECT_FALSE(below->isVisible());
        EXPECT_TRUE(above->isVisible());
        EXPECT_EQ(above->mapTo(page, QPoint(0, 0)).y(), panel->mapTo(page, QPoint(0, 0)).y());

        // Up: back to the start, and not past it.
        for (int i = 0; i < notches + 2; ++i) turn(page, panel, 1);
        EXPECT_EQ(topIn(first, panel), firstTop);
        EXPECT_EQ(panel->ScrollOffset(), 0);
        Settle();
        EXPECT_TRUE(below->isVisible());
        EXPECT_FALSE(above->isVisible());
    }
    // A page that fits shows no sign and does not move.
    TAppleSideMenuForm* page = ShowLeft(QStringLiteral("Trig"), 2);
    ASSERT_NE(page, nullptr);
    TApplMenuPanel* panel = page->TopPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_LE(panel->GetContentExtent(), panel->height());
    EXPECT_TRUE(turn(page, panel, -3));
    EXPECT_EQ(panel->ScrollOffset(), 0);
    Settle();
    EXPECT_FALSE(page->MoreBelowSign()->isVisible());
    EXPECT_FALSE(page->MoreAboveSign()->isVisible());
}

} // namespace
