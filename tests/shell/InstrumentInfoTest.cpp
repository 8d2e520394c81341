// The instrument information: version texts, the "GetInfo" query of remote
// clients, the window opened from the Help menu and the file it saves.
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>

#include "instrument/ModelCatalogue.h"
#include "instrument/NetworkSettingsDialogs.h"
#include "instrument/SelectModelDialog.h"
#include "platform/VectorUnit.h"
#include "shell/InstrumentInfo.h"
#include "shell/InstrumentStart.h"

namespace {

TSHW_Ver Version(std::array<int, 4> numbers, std::array<int, 3> ymd = {-1, -1, -1})
{
    TSHW_Ver v;
    v.Numbers = numbers;
    v.YMD = ymd;
    return v;
}

TEST(InstrumentInfoTexts, VersionTextStopsAtTheFirstMissingPart)
{
    const struct {
        TSHW_Ver ver;
        int kind;
        const char* text;
    } rows[] = {
        {Version({4, 2, 2, -1}), 1, "4.2.2"},
        {Version({4, 2, 2, -1}, {2008, 1, 20}), 1, "4.2.2"},
        {Version({4, 2, 2, -1}, {2008, 1, 20}), 2, "4.2.2  (2008, Jan 20)"},
        {Version({1, 2, 3, 4}, {2025, 12, 31}), 2, "1.2.3.4  (2025, Dec 31)"},
        {Version({1, -1, 3, 4}, {2025, 9, -1}), 2, "1  (2025, Sep)"},
        {Version({0, 0, 0, 0}, {2025, 13, 2}), 2, "0.0.0.0  (2025, 13 2)"},
        {Version({7, 1, 0, 0}, {2019, -1, 5}), 2, "7.1.0.0  (2019)"},
    };
    for (const auto& row : rows) EXPECT_EQ(FormatSWVersion(row.ver, row.kind), QString::fromUtf8(row.text)) << row.text;
}

class InstrumentInfoTest : public WindowTest {
protected:
    // Runs check on the modal window the action opens, then closes it.
    template <class TWindow>
    bool WithModal(QAction* action, std::function<void(TWindow*)> check)
    {
        bool seen = false;
        const testsupport::TPollWhileAlive look([&] {
            auto* w = dynamic_cast<TWindow*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible()) return false;
            seen = true;
            check(w);
            w->close();
            return true;
        });
        action->trigger();
        return seen;
    }
};

// A remote client reads the identity items by keyword, in any case, with the
// header when it is on; an unknown keyword is named back.
TEST_F(InstrumentInfoTest, GetInfoAnswersItsKeywords)
{
    const QString model = GetModelNameStr(CurrentModel(), false);
    const struct {
        const char* command;
        QString answer;
    } rows[] = {
        {":GetInfo? model", model},
        {":GetInfo? MODEL", model},
        {":GetInfo? Year", QString::number(ManufacturingYear())},
        {":GetInfo? Function", GetModelBandwidthText(CurrentModel())},
        {":GetInfo? Interface", QStringLiteral("Instrument not connected")},
        {":GetInfo? SwVersion", QStringLiteral("4.13.20  (2025, Sep 15)")},
        {":GetInfo? MacAddress", GetInterfaceAddressText(InstrumentIdentity().MAC_Address, false)},
        {":GetInfo? IpAddress", TcpIpPropertyToText(StoredInstrumentIP(), 1)},
        {":GetInfo? DEBUG:x", QString()},
        {":GetInfo? Colour", QStringLiteral("Bad Argument Colour")},
    };
    for (const auto& row : rows) EXPECT_EQ(Remote(QString::fromLatin1(row.command)), row.answer) << row.command;
    // With the header the interpreter names the command, the query its argument.
    EXPECT_EQ(Remote(QStringLiteral(":Header ON;:GetInfo? Year")),
              QStringLiteral("GETINFO:Year ") + QString::number(ManufacturingYear()));
    EXPECT_EQ(Remote(QStringLiteral(":GetInfo? Nothing")), QStringLiteral("GETINFO:Nothing Bad Argument Nothing"));
}

// "Instrument Info..." of the Help menu shows the identity of the demo
// instrument, its temperature every 300 ms and the demo's model choice.
TEST_F(InstrumentInfoTest, WindowShowsTheIdentityAndSavesTheInfoFile)
{
    // The last folder is kept in the temporary folder the environment names.
    const QByteArray oldTemp = qgetenv("Temp");
    qputenv("Temp", FDir.Path().toLocal8Bit());
    InstrumentIdentity().Year = 2005;
    InstrumentIdentity().FW_Ver.Numbers = {0, 0, 0, 0};
    const QString file = FDir.File(QStringLiteral("info.txt"));
    platform::HeadlessDialogs()->QueueFileName(file);
    QString title, interface, year, firmware, temperature, model, vectorUnit;
    bool changeModel = false;
    QImage picture;
    const bool seen = WithModal<TSysInfoFrm>(W->Menus()->Action(QStringLiteral("actInstrumentInfo")), [&](TSysInfoFrm* w) {
        title = w->windowTitle();
        interface = w->lblCurrentInterface->text();
        vectorUnit = w->lblVectorUnit->text();
        year = w->lblYear->text();
        firmware = w->lbFWVersion->text();
        model = w->lblModel->text();
        changeModel = w->btnChangeModel->isVisible();
        w->pnTB_Temperature->clear();
        ASSERT_TRUE(testsupport::WaitFor([w] { return !w->pnTB_Temperature->text().isEmpty(); }))
            << "the temperature written anew";
        temperature = w->pnTB_Temperature->text();
        picture = w->grab().toImage();
        w->btnSaveInfoFile->click();
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(SysInfoFrm(), nullptr) << "the window is freed after closing";
    EXPECT_EQ(title, QStringLiteral("Instrument Info"));
    EXPECT_EQ(model, GetModelNameStr(CurrentModel(), false));
    EXPECT_EQ(interface, QStringLiteral("Instrument not connected"));
    // The vector unit the kernels run at, by the names of the levels, lowest first.
    const char* const levelNames[] = {"Plain", "AVX2", "AVX-512"};
    EXPECT_EQ(vectorUnit, QLatin1String(levelNames[int(platform::VectorLevel())]));
    EXPECT_EQ(year, QStringLiteral("2007"));
    EXPECT_EQ(firmware, QStringLiteral("0.0.0.0Version not detected."));
    EXPECT_TRUE(changeModel);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d°C$")).match(temperature).hasMatch()) << temperature.toStdString();
    EXPECT_FALSE(picture.isNull());

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\\r]\\n")))) << "every line ends in CR LF";
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 12);
    EXPECT_EQ(lines.mid(0, 4), (QStringList{QString(), QStringLiteral("                GENERAL DATA"),
                                            QStringLiteral("         -------------------------"), QString()}));
    EXPECT_EQ(lines[4], QStringLiteral("Model: ") + model);
    EXPECT_EQ(lines[6], QStringLiteral("Year: 2007"));
    EXPECT_EQ(lines[10], QStringLiteral("SW Version: 4.13.20"));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nCurrent Interface:   Instrument not connected\r\n")));
    // Then the adjustment and the calibration copy, each with the vertical,
    // horizontal and calibrator sections.
    for (const char* heading : {"\r\n\r\n\r\n                ADJUSTMENT COEFFICIENTS\r\n         -------------------------------\r\n",
                                "\r\n\r\n\r\n                CALIBRATION COEFFICIENTS\r\n         --------------------------------\r\n"}) {
        const QString section = QString::fromLatin1(heading) + QStringLiteral("\r\n    Vertical Tract\r\n--------------------\r\nStrobe Params: ");
        EXPECT_TRUE(text.contains(section)) << heading;
    }
    EXPECT_EQ(text.count(QStringLiteral("\r\n    Horizontal Tract\r\n----------------------\r\nInterp Bound    : ")), 2);
    EXPECT_EQ(text.count(QStringLiteral("\r\n    Calibrators\r\n----------------\r\nCh Cal Voltage  : ")), 2);
    EXPECT_EQ(text.count(QStringLiteral("\r\n   Channel ")), 2 * (GetLastChannelIndex() + 1));
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("\r\nBr\\. Offs \\(Narrow BW\\): (-?\\d+, ){7}-?\\d+\r\n"))),
              2 * (GetLastChannelIndex() + 1));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\nInstall CDR     : 1\r\n")));
    // The folder is remembered for the next save.
    EXPECT_EQ(InfoFileDirIniName(), FDir.File(QStringLiteral("DRVL_1k-2k_InfoFileDir.ini")));
    EXPECT_TRUE(QFile(InfoFileDirIniName()).exists());
    qputenv("Temp", oldTemp);
}

// The file holds the coefficients of both copies as the instrument keeps
// them. Writing it reads the copies back, so unstored calibration values are
// lost: the user is warned first, and Cancel writes nothing and keeps them.
TEST_F(InstrumentInfoTest, UnstoredCalibrationIsWarnedAboutBeforeTheFileIsWritten)
{
    const QByteArray oldTemp = qgetenv("Temp");
    qputenv("Temp", FDir.Path().toLocal8Bit());
    const QString gain = QStringLiteral(":Flash:Vertical:Ch1:Full:OffstGain");
    // The answer carries the unit: "103 %".
    auto gainValue = [&] { return Remote(gain + QLatin1Char('?')).section(QLatin1Char(' '), 0, 0).toDouble(); };
    Remote(gain + QStringLiteral(" 101.5;:Flash:Vertical:CalWrite"));
    Remote(gain + QStringLiteral(" 103"));
    ASSERT_EQ(gainValue(), 103);
    const QString warning = GetS(QStringLiteral("lostWhenSaveInfoFile"));
    const QString file = FDir.File(QStringLiteral("info.txt"));
    auto save = [&](int answer) {
        platform::HeadlessDialogs()->Clear();
        platform::HeadlessDialogs()->QueueAnswer(answer);
        platform::HeadlessDialogs()->QueueFileName(file);
        ASSERT_TRUE(WithModal<TSysInfoFrm>(W->Menus()->Action(QStringLiteral("actInstrumentInfo")),
                                           [](TSysInfoFrm* w) { w->btnSaveInfoFile->click(); }));
        ASSERT_FALSE(platform::HeadlessDialogs()->Shown().empty());
        EXPECT_EQ(platform::HeadlessDialogs()->Shown().front().Text, warning);
    };
    save(platform::mrCancel);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(gainValue(), 103) << "Cancel keeps the change";

    save(platform::mrOk);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype calibration = text.indexOf(QStringLiteral("CALIBRATION COEFFICIENTS"));
    ASSERT_GT(calibration, 0);
    // The factory copy was never stored: its defaults; the calibration copy
    // holds the stored value, which the program now runs with again.
    EXPECT_TRUE(text.left(calibration).contains(QStringLiteral("\r\nOffset Gain: 100, 100, 100\r\n")));
    EXPECT_TRUE(text.mid(calibration).contains(QStringLiteral("\r\nOffset Gain: 101.5, 100, 100\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nOffset Zero: 32768, 32768, 32768\r\n")));
    EXPECT_EQ(gainValue(), 101.5);
    // Nothing is left to store, so the next save does not ask.
    platform::HeadlessDialogs()->Clear();
    platform::HeadlessDialogs()->QueueFileName(file);
    ASSERT_TRUE(WithModal<TSysInfoFrm>(W->Menus()->Action(QStringLiteral("actInstrumentInfo")),
                                       [](TSysInfoFrm* w) { w->btnSaveInfoFile->click(); }));
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown().front().Kind, QStringLiteral("save-file"));
    qputenv("Temp", oldTemp);
}

// Without an instrument, "Change Model" of the information window opens the
// model dialog; the model chosen there is what the demo runs at the next start.
TEST_F(InstrumentInfoTest, ChangeModelChoosesTheDemoModelOfTheNextStart)
{
    const TModelOfUnit before = CurrentModel();
    const TModelOfUnit chosen = before == tou_ModelB05 ? tou_ModelB07 : tou_ModelB05;
    QStringList offered;
    QString caption;
    const auto choose = [&] {
        auto* d = dynamic_cast<TSelectModelofInstruments*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return false;
        caption = d->windowTitle();
        for (int i = 0; i < d->ModelList()->count(); ++i) offered << d->ModelList()->itemText(i);
        d->ModelList()->setCurrentIndex(GetSelectableModelIndex(chosen));
        d->OkButton()->click();
        return true;
    };
    const bool seen = WithModal<TSysInfoFrm>(W->Menus()->Action(QStringLiteral("actInstrumentInfo")), [&](TSysInfoFrm* w) {
        ASSERT_TRUE(w->btnChangeModel->isVisible());
        const testsupport::TPollWhileAlive pick(choose);
        w->btnChangeModel->click();
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(caption, QStringLiteral("Select Instrument Model"));
    ASSERT_EQ(offered.size(), 10);
    EXPECT_EQ(offered[GetSelectableModelIndex(before)], GetModelNameStr(before, false) + GetS(QStringLiteral("_Current")));
    // This run keeps its model; the next start runs the chosen one.
    EXPECT_EQ(Remote(QStringLiteral("GetInfo? Model")), GetModelNameStr(before, false));
    FinishProgram();
    SetApplicationTerminated(false);
    SetInitializationDone(false);
    StartDemo();
    EXPECT_EQ(Remote(QStringLiteral("GetInfo? Model")), GetModelNameStr(chosen, false));
}

// A file that cannot be written is reported and nothing is left behind.
TEST_F(InstrumentInfoTest, UnwritableInfoFileIsReported)
{
    const QString bad = FDir.File(QStringLiteral("no/such/info.txt"));
    EXPECT_FALSE(WriteInstrumentInfoFile(bad));
    EXPECT_TRUE(Messages().contains(QStringLiteral("Error Creating File ") + bad));
    EXPECT_FALSE(QFile::exists(bad));
}

} // namespace
