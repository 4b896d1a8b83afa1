#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "project/image_export.h"

class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QListWidget;
class QPushButton;

namespace lumora {

// The save-images dialog: a file-save dialog for the series prefix and format,
// with the project's photos as a check list ("&Select All", "&Cancel All"), the
// colour conversion and image kind groups, the silhouettes box and a note. In
// project mode (force all) the list and the options are disabled. Object names
// of the parts: "fileDialog", "photoList", "selectAll", "cancelAll", "colored",
// "grayscale", "original", "withoutBackground", "binary", "saveSilhouettes".
class CExtFileDlg : public QDialog {
  Q_OBJECT

 public:
  CExtFileDlg(bool forceAll, const std::vector<std::string>& listNames, QWidget* parent = nullptr);

  QFileDialog* FileDialog() const { return m_fileDialog; }

  // The choices, read when the user confirmed a file name.
  const QString& FileName() const { return m_fileName; }
  int FilterIndex() const { return m_filterIndex; }  // 1-based, as in the type list
  const std::vector<int>& Selection() const { return m_selection; }
  ImageKind GetImageKind() const { return m_imageKind; }
  ColorMode GetColorMode() const { return m_colorMode; }
  bool SaveSilhouettes() const { return m_saveSilhouettes; }

  // The series request of these choices (prefix, format, selection and options).
  void FillRequest(ExportRequest& request) const;

 private:
  void SetAllChecks(bool checked);
  void OnFileDialogFinished(int result);

  QFileDialog* m_fileDialog = nullptr;
  QListWidget* m_photoList = nullptr;
  QButtonGroup* m_kindGroup = nullptr;
  QButtonGroup* m_colorGroup = nullptr;
  QCheckBox* m_silhouettes = nullptr;

  std::vector<std::string> m_listNames;
  bool m_forceAll = false;
  QString m_fileName;
  int m_filterIndex = 1;
  std::vector<int> m_selection;
  ImageKind m_imageKind = ImageKind::Original;
  ColorMode m_colorMode = ColorMode::Colored;
  bool m_saveSilhouettes = false;
};

}  // namespace lumora
