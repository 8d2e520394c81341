#pragma once
// The open and save file dialogs with a list of filters shown in its own order
// and one of them chosen at the start. Filters are Qt's ("Name (*.ext)").
#include <QString>
#include <QStringList>

namespace platform {

// The chosen file (empty when cancelled). Selected: the index of the filter
// chosen at the start, and afterwards the one the user left chosen (kept as it
// was where the dialog service does not tell).
QString ChooseOpenFileName(const QString& caption, const QString& dir, const QStringList& filters, int& selected);
QString ChooseSaveFileName(const QString& caption, const QString& dir, const QStringList& filters, int& selected);

} // namespace platform
