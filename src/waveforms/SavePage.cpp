/*
 * Builds the side-menu page as four stacked groups in one panel and keeps its memory-dependent
 * parts in step with the active signal. A pressed memory button comes in through
 * MemoryButtonPressed, which sets the active signal, points the panel's group path at that memory
 * and rewrites two captions. Changes from elsewhere arrive through ActiveSignalChanged, which
 * lights the matching button, and ChangeFewMnemonics, which sets path and captions again. FLoading
 * and FInMnemonics keep button reports raised during construction or such an update from being
 * taken for a user's choice.
 */
#include "waveforms/SavePage.h"

#include <QLabel>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/PageBuilder.h"
#include "waveforms/MathPage.h"
#include "waveforms/WaveformPages.h"
#include "waveforms/ZoomPanel.h"

namespace {

// Room the caption of a group takes above its controls.
constexpr int kGroupCaption = 20;

// A group of the page under its caption; its controls start kGroupCaption
// pixels down.
TMnemonicPanel* Group(QWidget* parent, const char* name, const char* captionName, const QString& caption, int top)
{
    auto* p = new TMnemonicPanel(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->SetCaption(caption);
    // The height of 40 is provisional: the constructor resizes the group once its builder knows
    // how far the controls reach.
    p->setGeometry(0, top, 229, 40);
    // The caption's text starts where the bound labels of the controls start.
    NewSectionHeading(p, captionName, caption)->setGeometry(11, 2, 203, 16);
    return p;
}

} // namespace

TSave_SM_Apple::TSave_SM_Apple(QWidget* AOwner) : TAppleSideMenuForm(AOwner)
{
    // Held until the end of the constructor, so that MemoryButtonPressed ignores buttons that
    // report while captions or the zoom panel do not exist yet.
    FLoading = true;
    setObjectName(QStringLiteral("Save_SM_Apple"));
    setWindowTitle(QStringLiteral("Save/Recall"));
    smpnlSave = new TApplMenuPanel(this);
    smpnlSave->setObjectName(QStringLiteral("smpnlSave"));
    smpnlSave->SetTag(1);
    smpnlSave->SetPanelCaption(QStringLiteral("Waveform / Setup"));
    // The starting path agrees with the captions created below, which name M1 as well.
    smpnlSave->SetGroupMnemonics(QStringLiteral("Save:M1"));

    // Running offset of the next group. The final b.Y() of a group, caption room included, serves
    // both as its height and as the step to the group below, so the groups join without a gap.
    int top = 6;
    auto* actions = Group(smpnlSave, "mnpnlActions", "lblActionsForMemory", QStringLiteral("Actions for Memory"), top);
    {
        TPageBuilder b(actions, 8, kGroupCaption);
        bpActionMath = b.Passive(QStringLiteral("bpActionMath"), QStringLiteral("Math.."), 0, 3);
        pbActionMeasure = b.Passive(QStringLiteral("pbActionMeasure"), QStringLiteral("Measure.."), 1, 3);
        pbLabel = b.Passive(QStringLiteral("pbLabel"), QStringLiteral("Label"), 2, 3);
        b.EndRow();
        actions->resize(229, b.Y());
        top += b.Y();
    }
    // Memories are numbered 1..4 on this page but 8..11 among the signal sources, hence the 7: M3
    // becomes source 10. The active signal is read at the press, not when the handler is made.
    bpActionMath->OnUpdateMe = [this](TAppl_Switcher*) { SetupMathForSource(ActiveSignal() + 7, SideOfMenu2()); };
    pbActionMeasure->OnUpdateMe = [this](TAppl_Switcher*) {
        // The service is a hook that may be unset; the button then does nothing.
        if (WaveformPageServices().MeasureSignal) WaveformPageServices().MeasureSignal(ActiveSignal() + 7);
    };
    pbLabel->OnUpdateMe = [this](TAppl_Switcher*) {
        if (WaveformPageServices().ShowLabelsDialog) WaveformPageServices().ShowLabelsDialog(ActiveSignal() + 7);
    };

    mnpnlSaveWfmMemo = Group(smpnlSave, "mnpnlSaveWfmMemo", "lblWaveformMemory", QStringLiteral("Waveform Memory"), top);
    {
        TPageBuilder b(mnpnlSaveWfmMemo, 8, kGroupCaption);
        for (int n = 0; n < 4; ++n) {
            sMemoSel[n] = b.SourceButton(QStringLiteral("sMemoSel%1").arg(n + 1), QStringLiteral("M%1").arg(n + 1),
                                         QStringLiteral(":SHADOW:Select:Memo%1").arg(n + 1), n, 4);
            sMemoSel[n]->SetAllowUp(false);
            sMemoSel[n]->SetPassiveHandler(true);
            // n is captured by value because the loop variable is gone when the button is pressed;
            // n + 1 turns the array index into the memory number.
            sMemoSel[n]->OnUpdateMe = [this, n](TAppl_Switcher* s) { MemoryButtonPressed(static_cast<TApplSourceOnOffBtn*>(s), n + 1); };
        }
        b.EndRow();
        // This path and "Save" have no leading colon and so continue the panel's group path: with
        // memory 2 they stand for Save:M2:Visible and Save:M2:Save. Paths that begin with a colon
        // do not depend on the selected memory.
        aooVisible = b.OnOffButton(QStringLiteral("aooVisible"), QStringLiteral("Visible"), QStringLiteral("Visible"), 0, 2);
        // The caption has to end in the one-digit memory number, since UpdateCaptions replaces
        // exactly its last character.
        cmndSaveToMemo = b.Command(QStringLiteral("cmndSaveToMemo"), QStringLiteral("Save to M1"), QStringLiteral("Save"), 1, 2);
        b.EndRow();
        b.Command(QStringLiteral("cmndVisibleAll"), QStringLiteral("Visible All"), QStringLiteral(":SHADOW:VisibleAll"), 0, 1);
        b.EndRow();
        b.Source(QStringLiteral("srcSourceOfMemo"), QStringLiteral("Source"), QStringLiteral(":Save:Memo:Source"));
        mnpnlSaveWfmMemo->resize(229, b.Y());
        top += b.Y();
    }

    mnpnlSaveDisk = Group(smpnlSave, "mnpnlSaveDisk", "lblDisk", QStringLiteral("Disk"), top);
    {
        TPageBuilder b(mnpnlSaveDisk, 8, kGroupCaption);
        b.Radio(QStringLiteral("ApplRadioBtnsGrid5"), QStringLiteral("File Type"),
                {QStringLiteral("Waveform"), QStringLiteral("Database")}, 2, QStringLiteral(":Save:Disk:FileType"));
        // "Run Until..." takes the name mode's place while the file type is Database.
        const int nameModeY = b.Y();
        b.Radio(QStringLiteral("ApplRadioBtnsGrid7"), QStringLiteral("File Name Mode"), {QStringLiteral("Manual"), QStringLiteral("Auto")},
                2, QStringLiteral(":Save:Disk:NameMode"));
        const int afterNameMode = b.Y();
        // Back to the row where the name mode began, so that the editor lies over it.
        b.SetY(nameModeY);
        edWfmsCount = b.Editor(QStringLiteral("edWfmsCount"), QStringLiteral("Run Until..."), QStringLiteral(":Save:Disk:RunUntil"));
        // The two overlapping controls may differ in height; the following row starts below the
        // taller one.
        b.SetY(std::max(afterNameMode, b.Y()));
        b.Source(QStringLiteral("srcSourceOfDisk"), QStringLiteral("Source"), QStringLiteral(":Save:Disk:Source"));
        b.Command(QStringLiteral("cmndSaveSignalToDisk"), QStringLiteral("Save..."), QStringLiteral(":Save:Disk:ExecSave"), 0, 1);
        b.EndRow();
        const int loadY = b.Y();
        // The panel's group gives the memory load its "Save:M<n>:" path.
        cmndLoadFromDsk = b.Command(QStringLiteral("cmndLoadFromDsk"), QStringLiteral("Load from Disk to M1"),
                                    QStringLiteral("LoadFromDsk"), 0, 1);
        // The database load takes the same row as the memory load.
        b.SetY(loadY);
        cmndLoadDbFromDsk = b.Command(QStringLiteral("cmndLoadDbFromDsk"), QStringLiteral("Load Database"),
                                      QStringLiteral(":Save:Disk:LoadDataBase"), 0, 1);
        b.EndRow();
        b.OnOffButton(QStringLiteral("oobDbVisible"), QStringLiteral("Visible DB"), QStringLiteral(":Save:Disk:DBVisible"), 0, 2);
        b.Command(QStringLiteral("cmndClearDB"), QStringLiteral("Clear DB"), QStringLiteral(":Save:Disk:DBClear"), 1, 2);
        b.EndRow();
        mnpnlSaveDisk->resize(229, b.Y());
        top += b.Y();
    }

    mnpnlSaveSetup = Group(smpnlSave, "mnpnlSaveSetup", "lblSetup", QStringLiteral("Setup"), top);
    {
        TPageBuilder b(mnpnlSaveSetup, 8, kGroupCaption);
        const struct {
            const char* name;
            const char* caption;
            const char* path;
        } items[] = {{"cmdRecallSetup", "Recall Setup..", ":Save:Setup:Recall"},
                     {"cmdRecallDefault", "Recall Default", ":Save:Setup:RecDefault"},
                     {"cmdRecallFactory", "Recall Factory", ":Save:Setup:RecFact"},
                     {"cmdRecallPowerOff", "Recall Power Off", ":Save:Setup:RecLast"},
                     {"cmdSaveSetup", "Save Setup..", ":Save:Setup:Save"},
                     {"cmdSaveAsDefault", "Save as Default", ":Save:Setup:SvAsDefault"}};
        for (int i = 0; i < 6; ++i) {
            b.Command(QString::fromLatin1(items[i].name), QString::fromLatin1(items[i].caption),
                      QString::fromLatin1(items[i].path), i % 2, 2);
            // Even items go left and odd ones right, so a row ends after each odd item. With six
            // items the last row is closed before b.Y() is read for the height.
            if (i % 2 == 1) b.EndRow();
        }
        mnpnlSaveSetup->resize(229, b.Y());
    }
    // The page owns the zoom panel through a unique_ptr, unlike the widgets above, which belong to
    // their Qt parents.
    Zoom = std::make_unique<TZoomPanel>(this);
    ApplyLanguage();
    FLoading = false;
}

TSave_SM_Apple::~TSave_SM_Apple()
{
    // The destructor body runs before the members are destroyed, so the flag is already set while
    // Zoom goes away.
    FBeingDestroyed = true;
}

void TSave_SM_Apple::MemoryButtonPressed(TApplSourceOnOffBtn* Button, int Memory)
{
    // A button that went off also reports here and is dropped; only the one that came on selects a
    // memory.
    if (FLoading || FInMnemonics || !Button->isON()) return;
    // This comes first because UpdateCaptions reads the memory back through ActiveSignal().
    SetActiveSignal(Memory);
    smpnlSave->SetGroupMnemonics(QStringLiteral("Save:M%1").arg(Memory));
    UpdateCaptions();
    UpdateFewMnemonics();
}

void TSave_SM_Apple::UpdateCaptions()
{
    // The clamp keeps the number to one digit and a real memory: a signal of 0 shows as M1.
    const QString m = QString::number(std::clamp(ActiveSignal(), 1, 4));
    QString save = cmndSaveToMemo->Caption();
    // Cutting only the last character keeps whatever text the current language put before the
    // number: "Save to M1" becomes "Save to M3" for memory 3.
    save.chop(1);
    cmndSaveToMemo->SetCaption(save + m);
    QString load = cmndLoadFromDsk->Caption();
    load.chop(1);
    cmndLoadFromDsk->SetCaption(load + m);
}

void TSave_SM_Apple::ActiveSignalChanged(int NewSignal)
{
    // A signal outside 1..4 matches no button and switches all four off; the zoom zone then keeps
    // its source.
    for (int n = 0; n < 4; ++n) sMemoSel[n]->SetIsON(n + 1 == NewSignal);
    if (NewSignal >= 1 && NewSignal <= 4) Zoom->SetActiveZoneSource(NewSignal + 7);
}

void TSave_SM_Apple::ChangeFewMnemonics()
{
    // A call that comes back here during the update returns at once, and MemoryButtonPressed tests
    // the same flag.
    if (FInMnemonics) return;
    FInMnemonics = true;
    smpnlSave->SetGroupMnemonics(QStringLiteral("Save:M%1").arg(std::clamp(ActiveSignal(), 1, 4)));
    UpdateCaptions();
    Zoom->ChangeFewZoomMnemonics();
    FInMnemonics = false;
}
