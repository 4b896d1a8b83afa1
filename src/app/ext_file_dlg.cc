/*
 * Builds the image-series export dialog. An embedded, non-native save-file dialog on the left
 * takes the file prefix and type. On the right are a checkable photo list with Select All and
 * Cancel All, radio groups for colour and image kind, and a silhouette check box. Nothing is read
 * while the user works: when the embedded file dialog finishes, OnFileDialogFinished copies its
 * file, type index, checks and radio choices into members, then accepts or rejects the outer
 * dialog. FillRequest copies those members into an ExportRequest, so it reflects the user's
 * choices once the dialog has been accepted.
 */
#include "app/ext_file_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/file_dialogs.h"
#include "app/file_filters.h"
#include "project/image_export.h"

namespace lumora {

CExtFileDlg::CExtFileDlg(bool forceAll, const std::vector<std::string>& listNames, QWidget* parent)
    : QDialog(parent), m_listNames(listNames), m_forceAll(forceAll) {
  setObjectName(QStringLiteral("ExtFileDlg"));
  setWindowTitle(QStringLiteral("Save Images Dialog"));
  setSizeGripEnabled(true);

  // The toolkit's own file dialog fills the left part, as the platform's does.
  m_fileDialog = new QFileDialog(this);
  m_fileDialog->setWindowFlags(Qt::Widget);  // a part of this window, not a window
  m_fileDialog->setObjectName(QStringLiteral("fileDialog"));
  // A native dialog is a separate platform window and could not sit inside this layout.
  m_fileDialog->setOption(QFileDialog::DontUseNativeDialog);
  // The prefix itself is never written (the series names differ), so an existing
  // file of that name is no reason to ask.
  m_fileDialog->setOption(QFileDialog::DontConfirmOverwrite);
  m_fileDialog->setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile together with AcceptSave lets the user type a prefix that names no existing file.
  m_fileDialog->setFileMode(QFileDialog::AnyFile);
  SetUpFileDialog(*m_fileDialog, ImageSeriesFilters());
  m_fileDialog->setSizeGripEnabled(false);
  // The embedded dialog's OK or Cancel ends the whole dialog through this handler; the outer
  // dialog has no buttons of its own for that.
  connect(m_fileDialog, &QDialog::finished, this, [this](int r) { OnFileDialogFinished(r); });

  auto* photoLabel = new QLabel(QStringLiteral("Photo to be saved:"));
  m_photoList = new QListWidget;
  m_photoList->setObjectName(QStringLiteral("photoList"));
  m_photoList->setSortingEnabled(false);
  // Dialog start: every line checked.
  m_selection.assign(m_listNames.size(), 1);
  for (const std::string& name : m_listNames) {
    auto* item = new QListWidgetItem(QString::fromLocal8Bit(name.c_str()), m_photoList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  auto* selectAll = new QPushButton(QStringLiteral("&Select All"));
  selectAll->setObjectName(QStringLiteral("selectAll"));
  auto* cancelAll = new QPushButton(QStringLiteral("&Cancel All"));
  cancelAll->setObjectName(QStringLiteral("cancelAll"));
  // Without auto-default, Enter in the dialog does not press these buttons when they have the
  // focus.
  for (QPushButton* b : {selectAll, cancelAll}) b->setAutoDefault(false);
  connect(selectAll, &QPushButton::clicked, this, [this] { SetAllChecks(true); });
  connect(cancelAll, &QPushButton::clicked, this, [this] { SetAllChecks(false); });

  auto radio = [](const char* text, const char* name) {
    auto* button = new QRadioButton(QString::fromLatin1(text));
    button->setObjectName(QString::fromLatin1(name));
    return button;
  };
  auto* colourBox = new QGroupBox(QStringLiteral("Color conversion"));
  m_colorGroup = new QButtonGroup(this);
  auto* colourLayout = new QVBoxLayout(colourBox);
  m_colorGroup->addButton(radio("Colored image (24 bits)", "colored"),
                          static_cast<int>(ColorMode::Colored));
  m_colorGroup->addButton(radio("Grayscale (8 bits)", "grayscale"),
                          static_cast<int>(ColorMode::Grayscale));
  for (QAbstractButton* b : m_colorGroup->buttons()) colourLayout->addWidget(b);
  // button(0) is the button whose id, the enumerator's value, is 0, so that enumerator is the
  // start choice.
  m_colorGroup->button(0)->setChecked(true);

  auto* kindBox = new QGroupBox(QStringLiteral("Image to be saved as"));
  m_kindGroup = new QButtonGroup(this);
  auto* kindLayout = new QVBoxLayout(kindBox);
  m_kindGroup->addButton(radio("Original image", "original"),
                         static_cast<int>(ImageKind::Original));
  m_kindGroup->addButton(radio("Original image w/o background", "withoutBackground"),
                         static_cast<int>(ImageKind::WithoutBackground));
  m_kindGroup->addButton(radio("Binary image", "binary"), static_cast<int>(ImageKind::Binary));
  for (QAbstractButton* b : m_kindGroup->buttons()) kindLayout->addWidget(b);
  m_kindGroup->button(0)->setChecked(true);

  m_silhouettes = new QCheckBox(QStringLiteral("Save silhouettes as text files (.sa)"));
  m_silhouettes->setObjectName(QStringLiteral("saveSilhouettes"));
  auto* note = new QLabel(QStringLiteral(
      "NOTE: You only need to specify the file name prefix. The series number and the file "
      "extension name will be appended automatically."));
  note->setWordWrap(true);

  auto* side = new QVBoxLayout;
  side->addWidget(photoLabel);
  side->addWidget(m_photoList, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(selectAll);
  buttons->addWidget(cancelAll);
  buttons->addStretch();
  side->addLayout(buttons);
  side->addWidget(colourBox);
  side->addWidget(kindBox);

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_fileDialog, 0, 0);
  grid->addLayout(side, 0, 1);
  grid->addWidget(note, 1, 0);
  grid->addWidget(m_silhouettes, 1, 1);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 1);

  // With forceAll nothing here can change the checks or the radios, so every photo stays checked
  // and the radios keep their start choices when they are read at the end.
  if (m_forceAll) {
    for (QWidget* w : {static_cast<QWidget*>(m_photoList), static_cast<QWidget*>(selectAll),
                       static_cast<QWidget*>(cancelAll), static_cast<QWidget*>(m_silhouettes)})
      w->setEnabled(false);
    for (QAbstractButton* b : m_colorGroup->buttons()) b->setEnabled(false);
    for (QAbstractButton* b : m_kindGroup->buttons()) b->setEnabled(false);
  }
  // A dialog starts hidden even inside another window. This one is a part of
  // the window: shown as a plain widget, where the layout puts it (a dialog's own
  // showing would centre it on its parent).
  m_fileDialog->QWidget::setVisible(true);
  resize(900, 560);
}

void CExtFileDlg::SetAllChecks(bool checked) {
  for (int i = 0; i < m_photoList->count(); ++i)
    m_photoList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CExtFileDlg::OnFileDialogFinished(int result) {
  // Cancel in the file part cancels the whole dialog and leaves the members as they were.
  if (result != QDialog::Accepted) {
    reject();
    return;
  }
  const QStringList files = m_fileDialog->selectedFiles();
  // Only the first selected file is kept; with none the name stays empty.
  m_fileName = files.isEmpty() ? QString() : files.front();
  // Depending on the dialog the chosen type comes back whole or as its
  // description alone.
  const QString chosen = m_fileDialog->selectedNameFilter();
  int index = -1;
  const std::vector<FileFilter>& filters = ImageSeriesFilters();
  // The last matching filter wins. m_filterIndex is one-based, so a match at index 2 gives 3, and
  // no match gives 1, the first type.
  for (size_t i = 0; i < filters.size(); ++i)
    if (chosen == QtNameFilter(filters[i]) || chosen == QLatin1String(filters[i].description))
      index = static_cast<int>(i);
  m_filterIndex = index >= 0 ? index + 1 : 1;
  // The photo choice is exactly what is checked now, however the checks came.
  for (int i = 0; i < m_photoList->count() && i < static_cast<int>(m_selection.size()); ++i)
    m_selection[i] = m_photoList->item(i)->checkState() == Qt::Checked ? 1 : 0;
  // The button identifiers are the enumerators' values.
  m_imageKind = static_cast<ImageKind>(std::max(m_kindGroup->checkedId(), 0));
  // checkedId is -1 when no button in the group is checked; max turns that into 0, the start
  // choice's id.
  m_colorMode = static_cast<ColorMode>(std::max(m_colorGroup->checkedId(), 0));
  m_saveSilhouettes = m_silhouettes->isChecked();
  accept();
}

void CExtFileDlg::FillRequest(ExportRequest& request) const {
  // The prefix goes over in the local 8-bit encoding, the same one used to show the photo names.
  request.prefixPath = m_fileName.toLocal8Bit().toStdString();
  // Gets the one-based filter index, which is 1 when no type matched.
  request.format = FormatOfFilterIndex(m_filterIndex);
  // One entry per photo name, 1 for checked and 0 for not, in the order of the names given to the
  // constructor.
  request.selection = m_selection;
  request.colorMode = m_colorMode;
  request.imageKind = m_imageKind;
  request.silhouettesAsText = m_saveSilhouettes;
}

}  // namespace lumora
