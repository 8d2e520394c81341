/*
 * Checks how a window's texts are written to a language file and read back from one, using a small
 * form built in code. One test writes the form and looks up the resulting keys; the next fills a
 * file by hand, applies it to a fresh form and checks both the changed texts and the reported
 * mismatch. The last test needs no form: it exercises the comma-separated text format in which a
 * drop-down list's items are stored.
 */
#include "ShellFixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include "framework/LanguageControls.h"

namespace {
// A small window: a label and an edit at the top, a group box holding a
// button and a drop-down list, and a list view with two columns.
struct TSampleForm {
    QWidget form;
    QLabel* title;
    QLineEdit* name;
    QGroupBox* options;
    QPushButton* ok;
    QComboBox* mode;
    QTreeWidget* list;

    // Each child is given a parent, so the form deletes them all and the raw pointers stay valid
    // as long as the sample lives. The parent also shapes the keys: the button and the drop-down
    // list belong to the group box, so their keys start with "Group Box gbOptions.", while the
    // label's key is plain "lblTitle.Caption".
    TSampleForm()
    {
        form.setObjectName(QStringLiteral("SampleForm_1"));  // a second instance uses the first one's section
        form.setWindowTitle(QStringLiteral("Sample"));
        title = new QLabel(QStringLiteral("Title"), &form);
        title->setObjectName(QStringLiteral("lblTitle"));
        name = new QLineEdit(&form);
        name->setObjectName(QStringLiteral("edName"));
        options = new QGroupBox(QStringLiteral("Options"), &form);
        options->setObjectName(QStringLiteral("gbOptions"));
        ok = new QPushButton(QStringLiteral("OK"), options);
        ok->setObjectName(QStringLiteral("btnOk"));
        mode = new QComboBox(options);
        mode->setObjectName(QStringLiteral("cbMode"));
        // The space in "Slow mode" matters: the written list must quote that item, giving
        // Fast,"Slow mode",Off.
        mode->addItems({QStringLiteral("Fast"), QStringLiteral("Slow mode"), QStringLiteral("Off")});
        list = new QTreeWidget(&form);
        list->setObjectName(QStringLiteral("lvList"));
        list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    }
};
} // namespace

using LanguageControlsTest = ShellFixture;

TEST_F(LanguageControlsTest, WindowIsWrittenUnderItsControlKeys)
{
    TSampleForm sample;
    TLangIniFile file(FDir.File(QStringLiteral("w.lng")), true);
    WriteFormLanguage(file, sample.form);
    const QString s = QStringLiteral("SampleForm");
    // "Controls" is 4 for the form's direct children: label, edit, group box and list view. The
    // two controls inside the group box are not counted.
    const struct {
        const char* ident;
        const char* value;
    } rows[] = {
        {"Controls", "4"},
        {"Caption", "Sample"},
        {"lblTitle.Caption", "Title"},
        {"edName.Caption", ""},
        {"Group Box gbOptions._Name", "gbOptions"},
        {"Group Box gbOptions.Caption", "Options"},
        {"Group Box gbOptions.btnOk.Caption", "OK"},
        {"Group Box gbOptions.cbMode.Items", "Fast,\"Slow mode\",Off"},
        {"lvList.Caption", ""},
        {"lvList.Column[0]", "Name"},
        {"lvList.Column[1]", "Value"},
    };
    for (const auto& row : rows) {
        // Existence is checked apart from the text, so that a key with an empty value must really
        // have been written.
        EXPECT_TRUE(file.LangValueExists(s, QString::fromUtf8(row.ident))) << row.ident;
        EXPECT_EQ(file.LangReadString(s, QString::fromUtf8(row.ident)), QString::fromUtf8(row.value)) << row.ident;
    }
}

TEST_F(LanguageControlsTest, TranslationReplacesTextsAndReportsWhatDoesNotFit)
{
    TLangIniFile file(FDir.File(QStringLiteral("de.lng")), false);
    const QString s = QStringLiteral("SampleForm");
    file.LangWriteString(s, QStringLiteral("Caption"), QStringLiteral("Beispiel"));
    file.LangWriteString(s, QStringLiteral("lblTitle.Caption"), QStringLiteral("Titel"));
    file.LangWriteString(s, QStringLiteral("edName.Caption"), QStringLiteral("ignored for an edit"));
    file.LangWriteString(s, QStringLiteral("Group Box gbOptions.Caption"), QStringLiteral("Optionen"));
    file.LangWriteString(s, QStringLiteral("Group Box gbOptions.btnOk.Caption"), QString());  // empty keeps "OK"
    // Two items against the form's three, to provoke the mismatch message checked at the end.
    file.LangWriteString(s, QStringLiteral("Group Box gbOptions.cbMode.Items"), QStringLiteral("Schnell,Langsam"));
    file.LangWriteString(s, QStringLiteral("lvList.Column[1]"), QStringLiteral("Wert"));
    // The answer has to be queued before the language is applied, because the question comes up
    // during that call.
    platform::HeadlessDialogs()->QueueAnswer(platform::mrNo);  // no error file

    TSampleForm sample;
    ApplyLanguageToForm(file, sample.form);
    EXPECT_EQ(sample.form.windowTitle(), QStringLiteral("Beispiel"));
    EXPECT_EQ(sample.title->text(), QStringLiteral("Titel"));
    EXPECT_TRUE(sample.name->text().isEmpty());
    EXPECT_EQ(sample.options->title(), QStringLiteral("Optionen"));
    EXPECT_EQ(sample.ok->text(), QStringLiteral("OK"));
    // A differing item count is reported, yet the file's list still replaces the old one whole:
    // three items become two.
    EXPECT_EQ(sample.mode->count(), 2);
    EXPECT_EQ(sample.mode->itemText(1), QStringLiteral("Langsam"));
    EXPECT_EQ(sample.list->headerItem()->text(0), QStringLiteral("Name"));  // absent: design text stays
    EXPECT_EQ(sample.list->headerItem()->text(1), QStringLiteral("Wert"));
    EXPECT_TRUE(Messages().contains(
        QStringLiteral("ERROR!!! - Component SampleForm.Group Box gbOptions.cbMode\r\nhas 3 Items, but in Language File only 2 Items")));
}

TEST(CommaTextTest, ItemsRoundTripAndParseLikeTheLists)
{
    // Covers the cases that need care in quoting: a space, embedded quotes, an empty item in the
    // middle and a comma inside an item.
    const QStringList items{QStringLiteral("A"), QStringLiteral("two words"), QStringLiteral("say \"hi\""), QString(),
                            QStringLiteral("a,b")};
    EXPECT_EQ(CommaTextToItems(ItemsToCommaText(items)), items);
    // Spaces around a comma are not part of the items.
    EXPECT_EQ(CommaTextToItems(QStringLiteral("Ch1, Ch2 ,Ch3")),
              (QStringList{QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3")}));
    // Nothing between two commas is an item of its own, so later items keep their index: "Ext"
    // stays at 2.
    EXPECT_EQ(CommaTextToItems(QStringLiteral("Ch1,,Ext")),
              (QStringList{QStringLiteral("Ch1"), QString(), QStringLiteral("Ext")}));
    // Empty text gives no items at all, not one empty item.
    EXPECT_TRUE(CommaTextToItems(QString()).isEmpty());
}
