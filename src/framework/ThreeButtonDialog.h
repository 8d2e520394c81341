#pragma once
// The three-button message dialog every feature may ask a question with.
#include <QString>

// Caption, text and up to three button texts ("N/U" hides a button). Returns
// 1..3 for the button pressed, 0 when closed.
int ShowDlg555(const QString& caption, const QString& text, const QString& button1,
               const QString& button2, const QString& button3);
