// The display and marker pages on the running demo program: controls
// re-bound to the chosen trace, screen-assignment source and marker type, and
// the enlarged editor that follows the focused value editor on touch screens.
#include "ShellFixture.h"

#include <QCoreApplication>
#include <QTest>

#include "display/DisplayPages.h"
#include "framework/AutomationObject.h"
#include "framework/ButtonGrids.h"
#include "framework/DataFolders.h"
#include "framework/Buttons.h"
#include "framework/Editors.h"
#include "framework/OtherHandlers.h"
#include "framework/TreeLookup.h"
#include "framework/SideMenuPage.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

namespace {

class DisplayPagesTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        ShellFixture::TearDown();
    }
    QString Ask(const QString& cmd)
    {
        QString respond, error;
        EXPECT_TRUE(TCOMRC::Execute(QStringLiteral(":Header OFF;") + cmd, respond, error)) << error.toStdString();
        return respond;
    }
    template <class T>
    T* Control(const char* name)
    {
        return SideMenuPageForms[0] ? SideMenuPageForms[0]->findChild<T*>(QLatin1String(name)) : nullptr;
    }
};

TEST_F(DisplayPagesTest, DisplayPageFollowsTraceAndFormatAndTheSideMenuSettingFollowsThePages)
{
    Ask(QStringLiteral(":Gui:SideMenu:Left:Menu Displ"));
    ASSERT_NE(SideMenuPageForms[0], nullptr);
    EXPECT_EQ(SideMenuPageForms[0]->MenuName(), SMDisp);
    // The setting follows at the next refresh pass.
    ASSERT_TRUE(WaitFor([this] { return Ask(QStringLiteral(":Displ:SideMenu?")) == QLatin1String("LEFT"); }))
        << "the side-menu setting";

    Ask(QStringLiteral(":F2:On ON;:Displ:TraceMode PerTrace;:Displ:TraceSel F2"));
    auto* ink = Control<TApplRadioBtnsGrid>("rbgInkStyle");
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(ink->Caption(), QStringLiteral("Persistence of F2"));
    EXPECT_EQ(ink->GetFullMnemonic(), QStringLiteral("Displ:F2:Persistence"));
    // The screen-assignment source is a control of the page, not a remote command.
    FindHandlerAt<TSourceApplHandler>(QStringLiteral("SHADOW:Displ:Wfm"))->SwitchValueFromSwitcher(5);
    Ask(QStringLiteral(":Displ:Format 4YT"));
    EXPECT_EQ(Control<TApplRadioBtnsGrid>("rbgPlaceOnGratic")->GetFullMnemonic(), QStringLiteral("Displ:Screen4:F2"));
    Ask(QStringLiteral(":Displ:Format 2YT"));
    EXPECT_EQ(Control<TApplRadioBtnsGrid>("rbgPlaceOnGratic")->GetFullMnemonic(), QStringLiteral("Displ:Screen2:F2"));
}

TEST_F(DisplayPagesTest, MarkerPageBindsPositionsByTypeAndTheEnlargedEditorFollowsTheFocus)
{
    Ask(QStringLiteral(":Gui:SideMenu:Left:Menu MARK"));
    ASSERT_NE(SideMenuPageForms[0], nullptr);
    auto* m1 = Control<TApplEditor>("edM1Position");
    ASSERT_NE(m1, nullptr);
    EXPECT_EQ(m1->GetFullMnemonic(), QStringLiteral("Mark:M1:XPos"));
    Ask(QStringLiteral(":Mark:Type MY"));
    EXPECT_EQ(m1->GetFullMnemonic(), QStringLiteral("Mark:M1:YPos"));

    // Without the touch screen setting no enlarged editor shows.
    OnKingSizeEditor(true, m1, false, false, false);
    EXPECT_EQ(CurrentKingSizeEditor(), nullptr);
    Ask(QStringLiteral(":Displ:TouchScreen ON"));
    ASSERT_NE(CurrentKingSizeEditor(), nullptr);
    EXPECT_EQ(CurrentKingSizeEditor()->GetFullMnemonic(), QStringLiteral("Mark:M1:YPos"));
    EXPECT_EQ(KingSizeEditorWindow(), nullptr);  // docked
    // Docked: the main window's editor with its close button, which hides it;
    // the next focus on the editor brings it back.
    TMorda_fr* w = Morda_fr();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(CurrentKingSizeEditor(), w->edKingSizeEditor);
    EXPECT_TRUE(w->edKingSizeEditor->isVisible());
    EXPECT_EQ(w->edKingSizeEditor->KingSizeLabel(), m1->GetKingSizeLabel());
    // The label stands above the docked editor's value.
    ASSERT_NE(w->edKingSizeEditor->ApplCompLabel(), nullptr);
    EXPECT_TRUE(w->edKingSizeEditor->ApplCompLabel()->isVisible());
    EXPECT_EQ(w->edKingSizeEditor->ApplCompLabel()->Caption(), m1->GetKingSizeLabel());
    EXPECT_LT(w->edKingSizeEditor->ApplCompLabel()->y(), w->edKingSizeEditor->y());
    ASSERT_TRUE(w->pbKingSizeEditHide->isVisible());
    QTest::mouseClick(w->pbKingSizeEditHide, Qt::LeftButton, {}, w->pbKingSizeEditHide->rect().center());
    EXPECT_FALSE(w->edKingSizeEditor->isVisible());
    EXPECT_FALSE(w->pbKingSizeEditHide->isVisible());
    EXPECT_EQ(CurrentKingSizeEditor(), nullptr);
    // Closed, it stays closed when the setting it showed changes.
    Ask(QStringLiteral(":Mark:M1:YPos 0.3"));
    EXPECT_FALSE(w->edKingSizeEditor->isVisible());
    EXPECT_FALSE(w->edKingSizeEditor->ApplCompLabel()->isVisible());
    OnKingSizeEditor(true, m1, false, false, false);
    EXPECT_EQ(CurrentKingSizeEditor(), w->edKingSizeEditor);
    EXPECT_TRUE(w->pbKingSizeEditHide->isVisible());
    // Floating: a window of its own beside the editor.
    Ask(QStringLiteral(":Displ:TouchScrFix OFF"));
    ASSERT_NE(KingSizeEditorWindow(), nullptr);
    const QPoint at = m1->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(KingSizeEditorWindow()->pos(), QPoint(at.x() + 50, at.y() - 50));
    // Focus leaving the editor takes the enlarged copy away.
    OnKingSizeEditor(false, m1, false, false, false);
    EXPECT_EQ(CurrentKingSizeEditor(), nullptr);
}

} // namespace
