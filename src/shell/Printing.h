#pragma once
// Printing the main window, its client part or the screen area: the "Print:"
// settings of the command tree, the picture that is printed (with the colour
// inversion that turns the black screen background white), the rectangle it
// takes on the page, the print window with its page preview, and the print
// itself. Pages go to a printer the system knows or, always offered as the
// last printer of the list, to a PDF file.
//
// Page metrics and printed rectangles are device pixels of the selected
// printer; the printed rectangle is measured from the origin of the
// printable area, as a printer's own drawing surface is.
#include <QDialog>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class TApplMenuPanel;
class TApplOnOffButton;
class TApplRadioBtnsGrid;
class TApplePassiveBtn;
class TFlyListBox;

// What the printer's device tells about its page.
struct TPrintPageMetrics {
    int FullPageWidth = 0;    // physical page
    int FullPageHeight = 0;
    int PrintableWidth = 0;   // printable area
    int PrintableHeight = 0;
    int ScalingX = 0;         // pixels per inch
    int ScalingY = 0;
    int MarginX = 0;          // physical offset of the printable area
    int MarginY = 0;
};

// Items of "Print:Source" and "Print:Margins".
enum TPrintSource { psWindow = 0, psClient = 1, psScope = 2 };
enum TPrintMargins { pmMin = 0, pmNormal = 1, pmLarge = 2 };
// Margin of Normal and Large, in inches on every side.
double PrintMarginInches(int Margins);

// The rectangle a picture of w x h pixels takes on the page, keeping its
// aspect ratio inside the area the margins leave.
QRect CalcPrintedRect(const TPrintPageMetrics& M, int Margins, int w, int h);
// The page drawn in a preview place: the page's shape in inches, as large as
// fits, centred.
QRect CalcPreviewZone(const TPrintPageMetrics& M, const QRect& Place);
// The picture printed for the Client and Scope sources, from the snapshot of
// the main window and the screen area in it. With Invert the area's pixels
// become NOT(screen colour XOR pixel): the screen background turns white.
// For the Window source a 10 x 10 red placeholder (the window picture is
// printed instead).
QImage PreparePrintedPicture(const QImage& Client, const QRect& ScopeRect, int Source, bool Invert, QRgb ScreenColour);

// ---- the printers ---------------------------------------------------------------
// The list of "Print:PrintIndex": the system's printers, then the PDF file.
QStringList PrinterList();
QString PdfPrinterName();
// The process-wide printer the settings act on.
QPrinter& CurrentPrinter();
// Index of the selected printer in PrinterList().
int CurrentPrinterIndex();
bool CurrentPrinterIsPdf();
// Reads the page metrics of the selected printer.
TPrintPageMetrics ReadPrinterMetrics();

// The print window "Scope Print".
class TfrmPrint : public QDialog {
public:
    explicit TfrmPrint(QWidget* Owner);
    ~TfrmPrint() override;

    // Printer list, value and orientation of the settings from the printer,
    // and the page metrics.
    void AcqPrinterMetricsAndFillMemo();
    // The snapshot of the form's client area and the screen area in it; the
    // printed picture is prepared.
    void SnapShotAllProgramWindow(QWidget* Form, const QRect& ScreenRect);
    // Re-selects the current printer; false (with the error box) when it has no name.
    static bool CheckPrinter();
    // Prints the picture on the selected printer; false when nothing was printed.
    bool PrintToCurrentPrinter(bool WithoutDialog);
    void CalcZoneAndPaintPreview();
    // The settings changed: metrics, picture and preview, while the window shows.
    void RefreshFromSettings();
    // Builds the printed picture from the snapshot and the current settings.
    void PreparePicture();

    const TPrintPageMetrics& Metrics() const { return FMetrics; }
    const QImage& PrintedBMP() const { return FPrintedBMP; }
    const QImage& PreviewBMP() const { return FPreviewBMP; }
    QRect PreviewZone() const { return FPreviewZone; }
    QRect PreviewPlace() const { return FPreviewPlace; }
    // The source in force: Window falls back to Client without a window picture.
    int EffectiveSource() const;
    // The picture that goes on the page and its rectangle.
    QImage PagePicture() const;
    QRect PagePictureRect() const;

    TApplMenuPanel* ampPrinter = nullptr;
    TFlyListBox* flbPrinters = nullptr;
    TApplRadioBtnsGrid* rgOrientation = nullptr;
    TApplRadioBtnsGrid* rgSource = nullptr;
    TApplOnOffButton* aooInvertColor = nullptr;
    TApplRadioBtnsGrid* rgMargins = nullptr;
    TApplePassiveBtn* ApplePassiveBtn1 = nullptr;  // Print
    TApplePassiveBtn* ApplePassiveBtn2 = nullptr;  // Cancel
    TApplePassiveBtn* btnPrintDefault = nullptr;
    QCheckBox* cbDebug = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Shape1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void PrintAndClose();
    TPrintPageMetrics FMetrics;
    QRect FPreviewPlace;
    QRect FPreviewZone;
    QImage FClientBMP;
    QImage FPrintedBMP;
    QImage FPreviewBMP;
    QRect FScopeRect;
};

// The one print window, created at the first print; null before.
TfrmPrint* PrintWindow();

// The main window's picture of itself for the Window source; null image when
// none was taken.
const QImage& PrintWindowBMP();

// Registers the "Print:" commands (a step of the command-tree build).
void RegisterPrintHandlers();
// The print flow of the File menu: snapshot, window picture, then the print
// window (WithDialog) or the print at once; the main loop pauses until the
// page is handed on.
void StartPrinting(bool WithDialog);
// A print started and not yet handed on (or given up).
bool PrintingInProgress();
// "Printer Setup ...": the page set-up dialog of the selected printer.
bool PrinterSetup();
// The menu services of the File menu's print entries.
void InstallPrintServices();
void FinalizePrinting();
