#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "app/file_filters.h"

class QFileDialog;
class QWidget;

namespace lumora {

// A type-list line as a Qt name filter: the description, then the patterns in
// parentheses ("BMP (*.BMP) (*.bmp)"); dialogs show only the description.
QString QtNameFilter(const FileFilter& filter);
QStringList QtNameFilters(const std::vector<FileFilter>& filters);

// The file dialogs of the commands, run through RunModal, showing the first type
// of their list. Each returns the chosen path(s), or nothing when the user cancels.
QString AskOpenFile(const QString& title, const std::vector<FileFilter>& filters);
QStringList AskOpenFiles(const QString& title, const std::vector<FileFilter>& filters);
// A name typed without an extension gets `defaultSuffix` ("opj").
QString AskSaveFile(const QString& title, const std::vector<FileFilter>& filters,
                    const QString& proposed, const QString& defaultSuffix = QString());

// Sets up a dialog of this shell's kind: the type list, the first type shown, only
// the descriptions visible.
void SetUpFileDialog(QFileDialog& dialog, const std::vector<FileFilter>& filters);

}  // namespace lumora
