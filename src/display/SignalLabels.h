#pragma once
// User labels of Ch1..M4 ("Label:" commands): a free text drawn as a line of
// text on the screen that shows the signal, aligned left, centre or right.
// Several labelled signals on one screen stack: the first labelled signal in
// signal order takes text line 1, the next line 2, and so on.
#include <vector>

class QDialog;
class QWidget;
struct TUnusableText;

void CreateLabelHandlers();
// The signals' short names as the message texts make them now, checked as
// the words below "Label:": the keys of those that cannot serve.
void CheckLabelWords(std::vector<TUnusableText>& unusable);
// Redraws every label when a change asked for it (the refresh pass).
void RedrawSignalLabels();
bool SignalLabelsRedrawRequested();
// The label dialog, modal, with the source preselected when it is one of
// Ch1..M4 (another value keeps the selection).
void ShowLabelsDialog(int source);
// The dialog itself, not shown; the caller owns it.
QDialog* CreateLabelsDialog(QWidget* owner, int source);
