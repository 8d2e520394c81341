#pragma once
// The Eye page of the measurement area: one line per listed parameter of the
// current eye type with its value and statistics, the line menu, and the
// annotation labels of the annotated parameter. Also shows and removes the
// eye-parameter layer on the eye source's screen.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// What the page shows, kept whether or not a window exists.
struct TEyeResultsPageModel {
    bool Open = false;
    QStringList Titles;   // column titles (the first is empty)
    QString Widths;       // comma list of column widths
    std::vector<QStringList> Lines;
    std::vector<uint64_t> LineColors;
};
const TEyeResultsPageModel& EyeResultsPage();

// Opens the page (active for a user change) or deletes it.
void OpenOrCloseEyeResultsPage(bool Open, bool UserChange);
// Clears the page and writes every line; Forced also inside the instrument start.
void RebuildEyeResultsPage(bool Forced);
// Around the result update of one calculation.
void PrepareEyeResultsPage();
void WriteEyeResultLine(int Type, int Index);
void FinishEyeResultsPage();
// The user closed the page: the measurement goes Off.
void EyeResultsPageClosedByUser();

// The marker of the Eye page (its annotations) is shown.
bool IsEyeResultsMarkerVisible();
void ShowEyeBoxLayer();
void RemoveEyeBoxLayer();
// The eye box's layer is on the screen: drawn, and not since freed with its
// screen or taken over by another feature's layer.
bool EyeBoxLayerOnScreen();

// Annotation of eye parameters.
void ClearEyeAnnotations();
void AnnotateEyeParam(int Index, int Type);
void ReannotateEyeParam(int Type, int Index);
// The per-parameter annotation part of the result step.
void EyeResultAnnotationStep(int Type, int Index);
void ShowEyeAnnotations();
void ReannotateEyeAfterLanguageChange();

// Text and view of each of the eight labels of a parameter (empty text: no label).
struct TEyeLabelDef {
    QString Text[8];
    int View[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bool Framed[8] = {true, true, true, true, true, true, true, true};
};
// Views are those of the annotation labels (TAnnotView).
TEyeLabelDef EyeLabelDefinition(int Type, int Group, int Number);
