#include "masks_eye_jitter/EyeResults.h"

#include "common/EngNumber.h"
#include "masks_eye_jitter/EyeBox.h"
#include "masks_eye_jitter/EyeMeasure.h"
#include "shell/LanguageStrings.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/ScreenElements.h"

namespace {
TEyeResultsPageModel GPage;
// The annotation kind shown: -1 none, else the eye type whose labels are up.
int GAnnotationKind = -1;

QString ValueText(const TParam& p, double v)
{
    const bool plain = p.FNotPosyfix || p.FDimens == QLatin1String("dB");
    if (v == kAbsentPoint)
        return FormatValueWithEngPrefix(ammBoth, 4, false, v);
    return FormatValueWithEngPrefix(plain ? ammNone : ammBoth, 4, false, v) + p.FDimens;
}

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
    const int columns = IsEyeStatisticOn() ? 7 : 5;
    while (line.size() < columns)
        line << QString();
    const int source = GetEyeSource();
    line[0] = list[size_t(Index)]->EyeParamDisplayName(source);
    GPage.LineColors[size_t(Index)] = GetSourceColorBits(source, true, false);
}
} // namespace

const TEyeResultsPageModel& EyeResultsPage()
{
    return GPage;
}

void OpenOrCloseEyeResultsPage(bool Open, bool /*UserChange*/)
{
    GPage.Open = Open;
    if (!Open) {
        GPage.Lines.clear();
        GPage.LineColors.clear();
    }
}

void EyeResultsPageClosedByUser()
{
    GPage.Open = false;
}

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
}

void PrepareEyeResultsPage()
{
    if (GPage.Titles.isEmpty())
        RebuildEyeResultsPage(false);
}

void WriteEyeResultLine(int Type, int Index)
{
    const auto& list = EyeParamList(Type);
    if (Index < 0 || Index >= int(list.size()))
        return;
    WriteLineName(Type, Index);
    const TParam& p = *list[size_t(Index)];
    QStringList& line = GPage.Lines[size_t(Index)];
    const TModedStat& st = p.FStatModed;
    const bool stat = IsEyeStatisticOn();
    if (stat)
        line[2] = QStringLiteral("%1 / %2").arg(st.n()).arg(int64_t(GetEyeWfmsInCycle()) * st.n() + EyeWfmsCount());
    else
        line[2] = QStringLiteral("    %1").arg(st.n());
    if (st.n() < 1)
        return;
    line[1] = ValueText(p, p.FResultat);
    line[3] = ValueText(p, st.Min());
    line[4] = ValueText(p, st.Max());
    if (stat) {
        line[5] = ValueText(p, st.M());
        line[6] = st.n() == 1 ? GetS(QStringLiteral("Undefined")) : ValueText(p, st.D());
    }
}

void FinishEyeResultsPage() {}

bool IsEyeResultsMarkerVisible()
{
    return GPage.Open;
}

void ShowEyeBoxLayer()
{
    EyeGeometry().EyeLayerShown = true;
}

void RemoveEyeBoxLayer()
{
    EyeGeometry().EyeLayerShown = false;
}

void ClearEyeAnnotations()
{
    GAnnotationKind = -1;
}

void AnnotateEyeParam(int Index, int Type)
{
    if (AnnotatedEyeParam(Type) == Index && GAnnotationKind == Type)
        return;
    ClearEyeAnnotations();
    if (Index >= 0 && Index < int(EyeParamList(Type).size())) {
        SetAnnotatedEyeParam(Type, Index);
        GAnnotationKind = Type;
    }
}

void ReannotateEyeParam(int Type, int Index)
{
    ClearEyeAnnotations();
    AnnotateEyeParam(Index, Type);
}

void EyeResultAnnotationStep(int Type, int Index)
{
    if (AnnotatedEyeParam(Type) != Index)
        return;
    if (IsEyeResultsMarkerVisible())
        GAnnotationKind = Type;
    else if (GAnnotationKind >= 0)
        ClearEyeAnnotations();
}

void ShowEyeAnnotations()
{
    const int type = CurrentEyeType();
    GAnnotationKind = AnnotatedEyeParam(type) >= 0 ? type : -1;
}

void ReannotateEyeAfterLanguageChange()
{
    const int type = CurrentEyeType();
    const int a = AnnotatedEyeParam(type);
    if (a >= 0)
        ReannotateEyeParam(type, a);
}

TEyeLabelDef EyeLabelDefinition(int, int, int)
{
    return TEyeLabelDef();
}
