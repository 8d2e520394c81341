/*
 * Moves the calibration constants of three modules (vertical, time base, calibrator) between their
 * handlers and a flash copy: the connected instrument's, or an ini image when none is connected. A
 * key list per module, built for the current model, drives both directions. A read first collects
 * the module's values and then hands them to the handlers, so that failed or damaged data can be
 * held back. A store tells a connected instrument to write its own working copy, or formats the
 * handler values and replaces the image. The marks in SmFlashChange tell which modules still
 * differ from a copy and decide what a store of all modules writes.
 */
#include "calibration/FlashStorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/TimebaseSolver.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHandlers.h"
#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationServices.h"
#include "calibration/CalibrationState.h"
#include "calibration/TimeTable.h"
#include "common/IniFileDot.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/FileRefusal.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "platform/FileAccess.h"
#include "platform/Services.h"
#include "framework/DataFolders.h"
#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"

namespace {

// The type picks the whole path of a value: how it is queried, parsed from the image, handed to
// its handler and formatted for a store. A new type needs a branch in each of these places.
enum TKeyType { ktInt, ktFloat, ktOnOff };
// Keys that leave the common path: interpolator levels take their defaults after a failed flash
// read, absolute zero times are split into two parts on reading and summed again on storing, and
// the feature word is neither read from nor written to the image.
enum TKeySpecial { ksNone, ksInterpLevel, ksAbsoluteZeroTime, ksFeatureWord };

// One constant of a module. The position in the key list is also the position in the value vectors
// of a read, so a list must not be changed between querying and handing on.
struct TFlashKey {
    QString Key;  // under the module's prefix, on the wire and in the demo image
    TKeyType Type = ktInt;
    // Used when the image lacks the key or is damaged, and handed to SilentValue as the fallback
    // on a store.
    double Default = 0;
    TAppleHandler* Handler = nullptr;  // null for the feature word and the absolute zero times
    TKeySpecial Special = ksNone;
};

struct TStamp {
    QString Date;
    QString Temperature;
};

struct TFlashState {
    // The first index is the module, the second the copy: 0 for Calibre, 1 for Adjust. SetInit has
    // no stamp.
    TStamp Stamps[3][2];
    bool ReadRefused[3] = {};
};

TFlashState& FlashState()
{
    static TFlashState s;
    return s;
}

const char* const kBandNames[3] = {"Full", "Middle", "Narrow"};
// Indexed by the copy number. The names go into the flash commands as well as the image's section
// names, so another spelling or order would no longer find data stored before.
const char* const kPartNames[3] = {"Calibre", "Adjust", "SetInit"};

QString Prefix(TCalAdjModuleWithAll m) { return FlashPrefixOfModule(m); }

QString ChName(int c) { return QStringLiteral("Ch%1:").arg(c + 1); }

// The clamp gives the key builders at least one channel and keeps their indexes within four,
// whatever the model reports.
int LastChannel() { return std::clamp(GetLastChannelIndex(), 0, 3); }

// Builds the vertical key list; the second channel's middle band, for instance, gives
// "Ch2:Middle:OffstZero". A channel brings 60 keys, 6 for offsets and 54 for ADC and branches, so
// four channels of hardware version 2 without an external input give 2 + 240 + 8 = 250 keys.
std::vector<TFlashKey> VerticalKeys()
{
    const TCalibrationHandlers& t = CalHandlers();
    std::vector<TFlashKey> k;
    auto add = [&k](const QString& key, TKeyType type, double d, TAppleHandler* h) {
        k.push_back({key, type, d, h, ksNone});
    };
    add(QStringLiteral("StrobWidth"), ktInt, 0, t.StrobWidth);
    add(QStringLiteral("StrobDly"), ktInt, 0, t.StrobDly);
    const bool ver2 = IsHardwareVersion2();
    for (int c = 0; c <= LastChannel(); ++c) {
        for (int b = 0; b < 3; ++b) {
            const QString p = ChName(c) + QLatin1String(kBandNames[b]) + QLatin1Char(':');
            add(p + QStringLiteral("OffstZero"), ktInt, 32768, t.Ch[c].Band[b].OffstZero);
            add(p + QStringLiteral("OffstGain"), ktFloat, 100, t.Ch[c].Band[b].OffstGain);
        }
        // The fourth channel has no such key. Hardware version 2 has none here either; its BFuture
        // and CFuture belong to the time-base module.
        if (c < 3 && !ver2) add(ChName(c) + QStringLiteral("Future"), ktInt, 32768, t.Ch[c].Future);
        for (int b = 0; b < 3; ++b) {
            const QString p = ChName(c) + QLatin1String(kBandNames[b]) + QLatin1Char(':');
            const TCalBandHandlers& band = t.Ch[c].Band[b];
            add(p + QStringLiteral("AdcGain"), ktInt, 0, band.AdcGain);
            add(p + QStringLiteral("AdcRef"), ktInt, 32, band.AdcRef);
            // Branches count from 1 in the key but from 0 in the handler array.
            for (int br = 1; br <= 8; ++br) {
                add(p + QStringLiteral("Brnch%1:Gain").arg(br), ktInt, 0, band.BranchGain[br - 1]);
                add(p + QStringLiteral("Brnch%1:Offset").arg(br), ktInt, 0, band.BranchOffset[br - 1]);
            }
        }
    }
    auto trig = [&add, &t](int input) {
        add(ChName(input) + QStringLiteral("TrigLevel:Zero"), ktInt, 32768, t.TrigLevel[input].Zero);
        add(ChName(input) + QStringLiteral("TrigLevel:Gain"), ktFloat, 100, t.TrigLevel[input].Gain);
    };
    for (int i = 0; i <= LastChannel(); ++i) trig(i);
    // Below four channels the extra trigger input takes the name Ch4, so a two-channel model lists
    // Ch1, Ch2 and Ch4. With four channels and an external input it becomes Ch5.
    if (GetChannelCount() < 4) trig(3);
    else if (HasFourChannelsAndExtInput()) trig(4);
    return k;
}

// Builds the time-base key list, whose zero times depend on the hardware version. The fine time
// table is not part of it, because its length varies; reading and storing add it separately.
std::vector<TFlashKey> TimeBaseKeys()
{
    const TCalibrationHandlers& t = CalHandlers();
    std::vector<TFlashKey> k;
    auto add = [&k](const QString& key, TKeyType type, double d, TAppleHandler* h, TKeySpecial sp = ksNone) {
        k.push_back({key, type, d, h, sp});
    };
    add(QStringLiteral("Interp:LowLvl"), ktInt, 10000, t.InterpLowLvl, ksInterpLevel);
    add(QStringLiteral("Interp:HighLvl"), ktInt, 50000, t.InterpHighLvl, ksInterpLevel);
    add(QStringLiteral("Interp:ZeroVolt"), ktInt, 32768, t.InterpZeroVolt);
    add(QStringLiteral("Interp:Offset"), ktInt, 32768, t.InterpOffset);
    add(QStringLiteral("Interp:Inversion"), ktOnOff, 0, t.InterpInversion);
    add(QStringLiteral("Interp:AutoAdjust"), ktOnOff, 0, t.InterpAutoAdjust);
    add(QStringLiteral("TuneVCXO"), ktInt, 32768, t.TuneVCXO);
    if (HasVcxoDither()) add(QStringLiteral("DitherVCXO"), ktInt, 32768, t.DitherVCXO);
    add(QStringLiteral("TuneFCount"), ktFloat, 0, t.TuneFCount);
    add(QStringLiteral("DacPhasing"), ktInt, 32768, t.DacPhasing);
    add(GetInterpDelayKey(), ktInt, 32768, t.InterpDelay);
    const bool ver2 = IsHardwareVersion2();
    if (ver2) {
        add(QStringLiteral("BFuture"), ktInt, 32768, t.BFuture);
        add(QStringLiteral("CFuture"), ktInt, 32768, t.CFuture);
    }
    add(QStringLiteral("PhasePoint"), ktFloat, 0, t.PhasePoint);
    add(QStringLiteral("dTimeMidBw"), ktFloat, 0, t.DTimeMidBw);
    add(QStringLiteral("dTimeNarrBw"), ktFloat, 0, t.DTimeNarrBw);
    // Version 2 keeps the common zero time as a constant of its own. For the first version it is
    // derived in SplitChannelZeroTimes.
    if (ver2) add(QStringLiteral("ComTime0"), ktFloat, 0, t.CommonZeroTime);
    for (int c = 0; c <= LastChannel(); ++c) {
        const QString key = QStringLiteral("ZeroTime:Ch%1").arg(c + 1);
        // Version 2 stores an integer code that goes straight to a handler. The first version
        // stores absolute seconds, which have no handler until they are split.
        if (ver2) add(key, ktInt, 32768, t.Time0V2[c]);
        else add(key, ktFloat, 0, nullptr, ksAbsoluteZeroTime);
    }
    // Key numbers start at 2 and handler indexes at 0: four channels give Trig2..Trig4 for
    // handlers 0..2. The two lines below add the extra input, so a two-input model ends up with
    // Trig2 and Trig4.
    for (int n = 2; n <= LastChannel() + 1; ++n)
        add(QStringLiteral("ZeroTime:Trig%1").arg(n), ktFloat, 0, t.TrigZeroTime[n - 2]);
    if (HasTwoInputs() || IsOneChannelModel()) add(QStringLiteral("ZeroTime:Trig4"), ktFloat, 0, t.TrigZeroTime[2]);
    if (HasFourChannelsAndExtInput()) add(QStringLiteral("ZeroTime:Trig5"), ktFloat, 0, t.TrigZeroTime[3]);
    return k;
}

std::vector<TFlashKey> CalibratorKeys()
{
    const TCalibrationHandlers& t = CalHandlers();
    std::vector<TFlashKey> k;
    auto add = [&k](const QString& key, TKeyType type, double d, TAppleHandler* h, TKeySpecial sp = ksNone) {
        k.push_back({key, type, d, h, sp});
    };
    add(QStringLiteral("CalVoltage"), ktFloat, 0.15, t.CalVoltage);
    add(QStringLiteral("OutCalZero"), ktInt, 32768, t.OutCalZero);
    add(QStringLiteral("OutCal1V"), ktInt, 58976, t.OutCal1V);
    // Firmware with a feature value keeps its options in two numbers, other firmware in separate
    // switches. The two forms exclude each other, so an image written in one form does not supply
    // the keys of the other.
    if (FWHasFeatureValue()) {
        add(QStringLiteral("Feature"), ktInt, 854, nullptr, ksFeatureWord);
        add(QStringLiteral("FeaValue"), ktInt, 0, t.FeaValue);
    } else {
        add(QStringLiteral("InstallCDR"), ktOnOff, 0, t.InstallCDR);
        if (FWHasInstallLowJitter()) add(QStringLiteral("InstLowJit"), ktOnOff, 0, t.InstLowJit);
    }
    for (int c = 0; c <= LastChannel(); ++c) {
        add(ChName(c) + QStringLiteral("ZeroCode"), ktInt, 32768, t.ZeroCode[c]);
        add(ChName(c) + QStringLiteral("VoltageCode"), ktInt, 44444, t.VoltageCode[c]);
    }
    return k;
}

// Builds the list anew at each call, so it follows the current model and firmware. Pass a single
// module: any other value, camAll included, ends in the calibrator's keys.
std::vector<TFlashKey> KeysOf(TCalAdjModuleWithAll m)
{
    switch (m) {
    case camVertical: return VerticalKeys();
    case camTB: return TimeBaseKeys();
    default: return CalibratorKeys();
    }
}

// ---- handing values to the handlers ----------------------------------------------------

void SetInt(TAppleHandler* handler, double v)
{
    if (v < -2147483647.0 || v > 2147483647.0) return;
    // A null handler, or one of another kind, makes the cast give null, and the value is dropped
    // silently. The same holds for the two functions below.
    if (auto* h = dynamic_cast<TIntEditApplHandler*>(handler)) h->ChangeValueFromProgram(v);
}

void SetFloat(TAppleHandler* handler, double v)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(v >= -1e100 && v <= 1e100)) return;
    if (auto* h = dynamic_cast<TDoubleEditApplHandler*>(handler)) h->ChangeValueFromProgram(v);
}

void SetOnOff(TAppleHandler* handler, bool v)
{
    if (auto* h = dynamic_cast<TOnOffAppleHandler*>(handler)) h->ChangeValueFromProgram(v);
}

// First hardware version: absolute zero times become a common part and a
// per-channel difference.
void SplitChannelZeroTimes(std::vector<double> values)
{
    // The list is empty for hardware version 2, whose ComTime0 was already handed to the same
    // handler and must stay.
    if (values.empty()) return;
    // A time beyond 50 ns is taken as no valid zero time and counts as 0, before it can pull the
    // middle away.
    for (double& v : values)
        if (std::fabs(v) > 5e-8) v = 0;
    const auto [mn, mx] = std::minmax_element(values.begin(), values.end());
    // The common part is the middle between the extremes, rounded to whole picoseconds. Channels
    // at 1000 ps and 1300 ps give 1150 ps common and differences of -150 ps and +150 ps.
    double common = std::nearbyint((*mn + *mx) / 2 * 1e12) * 1e-12;
    // What the limit cuts off stays in the differences, so the sums are kept: two channels at 2500
    // ps give 1800 ps common and 700 ps each, which brings the warning below.
    common = std::clamp(common, -1.8e-9, 1.8e-9);
    SetFloat(CalHandlers().CommonZeroTime, common);
    for (size_t c = 0; c < values.size(); ++c) {
        const double d = values[c] - common;
        SetFloat(c < 4 ? CalHandlers().OldTime0[c] : nullptr, d);
        // The 0.1 ps above the limit of 200 ps keeps rounding from raising a warning for a
        // difference of exactly 200 ps.
        if (std::fabs(d) > 2.001e-10)
            platform::Dialogs().MessageDlg(DotFormat(QStringLiteral("Delta Zero Time in %s = %d ps при допуске ± 200 ps"),
                                                     QStringLiteral("Ch%1").arg(c + 1),
                                                     NearestInt(d * 1e12)),
                                           platform::TMsgDlgType::mtWarning, platform::mbOK);
    }
}

// ---- the fine time table --------------------------------------------------------------------

void AcceptFineDelayCodes(const std::vector<int32_t>& codes)
{
    TTimeTable2by& t = ActiveTimeTable();
    // Emptied first, so that a shorter new table leaves no steps of the old one behind.
    t.TimTbl.fill(0);
    t.StepsCount = 0;
    for (size_t i = 0; i < codes.size() && i < size_t(TTimeTable2by::kEntries); ++i) {
        const int32_t code = codes[i];
        // The first code that is no finite half-precision number ends the table. The end mark
        // 65535 is such a code, as its bits are a half-precision NaN.
        if (code < 0 || code > 65535 || IsHalfInfOrNaN(uint16_t(code))) break;
        // A code is a fraction of the sample period belonging to its index: 14336 is 0.5 in half
        // precision, so with a period of 1 ns the entry becomes 0.5 ns.
        t.TimTbl[i] = double(HalfToFloat(uint16_t(code))) * GetRTSamplePeriodOfIndex(int(i));
        t.StepsCount = int(i) + 1;
    }
    // The correction in use was taken from the old table and has to be derived again.
    UpdateTimeTableCorrection();
}

// The reverse of AcceptFineDelayCodes: entries are divided by their sample period and packed as
// half-precision numbers. A period of 0 gives code 0 instead of a division by zero.
std::vector<int32_t> FineDelayCodesToWrite()
{
    const TTimeTable2by& t = ActiveTimeTable();
    KASSERT(t.StepsCount <= TTimeTable2by::kEntries, QStringLiteral("WriteFineDelayTable: too many entries"));
    std::vector<int32_t> codes;
    for (int i = 0; i < t.StepsCount; ++i) {
        const double period = GetRTSamplePeriodOfIndex(i);
        codes.push_back(FloatToHalf(float(period > 0 ? t.TimTbl[size_t(i)] / period : 0)));
    }
    // The end mark keeps entries of a longer table stored earlier, which stay in the image behind
    // it, from being read again. A full table needs none.
    if (t.StepsCount < TTimeTable2by::kEntries) codes.push_back(65535);
    return codes;
}

QString FineKey(int i) { return QStringLiteral("FineDTime%1").arg(i); }

// ---- the demo instrument's image -------------------------------------------------------------

bool ValidInt(const QString& raw, double& v)
{
    // Takes decimal numbers and hexadecimal ones with either prefix, so "31", "0x1F" and "$1F" all
    // give 31. The limits are those of SetInt, so a value accepted here is not dropped there.
    const QString t = raw.trimmed();
    bool ok = false;
    long long n;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) n = t.mid(2).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1Char('$'))) n = t.mid(1).toLongLong(&ok, 16);
    else n = t.toLongLong(&ok, 10);
    if (!ok || n < -2147483647LL || n > 2147483647LL) return false;
    v = double(n);
    return true;
}

bool ValidFloat(const QString& raw, double& v)
{
    bool ok = false;
    v = DotStrToFloatDef(raw.trimmed(), 0, &ok);
    return ok && v >= -1e100 && v <= 1e100;
}

bool ValidOnOff(const QString& raw, double& v)
{
    const QString t = raw.trimmed().toUpper();
    if (t != QLatin1String("ON") && t != QLatin1String("OFF")) return false;
    v = t == QLatin1String("ON") ? 1 : 0;
    return true;
}

QString ReadErrorText(TCalAdjModuleWithAll m)
{
    return FlashModuleName(m) + QStringLiteral(" - Error Reading of Calibration memory!\r\r\n") +
           QStringLiteral("Please do following steps:") + QStringLiteral("\r\n    - Close this SW;") +
           QStringLiteral("\r\n    - Switch Off the ") + QStringLiteral("Dravel 1k/2k") + QStringLiteral(";") +
           QStringLiteral("\r\n    - Wait 10 sec or more;") + QStringLiteral("\r\n    - Try again...");
}

void ShowReadError(TCalAdjModuleWithAll m)
{
    platform::Dialogs().MessageDlg(ReadErrorText(m), platform::TMsgDlgType::mtError, platform::mbOK);
}

// The module's values from the image: every present value must be a value of
// its kind; one that is not refuses the whole module (the defaults are used).
std::vector<double> ReadImageValues(TCalAdjModuleWithAll m, int p, const std::vector<TFlashKey>& keys,
                                    std::vector<int32_t>& fine)
{
    // Starts from the defaults, which stand for a missing file or key without a message.
    std::vector<double> values;
    for (const TFlashKey& k : keys) values.push_back(k.Default);
    // A table full of end marks is an empty table, the default for the time base.
    fine.assign(TTimeTable2by::kEntries, 65535);
    const QString file = CalibrImitFileName();
    if (!QFile::exists(file)) return values;
    bool damaged = !QFileInfo(file).isReadable();
    // Values are parsed into copies that are returned only at the end, so a bad entry late in the
    // section cannot leave a mixture of image values and defaults.
    std::vector<double> read = values;
    std::vector<int32_t> readFine = fine;
    if (!damaged) {
        TMemIniFile_Dot ini(file);
        const QString section = GetCalibrImitSection(m, p);
        // A text that no valid value equals tells a missing key from an empty one: a missing key
        // keeps its default, while an empty value fails its check and counts as damage.
        const QString absent = QStringLiteral("\x01");
        for (size_t i = 0; i < keys.size() && !damaged; ++i) {
            if (keys[i].Special == ksFeatureWord) continue;
            const QString raw = ini.ReadString(section, keys[i].Key, absent);
            if (raw == absent) continue;
            double v = 0;
            const bool ok = keys[i].Type == ktInt     ? ValidInt(raw, v)
                            : keys[i].Type == ktFloat ? ValidFloat(raw, v)
                                                      : ValidOnOff(raw, v);
            if (!ok) damaged = true;
            else read[i] = v;
        }
        if (m == camTB)
            for (int i = 0; i < TTimeTable2by::kEntries && !damaged; ++i) {
                const QString raw = ini.ReadString(section, FineKey(i), absent);
                if (raw == absent) continue;
                double v = 0;
                if (!ValidInt(raw, v)) damaged = true;
                else readFine[size_t(i)] = int32_t(v);
            }
    }
    if (damaged) {
        ShowReadError(m);
        return values;
    }
    fine = readFine;
    return read;
}

bool SameText(const QString& a, const QString& b) { return a.trimmed() == b.trimmed(); }

// Writes the forms that ValidInt, ValidFloat and ValidOnOff read back. Integers are rounded to the
// nearest, and any nonzero switch value becomes "On".
QString FormatValue(const TFlashKey& k, double v)
{
    if (k.Type == ktInt) return QString::number(NearestInt64(v));
    if (k.Type == ktFloat) return DotFloatToStr(v);
    return v != 0 ? QStringLiteral("On") : QStringLiteral("Off");
}

// Writes the module into a copy of the image, reads the copy back and only
// then puts it in place of the image. Another program on the same data
// folders may store a module at the same moment: the image is copied,
// changed and put back under a lock the two share, so that neither puts
// back an image without the module the other stored meanwhile. A store
// that cannot have the lock in time is refused, never answered as done.
bool WriteImage(TCalAdjModuleWithAll m, int p, const std::vector<std::pair<QString, QString>>& entries)
{
    const QString file = CalibrImitFileName();
    // The image's folder may not exist before the first store.
    QDir().mkpath(QFileInfo(file).absolutePath());
    const platform::TStoreLock lock(file);
    if (!lock.Held()) {
        ReportFileFailure(QStringLiteral("Unable to write to ") + file + QLatin1Char('\n') + lock.ErrorString());
        return false;
    }
    // Only a regular file is replaced, also where the name is a link.
    QString target;
    bool ok = platform::ResolveSaveTarget(file, target);
    // The copy is named after the resolved target and so lies beside the real file, also when the
    // image's name is a link.
    const QString fresh = ok ? CalibrImitCopyFileName(target) : QString();
    // QFile::copy does not overwrite an existing file, so a copy left by an interrupted store
    // would make this one fail.
    if (ok) QFile::remove(fresh);
    const QString section = GetCalibrImitSection(m, p);
    // Without an image there is nothing to copy, and the ini object below starts empty. Otherwise
    // the copy carries over the sections of the other modules, copies and models.
    if (ok) ok = !QFile::exists(target) || QFile::copy(target, fresh);
    try {
        if (ok) {
            TMemIniFile_Dot ini(fresh);
            for (const auto& [key, value] : entries) ini.WriteString(section, key, value);
            ini.UpdateFile();
        }
        if (ok) {
            // A second object reads the file from disk again, so an incomplete write is noticed
            // while the old image is still in place.
            TMemIniFile_Dot check(fresh);
            for (const auto& [key, value] : entries)
                if (!SameText(check.ReadString(section, key, QStringLiteral("\x01")), value)) ok = false;
        }
    } catch (const std::exception&) {
        // An exception becomes an ordinary failure, so that the copy is still removed and the
        // failure reported below.
        ok = false;
    }
    if (ok) ok = platform::ReplaceWithTemporary(fresh, target);
    if (!ok) {
        // The name is empty when the target could not be resolved; then no copy was made.
        if (!fresh.isEmpty()) QFile::remove(fresh);
        // A box, or the error of the remote command that asked for the store.
        ReportFileFailure(QStringLiteral("Unable to write to ") + file);
    }
    return ok;
}

// ---- identification stamps ---------------------------------------------------------------------

constexpr double kUnixDayZero = 25569.0;  // days from 1899-12-30 to 1970-01-01

// Gives local wall-clock time as days with a fraction. The UTC offset is added to the epoch
// milliseconds, so one and a half days after the epoch, local time, gives 25570.5.
double NowAsDays()
{
    const QDateTime now = WallClockNow().toLocalTime();
    const qint64 ms = now.toMSecsSinceEpoch() + qint64(now.offsetFromUtc()) * 1000;
    return double(ms) / 86400000.0 + kUnixDayZero;
}

QString DateText(double days)
{
    const qint64 ms = qint64(NearestInt64((days - kUnixDayZero) * 86400000.0));
    // The day number already holds local time, so it is formatted as UTC; a local conversion would
    // add the offset a second time.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    return QStringLiteral("   ") + t.toString(QStringLiteral("yyyy.MM.dd (ddd) h:mm:ss")) + QStringLiteral("   ");
}

// Sends date and temperature as three hexadecimal words: the low and the high half of the date's
// double, then the temperature in hundredths of a degree. 36.5 °C goes out as 3650, which is E42.
void WriteFlashIdentStamp(TCalAdjModuleWithAll m)
{
    if (!FWHasFlashIdent()) return;
    const double days = NowAsDays();
    uint64_t bits;
    std::memcpy(&bits, &days, sizeof bits);
    const int t = NearestInt(CalState().Temperature * 100);
    SendCommand(Prefix(m) + QStringLiteral("Ident %1 %2 %3")
                                .arg(uint32_t(bits & 0xFFFFFFFFu), 0, 16)
                                .arg(uint32_t(bits >> 32), 0, 16)
                                .arg(uint32_t(t), 0, 16)
                                .toUpper());
}

void ReadFlashIdentStamp(TCalAdjModuleWithAll m, int p)
{
    if (p > 1) return;
    // These two values are shown when the firmware has no stamp or its answer is not usable.
    double date = 44562.0;
    double temperature = 55.55;
    if (FWHasFlashIdent()) {
        SendCommand(Prefix(m) + QStringLiteral("Ident?"), true);
        const QStringList parts = ReadAnswerLine(false).split(QRegularExpression(QStringLiteral("[\\s,]+")),
                                                             Qt::SkipEmptyParts);
        std::vector<uint32_t> numbers;
        for (const QString& s : parts.mid(0, 3)) {
            bool ok = false;
            const uint v = s.toUInt(&ok, 16);
            // A part that is not hexadecimal ends the list, which then holds fewer than three
            // numbers and is dropped as a whole.
            if (!ok) break;
            numbers.push_back(v);
        }
        if (numbers.size() == 3) {
            const uint64_t bits = uint64_t(numbers[0]) | (uint64_t(numbers[1]) << 32);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            // The bits may form any double, so NaN and dates before this limit are refused. The
            // temperature is taken only together with an accepted date.
            if (!std::isnan(d) && d >= 44757.0) {
                date = d;
                temperature = double(numbers[2] & 0xFFFF) / 100;
            }
        }
    }
    FlashState().Stamps[m][p].Date = DateText(date);
    FlashState().Stamps[m][p].Temperature = DotFormat(QStringLiteral("%.2f °C"), temperature);
}

// ---- one module --------------------------------------------------------------------------------

QString FlashPartCommand(TCalAdjModuleWithAll m, int p)
{
    // SetInit is a complete command by itself, while the other two copies take ":Read" after their
    // name.
    if (p == kCopySetInit) return Prefix(m) + QStringLiteral("SetInit");
    return Prefix(m) + QLatin1String(kPartNames[p]) + QStringLiteral(":Read");
}

// Reads one module in two passes: the first collects values from the instrument or the image, the
// second hands them to the handlers. Nothing reaches a handler before the first pass is complete.
void ReadCalibrationModule1(TCalAdjModuleWithAll m, int p)
{
    TFlashState& f = FlashState();
    if (f.ReadRefused[m]) return;
    const bool connected = IsInstrumentConnected();
    int a = 0;
    if (connected) {
        // The read command has to come before the value queries, which fetch what the instrument
        // loaded. Its answer 0 brings the error message, 2 a warning, and 1 or 2 allow the stamp
        // to be read.
        a = QueryInt(FlashPartCommand(m, p));
        if ((a == 1 || a == 2) && p != kCopySetInit) ReadFlashIdentStamp(m, p);
        if (a == 2)
            platform::Dialogs().MessageDlg(FlashModuleName(m) + QStringLiteral(" - readed only from FAT2"),
                                           platform::TMsgDlgType::mtWarning, platform::mbOK);
        if (a == 0) ShowReadError(m);
    }
    const std::vector<TFlashKey> keys = KeysOf(m);
    std::vector<double> values(keys.size(), 0);
    std::vector<int32_t> fine(TTimeTable2by::kEntries, 65535);
    // A query that got no answer gives its failure value, not the flash's:
    // such a value is not handed on, or it would go back into the
    // instrument's working copy and from there into the flash at the next
    // store. Once one query failed, nothing later in the module is trusted.
    std::vector<bool> failed(keys.size(), false);
    bool fineFailed = false;
    if (connected) {
        bool lost = false;
        for (size_t i = 0; i < keys.size(); ++i) {
            const TFlashKey& k = keys[i];
            const QString path = Prefix(m) + k.Key;
            // After a failed flash read the levels are not queried. Their defaults, 10000 and
            // 50000, keep a usable interpolator span of 40000.
            if (k.Special == ksInterpLevel && a == 0) {
                values[i] = k.Default;
                continue;
            }
            const bool lostBefore = IsConnectionLost();
            if (k.Type == ktInt) values[i] = QueryInt(path);
            else if (k.Type == ktFloat) values[i] = QueryFloat(path);
            else values[i] = QueryOnOff(path) ? 1 : 0;
            // Sticky on purpose: it turns true on the failure value or when the connection breaks
            // during this very query, and then marks the remaining keys as failed too.
            lost = lost || values[i] == double(kFailedQueryValue) || (!lostBefore && IsConnectionLost());
            failed[i] = lost;
        }
        if (m == camTB)
            for (int i = 0; i < TTimeTable2by::kEntries; ++i) {
                fine[size_t(i)] = QueryInt(kFlashTB + FineKey(i));
                // A loss among the keys above already counts here, so the loop stops after its
                // first query and the table in use stays.
                fineFailed = lost || fine[size_t(i)] == kFailedQueryValue;
                if (fineFailed) break;
                // The first invalid code, normally the end mark, ends the queries. The entries
                // behind it keep 65535.
                if (fine[size_t(i)] < 0 || fine[size_t(i)] > 65535 || IsHalfInfOrNaN(uint16_t(fine[size_t(i)]))) break;
            }
    } else {
        values = ReadImageValues(m, p, keys, fine);
    }
    std::vector<double> absolute;
    bool absoluteFailed = false;
    for (size_t i = 0; i < keys.size(); ++i) {
        const TFlashKey& k = keys[i];
        if (k.Special == ksFeatureWord) {
            // A negative word is no feature set: the one known before stays.
            const int32_t word = connected ? QueryInt(Prefix(m) + k.Key) : 854;
            if (word >= 0) SetInstrumentFeatureWord(uint32_t(word));
            continue;
        }
        // Gathered until the loop ends, because the common part depends on every channel. One
        // failed channel therefore holds back the zero times of them all.
        if (k.Special == ksAbsoluteZeroTime) {
            absolute.push_back(values[i]);
            absoluteFailed = absoluteFailed || failed[i];
            continue;
        }
        if (failed[i]) continue;
        if (k.Type == ktInt) SetInt(k.Handler, values[i]);
        else if (k.Type == ktFloat) SetFloat(k.Handler, values[i]);
        else SetOnOff(k.Handler, values[i] != 0);
    }
    if (m == camTB) {
        if (!absoluteFailed) SplitChannelZeroTimes(absolute);
        // Comes after the loop, when both interpolator levels have been handed on.
        RefreshInterpAmplitudeLabels();
        if (!fineFailed) AcceptFineDelayCodes(fine);
    }
    // The marks are cleared last, so that one set while the values were handed on does not outlive
    // the read. The Calibre mark is cleared only for a Calibre read, since values of another copy
    // may differ from it.
    if (p == kCopyCalibre) SmFlashChange().SetChange(m, false);
    SmFlashChange().SetChangeFactory(m, false);
}

// With an instrument no values are sent, just the stamp and the write command, as the instrument
// stores its working copy. Without one, the values are taken from the handlers and written to the
// image.
bool StoreCalibrationModule1(TCalAdjModuleWithAll m, int p)
{
    if (FlashState().ReadRefused[m]) return true;
    if (IsInstrumentConnected()) {
        WriteFlashIdentStamp(m);
        const int a = QueryInt(Prefix(m) + QLatin1String(kPartNames[p]) + QStringLiteral(":Write"));
        // 3 is the one answer that brings no warning; any other number is named in the message.
        if (a != 3)
            platform::Dialogs().MessageDlg(FlashModuleName(m) + QStringLiteral(" Stored only into FAT%1").arg(a),
                                           platform::TMsgDlgType::mtWarning, platform::mbOK);
        return true;
    }
    std::vector<std::pair<QString, QString>> entries;
    const std::vector<TFlashKey> keys = KeysOf(m);
    std::vector<double> absolute(4, 0);
    const double common = GetCommonZeroTime();
    for (const TFlashKey& k : keys) {
        if (k.Special == ksFeatureWord) continue;
        double v;
        if (k.Special == ksAbsoluteZeroTime) {
            // The channel is the last digit of the key: "ZeroTime:Ch3" gives index 2.
            const int c = k.Key.right(1).toInt() - 1;
            // Puts the absolute time together again, the reverse of SplitChannelZeroTimes: 1150 ps
            // common and -150 ps difference are stored as 1000 ps.
            v = common + SilentValue(c >= 0 && c < 4 ? CalHandlers().OldTime0[c] : nullptr);
        } else {
            v = SilentValue(k.Handler, k.Default);
        }
        entries.push_back({k.Key, FormatValue(k, v)});
    }
    if (m == camTB) {
        const std::vector<int32_t> codes = FineDelayCodesToWrite();
        for (size_t i = 0; i < codes.size(); ++i) entries.push_back({FineKey(int(i)), QString::number(codes[i])});
    }
    return WriteImage(m, p, entries);
}

// A module asked for by name is stored whether marked or not. A request for all modules takes just
// the marked ones, by the Calibre mark or, for another copy, the factory mark.
bool ModuleNeedsStore(TCalAdjModuleWithAll asked, TCalAdjModuleWithAll m, int p)
{
    if (asked != camAll) return true;
    return p == kCopyCalibre ? SmFlashChange().GetChange(m) : SmFlashChange().GetChangeFactory(m);
}

// ---- the flash commands ------------------------------------------------------------------------

TCalAdjModuleWithAll ModuleOfHandler(TAppleHandler* h) { return GetFlashModuleOfPath(h->Command()); }

// One function serves the three modules, like the other commands here: the module is found from
// the handler's command path.
void CalReadCommand(TAppleHandler* h)
{
    const TCalAdjModuleWithAll m = ModuleOfHandler(h);
    ReadCalibration(m, kCopyCalibre);
    SmFlashChange().SetChange(m, false);
}

// Stores the asked module(s) of a copy; the modules stored are set in the
// result (bit m). A demo image that could not be written keeps its mark, so
// that the data are offered again.
unsigned StoreModules(TCalAdjModuleWithAll module, int copy)
{
    unsigned stored = 0;
    for (int i = 0; i < 3; ++i) {
        const auto m = TCalAdjModuleWithAll(i);
        if (module != camAll && module != m) continue;
        if (!ModuleNeedsStore(module, m, copy)) continue;
        // Storing modules 0 and 2 gives 1 + 4 = 5.
        if (StoreCalibrationModule1(m, copy)) stored |= 1u << i;
    }
    return stored;
}

// Takes the result of StoreModules, so a module whose store failed keeps its mark. The flag picks
// the factory marks or the Calibre marks.
void ClearMarks(unsigned stored, bool factory)
{
    for (int i = 0; i < 3; ++i) {
        if (!(stored & (1u << i))) continue;
        if (factory) SmFlashChange().SetChangeFactory(TCalAdjModuleWithAll(i), false);
        else SmFlashChange().SetChange(TCalAdjModuleWithAll(i), false);
    }
}

void CalWriteCommand(TAppleHandler* h)
{
    // A remote client learns from its command whether the store was written.
    TFileFailuresToCaller toCaller(IsRemoteCommand(h));
    const TCalAdjModuleWithAll m = ModuleOfHandler(h);
    ClearMarks(StoreModules(m, kCopyCalibre), false);
}

// Stores the module into both copies, Adjust first. Their results are kept apart, so if one store
// fails, its own mark stays while the other is cleared.
void AdjWriteCommand(TAppleHandler* h)
{
    TFileFailuresToCaller toCaller(IsRemoteCommand(h));
    const TCalAdjModuleWithAll m = ModuleOfHandler(h);
    const unsigned adjust = StoreModules(m, kCopyAdjust);
    const unsigned calibre = StoreModules(m, kCopyCalibre);
    ClearMarks(adjust, true);
    ClearMarks(calibre, false);
}

void AdjReadCommand(TAppleHandler* h)
{
    const TCalAdjModuleWithAll m = ModuleOfHandler(h);
    ReadCalibration(m, kCopyAdjust);
    if (m == camVertical && CalibrationHost().RetargetAdjustmentPage) CalibrationHost().RetargetAdjustmentPage();
    // The values now in use come from the Adjust copy and need not match Calibre, so the module is
    // marked to be offered for a Calibre store. This has to follow the read.
    SmFlashChange().SetChange(m, true);
    SmFlashChange().SetChangeFactory(m, false);
}

// Loads the SetInit copy and clears the factory mark. Unlike AdjReadCommand it leaves the Calibre
// mark without an explicit change.
void SetInitCommand(TAppleHandler* h)
{
    const TCalAdjModuleWithAll m = ModuleOfHandler(h);
    ReadCalibration(m, kCopySetInit);
    SmFlashChange().SetChangeFactory(m, false);
}

} // namespace

QString FlashModuleName(TCalAdjModuleWithAll module)
{
    switch (module) {
    case camVertical: return QStringLiteral("Vertical");
    case camTB: return QStringLiteral("Time Base");
    case camCalibrator: return QStringLiteral("Calibrator");
    default: return QString();
    }
}

QString CalibrImitFileName() { return GetDataFolder(TDataFolder::Others) + QStringLiteral("CalibrImit.ini"); }
QString CalibrImitCopyFileName(const QString& image) { return image + QStringLiteral(".new"); }

void RemoveLeftoverCalibrImitCopy()
{
    const QString copy = CalibrImitCopyFileName();
    // Tested before the lock, so that the usual case without a leftover takes no lock.
    if (!QFile::exists(copy)) return;
    // The copy of a store under way in another program stays.
    const platform::TStoreLock lock(CalibrImitFileName(), 0);
    if (lock.Held()) QFile::remove(copy);
}

// The section name joins model, module prefix and copy, so one image file holds separate data for
// different models, and a change of model reads another section. The copy number is clamped to the
// three names.
QString GetCalibrImitSection(TCalAdjModuleWithAll module, int copy)
{
    return GetModelNameStr(CurrentModel(), false) + QLatin1Char('-') + FlashPrefixOfModule(module) +
           QLatin1String(kPartNames[std::clamp(copy, 0, 2)]);
}

void ReadCalibration(TCalAdjModuleWithAll module, int copy)
{
    const bool old = ForceChangeActions;
    // For the Adjust copy the change actions are forced while the values are handed on; other
    // copies keep the setting they find.
    if (copy == kCopyAdjust) ForceChangeActions = true;
    // The destructor puts the old setting back also when a read leaves by an exception.
    struct TEnd {
        bool old;
        ~TEnd() { ForceChangeActions = old; }
    } end{old};
    for (int m = 0; m < 3; ++m)
        if (module == camAll || module == m) ReadCalibrationModule1(TCalAdjModuleWithAll(m), copy);
}

// True when each module that needed storing was stored, and also when none did. If modules 0 and 2
// need it, asked is 5; should module 2 fail, the stored bits are 1 and the result is false. The
// change marks are not cleared here, unlike in the write commands.
bool StoreCalibrationModules(TCalAdjModuleWithAll module, int copy)
{
    unsigned asked = 0;
    for (int i = 0; i < 3; ++i)
        if ((module == camAll || module == i) && ModuleNeedsStore(module, TCalAdjModuleWithAll(i), copy))
            asked |= 1u << i;
    return StoreModules(module, copy) == asked;
}

// Expects a single module, because the value indexes the handler arrays. Without a command tree
// nothing is registered.
void RegisterFlashCommands(TCalAdjModuleWithAll module)
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    const QString prefix = Prefix(module);
    TCalibrationHandlers& t = CalHandlers();
    t.CalRead[module] = r->AddSideMenuCommand(prefix + QStringLiteral("CalRead"), &CalReadCommand);
    t.CalWrite[module] = r->AddSideMenuCommand(prefix + QStringLiteral("CalWrite"), &CalWriteCommand);
    t.AdjWrite[module] = r->AddSideMenuCommand(prefix + QStringLiteral("AdjWrite"), &AdjWriteCommand);
    t.AdjRead[module] = r->AddSideMenuCommand(prefix + QStringLiteral("AdjRead"), &AdjReadCommand);
    r->AddSideMenuCommand(prefix + QStringLiteral("SetInit"), &SetInitCommand);
}

QString FlashIdentReportText()
{
    static const char* const kCopies[2] = {"Calibration", "Adjustment"};
    QString text;
    // The Adjustment copy is listed before Calibration. A module whose stamp was not read yet
    // shows empty texts.
    for (int copy : {1, 0}) {
        text += QStringLiteral("\r\n") + QLatin1String(kCopies[copy]) + QStringLiteral(" Flash.") + QStringLiteral("\r\n");
        for (int m = 0; m < 3; ++m) {
            const TStamp& s = FlashState().Stamps[m][copy];
            text += QStringLiteral("\r\n      ") + FlashModuleName(TCalAdjModuleWithAll(m)) + QStringLiteral(": ") +
                    QStringLiteral("\r\n      ") + QStringLiteral("   Date && Time: ") + s.Date +
                    QStringLiteral("\r\n      ") + QStringLiteral("   Temperature:    ") + s.Temperature +
                    QStringLiteral("\r\n");
        }
    }
    return text;
}

void ShowFlashIdentReport()
{
    platform::Dialogs().MessageDlg(FlashIdentReportText(), platform::TMsgDlgType::mtInformation, platform::mbOK);
}
