/*
 * Prints a picture of the main window to a system printer or into a PDF file, from a print window
 * with preview, straight from the menu, or by a remote command. StartPrinting grabs the client
 * area at once and the framed window a moment later, then opens TfrmPrint or prints without
 * showing it. The choices for source, margins, inversion and orientation live in "Print:"
 * settings, which are read afresh when a picture or rectangle is made, and a change of a setting
 * repaints the print window if it is visible. The printer, its index and the window's picture sit
 * in one shared state. A printer has to be selected before its metrics are read, and the metrics
 * have to be read before the page rectangle is computed. PrintScreenToPdfFile goes its own way
 * with a temporary printer and no dialog.
 */
#include "shell/Printing.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QResizeEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "acquisition/AcquisitionServices.h"
#include "common/Rounding.h"
#include "display/Monitors.h"
#include "framework/AutomationObject.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/DropDownLists.h"
#include "framework/LabelPanels.h"
#include "framework/LanguageStrings.h"
#include "framework/OtherHandlers.h"
#include "framework/PageBuilder.h"
#include "framework/SelectorHandlers.h"
#include "framework/WindowServices.h"
#include "platform/DesktopServices.h"
#include "platform/FileAccess.h"
#include "platform/Errors.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "shell/ExceptionDialog.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/TopCommands.h"
#include "waveforms/ScreenElements.h"
#include "platform/UserPaths.h"
#include "framework/TreeLookup.h"

namespace {

const char* const kTitle = "Dravel 1k/2k Print";

// Outlives the single print job. The print window is a child of the main window and may be deleted
// with it, so it is held by a QPointer that then turns null. Printing is set from the start of
// StartPrinting until its delayed part has ended, which includes the time the dialog is open.
struct TPrintState {
    std::unique_ptr<QPrinter> Printer;
    int Index = -1;  // in PrinterList(); -1 until the first selection
    QPointer<TfrmPrint> Window;
    QImage WindowBMP;
    bool Printing = false;
    QString PdfFolder;
};

TPrintState& PrintState()
{
    static TPrintState s;
    return s;
}
TFlyListBoxHandler* IndexHandler() { return HandlerAt<TFlyListBoxHandler>("Print:PrintIndex"); }
TRadioSwApplHandler* Radio(const char* path) { return HandlerAt<TRadioSwApplHandler>(path); }
TOnOffAppleHandler* InvertHandler() { return HandlerAt<TOnOffAppleHandler>("Print:InvertColor"); }

// The fallback stands in while the setting has no handler, so pictures and page rectangles can be
// computed even before RegisterPrintHandlers has run.
int RadioValue(const char* path, int fallback)
{
    TRadioSwApplHandler* h = Radio(path);
    return h ? h->GetValueForProgram() : fallback;
}
int SourceSetting() { return RadioValue("Print:Source", psClient); }
int MarginsSetting() { return RadioValue("Print:Margins", pmNormal); }
bool InvertSetting()
{
    TOnOffAppleHandler* h = InvertHandler();
    return h && h->GetValueForProgram();
}

QRgb ScreenColour()
{
    // The alpha byte is forced to opaque; InvertAgainst masks it off again and works on the three
    // colour bytes alone.
    return ColorWordToQRgb(GetScrElementColor(kScreenElementBackground)) | 0xFF000000u;
}

// NOT(colour XOR pixel) inside the rectangle.
void InvertAgainst(QImage& image, const QRect& area, QRgb colour)
{
    // Clipping to the image keeps the scan line and pixel indexes inside the buffer; an empty
    // intersection leaves the loops without a step. The pixels are taken as 32-bit QRgb, so the
    // image must be in a 32-bit format, as PreparePrintedPicture ensures.
    const QRect r = area.intersected(image.rect());
    const QRgb mask = colour & 0x00FFFFFFu;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // A pixel of the screen colour turns white, whatever that colour is: equal values XOR to
        // 0, and NOT gives 0xFFFFFF. With a screen colour of 0x000080, a pixel 0x0000FF gives XOR
        // 0x00007F and prints as 0xFFFF80.
        for (int x = r.left(); x <= r.right(); ++x) line[x] = 0xFF000000u | (~(line[x] ^ mask) & 0x00FFFFFFu);
    }
}

// Sets up the shared printer for an index in the list as it is now. An index outside the list,
// such as one kept from a longer list, falls back to the last entry, the PDF file.
void SelectPrinter(int index)
{
    TPrintState& s = PrintState();
    const QStringList list = PrinterList();
    if (index < 0 || index >= list.size()) index = int(list.size()) - 1;
    s.Index = index;
    QPrinter& p = CurrentPrinter();
    if (index == list.size() - 1) {
        p.setOutputFormat(QPrinter::PdfFormat);
        // A PDF page has no unprintable edge.
        p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    } else {
        // An empty file name switches QPrinter's printing to a file off; a name left in it would
        // divert the job from the device.
        p.setOutputFileName(QString());
        p.setOutputFormat(QPrinter::NativeFormat);
        p.setPrinterName(list[index]);
    }
}

// The first selection: the system's default printer, else the PDF file.
void EnsurePrinterSelected()
{
    // An index of 0 or more means the printer has already been set up, so the user's choice is not
    // replaced by the default.
    if (PrintState().Index >= 0) return;
    const QStringList list = PrinterList();
    const int def = int(list.indexOf(platform::Desktop().DefaultPrinterName()));
    // With the list "A", "B", "PDF File" and the default "B", def is 1, below the last index 2,
    // and "B" is selected. Without a default printer indexOf gives -1 and index 2, the PDF file,
    // is taken.
    SelectPrinter(def >= 0 && def < list.size() - 1 ? def : int(list.size()) - 1);
}

// A hidden print window is left alone: its pictures were dropped when it was hidden, and
// StartPrinting makes new ones before the next use.
void RefreshOpenWindow()
{
    if (TfrmPrint* w = PrintState().Window; w && w->isVisible()) w->RefreshFromSettings();
}

void PrintIndexChanged(TAppleHandler* h)
{
    if (auto* f = dynamic_cast<TFlyListBoxHandler*>(h)) SelectPrinter(f->GetValueForProgram());
    RefreshOpenWindow();
}

void RefuseActions(std::initializer_list<const char*> names, bool refused)
{
    if (TMorda_fr* w = Morda_fr(); w && w->Menus())
        for (const char* name : names) w->Menus()->SetActionRefused(QString::fromLatin1(name), refused);
}

// Value 1 is landscape; anything else, a missing handler included, is portrait. It runs as the
// setting's change action and is also called directly by the print window's constructor, so that
// the printer starts with the orientation of the setting.
void OrientationChanged(TAppleHandler* h)
{
    auto* r = dynamic_cast<TRadioSwApplHandler*>(h);
    EnsurePrinterSelected();
    const auto orientation = r && r->GetValueForProgram() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    // A driver that refuses the orientation leaves nothing to set up or print
    // on, until an orientation is taken again.
    RefuseActions({"actPrinterSetup", "actPrint"}, !CurrentPrinter().setPageOrientation(orientation));
    RefreshOpenWindow();
}

// The whole-window picture is printed as it was grabbed, without passing through the inversion, so
// the switch has no effect on that source and is disabled for it.
void ApplyInvertEnabling()
{
    if (TOnOffAppleHandler* h = InvertHandler()) h->SetDisabled(SourceSetting() == psWindow);
}

void SourceChanged(TAppleHandler*)
{
    ApplyInvertEnabling();
    RefreshOpenWindow();
}

void SettingChanged(TAppleHandler*) { RefreshOpenWindow(); }

// Encloses an item in quotes and doubles the quotes inside it, so a printer name holding a comma
// stays one item of the comma-separated list. The name Lab "2", east becomes "Lab ""2"", east".
QString Quoted(const QString& item)
{
    QString s = item;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The printer list and its value in the "Print:PrintIndex" setting.
void FillPrinterIndexHandler()
{
    TFlyListBoxHandler* h = IndexHandler();
    if (!h) return;
    QStringList quoted;
    for (const QString& name : PrinterList()) quoted << Quoted(name);
    // The items go in before the value, since the value is an index into this new list.
    h->SetItemsDelimitedStrings(quoted.join(QLatin1Char(',')));
    h->SetInitValue(CurrentPrinterIndex());
    h->UpdateAllSwitchers();
}

// The name a PDF is written to: a name that does not end in ".pdf" (in any
// letter case) gets it added, as a waveform save adds the extension of its
// type to the name it is given, so that a print never replaces a file of
// another kind ("notes.txt" prints to "notes.txt.pdf").
QString PdfFileName(const QString& name)
{
    // An empty name stays empty instead of becoming ".pdf", because the callers take an empty name
    // as "nothing to print to".
    if (name.isEmpty() || name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) return name;
    return name + QStringLiteral(".pdf");
}

// Asks for the target file and gives an empty name when the user cancels. The folder starts as the
// documents folder, or the home folder if that is missing, and then follows the last file chosen;
// a cancelled dialog leaves it unchanged.
QString AskPdfFileName()
{
    TPrintState& s = PrintState();
    if (s.PdfFolder.isEmpty()) {
        s.PdfFolder = platform::ReachableUserPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        if (s.PdfFolder.isEmpty() || !QDir(s.PdfFolder).exists()) s.PdfFolder = platform::ReachableUserPath(QDir::homePath());
    }
    QString name = platform::Dialogs().SaveFileName(QStringLiteral("Print to PDF File"),
                                                   QDir(s.PdfFolder).filePath(QStringLiteral("Kestra IV Print.pdf")),
                                                   QStringLiteral("PDF file (*.pdf)"));
    if (name.isEmpty()) return name;
    name = PdfFileName(name);
    s.PdfFolder = QFileInfo(name).absolutePath();
    return name;
}

void ShowWriteError(const QString& name)
{
    // The text from the language strings comes first and the closing quote is added here, so that
    // text is expected to end with the opening quote.
    platform::Dialogs().MessageDlg(GetS(QStringLiteral("WriteFileError")) + name + QLatin1Char('"'),
                                   platform::TMsgDlgType::mtError, platform::mbOK);
}

// The window with its frame, as the desktop shows it; without a screen
// picture (a desktop that refuses screen grabs) the window's own drawing.
QImage CaptureWindowPicture(QWidget* w)
{
    if (QScreen* screen = w->screen()) {
        // The grab takes positions relative to the screen, while the frame is given in desktop
        // coordinates. On a screen that starts at (1920, 0), a frame at (2000, 50) is grabbed from
        // (80, 50).
        const QRect f = w->frameGeometry().translated(-screen->geometry().topLeft());
        const QPixmap pm = screen->grabWindow(0, f.x(), f.y(), f.width(), f.height());
        // A picture of another size than the frame, as can come from a scaled display, is not used
        // either. The fallback below draws the widget itself and therefore has no window frame.
        if (!pm.isNull() && pm.size() == f.size()) return pm.toImage().convertToFormat(QImage::Format_RGB32);
    }
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// One page holding the picture in the rectangle, in the page layout and
// resolution of the printer, as a PDF file. The page is made in memory and
// written as every other file is saved, so a failed print never leaves a
// damaged file behind and never writes through anything beside the target;
// only a regular file is replaced, a name that is or leads to a folder, a
// device or a pipe is refused.
bool PrintPageToFile(const QPrinter& printer, const QString& name, const QImage& picture, const QRect& rect)
{
    // The inner block ends the writer and closes the buffer before the bytes are used, so the PDF
    // is complete when it goes to disk. A failure at an earlier step returns before the target
    // file has been touched.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        if (!buffer.open(QIODevice::WriteOnly)) return false;
        QPdfWriter writer(&buffer);
        writer.setTitle(printer.docName());
        writer.setCreator(printer.creator());
        // The rectangle was computed in pixels of this printer's resolution and page layout. The
        // writer must have the same ones, or the picture would land at another place and size on
        // the page.
        writer.setResolution(printer.resolution());
        if (!writer.setPageLayout(printer.pageLayout())) return false;
        QPainter painter;
        if (!painter.begin(&writer)) return false;
        painter.drawImage(rect, picture);
        if (!painter.end()) return false;
    }
    return !pdf.isEmpty() && platform::WriteWholeFile(name, pdf);
}

// "Print:ToFile <file>": the page of the current settings into a PDF file
// the client names, whichever printer is selected; a failure is the
// command's error.
QString PrintToFileFunction(TAppleHandler*, const QString& ins, bool, int)
{
    const QString target = PdfFileName(ins.trimmed());
    // A command without a file name does nothing and reports no error.
    if (target.isEmpty()) return QString();
    if (!PrintScreenToPdfFile(target)) throw EKestraError(GetS(QStringLiteral("WriteFileError")) + target + QLatin1Char('"'));
    return QString();
}

} // namespace

// ---- geometry and picture -----------------------------------------------------------

double PrintMarginInches(int Margins)
{
    // The minimum setting gives 0, and CalcPrintedRect then uses the printable area as it is
    // instead of measuring from the paper's edge.
    switch (Margins) {
    case pmNormal: return 0.5;
    case pmLarge: return 0.8;
    default: return 0.0;
    }
}

// Fits a picture of w by h pixels into the page with its proportions kept, at the top left of the
// available area. The result is in printer pixels counted from the corner of the printable area,
// not from the corner of the paper, which is why the unprintable edge is subtracted from the
// margins.
QRect CalcPrintedRect(const TPrintPageMetrics& M, int Margins, int w, int h)
{
    int x0 = 0, y0 = 0, availW = M.PrintableWidth, availH = M.PrintableHeight;
    if (Margins == pmNormal || Margins == pmLarge) {
        const double k = PrintMarginInches(Margins);
        x0 = NearestInt(M.ScalingX * k) - M.MarginX;
        y0 = NearestInt(M.ScalingY * k) - M.MarginY;
        availW = M.FullPageWidth - NearestInt(2 * k * M.ScalingX);
        // Example at 600 dots per inch: a page of 5100 by 6600, an unprintable edge of 100 and
        // normal margins give x0 = 300 - 100 = 200 and an available area of 4500 by 6000.
        availH = M.FullPageHeight - NearestInt(2 * k * M.ScalingY);
    }
    // An empty picture, or margins that use up the page, give an empty rectangle; this also keeps
    // zeros out of the divisions below.
    if (w <= 0 || h <= 0 || M.ScalingX <= 0 || M.ScalingY <= 0 || availW <= 0 || availH <= 0) return QRect(x0, y0, 0, 0);
    const double A = double(availW) / M.ScalingX;
    const double B = double(availH) / M.ScalingY;
    double wIn = A, hIn = B;
    // The comparison is made in inches, so it also holds for different resolutions across and
    // down. For an area of 7.5 by 10 inches and a picture of 1000 by 800, 1.25 exceeds 0.75: the
    // width is the limit, the height becomes 7.5 * 800 / 1000 = 6 inches, and at 600 dots per inch
    // the result is 4500 by 3600.
    if (double(w) / h <= A / B) wIn = B * w / h;
    else hIn = A * h / w;
    return QRect(x0, y0, NearestInt(wIn * M.ScalingX), NearestInt(hIn * M.ScalingY));
}

// Gives the largest area with the paper's proportions, centred in Place, or an empty rectangle
// when the page or the place has no size. A page of 8.5 by 11 inches in a place of 600 by 500 is
// limited by the height: the width is 500 * 8.5 / 11, rounded to 386, and the left edge moves in
// by 107.
QRect CalcPreviewZone(const TPrintPageMetrics& M, const QRect& Place)
{
    if (M.ScalingX <= 0 || M.ScalingY <= 0 || M.FullPageWidth <= 0 || M.FullPageHeight <= 0 || Place.width() <= 0 ||
        Place.height() <= 0)
        return QRect();
    const double pw = double(M.FullPageWidth) / M.ScalingX;
    const double ph = double(M.FullPageHeight) / M.ScalingY;
    int zw = Place.width(), zh = Place.height();
    if (pw / ph > double(Place.width()) / Place.height()) zh = NearestInt(Place.width() * ph / pw);
    else zw = NearestInt(Place.height() * pw / ph);
    return QRect(Place.left() + (Place.width() - zw) / 2, Place.top() + (Place.height() - zh) / 2, zw, zh);
}

QImage PreparePrintedPicture(const QImage& Client, const QRect& ScopeRect, int Source, bool Invert, QRgb ScreenColour)
{
    // For the whole window the result is a mere placeholder, since TfrmPrint::PagePicture takes
    // the grabbed window instead. A missing client picture gives the same small red square, so
    // later steps still have an image to work with.
    if (Source == psWindow || Client.isNull()) {
        QImage placeholder(10, 10, QImage::Format_RGB32);
        placeholder.fill(QColor(Qt::red));
        return placeholder;
    }
    QImage picture = Client.convertToFormat(QImage::Format_RGB32);
    QRect r = ScopeRect.intersected(picture.rect());
    if (Source == psScope) {
        picture = picture.copy(r);
        // After the cut the screen area fills the picture, so the rectangle starts at 0 again. For
        // the client source it stays where it was, and the inversion changes the screen area but
        // not the controls around it.
        r = picture.rect();
    }
    if (Invert) InvertAgainst(picture, r, ScreenColour);
    return picture;
}

// ---- the printers ---------------------------------------------------------------------

QString PdfPrinterName() { return QStringLiteral("PDF File"); }

// The PDF entry must stay last: SelectPrinter, EnsurePrinterSelected and CurrentPrinterIsPdf
// recognise it by its position and not by its name. The list therefore has at least one entry,
// even on a system without printers.
QStringList PrinterList()
{
    QStringList list = platform::Desktop().PrinterNames();
    list << PdfPrinterName();
    return list;
}

// Creates the shared printer at its first use. Creation selects no device, so code that depends on
// the device calls EnsurePrinterSelected as well.
QPrinter& CurrentPrinter()
{
    TPrintState& s = PrintState();
    if (!s.Printer) {
        s.Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        s.Printer->setDocName(QString::fromLatin1(kTitle));
        s.Printer->setCreator(QStringLiteral("Kestra IV"));
    }
    return *s.Printer;
}

int CurrentPrinterIndex()
{
    EnsurePrinterSelected();
    return PrintState().Index;
}

bool CurrentPrinterIsPdf() { return CurrentPrinterIndex() == PrinterList().size() - 1; }

TPrintPageMetrics ReadPrinterMetrics()
{
    EnsurePrinterSelected();
    return ReadPrinterMetrics(CurrentPrinter());
}

// Converts the page layout to pixels at the printer's resolution, which serves for both
// directions. The margins are the offset of the printable area from the paper's corner; they are 0
// for the PDF entry as SelectPrinter sets it up.
TPrintPageMetrics ReadPrinterMetrics(const QPrinter& p)
{
    const int res = p.resolution();
    const QPageLayout layout = p.pageLayout();
    const QRect full = layout.fullRectPixels(res);
    const QRect paint = layout.paintRectPixels(res);
    TPrintPageMetrics m;
    m.FullPageWidth = full.width();
    m.FullPageHeight = full.height();
    m.PrintableWidth = paint.width();
    m.PrintableHeight = paint.height();
    m.ScalingX = res;
    m.ScalingY = res;
    m.MarginX = paint.left() - full.left();
    m.MarginY = paint.top() - full.top();
    return m;
}

// ---- the print window ------------------------------------------------------------------------

TfrmPrint::TfrmPrint(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("Scope Print"));
    setProperty("HelpContext", 1500);
    resize(964, 567);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(pal);
    setAutoFillBackground(true);

    ampPrinter = new TApplMenuPanel(this);
    ampPrinter->setObjectName(QStringLiteral("ampPrinter"));
    ampPrinter->SetPanelCaption(QStringLiteral("Printer"));
    ampPrinter->SetGroupMnemonics(QStringLiteral("Print"));
    ampPrinter->setGeometry(0, 0, 230, height());
    TPageBuilder b(ampPrinter, 8, 10, 212);
    flbPrinters = b.FlyList(QStringLiteral("flbPrinters"), QStringLiteral("Printer"), QStringLiteral("PrintIndex"));
    rgOrientation = b.Radio(QStringLiteral("rgOrientation"), QStringLiteral("Orientation"),
                            {QStringLiteral("Portrait"), QStringLiteral("Landscape")}, 2, QStringLiteral("Orientation"));
    rgSource = b.Radio(QStringLiteral("rgSource"), QStringLiteral("Source"),
                       {QStringLiteral("Full Window"), QStringLiteral("Client Part"), QStringLiteral("Screen")}, 1,
                       QStringLiteral("Source"));
    aooInvertColor = b.OnOffButton(QStringLiteral("aooInvertColor"), QStringLiteral("Color Inversion "),
                                   QStringLiteral("InvertColor"), 0, 1);
    b.EndRow();
    rgMargins = b.Radio(QStringLiteral("rgMargins"), QStringLiteral("Margins"),
                        {QStringLiteral("Min"), QStringLiteral("Normal"), QStringLiteral("Large")}, 3,
                        QStringLiteral("Margins"));
    b.Skip(12);
    ApplePassiveBtn1 = b.Passive(QStringLiteral("ApplePassiveBtn1"), QStringLiteral("Print"), 0, 2);
    ApplePassiveBtn2 = b.Passive(QStringLiteral("ApplePassiveBtn2"), QStringLiteral("Cancel"), 1, 2);
    b.EndRow();
    ApplePassiveBtn2->SetModalResult(2);
    ApplePassiveBtn2->SetCancel(true);
    // Print hands the page on before the window closes with OK.
    ApplePassiveBtn1->OnClick = [this](TApplePassiveBtn*) { PrintAndClose(); };
    // This button has no size and so cannot be seen or clicked; it exists to carry the default
    // role, with the same action as the visible Print button.
    btnPrintDefault = new TApplePassiveBtn(ampPrinter);
    btnPrintDefault->setObjectName(QStringLiteral("btnPrintDefault"));
    btnPrintDefault->SetCaption(QStringLiteral("PrintDefault"));
    btnPrintDefault->SetDefault(true);
    btnPrintDefault->OnClick = [this](TApplePassiveBtn*) { PrintAndClose(); };
    btnPrintDefault->setGeometry(0, 0, 0, 0);
    cbDebug = new QCheckBox(QStringLiteral("Debug"), ampPrinter);
    cbDebug->setObjectName(QStringLiteral("cbDebug"));
    cbDebug->move(8, b.Y() + 4);

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setAutoFillBackground(true);
    QPalette shadow = Shape1->palette();
    shadow.setColor(QPalette::Window, QColor(0x60, 0x60, 0x60));
    Shape1->setPalette(shadow);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->hide();
    connect(cbDebug, &QCheckBox::toggled, this, [this](bool on) {
        Memo1->setVisible(on);
        // The memo overlaps the right part of the preview, so it has to be brought to the front to
        // be readable.
        Memo1->raise();
    });

    // Creation: the job title, the settings' own actions, the caption.
    CurrentPrinter().setDocName(QString::fromLatin1(kTitle));
    EnsurePrinterSelected();
    if (TRadioSwApplHandler* o = Radio("Print:Orientation")) OrientationChanged(o);
    ApplyInvertEnabling();
    setWindowTitle(QString::fromLatin1(kTitle));
}

TfrmPrint::~TfrmPrint() = default;

// Run at the start of each print, since the printers may have changed since the last one. The
// orientation is read back from the printer, so the setting shows what the printer really has, and
// the metrics come last, once the selection is certain.
void TfrmPrint::AcqPrinterMetricsAndFillMemo()
{
    EnsurePrinterSelected();
    FillPrinterIndexHandler();
    if (TRadioSwApplHandler* o = Radio("Print:Orientation")) {
        o->SetInitValue(CurrentPrinter().pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
        o->UpdateAllSwitchers();
    }
    FMetrics = ReadPrinterMetrics();
}

void TfrmPrint::SnapShotAllProgramWindow(QWidget* Form, const QRect& ScreenRect)
{
    // The display's picture of the window's client area as the window paints it.
    FClientBMP = Form ? GetFormScreenShot(Form, ScreenRect, 2) : QImage();
    FScopeRect = ScreenRect;
    PreparePicture();
}

void TfrmPrint::PreparePicture()
{
    FPrintedBMP = PreparePrintedPicture(FClientBMP, FScopeRect, EffectiveSource(), InvertSetting(), ScreenColour());
}

// The whole window counts as the source only once its picture exists. Until StartPrinting's
// delayed grab has delivered it, or if the grab gave nothing, the client part is used instead.
int TfrmPrint::EffectiveSource() const
{
    const int source = SourceSetting();
    if (source == psWindow && PrintState().WindowBMP.isNull()) return psClient;
    return source;
}

QImage TfrmPrint::PagePicture() const
{
    return EffectiveSource() == psWindow ? PrintState().WindowBMP : FPrintedBMP;
}

// Depends on FMetrics, so the metrics must be current for the selected printer and orientation
// before this is called.
QRect TfrmPrint::PagePictureRect() const
{
    const QImage picture = PagePicture();
    return CalcPrintedRect(FMetrics, MarginsSetting(), picture.width(), picture.height());
}

bool TfrmPrint::CheckPrinter()
{
    try {
        // Selecting the current entry again checks its index against the present list and puts the
        // printer's name into the shared printer once more before the name is tested.
        SelectPrinter(CurrentPrinterIndex());
        const QString device = CurrentPrinterIsPdf() ? PdfPrinterName() : CurrentPrinter().printerName();
        if (device.isEmpty()) {
            platform::Dialogs().MessageDlg(
                QStringLiteral("You do not have a default printer defined.\r\rPlease select a printer before running a "
                               "report.\r\rOr the default printer name is blank. Please assign the printer a name."),
                platform::TMsgDlgType::mtError, platform::mbOK);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        platform::Dialogs().MessageDlg(QString::fromUtf8(e.what()), platform::TMsgDlgType::mtError, platform::mbOK);
        return false;
    }
}

// Prints the current page picture and returns whether it was handed over; a cancelled file dialog
// gives false. The run control is set to 0 for the duration and put back at the end, so a return
// added in between must restore it too.
bool TfrmPrint::PrintToCurrentPrinter(bool WithoutDialog)
{
    const int run = GetTopRunControl();
    SetTopRunControl(0);
    BreakAcquisition(true);

    FMetrics = ReadPrinterMetrics();
    const QImage picture = PagePicture();
    const QRect rect = PagePictureRect();
    QPrinter& printer = CurrentPrinter();
    bool printed = false;
    QString target;
    bool go = true;
    if (CurrentPrinterIsPdf()) {
        target = AskPdfFileName();
        go = !target.isEmpty();
    }
    // A non-empty target means the PDF entry; go with an empty target means a real printer. When
    // the file dialog was cancelled, go is false and neither branch runs.
    if (go && !target.isEmpty()) {
        printed = PrintPageToFile(printer, target, picture, rect);
        if (!printed) ShowWriteError(target);
    } else if (go) {
        QPainter painter;
        if (painter.begin(&printer)) {
            painter.drawImage(rect, picture);
            printed = painter.end();
        }
    }
    // Without the dialog the window is not shown, so hideEvent does not come to release the
    // pictures and it is done here.
    if (WithoutDialog) {
        FClientBMP = QImage();
        FPrintedBMP = QImage();
    }
    SetTopRunControl(run);
    return printed;
}

void TfrmPrint::PrintAndClose()
{
    PrintToCurrentPrinter(false);
    done(QDialog::Accepted);
}

void TfrmPrint::CalcZoneAndPaintPreview()
{
    FPreviewZone = CalcPreviewZone(FMetrics, FPreviewPlace);
    if (FPreviewZone.isEmpty()) {
        Image1->hide();
        Shape1->hide();
        return;
    }
    Shape1->setGeometry(FPreviewZone.translated(4, 4));
    Image1->setGeometry(FPreviewZone);
    Shape1->show();
    Image1->show();
    FPreviewBMP = QImage(FPreviewZone.size(), QImage::Format_RGB32);
    FPreviewBMP.fill(Qt::white);
    const QImage picture = PagePicture();
    if (!picture.isNull() && FMetrics.FullPageWidth > 0 && FMetrics.FullPageHeight > 0) {
        // The printed rectangle on the physical page, scaled to the preview.
        const QRect onPage = PagePictureRect().translated(FMetrics.MarginX, FMetrics.MarginY);
        // Scale from printer pixels to preview pixels. With a page 5100 wide and a zone 386 wide,
        // a picture 300 pixels from the paper's edge and 4500 wide is drawn at about 22.7 with a
        // width of about 340.6.
        const double sx = double(FPreviewZone.width()) / FMetrics.FullPageWidth;
        const double sy = double(FPreviewZone.height()) / FMetrics.FullPageHeight;
        const QRectF target(onPage.x() * sx, onPage.y() * sy, onPage.width() * sx, onPage.height() * sy);
        QPainter p(&FPreviewBMP);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture);
    }
    Image1->setPixmap(QPixmap::fromImage(FPreviewBMP));
    // Keeps the grey shadow, which is offset by 4 pixels, behind the page.
    Shape1->lower();
}

void TfrmPrint::RefreshFromSettings()
{
    // The order matters: the preview is painted from the metrics and the picture, so both are
    // renewed first.
    FMetrics = ReadPrinterMetrics();
    PreparePicture();
    CalcZoneAndPaintPreview();
}

void TfrmPrint::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int w = width(), h = height();
    ampPrinter->setGeometry(0, 0, 230, h);
    Memo1->setGeometry(w - (w - 230) / 2, 0, (w - 230) / 2, h);
    // Both corners belong to the rectangle: at the initial 964 by 567 it runs from (260, 20) to
    // (934, 547), which is 675 by 528. In a window too small for it the place has no size and the
    // preview is hidden.
    FPreviewPlace = QRect(QPoint(260, 20), QPoint(w - 30, h - 20));
    CalcZoneAndPaintPreview();
}

// The window is reused between prints, and taking a new snapshot does not paint; without this call
// the old preview would appear when the size has not changed.
void TfrmPrint::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CalcZoneAndPaintPreview();
}

// Releases the large pictures while the window is not in use. They have to be taken again before
// the next preview, as StartPrinting does.
void TfrmPrint::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    FClientBMP = QImage();
    FPrintedBMP = QImage();
}

TfrmPrint* PrintWindow() { return PrintState().Window; }
const QImage& PrintWindowBMP() { return PrintState().WindowBMP; }

// ---- commands and the print flow -------------------------------------------------------------

void RegisterPrintHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    r->AddFlyListBoxHandler(QStringLiteral("Printer Index"), 0, QStringLiteral("Print:PrintIndex"), &PrintIndexChanged);
    r->AddRadioSwCommand(0, QStringLiteral("Print:Orientation"), QStringLiteral("Portra,Lands"), &OrientationChanged);
    // The position of an item in these lists is the value of the setting, which the code compares
    // with 1 for landscape and with the ps and pm constants. The order here and in the print
    // window's buttons must therefore stay in step with them.
    r->AddRadioSwCommand(1, QStringLiteral("Print:Source"), QStringLiteral("Window,Client,Scope"), &SourceChanged);
    r->AddOnOffCommand(false, QStringLiteral("Print:InvertColor"), &SettingChanged);
    r->AddRadioSwCommand(1, QStringLiteral("Print:Margins"), QStringLiteral("Min,Normal,Large"), &SettingChanged);
    r->AddGpibStringHandler(QStringLiteral("Print:ToFile"), &PrintToFileFunction)->SetUndoDisabled(true);
    FillPrinterIndexHandler();
    // The inversion is offered exactly while the source is not the whole window.
    ApplyInvertEnabling();
}

// Only begins the print: the rest runs from a timer after this function has returned. A second
// request is ignored until the first has ended.
void StartPrinting(bool WithDialog)
{
    TMorda_fr* window = Morda_fr();
    TPrintState& s = PrintState();
    if (!window || s.Printing) return;
    // The page shows the state between two calls of a remote client.
    FinishRemoteCallUnderWay();
    // Set before processEvents below, which may deliver another print command; the test above then
    // turns it away.
    s.Printing = true;
    // The earlier state is remembered and restored at the end, so a loop that was already paused
    // stays paused.
    const bool paused = IsMainLoopPaused();
    SetMainLoopPaused(true);
    if (!s.Window) s.Window = new TfrmPrint(window);
    s.Window->AcqPrinterMetricsAndFillMemo();
    QRect region;
    window->GetCrtRegion(region);
    s.Window->SnapShotAllProgramWindow(window, region);
    QCoreApplication::processEvents();
    // The window's picture a moment later, once an open menu has closed.
    QPointer<TMorda_fr> w(window);
    // The main window is the timer's context, so the function does not run once that window is
    // gone; FinalizePrinting then clears the Printing flag.
    QTimer::singleShot(10, window, [w, WithDialog, paused] {
        TPrintState& st = PrintState();
        // A call may have begun meanwhile.
        FinishRemoteCallUnderWay();
        st.WindowBMP = w ? CaptureWindowPicture(w) : QImage();
        if (TfrmPrint* f = st.Window) {
            // The first snapshot was prepared before the window's picture was renewed, and
            // EffectiveSource may now give another source, so the printed picture is made again.
            f->PreparePicture();
            if (WithDialog) {
                CenterFormOnMainForm(f);
                platform::ExecModal(*f);
            } else {
                f->PrintToCurrentPrinter(true);
            }
        }
        SetMainLoopPaused(paused);
        st.Printing = false;
    });
}

bool PrintingInProgress() { return PrintState().Printing; }

// Prints in one go, without the print window, and returns false without a main window or while
// another print is under way. The caller turns false into its error.
bool PrintScreenToPdfFile(const QString& File)
{
    TMorda_fr* window = Morda_fr();
    if (!window || PrintState().Printing) return false;
    const int run = GetTopRunControl();
    SetTopRunControl(0);
    BreakAcquisition(true);
    QRect region;
    window->GetCrtRegion(region);
    const int source = SourceSetting();
    QImage picture = source == psWindow ? CaptureWindowPicture(window) : QImage();
    // If the window could not be grabbed, the client part is printed instead, the same fallback as
    // in EffectiveSource.
    if (picture.isNull())
        picture = PreparePrintedPicture(GetFormScreenShot(window, region, 2), region, source == psWindow ? psClient : source,
                                        InvertSetting(), ScreenColour());
    // The page of the selected printer, in the orientation of the setting,
    // without an unprintable edge.
    EnsurePrinterSelected();
    // A printer of its own provides the layout and metrics, so the shared printer keeps its output
    // format, margins and orientation.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setDocName(QString::fromLatin1(kTitle));
    pdf.setCreator(QStringLiteral("Kestra IV"));
    pdf.setPageSize(CurrentPrinter().pageLayout().pageSize());
    pdf.setPageOrientation(RadioValue("Print:Orientation", 0) == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    const TPrintPageMetrics metrics = ReadPrinterMetrics(pdf);
    const bool printed =
        PrintPageToFile(pdf, File, picture, CalcPrintedRect(metrics, MarginsSetting(), picture.width(), picture.height()));
    SetTopRunControl(run);
    return printed;
}

bool PrinterSetup()
{
    EnsurePrinterSelected();
    const bool accepted = platform::Desktop().PageSetupDialog(CurrentPrinter(), Morda_fr());
    if (accepted) {
        // An accepted setup lifts the refusal that a rejected orientation may have left on these
        // print actions.
        RefuseActions({"actPrint", "actPrintToPrinter"}, false);
        if (TRadioSwApplHandler* o = Radio("Print:Orientation")) {
            // The dialog may have turned the page, so the setting and its buttons are brought into
            // line with the printer before the preview is refreshed.
            o->SetInitValue(CurrentPrinter().pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
            o->UpdateAllSwitchers();
        }
        RefreshOpenWindow();
    }
    return accepted;
}

// Links the menu actions to this code by service name. For the two print services true means that
// the request was passed on, not that a page has been printed.
void InstallPrintServices()
{
    RegisterMenuService(QStringLiteral("CheckPrinter"), [] { return TfrmPrint::CheckPrinter(); });
    RegisterMenuService(QStringLiteral("PrintToPrinter"), [] {
        StartPrinting(false);
        return true;
    });
    RegisterMenuService(QStringLiteral("PrintWithDialog"), [] {
        StartPrinting(true);
        return true;
    });
    RegisterMenuService(QStringLiteral("PrinterSetup"), [] { return PrinterSetup(); });
}

void FinalizePrinting()
{
    TPrintState& s = PrintState();
    // Deleting the window also clears the QPointer, and deleting null does nothing, so it does not
    // matter whether the main window has already taken the print window with it.
    delete s.Window.data();
    s.Window = nullptr;
    s.WindowBMP = QImage();
    s.Printer.reset();
    // The index must go together with the printer. If it were kept, EnsurePrinterSelected would
    // return at once and a newly created printer would not get its format and name.
    s.Index = -1;
    s.Printing = false;
}
