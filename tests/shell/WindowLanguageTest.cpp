// Language files and the window: the English file written at the first start
// records the main window, its side-menu pages (the controls of each) and the
// formula editor; a translated file changes them when they are built.
#include "LanguageFixture.h"

#include <algorithm>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/ControlBinding.h"
#include "framework/LabelPanels.h"
#include "framework/SideMenuPage.h"
#include "framework/DataFolders.h"
#include "waveforms/MathPage.h"

namespace {

class WindowLanguageTest : public LanguageTest {};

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
        // The controls of the Measure and Histogram pages, as those pages name them.
        {"Meas_SM_Apple", "Menu Panel smpnlMeas.ApplRadioBtnsGrid1.Items", "Off,Parameters,Statistics"},
        {"Meas_SM_Apple", "Menu Panel smpnlMeas.smcDoSingleMeas.Caption", "Single"},
        {"Meas_SM_Apple", "Menu Panel smpnlMeas.Panel pnlScalarMeasParam.oobtnInterSignalMeas.Caption",
         "Trace-to-trace Measurements"},
        {"Meas_SM_Apple", "Menu Panel smpnlMeas.rgFMeterParam.Items", "Frequency,Period"},
        {"Meas_SM_Apple", "Menu Panel smpnlMeas_2.Panel mnpnlMeasDefMethod.lblMethod.Caption", "Method"},
        {"Meas_SM_Apple", "Menu Panel smpnlMeas_2.Panel mnpnlMeasDefThresholds.rgThresholdUnit.Items",
         "Percent,\"Vert Unit\",Division"},
        {"Meas_SM_Apple", "Menu Panel smpnlMeas_3.Panel mnpnlLimParams.rgFailWhen.Items", "Outside,Inside,Allways"},
        {"Meas_SM_Apple", "Menu Panel smpnlMeas_3.ooLimitTestOn.Caption", "TEST"},
        {"Meas_SM_Apple", "Menu Panel smpnlMeas_3.chbReact.Items", "Beep,Save,Stop"},
        {"Hist_SM_Apple", "Menu Panel smpnlHist.rgAxis.Items", "Off,Vertical,Horizontal"},
        {"Hist_SM_Apple", "Menu Panel smpnlHist.cmdReset.Caption", "Reset"},
        {"Hist_SM_Apple", "Menu Panel smpnlHist.edWeight.Dimension", nullptr},
        {"Hist_SM_Apple", "Menu Panel smpnlHist_2.lblScale.Caption", "Scale"},
        {"Hist_SM_Apple", "Menu Panel smpnlHist_2.rgScaleType.Items", "Linear,Logarithmic"},
        {"Hist_SM_Apple", "Menu Panel smpnlHist_2.cmdSetDefWind.Caption", "Set Default Window"},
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

// Every side-menu page speaks the installed language from its creation on:
// the caption of its first recorded panel, shown in its panel selector too.
TEST_F(WindowLanguageTest, EveryPageTakesTheLanguageWhenItOpens)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    const TSMKinds2 kinds[] = {SMUsil, SMTbAcq, SMTrig, SMDisp, SMSaRe, SMMark, SMMeas, SMHist};
    struct TPanelText {
        TSMKinds2 Kind;
        QString Section, Panel, Translation;
    };
    std::vector<TPanelText> panels;
    std::vector<std::array<QString, 3>> texts;
    for (TSMKinds2 kind : kinds) {
        TAppleSideMenuForm* page = OpenPage(kind);
        ASSERT_NE(page, nullptr) << "page kind " << int(kind);
        // The first panel the file records (a panel without a name has no entry).
        const auto named = std::find_if(page->MenuPanels().begin(), page->MenuPanels().end(),
                                        [](const TApplMenuPanel* m) { return !m->objectName().isEmpty(); });
        ASSERT_NE(named, page->MenuPanels().end()) << page->objectName().toStdString();
        const TApplMenuPanel* first = *named;
        const TPanelText p{kind, page->objectName(), first->objectName(), first->PanelCaption() + QStringLiteral(" (de)")};
        panels.push_back(p);
        texts.push_back({p.Section, QStringLiteral("Menu Panel ") + p.Panel + QStringLiteral(".Caption"), p.Translation});
    }
    TranslateEnglishFile(texts);
    WriteLanguageToRegistry(QStringLiteral("DE"));
    StartDemo();
    for (const TPanelText& p : panels) {
        TAppleSideMenuForm* page = OpenPage(p.Kind);
        ASSERT_NE(page, nullptr) << p.Section.toStdString();
        const auto* panel = page->findChild<TApplMenuPanel*>(p.Panel);
        ASSERT_NE(panel, nullptr) << p.Panel.toStdString();
        EXPECT_EQ(panel->PanelCaption(), p.Translation) << p.Section.toStdString();
        EXPECT_TRUE(page->MenuPanelCaptions().contains(p.Translation)) << p.Section.toStdString();
    }
    // The translation is the program's own file: nothing is missing from it,
    // no list of items differs.
    EXPECT_EQ(Messages().join(QLatin1Char('|')).toStdString(), "English Language File must be Created.");
}

// A translated caption much longer than the English one is shown whole, not
// cut at the button's edges: its first and its last character are on the
// screen. They are digits, which share one width, so that changing one moves
// nothing else of the caption.
TEST_F(WindowLanguageTest, LongerTranslatedCaptionsShowWhole)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    const struct {
        TSMKinds2 kind;
        const char* section;
        const char* ident;
        const char* control;
        const char* translation;  // "Recall Power Off", and half as long again
    } rows[] = {
        {SMSaRe, "Save_SM_Apple", "Menu Panel smpnlSave.Panel mnpnlSaveSetup.cmdRecallPowerOff.Caption",
         "cmdRecallPowerOff", "1 Ausschalt-Setup laden 1"},
    };
    std::vector<std::array<QString, 3>> texts;
    for (const auto& row : rows)
        texts.push_back({QString::fromLatin1(row.section), QString::fromLatin1(row.ident), QString::fromUtf8(row.translation)});
    TranslateEnglishFile(texts);
    WriteLanguageToRegistry(QStringLiteral("DE"));
    StartDemo();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        TAppleSideMenuForm* page = OpenPage(row.kind);
        ASSERT_NE(page, nullptr);
        auto* button = page->findChild<TAppl_Switcher*>(QString::fromLatin1(row.control));
        ASSERT_NE(button, nullptr);
        const QString shown = QString::fromUtf8(row.translation);
        ASSERT_EQ(button->Caption(), shown);
        const QImage whole = Grab(button);
        const QStringList others{QStringLiteral("4") + shown.mid(1), shown.chopped(1) + QStringLiteral("4")};
        for (const QString& other : others) {
            button->SetCaption(other);
            EXPECT_NE(Grab(button), whole) << other.toStdString() << ": the changed digit is not shown";
        }
        button->SetCaption(shown);
    }
}

} // namespace
