// Languages of the running program: the English file it writes records the
// main window, every page kind it has and every dialog; the Language menu
// switches the window to another language and back.
#include "LanguageFixture.h"

#include "calibration/AutocalChannels.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/EditHandlers.h"
#include "framework/Editors.h"
#include "framework/SideMenuPage.h"
#include "framework/TreeLookup.h"
#include "framework/LanguageControls.h"
#include "framework/LanguageStrings.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/SetupFiles.h"

#include <QAction>
#include <QFrame>
#include <QDeadlineTimer>

namespace {

class LanguageSwitchTest : public LanguageTest {};

TEST_F(LanguageSwitchTest, EnglishFileListsTheWindowEveryPageKindAndEveryDialog)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    TLangIniFile english(LanguageFileName(QStringLiteral("Eng")), true);
    const struct {
        const char* section;
        const char* ident;
        const char* value;
    } rows[] = {
        {"Morda_fr", "Caption", nullptr},
        {"SplashForm", "Caption", nullptr},
        {"AboutForm", "Button1.Caption", "OK"},
        {"AboutForm", "lblLabSwVer.Caption", "SW Revision:"},
        {"AboutForm", "btnInstrumentInfo.Caption", "Instrument Info..."},
        {"AutocalTBF", "Caption", "Time Base Calibration"},
        {"AutocalTBF", "lblName.Caption", "Process"},
        {"AutocalTBF", "Memo1_ACal_TB.Caption", ""},
        {"Dialog1", "Button3.Caption", "Exit"},
        {"Dialog2", "Label3.Caption", "1. Is the Dravel 1k/2k connected to PC via USB or LAN ports?"},
        {"Dialog3", "Caption", "Initialization"},
        {"SysInfoFrm", "Caption", "Instrument Info"},
        {"SysInfoFrm", "Group Box gbIdentity.Label5.Caption", "Serial Number:"},
        {"SysInfoFrm", "Panel pnBottom.btnSaveInfoFile.Caption", "Save Info File"},
        {"SelectModelofInstruments", "Caption", "Select Instrument Model"},
        {"SelectModelofInstruments", "btnRestart.Caption", "Restart Now"},
        {"frmStdMaskStoreDlg", "Caption", "Save Mask As Standard Eye Mask"},
        {"TcpIpFrm", "Caption", "TCP / IP Properties"},
        {"AutoScalFrm", "Caption", "Autoscaling..."},
        {"AutocalChs", "Caption", "Channels Calibration"},
        {"AutocalChs", "btnCancel.Caption", "Cancel"},
        {"AutocalChs", "ProgressBar1.Caption", ""},
        {"frmMAC_Address", "Caption", nullptr},
        {"FormulaEditor_SmA", "Caption", "Formula Editor"},
        {"frmAddGenParams", "Caption", "Demo Signals Additional"},
        {"Util_SM_Apple", "Menu Panel smpnlCalibration.Caption", "Calibrate"},
        {"PasswordAccess", "Caption", "Adjustment Access"},
        {"PasswordAccess", "Label1.Caption", "Enter Password"},
        {"frmChangeFeatures", "Caption", "Change HW Features"},
        {"frmChangeFeatures", "lblCodeCaption.Caption", "Code:"},
        {"frmChangeAllFlashesInfo", "Caption", "All Flash Memories Info"},
    };
    for (const auto& row : rows) {
        const QString section = QString::fromLatin1(row.section), ident = QString::fromLatin1(row.ident);
        EXPECT_TRUE(english.LangValueExists(section, ident)) << row.section << " / " << row.ident;
        if (row.value) {
            EXPECT_EQ(english.LangReadString(section, ident), QString::fromUtf8(row.value)) << row.ident;
        }
    }
    // Every page kind the program has is recorded under its window's name.
    int kinds = 0;
    for (int kind = 0; kind <= SMAdjustment; ++kind) {
        if (!IsSideMenuPageClassRegistered(TSMKinds2(kind)) || (UnavailableSideMenuPages & (1u << kind))) continue;
        ShowSideMenuPage(TSMKinds2(kind), somLeft, 0, 0);
        TAppleSideMenuForm* page = SideMenuPageForms[0];
        if (!page) continue;
        ++kinds;
        EXPECT_TRUE(english.LangValueExists(page->objectName(), QStringLiteral("Controls"))) << page->objectName().toStdString();
    }
    EXPECT_GE(kinds, 5);
}

// A translation placed in the languages folder beside the English file is
// offered by the Language menu; choosing it renames the window's controls and
// the messages, and choosing English brings the English texts back. The
// choice is kept for the next start.
TEST_F(LanguageSwitchTest, LanguageMenuSwitchesTheWindowToATranslationAndBack)
{
    // The first start writes the English file the translation is made from.
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    const QString main = QStringLiteral("Morda_fr"), strip = QStringLiteral("Panel pnlSystem.Panel hspSystem.");
    TranslateEnglishFile({{main, strip + QStringLiteral("acbgRunStop.Items"), QStringLiteral("Start,Halt,Einzeln")},
                          {main, strip + QStringLiteral("mcbHelp.Menu"), QStringLiteral("Hilfe,Info,Gerät")},
                          {QStringLiteral("Resource Strings"), QStringLiteral("rsStopped_"), QStringLiteral("Angehalten ")},
                          {QStringLiteral("AutocalChs"), QStringLiteral("Caption"), QStringLiteral("Kanalkalibrierung")},
                          {QStringLiteral("AutocalChs"), QStringLiteral("btnCancel.Caption"), QStringLiteral("Abbruch")}});
    StartDemo();
    const QStringList english{QStringLiteral("Run"), QStringLiteral("Stop"), QStringLiteral("Single")};
    ASSERT_EQ(W->acbgRunStop->Items(), english);
    const QStringList sources = W->rbgTrigSource->Items();
    // The units of the settings the strip's editors show (the English file
    // recorded those editors before they had settings).
    auto units = [&] {
        QStringList out;
        for (TApplEditor* e : {W->edTbScale, W->edTbPosition, W->edTrigLevel}) {
            auto* h = dynamic_cast<TEditApplHandler*>(e->MyHandler());
            out << (h ? h->Dimension() : QStringLiteral("-"));
        }
        return out.join(QLatin1Char('|')).toStdString();
    };
    const std::string shownUnits = units();
    QAction* deutsch = W->Menus()->Action(QStringLiteral("actLanguage0"));
    QAction* back = W->Menus()->Action(QStringLiteral("actLanguage1"));
    ASSERT_NE(deutsch, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(deutsch->text(), QStringLiteral("Deutsch"));
    EXPECT_TRUE(deutsch->isEnabled());
    EXPECT_TRUE(back->isChecked());

    // The change is carried out by the main loop's next refresh pass.
    auto choose = [&](QAction* a, const QString& helpFirst) {
        a->trigger();
        ASSERT_TRUE(WaitFor([&] { return W->mcbHelp->MenuItems().value(0) == helpFirst; }))
            << "the Help button's first item " << helpFirst.toStdString();
    };
    choose(deutsch, QStringLiteral("Hilfe"));
    EXPECT_EQ(W->acbgRunStop->Items(), (QStringList{QStringLiteral("Start"), QStringLiteral("Halt"), QStringLiteral("Einzeln")}));
    EXPECT_EQ(W->mcbHelp->MenuItems(), (QStringList{QStringLiteral("Hilfe"), QStringLiteral("Info"), QStringLiteral("Gerät")}));
    EXPECT_EQ(GetS(QStringLiteral("Stopped_")), QStringLiteral("Angehalten "));
    EXPECT_EQ(W->rbgTrigSource->Items(), sources);
    EXPECT_EQ(units(), shownUnits);
    EXPECT_TRUE(W->Menus()->Action(QStringLiteral("actLanguage0"))->isChecked());
    EXPECT_EQ(ReadLanguageFromRegistry(), QStringLiteral("DE"));
    {
        // A calibration window opened now speaks the chosen language too.
        TAutocalChs calibration;
        EXPECT_EQ(calibration.windowTitle(), QStringLiteral("Kanalkalibrierung"));
        EXPECT_EQ(calibration.btnCancel->Caption(), QStringLiteral("Abbruch"));
    }

    choose(W->Menus()->Action(QStringLiteral("actLanguage1")), QStringLiteral("Kestra IV &Help"));
    EXPECT_EQ(W->acbgRunStop->Items(), english);
    EXPECT_EQ(W->mcbHelp->MenuItems().value(1), QStringLiteral("About..."));
    EXPECT_EQ(GetS(QStringLiteral("Stopped_")), QStringLiteral("Stopped "));
    EXPECT_TRUE(W->Menus()->Action(QStringLiteral("actLanguage1"))->isChecked());
    EXPECT_EQ(ReadLanguageFromRegistry(), QStringLiteral("ENG"));
    // The program's own English file and its translation are complete: no
    // entry is reported missing, no item list differs.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("English Language File must be Created.")});
    EXPECT_EQ(W->rbgTrigSource->Items(), sources) << "the trigger sources of the model stay";
    EXPECT_EQ(units(), shownUnits);
}

// A change of language changes texts only. The offset knob of the strip
// shows the channel position (in divisions, its own unit) while the English
// file recorded the knob on the offset (in volts): the translation of the
// offset's unit is not the position's. The toolbar buttons of the pages this
// instrument lacks (the precision timebase, AWG, TDR/TDT, optics) stay
// without captions in every language, as the start left them.
TEST_F(LanguageSwitchTest, SwitchingLanguageChangesTextsOnly)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    const QStringList german{
        QStringLiteral("Kanäle"),     QStringLiteral("Erfassung"),  QStringLiteral("Trigger"),
        QStringLiteral("Anzeige"),    QStringLiteral("Speichern"),  QStringLiteral("Marker"),
        QStringLiteral("Messen"),     QStringLiteral("Mathematik"), QStringLiteral("Histogramm"),
        QStringLiteral("Augendiagramm"), QStringLiteral("Maskentest"), QStringLiteral("PZB"),
        QStringLiteral("AWG"),        QStringLiteral("TDR/TDT"),    QStringLiteral("Optik"),
        QStringLiteral("Dienste")};
    const QString main = QStringLiteral("Morda_fr"), strip = QStringLiteral("Panel pnPermanentCtrl.Panel hspPermanent.");
    TranslateEnglishFile({{main, QStringLiteral("Panel pnlToolBar.Panel hspToolBar.MainToolbars.Items"), ItemsToCommaText(german)},
                          {main, strip + QStringLiteral("edCh1Offset.Dimension"), QStringLiteral("Volt")},
                          {main, strip + QStringLiteral("edCh1Scale.Dimension"), QStringLiteral("Volt")}});
    StartDemo();
    auto withoutAbsentPages = [](QStringList captions) {
        for (int b = SMLJ; b <= SMOptic; ++b) captions[b].clear();
        return captions;
    };
    const QStringList english = withoutAbsentPages(
        {QStringLiteral("Channels"), QStringLiteral("Acquire"), QStringLiteral("Trigger"), QStringLiteral("Display"),
         QStringLiteral("Save/Recall"), QStringLiteral("Marker"), QStringLiteral("Measure"), QStringLiteral("Math"),
         QStringLiteral("Histogram"), QStringLiteral("Eye Diagram"), QStringLiteral("Mask Test"), QStringLiteral("PTB"),
         QStringLiteral("AWG"), QStringLiteral("TDR/TDT"), QStringLiteral("Optics"), QStringLiteral("Utility")});
    ASSERT_EQ(W->MainToolbars->Items(), english);
    Remote(QStringLiteral(":Ch1:Position 1"));
    ASSERT_EQ(Remote(QStringLiteral(":Ch1:Position?")), QStringLiteral("1 div"));

    auto choose = [&](const QString& action, const QString& firstButton) {
        W->Menus()->Action(action)->trigger();
        ASSERT_TRUE(WaitFor([&] { return W->MainToolbars->Items().value(0) == firstButton; }))
            << "the toolbar's first caption " << firstButton.toStdString();
    };
    choose(QStringLiteral("actLanguage0"), german[0]);
    EXPECT_EQ(W->MainToolbars->Items(), withoutAbsentPages(german));
    EXPECT_EQ(Remote(QStringLiteral(":Ch1:Position?")), QStringLiteral("1 div"));
    // The scale knob was recorded on the scale: its translation holds.
    EXPECT_EQ(HandlerAt<TEditApplHandler>(QStringLiteral("Ch1:Scale"))->Dimension(), QStringLiteral("Volt"));

    choose(QStringLiteral("actLanguage1"), english[0]);
    EXPECT_EQ(W->MainToolbars->Items(), english);
    EXPECT_EQ(Remote(QStringLiteral(":Ch1:Position?")), QStringLiteral("1 div"));
    EXPECT_EQ(HandlerAt<TEditApplHandler>(QStringLiteral("Ch1:Scale"))->Dimension(), QStringLiteral("V"));

    // What the program keeps when the user closes it holds the position in
    // divisions.
    const QString powerOff = UserSetupFolder() + GetPowerOffSetupFileName();
    EXPECT_TRUE(W->close());
    FinishProgram();
    QFile setup(powerOff);
    ASSERT_TRUE(setup.open(QIODevice::ReadOnly)) << powerOff.toStdString();
    const QStringList lines = QString::fromUtf8(setup.readAll()).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Ch1:Position 1 (div)"))) << lines.filter(QStringLiteral("Ch1:Position")).join(QLatin1Char('|')).toStdString();
}

// The labels of an annotated eye parameter speak the new language as soon as
// it is chosen, also while nothing is acquired that would redraw them.
TEST_F(LanguageSwitchTest, EyeLabelsTakeTheNewLanguageAtOnce)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    const QString rs = QStringLiteral("Resource Strings");
    TranslateEnglishFile({{rs, QStringLiteral("rsan_L_Cross"), QStringLiteral("Linker Kreuzungspunkt")},
                          {rs, QStringLiteral("rsan_R_Cross"), QStringLiteral("Rechter Kreuzungspunkt")}});
    StartDemo();
    // Serial data on Ch2, its eye measured with the bit rate annotated.
    Remote(QStringLiteral(":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;"
                          ":Ch2:Display ON;:GSS:C:Horiz:Frequency 16.6667MEG;:TB:TrigPos 15;:GSS:C:Vert:Ch2:Amplitude 0.4"));
    Remote(QStringLiteral(":Eye:Measure NRZ;:Eye:Source Ch2;:Eye:XNRZParam BitRate"));
    ASSERT_TRUE(WaitFor([] { return Remote(QStringLiteral(":Eye:Res? 1:cycle")).trimmed().toInt() >= 1; }))
        << "an eye measurement cycle";
    Remote(QStringLiteral(":*RunControl Stop"));
    ASSERT_TRUE(WaitStoppedAndIdle());
    // The stopped screens settle: one picture across a hundred refresh passes
    // (each a tick of the program's millisecond timer, so every frame that
    // was due has been painted meanwhile).
    QImage before = Grab(W->pnlScreens);
    for (QDeadlineTimer deadline(testsupport::kGuardMs);;) {
        ASSERT_TRUE(WaitStoppedAndIdle(100));
        const QImage now = Grab(W->pnlScreens);
        if (now == before) break;
        before = now;
        ASSERT_FALSE(deadline.hasExpired()) << "the stopped screens still change";
    }

    QAction* deutsch = W->Menus()->Action(QStringLiteral("actLanguage0"));
    ASSERT_NE(deutsch, nullptr);
    deutsch->trigger();
    ASSERT_TRUE(WaitFor([] { return GetS(QStringLiteral("an_L_Cross")) == QLatin1String("Linker Kreuzungspunkt"); }))
        << "the German texts";
    // Still stopped: only the new texts can change the picture.
    ASSERT_TRUE(WaitFor([&] { return WaitStoppedAndIdle(20) && Grab(W->pnlScreens) != before; }))
        << "the eye labels kept their old texts";
}

} // namespace
