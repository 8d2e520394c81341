/*
 * Keeps a text model of the eye result list, copies it to the page of the measurement area, and
 * places the eye box and the annotation labels on the screen. Rebuilding fills the header and one
 * line per parameter of the current eye type. Later results rewrite single lines of the model,
 * which reach the page when the model is synchronised. The page's line menu leads back into the
 * same annotation and window calls that other code can use. Labels combine a fixed definition,
 * chosen by eye type, group and number, with the anchors that the calculation stored in the
 * parameter. The model, the line last right-clicked and the closing flag are shared state, so the
 * calls depend on their order.
 */
#include "masks_eye_jitter/EyeResults.h"

#include <QAction>
#include <algorithm>
#include <QMenu>

#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "display/MarkerLayers.h"
#include "display/ScreenContainer.h"
#include "framework/PageControl.h"
#include "framework/ResultPages.h"
#include "masks_eye_jitter/EyeBox.h"
#include "masks_eye_jitter/EyeMeasure.h"
#include "measurements/MeasurementServices.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/ScreenElements.h"

namespace {
// Lines and LineColors run in step, one entry per parameter index. Code that adds to or clears one
// must do the same to the other, because SyncPage reads both with the same index.
TEyeResultsPageModel GPage;
// The user is closing the page: it must not be deleted a second time.
bool GClosingByUser = false;

TKindOfAnnotation KindOf(int Type)
{
    return Type == etRZ ? tkaRZ : Type == etPAM4 ? tkaPAM4 : tkaNRZ;
}

// Formats a value for a cell. dB values and parameters marked FNotPosyfix get no engineering
// prefix, the others do; the absent value is formatted without a unit, since a unit after it would
// read as a measured quantity.
QString ValueText(const TParam& p, double v)
{
    const bool plain = p.FNotPosyfix || p.FDimens == QLatin1String("dB");
    if (v == kAbsentPoint)
        return FormatValueWithEngPrefix(ammBoth, 4, false, v);
    return FormatValueWithEngPrefix(plain ? ammNone : ammBoth, 4, false, v) + p.FDimens;
}

// Titles, widths and the cells of a line share one layout: name, current, count, minimum, maximum
// and, with statistics on, mean and deviation. That makes 5 or 7 columns, and a change here must
// be matched in WriteLineName and WriteEyeResultLine.
void SetHeader()
{
    const bool stat = IsEyeStatisticOn();
    GPage.Titles = QStringList{QString(), GetS(QStringLiteral("SpCurrent")),
                               GetS(stat ? QStringLiteral("Cycles_Wfms") : QStringLiteral("TotalMeas")),
                               GetS(QStringLiteral("SpMinimum")), GetS(QStringLiteral("SpMaximum"))};
    if (stat)
        GPage.Titles << GetS(QStringLiteral("SpMean")) << GetS(QStringLiteral("StdDeviation"));
    GPage.Widths = stat ? QStringLiteral("155,100,100,100,100,100,100") : QStringLiteral("155,100,100,100,100");
}

// Makes sure that line Index exists and is wide enough, then writes its name and source colour.
// Other cells keep their text. An index outside the parameter list changes nothing.
void WriteLineName(int Type, int Index)
{
    const auto& list = EyeParamList(Type);
    if (Index < 0 || Index >= int(list.size()))
        return;
    while (int(GPage.Lines.size()) <= Index) {
        GPage.Lines.emplace_back();
        GPage.LineColors.push_back(0);
    }
    QStringList& line = GPage.Lines[size_t(Index)];
    // Must equal the number of titles from SetHeader; WriteEyeResultLine writes up to cell 6
    // without checking the width.
    const int columns = IsEyeStatisticOn() ? 7 : 5;
    while (line.size() < columns)
        line << QString();
    const int source = GetEyeSource();
    line[0] = list[size_t(Index)]->EyeParamDisplayName(source);
    GPage.LineColors[size_t(Index)] = GetSourceColorBits(source, true, false);
}

void PopupItem(const QString& name);
void RightClick(QMenu* menu, bool onHeader, int line, int column);

// The page of the measurement area, opened when asked (null without a window).
TBottomPage* Page(bool open)
{
    TBottomPage* p = open ? OpenMeasAreaPage(mrtEye) : GetMeasAreaPage(mrtEye);
    // The right-click handler doubles as the mark that a page is already wired, so the three
    // callbacks are set once per page object.
    if (p && !p->OnRightClick) {
        p->OnRightClick = &RightClick;
        p->OnPopUpMenuItem = &PopupItem;
        p->ProcedureDuringDestroy = [] { EyeResultsPageClosedByUser(); };
    }
    return p;
}

// The page holds the model's header and as many lines: its cells can be
// rewritten in place.
bool PageHoldsTheModelsLines(const TBottomPage& p)
{
    // The page takes at most kResultLines lines, so a longer model is compared by the part that
    // can be shown. Equal counts also keep SyncPage's in-place loop within the bounds of the
    // model.
    const int lines = std::min(int(GPage.Lines.size()), kResultLines);
    if (p.AllLinesWasDestroyed() || !p.WithHot() || p.StrCount() != lines || p.ColumnCount() != GPage.Titles.size())
        return false;
    for (int c = 0; c < int(GPage.Titles.size()); ++c)
        if (p.GetHot(c) != GPage.Titles[c])
            return false;
    return true;
}

// Shows the model on the page of the window. New values of the same lines
// only rewrite the cells, so that the list stays where the user scrolled it
// while the eye runs; another header or number of lines lays it out anew.
void SyncPage()
{
    // Asks for an existing page without opening one, so a model without a window is simply not
    // shown.
    TBottomPage* p = Page(false);
    if (!p)
        return;
    if (PageHoldsTheModelsLines(*p)) {
        for (int i = 0; i < p->StrCount(); ++i) {
            const QStringList& line = GPage.Lines[size_t(i)];
            // Model lines count from 0 and page lines from 1, hence i + 1. Columns count from 0 in
            // both.
            for (int c = 0; c < line.size() && c < kResultColumns; ++c)
                p->WriteCellValue(i + 1, c, false, line[c]);
            p->SetStringColorBit(i + 1, GPage.LineColors[size_t(i)]);
        }
        p->UpdateAllStringsSoon();
        return;
    }
    p->BeginUpdate();
    p->ClearAllLines();
    // The titles are passed as one string with the character 0x00B6 between them, so a title must
    // not contain that character.
    p->SetAllHots(GPage.Titles.join(QChar(0x00B6)));
    p->SetColumnWidths(GPage.Widths);
    for (int i = 0; i < int(GPage.Lines.size()) && i < kResultLines; ++i) {
        const QStringList& line = GPage.Lines[size_t(i)];
        p->AddNewLine_if_Absent(i + 1);
        for (int c = 0; c < line.size() && c < kResultColumns; ++c)
            p->WriteCellValue(i + 1, c, false, line[c]);
        p->SetStringColorBit(i + 1, GPage.LineColors[size_t(i)]);
    }
    p->AllLinesCreated();
    p->EndUpdate();
    p->ReBuildPage();
}

// ---- the line menu ----

int GMenuLine = -1;

// Fills the menu for the name column of an existing parameter line; a click on the header, on a
// value column or below the list adds nothing. The line is remembered because PopupItem is given
// just the name of the chosen entry.
void RightClick(QMenu* menu, bool onHeader, int line, int column)
{
    const int type = CurrentEyeType();
    const auto& list = EyeParamList(type);
    if (onHeader || column != 0 || line < 0 || line >= int(list.size()))
        return;
    GMenuLine = line;
    const bool annotated = AnnotatedEyeParam(type) == line;
    const bool view = IsEyeDispayWindOn();
    auto add = [&](const QString& text, const char* name, bool checked, bool enabled) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        // An entry is checkable only while it is checked, so unchecked entries are plain items
        // without an empty check mark.
        a->setCheckable(checked);
        a->setChecked(checked);
        a->setEnabled(enabled);
        return a;
    };
    // The default entry is checked when both of its effects are in force: the eye window is on and
    // this line carries the annotation. The object names given here must stay equal to the strings
    // compared in PopupItem.
    QAction* first = add(list[size_t(line)]->EyeParamDisplayName(GetEyeSource()), "AllVisible", view && annotated, true);
    menu->setDefaultAction(first);
    menu->addSeparator();
    add(GetS(QStringLiteral("pumpSetAnnotation")), "Annot", annotated, !annotated);
    add(GetS(QStringLiteral("pumpDelAnnotations")), "DelAnnot", false, annotated);
    add(GetS(QStringLiteral("pumpViewDefParams")), "DefParam", view, !view);
    add(GetS(QStringLiteral("pumpUnViewDefPars")), "DelDefParam", false, view);
    add(GetS(QStringLiteral("pumpRemoveParam")), "Remove", false, true);
    add(GetS(QStringLiteral("pumpRemoveAll")), "RemoveAll", false, true);
}

// Carries out a menu entry for the line stored by RightClick. The eye type is read again here
// rather than stored with the line. A name that matches no entry does nothing.
void PopupItem(const QString& name)
{
    const int type = CurrentEyeType();
    const int line = GMenuLine;
    if (name == QLatin1String("AllVisible")) {
        // The window is switched on before the labels are placed, and not set a second time if it
        // is already on, so no needless user step is made.
        if (!IsEyeDispayWindOn())
            SetEyeDispayWindAsUserStep(true);
        AnnotateEyeParam(line, type);
    } else if (name == QLatin1String("Annot")) {
        AnnotateEyeParam(line, type);
    } else if (name == QLatin1String("DelAnnot")) {
        // The stored index is reset as well as the labels; otherwise EyeResultAnnotationStep would
        // draw them again with the next result.
        SetAnnotatedEyeParam(type, -1);
        ClearAnnotations();
    } else if (name == QLatin1String("DefParam")) {
        SetEyeDispayWindAsUserStep(true);
    } else if (name == QLatin1String("DelDefParam")) {
        SetEyeDispayWindAsUserStep(false);
    } else if (name == QLatin1String("Remove")) {
        RemoveEyeParamAsUserStep(type, line);
    } else if (name == QLatin1String("RemoveAll")) {
        ClearAllEyeParams();
    }
}

// ---- annotation labels ----

QString Framed(const QString& t)
{
    return QLatin1Char(' ') + t + QLatin1Char(' ');
}

QString Key(const char* k)
{
    return GetS(QLatin1String(k));
}

QString WithNumber(const char* key, int n)
{
    return FillPercentS(Key(key), {n});
}

// Collects the texts, views and framing of a definition. Label numbers start at 1, as in LabelsOf,
// and are stored at n - 1.
struct TDefBuilder {
    TEyeLabelDef D;
    // Edge and two-level classes: labels 1, 3 left, 2, 4 right.
    void Pair(int n, const QString& text, int firstView = avEyeLeft, int secondView = avEyeRight)
    {
        D.Text[n - 1] = text;
        D.View[n - 1] = (n % 2 == 1) ? firstView : secondView;
    }
    void Single(int n, const QString& text, int view)
    {
        D.Text[n - 1] = text;
        D.View[n - 1] = view;
    }
    // For texts that LabelsOf must show without the added blanks on both sides. Single runs first
    // to store the text and the view.
    void Unframed(int n, const QString& text, int view)
    {
        Single(n, text, view);
        D.Framed[n - 1] = false;
    }
    // Labels 1 and 2 name the first level at the left and right, labels 3 and 4 the second.
    // Calculations that set the anchors have to use the same numbering.
    void Levels(const char* one, const char* zero)
    {
        Pair(1, Key(one));
        Pair(2, Key(one));
        Pair(3, Key(zero));
        Pair(4, Key(zero));
    }
};

// Labels of the Y parameters that NRZ and RZ treat alike, selected by mnemonic. An unknown
// mnemonic leaves the definition without texts, and LabelsOf then shows no label unless the
// calculation supplies the text.
void NrzRzCommonY(TDefBuilder& b, const QString& m)
{
    if (m == QLatin1String("AcRMS")) {
        b.Single(1, QStringLiteral("AC RMS"), avVolt);
    } else if (m == QLatin1String("EyeAmpl") || m == QLatin1String("CrossPerc") || m == QLatin1String("CrossLevel")
               || m.startsWith(QLatin1String("ExtRatio"))) {
        b.Levels("an1_Lvl", "an0_Lvl");
        // This group takes label 5 in addition to the four level labels: the crossing for the
        // Cross mnemonics, the dark level for ExtRatio. EyeAmpl has the four alone.
        if (m.startsWith(QLatin1String("Cross")))
            b.Unframed(5, Key("an_Crossing"), avLeft);
        if (m.startsWith(QLatin1String("ExtRatio")))
            b.Unframed(5, Key("anDarkLevel"), avVolt);
    } else if (m.startsWith(QLatin1String("EyeHeight"))) {
        b.Levels("an1_Open", "an0_Open");
    } else if (m == QLatin1String("Max") || m == QLatin1String("Min")) {
        b.Pair(1, Key(m == QLatin1String("Max") ? "Max" : "Min"), avLeft, avRight);
    } else if (m == QLatin1String("Mean") || m == QLatin1String("Mid") || m == QLatin1String("RMS")) {
        b.Single(1, GetS(m), avVolt);
    } else if (m == QLatin1String("NegOver") || m == QLatin1String("PosOver")) {
        b.Levels("an1_Lvl", "an0_Lvl");
        b.Unframed(5, Key(m == QLatin1String("NegOver") ? "anMinusPeak" : "anPlusPeak"), avLeft);
    } else if (m.startsWith(QLatin1String("PPNoise"))) {
        b.Pair(1, Key("anMinusPeak"));
        b.Pair(2, Key("anPlusPeak"));
    } else if (m == QLatin1String("RMSNoiseOne") || m == QLatin1String("RMSNoiseZero")) {
        b.Pair(1, Key("anMinusRMS"));
        b.Pair(2, Key("anPlusRMS"));
    } else if (m == QLatin1String("OneLevel")) {
        b.Pair(1, Key("an1_Lvl"));
        b.Pair(2, Key("an1_Lvl"));
    } else if (m == QLatin1String("ZeroLevel")) {
        b.Pair(1, Key("an0_Lvl"));
        b.Pair(2, Key("an0_Lvl"));
    } else if (m == QLatin1String("PeakPeak")) {
        b.Single(1, Key("Max"), avVolt);
        b.Single(2, Key("Min"), avVolt);
    } else if (m.startsWith(QLatin1String("SNRaio")) || m == QLatin1String("SignToNoise")) {
        b.Pair(1, Key("an0_Lvl"));
        b.Pair(2, Key("an1_Lvl"));
        b.Pair(3, Key("an1_Noise"));
        b.Pair(4, Key("an0_Noise"));
    }
}

// Ordered from the lowest eye up, while the PAM4 parameters count from the top eye down, so the
// callers index it in reverse.
const char* const kEyeWord[3] = {"Low", "Mid", "Up"};

} // namespace

// Chooses label texts and views for a parameter. NRZ and RZ are told apart by mnemonic, PAM4 by
// its number in the table, so reordering a PAM4 table would shift its labels. An unknown type,
// group or number returns the default definition.
TEyeLabelDef EyeLabelDefinition(int Type, int Group, int Number)
{
    TDefBuilder b;
    int count = 0;
    const TEyeParamDef* t = EyeParamTable(Type, Group, count);
    if (!t || Number < 0 || Number >= count)
        return b.D;
    const QString m = QLatin1String(t[Number].Mnemonic);
    if (Type == etNRZ && Group == eyeAxisX) {
        if (m == QLatin1String("CrossTime")) {
            b.Pair(1, Key("an_Crossing"));
        } else if (m.startsWith(QLatin1String("DutCycDist"))) {
            b.Pair(1, Key("an_L50Perc"));
            b.Pair(2, Key("an_R50Perc"));
        } else if (m.startsWith(QLatin1String("EyeWidth"))) {
            b.Pair(1, Key("anL_Open"));
            b.Pair(2, Key("anR_Open"));
        } else if (m == QLatin1String("JitterPP")) {
            b.Pair(1, Key("anLPp"));
            b.Pair(2, Key("anRPp"));
        } else if (m == QLatin1String("JitterRMS")) {
            b.Pair(1, Key("anL_RMS"));
            b.Pair(2, Key("anR_RMS"));
        } else if (m != QLatin1String("Area")) {
            // The remaining X parameters of NRZ are marked at both crossings; Area gets no labels.
            b.Pair(1, Key("an_L_Cross"));
            b.Pair(2, Key("an_R_Cross"));
        }
    } else if (Type == etNRZ || (Type == etRZ && Group == eyeAxisY)) {
        // Special cases come first, the rest goes to NrzRzCommonY. Mnemonics starting with Avg get
        // no labels.
        if (m.startsWith(QLatin1String("Contrast"))) {
            b.Levels("an1_Lvl", "an1P_Level");
        } else if (m == QLatin1String("EyeOpenFact")) {
            b.Pair(1, Key("an0_Lvl"));
            b.Pair(2, Key("an1_Lvl"));
            b.Pair(3, QStringLiteral("1 ") + Key("RMS"));
            b.Pair(4, QStringLiteral("0 ") + Key("RMS"));
        } else if (m == QLatin1String("RmsNoiseOne") || (Type == etRZ && m == QLatin1String("RMSNoiseZero"))) {
            b.Pair(1, QStringLiteral("- ") + Key("RMS"));
            b.Pair(2, QStringLiteral("+ ") + Key("RMS"));
        } else if (!m.startsWith(QLatin1String("Avg"))) {
            NrzRzCommonY(b, m);
        }
    } else if (Type == etRZ) {
        // RZ time labels use avLeft and avRight instead of the eye-side views that Pair takes by
        // default.
        auto leftRightPair = [&](int n, const char* key) { b.Pair(n, Key(key), avLeft, avRight); };
        if (m == QLatin1String("EyeWidth") || m == QLatin1String("EyeWidthP")) {
            // The opening labels sit at 3 and 4 for both width parameters, leaving 1 and 2 for the
            // crossings that EyeWidthP adds.
            b.Unframed(3, Key("anL_Open"), avLeft);
            b.Unframed(4, Key("anR_Open"), avRight);
            if (m == QLatin1String("EyeWidthP")) {
                leftRightPair(1, "an_L_Cross");
                leftRightPair(2, "an_R_Cross");
            }
        } else if (m.startsWith(QLatin1String("JittPp"))) {
            leftRightPair(1, "anLPp");
            leftRightPair(2, "anRPp");
        } else if (m.startsWith(QLatin1String("JittRMS"))) {
            leftRightPair(1, "anL_RMS");
            leftRightPair(2, "anR_RMS");
        } else if (m == QLatin1String("NegCross") || m == QLatin1String("PosCross")) {
            b.Pair(1, (m == QLatin1String("NegCross") ? QStringLiteral("- ") : QStringLiteral("+ ")) + Key("an_Crossing"),
                   avLeft, avRight);
        } else if (m == QLatin1String("PosDutyCyc")) {
            leftRightPair(1, "an_L_Cross");
            leftRightPair(2, "an_R_Cross");
            b.Unframed(3, Key("anL_Width"), avDutyLeft);
            b.Unframed(4, Key("anR_Width"), avDutyRight);
        } else if (m == QLatin1String("PulseSymm")) {
            leftRightPair(1, "anL_Width");
            leftRightPair(2, "anR_Width");
            b.Unframed(3, Key("Max"), avEyeLeft);
        } else if (m == QLatin1String("PulseWidth")) {
            b.Unframed(3, Key("anL_Width"), avLeft);
            b.Unframed(4, Key("anR_Width"), avRight);
        } else if (m != QLatin1String("Area")) {
            leftRightPair(1, "an_L_Cross");
            leftRightPair(2, "an_R_Cross");
        }
    } else if (Group == eyeAxisX) {
        if (Number <= 2) {
            // Numbers 0, 1 and 2 give Up, Mid and Low.
            const QString word = QLatin1String(kEyeWord[2 - Number]);
            b.Pair(1, word + QStringLiteral(" L Open"));
            b.Pair(2, word + QStringLiteral(" R Open"));
        } else if (Number <= 5 || (Number >= 10 && Number <= 13)) {
            b.Pair(1, QStringLiteral("N/U"));
            b.Pair(2, QStringLiteral("N/U"));
        } else if (Number <= 9) {
            // Numbers 6 to 9 stand for levels 3 down to 0, so number 7 is labelled with level 2.
            b.Pair(1, WithNumber("frmt_L_i_Min ISI", 9 - Number));
        } else {
            b.Pair(1, QStringLiteral("L Cross"));
            b.Pair(2, QStringLiteral("R Cross"));
        }
    } else if (Group == eyeAxisY) {
        if (Number <= 2) {
            // An eye lies between two levels, labelled upper first: number 0 gives eye 2 with
            // levels 3 and 2, number 2 gives eye 0 with levels 1 and 0.
            const int eye = 2 - Number;
            b.Pair(1, WithNumber("frmt_i_Open", eye + 1));
            b.Pair(2, WithNumber("frmt_i_Open", eye + 1));
            b.Pair(3, WithNumber("frmt_i_Open", eye));
            b.Pair(4, WithNumber("frmt_i_Open", eye));
        } else if (Number <= 5) {
            // Numbers 3, 4 and 5 give the upper, middle and lower eye.
            b.Single(1, QLatin1String(kEyeWord[5 - Number]) + QStringLiteral(" Eye Lvl"), avVoltPer);
        } else if (Number <= 9) {
            b.Pair(1, WithNumber("frmt_Lvl_i", 9 - Number));
            b.Pair(2, WithNumber("frmt_Lvl_i", 9 - Number));
        } else if (Number <= 13) {
            b.Pair(1, Key("anMinusRMS"));
            b.Pair(2, Key("anPlusRMS"));
        } else if (Number <= 17) {
            b.Pair(1, Key("anMinusPeak"));
            b.Pair(2, Key("anPlusPeak"));
        } else if (Number <= 21) {
            // The two middle levels move to the right side for number 19 alone; levels 0 and 3
            // stay on the right for all four numbers.
            const int mid = Number == 19 ? avEyeRight : avEyeLeft;
            b.Unframed(1, QStringLiteral(" Level 0 "), avEyeRight);
            b.Unframed(2, QStringLiteral(" Level 1 "), mid);
            b.Unframed(3, QStringLiteral(" Level 2 "), mid);
            b.Unframed(4, QStringLiteral(" Level 3 "), avEyeRight);
        } else {
            // From 22 on the outer levels 0 and 3 are the reference. Numbers 22, 24 and 25 add
            // noise or peak labels; any other number keeps the two levels.
            b.Pair(1, WithNumber("frmt_Lvl_i", 0));
            b.Pair(2, WithNumber("frmt_Lvl_i", 3));
            if (Number == 22) {
                b.Pair(3, Key("anMinusRMS"));
                b.Pair(4, Key("anPlusRMS"));
            } else if (Number == 24) {
                b.Unframed(3, Key("anPlusPeak"), avLeft);
            } else if (Number == 25) {
                b.Unframed(3, Key("anMinusPeak"), avLeft);
            }
        }
    } else {
        if (Number == 2) {
            b.Unframed(1, QStringLiteral("Avg Power"), avVolt);
        } else if (Number == 3 || Number == 4) {
            b.Pair(1, WithNumber("frmt_Lvl_i", 0));
            b.Pair(2, WithNumber("frmt_Lvl_i", 3));
        }
    }
    return b.D;
}

// ---- the page ----------------------------------------------------------------------

const TEyeResultsPageModel& EyeResultsPage()
{
    return GPage;
}

// Opening creates the page if needed, and a user change also brings it to the front. Closing
// empties the model, and the empty titles later tell PrepareEyeResultsPage to build it again.
void OpenOrCloseEyeResultsPage(bool Open, bool UserChange)
{
    GPage.Open = Open;
    if (Open) {
        if (Page(true) && UserChange)
            if (TMyPageControl* c = ResultAreaPageControl())
                c->SetActivePage(mrtEye);
        return;
    }
    GPage.Lines.clear();
    GPage.LineColors.clear();
    GPage.Titles.clear();
    // When the user closes the page it is already being destroyed, so deleting it from here would
    // do so twice.
    if (!GClosingByUser)
        DeleteMeasAreaPage(mrtEye);
}

// Runs from the page's destruction callback. The flag has to cover the whole switch-off call, so
// that a close request arriving during it clears the model but leaves the page alone.
void EyeResultsPageClosedByUser()
{
    GClosingByUser = true;
    SetEyeMeasureOffFromProgram();
    GClosingByUser = false;
    GPage.Open = false;
}

// Builds the model from nothing for the current eye type and shows it; with the measurement off it
// leaves everything as it was. The lines are cleared first because WriteLineName only adds lines
// and cells: a shorter list or a change from 7 to 5 columns would otherwise leave old ones behind.
void RebuildEyeResultsPage(bool /*Forced*/)
{
    if (IsEyeMeasureOff())
        return;
    GPage.Lines.clear();
    GPage.LineColors.clear();
    SetHeader();
    const int type = CurrentEyeType();
    for (int i = 0; i < int(EyeParamList(type).size()); ++i) {
        WriteLineName(type, i);
        WriteEyeResultLine(type, i);
    }
    SyncPage();
}

// Rebuilds when the model has no header yet or the page has lost its lines; otherwise the existing
// contents are kept.
void PrepareEyeResultsPage()
{
    TBottomPage* p = Page(false);
    if (GPage.Titles.isEmpty() || (p && p->AllLinesWasDestroyed()))
        RebuildEyeResultsPage(false);
}

// Writes the results of one parameter into the model only; the page shows them after
// FinishEyeResultsPage, so several lines can be written before one refresh.
void WriteEyeResultLine(int Type, int Index)
{
    const auto& list = EyeParamList(Type);
    if (Index < 0 || Index >= int(list.size()))
        return;
    // Must come before the reference to the line is taken: it creates the line if missing, and
    // growing the list could move its elements.
    WriteLineName(Type, Index);
    const TParam& p = *list[size_t(Index)];
    QStringList& line = GPage.Lines[size_t(Index)];
    const TModedStat& st = p.FStatModed;
    const bool stat = IsEyeStatisticOn();
    // Shows finished cycles and all waveforms taken. With 100 waveforms per cycle, 3 cycles done
    // and 20 in the running one, the cell reads "3 / 320". The product is formed in 64 bits
    // because long runs can exceed 32.
    if (stat)
        line[2] = QStringLiteral("%1 / %2").arg(st.n()).arg(int64_t(GetEyeWfmsInCycle()) * st.n() + EyeWfmsCount());
    else
        line[2] = QStringLiteral("    %1").arg(st.n());
    // The current value reads as "Eye:Res" answers it, "Undefined" while
    // there is none, so that a parameter the eye does not give is told as
    // such rather than left blank.
    line[1] = ValueText(p, p.FResultat);
    // Minimum, maximum, mean and deviation need at least one counted value, so in a newly built
    // line these cells stay empty until then.
    if (st.n() < 1)
        return;
    line[3] = ValueText(p, st.Min());
    line[4] = ValueText(p, st.Max());
    if (stat) {
        line[5] = ValueText(p, st.M());
        line[6] = st.n() == 1 ? GetS(QStringLiteral("Undefined")) : ValueText(p, st.D());
    }
}

void FinishEyeResultsPage()
{
    SyncPage();
}

bool IsEyeResultsMarkerVisible()
{
    // Without a window the page's marker counts as shown while the page is open.
    if (!ResultAreaPageControl())
        return GPage.Open;
    return IsMeasAreaPageMarkerVisible(mrtEye);
}

// Paints the eye box into the layer of the eye source when there is a screen and the eye window is
// on. The shown flag is set after painting, so an error on the way does not set it; the error
// itself is dropped and the box is just not drawn.
void ShowEyeBoxLayer()
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt || !IsEyeDispayWindOn())
        return;
    try {
        if (T_Eye_ParamLayer* l = crt->GetEyeParamsLayer(GetEyeSource())) {
            l->PaintEye_Params(EyeBox());
            EyeGeometry().EyeLayerShown = true;
        }
    } catch (const EKestraError&) {
    }
}

void RemoveEyeBoxLayer()
{
    // The flag records that the eye box was put on the screen; without it the shared slot is not
    // touched at all.
    if (!EyeGeometry().EyeLayerShown)
        return;
    // The marker slot is shared: a layer another feature put there since stays.
    if (TScopeCRT* crt = ScopeCRT())
        if (dynamic_cast<T_Eye_ParamLayer*>(crt->MarkerSlot(1)))
            crt->DestroyMarkerLayer(1);
    EyeGeometry().EyeLayerShown = false;
}

// The flag alone is not enough, since another feature may have replaced the layer in the shared
// slot; the type of the layer found there decides as well.
bool EyeBoxLayerOnScreen()
{
    const TScopeCRT* crt = ScopeCRT();
    return EyeGeometry().EyeLayerShown && crt && dynamic_cast<T_Eye_ParamLayer*>(crt->MarkerSlot(1));
}

// ---- annotations ----

namespace {
// The labels of a parameter from its definition and the anchors its calculation set.
TAnnsAray LabelsOf(const TParam& p, int Source)
{
    TAnnsAray a;
    const TEyeLabelDef d = EyeLabelDefinition(p.FTypeOfEYE, p.ParamGroup, p.ParamsNumber);
    for (int n = 1; n <= kAnnLabels; ++n) {
        const TEyeAnnLabel& anchor = p.Anns[size_t(n - 1)];
        // A text from the calculation takes precedence over the one in the definition. A label
        // needs both a text and an anchor, otherwise its number is skipped.
        QString text = anchor.TextSet ? anchor.Text : d.Text[n - 1];
        if (text.isEmpty() || !anchor.Placed)
            continue;
        // Definition texts are framed as the definition says, so "Max" becomes " Max ". Calculated
        // texts are framed whatever the definition says, unless they already start with a blank.
        if (d.Framed[n - 1] && !anchor.TextSet)
            text = Framed(text);
        else if (anchor.TextSet && !text.startsWith(QLatin1Char(' ')))
            text = Framed(text);
        a.InitAnnLabel(n, Source, false, text, TAnnotView(d.View[n - 1]));
        a.SetAnnLabelYX(n, anchor.Row, anchor.Col);
    }
    // Switches every label by whether the result exists, so an undefined value shows none. The
    // loop after it must stay second, as it turns off again the entries that were not set up
    // above.
    a.SetAllAnnLabelsOn(p.FResultat != kAbsentPoint);
    for (int n = 1; n <= kAnnLabels; ++n)
        if (a.Label(n).NoAnns == 0)
            a.SetAnnLabelOn(n, false);
    return a;
}

void ShowLabelsOf(int Type, int Index)
{
    const auto& list = EyeParamList(Type);
    if (Index < 0 || Index >= int(list.size()))
        return;
    // The kind is set with the labels because it is how ClearEyeAnnotations and AnnotateEyeParam
    // later recognise them as belonging to an eye type.
    AnnotatedParametrs().SetKindOfAnnotation(KindOf(Type));
    ShowAnnLabels(LabelsOf(*list[size_t(Index)], GetEyeSource()));
}
} // namespace

// Clears the labels if they belong to an eye type; labels of any other kind stay.
void ClearEyeAnnotations()
{
    const TKindOfAnnotation k = AnnotatedParametrs().KindOfAnnotation();
    if (k == tkaNRZ || k == tkaRZ || k == tkaPAM4)
        ClearAnnotations();
}

// Makes a parameter the annotated one. The arguments are index then type, the reverse of
// ReannotateEyeParam and EyeResultAnnotationStep, and the compiler cannot notice a swap of two
// ints. An index outside the list clears the labels but keeps the stored index.
void AnnotateEyeParam(int Index, int Type)
{
    // The kind is compared too: the stored index may still match while the labels on show belong
    // to something else, and then they must be drawn again.
    if (AnnotatedEyeParam(Type) == Index && AnnotatedParametrs().KindOfAnnotation() == KindOf(Type))
        return;
    ClearAnnotations();
    if (Index < 0 || Index >= int(EyeParamList(Type).size()))
        return;
    SetAnnotatedEyeParam(Type, Index);
    // With the page hidden the choice is only stored; ShowEyeAnnotations or the next result step
    // can draw it later.
    if (IsEyeResultsMarkerVisible())
        ShowLabelsOf(Type, Index);
}

void ReannotateEyeParam(int Type, int Index)
{
    ClearAnnotations();
    AnnotateEyeParam(Index, Type);
}

// Redraws the labels after a new result if this parameter is the annotated one, since anchors,
// texts and the defined state come from the calculation.
void EyeResultAnnotationStep(int Type, int Index)
{
    if (AnnotatedEyeParam(Type) != Index)
        return;
    if (IsEyeResultsMarkerVisible()) {
        ShowLabelsOf(Type, Index);
    } else {
        const TKindOfAnnotation k = AnnotatedParametrs().KindOfAnnotation();
        if (k == tkaNRZ || k == tkaRZ)
            ClearAnnotations();
    }
}

// Draws the stored annotation of the current type without asking whether the page is visible. With
// no annotated parameter or the measurement off, the labels are cleared instead.
void ShowEyeAnnotations()
{
    const int type = CurrentEyeType();
    AnnotatedParametrs().SetKindOfAnnotation(KindOf(type));
    const int a = AnnotatedEyeParam(type);
    if (a >= 0 && !IsEyeMeasureOff())
        ShowLabelsOf(type, a);
    else
        ClearAnnotations();
}

void ReannotateEyeAfterLanguageChange()
{
    // Only labels on show are drawn again: the measurement labels of the
    // other result page stay as they are.
    if (IsEyeMeasureOff() || !IsEyeResultsMarkerVisible())
        return;
    const int type = CurrentEyeType();
    const int a = AnnotatedEyeParam(type);
    // The label texts are looked up when they are drawn, so drawing them anew is enough to bring
    // in the new language.
    if (a >= 0)
        ReannotateEyeParam(type, a);
}
