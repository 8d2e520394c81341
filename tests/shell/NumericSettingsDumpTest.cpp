// Every numeric setting of the started program, one line each, sorted by
// path: its kind, name, value and setup text, limits, steps, atom, band,
// digits, prefixes, unit, increment direction, colour bits, flags and which
// procedures it has. Run with KESTRA_NUMERIC_DUMP=<file> to write the list
// (the way to show that a change to how settings are registered changed
// none of them: the lists before and after are byte-identical); without it
// the test is skipped.
#include "ShellFixture.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include "framework/CommandTree.h"
#include "framework/DataFolders.h"
#include "framework/EditHandlers.h"
#include "platform/TextFormat.h"
#include "shell/Startup.h"

namespace {

// The hook that replaces a value by an allowed one is the handler's own; a
// derived name reaches it.
struct TEditHooks : TEditApplHandler {
    static bool HasUnicalValues(const TEditApplHandler* h) { return h->*(&TEditHooks::FFuncUnicalValues) != nullptr; }
};

QString Number(double v)
{
    return FormatC("%.17g", v);
}

QString Flags(TAppleHandler* h)
{
    QStringList f;
    if (h->AfterChange()) f << QStringLiteral("after");
    if (h->BeforeChange()) f << QStringLiteral("before");
    if (h->Invisible()) f << QStringLiteral("invisible");
    if (h->Disabled()) f << QStringLiteral("disabled");
    if (h->UndoDisabled()) f << QStringLiteral("no-undo");
    if (h->ServiceOnly()) f << QStringLiteral("service");
    if (auto* p = dynamic_cast<TProtoEditApplHandler*>(h)) {
        if (p->Reverse()) f << QStringLiteral("reverse");
        if (p->CalculatorSensitive()) f << QStringLiteral("calculator");
    }
    if (auto* e = dynamic_cast<TEditApplHandler*>(h)) {
        if (e->Setting().ToText) f << QStringLiteral("to-text");
        if (e->Setting().AdjustTyped) f << QStringLiteral("from-text");
        if (TEditHooks::HasUnicalValues(e)) f << QStringLiteral("unical");
        if (e->WithZero()) f << QStringLiteral("with-zero");
        if (e->SetValueWitoutnRounding()) f << QStringLiteral("unrounded");
        if (e->IntHexMode()) f << QStringLiteral("hex");
    }
    return f.join(QLatin1Char(','));
}

QString Line(const QString& path, TAppleHandler* h)
{
    auto* p = dynamic_cast<TProtoEditApplHandler*>(h);
    QStringList l{path};
    auto* e = dynamic_cast<TEditApplHandler*>(h);
    if (!e) {
        l << QStringLiteral("pseudo") << h->Name() << QStringLiteral("inc=%1").arg(int(p->IncrementType()))
          << QStringLiteral("bits=%1").arg(h->ColorBits(), 0, 16) << Flags(h);
        return l.join(QLatin1Char('|'));
    }
    l << (e->IsIntegerKind() ? QStringLiteral("int") : QStringLiteral("double")) << h->Name()
      << QStringLiteral("init=") + Number(e->GetValueD()) << QStringLiteral("setup=") + e->GetStringOfResult(true)
      << QStringLiteral("min=") + Number(e->Min()) << QStringLiteral("mid=") + Number(e->Mid())
      << QStringLiteral("max=") + Number(e->Max())
      << QStringLiteral("coarse=%1:").arg(int(e->CoarseStepMode())) + Number(e->CoarseStep())
      << QStringLiteral("fine=%1:").arg(int(e->FineStepMode())) + Number(e->FineStep())
      << QStringLiteral("atom=") + Number(e->GetAtomInit()) + QLatin1Char('/') + Number(e->AtomInForce())
      << QStringLiteral("feature=") + Number(e->GetFeature()) << QStringLiteral("digits=%1").arg(e->ResultDigits())
      << QStringLiteral("prefix=%1").arg(int(e->MegaMicro())) << QStringLiteral("unit=") + e->Dimension()
      << QStringLiteral("inc=%1").arg(int(e->IncrementType())) << QStringLiteral("bits=%1").arg(h->ColorBits(), 0, 16)
      << Flags(h);
    return l.join(QLatin1Char('|'));
}

void Collect(const TTreeSpider* node, QStringList& lines)
{
    for (int i = 0; i < node->Count(); ++i) {
        const TMnemonicItem* item = node->Item(i);
        if (item->FChild) Collect(item->FChild.get(), lines);
        if (item->FHandler && dynamic_cast<TProtoEditApplHandler*>(item->FHandler.get()))
            lines << Line(item->FFullName, item->FHandler.get());
    }
}

} // namespace

using NumericSettingsDump = ShellFixture;

TEST_F(NumericSettingsDump, WritesEveryNumericSettingOfTheStartedProgram)
{
    const QString target = qEnvironmentVariable("KESTRA_NUMERIC_DUMP");
    if (target.isEmpty()) GTEST_SKIP() << "set KESTRA_NUMERIC_DUMP to the file to write";
    int exitCode = -1;
    ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
    QStringList lines;
    Collect(RootTreeSpider, lines);
    FinishProgram();
    SetApplicationTerminated(false);
    SetInitializationDone(false);
    lines.sort();
    ASSERT_FALSE(lines.isEmpty());
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}
