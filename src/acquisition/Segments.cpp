/*
 * Keeps the trigger time stamps and delays of a segmented run and turns the run into what the user
 * sees. Stamps and delays fill one table through AcqSegmentCounter; ShowAcquiredSegments then
 * builds hit-count overlays of the chosen segment range, selects a single segment in the traces,
 * or does both, as the view mode asks. AcqSegmentsAcquired carries the request to rebuild the
 * overlays from whoever changes the range to that method, which uses it up. The abnormal-segment
 * finder drives the same path: it narrows the range, waits for the redrawn overlay and takes the
 * next answer.
 */
#include "acquisition/Segments.h"

#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTraceSink.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/RunState.h"
#include "acquisition/TimeBaser.h"
#include "common/EngNumber.h"
#include "common/Rounding.h"
#include "framework/EditHandlers.h"
#include "framework/Hints.h"
#include "framework/Interpreter.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "platform/ModalLoop.h"
#include "platform/Retire.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"

// Index of the last stamp stored, not a count: -1 means none, and a run of 100 segments ends at
// 99.
int32_t AcqSegmentCounter = -1;
int32_t AcqSegmentBody = -1;
// Request to refill the overlays from the signals. Set it before ShowAcquiredSegments, which
// clears it; without it, overlays that already exist keep their hits.
bool AcqSegmentsAcquired = false;
bool AcqSegmentShown = false;
bool AcqStopAfterSegments = false;

namespace {

constexpr int kOverlayColumns = 4000;
constexpr double kStampTick = 4e-9;

struct TStamp {
    uint32_t Low = 0;
    uint16_t Top = 0;
};

struct TSegState {
    std::array<TStamp, kMaxAcqSegments> Stamps{};
    std::array<double, kMaxAcqSegments> Delays{};
    // Set while the latest stamp was refused, so that the delay belonging to it is refused too.
    bool StampDropped = false;
    bool Overflow = false;
    bool OverflowLastRun = false;
    // Indexed by screen number 1 to 4; slot 0 stays empty.
    std::unique_ptr<TSegmOverlayObj> Overlays[5];
    QString TimeTable;
    QPointer<TfrmSegmentTime> TimeWindow;
    QPointer<TfrmFindErrorSerment> Finder;
    // False from an answer in the finder until the overlay for the new range is built; answers are
    // ignored meanwhile.
    bool OverlayDrawn = true;
    std::unique_ptr<QTimer> BuildTimer;
    QPoint FinderOffset{80, 80};
};

TSegState& SegmentsState()
{
    static TSegState s;
    return s;
}

} // namespace

// ============================================================================
// The segment table
// ============================================================================

bool IsSegmentedRun() { return IsSegmentedAcqMode() && IsRealTimeSampling(); }

// Stamps and Delays keep their old contents, so entries above AcqSegmentCounter are stale and
// readers have to stop at the counter. OverflowLastRun also stays, and goes on answering for the
// previous run until this one ends.
void ResetSegmentCounters()
{
    AcqSegmentCounter = -1;
    AcqSegmentBody = -1;
    SegmentsState().StampDropped = false;
    SegmentsState().Overflow = false;
}

// Advances AcqSegmentCounter, so the delay of a segment has to be stored after its stamp and
// before the next one.
void StoreSegmentTimeStamp(const int16_t* words, int count)
{
    if (count < 2) KASSERT_FAIL(QStringLiteral("Assertion failure (GUI/Sources/Segments)"));
    // More segments than were asked for would run past the segment table: they are dropped.
    if (AcqSegmentCounter + 1 >= SegmentLimit()) {
        SegmentsState().StampDropped = true;
        NoteSegmentOverflow();
        return;
    }
    SegmentsState().StampDropped = false;
    ++AcqSegmentCounter;
    TStamp& s = SegmentsState().Stamps[size_t(AcqSegmentCounter)];
    // The words arrive signed. Without the cast to uint16_t a low word of -1 would be
    // sign-extended; with it, words -1 and 1 give 1 * 65536 + 65535 = 131071 ticks.
    s.Low = uint32_t(uint16_t(words[1])) * 65536u + uint16_t(words[0]);
    s.Top = count > 2 ? uint16_t(words[2]) : 0;
}

// Files the delay under the latest stamp. With a limit of 100, stamp 101 is dropped and the
// counter stays at 99; without the StampDropped test its delay would overwrite that of segment 99.
void StoreSegmentTriggerDelay(double delay)
{
    if (SegmentsState().StampDropped || AcqSegmentCounter < 0) return;
    SegmentsState().Delays[size_t(AcqSegmentCounter)] = delay;
}

// Joins the 48-bit stamp in a double, which holds it exactly, then scales it to seconds. Top = 1
// with Low = 0 is 4294967296 ticks, about 17.18 s. An index outside the table gives 0; one inside
// it but above AcqSegmentCounter gives whatever an earlier run left.
double SegmentTriggerTime(int segment)
{
    if (segment < 0 || segment >= kMaxAcqSegments) return 0;
    const TStamp& s = SegmentsState().Stamps[size_t(segment)];
    return (double(s.Top) * 4294967296.0 + double(s.Low)) * kStampTick;
}

bool SegmentOverflowInLastRun() { return SegmentsState().OverflowLastRun; }

int SegmentLimit() { return std::clamp(GetSegmentCount(), 1, kMaxAcqSegments); }

void NoteSegmentOverflow() { SegmentsState().Overflow = true; }

double SegmentTriggerDelay(int segment)
{
    return segment >= 0 && segment < kMaxAcqSegments ? SegmentsState().Delays[size_t(segment)] : 0;
}

// Copies the overflow mark before the next ResetSegmentCounters clears it, and asks for an overlay
// rebuild that the next ShowAcquiredSegments carries out.
void NoteSegmentedRunEnded()
{
    SegmentsState().OverflowLastRun = SegmentsState().Overflow;
    if (SegmentsState().Overflow)
        THintStack::AddHint(QStringLiteral("Segments beyond %1 were dropped").arg(SegmentLimit()), 3000, htError, true);
    AcqSegmentsAcquired = true;
}

// ============================================================================
// Showing
// ============================================================================

void ShowSegmentInSignals(int segment)
{
    // Set before the range test, so a run without segments (index -1) also counts as shown and
    // IsSegmentViewReady does not hold the display back.
    AcqSegmentShown = true;
    if (segment < 0) return;
    for (int c = 0; c < 4; ++c) {
        if (!IsChannelAcquired(c)) continue;
        TSignalObj& s = SignalObj(c);
        // Signals may hold fewer segments than the table has stamps; those without this segment
        // keep the one they show.
        if (!s.SegmentedSignal() || segment >= s.NumberOfSegment()) continue;
        s.SetCurrentSegment(segment);
        if (TAcqTraceSink* sink = AcqTraceSink()) sink->RepaintSignalEverywhere(c);
    }
}

void ClearSegmentShown() { AcqSegmentShown = false; }

bool IsSegmentViewReady() { return IsSegmentedAcqMode() ? AcqSegmentShown : true; }

// Modes 1 and 2 draw overlays, modes 0 and 2 show the selected segment. The overlays come first
// because AddSignalToMe steps each signal through its segments and leaves the last one current;
// ShowSegmentInSignals then puts the selected one back.
void ShowAcquiredSegments()
{
    if (!NormalOperation()) return;
    // The selection may lie beyond a short run: segment 50 selected with 20 stored shows 19, and
    // with none stored the index is -1.
    const int s = std::min(GetSelectedSegment(), int(AcqSegmentCounter));
    const int mode = GetSegmentViewMode();
    if (mode == 1 || mode == 2) BuildSegmentOverlays(AcqSegmentsAcquired);
    else DestroySegmentOverlays(false);
    AcqSegmentsAcquired = false;
    if (mode == 0 || mode == 2) ShowSegmentInSignals(s);
    else ClearSegmentShown();
}

// Only raises the flag for the receiving side and tells the demo source to stop; nothing is
// interrupted here.
void RequestStopAfterSegment()
{
    AcqStopAfterSegments = true;
    StopDemoSegmentAcquisition();
}

// Does not set AcqSegmentsAcquired, so unless a rebuild is already pending, overlays that exist
// are left as they are and only missing ones are filled.
void RequestSegmentOverlayRepaint()
{
    platform::PostToEventLoop(QCoreApplication::instance(), [] { ShowAcquiredSegments(); });
}

// Starting a running timer restarts it, so a burst of range edits causes one rebuild, 300 ms after
// the last edit, instead of one for each.
void RestartOverlayBuildTimer()
{
    if (!SegmentsState().BuildTimer) {
        SegmentsState().BuildTimer = std::make_unique<QTimer>();
        SegmentsState().BuildTimer->setSingleShot(true);
        SegmentsState().BuildTimer->setInterval(300);
        QObject::connect(SegmentsState().BuildTimer.get(), &QTimer::timeout, [] {
            AcqSegmentsAcquired = true;
            ShowAcquiredSegments();
        });
    }
    SegmentsState().BuildTimer->start();
}

// ============================================================================
// Overlays
// ============================================================================

TSegmOverlayObj::TSegmOverlayObj(int screen) : TDB_CustomObj(0), FScreen(screen)
{
    SetSignalFullName(QStringLiteral("Overlay DB Scr%1").arg(screen));
    SetKolPointsAbs(kOverlayColumns);
    SetArgNaTchkMain(1);
    SetDimens_X_Main(QStringLiteral("X_Quant"));
    SetVoltNaDelenieAbs(128);
    SetMiddle_Y_Value(0);
    FDB.assign(size_t(kOverlayColumns) * kDatabaseCells, 0);
}

void TSegmOverlayObj::ClearHits() { std::fill(FDB.begin(), FDB.end(), 0u); }

// Adds one hit to each row from lo to hi, in either order. Rows are clamped into the column, so a
// span wholly outside still marks the edge row; columns outside are ignored.
void TSegmOverlayObj::AddHits(int column, int lo, int hi)
{
    if (column < 0 || column >= kOverlayColumns) return;
    if (lo > hi) std::swap(lo, hi);
    lo = std::clamp(lo, 0, kDatabaseCells - 1);
    hi = std::clamp(hi, 0, kDatabaseCells - 1);
    uint32_t* col = FDB.data() + size_t(column) * kDatabaseCells;
    for (int r = lo; r <= hi; ++r) ++col[r];
}

// Counts the open column and closes it. The span of a column is held back until the next column
// starts, so the last one is lost unless this is called after the final point.
void TSegmOverlayObj::FlushColumn()
{
    if (FCurrentAbscissX >= 0) AddHits(FCurrentAbscissX, FMinCurrentAbsc, FMaxCurrentAbsc);
    FCurrentAbscissX = -1;
}

// Collects the points of one column into a single span, so a row is hit once however many points
// cross it, and joins columns with a straight line. A step to the left closes the column and
// starts a new line without joining.
void TSegmOverlayObj::AddPoint(int x, int y)
{
    if (FCurrentAbscissX < 0 || x < FCurrentAbscissX) {
        FlushColumn();
        FCurrentAbscissX = x;
        FMinCurrentAbsc = FMaxCurrentAbsc = FLastYCurrentAbsc = y;
        return;
    }
    if (x == FCurrentAbscissX) {
        FMinCurrentAbsc = std::min(FMinCurrentAbsc, y);
        FMaxCurrentAbsc = std::max(FMaxCurrentAbsc, y);
        FLastYCurrentAbsc = y;
        return;
    }
    const int c = FCurrentAbscissX;
    const double e0 = FLastYCurrentAbsc;
    double e = e0;
    int prevK = 0, k = 0;
    for (int i = c + 1; i <= x; ++i) {
        const double h = e0 + (y - e0) * double(i - c) / double(x - c);
        // Splits the step from e to h a little under half way: the left column runs up to l and
        // the right one starts at k, the next row in the direction of travel. From (10, 100) to
        // (12, 104), column 10 gets rows 100 to 101, column 11 gets 102 to 103 and column 12 opens
        // at 104, so there are no gaps and no row is counted in two columns.
        const int l = NearestInt((0.8 * h + e) / 1.8);
        k = h > e + 1 ? l + 1 : h < e - 1 ? l - 1 : l;
        if (i == c + 1) {
            FMinCurrentAbsc = std::min(FMinCurrentAbsc, l);
            FMaxCurrentAbsc = std::max(FMaxCurrentAbsc, l);
            AddHits(c, FMinCurrentAbsc, FMaxCurrentAbsc);
        } else {
            AddHits(i - 1, prevK, l);
        }
        e = h;
        prevK = k;
    }
    FCurrentAbscissX = x;
    FLastYCurrentAbsc = y;
    // The new column opens with the end of the joining line as well as the point itself, and stays
    // open for further points at this x.
    FMinCurrentAbsc = std::min(y, k);
    FMaxCurrentAbsc = std::max(y, k);
}

// Adds the segments firstSgm to lastSgm, both included and cut to what the signal holds. Hits pile
// up on those already there, so several signals can share a screen; call ClearHits first for a
// fresh picture. The signal is left at the last segment read.
void TSegmOverlayObj::AddSignalToMe(int source, int firstSgm, int lastSgm)
{
    if (source < 0 || source > 3) return;
    TSignalObj& s = SignalObj(source);
    if (!s.SegmentedSignal()) return;
    const double vpd = s.VoltNaDelenieAbs();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // scales.
    if (!(vpd > 0)) return;
    const double b = 128.0 / vpd;
    // Row of zero volts: eight divisions of 128 rows, with the middle at 512. At 0.1 V per
    // division, position 0 and middle value 0, b is 1280 and 0.05 V lands on row 512 + 64 = 576.
    const double y0 = (s.VerticalPosition() * 0.125 + 0.5) * 1024 - s.Middle_Y_Value() * b;
    const int n = s.KolPointsAbs();
    const int last = std::min(lastSgm, s.NumberOfSegment() - 1);
    for (int seg = std::max(0, firstSgm); seg <= last; ++seg) {
        s.SetCurrentSegment(seg);
        // Forgets the open column, so no line is drawn from the end of one segment to the start of
        // the next.
        FCurrentAbscissX = -1;
        for (int i = 0; i < n; ++i) {
            const double v = s.GetReAbs(i);
            // Skips NaN and values at or below -3.4e38. The points on either side are then joined
            // by a line.
            if (!(v > -3.4e38)) continue;
            const double xq = s.GetX_Quantum_for_PointOfSignal(i);
            if (!std::isfinite(xq)) continue;
            const int x = NearestInt(xq);
            if (x >= kOverlayColumns || x < 0) continue;
            // Values off the screen are held at rows 1 and 1023 and still count as hits there.
            const int y = int(std::clamp(std::nearbyint(y0 + b * v), 1.0, 1023.0));
            AddPoint(x, y);
        }
        FlushColumn();
    }
    FMustRedraw = true;
}

TSegmOverlayObj* SegmentOverlay(int screen) { return screen >= 1 && screen <= 4 ? SegmentsState().Overlays[screen].get() : nullptr; }

// Refills the overlays when asked, or a single one when it has just been created, and draws those
// marked for redraw. Without a trace sink one overlay takes all the enabled, visible signals, and
// its redraw mark stays set until a sink exists.
void BuildSegmentOverlays(bool rebuildAll)
{
    const int first = GetFirstSegment(), last = GetLastSegment();
    TAcqTraceSink* sink = AcqTraceSink();
    const int screens = sink ? sink->YtScreenCount() : 1;
    for (int scr = 1; scr <= std::clamp(screens, 1, 4); ++scr) {
        std::unique_ptr<TSegmOverlayObj>& o = SegmentsState().Overlays[scr];
        const bool isNew = !o;
        if (isNew) o = std::make_unique<TSegmOverlayObj>(scr);
        if (rebuildAll || isNew) {
            o->ClearHits();
            for (int signal = 0; signal < 4; ++signal) {
                if (!SignalSources().GetEnablity(signal) || SignalSources().GetHidden(signal)) continue;
                if (sink && sink->ScreenOfSignal(signal) != scr) continue;
                o->AddSignalToMe(signal, first, last);
            }
        }
        if (sink && o->MustRedraw()) {
            sink->DrawSegmentOverlay(scr, *o);
            o->SetMustRedraw(false);
        }
    }
    // Lets the finder accept its next answer; this runs even when nothing needed drawing.
    NoteSegmentOverlayDrawn();
}

// Drops the hit counts; with keepLayers the trace sink is not told to remove what it has drawn.
void DestroySegmentOverlays(bool keepLayers)
{
    for (auto& o : SegmentsState().Overlays) o.reset();
    if (!keepLayers)
        if (TAcqTraceSink* sink = AcqTraceSink()) sink->DestroySegmentOverlays();
}

// ============================================================================
// Maximum segment count
// ============================================================================

TMaxNSegments& TMaxNSegments::Instance()
{
    static TMaxNSegments m;
    return m;
}

// Shares 250000 points among the enabled channels and divides by the record length raised to a
// power of two. Two channels at 1000 points give 125000 / 1024 = 122 segments; one channel at 100
// points gives 250000 / 128 = 1953, cut to 1024.
void TMaxNSegments::Calculate()
{
    uint8_t mask = 0;
    const int k = std::max(1, CountEnabledChannelsIntoMask(mask));
    const double p = std::nearbyint(double(GetAcqPointsPerChannel(true)));
    double d = RoundToPowerOf2(std::max(1.0, p));
    // The rounding may go down; doubling then makes d at least p.
    if (d < p) d *= 2;
    const int maximum = int(std::min<int64_t>((250000 / k) / std::max<int64_t>(1, int64_t(d)), kMaxAcqSegments));
    // The label of a tree built anew shows its placeholder until told, even
    // when the number is the one of before.
    if (auto* l = AcqHandlers().MaxNSegments)
        l->ChangeValueFromProgram(QString::number(maximum));
    if (maximum == FValue) return;
    FValue = maximum;
    // The maximum can come out as 0 for long records, but the control still has to accept 1.
    if (auto* n = AcqHandlers().NSegments)
        n->ChangeConditions(TChangedConditions{.Max = std::max(1, maximum)});
}

// ============================================================================
// Time table
// ============================================================================

namespace {

QString SplitTime(double t, const char* format)
{
    // The added 0.1 ns keeps a time stored just under a whole nanosecond from being floored to the
    // one below. 1.234567891 s splits into 1, 234, 567 and 891.
    const int64_t ns = int64_t(std::floor((t + 1e-10) * 1e9));
    return QString::asprintf(format, int(ns / 1000000000), int((ns / 1000000) % 1000), int((ns / 1000) % 1000),
                             int(ns % 1000));
}

} // namespace

void BuildSegmentTimeTable(int channel)
{
    const TSignalObj& s = SignalObj(std::clamp(channel, 0, 3));
    const QString crlf = QStringLiteral("\r\n");
    QString t = QStringLiteral("Signal: %1").arg(s.SignalFullName()) + crlf;
    t += QStringLiteral("Start Acquisition Time: %1").arg(s.StartAcqTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))) +
         crlf + crlf;
    t += QStringLiteral("Segment   Trigger Time, s   d Trigger Time, s") + crlf;
    t += QString(45, QLatin1Char('-')) + crlf;
    // Stops at the counter, since later entries may belong to an earlier run. The second column is
    // the interval since the previous segment, so segment 0 has none.
    for (int k = 0; k <= AcqSegmentCounter && k < kMaxAcqSegments; ++k) {
        const double tk = SegmentTriggerTime(k);
        t += QString::asprintf("%4d", k) + SplitTime(tk, "   %4d.%03d %03d %03d");
        if (k > 0) t += SplitTime(tk - SegmentTriggerTime(k - 1), "   %4d.%03d %03d %03d");
        t += crlf;
    }
    SegmentsState().TimeTable = t;
    RefreshSegmentTimeTable();
}

QString SegmentTimeTableText() { return SegmentsState().TimeTable; }

TfrmSegmentTime::TfrmSegmentTime(QWidget* parent) : TLanguageForm(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Kestra IV Segments Timing"));
    setObjectName(QStringLiteral("frmSegmentTime"));
    auto* layout = new QVBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(12);
    Memo->setFont(f);
    layout->addWidget(Memo);
    resize(420, 400);
    ApplyLanguage();
}

void TfrmSegmentTime::hideEvent(QHideEvent* e)
{
    TLanguageForm::hideEvent(e);
    // Closing the window by hand turns its switch off too. The value is tested first so that a
    // switch already off is not changed again.
    if (auto* h = AcqHandlers().TimeTable)
        if (h->GetValueForProgram()) h->ChangeValueFromProgram(false);
}

void RefreshSegmentTimeTable()
{
    // A hidden window is skipped; ShowSegmentTimeTable gives it the current text when it is next
    // shown.
    if (TfrmSegmentTime* w = SegmentsState().TimeWindow.data(); w && w->isVisible()) w->Memo->setPlainText(SegmentsState().TimeTable);
}

void ShowSegmentTimeTable()
{
    if (!SegmentsState().TimeWindow) SegmentsState().TimeWindow = new TfrmSegmentTime();
    SegmentsState().TimeWindow->Memo->setPlainText(SegmentsState().TimeTable);
    SegmentsState().TimeWindow->show();
}

void HideSegmentTimeTable()
{
    platform::RetireLater(SegmentsState().TimeWindow);
}

QWidget* SegmentTimeTableWindow() { return SegmentsState().TimeWindow.data(); }

// Switching on shows the window. Switching off retires it only when the change came from the
// switch or the remote interface, not when hideEvent turned the switch off from the program.
void TimeTableAfter(TAppleHandler* h)
{
    auto* t = static_cast<TOnOffAppleHandler*>(h);
    if (t->GetValueForProgram()) {
        ShowSegmentTimeTable();
        return;
    }
    const TWhoChangedVariable who = h->GetWhoChangedVariableWithoutAssert();
    if (who == wcvFromSwitcherA || who == wcvFromGPIBA) HideSegmentTimeTable();
}

// ============================================================================
// The search for an abnormal segment
// ============================================================================

TfrmFindErrorSerment::TfrmFindErrorSerment(int first, int last, QWidget* parent)
    : QDialog(parent), FMinSeg(first), FMaxSeg(last)
{
    setWindowTitle(QStringLiteral("Segment Finder "));
    setObjectName(QStringLiteral("frmFindErrorSerment"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    Label1->setText(QStringLiteral("Uses binary search to help you") + QLatin1Char('\n') +
                    QStringLiteral("locate a segment that is different.") + QLatin1Char('\n') + RangeText());
    Label2->setText(QStringLiteral("Is the anomaly visible in the segments ") + QLatin1Char('\n') +
                    QStringLiteral("shown on the screen?"));
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Label3);
    pbYes = new QPushButton(QStringLiteral("Yes   (Y)"), this);
    pbNo = new QPushButton(QStringLiteral("No   (N)"), this);
    pbCancel = new QPushButton(QStringLiteral("Cancel"), this);
    pbOk = new QPushButton(QStringLiteral("OK"), this);
    pbOk->setEnabled(false);
    for (QPushButton* b : {pbYes, pbNo, pbCancel, pbOk}) layout->addWidget(b);
    // Closes the dialog with the OK result 1.5 s after a segment is found, unless the user is
    // quicker.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(1500);
    connect(Timer1, &QTimer::timeout, this, [this] { done(1); });
    connect(pbYes, &QPushButton::clicked, this, [this] { Answer(true); });
    connect(pbNo, &QPushButton::clicked, this, [this] { Answer(false); });
    connect(pbCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(pbOk, &QPushButton::clicked, this, [this] { done(1); });
    ShowStage();
}

QString TfrmFindErrorSerment::RangeText() const { return QStringLiteral("Search Range %1..%2").arg(FMinSeg + 1).arg(FMaxSeg + 1); }

void TfrmFindErrorSerment::ShowStage() { Label3->setText(QStringLiteral("Stage %1").arg(FStage + 1)); }

void TfrmFindErrorSerment::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    if (t == QLatin1String("Y") || t == QLatin1String("y")) {
        Answer(true);
        return;
    }
    if (t == QLatin1String("N") || t == QLatin1String("n")) {
        Answer(false);
        return;
    }
    QDialog::keyPressEvent(e);
}

// Stage 0 asks about the whole range; later stages ask about its lower half, FMinSeg to FMidSeg.
// For 0..7 with the anomaly in 5: yes shows 0..3, no shows 4..5, yes shows 4..4, no leaves 5,
// reported as number 6.
void TfrmFindErrorSerment::Answer(bool yes)
{
    // The key presses arrive here even when the buttons are disabled, so the button state also
    // marks the search as finished.
    if (!SegmentsState().OverlayDrawn || !pbYes->isEnabled()) return;
    if (FStage == 0) {
        if (!yes) {
            Label2->setText(QStringLiteral("No abnormal segments"));
            Label2->setStyleSheet(QStringLiteral("color: red"));
            pbYes->setEnabled(false);
            pbNo->setEnabled(false);
            return;
        }
    } else if (yes) {
        FMaxSeg = FMidSeg;
    } else {
        FMinSeg = FMidSeg + 1;
    }
    // A range of one segment ends here on the first yes, without any halving.
    if (FMaxSeg - FMinSeg <= 0) {
        FBadIndex = FMinSeg;
        Label2->setText(QStringLiteral("Аbnormal segment №%1").arg(FBadIndex + 1));
        Label2->setStyleSheet(QStringLiteral("color: green; font-size: 12pt"));
        pbYes->setEnabled(false);
        pbNo->setEnabled(false);
        pbOk->setEnabled(true);
        pbOk->setFocus();
        Timer1->start();
        return;
    }
    FMidSeg = (FMinSeg + FMaxSeg) / 2;
    SetFirstSegment(FMinSeg);
    SetLastSegment(FMidSeg);
    AcqSegmentsAcquired = true;
    // Cleared before the timer starts, so a second quick answer cannot judge the old picture
    // against the new range.
    SegmentsState().OverlayDrawn = false;
    RestartOverlayBuildTimer();
    ++FStage;
    ShowStage();
}

void NoteSegmentOverlayDrawn() { SegmentsState().OverlayDrawn = true; }

TfrmFindErrorSerment* BadSegmentFinder() { return SegmentsState().Finder.data(); }

// Borrows the range and view mode settings for the search. The range is put back whatever the
// result; the mode is put back only when no segment was accepted.
void RunBadSegmentFinder()
{
    // The modal loop keeps handling events, so the command can come again while the dialog is
    // open.
    if (SegmentsState().Finder) return;
    // Each step of the search is a user's judgement of the overlay.
    RefuseWindowInRemoteCommand(QStringLiteral("Segment Finder"));
    const int first = GetFirstSegment(), last = GetLastSegment(), mode = GetSegmentViewMode();
    SetSegmentViewMode(1);
    AcqSegmentsAcquired = true;
    ShowAcquiredSegments();
    int result;
    int bad;
    {
        // The dialog lives in this block, so its answer and position are read, and the shared
        // pointer cleared, before it is destroyed.
        TfrmFindErrorSerment dlg(first, last);
        SegmentsState().Finder = &dlg;
        dlg.move(SegmentsState().FinderOffset);
        result = platform::ExecModal(dlg);
        SegmentsState().FinderOffset = dlg.pos();
        bad = dlg.BadIndex();
        SegmentsState().Finder = nullptr;
    }
    SetFirstSegment(first);
    SetLastSegment(last);
    // BadIndex stays -1 until a segment is found. Mode 2 then shows that segment over the overlay
    // of the full original range.
    if (result == 1 && bad >= 0) {
        SetSegmentViewMode(2);
        SetSelectedSegment(bad);
    } else {
        SetSegmentViewMode(mode);
    }
    AcqSegmentsAcquired = true;
    ShowAcquiredSegments();
}

void ForgetSegments()
{
    ResetSegmentCounters();
    DestroySegmentOverlays(true);
    SegmentsState().TimeTable.clear();
    HideSegmentTimeTable();
    // Makes the next Calculate see its maximum as new and pass it on to the segment count control.
    TMaxNSegments::Instance().FValue = 0;
    AcqSegmentsAcquired = AcqSegmentShown = AcqStopAfterSegments = false;
}
