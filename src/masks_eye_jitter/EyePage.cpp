#include "masks_eye_jitter/EyePage.h"

#include <algorithm>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/SelectorHandlers.h"
#include "masks_eye_jitter/EyeMeasure.h"
#include "masks_eye_jitter/EyeParams.h"
#include "masks_eye_jitter/Pam4Pictures.h"
#include "framework/LanguageStrings.h"
#include "waveforms/TreeLookup.h"

namespace {

constexpr int kWidth = 214;
constexpr int kLeft = 6;

template <class T>
T* Place(QWidget* parent, int& y, int height, const QString& mnemonic, const QString& caption)
{
    auto* c = new T(parent);
    c->setGeometry(kLeft, y, kWidth, height);
    c->SetCaption(caption);
    c->SetMnemonics(mnemonic);
    c->setObjectName(mnemonic);
    y += height + 6;
    return c;
}

template <class T>
T* Grid(QWidget* parent, int& y, const QString& mnemonic, const QString& caption, const QStringList& items, int columns)
{
    auto* g = new T(parent);
    g->SetItems(items);
    g->SetColumns(columns);
    const int rows = (int(items.size()) + columns - 1) / columns;
    g->setGeometry(kLeft, y + 14, kWidth, 20 * rows);
    g->SetCaption(caption);
    g->SetMnemonics(mnemonic);
    g->setObjectName(mnemonic);
    y += 20 * rows + 20;
    return g;
}

TMnemonicPanel* SubPanel(QWidget* parent, const char* name, int y, int height)
{
    auto* p = new TMnemonicPanel(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(0, y, 229, height);
    return p;
}

QStringList ParamNames(int type, int group)
{
    int n = 0;
    EyeParamTable(type, group, n);
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << EyeParamName(type, group, i);
    return items;
}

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
    params->setGeometry(0, 0, 229, 1400);
    int y = 4;
    auto* measure = Grid<TApplRadioBtnsGrid>(params, y, QStringLiteral("Measure"), QStringLiteral("Measure"),
                                             {QStringLiteral("Off"), QStringLiteral("NRZ"), QStringLiteral("RZ"),
                                              QStringLiteral("PAM4")},
                                             4);
    measure->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    Place<TApplOnOffButton>(params, y, 26, QStringLiteral("DispayWind"), QStringLiteral("View Defined Parameters"));
    Place<TAppleSideMenuCommandBtn>(params, y, 26, QStringLiteral("ClearAllMeas"), QStringLiteral("Clear All Measurements"));
    y += 14;
    Place<TSourceListBox>(params, y, 24, QStringLiteral("Source"), QStringLiteral("Source"));

    // The parameter groups of the three types share one place.
    const int groupsTop = y;
    auto checks = [](TMnemonicPanel* p, int& py, const QString& mnem, const QString& caption, int type, int group) {
        const QStringList items = ParamNames(type, group);
        return Grid<TApplCheckBtnsGrid>(p, py, mnem, caption, items, 2);
    };
    FNrz = SubPanel(params, "mpParamsNRZ", groupsTop, 700);
    int py = 0;
    checks(FNrz, py, QStringLiteral("XNRZParam"), QStringLiteral("X NRZ Parameters"), etNRZ, eyeAxisX);
    checks(FNrz, py, QStringLiteral("YNRZParam"), QStringLiteral("Y NRZ Parameters"), etNRZ, eyeAxisY);
    FRz = SubPanel(params, "mpParamsRZ", groupsTop, 700);
    py = 0;
    checks(FRz, py, QStringLiteral("XRZParam"), QStringLiteral("X RZ Parameters"), etRZ, eyeAxisX);
    checks(FRz, py, QStringLiteral("YRZParam"), QStringLiteral("Y RZ Parameters"), etRZ, eyeAxisY);
    FPam4 = SubPanel(params, "mpParamsPAM4", groupsTop, 700);
    py = 0;
    auto* group = Grid<TApplRadioBtnsGrid>(FPam4, py, QStringLiteral(":Shadow:Eye:ParamGroup"),
                                           QStringLiteral("Parameters Group"),
                                           {QStringLiteral("X Axis"), QStringLiteral("Y Axis"), QStringLiteral("Optic")}, 3);
    group->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    const char* const names[3] = {"mpPam4ParamX", "mpPam4ParamY", "mpPam4ParamOptic"};
    const char* const mnems[3] = {"XPAM4Param", "YPAM4Param", "OPAM4Param"};
    const char* const captions[3] = {"X PAM4 Parameters", "Y PAM4 Parameters", "Optic PAM4 Parameters"};
    const char* const pictures[3] = {"imgPAM4_X", "imgPAM4_Y", "imgPAM4_O"};
    for (int g = 0; g < 3; ++g) {
        FPam4Groups[g] = SubPanel(FPam4, names[g], py, 560);
        int gy = 0;
        auto* grid = checks(FPam4Groups[g], gy, QLatin1String(mnems[g]), QLatin1String(captions[g]), etPAM4, g);
        // What the parameter under the mouse measures, drawn on a sketch of the eye.
        auto* picture = new TPam4Picture(g, FPam4Groups[g]);
        picture->setObjectName(QLatin1String(pictures[g]));
        picture->setGeometry(kLeft, gy, kWidth, 130);
        grid->OnMouseAboveButton = [picture](TAppleStyleControlAbstract*, int button) { picture->ShowForButton(button); };
        FPam4Pictures[g] = picture;
    }

    auto* define = new TApplMenuPanel(this);
    define->setObjectName(QStringLiteral("smpnlEye_2"));
    define->SetGroupMnemonics(QStringLiteral("Eye"));
    define->SetPanelCaption(QStringLiteral("Definition"));
    define->SetTag(1);
    define->setGeometry(0, 0, 229, 900);
    FDefine = SubPanel(define, "mpEyeDefineParams", 4, 300);
    py = 0;
    py += 14;
    Place<TApplEditor>(FDefine, py, 45, QStringLiteral("LeftBound"), QStringLiteral("Eye Boundary 1"));
    py += 14;
    Place<TApplEditor>(FDefine, py, 45, QStringLiteral("RightBound"), QStringLiteral("Eye Boundary 2"));
    Grid<TApplRadioBtnsGrid>(FDefine, py, QStringLiteral("TreshMode"), QStringLiteral("Thresholds"),
                             {QStringLiteral("10%\u221250%\u221290%"), QStringLiteral("20%\u221250%\u221280%"),
                              QStringLiteral("User Defined")},
                             1);  // one to a row: three in a row would cut them
    py += 14;
    Place<TApplEditor>(FDefine, py, 45, QStringLiteral("UpTresh"), QStringLiteral("Upper Threshold"));
    py += 14;
    Place<TApplEditor>(FDefine, py, 45, QStringLiteral("LowTresh"), QStringLiteral("Lower Threshold"));
    FDefine->resize(FDefine->width(), py);
    FStat = SubPanel(define, "mpEyeStatistics", 4 + py + 8, 260);
    int sy = 0;
    Place<TApplOnOffButton>(FStat, sy, 26, QStringLiteral("Statistic"), QStringLiteral("Statistics"));
    auto* mode = Grid<TApplRadioBtnsGrid>(FStat, sy, QStringLiteral("Mode"), QStringLiteral("Mode"),
                                          {QStringLiteral("Normal"), QStringLiteral("Window"), QStringLiteral("Exponential")}, 3);
    mode->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    sy += 14;
    FStatEditor = Place<TApplEditor>(FStat, sy, 45, QStringLiteral("Window"), QStringLiteral("Waveforms"));
    FStatEditor->setObjectName(QStringLiteral("edStatParametr"));
    sy += 14;
    Place<TApplEditor>(FStat, sy, 45, QStringLiteral("WfmsInCycle"), QStringLiteral("Wfms in Cycle"));
    FDefinePam4 = SubPanel(define, "mpDefineParamsPAM4", 4, 600);
    FDefinePam4->SetGroupMnem(QStringLiteral("Pam4"));
    int dy = 0;
    Grid<TApplRadioBtnsGrid>(FDefinePam4, dy, QStringLiteral("SamplTiming"), QStringLiteral("Receiver Sample Timing"),
                             {QStringLiteral("Based on Center Eye"), QStringLiteral("Independent Per Eye")}, 1);
    Grid<TApplRadioBtnsGrid>(FDefinePam4, dy, QStringLiteral("CentrLocat"), QStringLiteral("Eye Center Location"),
                             {QStringLiteral("Maximum Eye Width"), QStringLiteral("Maximum Eye Height")}, 1);
    dy += 14;
    Place<TApplEditor>(FDefinePam4, dy, 45, QStringLiteral("LvlWidth"), QStringLiteral("Eye Level Width"));
    Grid<TApplRadioBtnsGrid>(FDefinePam4, dy, QStringLiteral("TimeOfLvl"), QStringLiteral("Time of Level"),
                             {QStringLiteral("Eye Center"), QStringLiteral("Minimum RMS")}, 2);
    Grid<TApplRadioBtnsGrid>(FDefinePam4, dy, QStringLiteral("TimeUnits"), QStringLiteral("Time Units"),
                             {QStringLiteral("Second"), QStringLiteral("Unit Interval")}, 2);
    Grid<TApplRadioBtnsGrid>(FDefinePam4, dy, QStringLiteral("AmplUnits"), QStringLiteral("Amplitude Units"),
                             {QStringLiteral("Amplitude"), QStringLiteral("Percent")}, 2);
    ChangeFewMnemonics();
    ApplyLanguage();
}

void TEye_SM_Apple::ChangeFewMnemonics()
{
    if (!FStatEditor)
        return;
    const bool weight = RadioValue("Eye:Mode") == 2;
    FStatEditor->SetCaption(GetS(weight ? QStringLiteral("UpWEIGHT") : QStringLiteral("UpWAVEFORMS")));
    const QString mnem = weight ? QStringLiteral("Weight") : QStringLiteral("Window");
    if (FStatEditor->Mnemonics() != mnem) {
        FStatEditor->SetMnemonics(mnem);
        FStatEditor->ReRegisterMeIfChangeMnemonic(false);
    }
    ChangeMyPanels(GetEyeMeasure());
    const int group = std::clamp(RadioValue("SHADOW:Eye:ParamGroup"), 0, 2);
    for (int g = 0; g < 3; ++g)
        if (FPam4Groups[g])
            FPam4Groups[g]->setVisible(g == group);
}

void TEye_SM_Apple::ChangeMyPanels(int EyeType)
{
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
    RegisterSideMenuPageClass(SMEye, [](QWidget* owner) { return new TEye_SM_Apple(owner); });
}
