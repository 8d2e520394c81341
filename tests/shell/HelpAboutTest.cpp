// The help tree that ships with the program and the help viewer over it; the
// About window and the logo.
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <functional>

#include "framework/Buttons.h"
#include "framework/SideMenuPage.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/NetworkSettingsDialogs.h"
#include "platform/Errors.h"
#include "platform/DesktopServices.h"
#include "shell/AboutWindow.h"
#include "shell/HelpViewer.h"
#include "shell/InstrumentInfo.h"
#include "shell/InstrumentStart.h"
#include "shell/Logo.h"
#include "shell/ProgramVersion.h"
#include "Version.h"

namespace {

QString SourceHelp() { return QStringLiteral(KESTRA_SOURCE_DIR "/resources/help/"); }

// Context numbers of the map, with their pages.
QMap<int, QString> ContextMap()
{
    QMap<int, QString> map;
    QFile f(SourceHelp() + QStringLiteral("context-map.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return map;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() >= 2) map.insert(parts[0].toInt(), parts[1]);
    }
    return map;
}

// Every context a window of the program carries has a page, and every page
// the map or a link names exists.
TEST(HelpTree, EveryContextAndLinkLeadsToAPage)
{
    ASSERT_TRUE(QFileInfo(SourceHelp() + QStringLiteral("index.html")).isFile());
    const QMap<int, QString> map = ContextMap();
    QSet<int> contexts{10, 20, 936, 1500, 1610, 1620};
    for (int kind = 0; kind < kSideMenuKinds; ++kind)
        if (SideMenuHelpContexts[kind]) contexts.insert(SideMenuHelpContexts[kind]);
    for (int c : contexts) EXPECT_TRUE(map.contains(c)) << "context " << c << " has no page";
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QStringList parts = it.value().split(QLatin1Char('#'));
        QFile f(SourceHelp() + parts[0]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << it.key() << " -> " << it.value().toStdString();
        if (parts.size() > 1) {
            const QByteArray id = QByteArray("id=\"") + parts[1].toUtf8() + QByteArray("\"");
            EXPECT_TRUE(f.readAll().contains(id)) << it.key() << " -> " << it.value().toStdString();
        }
    }

    const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#:]+)(?:#[^\"]*)?\""));
    int pages = 0;
    QDirIterator files(SourceHelp(), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString page = files.next();
        ++pages;
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(QLatin1String("<title>"))) << page.toStdString();
        for (auto m = link.globalMatch(html); m.hasNext();) {
            const QString target = QFileInfo(page).absolutePath() + QLatin1Char('/') + m.next().captured(1);
            EXPECT_TRUE(QFileInfo(target).exists()) << page.toStdString() << " links to " << target.toStdString();
        }
    }
    EXPECT_GE(pages, 20);
}

class HelpAboutTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        platform::HeadlessDesktop()->Clear();
    }
    void TearDown() override
    {
        platform::HeadlessDesktop()->Clear();
        WindowTest::TearDown();
    }
    QStringList OpenedFiles() const
    {
        QStringList out;
        for (const QUrl& u : platform::HeadlessDesktop()->Opened()) out << u.toLocalFile();
        return out;
    }
};

// The program's help is its own tree beside it; the Help menu opens the
// contents, What's This the topic of what was clicked, and a missing file or
// topic is named in the box of its kind.
TEST_F(HelpAboutTest, HelpOpensTopicsAndNamesWhatIsMissing)
{
    EXPECT_EQ(ApplicationHelpFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/Help/index.html"));
    EXPECT_EQ(HelpProductName(), QStringLiteral("Kestra IV"));
    SetApplicationHelpFile(SourceHelp() + QStringLiteral("index.html"));

    W->Menus()->Action(QStringLiteral("actHelpContents"))->trigger();
    EXPECT_EQ(OpenedFiles(), QStringList{SourceHelp() + QStringLiteral("index.html")});

    W->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W, testsupport::kGuardMs));
    W->Menus()->SetHelpMode(true);
    QTest::mouseClick(W, Qt::LeftButton, {}, W->pnlScreens->geometry().center());
    EXPECT_FALSE(W->Menus()->HelpMode());
    ASSERT_EQ(OpenedFiles().size(), 2);
    EXPECT_EQ(OpenedFiles()[1], SourceHelp() + ContextMap().value(20));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();

    EXPECT_FALSE(ShowHelpContext(999999));
    EXPECT_EQ(Messages().value(0), QStringLiteral("Unable to show help for context 999999"));
    EXPECT_THROW(ShowHelpContext(-3), ERangeError);

    SetApplicationHelpFile(FDir.File(QStringLiteral("Help/index.html")));
    platform::HeadlessDialogs()->Clear();
    W->Menus()->Action(QStringLiteral("actHelpContents"))->trigger();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Error opening Kestra IV Help. Help file may be missing.")});
    EXPECT_EQ(OpenedFiles().size(), 2);

    // A context map that is a device is refused, not read until memory runs out.
    ASSERT_TRUE(QDir().mkpath(FDir.File(QStringLiteral("Odd"))));
    QFile index(FDir.File(QStringLiteral("Odd/index.html")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.close();
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), FDir.File(QStringLiteral("Odd/context-map.txt"))));
    SetApplicationHelpFile(FDir.File(QStringLiteral("Odd/index.html")));
    platform::HeadlessDialogs()->Clear();
    EXPECT_FALSE(ShowHelpContext(20));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Unable to show help for context 20")});
    EXPECT_EQ(OpenedFiles().size(), 2);
    EXPECT_TRUE(UnitRunning());
}

// The Help button in a side-menu page's header opens the topic of the page's
// context; a page without a context (Utility) opens nothing.
TEST_F(HelpAboutTest, SideMenuHelpButtonOpensThePageTopic)
{
    SetApplicationHelpFile(SourceHelp() + QStringLiteral("index.html"));
    const auto pressHelp = [](const QString& kind) {
        Remote(QStringLiteral(":Gui:SideMenu:Left:Menu ") + kind);
        Settle();
        TAppleSideMenuForm* page = SideMenuPageForms[0];
        if (!page) return false;
        auto* help = page->findChild<QWidget*>(QStringLiteral("Help_Button"));
        if (!help) return false;
        QTest::mouseClick(help, Qt::LeftButton, {}, help->rect().center());
        Settle();
        return true;
    };
    ASSERT_TRUE(pressHelp(QStringLiteral("Ch")));
    EXPECT_EQ(OpenedFiles(), QStringList{SourceHelp() + ContextMap().value(100)});
    ASSERT_TRUE(pressHelp(QStringLiteral("Meas")));
    EXPECT_EQ(OpenedFiles().value(1), SourceHelp() + ContextMap().value(700));
    ASSERT_TRUE(pressHelp(QStringLiteral("Util")));
    EXPECT_EQ(OpenedFiles().size(), 2);
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
}

// "About..." names the model and the program version, offers the information
// window (beside OK without a LAN model) and fades in and out.
TEST_F(HelpAboutTest, AboutWindowFadesInWithTheVersionAndOut)
{
    QString title, version, shell, notice;
    int alphaShown = 0, alphaAfterClose = 0;
    bool tcpip = true, infoBesideOk = false, closing = false;
    QImage picture;
    bool seen = false;
    const testsupport::TPollWhileAlive look([&] {
        auto* w = dynamic_cast<TAboutForm*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return false;
        seen = true;
        // Fades in by 50 every 50 ms.
        WaitFor([w] { return w->AlphaValue() >= 233; });
        alphaShown = w->AlphaValue();
        title = w->windowTitle();
        version = w->lblVersion->text();
        shell = w->lblShell->text();
        notice = w->lblCopyRight->text();
        tcpip = w->btnTCP_IP_Properties->isVisible();
        infoBesideOk = w->btnInstrumentInfo->y() == w->Button1->y();
        picture = w->grab().toImage();
        w->close();
        closing = w->Closing() && w->isVisible();
        WaitFor([w] { return w->AlphaValue() != 233; });
        alphaAfterClose = w->AlphaValue();
        return true;
    });
    W->Menus()->Action(QStringLiteral("actAbout"))->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(AboutWindow(), nullptr);
    const QList<QWidget*> left = W->findChildren<QWidget*>();
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](QWidget* w) { return dynamic_cast<TAboutForm*>(w); }), 0)
        << "a closed About window leaves nothing behind";
    EXPECT_EQ(title, QStringLiteral("About ") + GetModelName());
    EXPECT_EQ(version, GetProgramFileVersion());
    EXPECT_EQ(shell, GetModelName() + QLatin1Char(' ') + GetInstrumentTypeText() + QStringLiteral(" GUI"));
    EXPECT_TRUE(notice.endsWith(QString::number(QDate::currentDate().year()) + QStringLiteral(" Carrow SW")));
    EXPECT_EQ(alphaShown, 233);
    EXPECT_TRUE(closing) << "the window stays while it fades";
    EXPECT_LT(alphaAfterClose, 233);
    EXPECT_EQ(tcpip, IsLanCapableModel());
    EXPECT_EQ(infoBesideOk, !IsLanCapableModel());
    EXPECT_FALSE(picture.isNull());
}

// One program version everywhere. The window's own version text is
// "ZazQ470 ver_4-13-20_2025-09-15": numbers 4, 13, 20 and the day 2025-09-15.
// About writes the program's four numbers, the build being 0 ("4.13.20.0");
// Instrument Info, opened from About, the numbers present and the day
// ("4.13.20  (2025, Sep 15)"); the command line names the same numbers.
TEST_F(HelpAboutTest, AboutAndInstrumentInfoShowTheOneProgramVersion)
{
    TSHW_Ver own;
    W->GetVersion(own);
    EXPECT_EQ(own.Name, QStringLiteral("ZazQ470 ver_4-13-20_2025-09-15"));
    EXPECT_EQ(QStringLiteral(KESTRA_VERSION_STRING), QStringLiteral("4.13.20"));
    QString about, info;
    const testsupport::TPollWhileAlive lookAtInfo([&] {
        auto* w = dynamic_cast<TSysInfoFrm*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return false;
        info = w->lbShellSWVersion->text();
        w->close();
        return true;
    });
    const testsupport::TPollWhileAlive lookAtAbout([&] {
        auto* w = dynamic_cast<TAboutForm*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return false;
        about = w->lblVersion->text();
        w->btnInstrumentInfo->click();
        w->close();
        return true;
    });
    W->Menus()->Action(QStringLiteral("actAbout"))->trigger();
    EXPECT_EQ(about, QStringLiteral("4.13.20.0"));
    EXPECT_EQ(info, QStringLiteral("4.13.20  (2025, Sep 15)"));
}

// The TCP/IP window of the About window opens over the middle of the main
// window, as the other dialogs do.
TEST_F(HelpAboutTest, TcpIpWindowOpensOverTheMainWindow)
{
    QPoint centre;
    bool seen = false;
    const testsupport::TPollWhileAlive look([&] {
        auto* w = dynamic_cast<TTcpIpFrm*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return false;
        seen = true;
        centre = w->frameGeometry().center();
        QTest::mouseClick(w->btOK, Qt::LeftButton, Qt::NoModifier, w->btOK->rect().center());
        return true;
    });
    ShowTCPIP_PropertiesDlg(W);
    ASSERT_TRUE(seen);
    EXPECT_LE((centre - W->frameGeometry().center()).manhattanLength(), 2);
}

TEST(Logo, PlacedAtTheRightEndOfTheTopStrip)
{
    const struct {
        int width;
        QRect expected;
    } rows[] = {
        {1200, QRect(939, 2, 256, 24)},
        {1000, QRect(817, 2, 178, 17)},
        {822, QRect()},
    };
    for (const auto& row : rows) EXPECT_EQ(LogoRectOnPanel(row.width, 28, 256, 24), row.expected) << row.width;
    // A low strip keeps the logo's shape.
    EXPECT_EQ(LogoRectOnPanel(1200, 16, 256, 24), QRect(939, 2, 128, 12));
}

TEST_F(HelpAboutTest, LogoSitsOnTheSystemStrip)
{
    W->resize(1300, W->height());
    Settle();
    TThe_Logo_Img* logo = LogoControl();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->parentWidget(), W->pnlSystem);
    ASSERT_GT(W->pnlSystem->width(), 1200) << "no side page is open";
    EXPECT_TRUE(logo->isVisible());
    EXPECT_EQ(logo->geometry(), LogoRectOnPanel(W->pnlSystem->width(), W->pnlSystem->height(), 256, 24));
    // Where the strip leaves no room the logo goes.
    W->resize(800, W->height());
    Settle();
    EXPECT_FALSE(logo->isVisible());
}

} // namespace
