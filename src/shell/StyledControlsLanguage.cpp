// How the language files see the styled controls of the control library:
// menu panels and panels are containers, value editors carry the unit of
// their handler, main command buttons a hint and a menu, button grids and
// drop-down lists their items, the other buttons a caption.
#include "shell/StyledControlsLanguage.h"

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/EditHandlers.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/PageControl.h"
#include "framework/LanguageControls.h"

namespace {

// Adapts the styled controls to the language files by asking for each widget's dynamic type at
// every call. Describes sorts a widget into a kind or declines it; the getters and setters then
// read and write its texts. Each accessor repeats its own casts instead of relying on the kind, so
// a widget it does not handle gives an empty result or stays unchanged. The class holds no data,
// so one static instance, registered once, serves all widgets.
class TStyledControlsAdapter : public TLangControlAdapter {
public:
    bool Describes(const QWidget& w, TLangControlKind& kind) const override
    {
        // The first match wins, so order matters: a class must be tested before any base of it
        // that is also listed. A TBottomPage is turned down before the TPanel test can claim it.
        // When the result is false, kind is left as the caller passed it.
        if (dynamic_cast<const TApplMenuPanel*>(&w)) kind = TLangControlKind::MenuPanel;
        else if (dynamic_cast<const TBottomPage*>(&w)) return false;
        else if (dynamic_cast<const TPanel*>(&w)) kind = TLangControlKind::Panel;
        else if (dynamic_cast<const TMyPageControl*>(&w)) kind = TLangControlKind::Plain;
        else if (dynamic_cast<const TApplEditor*>(&w)) kind = TLangControlKind::ValueEditor;
        else if (dynamic_cast<const TAppleMainCommandBtn*>(&w)) kind = TLangControlKind::MainCommandButton;
        else if (dynamic_cast<const TAppleSideMenuCommandBtn*>(&w)) kind = TLangControlKind::SideMenuCommandButton;
        else if (dynamic_cast<const TApplePassiveBtn*>(&w)) kind = TLangControlKind::PassiveButton;
        else if (dynamic_cast<const TCustomApplButton*>(&w)) kind = TLangControlKind::Captioned;
        else if (dynamic_cast<const TApplButtonsGrid*>(&w)) kind = TLangControlKind::ButtonGrid;
        else if (dynamic_cast<const TDropDownListBox*>(&w)) kind = TLangControlKind::DropDownList;
        else return false;
        return true;
    }
    QString Caption(const QWidget& w) const override
    {
        // Tested in the same order as in SetCaption, so a text is written back to the property it
        // was read from.
        if (auto* m = dynamic_cast<const TApplMenuPanel*>(&w)) return m->PanelCaption();
        if (auto* p = dynamic_cast<const TPanel*>(&w)) return p->Caption();
        if (auto* s = dynamic_cast<const TAppl_Switcher*>(&w)) return s->Caption();
        return QString();
    }
    void SetCaption(QWidget& w, const QString& text) const override
    {
        if (auto* m = dynamic_cast<TApplMenuPanel*>(&w)) m->SetPanelCaption(text);
        else if (auto* p = dynamic_cast<TPanel*>(&w)) p->SetCaption(text);
        else if (auto* s = dynamic_cast<TAppl_Switcher*>(&w)) s->SetCaption(text);
    }
    QStringList Items(const QWidget& w) const override
    {
        if (auto* g = dynamic_cast<const TApplButtonsGrid*>(&w)) return g->Items();
        if (auto* d = dynamic_cast<const TDropDownListBox*>(&w)) return d->Items();
        return {};
    }
    void SetItems(QWidget& w, const QStringList& items) const override
    {
        if (auto* g = dynamic_cast<TApplButtonsGrid*>(&w)) g->SetItems(items);
        else if (auto* d = dynamic_cast<TDropDownListBox*>(&w)) d->SetItems(items);
    }
    // The hint is Qt's tool tip, which every QWidget has, so no cast is needed here.
    QString Hint(const QWidget& w) const override { return w.toolTip(); }
    void SetHint(QWidget& w, const QString& text) const override { w.setToolTip(text); }
    QStringList Menu(const QWidget& w) const override
    {
        if (auto* b = dynamic_cast<const TAppleMainCommandBtn*>(&w)) return b->MenuItems();
        return {};
    }
    void SetMenu(QWidget& w, const QStringList& items) const override
    {
        if (auto* b = dynamic_cast<TAppleMainCommandBtn*>(&w)) b->SetMenuItems(items);
    }
    QString Dimension(const QWidget& w, bool& hasHandler) const override
    {
        auto* e = dynamic_cast<const TApplEditor*>(&w);
        // True for any attached handler, even one that is no TEditApplHandler. An empty result
        // with hasHandler true therefore means a handler without a unit to give, while false means
        // no editor or no handler.
        hasHandler = e && e->MyHandler();
        if (auto* h = e ? dynamic_cast<TEditApplHandler*>(e->MyHandler()) : nullptr) return h->Dimension();
        return QString();
    }
    void SetDimension(QWidget& w, const QString& unit, const QString& englishUnit) const override
    {
        auto* e = dynamic_cast<TApplEditor*>(&w);
        // For example, an entry with englishUnit "V" is applied while the handler's program unit
        // is "V"; if that is "s" by now, the entry is dropped silently.
        auto* h = e ? dynamic_cast<TEditApplHandler*>(e->MyHandler()) : nullptr;
        // The editor may show another setting now than when the file was
        // written (a knob follows its mode, a page its signal), or the
        // program may have given the setting another unit since.
        if (h && h->ProgramDimension() == englishUnit) h->SetLanguageDimension(unit);
    }
};

// Registered by address, so it has static storage and outlives the call that registers it.
TStyledControlsAdapter gAdapter;
bool gRegistered = false;

} // namespace

void RegisterStyledControlsLanguage()
{
    // Repeated calls return here, so the adapter is not registered twice.
    if (gRegistered) return;
    RegisterLangControlAdapter(&gAdapter);
    gRegistered = true;
}
