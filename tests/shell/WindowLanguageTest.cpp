// Language files and the window: the English file written at the first start
// records the main window, its side-menu pages and the formula editor; a
// translated file changes them when they are built.
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include "framework/Buttons.h"
#include "framework/LabelPanels.h"
#include "framework/SideMenuPage.h"
#include "framework/DataFolders.h"
#include "waveforms/MathPage.h"

namespace {

void WriteLanguage(const QString& ext, const QString& name, const QStringList& lines)
{
    const QString path = LanguageFileName(ext);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString text = QStringLiteral("[Common]\r\nCommon:Language=") + name + QStringLiteral("\r\n");
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    f.write(enc.encode(text));
}

class WindowLanguageTest : public WindowTest {
protected:
    void SetUp() override { ShellFixture::SetUp(); }
};

TEST_F(WindowLanguageTest, EnglishFileRecordsTheWindowItsPagesAndTheEditor)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    EXPECT_TRUE(Messages().contains(QStringLiteral("English Language File must be Created.")));
    TLangIniFile english(LanguageFileName(QStringLiteral("Eng")), true);
    const struct {
        const char* section;
        const char* ident;
        const char* value;
    } rows[] = {
        {"Morda_fr", "Panel pnlSystem.Panel hspSystem.mcbHelp.Menu", "\"Kestra IV &Help\",About...,\"Instrument Info...\""},
        {"Morda_fr", "Panel pnlToolBar.Panel hspToolBar.MainToolbars.Items", nullptr},
        {"Morda_fr", "Panel pnPermanentCtrl.Panel hspPermanent.edCh1Scale.Dimension", "V"},
        {"Math_SM_Apple", "Menu Panel smpnlMath.Caption", "Function"},
        {"Math_SM_Apple", "Menu Panel smpnlMath._Name", "smpnlMath"},
        {"Math_SM_Apple", "Menu Panel smpnlMath.rbgCategory.Items",
         "Arithmetic,Algebra,Trigonometry,FFT,\"Bit Operation\",Miscellaneous,\"Formula Editor\""},
        {"Math_SM_Apple", "Menu Panel smpnlZoom.Caption", "Zoom"},
        {"Save_SM_Apple", "Menu Panel smpnlSave.Panel mnpnlSaveSetup.cmdRecallSetup.Caption", "Recall Setup.."},
        {"FormulaEditor_SmA", "Caption", "Formula Editor"},
        {"FormulaEditor_SmA", "pbtnOK.Caption", "OK"},
    };
    for (const auto& row : rows) {
        const QString section = QString::fromLatin1(row.section), ident = QString::fromLatin1(row.ident);
        EXPECT_TRUE(english.LangValueExists(section, ident)) << row.section << " / " << row.ident;
        if (row.value) {
            EXPECT_EQ(english.LangReadString(section, ident), QString::fromUtf8(row.value)) << row.ident;
        }
    }
    // The pages shown for the file leave the sides as they were.
    EXPECT_EQ(GetShownSideMenus(), 3);
    EXPECT_EQ(SideMenuPageForms[1], nullptr);
}

TEST_F(WindowLanguageTest, TranslatedFileChangesTheWindowAndThePages)
{
    WriteLanguage(QStringLiteral("Eng"), QStringLiteral("English"), {});
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"),
                  {QStringLiteral("[Morda_fr]"),
                   QStringLiteral("Morda_fr:Panel pnlSystem.Panel hspSystem.mcbHelp.Menu=Hilfe,Info,Gerät"),
                   QStringLiteral("[Math_SM_Apple]"),
                   QStringLiteral("Math_SM_Apple:Menu Panel smpnlMath.Caption=Funktion"),
                   QStringLiteral("Math_SM_Apple:Menu Panel smpnlMath.rbgCategory.Items=A,B,C,D,E,F,Formel")});
    WriteLanguageToRegistry(QStringLiteral("DE"));
    StartDemo();
    EXPECT_EQ(W->mcbHelp->MenuItems(), (QStringList{QStringLiteral("Hilfe"), QStringLiteral("Info"), QStringLiteral("Gerät")}));
    Remote(QStringLiteral(":Gui:SideMenu:Left:Menu Math"));
    auto* page = dynamic_cast<TMath_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->smpnlMath->PanelCaption(), QStringLiteral("Funktion"));
    EXPECT_EQ(page->MenuPanelCaptions().value(0), QStringLiteral("Funktion"));
    EXPECT_EQ(page->rbgCategory->Items().value(6), QStringLiteral("Formel"));
}

} // namespace
