// The bit-rate and pattern-length lists: their files in the setup folder,
// what reading them takes, and their dialogs driven as a user would.
#include "StartedProgram.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include "acquisition/BitRateDialog.h"
#include "waveforms/BitRateValues.h"
#include "acquisition/Holdoff.h"
#include "acquisition/PatternLength.h"
#include "calibration/UtilityPage.h"
#include "framework/DropDownLists.h"
#include "framework/SideMenuPage.h"
#include "shell/MainMenus.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"

namespace {

void WriteLines(const QString& path, const QStringList& lines)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

// Runs fn on the dialog of type T once it is shown modally.
template <class T>
void WhenShown(std::function<void(T*)> fn)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (auto* d = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(d);
        }
    });
    timer->start(10);
}

// The list dialogs belong to the main window and open over its middle.
void ExpectCentredOnMainWindow(QWidget* d)
{
    QWidget* main = MainWindowWidget();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(d->parentWidget(), main);
    // Centred as the platform centres a dialog on its owner, which leaves room
    // for a frame and title bar it guesses (up to 10 and 40 pixels).
    EXPECT_LE((d->geometry().center() - main->geometry().center()).manhattanLength(), 50);
}

TRadioSwApplHandler* BitRateSelector() { return FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("TB:BitRate")); }

} // namespace

using ListsProgram = StartedProgram;

TEST_F(ListsProgram, BitRateFileIsCreatedReadAndEditedInItsDialog)
{
    // The start created the file from the 59 built-in rates, as plain integers.
    QFile f(TBitRateValues::FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    f.close();
    ASSERT_EQ(lines.size(), 59);
    EXPECT_EQ(lines.first(), QStringLiteral("44736000"));
    EXPECT_EQ(BitRateSelector()->Items().size(), 59);

    // The utility page in view lists "Custom" and the rates up to 6 Gb/s.
    QAction* utility = Morda_fr()->Menus()->Action(QStringLiteral("actPage1610"));
    ASSERT_NE(utility, nullptr);
    utility->trigger();
    auto* page = dynamic_cast<TUtil_SM_Apple*>(SideMenuPageForms[somLeft]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ddStdFrequency->Items().size(), 1 + 40);

    // Both forms a file may hold; a 70-line file gives its first 64 rates.
    WriteLines(TBitRateValues::FileName(), {QStringLiteral("2.5G"), QStringLiteral("155.52 Mb/s"), QStringLiteral("abc")});
    TBitRateValues::LoadBitRateListFromFile();
    ASSERT_EQ(TBitRateValues::Count(), 3);
    // The page already shown takes the new list.
    const QStringList shown = page->ddStdFrequency->Items();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], QStringLiteral("Custom"));
    EXPECT_TRUE(shown[1].contains(QStringLiteral("2.5")) && shown[1].contains(QStringLiteral("Gb/s"))) << shown[1].toStdString();
    EXPECT_TRUE(shown[2].contains(QStringLiteral("155.52")) && shown[2].contains(QStringLiteral("Mb/s"))) << shown[2].toStdString();
    EXPECT_EQ(TBitRateValues::GetValue(0), 2500000000LL);
    EXPECT_EQ(TBitRateValues::GetValue(1), 155520000LL);
    EXPECT_EQ(TBitRateValues::GetFreqBitRates(2), 1000000000LL) << "an unreadable line reads as 1 Gb/s";
    EXPECT_EQ(BitRateSelector()->Items().size(), 3);
    QStringList many;
    for (int i = 1; i <= 70; ++i) many << QString::number(i * 1000000);
    WriteLines(TBitRateValues::FileName(), many);
    TBitRateValues::LoadBitRateListFromFile();
    EXPECT_EQ(TBitRateValues::Count(), 64);
    WriteLines(TBitRateValues::FileName(), {});
    QFile(TBitRateValues::FileName()).resize(0);
    TBitRateValues::LoadBitRateListFromFile();
    EXPECT_EQ(TBitRateValues::Count(), 0);
    ASSERT_EQ(BitRateSelector()->Items().size(), 1) << "one item made from 2.5 Gb/s";
    EXPECT_TRUE(BitRateSelector()->Items().first().startsWith(QStringLiteral("2G5")));

    // The dialog: Add Typical fills it, 40M typed picks the nearest rate.
    WhenShown<TfrmBitRateList>([](TfrmBitRateList* d) {
        EXPECT_EQ(d->parentWidget(), Morda_fr()) << "the dialog belongs to the main window";
        ExpectCentredOnMainWindow(d);
        d->pbAddTypical->click();
        EXPECT_EQ(d->cbBitRate->count(), 59);
        d->cbBitRate->setEditText(QStringLiteral("40M"));
        d->pbOk->click();
    });
    OpenBitRateListDialog();
    EXPECT_EQ(TBitRateValues::Count(), 59);
    EXPECT_EQ(BitRateSelector()->GetValueForProgram(), 0) << "44.736 Mb/s is nearest to 40 Mb/s";
    // Between 1866.25 and 2123.1 Mb/s the nearer one in ratio wins.
    EXPECT_EQ(TBitRateValues::GetValue(TBitRateValues::GetIndexOfNearlyBitRate(2000000000LL)), 2123100000LL);
    EXPECT_EQ(TBitRateValues::GetValue(TBitRateValues::GetIndexOfNearlyBitRate(1990000000LL)), 1866250000LL);

    // A full list refuses more.
    WhenShown<TfrmBitRateList>([](TfrmBitRateList* d) {
        for (int i = 0; i < 4; ++i) {
            d->cbBitRate->setEditText(QString::number(7e9 + i * 1e8, 'f', 0));
            d->pbAdd->click();
        }
        EXPECT_EQ(d->cbBitRate->count(), 63);
        EXPECT_EQ(d->cbBitRate->currentText(), QStringLiteral("List is full!"));
        EXPECT_FALSE(d->pbAddTypical->isEnabled());
        d->pbCancel->click();
    });
    OpenBitRateListDialog();
    EXPECT_EQ(TBitRateValues::Count(), 59) << "cancel changes nothing";
}

TEST_F(ListsProgram, PatternLengthFileAndDialog)
{
    ASSERT_EQ(PatternLengthListCount(), 18) << "the defaults 2^i - 1 and 2^i for i = 7..15";
    EXPECT_EQ(PatternLengthListItem(0), 127);
    EXPECT_EQ(PatternLengthListItem(17), 32768);
    WriteLines(PatternLengthListFileName(), {QStringLiteral("1023 (2^10-1)"), QStringLiteral("abc"), QStringLiteral(" 127")});
    LoadPatternLengthList();
    EXPECT_EQ(PatternLengthList(), (std::vector<int>{1023, 0, 127}));

    WhenShown<TfrmPatternLengthList>([](TfrmPatternLengthList* d) {
        ExpectCentredOnMainWindow(d);
        d->cbPatternLength->setEditText(QStringLiteral("127"));
        EXPECT_FALSE(d->pbAdd->isEnabled()) << "127 is listed";
        d->cbPatternLength->setEditText(QStringLiteral("100"));
        d->pbAdd->click();
        const QStringList items = d->Items();
        EXPECT_EQ(items.indexOf(QStringLiteral("100")) + 1, items.indexOf(QStringLiteral("127   (2^7-1)")));
        d->cbPatternLength->setEditText(QStringLiteral("4"));
        d->pbOk->click();
    });
    OpenPatternLengthListDialog();
    EXPECT_EQ(GetTrigPatternLength(), 7) << "4 is taken and clipped to the minimum";
    EXPECT_EQ(PatternLengthList(), (std::vector<int>{0, 100, 127, 1023}));

    WhenShown<TfrmPatternLengthList>([](TfrmPatternLengthList* d) {
        d->cbPatternLength->setEditText(QStringLiteral("3"));
        d->pbOk->click();
    });
    OpenPatternLengthListDialog();
    EXPECT_EQ(GetTrigPatternLength(), 7) << "3 is refused";
}

TEST_F(ListsProgram, ListFilesThatAreNoRegularFilesAreNotRead)
{
    // A named pipe in a list's place would block the program for good (a
    // helper lets a blocked reader go, and tells), and a device such as
    // /dev/zero would be read until memory runs out.
    const struct {
        QString file;
        std::function<void()> load;
        std::function<int()> count;
    } lists[] = {
        {TBitRateValues::FileName(), [] { TBitRateValues::LoadBitRateListFromFile(); }, [] { return TBitRateValues::Count(); }},
        {PatternLengthListFileName(), [] { LoadPatternLengthList(); }, [] { return PatternLengthListCount(); }},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.file.toStdString());
        QFile::remove(list.file);
        {
            testsupport::TNamedPipe pipe(list.file);
            list.load();
            EXPECT_FALSE(pipe.ReleasedAReader()) << "blocked on the pipe";
            EXPECT_EQ(list.count(), 0);
        }
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), list.file));
        list.load();
        EXPECT_EQ(list.count(), 0);
        QFile::remove(list.file);
    }
}
