/*
 * Answers questions about the display settings from one shared record of command handlers, and
 * holds the hook records that other layers fill. The handlers belong to the command tree, so the
 * record is emptied when the tree's generation changes. Several queries then fall back to a
 * default, while the per-format screen queries need a built tree.
 */
#include "display/DisplaySettings.h"

#include "acquisition/AcquisitionServices.h"
#include "acquisition/Segments.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Hooks.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Errors.h"
#include "waveforms/SignalSources.h"

namespace {
// Format used by GetDisplayFormat while the "Displ:Format" handler cannot be found.
struct TDisplayState {
    int Format = 0;
};
TDisplayState& DisplayState()
{
    static TDisplayState s;
    return s;
}
} // namespace

TDisplayHandlers& DisplayHandlers()
{
    // The check starts once Format is set. Code that fills the record must therefore store the
    // matching Generation before the next call, or that call wipes everything, including the zoom
    // format and a pending grade page request.
    static TDisplayHandlers d;
    // References into a tree that is gone are forgotten.
    if (d.Format && d.Generation != RootTreeGeneration()) d = TDisplayHandlers();
    return d;
}

TDisplayWindowHooks& DisplayWindowHooks()
{
    static TDisplayWindowHooks hooks;
    return hooks;
}

TDisplayQueryHooks& DisplayQueryHooks()
{
    static TDisplayQueryHooks hooks;
    return hooks;
}

namespace {
// Every entry in the list of slots, so that the start-up check sees an empty
// one; the size checks ask for a view of each entry added to a record.
static_assert(sizeof(TDisplayWindowHooks) == 2 * sizeof(void (*)()));
KESTRA_RECORD_FIELD_VIEW(DisplayWindowHooks, Relayout);
KESTRA_RECORD_FIELD_VIEW(DisplayWindowHooks, ScreenColor);
static_assert(sizeof(TDisplayQueryHooks) == 4 * sizeof(void (*)()));
KESTRA_RECORD_FIELD_VIEW(DisplayQueryHooks, MaskDefined);
KESTRA_RECORD_FIELD_VIEW(DisplayQueryHooks, HistogramSource);
KESTRA_RECORD_FIELD_VIEW(DisplayQueryHooks, StartHistogramFromScreenWindow);
KESTRA_RECORD_FIELD_VIEW(DisplayQueryHooks, MaskTopText);
} // namespace

// Relies on the order of TPersistence, where the four grade modes stand together at the end.
bool IsGradePersistence(int p) { return p >= psVarGrayScal && p <= psIColorGrad; }

int ChosenDisplayFormat() { return DisplayHandlers().Format ? DisplayHandlers().Format->GetValueForProgram() : sfYT; }

int GetDisplayFormat()
{
    // A zoom layout in force wins over the chosen format, so the result can be a zoom value. Next
    // comes the command's setting, then the stored fallback.
    const int zoom = DisplayZoomFormat();
    if (zoom < sfzOff) return zoom;
    if (auto* h = dynamic_cast<TRadioSwApplHandler*>(FindKeptHandlerAt("Displ:Format")))
        return h->GetValueForProgram();
    return DisplayState().Format;
}
void SetDisplayFormat(int format) { DisplayState().Format = format; }

int DisplayZoomFormat() { return DisplayHandlers().ZoomFormat; }

// Uses the format as set, not the zoom layout. Handler values count from 0 and screens from 1:
// value 1 in sf2YT means screen 2. The tables are indexed without a check, so s must be 0..14.
int ScreenOfSource(int s)
{
    TDisplayHandlers& d = DisplayHandlers();
    const int f = ChosenDisplayFormat();
    if (f == sfAuto) return d.ScrAuto[size_t(s)]->GetValueForProgram() + 1;
    if (f == sfXY) return 0;
    // A defined mask puts all sources on screen 1 in the formats tested from here on; automatic
    // and XY have already been answered above.
    if (f == sfYT || f == sfYTXY || (DisplayQueryHooks().MaskDefined && DisplayQueryHooks().MaskDefined())) return 1;
    if (f == sf2YT || f == sf2YTXY) return d.Screen2[size_t(s)]->GetValueForProgram() + 1;
    return d.Screen4[size_t(s)]->GetValueForProgram() + 1;
}

const QString& DisplaySourceName(int source)
{
    static const QString names[15] = {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"),
                                      QStringLiteral("Ch4"), QStringLiteral("F1"),  QStringLiteral("F2"),
                                      QStringLiteral("F3"),  QStringLiteral("F4"),  QStringLiteral("M1"),
                                      QStringLiteral("M2"),  QStringLiteral("M3"),  QStringLiteral("M4"),
                                      QStringLiteral("XY"),  QStringLiteral("DB"),  QStringLiteral("Hist")};
    if (source < 0 || source > 14) throw ERangeError();
    return names[source];
}

bool TakeGradePageRequest()
{
    // Reading clears the request, so one persistence change is served once.
    const bool r = DisplayHandlers().GradePageRequest;
    DisplayHandlers().GradePageRequest = false;
    return r;
}

bool IsXYDisplayFormat(int format) { return format == sfXY || format == sfYTXY || format == sf2YTXY; }

bool IsSignalDisplayed(int signal)
{
    // A channel above the last index falls through to the tests below and ends as not displayed.
    if (signal >= 0 && signal <= 3 && signal <= GetLastChannelIndex()) return GetChannelDisplay(signal);
    if (signal < 0 || signal > 16 || !SignalSources().GetEnablity(signal)) return false;
    // Functions, memories and the database by their display switches; XY and
    // the rest count as not displayed.
    if ((signal >= 4 && signal <= 11) || signal == snDB) return SignalSources().SignalVisible(signal);
    return false;
}

bool IsSignalShownOnScreen(int signal)
{
    // Traces 0..11 stay hidden until the segment view is ready; the database does not wait for it.
    if (signal >= 0 && signal <= 11 && !IsSegmentViewReady()) return false;
    return IsSignalDisplayed(signal);
}

bool IsDot3x3Enabled() { return DisplayHandlers().Dot3x3 && DisplayHandlers().Dot3x3->GetValueForProgram(); }

int GetTracePersistence(int trace)
{
    // Out of range throws, but a valid trace whose handler is not yet there counts as psSimple.
    if (trace < 0 || trace > 13) throw ERangeError();
    TRadioSwApplHandler* p = DisplayHandlers().Persistence[size_t(trace)];
    return p ? p->GetValueForProgram() : psSimple;
}

// In these three, at() throws for an index outside 0..14, negative ones included, but the handler
// itself must exist.
int GetSignalScreenIn2ScreenFormat(int signal) { return DisplayHandlers().Screen2.at(size_t(signal))->GetValueForProgram() + 1; }
int GetSignalScreenIn4ScreenFormat(int signal) { return DisplayHandlers().Screen4.at(size_t(signal))->GetValueForProgram() + 1; }
int GetSignalScreenInAutoFormat(int signal) { return DisplayHandlers().ScrAuto.at(size_t(signal))->GetValueForProgram() + 1; }

int FirstSourceOfSet(uint32_t set)
{
    // Gives the lowest set bit: 0x14 has bits 2 and 4 set and yields 2. Bits above 15 are ignored,
    // and 16 means that none was found.
    for (int i = 0; i <= 15; ++i)
        if (set & (1u << i)) return i;
    return 16;
}
