/*
 * Registers the "Label:" commands for twelve signals, runs the dialog that edits them and draws
 * the label texts on the screens. CreateLabelHandlers fills one shared state with the command
 * handlers; the dialog and the drawing read and write label values through these handlers and keep
 * no copies. A changed command only asks for a redraw: SignalLabelsRedrawRequested tells whether
 * one is due, and RedrawSignalLabels clears the request and draws. The handlers belong to one
 * generation of the command tree, so CreateLabelHandlers has to run again for a new tree before
 * labels work.
 */
#include "display/SignalLabels.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <array>

#include "display/DisplaySettings.h"
#include "display/ScreenContainer.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/DropDownLists.h"
#include "framework/LabelPanels.h"
#include "framework/Languages.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

// Signal indices 0 to 11 index the arrays below without a further check, so an index from outside
// has to pass SelectedSignal or a similar range test first.
constexpr int kLabelSignals = 12;  // Ch1..M4

// Filled in one go by CreateLabelHandlers. Source doubles as the sign that the others are set:
// code tests it, directly or through SelectedSignal, before it uses the rest.
struct TLabelHandlers {
    TSourceApplHandler* Source = nullptr;
    TLabelApplHandler* ShownText = nullptr;
    TOnOffAppleHandler* Edit = nullptr;
    std::array<TTextStringAppleHandler*, kLabelSignals> Text{};
    std::array<TOnOffAppleHandler*, kLabelSignals> View{};
    std::array<TRadioSwApplHandler*, kLabelSignals> HorPos{};
    // The signals' words below "Label:" as registered: the names of the
    // language in force at the start (a later change of language renames
    // the signals, not the commands).
    std::array<QString, kLabelSignals> Word{};
    // Tree generation these pointers were registered in; LabelState compares it with the present
    // one.
    int Generation = -1;
};

struct TLabelState {
    TLabelHandlers H;
    // Text lines used so far on each screen during one redraw, indexed by screen number 1 to 4;
    // element 0 is not used.
    std::array<int, 5> Lines{};
    // A left edge below -10000 means that no position has been remembered yet.
    int DialogLeft = -20000, DialogTop = 0;
};

// Holds the one state of the program. When the tree's generation has moved on, the handler
// pointers are dropped here, at each access, so no caller meets pointers of an earlier tree; the
// dialog position survives because only H is reset.
TLabelState& LabelState()
{
    static TLabelState s;
    if (s.H.Source && s.H.Generation != RootTreeGeneration()) s.H = TLabelHandlers();
    return s;
}

TLabelHandlers& LabelHandlers() { return LabelState().H; }

// The selected source when it has label commands, else -1.
int SelectedSignal()
{
    // The value is the item's place in the source list: M4 is 11 and passes, DB is 13 and gives
    // -1.
    const int s = LabelHandlers().Source ? LabelHandlers().Source->GetValueForProgram() : -1;
    return s >= 0 && s < kLabelSignals ? s : -1;
}

// Needs s from 0 to 11. A missing handler reads as an empty text, which means the same as no
// label.
QString LabelText(int s) { return LabelHandlers().Text[size_t(s)] ? LabelHandlers().Text[size_t(s)]->GetValueForProgram() : QString(); }

void RequestRedraw(TAppleHandler*) { RequestSignalLabelsRedraw(); }

// The shown text follows the selected source; without a text nothing can be viewed or edited.
void SyncLabelSource(TAppleHandler* hnd)
{
    TLabelHandlers& h = LabelHandlers();
    if (!h.Source) return;
    const int s = SelectedSignal();
    const QString t = s >= 0 ? LabelText(s) : QString();
    h.ShownText->ChangeValueFromProgram(t);
    // A null handler marks a call from the code itself and leaves the edit switch alone; a change
    // of source passes its handler on, which ends text editing for the previous signal.
    if (hnd) h.Edit->ChangeValueFromProgram(false);
    // Only the selected signal's View switch is enabled or disabled here; the others keep their
    // state until they are selected.
    if (s >= 0) h.View[size_t(s)]->SetDisabled(t.isEmpty());
    h.Edit->SetDisabled(t.isEmpty() || s < 0);
    RequestSignalLabelsRedraw();
}

// Declared ahead because TfrmLabels::Start calls it, while its body needs the complete class.
void ApplyLabelEditSwitch(TAppleHandler*);

// ---- the dialog ----------------------------------------------------------------------------------------

class TfrmLabels : public QDialog {
public:
    TfrmLabels(QWidget* owner) : QDialog(owner)
    {
        setObjectName(QStringLiteral("frmLabels"));
        setWindowTitle(QStringLiteral("Labels"));
        resize(232, 330);
        Panel = new TApplMenuPanel(this);
        Panel->setGeometry(0, 0, 232, 330);
        srcLabelSource = new TSourceListBox(Panel);
        srcLabelSource->setObjectName(QStringLiteral("srcLabelSource"));
        srcLabelSource->SetCaption(QStringLiteral("Source"));
        srcLabelSource->setGeometry(8, 22, 104, 24);
        srcLabelSource->SetMnemonics(QStringLiteral(":Label:Source"));
        srcLabelSource->OnUpdateMe = [this](TAppl_Switcher*) { SourceUpdated(); };
        pbAddLabel = Button(QStringLiteral("pbAddLabel"), QStringLiteral("Add Label"), 120, 22);
        pbAddLabel->OnClick = [this](TApplePassiveBtn*) { AddOrDelete(true); };
        pbDeleteLabel = Button(QStringLiteral("pbDeleteLabel"), QStringLiteral("Delete Label"), 120, 50);
        pbDeleteLabel->OnClick = [this](TApplePassiveBtn*) { AddOrDelete(false); };
        auto* view = new TApplOnOffButton(Panel);
        view->setObjectName(QStringLiteral("ApplOnOffButton1"));
        view->SetCaption(QStringLiteral("View Label"));
        // "Change Label Text" needs the wider half of the row to show whole.
        view->setGeometry(8, 78, 88, 24);
        // Without a leading colon the mnemonic is completed by the panel's group: with the group
        // "Label:Ch1" this button works "Label:Ch1:View". HorPos below is bound the same way,
        // while ":Label:Source" stands for itself and does not follow the group.
        view->SetMnemonics(QStringLiteral("View"));
        auto* edit = new TApplOnOffButton(Panel);
        edit->setObjectName(QStringLiteral("ApplOnOffButton4"));
        edit->SetCaption(QStringLiteral("Change Label Text"));
        edit->setGeometry(100, 78, 124, 24);
        edit->SetMnemonics(QStringLiteral(":SHADOW:Label:Edit"));
        auto* pos = new TApplRadioBtnsGrid(Panel);
        pos->setObjectName(QStringLiteral("ApplRadioBtnsGrid1"));
        pos->SetCaption(QStringLiteral("Horizontal Position"));
        pos->SetItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
        pos->SetColumns(3);
        pos->setGeometry(8, 124, 216, 24);
        pos->SetMnemonics(QStringLiteral("HorPos"));
        lblLabelText = new TApplLabel(Panel);
        lblLabelText->setObjectName(QStringLiteral("lblLabelText"));
        // The value label shows the text; its bound label names it.
        if (TMyBoundLabel* l = lblLabelText->ApplCompLabel()) l->SetCaption(QStringLiteral("Label Text"));
        lblLabelText->setGeometry(8, 172, 216, 24);
        lblLabelText->SetMnemonics(QStringLiteral(":SHADOW:Label:Text"));
        // Lies exactly over lblLabelText and, being created later, in front of it. Showing or
        // hiding this line is therefore enough to switch between editing and display.
        Edit1 = new QLineEdit(Panel);
        Edit1->setObjectName(QStringLiteral("Edit1"));
        Edit1->setGeometry(lblLabelText->geometry());
        // textEdited comes only from the user's typing, not from setText, so SourceUpdated can
        // fill the line without writing the text back into a command.
        QObject::connect(Edit1, &QLineEdit::textEdited, this, [](const QString& text) {
            const int s = SelectedSignal();
            if (s >= 0) LabelHandlers().Text[size_t(s)]->ChangeValueFromProgram(text);
        });
        auto* viewAll = Button(QStringLiteral("pbViewAllLabels"), QStringLiteral("View All Labels"), 8, 210);
        viewAll->OnClick = [this](TApplePassiveBtn*) { ViewHideAll(true); };
        auto* hideAll = Button(QStringLiteral("pbHideAllLabels"), QStringLiteral("Hide All Labels"), 120, 210);
        hideAll->OnClick = [this](TApplePassiveBtn*) { ViewHideAll(false); };
        const char* const aligns[3][2] = {{"pbLeftAll", "Left All"}, {"pbCenterAll", "Center All "}, {"pbRightAll", "Right All"}};
        for (int a = 0; a < 3; ++a) {
            // The buttons start at x = 8, 80 and 152 and are 70 wide, which leaves gaps of 2. The
            // index a is also the HorPos value, so the order must match "Left,Center,Right" in
            // CreateLabelHandlers.
            auto* b = Button(QLatin1String(aligns[a][0]), QLatin1String(aligns[a][1]), 8 + a * 72, 240, 70);
            b->OnClick = [a](TApplePassiveBtn*) {
                for (TRadioSwApplHandler* p : LabelHandlers().HorPos)
                    if (p) p->ChangeValueFromProgram(a);
            };
        }
        auto* close = Button(QStringLiteral("ApplePassiveBtn3"), QStringLiteral("Close"), 120, 290);
        close->OnClick = [this](TApplePassiveBtn*) { accept(); };
        // The first living dialog becomes the one that the command actions refresh; a second one
        // opened meanwhile does not take its place.
        if (Current() == nullptr) Current() = this;
    }
    ~TfrmLabels() override
    {
        if (Current() == this) Current() = nullptr;
    }
    static QPointer<TfrmLabels>& Current()
    {
        static QPointer<TfrmLabels> c;
        return c;
    }
    // Has to follow construction: it places the dialog, binds the panel to the selected signal and
    // sets the visibility of Edit1.
    void Start()
    {
        // The first showing sits below and right of the main window's corner.
        TLabelState& s = LabelState();
        // With the owner's window at (50, 40) the first position is (150, 340); without an owner
        // it is (100, 300).
        if (s.DialogLeft < -10000) {
            const QPoint o = parentWidget() ? parentWidget()->window()->pos() : QPoint();
            move(o.x() + 100, o.y() + 300);
        } else {
            move(s.DialogLeft, s.DialogTop);
        }
        SourceUpdated();
        ApplyLabelEditSwitch(nullptr);
    }
    void Remember()
    {
        LabelState().DialogLeft = x();
        LabelState().DialogTop = y();
    }
    void SourceUpdated()
    {
        const int s = SelectedSignal();
        // DB and the other sources without label commands reach no signal's commands.
        Panel->SetGroupMnemonics(s >= 0 ? QStringLiteral("Label:") + LabelHandlers().Word[size_t(s)]
                                        : QStringLiteral("Label:None"));
        // Changing the group alone leaves the controls registered under the former path; this step
        // makes View and HorPos follow the new signal.
        Panel->ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
        const QString t = s >= 0 ? LabelText(s) : QString();
        // setText moves the cursor to the end, so an equal text is not set again and typing in the
        // middle of a label is not disturbed.
        if (Edit1->text() != t) Edit1->setText(t);
        // At most one of the two buttons is enabled: adding needs an empty text, deleting a filled
        // one, and a source without label commands disables both.
        pbAddLabel->SetSwitherEnabled(s >= 0 && t.isEmpty());
        pbDeleteLabel->SetSwitherEnabled(s >= 0 && !t.isEmpty());
    }
    void AddOrDelete(bool add)
    {
        const int s = SelectedSignal();
        if (s < 0) return;
        if (add) {
            // A new label starts with the signal's full name and is switched on at once. Deleting
            // only empties the text; the View switch keeps its value, since an empty text is not
            // drawn anyway.
            LabelHandlers().Text[size_t(s)]->ChangeValueFromProgram(SignalObj(s).SignalFullName());
            LabelHandlers().View[size_t(s)]->ChangeValueFromProgram(true);
        } else {
            LabelHandlers().Text[size_t(s)]->ChangeValueFromProgram(QString());
        }
        SourceUpdated();
        SyncLabelSource(nullptr);
        RequestSignalLabelsRedraw();
    }
    void ViewHideAll(bool on)
    {
        // Signals without a text are switched too, so a text given to one of them later obeys this
        // choice.
        for (TOnOffAppleHandler* v : LabelHandlers().View)
            if (v) v->ChangeValueFromProgram(on);
        SourceUpdated();
        SyncLabelSource(nullptr);
    }

    TApplMenuPanel* Panel = nullptr;
    TSourceListBox* srcLabelSource = nullptr;
    TApplePassiveBtn* pbAddLabel = nullptr;
    TApplePassiveBtn* pbDeleteLabel = nullptr;
    TApplLabel* lblLabelText = nullptr;
    QLineEdit* Edit1 = nullptr;

private:
    TApplePassiveBtn* Button(const QString& name, const QString& caption, int x, int y, int w = 104)
    {
        // The panel becomes the parent and deletes the button with itself.
        auto* b = new TApplePassiveBtn(Panel);
        b->setObjectName(name);
        b->SetCaption(caption);
        b->setGeometry(x, y, w, 24);
        return b;
    }
};

void ApplyLabelEditSwitch(TAppleHandler*)
{
    // Switching off copies the typed text into the shown label through SyncLabelSource. The null
    // handler keeps that call from changing the edit switch inside its own action.
    const bool on = LabelHandlers().Edit && LabelHandlers().Edit->GetValueForProgram();
    if (TfrmLabels* d = TfrmLabels::Current()) d->Edit1->setVisible(on);
    if (!on) SyncLabelSource(nullptr);
}

void SourceAction(TAppleHandler* hnd)
{
    SyncLabelSource(hnd);
    if (TfrmLabels* d = TfrmLabels::Current()) d->SourceUpdated();
}

} // namespace

void CreateLabelHandlers()
{
    // Old pointers and a pending redraw request are dropped first, even when there is no tree; the
    // handlers then stay null and the other functions find nothing to do.
    TLabelState& s = LabelState();
    s.H = TLabelHandlers();
    ClearSignalLabelsRedrawRequest();
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    TLabelHandlers& h = s.H;
    // Must be set before the next call of LabelState. With Source filled and Generation still -1,
    // SyncLabelSource below would take the handlers for outdated and drop them.
    h.Generation = RootTreeGeneration();
    // The bits count from Ch1 = 0 and name XY, Hist, Constant and "Don't Care"; DB, item 13, is
    // not among them.
    h.Source = r->AddSourceListBoxHandler(
        0, QStringLiteral("Label:Source"),
        QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\""),
        &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, &SourceAction,
        ItemBit(12) | ItemBit(14) | ItemBit(15) | ItemBit(16));
    h.ShownText = r->AddLabelApplHandler(QStringLiteral("Label Text"), QString(), QStringLiteral("SHADOW:Label:Text"));
    h.Edit = r->AddOnOffCommand(false, QStringLiteral("SHADOW:Label:Edit"), &ApplyLabelEditSwitch);
    // Filled before any path is built. SourceUpdated uses the same stored words for its group, so
    // the dialog still finds the commands after a change of language.
    for (int i = 0; i < kLabelSignals; ++i) h.Word[size_t(i)] = SignalShortName(i);
    auto path = [&h](int i, const char* leaf) -> QString {
        return QStringLiteral("Label:") + h.Word[size_t(i)] + QLatin1Char(':') + QLatin1String(leaf);
    };
    for (int i = 0; i < kLabelSignals; ++i)
        h.Text[size_t(i)] = r->AddTextStringCommand(path(i, "Text"), &RequestRedraw);
    for (int i = 0; i < kLabelSignals; ++i)
        h.View[size_t(i)] = r->AddOnOffCommand(false, path(i, "View"), &RequestRedraw);
    for (int i = 0; i < kLabelSignals; ++i)
        h.HorPos[size_t(i)] =
            r->AddRadioSwCommand(0, path(i, "HorPos"), QStringLiteral("Left,Center,Right"), &RequestRedraw);
    SyncLabelSource(nullptr);
}

void CheckLabelWords(std::vector<TUnusableText>& unusable)
{
    // The short names become the words below "Label:", beside "Source". A
    // name whose pattern takes no number is kept English by the check of
    // the signal names.
    std::vector<TTextWord> made;
    for (int i = 0; i < kLabelSignals; ++i) {
        // Tried one by one, so that a name that fails leaves out only itself and the others are
        // still checked.
        try {
            made.push_back({SignalShortNameKey(i), SignalShortNameOfTexts(i)});
        } catch (const EConvertError&) {
        }
    }
    CheckNodeWords(made, {QStringLiteral("Source")}, unusable);
}

bool SignalLabelsRedrawRequested()
{
    TLabelState& s = LabelState();
    if (SignalLabelsRedrawAsked()) return true;
    // A signal shown or hidden since the last drawing moves the lines.
    TScopeCRT* crt = ScopeCRT();
    if (!crt || !s.H.Source) return false;
    for (int i = 0; i < kLabelSignals; ++i) {
        // These are the conditions under which RedrawSignalLabels draws. If Ch1 was hidden while
        // its label layer still exists, wanted is false, the layer test is true, and the
        // difference asks for a redraw.
        const bool wanted = !LabelText(i).isEmpty() && s.H.View[size_t(i)]->GetValueForProgram() &&
                            IsSignalShownOnScreen(i) && crt->GetSignalScreenForSignal(i, true);
        if (wanted != crt->IsLayerOfLabelIsExist(i)) return true;
    }
    return false;
}

void RedrawSignalLabels()
{
    TLabelState& s = LabelState();
    // Cleared before drawing, so a request raised meanwhile stays for the next pass.
    ClearSignalLabelsRedrawRequest();
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    for (int i = 0; i < kLabelSignals; ++i) crt->DestroyLabelLayer(i);
    s.Lines.fill(0);
    if (!s.H.Source) return;
    for (int i = 0; i < kLabelSignals; ++i) {
        const QString text = LabelText(i);
        if (text.isEmpty() || !s.H.View[size_t(i)]->GetValueForProgram() || !IsSignalShownOnScreen(i)) continue;
        const int d = crt->GetScreenDest(i);
        // Keeps the index into Lines within its five elements.
        if (d < 1 || d > 4) continue;
        TLabelOfSignalLayer* l = crt->GetLabelLayer(i);
        if (!l) continue;
        const int line = ++s.Lines[size_t(d)];
        // Lines that no longer fit the screen are left out.
        if (line * 16 + 10 > l->YLast()) continue;
        l->DrawLabelText(text, uint8_t(line), uint8_t(s.H.HorPos[size_t(i)]->GetValueForProgram()));
    }
}

QDialog* CreateLabelsDialog(QWidget* owner, int source)
{
    // Selected before the dialog is built, so Start already reads the new source.
    if (source >= 0 && source < kLabelSignals && LabelHandlers().Source) LabelHandlers().Source->ChangeValueFromProgram(source);
    auto* d = new TfrmLabels(owner);
    d->Start();
    return d;
}

void ShowLabelsDialog(int source)
{
    QWidget* owner = ScopeCRT() ? ScopeCRT()->window() : nullptr;
    // The cast holds because CreateLabelsDialog creates nothing but a TfrmLabels.
    auto* d = static_cast<TfrmLabels*>(CreateLabelsDialog(owner, source));
    // Nothing modal may wait for a person who is not there.
    if (!platform::IsHeadless()) platform::ExecModal(*d);
    // Closing by accept only hides the dialog, so its position can still be read here; it has to
    // be read before the delete.
    d->Remember();
    delete d;
}
