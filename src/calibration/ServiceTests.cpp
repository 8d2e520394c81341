/*
 * Creates the settings for testing the FPGA and the DACs by hand and turns their changes into test
 * lines for the instrument. Choosing a DAC looks it up in the model's list, keeps its scale and
 * polarity in one shared state, fits the voltage setting to it and then applies the cycle or
 * manual mode. After that, code and voltage are two views of one value, converted through that
 * state. The command tree must exist before the Create functions run; InitRampDacForInstrument
 * repeats the selection without talking to the instrument.
 */
#include "calibration/ServiceTests.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "calibration/CalibrationHandlers.h"
#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/ProgramState.h"
#include "instrument/CommandProtocol.h"
#include "instrument/TypedSetters.h"
#include "platform/Services.h"

namespace {

// The FPGA test operations as the instrument spells them.
const char* const kOperations[] = {"Manual", "CycleRd", "CycleWr", "CycWrInc", "CycRdBlock", "CycWrBlock"};
// The sequence that switches the meander off (never among the two items offered here).
constexpr int kSequenceMeanderOff = 2;

// What the conversions between code and voltage need from the selected DAC. FullScale 0 stands for
// no usable DAC: the voltage is then disabled and its changes are not passed on to the code.
// Creating the handlers and refusing a selection both return to this state.
struct TDacTestState {
    double FullScale = 0;  // V
    bool Bipolar = false;
    bool Invert = false;
};
// Set while an instrument initialisation brings the DAC test to the model:
// nothing goes to the instrument and nothing is asked of it.
bool gInitialising = false;
TDacTestState& DacTest()
{
    static TDacTestState s;
    return s;
}

// An instrument start replays every setting and runs its after-change even
// when unchanged; the test lines are for a technician's request only, so
// nothing of them goes to the instrument then.
void Send(const QString& line)
{
    if (!IsUnitStartPhase() && !gInitialising) SendCommand(line);
}

// Both are null until CreateRampDACHandlers has run, so callers test the result before using it.
TIntEditApplHandler* InitDataHandler() { return CalHandlers().RampDacInitData; }
TDoubleEditApplHandler* VoltageHandler() { return CalHandlers().RampDacInitVoltage; }

// An inverted DAC shows, and takes, its voltage negated.
QString InvertedVolts(double V, TAppleHandler*)
{
    return FormatValueWithEngPrefix(ammBoth, 5, false, -V, false, false, true) + QStringLiteral("V");
}
// Counterpart of InvertedVolts: -2 typed is stored as 2 and shown as -2 again. The stored voltage
// thus keeps the DAC's own direction, and the conversions need not know about Invert.
void NegateTyped(double& V, TAppleHandler*) { V = -V; }

void InitDataChanged(TAppleHandler* h)
{
    // The code is the value that goes to the instrument; the voltage only follows it. With a
    // bipolar full scale of 5 V, code 49152 sets 0.75 * 5 - 2.5 = 1.25 V.
    const int code = static_cast<TIntEditApplHandler*>(h)->GetValueForProgram();
    Send(QStringLiteral("Test:RgDAC:Data %1").arg(code));
    if (TDoubleEditApplHandler* v = VoltageHandler())
        v->ChangeValueFromProgram(DacCodeToVoltage(code, DacTest().FullScale, DacTest().Bipolar));
}

void InitVoltageChanged(TAppleHandler* h)
{
    // Only a control's change goes on to the code: the code's own change sets
    // the voltage as a program change.
    if (DacTest().FullScale == 0 || h->GetWhoChangedVariableWithoutAssert() != wcvFromSwitcherA) return;
    const double volts = static_cast<TDoubleEditApplHandler*>(h)->GetValueForProgram();
    // This change runs InitDataChanged, which sends the code and sets the voltage from it again,
    // so the voltage settles on a value the DAC can give. At 5 V unipolar, 1 V is 13107.2 steps
    // and becomes code 13107.
    if (TIntEditApplHandler* data = InitDataHandler())
        data->ChangeValueFromProgram(DacVoltageToCode(volts, DacTest().FullScale, DacTest().Bipolar));
}

void OperationChanged(TAppleHandler* h)
{
    const int i = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    // The index goes straight into the table, whose order must match the item list of
    // RampTest:Operat.
    if (i < 0 || i >= int(std::size(kOperations))) return;
    Send(QStringLiteral("Test:FPGA:Mode ") + QLatin1String(kOperations[i]));
}

void AddressChanged(TAppleHandler* h)
{
    Send(QStringLiteral("Test:FPGA:Address %1").arg(static_cast<TIntEditApplHandler*>(h)->GetValueForProgram()));
}

void DataChanged(TAppleHandler* h)
{
    Send(QStringLiteral("Test:FPGA:Data %1").arg(static_cast<TIntEditApplHandler*>(h)->GetValueForProgram()));
}

// Reading a word shows it in the FPGA test window, which this program does not have.
void OneRead(TAppleHandler*) {}

void OneWrite(TAppleHandler*) { Send(QStringLiteral("Test:FPGA:OneWrire")); }

void SequenceChanged(TAppleHandler* h)
{
    // Items RampOn (0) and RampOff (1) both give false here, which takes the colour mark off the
    // two meander levels.
    const bool off = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram() == kSequenceMeanderOff;
    for (TIntEditApplHandler* m : {CalHandlers().MeanCode1, CalHandlers().MeanCode2})
        if (m) m->SetColorRedYellow(off);
}

void RefuseSelection(TRadioSwApplHandler* select, int index)
{
    platform::Dialogs().MessageDlg(QStringLiteral("ЦАП/Reg with Index %1 is absent in this model").arg(index),
                                   platform::TMsgDlgType::mtWarning, platform::mbOK);
    // Going back to item 0 runs RampDacSelectChanged again for the first DAC. If item 0 itself was
    // refused, nothing is changed, as otherwise a model without DACs would repeat the refusal
    // endlessly.
    if (select->GetValueForProgram() != 0) select->ChangeValueFromProgram(0);
}

// The test lines drive the instrument's registers, DACs and FPGA directly: a
// technician's request only, never a setting that a setup holds or replays.
void MarkServiceOnly(std::initializer_list<TAppleHandler*> handlers)
{
    for (TAppleHandler* h : handlers)
        if (h) h->SetServiceOnly(true);
}

} // namespace

double DacCodeToVoltage(int Code, double FullScale, bool Bipolar)
{
    // The scale is divided into 65536 steps, so the top code stays one step below full scale:
    // 65535 at 5 V gives about 4.99992 V. A bipolar DAC is shifted down by half, which puts 0 V at
    // code 32768.
    const double v = Code / 65536.0 * FullScale;
    return Bipolar ? v - FullScale / 2 : v;
}

int DacVoltageToCode(double Volts, double FullScale, bool Bipolar)
{
    // Without a scale there is nothing to divide by, and a NaN would pass through the clamp into
    // an undefined conversion to int.
    if (FullScale == 0 || !std::isfinite(Volts)) return 0;
    // Inverse of DacCodeToVoltage, rounded to the nearest step: 2.5 V on a bipolar 10 V scale is
    // 7.5 / 10 * 65536 = 49152.
    const double code = std::nearbyint((Bipolar ? Volts + FullScale / 2 : Volts) / FullScale * 65536);
    // Full scale itself comes to 65536 and is held at 65535. The limit is applied to the double,
    // so that a huge voltage cannot overflow the int.
    return int(std::clamp(code, 0.0, 65535.0));
}

double DacTestFullScale() { return DacTest().FullScale; }
bool DacTestBipolar() { return DacTest().Bipolar; }
bool DacTestInvert() { return DacTest().Invert; }

// Brings state, limits, formats and mode to the chosen DAC. It can run again inside itself,
// because moving the selector from here starts the same action for the new position; nothing may
// therefore overwrite the state after such a move.
void RampDacSelectChanged(TAppleHandler* h)
{
    auto* select = static_cast<TRadioSwApplHandler*>(h);
    const int p = select->GetValueForProgram();
    std::vector<TDACsInfo> list;
    GetModelDacList(list);
    // The selector offers twenty items on every model, so an index beyond the model's list is an
    // ordinary case.
    if (p < 0 || p >= int(list.size())) {
        // Reset before the refusal, not after it: the refusal may select item 0, whose nested run
        // fills the state for the first DAC.
        DacTest() = TDacTestState();
        RefuseSelection(select, p);
        // For item 0 the refusal starts no nested run, so the mode is applied here; with full
        // scale 0 it leaves the voltage disabled.
        if (p == 0) RampDacModeChanged(nullptr);
        return;
    }
    const TDACsInfo& dac = list[size_t(p)];
    TDacTestState& s = DacTest();
    s.FullScale = dac.FullScaleVoltage;
    s.Bipolar = dac.Bipolar;
    s.Invert = dac.Invert;
    if (s.FullScale > 0) {
        if (TDoubleEditApplHandler* v = VoltageHandler()) {
            // The limits are the voltages of the lowest, middle and highest code. For a bipolar 10
            // V DAC they are -5 V, 0 V and about 4.99985 V.
            v->ChangeConditions(TChangedConditions{.Min = DacCodeToVoltage(0, s.FullScale, s.Bipolar), .Mid = DacCodeToVoltage(32768, s.FullScale, s.Bipolar), .Max = DacCodeToVoltage(65535, s.FullScale, s.Bipolar)});
            // The steps grow with the scale: 10 V gives 0.05 V here and 0.002 V for the fine step,
            // before rounding.
            v->ChangeConditions(TChangedConditions{.CoarseStep = RoundTo125(s.FullScale / 200)});
            v->ChangeConditions(TChangedConditions{.FineStep = RoundTo125(s.FullScale / 5000)});
            // Both hooks are set or removed together. With only one of them, a typed voltage would
            // come back with the opposite sign; the null pointers bring back the plain form after
            // an inverted DAC.
            v->SetFuncVarToStr(s.Invert ? &InvertedVolts : nullptr);
            v->SetFuncReturnValue(s.Invert ? &NegateTyped : nullptr);
            v->UpdateAllSwitchers();
        }
    }
    // The instrument confirms the register it selected.
    const int r = dac.ARM_Index;
    const bool ask = IsInstrumentConnected() && !IsUnitStartPhase() && !gInitialising;
    // When the instrument is not asked, the register counts as confirmed, so the local selection
    // still completes.
    const int a = ask ? QueryIntWithArg(QStringLiteral("Test:RgDAC:Select"), r) : r;
    int position = 0;
    if (a == r) {
        // Entry p meets this condition itself, so the search never goes beyond it. An earlier
        // entry with an equal or larger index is taken instead, and the selector then moves there.
        const auto at = std::find_if(list.begin(), list.end(), [a](const TDACsInfo& d) { return d.ARM_Index >= a; });
        position = at == list.end() ? 0 : int(at - list.begin());
    } else {
        // After a different answer position stays 0, so the selection falls back to the first DAC.
        platform::Dialogs().MessageDlg(QStringLiteral("ЦАП/Reg with Index %1 is absent in this model").arg(r),
                                       platform::TMsgDlgType::mtWarning, platform::mbOK);
    }
    // The new position runs this action again, mode included.
    if (position != p) {
        // The new position is lower than p, so these nested runs come to an end, at the latest at
        // item 0.
        select->ChangeValueFromProgram(position);
        // The nested run has already applied the mode; going on would send the cycle line twice.
        return;
    }
    RampDacModeChanged(nullptr);
}

void RampDacModeChanged(TAppleHandler*)
{
    TRadioSwApplHandler* mode = CalHandlers().RampDacMode;
    // The mode is created after the selector, so it can still be null when a selection runs early.
    if (!mode) return;
    // Item 0 is Cycle, the first name in the list of RampDAC:Mode.
    const bool cycle = mode->GetValueForProgram() == 0;
    Send(QStringLiteral("Test:RgDAC:Cycle ") + (cycle ? QStringLiteral("On") : QStringLiteral("Off")));
    // In cycle mode the code is not set by hand. The voltage needs a known full scale as well, so
    // in manual mode without one only the code can be edited.
    if (TIntEditApplHandler* data = InitDataHandler()) data->SetDisabled(cycle);
    if (TDoubleEditApplHandler* v = VoltageHandler()) v->SetDisabled(cycle || DacTest().FullScale == 0);
}

void InitRampDacForInstrument()
{
    // Holds the quiet flag for this scope and puts back the earlier value instead of false, so
    // that a nested use does not end the outer one too soon. The destructor does this on every way
    // out, exceptions included.
    struct TQuiet {
        bool Was = gInitialising;
        TQuiet() { gInitialising = true; }
        ~TQuiet() { gInitialising = Was; }
    } quiet;
    // The action is called directly because the selected item has not changed, while the DAC
    // behind it may be another one on this model. The mode is applied along with it.
    if (TAppleHandler* select = CalHandlers().RampDacSelect) RampDacSelectChanged(select);
}

void CreateRampTestHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    TCalibrationHandlers& t = CalHandlers();
    // Needs the command tree. RampTestOperat stands for the whole group: once it is set, a further
    // call creates nothing twice.
    if (!r || t.RampTestOperat) return;
    // Returns the handler it was given, so that a creation call can be wrapped in place.
    auto hex = [](TIntEditApplHandler* h) {
        h->SetIntHexMode(true);
        return h;
    };
    // The item names repeat kOperations in the same order, because OperationChanged uses the item
    // index to pick the text it sends.
    t.RampTestOperat = r->AddRadioSwHandler(QStringLiteral("FPGA Test Operation"), 0, QStringLiteral("RampTest:Operat"),
                                            QStringLiteral("Manual,CycleRd,CycleWr,CycWrInc,CycRdBlock,CycWrBlock"),
                                            &OperationChanged);
    // The largest address, 524287, is 7FFFF in hexadecimal: 19 bits.
    auto* address = hex(r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("RampTest:Address"),
                                                                   .Name = QStringLiteral("FPGA Address"), .Initial = 0,
                                                                   .Digits = 4, .Min = 0, .Mid = 32768, .Max = 524287,
                                                                   .CoarseMode = tasmValueAbs, .CoarseStep = 256,
                                                                   .FineMode = tasmValueAbs, .FineStep = 1,
                                                                   .AfterChange = &AddressChanged}));
    // Has no after-change action, so a new dump address is only stored and sends no line.
    auto* dumpAddress = hex(r->AddNumericSetting<TIntEditApplHandler>(
            {.Path = QStringLiteral("RampTest:DumpAddress"), .Name = QStringLiteral("FPGA Dump Address"),
             .Initial = 2048, .Digits = 4, .Min = 0, .Mid = 32768, .Max = 524287, .CoarseMode = tasmValueAbs,
             .CoarseStep = 64, .FineMode = tasmValueAbs, .FineStep = 1}));
    // The two meander levels are kept in the shared handler set, because SequenceChanged recolours
    // them later. They take 12-bit codes, 0 to 4095, and start near the middle.
    t.MeanCode1 = hex(r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("RampTest:MeanCode1"),
                                                                 .Name = QStringLiteral("EMI Meander Lvl1"),
                                                                 .Initial = 2048, .Digits = 3, .Min = 0, .Mid = 2048,
                                                                 .Max = 4095, .CoarseMode = tasmValueAbs,
                                                                 .CoarseStep = 32, .FineMode = tasmValueAbs,
                                                                 .FineStep = 1}));
    t.MeanCode2 = hex(r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("RampTest:MeanCode2"),
                                                                 .Name = QStringLiteral("EMI Meander Lvl2"),
                                                                 .Initial = 2048, .Digits = 3, .Min = 0, .Mid = 2048,
                                                                 .Max = 4095, .CoarseMode = tasmValueAbs,
                                                                 .CoarseStep = 32, .FineMode = tasmValueAbs,
                                                                 .FineStep = 1}));
    // One 16-bit word, sent to the instrument at each change.
    auto* data = hex(r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("RampTest:Data"),
                                                                .Name = QStringLiteral("FPGA Data"), .Initial = 0,
                                                                .Digits = 4, .Min = 0, .Mid = 32768, .Max = 65535,
                                                                .CoarseMode = tasmValueAbs, .CoarseStep = 256,
                                                                .FineMode = tasmValueAbs, .FineStep = 1,
                                                                .AfterChange = &DataChanged}));
    auto* opRead =
            r->AddSideMenuExecHandler(QStringLiteral("FPGA One Read"), QStringLiteral("RampTest:OpRead"), &OneRead);
    auto* opWrite =
            r->AddSideMenuExecHandler(QStringLiteral("FPGA One Write"), QStringLiteral("RampTest:OpWrite"), &OneWrite);
    auto* sequence = r->AddRadioSwHandler(QStringLiteral("Test Sequence"), 0, QStringLiteral("RampTest:SelectSequent"),
                                          QStringLiteral("RampOn,RampOff"), &SequenceChanged);
    // The mark is set per handler, so a setting added to this group must be added to this list
    // too.
    MarkServiceOnly(
            {t.RampTestOperat, address, dumpAddress, t.MeanCode1, t.MeanCode2, data, opRead, opWrite, sequence});
}

void CreateRampDACHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    TCalibrationHandlers& t = CalHandlers();
    // RampDacSelect plays the same part for this group as RampTestOperat does for the other.
    if (!r || t.RampDacSelect) return;
    // The new selector stands at item 0, but its action has not run, so no scale may remain from
    // before.
    DacTest() = TDacTestState();
    // The list is the same for every model; RampDacSelectChanged turns away the items the model
    // lacks.
    t.RampDacSelect = r->AddRadioSwHandler(QStringLiteral("Register DAC"), 0, QStringLiteral("RampDAC:Select"),
                                           QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19"),
                                           &RampDacSelectChanged);
    // The range 0 to 65535 is the one the two conversion functions work with.
    t.RampDacInitData = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("RampDAC:InitData"),
                                                                   .Name = QStringLiteral("DAC Code"), .Initial = 0,
                                                                   .Digits = 4, .Min = 0, .Mid = 32768, .Max = 65535,
                                                                   .CoarseMode = tasmValueAbs, .CoarseStep = 256,
                                                                   .FineMode = tasmValueAbs, .FineStep = 1,
                                                                   .AfterChange = &InitDataChanged});
    t.RampDacInitData->SetIntHexMode(true);
    // The range of 0 to 5 V and its steps are only a start; choosing a DAC with a positive full
    // scale replaces them.
    t.RampDacInitVoltage = r->AddNumericSetting({.Path = QStringLiteral("RampDAC:InitVoltage"),
                                                 .Name = QStringLiteral("DAC Voltage"), .Initial = 0,
                                                 .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 5,
                                                 .Min = 0, .Mid = 2.5, .Max = 5, .CoarseMode = tasmValueAbs,
                                                 .CoarseStep = 0.05, .FineMode = tasmValueAbs, .FineStep = 0.001,
                                                 .Atom = 0.0001, .Increment = itVoltScale,
                                                 .AfterChange = &InitVoltageChanged});
    // The order of the names matters: RampDacModeChanged takes item 0 as the cycle mode.
    t.RampDacMode = r->AddRadioSwHandler(QStringLiteral("DAC Ramp Mode"), 0, QStringLiteral("RampDAC:Mode"),
                                         QStringLiteral("Cycle,Manual"), &RampDacModeChanged);
    // Cycle mode and no DAC selected yet: neither the code nor the voltage is set by hand.
    t.RampDacInitData->SetDisabled(true);
    t.RampDacInitVoltage->SetDisabled(true);
    MarkServiceOnly({t.RampDacSelect, t.RampDacInitData, t.RampDacInitVoltage, t.RampDacMode});
}
