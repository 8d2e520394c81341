// The individual information block: every field checked before anything is
// written, the demo instrument's block written through "All Flash Memories
// Info", the program closing after the store, and the new identity read by
// the next start on the same data folder.
#include "CalibrationFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "calibration/IndividualData.h"
#include "framework/ProgramState.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ScriptedTransport.h"
#include "shell/MainLoop.h"
#include "shell/MainWindow.h"
#include "waveforms/AcquisitionState.h"

namespace {

// The first test hands plain strings to CheckIndividualData without a running program. The other
// two drive TfrmChangeAllFlashesInfo, once inside the modal ShowIndividualDataDialog with the demo
// instrument and once as a local form over a scripted USB transport. Both dialog tests take the
// same path: open the edit group, store with one wrong field and find nothing written, correct
// that field, confirm and store again. HeadlessDialogs holds the queued answers and the shown
// messages for the whole program, so it is cleared between the two stores and each comparison sees
// only its own messages.
TEST(IndividualDataCheck, FieldsAreCheckedInOrderAndTheSerialNumberNormalised)
{
    // The year is accepted from 2007 to 2040, with 2006 and 2041 as the first refused values. The
    // row "20x1" has a wrong month, day and serial number too, yet expects only the year message,
    // because the check ends at the first wrong field. Eleven nines count as a number out of
    // range, not as a non-number, while the sign in "-2020" makes it a non-number.
    const struct {
        const char *year, *month, *day, *serial;
        const char* error;  // empty: accepted
        // Outer blanks are dropped and each inner blank becomes one underscore, so "X  Y" gives
        // "X__Y". Refused rows leave this empty and it is not compared.
        const char* serialOut;
    } rows[] = {
        {"2021", "3", "4", "  A 12  ", "", "A_12"},
        {"2007", "12", "31", "Nr.00001", "", "Nr.00001"},
        {" 2040 ", "1", "1", "X  Y", "", "X__Y"},
        {"2041", "1", "1", "A", "Incorrect Year, or old program, Max Year = 2020", ""},
        {"2006", "1", "1", "A", "Incorrect Year, or old program, Max Year = 2020", ""},
        {"99999999999", "1", "1", "A", "Incorrect Year, or old program, Max Year = 2020", ""},
        {"20x1", "0", "0", "", "Incorrect Year - must be only Numbers", ""},
        {"", "1", "1", "A", "Incorrect Year - must be only Numbers", ""},
        {"-2020", "1", "1", "A", "Incorrect Year - must be only Numbers", ""},
        {"2020", "0", "1", "A", "Incorrect Month, may be 1..12", ""},
        {"2020", "13", "1", "A", "Incorrect Month, may be 1..12", ""},
        {"2020", "1a", "1", "A", "Incorrect Month - must be only Numbers", ""},
        {"2020", "1", "0", "A", "Incorrect Day, may be 1..31", ""},
        {"2020", "1", "32", "A", "Incorrect Day, may be 1..31", ""},
        {"2020", "1", "first", "A", "Incorrect Day - must be only Numbers", ""},
        // the serial number closes the command line: never empty, never a line break
        {"2020", "1", "1", "   ", "Incorrect Serial Number - must not be empty", ""},
        {"2020", "1", "1", "A\r\nInfo:IndivData 1", "Incorrect Serial Number - only Latin Letters, Numbers and Signs", ""},
        {"2020", "1", "1", "Nr.\xC3\xA9", "Incorrect Serial Number - only Latin Letters, Numbers and Signs", ""},
    };
    for (const auto& r : rows) {
        // The first operand must be a std::string, as two plain character pointers cannot be
        // joined with +.
        SCOPED_TRACE(std::string(r.year) + "/" + r.month + "/" + r.day + "/" + r.serial);
        const TIndividualDataCheck c = CheckIndividualData(QString::fromUtf8(r.year), QString::fromUtf8(r.month),
                                                           QString::fromUtf8(r.day), QString::fromUtf8(r.serial));
        EXPECT_EQ(c.Error, QString::fromUtf8(r.error));
        // The condition asks the result, not the row, so a row refused by mistake reports the
        // error mismatch alone and no second failure for its serial number.
        if (c.Error.isEmpty()) {
            EXPECT_EQ(c.SerNo, QString::fromUtf8(r.serialOut));
        }
    }
}

using IndividualDataTest = CalibrationFixture;

// A file that cannot be opened reads as empty text. A check that something is not in the file
// therefore also passes while the file does not exist yet.
QString FileText(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The dialog of the demo instrument: a wrong field stops the store with its
// message and writes nothing; a right block, confirmed, goes into the demo
// identity file, shows as the current information, closes the program after
// the dialog, and is the identity of the next start.
TEST_F(IndividualDataTest, DemoBlockIsCheckedWrittenAndReadByTheNextStart)
{
    Start();
    const QString file = GetDataFolder(TDataFolder::Others) + QStringLiteral("DemoUnits.ini");
    // Only a rise above this count is checked later, so requests made before this point do not
    // matter.
    const int closesBefore = MainWindowCloseRequests();
    bool driven = false;
    // ShowIndividualDataDialog returns only after the dialog is closed, so the steps are queued
    // beforehand and run in the dialog's own event loop. The locals captured by reference are
    // still alive then.
    QTimer::singleShot(0, [&] {
        auto* f = dynamic_cast<TfrmChangeAllFlashesInfo*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        // A failed ASSERT above leaves only the lambda, so this flag tells the test body whether
        // the steps ran.
        driven = true;
        EXPECT_EQ(f->lblModel->text(), GetModelNameStr(CurrentModel(), true));
        EXPECT_EQ(f->lblSerialNumber->text(), QStringLiteral("Nr.00001"));
        f->btnChangeInfo->click();
        EXPECT_TRUE(f->gbEdit->isVisible());
        EXPECT_EQ(f->edSerNum->text(), QStringLiteral("Nr.00001"));
        // The position in the combo box is not a model number; this list translates one into the
        // other.
        EXPECT_EQ(f->FModelsInTargetModelList[size_t(f->cbModels->currentIndex())], int(CurrentModel()));
        // Model B05, built 2021-03-04, serial typed with blanks around and inside.
        for (int i = 0; i < f->cbModels->count(); ++i)
            if (f->FModelsInTargetModelList[size_t(i)] == tou_ModelB05) f->cbModels->setCurrentIndex(i);
        EXPECT_EQ(f->lnlNewOption->text(), GetModelBandwidthText(tou_ModelB05));
        // The year is the only wrong field, so correcting it alone must be enough for the second
        // store.
        f->edYear->setText(QStringLiteral("2041"));
        f->edMonth->setText(QStringLiteral("3"));
        f->edDay->setText(QStringLiteral("4"));
        f->edSerNum->setText(QStringLiteral("  A 12 "));
        platform::HeadlessDialogs()->Clear();
        f->btnStore->click();
        // The list holds the year message alone, which also shows that the confirmation question
        // was not reached.
        EXPECT_EQ(Shown(QStringLiteral("message")),
                  QStringList{QStringLiteral("Incorrect Year, or old program, Max Year = 2020")});
        EXPECT_TRUE(f->gbEdit->isVisible());
        EXPECT_FALSE(f->Stored());
        EXPECT_FALSE(FileText(file).contains(QLatin1String("A_12")));

        f->edYear->setText(QStringLiteral("2021"));
        platform::HeadlessDialogs()->Clear();
        // The question is asked during click(), so its answer has to be queued before it.
        platform::HeadlessDialogs()->QueueAnswer(platform::mrYes);
        f->btnStore->click();
        EXPECT_EQ(Shown(QStringLiteral("message")),
                  QStringList{QStringLiteral("The Block of individual Information will be CHANGED!!!\r\r\nAre You sure?")});
        EXPECT_FALSE(f->gbEdit->isVisible());
        EXPECT_TRUE(f->Stored());
        EXPECT_EQ(f->lblSerialNumber->text(), QStringLiteral("A_12"));
        EXPECT_EQ(f->lblYear->text(), QStringLiteral("2021"));
        EXPECT_EQ(f->lblModel->text(), GetModelNameStr(tou_ModelB05, true));
        // This ends the modal loop; without it ShowIndividualDataDialog would not return.
        f->btnClose->click();
    });
    ShowIndividualDataDialog();
    EXPECT_TRUE(driven);
    EXPECT_TRUE(FileText(file).contains(QLatin1String("Individual_Info_SerNo=A_12"))) << FileText(file).toStdString();
    EXPECT_GT(MainWindowCloseRequests(), closesBefore);
    // Closing goes through the event loop, so it is awaited before Finish(). A window already
    // destroyed counts the same as a hidden one.
    ASSERT_TRUE(WaitFor([] { return !Morda_fr() || !Morda_fr()->isVisible(); }, testsupport::kGuardMs));
    Finish();

    Start();
    EXPECT_EQ(CurrentModel(), tou_ModelB05);
    EXPECT_EQ(Exec(QStringLiteral(":GetInfo? SerialNr")), QStringLiteral("A_12"));
    EXPECT_EQ(Exec(QStringLiteral(":GetInfo? Year")), QStringLiteral("2021"));
}

// A connected instrument gets its block over the wire, and only a checked
// one: the unlock line first, then the block; the identity is read back.
TEST_F(IndividualDataTest, InstrumentGetsTheUnlockAndTheBlockOnlyWhenEveryFieldIsRight)
{
    Start();
    SetRunControl(0);
    // The run control only requests the stop, so the wait makes sure acquisition has ended before
    // the instrument is exchanged.
    ASSERT_TRUE(WaitFor([] { return !AcquisitionRunning(); }, testsupport::kGuardMs));
    const int code = ModelToModelFlashCode(CurrentModel());
    auto script = ConnectScriptedInstrument(TTransportKind::tkUsb, nullptr);
    // This answer is fixed and does not come from what the form writes. It holds the values stored
    // below, so the labels checked after the store match it.
    script->AnswerWhen("Info:IndivData?", QByteArray::number(code) + " 2021 3 4 A_12\r\n");
    script->AnswerWhen("Info:GetVer:SW?", "Kestra ver 4.13.20.0 2025-09-15\r\n");
    script->AnswerWhen("Info:GetVer:FPGAFW?", "3.1\r\n");
    script->AnswerWhen("Info:GETDEFINIT?", "DEF\r\n");
    // The prefix catches both the unlock line and the block line, and the question mark test
    // leaves out the identity query.
    auto blockLines = [&] {
        QStringList out;
        for (const QString& l : script->Lines())
            if (l.startsWith(QLatin1String("Info:Ind")) && !l.endsWith(QLatin1Char('?'))) out << l;
        return out;
    };
    {
        // The inner scope destroys the form before the interface and the transport are changed
        // below.
        TfrmChangeAllFlashesInfo f(MainWindowWidget());
        f.show();
        EXPECT_FALSE(f.gbOEM_SW->isEnabled());
        f.btnChangeInfoClick();
        f.edYear->setText(QStringLiteral("2021"));
        f.edMonth->setText(QStringLiteral("13"));
        f.edDay->setText(QStringLiteral("4"));
        f.edSerNum->setText(QStringLiteral(" A 12 "));
        // A Yes is already waiting, so the absence of block lines comes from the month check and
        // not from a missing confirmation.
        platform::HeadlessDialogs()->QueueAnswer(platform::mrYes);
        f.btnStoreClick();
        EXPECT_EQ(Shown(QStringLiteral("message")), QStringList{QStringLiteral("Incorrect Month, may be 1..12")});
        EXPECT_TRUE(blockLines().isEmpty());
        EXPECT_FALSE(f.Stored());

        platform::HeadlessDialogs()->Clear();
        f.edMonth->setText(QStringLiteral("3"));
        platform::HeadlessDialogs()->QueueAnswer(platform::mrYes);
        f.btnStoreClick();
        // Comparing the whole list fixes the order and also rules out a repeated line or one left
        // from the refused store.
        EXPECT_EQ(blockLines(), (QStringList{QStringLiteral("Info:IndDataUnp ZX7-11Q"),
                                             QStringLiteral("Info:IndivData %1 2021 3 4 A_12").arg(code)}));
        EXPECT_TRUE(script->Lines().contains(QStringLiteral("Info:IndivData?")));
        EXPECT_TRUE(f.Stored());
        EXPECT_EQ(f.lblYear->text(), QStringLiteral("2021"));
        EXPECT_EQ(f.lblMonth->text(), QStringLiteral("3"));
    }
    // The interface goes back to Demo first, so USB is no longer the chosen interface when its
    // transport is taken away.
    CurrentInterface()->Define(QStringLiteral("Demo"));
    SetUsbTransport(nullptr);
}

} // namespace
