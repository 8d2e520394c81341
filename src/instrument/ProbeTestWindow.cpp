/*
 * Runs a modal service window that sends short hexadecimal commands to the probe and appends each
 * answer to a text memo. Most buttons do one exchange and finish; the series instead reads once
 * per timer shot, re-arms the timer after each reading and ends in a statistics table. A static
 * state outlives the window and holds the +12 V choice, the last channel codes and a pointer to
 * the open form. The alarm windows are computed from those stored codes, so the codes should be
 * read first. Opening the window stops the run, and closing it puts the earlier run control back.
 */
#include "instrument/ProbeTestWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "waveforms/AcquisitionState.h"
#include "instrument/AcquisitionHooks.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "instrument/FrontPanel.h"
#include "instrument/TypedSetters.h"
#include "platform/ModalLoop.h"
#include "platform/TextFormat.h"
#include "waveforms/SignalIndex.h"

namespace {

constexpr int kProbePauseMs = 2;
// Indexed by the position of a code in the answer, not by channel. All names are five characters
// wide so the statistics rows line up; a dash marks a position without a channel name.
const char* const kIndexNames[8] = {"  -  ", "  -  ", " Ch3 ", " Ch4 ", " Ch1 ", " Ch2 ", "  -  ", "  -  "};

struct TProbeTestState {
    bool Plus12V = false;
    std::array<uint16_t, 4> ChannelCodes{0, 0, 0, 0};
    // Not owned: it points to the form on the stack of ShowTestProbeForm and is set only while
    // that call is running.
    TfrmTestProbe* Form = nullptr;
};

TProbeTestState& ProbeTest()
{
    static TProbeTestState s;
    return s;
}

QString Read(const QString& frame, int bytes) { return ProbeTransact(frame, bytes, true, kProbePauseMs); }

} // namespace

std::array<uint16_t, 4> ProbeTestChannelCodes() { return ProbeTest().ChannelCodes; }
bool ProbeTestPlus12V() { return ProbeTest().Plus12V; }
// Leaves the form pointer alone, since a window may be open when this is called.
void ResetProbeTestState()
{
    ProbeTest().Plus12V = false;
    ProbeTest().ChannelCodes = {0, 0, 0, 0};
}

TfrmTestProbe::TfrmTestProbe(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("frmTestProbe"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFont(QFont(QStringLiteral("Liberation Mono"), 9));
    // The doubled ampersand shows as one; a single one would mark a keyboard shortcut.
    btnClear = new QPushButton(QStringLiteral("Clear && Read ID"), this);
    btnStartNNN = new QPushButton(this);
    btnADC_Codes = new QPushButton(QStringLiteral("ADC Codes"), this);
    btnGetAlarm = new QPushButton(QStringLiteral("Get Alarm"), this);
    btnSetFrames = new QPushButton(QStringLiteral("Set Frames"), this);
    btnCopy = new QPushButton(QStringLiteral("Copy"), this);
    btnExit = new QPushButton(QStringLiteral("Exit"), this);
    cbPlus12V = new QCheckBox(QStringLiteral("+12 V"), this);
    Timer3 = new QTimer(this);
    Timer3->setInterval(10);
    // One shot at a time: the next reading is scheduled only when the current one is finished, so
    // slow answers delay the series and do not pile up.
    Timer3->setSingleShot(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    auto* row = new QHBoxLayout();
    for (QWidget* w : std::initializer_list<QWidget*>{btnClear, btnStartNNN, btnADC_Codes, btnGetAlarm, btnSetFrames,
                                                      cbPlus12V, btnCopy, btnExit})
        row->addWidget(w);
    layout->addLayout(row);
    resize(900, 600);

    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnStartNNN, &QPushButton::clicked, this, [this] { btnStartNNNClick(); });
    connect(btnADC_Codes, &QPushButton::clicked, this, [this] { btnADC_CodesClick(); });
    connect(btnGetAlarm, &QPushButton::clicked, this, [this] { btnGetAlarmClick(); });
    connect(btnSetFrames, &QPushButton::clicked, this, [this] { btnSetFramesClick(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
    FormCreate();
    // Connected after the restore, so that showing the kept choice sends nothing.
    connect(cbPlus12V, &QCheckBox::clicked, this, [this] { cbPlus12VClick(); });
}

TfrmTestProbe::~TfrmTestProbe() { FormDestroy(); }

void TfrmTestProbe::FormCreate()
{
    btnStartNNN->setText(QStringLiteral("Start %1").arg(kSeriesLength));
    cbPlus12V->setChecked(ProbeTest().Plus12V);
    for (TStat& s : Sts) s.NewStat();
}

void TfrmTestProbe::FormDestroy() { Timer3->stop(); }

void TfrmTestProbe::AddToMemo(const QString& text)
{
    QString t = text;
    // The longest sequence must go first. If "\r\n" were replaced before it, "\r\r\n" would shrink
    // to "\r\n" and its remaining carriage return would then become a second line break.
    t.replace(QLatin1String("\r\r\n"), QLatin1String("\n"));
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A text ending in a line break ends with an empty line of its own.
    Memo1->appendPlainText(t);
}

QString TfrmTestProbe::MemoText() const { return Memo1->toPlainText(); }

void TfrmTestProbe::btnClearClick()
{
    Memo1->clear();
    AddToMemo(QStringLiteral("Read device type (0x01):    ") + Read(QStringLiteral("1"), 8));
    QString id = Read(QStringLiteral("2 99"), 16);
    // Groups of four bytes; positions past the end are left alone.
    for (int at : {36, 24, 12})
        if (at <= id.size()) id.insert(at, QLatin1Char(' '));
    AddToMemo(QStringLiteral("Read Unique ID (0x02 0x99): ") + id + QStringLiteral("\r\r\n"));
}

void TfrmTestProbe::btnADC_CodesClick()
{
    TFrontPanelSenseCodes codes{};
    // On failure the codes from the last good reading stay stored, and the alarm windows would
    // still be computed from them.
    if (!ReadFrontPanelSenseCodes(codes)) {
        AddToMemo(QStringLiteral("\r\nADC Codes:   no valid answer"));
        return;
    }
    // Only inputs 2 to 5 are taken, and each is filed under its channel. The mapping must yield 0
    // to 3, because it indexes an array of four without a check.
    for (int k = 2; k <= 5; ++k) ProbeTest().ChannelCodes[size_t(GetFrontPanelChannelOfAdc(k))] = codes[size_t(k)];
    const auto& c = ProbeTest().ChannelCodes;
    AddToMemo(FormatC("\r\nADC Codes:   Ch1=0x%.4X (%d);    Ch2=0x%.4X (%d);    Ch3=0x%.4X (%d);    Ch4=0x%.4X (%d)",
                      c[0], c[0], c[1], c[1], c[2], c[2], c[3], c[3]));
}

void TfrmTestProbe::btnSetFramesClick()
{
    for (int k = 0; k < 8; ++k) {
        // Inputs that carry no channel keep the full range 0 to 65535, which no 16-bit code can
        // leave. Channel inputs get a window around the stored code, which is zero if no codes
        // have been read yet.
        int high = 0xFFFF, low = 0;
        if (IsFrontPanelAdcInput(k)) CalcFrontPanelAlarmWindow(ProbeTest().ChannelCodes[size_t(GetFrontPanelChannelOfAdc(k))], high, low);
        SetFrontPanelAlarmWindow(k, high, low);
        AddToMemo(FormatC("\r\nLimits for ADC[%d] Setted:  %d .. %d", k, low, high));
    }
}

void TfrmTestProbe::btnGetAlarmClick()
{
    const QString answer = Read(QStringLiteral("2 07 0"), 2);
    uint32_t bytes[3] = {};
    const bool ok = HexListToArray(answer, bytes, 2) == 2;
    QString bits, names;
    for (int k = 0; k < 8; ++k) {
        // Bit k of the first byte belongs to input k, and the bits are printed lowest first: 0x14
        // gives " 0 0 1 0 1 0 0 0". An unusable answer also prints zeros, so the raw answer is
        // shown in the same line.
        const bool set = ok && (bytes[0] >> k & 1u) != 0;
        bits += set ? QStringLiteral(" 1") : QStringLiteral(" 0");
        if (set)
            names += IsFrontPanelAdcInput(k) ? QLatin1Char(' ') + FormatChannelName(GetFrontPanelChannelOfAdc(k))
                                             : QStringLiteral(" ?");
    }
    // The second byte is only tested for being non-zero.
    const QString reset = ok && bytes[1] != 0 ? QStringLiteral("Rst") : QStringLiteral("NO Rst");
    AddToMemo(QStringLiteral("\r\nCmnds: 0x02 0x07 0x00;  Answ = ") + answer + QStringLiteral("   ") +
              QStringLiteral(" (%1) - %2 - %3\r\n").arg(bits, names, reset));
}

void TfrmTestProbe::btnStartNNNClick()
{
    // A press while the next reading is pending is ignored; otherwise the counter and statistics
    // would be cleared in the middle of a series.
    if (Timer3->isActive()) return;
    FN = 0;
    for (TStat& s : Sts) s.NewStat();
    AddToMemo(QStringLiteral("\r\nCmnds:   (0x02 0x60 0x00)          (0x02 0x60 0x01)\r\n"));
    Timer3->start();
}

void TfrmTestProbe::Timer3Timer()
{
    Timer3->stop();
    QString line = FormatC("%.2d   ", FN);
    const QString low = Read(QStringLiteral("2 60 0"), 8);
    const QString high = Read(QStringLiteral("2 60 1"), 8);
    line += low + QStringLiteral("   ") + high + QStringLiteral("   ");
    uint32_t bytes[17] = {};
    // The blank keeps the last byte of the first answer apart from the first byte of the second.
    // All sixteen bytes are required, so half a reading never enters the statistics.
    if (HexListToArray(low + QLatin1Char(' ') + high, bytes, 16) == 16) {
        QString codes;
        for (int k = 0; k < 8; ++k) {
            // High byte first: 0x12 and 0x34 give 0x12 * 256 + 0x34 = 0x1234, or 4660.
            const uint32_t code = bytes[2 * k] * 256u + bytes[2 * k + 1];
            codes += FormatC("%.4X", code);
            // The wider gap after the fourth code shows where the second answer begins.
            if (k < 7) codes += k == 3 ? QStringLiteral("   ") : QStringLiteral(" ");
            Sts[size_t(k)].AddItem(double(code));
        }
        line += QLatin1Char('(') + codes + QLatin1Char(')');
    } else {
        // A reading that is no sixteen bytes is shown as it came and not counted.
        line += QStringLiteral("(?)");
    }
    AddToMemo(line);
    // Unusable readings count as well, so the series ends after 40 attempts even if the probe
    // never answers properly. The statistics may then hold fewer than 40 items.
    ++FN;
    if (FN < kSeriesLength)
        Timer3->start();
    else
        StatisticsReport();
}

void TfrmTestProbe::StatisticsReport()
{
    AddToMemo(FormatC("\r\nStatistics of %d measurements", kSeriesLength));
    AddToMemo(QStringLiteral("------------------------------------"));
    for (int k = 0; k < 8; ++k) {
        const TStat& s = Sts[size_t(k)];
        // Minimum and maximum are asked for only when there is at least one item, and the
        // deviation only from two; otherwise zeros are printed.
        const long long mn = s.n() > 0 ? static_cast<long long>(NearestInt64(s.Min())) : 0;
        const long long mx = s.n() > 0 ? static_cast<long long>(NearestInt64(s.Max())) : 0;
        const double sd = s.n() > 1 ? s.D() : 0.0;
        AddToMemo(FormatC("   Channel %d (%s):  Mean = %7.1f; Min = %.5lld; Max = %.5lld; Max-Min = %.5lld; StdDev = %fd",
                          k + 1, kIndexNames[k], s.M(), mn, mx, mx - mn, sd));
        if (k == 3) AddToMemo(QString());
    }
}

void TfrmTestProbe::cbPlus12VClick()
{
    ProbeTest().Plus12V = cbPlus12V->isChecked();
    // The check box changes just the byte after "2 93 0": 3C when checked, 00 when not. The three
    // bytes that follow stay the same.
    SendProbeCommand(QStringLiteral("2 93 0 ") + (ProbeTest().Plus12V ? QStringLiteral("3C") : QStringLiteral("00")) +
                     QStringLiteral(" 3C 3C 3C"));
}

void TfrmTestProbe::btnCopyClick()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(MemoText());
}

TfrmTestProbe* TestProbeForm() { return ProbeTest().Form; }

void ShowTestProbeForm(QWidget* owner)
{
    // A second call neither opens nor raises anything; it returns while the first window stays in
    // charge.
    if (ProbeTest().Form) return;  // open already
    // Must be read before RunControlStop, or the stopped state would be what is restored at the
    // end.
    const int runControl = GetRunControl();
    TfrmTestProbe form(owner);
    ProbeTest().Form = &form;
    RunControlStop();
    platform::ExecModal(form);
    // Cleared before the form goes out of scope, so TestProbeForm cannot return a destroyed
    // window.
    ProbeTest().Form = nullptr;
    SetRunControl(runControl);
}
