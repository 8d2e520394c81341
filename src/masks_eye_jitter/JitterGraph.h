#pragma once
// The jitter graph window: a small resizable window that shows one graph of
// the running jitter analysis (a histogram, a composite of three histograms,
// or the data-dependent jitter of every pattern bit) on a pixel surface. The
// window never draws by itself: it posts a request (hide, redraw, click) that
// the jitter commands carry out later on the event loop. Colours are colour
// words (red in the low byte); times in seconds.
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;
class TJ_Obj;
class TJitterHist;
class TPanel;
class TScanLinesTextScreen;

// A request of a graph window: 0 hidden, 1 redraw, 2 click at X on the DDJ-versus-bit graph.
void PostJitterGraphRequest(int plot, int action, int x);

class TJitterGraphFrm : public QWidget {
public:
    explicit TJitterGraphFrm(QWidget* owner);
    ~TJitterGraphFrm() override;

    void SetParams(const QString& name, int noBtn, bool ddjVsBit);
    int BtnNum() const { return FBtnNum; }
    bool DDJvsBit() const { return FDDJvsBit; }
    // Button order: the last pressed button in the DDJ-versus-bit window,
    // otherwise last x 16 + before x 4 + oldest.
    int GetBtnsOrder() const;
    void SetBtnsColor(int cl1, int cl2, int cl3);
    void SetFullPattern(bool fullPattern);
    void WriteCompositeLabels(const QString& s1, const QString& s2, const QString& s3);
    void WriteLabel(const QString& s);
    // A button of the panel pressed (0..2).
    void PressComboButton(int b);
    // The surface is about to be rebuilt: nothing is drawn meanwhile.
    bool RebuildPending() const;
    // Rebuilds the drawing surface now (the timer's work) and asks for a redraw.
    void RebuildSurface();
    int Rebuilds() const { return FRebuilds; }

    TScanLinesTextScreen* Screen() const { return FScreen; }
    QLabel* SamplesLabel() const { return lblNSamples; }
    QLabel* ComboLabel(int i) const { return FComboLabels[i]; }
    TPanel* ComboButton(int i) const { return FComboBtns[i]; }
    QWidget* ComboPanel() const { return pnlComboPanel; }
    int LastBtn = 2, PredBtn = 1, OldestBtn = 0;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void LayoutComboPanel();
    void RefreshButtonColours();
    int FBtnNum = 0;
    bool FDDJvsBit = false;
    bool FClosing = false;
    int FColors[3] = {0, 0, 0};
    bool FEnabled[3] = {true, true, true};
    int FRebuilds = 0;
    QPushButton* Button1;
    QLabel* lblNSamples;
    QWidget* pnlComboPanel;
    TPanel* FComboBtns[3];
    QLabel* FComboLabels[3];
    QTimer* Timer1;
    TScanLinesTextScreen* FScreen = nullptr;
};

// Draws one graph of the analysis into its window (options 0 plain, 1 after a
// button, 2 a click at mouseX).
void BuildJitterGraph(TJ_Obj& J, TJitterGraphFrm* w, int plot, int options, int mouseX);
// One histogram on a surface: background, bars scaled to refHeight (its own
// highest bin when 0), and the time axis when asked.
void PaintJitterHist(const TJitterHist& h, TScanLinesTextScreen* s, int colour, double refHeight, bool axis,
                     bool background);
