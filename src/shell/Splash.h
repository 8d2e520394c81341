#pragma once
// The splash window shown while the program starts: the product picture, the
// software version and one status line naming the start-up step in progress.
#include "framework/LanguageForm.h"

#include <QStringList>

class QLabel;
class QPlainTextEdit;

class TSplashForm : public TLanguageForm {
public:
    TSplashForm();
    ~TSplashForm() override;
    QLabel* lblStatus = nullptr;
    QLabel* imgP4Splash = nullptr;
    QPlainTextEdit* mmVersion = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

void ShowSplash();
// Shows "  " + text on the status line while the splash exists.
void SetSplashStatus(const QString& text);
// Waits the given time while the splash exists (returns at once otherwise and
// in headless runs, where nobody watches).
void SplashDelay(int milliseconds);
void CloseSplash();
bool SplashExists();
// The splash window, or null.
TSplashForm* SplashForm();

// Everything the splash showed since the last clear, in order: status texts as
// given, and delays as "delay <ms>".
const QStringList& SplashHistory();
void ClearSplashHistory();

// The first line of the version memo.
QString SplashVersionLine();
