#pragma once
// How language files name and translate the controls of a window. Each control
// is reached by the path of its container keys and its object name; what a
// control carries (a caption, items, column titles, a hint and menu, a unit)
// depends on its kind. The styled control library adds adapters for its own
// classes; Qt's standard widgets are known here.
#include <QString>
#include <QStringList>

class QWidget;
class TLangIniFile;

enum class TLangControlKind {
    Unknown,
    MenuPanel,            // container; key "Menu Panel <name>"
    Panel,                // container; key "Panel <name>"
    TabControl,           // container with items; key "Table Ctrl <name>"
    GroupBox,             // container; key "Group Box <name>"
    Captioned,            // button, label, static text, speed button, check box
    Plain,                // list view, edit, status bar, progress bar, paint box, bevel: empty caption
    ListView,             // plain, with column titles
    ValueEditor,          // the unit text of its handler
    MainCommandButton,    // hint and menu items
    ButtonGrid,           // items
    DropDownList,         // items
    SideMenuCommandButton,// captioned, nothing more
    PassiveButton,        // captioned, nothing more
};

class TLangControlAdapter {
public:
    virtual ~TLangControlAdapter() = default;
    // Whether this adapter describes the widget, and as what.
    virtual bool Describes(const QWidget& w, TLangControlKind& kind) const = 0;
    virtual QString Caption(const QWidget&) const { return QString(); }
    virtual void SetCaption(QWidget&, const QString&) const {}
    virtual QStringList Items(const QWidget&) const { return {}; }
    virtual void SetItems(QWidget&, const QStringList&) const {}
    virtual QStringList Columns(const QWidget&) const { return {}; }
    virtual void SetColumn(QWidget&, int, const QString&) const {}
    virtual QString Hint(const QWidget&) const { return QString(); }
    virtual void SetHint(QWidget&, const QString&) const {}
    virtual QStringList Menu(const QWidget&) const { return {}; }
    virtual void SetMenu(QWidget&, const QStringList&) const {}
    // The unit text of a value editor's handler; hasHandler false without one.
    virtual QString Dimension(const QWidget&, bool& hasHandler) const { hasHandler = false; return QString(); }
    // Sets the unit of the editor's setting to a language's text for the unit
    // the English file recorded; a setting of another unit keeps its own.
    virtual void SetDimension(QWidget&, const QString& /*unit*/, const QString& /*englishUnit*/) const {}
};

// Adapters registered later are asked first; the adapter stays owned by the caller.
void RegisterLangControlAdapter(const TLangControlAdapter* adapter);
void UnregisterLangControlAdapter(const TLangControlAdapter* adapter);

// The direct controls of a window or container, in creation order (named ones only).
QList<QWidget*> LanguageChildControls(const QWidget& parent);

// Writes one control (recursively for containers) under the given prefix.
void WriteControlLanguage(TLangIniFile& file, const QString& section, QWidget& control, const QString& prefix);
// Applies one control (recursively for containers).
void ApplyLanguageToControl(TLangIniFile& file, QWidget& control, const QString& prefix, const QString& section);

// Item lists as comma text: items with blanks, commas, quotes or no text are
// double-quoted with inner quotes doubled; unquoted items end at a comma or a blank.
QString ItemsToCommaText(const QStringList& items);
QStringList CommaTextToItems(const QString& text);
