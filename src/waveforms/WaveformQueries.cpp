/*
 * Answers remote questions about one waveform as text. Two settings, the source and the part of a
 * complex spectrum, are stored by their own commands and read again for each answer, so a client
 * sets them before it asks. The data query walks the points of the chosen record, while the scales
 * query reads its label. A source that cannot be told about gives a fixed text instead of values.
 */
#include "waveforms/WaveformQueries.h"

#include <cmath>

#include "common/IniFileDot.h"
#include "framework/CommandTree.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"

namespace {

const QString kAbsent = QStringLiteral("SIGNAL IS ABSENT");
const QString kError = QStringLiteral("ERROR");
const QString kJoin = QStringLiteral(", ");

// The order must match the "Mod,Ph,Re,Im" choices registered for "Wfm:Complex", because the stored
// choice is used as this ordinal.
enum TComplexPart { cpMod, cpPh, cpRe, cpIm };

int SelectedSource()
{
    const auto* h = HandlerAt<TSourceApplHandler>("Wfm:Source");
    return h ? h->GetValueForProgram() : 0;
}

int SelectedComplexPart() { return GetValueForProgram(HandlerAt<TRadioSwApplHandler>("Wfm:Complex")); }

QString Number5(double v) { return DotFloatToStrF(v, ffGeneral, 5, 0); }

double PhaseDegrees(double re, double im)
{
    if (im == 0 || std::fabs(re) < 1e-60) return 0;
    double a = std::atan(im / re);
    // atan covers the right half plane; the left half needs half a turn more. For re = -1 and im =
    // 1 it gives -45, and adding 180 makes 135 degrees; for re = -1 and im = -1 it gives 45, which
    // becomes -135.
    if (re <= 0) a += im <= 0 ? -M_PI : M_PI;
    return a * 180 / M_PI;
}

double ComplexValue(const TSignalObj& s, int i, int part)
{
    const double re = s.GetReAbs(i);
    const double im = s.GetImAbs(i);
    switch (part) {
    case cpMod: return std::sqrt(re * re + im * im);
    case cpPh: return PhaseDegrees(re, im);
    case cpIm: return im;
    default: return re;
    }
}

// Points of a record that lie inside its buffer.
int DeliverablePoints(const TSignalObj& s)
{
    int n = s.KolPointsAbs();
    if (n < 0) n = 0;
    // A segment that starts 1,000 points before the end of the buffer delivers at most 1,000
    // points, whatever its point count says.
    const int room = kMaxSignalPoints - (s.SegmentedSignal() ? s.CurrSegmentFirstIndex() : 0);
    return n < room ? n : room;
}

} // namespace

QString WfmDataFunction(TAppleHandler*, const QString&, bool Querry, int)
{
    if (!Querry) return QString();
    QString answer = IsHeaderWanted(false) ? QStringLiteral(" ") : QString();
    const int source = SelectedSource();
    // Sources without a point buffer of their own (XY, the database, Hist,
    // Constant, none) have no values to deliver.
    if (!SignalSources().GetEnablity(source) || source > kLastYtSignal) return answer + kAbsent;
    const TSignalObj& s = SignalObj(source);
    const int n = DeliverablePoints(s);
    const bool complex = s.IsComplexSpectrum();
    const int part = SelectedComplexPart();
    // Twelve characters for each value with its separator is an estimate that saves repeated
    // growth of a long answer, not a limit.
    answer.reserve(answer.size() + qsizetype(n) * 12);
    for (int i = 0; i < n; ++i) {
        if (i > 0) answer += kJoin;
        answer += Number5(complex ? ComplexValue(s, i, part) : s.GetReAbs(i));
    }
    return answer;
}

QString WfmPreambFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    if (!Querry) return QString();
    const QString item = ins.trimmed().toUpper();
    const bool header = IsHeaderWanted(false);
    static const char* const kItems[] = {"POIN", "XINC", "XORG", "XU", "YU"};
    // Index of the one item asked for, or -1 for the whole preamble. "xinc" becomes "XINC", so
    // only is 1.
    int only = -1;
    if (!item.isEmpty()) {
        for (int i = 0; i < 5; ++i)
            if (item == QLatin1String(kItems[i])) only = i;
        if (only < 0) return header ? QLatin1Char(':') + item + QLatin1Char(' ') + kError : kError;
    }
    QString answer = header ? QLatin1Char(':') + item + QLatin1Char(' ') : QString();
    const int source = SelectedSource();
    // Only the waveforms and the database have a label to tell.
    const TCustomSignalObj* s = source <= kLastYtSignal || source == snDB ? SignalObject(source) : nullptr;
    if (!s) return answer + kAbsent;
    QStringList parts;
    // The index given to add must be the item's place in kItems. Without headers the bare value is
    // added, without its label.
    auto add = [&](int i, const char* label, const QString& value) {
        if (only < 0 || only == i) parts << (header ? QLatin1String(label) + value : value);
    };
    add(0, "Points = ", QString::number(s->KolPointsAbs()));
    add(1, "XInc = ", Number5(s->ArgNaTchkMain()));
    add(2, "XOrig = ", Number5(s->FactFirstPointTime()));
    add(3, "XU = ", s->Dimens_X_Main());
    add(4, "YU = ", s->OsnEdinicaYZoom());
    return answer + parts.join(kJoin);
}

void RegisterWfmQueryCommands()
{
    TRootTreeSpider* root = RootTreeSpider;
    if (!root) return;
    // Reading waveforms changes nothing that undo would have to restore.
    TAppleHandler* source = root->AddSourceListBoxHandler(
        0, QStringLiteral("Wfm:Source"),
        QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\""),
        &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals);
    source->SetUndoDisabled(true);
    root->AddRadioSwCommand(cpMod, QStringLiteral("Wfm:Complex"), QStringLiteral("Mod,Ph,Re,Im"))->SetUndoDisabled(true);
    root->AddGpibStringHandler(QStringLiteral("Wfm:Data"), &WfmDataFunction)->SetUndoDisabled(true);
    root->AddGpibStringHandler(QStringLiteral("Wfm:Preamb"), &WfmPreambFunction)->SetUndoDisabled(true);
}
