/*
 * Routes calibration traffic to one of two targets and holds the record of function slots that the
 * application fills. The send and query functions test for a connected instrument first, then for
 * the demo, whose command lines are answered in-process. With neither target a send does nothing
 * and a query returns zero, false or an empty string.
 */
#include "calibration/CalibrationHost.h"

#include <algorithm>

#include "acquisition/AcquisitionServices.h"
#include "framework/Hooks.h"
#include "instrument/CommandProtocol.h"
#include "instrument/TypedSetters.h"
#include "instrument/demo/DemoCalibration.h"

TCalibrationHost& CalibrationHost()
{
    static TCalibrationHost h;
    return h;
}

namespace {
// Every entry in the list of slots, so that the start-up check sees an empty
// one; the size check asks for a view of each entry added to the record.
static_assert(sizeof(TCalibrationHost) == 13 * sizeof(void (*)()));
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, MainWindow);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, MainWindowActive);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, SetChannelTopTextsVisible);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, AdjustmentMenuChecked);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, AdjustmentPageShown);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, AdjustmentAccessGranted);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, RetargetAdjustmentPage);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, SetRunControl);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, RefreshScreens);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, ChangeLanguage);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, LanguageCount);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, LanguageName);
KESTRA_RECORD_FIELD_VIEW(CalibrationHost, CurrentLanguage);
} // namespace

bool IsDemoCalibrationTarget()
{
    // The demo counts only while no instrument is connected, even if the interface name matches.
    return !IsInstrumentConnected() && GetCurrentInterface().compare(QLatin1String("Demo"), Qt::CaseInsensitive) == 0;
}

bool CalibrationInstrumentPresent()
{
    // A lost connection that still reports as connected gives false here and does not fall back to
    // the demo.
    if (IsInstrumentConnected()) return !IsConnectionLost();
    return IsDemoCalibrationTarget();
}

void CalSendCommand(const QString& line)
{
    // The demo's answer to a plain command is discarded.
    if (IsInstrumentConnected()) SendCommand(line);
    else if (IsDemoCalibrationTarget()) AnswerDemoCalibrationCommand(line);
}

QString CalQueryLine(const QString& line)
{
    if (IsInstrumentConnected()) {
        SendCommand(line, true);
        return ReadAnswerLine(false);
    }
    if (IsDemoCalibrationTarget()) return AnswerDemoCalibrationCommand(line);
    return QString();
}

namespace {
// Surrounding whitespace is ignored, so " 12" gives 12. The ok flag matters because toInt returns
// 0 on failure, which would look like a real zero; "12.5" or an empty answer gives
// kFailedQueryValue instead.
int32_t ParseIntAnswer(const QString& answer)
{
    bool ok = false;
    const int v = answer.trimmed().toInt(&ok);
    return ok ? v : kFailedQueryValue;
}
} // namespace

int32_t CalQueryInt(const QString& path)
{
    if (IsInstrumentConnected()) return QueryInt(path);
    // This 0 looks the same as a genuine answer of 0, so a caller that must tell them apart has to
    // check CalibrationInstrumentPresent.
    if (!IsDemoCalibrationTarget()) return 0;
    return ParseIntAnswer(AnswerDemoCalibrationCommand(path + QLatin1Char('?')));
}

int32_t CalQueryIntWithArg(const QString& path, int32_t arg)
{
    if (IsInstrumentConnected()) return QueryIntWithArg(path, arg);
    if (!IsDemoCalibrationTarget()) return 0;
    return ParseIntAnswer(AnswerDemoCalibrationCommand(path + QStringLiteral("? ") + QString::number(arg)));
}

bool CalQueryOnOff(const QString& path)
{
    if (IsInstrumentConnected()) return QueryOnOff(path);
    if (!IsDemoCalibrationTarget()) return false;
    // Case and outer whitespace don't matter, but any other text, "1" included, reads as off.
    return AnswerDemoCalibrationCommand(path + QLatin1Char('?')).trimmed().toUpper() == QLatin1String("ON");
}

void CalSendOnOff(const QString& path, bool on)
{
    CalSendCommand(path + (on ? QStringLiteral(" On") : QStringLiteral(" Off")));
}

QString CalQueryDebugInfo(int channel)
{
    if (IsInstrumentConnected()) return QueryDebugInfo(channel);
    if (!IsDemoCalibrationTarget()) return QString();
    // Channels 0..3 become arguments 11..14.
    return AnswerDemoCalibrationCommand(QStringLiteral("TEST:OTHER:DEBUGINF? ") + QString::number(channel + 11));
}

int CalQueryTrigComparator(int input, double level)
{
    // The wire query carries neither input nor level, so both must already be set on the
    // instrument; the demo works from the arguments.
    if (IsInstrumentConnected()) return QueryTrigComparatorValue();
    if (!IsDemoCalibrationTarget()) return 0;
    return DemoTrigComparatorValue(input, level);
}

void CalSetInputsFree(bool free)
{
    // Freeing needs the demo as target, but taking the freedom back goes through regardless, so
    // the state can't stay set if the target changed in between.
    if (IsDemoCalibrationTarget() || !free) SetDemoInputsFree(free);
}

void CalSetRunControl(int value)
{
    // Without a filled slot the free function SetRunControl takes the value instead.
    if (CalibrationHost().SetRunControl) CalibrationHost().SetRunControl(value);
    else SetRunControl(value);
}
