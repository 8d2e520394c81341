#pragma once
// The open and save file dialogs with a list of filters shown in its own order
// and one of them chosen at the start. Filters are Qt's ("Name (*.ext)").
#include <QString>
#include <QStringList>

class QFileDialog;

namespace platform {

// Makes the size, type and date columns of the toolkit's own file dialog as
// wide as the texts of each folder it lists (the desktop's dialog is left alone).
void FitFileDialogColumns(QFileDialog& Dialog);

// The chosen file (empty when cancelled). Selected: the index of the filter
// chosen at the start, and afterwards the one the user left chosen (kept as it
// was where the dialog service does not tell).
QString ChooseOpenFileName(const QString& caption, const QString& dir, const QStringList& filters, int& selected);
QString ChooseSaveFileName(const QString& caption, const QString& dir, const QStringList& filters, int& selected);

} // namespace platform
