#include "platform/DesktopServices.h"

#include <QDesktopServices>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/ModalLoop.h"
#include "platform/Services.h"

namespace platform {

namespace {

class TInteractiveDesktop : public TDesktopService {
public:
    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    QStringList PrinterNames() override { return QPrinterInfo::availablePrinterNames(); }
    QString DefaultPrinterName() override { return QPrinterInfo::defaultPrinterName(); }
    bool PageSetupDialog(QPrinter& printer, QWidget* owner) override
    {
        // The dialog works on the caller's printer directly, so accepted settings end up there.
        QPageSetupDialog dialog(&printer, owner);
        return platform::ExecModal(dialog) == QDialog::Accepted;
    }
};

TInteractiveDesktop& Interactive()
{
    static TInteractiveDesktop service;
    return service;
}

THeadlessDesktop& Headless()
{
    static THeadlessDesktop service;
    return service;
}

} // namespace

// The address is recorded even when the preset answer is a refusal.
bool THeadlessDesktop::OpenUrl(const QUrl& url)
{
    FOpened.push_back(url);
    return FOpenResult;
}

// Answers as if the user had cancelled.
bool THeadlessDesktop::PageSetupDialog(QPrinter&, QWidget*)
{
    ++FPageSetups;
    return false;
}

void THeadlessDesktop::Clear()
{
    FOpened.clear();
    FOpenResult = true;
    FPageSetups = 0;
}

// Ask anew for each use, since a kept reference would not follow a change of mode.
TDesktopService& Desktop()
{
    if (IsHeadless()) return Headless();
    return Interactive();
}

THeadlessDesktop* HeadlessDesktop() { return IsHeadless() ? &Headless() : nullptr; }

} // namespace platform
