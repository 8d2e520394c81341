#pragma once
// The three-button message window used wherever a question or notice needs
// button texts of its own: a caption, a text, an optional red "!" sign and up
// to three buttons, Ignore, OK and Cancel from left to right, whose captions
// the caller chooses. A button text of exactly "N/U" hides that button.
//
// Modal results: 5 Ignore, 1 OK, 2 Cancel; the close box gives 2. Headless,
// the answer comes from the platform's scripted dialogs; without a script the
// button that would hold the focus answers (2 when every button is hidden),
// and a scripted answer naming a hidden button counts as the close box.
#include <QDialog>
#include <QString>

class QLabel;
class TApplePassiveBtn;

enum Tfocus { tfLeft, tfMiddle, tfRight };

inline constexpr int kDlg555Ignore = 5;
inline constexpr int kDlg555OK = 1;
inline constexpr int kDlg555Cancel = 2;

class TfrmDlg555 : public QDialog {
public:
    explicit TfrmDlg555(QWidget* parent = nullptr);

    // Caption, text and the three button texts; chooses the focused button
    // by FFocus among the visible ones.
    void SetText(const QString& Titul, const QString& aText, const QString& BCancel, const QString& BOk,
                 const QString& BIgnire);
    // The compact look: the window grows by what the text needs beyond the
    // label's height (16 px a line), loses its border and turns light yellow.
    void ApplyCompact(const QString& Text);

    QLabel* Label1 = nullptr;  // the sign
    QLabel* Label2 = nullptr;  // the text
    TApplePassiveBtn* bpIgnore = nullptr;
    TApplePassiveBtn* bpOK = nullptr;
    TApplePassiveBtn* bpCancel = nullptr;
    // 1 Ignore, 2 OK, 3 Cancel, 0 none.
    int FActiveButton = 0;
    Tfocus FFocus = tfRight;

    // The modal result of the focused button, 2 when none has the focus.
    int FocusedResult() const;

protected:
    void showEvent(QShowEvent* e) override;
};

// The focused button of the three (1 Ignore, 2 OK, 3 Cancel, 0 none) for the
// visibility of each and the focus order.
int ChooseDlg555Focus(bool ignoreVisible, bool okVisible, bool cancelVisible, Tfocus focus);

int ShowDlg555(const QString& Caption, const QString& Text, const QString& IgnoreText, const QString& OKText,
               const QString& CancelText, bool ShowSign = true, Tfocus Focus = tfRight, bool Compact = false);
// Asks, and when answered OK asks "Are you sure?" once more; true only when
// both were answered OK.
bool AskTwiceConfirmation(const QString& Caption, const QString& Text, const QString& OKText,
                          const QString& CancelText, const QString& Question);
// A compact notice with the application title and one "OK" button.
void ShowOKDlg555(const QString& Text);
