/*
 * Builds the side-menu page for the eye measurement and keeps its contents in step with the chosen
 * eye type. The constructor lays out two panels, one for choosing the type, source and parameters
 * and one for definitions and statistics, stacking the alternatives for the different types in the
 * same place. ChangeFewMnemonics then reads the current settings from their handlers, not from the
 * buttons, and leaves visible only what fits them, with ChangeMyPanels doing the switch by type.
 * It relies on the panel pointers the constructor stores, so it runs there only after everything
 * is built.
 */
#include "masks_eye_jitter/EyePage.h"

#include <algorithm>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/PageBuilder.h"
#include "framework/SelectorHandlers.h"
#include "masks_eye_jitter/EyeParams.h"
#include "masks_eye_jitter/Pam4Pictures.h"
#include "framework/LanguageStrings.h"
#include "framework/TreeLookup.h"

namespace {

// The column of the eye page: a caption above a control is its bound label,
// which keeps the width its text needs; the sub-panels span the whole panel.
constexpr TPageLayout kColumn{.Left = 6, .Top = 4, .Width = 214, .LabelRoom = 14, .Gap = 6, .GridRow = 20,
                              .GridPad = 0, .LabelWidth = 0};
// The column ends at 6 + 214 = 220, which leaves 9 pixels on the right. Sub-panels start at 0 with
// this full width and apply the column's left offset themselves, so their controls line up with
// those placed directly on the panel.
constexpr int kPanelWidth = 229;

// The table is asked only for its length, through n; the names come one by one from EyeParamName.
// Button i of the resulting grid therefore stands for parameter i of the group, and a count left
// at 0 gives an empty list.
QStringList ParamNames(int type, int group)
{
    int n = 0;
    EyeParamTable(type, group, n);
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << EyeParamName(type, group, i);
    return items;
}

// The check grid of one parameter group, named after its mnemonic.
TApplCheckBtnsGrid* ParamChecks(TPageBuilder& b, const QString& mnem, const QString& caption, int type, int group)
{
    return b.Check(mnem, caption, ParamNames(type, group), 2, mnem);
}

// Falls back to 0 when no handler is found at the path, so callers then behave as for the first
// choice: Off for the measure, Normal for the statistics mode.
int RadioValue(const char* path)
{
    const auto* h = HandlerAt<TRadioSwApplHandler>(QString::fromLatin1(path));
    return h ? h->GetValueForProgram() : 0;
}

} // namespace

TEye_SM_Apple::TEye_SM_Apple(QWidget* AOwner) : TAppleSideMenuForm(AOwner)
{
    setObjectName(QStringLiteral("Eye_SM_Apple"));
    auto* params = new TApplMenuPanel(this);
    params->setObjectName(QStringLiteral("smpnlEye"));
    params->SetGroupMnemonics(QStringLiteral("Eye"));
    params->SetPanelCaption(QStringLiteral("Parameter"));
    params->SetTag(0);
    params->resize(kPanelWidth, 1400);
    TPageBuilder b(params, kColumn);
    auto* measure = b.Radio(QStringLiteral("Measure"), QStringLiteral("Measure"),
                            {QStringLiteral("Off"), QStringLiteral("NRZ"), QStringLiteral("RZ"), QStringLiteral("PAM4")},
                            4, QStringLiteral("Measure"));
    // A new type needs other panels on both halves of the page, so the change is passed on to the
    // page as a whole.
    measure->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    b.Add<TApplOnOffButton>(QStringLiteral("DispayWind"), QStringLiteral("View Defined Parameters"),
                            QStringLiteral("DispayWind"), 26);
    b.Add<TAppleSideMenuCommandBtn>(QStringLiteral("ClearAllMeas"), QStringLiteral("Clear All Measurements"),
                                    QStringLiteral("ClearAllMeas"), 26);
    b.Source(QStringLiteral("Source"), QStringLiteral("Source"), QStringLiteral("Source"));

    // The parameter groups of the three types share one place.
    const int groupsTop = b.Y();
    FNrz = b.At(0, kPanelWidth).SubPanel(QStringLiteral("mpParamsNRZ"), QString(), 700);
    TPageBuilder nrz(FNrz, kColumn, 0);
    ParamChecks(nrz, QStringLiteral("XNRZParam"), QStringLiteral("X NRZ Parameters"), etNRZ, eyeAxisX);
    ParamChecks(nrz, QStringLiteral("YNRZParam"), QStringLiteral("Y NRZ Parameters"), etNRZ, eyeAxisY);
    // Goes back to the height where the NRZ panel began; otherwise the RZ groups would land below
    // that 700 pixel panel instead of in its place.
    b.SetY(groupsTop);
    FRz = b.At(0, kPanelWidth).SubPanel(QStringLiteral("mpParamsRZ"), QString(), 700);
    TPageBuilder rz(FRz, kColumn, 0);
    ParamChecks(rz, QStringLiteral("XRZParam"), QStringLiteral("X RZ Parameters"), etRZ, eyeAxisX);
    ParamChecks(rz, QStringLiteral("YRZParam"), QStringLiteral("Y RZ Parameters"), etRZ, eyeAxisY);
    b.SetY(groupsTop);
    FPam4 = b.At(0, kPanelWidth).SubPanel(QStringLiteral("mpParamsPAM4"), QString(), 700);
    TPageBuilder pam4(FPam4, kColumn, 0);
    // The order of these items is the index used below for the group panels: 0 for X, 1 for Y, 2
    // for Optic.
    auto* group = pam4.Radio(QStringLiteral(":Shadow:Eye:ParamGroup"), QStringLiteral("Parameters Group"),
                             {QStringLiteral("X Axis"), QStringLiteral("Y Axis"), QStringLiteral("Optic")}, 3,
                             QStringLiteral(":Shadow:Eye:ParamGroup"));
    group->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    // These four arrays run in parallel. Their index g is also the parameter group passed to
    // ParamChecks, the picture's group and the slot in FPam4Groups, so a reordering must be made
    // in all of them and in the radio above.
    const char* const names[3] = {"mpPam4ParamX", "mpPam4ParamY", "mpPam4ParamOptic"};
    const char* const mnems[3] = {"XPAM4Param", "YPAM4Param", "OPAM4Param"};
    const char* const captions[3] = {"X PAM4 Parameters", "Y PAM4 Parameters", "Optic PAM4 Parameters"};
    const char* const pictures[3] = {"imgPAM4_X", "imgPAM4_Y", "imgPAM4_O"};
    // The chosen group shows in the place of the others.
    const int pam4GroupsTop = pam4.Y();
    for (int g = 0; g < 3; ++g) {
        pam4.SetY(pam4GroupsTop);
        FPam4Groups[g] = pam4.At(0, kPanelWidth).SubPanel(QLatin1String(names[g]), QString(), 560);
        TPageBuilder gb(FPam4Groups[g], kColumn, 0);
        auto* grid = ParamChecks(gb, QLatin1String(mnems[g]), QLatin1String(captions[g]), etPAM4, g);
        // What the parameter under the mouse measures, drawn on a sketch of the eye.
        auto* picture = gb.Put(new TPam4Picture(g, FPam4Groups[g]), QLatin1String(pictures[g]), 130);
        // The lambda keeps a plain pointer to the picture; grid and picture are built on the same
        // group panel.
        grid->OnMouseAboveButton = [picture](TAppleStyleControlAbstract*, int button) { picture->ShowForButton(button); };
        FPam4Pictures[g] = picture;
    }

    auto* define = new TApplMenuPanel(this);
    define->setObjectName(QStringLiteral("smpnlEye_2"));
    define->SetGroupMnemonics(QStringLiteral("Eye"));
    define->SetPanelCaption(QStringLiteral("Definition"));
    define->SetTag(1);
    define->resize(kPanelWidth, 900);
    TPageBuilder d(define, kColumn);
    FDefine = d.At(0, kPanelWidth).SubPanel(QStringLiteral("mpEyeDefineParams"), QString(), 300);
    TPageBuilder def(FDefine, kColumn, 0);
    def.Editor(QStringLiteral("LeftBound"), QStringLiteral("Eye Boundary 1"), QStringLiteral("LeftBound"));
    def.Editor(QStringLiteral("RightBound"), QStringLiteral("Eye Boundary 2"), QStringLiteral("RightBound"));
    def.Radio(QStringLiteral("TreshMode"), QStringLiteral("Thresholds"),
              {QStringLiteral("10%\u221250%\u221290%"), QStringLiteral("20%\u221250%\u221280%"),
               QStringLiteral("User Defined")},
              1, QStringLiteral("TreshMode"));  // one to a row: three in a row would cut them
    def.Editor(QStringLiteral("UpTresh"), QStringLiteral("Upper Threshold"), QStringLiteral("UpTresh"));
    def.Editor(QStringLiteral("LowTresh"), QStringLiteral("Lower Threshold"), QStringLiteral("LowTresh"));
    // As high as what it holds; the statistics follow 8 pixels below it.
    FDefine->resize(FDefine->width(), def.Y());
    // The 300 given at creation was only provisional, so the cursor is set by hand from the real
    // height. With the panel at 4 and its contents ending at 200, the statistics start at 4 + 200
    // + 8 = 212.
    d.SetY(FDefine->y() + def.Y() + 8);
    FStat = d.At(0, kPanelWidth).SubPanel(QStringLiteral("mpEyeStatistics"), QString(), 260);
    TPageBuilder stat(FStat, kColumn, 0);
    stat.Add<TApplOnOffButton>(QStringLiteral("Statistic"), QStringLiteral("Statistics"), QStringLiteral("Statistic"),
                               26);
    auto* mode = stat.Radio(QStringLiteral("Mode"), QStringLiteral("Mode"),
                            {QStringLiteral("Normal"), QStringLiteral("Window"), QStringLiteral("Exponential")}, 3,
                            QStringLiteral("Mode"));
    mode->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    // Starts out bound to "Window"; ChangeFewMnemonics moves this same editor to "Weight" and
    // back, while its control name stays the same.
    FStatEditor = stat.Editor(QStringLiteral("edStatParametr"), QStringLiteral("Waveforms"), QStringLiteral("Window"));
    stat.Editor(QStringLiteral("WfmsInCycle"), QStringLiteral("Wfms in Cycle"), QStringLiteral("WfmsInCycle"));
    // The PAM4 definitions take the place of the two above.
    d.SetY(kColumn.Top);
    // Covers the same area as the two panels above, which works because ChangeMyPanels shows this
    // one for type 3 only and those two for every other type.
    FDefinePam4 = d.At(0, kPanelWidth).SubPanel(QStringLiteral("mpDefineParamsPAM4"), QStringLiteral("Pam4"), 600);
    TPageBuilder p4(FDefinePam4, kColumn, 0);
    p4.Radio(QStringLiteral("SamplTiming"), QStringLiteral("Receiver Sample Timing"),
             {QStringLiteral("Based on Center Eye"), QStringLiteral("Independent Per Eye")}, 1,
             QStringLiteral("SamplTiming"));
    p4.Radio(QStringLiteral("CentrLocat"), QStringLiteral("Eye Center Location"),
             {QStringLiteral("Maximum Eye Width"), QStringLiteral("Maximum Eye Height")}, 1, QStringLiteral("CentrLocat"));
    p4.Editor(QStringLiteral("LvlWidth"), QStringLiteral("Eye Level Width"), QStringLiteral("LvlWidth"));
    p4.Radio(QStringLiteral("TimeOfLvl"), QStringLiteral("Time of Level"),
             {QStringLiteral("Eye Center"), QStringLiteral("Minimum RMS")}, 2, QStringLiteral("TimeOfLvl"));
    p4.Radio(QStringLiteral("TimeUnits"), QStringLiteral("Time Units"),
             {QStringLiteral("Second"), QStringLiteral("Unit Interval")}, 2, QStringLiteral("TimeUnits"));
    p4.Radio(QStringLiteral("AmplUnits"), QStringLiteral("Amplitude Units"),
             {QStringLiteral("Amplitude"), QStringLiteral("Percent")}, 2, QStringLiteral("AmplUnits"));
    // Must follow the creation of all panels: until this call nothing has chosen between the ones
    // that overlap.
    ChangeFewMnemonics();
    ApplyLanguage();
}

void TEye_SM_Apple::ChangeFewMnemonics()
{
    // Without the editor the whole update is skipped, including the panel switching below.
    if (!FStatEditor)
        return;
    // Value 2 is "Exponential", the third item of the mode radio. Normal and Window both leave the
    // editor on the waveform count.
    const bool weight = RadioValue("Eye:Mode") == 2;
    FStatEditor->SetCaption(GetS(weight ? QStringLiteral("UpWEIGHT") : QStringLiteral("UpWAVEFORMS")));
    const QString mnem = weight ? QStringLiteral("Weight") : QStringLiteral("Window");
    // Registers again only when the binding really changes: going from Normal to Window does
    // nothing here, going from Window to Exponential rebinds the editor to "Weight". The new
    // mnemonic is set before the registration is renewed.
    if (FStatEditor->Mnemonics() != mnem) {
        FStatEditor->SetMnemonics(mnem);
        FStatEditor->ReRegisterMeIfChangeMnemonic(false);
    }
    ChangeMyPanels(RadioValue("Eye:Measure"));
    // The clamp keeps the index within the three group panels, so one of them is always the chosen
    // one. This runs for every eye type, as the groups lie inside FPam4 and stay hidden along with
    // it.
    const int group = std::clamp(RadioValue("SHADOW:Eye:ParamGroup"), 0, 2);
    for (int g = 0; g < 3; ++g)
        if (FPam4Groups[g])
            FPam4Groups[g]->setVisible(g == group);
}

// EyeType is the raw "Eye:Measure" value, 0 Off, 1 NRZ, 2 RZ, 3 PAM4, not one of the et constants.
// For example, 2 shows the RZ parameters with the common definitions and statistics, while 3 shows
// the PAM4 parameters and the PAM4 definitions alone. Each pointer is tested, so panels not yet
// created are passed over.
void TEye_SM_Apple::ChangeMyPanels(int EyeType)
{
    // Off shows the NRZ parameters too, so the place of the groups is not left empty.
    if (FNrz)
        FNrz->setVisible(EyeType == 0 || EyeType == 1);
    if (FRz)
        FRz->setVisible(EyeType == 2);
    if (FPam4)
        FPam4->setVisible(EyeType == 3);
    if (FDefinePam4)
        FDefinePam4->setVisible(EyeType == 3);
    if (FDefine)
        FDefine->setVisible(EyeType != 3);
    if (FStat)
        FStat->setVisible(EyeType != 3);
}

void RegisterEyePage()
{
    // Registers a factory and builds nothing yet; the page is created when the factory is called,
    // with the given owner handed to the base form.
    RegisterSideMenuPageClass(SMEye, [](QWidget* owner) { return new TEye_SM_Apple(owner); });
}
