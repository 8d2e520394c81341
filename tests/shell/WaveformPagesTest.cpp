// The pages of the waveforms subsystem in the window of the real start-up:
// the math page, the formula editor, the save page and the numeric keypad
// offered by their editors; controls and remote commands are one setting.
#include "WindowFixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>

#include "framework/Buttons.h"
#include "framework/Editors.h"
#include "framework/KeypadPage.h"
#include "framework/LabelPanels.h"
#include "framework/SideMenuPage.h"
#include "waveforms/FormulaEditor.h"
#include "waveforms/MathPage.h"
#include "waveforms/SavePage.h"
#include "acquisition/AcquisitionPages.h"
#include "framework/ButtonGrids.h"

namespace {

class WaveformPagesTest : public WindowTest {
protected:
    // Runs work inside the formula editor's modal loop, which open() enters.
    static void InEditor(const std::function<void()>& open, const std::function<void(TFormulaEditor_SmA*)>& work)
    {
        bool reached = false;
        QTimer::singleShot(0, [&] {
            TFormulaEditor_SmA* e = FormulaEditorWindow();
            ASSERT_NE(e, nullptr);
            reached = true;
            // A failed step never leaves the test waiting.
            QTimer::singleShot(5000, e, [e] { e->Done(TFormulaEditor_SmA::mrCancel); });
            work(e);
        });
        open();
        EXPECT_TRUE(reached);
    }
    static QString Path(TAppl_Switcher* s) { return s->MyHandler() ? s->MyHandler()->Command() : QString(); }
};

TEST_F(WaveformPagesTest, MathPageFollowsTheFunctionAndTheEditorStoresTheFormula)
{
    Remote(QStringLiteral(":Gui:SideMenu:Left:Menu Math"));
    auto* page = dynamic_cast<TMath_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->MenuPanelCaptions(), (QStringList{QStringLiteral("Function"), QStringLiteral("Scaling"), QStringLiteral("Zoom")}));
    EXPECT_EQ(Path(page->rbgCategory), QStringLiteral("F1:Category"));
    // Seven categories in two columns: four rows of 19 pixels and the grid's 5.
    EXPECT_EQ(page->rbgCategory->height(), 4 * 19 + 5);
    EXPECT_EQ(page->rbgCategory->RowsHeight(), 19);

    // Choosing F3 re-points the controls of both function panels.
    ClickMiddle(page->asooF[2]);
    EXPECT_EQ(page->ActiveSignal(), 3);
    EXPECT_EQ(Path(page->rbgCategory), QStringLiteral("F3:Category"));
    EXPECT_EQ(Path(page->oobOn), QStringLiteral("F3:On"));
    EXPECT_EQ(Remote(QStringLiteral(":Gui:SideMenu:Left:Signal?")).simplified(), QStringLiteral("3"));
    EXPECT_TRUE(page->asooF_2[2]->isON());
    EXPECT_FALSE(page->asooF_2[0]->isON());

    // "Formula Editor" with no formula yet opens the editor; what is typed there
    // is the function's formula after OK.
    InEditor([&] { ClickGridButton(page->rbgCategory, 6); },
             [](TFormulaEditor_SmA* e) {
                 EXPECT_EQ(e->Label1->text(), QStringLiteral("F3 ="));
                 QTest::keyClicks(e->edFormula, QStringLiteral("CH1*2"));
                 EXPECT_TRUE(e->lblError->text().startsWith(QStringLiteral("F3[0] = "))) << e->lblError->text().toStdString();
                 EXPECT_TRUE(e->pbtnOK->isEnabled());
                 ClickMiddle(e->pbtnOK);
             });
    EXPECT_EQ(Remote(QStringLiteral(":F3:Category?;:F3:Formula?")), QStringLiteral("FORMULA;CH1*2"));
    EXPECT_EQ(page->ShownOperationPanel(), page->pnlFormulaEditor);
    EXPECT_EQ(page->memFormula->toPlainText(), QStringLiteral("F3=CH1*2"));

    // A remote change shows on the page, and the Undo button takes it back.
    Remote(QStringLiteral(":F3:Formula CH2+1"));
    EXPECT_EQ(page->memFormula->toPlainText(), QStringLiteral("F3=CH2+1"));
    ClickMiddle(W->mcbUndo);
    Settle();
    EXPECT_EQ(Remote(QStringLiteral(":F3:Formula?")), QStringLiteral("CH1*2"));
    EXPECT_EQ(page->memFormula->toPlainText(), QStringLiteral("F3=CH1*2"));

    // Back to Arithmetic: its operator list is shown, and its editors offer the keypad.
    ClickGridButton(page->rbgCategory, 0);
    EXPECT_EQ(page->ShownOperationPanel(), page->pnlArithmetic);
    auto* constant = page->pnlArithmetic->findChild<TApplEditor*>(QStringLiteral("edConst"));
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(Path(constant), QStringLiteral("F3:Const"));
    QTimer::singleShot(0, [] {
        ASSERT_NE(Calc_SM_Apple, nullptr);
        TCalc_SM_Apple* k = Calc_SM_Apple;
        QTimer::singleShot(3000, k, [k] { k->done(99); });
        for (int key : {6, 9, 3})  // the keys "1", "0" and "4" in the grid's order
            ClickGridButton(k->chgrDigitsKeys, key);
        ClickMiddle(k->apbEnter);
    });
    constant->PopUpMenuItemClick(QStringLiteral("Calc"));
    EXPECT_EQ(Remote(QStringLiteral(":F3:Const?")).simplified(), QStringLiteral("104"));

    // The debug category has no button on the grid; chosen by a remote client
    // it shows its own operator panel, not the formula's.
    Remote(QStringLiteral(":F3:Category Debug;:F3:DebugFncOp DbgHist"));
    EXPECT_EQ(page->ShownOperationPanel(), page->pnlDebudFunc);
    Remote(QStringLiteral(":F3:Category Arithm"));
    EXPECT_EQ(page->ShownOperationPanel(), page->pnlArithmetic);
}

TEST_F(WaveformPagesTest, FormulaEditorChecksWhatIsTyped)
{
    const struct {
        const char* text;
        bool ok;
        const char* message;     // the start of the check line
        const char* selection;   // what "Show" selects
    } rows[] = {
        {"2*(CH1", false, "')' Expected", "1"},
        {"sqrt(-1)", true, "Square root from neg. number", "sqrt"},
        {"2*\nCH1", true, "F1[0] = ", ""},
        {"", true, "", ""},
    };
    for (const auto& row : rows) {
        InEditor([] { OpenFormulaEditor(0); },
                 [&](TFormulaEditor_SmA* e) {
                     e->SetFormula(QString::fromUtf8(row.text));
                     EXPECT_EQ(e->pbtnOK->isEnabled(), row.ok) << row.text;
                     const QString message = QString::fromUtf8(row.message);
                     // No check line while the text is empty.
                     EXPECT_EQ(e->lblError->isVisible(), !message.isEmpty()) << row.text;
                     EXPECT_TRUE(e->lblError->text().startsWith(message)) << row.text << ": " << e->lblError->text().toStdString();
                     if (e->pbtnShow->isEnabled()) {
                         ClickMiddle(e->pbtnShow);
                         EXPECT_EQ(e->edFormula->textCursor().selectedText(), QString::fromUtf8(row.selection)) << row.text;
                     }
                     e->Done(TFormulaEditor_SmA::mrCancel);
                 });
    }
    EXPECT_EQ(Remote(QStringLiteral(":F1:Formula?")), QStringLiteral("~Empty~"));  // Cancel stores nothing

    // Keys, function and source buttons insert at the caret; "Del" at the start does nothing.
    InEditor([] { OpenFormulaEditor(0); },
             [](TFormulaEditor_SmA* e) {
                 e->SetFormula(QStringLiteral("CH1"));
                 ClickGridButton(e->ApplRadioBtnsGrid1, 0);  // Algebra
                 ClickGridButton(e->pgAlgebra, 9);            // Log (a)
                 EXPECT_EQ(e->edFormula->toPlainText(), QStringLiteral("CH1log( , )"));
                 ClickMiddle(e->pbCursorToBegin);
                 ClickMiddle(e->pbDelChar);
                 EXPECT_EQ(e->edFormula->toPlainText(), QStringLiteral("CH1log( , )"));
                 // The keys and sources lie row by row as listed: "7" under "+",
                 // "8" beside "7", "F1" under "Ch1".
                 const auto at = [](TApplButtonsGrid* g, int i) { return g->GetButtonRect(i).ToQRect(); };
                 EXPECT_EQ(at(e->chbDigits, 4).left(), at(e->chbDigits, 0).left());
                 EXPECT_GT(at(e->chbDigits, 4).top(), at(e->chbDigits, 0).top());
                 EXPECT_EQ(at(e->chbDigits, 5).top(), at(e->chbDigits, 4).top());
                 EXPECT_GT(at(e->chbDigits, 5).left(), at(e->chbDigits, 4).left());
                 EXPECT_EQ(at(e->ApplCheckBtnsGrid2, 4).left(), at(e->ApplCheckBtnsGrid2, 0).left());
                 EXPECT_GT(at(e->ApplCheckBtnsGrid2, 4).top(), at(e->ApplCheckBtnsGrid2, 0).top());
                 e->SetFormula(QStringLiteral("2*"));
                 ClickGridButton(e->ApplCheckBtnsGrid2, 1);  // Ch2
                 ClickGridButton(e->chbDigits, 1);           // minus
                 ClickGridButton(e->chbDigits, 12);          // 1
                 EXPECT_EQ(e->edFormula->toPlainText(), QStringLiteral("2*Ch2-1"));
                 ClickMiddle(e->pbtnOK);
             });
    EXPECT_EQ(Remote(QStringLiteral(":F1:Formula?")), QStringLiteral("2*Ch2-1"));
}

TEST_F(WaveformPagesTest, SavePageFollowsTheMemoryAndTheFileType)
{
    Remote(QStringLiteral(":Gui:SideMenu:Right:Menu Save"));
    auto* page = dynamic_cast<TSave_SM_Apple*>(SideMenuPageForms[1]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Path(page->aooVisible), QStringLiteral("Save:M1:Visible"));

    ClickMiddle(page->sMemoSel[2]);
    EXPECT_EQ(page->ActiveSignal(), 3);
    EXPECT_EQ(Path(page->aooVisible), QStringLiteral("Save:M3:Visible"));
    EXPECT_EQ(Path(page->cmndSaveToMemo), QStringLiteral("Save:M3:Save"));
    EXPECT_EQ(page->cmndSaveToMemo->Caption(), QStringLiteral("Save to M3"));
    EXPECT_EQ(page->cmndLoadFromDsk->Caption(), QStringLiteral("Load from Disk to M3"));
    EXPECT_TRUE(page->sMemoSel[2]->isON());
    EXPECT_FALSE(page->sMemoSel[0]->isON());

    // An empty memory cannot be shown; the store (done by the refresh pass)
    // fills it and shows it.
    EXPECT_FALSE(page->aooVisible->isEnabled());
    ClickMiddle(page->cmndSaveToMemo);
    ASSERT_TRUE(WaitFor([page] { return page->aooVisible->isON(); })) << "the memory stored and shown";
    // The button and the remote command are one setting, and it undoes.
    ClickMiddle(page->aooVisible);
    EXPECT_EQ(Remote(QStringLiteral(":Save:M3:Visible?")), QStringLiteral("OFF"));
    Remote(QStringLiteral(":Save:M3:Visible ON"));
    EXPECT_TRUE(page->aooVisible->isON());
    ClickMiddle(W->mcbUndo);
    Settle();
    EXPECT_EQ(Remote(QStringLiteral(":Save:M3:Visible?")), QStringLiteral("OFF"));

    // "Math.." makes the memory every function's operand and shows the math page opposite.
    ClickMiddle(page->bpActionMath);
    EXPECT_NE(dynamic_cast<TMath_SM_Apple*>(SideMenuPageForms[0]), nullptr);
    EXPECT_EQ(Remote(QStringLiteral(":F1:Source1?;:F4:Source1?;:F2:On?;:F2:Category?")),
              QStringLiteral("M3;M3;OFF;ARITHM"));

    // The database file type shows its own load button in the memory load's place.
    auto* fileType = page->findChild<TApplRadioBtnsGrid*>(QStringLiteral("ApplRadioBtnsGrid5"));
    ASSERT_NE(fileType, nullptr);
    ClickGridButton(fileType, 1);
    EXPECT_EQ(Remote(QStringLiteral(":Save:Disk:FileType?")), QStringLiteral("DB"));
    EXPECT_TRUE(page->cmndLoadDbFromDsk->isVisibleTo(page));
    EXPECT_FALSE(page->cmndLoadFromDsk->isVisibleTo(page));
    EXPECT_EQ(page->cmndLoadDbFromDsk->geometry(), page->cmndLoadFromDsk->geometry());
}

// The side's signal is a setting a setup holds: the page on the right works
// on it, Ch2 on the channel page, and then the Save/Recall page opened in
// its place shows memory M1. A setup saved then, as the default or to a
// file, holds M1 with the page, and the Default Setup button or the recall
// of the file (the channel page shown on Ch1 meanwhile) brings the page
// back on M1.
TEST_F(WaveformPagesTest, SaveRecallPageComesBackOnTheMemoryItShowed)
{
    const QString file = FDir.File(QStringLiteral("memory.set"));
    const struct {
        const char* name;
        std::function<void(TSave_SM_Apple*)> save;
        std::function<void()> recall;
    } rows[] = {
        {"Save as Default, then Default Setup",
         [](TSave_SM_Apple* page) { ClickMiddle(page->findChild<QWidget*>(QStringLiteral("cmdSaveAsDefault"))); },
         [this] { ClickMiddle(W->mcbDefaultSetup); }},
        {"a setup file saved and recalled",
         [&file](TSave_SM_Apple*) {
             EXPECT_EQ(Remote(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save")), QString());
         },
         [&file] {
             EXPECT_EQ(Remote(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Recall")), QString());
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ClickGridButton(W->MainToolbars, SMUsil, Qt::RightButton);
        auto* channels = dynamic_cast<TChan_SM_Apple*>(SideMenuPageForms[1]);
        ASSERT_NE(channels, nullptr);
        ClickMiddle(channels->asooCh[1]);
        ASSERT_EQ(channels->ActiveSignal(), 2);
        ClickGridButton(W->MainToolbars, SMSaRe, Qt::RightButton);
        auto* page = dynamic_cast<TSave_SM_Apple*>(SideMenuPageForms[1]);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->sMemoSel[0]->isON());
        EXPECT_EQ(Remote(QStringLiteral(":Gui:SideMenu:Right:Signal?")).trimmed().toStdString(), "1");
        r.save(page);
        Settle();
        // Meanwhile the channel page again, on Ch1.
        ClickGridButton(W->MainToolbars, SMUsil, Qt::RightButton);
        channels = dynamic_cast<TChan_SM_Apple*>(SideMenuPageForms[1]);
        ASSERT_NE(channels, nullptr);
        ClickMiddle(channels->asooCh[0]);
        ASSERT_EQ(channels->ActiveSignal(), 1);

        r.recall();
        Settle();
        page = dynamic_cast<TSave_SM_Apple*>(SideMenuPageForms[1]);
        ASSERT_NE(page, nullptr) << "the setup shows the Save/Recall page";
        EXPECT_EQ(page->ActiveSignal(), 1);
        for (int m = 0; m < 4; ++m) EXPECT_EQ(page->sMemoSel[m]->isON(), m == 0) << "M" << m + 1;
        EXPECT_EQ(page->cmndSaveToMemo->Caption().toStdString(), "Save to M1");
        EXPECT_EQ(Path(page->aooVisible).toStdString(), "Save:M1:Visible");
    }
}

} // namespace
