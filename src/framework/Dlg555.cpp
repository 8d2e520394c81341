/*
 * Builds a question window on the stack, gets one answer and returns it as a modal result.
 * ShowDlg555 drives the rest: it sets the focus rule, fills in the texts, which also hides unused
 * buttons and picks the focused one, then sizes the message area, and last either answers without
 * a window or centres the form and runs it modally. That order matters, because the focus choice
 * reads the rule and the compact sizing starts from the label height the constructor set. The two
 * helpers at the end are fixed ways of calling it.
 */
#include "framework/Dlg555.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QShowEvent>

#include "framework/Buttons.h"
#include "framework/Interpreter.h"
#include "framework/ProgramState.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"

namespace {

const QString kNotUsed = QStringLiteral("N/U");

constexpr int kClientWidth = 495;
constexpr int kClientHeight = 220;
constexpr int kLinePixels = 16;
// The message label as the window is laid out; a text that is not compact
// has the whole height down to the buttons.
constexpr int kLabelTop = 12;
constexpr int kLabelHeight = 60;
// 220 - 64 = 156, so a label starting at 12 ends at 168, 12 pixels above the buttons, whose top is
// at 180.
constexpr int kLabelFullHeight = kClientHeight - 64;

// The comparison is exact, so an empty caption or "n/u" still shows its button.
bool Visible(const QString& text) { return text != kNotUsed; }

TApplePassiveBtn* MakeButton(QWidget* parent, int result, int left)
{
    auto* b = new TApplePassiveBtn(parent);
    b->SetModalResult(result);
    b->setGeometry(left, kClientHeight - 40, 120, 30);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

int ChooseDlg555Focus(bool ignoreVisible, bool okVisible, bool cancelVisible, Tfocus focus)
{
    // 1 Ignore, 2 OK, 3 Cancel in the order of each focus rule.
    static constexpr int kOrder[3][3] = {{1, 2, 3}, {2, 1, 3}, {3, 2, 1}};
    const bool visible[4] = {false, ignoreVisible, okVisible, cancelVisible};
    // Takes the first visible button in the row of the rule: with tfRight and Cancel hidden, the
    // row 3, 2, 1 gives 2 when OK is visible.
    for (int b : kOrder[focus])
        if (visible[b]) return b;
    return 0;
}

TfrmDlg555::TfrmDlg555(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    f.setBold(true);
    setFont(f);
    resize(kClientWidth, kClientHeight);

    Label1 = new QLabel(QStringLiteral("!"), this);
    QFont sign(QStringLiteral("Batang"));
    sign.setPixelSize(128);
    Label1->setFont(sign);
    Label1->setStyleSheet(QStringLiteral("color: red"));
    Label1->setGeometry(8, 8, 70, 150);

    Label2 = new QLabel(this);
    QFont text(QStringLiteral("Arial"));
    text.setPointSize(10);
    text.setBold(true);
    Label2->setFont(text);
    Label2->setStyleSheet(QStringLiteral("color: navy"));
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setGeometry(90, kLabelTop, kClientWidth - 102, kLabelHeight);

    bpIgnore = MakeButton(this, kDlg555Ignore, 40);
    bpOK = MakeButton(this, kDlg555OK, 187);
    bpCancel = MakeButton(this, kDlg555Cancel, 334);
}

void TfrmDlg555::SetText(const QString& Titul, const QString& aText, const QString& BCancel, const QString& BOk,
                         const QString& BIgnire)
{
    setWindowTitle(Titul);
    Label2->setText(aText);
    // Both arrays run Ignore, OK, Cancel, while the parameters come in the reverse order.
    TApplePassiveBtn* buttons[3] = {bpIgnore, bpOK, bpCancel};
    const QString texts[3] = {BIgnire, BOk, BCancel};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->SetCaption(texts[i]);
        buttons[i]->SetSwitherVisible(Visible(texts[i]));
    }
    // Escape answers a visible Cancel, Enter a visible OK.
    bpCancel->SetCancel(Visible(BCancel));
    bpOK->SetDefault(Visible(BOk));
    FActiveButton = ChooseDlg555Focus(Visible(BIgnire), Visible(BOk), Visible(BCancel), FFocus);
}

void TfrmDlg555::ApplyCompact(const QString& Text)
{
    // Only '\r' counts as a line break, so "\r\n" is one break. Five of them give 6 lines, which
    // need 96 pixels; with the label at 60 the window grows by 36 to 256 and the buttons move from
    // 180 to 216. Up to three lines fit in the 60 pixels and change nothing.
    const int lines = 1 + int(Text.count(QLatin1Char('\r')));
    const int need = lines * kLinePixels;
    if (Label2->height() < need) {
        const int grow = need - Label2->height();
        resize(width(), height() + grow);
        Label2->resize(Label2->width(), need);
        for (TApplePassiveBtn* b : {bpIgnore, bpOK, bpCancel}) b->move(b->x(), b->y() + grow);
    }
    // Qt hides a widget whose window flags change, so this has to happen before the form is shown.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("QDialog { background-color: #FFFFE1; }"));
}

int TfrmDlg555::FocusedResult() const
{
    switch (FActiveButton) {
    case 1: return kDlg555Ignore;
    case 2: return kDlg555OK;
    case 3: return kDlg555Cancel;
    default: return kDlg555Cancel;
    }
}

void TfrmDlg555::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    TApplePassiveBtn* buttons[4] = {nullptr, bpIgnore, bpOK, bpCancel};
    // With 0 no button is visible, and the focus stays where Qt puts it.
    if (FActiveButton >= 1 && FActiveButton <= 3) buttons[FActiveButton]->setFocus(Qt::OtherFocusReason);
}

int ShowDlg555(const QString& Caption, const QString& Text, const QString& IgnoreText, const QString& OKText,
               const QString& CancelText, bool ShowSign, Tfocus Focus, bool Compact)
{
    // Owned and centred by the main window; before it exists, by the window in front.
    QWidget* owner = MainWindowWidget();
    if (!owner) owner = QApplication::activeWindow();
    TfrmDlg555 form(owner);
    // Must precede SetText, which picks the focused button by FFocus.
    form.FFocus = Focus;
    form.Label1->setVisible(ShowSign);
    form.SetText(Caption, Text, CancelText, OKText, IgnoreText);
    if (Compact) form.ApplyCompact(Text);
    else form.Label2->resize(form.Label2->width(), kLabelFullHeight);
    // Headless the script answers; inside a remote command nobody is there
    // to press a button, so the window's default button answers, and no
    // window opens to wait for no one.
    if (platform::IsHeadless() || RemoteCommandRunning()) {
        const int answer = platform::IsHeadless()
                               ? platform::HeadlessDialogs()->AskForm(QStringLiteral("three-button"), Caption, Text,
                                                                      {IgnoreText, OKText, CancelText},
                                                                      form.FocusedResult())
                               : form.FocusedResult();
        // Only a visible button can be pressed; anything else closes the window.
        if (answer == kDlg555Ignore && Visible(IgnoreText)) return answer;
        if (answer == kDlg555OK && Visible(OKText)) return answer;
        if (answer == kDlg555Cancel && Visible(CancelText)) return answer;
        return kDlg555Cancel;
    }
    if (QWidget* owner = form.parentWidget()) {
        const QRect r = owner->geometry();
        form.move(r.center() - QPoint(form.width() / 2, form.height() / 2));
    }
    const int result = platform::ExecModal(form);
    // Any other result, such as the 0 of QDialog::Rejected, is reported as Cancel, so callers see
    // only 5, 1 or 2.
    return result == kDlg555Ignore || result == kDlg555OK ? result : kDlg555Cancel;
}

bool AskTwiceConfirmation(const QString& Caption, const QString& Text, const QString& OKText,
                          const QString& CancelText, const QString& Question)
{
    // The second question is asked only after an OK. Its focus starts on No, so inside a remote
    // command that is not headless, where the focused button answers, the result is false.
    if (ShowDlg555(Caption, Text, kNotUsed, OKText, CancelText, true, tfRight, false) != kDlg555OK) return false;
    return ShowDlg555(QStringLiteral("Confirmation"),
                      Question + QStringLiteral("\r\r\r\r\n                   Are you sure?"), kNotUsed,
                      QStringLiteral("Yes"), QStringLiteral("No"), true, tfRight, false) == kDlg555OK;
}

void ShowOKDlg555(const QString& Text)
{
    // With Ignore and Cancel hidden, the tfRight order 3, 2, 1 falls through to OK, which
    // therefore gets the focus and also answers inside a remote command.
    ShowDlg555(QCoreApplication::applicationName(), Text, kNotUsed, QStringLiteral("OK"), kNotUsed, true, tfRight,
               true);
}
