#pragma once
// The eye measurement: folds waveforms of one source into the eye hit
// histogram and, every "Eye:WfmsInCycle" waveforms, runs the calculation of
// the chosen eye type (NRZ, RZ or PAM4), updates the chosen parameters with
// their statistics and the results page. Owns the "Eye:" commands and the
// remote query "Eye:Res".
#include <QString>
#include <memory>
#include <vector>

#include "common/Statistics.h"
#include "masks_eye_jitter/EyeParams.h"

class TFullHist;
class TEyeHist;

// One measured eye parameter of a type's list.
class TParam {
public:
    TParam(int TypeOfEYE, int ParamsNumber, int ParamGroup);

    // Statistics mode from "Eye:Statistic", "Eye:Mode", "Eye:Window" and "Eye:Weight".
    void SetModeForStatOfParam();
    // Display name with the source's short name (not for NRZ and RZ Y items 1 and 2).
    QString EyeParamDisplayName(int Source) const;

    int FTypeOfEYE;
    double FResultat;
    TModedStat FStatModed;
    QString FDimens;
    bool FNotPosyfix;
    int ParamGroup;
    int ParamsNumber;
    TEyeAnns Anns;
};

inline constexpr int kMaxEyeParams = 12;
inline constexpr int kEyeDatabaseSource = 13;

void RegisterEyeHandlers();
// Per-instrument initialization of the eye handlers.
void RefreshEyeHandlers();
// Forgets the handlers and frees the histograms and parameter lists.
void FinalizeEyeHandlers();

// The step after every complete acquisition (and, for the database, at the refresh pass).
void EyeMeasureOnAcquisition();
// The refresh pass's share: the database eye step and the eye box.
void EyeIdleRefresh();
// Shows or removes the eye-parameter layer.
void UpdateEyeParamLayer();
void RestartEyeMeasurement();
void ClearEyeStatistics();
// Restarts the measurement when Source is the eye source and a type is chosen
// (a scale change of that source).
void EyeSourceScaleChanged(int Source);
// Removes the hint shown while the eye is being counted.
void RemoveEyeCountingHint();

// 0 Off, 1 NRZ, 2 RZ, 3 PAM4.
int GetEyeMeasure();
bool IsEyeMeasureOff();
// 0..11, or 13 for the database.
int GetEyeSource();
int GetEyeWfmsInCycle();
bool IsEyeStatisticOn();
bool IsEyeDispayWindOn();
double GetEyePam4LvlWidth();
// Waveforms added since the last calculation.
int EyeWfmsCount();

TFullHist* EyeHistogram();
TEyeHist* Pam4EyeHistogram();
// The parameter list of a type (etNRZ, etRZ, etPAM4).
const std::vector<std::unique_ptr<TParam>>& EyeParamList(int Type);
// The type of the current "Eye:Measure" (etNRZ while Off).
int CurrentEyeType();
// The annotated entry of a type's list (-1 none).
int AnnotatedEyeParam(int Type);
void SetAnnotatedEyeParam(int Type, int Index);
// Unchecks a parameter in its check group as a program change (as a user
// step: in one undo step of its own).
void RemoveEyeParam(int Type, int Index);
void RemoveEyeParamAsUserStep(int Type, int Index);
// "Eye:Measure" Off as a program change (the user closed the Eye page).
void SetEyeMeasureOffFromProgram();
// As "Eye:ClearAllMeas": unchecks every parameter of the current type.
void ClearAllEyeParams();
// "Eye:DispayWind" as a program change in its own undo step.
void SetEyeDispayWindAsUserStep(bool On);

// Computes every listed parameter of the current type, adds defined values
// to their statistics and writes the results page.
void WriteEyeResults();

// Answer of "Eye:Res" for the (query) argument.
QString EyeResAnswer(const QString& Argument, bool Header);
