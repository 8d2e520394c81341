#pragma once
// What the program asks of the desktop around it: opening a document or a web
// address in the desktop's viewer (help pages, the maker's home page), the
// printers the system knows and the page set-up dialog of a printer. The
// interactive service asks the desktop; the headless one, which tests and
// runs without a person use, opens nothing, knows no printer (so that a test
// never reaches a real one) and records what it was asked.
#include <QString>
#include <QStringList>
#include <QUrl>

class QPrinter;
class QWidget;

namespace platform {

class TDesktopService {
public:
    virtual ~TDesktopService() = default;
    // Opens the address in the desktop's default viewer; false when it refused.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Names of the printers the system knows, and the default one (empty when none).
    virtual QStringList PrinterNames() = 0;
    virtual QString DefaultPrinterName() = 0;
    // The page set-up dialog of the printer (paper, orientation, margins);
    // true when the user accepted it.
    virtual bool PageSetupDialog(QPrinter& printer, QWidget* owner) = 0;
};

class THeadlessDesktop : public TDesktopService {
public:
    bool OpenUrl(const QUrl& url) override;
    QStringList PrinterNames() override { return {}; }
    QString DefaultPrinterName() override { return QString(); }
    bool PageSetupDialog(QPrinter& printer, QWidget* owner) override;

    // Addresses opened so far, in order.
    const QList<QUrl>& Opened() const { return FOpened; }
    // The answer of the next opening (true: the viewer took it).
    void SetOpenResult(bool value) { FOpenResult = value; }
    int PageSetupDialogs() const { return FPageSetups; }
    void Clear();

private:
    QList<QUrl> FOpened;
    bool FOpenResult = true;
    int FPageSetups = 0;
};

// The service that matches the dialogs in use: headless while the headless
// dialogs run, interactive otherwise.
TDesktopService& Desktop();
// The headless service while it is in use, else null.
THeadlessDesktop* HeadlessDesktop();

} // namespace platform
