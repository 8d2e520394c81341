// Drop-down lists: the pop-up list shows the enabled items and hands the
// choice to the selector, source or run-time list handler; keys skip disabled
// items; binding mismatches are reported.
#include "ControlBindingTest.h"

#include <QScreen>

#include "framework/DropDownLists.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"

using namespace ctltest;

namespace {

// Clicks the line at a position of the open pop-up list.
void ChooseLine(TCustomDropDownListBox* b, int position)
{
    TInternalDropDownListBox* l = b->DropDownList();
    ASSERT_NE(l, nullptr);
    Click(l, {10, 1 + position * l->ItemHeight() + 9});
}

void Open(TCustomDropDownListBox* b)
{
    Press(b, {10, 10});
    Release(b, {10, 10});
}

template <class T>
T* MakeList(QWidget* form, const QString& path, const QStringList& items = {}, const QString& name = QString())
{
    auto* b = new T(form);
    b->setObjectName(name.isEmpty() ? QStringLiteral("ddl") : name);
    b->setGeometry(10, 40, 120, 24);
    if constexpr (std::is_same_v<T, TDropDownListBox>) b->SetItems(items);
    b->SetMnemonics(path);
    b->show();
    return b;
}

} // namespace

TEST_F(ControlsTest, SelectorListShowsEnabledItemsAndChooses)
{
    AcqMode->SetDisableBtns(ItemBit(1));
    auto* b = MakeList<TDropDownListBox>(Form, QStringLiteral(":Acq:Mode"),
                                         {QStringLiteral("Normal"), QStringLiteral("Average"), QStringLiteral("Envelope")});
    EXPECT_EQ(b->height(), 24);
    EXPECT_EQ(b->GetItemText(), QStringLiteral("Normal"));
    EXPECT_EQ(b->CountOfEnabledItems(), 2);
    EXPECT_EQ(b->ListPositionOfItem(1), 255);
    EXPECT_FALSE(LogHas(QStringLiteral("кнопок")));

    // Either part of the box opens the list; it holds the enabled items only.
    struct Hit { int x, y, part; };
    for (const Hit h : {Hit{2, 10, -1}, Hit{3, 10, 0}, Hit{99, 10, 0}, Hit{100, 10, 1}, Hit{116, 10, 1},
                        Hit{117, 10, -1}, Hit{10, 21, -1}}) {
        EXPECT_EQ(b->ButtonAt(h.x, h.y), h.part) << h.x << "," << h.y;
    }
    Open(b);
    ASSERT_NE(b->DropDownList(), nullptr);
    EXPECT_EQ(b->DropDownList()->Items(), (QStringList{"Normal", "Envelope"}));
    EXPECT_EQ(b->DropDownList()->height(), 2 * 18 + 2);
    EXPECT_EQ(b->DropDownList()->width(), 116);
    // The second line is the third item.
    ChooseLine(b, 1);
    EXPECT_EQ(b->DropDownList(), nullptr);
    EXPECT_EQ(AcqMode->GetValueForProgram(), 2);
    EXPECT_EQ(b->ItemIndex(), 2);
    EXPECT_EQ(fwtest::Calls.back().Cause, wcvFromSwitcherA);

    // Keys: Up skips the disabled item, Down at the last enabled item does nothing.
    Key(b, QEvent::KeyPress, Qt::Key_Down);
    EXPECT_EQ(AcqMode->GetValueForProgram(), 2);
    Key(b, QEvent::KeyPress, Qt::Key_Up);
    EXPECT_EQ(AcqMode->GetValueForProgram(), 0);
    Key(b, QEvent::KeyPress, Qt::Key_Down);
    EXPECT_EQ(AcqMode->GetValueForProgram(), 2);
    // Alt+Down opens, Escape closes; a press outside the list only closes it.
    Key(b, QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
    ASSERT_NE(b->DropDownList(), nullptr);
    Key(b, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(b->DropDownList(), nullptr);
    Open(b);
    Click(b->DropDownList(), {10, 500});
    EXPECT_EQ(b->DropDownList(), nullptr);
    EXPECT_EQ(AcqMode->GetValueForProgram(), 2);
    // A new open replaces a list that is still open.
    Open(b);
    Open(b);
    ASSERT_NE(b->DropDownList(), nullptr);
    // The handler's value shown without telling it back.
    fwtest::Calls.clear();
    AcqMode->ChangeValueFromProgram(0);
    EXPECT_EQ(b->GetItemText(), QStringLiteral("Normal"));
    EXPECT_EQ(fwtest::CountAfter(AcqMode), 1);
}

TEST_F(ControlsTest, DropDownBindingMismatches)
{
    MakeList<TDropDownListBox>(Form, QStringLiteral(":Acq:Mode"), {QStringLiteral("A"), QStringLiteral("B")},
                               QStringLiteral("lstMode"));
    EXPECT_TRUE(LogHas(QStringLiteral("У Дроп-Даун Списка Name: lstMode Owner: TestForm (Caption: ) 2 кнопок, а у её Хандлера 3")));
    ErrorLog->Clear();
    MakeList<TDropDownListBox>(Form, QStringLiteral(":Acq:Mode"), {QStringLiteral("A")},
                               QStringLiteral("lstDiffBtnCnt"));
    MakeList<TDropDownListBox>(Form, QStringLiteral(":Acq:Mode"), {QStringLiteral("N/U")});
    EXPECT_TRUE(ErrorLog->Recent().isEmpty());
    auto* wrong = MakeList<TDropDownListBox>(Form, QStringLiteral(":Ch1:Scale"), {});
    EXPECT_TRUE(LogHas(QStringLiteral("Хандлер не TRadioSwApplHandler")));
    EXPECT_EQ(wrong->GetItemText(), QStringLiteral("Bad Items"));
    // Unbound lists still change their own item and tell nobody.
    auto* unbound = MakeList<TSourceListBox>(Form, QStringLiteral(":No:Handler"));
    EXPECT_EQ(unbound->GetItemText(), QStringLiteral("No Items"));
    Open(unbound);
    ChooseLine(unbound, 0);
    auto* fly = MakeList<TFlyListBox>(Form, QStringLiteral(":Acq:Mode"));
    EXPECT_TRUE(LogHas(QStringLiteral("У флай лист-бокса Name: ddl")));
    EXPECT_EQ(fly->GetItemText(), QStringLiteral("No Items"));
    // More than 64 items cannot be mapped.
    QStringList many;
    for (int i = 0; i < 65; ++i) many << QString::number(i);
    auto* big = MakeList<TDropDownListBox>(Form, QStringLiteral("None Handler"), many);
    EXPECT_THROW(big->SetListDisabledBtns(0), ERangeError);
    // Item masks: items 63 to 255 share the last bit; a higher index has none.
    EXPECT_EQ(ItemBit(62), std::uint64_t(1) << 62);
    EXPECT_EQ(ItemBit(255), ItemBit(63));
    EXPECT_THROW(ItemBit(256), ERangeError);
}

TEST_F(ControlsTest, SourceListHiddenDisabledAndColours)
{
    auto* src = Root->AddSourceListBoxHandler(
        0, QStringLiteral("Test:Source"), QStringLiteral("Ch1,Ch2,Ch3,Ch4"), [] { return QStringLiteral("Ch1,Ch2,Ch3,Ch4"); },
        [](int item, TColor& t, TColor& bg) { t = TColor(item); bg = 0x100 + TColor(item); }, &fwtest::RecordAfter);
    src->SetCommonHiddenBtns(ItemBit(1));
    src->SetIndividualDisableBtns(ItemBit(2));
    auto* b = MakeList<TSourceListBox>(Form, QStringLiteral(":Test:Source"));
    EXPECT_EQ(b->ItemsText(), (QStringList{"Ch1", "Ch2  (Hidden)", "Ch3", "Ch4"}));
    EXPECT_FALSE(LogHas(QStringLiteral("кнопок")));
    Open(b);
    ASSERT_NE(b->DropDownList(), nullptr);
    EXPECT_EQ(b->DropDownList()->Count(), 3);
    ChooseLine(b, 2);
    EXPECT_EQ(src->GetValueForProgram(), 3);
    TColor t1, b1;
    b->ColorsOfItem(3, t1, b1);
    EXPECT_EQ(t1, 3u);
    EXPECT_EQ(b1, 0x103u);
    EXPECT_FALSE(Grab(b).isNull());
}

TEST_F(ControlsTest, FlyListAndDelimitedItems)
{
    auto* b = MakeList<TFlyListBox>(Form, QStringLiteral(":Mem:List"));
    EXPECT_EQ(b->ItemsText(), (QStringList{"a", "b", "c"}));
    Open(b);
    ChooseLine(b, 1);
    EXPECT_EQ(MemList->GetValueForProgram(), 1);
    // A run-time list longer than the 64 mapped positions still offers and
    // chooses every item.
    QStringList many;
    for (int i = 0; i < 300; ++i) many << QStringLiteral("i%1").arg(i);
    MemList->SetItemsDelimitedStrings(many.join(QLatin1Char(',')));
    Open(b);
    ASSERT_NE(b->DropDownList(), nullptr);
    EXPECT_EQ(b->DropDownList()->Count(), 300);
    ChooseLine(b, 299);
    EXPECT_EQ(MemList->GetValueForProgram(), 299);
    MemList->SetItemsDelimitedStrings(QStringLiteral("\"x, y\",z"));
    EXPECT_EQ(b->ItemsText(), (QStringList{"x, y", "z"}));

    struct Case { QString text; QStringList items; };
    const Case cases[] = {
        {QStringLiteral(" a , b "), {"a", "b"}},
        {QStringLiteral("a b"), {"a", "b"}},
        {QStringLiteral("\"a \"\"q\"\" b\",c"), {"a \"q\" b", "c"}},
        {QStringLiteral("a,"), {"a", ""}},
        {QStringLiteral("a,,b"), {"a", "", "b"}},
        {QString(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadDelimitedItems(c.text), c.items) << c.text.toStdString();
}

TEST_F(ControlsTest, DropDownColumnsWidthAndScreenBottom)
{
    auto* b = MakeList<TDropDownListBox>(Form, QStringLiteral("None Handler"),
                                         {QStringLiteral("Short\tx"),
                                          QStringLiteral("A rather long first column\tand a long second one")});
    EXPECT_EQ(b->GetItemText(), QStringLiteral("Short\tx"));  // a selector list shows the item as it is
    b->SetAddedWidth(260);
    Open(b);
    ASSERT_NE(b->DropDownList(), nullptr);
    const auto w = b->WidthOfColumns();
    EXPECT_GT(w[0], 0);
    EXPECT_GT(w[1], 0);
    EXPECT_EQ(b->DropDownWidth(), std::min(std::max(116, w[0] + w[1] + 20), 120 + 260));
    EXPECT_GT(b->DropDownList()->TabStop(), w[0]);
    Key(b, QEvent::KeyPress, Qt::Key_Escape);

    // A list that would pass the screen bottom is moved up.
    QScreen* s = Form->screen();
    ASSERT_NE(s, nullptr);
    const int bottom = s->geometry().bottom() + 1;
    QStringList many;
    for (int i = 0; i < 10; ++i) many << QString::number(i);
    b->SetItems(many);
    const QPoint g = b->mapToGlobal(QPoint(0, 0));
    b->move(b->x(), b->y() + (bottom - 30) - g.y());
    Open(b);
    ASSERT_NE(b->DropDownList(), nullptr);
    const QRect r = b->DropDownList()->geometry();
    EXPECT_EQ(r.height(), 10 * 18 + 2);
    EXPECT_EQ(r.y() + r.height(), bottom + 1);
}
