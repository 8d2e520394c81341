#pragma once
// Segmented acquisition: the instrument records up to 1,024 short records,
// one per trigger, each with a trigger time stamp (4 ns units) and a trigger
// delay (seconds), and then delivers their samples one segment after the
// other. This module keeps the segments' time stamps and delays as the
// decoder meets them (SegmentStream.h places the bodies), shows one segment
// in the traces or an overlay of a range of segments on each screen, keeps
// the segments' time table and runs the guided search for an abnormal
// segment. It sits with the settings: their changes redraw what it shows.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "framework/LanguageForm.h"
#include "waveforms/WaveformDatabase.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

inline constexpr int kMaxAcqSegments = 1024;

extern int32_t AcqSegmentCounter;
extern int32_t AcqSegmentBody;
extern bool AcqSegmentsAcquired;
extern bool AcqSegmentShown;
extern bool AcqStopAfterSegments;

// ---- the segment table ------------------------------------------------------------------
// A segmented acquisition in real-time sampling is being received.
bool IsSegmentedRun();
// Launch: both counters to -1, the overflow mark cleared.
void ResetSegmentCounters();
// Code 20046: time stamp words (low, high, top). Fewer than two is an assertion failure.
void StoreSegmentTimeStamp(const int16_t* words, int count);
void StoreSegmentTriggerDelay(double delay);
// Trigger time of a segment in seconds (4 ns units of the time stamp), and
// the trigger delay its body is placed with.
double SegmentTriggerTime(int segment);
double SegmentTriggerDelay(int segment);
// The segments a run may hold: the asked count, at most kMaxAcqSegments.
int SegmentLimit();
// Segments beyond what the run may hold arrived and were dropped.
void NoteSegmentOverflow();
// The sequence has ended: its overflow is kept for the last run and said,
// and the overlays are to be built afresh.
void NoteSegmentedRunEnded();
// Segments announced beyond the asked count were dropped in the last run.
bool SegmentOverflowInLastRun();

// ---- showing ----------------------------------------------------------------------------
void ShowAcquiredSegments();
void ShowSegmentInSignals(int segment);
void ClearSegmentShown();
// The display's shown-on-screen test: in a segmented acquisition only once a segment is shown.
bool IsSegmentViewReady();
// Run/Stop in segmented mode: the run ends at the end of the current sequence.
void RequestStopAfterSegment();
// Repaint of the overlay at the next turn of the event loop; the build timer
// (a short delay) for edits of the segment range.
void RequestSegmentOverlayRepaint();
void RestartOverlayBuildTimer();

// The hit accumulation of one YT screen: 4,000 columns of 1,024 rows.
class TSegmOverlayObj : public TDB_CustomObj {
public:
    explicit TSegmOverlayObj(int screen);
    void ClearHits();
    void AddSignalToMe(int source, int firstSgm, int lastSgm);
    void AddPoint(int x, int y);
    void FlushColumn();
    bool MustRedraw() const { return FMustRedraw; }
    void SetMustRedraw(bool v) { FMustRedraw = v; }
    int Screen() const { return FScreen; }

    int FCurrentAbscissX = -1;
    int FMinCurrentAbsc = 0, FMaxCurrentAbsc = 0, FLastYCurrentAbsc = 0;

private:
    void AddHits(int column, int lo, int hi);
    int FScreen;
    bool FMustRedraw = false;
};
void BuildSegmentOverlays(bool rebuildAll);
void DestroySegmentOverlays(bool keepLayers);
TSegmOverlayObj* SegmentOverlay(int screen);

// ---- maximum segment count -----------------------------------------------------------------
class TMaxNSegments {
public:
    static TMaxNSegments& Instance();
    void Calculate();
    int Value() const { return FValue; }
    int FValue = 0;
};

// ---- time table --------------------------------------------------------------------------------
void BuildSegmentTimeTable(int channel);
QString SegmentTimeTableText();
void ShowSegmentTimeTable();
void HideSegmentTimeTable();
void RefreshSegmentTimeTable();
QWidget* SegmentTimeTableWindow();
// "Acq:Segment:TimeTable" after-change.
void TimeTableAfter(class TAppleHandler* h);

class TfrmSegmentTime : public TLanguageForm {
public:
    explicit TfrmSegmentTime(QWidget* parent = nullptr);
    QPlainTextEdit* Memo;

protected:
    void hideEvent(QHideEvent* e) override;
};

// ---- the abnormal-segment search ----------------------------------------------------------------
class TfrmFindErrorSerment : public QDialog {
public:
    explicit TfrmFindErrorSerment(int first, int last, QWidget* parent = nullptr);
    // Y or y / N or n, honoured once the overlay of the previous answer is drawn.
    void Answer(bool yes);
    int BadIndex() const { return FBadIndex; }
    int Stage() const { return FStage; }
    QString RangeText() const;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* pbYes;
    QPushButton* pbNo;
    QPushButton* pbCancel;
    QPushButton* pbOk;
    QTimer* Timer1;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ShowStage();
    int FMinSeg, FMaxSeg, FMidSeg = 0, FStage = 0, FBadIndex = -1;
};
// "Acq:Segment:FindBadSgmnt".
void RunBadSegmentFinder();
TfrmFindErrorSerment* BadSegmentFinder();
// The overlay of the finder's last answer was drawn.
void NoteSegmentOverlayDrawn();

// Back to no segments (a new program run).
void ForgetSegments();
