/*
 * Exports the texts of a window's controls to a language file and puts a file's texts back on the
 * controls. AdapterOf asks the registered adapters, newest first, for a widget's kind, and the
 * kind decides both the key and which texts are handled. WriteControlLanguage and
 * ApplyLanguageToControl walk the control tree the same way, passing each container's key down as
 * the prefix, so a key built differently in one would no longer be found by the other. A caption,
 * hint, menu, column title or item list missing from the file is reported and leaves the control
 * as designed.
 */
#include "framework/LanguageControls.h"

#include "common/CommaText.h"
#include "framework/LanguageForm.h"
#include "framework/Languages.h"
#include "platform/Services.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace {

// What the English file records for a value editor without a setting.
const QString kNoHandlerDimension = QStringLiteral("Dimension undefined - Switcher is undefinite");

// Qt's standard widgets. A frame holding controls is a panel; its caption is
// the "Caption" property when the window sets one.
class TQtWidgetsAdapter : public TLangControlAdapter {
public:
    bool Describes(const QWidget& w, TLangControlKind& kind) const override
    {
        // The order of the tests matters because Qt derives QLabel, QTreeWidget, QTextEdit and
        // QPlainTextEdit from QFrame: with QFrame tested first, a label would lose its caption
        // handling. A frame is a panel only while LanguageChildControls finds something in it, so
        // its key changes from "name" to "Panel name" once it gets a named child; export and
        // translation must see the same children.
        if (qobject_cast<const QGroupBox*>(&w)) kind = TLangControlKind::GroupBox;
        else if (qobject_cast<const QTabBar*>(&w)) kind = TLangControlKind::TabControl;
        else if (qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QLabel*>(&w)) kind = TLangControlKind::Captioned;
        else if (qobject_cast<const QTreeWidget*>(&w)) kind = TLangControlKind::ListView;
        else if (qobject_cast<const QComboBox*>(&w)) kind = TLangControlKind::DropDownList;
        else if (qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QPlainTextEdit*>(&w)
                 || qobject_cast<const QTextEdit*>(&w) || qobject_cast<const QStatusBar*>(&w)
                 || qobject_cast<const QProgressBar*>(&w))
            kind = TLangControlKind::Plain;
        else if (qobject_cast<const QFrame*>(&w))
            kind = LanguageChildControls(w).isEmpty() ? TLangControlKind::Plain : TLangControlKind::Panel;
        else
            return false;
        return true;
    }
    QString Caption(const QWidget& w) const override
    {
        if (auto* b = qobject_cast<const QAbstractButton*>(&w)) return b->text();
        if (auto* l = qobject_cast<const QLabel*>(&w)) return l->text();
        if (auto* g = qobject_cast<const QGroupBox*>(&w)) return g->title();
        return w.property("Caption").toString();
    }
    void SetCaption(QWidget& w, const QString& text) const override
    {
        if (auto* b = qobject_cast<QAbstractButton*>(&w)) b->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(&w)) l->setText(text);
        else if (auto* g = qobject_cast<QGroupBox*>(&w)) g->setTitle(text);
        else w.setProperty("Caption", text);
    }
    QStringList Items(const QWidget& w) const override
    {
        QStringList out;
        if (auto* c = qobject_cast<const QComboBox*>(&w))
            for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        if (auto* t = qobject_cast<const QTabBar*>(&w))
            for (int i = 0; i < t->count(); ++i) out << t->tabText(i);
        return out;
    }
    void SetItems(QWidget& w, const QStringList& items) const override
    {
        if (auto* c = qobject_cast<QComboBox*>(&w)) {
            // clear() drops the selection, so the index is kept and put back, held to the new
            // list: index 3 with three new items becomes 2, -1 stays -1, and an empty list gives
            // -1.
            const int index = c->currentIndex();
            c->clear();
            c->addItems(items);
            c->setCurrentIndex(std::min(index, int(c->count()) - 1));
        } else if (auto* t = qobject_cast<QTabBar*>(&w)) {
            while (t->count() > items.size()) t->removeTab(t->count() - 1);
            // Surplus tabs were taken from the end, so the remaining ones keep their positions and
            // are renamed in place; with four tabs and five items, tabs 0 to 3 are renamed and the
            // fifth is added.
            for (int i = 0; i < items.size(); ++i) {
                if (i < t->count()) t->setTabText(i, items[i]);
                else t->addTab(items[i]);
            }
        }
    }
    QStringList Columns(const QWidget& w) const override
    {
        QStringList out;
        if (auto* tree = qobject_cast<const QTreeWidget*>(&w))
            for (int i = 0; i < tree->columnCount(); ++i) out << tree->headerItem()->text(i);
        return out;
    }
    void SetColumn(QWidget& w, int index, const QString& text) const override
    {
        // The upper bound matters because setting a header text past the last column makes Qt add
        // columns to the tree.
        if (auto* tree = qobject_cast<QTreeWidget*>(&w); tree && index < tree->columnCount())
            tree->headerItem()->setText(index, text);
    }
};

std::vector<const TLangControlAdapter*>& Adapters()
{
    // Function-local statics exist from the first call on, so an adapter can be registered even
    // during the static initialisation of another source file. The Qt adapter stands first and is
    // thus asked last.
    static TQtWidgetsAdapter qtAdapter;
    static std::vector<const TLangControlAdapter*> adapters{&qtAdapter};
    return adapters;
}

const TLangControlAdapter* AdapterOf(const QWidget& w, TLangControlKind& kind)
{
    const auto& adapters = Adapters();
    // Going backwards lets a later adapter claim a class that the Qt adapter would also accept,
    // such as one derived from QFrame.
    for (auto it = adapters.rbegin(); it != adapters.rend(); ++it)
        if ((*it)->Describes(w, kind)) return *it;
    kind = TLangControlKind::Unknown;
    return nullptr;
}

bool IsContainer(TLangControlKind k)
{
    return k == TLangControlKind::MenuPanel || k == TLangControlKind::Panel || k == TLangControlKind::TabControl
           || k == TLangControlKind::GroupBox;
}

QString ContainerWord(TLangControlKind k)
{
    // The blank at the end is part of the key stored in the files: MenuPanel and "rmpUtilMain"
    // give "Menu Panel rmpUtilMain", the form IsLanguageList compares with.
    switch (k) {
    case TLangControlKind::MenuPanel: return QStringLiteral("Menu Panel ");
    case TLangControlKind::Panel: return QStringLiteral("Panel ");
    case TLangControlKind::TabControl: return QStringLiteral("Table Ctrl ");
    case TLangControlKind::GroupBox: return QStringLiteral("Group Box ");
    default: return QString();
    }
}

bool HasOnlyCaption(TLangControlKind k)
{
    return k == TLangControlKind::Captioned || k == TLangControlKind::Plain
           || k == TLangControlKind::SideMenuCommandButton || k == TLangControlKind::PassiveButton;
}

// The Utility page's language list keeps its items: they are the languages.
bool IsLanguageList(const QString& path) { return path == QLatin1String("Menu Panel rmpUtilMain.lbswLanguage"); }

// A window text: read only when the key exists; otherwise the design text stays
// and the absence is reported.
bool ReadLangValueLogged(TLangIniFile& file, const QString& section, const QString& ident, QString& value)
{
    if (!file.LangValueExists(section, ident)) {
        ReportLanguageError(section, ident, 0);
        return false;
    }
    value = file.LangReadString(section, ident);
    return true;
}

} // namespace

// Only the pointer is stored, so the adapter must stay alive until it is unregistered.
void RegisterLangControlAdapter(const TLangControlAdapter* adapter) { Adapters().push_back(adapter); }

void UnregisterLangControlAdapter(const TLangControlAdapter* adapter)
{
    auto& a = Adapters();
    a.erase(std::remove(a.begin(), a.end(), adapter), a.end());
}

QList<QWidget*> LanguageChildControls(const QWidget& parent)
{
    QList<QWidget*> out;
    for (QObject* child : parent.children()) {
        // Layouts and other plain objects are children too; this test is what makes the
        // static_cast below valid.
        if (!child->isWidgetType()) continue;
        const QString name = child->objectName();
        // Keys are built from object names, so an unnamed control could not be told apart; names
        // starting with "qt_" are those Qt gives to inner parts of its own widgets.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        // Windows of their own (side-menu pages docked in the main window
        // among them) have their own sections.
        auto* w = static_cast<QWidget*>(child);
        if (w->isWindow() || dynamic_cast<TLanguageForm*>(w)) continue;
        out << w;
    }
    return out;
}

void WriteControlLanguage(TLangIniFile& file, const QString& section, QWidget& control, const QString& prefix)
{
    TLangControlKind kind;
    const TLangControlAdapter* adapter = AdapterOf(control, kind);
    const QString path = prefix + control.objectName();
    if (!adapter) {
        file.LangWriteString(section, path + QStringLiteral(".Caption"),
                             QStringLiteral("Unknown control ") + path + QStringLiteral(" in ") + prefix + QStringLiteral(" parent"));
        return;
    }
    if (IsContainer(kind)) {
        const QString key = prefix + ContainerWord(kind) + control.objectName();
        // For a panel "inner" within a panel "outer" the key is "Panel outer.Panel inner", while
        // _Name holds "Panel outer.inner", without the control's own container word.
        file.LangWriteString(section, key + QStringLiteral("._Name"), path);
        file.LangWriteString(section, key + QStringLiteral(".Caption"),
                             kind == TLangControlKind::TabControl ? QString() : adapter->Caption(control));
        if (kind == TLangControlKind::TabControl)
            file.LangWriteString(section, key + QStringLiteral(".Items"), ItemsToCommaText(adapter->Items(control)));
        for (QWidget* child : LanguageChildControls(control))
            WriteControlLanguage(file, section, *child, key + QLatin1Char('.'));
        return;
    }
    const bool captioned = kind == TLangControlKind::Captioned || kind == TLangControlKind::SideMenuCommandButton
                           || kind == TLangControlKind::PassiveButton;
    // Kinds without a caption get an empty entry as well: ApplyLanguageToControl looks this key up
    // for every control it can describe and would report its absence.
    file.LangWriteString(section, path + QStringLiteral(".Caption"), captioned ? adapter->Caption(control) : QString());
    // The language list is matched by its full path, so a list of the same name in another
    // container still has its items written.
    if (HasOnlyCaption(kind) || IsLanguageList(path)) return;
    switch (kind) {
    case TLangControlKind::ValueEditor: {
        bool hasHandler = false;
        const QString unit = adapter->Dimension(control, hasHandler);
        // ApplyLanguageToControl compares this marker literally; with a changed marker, editors
        // recorded in existing files would seem to have the old text as their unit.
        file.LangWriteString(section, path + QStringLiteral(".Dimension"),
                             hasHandler ? unit : kNoHandlerDimension);
        break;
    }
    case TLangControlKind::MainCommandButton:
        file.LangWriteString(section, path + QStringLiteral(".Hint"), adapter->Hint(control));
        file.LangWriteString(section, path + QStringLiteral(".Menu"), ItemsToCommaText(adapter->Menu(control)));
        break;
    case TLangControlKind::ListView: {
        const QStringList columns = adapter->Columns(control);
        for (int i = 0; i < columns.size(); ++i)
            file.LangWriteString(section, path + QStringLiteral(".Column[%1]").arg(i), columns[i]);
        break;
    }
    case TLangControlKind::ButtonGrid:
    case TLangControlKind::DropDownList:
        file.LangWriteString(section, path + QStringLiteral(".Items"), ItemsToCommaText(adapter->Items(control)));
        break;
    default:
        break;
    }
}

// Counterpart of WriteControlLanguage, but with prefix and section in the other order; both are
// QString, so swapped arguments compile and simply look up the wrong keys.
void ApplyLanguageToControl(TLangIniFile& file, QWidget& control, const QString& prefix, const QString& section)
{
    TLangControlKind kind;
    const TLangControlAdapter* adapter = AdapterOf(control, kind);
    if (!adapter) return;
    const QString path = prefix + control.objectName();
    const bool container = IsContainer(kind);
    const QString key = container ? prefix + ContainerWord(kind) + control.objectName() : path;

    QString text;
    const bool takesCaption = kind == TLangControlKind::MenuPanel || kind == TLangControlKind::Panel
                              || kind == TLangControlKind::GroupBox || kind == TLangControlKind::Captioned
                              || kind == TLangControlKind::SideMenuCommandButton || kind == TLangControlKind::PassiveButton;
    // The look-up comes first in the condition so that a missing key is reported even for kinds
    // that take no caption. Empty text leaves the caption alone.
    if (ReadLangValueLogged(file, section, key + QStringLiteral(".Caption"), text) && !text.isEmpty() && takesCaption)
        adapter->SetCaption(control, text);
    if (HasOnlyCaption(kind) || IsLanguageList(path)) return;

    switch (kind) {
    case TLangControlKind::ValueEditor: {
        const QString ident = path + QStringLiteral(".Dimension");
        QString unit;
        if (!ReadLangValueLogged(file, section, ident, unit)) unit.clear();
        // The file's unit translates the one the English file recorded for
        // this editor; an editor recorded before it had a setting carries no
        // unit, and the setting it shows now keeps its own.
        TMultiLanguages* languages = MultiLanguages();
        TLangIniFile* english = languages ? languages->EnglishLanguageFile() : nullptr;
        // Without an English file the applied file serves as its own reference, so both units are
        // then the same text.
        if (!english) english = &file;
        if (!english->LangValueExists(section, ident)) return;
        const QString englishUnit = english->LangReadString(section, ident);
        // If the English file has "sec" and this one "s", the adapter gets both and can leave
        // alone a setting that shows some other unit. The marker means that no unit was recorded,
        // so nothing is set.
        if (englishUnit != kNoHandlerDimension) adapter->SetDimension(control, unit, englishUnit);
        return;
    }
    case TLangControlKind::MainCommandButton: {
        QString hint, menu;
        if (ReadLangValueLogged(file, section, path + QStringLiteral(".Hint"), hint) && !hint.isEmpty())
            adapter->SetHint(control, hint);
        if (ReadLangValueLogged(file, section, path + QStringLiteral(".Menu"), menu) && !menu.isEmpty())
            adapter->SetMenu(control, CommaTextToItems(menu));
        return;
    }
    case TLangControlKind::ListView: {
        // The control's own column count rules: with three columns, entries [0] to [2] are read
        // and further ones in the file are ignored. Unlike a caption, an empty title is applied.
        const int count = int(adapter->Columns(control).size());
        for (int i = 0; i < count; ++i) {
            QString title;
            if (ReadLangValueLogged(file, section, path + QStringLiteral(".Column[%1]").arg(i), title))
                adapter->SetColumn(control, i, title);
        }
        return;
    }
    default:
        break;
    }

    if (kind == TLangControlKind::ButtonGrid || kind == TLangControlKind::DropDownList || kind == TLangControlKind::TabControl) {
        const QString itemsKey = (kind == TLangControlKind::TabControl ? key : path) + QStringLiteral(".Items");
        QString items;
        // A single blank counts as empty, so neither of the two clears the control's items.
        if (ReadLangValueLogged(file, section, itemsKey, items) && !items.isEmpty() && items != QLatin1String(" ")) {
            // Counted before SetItems, which may change the number. On a mismatch the new items
            // stay in place and the difference is logged and shown: a combo box with 4 items and a
            // file with 3 ends up with 3.
            const int before = int(adapter->Items(control).size());
            const QStringList newItems = CommaTextToItems(items);
            adapter->SetItems(control, newItems);
            if (int(newItems.size()) != before) {
                ReportLanguageError(section, itemsKey, 1);
                platform::Dialogs().MessageDlg(
                    QStringLiteral("ERROR!!! - Component %1.%2\r\nhas %3 Items, but in Language File only %4 Items")
                        .arg(section, path)
                        .arg(before)
                        .arg(newItems.size()),
                    platform::TMsgDlgType::mtError, platform::mbOK);
            }
        }
    }
    // Children come after the container's own texts and get the same prefix as in the export, the
    // container's key and a dot.
    if (container)
        for (QWidget* child : LanguageChildControls(control))
            ApplyLanguageToControl(file, *child, key + QLatin1Char('.'), section);
}

QString ItemsToCommaText(const QStringList& items) { return CommaTextOf(items); }

QStringList CommaTextToItems(const QString& text)
{
    // Must read back what ItemsToCommaText writes. As blanks separate, On,"Auto Range" gives two
    // items but On,Auto Range gives three, which the count check in ApplyLanguageToControl then
    // reports.
    return ItemsOfCommaText(text, {.BlanksSeparate = true, .EmptyItemAfterCommaAndBlanks = true, .NulIsBlank = true});
}
