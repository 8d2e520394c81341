#include "acquisition/AcquisitionCommands.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "acquisition/AcqTopTexts.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/Holdoff.h"
#include "acquisition/RunBreak.h"
#include "acquisition/Segments.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TimeBaser.h"
#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/DataFolders.h"
#include "framework/LanguageStrings.h"
#include "framework/SideMenuPage.h"
#include "framework/TreeLookup.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/EyeLineBuffers.h"
#include "waveforms/SignalSources.h"
#include "waveforms/WaveformSave.h"

namespace {

enum { amSample, amAverage, amEnvMinMax, amEnvMin, amEnvMax, amPeakDetect, amHighRes, amSegmented };

// Values of the settings, mirrored by their change actions so that the
// acquisition code reads them cheaply, with or without a command tree.
struct TAcqSettings {
    int Mode = amSample;
    int NAvg = 2;
    int NEnv = 2;
    double HiResBits = 13.5;
    uint8_t HiResChs = 0x0F;
    int RunUntil = 0;
    uint64_t Action = 0;
    uint64_t ActionBefore = 0;
    int FileFormat = 0;
    QString BaseName;
    QString Folder;
    int NSegments = 1;
    int SelectedSeg = 1, FirstSeg = 1, LastSeg = 10;
    int ViewMode = 0;
};

TAcqSettings& AcqSettings()
{
    static TAcqSettings s;
    return s;
}

} // namespace

void ForgetAcquisitionSettings() { AcqSettings() = TAcqSettings{}; }

namespace {


const char* const kExtensions[3] = {".wfm", ".txt", ".txty"};

QString AutosaveFolder()
{
    if (AcqSettings().Folder.isEmpty()) AcqSettings().Folder = GetDataFolder(TDataFolder::AcquisitionLimitFiles);
    return AcqSettings().Folder;
}

// The name with the extension of the current format in place of its own.
QString WithFormatExtension(const QString& name)
{
    QString n = name;
    const QFileInfo fi(name);
    const QString suffix = fi.suffix();
    if (!suffix.isEmpty() && !fi.fileName().startsWith(QLatin1Char('.'))) n.chop(suffix.size() + 1);
    return n + QLatin1String(kExtensions[std::clamp(AcqSettings().FileFormat, 0, 2)]);
}

void SetEnabled(const char* path, bool enabled)
{
    if (auto* h = HandlerAt(QLatin1String(path))) h->SetDisabled(!enabled);
}

void RunUntilAfter(TAppleHandler* h)
{
    AcqSettings().RunUntil = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    SetEnabled("Acq:NAcq", AcqSettings().RunUntil == 1);
    SetEnabled("Acq:Action", AcqSettings().RunUntil == 1);
}

void ActionBefore(TAppleHandler*) { AcqSettings().ActionBefore = AcqSettings().Action; }

void ActionAfter(TAppleHandler* h)
{
    auto* c = static_cast<TCheckSwApplHandler*>(h);
    AcqSettings().Action = c->GetValueForProgram();
    const bool beepNow = (AcqSettings().Action & 1) && !(AcqSettings().ActionBefore & 1);
    const bool saveNow = (AcqSettings().Action & 2) && !(AcqSettings().ActionBefore & 2);
    if (beepNow) DefaultBeep();
    if (saveNow && h->WhoChangedVariable() == wcvFromSwitcherA && !SelectAutosaveFile())
        c->ChangeValueFromProgram(AcqSettings().Action & ~uint64_t(2));
}

void FileFormatAfter(TAppleHandler* h) { AcqSettings().FileFormat = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram(); }

QString FileNameFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    const QString name = ins.trimmed();
    if (!name.isEmpty()) {
        QString n = QDir::fromNativeSeparators(WithFormatExtension(name));
        n.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qsizetype slash = n.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0) {
            AcqSettings().Folder = n.left(slash + 1);
            AcqSettings().BaseName = n;
        } else {
            AcqSettings().BaseName = AutosaveFolder() + n;
        }
    } else if (AcqSettings().BaseName.isEmpty()) {
        AcqSettings().BaseName = AutosaveFolder() + QStringLiteral("Noname");
    }
    if (!Querry) return QString();
    QString base = AcqSettings().BaseName;
    const QFileInfo fi(base);
    if (!fi.suffix().isEmpty()) base.chop(fi.suffix().size() + 1);
    return base + QLatin1Char('*') + QLatin1String(kExtensions[std::clamp(AcqSettings().FileFormat, 0, 2)]);
}

void UpdateHiResVisibility()
{
    if (auto* h = HandlerAt(QStringLiteral("Acq:HiResChs"))) {
        h->SetDisabled(AcqSettings().Mode != amHighRes);
        h->SetInvisible(AcqSettings().Mode != amHighRes);
    }
}

void ModeAfter(TAppleHandler* h)
{
    AcqSettings().Mode = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    BreakAcquisition(true);
    SendTimebaseModeForAcq();
    TPeakDetectParameters::SetModeOn(AcqSettings().Mode == amPeakDetect);
    if (auto* l = HandlerAt(QStringLiteral("NOGPIB:PkInterval"))) l->SetInvisible(AcqSettings().Mode != amPeakDetect);
    if (auto* n = HandlerAt<TIntEditApplHandler>("Acq:NAvg")) {
        n->SetInvisible(AcqSettings().Mode == amPeakDetect);
        n->SetDisabled(AcqSettings().Mode != amAverage);
        n->SetMin(2);
    }
    SetEnabled("Acq:NEnv", AcqSettings().Mode >= amEnvMinMax && AcqSettings().Mode <= amEnvMax);
    UpdateHiResVisibility();
    ShowAcquisitionModeTopTextHook();
    // "Sgmt" or "RT" follows the mode as well.
    ShowAcquisitionKindTopTextHook();
    BreakAcquisition(true);
    ShowHighResolutionTopText();
    SetSegmentHandlersEnabled(AcqSettings().Mode == amSegmented);
    UpdateEyeLineMode();
    RefreshShownPages(SMTbAcq);
}

void NAvgAfter(TAppleHandler* h)
{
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
    if (v >= 6000) return GetS(QStringLiteral("Continuously"));
    return QString::number(qlonglong(std::nearbyint(v)));
}

void HiResBitsAfter(TAppleHandler* h)
{
    AcqSettings().HiResBits = static_cast<TDoubleEditApplHandler*>(h)->GetValueForProgram();
    ShowHighResolutionTopText();
}
void HiResChsAfter(TAppleHandler* h)
{
    AcqSettings().HiResChs = uint8_t(static_cast<TCheckSwApplHandler*>(h)->GetValueForProgram() & 0x0F);
    ShowHighResolutionTopText();
}

void NSegmentsAfter(TAppleHandler* h)
{
    AcqSettings().NSegments = static_cast<TIntEditApplHandler*>(h)->GetValueForProgram();
    SendSegmentCount(AcqSettings().NSegments);
}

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
    auto* first = HandlerAt<TIntEditApplHandler>("Acq:Segment:FirstSegm");
    auto* last = HandlerAt<TIntEditApplHandler>("Acq:Segment:LastSegm");
    if (!first || !last) return;
    AcqSettings().FirstSeg = first->GetValueForProgram();
    AcqSettings().LastSeg = last->GetValueForProgram();
    if (AcqSettings().LastSeg < AcqSettings().FirstSeg) {
        // The other one follows the edited one.
        if (h == first)
            last->ChangeValueFromProgram(AcqSettings().FirstSeg);
        else
            first->ChangeValueFromProgram(AcqSettings().LastSeg);
        AcqSettings().FirstSeg = first->GetValueForProgram();
        AcqSettings().LastSeg = last->GetValueForProgram();
    }
    const TWhoChangedVariable who = h->GetWhoChangedVariableWithoutAssert();
    if ((who == wcvFromSwitcherA || who == wcvFromGPIBA) && SegmentedAndStopped()) RestartOverlayBuildTimer();
}

void FindBadSegmentAction(TAppleHandler*) { RunBadSegmentFinder(); }

} // namespace

// ---- accessors ----

int GetAcqModeRaw() { return AcqSettings().Mode; }
int GetAcqModeForCalc() { return AcqSettings().Mode == amSegmented ? amSample : AcqSettings().Mode; }
bool IsAverageAcqMode() { return AcqSettings().Mode == amAverage; }
bool IsSegmentedAcqMode() { return AcqSettings().Mode == amSegmented; }
int GetAcqNAvg() { return AcqSettings().NAvg; }
int GetAcqNEnv() { return AcqSettings().NEnv; }
double GetAcqHiResBits() { return AcqSettings().HiResBits; }
bool IsRunUntilNAcq() { return AcqSettings().RunUntil == 1; }
bool IsRunUntilBeep() { return (AcqSettings().Action & 1) != 0; }
bool IsRunUntilSave() { return (AcqSettings().Action & 2) != 0; }
int GetAcqFileFormat() { return AcqSettings().FileFormat; }
QString GetAutosaveBaseName() { return AcqSettings().BaseName; }
QString GetAutosaveFolder() { return AutosaveFolder(); }

void SetAcqModeRaw(int mode)
{
    if (mode < amSample || mode > amSegmented) return;
    if (auto* h = FindHandlerAt<TRadioSwApplHandler>("Acq:Mode")) {
        h->ChangeValueFromProgram(mode);
        return;
    }
    if (mode == AcqSettings().Mode) return;
    AcqSettings().Mode = mode;
    BreakAcquisition(true);
    SendTimebaseModeForAcq();
    TPeakDetectParameters::SetModeOn(mode == amPeakDetect);
}
void SetAcqModeAverage() { SetAcqModeRaw(amAverage); }

void SetAcqNAvg(int n)
{
    n = std::clamp(n, 2, 4096);
    if (auto* h = FindHandlerAt<TIntEditApplHandler>("Acq:NAvg")) h->ChangeValueFromProgram(n);
    else AcqSettings().NAvg = n;
}
void SetAcqNEnv(int n)
{
    n = std::clamp(n, 2, 8192);
    if (auto* h = FindHandlerAt<TIntEditApplHandler>("Acq:NEnv")) h->ChangeValueFromProgram(n);
    else AcqSettings().NEnv = n;
}
void SetAcqHiResBits(double bits)
{
    bits = std::clamp(bits, 12.5, 16.0);
    if (auto* h = FindHandlerAt<TDoubleEditApplHandler>("Acq:HiResBits")) h->ChangeValueFromProgram(bits);
    else AcqSettings().HiResBits = bits;
}
void SetAcqHiResChs(uint8_t channelSet)
{
    if (auto* h = FindHandlerAt<TCheckSwApplHandler>("Acq:HiResChs")) h->ChangeValueFromProgram(channelSet & 0x0F);
    else AcqSettings().HiResChs = channelSet & 0x0F;
}

uint8_t GetHiResChannelMask()
{
    uint8_t m = 0;
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c)
        if (AcqSettings().HiResChs & (1u << c)) m |= uint8_t(1u << c);
    return m;
}
bool IsHiResChannel(int channel)
{
    return AcqSettings().Mode == amHighRes && channel >= 0 && channel < 4 && (GetHiResChannelMask() & (1u << channel));
}
int GetHiResPoints()
{
    const double b = AcqSettings().HiResBits - 12 + 1e-6;
    const double whole = std::trunc(b);
    return int(std::pow(4.0, whole) * (std::nearbyint(b - whole) + 1));
}
uint32_t GetSubAcqPerWaveform()
{
    switch (GetAcqModeForCalc()) {
    case amAverage: return AcqSettings().NAvg < 32 ? 2 : AcqSettings().NAvg >= 256 ? 8 : 4;
    case amEnvMinMax:
    case amEnvMin:
    case amEnvMax: return AcqSettings().NEnv <= 6000 ? uint32_t(AcqSettings().NEnv) : 1000000u;
    default: return 1;
    }
}
int32_t GetRandomInterleaveFactor()
{
    if (!IsRandomSampling()) return 1;
    return std::max<int32_t>(1, int32_t(std::nearbyint(GetTBSampleRate() / 5e8)));
}
int32_t GetRandomPassesPerAcq() { return IsRandomSampling() ? 2 * GetRandomInterleaveFactor() : 1; }

double GetRecordPointsPerPass() { return double(GetTBRecLen()) / GetRandomInterleaveFactor(); }

// Deskew margins in acquisition samples, from the acquired channels' deskews:
// the latest channel needs samples before the record, the earliest after it.
int GetMaxDeskewMargin()
{
    DeskewControl().SyncTiming(1.0 / GetSampleRateOrRTBase(), IsRandomSampling());
    return int(DeskewControl().GetMaxDeskewPoints()) + 3;
}
int GetMinDeskewMargin()
{
    DeskewControl().SyncTiming(1.0 / GetSampleRateOrRTBase(), IsRandomSampling());
    return int(DeskewControl().GetMinDeskewPoints()) + 2;
}
int32_t GetAcqPointsPerChannel(bool withMargins)
{
    const double n = IsRandomSampling() ? GetRecordPointsPerPass() : double(GetTBRecLen());
    if (!withMargins) return int32_t(std::ceil(n - 1e-9));
    return int32_t(std::ceil(n - 1e-9)) + 1 + GetMaxDeskewMargin() + GetMinDeskewMargin();
}

double PeakDetectIntervalsPerScaleUnit()
{
    return TTimeBaser::GetScale() / 25 / TPeakDetectParameters::GetDetectInterval();
}

void ShowPeakDetectInterval()
{
    if (auto* l = FindHandlerAt<TLabelApplHandler>("NOGPIB:PkInterval"))
        l->ChangeValueFromProgram(FormatValueWithEngPrefix(ammBoth, 5, false, TPeakDetectParameters::GetDetectInterval()) +
                                  QStringLiteral("s"));
}

void DisableAcqModesForSampling(TTBSmplMode mode)
{
    uint64_t disabled = 0;
    if (mode == smsRandom) disabled = ItemBit(amPeakDetect) | ItemBit(amHighRes) | ItemBit(amSegmented);
    if (mode == smsRoll)
        for (int m = amAverage; m <= amSegmented; ++m) disabled |= ItemBit(m);
    if (auto* h = FindHandlerAt<TRadioSwApplHandler>("Acq:Mode")) {
        h->SetDisableBtns(disabled);
        if (disabled & ItemBit(h->GetValueForProgram())) h->ChangeValueFromProgram(amSample);
    } else if (disabled & ItemBit(AcqSettings().Mode)) {
        SetAcqModeRaw(amSample);
    }
}

void SendTimebaseModeForAcq()
{
    SendTimebaseMode(uint8_t(GetSamplingMode()), AcqSettings().Mode == amSegmented && IsRealTimeSampling());
}

void BreakForChannelChange() { BreakAcquisition(true); }

bool SelectAutosaveFile()
{
    // The waveform save dialog, starting on the filter of the current format
    // with the base name and folder.
    const QString filter = QStringLiteral("Binary format (*.wfm)|*.wfm|Verbose format (*.txt)|*.txt|Y values formats (*.txty)|*.txty");
    int format = std::clamp(AcqSettings().FileFormat, 0, 2);
    QString folder = AcqSettings().BaseName.isEmpty() ? AutosaveFolder() : QFileInfo(AcqSettings().BaseName).path() + QLatin1Char('/');
    QString name = AcqSettings().BaseName.isEmpty() ? QString() : QFileInfo(AcqSettings().BaseName).completeBaseName();
    if (!ShowSaveFileDialog(GetS(QStringLiteral("SaveWaveformAs")), filter, format, name, folder)) return false;
    if (auto* f = HandlerAt<TRadioSwApplHandler>("Acq:FileFormat")) f->ChangeValueFromProgram(format);
    else AcqSettings().FileFormat = format;
    FileNameFunction(nullptr, name, false, 0);
    return true;
}

// ---- segments ----

int GetSelectedSegment() { return AcqSettings().SelectedSeg - 1; }
void SetSelectedSegment(int index)
{
    if (auto* h = HandlerAt<TIntEditApplHandler>("Acq:Segment:SelectedSeg")) h->ChangeValueFromProgram(index + 1);
    else AcqSettings().SelectedSeg = index + 1;
}
int GetFirstSegment() { return AcqSettings().FirstSeg - 1; }
void SetFirstSegment(int index)
{
    if (auto* h = HandlerAt<TIntEditApplHandler>("Acq:Segment:FirstSegm")) h->ChangeValueFromProgram(index + 1);
    else AcqSettings().FirstSeg = index + 1;
}
int GetLastSegment() { return AcqSettings().LastSeg - 1; }
void SetLastSegment(int index)
{
    if (auto* h = HandlerAt<TIntEditApplHandler>("Acq:Segment:LastSegm")) h->ChangeValueFromProgram(index + 1);
    else AcqSettings().LastSeg = index + 1;
}
int GetSegmentCount() { return AcqSettings().NSegments; }
void SetSegmentCount(int n)
{
    if (auto* h = FindHandlerAt<TIntEditApplHandler>("Acq:Segment:NSegments")) h->ChangeValueFromProgram(n);
    else AcqSettings().NSegments = std::clamp(n, 1, 1024);
}
int GetSegmentViewMode() { return AcqSettings().ViewMode; }
void SetSegmentViewMode(int mode)
{
    if (auto* h = HandlerAt<TRadioSwApplHandler>("Acq:Segment:ViewMode")) h->ChangeValueFromProgram(mode);
    else AcqSettings().ViewMode = mode;
}
void SetSegmentEditMaximum(int n)
{
    for (const char* p : {"Acq:Segment:SelectedSeg", "Acq:Segment:FirstSegm", "Acq:Segment:LastSegm"})
        if (auto* h = FindHandlerAt<TIntEditApplHandler>(p)) h->SetMax(n);
}
void UpdateSelectedSegEnabled(bool flag) { SetEnabled("Acq:Segment:SelectedSeg", flag && AcqSettings().ViewMode != 1); }
void SetSegmentHandlersEnabled(bool segmented)
{
    for (const char* p : {"Acq:Segment:Source", "Acq:Segment:ViewMode", "Acq:Segment:FirstSegm",
                          "Acq:Segment:LastSegm", "Acq:Segment:TimeTable"})
        SetEnabled(p, segmented);
    SetEnabled("Acq:Segment:FindBadSgmnt", segmented && GetRunControl() == 0);
    UpdateSelectedSegEnabled(segmented);
}

// ---- registration ----

void CreateAcqHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    const QString folder = AcqSettings().Folder;
    AcqSettings() = TAcqSettings();
    AcqSettings().Folder = folder;
    r->AddRadioSwCommand(0, QStringLiteral("Acq:RunUntil"), QStringLiteral("StopBtn,NAcq"), &RunUntilAfter);
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:NAcq"), .Initial = 32, .Digits = 5,
                                               .Min = 1, .Mid = 32, .Max = 65535, .CoarseMode = tasm24816,
                                               .FineMode = tasmValueAbs, .FineStep = 1});
    // "Save" writes files at every acquisition: the user arms it, never a setup.
    r->AddCheckSwCommand(0, QStringLiteral("Acq:Action"), QStringLiteral("Beep,Save"), &ActionAfter, &ActionBefore)
        ->SetActionItems(ItemBit(1));
    r->AddRadioSwCommand(0, QStringLiteral("Acq:FileFormat"), QStringLiteral("Binary,Verbose,YOnly"), &FileFormatAfter);
    r->AddGpibStringHandler(QStringLiteral("Acq:FileName"), &FileNameFunction);
    r->AddRadioSwCommand(0, QStringLiteral("Acq:Mode"),
                         QStringLiteral("Sample,Average,EnvMinMax,EnvMin,EnvMax,PeakDetect,HighRes,Segmented"),
                         &ModeAfter);
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:NAvg"), .Initial = 2, .Digits = 5, .Min = 2,
                                               .Mid = 32, .Max = 4096, .CoarseMode = tasm24816, .FineMode = tasm24816,
                                               .AfterChange = &NAvgAfter});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:NEnv"), .Initial = 2, .Digits = 5, .Min = 2,
                                               .Mid = 32, .Max = 8192, .CoarseMode = tasm24816, .FineMode = tasm24816,
                                               .AfterChange = &NEnvAfter, .ToText = &NEnvText});
    r->AddLabelApplHandler(QStringLiteral("Detect Interval"), QStringLiteral("xcbnbn"), QStringLiteral("NOGPIB:PkInterval"));
    r->AddNumericSetting({.Path = QStringLiteral("Acq:HiResBits"), .Initial = 13.5, .Unit = QStringLiteral("bits"),
                          .Digits = 5, .Min = 12.5, .Mid = 13.5, .Max = 16, .CoarseMode = tasmValueAbs,
                          .CoarseStep = 0.5, .FineMode = tasmValueAbs, .FineStep = 0.5, .Atom = 0.1,
                          .AfterChange = &HiResBitsAfter});
    r->AddCheckSwCommand(0x0F, QStringLiteral("Acq:HiResChs"), QStringLiteral("Ch1,Ch2,Ch3,Ch4"), &HiResChsAfter);
    r->AddLabelApplHandler(QStringLiteral("Max N Segments"), QStringLiteral("NNN"), QStringLiteral("Acq:Segment:MaxNSeg"));
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:Segment:NSegments"), .Initial = 1,
                                               .Digits = 5, .Min = 1, .Mid = 10, .Max = 1024,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 10, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &NSegmentsAfter});
    r->AddSourceListBoxHandler(0, QStringLiteral("Acq:Segment:Source"),
                               QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\""),
                               &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, nullptr,
                               ~uint64_t(0x0F));
    r->AddRadioSwCommand(0, QStringLiteral("Acq:Segment:ViewMode"), QStringLiteral("Off,Overlay,OverSel"), &ViewModeAfter);
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:Segment:SelectedSeg"), .Initial = 1,
                                               .Digits = 5, .Min = 1, .Mid = 5, .Max = 1024,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 10, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &SelectedSegAfter});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:Segment:FirstSegm"), .Initial = 1,
                                               .Digits = 5, .Min = 1, .Mid = 5, .Max = 1024,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 10, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &FirstLastAfter});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:Segment:LastSegm"), .Initial = 10,
                                               .Digits = 5, .Min = 1, .Mid = 5, .Max = 1024,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 10, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &FirstLastAfter});
    r->AddSideMenuCommand(QStringLiteral("Acq:Segment:FindBadSgmnt"), &FindBadSegmentAction);
    r->AddOnOffCommand(false, QStringLiteral("Acq:Segment:TimeTable"), &TimeTableAfter);
}

void RefreshAcqHandlers()
{
    for (const char* p : {"Acq:Mode", "Acq:NAvg", "Acq:NEnv", "Acq:RunUntil", "Acq:HiResBits", "Acq:HiResChs"})
        if (auto* h = FindHandlerAt(QLatin1String(p)))
            if (h->AfterChange()) h->AfterChange()(h);
    if (auto* c = FindHandlerAt<TCheckSwApplHandler>("Acq:HiResChs")) c->SetDisableBtns(GetChannelCount() == 2 ? 0b1100 : 0);
    TMaxNSegments::Instance().Calculate();
}
