// Every measurement parameter the program offers, walked from one table of
// what its user and a remote client see: the parameter's check item on the
// Measure page (caption and picture) selects it with the mouse, the group's
// check command then answers the parameter's mnemonic, the result list names
// it, and a setup file writes its line and restores it. A parameter whose
// item, caption, picture or name stands out of step with the others fails
// here by name.
#include "WindowFixture.h"

#include <QFile>

#include <vector>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/SideMenuPage.h"
#include "framework/Theme.h"
#include "measurements/MeasSideMenu.h"

namespace {

struct TParam {
    const char* item;     // mnemonic in the group's check command
    const char* name;     // English display name in the result list
    const char* caption;  // caption of its check item on the page
    const char* picture;  // picture after the caption, or empty
};

struct TGroup {
    const char* command;  // the group's check command of a source
    const char* grid;     // caption of the group's check grid
    bool dual;            // a two-source group (the trace-to-trace panel)
    bool spectrum;        // a spectrum group (measured on F1 holding an FFT)
    std::vector<TParam> params;
};

// The parameter tables and the Measure page's check grids: item and English
// name of each parameter in its group's order; the pictures of the check
// items named there. The X and Y captions are the English names, but for
// "Pos Jitter rms" and "Neg Jitter rms" (the grid runs "Period" ..
// "Neg Jitter rms"); the two-source and spectrum grids list their captions.
const std::vector<TGroup>& Groups()
{
    static const std::vector<TGroup> groups = {
        {"XParam", "X Parameters", false, false,
         {{"Period", "Period", "Period", "Me_Period"},
          {"Freq", "Frequency", "Frequency", "Me_Freq"},
          {"PosWidth", "Pos Width", "Pos Width", "Me_PWidth"},
          {"NegWidth", "Neg Width", "Neg Width", "Me_NWidth"},
          {"Rise", "Rise Time", "Rise Time", "Me_Rise"},
          {"Fall", "Fall Time", "Fall Time", "Me_Fall"},
          {"PosDuty", "Pos Duty Cycle", "Pos Duty Cycle", ""},
          {"NegDuty", "Neg Duty Cycle", "Neg Duty Cycle", ""},
          {"PosCross", "Pos Crossing", "Pos Crossing", ""},
          {"NegCross", "Neg Crossing", "Neg Crossing", ""},
          {"BurstWidth", "Burst Width", "Burst Width", ""},
          {"Cycles", "Cycles", "Cycles", ""},
          {"TimeOfMax", "Time@Maximum", "Time@Maximum", ""},
          {"TimeOfMin", "Time@Minimum", "Time@Minimum", ""},
          {"PosJitterPp", "Pos Jitter p-p", "Pos Jitter p-p", ""},
          {"PosJitterRMS", "Pos Jitter RMS", "Pos Jitter rms", ""},
          {"NegJitterPp", "Neg Jitter p-p", "Neg Jitter p-p", ""},
          {"NegJitterRMS", "Neg Jitter RMS", "Neg Jitter rms", ""}}},
        {"YParam", "Y Parameters", false, false,
         {{"Max", "Maximum", "Maximum", "Me_Max"},
          {"Min", "Minimum", "Minimum", "Me_Min"},
          {"Top", "Top", "Top", "Me_Top"},
          {"Base", "Base", "Base", "Me_Base"},
          {"PP", "Peak-Peak", "Peak-Peak", "Me_PP"},
          {"Ampl", "Amplitude", "Amplitude", ""},
          {"Middle", "Middle", "Middle", ""},
          {"Mean", "Mean", "Mean", ""},
          {"CycMean", "Cycle Mean", "Cycle Mean", ""},
          {"dcRMS", "dc RMS", "dc RMS", ""},
          {"CycDcRMS", "Cycle dc RMS", "Cycle dc RMS", ""},
          {"acRMS", "ac RMS", "ac RMS", ""},
          {"CycAcRMS", "Cycle ac RMS", "Cycle ac RMS", ""},
          {"PosOver", "Pos Overshoot", "Pos Overshoot", ""},
          {"NegOver", "Neg Overshoot", "Neg Overshoot", ""},
          {"Area", "Area", "Area", ""},
          {"CycArea", "Cycle Area", "Cycle Area", ""}}},
        {"DualParDelay", "Delay Parameters", true, false,
         {{"Del1R1R", "Delay 1R-1R", "Delay 1R-1R", ""},
          {"Del1R1F", "Delay 1R-1F", "Delay 1R-1F", ""},
          {"Del1F1R", "Delay 1F-1R", "Delay 1F-1R", ""},
          {"Del1F1F", "Delay 1F-1F", "Delay 1F-1F", ""},
          {"Del1RnR", "Delay 1R-nR", "Delay 1R-nR", ""},
          {"Del1RnF", "Delay 1R-nF", "Delay 1R-nF", ""},
          {"Del1FnR", "Delay 1F-nR", "Delay 1F-nR", ""},
          {"Del1FnF", "Delay 1F-nF", "Delay 1F-nF", ""}}},
        {"DualParPhase", "Phase Parameters", true, false,
         {{"PhaseDeg", "Phase Deg", "Phase Degree", "Me_Phase"},
          {"PhaseRad", "Phase Rad", "Phase Radian", "Me_Phase"},
          {"PhasePerc", "Phase %", "Phase %", "Me_Phase"}}},
        {"DualParGain", "Gain Parameters", true, false,
         {{"Gain", "Gain", "Gain", "Me_Gain"}, {"DBGain", "Gain dB", "Gain dB", "Me_Gain"}}},
        {"XFFTPar", "FFT Freq Parameters", false, true,
         {{"Freq", "FFT Freq", "FFT Frequency", ""}, {"DFreq", "FFT dFreq", "FFT dFrequency", ""}}},
        {"YFFTPar", "FFT Magnitude Parameters", false, true,
         {{"Magn", "FFT Magnit", "FFT Magnitude", ""},
          {"DMagn", "FFT dMagnit", "FFT dMagnitude", ""},
          {"TDH", "THD", "THD", ""}}},
    };
    return groups;
}

// The source a group's parameters are measured on.
QString SourceOf(const TGroup& g) { return QLatin1String(g.spectrum ? "F1" : "Ch1"); }
QString CheckCommand(const TGroup& g) { return QStringLiteral(":Meas:") + SourceOf(g) + QLatin1Char(':') + QLatin1String(g.command); }

class MeasParamTableTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // F1 holds the spectrum of Ch1, so that the spectrum groups exist for it.
        Remote(QStringLiteral(":F1:Category FFT;:F1:FFTOp FftMagn;:F1:Source1 Ch1;:F1:On ON;:Meas:Display Param"));
    }
    // The Measure page on the left, its parameter panel showing the group's source.
    TMeas_SM_Apple* ShowParameters(const TGroup& g)
    {
        Remote(QStringLiteral(":Meas:DisplSrc ") + SourceOf(g) +
               QStringLiteral(";:Gui:SideMenu:Left:Menu Meas;:Gui:SideMenu:Left:Page 1"));
        Settle();
        auto* page = dynamic_cast<TMeas_SM_Apple*>(SideMenuPageForms[0]);
        if (page && g.dual != page->oobtnInterSignalMeas->isON()) {
            ClickMiddle(page->oobtnInterSignalMeas);
            Settle();
        }
        return page;
    }
    // A check group answers its checked items upper-cased, in item order,
    // joined by ','; "ClearALL" when none is checked.
    static std::string Checked(const TGroup& g) { return Remote(CheckCommand(g) + QLatin1Char('?')).toStdString(); }
    static TApplCheckBtnsGrid* Grid(QWidget* page, const char* caption)
    {
        // The control classes carry no meta-object of their own: a cast per widget.
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* g = dynamic_cast<TApplCheckBtnsGrid*>(w); g && g->Caption() == QLatin1String(caption)) return g;
        return nullptr;
    }
    static QString Item(const TParam& p)
    {
        return *p.picture ? QLatin1String(p.caption) + QStringLiteral("\u00A6Pic:") + QLatin1String(p.picture)
                          : QString::fromLatin1(p.caption);
    }
};

// Each check item, pressed with the mouse, selects its parameter: the group's
// command answers the parameter's mnemonic, and the result list holds its
// name alone; pressed again, it clears it.
TEST_F(MeasParamTableTest, EachCheckItemSelectsItsParameter)
{
    for (const TGroup& g : Groups()) {
        SCOPED_TRACE(g.command);
        TMeas_SM_Apple* page = ShowParameters(g);
        ASSERT_NE(page, nullptr);
        TApplCheckBtnsGrid* grid = Grid(page, g.grid);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->isVisible());
        ASSERT_EQ(grid->ButtonsCount(), int(g.params.size()));
        for (int i = 0; i < int(g.params.size()); ++i) {
            const TParam& p = g.params[size_t(i)];
            SCOPED_TRACE(p.item);
            EXPECT_EQ(grid->Items()[i], Item(p));
            if (*p.picture) {
                EXPECT_FALSE(LoadBitmapResource(QLatin1String(p.picture)).isNull());
            }
            ClickGridButton(grid, i);
            Settle();
            EXPECT_EQ(Checked(g), QString::fromLatin1(p.item).toUpper().toStdString());
            const QString list = Remote(QStringLiteral(":Meas:Res? LIST"));
            EXPECT_TRUE(list.startsWith(QStringLiteral("\r\n1  ") + QLatin1String(p.name) + QLatin1Char(' ')))
                << list.toStdString();
            EXPECT_EQ(list.count(QStringLiteral("\r\n")), 1) << list.toStdString();
            ClickGridButton(grid, i);
            Settle();
            EXPECT_EQ(Checked(g), "ClearALL");
        }
    }
}

// A setup file carries the chosen parameters of a group as one line of their
// mnemonics, in the group's order, and recalling it chooses them again. The
// list holds twelve parameters at most: a group is written in runs of up to
// twelve.
TEST_F(MeasParamTableTest, ASetupWritesAndRestoresEveryParameter)
{
    const QString file = FDir.File(QStringLiteral("params.set"));
    for (const TGroup& g : Groups()) {
        for (size_t from = 0; from < g.params.size(); from += 12) {
            QStringList items;
            for (size_t i = from; i < std::min(g.params.size(), from + 12); ++i) items << QLatin1String(g.params[i].item);
            const QString chosen = items.join(QLatin1Char(','));
            SCOPED_TRACE(chosen.toStdString());
            Remote(QStringLiteral(":Meas:ClearAll;") + CheckCommand(g) + QLatin1Char(' ') + chosen);
            const QString answer = chosen.toUpper();
            ASSERT_EQ(Checked(g), answer.toStdString());
            Remote(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save"));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
            EXPECT_TRUE(lines.contains(CheckCommand(g).mid(1) + QLatin1Char(' ') + answer));
            Remote(QStringLiteral(":Meas:ClearAll"));
            ASSERT_EQ(Checked(g), "ClearALL");
            Remote(QStringLiteral(":Save:Setup:Recall"));
            EXPECT_EQ(Checked(g), answer.toStdString());
        }
    }
}

} // namespace
