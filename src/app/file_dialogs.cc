/*
 * Converts the shell's type lists into Qt name filters and runs the open and save dialogs on them.
 * AskOpenFile, AskOpenFiles and AskSaveFile all go through Run. Run builds a QFileDialog, applies
 * SetUpFileDialog, runs it with RunModal and returns the selected paths, or an empty list.
 */
#include "app/file_dialogs.h"

#include <QFileDialog>

#include "app/modal.h"

namespace lumora {

// Semicolons become the spaces Qt expects between patterns: {"JPEG (*.JPG;*.JPE)", "*.jpg;*.jpe"}
// gives "JPEG (*.JPG;*.JPE) (*.jpg *.jpe)".
QString QtNameFilter(const FileFilter& filter) {
  QString patterns = QString::fromLatin1(filter.patterns);
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  // "*.*" means every file where the type lists come from.
  if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
  return QString::fromLatin1(filter.description) + QStringLiteral(" (") + patterns +
         QLatin1Char(')');
}

QStringList QtNameFilters(const std::vector<FileFilter>& filters) {
  QStringList list;
  for (const FileFilter& filter : filters) list << QtNameFilter(filter);
  return list;
}

void SetUpFileDialog(QFileDialog& dialog, const std::vector<FileFilter>& filters) {
  // Hides the parenthesised patterns in the type box, so the user sees only each description.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(QtNameFilters(filters));
}

namespace {

QStringList Run(const QString& title, const std::vector<FileFilter>& filters,
                QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, const QString& proposed,
                const QString& defaultSuffix) {
  QFileDialog dialog(DialogParent(), title);
  dialog.setDefaultSuffix(defaultSuffix);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  // Saving a project over its old file is the normal case: no extra question.
  if (accept == QFileDialog::AcceptSave) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  SetUpFileDialog(dialog, filters);
  if (!proposed.isEmpty()) dialog.selectFile(proposed);
  // Any result other than Accepted counts as a cancel and gives an empty list. The Ask functions
  // turn that list into an empty string where they return a single path.
  if (RunModal(dialog) != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

}  // namespace

QString AskOpenFile(const QString& title, const std::vector<FileFilter>& filters) {
  const QStringList files =
      Run(title, filters, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, QString(), QString());
  // ExistingFile mode lets the user pick one file, so the front of the list is the whole answer.
  return files.isEmpty() ? QString() : files.front();
}

QStringList AskOpenFiles(const QString& title, const std::vector<FileFilter>& filters) {
  return Run(title, filters, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen, QString(),
             QString());
}

QString AskSaveFile(const QString& title, const std::vector<FileFilter>& filters,
                    const QString& proposed, const QString& defaultSuffix) {
  const QStringList files =
      Run(title, filters, QFileDialog::AnyFile, QFileDialog::AcceptSave, proposed, defaultSuffix);
  return files.isEmpty() ? QString() : files.front();
}

}  // namespace lumora
