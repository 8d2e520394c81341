/*
 * Draws the graphs of the jitter analysis on a pixel surface and runs the window around it. A
 * resize starts a short timer; when it fires, the surface is deleted, made anew and a redraw is
 * requested. Button presses and clicks on the surface also end in posted requests.
 * BuildJitterGraph then reads histograms or bit positions from the analysis, paints them and
 * writes captions and button states back to the window. The press order kept in the window and the
 * bit range kept in the analysis carry over from one drawing to the next.
 */
#include "masks_eye_jitter/JitterGraph.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "display/ScanLineScreen.h"
#include "framework/ControlBinding.h"
#include "framework/LanguageStrings.h"
#include "masks_eye_jitter/JitterAnalysis.h"

namespace {

constexpr int kBtnFace = 0xF0F0F0;  // the button face of the surfaces (a colour word)
constexpr int kPlotBack = 0x661111;

// The low byte is red and the third byte is blue, the reverse of the usual RRGGBB reading:
// 0x661111 gives red 0x11, green 0x11, blue 0x66, a dark blue.
QColor ColourOf(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A message text with its "%d" filled.
QString WithNumber(const QString& text, qint64 n) { return FillPercentS(text, {n}); }

// Lines and ellipses on the back bitmap.
void Line(TScanLinesTextScreen* s, int x0, int y0, int x1, int y1, int c)
{
    // The painter ends with this function. An image takes one active painter at a time, so it must
    // not be kept open across other drawing on the same bitmap.
    QPainter p(&s->BMP().Image());
    p.setPen(ColourOf(c));
    p.drawLine(x0, y0, x1, y1);
}

void Circle(TScanLinesTextScreen* s, int x, int y, int c)
{
    QPainter p(&s->BMP().Image());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(ColourOf(c));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPoint(x, y), 4, 4);
}

void Fill(TScanLinesTextScreen* s, int l, int t, int r, int b, int c)
{
    // Empty or inverted rectangles are dropped here, so callers need no check of their own. A
    // histogram bar whose height rounds to 0 arrives with t equal to b and leaves no mark.
    if (r <= l || b <= t) return;
    s->FillRect(TLTRB{l, t, r, b}, c, false);
}

} // namespace

// ---- the window -----------------------------------------------------------------------------

TJitterGraphFrm::TJitterGraphFrm(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("JitterGraphFrm"));
    resize(491, 282);
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    connect(Button1, &QPushButton::clicked, this, [this] { close(); });
    lblNSamples = new QLabel(this);
    lblNSamples->setObjectName(QStringLiteral("lblNSamples"));
    lblNSamples->hide();
    pnlComboPanel = new QWidget(this);
    pnlComboPanel->setObjectName(QStringLiteral("pnlComboPanel"));
    pnlComboPanel->hide();
    for (int i = 0; i < 3; ++i) {
        FComboBtns[i] = new TPanel(pnlComboPanel);
        FComboBtns[i]->setObjectName(QStringLiteral("pnlComboBtn%1").arg(i + 1));
        FComboBtns[i]->SetTag(i);
        FComboBtns[i]->installEventFilter(this);
        FComboLabels[i] = new QLabel(pnlComboPanel);
        FComboLabels[i]->setObjectName(QStringLiteral("lblCombo%1").arg(i + 1));
    }
    Timer1 = new QTimer(this);
    // Each resize event starts the timer again, so a drag of the window edge leads to one rebuild,
    // 200 ms after the last size change, instead of one per step.
    Timer1->setSingleShot(true);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { RebuildSurface(); });
    RefreshButtonColours();
}

TJitterGraphFrm::~TJitterGraphFrm() { FClosing = true; }

void TJitterGraphFrm::SetParams(const QString& name, int noBtn, bool ddjVsBit)
{
    FBtnNum = noBtn;
    setWindowTitle(InstrumentFamilyName() + QStringLiteral(" - ") + name);
    FDDJvsBit = ddjVsBit;
    RefreshButtonColours();
}

// With the starting order last 2, before 1, oldest 0 the composite answer is 2 * 16 + 1 * 4 + 0 =
// 36. In the DDJ-versus-bit window the answer is the bare button number, which DrawDDJvsBit
// compares with 1.
int TJitterGraphFrm::GetBtnsOrder() const { return FDDJvsBit ? LastBtn : LastBtn * 16 + PredBtn * 4 + OldestBtn; }

void TJitterGraphFrm::SetBtnsColor(int cl1, int cl2, int cl3)
{
    FColors[0] = cl1;
    FColors[1] = cl2;
    FColors[2] = cl3;
    RefreshButtonColours();
}

void TJitterGraphFrm::RefreshButtonColours()
{
    for (int i = 0; i < 3; ++i) {
        // A disabled button shows the plain button face, while its own colour stays in FColors and
        // returns when the button is enabled again.
        FComboBtns[i]->SetColor(FEnabled[i] ? ColourOf(FColors[i]) : ColourOf(kBtnFace));
        FComboBtns[i]->setEnabled(FEnabled[i]);
    }
}

void TJitterGraphFrm::SetFullPattern(bool fullPattern)
{
    // Used by the DDJ-versus-bit graph, where the outer buttons are just a colour key and the
    // middle one undoes the zoom. With the whole pattern in view there is nothing to undo, so it
    // is disabled too.
    FEnabled[0] = false;
    FEnabled[1] = !fullPattern;
    FEnabled[2] = false;
    RefreshButtonColours();
}

void TJitterGraphFrm::WriteCompositeLabels(const QString& s1, const QString& s2, const QString& s3)
{
    FComboLabels[0]->setText(s1);
    FComboLabels[1]->setText(s2);
    FComboLabels[2]->setText(s3);
    pnlComboPanel->show();
    LayoutComboPanel();
}

void TJitterGraphFrm::WriteLabel(const QString& s)
{
    lblNSamples->setText(s);
    lblNSamples->adjustSize();
    lblNSamples->show();
}

void TJitterGraphFrm::PressComboButton(int b)
{
    if (b < 0 || b > 2) return;
    // Pressing the button that is already last must not shift the order, or one index would stand
    // in it twice. In the DDJ-versus-bit window the order does not matter, so the press is noted
    // regardless.
    if (b != LastBtn || FDDJvsBit) {
        PredBtn = LastBtn;
        LastBtn = b;
        // The three indices 0, 1 and 2 add up to 3, so the oldest is what the other two leave.
        // From last 2, before 1, a press of 0 gives before 2, last 0 and oldest 3 - 2 - 0 = 1.
        if (!FDDJvsBit) OldestBtn = 3 - PredBtn - b;
    }
    PostJitterGraphRequest(FBtnNum, 1, 1);
}

bool TJitterGraphFrm::RebuildPending() const { return Timer1->isActive(); }

void TJitterGraphFrm::RebuildSurface()
{
    // Stopping the timer ends RebuildPending, without which BuildJitterGraph would refuse to draw
    // on the new surface. It also cancels a waiting rebuild when this method is called directly.
    Timer1->stop();
    delete FScreen;
    FScreen = new TScanLinesTextScreen(this);
    FScreen->setObjectName(QStringLiteral("ScanLinesTextScreen"));
    // The colour first: the surface takes it as the ground of its texts too,
    // so that the axis labels are black on the button face.
    FScreen->SetColor(kBtnFace);
    // The 33 rows left free hold the strip with the buttons and the sample count. A window of 491
    // by 282 gets a surface of 485 by 249; the lower limit of 10 keeps the size positive in a tiny
    // window.
    FScreen->SetDimensionAndScreenColor(3, 3, std::max(10, width() - 6), std::max(10, height() - 33));
    FScreen->SetTextColor(0);
    FScreen->installEventFilter(this);
    FScreen->show();
    ++FRebuilds;
    // The new surface holds no graph yet, so a plain redraw is asked for. Its last argument is 0,
    // since no button was pressed and the zoom must stay as it is.
    PostJitterGraphRequest(FBtnNum, 1, 0);
}

void TJitterGraphFrm::LayoutComboPanel()
{
    const int h = 30;
    Button1->setGeometry(width() - 80, height() - 28, 75, 25);
    lblNSamples->move(6, height() - 24);
    pnlComboPanel->setGeometry(0, height() - h, std::max(0, width() - 86), h);
    const int w = 20;
    const int spare = pnlComboPanel->width() - 3 * w - 28;
    // The captions get 65 pixels, or a third of the spare width when that is less. At a window
    // width of 491 the panel is 405 wide and spare is 405 - 60 - 28 = 317, so they start at 65 and
    // may grow to 105.
    int lw = spare < 195 ? std::max(0, spare / 3) : 65;
    // A caption wider than that in this font takes its own width, as long
    // as the three of them fit the panel.
    int widest = 0;
    for (const QLabel* l : FComboLabels) widest = std::max(widest, l->fontMetrics().horizontalAdvance(l->text()) + 2);
    lw = std::max(lw, std::min(widest, std::max(0, spare / 3)));
    const int left2 = w + lw + 12;
    const int left3 = left2 + w + lw + 12;
    const int lefts[3] = {0, left2, left3};
    for (int i = 0; i < 3; ++i) {
        FComboBtns[i]->setGeometry(lefts[i] + 4, 5, w, w);
        FComboLabels[i]->setGeometry(lefts[i] + 4 + w + 4, 5, lw, w);
    }
}

void TJitterGraphFrm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutComboPanel();
    Timer1->start();
}

void TJitterGraphFrm::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Reports the hiding of the window to the jitter commands. Once the destructor has set
    // FClosing no request is posted, since the window is going away by itself.
    if (!FClosing) PostJitterGraphRequest(FBtnNum, 0, 0);
}

bool TJitterGraphFrm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        for (int i = 0; i < 3; ++i)
            if (o == FComboBtns[i]) {
                // The press is consumed even when the button is disabled, so it does not travel on
                // to the widgets below.
                if (FEnabled[i]) PressComboButton(i);
                return true;
            }
        // The panel is first shown by WriteCompositeLabels at the end of a drawing, so a click
        // cannot zoom before a graph has been on the surface. The event is passed on afterwards.
        if (o == FScreen && FDDJvsBit && pnlComboPanel->isVisible())
            PostJitterGraphRequest(FBtnNum, 2, int(me->position().x()));
    }
    return QWidget::eventFilter(o, e);
}

// ---- drawing --------------------------------------------------------------------------------

void PaintJitterHist(const TJitterHist& h, TScanLinesTextScreen* s, int colour, double refHeight, bool axis,
                     bool background)
{
    const int W = s->BMP().Width(), H = s->BMP().Height();
    // Margins for the axis and the labels take 20 pixels or more on two sides. A surface below 40
    // pixels, which RebuildSurface allows, stays without a histogram.
    if (W < 40 || H < 40) return;
    if (background) Fill(s, 20, 1, W - 1, H - 20, kPlotBack);
    const double top = refHeight > 0 ? refHeight : double(h.GetMaxHighOfHist());
    // The highest bar reaches H - 26 rows above the base line at H - 20, which leaves a few free
    // rows at the top. An empty histogram gives scale 0 instead of a division by zero.
    const double scale = top > 0 ? (H - 26) / top : 0;
    const int base = H - 20;
    for (int i = 0; i <= 512; ++i) {
        const uint32_t n = h.Bin(i);
        if (n == 0) continue;
        // The 513 bins share W - 31 columns from column 23 on. At W = 485 a bin is 454 / 513 =
        // 0.88 columns wide, so bins 0 and 1 both start at 23; the minimum width of 1 below keeps
        // narrow bins visible.
        const int x0 = 23 + int(std::trunc(double(i) * (W - 31) / 513));
        const int x1 = std::max(x0 + 1, 23 + int(std::trunc(double(i + 1) * (W - 31) / 513)));
        // With a given refHeight a bin can be higher than the reference, and the limit keeps its
        // bar below the upper edge of the plot.
        const int up = std::min(base - 1, NearestInt(n * scale));
        Fill(s, x0, base - up, x1, base, colour);
    }
    if (axis) {
        Fill(s, 0, base, W, H, kBtnFace);
        for (int k = 0; k <= 2; ++k) {
            // The ticks stand at columns 23, the middle and W - 9, for minus half the time window,
            // 0 and plus half. The outer labels are aligned inwards so that they stay on the
            // surface.
            const int x = 23 + NearestInt(k * (W - 32) / 2.0);
            Fill(s, x, base, x + 1, base + 4, 0);
            const QString t = FormatValueWithEngPrefix(ammNone, 6, false, (k - 1) * h.GetHalfTime() * 1e12).trimmed() +
                              QStringLiteral("ps");
            s->PutTextAlignedAndRefreshRect(x, base + 5, t, k == 0 ? haLeft : (k == 1 ? haCenter : haRight), vaTop);
        }
    }
}

namespace {

void DrawDDJvsBit(TJ_Obj& J, TJitterGraphFrm* w, int options, int mouseX)
{
    TScanLinesTextScreen* s = w->Screen();
    const int W = s->BMP().Width(), H = s->BMP().Height();
    const int L = J.PatternLength();
    // A reference into the analysis, so a zoom made here is still in force at the next plain
    // redraw.
    TBitRange& r = J.BitRange();
    if (options == 2) ZoomInBitRange(r, L, mouseX, W);
    else if (options == 1 && w->GetBtnsOrder() == 1) ZoomOutBitRange(r, L);
    Fill(s, 40, 0, W, H, kBtnFace);
    Fill(s, 0, 0, 40, H, kBtnFace);
    Fill(s, 40, 1, W - 1, H - 20, kPlotBack);
    const int n = r.BitLast - r.Bit0 + 1;
    // Columns for one bit. At W = 485 a pattern of 127 bits gets 434 / 127 = 3.4, enough for the
    // bit levels below, while 145 bits get 2.99 and show the jitter points alone.
    const double perBit = double(W - 51) / std::max(1, n);
    const int middle = (H - 21) / 2 + 1;
    const double span = J.Hist(TJ_Obj::hDDJ).GetFullTime();
    const double scale = span > 0 ? (H - 31) / span : 0;
    const int half = (H - 31) / 2;
    auto xOf = [&](int bit) { return 43 + NearestInt((bit - r.Bit0) * perBit); };
    if (perBit >= 3) {
        // The level before the first shown bit comes from the end of the pattern when Bit0 is 0.
        // The remainder of -1 is negative in C++, so L is added: with L = 127, (-1 + 127) % 127 =
        // 126.
        int prevY = middle + (J.BitValue(((r.Bit0 - 1) % L + L) % L) ? -half : half);
        for (int b = r.Bit0; b <= r.BitLast + 1; ++b) {
            const int y = middle + (J.BitValue(b % L) ? -half : half);
            const int x = xOf(b);
            Line(s, x, prevY, x, y, 0xFF0000);
            Line(s, x, y, std::min(W - 2, xOf(b + 1)), y, 0xFF0000);
            prevY = y;
        }
    }
    int earliest = -1, latest = -1, prevX = -1, prevY = 0;
    for (int b = r.Bit0; b <= r.BitLast; ++b) {
        const double p = J.BitPosition(b);
        // A position of exactly -2.0 takes a bit out of the graph: it gets no point, the line
        // joins its neighbours, and it cannot become the earliest or latest edge.
        if (p == -2.0) continue;
        const int x = xOf(b);
        const int y = std::clamp(middle - NearestInt(p * scale), 2, H - 22);
        Fill(s, x - 2, y - 2, x + 2, y + 2, 0xFFFF);
        if (prevX >= 0) Line(s, prevX, prevY, x, y, 0xFFFF);
        prevX = x;
        prevY = y;
        if (earliest < 0 || p < J.BitPosition(earliest)) earliest = b;
        if (latest < 0 || p > J.BitPosition(latest)) latest = b;
    }
    for (int which = 0; which < 2; ++which) {
        const int b = which == 0 ? earliest : latest;
        if (b < 0) continue;
        const int y = std::clamp(middle - NearestInt(J.BitPosition(b) * scale), 2, H - 22);
        Circle(s, xOf(b), y, which == 0 ? 0x8000 : 0x0000FF);
    }
    const double halfSpan = span / 2;
    // Rows count downwards, so the first label, the negative half, belongs to the lowest row. With
    // H = 249 the rows are 224, 115 and 6.
    const int ys[3] = {middle + half, middle, middle - half};
    for (int k = 0; k < 3; ++k) {
        Fill(s, 37, ys[k], 40, ys[k] + 1, 0);
        s->PutTextAlignedAndRefreshRect(
            36, ys[k], FormatValueWithEngPrefix(ammBoth, 3, false, (k - 1) * halfSpan).trimmed() + QStringLiteral("s"),
            haRight, vaCenter);
    }
    const int bitsShown[3] = {r.Bit0, r.Bit0 + (r.BitLast - r.Bit0) / 2, r.BitLast};
    for (int k = 0; k < 3; ++k) {
        const int x = xOf(bitsShown[k]);
        Fill(s, x, H - 20, x + 1, H - 17, 0);
        s->PutTextAlignedAndRefreshRect(x, H - 16, WithNumber(GetS(QStringLiteral("n_bit")), bitsShown[k]),
                                        k == 0 ? haLeft : (k == 1 ? haCenter : haRight), vaTop);
    }
    w->WriteCompositeLabels(GetS(QStringLiteral("EarlestEdge")), GetS(QStringLiteral("UNDO_ZOOM")),
                            GetS(QStringLiteral("LatestEdge")));
    w->SetBtnsColor(0x8000, 0xFF0000, 0x0000FF);
    w->SetFullPattern(r.Bit0 == 0 && r.BitLast == L - 1);
}

} // namespace

void BuildJitterGraph(TJ_Obj& J, TJitterGraphFrm* w, int plot, int options, int mouseX)
{
    // While a rebuild waits, the present surface is about to be deleted. Dropping the drawing
    // loses nothing, because RebuildSurface posts a redraw of its own.
    if (!w || !w->Screen() || w->RebuildPending() || plot < 0 || plot >= kJtrPlots) return;
    TScanLinesTextScreen* s = w->Screen();
    const QString samples = WithNumber(GetS(QStringLiteral("Samples_n")), J.Hist(TJ_Obj::hTotal).GetAllHistPoints());
    // A graph of an analysis that has no round yet is empty: what the window
    // showed belongs to an earlier analysis.
    static const int kFirstHist[kJtrPlots] = {TJ_Obj::hRJ, TJ_Obj::hDDJ, TJ_Obj::hTotal, TJ_Obj::hTotal,
                                              TJ_Obj::hDDJ, TJ_Obj::hDDJ, -1};
    if (kFirstHist[plot] >= 0 && J.Hist(kFirstHist[plot]).GetAllHistPoints() == 0) {
        s->FillScrWithDefaultColor();
        w->WriteLabel(QString());
        s->UpdateAllScreen();
        return;
    }
    auto single = [&](int hist, int colour) {
        const TJitterHist& h = J.Hist(hist);
        s->FillScrWithDefaultColor();
        PaintJitterHist(h, s, colour, 0, true, true);
        w->WriteLabel(samples);
    };
    switch (plot) {
    case jpRJPJHist: single(TJ_Obj::hRJ, 0x3366FF); break;
    case jpDDJHist: single(TJ_Obj::hDDJ, 0xFF6666); break;
    case jpTJHist: single(TJ_Obj::hTotal, 0x80FF80); break;
    case jpCompHist:
    case jpCompDDJHist: {
        const bool comp = plot == jpCompHist;
        const int hists[3] = {comp ? TJ_Obj::hTotal : TJ_Obj::hDDJ, comp ? TJ_Obj::hCompRJ : TJ_Obj::hDDJRise,
                              comp ? TJ_Obj::hCompDDJ : TJ_Obj::hDDJFall};
        const int colours[3] = {comp ? 0x80FF80 : 0xFF6666, comp ? 0x3366FF : 0x66FFFF, comp ? 0xFF6666 : 0x9966CC};
        s->FillScrWithDefaultColor();
        // The composite of total jitter scales each histogram to its own highest bin. The edge
        // composite measures rising and falling edges against the histogram of both, so their
        // heights can be compared.
        const double ref = comp ? 0 : double(J.Hist(hists[0]).GetMaxHighOfHist());
        // The oldest button's histogram is painted first and the last pressed one ends on top. The
        // background goes with the first pass, since later it would wipe out the bars, and the
        // axis with the last.
        const int order[3] = {w->OldestBtn, w->PredBtn, w->LastBtn};
        for (int k = 0; k < 3; ++k) {
            const int b = order[k];
            PaintJitterHist(J.Hist(hists[b]), s, colours[b], comp || b == 0 ? 0 : ref, k == 2, k == 0);
        }
        if (comp)
            w->WriteCompositeLabels(GetS(QStringLiteral("TJ")), GetS(QStringLiteral("RJ_PJ")), GetS(QStringLiteral("DDJ")));
        else
            w->WriteCompositeLabels(GetS(QStringLiteral("All Edges")), GetS(QStringLiteral("Rising Edges")),
                                    GetS(QStringLiteral("Falling Edges")));
        w->SetBtnsColor(colours[0], colours[1], colours[2]);
        break;
    }
    case jpDDJvsBit:
        DrawDDJvsBit(J, w, options, mouseX);
        break;
    default: return;  // the bathtub draws nothing
    }
    s->UpdateAllScreen();
}
