// Waveform labels on the running demo program: lines stacked per screen in
// signal order, and the label dialog's add and delete buttons.
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include "acquisition/AcquisitionServices.h"
#include "display/ScreenContainer.h"
#include "display/SignalLabels.h"
#include "framework/AutomationObject.h"
#include "framework/Buttons.h"
#include "framework/OtherHandlers.h"
#include "framework/DataFolders.h"
#include "framework/LabelPanels.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"
#include "waveforms/SetupFiles.h"
#include "framework/TreeLookup.h"

namespace {

class SignalLabelsTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        WaitAcquisitions(1);
    }
    // The first and last row a label layer lights, -1 when none.
    static std::pair<int, int> Rows(const TScreenLayer* l)
    {
        int first = -1, last = -1;
        for (int y = 0; y <= l->YLast(); ++y)
            for (int x = 0; x <= l->XLast(); ++x)
                if (l->Cell(x, y)) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return {first, last};
    }
};

TEST_F(SignalLabelsTest, LabelsStackPerScreenInSignalOrder)
{
    Ask(QStringLiteral(":Save:Memo:Source Ch1;:Save:M1:Save"));
    WaitAcquisitions(1);  // the memory is stored at the next refresh
    Ask(QStringLiteral(":Label:Ch1:Text Clock;:Label:Ch1:View ON"));
    Ask(QStringLiteral(":Label:M1:Text Stored;:Label:M1:View ON;:Label:M1:HorPos Right"));
    Ask(QStringLiteral(":Label:F1:View ON"));  // no text: takes no line
    WaitAcquisitions(2);
    TScopeCRT* crt = ScopeCRT();
    ASSERT_TRUE(crt->IsLayerOfLabelIsExist(0));
    ASSERT_TRUE(crt->IsLayerOfLabelIsExist(8));
    EXPECT_FALSE(crt->IsLayerOfLabelIsExist(4));
    const auto ch1 = Rows(crt->GetLabelLayer(0));
    const auto m1 = Rows(crt->GetLabelLayer(8));
    // Line 1 from row 6, line 2 from row 22.
    EXPECT_GE(ch1.first, 6);
    EXPECT_LT(ch1.second, 22);
    EXPECT_GE(m1.first, 22);

    // A signal that is not shown gives its line to the next one.
    Ask(QStringLiteral(":Ch1:Display OFF"));
    WaitAcquisitions(2);
    EXPECT_FALSE(crt->IsLayerOfLabelIsExist(0));
    EXPECT_LT(Rows(crt->GetLabelLayer(8)).first, 22);
}

TEST_F(SignalLabelsTest, DialogAddsAndDeletesTheLabelOfTheChosenSource)
{
    QDialog* d = CreateLabelsDialog(nullptr, 0);
    ASSERT_NE(d, nullptr);
    auto* add = d->findChild<TApplePassiveBtn*>(QStringLiteral("pbAddLabel"));
    auto* del = d->findChild<TApplePassiveBtn*>(QStringLiteral("pbDeleteLabel"));
    ASSERT_TRUE(add && del);
    EXPECT_TRUE(add->SwitherEnabled());
    EXPECT_FALSE(del->SwitherEnabled());
    add->Click();
    auto* text = FindHandlerAt<TTextStringAppleHandler>(QStringLiteral("Label:Ch1:Text"));
    EXPECT_FALSE(text->GetValueForProgram().isEmpty());
    EXPECT_EQ(Ask(QStringLiteral(":Label:Ch1:View?")), QStringLiteral("ON"));
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), text->GetValueForProgram());
    EXPECT_TRUE(del->SwitherEnabled());
    del->Click();
    EXPECT_TRUE(text->GetValueForProgram().isEmpty());
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("Label:Ch1:View"))->Disabled());
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("SHADOW:Label:Edit"))->Disabled());
    delete d;
}

// A label text is stored as given, ';' and all, and a setup gives every
// text back whole: whatever a text holds, its setup line runs no second
// command. Setup files written before texts were quoted load as before.
TEST_F(SignalLabelsTest, LabelTextsComeBackWholeFromASetup)
{
    // Typed into the dialog, a ';' is taken like any other character.
    QDialog* d = CreateLabelsDialog(nullptr, 0);
    ASSERT_NE(d, nullptr);
    d->findChild<TApplePassiveBtn*>(QStringLiteral("pbAddLabel"))->Click();
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("A;B"));
    EXPECT_EQ(edit->text(), QStringLiteral("A;B"));
    EXPECT_EQ(Ask(QStringLiteral(":Label:Ch1:Text?")), QStringLiteral("A;B"));
    delete d;

    // Texts that the old line form would cut, run as commands, lose blanks
    // of, or read as something else; each is set by the program (as a page
    // or the formula editor sets a text) on a label of its own.
    const QString texts[] = {
        QStringLiteral("x;;y"),                         // an empty command on a line
        QStringLiteral("a;:Acq:NAvg 64"),               // a command after the ';'
        QStringLiteral(":Acq:NAvg 64"),                 // a leading ':'
        QStringLiteral("\"q;\";:Acq:NAvg 64;\""),      // quotes around ';'
        QStringLiteral("C:\\dir\\;\\"),              // backslashes, one at the end
        QStringLiteral("\\x3B\\\""),                   // what looks like an escape
        QStringLiteral("  two blanks each side  "),
        QStringLiteral("~empty~"),                      // the empty text's argument
        QStringLiteral("line 1\r\nline 2"),
        QStringLiteral("\""),
        QStringLiteral("Метка; №1"),
    };
    const char* const labels[] = {"Ch2", "Ch3", "Ch4", "F1", "F2", "F3", "F4", "M1", "M2", "M3", "M4"};
    static_assert(std::size(texts) == std::size(labels));
    Ask(QStringLiteral(":Acq:NAvg 4"));
    for (size_t i = 0; i < std::size(texts); ++i) {
        const QString path = QStringLiteral("Label:") + QLatin1String(labels[i]) + QStringLiteral(":Text");
        FindHandlerAt<TTextStringAppleHandler>(path)->ChangeValueFromProgram(texts[i]);
        EXPECT_EQ(Ask(QLatin1Char(':') + path + QLatin1Char('?')), texts[i]) << labels[i];
    }
    Ask(QStringLiteral(":Label:M1:View ON;:Label:M1:HorPos Right"));

    const QString file = FDir.File(QStringLiteral("labels.set"));
    ASSERT_TRUE(SaveSetupFile(file, false));
    // Each text is on one line of its own, and no label line holds a ';'.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("Label:"))) {
            EXPECT_FALSE(line.contains(QLatin1Char(';'))) << line.toStdString();
        }
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Label:M4:Text "))).size(), 1);

    for (const char* l : labels) Ask(QStringLiteral(":Label:") + QLatin1String(l) + QStringLiteral(":Text none"));
    Ask(QStringLiteral(":Label:Ch1:Text none;:Label:M1:View OFF;:Label:M1:HorPos Left;:Acq:NAvg 8"));
    ASSERT_TRUE(LoadSetupFile(file, false));
    EXPECT_EQ(Ask(QStringLiteral(":Label:Ch1:Text?")), QStringLiteral("A;B"));
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(Ask(QStringLiteral(":Label:") + QLatin1String(labels[i]) + QStringLiteral(":Text?")), texts[i])
            << labels[i];
    EXPECT_EQ(Ask(QStringLiteral(":Label:M1:View?;:Label:M1:HorPos?")), QStringLiteral("ON;RIGHT"));
    // No "Acq:NAvg 64" hidden in a text ran: the setup's own value holds.
    EXPECT_EQ(Ask(QStringLiteral(":Acq:NAvg?")).simplified(), QStringLiteral("4"));

    // A setup file of the old form, each text as it stands, loads as before:
    // backslashes stay, and so does a text in quotes with a bare quote
    // inside, which is no quoted form.
    const QString old = FDir.File(QStringLiteral("old.set"));
    QFile o(old);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write((GetSetupSignature() + QStringLiteral("\r\nLabel:Ch2:Text Old, text\r\nLabel:Ch3:Text ~Empty~\r\n"
                                                   "Label:Ch4:Text C:\\dir\\x\r\nLabel:F1:Text \"a\"b\"\r\n"))
                .toUtf8());
    o.close();
    ASSERT_TRUE(LoadSetupFile(old, false));
    EXPECT_EQ(Ask(QStringLiteral(":Label:Ch2:Text?")), QStringLiteral("Old, text"));
    EXPECT_EQ(FindHandlerAt<TTextStringAppleHandler>(QStringLiteral("Label:Ch3:Text"))->GetValueForProgram(), QString());
    EXPECT_EQ(Ask(QStringLiteral(":Label:Ch4:Text?")), QStringLiteral("C:\\dir\\x"));
    EXPECT_EQ(Ask(QStringLiteral(":Label:F1:Text?")), QStringLiteral("\"a\"b\""));
}

// The dialog as a user sees it: every button's caption fits its face (drawn
// bold, 2 pixels in from the control and 3 more of the face's edge), and the
// value label of the text is named "Label Text" above it, clear of the
// position keys.
TEST_F(SignalLabelsTest, DialogShowsEveryCaptionWhole)
{
    QDialog* d = CreateLabelsDialog(nullptr, 0);
    ASSERT_NE(d, nullptr);
    d->show();
    QCoreApplication::processEvents();
    int buttons = 0;
    for (QWidget* w : d->findChildren<QWidget*>()) {
        auto* b = dynamic_cast<TCustomApplButton*>(w);
        if (!b) continue;
        ++buttons;
        QFont bold = b->font();
        bold.setBold(true);
        EXPECT_LE(QFontMetrics(bold).horizontalAdvance(b->Caption()), b->width() - 4 - 3) << b->Caption().toStdString();
    }
    EXPECT_GE(buttons, 10);
    auto* text = dynamic_cast<TApplLabel*>(d->findChild<QWidget*>(QStringLiteral("lblLabelText")));
    ASSERT_NE(text, nullptr);
    TMyBoundLabel* name = text->ApplCompLabel();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Caption(), QStringLiteral("Label Text"));
    auto* position = d->findChild<QWidget*>(QStringLiteral("ApplRadioBtnsGrid1"));
    ASSERT_NE(position, nullptr);
    EXPECT_GT(name->y(), position->geometry().bottom());
    EXPECT_LT(name->geometry().bottom(), text->y());
    delete d;
}

} // namespace
