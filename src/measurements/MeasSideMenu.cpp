/*
 * Builds the side menu pages for measurements and for histograms, and keeps their controls bound
 * to the commands that fit the current choices. Each constructor lays out its panels once with
 * page builders, binding every editor to a starting command name. Controls whose value decides
 * what others show call UpdateFewMnemonics when they change. ChangeFewMnemonics then reads the
 * deciding values from the command handlers and rebinds groups, editors and captions. The flags
 * FLoading and FChanging keep that step from running on a half-built page or inside itself. The
 * two functions at the end register how the pages are created.
 */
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
#include "measurements/MeasParamTable.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasSettings.h"
#include "framework/LanguageStrings.h"
#include "waveforms/SignalObj.h"
#include "framework/TreeLookup.h"

namespace {

// All widths on these pages derive from these values, in pixels. A full-width control spans 6 to
// 220, which leaves 9 of the 229 pixels of the panel free on the right.
constexpr int kPanelWidth = 229;
constexpr int kLeft = 6;
constexpr int kFull = 214;
constexpr int kHalf = 104;
// The right half starts at 6 + 104 + 6 = 116 and ends at 116 + 104 = 220, the same edge as a
// full-width control (6 + 214). Change kFull and kHalf together, or the two edges no longer line
// up.
constexpr int kRight = kLeft + kHalf + 6;
// The column of the measurement pages: half-width controls stand two in a
// row, and a button keeps the room of a caption above it, as the controls
// beside it do.
constexpr TPageLayout kColumn{.Left = kLeft, .Top = 8, .Width = kFull, .LabelRoom = 16, .BareRoom = 16, .Gap = 6,
                              .GridRow = 20, .GridPad = 5, .LabelWidth = 0, .HeadingMargins = {0, 0, 0, 2}};

// Reads the value from the command handler and not from a control, so it does not depend on which
// controls are built or visible. The path must lead to a radio switch handler. Callers compare the
// result with enum values or plain item numbers, so the order of the items in a radio grid
// matters.
int RadioOf(const QString& path) { return GetValueForProgram(HandlerAt<TRadioSwApplHandler>(path)); }

// A centred section heading; its name is its entry in the language files.
QLabel* Heading(TPageBuilder& b, const char* name, const QString& text)
{
    QLabel* l = b.Heading(QLatin1String(name), text);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The panel's name is its entry in the language files.
TApplMenuPanel* NewPanel(TAppleSideMenuForm* form, const char* name, int tag, const QString& caption, const QString& group)
{
    // The form is the Qt parent and so deletes the panel. The height of 400 is provisional: each
    // constructor sets the final one from its page builder once the last control is placed.
    auto* p = new TApplMenuPanel(form);
    p->setObjectName(QString::fromLatin1(name));
    p->SetTag(tag);
    p->SetPanelCaption(caption);
    p->SetGroupMnemonics(group);
    p->resize(kPanelWidth, 400);
    return p;
}

TMnemonicPanel* NewSubPanel(QWidget* parent, const char* name, int y, int h, const QString& group)
{
    // A sub-panel groups controls whose command names are completed by its own group, so that
    // changing the group moves them all to another source or limit slot. The height passed in is
    // mostly a first guess that the caller replaces after filling the panel.
    auto* p = new TMnemonicPanel(parent);
    p->setObjectName(QLatin1String(name));
    // The width is 229 - 8 = 221, just enough for a column that ends at 220.
    p->setGeometry(0, y, kPanelWidth - 8, h);
    p->SetGroupMnem(group);
    return p;
}

// The help context that What's This shows for a control or panel.
template <class T>
T* Help(T* w, int context)
{
    // The widget is returned with its own type, so the call can wrap a control at the place where
    // it is created and the result can still be stored or given to FollowChanges.
    w->setProperty("HelpContext", context);
    return w;
}

// Check items of a parameter group: the captions of its rows, each with its
// picture after it.
QStringList GroupItems(int group)
{
    // Rows come out in table order, so item n of the grid is parameter n of the group. A group
    // without parameters gives an empty list.
    QStringList out;
    for (int n = 0; n < MeasParamCount(group); ++n) {
        const TMeasParamDef& d = MeasParamDef(group, n);
        const QString caption = QString::fromUtf8(d.Caption);
        // The picture name is appended to the caption after a broken bar and "Pic:"; a parameter
        // without a picture keeps the bare caption.
        out << (d.Picture ? caption + QStringLiteral("\u00A6Pic:") + QLatin1String(d.Picture) : caption);
    }
    return out;
}

} // namespace

// ============================================================================
// The measurement page
// ============================================================================

TMeas_SM_Apple::TMeas_SM_Apple(QWidget* AOwner) : TAppleSideMenuForm(AOwner)
{
    // While this is set, ChangeFewMnemonics returns at once. A control that reports a change
    // during construction would otherwise make it use editors and panels that are created further
    // down.
    FLoading = true;
    setObjectName(QStringLiteral("Meas_SM_Apple"));
    // ---- panel 1: the parameters ----
    smpnlMeas = NewPanel(this, "smpnlMeas", 0, QStringLiteral("Parameter"), QStringLiteral("Meas"));
    smpnlMeas->setObjectName(QStringLiteral("smpnlMeas"));
    Help(smpnlMeas, 710);
    {
        TPageBuilder c(smpnlMeas, kColumn);
        Help(c.At(kLeft, kHalf)
                 .Grid<TApplRadioBtnsGrid>(
                     QStringLiteral("ApplRadioBtnsGrid1"), QStringLiteral("Display"),
                     {QStringLiteral("Off"), QStringLiteral("Parameters"), QStringLiteral("Statistics")}, 1,
                     QStringLiteral("Display")),
             712);
        Help(c.At(kRight, kHalf, true)
                 .Grid<TApplRadioBtnsGrid>(QStringLiteral("ApplRadioBtnsGrid6"), QStringLiteral("Mode"),
                                           {QStringLiteral("Repetitive"), QStringLiteral("Single-Shot")}, 1,
                                           QStringLiteral("Mode")),
             716);
        Help(c.At(kRight, kHalf)
                 .Add<TAppleSideMenuCommandBtn>(QStringLiteral("smcDoSingleMeas"), QString(), QStringLiteral("SingleMeas")),
             718)
            ->SetCaption(QStringLiteral("Single"));
        auto* src = Help(
            c.At(kLeft, kHalf).Add<TSourceListBox>(QStringLiteral("SourceListBox1"), QStringLiteral("Source"),
                                                   QStringLiteral("DisplSrc")),
            714);
        // The source decides the group of nearly all sub-panels on this form, so a new choice has
        // to run the rebinding step.
        FollowChanges(src);
        c.At(kRight, kHalf, true)
            .Add<TAppleSideMenuCommandBtn>(QStringLiteral("cbtnClrStatistics"), QString(),
                                           QStringLiteral("ClrStatistics"))
            ->SetCaption(QStringLiteral("Clr Statistics"));

        // The scalar and the spectrum sub-panel both start at this height. They occupy the same
        // place, and ChangeFewMnemonics shows one of them at a time.
        const int top = c.Y();
        // Ch1 is only the starting group. ChangeFewMnemonics replaces it with the name of the
        // chosen source, and the short names used inside, such as XParam, then refer to that
        // source.
        pnlScalarMeasParam = NewSubPanel(smpnlMeas, "pnlScalarMeasParam", top, 520, QStringLiteral("Ch1"));
        TPageBuilder s(pnlScalarMeasParam, kColumn, 2);
        // This button has no command behind it: its name is set to N/U and its handler is passive.
        // Its state lives in the control alone and decides which parameter grids are visible.
        oobtnInterSignalMeas =
            Help(s.Add<TApplOnOffButton>(QStringLiteral("oobtnInterSignalMeas"), QString(), QString()), 726);
        oobtnInterSignalMeas->SetCaption(QStringLiteral("Trace-to-trace Measurements"));
        oobtnInterSignalMeas->SetPassiveHandler(true);
        oobtnInterSignalMeas->SetMnemonics(QStringLiteral("N/U"));
        // Uses the visibility step directly instead of FollowChanges, because switching between
        // the two sets of grids changes no command name.
        oobtnInterSignalMeas->OnUpdateMe = [this](TAppl_Switcher*) { SetVisibilityOfParametersDependingOnInterChannel(); };
        // Remembers where the X and Y grids begin, so that the trace-to-trace panel can be laid
        // over exactly the same area.
        const int grids = s.Y();
        chbgX_Params = Help(s.Grid<TApplCheckBtnsGrid>(
            QStringLiteral("chbgX_Params"), QStringLiteral("X Parameters"), GroupItems(tpgXParams), 2,
            QStringLiteral("XParam")), 720);
        chbgY_Params = Help(s.Grid<TApplCheckBtnsGrid>(
            QStringLiteral("chbgY_Params"), QStringLiteral("Y Parameters"), GroupItems(tpgYParams), 2,
            QStringLiteral("YParam")), 722);
        // The height is the room taken by the X and Y grids, s.Y() - grids, and it is not adjusted
        // to the contents afterwards. Controls added to this panel must fit in that room. Its
        // group text is empty, and ChangeFewMnemonics changes only the group of the panel around
        // it.
        mnpanTrace_To_Trace_Meas =
            NewSubPanel(pnlScalarMeasParam, "mnpanTrace_To_Trace_Meas", grids, s.Y() - grids, QString());
        Help(mnpanTrace_To_Trace_Meas, 726);
        // This builder places controls relative to the inner panel, so it starts at 0 and not at
        // the height where the panel itself stands.
        TPageBuilder t(mnpanTrace_To_Trace_Meas, kColumn, 0);
        Help(t.At(kLeft, kHalf).Add<TSourceListBox>(QStringLiteral("srcSource2"), QStringLiteral("Source 2"), QStringLiteral("Source2")),
             728);
        auto* delays = t.Grid<TApplCheckBtnsGrid>(QStringLiteral("chbgDualSnDelayParams"), QStringLiteral("Delay Parameters"),
                                                  GroupItems(tpgDualSignDelay), 2, QStringLiteral("DualParDelay"));
        Help(delays, 730);
        auto* phases = t.Grid<TApplCheckBtnsGrid>(QStringLiteral("chbgDualSnPhaseParams"), QStringLiteral("Phase Parameters"),
                                                  GroupItems(tpgDualSignPhase), 2, QStringLiteral("DualParPhase"));
        Help(phases, 732);
        Help(t.Grid<TApplCheckBtnsGrid>(QStringLiteral("chbgDualSnGainParams"), QStringLiteral("Gain Parameters"), GroupItems(tpgDualSignGain), 2,
                                        QStringLiteral("DualParGain")),
             734);
        // The final height is needed before the common area is measured below; until here the
        // panel has its provisional 520.
        pnlScalarMeasParam->resize(pnlScalarMeasParam->width(), s.Y());

        // Starts on N/U because the first source has no spectrum settings. A real group is set
        // once a source with index 4 or higher is chosen.
        pnlFFTMeasParam = NewSubPanel(smpnlMeas, "pnlFFTMeasParam", top, 380, QStringLiteral("N/U"));
        TPageBuilder f(pnlFFTMeasParam, kColumn, 2);
        f.Grid<TApplCheckBtnsGrid>(QStringLiteral("chbgFFT_Freq_Params"), QStringLiteral("FFT Freq Parameters"), GroupItems(tpgFFTFreq), 2,
                                   QStringLiteral("XFFTPar"));
        f.Grid<TApplCheckBtnsGrid>(QStringLiteral("chbgFFT_Magnit_Params"), QStringLiteral("FFT Magnitude Parameters"), GroupItems(tpgFFTMagn), 2,
                                   QStringLiteral("YFFTPar"));
        f.At(kLeft, kHalf).Editor(QStringLiteral("ApplEditor9"), QStringLiteral("Left Peak"), QStringLiteral("PeakLeft"));
        f.At(kRight, kHalf, true).Editor(QStringLiteral("ApplEditor11"), QStringLiteral("Right Peak"), QStringLiteral("PeakRight"));
        Heading(f, "lblFFTDefinedParameters", QStringLiteral("FFT Defined Parameters"));
        FollowChanges(f.At(kLeft, kHalf)
                          .Grid<TApplRadioBtnsGrid>(QStringLiteral("ApplRadioBtnsGrid2"), QStringLiteral("Method"),
                                                    {QStringLiteral("Harmonic"), QStringLiteral("Peak")}, 1,
                                                    QStringLiteral("FFTMethod")));
        f.At(kRight, kHalf, true).Editor(QStringLiteral("ApplEditor12"), QStringLiteral("Peak Level"), QStringLiteral("PeakLevel"));
        f.At(kLeft, kHalf).Editor(QStringLiteral("ApplEditor10"), QStringLiteral("Left Margin"), QStringLiteral("FFTLeft"));
        f.At(kRight, kHalf, true).Editor(QStringLiteral("ApplEditor13"), QStringLiteral("Right Margin"), QStringLiteral("FFTRight"));
        pnlFFTMeasParam->resize(pnlFFTMeasParam->width(), f.Y());

        // Moves the outer column past the taller of the two overlaid panels, so the controls below
        // keep their place and stay clear of both when the source changes kind. Both panels must
        // have their final height by now.
        c.Skip(std::max(pnlScalarMeasParam->height(), pnlFFTMeasParam->height()));
        Help(c.Add<TApplOnOffButton>(QStringLiteral("ApplOnOffButton11"), QString(), QStringLiteral("View")), 740)
            ->SetCaption(QStringLiteral("View Defined Parameters"));
        Help(c.Add<TAppleSideMenuCommandBtn>(QStringLiteral("AppleSideMenuCommandBtn2"), QString(), QStringLiteral("ClearAll")), 742)
            ->SetCaption(QStringLiteral("Clear All Measurements"));
        c.Grid<TApplRadioBtnsGrid>(QStringLiteral("rgFMeterParam"), QStringLiteral("Frequency Meter Parameter"),
                                   {QStringLiteral("Frequency"), QStringLiteral("Period")}, 2,
                                   QStringLiteral("FMeterParam"));
        smpnlMeas->resize(kPanelWidth, c.Y());
    }

    // ---- panel 2: the definitions ----
    smpnlMeas_2 = NewPanel(this, "smpnlMeas_2", 1, QStringLiteral("Definition"), QStringLiteral("Meas"));
    smpnlMeas_2->setObjectName(QStringLiteral("smpnlMeas_2"));
    Help(smpnlMeas_2, 750);
    {
        TPageBuilder c(smpnlMeas_2, kColumn);
        // Bound to the same DisplSrc command as the list on the first panel, so both panels work
        // on one common source.
        FollowChanges(Help(
            c.At(kLeft, kHalf).Add<TSourceListBox>(QStringLiteral("SourceListBox2"), QStringLiteral("Source"),
                                                   QStringLiteral("DisplSrc")),
            714));

        // The pattern for the sub-panels of this page: create it at the current height of the
        // outer column, fill it with a builder of its own, resize it to that builder's end, then
        // skip the outer column by the same amount. Without the skip the next sub-panel would lie
        // on top of this one.
        mnpnlMeasDefMethod = Help(NewSubPanel(smpnlMeas_2, "mnpnlMeasDefMethod", c.Y(), 120, QStringLiteral("Ch1")), 754);
        TPageBuilder m(mnpnlMeasDefMethod, kColumn, 0);
        Heading(m, "lblMethod", QStringLiteral("Method"));
        FollowChanges(
            Help(m.Grid<TApplRadioBtnsGrid>(
                     QStringLiteral("rgMethod"), QStringLiteral("Method"),
                     {QStringLiteral("Histogram"), QStringLiteral("Min / Max"), QStringLiteral("User Defined")}, 1,
                     QStringLiteral("Method")),  // one to a row: three in a row cut "User Defined"
                 756));
        Help(m.At(kLeft, kHalf).Editor(QStringLiteral("edTop"), QStringLiteral("Top"), QStringLiteral("Top")), 758);
        Help(m.At(kRight, kHalf, true).Editor(QStringLiteral("edBase"), QStringLiteral("Base"), QStringLiteral("Base")), 758);
        mnpnlMeasDefMethod->resize(mnpnlMeasDefMethod->width(), m.Y());
        c.Skip(m.Y());

        mnpnlMeasDefThresholds =
            Help(NewSubPanel(smpnlMeas_2, "mnpnlMeasDefThresholds", c.Y(), 200, QStringLiteral("Ch1")), 762);
        TPageBuilder t(mnpnlMeasDefThresholds, kColumn, 0);
        Heading(t, "lblThresholds", QStringLiteral("Thresholds"));
        FollowChanges(
            Help(t.Grid<TApplRadioBtnsGrid>(QStringLiteral("rgThreshold"), QStringLiteral("Threshold"),
                                            {QStringLiteral("(10\u221250\u221290)%"),
                                             QStringLiteral("(20\u221250\u221280)%"), QStringLiteral("User Defined")},
                                            1, QStringLiteral("Thresh")),  // one to a row: three in a row cut them
                 764));
        // The unit decides whether the three threshold editors below work on percent commands or
        // on level commands, so a change has to rebind them.
        FollowChanges(Help(t.Grid<TApplRadioBtnsGrid>(
                               QStringLiteral("rgThresholdUnit"), QStringLiteral("Unit"),
                               {QStringLiteral("Percent"), QStringLiteral("Vert Unit"), QStringLiteral("Division")}, 3,
                               QStringLiteral("Unit")),
                           766));
        // The percent names fit the default unit of a source. ChangeFewMnemonics swaps the names
        // when the unit is another one, while the editors themselves stay the same.
        edswUpperThresh =
            t.At(kLeft, kHalf).Editor(QStringLiteral("edswUpperThresh"), QStringLiteral("Upper Threshold"), QStringLiteral("UpThPerc"));
        edswMiddleThresh = t.At(kRight, kHalf, true)
                               .Editor(QStringLiteral("edswMiddleThresh"), QStringLiteral("Middle Threshold"), QStringLiteral("MidThPerc"));
        edswLowerThresh =
            t.At(kLeft, kHalf).Editor(QStringLiteral("edswLowerThresh"), QStringLiteral("Lower Threshold"), QStringLiteral("LowThPerc"));
        for (TApplEditor* e : {edswUpperThresh, edswMiddleThresh, edswLowerThresh}) Help(e, 768);
        mnpnlMeasDefThresholds->resize(mnpnlMeasDefThresholds->width(), t.Y());
        c.Skip(t.Y());

        mnpnlMeasDefMargins = Help(NewSubPanel(smpnlMeas_2, "mnpnlMeasDefMargins", c.Y(), 200, QStringLiteral("Ch1")), 772);
        TPageBuilder g(mnpnlMeasDefMargins, kColumn, 0);
        Heading(g, "lblMargins", QStringLiteral("Margins"));
        // Chooses what the two margin editors further down stand for: a marker position, or the
        // number of an edge on the waveform.
        FollowChanges(Help(g.Grid<TApplRadioBtnsGrid>(QStringLiteral("rgMarginsMode"), QStringLiteral("Mode"),
                                                      {QStringLiteral("Waveform"), QStringLiteral("Marker")}, 2,
                                                      QStringLiteral("MargMode")),
                           774));
        FollowChanges(Help(
            g.At(kLeft, kHalf)
                .Grid<TApplRadioBtnsGrid>(QStringLiteral("rgLeftThreshold"), QStringLiteral("Left Threshold"),
                                          {QStringLiteral("Upper"), QStringLiteral("Middle"), QStringLiteral("Lower")},
                                          1, QStringLiteral("LeftTresh")),
            778));
        FollowChanges(Help(
            g.At(kRight, kHalf, true)
                .Grid<TApplRadioBtnsGrid>(QStringLiteral("rgRightThreshold"), QStringLiteral("Right Threshold"),
                                          {QStringLiteral("Upper"), QStringLiteral("Middle"), QStringLiteral("Lower")},
                                          1, QStringLiteral("RightTresh")),
            778));
        // Starts on the marker command, which agrees with the default margin mode; in waveform
        // mode the same editor is rebound to LeftSlope.
        edswLeftMargins =
            g.At(kLeft, kHalf).Editor(QStringLiteral("edswLeftMargins"), QStringLiteral("Left Margin"), QStringLiteral("LeftMarker"));
        edswRightMargins =
            g.At(kRight, kHalf, true)
                                  .Editor(QStringLiteral("edswRightMargins"), QStringLiteral("Right Margin"),
                                          QStringLiteral("RightMarker"));
        for (TApplEditor* e : {edswLeftMargins, edswRightMargins}) Help(e, 776);
        mnpnlMeasDefMargins->resize(mnpnlMeasDefMargins->width(), g.Y());
        c.Skip(g.Y());

        mnpnlMeasDefStatistics =
            Help(NewSubPanel(smpnlMeas_2, "mnpnlMeasDefStatistics", c.Y(), 120, QStringLiteral("Ch1")), 784);
        TPageBuilder st(mnpnlMeasDefStatistics, kColumn, 0);
        Heading(st, "lblStatistics", QStringLiteral("Statistics"));
        // The leading colon makes the name independent of the panel's group. The statistics mode
        // exists once for all sources, while the panel's group follows the chosen source.
        FollowChanges(Help(st.At(kLeft, kHalf)
                               .Grid<TApplRadioBtnsGrid>(
                                   QStringLiteral("rgStatisticsMode"), QStringLiteral("Mode"),
                                   {QStringLiteral("Normal"), QStringLiteral("Window"), QStringLiteral("Exponential")},
                                   1, QStringLiteral(":Meas:StatMode")),
                           786));
        // One editor serves two commands, Meas:Window and Meas:Weight. ChangeFewMnemonics selects
        // the command together with the caption and the help context.
        edswStatParameter =
            st.At(kRight, kHalf, true)
                                .Editor(QStringLiteral("edswStatParameter"), QStringLiteral("Waveforms"),
                                        QStringLiteral(":Meas:Window"));
        mnpnlMeasDefStatistics->resize(mnpnlMeasDefStatistics->width(), st.Y());
        c.Skip(st.Y());
        smpnlMeas_2->resize(kPanelWidth, c.Y());
    }

    // ---- panel 3: the limit test ----
    smpnlMeas_3 = NewPanel(this, "smpnlMeas_3", 2, QStringLiteral("Limit Test"), QStringLiteral("Limit"));
    smpnlMeas_3->setObjectName(QStringLiteral("smpnlMeas_3"));
    Help(smpnlMeas_3, 1000);
    {
        TPageBuilder c(smpnlMeas_3, kColumn);
        // Selects which limit slot the conditions below edit. A change runs the rebinding step,
        // which ends in ChangeLimitMnemonics.
        FollowChanges(c.Add<TFlyListBox>(QStringLiteral("flbParameter_DiffBtnCnt"), QStringLiteral("Parameter"), QStringLiteral(":Shadow:Lim:NPar")));
        // The leading colon is needed because the surrounding panel has the group Limit: the slots
        // are commands of their own, such as Limit1:Mode, and do not lie below Limit.
        mnpnlLimParams = Help(NewSubPanel(smpnlMeas_3, "mnpnlLimParams", c.Y(), 300, QStringLiteral(":Limit1")), 762);
        TPageBuilder l(mnpnlLimParams, kColumn, 0);
        lblConditionOf = Heading(l, "lblConditionOf", QStringLiteral("Conditions"));
        l.At(kLeft, kHalf)
            .Add<TApplOnOffButton>(QStringLiteral("ooParamActive"), QString(), QStringLiteral("Activ"))
            ->SetCaption(QStringLiteral("On"));
        // Decides the meaning of the two value editors below: centre and delta, or lower and upper
        // limit.
        FollowChanges(l.Grid<TApplRadioBtnsGrid>(QStringLiteral("rgLimitMode"), QStringLiteral("Mode"),
                                                 {QStringLiteral("Center"), QStringLiteral("Limit")}, 2,
                                                 QStringLiteral("Mode")));
        FollowChanges(l.At(kLeft, kHalf)
                          .Grid<TApplRadioBtnsGrid>(QStringLiteral("rgLimitCenter"), QStringLiteral("Center"),
                                                    {QStringLiteral("Current Mean"), QStringLiteral("User Defined")}, 1,
                                                    QStringLiteral("CenterMode")));
        // The order of these items must match the table kDelta in ChangeLimitMnemonics, which uses
        // the chosen number as its index.
        FollowChanges(l.At(kRight, kHalf, true)
                          .Grid<TApplRadioBtnsGrid>(QStringLiteral("rgLimitDelta"), QStringLiteral("Delta"),
                                                    {QStringLiteral("Std Deviation"), QStringLiteral("User Defined"),
                                                     QStringLiteral("User Defined %")},
                                                    1, QStringLiteral("Delta")));
        // The names given to this editor and the next are starting values. ChangeLimitMnemonics
        // sets caption and command of both from the mode, the centre mode and the delta of the
        // chosen slot.
        edLoLimitOrCentre =
            l.At(kLeft, kHalf)
                                .Editor(QStringLiteral("edLoLimitOrCentre"), QStringLiteral("Center"),
                                        QStringLiteral(":Shadow:Lim:AutoCenterVal"));
        edUpLimitOrDelta =
            l.At(kRight, kHalf, true)
                               .Editor(QStringLiteral("edUpLimitOrDelta"), QStringLiteral("Delta"), QStringLiteral("StdDev"));
        Help(l.Add<TAppleSideMenuCommandBtn>(QStringLiteral("cmdSetInitValues"), QString(),
                                            QStringLiteral(":Shadow:Lim:SetInitVal")), 742)
            ->SetCaption(QStringLiteral("Set Initial Values"));
        l.Grid<TApplRadioBtnsGrid>(QStringLiteral("rgFailWhen"), QStringLiteral("Fail When"),
                                   {QStringLiteral("Outside"), QStringLiteral("Inside"), QStringLiteral("Allways")}, 3,
                                   QStringLiteral("FailWhen"));
        l.Grid<TApplRadioBtnsGrid>(QStringLiteral("rgMeasureNotFound"), QStringLiteral("Measure Not Found"),
                                   {QStringLiteral("Ignore"), QStringLiteral("Fail"), QStringLiteral("Pass")}, 3,
                                   QStringLiteral("NotFound"));
        mnpnlLimParams->resize(mnpnlLimParams->width(), l.Y());
        c.Skip(l.Y());
        Heading(c, "lblLimitTest", QStringLiteral("Limit Test"));
        c.At(kLeft, kHalf)
            .Add<TApplOnOffButton>(QStringLiteral("ooLimitTestOn"), QString(), QStringLiteral("TestOn"))
            ->SetCaption(QStringLiteral("TEST"));
        // The condition chosen here selects whether the editor beside it counts failures or
        // waveforms.
        FollowChanges(c.At(kLeft, kHalf)
                          .Grid<TApplRadioBtnsGrid>(
                              QStringLiteral("rgLimitRunUntil"), QStringLiteral("Run Until"),
                              {QStringLiteral("Stop/Single"), QStringLiteral("Failures"), QStringLiteral("Waveforms")},
                              1, QStringLiteral("RunUntil")));
        edLimitNumberOf =
            c.At(kRight, kHalf, true)
                              .Editor(QStringLiteral("edLimitNumberOf"), QStringLiteral("# of Failures"),
                                      QStringLiteral("Failures"));
        Heading(c, "lblAction", QStringLiteral("Action"));
        // Check buttons, since several actions can be chosen at once; the condition beside them is
        // a radio grid and allows one choice.
        c.At(kLeft, kHalf)
            .Grid<TApplCheckBtnsGrid>(QStringLiteral("chbReact"), QStringLiteral("Select Action"),
                                      {QStringLiteral("Beep"), QStringLiteral("Save"), QStringLiteral("Stop")}, 1,
                                      QStringLiteral("Action"));
        c.At(kRight, kHalf, true)
            .Grid<TApplRadioBtnsGrid>(QStringLiteral("rgLimitIf"), QStringLiteral("If"),
                                      {QStringLiteral("Any Fail"), QStringLiteral("All Pass"),
                                       QStringLiteral("All Fail"), QStringLiteral("Any Pass")},
                                      1, QStringLiteral("If"));
        smpnlMeas_3->resize(kPanelWidth, c.Y());
    }
    // Only a starting state: the call below sets the visibility again from the chosen source and
    // the state of the trace-to-trace button.
    pnlFFTMeasParam->hide();
    mnpanTrace_To_Trace_Meas->hide();
    // Must be cleared before the call that follows, which would otherwise return without doing
    // anything and leave all controls on their starting names.
    FLoading = false;
    ChangeFewMnemonics();
}

// Assigns the control's single update callback, so a callback set earlier on the same control is
// replaced. A null control is ignored, which lets the result of a builder call be passed in
// directly.
void TMeas_SM_Apple::FollowChanges(TAppl_Switcher* Control)
{
    if (Control) Control->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
}

void TMeas_SM_Apple::AfterSwitchPanel(int ActivePanel)
{
    // Value 3 turns the statistics display on. Nothing here turns it off again, so the display
    // stays in statistics when another panel is chosen.
    if (ActivePanel == 3) SetMeasDisplay(mdStatistic);
}

void TMeas_SM_Apple::SetVisibilityOfParametersDependingOnInterChannel()
{
    // The X and Y grids and the trace-to-trace panel cover the same area, so their visibility is
    // always set to opposite values.
    const bool t = oobtnInterSignalMeas->isON();
    chbgX_Params->SetSwitherVisible(!t);
    chbgY_Params->SetSwitherVisible(!t);
    mnpanTrace_To_Trace_Meas->setVisible(t);
}

void TMeas_SM_Apple::ChangeFewMnemonics()
{
    // Rebinding a control can make it report an update, which leads back here through its
    // callback. FChanging ends that second entry; the other two flags cover the time before the
    // controls exist and while they are being destroyed.
    if (FChanging || FLoading || FBeingDestroyed) return;
    FChanging = true;
    // Clears FChanging on every way out, an exception included. If the flag stayed set, the page
    // would never follow a change again.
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
    // Trace-to-trace measurements need the measurement display on and a source that is not a
    // spectrum, so the button is disabled otherwise.
    oobtnInterSignalMeas->SetSwitherEnabled(RadioOf(QStringLiteral("Meas:Display")) != mdOff && !spectrum);
    SetVisibilityOfParametersDependingOnInterChannel();
    const QString name = MeasSourceName(s);
    // Setting the group alone is not enough: the controls have to be registered again to move to
    // the commands of the new source. Panels that already have the right group are skipped. The
    // statistics panel is in the list too, but its commands begin with a colon and remain the
    // same.
    for (TMnemonicPanel* p : {pnlScalarMeasParam, mnpnlMeasDefMethod, mnpnlMeasDefThresholds, mnpnlMeasDefMargins,
                              mnpnlMeasDefStatistics})
        if (p->GroupMnem() != name) {
            p->SetGroupMnem(name);
            p->ReRegisterAllSwithersAtnerChangeGroupMnemonic();
        }
    // Indices 0 to 3 are the channels, which have no spectrum settings, so the panel gets N/U for
    // them. The group depends on the index and the visibility below on the kind of signal, so the
    // panel can be bound to a source from index 4 on and still be hidden.
    const QString fft = s >= 4 ? name : QStringLiteral("N/U");
    if (pnlFFTMeasParam->GroupMnem() != fft) {
        pnlFFTMeasParam->SetGroupMnem(fft);
        pnlFFTMeasParam->ReRegisterAllSwithersAtnerChangeGroupMnemonic();
    }
    // The two panels lie on the same spot, so exactly one of them may be visible.
    pnlScalarMeasParam->setVisible(!spectrum);
    pnlFFTMeasParam->setVisible(spectrum);

    // Builds the full path of the source's own commands: for Ch1 the unit is read from
    // Meas:Ch1:Unit, the same command that the radio grid in the thresholds panel is bound to by
    // now.
    const QString base = QStringLiteral("Meas:") + name + QLatin1Char(':');
    const bool percent = RadioOf(base + QStringLiteral("Unit")) == mtuPercent;
    // Vert Unit and Division share one set of commands. With the unit at 2, for example, percent
    // is false and the editor goes to UpThresh, just as it does for 1.
    edswUpperThresh->SetMnemonics(percent ? QStringLiteral("UpThPerc") : QStringLiteral("UpThresh"));
    edswMiddleThresh->SetMnemonics(percent ? QStringLiteral("MidThPerc") : QStringLiteral("MidThresh"));
    edswLowerThresh->SetMnemonics(percent ? QStringLiteral("LowThPerc") : QStringLiteral("LowThresh"));
    const bool marker = RadioOf(base + QStringLiteral("MargMode")) == mmmMarker;
    // With markers the editors set horizontal positions; in waveform mode they set edge numbers.
    // The stored values are separate, so switching the mode does not convert one into the other.
    edswLeftMargins->SetMnemonics(marker ? QStringLiteral("LeftMarker") : QStringLiteral("LeftSlope"));
    edswRightMargins->SetMnemonics(marker ? QStringLiteral("RightMarker") : QStringLiteral("RightSlope"));
    // Only the exponential mode uses the weight. Normal and Window both leave the editor on
    // Meas:Window.
    const bool weight = RadioOf(QStringLiteral("Meas:StatMode")) == smWeight;
    edswStatParameter->SetMnemonics(weight ? QStringLiteral(":Meas:Weight") : QStringLiteral(":Meas:Window"));
    edswStatParameter->SetCaption(GetS(weight ? QStringLiteral("UpWEIGHT") : QStringLiteral("UpWAVEFORMS")));
    Help(edswStatParameter, weight ? 790 : 788);
    // Runs last and still under FChanging, so updates caused by rebinding the limit controls do
    // not start the whole step again.
    ChangeLimitMnemonics();
}

void TMeas_SM_Apple::ChangeLimitMnemonics()
{
    // The choice is a 0-based index into the measurement list. If it is negative or past the end,
    // as it is for any choice while the list is empty, the controls fall back to the first slot
    // and the heading keeps its previous text.
    int k = ChosenLimitParameter();
    TMeasList& l = MeasList();
    if (k < 0 || k >= l.Count()) {
        k = 0;
    } else {
        lblConditionOf->setText(l.GetParams(k)->FNameWithSource + QStringLiteral(" conditions"));
    }
    // Slot names count from 1 in upper-case hexadecimal: index 0 gives :Limit1, index 8 gives
    // :Limit9 and index 9 gives :LimitA.
    const QString group = QStringLiteral(":Limit%1").arg(QString::number(k + 1, 16).toUpper());
    if (mnpnlLimParams->GroupMnem() != group) {
        mnpnlLimParams->SetGroupMnem(group);
        mnpnlLimParams->ReRegisterAllSwithersAtnerChangeGroupMnemonic();
    }
    // The same slot as the group above, written as a full path for RadioOf: without the leading
    // colon and with a trailing one, so that index 9 reads LimitA:Mode.
    const QString slot = QStringLiteral("Limit") + QString::number(k + 1, 16).toUpper() + QLatin1Char(':');
    // The mode is read from the slot's handler, so the two editors fit the slot just selected and
    // not the one shown before.
    if (RadioOf(slot + QStringLiteral("Mode")) == lmLimit) {
        edLoLimitOrCentre->SetCaption(GetS(QStringLiteral("LOWER_LIMIT")));
        edLoLimitOrCentre->SetMnemonics(QStringLiteral("LowLimit"));
        edUpLimitOrDelta->SetCaption(GetS(QStringLiteral("UPPER_LIMIT")));
        edUpLimitOrDelta->SetMnemonics(QStringLiteral("UpLimit"));
    } else {
        edLoLimitOrCentre->SetCaption(GetS(QStringLiteral("Center")));
        // With a user-defined centre the editor works on the slot's own CenterVal; with the
        // current mean it is bound to the shared AutoCenterVal command instead.
        edLoLimitOrCentre->SetMnemonics(RadioOf(slot + QStringLiteral("CenterMode")) == lcmUserDef
                                            ? QStringLiteral("CenterVal")
                                            : QStringLiteral(":Shadow:Lim:AutoCenterVal"));
        edUpLimitOrDelta->SetCaption(GetS(QStringLiteral("Delta")));
        // Indexed by the Delta radio value: 0 gives StdDev, 1 gives UserDef and 2 gives UserPerc.
        // The clamp keeps the index inside the three entries, so a new item in the grid needs an
        // entry here and a wider clamp.
        static const char* const kDelta[3] = {"StdDev", "UserDef", "UserPerc"};
        const int delta = std::clamp(RadioOf(slot + QStringLiteral("Delta")), 0, 2);
        edUpLimitOrDelta->SetMnemonics(QLatin1String(kDelta[delta]));
    }
    // Only the waveform condition selects NWfms. For Stop/Single as well as for Failures the
    // editor shows the number of failures.
    const bool wfm = RadioOf(QStringLiteral("Limit:RunUntil")) == lruWfm;
    edLimitNumberOf->SetMnemonics(wfm ? QStringLiteral("NWfms") : QStringLiteral("Failures"));
    edLimitNumberOf->SetCaption(GetS(wfm ? QStringLiteral("NOFWAVEFORMS") : QStringLiteral("NOFFAILURES")));
}

// ============================================================================
// The histogram page
// ============================================================================

THist_SM_Apple::THist_SM_Apple(QWidget* AOwner) : TAppleSideMenuForm(AOwner)
{
    // Same guard as on the measurement page: the rebinding step uses editors from both panels, so
    // it must not run before the second one is finished.
    FLoading = true;
    setObjectName(QStringLiteral("Hist_SM_Apple"));
    // Gives a control the callback that rebinds the page. It uses the pointer without a test, so
    // it must be given an existing control.
    auto follow = [this](TAppl_Switcher* c) { c->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); }; };
    smpnlHist = NewPanel(this, "smpnlHist", 0, QStringLiteral("Setup"), QStringLiteral("Hist"));
    smpnlHist->setObjectName(QStringLiteral("smpnlHist"));
    {
        TPageBuilder c(smpnlHist, kColumn);
        // The axis decides whether the window and scale editors on the other panel use the
        // horizontal or the vertical commands.
        follow(c.Grid<TApplRadioBtnsGrid>(
            QStringLiteral("rgAxis"), QStringLiteral("Axis"),
            {QStringLiteral("Off"), QStringLiteral("Vertical"), QStringLiteral("Horizontal")}, 3,
            QStringLiteral("Axis")));
        c.At(kLeft, kHalf).Add<TSourceListBox>(QStringLiteral("srcHistSource"), QStringLiteral("Source"), QStringLiteral("Source"));
        c.At(kRight, kHalf, true)
            .Add<TApplOnOffButton>(QStringLiteral("ooHistVisible"), QString(), QStringLiteral("Visible"))
            ->SetCaption(QStringLiteral("Visible"));
        follow(c.At(kLeft, kHalf)
                   .Grid<TApplRadioBtnsGrid>(
                       QStringLiteral("rgRunUntil"), QStringLiteral("Run Until"),
                       {QStringLiteral("Stop"), QStringLiteral("Waveforms"), QStringLiteral("Samples")}, 1,
                       QStringLiteral("RunUntil")));
        // Serves both countable conditions, waveforms and samples; command and caption are
        // exchanged together when the condition changes.
        edNumberOf =
            c.At(kRight, kHalf, true)
                         .Editor(QStringLiteral("edNumberOf"), QStringLiteral("# of Waveforms"), QStringLiteral("NWfm"));
        c.At(kLeft, kHalf)
            .Grid<TApplRadioBtnsGrid>(QStringLiteral("rgMode"), QStringLiteral("Mode"),
                                      {QStringLiteral("Normal"), QStringLiteral("Exponential")}, 1,
                                      QStringLiteral("Mode"));
        c.At(kRight, kHalf, true).Editor(QStringLiteral("edWeight"), QStringLiteral("Weight"), QStringLiteral("Weight"));
        c.Add<TAppleSideMenuCommandBtn>(QStringLiteral("cmdReset"), QString(), QStringLiteral("RunReset"))
            ->SetCaption(QStringLiteral("Reset"));
        smpnlHist->resize(kPanelWidth, c.Y());
    }
    smpnlHist_2 = NewPanel(this, "smpnlHist_2", 1, QStringLiteral("Window/Scale"), QStringLiteral("Hist"));
    smpnlHist_2->setObjectName(QStringLiteral("smpnlHist_2"));
    {
        TPageBuilder c(smpnlHist_2, kColumn);
        Heading(c, "lblWindow", QStringLiteral("Window"));
        // The four window editors start on the vertical window. ChangeFewMnemonics moves them
        // together, so they do not mix limits of two windows.
        edLeft = c.At(kLeft, kHalf).Editor(QStringLiteral("edLeft"), QStringLiteral("Left Limit"), QStringLiteral("WVert:Left"));
        edRight =
            c.At(kRight, kHalf, true).Editor(QStringLiteral("edRight"), QStringLiteral("Right Limit"), QStringLiteral("WVert:Right"));
        edTop = c.At(kLeft, kHalf).Editor(QStringLiteral("edTop"), QStringLiteral("Top Limit"), QStringLiteral("WVert:Top"));
        edBottom =
            c.At(kRight, kHalf, true).Editor(QStringLiteral("edBottom"), QStringLiteral("Bottom Limit"), QStringLiteral("WVert:Bottom"));
        c.At(kLeft, kHalf)
            .Grid<TApplRadioBtnsGrid>(QStringLiteral("rgLimits"), QStringLiteral("Limits"),
                                      {QStringLiteral("Paired"), QStringLiteral("Independent")}, 1,
                                      QStringLiteral("Limits"));
        c.At(kRight, kHalf, true)
            .Add<TApplOnOffButton>(QStringLiteral("ooWindowVisible"), QString(), QStringLiteral("Display"))
            ->SetCaption(QStringLiteral("Visible"));
        c.Grid<TApplRadioBtnsGrid>(QStringLiteral("rgUnits"), QStringLiteral("Units"),
                                   {QStringLiteral("Absolute"), QStringLiteral("Percent")}, 2, QStringLiteral("Units"));
        c.Add<TAppleSideMenuCommandBtn>(QStringLiteral("cmdSetDefWind"), QString(), QStringLiteral("SetDefWind"))
            ->SetCaption(QStringLiteral("Set Default Window"));
        Heading(c, "lblScale", QStringLiteral("Scale"));
        // The scale type changes the commands behind the scale and offset editors, because linear
        // and logarithmic settings are kept under separate names.
        follow(c.At(kLeft, kHalf)
                   .Grid<TApplRadioBtnsGrid>(QStringLiteral("rgScaleType"), QStringLiteral("Scale Type"),
                                             {QStringLiteral("Linear"), QStringLiteral("Logarithmic")}, 1,
                                             QStringLiteral("ScaleType")));
        follow(c.At(kRight, kHalf, true)
                   .Grid<TApplRadioBtnsGrid>(QStringLiteral("rgScaleMode"), QStringLiteral("Scale Mode"),
                                             {QStringLiteral("Auto"), QStringLiteral("Manual")}, 1,
                                             QStringLiteral("ScaleMode")));
        edScale = c.At(kLeft, kHalf).Editor(QStringLiteral("edScale"), QStringLiteral("Scale"), QStringLiteral("VertScale"));
        edOffset = c.At(kRight, kHalf, true).Editor(QStringLiteral("edOffset"), QStringLiteral("Offset"), QStringLiteral("VertOffset"));
        smpnlHist_2->resize(kPanelWidth, c.Y());
    }
    // Cleared first, so that the following call really binds the editors to the present settings
    // instead of returning at its guard.
    FLoading = false;
    ChangeFewMnemonics();
}

void THist_SM_Apple::ChangeFewMnemonics()
{
    // The same guards as on the measurement page, against re-entry through the update callbacks
    // and against use before or after the life of the controls.
    if (FChanging || FLoading || FBeingDestroyed) return;
    FChanging = true;
    struct TEnd {
        bool& f;
        ~TEnd() { f = false; }
    } end{FChanging};
    // Item 2 is Samples. The two other items, Stop and Waveforms, both leave the editor on the
    // number of waveforms.
    const bool samples = RadioOf(QStringLiteral("Hist:RunUntil")) == 2;
    edNumberOf->SetMnemonics(samples ? QStringLiteral("NSample") : QStringLiteral("NWfm"));
    edNumberOf->SetCaption(samples ? QStringLiteral("# of Samples") : QStringLiteral("# of Waveforms"));
    // Only kind 2 counts as horizontal. With any other value, also when the histogram is off, the
    // editors show the vertical window.
    const bool horizontal = GetHistAxisKind() == 2;
    const QString w = horizontal ? QStringLiteral("WHor:") : QStringLiteral("WVert:");
    edLeft->SetMnemonics(w + QStringLiteral("Left"));
    edRight->SetMnemonics(w + QStringLiteral("Right"));
    edTop->SetMnemonics(w + QStringLiteral("Top"));
    edBottom->SetMnemonics(w + QStringLiteral("Bottom"));
    // Item 1 is the logarithmic scale. The command name is put together from axis, scale type and
    // quantity: a horizontal logarithmic histogram gives HorDBScale and HorDBOffset, a vertical
    // linear one VertScale and VertOffset.
    const bool log = RadioOf(QStringLiteral("Hist:ScaleType")) == 1;
    const QString axis = horizontal ? QStringLiteral("Hor") : QStringLiteral("Vert");
    edScale->SetMnemonics(axis + (log ? QStringLiteral("DBScale") : QStringLiteral("Scale")));
    edOffset->SetMnemonics(axis + (log ? QStringLiteral("DBOffset") : QStringLiteral("Offset")));
}

// ============================================================================

void RegisterMeasSideMenuPage()
{
    // Registers only a creating function; the page and its controls come into being when that
    // function is called with an owner.
    RegisterSideMenuPageClass(SMMeas, [](QWidget* owner) { return new TMeas_SM_Apple(owner); });
}

void RegisterHistSideMenuPage()
{
    // The histogram page is registered separately under its own key, so either page can be
    // registered without the other.
    RegisterSideMenuPageClass(SMHist, [](QWidget* owner) { return new THist_SM_Apple(owner); });
}
