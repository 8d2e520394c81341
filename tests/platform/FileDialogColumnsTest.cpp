// The toolkit's own file dialog as the program opens it: every text of the
// size, type and date columns shows whole (the item delegate elides a text
// wider than the room its cell gives it), in the first folder listed and in a
// folder the user moves to.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>

#include "TestSupport.h"
#include "platform/FileDialogs.h"

namespace {

void WriteFile(const QString& path, qint64 bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.write(QByteArray(bytes, 'x')) == bytes);
}

// The texts of a folder's rows that would not fit their cells, as "name: text".
QStringList CutTexts(QTreeView* view, QFileSystemModel* model, const QString& folder)
{
    QStringList cut;
    const QModelIndex parent = model->index(folder);
    const QFontMetrics fm(view->font());
    for (int row = 0; row < model->rowCount(parent); ++row)
        for (int column = 1; column < model->columnCount(parent); ++column) {
            const QModelIndex source = model->index(row, column, parent);
            const QString text = source.data(Qt::DisplayRole).toString();
            if (text.isEmpty()) continue;
            // The room the delegate gives the text, as it paints the cell.
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.features |= QStyleOptionViewItem::HasDisplay;
            option.text = text;
            option.rect = QRect(0, 0, view->columnWidth(column), 20);
            const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
            // The delegate leaves a margin of its own on each side of the text.
            const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            if (fm.horizontalAdvance(text) > room.width() - 2 * margin)
                cut << model->fileName(model->index(row, 0, parent)) + QStringLiteral(": ") + text;
        }
    return cut;
}

TEST(FileDialogColumns, SizesTypesAndDatesShowWhole)
{
    testsupport::TTempDir dir;
    // Sizes of several lengths ("44.9 KiB", "1.9 MiB"), names with long types.
    WriteFile(dir.File(QStringLiteral("waveform.wfm")), 46'000);
    WriteFile(dir.File(QStringLiteral("database.wfmdb")), 2'000'000);
    WriteFile(dir.File(QStringLiteral("setup.stp")), 12);
    const QString inner = dir.File(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkdir(inner));
    WriteFile(inner + QStringLiteral("/a longer waveform name.txty"), 123'456'789);

    QFileDialog dialog(nullptr, QStringLiteral("Load Waveform"), dir.Path(), QStringLiteral("All files (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    platform::FitFileDialogColumns(dialog);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(model, nullptr);
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, testsupport::kGuardMs));

    for (const QString& folder : {dir.Path(), inner}) {
        SCOPED_TRACE(folder.toStdString());
        if (folder != dir.Path()) dialog.setDirectory(folder);
        // Listed when the model says so and every file shows its size.
        const QModelIndex parent = model->index(folder);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                bool listed = false;
                for (const QList<QVariant>& args : loaded) listed = listed || args.value(0).toString() == folder;
                if (!listed || model->rowCount(parent) == 0) return false;
                for (int row = 0; row < model->rowCount(parent); ++row)
                    if (model->index(row, 1, parent).data().toString().isEmpty() && !model->isDir(model->index(row, 0, parent)))
                        return false;
                return true;
            },
            testsupport::kGuardMs));
        QCoreApplication::processEvents();
        const QStringList cut = CutTexts(view, model, folder);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
        // And the columns beside the name stand inside the view: the last
        // one, the date, is not cut by the view's right edge.
        const int last = view->header()->count() - 1;
        const int dateRight = view->header()->sectionViewportPosition(last) + view->columnWidth(last);
        EXPECT_LE(dateRight, view->viewport()->width() + 1) << "the date column ends beyond the view";
    }
}

} // namespace
