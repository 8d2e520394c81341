// The demo model dialog: which models it offers and when a choice counts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "instrument/CommandProtocol.h"
#include "instrument/SelectModelDialog.h"
#include "framework/LanguageStrings.h"
#include "shell/ShellServices.h"

namespace {

// Starts each test with the Demo interface, model B03 as the current one and no model chosen for
// the next run. The two models are kept outside the dialog, so TearDown sets them back for later
// tests.
class SelectModelDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitPriborInterface();
        CurrentInterface()->Define(QStringLiteral("Demo"));
        SetCurrentModel(tou_ModelB03);
        SetNextRunModel(touUnknown);
    }
    void TearDown() override
    {
        FinalizePriborInterface();
        SetCurrentModel(touUnknown);
        SetNextRunModel(touUnknown);
    }
    static bool Offered(const TSelectModelofInstruments& d)
    {
        // The dialog is never shown here, so isVisible() would be false for its children whatever
        // their state; isHidden() tells whether the label itself was hidden.
        return d.OkButton()->isEnabled() && d.RestartButton()->isEnabled() && !d.RestartLabel()->isHidden();
    }
};

TEST_F(SelectModelDialogTest, ListsTheSelectableModelsAndMarksTheCurrentOne)
{
    TSelectModelofInstruments d;
    d.FillModelList();
    QComboBox* list = d.ModelList();
    ASSERT_EQ(list->count(), 10);
    EXPECT_EQ(list->itemText(0), GetModelNameStr(tou_ModelB01, false));
    EXPECT_EQ(list->itemText(9), GetModelNameStr(tou_ModelB10, false));
    // The list starts at B01, so index 2 is B03, the current model set in SetUp.
    EXPECT_EQ(list->currentIndex(), 2);
    EXPECT_EQ(list->itemText(2), GetModelNameStr(tou_ModelB03, false) + GetS(QStringLiteral("_Current")));
    EXPECT_FALSE(Offered(d));
    // Offered() is already false when one of its three parts is off, so the OK button is checked
    // by itself.
    EXPECT_FALSE(d.OkButton()->isEnabled());
}

TEST_F(SelectModelDialogTest, AChangedChoiceAppliesAtTheNextRun)
{
    TSelectModelofInstruments d;
    d.FillModelList();
    d.ModelList()->setCurrentIndex(4);
    EXPECT_EQ(d.ChosenModel(), tou_ModelB05);
    EXPECT_TRUE(Offered(d));
    // Cancel comes first, on the same changed selection, to show that the result code decides
    // whether the choice is kept.
    d.ApplyResult(TSelectModelofInstruments::mrCancelResult);
    EXPECT_EQ(NextRunModel(), touUnknown);
    d.ApplyResult(TSelectModelofInstruments::mrOkResult);
    EXPECT_EQ(NextRunModel(), tou_ModelB05);
    EXPECT_EQ(CurrentModel(), tou_ModelB03);

    // With a next-run model chosen, going back to the current model is a change.
    TSelectModelofInstruments again;
    again.FillModelList();
    EXPECT_TRUE(again.ModelList()->itemText(4).endsWith(GetS(QStringLiteral("_Next Run"))));
    EXPECT_EQ(again.ChosenModel(), tou_ModelB03);
    EXPECT_TRUE(Offered(again));
}

} // namespace
