// The "Std Frequency" list of Utility > Demo as the user reads it: "Custom"
// and the standard bit rates up to 6 Gb/s, each as the rate with its prefix
// and "b/s", without the double quotes that delimit the items in the comma
// text the list is made from.
#include "WindowFixture.h"
#include "TestSupport.h"

#include <QTest>

#include "calibration/UtilityPage.h"
#include "framework/DropDownLists.h"
#include "framework/OtherHandlers.h"
#include "framework/SideMenuPage.h"

namespace {

class DemoStdFrequencyTest : public WindowTest {};

// The default bit-rate list (no list file yet) written with nine digits,
// zeros at the end dropped, and "b/s": the entries up to 6,000,000,010 b/s.
const QStringList kDefaultItems = {
    "Custom",       "44.736 Mb/s",  "51.84 Mb/s",   "125 Mb/s",     "132.813 Mb/s", "139.264 Mb/s", "155.52 Mb/s",
    "265.625 Mb/s", "270 Mb/s",     "393.22 Mb/s",  "466.56 Mb/s",  "480 Mb/s",     "531.25 Mb/s",  "614.4 Mb/s",
    "622.08 Mb/s",  "786.43 Mb/s",  "933.12 Mb/s",  "1.0625 Gb/s",  "1.2288 Gb/s",  "1.24416 Gb/s", "1.25 Gb/s",
    "1.485 Gb/s",   "1.5 Gb/s",     "1.5729 Gb/s",  "1.86625 Gb/s", "2.1231 Gb/s",  "2.125 Gb/s",   "2.48832 Gb/s",
    "2.5 Gb/s",     "2.66606 Gb/s", "2.8576 Gb/s",  "2.97 Gb/s",    "3 Gb/s",       "3.072 Gb/s",   "3.125 Gb/s",
    "3.187 Gb/s",   "3.25 Gb/s",    "3.32 Gb/s",    "4.25 Gb/s",    "5 Gb/s",       "6 Gb/s"};

TEST_F(DemoStdFrequencyTest, ListShowsTheRatesWithoutQuotes)
{
    Remote(QStringLiteral(":Gui:SideMenu:Left:Menu Util;:Gui:SideMenu:Left:Page 2"));
    Settle();
    auto* p = dynamic_cast<TUtil_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(p, nullptr);
    // Ch1 fed by generator C (A and B have no standard frequency), and the
    // horizontal parameters shown.
    ClickGridButton(p->rgGenerator, 2);
    ClickGridButton(p->rgParameters, 1);
    Settle();
    TDropDownListBox* box = p->ddStdFrequency;
    ASSERT_TRUE(box->isVisible());
    ASSERT_TRUE(box->isEnabled());
    EXPECT_EQ(box->ItemsText().join(u'|').toStdString(), kDefaultItems.join(u'|').toStdString());

    // The list the mouse opens shows the same lines; choosing 1.25 Gb/s
    // shows it in the box and sets the generator to that rate.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
    TInternalDropDownListBox* list = box->DropDownList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items().join(u'|').toStdString(), kDefaultItems.join(u'|').toStdString());
    const int line = int(list->Items().indexOf(QStringLiteral("1.25 Gb/s")));
    ASSERT_EQ(line, 20);
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(10, 1 + line * list->ItemHeight() + list->ItemHeight() / 2));
    Settle();
    EXPECT_EQ(box->GetItemText(), QStringLiteral("1.25 Gb/s"));
    EXPECT_DOUBLE_EQ(testsupport::AnswerValue(Remote(QStringLiteral(":GSS:C:Horiz:Frequency?"))), 1.25e9);
}

// Comma text read by the lists' delimited-text rules: quotes delimit an item
// and keep its blanks and commas, a doubled quote inside is one quote, blanks
// and control characters around items go, a comma at the very end adds an
// empty item.
TEST(ListCommaText, ItemsAsTheListsShowThem)
{
    const struct {
        QString text;
        QStringList items;
    } cases[] = {
        {QStringLiteral("Custom,\"44.736 Mb/s\",\"6 Gb/s\""), {"Custom", "44.736 Mb/s", "6 Gb/s"}},
        {QStringLiteral("\"1,5 Gb/s\",\"2 Gb/s\""), {"1,5 Gb/s", "2 Gb/s"}},
        {QStringLiteral(" \"a b\" ,\t\"c\" "), {"a b", "c"}},
        {QStringLiteral("\"say \"\"hi\"\"\",x"), {"say \"hi\"", "x"}},
        {QStringLiteral("a\"b,c"), {"a\"b", "c"}},
        {QStringLiteral("\"\",x"), {"", "x"}},
        {QStringLiteral("\"x\","), {"x", ""}},
        {QStringLiteral("a\tb"), {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDelimitedItems(c.text), c.items) << c.text.toStdString();
}

} // namespace
