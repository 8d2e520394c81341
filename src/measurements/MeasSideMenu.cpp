#include "measurements/MeasSideMenu.h"

#include <QLabel>

#include <algorithm>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/EditHandlers.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/OtherHandlers.h"
#include "framework/PageBuilder.h"
#include "framework/SelectorHandlers.h"
#include "measurements/HistFunction.h"
#include "measurements/LimitTest.h"
#include "measurements/MeasCommands.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasurementServices.h"
#include "framework/LanguageStrings.h"
#include "waveforms/SignalObj.h"
#include "waveforms/TreeLookup.h"

namespace {

constexpr int kPanelWidth = 229;
constexpr int kLeft = 6;
constexpr int kFull = 214;
constexpr int kHalf = 104;
constexpr int kRight = kLeft + kHalf + 6;
constexpr int kLabel = 16;   // the bound label above a control
constexpr int kGap = 6;
constexpr int kRow = 20;     // one row of a button grid

int RadioOf(const QString& path) { return GetValueForProgram(HandlerAt<TRadioSwApplHandler>(path)); }

// Builds controls top to bottom on one parent, a control's label above it.
class TColumn {
public:
    explicit TColumn(QWidget* parent, int y = 8) : FParent(parent), FY(y) {}
    int Y() const { return FY; }
    void Skip(int h) { FY += h; }

    template <class T>
    T* Add(int x, int w, int h, const QString& caption, const QString& mnemonic, bool sameRow = false)
    {
        if (!sameRow) FRowTop = FY + kLabel;
        auto* c = new T(FParent);
        c->setGeometry(x, FRowTop, w, h);
        c->SetCaption(caption);
        if (!mnemonic.isEmpty()) c->SetMnemonics(mnemonic);
        FY = std::max(FY, FRowTop + h + kGap);
        return c;
    }
    template <class T>
    T* Grid(int x, int w, const QString& caption, const QString& mnemonic, const QStringList& items, int columns,
            bool sameRow = false)
    {
        const int rows = (int(items.size()) + columns - 1) / columns;
        auto* g = Add<T>(x, w, rows * kRow + 5, caption, QString(), sameRow);
        g->SetColumns(columns);
        g->SetItems(items);
        g->SetMnemonics(mnemonic);
        return g;
    }
    QLabel* Heading(const QString& text)
    {
        QLabel* l = NewSectionHeading(FParent, "", text);
        l->setAlignment(Qt::AlignCenter);
        l->setGeometry(kLeft, FY, kFull, 16);
        FY += 18;
        return l;
    }

private:
    QWidget* FParent;
    int FY;
    int FRowTop = 0;
};

TApplMenuPanel* NewPanel(TAppleSideMenuForm* form, int tag, const QString& caption, const QString& group)
{
    auto* p = new TApplMenuPanel(form);
    p->SetTag(tag);
    p->SetPanelCaption(caption);
    p->SetGroupMnemonics(group);
    p->resize(kPanelWidth, 400);
    return p;
}

TMnemonicPanel* NewSubPanel(QWidget* parent, int y, int h, const QString& group)
{
    auto* p = new TMnemonicPanel(parent);
    p->setGeometry(0, y, kPanelWidth - 8, h);
    p->SetGroupMnem(group);
    return p;
}

// The help context that What's This shows for a control or panel.
template <class T>
T* Help(T* w, int context)
{
    w->setProperty("HelpContext", context);
    return w;
}

// Check items of a parameter group with their pictures.
QStringList WithPictures(const QStringList& items, const QStringList& pictures)
{
    QStringList out;
    for (int i = 0; i < items.size(); ++i)
        out << (i < pictures.size() && !pictures[i].isEmpty() ? items[i] + QStringLiteral("\u00A6Pic:") + pictures[i] : items[i]);
    return out;
}

} // namespace

// ============================================================================
// The measurement page
// ============================================================================

TMeas_SM_Apple::TMeas_SM_Apple(QWidget* AOwner) : TAppleSideMenuForm(AOwner)
{
    FLoading = true;
    setObjectName(QStringLiteral("Meas_SM_Apple"));
    // ---- panel 1: the parameters ----
    smpnlMeas = NewPanel(this, 0, QStringLiteral("Parameter"), QStringLiteral("Meas"));
    smpnlMeas->setObjectName(QStringLiteral("smpnlMeas"));
    Help(smpnlMeas, 710);
    {
        TColumn c(smpnlMeas);
        Help(c.Grid<TApplRadioBtnsGrid>(kLeft, kHalf, QStringLiteral("Display"), QStringLiteral("Display"),
                                        {QStringLiteral("Off"), QStringLiteral("Parameters"), QStringLiteral("Statistics")}, 1),
             712);
        Help(c.Grid<TApplRadioBtnsGrid>(kRight, kHalf, QStringLiteral("Mode"), QStringLiteral("Mode"),
                                        {QStringLiteral("Repetitive"), QStringLiteral("Single-Shot")}, 1, true),
             716);
        Help(c.Add<TAppleSideMenuCommandBtn>(kRight, kHalf, 24, QString(), QStringLiteral("SingleMeas")), 718)
            ->SetCaption(QStringLiteral("Single"));
        auto* src = Help(c.Add<TSourceListBox>(kLeft, kHalf, 24, QStringLiteral("Source"), QStringLiteral("DisplSrc")), 714);
        FollowChanges(src);
        c.Add<TAppleSideMenuCommandBtn>(kRight, kHalf, 24, QString(), QStringLiteral("ClrStatistics"), true)
            ->SetCaption(QStringLiteral("Clr Statistics"));

        const int top = c.Y();
        pnlScalarMeasParam = NewSubPanel(smpnlMeas, top, 520, QStringLiteral("Ch1"));
        pnlScalarMeasParam->setObjectName(QStringLiteral("pnlScalarMeasParam"));
        TColumn s(pnlScalarMeasParam, 2);
        oobtnInterSignalMeas = Help(s.Add<TApplOnOffButton>(kLeft, kFull, 24, QString(), QString()), 726);
        oobtnInterSignalMeas->SetCaption(QStringLiteral("Trace-to-trace Measurements"));
        oobtnInterSignalMeas->SetPassiveHandler(true);
        oobtnInterSignalMeas->SetMnemonics(QStringLiteral("N/U"));
        oobtnInterSignalMeas->OnUpdateMe = [this](TAppl_Switcher*) { SetVisibilityOfParametersDependingOnInterChannel(); };
        const int grids = s.Y();
        chbgX_Params = Help(s.Grid<TApplCheckBtnsGrid>(
            kLeft, kFull, QStringLiteral("X Parameters"), QStringLiteral("XParam"),
            WithPictures({QStringLiteral("Period"), QStringLiteral("Frequency"), QStringLiteral("Pos Width"),
                          QStringLiteral("Neg Width"), QStringLiteral("Rise Time"), QStringLiteral("Fall Time"),
                          QStringLiteral("Pos Duty Cycle"), QStringLiteral("Neg Duty Cycle"), QStringLiteral("Pos Crossing"),
                          QStringLiteral("Neg Crossing"), QStringLiteral("Burst Width"), QStringLiteral("Cycles"),
                          QStringLiteral("Time@Maximum"), QStringLiteral("Time@Minimum"), QStringLiteral("Pos Jitter p-p"),
                          QStringLiteral("Pos Jitter rms"), QStringLiteral("Neg Jitter p-p"), QStringLiteral("Neg Jitter rms")},
                         {QStringLiteral("Me_Period"), QStringLiteral("Me_Freq"), QStringLiteral("Me_PWidth"),
                          QStringLiteral("Me_NWidth"), QStringLiteral("Me_Rise"), QStringLiteral("Me_Fall")}),
            2), 720);
        chbgY_Params = Help(s.Grid<TApplCheckBtnsGrid>(
            kLeft, kFull, QStringLiteral("Y Parameters"), QStringLiteral("YParam"),
            WithPictures({QStringLiteral("Maximum"), QStringLiteral("Minimum"), QStringLiteral("Top"), QStringLiteral("Base"),
                          QStringLiteral("Peak-Peak"), QStringLiteral("Amplitude"), QStringLiteral("Middle"),
                          QStringLiteral("Mean"), QStringLiteral("Cycle Mean"), QStringLiteral("dc RMS"),
                          QStringLiteral("Cycle dc RMS"), QStringLiteral("ac RMS"), QStringLiteral("Cycle ac RMS"),
                          QStringLiteral("Pos Overshoot"), QStringLiteral("Neg Overshoot"), QStringLiteral("Area"),
                          QStringLiteral("Cycle Area")},
                         {QStringLiteral("Me_Max"), QStringLiteral("Me_Min"), QStringLiteral("Me_Top"),
                          QStringLiteral("Me_Base"), QStringLiteral("Me_PP")}),
            2), 722);
        mnpanTrace_To_Trace_Meas = NewSubPanel(pnlScalarMeasParam, grids, s.Y() - grids, QString());
        mnpanTrace_To_Trace_Meas->setObjectName(QStringLiteral("mnpanTrace_To_Trace_Meas"));
        Help(mnpanTrace_To_Trace_Meas, 726);
        TColumn t(mnpanTrace_To_Trace_Meas, 0);
        Help(t.Add<TSourceListBox>(kLeft, kHalf, 24, QStringLiteral("Source 2"), QStringLiteral("Source2")), 728);
        auto* delays = t.Grid<TApplCheckBtnsGrid>(kLeft, kFull, QStringLiteral("Delay Parameters"), QStringLiteral("DualParDelay"),
                                   {QStringLiteral("Delay 1R-1R"), QStringLiteral("Delay 1R-1F"), QStringLiteral("Delay 1F-1R"),
                                    QStringLiteral("Delay 1F-1F"), QStringLiteral("Delay 1R-nR"), QStringLiteral("Delay 1R-nF"),
                                    QStringLiteral("Delay 1F-nR"), QStringLiteral("Delay 1F-nF")},
                                   2);
        Help(delays, 730);
        auto* phases = t.Grid<TApplCheckBtnsGrid>(kLeft, kFull, QStringLiteral("Phase Parameters"), QStringLiteral("DualParPhase"),
                                   WithPictures({QStringLiteral("Phase Degree"), QStringLiteral("Phase Radian"),
                                                 QStringLiteral("Phase %")},
                                                {QStringLiteral("Me_Phase"), QStringLiteral("Me_Phase"), QStringLiteral("Me_Phase")}),
                                   2);
        Help(phases, 732);
        Help(t.Grid<TApplCheckBtnsGrid>(kLeft, kFull, QStringLiteral("Gain Parameters"), QStringLiteral("DualParGain"),
                                        WithPictures({QStringLiteral("Gain"), QStringLiteral("Gain dB")},
                                                     {QStringLiteral("Me_Gain"), QStringLiteral("Me_Gain")}),
                                        2),
             734);
        pnlScalarMeasParam->resize(pnlScalarMeasParam->width(), s.Y());

        pnlFFTMeasParam = NewSubPanel(smpnlMeas, top, 380, QStringLiteral("N/U"));
        pnlFFTMeasParam->setObjectName(QStringLiteral("pnlFFTMeasParam"));
        TColumn f(pnlFFTMeasParam, 2);
        f.Grid<TApplCheckBtnsGrid>(kLeft, kFull, QStringLiteral("FFT Freq Parameters"), QStringLiteral("XFFTPar"),
                                   {QStringLiteral("FFT Frequency"), QStringLiteral("FFT dFrequency")}, 2);
        f.Grid<TApplCheckBtnsGrid>(kLeft, kFull, QStringLiteral("FFT Magnitude Parameters"), QStringLiteral("YFFTPar"),
                                   {QStringLiteral("FFT Magnitude"), QStringLiteral("FFT dMagnitude"), QStringLiteral("THD")}, 2);
        f.Add<TApplEditor>(kLeft, kHalf, 45, QStringLiteral("Left Peak"), QStringLiteral("PeakLeft"));
        f.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Right Peak"), QStringLiteral("PeakRight"), true);
        f.Heading(QStringLiteral("FFT Defined Parameters"));
        FollowChanges(f.Grid<TApplRadioBtnsGrid>(kLeft, kHalf, QStringLiteral("Method"), QStringLiteral("FFTMethod"),
                                                 {QStringLiteral("Harmonic"), QStringLiteral("Peak")}, 1));
        f.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Peak Level"), QStringLiteral("PeakLevel"), true);
        f.Add<TApplEditor>(kLeft, kHalf, 45, QStringLiteral("Left Margin"), QStringLiteral("FFTLeft"));
        f.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Right Margin"), QStringLiteral("FFTRight"), true);
        pnlFFTMeasParam->resize(pnlFFTMeasParam->width(), f.Y());

        c.Skip(std::max(pnlScalarMeasParam->height(), pnlFFTMeasParam->height()));
        Help(c.Add<TApplOnOffButton>(kLeft, kFull, 24, QString(), QStringLiteral("View")), 740)
            ->SetCaption(QStringLiteral("View Defined Parameters"));
        Help(c.Add<TAppleSideMenuCommandBtn>(kLeft, kFull, 24, QString(), QStringLiteral("ClearAll")), 742)
            ->SetCaption(QStringLiteral("Clear All Measurements"));
        c.Grid<TApplRadioBtnsGrid>(kLeft, kFull, QStringLiteral("Frequency Meter Parameter"), QStringLiteral("FMeterParam"),
                                   {QStringLiteral("Frequency"), QStringLiteral("Period")}, 2);
        smpnlMeas->resize(kPanelWidth, c.Y());
    }

    // ---- panel 2: the definitions ----
    smpnlMeas_2 = NewPanel(this, 1, QStringLiteral("Definition"), QStringLiteral("Meas"));
    smpnlMeas_2->setObjectName(QStringLiteral("smpnlMeas_2"));
    Help(smpnlMeas_2, 750);
    {
        TColumn c(smpnlMeas_2);
        FollowChanges(Help(c.Add<TSourceListBox>(kLeft, kHalf, 24, QStringLiteral("Source"), QStringLiteral("DisplSrc")), 714));

        mnpnlMeasDefMethod = Help(NewSubPanel(smpnlMeas_2, c.Y(), 120, QStringLiteral("Ch1")), 754);
        TColumn m(mnpnlMeasDefMethod, 0);
        m.Heading(QStringLiteral("Method"));
        FollowChanges(Help(m.Grid<TApplRadioBtnsGrid>(kLeft, kFull, QStringLiteral("Method"), QStringLiteral("Method"),
                                                      {QStringLiteral("Histogram"), QStringLiteral("Min / Max"),
                                                       QStringLiteral("User Defined")},
                                                      1),  // one to a row: three in a row cut "User Defined"
                           756));
        Help(m.Add<TApplEditor>(kLeft, kHalf, 45, QStringLiteral("Top"), QStringLiteral("Top")), 758);
        Help(m.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Base"), QStringLiteral("Base"), true), 758);
        mnpnlMeasDefMethod->resize(mnpnlMeasDefMethod->width(), m.Y());
        c.Skip(m.Y());

        mnpnlMeasDefThresholds = Help(NewSubPanel(smpnlMeas_2, c.Y(), 200, QStringLiteral("Ch1")), 762);
        TColumn t(mnpnlMeasDefThresholds, 0);
        t.Heading(QStringLiteral("Thresholds"));
        FollowChanges(Help(t.Grid<TApplRadioBtnsGrid>(kLeft, kFull, QStringLiteral("Threshold"), QStringLiteral("Thresh"),
                                                      {QStringLiteral("(10\u221250\u221290)%"),
                                                       QStringLiteral("(20\u221250\u221280)%"), QStringLiteral("User Defined")},
                                                      1),  // one to a row: three in a row cut them
                           764));
        FollowChanges(Help(t.Grid<TApplRadioBtnsGrid>(kLeft, kFull, QStringLiteral("Unit"), QStringLiteral("Unit"),
                                                      {QStringLiteral("Percent"), QStringLiteral("Vert Unit"),
                                                       QStringLiteral("Division")},
                                                      3),
                           766));
        edswUpperThresh = t.Add<TApplEditor>(kLeft, kHalf, 45, QStringLiteral("Upper Threshold"), QStringLiteral("UpThPerc"));
        edswMiddleThresh =
            t.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Middle Threshold"), QStringLiteral("MidThPerc"), true);
        edswLowerThresh = t.Add<TApplEditor>(kLeft, kHalf, 45, QStringLiteral("Lower Threshold"), QStringLiteral("LowThPerc"));
        for (TApplEditor* e : {edswUpperThresh, edswMiddleThresh, edswLowerThresh}) Help(e, 768);
        mnpnlMeasDefThresholds->resize(mnpnlMeasDefThresholds->width(), t.Y());
        c.Skip(t.Y());

        mnpnlMeasDefMargins = Help(NewSubPanel(smpnlMeas_2, c.Y(), 200, QStringLiteral("Ch1")), 772);
        TColumn g(mnpnlMeasDefMargins, 0);
        g.Heading(QStringLiteral("Margins"));
        FollowChanges(Help(g.Grid<TApplRadioBtnsGrid>(kLeft, kFull, QStringLiteral("Mode"), QStringLiteral("MargMode"),
                                                      {QStringLiteral("Waveform"), QStringLiteral("Marker")}, 2),
                           774));
        FollowChanges(Help(g.Grid<TApplRadioBtnsGrid>(kLeft, kHalf, QStringLiteral("Left Threshold"),
                                                      QStringLiteral("LeftTresh"),
                                                      {QStringLiteral("Upper"), QStringLiteral("Middle"), QStringLiteral("Lower")},
                                                      1),
                           778));
        FollowChanges(Help(g.Grid<TApplRadioBtnsGrid>(kRight, kHalf, QStringLiteral("Right Threshold"),
                                                      QStringLiteral("RightTresh"),
                                                      {QStringLiteral("Upper"), QStringLiteral("Middle"), QStringLiteral("Lower")},
                                                      1, true),
                           778));
        edswLeftMargins = g.Add<TApplEditor>(kLeft, kHalf, 45, QStringLiteral("Left Margin"), QStringLiteral("LeftMarker"));
        edswRightMargins =
            g.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Right Margin"), QStringLiteral("RightMarker"), true);
        for (TApplEditor* e : {edswLeftMargins, edswRightMargins}) Help(e, 776);
        mnpnlMeasDefMargins->resize(mnpnlMeasDefMargins->width(), g.Y());
        c.Skip(g.Y());

        mnpnlMeasDefStatistics = Help(NewSubPanel(smpnlMeas_2, c.Y(), 120, QStringLiteral("Ch1")), 784);
        TColumn st(mnpnlMeasDefStatistics, 0);
        st.Heading(QStringLiteral("Statistics"));
        FollowChanges(Help(st.Grid<TApplRadioBtnsGrid>(kLeft, kHalf, QStringLiteral("Mode"), QStringLiteral(":Meas:StatMode"),
                                                       {QStringLiteral("Normal"), QStringLiteral("Window"),
                                                        QStringLiteral("Exponential")},
                                                       1),
                           786));
        edswStatParameter = st.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Waveforms"), QStringLiteral(":Meas:Window"), true);
        mnpnlMeasDefStatistics->resize(mnpnlMeasDefStatistics->width(), st.Y());
        c.Skip(st.Y());
        smpnlMeas_2->resize(kPanelWidth, c.Y());
    }

    // ---- panel 3: the limit test ----
    smpnlMeas_3 = NewPanel(this, 2, QStringLiteral("Limit Test"), QStringLiteral("Limit"));
    smpnlMeas_3->setObjectName(QStringLiteral("smpnlMeas_3"));
    Help(smpnlMeas_3, 1000);
    {
        TColumn c(smpnlMeas_3);
        FollowChanges(c.Add<TFlyListBox>(kLeft, kFull, 24, QStringLiteral("Parameter"), QStringLiteral(":Shadow:Lim:NPar")));
        mnpnlLimParams = Help(NewSubPanel(smpnlMeas_3, c.Y(), 300, QStringLiteral(":Limit1")), 762);
        TColumn l(mnpnlLimParams, 0);
        lblConditionOf = l.Heading(QStringLiteral("Conditions"));
        l.Add<TApplOnOffButton>(kLeft, kHalf, 24, QString(), QStringLiteral("Activ"))->SetCaption(QStringLiteral("On"));
        FollowChanges(l.Grid<TApplRadioBtnsGrid>(kLeft, kFull, QStringLiteral("Mode"), QStringLiteral("Mode"),
                                                 {QStringLiteral("Center"), QStringLiteral("Limit")}, 2));
        FollowChanges(l.Grid<TApplRadioBtnsGrid>(kLeft, kHalf, QStringLiteral("Center"), QStringLiteral("CenterMode"),
                                                 {QStringLiteral("Current Mean"), QStringLiteral("User Defined")}, 1));
        FollowChanges(l.Grid<TApplRadioBtnsGrid>(kRight, kHalf, QStringLiteral("Delta"), QStringLiteral("Delta"),
                                                 {QStringLiteral("Std Deviation"), QStringLiteral("User Defined"),
                                                  QStringLiteral("User Defined %")},
                                                 1, true));
        edLoLimitOrCentre = l.Add<TApplEditor>(kLeft, kHalf, 45, QStringLiteral("Center"), QStringLiteral(":Shadow:Lim:AutoCenterVal"));
        edUpLimitOrDelta = l.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Delta"), QStringLiteral("StdDev"), true);
        Help(l.Add<TAppleSideMenuCommandBtn>(kLeft, kFull, 24, QString(), QStringLiteral(":Shadow:Lim:SetInitVal")), 742)
            ->SetCaption(QStringLiteral("Set Initial Values"));
        l.Grid<TApplRadioBtnsGrid>(kLeft, kFull, QStringLiteral("Fail When"), QStringLiteral("FailWhen"),
                                   {QStringLiteral("Outside"), QStringLiteral("Inside"), QStringLiteral("Allways")}, 3);
        l.Grid<TApplRadioBtnsGrid>(kLeft, kFull, QStringLiteral("Measure Not Found"), QStringLiteral("NotFound"),
                                   {QStringLiteral("Ignore"), QStringLiteral("Fail"), QStringLiteral("Pass")}, 3);
        mnpnlLimParams->resize(mnpnlLimParams->width(), l.Y());
        c.Skip(l.Y());
        c.Heading(QStringLiteral("Limit Test"));
        c.Add<TApplOnOffButton>(kLeft, kHalf, 24, QString(), QStringLiteral("TestOn"))->SetCaption(QStringLiteral("TEST"));
        FollowChanges(c.Grid<TApplRadioBtnsGrid>(kLeft, kHalf, QStringLiteral("Run Until"), QStringLiteral("RunUntil"),
                                                 {QStringLiteral("Stop/Single"), QStringLiteral("Failures"),
                                                  QStringLiteral("Waveforms")},
                                                 1));
        edLimitNumberOf = c.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("# of Failures"), QStringLiteral("Failures"), true);
        c.Heading(QStringLiteral("Action"));
        c.Grid<TApplCheckBtnsGrid>(kLeft, kHalf, QStringLiteral("Select Action"), QStringLiteral("Action"),
                                   {QStringLiteral("Beep"), QStringLiteral("Save"), QStringLiteral("Stop")}, 1);
        c.Grid<TApplRadioBtnsGrid>(kRight, kHalf, QStringLiteral("If"), QStringLiteral("If"),
                                   {QStringLiteral("Any Fail"), QStringLiteral("All Pass"), QStringLiteral("All Fail"),
                                    QStringLiteral("Any Pass")},
                                   1, true);
        smpnlMeas_3->resize(kPanelWidth, c.Y());
    }
    pnlFFTMeasParam->hide();
    mnpanTrace_To_Trace_Meas->hide();
    FLoading = false;
    ChangeFewMnemonics();
}

void TMeas_SM_Apple::FollowChanges(TAppl_Switcher* Control)
{
    if (Control) Control->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
}

void TMeas_SM_Apple::AfterSwitchPanel(int ActivePanel)
{
    if (ActivePanel == 3) SetMeasDisplay(mdStatistic);
}

void TMeas_SM_Apple::SetVisibilityOfParametersDependingOnInterChannel()
{
    const bool t = oobtnInterSignalMeas->isON();
    chbgX_Params->SetSwitherVisible(!t);
    chbgY_Params->SetSwitherVisible(!t);
    mnpanTrace_To_Trace_Meas->setVisible(t);
}

void TMeas_SM_Apple::ChangeFewMnemonics()
{
    if (FChanging || FLoading || FBeingDestroyed) return;
    FChanging = true;
    struct TEnd {
        bool& f;
        ~TEnd() { f = false; }
    } end{FChanging};
    // The source and the display mode as their commands hold them now. A change
    // refreshes the controls (and so runs this) before the command's own action
    // brings the measurement settings up to date: read there, the grids and the
    // definition editors would stay on the source chosen before.
    const int s = std::clamp(GetValueForProgram(HandlerAt<TSourceApplHandler>(QStringLiteral("Meas:DisplSrc"))), 0,
                             kMeasSourceCount - 1);
    const bool spectrum = IsModulusSignal(s);
    oobtnInterSignalMeas->SetSwitherEnabled(RadioOf(QStringLiteral("Meas:Display")) != mdOff && !spectrum);
    SetVisibilityOfParametersDependingOnInterChannel();
    const QString name = MeasSourceName(s);
    for (TMnemonicPanel* p : {pnlScalarMeasParam, mnpnlMeasDefMethod, mnpnlMeasDefThresholds, mnpnlMeasDefMargins,
                              mnpnlMeasDefStatistics})
        if (p->GroupMnem() != name) {
            p->SetGroupMnem(name);
            p->ReRegisterAllSwithersAtnerChangeGroupMnemonic();
        }
    const QString fft = s >= 4 ? name : QStringLiteral("N/U");
    if (pnlFFTMeasParam->GroupMnem() != fft) {
        pnlFFTMeasParam->SetGroupMnem(fft);
        pnlFFTMeasParam->ReRegisterAllSwithersAtnerChangeGroupMnemonic();
    }
    pnlScalarMeasParam->setVisible(!spectrum);
    pnlFFTMeasParam->setVisible(spectrum);

    const QString base = QStringLiteral("Meas:") + name + QLatin1Char(':');
    const bool percent = RadioOf(base + QStringLiteral("Unit")) == mtuPercent;
    edswUpperThresh->SetMnemonics(percent ? QStringLiteral("UpThPerc") : QStringLiteral("UpThresh"));
    edswMiddleThresh->SetMnemonics(percent ? QStringLiteral("MidThPerc") : QStringLiteral("MidThresh"));
    edswLowerThresh->SetMnemonics(percent ? QStringLiteral("LowThPerc") : QStringLiteral("LowThresh"));
    const bool marker = RadioOf(base + QStringLiteral("MargMode")) == mmmMarker;
    edswLeftMargins->SetMnemonics(marker ? QStringLiteral("LeftMarker") : QStringLiteral("LeftSlope"));
    edswRightMargins->SetMnemonics(marker ? QStringLiteral("RightMarker") : QStringLiteral("RightSlope"));
    const bool weight = RadioOf(QStringLiteral("Meas:StatMode")) == smWeight;
    edswStatParameter->SetMnemonics(weight ? QStringLiteral(":Meas:Weight") : QStringLiteral(":Meas:Window"));
    edswStatParameter->SetCaption(GetS(weight ? QStringLiteral("UpWEIGHT") : QStringLiteral("UpWAVEFORMS")));
    Help(edswStatParameter, weight ? 790 : 788);
    ChangeLimitMnemonics();
}

void TMeas_SM_Apple::ChangeLimitMnemonics()
{
    int k = ChosenLimitParameter();
    TMeasList& l = MeasList();
    if (k < 0 || k >= l.Count()) {
        k = 0;
    } else {
        lblConditionOf->setText(l.GetParams(k)->FNameWithSource + QStringLiteral(" conditions"));
    }
    const QString group = QStringLiteral(":Limit%1").arg(QString::number(k + 1, 16).toUpper());
    if (mnpnlLimParams->GroupMnem() != group) {
        mnpnlLimParams->SetGroupMnem(group);
        mnpnlLimParams->ReRegisterAllSwithersAtnerChangeGroupMnemonic();
    }
    const QString slot = QStringLiteral("Limit") + QString::number(k + 1, 16).toUpper() + QLatin1Char(':');
    if (RadioOf(slot + QStringLiteral("Mode")) == lmLimit) {
        edLoLimitOrCentre->SetCaption(GetS(QStringLiteral("LOWER_LIMIT")));
        edLoLimitOrCentre->SetMnemonics(QStringLiteral("LowLimit"));
        edUpLimitOrDelta->SetCaption(GetS(QStringLiteral("UPPER_LIMIT")));
        edUpLimitOrDelta->SetMnemonics(QStringLiteral("UpLimit"));
    } else {
        edLoLimitOrCentre->SetCaption(GetS(QStringLiteral("Center")));
        edLoLimitOrCentre->SetMnemonics(RadioOf(slot + QStringLiteral("CenterMode")) == lcmUserDef
                                            ? QStringLiteral("CenterVal")
                                            : QStringLiteral(":Shadow:Lim:AutoCenterVal"));
        edUpLimitOrDelta->SetCaption(GetS(QStringLiteral("Delta")));
        static const char* const kDelta[3] = {"StdDev", "UserDef", "UserPerc"};
        const int delta = std::clamp(RadioOf(slot + QStringLiteral("Delta")), 0, 2);
        edUpLimitOrDelta->SetMnemonics(QLatin1String(kDelta[delta]));
    }
    const bool wfm = RadioOf(QStringLiteral("Limit:RunUntil")) == lruWfm;
    edLimitNumberOf->SetMnemonics(wfm ? QStringLiteral("NWfms") : QStringLiteral("Failures"));
    edLimitNumberOf->SetCaption(GetS(wfm ? QStringLiteral("NOFWAVEFORMS") : QStringLiteral("NOFFAILURES")));
}

// ============================================================================
// The histogram page
// ============================================================================

THist_SM_Apple::THist_SM_Apple(QWidget* AOwner) : TAppleSideMenuForm(AOwner)
{
    FLoading = true;
    setObjectName(QStringLiteral("Hist_SM_Apple"));
    auto follow = [this](TAppl_Switcher* c) { c->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); }; };
    smpnlHist = NewPanel(this, 0, QStringLiteral("Setup"), QStringLiteral("Hist"));
    smpnlHist->setObjectName(QStringLiteral("smpnlHist"));
    {
        TColumn c(smpnlHist);
        follow(c.Grid<TApplRadioBtnsGrid>(kLeft, kFull, QStringLiteral("Axis"), QStringLiteral("Axis"),
                                          {QStringLiteral("Off"), QStringLiteral("Vertical"), QStringLiteral("Horizontal")}, 3));
        c.Add<TSourceListBox>(kLeft, kHalf, 24, QStringLiteral("Source"), QStringLiteral("Source"));
        c.Add<TApplOnOffButton>(kRight, kHalf, 24, QString(), QStringLiteral("Visible"), true)->SetCaption(QStringLiteral("Visible"));
        follow(c.Grid<TApplRadioBtnsGrid>(kLeft, kHalf, QStringLiteral("Run Until"), QStringLiteral("RunUntil"),
                                          {QStringLiteral("Stop"), QStringLiteral("Waveforms"), QStringLiteral("Samples")}, 1));
        edNumberOf = c.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("# of Waveforms"), QStringLiteral("NWfm"), true);
        c.Grid<TApplRadioBtnsGrid>(kLeft, kHalf, QStringLiteral("Mode"), QStringLiteral("Mode"),
                                   {QStringLiteral("Normal"), QStringLiteral("Exponential")}, 1);
        c.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Weight"), QStringLiteral("Weight"), true);
        c.Add<TAppleSideMenuCommandBtn>(kLeft, kFull, 24, QString(), QStringLiteral("RunReset"))->SetCaption(QStringLiteral("Reset"));
        smpnlHist->resize(kPanelWidth, c.Y());
    }
    smpnlHist_2 = NewPanel(this, 1, QStringLiteral("Window/Scale"), QStringLiteral("Hist"));
    smpnlHist_2->setObjectName(QStringLiteral("smpnlHist_2"));
    {
        TColumn c(smpnlHist_2);
        c.Heading(QStringLiteral("Window"));
        edLeft = c.Add<TApplEditor>(kLeft, kHalf, 45, QStringLiteral("Left Limit"), QStringLiteral("WVert:Left"));
        edRight = c.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Right Limit"), QStringLiteral("WVert:Right"), true);
        edTop = c.Add<TApplEditor>(kLeft, kHalf, 45, QStringLiteral("Top Limit"), QStringLiteral("WVert:Top"));
        edBottom = c.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Bottom Limit"), QStringLiteral("WVert:Bottom"), true);
        c.Grid<TApplRadioBtnsGrid>(kLeft, kHalf, QStringLiteral("Limits"), QStringLiteral("Limits"),
                                   {QStringLiteral("Paired"), QStringLiteral("Independent")}, 1);
        c.Add<TApplOnOffButton>(kRight, kHalf, 24, QString(), QStringLiteral("Display"), true)->SetCaption(QStringLiteral("Visible"));
        c.Grid<TApplRadioBtnsGrid>(kLeft, kFull, QStringLiteral("Units"), QStringLiteral("Units"),
                                   {QStringLiteral("Absolute"), QStringLiteral("Percent")}, 2);
        c.Add<TAppleSideMenuCommandBtn>(kLeft, kFull, 24, QString(), QStringLiteral("SetDefWind"))
            ->SetCaption(QStringLiteral("Set Default Window"));
        c.Heading(QStringLiteral("Scale"));
        follow(c.Grid<TApplRadioBtnsGrid>(kLeft, kHalf, QStringLiteral("Scale Type"), QStringLiteral("ScaleType"),
                                          {QStringLiteral("Linear"), QStringLiteral("Logarithmic")}, 1));
        follow(c.Grid<TApplRadioBtnsGrid>(kRight, kHalf, QStringLiteral("Scale Mode"), QStringLiteral("ScaleMode"),
                                          {QStringLiteral("Auto"), QStringLiteral("Manual")}, 1, true));
        edScale = c.Add<TApplEditor>(kLeft, kHalf, 45, QStringLiteral("Scale"), QStringLiteral("VertScale"));
        edOffset = c.Add<TApplEditor>(kRight, kHalf, 45, QStringLiteral("Offset"), QStringLiteral("VertOffset"), true);
        smpnlHist_2->resize(kPanelWidth, c.Y());
    }
    FLoading = false;
    ChangeFewMnemonics();
}

void THist_SM_Apple::ChangeFewMnemonics()
{
    if (FChanging || FLoading || FBeingDestroyed) return;
    FChanging = true;
    struct TEnd {
        bool& f;
        ~TEnd() { f = false; }
    } end{FChanging};
    const bool samples = RadioOf(QStringLiteral("Hist:RunUntil")) == 2;
    edNumberOf->SetMnemonics(samples ? QStringLiteral("NSample") : QStringLiteral("NWfm"));
    edNumberOf->SetCaption(samples ? QStringLiteral("# of Samples") : QStringLiteral("# of Waveforms"));
    const bool horizontal = GetHistAxisKind() == 2;
    const QString w = horizontal ? QStringLiteral("WHor:") : QStringLiteral("WVert:");
    edLeft->SetMnemonics(w + QStringLiteral("Left"));
    edRight->SetMnemonics(w + QStringLiteral("Right"));
    edTop->SetMnemonics(w + QStringLiteral("Top"));
    edBottom->SetMnemonics(w + QStringLiteral("Bottom"));
    const bool log = RadioOf(QStringLiteral("Hist:ScaleType")) == 1;
    const QString axis = horizontal ? QStringLiteral("Hor") : QStringLiteral("Vert");
    edScale->SetMnemonics(axis + (log ? QStringLiteral("DBScale") : QStringLiteral("Scale")));
    edOffset->SetMnemonics(axis + (log ? QStringLiteral("DBOffset") : QStringLiteral("Offset")));
}

// ============================================================================

bool IsMeasSideMenuOnLimitPanel()
{
    for (int side = 0; side < 2; ++side) {
        const TAppleSideMenuForm* f = SideMenuPageForms[side];
        if (f && f->MenuName() == SMMeas && f->ActivePanel() == 3) return true;
    }
    return false;
}

void RegisterMeasSideMenuPage()
{
    RegisterSideMenuPageClass(SMMeas, [](QWidget* owner) { return new TMeas_SM_Apple(owner); });
}

void RegisterHistSideMenuPage()
{
    RegisterSideMenuPageClass(SMHist, [](QWidget* owner) { return new THist_SM_Apple(owner); });
}
