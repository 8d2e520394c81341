/*
 * Registers the acquisition commands in the handler tree and carries out what follows from their
 * changes. CreateAcqHandlers resets the settings and ties handlers to after-change functions,
 * which copy the value into AcqSettings and then, where needed, break the acquisition, inform the
 * timebase or segments and renew the status texts. Program setters go through the handler when
 * there is one and otherwise do a shorter version themselves. RefreshAcqHandlers runs several
 * after-change functions again with the present values. The remote file name command and the save
 * dialog share FileNameFunction.
 */
#include "acquisition/AcquisitionCommands.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTopTexts.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/Holdoff.h"
#include "acquisition/RunBreak.h"
#include "acquisition/Segments.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TimeBaser.h"
#include "common/EngNumber.h"
#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"
#include "framework/SideMenuPage.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/EyeLineBuffers.h"
#include "waveforms/SignalSources.h"
#include "waveforms/WaveformSave.h"

namespace {

// In the item order of Acq:FileFormat (Binary, Verbose, YOnly), because the setting is used as the
// index.
const char* const kExtensions[3] = {".wfm", ".txt", ".txty"};

// The name with the extension of the current format in place of its own.
QString WithFormatExtension(const QString& name)
{
    QString n = name;
    const QFileInfo fi(name);
    const QString suffix = fi.suffix();
    // Only the last suffix goes: with format 0 "run.1.txt" becomes "run.1.wfm". Whatever follows
    // the last dot counts as a suffix, so "test1.5" becomes "test1.wfm". A name that begins with a
    // dot is kept whole.
    if (!suffix.isEmpty() && !fi.fileName().startsWith(QLatin1Char('.'))) n.chop(suffix.size() + 1);
    return n + QLatin1String(kExtensions[std::clamp(AcqSettings().FileFormat, 0, 2)]);
}

void RunUntilAfter(TAppleHandler* h)
{
    // The cast relies on the registration, which attaches this function to a radio handler; the
    // other after-change functions depend on their handler type in the same way.
    AcqSettings().RunUntil = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    // Value 1 is the NAcq item; the count and the action have a meaning only there.
    EnableHandler(AcqHandlers().NAcq, AcqSettings().RunUntil == 1);
    EnableHandler(AcqHandlers().Action, AcqSettings().RunUntil == 1);
}

// Keeps the old mask so that ActionAfter can tell newly set bits from those already set.
void ActionBefore(TAppleHandler*) { AcqSettings().ActionBefore = AcqSettings().Action; }

void ActionAfter(TAppleHandler* h)
{
    auto* c = static_cast<TCheckSwApplHandler*>(h);
    AcqSettings().Action = c->GetValueForProgram();
    // Bit 0 is Beep and bit 1 is Save. Going from 1 to 3 asks for a file but does not beep again.
    const bool beepNow = (AcqSettings().Action & 1) && !(AcqSettings().ActionBefore & 1);
    const bool saveNow = (AcqSettings().Action & 2) && !(AcqSettings().ActionBefore & 2);
    if (beepNow) DefaultBeep();
    // Only a change made at the switcher opens the dialog; other origins set the bit silently. A
    // cancelled dialog takes Save back and leaves Beep, so 3 becomes 1.
    if (saveNow && h->WhoChangedVariable() == wcvFromSwitcherA && !SelectAutosaveFile())
        c->ChangeValueFromProgram(AcqSettings().Action & ~uint64_t(2));
}

void FileFormatAfter(TAppleHandler* h) { AcqSettings().FileFormat = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram(); }

QString FileNameFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    // A non-empty name is stored, with the extension of the current format. An empty one keeps the
    // stored base name, or sets "Noname" in the autosave folder if there is none. Only a query
    // returns a text.
    const QString name = ins.trimmed();
    if (!name.isEmpty()) {
        QString n = QDir::fromNativeSeparators(WithFormatExtension(name));
        // fromNativeSeparators converts backslashes only on Windows; this covers the other
        // platforms, so the search for the last slash below works everywhere.
        n.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qsizetype slash = n.lastIndexOf(QLatin1Char('/'));
        // Only a name with a path moves the folder: "D:/data/run.txt" in format 0 sets "D:/data/"
        // and "D:/data/run.wfm". A bare name is placed in the autosave folder.
        if (slash >= 0) {
            AcqSettings().Folder = n.left(slash + 1);
            AcqSettings().BaseName = n;
        } else {
            AcqSettings().BaseName = GetAutosaveFolder() + n;
        }
    } else if (AcqSettings().BaseName.isEmpty()) {
        AcqSettings().BaseName = GetAutosaveFolder() + QStringLiteral("Noname");
    }
    if (!Querry) return QString();
    // The extension is taken from the current format, not from the stored name, so a format
    // changed later is reported correctly: "D:/data/run.wfm" answers "D:/data/run*.txt" in format
    // 1.
    QString base = AcqSettings().BaseName;
    const QFileInfo fi(base);
    if (!fi.suffix().isEmpty()) base.chop(fi.suffix().size() + 1);
    return base + QLatin1Char('*') + QLatin1String(kExtensions[std::clamp(AcqSettings().FileFormat, 0, 2)]);
}

void UpdateHiResVisibility()
{
    if (auto* h = AcqHandlers().HiResChs) {
        h->SetDisabled(AcqSettings().Mode != amHighRes);
        h->SetInvisible(AcqSettings().Mode != amHighRes);
    }
}

void ModeAfter(TAppleHandler* h)
{
    // Stored first, because the timebase message, the visibility of the controls and the status
    // texts below all read the mode from AcqSettings.
    AcqSettings().Mode = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    BreakAcquisition(true);
    SendTimebaseModeForAcq();
    TPeakDetectParameters::SetModeOn(AcqSettings().Mode == amPeakDetect);
    const TAcqHandlers& a = AcqHandlers();
    // The interval label and the average count have opposite conditions, so just one of them is
    // visible. Outside Average the count can still be seen but not edited.
    if (auto* l = a.PkInterval) l->SetInvisible(AcqSettings().Mode != amPeakDetect);
    if (auto* n = a.NAvg) {
        n->SetInvisible(AcqSettings().Mode == amPeakDetect);
        n->SetDisabled(AcqSettings().Mode != amAverage);
        n->ChangeConditions(TChangedConditions{.Min = 2});
    }
    // The range test needs the three envelope modes to be neighbours, with EnvMinMax first and
    // EnvMax last.
    EnableHandler(a.NEnv, AcqSettings().Mode >= amEnvMinMax && AcqSettings().Mode <= amEnvMax);
    UpdateHiResVisibility();
    ShowAcquisitionModeTopTextHook();
    // "Sgmt" or "RT" follows the mode as well.
    ShowAcquisitionKindTopTextHook();
    BreakAcquisition(true);
    // Needed on leaving high resolution as well, since it then sends the empty mask that removes
    // the bits.
    ShowHighResolutionTopText();
    SetSegmentHandlersEnabled(AcqSettings().Mode == amSegmented);
    UpdateEyeLineMode();
    RefreshShownPages(SMTbAcq);
}

void NAvgAfter(TAppleHandler* h)
{
    // Unlike the envelope count, a new average count does not break the acquisition.
    AcqSettings().NAvg = static_cast<TIntEditApplHandler*>(h)->GetValueForProgram();
    ShowAcquisitionModeTopTextHook();
}

void NEnvAfter(TAppleHandler* h)
{
    AcqSettings().NEnv = static_cast<TIntEditApplHandler*>(h)->GetValueForProgram();
    BreakAcquisition(true);
    ShowAcquisitionModeTopTextHook();
}

QString NEnvText(double v, TAppleHandler*)
{
    // With the upper limit of 8192, a count of 4096 is still shown as a number and 8192 as the
    // word.
    if (v >= 6000) return GetS(QStringLiteral("Continuously"));
    return QString::number(qlonglong(NearestInt64(v)));
}

void HiResBitsAfter(TAppleHandler* h)
{
    AcqSettings().HiResBits = static_cast<TDoubleEditApplHandler*>(h)->GetValueForProgram();
    ShowHighResolutionTopText();
}
void HiResChsAfter(TAppleHandler* h)
{
    // One bit for each channel, bit 0 for Ch1: Ch1 with Ch3 gives 5. The mask keeps the value
    // within the four channels.
    AcqSettings().HiResChs = uint8_t(static_cast<TCheckSwApplHandler*>(h)->GetValueForProgram() & 0x0F);
    ShowHighResolutionTopText();
}

void NSegmentsAfter(TAppleHandler* h)
{
    AcqSettings().NSegments = static_cast<TIntEditApplHandler*>(h)->GetValueForProgram();
    SendSegmentCount(AcqSettings().NSegments);
}

// The condition for renewing segment overlays from a setting; during a run the setting is only
// stored.
bool SegmentedAndStopped() { return AcqSettings().Mode == amSegmented && GetRunControl() == 0; }

void ViewModeAfter(TAppleHandler* h)
{
    AcqSettings().ViewMode = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    UpdateSelectedSegEnabled(AcqSettings().Mode == amSegmented);
    if (SegmentedAndStopped()) RequestSegmentOverlayRepaint();
    RefreshShownPages(SMTbAcq);
}

void SelectedSegAfter(TAppleHandler* h)
{
    AcqSettings().SelectedSeg = static_cast<TIntEditApplHandler*>(h)->GetValueForProgram();
    if (SegmentedAndStopped()) RequestSegmentOverlayRepaint();
}

void FirstLastAfter(TAppleHandler* h)
{
    auto* first = AcqHandlers().FirstSeg;
    auto* last = AcqHandlers().LastSeg;
    // The first segment's handler is registered before the last one's, so a call may come while
    // its partner does not exist yet.
    if (!first || !last) return;
    AcqSettings().FirstSeg = first->GetValueForProgram();
    AcqSettings().LastSeg = last->GetValueForProgram();
    // Keeps first <= last by moving the one not edited: with 5..10, setting first to 12 gives
    // 12..12, and setting last to 3 gives 3..3. Should the change lead back here, the pair is
    // already equal and nothing more moves.
    if (AcqSettings().LastSeg < AcqSettings().FirstSeg) {
        // The other one follows the edited one.
        if (h == first)
            last->ChangeValueFromProgram(AcqSettings().FirstSeg);
        else
            first->ChangeValueFromProgram(AcqSettings().LastSeg);
        // Read back from the handlers, so the settings hold what these accepted.
        AcqSettings().FirstSeg = first->GetValueForProgram();
        AcqSettings().LastSeg = last->GetValueForProgram();
    }
    // Only an edit by switcher or remote command restarts the timer; the adjustment made by the
    // program above is no reason to.
    const TWhoChangedVariable who = h->GetWhoChangedVariableWithoutAssert();
    if ((who == wcvFromSwitcherA || who == wcvFromGPIBA) && SegmentedAndStopped()) RestartOverlayBuildTimer();
}

void FindBadSegmentAction(TAppleHandler*) { RunBadSegmentFinder(); }

} // namespace

// ---- program setters and derived figures ----

void SetAcqModeRaw(int mode)
{
    // Modes out of range are ignored. With a handler the change goes through it, so that ModeAfter
    // can update controls and texts too; without one only the steps below are done.
    if (mode < amSample || mode > amSegmented) return;
    if (auto* h = AcqHandlers().Mode) {
        h->ChangeValueFromProgram(mode);
        return;
    }
    // Setting the present mode again must not break a running acquisition.
    if (mode == AcqSettings().Mode) return;
    AcqSettings().Mode = mode;
    BreakAcquisition(true);
    SendTimebaseModeForAcq();
    TPeakDetectParameters::SetModeOn(mode == amPeakDetect);
}
void SetAcqModeAverage() { SetAcqModeRaw(amAverage); }

double PeakDetectIntervalsPerScaleUnit()
{
    // The scale is split into 25 parts and each is measured in detect intervals: 1 µs gives 40 ns,
    // which at an interval of 4 ns makes 10. The interval must not be zero.
    return TTimeBaser::GetScale() / 25 / TPeakDetectParameters::GetDetectInterval();
}

void ShowPeakDetectInterval()
{
    if (auto* l = AcqHandlers().PkInterval)
        l->ChangeValueFromProgram(FormatValueWithEngPrefix(ammBoth, 5, false, TPeakDetectParameters::GetDetectInterval()) +
                                  QStringLiteral("s"));
}

void DisableAcqModesForSampling(TTBSmplMode mode)
{
    // One bit for each barred mode. Random sampling bars peak detect, high resolution and
    // segmented; roll bars everything from average on, which leaves Sample. Other sampling modes
    // give 0 and so free all the buttons again.
    uint64_t disabled = 0;
    if (mode == smsRandom) disabled = ItemBit(amPeakDetect) | ItemBit(amHighRes) | ItemBit(amSegmented);
    if (mode == smsRoll)
        for (int m = amAverage; m <= amSegmented; ++m) disabled |= ItemBit(m);
    if (auto* h = AcqHandlers().Mode) {
        h->SetDisableBtns(disabled);
        // Sample is never barred, so it is the mode to fall back on when the present one has just
        // been disabled.
        if (disabled & ItemBit(h->GetValueForProgram())) h->ChangeValueFromProgram(amSample);
    } else if (disabled & ItemBit(AcqSettings().Mode)) {
        SetAcqModeRaw(amSample);
    }
}

void SendTimebaseModeForAcq()
{
    // The second argument is true only for segmented mode in real-time sampling. The mode must be
    // stored before this is called.
    SendTimebaseMode(uint8_t(GetSamplingMode()), AcqSettings().Mode == amSegmented && IsRealTimeSampling());
}

void BreakForChannelChange() { BreakAcquisition(true); }

bool SelectAutosaveFile()
{
    // The waveform save dialog, starting on the filter of the current format
    // with the base name and folder.
    const QString filter = QStringLiteral("Binary format (*.wfm)|*.wfm|Verbose format (*.txt)|*.txt|Y values formats (*.txty)|*.txty");
    // The three filters stand in the order of the format numbers, so one index serves the dialog,
    // the setting and the extension table.
    int format = std::clamp(AcqSettings().FileFormat, 0, 2);
    // path() returns the folder without its closing slash, hence the one added. completeBaseName
    // keeps inner dots, so "run.1.wfm" is offered as "run.1".
    QString folder = AcqSettings().BaseName.isEmpty() ? GetAutosaveFolder() : QFileInfo(AcqSettings().BaseName).path() + QLatin1Char('/');
    QString name = AcqSettings().BaseName.isEmpty() ? QString() : QFileInfo(AcqSettings().BaseName).completeBaseName();
    // Cancelling leaves format, folder and base name as they were, since only local copies were
    // prepared.
    if (!ShowSaveFileDialog(GetS(QStringLiteral("SaveWaveformAs")), filter, format, name, folder)) return false;
    // The format has to be set before the name, because FileNameFunction takes the extension from
    // it.
    if (auto* f = AcqHandlers().FileFormat) f->ChangeValueFromProgram(format);
    else AcqSettings().FileFormat = format;
    FileNameFunction(nullptr, name, false, 0);
    return true;
}

// ---- registration ----

void CreateAcqHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    // Without a tree nothing is touched, not even the settings.
    if (!r) return;
    // The folder is the one setting that survives a new registration; the others return to their
    // defaults.
    const QString folder = AcqSettings().Folder;
    AcqSettings() = TAcqSettings();
    AcqSettings().Folder = folder;
    TAcqHandlers& a = AcqHandlers();
    // Cleared before the first handler is added, so a function called during registration finds
    // null rather than a pointer from an earlier tree.
    a = TAcqHandlers();
    a.Generation = RootTreeGeneration();
    a.RunUntil = r->AddRadioSwCommand(0, QStringLiteral("Acq:RunUntil"), QStringLiteral("StopBtn,NAcq"), &RunUntilAfter);
    a.NAcq = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:NAcq"), .Initial = 32, .Digits = 5,
                                               .Min = 1, .Mid = 32, .Max = 65535, .CoarseMode = tasm24816,
                                               .FineMode = tasmValueAbs, .FineStep = 1});
    // "Save" writes files at every acquisition: the user arms it, never a setup.
    a.Action = r->AddCheckSwCommand(0, QStringLiteral("Acq:Action"), QStringLiteral("Beep,Save"), &ActionAfter, &ActionBefore);
    a.Action->SetActionItems(ItemBit(1));
    a.FileFormat =
        r->AddRadioSwCommand(0, QStringLiteral("Acq:FileFormat"), QStringLiteral("Binary,Verbose,YOnly"), &FileFormatAfter);
    r->AddGpibStringHandler(QStringLiteral("Acq:FileName"), &FileNameFunction);
    // The item order is the numbering of the modes: ModeAfter stores the position as the mode, and
    // the status texts compare it with 6 for HighRes. A new item in between would shift them.
    a.Mode = r->AddRadioSwCommand(0, QStringLiteral("Acq:Mode"),
                                  QStringLiteral("Sample,Average,EnvMinMax,EnvMin,EnvMax,PeakDetect,HighRes,Segmented"),
                                  &ModeAfter);
    a.NAvg = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:NAvg"), .Initial = 2, .Digits = 5, .Min = 2,
                                               .Mid = 32, .Max = 4096, .CoarseMode = tasm24816, .FineMode = tasm24816,
                                               .AfterChange = &NAvgAfter});
    a.NEnv = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:NEnv"), .Initial = 2, .Digits = 5, .Min = 2,
                                               .Mid = 32, .Max = 8192, .CoarseMode = tasm24816, .FineMode = tasm24816,
                                               .AfterChange = &NEnvAfter, .ToText = &NEnvText});
    a.PkInterval =
        r->AddLabelApplHandler(QStringLiteral("Detect Interval"), QStringLiteral("xcbnbn"), QStringLiteral("NOGPIB:PkInterval"));
    a.HiResBits = r->AddNumericSetting({.Path = QStringLiteral("Acq:HiResBits"), .Initial = 13.5, .Unit = QStringLiteral("bits"),
                          .Digits = 5, .Min = 12.5, .Mid = 13.5, .Max = 16, .CoarseMode = tasmValueAbs,
                          .CoarseStep = 0.5, .FineMode = tasmValueAbs, .FineStep = 0.5, .Atom = 0.1,
                          .AfterChange = &HiResBitsAfter});
    a.HiResChs = r->AddCheckSwCommand(0x0F, QStringLiteral("Acq:HiResChs"), QStringLiteral("Ch1,Ch2,Ch3,Ch4"), &HiResChsAfter);
    a.MaxNSegments =
        r->AddLabelApplHandler(QStringLiteral("Max N Segments"), QStringLiteral("NNN"), QStringLiteral("Acq:Segment:MaxNSeg"));
    a.NSegments = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:Segment:NSegments"), .Initial = 1,
                                               .Digits = 5, .Min = 1, .Mid = 10, .Max = 1024,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 10, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &NSegmentsAfter});
    // The list names every kind of source so that positions match source numbers; the mask covers
    // all items beyond the first four, the channels.
    a.SegmentSource = r->AddSourceListBoxHandler(0, QStringLiteral("Acq:Segment:Source"),
                               QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\""),
                               &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, nullptr,
                               ~uint64_t(0x0F));
    a.ViewMode =
        r->AddRadioSwCommand(0, QStringLiteral("Acq:Segment:ViewMode"), QStringLiteral("Off,Overlay,OverSel"), &ViewModeAfter);
    a.SelectedSeg = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:Segment:SelectedSeg"), .Initial = 1,
                                               .Digits = 5, .Min = 1, .Mid = 5, .Max = 1024,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 10, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &SelectedSegAfter});
    // Both range ends share one after-change function, which compares the handler it is given with
    // this one to see which was edited.
    a.FirstSeg = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:Segment:FirstSegm"), .Initial = 1,
                                               .Digits = 5, .Min = 1, .Mid = 5, .Max = 1024,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 10, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &FirstLastAfter});
    a.LastSeg = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:Segment:LastSegm"), .Initial = 10,
                                               .Digits = 5, .Min = 1, .Mid = 5, .Max = 1024,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 10, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &FirstLastAfter});
    a.FindBadSegment = r->AddSideMenuCommand(QStringLiteral("Acq:Segment:FindBadSgmnt"), &FindBadSegmentAction);
    a.TimeTable = r->AddOnOffCommand(false, QStringLiteral("Acq:Segment:TimeTable"), &TimeTableAfter);
}

void RefreshAcqHandlers()
{
    const TAcqHandlers& a = AcqHandlers();
    // Runs the after-change functions without a change of value, so that dependent controls, texts
    // and the timebase match the settings. ModeAfter and NEnvAfter break the acquisition, so a
    // refresh does too. Action is left out and so cannot beep or open the dialog.
    for (TAppleHandler* h : std::initializer_list<TAppleHandler*>{a.Mode, a.NAvg, a.NEnv, a.RunUntil, a.HiResBits, a.HiResChs})
        if (h && h->AfterChange()) h->AfterChange()(h);
    // Bits 2 and 3 are Ch3 and Ch4, which a two-channel model lacks; any other count enables all
    // four.
    if (auto* c = a.HiResChs) c->SetDisableBtns(GetChannelCount() == 2 ? 0b1100 : 0);
    TMaxNSegments::Instance().Calculate();
}
