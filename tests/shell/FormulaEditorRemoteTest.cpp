// The formula editor waits for the user in the program's one local modal
// loop, like every other window that waits for a person: the remote gate
// counts it, and while it is open another client's queries are answered and
// its settings are refused with an error that names the window.
#include "WindowFixture.h"

#include "OtherClient.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "framework/Buttons.h"
#include "framework/SideMenuPage.h"
#include "platform/ModalLoop.h"
#include "platform/Retire.h"
#include "waveforms/FormulaEditor.h"
#include "waveforms/MathPage.h"

namespace {

class FormulaEditorRemoteTest : public WindowTest {
protected:
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(kClient);
        WindowTest::TearDown();
    }
    static inline const QString kClient = QStringLiteral("formula-editor-client");
};

} // namespace

// Choosing the formula category while the function has no formula opens
// the editor; the user cancels it.
TEST_F(FormulaEditorRemoteTest, QueriesAreAnsweredWhileTheEditorWaitsForTheUser)
{
    Remote(QStringLiteral(":F1:Formula ~Empty~;:F1:On ON;:F1:Category Arithm;:Gui:SideMenu:Left:Menu Math"));
    auto* page = dynamic_cast<TMath_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(page, nullptr);
    if (!AutomationServer() || !AutomationServer()->IsRunning()) GTEST_SKIP() << "no session bus";
    ClickMiddle(page->asooF[0]);
    const int waitingBefore = platform::WindowsWaitingForPerson();
    const QString trigPos = Remote(QStringLiteral(":TB:TrigPos?"));

    // What the client sees while the editor is the modal window.
    QString title;
    int waiting = -1;
    TClientAnswer query;
    TClientAnswer setting;
    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (asked || !modal || modal != FormulaEditorWindow()) return;
        asked = true;
        title = modal->windowTitle();
        waiting = platform::WindowsWaitingForPerson();
        query = CallFromOtherClient(kClient, QStringLiteral(":F1:Formula?;:F1:Category?"));
        setting = CallFromOtherClient(kClient, QStringLiteral(":TB:TrigPos 33"));
        platform::PostToEventLoop(modal, [e = QPointer<QWidget>(modal)] {
            if (e) e->close();
        });
    });
    poll.start(20);
    ClickGridButton(page->rbgCategory, 6);
    ASSERT_TRUE(testsupport::WaitFor([&] { return asked && !FormulaEditorWindow(); }));
    poll.stop();

    EXPECT_EQ(title, QStringLiteral("Formula Editor"));
    // The remote gate counts it as a window that waits for a person.
    EXPECT_EQ(waiting, waitingBefore + 1);
    EXPECT_TRUE(query.Ok) << query.Text.toStdString();
    EXPECT_EQ(query.Text, QStringLiteral("~Empty~;FORMULA"));
    EXPECT_FALSE(setting.Ok);
    EXPECT_EQ(setting.Text, QStringLiteral("Not done: the window \"Formula Editor\" is open and waits for the user; "
                                           "queries are answered meanwhile, settings only once it is closed"));
    EXPECT_EQ(Remote(QStringLiteral(":TB:TrigPos?")), trigPos);
    // Cancelled, the editor stored nothing and counts no more.
    EXPECT_EQ(platform::WindowsWaitingForPerson(), waitingBefore);
    EXPECT_EQ(Remote(QStringLiteral(":F1:Formula?")), QStringLiteral("~Empty~"));
}
