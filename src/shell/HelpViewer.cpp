/*
 * Finds the help page that belongs to a context number and opens it in the browser, with an error
 * box for each way this can fail. The help file and product name are shared state, set by
 * ChooseApplicationHelp and reset by FinalizeHelpViewer. Menu and What's This requests both end in
 * ShowHelpContext, which needs the help file to be chosen first.
 */
#include "shell/HelpViewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

#include "framework/DataFolders.h"
#include "framework/SideMenuPage.h"
#include "framework/WindowServices.h"
#include "platform/DesktopServices.h"
#include "platform/Errors.h"
#include "platform/Services.h"

namespace {

QString& ProductName()
{
    static QString name = QStringLiteral("____");
    return name;
}

QString& HelpFile()
{
    static QString file;
    return file;
}

void ErrorBox(const QString& text)
{
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtError, platform::mbOK);
}

// The help manager's view of a What's This click: the viewer took every
// request, whatever came of it.
bool ShowContextFromWindow(int Context)
{
    ShowHelpContext(Context);
    return true;
}

} // namespace

QString HelpProductName() { return ProductName(); }

QString ApplicationHelpFile() { return HelpFile(); }
void SetApplicationHelpFile(const QString& FileName) { HelpFile() = FileName; }

QString GetHelpFileName() { return ProgramDataFolder() + QStringLiteral("Help/index.html"); }

void ChooseApplicationHelp()
{
    SetApplicationHelpFile(GetHelpFileName());
    ProductName() = QStringLiteral("Kestra IV");
}

QString HelpFolder()
{
    // Falls back to the shipped help file, so the folder is known even before one has been chosen.
    const QString file = HelpFile().isEmpty() ? GetHelpFileName() : HelpFile();
    return QFileInfo(file).absolutePath() + QLatin1Char('/');
}

QString HelpPageOfContext(int Context)
{
    // The default topic does not need the map, so the contents page opens even if the map is
    // missing.
    if (Context == kHelpDefaultTopic) return QFileInfo(HelpFile().isEmpty() ? GetHelpFileName() : HelpFile()).fileName();
    QFile map(HelpFolder() + QStringLiteral("context-map.txt"));
    if (!map.open(QIODevice::ReadOnly | QIODevice::Text) || map.size() > 1024 * 1024) return QString();
    while (!map.atEnd()) {
        const QString line = QString::fromUtf8(map.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        // The first matching line wins and words after the page are ignored, so a page name cannot
        // contain spaces. The check of ok matters because toInt gives 0 for a word that is no
        // number, which would match context 0.
        if (parts.size() >= 2 && parts[0].toInt(&ok) == Context && ok) return parts[1];
    }
    return QString();
}

bool ShowHelpContext(int Context)
{
    if (Context < 0 && Context != kHelpDefaultTopic) throw ERangeError();
    const QString name = ProductName();
    if (HelpFile().isEmpty() || !QFileInfo(HelpFile()).isFile()) {
        ErrorBox(QStringLiteral("Error opening ") + name + QStringLiteral(" Help. Help file may be missing."));
        return false;
    }
    const QString page = HelpPageOfContext(Context);
    // The anchor is split off because it is no part of the file name: "a.html#b" is checked as
    // "a.html" and gets "b" back as the URL fragment. Cleaning the path resolves "..", so a page
    // that leads out of the folder no longer begins with it and is refused.
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    // A page is looked up inside the help tree only.
    const QString path = QDir::cleanPath(HelpFolder() + (hash < 0 ? page : page.left(hash)));
    if (page.isEmpty() || !path.startsWith(HelpFolder()) || !QFileInfo(path).isFile()) {
        ErrorBox(QStringLiteral("Unable to show help for context ") + QString::number(Context));
        return false;
    }
    QUrl url = QUrl::fromLocalFile(path);
    if (hash >= 0) url.setFragment(page.mid(hash + 1));
    if (!platform::Desktop().OpenUrl(url)) {
        ErrorBox(name + QStringLiteral("'s Help requires a web browser to be installed on your computer."));
        return false;
    }
    return true;
}

bool ShowHelpContents() { return ShowHelpContext(kHelpDefaultTopic); }

int HelpContextOfControl(const QWidget* Control)
{
    for (const QWidget* w = Control; w; w = w->parentWidget()) {
        int context = 0;
        // A side-menu page answers first; its property is read only if that gives 0. An unset
        // property also reads as 0, which moves the search to the parent.
        if (auto* page = dynamic_cast<const TAppleSideMenuForm*>(w)) context = page->HelpContext();
        if (!context) context = w->property("HelpContext").toInt();
        if (context) return context;
    }
    return 0;
}

void InstallHelpViewer()
{
    RegisterMenuService(QStringLiteral("HelpContents"), [] {
        ShowHelpContents();
        return true;
    });
    OnShowHelpContext = &ShowContextFromWindow;
}

void FinalizeHelpViewer()
{
    // The hook is cleared only while it is still this viewer's, so one installed later by others
    // stays.
    if (OnShowHelpContext == &ShowContextFromWindow) OnShowHelpContext = nullptr;
    UnregisterMenuService(QStringLiteral("HelpContents"));
    ProductName() = QStringLiteral("____");
    HelpFile().clear();
}
