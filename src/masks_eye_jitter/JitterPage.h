#pragma once
// The jitter page: a window with the "Jitter:" settings (analysis on or off,
// source, parameters, graph windows, measurement level), the progress of a
// running analysis and the jitter parameter list with its results. The main
// window's menu opens it through the "JitterPage" menu service.
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;
class TApplMenuPanel;

class TJitterPageFrm : public QWidget {
public:
    explicit TJitterPageFrm(QWidget* owner);
    // Progress and results from the analysis and the list.
    void RefreshResults();

    TApplMenuPanel* Panel() const { return FPanel; }
    QLabel* ProgressLabel() const { return FProgressLabel; }
    QProgressBar* ProgressBar() const { return FProgress; }
    QLabel* ResultsLabel() const { return FResults; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    TApplMenuPanel* FPanel;
    QLabel* FProgressLabel;
    QProgressBar* FProgress;
    QLabel* FResults;
    QTimer* FTimer;
};

// The page window when it exists; the shown page takes fresh results.
void RefreshJitterPage();
