// Button grids: layout and hit testing, selector and check groups through
// their handlers, disabled items, the keyboard focus marker and hover reports.
#include "ControlBindingTest.h"

#include "framework/ButtonGrids.h"

using namespace ctltest;
using fwtest::Calls;

namespace {

QStringList Names(int n)
{
    QStringList l;
    for (int i = 0; i < n; ++i) l << QStringLiteral("B%1").arg(i);
    return l;
}

// Centre of button i.
QPoint Centre(const TApplButtonsGrid* g, int i)
{
    const TRectL r = g->GetButtonRect(i);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// A pixel of button i's face clear of its caption, on the row that holds the
// skin's middle row.
QRgb FacePx(const QImage& img, const TApplButtonsGrid* g, int i)
{
    const TRectL r = g->GetButtonRect(i);
    return Px(img, r.Left + 4, r.Top + 10);
}

int CountNot(const QImage& img, const QRect& r, QRgb c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += Px(img, x, y) != c;
    return n;
}

} // namespace

TEST_F(ControlsTest, GridGeometryAndHitTest)
{
    auto* g = new TApplPassiveBtnsGrid(Form);
    g->setGeometry(4, 20, 104, 24);
    g->SetColumns(2);
    g->SetItems(Names(2));
    EXPECT_EQ(g->GetButtonRect(0), (TRectL{2, 2, 53, 22}));
    EXPECT_EQ(g->GetButtonRect(1), (TRectL{52, 2, 102, 22}));
    struct Hit { int x, y, button; };
    for (const Hit h : {Hit{2, 10, -1}, Hit{3, 10, 0}, Hit{51, 10, 0}, Hit{52, 10, -1}, Hit{53, 10, 1},
                        Hit{100, 10, 1}, Hit{101, 10, -1}, Hit{30, 3, -1}, Hit{30, 4, 0}, Hit{30, 22, -1}}) {
        EXPECT_EQ(g->ButtonAt(h.x, h.y), h.button) << h.x << "," << h.y;
    }
    // A disabled item is reported as index - 1000 and not pressed.
    g->SetDisabledBtns(ItemBit(1));
    EXPECT_EQ(g->ButtonAt(60, 10), 1 - 1000);
    Press(g, {60, 10});
    EXPECT_EQ(g->ItemIndex(), -1);
    EXPECT_EQ(g->PressedButton(), -1);
    Release(g, {60, 10});

    // Five items in two columns filled column by column: three rows, item 3
    // at row 0 column 1, the cell at row 2 column 1 empty.
    g->SetItems(Names(5));
    g->SetRowsHeight(19);
    EXPECT_EQ(g->height(), 3 * 19 + 5);
    EXPECT_EQ(g->GetCellButton(0, 1), 3);
    EXPECT_EQ(g->GetCellButton(2, 1), -1);
    bool l, t, r, b;
    g->InnerSides(3, l, t, r, b);
    EXPECT_TRUE(l && !t && !r && b);
    g->InnerSides(2, l, t, r, b);
    EXPECT_TRUE(!l && t && r == false && !b);
    g->SetByString(true);
    EXPECT_EQ(g->GetCellButton(0, 1), 1);
    EXPECT_EQ(g->GetCellButton(2, 1), -1);
}

TEST_F(ControlsTest, KeyboardMarkerSkipsEmptyCellsAndUnfocusableButtons)
{
    auto* g = new TApplPassiveBtnsGrid(Form);
    g->setGeometry(4, 20, 104, 62);
    g->SetColumns(2);
    g->SetItems(Names(5));  // column-major: rows (0,3) (1,4) (2,-)
    g->SetDisabledBtns(ItemBit(1));
    g->SetHasFocus(true);
    ASSERT_EQ(g->FocusedButton(), 0);
    struct Step { int key; int expected; };
    const Step steps[] = {
        {Qt::Key_Right, 3},  // reading order: 0, 3, 1(disabled), 4, 2
        {Qt::Key_Right, 4},
        {Qt::Key_Down, 2},   // nothing below 4: as Right
        {Qt::Key_Right, 2},  // last: stays
        {Qt::Key_Up, 0},     // 1 above is disabled
        {Qt::Key_Left, 0},   // first: stays
    };
    for (const Step& s : steps) {
        Key(g, QEvent::KeyPress, s.key);
        EXPECT_EQ(g->FocusedButton(), s.expected) << s.key;
    }
    // Space presses the marked button as one momentary press.
    Key(g, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(g->ItemIndex(), 0);
    Key(g, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(g->ItemIndex(), -1);
}

TEST_F(ControlsTest, RadioGridFollowsItsSelectorAndRefusesDisabledItems)
{
    auto* g = new TApplRadioBtnsGrid(Form);
    g->setGeometry(4, 20, 154, 24);
    g->SetColumns(3);
    g->SetItems({QStringLiteral("N"), QStringLiteral("A"), QStringLiteral("E")});  // short: faces clear of text
    g->SetMnemonics(QStringLiteral(":Acq:Mode"));
    ASSERT_EQ(g->MyHandler(), AcqMode);
    EXPECT_TRUE(ErrorLog->Recent().isEmpty());

    Calls.clear();
    Click(g, Centre(g, 1));
    EXPECT_EQ(AcqMode->GetValueForProgram(), 1);
    EXPECT_EQ(g->ItemIndex(), 1);
    ASSERT_EQ(fwtest::CountAfter(AcqMode), 1);
    EXPECT_EQ(Calls.back().Cause, wcvFromSwitcherA);

    // A remote change moves the selection on the grid.
    Remote(QStringLiteral("ACQ:MODE ENVELOPE"));
    EXPECT_EQ(g->ItemIndex(), 2);

    // A disabled item cannot be chosen, neither by a click nor by a press sent
    // by program code (which always means button 0).
    AcqMode->SetDisableBtns(ItemBit(0));
    EXPECT_EQ(g->DisabledBtns(), ItemBit(0));
    Click(g, Centre(g, 0));
    EXPECT_EQ(AcqMode->GetValueForProgram(), 2);
    ProgramPress(g);
    Release(g, {0, 0});
    EXPECT_EQ(AcqMode->GetValueForProgram(), 2);
    EXPECT_EQ(g->ItemIndex(), 2);

    // Faces: the disabled item shows the parent colour through its empty face,
    // the selected one is blue, the other one white-grey.
    const QImage img = Grab(g);
    EXPECT_EQ(FacePx(img, g, 0), QColor(0xAD, 0xAE, 0xB6).rgb() & 0xFFFFFF);
    EXPECT_EQ(FacePx(img, g, 1), 0xEEEEEEu);
    EXPECT_EQ(FacePx(img, g, 2), 0x74AAC6u);

    // The item count differs from the handler's: a diagnostic, the grid works.
    auto* g2 = new TApplRadioBtnsGrid(Form);
    g2->SetItems(Names(2));
    g2->SetMnemonics(QStringLiteral(":Acq:Mode"));
    EXPECT_TRUE(LogHas(QStringLiteral("2 кнопок, а у её Хандлера 3")));
}

TEST_F(ControlsTest, RadioGridMovesTheMarkerOffTheSelectedButton)
{
    auto* g = new TApplRadioBtnsGrid(Form);
    g->setGeometry(4, 20, 154, 24);
    g->SetColumns(3);
    g->SetItems({QStringLiteral("Normal"), QStringLiteral("Average"), QStringLiteral("Envelope")});
    g->SetMnemonics(QStringLiteral(":Acq:Mode"));
    g->SetHasFocus(true);
    // The selected button 0 is not focusable while others are enabled.
    EXPECT_EQ(g->FocusedButton(), 1);
    Key(g, QEvent::KeyPress, Qt::Key_Space);
    Key(g, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(AcqMode->GetValueForProgram(), 1);
    EXPECT_EQ(g->FocusedButton(), 2);
    // Pressing the selected button keeps the selection.
    Click(g, Centre(g, 1));
    EXPECT_EQ(AcqMode->GetValueForProgram(), 1);
}

TEST_F(ControlsTest, CheckGridTogglesItemsAndReportsHowTheyWereChanged)
{
    AcqAction->SetRightButtonEnable(true);
    auto* g = new TApplCheckBtnsGrid(Form);
    g->setGeometry(4, 20, 154, 24);
    g->SetColumns(3);
    g->SetItems({QStringLiteral("Beep"), QStringLiteral("Save"), QStringLiteral("Stop")});
    g->SetMnemonics(QStringLiteral(":Acq:Action"));
    ASSERT_TRUE(g->RightButtonEnabled());

    Click(g, Centre(g, 0));
    EXPECT_EQ(AcqAction->GetValueForProgram(), ItemBit(0));
    EXPECT_EQ(AcqAction->WhoChangeSwitcher(), wchswLeftBtn);
    Click(g, Centre(g, 2), Qt::RightButton);
    EXPECT_EQ(AcqAction->GetValueForProgram(), ItemBit(0) | ItemBit(2));
    EXPECT_EQ(AcqAction->WhoChangeSwitcher(), wchswRightBtn);
    g->SetHasFocus(true);  // marker on the last pressed button, 2
    Key(g, QEvent::KeyPress, Qt::Key_Space);
    Key(g, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(AcqAction->GetValueForProgram(), ItemBit(0));
    EXPECT_EQ(AcqAction->WhoChangeSwitcher(), wchswKbdSpace);
    g->SetHasFocus(false);

    // Remote changes and disabling reach the grid.
    Remote(QStringLiteral("ACQ:ACTION SAVE,STOP"));
    EXPECT_EQ(g->DownedBtns(), ItemBit(1) | ItemBit(2));
    AcqAction->SetDisableBtns(ItemBit(1) | ItemBit(0));
    Click(g, Centre(g, 1));
    ProgramPress(g);  // button 0, disabled
    Release(g, {0, 0});
    EXPECT_EQ(AcqAction->GetValueForProgram(), ItemBit(1) | ItemBit(2));
    AcqAction->SetDisableBtns(ItemBit(1));

    const QImage img = Grab(g);
    EXPECT_EQ(FacePx(img, g, 0), 0xEEEEEEu);
    EXPECT_EQ(FacePx(img, g, 2), 0x74AAC6u);

    // Without right-button support a right press does nothing.
    AcqAction->SetRightButtonEnable(false);
    auto* g2 = new TApplCheckBtnsGrid(Form);
    g2->setGeometry(4, 60, 154, 24);
    g2->SetColumns(3);
    g2->SetItems({QStringLiteral("Beep"), QStringLiteral("Save"), QStringLiteral("Stop")});
    g2->SetMnemonics(QStringLiteral(":Acq:Action"));
    Click(g2, Centre(g2, 0), Qt::RightButton);
    EXPECT_EQ(AcqAction->GetValueForProgram(), ItemBit(1) | ItemBit(2));
}

TEST_F(ControlsTest, PassiveGridPressesMomentarilyAndReportsHover)
{
    auto* g = new TApplPassiveBtnsGrid(Form);
    g->setGeometry(4, 20, 104, 24);
    g->SetColumns(2);
    g->SetItems(Names(2));
    std::vector<int> hover;
    g->OnMouseAboveButton = [&](TAppleStyleControlAbstract*, int b) { hover.push_back(b); };
    std::vector<int> pressed;
    g->OnUpdateMe = [&](TAppl_Switcher* s) { pressed.push_back(static_cast<TApplPassiveBtnsGrid*>(s)->ItemIndex()); };
    MoveTo(g, {20, 10});
    MoveTo(g, {25, 10});  // same button: no new report
    MoveTo(g, {52, 10});
    MoveTo(g, {70, 10});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(g, &leave);
    EXPECT_EQ(hover, (std::vector<int>{0, -1, 1, -5}));

    Press(g, {70, 10});
    EXPECT_EQ(g->ItemIndex(), 1);
    Release(g, {70, 10});
    EXPECT_EQ(g->ItemIndex(), -1);
    EXPECT_EQ(pressed, (std::vector<int>{1}));
}

TEST_F(ControlsTest, GridWithoutItemsOrHandlerShowsDisabledFaces)
{
    const QRgb panel = QColor(0xAD, 0xAE, 0xB6).rgb() & 0xFFFFFF;
    auto* empty = new TApplRadioBtnsGrid(Form);
    empty->setGeometry(4, 20, 104, 24);
    const QImage e = Grab(empty);
    EXPECT_EQ(Px(e, 6, 12), panel);                               // the disabled face is hollow,
    EXPECT_NE(Px(e, 2, 12), panel);                               // has a faint border
    EXPECT_GT(CountNot(e, QRect(40, 5, 24, 14), panel), 5);       // and the caption "No"

    // Bound to nothing and not ignoring that: every button disabled-looking,
    // presses still recorded.
    auto* g = new TApplRadioBtnsGrid(Form);
    g->setGeometry(4, 60, 104, 24);
    g->SetColumns(2);
    g->SetItems(Names(2));
    g->SetHandlerMayBeAbsent(true);
    const QImage img = Grab(g);
    EXPECT_EQ(FacePx(img, g, 0), panel);
    EXPECT_EQ(FacePx(img, g, 1), panel);
    Click(g, Centre(g, 1));
    EXPECT_EQ(g->ItemIndex(), 1);
}

TEST_F(ControlsTest, IconDescriptorsCarryAGridsIconsToOtherControls)
{
    auto* g = new TApplPassiveBtnsGrid(Form);
    g->setGeometry(4, 20, 104, 24);
    g->SetColumns(2);
    g->SetItems(Names(2));
    g->SetStoreIconsInfo(true);
    g->SetIcons_WO_BG(QStringLiteral("1"));
    g->SetIcons_Orders(QStringLiteral("1:5"));
    g->SetIcons_Res(QStringLiteral("EDITOR_ARROW_BTNS"));
    ASSERT_TRUE(g->IconsInfo().has_value());
    EXPECT_EQ(*g->IconsInfo(), (QStringList{QStringLiteral("EDITOR_ARROW_BTNS,0,0,24,16,1,1,0,0,0,0"),
                                            QStringLiteral("EDITOR_ARROW_BTNS,120,0,144,16,1,0,0,0,0,0")}));
    // Another grid shows the same icon from the descriptor after "###"; a bare
    // "###" shows none.
    auto* other = new TApplPassiveBtnsGrid(Form);
    other->setGeometry(4, 60, 104, 24);
    other->SetColumns(2);
    other->SetItems({QStringLiteral("###") + g->IconsInfo()->at(1), QStringLiteral("###")});
    const QImage img = Grab(other);
    auto darkPixels = [&](int i) {
        const TRectL r = other->GetButtonRect(i);
        int n = 0;
        for (int y = r.Top + 3; y < r.Bottom - 3; ++y)
            for (int x = r.Left + 3; x < r.Right - 3; ++x) n += qGray(img.pixel(x, y)) < 0x80;
        return n;
    };
    EXPECT_GT(darkPixels(0), 10);
    EXPECT_EQ(darkPixels(1), 0);
}
