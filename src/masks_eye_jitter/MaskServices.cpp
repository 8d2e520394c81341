/*
 * Connects the mask test and the eye measurement to the acquisition and painting code, which reach
 * them through hooks and named steps. For a stored point the caller asks IsMaskTestActiveForSource
 * and then TestPointAgainstMask, which turns the point into screen coordinates. Run preparation
 * marks a new acquisition, the hand-over step counts it, and the idle refresh handles layer and
 * database work.
 */
#include "masks_eye_jitter/MaskServices.h"

#include "acquisition/HandOver.h"
#include "acquisition/PointPlacement.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/Autoscale.h"
#include "acquisition/RunPreparation.h"
#include "display/SignalScreen.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/EyeMeasure.h"
#include "masks_eye_jitter/MaskLayers.h"
#include "waveforms/SignalPointTest.h"

#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskSwitches.h"
#include "masks_eye_jitter/MaskTest.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"

bool IsMaskTestActiveForSource(int Source)
{
    // The database needs no running test: with the test on, its source passes even while testing
    // is off.
    const int compared = GetMaskCompareWith();
    return IsMaskTestOn() && (IsMaskTesting() || compared == kMaskDatabaseSource) && Source == compared;
}

void TestPointAgainstMask(int Source, int PointIndex, int Weight)
{
    // The waveform database has number 13 and is tested as a whole by MaskDatabaseIdleRefresh, so
    // it ends here.
    if (Source < 0 || Source >= 12)
        return;
    TSignalObj& s = SignalObj(Source);
    if (PointIndex < 0 || PointIndex >= s.KolPointsAbs())
        return;
    const double v = s.GetReAbs(PointIndex);
    // A point that was not acquired has no position to test.
    if (IsAbsentPoint(v))
        return;
    TestScreenPointAgainstMask(Source, s.GetX_Quantum_for_PointOfSignal(PointIndex), s.Get_Y_MarkerOfVoltZoom(v),
                               Weight);
}

void InstallMaskHooks()
{
    IsMaskTestActiveForSourceHook.Set(&IsMaskTestActiveForSource);
    TestPointAgainstMaskHook.Set(&TestPointAgainstMask);
    AcqRunPreparationSteps.Fill("MaskNewAcquisition", &SetMaskNewAcquisition);
    // CheckMaskRunUntil does nothing unless SetMaskNewAcquisition has raised its flag since the
    // last count, so both steps are needed.
    AcqHandOverSteps.Fill("MaskRunUntil", [](bool) { CheckMaskRunUntil(); });
    AcqIdleRefreshSteps.Fill("MaskIdleRefresh", &MaskIdleRefresh);
    AcqIdleRefreshSteps.Fill("MaskDatabaseTest", &MaskDatabaseIdleRefresh);
    UpdateAutoMaskOnScaleChangeHook.Set(&UpdateAutoMaskHandlersOnScaleChange);
    MaskDefinedHook.Set([] { return CurrentMask().MaskDefined(); });
    // Painting a whole signal classifies its points like the acquisition does.
    WholeSignalTestActiveHook.Set(&IsMaskTestActiveForSource);
    WholeSignalPointTestHook.Set(&TestPointAgainstMask);
    InstallMaskEditMouse();
    // The eye measurement's steps after each acquisition and at the refresh pass.
    AcqHandOverSteps.Fill("EyeMeasure", [](bool) { EyeMeasureOnAcquisition(); });
    AcqIdleRefreshSteps.Fill("EyeDatabase", &EyeIdleRefresh);
    EyeSourceScaleChangedHook.Set(&EyeSourceScaleChanged);
}
