// Printing: where the picture lands on the page, what the picture holds, and
// a print of the running program to a PDF file through its File menu.
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cmath>
#include <functional>

#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "shell/Printing.h"
#include "waveforms/ScreenElements.h"

namespace {

// A 600 dpi letter page whose printable area starts 100 pixels in.
TPrintPageMetrics Letter600()
{
    TPrintPageMetrics m;
    m.FullPageWidth = 5100;
    m.FullPageHeight = 6600;
    m.PrintableWidth = 4900;
    m.PrintableHeight = 6400;
    m.ScalingX = m.ScalingY = 600;
    m.MarginX = m.MarginY = 100;
    return m;
}

TEST(PrintGeometry, PrintedRectangleKeepsTheAspectInsideTheMargins)
{
    const struct {
        int margins, w, h;
        QRect expected;
    } rows[] = {
        // Min: the printable area from its own origin; the wide picture fills its width.
        {pmMin, 800, 600, QRect(0, 0, 4900, 3675)},
        // A tall picture fills the height instead.
        {pmMin, 300, 900, QRect(0, 0, 2133, 6400)},
        // Normal: half an inch from the paper's edge, less the unprintable offset.
        {pmNormal, 800, 600, QRect(200, 200, 4500, 3375)},
        // Large: 0.8 inch = 480 pixels at 600 dpi, less the offset.
        {pmLarge, 800, 600, QRect(380, 380, 4140, 3105)},
        {pmLarge, 600, 800, QRect(380, 380, 4140, 5520)},
        // Nothing to place.
        {pmNormal, 0, 600, QRect(200, 200, 0, 0)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CalcPrintedRect(Letter600(), row.margins, row.w, row.h), row.expected)
            << "margins " << row.margins << " picture " << row.w << "x" << row.h;
}

TEST(PrintGeometry, PreviewZoneIsThePageShapeCentredInThePlace)
{
    EXPECT_EQ(CalcPreviewZone(Letter600(), QRect(260, 20, 600, 500)), QRect(260 + 107, 20, 386, 500));
    EXPECT_EQ(CalcPreviewZone(Letter600(), QRect(0, 0, 300, 1000)), QRect(0, 306, 300, 388));
    EXPECT_TRUE(CalcPreviewZone(TPrintPageMetrics(), QRect(0, 0, 300, 300)).isNull());
}

TEST(PrintGeometry, PictureOfEachSourceWithAndWithoutInversion)
{
    // A 20 x 10 window picture: grey outside, a screen of colour S with one red
    // and one screen-coloured pixel inside (5,2)-(14,7).
    const QRgb grey = qRgb(0x80, 0x80, 0x80), screen = qRgb(0x10, 0x20, 0x30), red = qRgb(0xFF, 0, 0);
    QImage client(20, 10, QImage::Format_RGB32);
    client.fill(grey);
    const QRect area(5, 2, 10, 6);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) client.setPixel(x, y, screen);
    client.setPixel(7, 3, red);

    const QImage plain = PreparePrintedPicture(client, area, psClient, false, screen);
    EXPECT_EQ(plain, client);
    const QImage inverted = PreparePrintedPicture(client, area, psClient, true, screen);
    ASSERT_EQ(inverted.size(), client.size());
    EXPECT_EQ(inverted.pixel(0, 0), grey) << "outside the screen nothing changes";
    EXPECT_EQ(inverted.pixel(10, 5), qRgb(0xFF, 0xFF, 0xFF)) << "the background prints white";
    EXPECT_EQ(inverted.pixel(7, 3), qRgb(0xFF ^ 0xFF ^ 0x10, 0xFF ^ 0x20, 0xFF ^ 0x30));

    const QImage scope = PreparePrintedPicture(client, area, psScope, true, screen);
    ASSERT_EQ(scope.size(), area.size());
    EXPECT_EQ(scope.pixel(0, 0), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(scope.pixel(2, 1), inverted.pixel(7, 3));
    EXPECT_EQ(PreparePrintedPicture(client, area, psScope, false, screen), client.copy(area));

    const QImage window = PreparePrintedPicture(client, area, psWindow, true, screen);
    EXPECT_EQ(window.size(), QSize(10, 10));
    EXPECT_EQ(window.pixel(4, 4), red);
}

// ---- the running program ---------------------------------------------------------------

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(testsupport::kGuardMs)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool HavePoppler() { return !QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty(); }

class PrintingTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        platform::HeadlessDialogs()->Clear();
    }
    // Waits until the print that a menu entry started has handed its page on.
    // (A print starts at once and pauses the main loop until it is done.)
    static void WaitForPrint()
    {
        ASSERT_TRUE(WaitFor([] { return !PrintingInProgress(); })) << "the end of the print";
    }
    // The picture embedded in the PDF's page (the page holds it alone).
    QImage EmbeddedPicture(const QString& pdf)
    {
        const QString prefix = FDir.File(QStringLiteral("img"));
        RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, prefix});
        QDir dir(FDir.Path());
        const QStringList images = dir.entryList({QStringLiteral("img-*.png")}, QDir::Files, QDir::Name);
        if (images.size() != 1) return QImage();
        return QImage(dir.filePath(images.first()));
    }
    // Share of the pixels of a picture that have (nearly) the given colour.
    static double Share(const QImage& img, QRgb colour)
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                if (std::abs(qRed(p) - qRed(colour)) < 24 && std::abs(qGreen(p) - qGreen(colour)) < 24
                    && std::abs(qBlue(p) - qBlue(colour)) < 24)
                    ++n;
            }
        return img.isNull() ? 0 : double(n) / (img.width() * img.height());
    }
};

// Without a printer the list offers the PDF file; the File menu's "Print to
// Printer" writes the screen area to it, as one page, and the program runs on.
TEST_F(PrintingTest, PrintToPrinterWritesTheScreenToAPdfFile)
{
    EXPECT_EQ(PrinterList(), QStringList{QStringLiteral("PDF File")});
    EXPECT_EQ(Remote(QStringLiteral(":Print:PrintIndex?")), QStringLiteral("0"));
    Remote(QStringLiteral(":Print:Source Scope;:Print:Margins Min;:Print:InvertColor OFF"));
    EXPECT_EQ(Remote(QStringLiteral(":Print:Source?;:Print:Margins?")), QStringLiteral("SCOPE;MIN"));
    const QString pdf = FDir.File(QStringLiteral("page.pdf"));
    platform::HeadlessDialogs()->QueueFileName(pdf);
    W->Menus()->Action(QStringLiteral("actPrintToPrinter"))->trigger();
    WaitForPrint();

    ASSERT_TRUE(QFileInfo::exists(pdf));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    // Written beside its place and renamed: no temporary file stays.
    EXPECT_EQ(QDir(FDir.Path()).entryList({QStringLiteral("*.~tmp")}, QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_EQ(Remote(QStringLiteral(":*RunControl?")), QStringLiteral("RUN")) << "the run control is restored";

    if (!HavePoppler()) GTEST_SKIP() << "pdfimages is not installed";
    EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    QRect region;
    W->GetCrtRegion(region);
    const QImage page = EmbeddedPicture(pdf);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), region.size()) << "the page holds the screen area";
    const QRgb background = ColorWordToQRgb(GetScrElementColor(kScreenElementBackground));
    EXPECT_GT(Share(page, background), 0.5) << "mostly the screen's background";
}

// "Print ..." shows the print window with its preview; inverted, the screen's
// background prints white; its Print button writes the file and closes it.
TEST_F(PrintingTest, PrintWindowPreviewsAndPrintsTheInvertedScreen)
{
    Remote(QStringLiteral(":Print:Source Scope;:Print:InvertColor ON;:Print:Margins Large"));
    const QString pdf = FDir.File(QStringLiteral("inverted.pdf"));
    platform::HeadlessDialogs()->QueueFileName(pdf);
    bool shown = false;
    QString title;
    QImage preview;
    QRect zone;
    const testsupport::TPollWhileAlive look([&] {
        TfrmPrint* f = PrintWindow();
        if (!f || !f->isVisible()) return false;
        shown = true;
        title = f->windowTitle();
        preview = f->PreviewBMP();
        zone = f->PreviewZone();
        f->ApplePassiveBtn1->Click();
        return true;
    });
    W->Menus()->Action(QStringLiteral("actPrint"))->trigger();
    WaitForPrint();

    ASSERT_TRUE(shown);
    EXPECT_EQ(title, QStringLiteral("Dravel 1k/2k Print"));
    EXPECT_FALSE(PrintWindow()->isVisible());
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.size(), zone.size());
    // The page is white where the margins are, and so is the inverted screen.
    EXPECT_EQ(preview.pixel(1, 1), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_GT(Share(preview, qRgb(0xFF, 0xFF, 0xFF)), 0.9);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    if (!HavePoppler()) GTEST_SKIP() << "pdfimages is not installed";
    EXPECT_GT(Share(EmbeddedPicture(pdf), qRgb(0xFF, 0xFF, 0xFF)), 0.5);
}

// The inversion is not offered for the whole window; the whole window
// without its picture prints the client part. A refused file name or a
// folder that cannot be written leaves nothing behind.
TEST_F(PrintingTest, SettingsAndFailuresLeaveNoFile)
{
    TAppleHandler* invert = RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Print:InvertColor"));
    ASSERT_NE(invert, nullptr);
    EXPECT_FALSE(invert->Disabled()) << "the default source is the client part";
    Remote(QStringLiteral(":Print:Source Window"));
    EXPECT_TRUE(invert->Disabled());
    Remote(QStringLiteral(":Print:Source Client;:Print:InvertColor ON"));
    EXPECT_FALSE(invert->Disabled());
    EXPECT_EQ(Remote(QStringLiteral(":Print:InvertColor?")), QStringLiteral("ON"));

    // Cancelled file dialog: nothing printed.
    W->Menus()->Action(QStringLiteral("actPrintToPrinter"))->trigger();
    WaitForPrint();
    EXPECT_TRUE(QDir(FDir.Path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
    // A folder that does not exist: the write error, no file and no temporary one.
    const QString bad = FDir.File(QStringLiteral("missing/page.pdf"));
    platform::HeadlessDialogs()->QueueFileName(bad);
    W->Menus()->Action(QStringLiteral("actPrintToPrinter"))->trigger();
    WaitForPrint();
    EXPECT_FALSE(QFileInfo::exists(bad));
    EXPECT_TRUE(Messages().contains(QStringLiteral("Write Error to file \"") + bad + QLatin1Char('"'))) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(UnitRunning());
}

} // namespace

namespace {

// A remote client prints into a PDF file it names, whatever printer is
// selected: the page holds the screen area, or the client part, as the
// source says; a file that cannot be written is the command's error.
TEST_F(PrintingTest, RemotePrintWritesThePageToTheNamedPdfFile)
{
    QRect region;
    W->GetCrtRegion(region);
    const struct {
        const char* source;
        QSize size;
    } rows[] = {{"Scope", region.size()}, {"Client", W->size()}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        const QString pdf = FDir.File(QStringLiteral("remote %1.pdf").arg(QString::fromLatin1(row.source)));
        Remote(QStringLiteral(":Print:Source %1;:Print:InvertColor OFF").arg(QString::fromLatin1(row.source)));
        EXPECT_EQ(Remote(QStringLiteral(":Print:ToFile ") + pdf), QString());
        ASSERT_TRUE(QFileInfo::exists(pdf));
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().startsWith("%PDF-"));
        EXPECT_EQ(Remote(QStringLiteral(":*RunControl?")), QStringLiteral("RUN"));
        if (!HavePoppler()) continue;
        EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        const QImage page = EmbeddedPicture(pdf);
        EXPECT_EQ(page.size(), row.size);
        QDir(FDir.Path()).remove(QStringLiteral("img-000.png"));
    }
    const QString bad = FDir.File(QStringLiteral("missing/remote.pdf"));
    EXPECT_EQ(Remote(QStringLiteral(":Print:ToFile ") + bad), QStringLiteral("Write Error to file \"") + bad + QLatin1Char('"'));
    EXPECT_FALSE(QFileInfo::exists(bad));
    EXPECT_TRUE(QDir(FDir.File(QStringLiteral("missing"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(UnitRunning());
}

} // namespace
