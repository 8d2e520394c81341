// The optical page of the running program: no instrument offers it (its
// toolbar button stays disabled and a remote request falls back to the
// channel page), and when the program shows it, as it shows every page kind
// for the English language file, it carries the converter's controls on
// paths no setting answers, marks the defined calibration points and points
// the point controls to the chosen point.
#include "CalibrationFixture.h"

#include <QLabel>
#include <QTest>
#include <utility>
#include <vector>

#include "calibration/OEConverter.h"
#include "calibration/OEConverterPage.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/SideMenuPage.h"
#include "shell/MainWindow.h"

namespace {

// The page is opened directly with ShowSideMenuPage, and its controls are compared with tables of
// captions, paths, items and positions. User points live in the global block that OECalibration()
// returns, so the fixture copies that block before the program starts and puts it back at the end
// of each test. Tests that need certain points call DefinePoints before ShowPage, so the page
// opens with them in place. Text turns Qt strings into std::string, which a failed comparison
// prints in readable form.
std::string Text(const QString& s) { return s.toStdString(); }

// The click is a real mouse event at the middle of the button, in the grid's own coordinates, so
// it passes through the grid's normal handling, including its refusal of disabled buttons.
void ClickGridButton(TApplButtonsGrid* grid, int i)
{
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->GetButtonRect(i).ToQRect().center());
}

class OEConverterPageTest : public CalibrationFixture {
protected:
    void SetUp() override
    {
        CalibrationFixture::SetUp();
        // Copied before Start(), so that changes made by the start itself are undone as well as
        // those of the test.
        FSaved = OECalibration();
        Start();
    }
    void TearDown() override
    {
        // Restored before the base class takes the program down, and also after a failed
        // assertion.
        OECalibration() = FSaved;
        CalibrationFixture::TearDown();
    }
    // The page on the right side, shown the way the program shows every kind.
    TOE_Conv_SM_Apple* ShowPage()
    {
        ShowSideMenuPage(SMOptic, somRight, 0, 0);
        // The cast gives null when another page or none is in the slot, so callers assert the
        // result before using it.
        return dynamic_cast<TOE_Conv_SM_Apple*>(SideMenuPageForms[somRight]);
    }
    // Defines exactly the given user points (index, wavelength in metres).
    static void DefinePoints(const std::vector<std::pair<int, double>>& points)
    {
        TOECalibration& oe = OECalibration();
        // Every point is cleared first, so none is left from an earlier case. Zero lies below the
        // smallest wavelength that counts as a point.
        oe.CalWavelen.fill(0);
        for (const auto& [index, metres] : points) oe.CalWavelen[size_t(index)] = metres;
    }

    // Held by value: a reference would only assign the block to itself when restoring.
    TOECalibration FSaved;
};

} // namespace

TEST_F(OEConverterPageTest, NoInstrumentOffersTheOpticsPage)
{
    // With the page class registered, its absence in the checks below comes from the refused click
    // and request, not from a page that cannot be created.
    ASSERT_TRUE(IsSideMenuPageClassRegistered(SMOptic));
    TApplCheckBtnsGrid* toolbar = Morda_fr()->MainToolbars;
    ASSERT_NE(toolbar, nullptr);
    // The page kind serves both as the bit number in the disabled mask and as the index of the
    // button's text.
    EXPECT_TRUE(toolbar->DisabledBtns() & (1u << SMOptic));
    EXPECT_TRUE(toolbar->Items()[SMOptic].isEmpty());

    // The user's click on the empty button opens nothing.
    ClickGridButton(toolbar, SMOptic);
    // Every slot is searched, so the page would be found on whichever side it had opened.
    for (TAppleSideMenuForm* page : SideMenuPageForms) EXPECT_EQ(dynamic_cast<TOE_Conv_SM_Apple*>(page), nullptr);
    EXPECT_NE(GetSideMenuKind(somLeft), SMOptic);

    // A remote request for it shows the channel page instead.
    Exec(QStringLiteral(":Gui:SideMenu:Right:Menu R2"));
    EXPECT_EQ(Exec(QStringLiteral(":Gui:SideMenu:Right:Menu?")), QStringLiteral("CH"));
    EXPECT_EQ(dynamic_cast<TOE_Conv_SM_Apple*>(SideMenuPageForms[somRight]), nullptr);
    // The null cast above would also hold for an empty slot; this makes sure that some page is
    // there.
    EXPECT_NE(SideMenuPageForms[somRight], nullptr);
}

TEST_F(OEConverterPageTest, PageCarriesTheConverterControlsOnUnansweredPaths)
{
    TOE_Conv_SM_Apple* p = ShowPage();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(Text(p->MenuCaption()->text()), "Optic");
    // One panel: a one-line header without a panel selector.
    EXPECT_EQ(p->PanelSelector(), nullptr);
    EXPECT_EQ(p->GetHotPanelHeight(), 28);
    EXPECT_EQ(p->TopPanel(), p->pnlOE1);

    // A null caption or path means that this column is not compared. The two point editors end in
    // 1 because the page opens with the first point chosen.
    const struct {
        TAppl_Switcher* control;
        const char* caption;
        const char* path;
    } bound[] = {
        {p->rgTrigSource, "Destination", "N/U:Flash:OEConv:Dest"},
        {p->rgWaveLength, "Wavelength", "N/U:Flash:OEConv:WaveLen"},
        {p->lbUserWaveLength, "User Wavelength", "N/U:Flash:OEConv:UserWaveLen"},
        {p->ApplLabel1, "Conversion Gain", "N/U:Flash:OEConv:ConversionGain"},
        {p->edDarkLevel, "Compensation", "N/U:Flash:OEConv:DarkLvl"},
        {p->rgPointIndex, "Calibration Point", nullptr},
        {p->edPointWaveLength, nullptr, "N/U:Flash:OEConv:CalWavelen1"},
        {p->edPointGain, nullptr, "N/U:Flash:OEConv:CalGain1"},
        {p->ApplEditor4, "Input Power", "N/U:Flash:OEConv:Power"},
    };
    for (const auto& row : bound) {
        SCOPED_TRACE(Text(row.control->objectName()));
        if (row.caption) {
            ASSERT_NE(row.control->ApplCompLabel(), nullptr);
            EXPECT_EQ(Text(row.control->ApplCompLabel()->Caption()), row.caption);
        }
        if (row.path) {
            // The path is asked of the control itself, as there is no handler that could give it.
            EXPECT_EQ(Text(row.control->GetFullMnemonic()), row.path);
        }
        // The converter's commands are not part of this build.
        EXPECT_EQ(row.control->MyHandler(), nullptr);
    }
    EXPECT_EQ(p->rgTrigSource->Items(), (QStringList{QStringLiteral("O/E Converter"), QStringLiteral("CH1"), QStringLiteral("CH2")}));
    EXPECT_EQ(p->rgWaveLength->Items(), (QStringList{QStringLiteral("780 nm"), QStringLiteral("1.31 um"),
                                                     QStringLiteral("1.55 um"), QStringLiteral("User Defined")}));
    EXPECT_EQ(Text(p->lblDarkLevelCalibration->text()), "Dark Level Calibration");
    EXPECT_EQ(Text(p->lblUserWavelengthCalibration->text()), "User Wavelength  Calibration");
    const struct {
        TAppleSideMenuCommandBtn* button;
        const char* caption;
    } buttons[] = {
        {p->cmndAutocalTB, "Proceed.."},          {p->cmdErasePoint, "Erase Point"},
        {p->cmdEraseAll, "Erase All"},            {p->cmndWavelengthCal, "Proceed.."},
        {p->cmdStore, "Store Constants"},         {p->cmdRecall, "Recall Constants"},
        {p->cmdRecallFactory, "Recall Factory Constants"},
    };
    for (const auto& row : buttons) {
        // The object name goes into the failure text because the caption "Proceed.." belongs to
        // two buttons.
        EXPECT_EQ(Text(row.button->Caption()), row.caption) << Text(row.button->objectName());
        EXPECT_EQ(row.button->MyHandler(), nullptr) << Text(row.button->objectName());
    }

    // Top to bottom in the order of the two sections, each control below the
    // one before it (buttons of one row side by side), all inside the panel.
    const std::vector<std::vector<QWidget*>> rows = {
        {p->rgTrigSource},      {p->rgWaveLength},   {p->lbUserWaveLength},
        {p->ApplLabel1},        {p->lblDarkLevelCalibration},
        {p->edDarkLevel},       {p->cmndAutocalTB},  {p->lblUserWavelengthCalibration},
        {p->rgPointIndex},      {p->edPointWaveLength}, {p->edPointGain},
        {p->cmdErasePoint, p->cmdEraseAll},          {p->ApplEditor4},
        {p->cmndWavelengthCal}, {p->cmdStore, p->cmdRecall}, {p->cmdRecallFactory},
    };
    // Holds the lowest edge of the rows already passed. If one button of a row ended at 200 and
    // its neighbour at 204, the next row would have to start at 204 or below.
    int bottom = 0;
    for (const auto& row : rows) {
        int rowBottom = 0, right = 0;
        for (QWidget* w : row) {
            SCOPED_TRACE(Text(w->objectName()));
            // Positions are relative to the parent, so they can be compared only when all controls
            // share this panel.
            EXPECT_EQ(w->parentWidget(), p->pnlOE1);
            EXPECT_GE(w->y(), bottom);
            // The right edge starts at 0 in each row, so this also catches a first control that
            // begins left of the panel.
            EXPECT_GE(w->x(), right);
            EXPECT_LE(w->x() + w->width(), p->pnlOE1->width());
            right = w->x() + w->width();
            rowBottom = std::max(rowBottom, w->y() + w->height());
        }
        // Updated only after the whole row, so that buttons side by side are measured against the
        // row above and not against each other.
        bottom = rowBottom;
    }
}

TEST_F(OEConverterPageTest, PointSelectorAndUserWavelengthsShowTheDefinedPoints)
{
    const struct {
        const char* name;
        std::vector<std::pair<int, double>> points;
        // One text for each of the eight buttons. A defined point shows its running number in
        // index order, not its index: points 6, 0 and 3 put 1, 2 and 3 on buttons 0, 3 and 6, and
        // a lone point 7 shows 1.
        QStringList digits;
        // Listed in the same index order, whatever the order of definition. With no point there is
        // still one entry, so reading the first one below is valid in every case.
        QStringList wavelengths;
    } cases[] = {
        {"none", {}, QStringList(8, QStringLiteral("-")), {QStringLiteral("Undefined")}},
        {"three, numbered in point order",
         {{6, 1.55e-6}, {0, 780e-9}, {3, 1.31e-6}},
         {QStringLiteral("1"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("2"), QStringLiteral("-"),
          QStringLiteral("-"), QStringLiteral("3"), QStringLiteral("-")},
         {QStringLiteral("780 nm"), QStringLiteral("1.31 µm"), QStringLiteral("1.55 µm")}},
        {"a wavelength of 1e-12 m or less is no point",
         {{2, 1e-12}, {7, 850e-9}, {4, -5e-13}},
         {QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
          QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("1")},
         {QStringLiteral("850 nm")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is taken away before the points change, so each case looks at a page opened
        // after its own points were defined.
        ShowSideMenuPage(SMNone, somRight, 0, 0);
        DefinePoints(c.points);
        TOE_Conv_SM_Apple* p = ShowPage();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->rgPointIndex->Items(), c.digits);
        EXPECT_EQ(p->lbUserWaveLength->Items(), c.wavelengths);
        EXPECT_EQ(Text(p->lbUserWaveLength->GetItemText()), Text(c.wavelengths[0]));
    }
}

TEST_F(OEConverterPageTest, ChosenPointRepointsItsWavelengthGainAndEraseControls)
{
    DefinePoints({{1, 1.31e-6}});
    TOE_Conv_SM_Apple* p = ShowPage();
    ASSERT_NE(p, nullptr);
    // Three undefined points and the defined one. Button 0, chosen when the page opens, comes
    // after two others so that choosing it is a real change.
    for (const int button : {4, 7, 0, 1}) {
        SCOPED_TRACE(button);
        ClickGridButton(p->rgPointIndex, button);
        EXPECT_EQ(p->rgPointIndex->ItemIndex(), button);
        // Buttons count from 0 and paths from 1, so button 7 leads to CalWavelen8. The path
        // follows the position and not the text shown: button 1 shows 1 here but serves
        // CalWavelen2.
        const QString digit = QString::number(button + 1);
        EXPECT_EQ(Text(p->edPointWaveLength->GetFullMnemonic()), Text(QStringLiteral("N/U:Flash:OEConv:CalWavelen") + digit));
        EXPECT_EQ(Text(p->edPointGain->GetFullMnemonic()), Text(QStringLiteral("N/U:Flash:OEConv:CalGain") + digit));
        EXPECT_EQ(Text(p->cmdErasePoint->GetFullMnemonic()), Text(QStringLiteral("N/U:Flash:OEConv:ClearPoint") + digit));
    }
    // Choosing a point changes no point.
    EXPECT_EQ(OERangedCount(), 1);
    // The marking is still that of the single defined point, although undefined points were chosen
    // in between.
    EXPECT_EQ(p->rgPointIndex->Items()[1], QStringLiteral("1"));
}
