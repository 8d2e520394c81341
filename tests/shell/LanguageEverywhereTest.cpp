// A language chosen in the window applies everywhere and never stops the
// program: texts that become command words and cannot serve as translated
// keep their English form (the start goes on, the user is told which), a
// choice made while the jitter analysis runs applies at once, the side page
// in view follows the switch, the measure and histogram pages are
// translated, and English after a translation reads as the English table.
#include "LanguageFixture.h"

#include <QAction>

#include "framework/ButtonGrids.h"
#include "masks_eye_jitter/JitterCommands.h"

namespace {

const QString kResources = QStringLiteral("Resource Strings");

class LanguageEverywhereTest : public LanguageTest {
protected:
    // The Utility menu's Language entry of that index, chosen as a user does.
    void Choose(int language)
    {
        QAction* a = W->Menus()->Action(QStringLiteral("actLanguage%1").arg(language));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
    }
    // The user closes the window; the program is started again.
    void CloseAndStartAgain()
    {
        ASSERT_TRUE(W->close());
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        StartDemo();
    }
    static QStringList GridItems(const char* name)
    {
        TAppleSideMenuForm* page = SideMenuPageForms[0];
        auto* grid = page ? page->findChild<TApplButtonsGrid*>(QLatin1String(name)) : nullptr;
        return grid ? grid->Items() : QStringList{QStringLiteral("no grid ") + QLatin1String(name)};
    }
};

// Every start but the first reads these texts; each makes a word of a
// command path ("Label:F1:Text", "Displ:TransColor:Histogram") that cannot
// be one: too long (at most 16 characters), holding a character that ends
// a word, empty, or beginning with the fixed word "XY" beside it. They stay
// English, the program starts, and "Bildschirm", which can serve, is used.
TEST_F(LanguageEverywhereTest, TextsThatCannotBeCommandWordsStayEnglishAndTheProgramStarts)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    TranslateEnglishFile({{kResources, QStringLiteral("rsHistogram"), QStringLiteral("Histogrammdarstellung")},
                          {kResources, QStringLiteral("rsFn"), QStringLiteral("Funktionsanzeige%d")},
                          {kResources, QStringLiteral("rsMn"), QStringLiteral("Sp %d")},
                          {kResources, QStringLiteral("rsCh"), QStringLiteral("K:")},
                          {kResources, QStringLiteral("rsConstant"), QStringLiteral("XYKonstante")},
                          {kResources, QStringLiteral("rsNone"), QString()},
                          {kResources, QStringLiteral("rsScreen"), QStringLiteral("Bildschirm")}});
    StartDemo();
    const QString kept = QStringLiteral(
        "These texts of the language file stay in English, as the program cannot use them as translated:\r\n"
        "rsCh: it makes \"K:1\", which holds \":\"\r\n"
        "rsFn: it makes \"Funktionsanzeige1\", longer than 16 characters\r\n"
        "rsMn: it makes \"Sp 1\", which holds \" \"\r\n"
        "rsHistogram: it makes \"Histogrammdarstellung\", longer than 16 characters\r\n"
        "rsConstant: it makes \"XYKonstante\", and it or \"XY\" begins with the other\r\n"
        "rsNone: it makes an empty word");

    platform::HeadlessDialogs()->QueueAnswer(platform::mrYes);  // the error file, please
    Choose(0);
    ASSERT_TRUE(WaitFor([] { return GetS(QStringLiteral("Screen")) == QLatin1String("Bildschirm"); }));
    EXPECT_TRUE(Messages().contains(kept)) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(GetS(QStringLiteral("Histogram")), QStringLiteral("Histogram"));

    platform::HeadlessDialogs()->Clear();
    platform::HeadlessDialogs()->QueueAnswer(platform::mrYes);
    CloseAndStartAgain();
    EXPECT_EQ(ReadLanguageFromRegistry(), QStringLiteral("DE"));
    EXPECT_TRUE(Messages().contains(kept)) << Messages().join(QLatin1Char('|')).toStdString();
    // The English words serve remote clients: the histogram's colour is its
    // default $320000FF, that of "None" $00AAAAAA, the screen's (named in
    // German) $00000000.
    EXPECT_EQ(Remote(QStringLiteral(":Displ:TransColor:Histogram?")).trimmed(), QStringLiteral("838861055"));
    EXPECT_EQ(Remote(QStringLiteral(":Displ:TransColor:None?")).trimmed(), QStringLiteral("11184810"));
    EXPECT_EQ(Remote(QStringLiteral(":Displ:TransColor:Bildschirm?")).trimmed(), QStringLiteral("0"));
    EXPECT_EQ(Remote(QStringLiteral(":Displ:TransColor:Screen?")), QStringLiteral("ERROR"));
    for (const char* signal : {"Ch1", "F2", "M3"}) {
        const QString path = QStringLiteral(":Label:") + QLatin1String(signal) + QStringLiteral(":Text");
        EXPECT_EQ(Remote(path + QStringLiteral(" Etikett;") + path + QLatin1Char('?')), QStringLiteral("Etikett")) << signal;
    }
    QFile log(LanguageErrorFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    const QString head = QStringLiteral("SECTION = Resource Strings;   IDENT = ");
    EXPECT_TRUE(lines.contains(head + QStringLiteral("rsHistogram  - KEPT IN ENGLISH: it makes \"Histogrammdarstellung\", "
                                                     "longer than 16 characters\r\n")))
        << lines.toStdString();
    for (const char* key : {"rsCh", "rsFn", "rsMn", "rsConstant", "rsNone"})
        EXPECT_TRUE(lines.contains(head + QLatin1String(key) + QStringLiteral("  - KEPT IN ENGLISH: "))) << key;
    EXPECT_FALSE(lines.contains(QStringLiteral("rsScreen")));
}

// The analysis of jitter keeps each acquisition to itself until it is
// switched off (here it waits for more bits than a quarter of the real bit
// period gives it); a language chosen meanwhile applies with the next
// acquisition, the analysis still running.
TEST_F(LanguageEverywhereTest, ChoiceAppliesWhileTheJitterAnalysisRuns)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    TranslateEnglishFile({{kResources, QStringLiteral("rsStopped_"), QStringLiteral("Angehalten ")}});
    StartDemo();
    Remote(QStringLiteral(":GSS:Ch1:Generator C;:GSS:Ch1:Output PRBS;:GSS:Ch2:Generator C;:GSS:Ch2:Output Clock;"
                          ":Ch1:Display ON;:GSS:C:Horiz:Frequency 16.6667MEG;:Trig:Analog:Source Ch2;:TB:TrigPos 50;"
                          ":Trig:PattLen 31;:INSTR:Trig:HoldoffMd Events;:INSTR:Trig:PatternLockMode Manual;"
                          ":Trig:ExtDivider 4"));
    Remote(QStringLiteral(":Jitter:JParam Random;:Jitter:JitterOn ON;:*RunControl Run"));
    ASSERT_NE(JitterObject(), nullptr);
    const int64_t running = AcqHandOverCount();
    ASSERT_TRUE(WaitFor([running] { return AcqHandOverCount() >= running + 2; })) << "the analysis takes acquisitions";

    Choose(0);
    const int64_t handOvers = AcqHandOverCount();
    ASSERT_TRUE(WaitFor([handOvers] {
        return GetS(QStringLiteral("Stopped_")) == QLatin1String("Angehalten ") || AcqHandOverCount() > handOvers + 5;
    }));
    EXPECT_EQ(GetS(QStringLiteral("Stopped_")), QStringLiteral("Angehalten "));
    EXPECT_TRUE(W->Menus()->Action(QStringLiteral("actLanguage0"))->isChecked());
    EXPECT_NE(JitterObject(), nullptr);
    EXPECT_EQ(Remote(QStringLiteral(":*RunControl?")), QStringLiteral("RUN"));
}

// The Measure page shown while the language changes speaks the new one at
// once, its panel and its controls, and English again after the switch back.
TEST_F(LanguageEverywhereTest, ShownPageTakesTheNewLanguageAtOnce)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    const QString meas = QStringLiteral("Meas_SM_Apple");
    TranslateEnglishFile({{meas, QStringLiteral("Menu Panel smpnlMeas.Caption"), QStringLiteral("Kenngrößen")},
                          {meas, QStringLiteral("Menu Panel smpnlMeas.ApplRadioBtnsGrid1.Items"),
                           QStringLiteral("Aus,Kenngrößen,Statistik")},
                          {kResources, QStringLiteral("rsStopped_"), QStringLiteral("Angehalten ")}});
    StartDemo();
    TAppleSideMenuForm* page = OpenPage(SMMeas);
    ASSERT_NE(page, nullptr);
    const QStringList english{QStringLiteral("Off"), QStringLiteral("Parameters"), QStringLiteral("Statistics")};
    ASSERT_EQ(GridItems("ApplRadioBtnsGrid1"), english);

    // The texts change in one step of the main loop: once the messages
    // speak German, so does the page.
    Choose(0);
    ASSERT_TRUE(WaitFor([] { return GetS(QStringLiteral("Stopped_")) == QLatin1String("Angehalten "); }));
    ASSERT_TRUE(SideMenuPageForms[0] && ShownSideMenuKinds[0] == SMMeas);
    EXPECT_EQ(GridItems("ApplRadioBtnsGrid1"),
              (QStringList{QStringLiteral("Aus"), QStringLiteral("Kenngrößen"), QStringLiteral("Statistik")}));
    EXPECT_EQ(SideMenuPageForms[0]->MenuPanelCaptions().value(0), QStringLiteral("Kenngrößen"));

    Choose(1);
    ASSERT_TRUE(WaitFor([] { return GetS(QStringLiteral("Stopped_")) == QLatin1String("Stopped "); }));
    ASSERT_TRUE(SideMenuPageForms[0] && ShownSideMenuKinds[0] == SMMeas);
    EXPECT_EQ(GridItems("ApplRadioBtnsGrid1"), english);
    EXPECT_EQ(SideMenuPageForms[0]->MenuPanelCaptions().value(0), QStringLiteral("Parameter"));
}

// A translation of the Measure and Histogram pages' controls shows when
// the page opens.
TEST_F(LanguageEverywhereTest, MeasureAndHistogramControlsAreTranslated)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    TranslateEnglishFile({{QStringLiteral("Meas_SM_Apple"), QStringLiteral("Menu Panel smpnlMeas_3.chbReact.Items"),
                           QStringLiteral("Piepen,Speichern,Anhalten")},
                          {QStringLiteral("Hist_SM_Apple"), QStringLiteral("Menu Panel smpnlHist.rgAxis.Items"),
                           QStringLiteral("Aus,Senkrecht,Waagerecht")}});
    WriteLanguageToRegistry(QStringLiteral("DE"));
    StartDemo();
    ASSERT_NE(OpenPage(SMMeas), nullptr);
    EXPECT_EQ(GridItems("chbReact"),
              (QStringList{QStringLiteral("Piepen"), QStringLiteral("Speichern"), QStringLiteral("Anhalten")}));
    ASSERT_NE(OpenPage(SMHist), nullptr);
    EXPECT_EQ(GridItems("rgAxis"),
              (QStringList{QStringLiteral("Aus"), QStringLiteral("Senkrecht"), QStringLiteral("Waagerecht")}));
    // The translation is the program's own file: nothing is missing from it.
    EXPECT_EQ(Messages().join(QLatin1Char('|')).toStdString(), "English Language File must be Created.");
}

// The English table holds "PERIOD" and "Period", "AMPLITUDE" and "Amplitude"
// as texts of their own; English read from its file after a translation
// names the measurements as the table does.
TEST_F(LanguageEverywhereTest, EnglishAfterATranslationNamesMeasurementsAsTheTable)
{
    WriteLanguage(QStringLiteral("De"), QStringLiteral("Deutsch"), {});
    StartDemo();
    TranslateEnglishFile({{kResources, QStringLiteral("rsPeriod"), QStringLiteral("Periode")},
                          {kResources, QStringLiteral("rsStopped_"), QStringLiteral("Angehalten ")}});
    StartDemo();
    Choose(0);
    ASSERT_TRUE(WaitFor([] { return GetS(QStringLiteral("Stopped_")) == QLatin1String("Angehalten "); }));
    EXPECT_EQ(GetS(QStringLiteral("Period")), QStringLiteral("Periode"));
    Choose(1);
    ASSERT_TRUE(WaitFor([] { return GetS(QStringLiteral("Stopped_")) == QLatin1String("Stopped "); }));
    Ask(QStringLiteral(":Meas:Display Statistic;:Meas:Ch1:XParam Period;:Meas:Ch1:YParam Ampl"));
    EXPECT_EQ(Ask(QStringLiteral(":Meas:Res? LIST")), QStringLiteral("\r\n1  Amplitude (Ch1)\r\n2  Period (Ch1)"));
    EXPECT_EQ(GetS(QStringLiteral("PERIOD")), QStringLiteral("PERIOD"));
    EXPECT_EQ(GetS(QStringLiteral("AMPLITUDE")), QStringLiteral("AMPLITUDE"));
}

} // namespace
