// A setup recall on the running program applies whole or not at all: a file
// that fails on a line names the line and leaves every setting, and the undo
// ring, as they were; a file of this writer cut short at a line end is
// refused, an older file loads as before; and nothing a user typed is left
// out of a setup because of what the text says.
#include "WindowFixture.h"

#include <QFile>

#include "framework/CommandTree.h"
#include "framework/OtherHandlers.h"

namespace {

const QString kUnchanged = QStringLiteral("Nothing of the setup was applied; the settings stay as they were.");

class SetupRecallWholeTest : public WindowTest {
protected:
    // A setup file of the lines, each ended with CR LF as the writer ends them.
    QString WriteSetup(const QString& name, const QList<QByteArray>& lines)
    {
        QByteArray text;
        for (const QByteArray& l : lines) text += l + "\r\n";
        return WriteBytes(name, text);
    }
    QString WriteBytes(const QString& name, const QByteArray& bytes)
    {
        const QString file = FDir.File(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return file;
    }
    static QByteArray ReadBytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString Recall(const QString& file)
    {
        return Try(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Recall"));
    }
    // An integer setting's value (its answer is the digits and a blank).
    static QString Integer(const char* query) { return Try(QLatin1String(query)).trimmed(); }
    static QString Save(const QString& file)
    {
        return Try(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save"));
    }
    // What a recall that fails on line n says, after the file's name.
    static QString LineFailure(const QString& file, int n, const QString& shown, const QString& reason)
    {
        return QStringLiteral("ERROR Opening File ") + file + QStringLiteral("\nSetup line %1 (").arg(n) + shown +
               QStringLiteral("): ") + reason + QLatin1Char('\n') + kUnchanged;
    }
    // Settings of several features, read back as a remote client reads them.
    static QStringList Settings()
    {
        QStringList out;
        for (const char* q : {":TB:TrigPos?", ":Acq:NAvg?", ":Ch1:Offset?", ":Label:Ch1:Text?", ":TDR:NormCh2:TdtParams?",
                              ":Mask:Std:StdIndex?", ":F1:Formula?", ":F1:Category?"})
            out << QLatin1String(q) + QLatin1Char('=') + Try(QLatin1String(q));
        return out;
    }
    // Settings away from the factory ones and from what the setups below set.
    static void SetOwnSettings()
    {
        ASSERT_EQ(Try(QStringLiteral(":TB:TrigPos 37;:Acq:NAvg 16;:Label:Ch1:Text before;"
                                     ":TDR:NormCh2:TdtParams Gain;:F1:Formula 2*CH1;:F1:Category Formula")),
                  QString());
    }
};

// Each damaged setup changes settings before the line that fails. The recall
// answers an error that names the line (its number in the file, the
// signature being line 1, and its text, cut to 57 characters and "..." when
// longer than 60) and why it failed, as the same command would tell a remote
// client; and every setting reads back as before. The window's Recall says
// the same in its box.
TEST_F(SetupRecallWholeTest, ARecallThatFailsOnALineNamesItAndChangesNothing)
{
    SetOwnSettings();
    const QStringList before = Settings();
    const QByteArray overLong = "TDR:NormCh2:TdtParams ClearALL" + QByteArray(1000, 'x');
    const struct {
        const char* name;
        QList<QByteArray> lines;
        int failing;      // the line that fails, counted from 1
        QString shown;    // how the message shows it
        QString reason;   // empty: what the same line answers a remote client
    } cases[] = {
        {"an over-long item list on line 3",
         {"Signature = 2.2.5", "TB:TrigPos 33", overLong, "Acq:NAvg 64", "Label:Ch1:Text after"},
         3,
         QStringLiteral("TDR:NormCh2:TdtParams ClearALLxxxxxxxxxxxxxxxxxxxxxxxxxxx..."),
         QString()},
        {"a list index that is no number in the middle",
         {"Signature = 2.2.5", "TB:TrigPos 33", "Acq:NAvg 64", "Label:Ch1:Text after", "Mask:Std:StdIndex abc",
          "TDR:NormCh2:TdtParams PropDelay"},
         5,
         QStringLiteral("Mask:Std:StdIndex abc"),
         QString()},
        {"an offset that is no number after an offset that is one",
         {"Signature = 2.2.5", "TB:TrigPos 33", "Ch1:Offset 0.1", "Acq:NAvg 64", "Ch1:Offset abc",
          "Label:Ch1:Text after"},
         5,
         QStringLiteral("Ch1:Offset abc"),
         QStringLiteral("'abc' is not a valid floating point value")},
        {"an empty command after settings of the same line",
         {"Signature = 2.2.5", "TB:TrigPos 33", "Label:Ch1:Text after", "Acq:NAvg 64;;TDR:NormCh2:TdtParams PropDelay",
          "F1:Category Arithm"},
         4,
         QStringLiteral("Acq:NAvg 64;;TDR:NormCh2:TdtParams PropDelay"),
         QStringLiteral("ERROR!  Mnemonics is Absent")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = WriteSetup(QStringLiteral("bad%1.set").arg(++n), c.lines);
        const QString answer = Recall(file);
        EXPECT_EQ(Settings(), before);
        QString reason = c.reason;
        if (reason.isEmpty()) {
            // A refused command changes nothing: asking it of the program
            // now leaves the settings as they are.
            reason = Try(QLatin1Char(':') + QString::fromUtf8(c.lines[c.failing - 1]));
            ASSERT_TRUE(reason.startsWith(QLatin1String("error: "))) << reason.toStdString();
            reason.remove(0, 7);
            ASSERT_FALSE(reason.isEmpty());
            EXPECT_EQ(Settings(), before);
        }
        EXPECT_EQ(answer, QStringLiteral("error: ") + LineFailure(file, c.failing, c.shown, reason));
    }

    // The window's Recall: the file chosen in the open dialog.
    auto* recall = dynamic_cast<TSideCommandAppleHandler*>(
        RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Save:Setup:Recall")));
    ASSERT_NE(recall, nullptr);
    platform::HeadlessDialogs()->Clear();
    const QString first = FDir.File(QStringLiteral("bad1.set"));
    platform::HeadlessDialogs()->QueueFileName(first);
    recall->CommandBtnPressedFromSwither();
    EXPECT_EQ(Boxes(), QStringList{LineFailure(first, 3, cases[0].shown, QStringLiteral("Range check error"))});
    EXPECT_EQ(Settings(), before);
}

// A number setting given a text that holds no number (a word, a keyword
// in lower case, signs alone) refuses it and keeps its value, so a client
// learns the value was not set; the timebase's own editors do the same. A
// number with a prefix or a unit after it is still taken.
TEST_F(SetupRecallWholeTest, ANumberSettingRefusesATextThatHoldsNoNumber)
{
    ASSERT_EQ(Try(QStringLiteral(":Ch1:Offset 0.05")), QString());
    const QString offset = Try(QStringLiteral(":Ch1:Offset?"));
    const QString scale = Try(QStringLiteral(":INSTR:TimeBase:ScaleT?"));
    for (const char* bad : {"abc", "max", "--", "\"\""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Try(QStringLiteral(":Ch1:Offset ") + QLatin1String(bad)),
                  QStringLiteral("error: '%1' is not a valid floating point value").arg(QLatin1String(bad)));
        EXPECT_EQ(Try(QStringLiteral(":INSTR:TimeBase:ScaleT ") + QLatin1String(bad)),
                  QStringLiteral("error: '%1' is not a valid floating point value").arg(QLatin1String(bad)));
    }
    EXPECT_EQ(Try(QStringLiteral(":Ch1:Offset?")), offset);
    EXPECT_EQ(Try(QStringLiteral(":INSTR:TimeBase:ScaleT?")), scale);
    EXPECT_EQ(Try(QStringLiteral(":Ch1:Offset 20mV;:Ch1:Offset?")), QStringLiteral("20 mV"));
}

// A refused recall leaves no undo step: the next undo takes back the user's
// own last change, the redo gives it again, and a setting the refused file
// had changed on its way is undone as usual afterwards.
TEST_F(SetupRecallWholeTest, ARefusedRecallLeavesNoUndoStep)
{
    ASSERT_EQ(Try(QStringLiteral(":Acq:NAvg 16;:TB:TrigPos 30")), QString());
    const QString at30 = Try(QStringLiteral(":TB:TrigPos?"));
    ASSERT_EQ(Try(QStringLiteral(":TB:TrigPos 37")), QString());
    const QString at37 = Try(QStringLiteral(":TB:TrigPos?"));
    ASSERT_NE(at30, at37);
    const QString file = WriteSetup(QStringLiteral("bad.set"), {"Signature = 2.2.5", "TB:TrigPos 44", "Acq:NAvg 64",
                                                                "Mask:Std:StdIndex abc", "Acq:NAvg 128"});
    EXPECT_TRUE(Recall(file).startsWith(QLatin1String("error: ERROR Opening File ")));
    EXPECT_EQ(Try(QStringLiteral(":TB:TrigPos?")), at37);
    EXPECT_EQ(Integer(":Acq:NAvg?"), QStringLiteral("16"));

    EXPECT_EQ(Try(QStringLiteral(":*Undo")), QString());
    EXPECT_EQ(Try(QStringLiteral(":TB:TrigPos?")), at30);
    EXPECT_EQ(Integer(":Acq:NAvg?"), QStringLiteral("16"));
    EXPECT_EQ(Try(QStringLiteral(":*Redo")), QString());
    EXPECT_EQ(Try(QStringLiteral(":TB:TrigPos?")), at37);

    ASSERT_EQ(Try(QStringLiteral(":Acq:NAvg 32")), QString());
    EXPECT_EQ(Try(QStringLiteral(":*Undo")), QString());
    EXPECT_EQ(Integer(":Acq:NAvg?"), QStringLiteral("16"));
    EXPECT_EQ(Try(QStringLiteral(":TB:TrigPos?")), at37);
}

// The writer ends its file with an end line, after a second line that says
// the file is its own. Such a file cut at a line end is refused as damaged
// and changes nothing, and so is a file cut right after its signature (every
// writer writes settings after it), blank lines or not; a file without that
// second line (as every older writer wrote them) loads as before, even when
// it is as short; the whole file loads, with or without an empty line after
// its end.
TEST_F(SetupRecallWholeTest, AFileOfThisWriterCutAtALineEndIsRefused)
{
    ASSERT_EQ(Try(QStringLiteral(":TB:TrigPos 30")), QString());
    const QString whole = FDir.File(QStringLiteral("whole.set"));
    ASSERT_EQ(Save(whole), QString());
    const QByteArray text = ReadBytes(whole);
    EXPECT_TRUE(text.startsWith("Signature = 2.2.5\r\nSHADOW:Setup:Writer\r\n")) << text.left(60).toStdString();
    EXPECT_TRUE(text.endsWith("\r\nSHADOW:Setup:End\r\n"));
    EXPECT_EQ(text.count("SHADOW:"), 2);

    // Cut after the trigger position's line: a whole number of lines.
    const qsizetype trigPos = text.indexOf("\r\nTB:TrigPos ");
    ASSERT_GT(trigPos, 0);
    const QByteArray cutText = text.left(text.indexOf("\r\n", trigPos + 2) + 2);
    ASSERT_TRUE(cutText.endsWith("\r\n"));
    ASSERT_LT(cutText.size(), text.size());
    const QString cut = WriteBytes(QStringLiteral("cut.set"), cutText);

    SetOwnSettings();
    const QStringList before = Settings();
    EXPECT_EQ(Recall(cut), QStringLiteral("error: File \"%1\" damaged!").arg(cut));
    EXPECT_EQ(Settings(), before);
    const struct {
        const char* name;
        QByteArray text;
    } signatureOnly[] = {
        {"signature.set", "Signature = 2.2.5\r\n"},
        {"signature-blank.set", "Signature = 2.2.5\r\n\r\n \r\n"},
    };
    for (const auto& c : signatureOnly) {
        SCOPED_TRACE(c.name);
        const QString file = WriteBytes(QLatin1String(c.name), c.text);
        EXPECT_EQ(Recall(file), QStringLiteral("error: File \"%1\" damaged!").arg(file));
        EXPECT_EQ(Settings(), before);
    }

    // Without the writer's line the same lines are an older file's.
    QByteArray oldText = cutText;
    oldText.replace("SHADOW:Setup:Writer\r\n", "");
    EXPECT_EQ(Recall(WriteBytes(QStringLiteral("old.set"), oldText)), QString());
    EXPECT_EQ(Try(QStringLiteral(":TB:TrigPos?")).section(QLatin1Char(' '), 0, 0), QStringLiteral("30"));

    SetOwnSettings();
    EXPECT_EQ(Recall(whole), QString());
    EXPECT_EQ(Try(QStringLiteral(":TB:TrigPos?")).section(QLatin1Char(' '), 0, 0), QStringLiteral("30"));
    // An empty line an editor adds after the end line is no cut.
    SetOwnSettings();
    EXPECT_EQ(Recall(WriteBytes(QStringLiteral("blank.set"), text + "\r\n")), QString());
    EXPECT_EQ(Try(QStringLiteral(":TB:TrigPos?")).section(QLatin1Char(' '), 0, 0), QStringLiteral("30"));
}

// Label texts that hold the paths of the settings a setup leaves out come
// back from a setup as they were typed; those settings themselves stay out.
TEST_F(SetupRecallWholeTest, TextsNamingLeftOutSettingsComeBackFromASetup)
{
    const char* const texts[] = {"Print: 2 copies", "to OEConv:Dest 3"};
    ASSERT_EQ(Try(QStringLiteral(":Label:Ch1:Text ") + QLatin1String(texts[0]) + QStringLiteral(";:Label:Ch2:Text ") +
                  QLatin1String(texts[1])),
              QString());
    const QString file = FDir.File(QStringLiteral("labels.set"));
    ASSERT_EQ(Save(file), QString());
    ASSERT_EQ(Try(QStringLiteral(":Label:Ch1:Text other;:Label:Ch2:Text other")), QString());
    EXPECT_EQ(Recall(file), QString());
    EXPECT_EQ(Try(QStringLiteral(":Label:Ch1:Text?")), QLatin1String(texts[0]));
    EXPECT_EQ(Try(QStringLiteral(":Label:Ch2:Text?")), QLatin1String(texts[1]));
    for (const QByteArray& line : ReadBytes(file).split('\n')) {
        EXPECT_FALSE(line.startsWith("Print:")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("OEConv:Dest")) << line.toStdString();
    }
}

// A formula longer than 4,096 characters is refused by the remote command;
// in a setup the recall fails on its line with the same error, and the
// formula in force stays.
TEST_F(SetupRecallWholeTest, AnOverLongFormulaFailsTheRecallAsItFailsTheRemoteCommand)
{
    SetOwnSettings();
    const QStringList before = Settings();
    QByteArray formula = "1";
    while (formula.size() < 4097) formula += "+1";
    ASSERT_EQ(formula.size(), 4097);
    const QByteArray line = "F1:Formula " + formula;
    const QString file =
        WriteSetup(QStringLiteral("formula.set"), {"Signature = 2.2.5", "TB:TrigPos 33", line, "F1:Category Formula"});
    const QString answer = Recall(file);
    EXPECT_EQ(Settings(), before);

    QString remote = Try(QLatin1Char(':') + QString::fromUtf8(line));
    ASSERT_TRUE(remote.startsWith(QLatin1String("error: "))) << remote.toStdString();
    remote.remove(0, 7);
    EXPECT_TRUE(remote.contains(QLatin1String("4096"))) << remote.toStdString();
    EXPECT_EQ(answer, QStringLiteral("error: ") + LineFailure(file, 3, QString::fromUtf8(line.left(57)) + QStringLiteral("..."),
                                                             remote));
}

} // namespace
