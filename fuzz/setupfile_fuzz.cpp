// Reads arbitrary bytes as a setup file: loaded by name, and recalled as the
// default and the power-off setup, over a tree whose lines may recall setups
// again (by name, as default, power-off or factory setup). A refusal or a
// reported error is an answer; a crash (a replay that never ends overflows
// the stack), a sanitizer report, a replay left marked as running, or a load
// by name that failed and left a setting changed is a fault. Each input
// starts from the factory settings.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "framework/UndoBuffer.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/SignalSources.h"

namespace {

QString& NamedFile()
{
    static QString name;
    return name;
}

void RecallNamed(TAppleHandler*) { LoadSetupFile(NamedFile(), true); }
void RecallDefault(TAppleHandler*) { RecallSetupOfKind(skDefault); }
void RecallPowerOff(TAppleHandler*) { RecallSetupOfKind(skPowerOff); }
void RecallFactory(TAppleHandler*) { RecallSetupOfKind(skFactory); }

QTemporaryDir& Folder()
{
    static std::unique_ptr<QTemporaryDir> d = [] {
        platform::UseHeadlessServices();
        auto t = fuzzsupport::ScratchFolder();
        InitSignalSources();
        TRootTreeSpider* r = CreateRootTreeSpider();
        InitializeUndoBuffer();
        InstallUndoHooks();
        UndoBuffer->SetEnabled(true);
        r->AddRadioSwCommand(0, QStringLiteral("Acq:Mode"), QStringLiteral("Normal,Average,Envelope"));
        r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Acq:NAvg"), .Initial = 16, .Digits = 6,
                                                   .Min = 1, .Mid = 16, .Max = 4096, .CoarseMode = tasm24816,
                                                   .CoarseStep = 1});
        r->AddCheckSwCommand(0, QStringLiteral("Acq:Action"), QStringLiteral("Beep,Save,Stop"));
        r->AddOnOffCommand(false, QStringLiteral("Acq:Segment"));
        r->AddNumericSetting({.Path = QStringLiteral("Ch1:Scale"), .Initial = 0.5, .Unit = QStringLiteral("V"),
                              .MegaMicro = ammMicro, .Digits = 4, .Min = 0.001, .Mid = 0.1, .Max = 10,
                              .CoarseMode = tasm12510, .FineMode = tasmAccurasy, .FineStep = 0.01, .Atom = 1e-6,
                              .Increment = itVoltScale});
        r->AddTextStringCommand(QStringLiteral("Disp:Title"));
        // Recalls in every form a setup line can ask for; none writes a file.
        r->AddSideMenuCommand(QStringLiteral("Save:Setup:Recall"), &RecallNamed);
        r->AddSideMenuCommand(QStringLiteral("Save:Setup:RecDefault"), &RecallDefault);
        r->AddSideMenuCommand(QStringLiteral("Save:Setup:RecLast"), &RecallPowerOff);
        r->AddSideMenuCommand(QStringLiteral("Save:Setup:RecFact"), &RecallFactory);
        InitSetupFiles();
        SetSetupFolder(t->path());
        SaveSetupOfKind(skFactory);
        NamedFile() = SetupFolder() + QStringLiteral("named.set");
        return t;
    }();
    return *d;
}

void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

QStringList SettingLines()
{
    QStringList lines;
    RootTreeSpider->FillSetupStringList(lines, 0);
    return lines;
}

} // namespace

// A whole tree's setup, with room to spare.
KESTRA_FUZZ_MAX_LEN(128 * 1024)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)Folder();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    WriteFile(NamedFile(), bytes);
    WriteFile(SetupFolder() + GetDefaultSetupFileName(), bytes);
    WriteFile(SetupFolder() + GetPowerOffSetupFileName(), bytes);
    for (int kind : {-1, int(skDefault), int(skPowerOff)}) {
        try {
            if (kind < 0) {
                // A setup applies whole or not at all.
                const QStringList before = SettingLines();
                if (!LoadSetupFile(NamedFile(), true)) Check(SettingLines() == before);
            } else {
                RecallSetupOfKind(kind);
            }
        } catch (const EAssertionFailed&) {
            __builtin_trap();
        } catch (const EKestraError&) {
        }
        Check(!SetupFileLoading());
    }
    // The next input starts from the factory settings.
    RecallSetupOfKind(skFactory);
    UndoBuffer->ClearUndoRedoObject();
    fuzzsupport::ForgetHeadlessRecords();
    return 0;
}
