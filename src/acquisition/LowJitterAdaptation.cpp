/*
 * Runs the modal characterisation of the reference sine on channels 3 and 4. Each finished
 * acquisition reaches AdaptationStep through AdaptationAfterAcquisition; the step feeds the
 * characteriser and, once it is full, evaluates the phase and enters the next. Phases A to G
 * search for the deskew that puts the two channels 90° apart, and H to J check the figure under
 * different VCXO controls. RunLowJitterCharacterization saves the settings, shows the window, puts
 * the settings back and then publishes the result. For the triggered target the job ends later, in
 * FinishPhaseZeroMeasurement, which uses what is kept in AdaptState.
 */
#include "acquisition/LowJitterAdaptation.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTraceSink.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/Holdoff.h"
#include "acquisition/LowJitter.h"
#include "acquisition/LowJitterFreeRun.h"
#include "acquisition/LowJitterReference.h"
#include "acquisition/RunBreak.h"
#include "acquisition/RunState.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TrigFreqMeasure.h"
#include "acquisition/TriggerSettings.h"
#include "acquisition/WordDecoder.h"
#include "common/EngNumber.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "framework/Buttons.h"
#include "framework/EditHandlers.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "framework/UndoBuffer.h"
#include "instrument/TypedSetters.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/MathSettings.h"

namespace {

// The decoder keeps the point before the left edge while the
// characterisation runs.
void SetAdaptationActive(bool active)
{
    LowJitterAdaptationActive = active;
    // The two flags change together. LowJitterAdaptationActive also lets acquisitions advance the
    // window and blocks a second start from StartLowJitterAdaptation.
    SetKeepPointBeforeLeft(active);
}

} // namespace

namespace {

// Outlives the window, because the phase-zero acquisition still needs the saved values after the
// window is gone. The QPointer becomes null by itself if the window is destroyed.
struct TAdaptState {
    QPointer<TfrmAdaptation> Window;
    // What the characterisation found before it started, given back at its end
    // (after the phase-zero acquisition with the triggered target).
    int RunControl = 0;
    THoldoffAndPatternMode HoldoffMode = hpmTime;
    // The settings the phase-zero acquisition needs, put back once it is done.
    std::unique_ptr<TProcedureFrame> PhaseZero;
};

TAdaptState& AdaptState()
{
    static TAdaptState s;
    return s;
}

// Capacity of the window's collection per phase in signal lengths, and the
// progress shown at the end of each phase (percent).
constexpr int kCapacityLengths[10] = {2, 2, 2, 2, 2, 2, 2, 1, 1, 1};
constexpr int kProgressAtEnd[10] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

// "SHADOW:LowJitter:AutoOkDbgDlg": the debug window's automatic finish (on without a tree).
bool AutoFinishDebugWindow()
{
    const TOnOffAppleHandler* h = LowJitterHandlers().AutoOkDbgDlg;
    return h ? h->GetValueForProgram() : true;
}

void ClearScreens()
{
    if (TAcqTraceSink* sink = AcqTraceSink())
        for (int s = 0; s < 8; ++s) sink->ClearMe(s);
}

// Measurements, histogram, markers, functions, eye and mask test off. The
// measurements, histogram, markers, eye and mask belong to the layers above,
// which register them after the acquisition: they are reached by their paths.
void ResetAnalysisForCharacterization()
{
    SetTreeRadio(QStringLiteral("Meas:Display"), 0);
    SetTreeRadio(QStringLiteral("Hist:Axis"), 0);
    SetTreeRadio(QStringLiteral("Mark:Type"), 0);
    for (int f = 0; f < 4; ++f)
        if (TMathFunctionHandlers* m = MathHandlers(f)) ChangeHandler(m->On, false);
    SetTreeRadio(QStringLiteral("Eye:Measure"), 0);
    SetTreeOnOff(QStringLiteral("Mask:TestOn"), false);
}

// Goes through the setting, whose after-change action clamps the value and sends it to the
// instrument.
void SetDeskew(double v) { ChangeHandler(LowJitterHandlers().RefDeskew, v); }

double Interp(double x0, double y0, double x1, double y1, double x) { return InterpolateLinear(x0, y0, x1, y1, x); }
// The interpolations below may extend a line far beyond its two points; this keeps the result
// inside the -1 to 1 range of the deskew setting.
double Limit1(double v) { return std::clamp(v, -1.0, 1.0); }

QString FreqText(double hz) { return FormatValueWithEngPrefix(ammBoth, 7, false, hz) + QStringLiteral("Hz"); }

} // namespace

// ============================================================================
// The window
// ============================================================================

TfrmAdaptation::TfrmAdaptation(QWidget* owner) : TLanguageForm(owner, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmAdaptation"));
    setWindowTitle(QStringLiteral("Characterization"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setGeometry(4, 8, 322, 21);
    // The log lies below the client area of the compact view.
    Memo_LJ = new QPlainTextEdit(this);
    Memo_LJ->setObjectName(QStringLiteral("Memo_LJ"));
    Memo_LJ->setReadOnly(true);
    Memo_LJ->setGeometry(4, 40, 322, 300);
    Memo_LJ->setPlainText(QStringLiteral("   Adaptation..."));
    btnOK555 = new QPushButton(QStringLiteral("OK"), this);
    btnOK555->setObjectName(QStringLiteral("btnOK555"));
    btnOK555->setGeometry(160, 344, 80, 24);
    // Stays disabled until FinishAutocal reports success, so a failed run can be left only by
    // Cancel.
    btnOK555->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(246, 344, 80, 24);
    ooAutoFinish = new TApplOnOffButton(this);
    ooAutoFinish->setObjectName(QStringLiteral("ooAutoFinish"));
    ooAutoFinish->SetCaption(QStringLiteral("Auto Finish"));
    ooAutoFinish->SetLabelInvisible(true);
    ooAutoFinish->setGeometry(4, 344, 100, 24);
    // Bound to the same setting that AutoFinishDebugWindow reads, so a press here reaches the open
    // window through PassAutoFinishToAdaptationWindow.
    ooAutoFinish->SetMnemonics(QStringLiteral(":SHADOW:LowJitter:AutoOkDbgDlg"));
    pbAutoFinish = new QProgressBar(this);
    pbAutoFinish->setObjectName(QStringLiteral("pbAutoFinish"));
    pbAutoFinish->setRange(0, 100);
    pbAutoFinish->setGeometry(4, 372, 322, 8);
    pbAutoFinish->setVisible(false);
    Timer1 = new QTimer(this);
    // 100 ticks of 10 ms fill the auto-finish bar, so the window accepts its result after about a
    // second.
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(btnOK555, &QPushButton::clicked, this, [this] {
        // 1 means accepted and 2 cancelled. It is set before the window hides, since
        // RunLowJitterCharacterization reads it as soon as the modal loop returns.
        FModalResult = 1;
        hide();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        FModalResult = 2;
        hide();
    });
    SetHourGlassCursorHook();
    ApplyLanguage();
}

TfrmAdaptation::~TfrmAdaptation()
{
    // Also reached when the user cancels in the middle of a phase, so the flags and the cursor are
    // put right without FinishAutocal having run.
    FLissaguCharacterizer.reset();
    SetAdaptationActive(false);
    SetDefaultCursorHook();
}

void TfrmAdaptation::SetAdaptationFrmSizes(bool Debug)
{
    resize(330, Debug ? 384 : 37);
    btnOK555->setVisible(Debug);
    ooAutoFinish->SetSwitherVisible(Debug);
    if (QWidget* main = MainWindowWidget()) move(main->geometry().topLeft() + QPoint(320, 20));
}

void TfrmAdaptation::AddLog(const QString& line) { Memo_LJ->appendPlainText(line); }
QString TfrmAdaptation::LogText() const { return Memo_LJ->toPlainText(); }

void TfrmAdaptation::showEvent(QShowEvent* e)
{
    TLanguageForm::showEvent(e);
    // A window can be shown more than once; preparing again would throw away the phases already
    // done.
    if (FPrepared) return;
    FPrepared = true;
    PrepareInstrument();
}

void TfrmAdaptation::PrepareInstrument()
{
    SetAdaptationActive(true);
    ChangeHandler(AcqHandlers().Mode, int(amSample));
    ResetAnalysisForCharacterization();
    SetChannelDisplayOff(0);
    SetChannelDisplayOff(1);
    for (int c = 2; c <= 3; ++c) {
        const TChannelHandlerSet& k = ChannelHandlers().Ch[c];
        ChangeHandler(k.Band, 0);
        // With the channels' own deskew at zero, the reference deskew alone shifts the two signals
        // against each other during the search.
        ChangeHandler(k.Deskew, 0.0);
        ChangeHandler(k.Display, true);
        ChangeHandler(k.AcqOnlyEn, true);
        // The traces' look belongs to the display, a layer above: reached by its paths.
        const QString d = QStringLiteral("Displ:") + GetChannelMnemonic(c);
        SetTreeRadioItem(d + QStringLiteral("Persistence"), "VarPersist");
        SetTreeNumber(d + QStringLiteral("PersistTime"), 2);
        SetTreeRadioItem(d + QStringLiteral("Style"), "Dots");
    }
    SetTreeOnOff(QStringLiteral("Displ:Dot3x3"), false);
    ChangeHandler(TimebaseHandlers().Delay, 0.0);
    ChangeHandler(TimebaseHandlers().TrigPos, 50.0);
    ChangeTrigIntClkPeriod(3e-6);
    ChangeTrigStyle(tasIntClock);
    ChangeHoldoffTime(1e-6);
    // The first attempt uses a short record of 15000 points. If it fails, EnterAdaptationPhase
    // starts all over with 62500.
    SetAdaptationSignalLength(15000);
}

// Starts the search from phase A with a record of n points. It serves both the first attempt and
// the longer second one, so the characteriser is built anew and nothing of the first attempt's
// points remains.
void TfrmAdaptation::SetAdaptationSignalLength(int32_t n)
{
    FAdaptSignalLen = n;
    SetTBModeLenResolution(smsRealTime, n, 2e-9);
    ChangeHandler(TimebaseHandlers().TrigPos, 0.0);
    SendRecordLength(n, false);
    SendPretriggerPoints(0);
    SendTimeByPoint(kSendNormal, 2e-9);
    FLissaguCharacterizer = std::make_unique<TLissaguCharacterizer>(10000);
    EnterAdaptationPhase(tadbCalcParamsForZeroDeskew);
}

void TfrmAdaptation::StartNextAcquisition() { RunControlSingle(); }

void TfrmAdaptation::EnterAdaptationPhase(TAdaptation_Phase p)
{
    ClearScreens();
    // Points taken at the previous deskew must not mix with those of the new phase.
    FLissaguCharacterizer->RestartWithSize(0);
    const uint32_t len = uint32_t(std::max(1, FAdaptSignalLen));
    if (p <= tadbCalc_PTarget_MeasFreq) {
        // Phases A to G fill in two halves, the first under VCXO control 1 and the second under 2.
        // With 15000 points the capacity is 30000 and the first part ends at 15000; AdaptationStep
        // then switches over.
        FFirstPass = true;
        SendLowJitterVcxoControl(1);
        FLissaguCharacterizer->RestartWithSize(kCapacityLengths[p] * len);
        FLissaguCharacterizer->SetPartLimit(FLissaguCharacterizer->GetSize() / 2);
    }
    switch (p) {
    case tadbCalcParamsForZeroDeskew:
        SetDeskew(0);
        AddLog(QStringLiteral("A. Point FPzero for Deskew = 0:"));
        break;
    case tadbCalcParamsForDeskew_P02:
        SetDeskew(0.2);
        AddLog(QStringLiteral("B. Point FP_P02 for Deskew = 0.2:"));
        break;
    case tadbCalcParamsForDeskew_M02:
        SetDeskew(-0.2);
        AddLog(QStringLiteral("C. Point FP_M02 for Deskew = -0.2:"));
        break;
    case tadbCalcParamsFor_P3:
        // This deskew, like those of the phases up to G, was worked out by EvaluatePhase at the
        // end of an earlier phase, so the phases have to run in order.
        SetDeskew(FP3.Deskew);
        AddLog(QString::asprintf("D. Point FP3 for Deskew = %.3f:", FP3.Deskew));
        break;
    case tadbCalcParamsFor_P4:
        SetDeskew(FP4.Deskew);
        AddLog(QString::asprintf("E. Point FP4 for Deskew = %.3f:", FP4.Deskew));
        break;
    case tadbCalcParamsFor_P5:
        SetDeskew(FP5.Deskew);
        AddLog(QString::asprintf("F. Point FP5 for Deskew = %.3f:", FP5.Deskew));
        break;
    case tadbCalc_PTarget_MeasFreq:
        SetDeskew(FPTarget.Deskew);
        AddLog(QString::asprintf("G. Target Point for Deskew = %.3f:", FPTarget.Deskew));
        break;
    case tadbCalcCompleteOfLissazuVCXO_Norm:
    case tadbCalcCompleteOfLissazuVCXO_Min:
    case tadbCalcCompleteOfLissazuVCXO_Max: {
        // H to J take one record length under a single VCXO control, so there is no second half
        // and the part limit is the whole size. k runs 0, 1, 2 and picks both the control and the
        // log line.
        FFirstPass = false;
        FLissaguCharacterizer->RestartWithSize(kCapacityLengths[p] * len);
        const int k = p - tadbCalcCompleteOfLissazuVCXO_Norm;
        SendLowJitterVcxoControl(k);
        FLissaguCharacterizer->SetPartLimit(FLissaguCharacterizer->GetSize());
        static const char* const kLines[3] = {"H. Complete Lissazu for VCXO_Norm", "I. Complete Lissazu for VCXO_Low",
                                              "J. Complete Lissazu for VCXO_Hi"};
        AddLog(QLatin1String(kLines[k]));
        break;
    }
    case tadbFalse: AddLog(QStringLiteral("L. Adjustment Failed")); break;
    case tadbOk: AddLog(QStringLiteral("L. Adjustment Finished OK")); break;
    default: break;
    }
    FAdapt_Phase = p;
    AcqPauseMs(30);
    // A failed short attempt is repeated with the long record. After a long failure, or after
    // success, one more acquisition is started; its AdaptationStep sees the end phase and calls
    // FinishAutocal.
    if (p == tadbFalse && FAdaptSignalLen == 15000) SetAdaptationSignalLength(62500);
    else StartNextAcquisition();
}

// Called once for each finished acquisition while the characterisation is active. It either asks
// for another acquisition of the same phase or moves on, so the search advances without a loop of
// its own.
void TfrmAdaptation::AdaptationStep()
{
    if (FAdapt_Phase == tadbFalse) {
        FinishAutocal(false);
        return;
    }
    if (FAdapt_Phase == tadbOk) {
        FinishAutocal(true);
        return;
    }
    const int p = int(FAdapt_Phase);
    if (p > tadbCalcCompleteOfLissazuVCXO_Max) return;
    TLissaguCharacterizer& ch = *FLissaguCharacterizer;
    // True when the current part limit is reached, which in phases A to G happens twice: at half
    // and at full size.
    const bool complete = ch.AddRefSignals_DetectEndOfPart();
    const int lower = p == 0 ? 0 : kProgressAtEnd[p - 1];
    const int upper = kProgressAtEnd[p];
    // Scales the fill into the phase's share of the bar: phase D runs from 30 to 40, so half full
    // shows 35.
    ProgressBar1->setValue(NearestInt(lower + (upper - lower) * ch.GetPercentOfFill() / 100.0));
    bool done = false;
    uint32_t error = 0;
    if (p <= tadbCalc_PTarget_MeasFreq) {
        if (complete && FFirstPass) {
            FFirstPass = false;
            SendLowJitterVcxoControl(2);
            // Raising the limit keeps the points of the first half, so the fit that follows covers
            // both VCXO controls.
            ch.SetPartLimit(ch.GetSize());
        } else if (complete) {
            ch.CalculateIfManyPoints();
            error = ch.GetLissaguError();
            done = true;
        }
    } else if (complete) {
        // Judges completeness with the amplitudes that phase G stored, another reason why these
        // phases come last.
        ch.CalculateCompletenessIfManyPoints(FAmpls2, FFreq);
        error = ch.GetLissaguError();
        done = true;
    }
    if (error != 0) ShowAdaptationError(error);
    if (!done) {
        StartNextAcquisition();
        return;
    }
    // Failure is the default: a fit error or a false from EvaluatePhase leads to tadbFalse without
    // further tests.
    TAdaptation_Phase next = tadbFalse;
    if (error == 0 && EvaluatePhase()) {
        if (p <= tadbCalc_PTarget_MeasFreq) {
            next = TAdaptation_Phase(p + 1);
        } else if (ch.GetLissazuComplete()) {
            next = tadbOk;
        } else if (p < tadbCalcCompleteOfLissazuVCXO_Max) {
            next = TAdaptation_Phase(p + 1);
        } else {
            ShowAdaptationError(256);
            next = tadbFalse;
        }
    }
    EnterAdaptationPhase(next);
}

bool TfrmAdaptation::EvaluatePhase()
{
    const int p = int(FAdapt_Phase);
    if (p > tadbCalc_PTarget_MeasFreq) return true;
    TLissaguCharacterizer& ch = *FLissaguCharacterizer;
    // Ordered like the phases, so the phase number picks the point to fill in.
    TLissaguPoint* points[7] = {&FPzero, &FP_P02, &FP_M02, &FP3, &FP4, &FP5, &FPTarget};
    TLissaguPoint& pt = *points[p];
    pt.K = ch.GetCoeff_K();
    pt.Grad = ch.GetDeltaPhaseGrad();
    // The first three deskews are fixed. The later points already carry the deskew that was
    // calculated for them and need just K and the angle.
    if (p == tadbCalcParamsForZeroDeskew) pt.Deskew = 0;
    else if (p == tadbCalcParamsForDeskew_P02) pt.Deskew = 0.2;
    else if (p == tadbCalcParamsForDeskew_M02) pt.Deskew = -0.2;
    AddLog(QString::asprintf("              - Коэффициент K = %.3f;       Angle = %.2f°", pt.K, pt.Grad));
    switch (p) {
    case tadbCalcParamsForZeroDeskew:
        // In the automatic modes the frequency is measured here and again in phase G; the two
        // results must agree. In Manual the entered frequency stands.
        if (FMeasFreqMethod != ljfpManual) {
            SendLowJitterVcxoControl(0);
            double hz = 0;
            if (!MeasureReferenceFrequency(hz)) return false;
            FFreq = hz;
        }
        return true;
    case tadbCalcParamsForDeskew_M02: {
        // The ±0.2 point that moved the phase further away from the one at deskew 0.
        const TLissaguPoint& x =
            std::fabs(FP_P02.Grad - FPzero.Grad) > std::fabs(FP_M02.Grad - FPzero.Grad) ? FP_P02 : FP_M02;
        // Treats deskew as a linear function of the angle and reads it off at 90°. With 60° at
        // deskew 0, 70° at 0.2 and 52° at -0.2, x is the 0.2 point and FP3 gets 0.2 * 30 / 10 =
        // 0.6.
        FP3.Deskew = Limit1(Interp(FPzero.Grad, 0, x.Grad, x.Deskew, 90));
        // FP4 aims halfway between x and 90°, here 80°, which gives a deskew of 0.4. If x is
        // already within 3° of 90° that would nearly repeat it, so the midpoint between the
        // deskew-0 angle and 90° is taken.
        const double target = std::fabs(x.Grad - 90) > 3 ? (x.Grad + 90) / 2 : (FPzero.Grad + 90) / 2;
        FP4.Deskew = Limit1(Interp(FPzero.Grad, 0, x.Grad, x.Deskew, target));
        FDeskewIncreaseCh4Phase = FP3.Deskew < 0;
        FAngle0_Less90 = FPzero.Grad < 90;
        // The fit yields an angle without a sign; the direction in which deskew moves it supplies
        // one. In the example FP3 is 0.6 and the starting angle is below 90°, so the two flags
        // differ and the shift counts as negative.
        FFhaseShiftIsPositive = FAngle0_Less90 == FDeskewIncreaseCh4Phase;
        return true;
    }
    case tadbCalcParamsFor_P4:
        // Refines the estimate with a line through two measured points near the goal: FP3 at 0.6
        // and 92°, FP4 at 0.4 and 81° give about 0.564.
        FP5.Deskew = Limit1(Interp(FP3.Grad, FP3.Deskew, FP4.Grad, FP4.Deskew, 90));
        return true;
    case tadbCalcParamsFor_P5: {
        const double b = std::fabs(FP3.Grad - FP5.Grad), c = std::fabs(FP4.Grad - FP5.Grad);
        // Picks the point nearer to FP5 in angle, unless it is closer than 2°, where small errors
        // would swing the line; then the farther one is used. With FP5 at 90.5°, FP3 at 92° and
        // FP4 at 81°, FP3 is just 1.5° away and FP4 is chosen.
        const TLissaguPoint& chosen = b >= c ? (c < 2 ? FP3 : FP4) : (b < 2 ? FP4 : FP3);
        FPTarget.Deskew = Limit1(Interp(FP5.Grad, FP5.Deskew, chosen.Grad, chosen.Deskew, 90));
        return true;
    }
    case tadbCalc_PTarget_MeasFreq: {
        AddLog(QStringLiteral("Adapation Result:"));
        for (int c = 2; c <= 3; ++c) {
            const int k = c - 2;
            FAmpls2[size_t(k)] = ch.GetAmpl(c);
            FMiddles2[size_t(k)] = ch.GetOffset(c);
            AddLog(QString::asprintf("     Ch%d: Ampl = %.1f mV (%.1f mV); Mid = %.1f mV", c + 1, FAmpls2[size_t(k)] * 1000,
                                     FAmpls2[size_t(k)] * 2000, FMiddles2[size_t(k)] * 1000));
        }
        FNoise_A = ch.GetMaxNoiseRms();
        if (FMeasFreqMethod != ljfpManual) {
            SendLowJitterVcxoControl(0);
            double hz = 0;
            if (!MeasureReferenceFrequency(hz)) return false;
            // The reference must not have moved since phase A: at 5 GHz a difference above 0.5 MHz
            // fails the run as unstable.
            if (DiffersMorePercent(hz, FFreq, 0.01)) {
                ShowAdaptationError(32);
                return false;
            }
            FFreq = hz;
            // Lets PublishAdaptationResults write the frequency setting; in Manual this stays
            // unset and the entered value is kept.
            FFreqMeasOK = true;
        }
        const char* sign = FFhaseShiftIsPositive ? "+" : "-";
        AddLog(QString::asprintf(" Deskew 0:      x (Ch3) = Cos(ϕ);   y (Ch4) = Cos(ϕ %s %.2f°)", sign, FPzero.Grad));
        AddLog(QString::asprintf(" Deskew %.2f: x (Ch3) = Cos(ϕ);   y (Ch4) = Cos(ϕ %s %.2f°)", FPTarget.Deskew, sign,
                                 FPTarget.Grad));
        return true;
    }
    default: return true;
    }
}

uint32_t ReferenceFrequencyCode(double first, double second)
{
    // Stability is tested first, so two readings that disagree give 32 even if they also lie too
    // low.
    if (DiffersMorePercent(first, second, 0.01)) return 32;
    // Allows 1 MHz below the limit: 1.9995 GHz passes and 1.998 GHz gives 16. In this negated form
    // a NaN would be rejected too.
    if (!(first > kLowJitterMinFrequency - 1e6)) return 16;
    return 0;
}

bool TfrmAdaptation::MeasureReferenceFrequency(double& hz)
{
    if (FMeasFreqMethod == ljfpPrescAuto) {
        ChangeTrigStyle(tasExtPrescaler);
    } else {
        // Without the prescaler the frequency is counted on channel index 3, that is Ch4, through
        // the trigger divider.
        ChangeTrigStyle(tasDivider);
        ChangeTrigSource(3);
        ChangeTrigLevel(3, FMiddles2[1]);
        ChangeTrigSensitivity(3, 0);
    }
    const double first = MeasureTrigFreqQuick();
    const double second = MeasureTrigFreqQuick();
    // The trigger returns to the internal clock before either outcome is handled, because the
    // following phases acquire on it.
    ChangeTrigStyle(tasIntClock);
    if (DiffersMorePercent(first, second, 0.01))
        AddLog(QStringLiteral("         ###      Refer freq. non stable: %1; %2").arg(FreqText(first), FreqText(second)));
    else
        AddLog(QStringLiteral("         ###      Reference freq: %1").arg(FreqText(first)));
    const uint32_t code = ReferenceFrequencyCode(first, second);
    if (code != 0) {
        ShowAdaptationError(code);
        return false;
    }
    // Written on success only, so a failed measurement leaves the caller's value alone.
    hz = first;
    return true;
}

// Builds one message from the bits of code. The low four are signal errors headed "Error!", the
// others "Attention!". Code 3 names both Ch3 and Ch4 as not found; code 20, which is 4 and 16,
// gives the coherence and the frequency text under "Error!".
void TfrmAdaptation::ShowAdaptationError(uint32_t code)
{
    // The first, short attempt fails silently into the long one.
    if (FAdaptSignalLen == 15000) return;
    QString t = (code & 15) ? QStringLiteral("\r\n           Error!\r\r\n") : QStringLiteral("\r\n           Attention!\r\r\n");
    if (code & 3) {
        t += QStringLiteral("Referense signal");
        if ((code & 3) == 3) t += QLatin1Char('s');
        QStringList names;
        if (code & 1) names << QStringLiteral(" ") + GetChannelMnemonic(2, true);
        if (code & 2) names << QStringLiteral(" ") + GetChannelMnemonic(3, true);
        t += names.join(QStringLiteral(" and")) + QStringLiteral(" not Founnd\r\n");
    }
    if (code & 4) t += QStringLiteral("Reference signals Ch3 and Ch4 are not coherent or non Sinewave\r\n");
    if (code & 8) t += QStringLiteral("Reference signal are coherent with ADC clock\r\n");
    if (code & 48) {
        if (code & 16)
            t += QStringLiteral("Reference signal's frequency less than %1").arg(FreqText(kLowJitterMinFrequency));
        else
            t += QStringLiteral("The frequency of the reference signal is unstable.");
        t += QStringLiteral("\r\r\nPossible reasons:\r\n") +
             QStringLiteral("   - reference signal changes during Characterization;\r\n") +
             QStringLiteral("   - the reference signal frequency is very high,\r\n") +
             QStringLiteral("\r\nWays to solve the problem:\r\n") + QStringLiteral("   - use stable reference signal;\r\n") +
             QStringLiteral("   - connect the reference signal to the \"Prescale In;\r\n") +
             QStringLiteral("   - set the frequency of the reference signal manually.\r\n");
    }
    if (code & 256) {
        t += QStringLiteral("No reference frequency detected at the \"Prescaler In\" input.\r\n") +
             QStringLiteral("\r\nWays to solve the problem:\r\n") +
             QStringLiteral("   - connect the reference signal to the \"Prescale In;\r\n") +
             QStringLiteral("   - do not use the \"Auto (Prescaler)\" in the Frequency Mode selector.\r\n");
    }
    // Frequency problems can be cured by the user, so those codes invite a repeat; with the
    // remaining ones the message says the timebase cannot be used.
    t += (code & (16 | 32 | 256)) ? QStringLiteral("\r\nSolve the problem and repeat Characterization")
                                   : QStringLiteral("\r\nPrecision TB impossible");
    AddLog(t);
    platform::Dialogs().MessageDlg(t, platform::TMsgDlgType::mtWarning, platform::mbOK);
}

void TfrmAdaptation::FinishAutocal(bool PositiveResult)
{
    ProgressBar1->setVisible(false);
    SetDefaultCursorHook();
    // With automatic acceptance the window closes on either outcome. Otherwise it stays open:
    // success enables OK and may start the countdown, while a failure waits for the user.
    if (FAutoOK) {
        FModalResult = PositiveResult ? 1 : 2;
        hide();
        return;
    }
    btnOK555->setEnabled(PositiveResult);
    if (PositiveResult && FAutoFinDebugDlg) {
        FAutoFinDebugDlgTime = 0;
        pbAutoFinish->setVisible(true);
        Timer1->start();
    }
}

void TfrmAdaptation::Timer1Timer()
{
    ++FAutoFinDebugDlgTime;
    pbAutoFinish->setValue(FAutoFinDebugDlgTime);
    if (FAutoFinDebugDlgTime < 100) return;
    Timer1->stop();
    FModalResult = 1;
    hide();
}

void TfrmAdaptation::PublishAdaptationResults()
{
    const TLowJitterHandlers& lj = LowJitterHandlers();
    for (int c = 2; c <= 3; ++c) {
        const int k = c - 2;
        ChangeHandler(lj.Ampl[k], FAmpls2[size_t(k)]);
        TRadioSwApplHandler* band = ChannelHandlers().Ch[c].Band;
        // The bandwidth is set and then locked, since the fitted amplitude and phase hold for this
        // bandwidth. ModeChanged unlocks it when the mode goes Off.
        ChangeHandler(band, 0);
        EnableHandler(band, false);
        ChangeHandler(lj.Offset[k], FMiddles2[size_t(k)]);
    }
    // Gives the angle its sign: 89.8° with a negative shift is published as -89.8°, and Ch4Del is
    // switched on below.
    const double phase = FFhaseShiftIsPositive ? FPTarget.Grad : -FPTarget.Grad;
    SetLowJitterReferenceValues(FAmpls2[0], FMiddles2[0], FAmpls2[1], FMiddles2[1], phase);
    ChangeHandler(lj.Phase, phase);
    ChangeHandler(lj.Ch4Del, phase < 0);
    ChangeHandler(lj.RefDeskew, FPTarget.Deskew);
    if (FFreqMeasOK) ChangeHandler(lj.Frequency, FFreq);
}

// ============================================================================
// The procedure
// ============================================================================

namespace {

void LimitRandomScaleAfterAdaptation()
{
    // Leaves real-time sampling and scales up to 200 ps alone. Otherwise the resolution is chosen
    // so that the record spans 2 ns, for example 2 ps per point with 1000 points.
    if (!IsRandomSampling() || !(GetTBScale() > 2e-10)) return;
    const int32_t len = GetTBRecLen();
    if (len > 0) SetTBModeLenResolution(smsRandom, len, 2e-9 / len);
}

} // namespace

// Saves the state, runs the window and returns true when the result was accepted. The order after
// the modal loop matters: settings go back first, then the full mode is set, and the results are
// published last so that putting back cannot undo them.
bool RunLowJitterCharacterization(bool TriggeredTarget, bool AutoOK)
{
    if (AdaptState().Window) return false;
    SetLowJitterLedState(1);
    // Read before the acquisition is stopped below, otherwise the value given back at the end
    // would be the stopped one.
    AdaptState().RunControl = GetRunControl();
    AdaptState().HoldoffMode = GetHoldoffAndPatternMode();
    SetHoldoffAndPatternMode(hpmTime);
    int result = 2;
    bool autoOk = true;
    int restoreRunControl = AdaptState().RunControl;
    // What the characterization sets goes back at its end; what follows from
    // its result is not the user's step either.
    std::optional<TProcedureFrame> trials;
    {
        TfrmAdaptation form(MainWindowWidget());
        trials.emplace(form.windowTitle(), "ProcedurePutsBack");
        BreakAcquisition(true);
        RunControlStop();
        ClearScreens();
        // Like a calibration: no trigger-frequency measurement and no
        // calibration-schedule check by the refresh pass meanwhile.
        SetCalibrationProcedureRunning(true);
        // AdaptationAfterAcquisition finds the window here, so it is set before the window is
        // shown and the first acquisition starts.
        AdaptState().Window = &form;
        form.FAutoOK = AutoOK;
        form.FAutoFinDebugDlg = AutoFinishDebugWindow();
        form.FMeasFreqMethod = GetLowJitterFreqMode();
        // Moves the full mode to a calibration state, which keeps
        // CheckLowJitterRenewalFromAcquisition from judging the points taken meanwhile. The user's
        // Mode is not changed.
        SetLowJitterFullModeFromProgram(TriggeredTarget ? ljmTrigCal : ljmFreeCal);
        form.SetAdaptationFrmSizes(false);
        // Blocks until the window hides. Showing it calls PrepareInstrument, which starts the
        // first acquisition.
        platform::ShowModalOnLocalLoop(&form);
        result = form.ModalResult();
        // Its phases are over. What follows puts the settings back and sets
        // the result, which is not the characterization setting them: a delay
        // given back must not turn the user's trigger position into a delay.
        SetAdaptationActive(false);
        const bool success = result == 1;
        EnableLowJitterReadouts(success);
        // Read before PutBack and written again after it, because the user may have pressed Auto
        // Finish in the window and that choice should last.
        autoOk = AutoFinishDebugWindow();
        trials->PutBack();
        LimitRandomScaleAfterAdaptation();
        ChangeHandler(LowJitterHandlers().AutoOkDbgDlg, autoOk);
        if (success) SetLowJitterFullModeFromProgram(TriggeredTarget ? ljmTrigMeasFi0 : ljmFreeRun);
        else SetLowJitterModeFromProgram(ljmOff);
        SetHoldoffAndPatternMode(hpmTime);
        SetCalibrationProcedureRunning(false);
        if (success) {
            SetLowJitterLedState(2);
            form.PublishAdaptationResults();
        }
        if (GetLowJitterFullMode() == ljmFreeRun) {
            // Loaded after publishing, so the calculator works with the new amplitudes, offsets,
            // phase and frequency.
            LoadLissajousCalculator();
            RestartLissajousCharacterizer();
        }
        if (GetLowJitterFullMode() == ljmTrigMeasFi0) {
            // Records the settings changed for the phase-zero acquisition. The frame stays in
            // AdaptState after this function returns, and FinishPhaseZeroMeasurement puts them
            // back.
            AdaptState().PhaseZero = std::make_unique<TProcedureFrame>(form.windowTitle(), "ProcedurePutsBack");
            if (GetValueForProgram(TimebaseHandlers().DelayMode) == 1)
                if (auto* d = TimebaseHandlers().Delay) {
                    // Makes the change to zero delay count as one from the panel for as long as
                    // the scope lasts.
                    TAppleHandler::TCauseScope cause(d, wcvFromSwitcherA);
                    d->ChangeValueFromProgram(0);
                }
            // 1000 points of 2 ps cover 2 ns, several periods of a reference in the allowed range.
            SetTBModeLenResolution(smsRandom, 1000, 2e-12);
            // The user may work meanwhile: those changes are the user's.
            AdaptState().PhaseZero->Pause();
            // Replaces the saved run control for the phase-zero acquisition; the user's own value
            // waits in AdaptState until that is done.
            restoreRunControl = 1;
        }
        AdaptState().Window = nullptr;
    }
    RestartTrigFreqMeasure();
    SetRunControl(restoreRunControl);
    return result == 1;
}

void AdaptationAfterAcquisition()
{
    // The window still exists while the settings are being put back; the flag stops an acquisition
    // finishing then from driving the phases further.
    if (TfrmAdaptation* w = AdaptState().Window.data(); w && LowJitterAdaptationActive) w->AdaptationStep();
}

TfrmAdaptation* AdaptationWindow() { return AdaptState().Window.data(); }

void PassAutoFinishToAdaptationWindow()
{
    if (TfrmAdaptation* w = AdaptState().Window.data())
        w->FAutoFinDebugDlg = AutoFinishDebugWindow();
}

// Completes the triggered target after its phase-zero acquisition: stores the phase zero, puts the
// settings back, changes the full mode to Triggered and returns the run control and holdoff mode
// saved at the start.
void FinishPhaseZeroMeasurement()
{
    // One period of the reference the user set.
    const double T = 1.0 / GetLowJitterRefFrequency();
    // The table yields a position in periods, which T turns into seconds: at 5 GHz a period is 200
    // ps, so 0.25 periods become 50 ps.
    SetLowJitterPhaseZero(PhaseZeroPeriodsOfTable(PhaseZeroTableOfAcquisition(T)) * T);
    // Taking the frame out of the shared state first means that a repeated call finds none and
    // cannot put the settings back twice.
    std::unique_ptr<TProcedureFrame> frame = std::move(AdaptState().PhaseZero);
    if (frame) frame->PutBack();
    SetLowJitterFullModeFromProgram(ljmTriggered);
    SetRunControl(AdaptState().RunControl);
    // Posted, so the holdoff mode changes from the event loop once the current work has ended.
    PostHoldoffPatternModeMessage(AdaptState().HoldoffMode);
}
