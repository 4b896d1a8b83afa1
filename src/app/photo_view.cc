/*
 * Shows one project image and lets the user draw, drag, move and export its contours. Mouse
 * events, keys and commands are handed to a ContourEditor built on the view's layout, and the view
 * paints what the editor draws. Each editor call yields an EditResult that Apply turns into a
 * repaint or a marker move, a cursor update and, for contour edits, the document's modified flag.
 * The held point's marker is inverted into the off-screen picture and inverted again to erase it;
 * m_markerShown, m_markerX and m_markerY record what is on the picture. Detach cuts the links to
 * the document, image and contours before the view or its frame goes.
 */
#include "app/photo_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <algorithm>
#include <vector>

#include "app/commands.h"
#include "app/file_dialogs.h"
#include "app/file_filters.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "app/modal.h"
#include "app/qt_draw_context.h"
#include "app/snake_settings_dialog.h"
#include "base/messages.h"
#include "contours/grey_copy.h"
#include "contours/snake.h"
#include "images/image_file.h"
#include "project/file_path.h"
#include "project/image_export.h"
#include "project/project_document.h"

namespace lumora {

// QueryCommand, OnCommand and Export cast ids straight to EditorCommand; these compile-time checks
// hold a sample of the ids equal to their enumerators.
static_assert(cmd::kMoveUntilConverged == static_cast<int>(EditorCommand::MoveUntilConverged) &&
              cmd::kSnakeSettings == static_cast<int>(EditorCommand::SnakeSettingsDialog) &&
              cmd::kSelectTool == static_cast<int>(EditorCommand::SelectTool) &&
              cmd::kMoveSpline == static_cast<int>(EditorCommand::MoveSpline) &&
              cmd::kSaveCurrentImageAs == static_cast<int>(EditorCommand::SaveCurrentImageAs));

namespace {

// The ids this view claims; for any other id QueryCommand reports disabled and unchecked, and
// OnCommand does nothing.
constexpr int kCommands[] = {
    cmd::kSelectTool,         cmd::kSplineTool,    cmd::kPrevSpline,       cmd::kNextSpline,
    cmd::kMoveSpline,         cmd::kClosedSpline,  cmd::kRevertSpline,     cmd::kDeleteSpline,
    cmd::kExportSpline,       cmd::kExportSnake,   cmd::kZoomIn,           cmd::kZoomOut,
    cmd::kActualPixel,        cmd::kZoomToFit,     cmd::kSaveCurrentImage, cmd::kSaveCurrentImageAs,
    cmd::kMoveUntilConverged, cmd::kSnakeSettings,
};

// Commands after which the contours are not what they were.
bool EditsContours(int id) {
  return id == cmd::kMoveSpline || id == cmd::kMoveUntilConverged || id == cmd::kClosedSpline ||
         id == cmd::kRevertSpline || id == cmd::kDeleteSpline;
}

// The order matters: Export maps filter index 0, 1 and 2 to binary, ASCII and PostScript.
const std::vector<FileFilter>& ContourExportFilters() {
  static const std::vector<FileFilter> filters = {
      {"B-Spline file (*.b)", "*.b"},
      {"B-Spline ASCII file (*.ba)", "*.ba"},
      {"Postscript File (*.ps, *.eps)", "*.eps"},
  };
  return filters;
}

// A save dialog on these types (the first shown); the chosen path as typed and
// the 0-based index of the chosen type, or an empty path when cancelled.
QString AskSavePath(const QString& title, const std::vector<FileFilter>& filters, int& index) {
  QFileDialog dialog(DialogParent(), title);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  SetUpFileDialog(dialog, filters);
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  // Depending on the dialog the chosen type comes back whole or as its description.
  const QString chosen = dialog.selectedNameFilter();
  // Set only once the dialog is accepted. A type matching no filter leaves the first one; if
  // several match, the last one wins.
  index = 0;
  for (size_t i = 0; i < filters.size(); ++i)
    if (chosen == QtNameFilter(filters[i]) || chosen == QLatin1String(filters[i].description))
      index = static_cast<int>(i);
  return dialog.selectedFiles().front();
}

// Paths and messages go to the core libraries in the local 8-bit encoding, the one the message
// boxes decode with fromLocal8Bit.
std::string Local(const QString& text) { return text.toLocal8Bit().toStdString(); }

}  // namespace

CPhotoView* CPhotoView::Create(CLumoraDoc& doc, int index) {
  auto* view = new CPhotoView(&doc);
  view->SetDocumentTitle(doc.GetTitle());
  // The image comes first because it also gives the editor its grey copy, and the sizeHint used
  // for the resize below reads the image's size.
  view->SetImage(doc.GetImage(index));
  view->SetSnake(doc.GetSnake(index));
  view->SetCamera(doc.GetCamera(index));
  view->resize(view->sizeHint());
  doc.AddView(view);
  return view;
}

CPhotoView::CPhotoView(CLumoraDoc* doc, QWidget* parent)
    : CImageView(parent), m_editor(MutableLayout()), m_pDocument(doc) {
  // Tracking delivers moves with no button held, which hovering and the move cursor over a point
  // rely on.
  viewport()->setMouseTracking(true);
  setMinimumSize(64, 48);
}

CPhotoView::~CPhotoView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

void CPhotoView::SetImage(CImageFile* image) {
  CImageView::SetImage(image);
  // A null image gives an empty matrix, so the editor keeps no grey copy of a former image.
  m_editor.SetGrey(image ? GreyCopy(*image) : CByteMatrix());
}

void CPhotoView::SetSnake(CSnake* snake) {
  m_pSnake = snake;
  m_editor.SetSnake(snake);
  // Any marker belonged to the former contours. Invalidate repaints the buffer, and
  // BufferRepainted draws a marker anew if the editor has one.
  m_markerShown = false;
  Invalidate();
}

QSize CPhotoView::sizeHint() const {
  const CImageFile* image = GetImage();
  if (!image) return QSize(320, 240);
  // Each side is clamped on its own, e.g. a 1024 x 200 image gives 800 x 240.
  return QSize(std::clamp(image->GetWidth(), 320, 800), std::clamp(image->GetHeight(), 240, 600));
}

// ---------------------------------------------------------------- document

void CPhotoView::OnUpdate() {
  // The image may have a new name, the project a new title.
  if (m_pDocument) SetDocumentTitle(m_pDocument->GetTitle());
  Invalidate();
}

void CPhotoView::CloseFrame() {
  // The image is about to go: let go of it before the frame closes, which may be
  // later than this call.
  Detach();
  // The nearest enclosing MDI sub-window is the frame; without one nothing is closed.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
      frame->close();
      break;
    }
}

void CPhotoView::Detach() {
  // Removed before the pointer is cleared, so the destructor later finds no document and does not
  // remove the view again.
  if (m_pDocument) m_pDocument->RemoveView(this);
  m_pDocument = nullptr;
  m_pCamera = nullptr;
  SetSnake(nullptr);
  SetImage(nullptr);
}

void CPhotoView::RefreshOtherViews() {
  if (!m_pDocument) return;
  // A copy, because another view's OnUpdate may change the document's list. Each view is looked up
  // in the current list first, so one removed meanwhile is skipped.
  std::vector<DocumentView*> views = m_pDocument->GetViews();
  for (DocumentView* view : views) {
    const std::vector<DocumentView*>& now = m_pDocument->GetViews();
    if (view != this && std::find(now.begin(), now.end(), view) != now.end()) view->OnUpdate();
  }
  if (ExplorerView* explorer = m_pDocument->GetProjectView()) explorer->OnUpdate();
}

// ---------------------------------------------------------------- commands

bool CPhotoView::Handles(int id) const {
  return std::find(std::begin(kCommands), std::end(kCommands), id) != std::end(kCommands);
}

CommandState CPhotoView::QueryCommand(int id) const {
  if (!Handles(id)) return {false, false};
  const auto command = static_cast<EditorCommand>(id);
  return {m_editor.IsCommandEnabled(command), m_editor.IsCommandChecked(command)};
}

void CPhotoView::OnCommand(int id) {
  // Disabled commands are dropped here too, so a direct call with nothing selected leaves the
  // contours untouched.
  if (!QueryCommand(id).enabled) return;
  switch (id) {
    case cmd::kExportSpline:
    case cmd::kExportSnake:
      Export(id);
      return;
    case cmd::kSaveCurrentImage:
      SaveCurrentImage();
      return;
    case cmd::kSaveCurrentImageAs:
      SaveCurrentImageAs();
      return;
    case cmd::kSnakeSettings:
      EditSnakeSettings(this);
      return;
    default:
      break;
  }
  // The settings are read from the profile at each move, so a change made in the Snake Settings
  // dialog applies to the next move.
  if (id == cmd::kMoveSpline || id == cmd::kMoveUntilConverged)
    m_editor.SetSettings(LoadSnakeSettings());
  const bool zoom =
      id == cmd::kZoomIn || id == cmd::kZoomOut || id == cmd::kActualPixel || id == cmd::kZoomToFit;
  // Moving a long contour until it settles can take a while.
  const bool moves = id == cmd::kMoveSpline || id == cmd::kMoveUntilConverged;
  if (moves) QApplication::setOverrideCursor(Qt::WaitCursor);
  const EditResult result = m_editor.OnCommand(static_cast<EditorCommand>(id));
  if (moves) QApplication::restoreOverrideCursor();
  // The zoom commands change the layout, so LayoutChanged runs before Apply repaints.
  if (zoom) LayoutChanged();
  // Only the commands in EditsContours mark the project changed; zooms, tools and selection do
  // not.
  Apply(result, EditsContours(id));
  if (id == cmd::kMoveUntilConverged) {
    const ConvergeResult& run = m_editor.GetLastConverge();
    // E.g. 7 moves with a last motion of 0.01234 give "Contour converged after 7 moves (last move
    // 0.012 px)".
    ShowStatus(run.converged
                   ? QStringLiteral("Contour converged after %1 moves (last move %2 px)")
                         .arg(run.moves)
                         .arg(run.lastMotion, 0, 'f', 3)
                   : QStringLiteral("Contour moved %1 times without converging (last move %2 px)")
                         .arg(run.moves)
                         .arg(run.lastMotion, 0, 'f', 3));
  }
}

void CPhotoView::ShowStatus(const QString& text) {
  // Kept even when the view is not in a main window and there is no status bar to show it.
  m_lastStatus = text;
  if (auto* main = qobject_cast<QMainWindow*>(window())) main->statusBar()->showMessage(text);
}

void CPhotoView::Export(int id) {
  if (!m_pSnake) return;
  int index = 0;
  const QString path = AskSavePath(QStringLiteral("Save As"), ContourExportFilters(), index);
  if (!path.isEmpty()) {
    // 0, 1 and 2 follow the order of ContourExportFilters.
    const ContourExportKind kind = index == 0   ? ContourExportKind::Binary
                                   : index == 1 ? ContourExportKind::Ascii
                                                : ContourExportKind::PostScript;
    const CImageFile* image = GetImage();
    // Exporting one contour as binary without a selection writes nothing by design.
    const bool nothingToWrite =
        id == cmd::kExportSpline && kind == ContourExportKind::Binary && !m_pSnake->GetCurrent();
    if (!ExportContours(*m_pSnake, static_cast<EditorCommand>(id), kind, Local(path),
                        image ? image->GetWidth() : 0, image ? image->GetHeight() : 0) &&
        !nothingToWrite)
      ShowMessageF("Cannot write the file '%s'.", Local(path).c_str());
  }
  Invalidate();
}

void CPhotoView::SaveCurrentImageAs() {
  CImageFile* image = GetImage();
  if (!m_pDocument || !image) return;
  const int index = m_pDocument->IndexOfImage(image);
  int filter = 0;
  QString path = AskSavePath(QStringLiteral("Save As"), ImageSeriesFilters(), filter);
  if (path.isEmpty()) return;
  // AskSavePath counts from 0 and FormatOfFilterIndex from 1: the first type, index 0, is asked
  // for as 1.
  const ImageFormatCode format = FormatOfFilterIndex(filter + 1);
  // E.g. "copy" with the PNG type becomes "copy.png"; a name with any suffix is kept as typed.
  if (QFileInfo(path).suffix().isEmpty())
    path += QLatin1Char('.') + QString::fromLatin1(ExtensionOfFormat(format));
  const std::string name = Local(path);
  // Taken before the write so the old path can be put back if the write fails.
  const std::string oldName = image->GetPath();
  ImageWriteOptions options;
  options.format = format;
  if (!WriteImageAndCompanions(name, image, m_pSnake, m_pCamera, options)) {
    // Nothing usable was written under the new name: the image and the project
    // keep pointing at the old file.
    image->SetPath(oldName);
    ShowMessage(kFailedImageOutput);
    return;
  }
  image->SetPath(name);
  // On success the image, the project entry, the title and the other views' titles all move to the
  // new name.
  m_pDocument->SetImagePath(index, name);
  m_pDocument->SetModifiedFlag(true);  // the project file names the image's new file
  SetDocumentTitle(m_pDocument->GetTitle());
  RefreshOtherViews();
}

void CPhotoView::SaveCurrentImage() {
  CImageFile* image = GetImage();
  if (!m_pDocument || !image) return;
  const int index = m_pDocument->IndexOfImage(image);
  const std::string path = m_pDocument->GetImagePath(index).Text();
  // With no path yet, or its file gone, this falls back to Save As and its dialog.
  if (path.empty() || !IsRegularFile(path)) {
    SaveCurrentImageAs();
    return;
  }
  ImageWriteOptions options;
  options.format = image->GetFormat();
  options.keepExisting = true;
  if (!WriteImageAndCompanions(path, image, m_pSnake, m_pCamera, options))
    ShowMessage(kFailedImageOutput);
}

// ---------------------------------------------------------------- editing

void CPhotoView::Apply(const EditResult& result, bool edited) {
  if (edited && m_pDocument) m_pDocument->SetModifiedFlag(true);
  // A repaint redraws the marker through BufferRepainted, so the marker is moved only when nothing
  // is repainted.
  if (result.repaint) {
    Invalidate();
  } else if (result.markerChanged) {
    MoveMarker();
  }
  UpdateCursor();
}

void CPhotoView::MoveMarker() {
  QImage& buffer = Buffer();  // painted afresh (with the marker) when it was invalid
  if (buffer.isNull()) return;
  double x = 0.0, y = 0.0;
  const bool show = m_editor.GetMarker(x, y);
  // Nothing to do when the shown state is unchanged and, if shown, at the same image position.
  if (show == m_markerShown && (!show || (x == m_markerX && y == m_markerY))) return;
  QRegion dirty;
  // The 13 x 13 window rectangle centred on an image position: image to view coordinates, less the
  // scroll, then 6 pixels each way.
  auto around = [this](double px, double py) {
    ImageToView(px, py);
    const QPoint c(static_cast<int>(px) - Layout().GetScrollX(),
                   static_cast<int>(py) - Layout().GetScrollY());
    return QRect(c - QPoint(6, 6), QSize(13, 13));
  };
  QPainter painter(&buffer);
  QtDrawContext dc(painter);
  if (m_markerShown) {
    DrawInvertedDisc(dc, Layout(), m_markerX, m_markerY);  // inverting again removes it
    dirty += around(m_markerX, m_markerY);
    m_markerShown = false;
  }
  // When DrawInvertedDisc reports nothing drawn, the marker stays recorded as hidden, so it is not
  // inverted again to erase it.
  if (show && DrawInvertedDisc(dc, Layout(), x, y)) {
    m_markerShown = true;
    m_markerX = x;
    m_markerY = y;
    dirty += around(x, y);
  }
  viewport()->update(dirty);
}

void CPhotoView::BufferRepainted(DrawContext& dc) {
  // After a fresh paint the marker is drawn again and its state recorded, keeping MoveMarker's
  // erase-by-inverting in step with the picture.
  m_markerShown = m_editor.GetMarker(m_markerX, m_markerY) &&
                  DrawInvertedDisc(dc, Layout(), m_markerX, m_markerY);
}

void CPhotoView::PaintOverlay(DrawContext& dc) { m_editor.Paint(dc); }

void CPhotoView::UpdateCursor() {
  switch (m_editor.GetCursor()) {
    case EditorCursor::Draw:
      viewport()->setCursor(Qt::CrossCursor);
      break;
    case EditorCursor::Move:
      viewport()->setCursor(Qt::SizeAllCursor);
      break;
    case EditorCursor::Default:
      viewport()->unsetCursor();
      break;
  }
}

bool CPhotoView::HandleViewKey(ViewKey key) {
  const bool selectTool = m_editor.GetTool() == EditorTool::Select;
  // Keys that change contours in the project: Space, Delete, R, and Backspace only with the select
  // tool. With the spline tool, Backspace removes a point of the contour still being drawn.
  const bool edits = key == ViewKey::Space || key == ViewKey::Delete || key == ViewKey::R ||
                     (key == ViewKey::Backspace && selectTool);
  // Space reads the settings from the profile, as the Move Spline command does.
  if (key == ViewKey::Space) m_editor.SetSettings(LoadSnakeSettings());
  const EditResult result = m_editor.OnKey(key);
  if (result.repaint) {
    // A zoom or scroll key may have moved the layout: the caller lays out again.
    Apply(result, edits);
    return true;
  }
  Apply(result, false);
  return false;
}

void CPhotoView::mousePressEvent(QMouseEvent* event) {
  // Only the left button goes to the editor; any other goes to the image view.
  if (event->button() != Qt::LeftButton) {
    CImageView::mousePressEvent(event);
    return;
  }
  const QPoint p = event->position().toPoint();
  // A press alone never marks the project changed; a release or a double click may.
  Apply(m_editor.OnButtonDown(p.x(), p.y()), false);
}

void CPhotoView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Apply(m_editor.OnPointerMove(p.x(), p.y()), false);
}

void CPhotoView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    CImageView::mouseReleaseEvent(event);
    return;
  }
  const QPoint p = event->position().toPoint();
  // A drag that moves a point repaints in the select tool; a click in the spline
  // tool only adds to the contour being drawn, which is not in the project yet.
  const bool selectTool = m_editor.GetTool() == EditorTool::Select;
  const EditResult result = m_editor.OnButtonUp(p.x(), p.y());
  Apply(result, selectTool && result.repaint);
}

void CPhotoView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  const EditResult result = m_editor.OnDoubleClick(p.x(), p.y());
  Apply(result, result.repaint);
}

void CPhotoView::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_pDocument) return;
  // Commands go through the main frame, as from its menus.
  auto* frame = qobject_cast<CMainFrame*>(window());
  QMenu menu(this);
  for (const MenuEntry& entry : PhotoViewMenu().children) {
    if (entry.kind == MenuEntry::Kind::Separator) {
      menu.addSeparator();
      continue;
    }
    // Each non-separator entry is a command; its id is kept in the action's data and read back
    // after the choice.
    QAction* action = menu.addAction(QString::fromLatin1(CaptionOf(entry).c_str()));
    action->setData(entry.id);
    // The main frame is asked when there is one, so enabled and checked states match its menus and
    // toolbars.
    const CommandState state = frame ? frame->QueryCommand(entry.id) : QueryCommand(entry.id);
    action->setEnabled(state.enabled);
    // Only items checked now are made checkable, so unchecked items show no check indicator.
    action->setCheckable(state.checked);
    action->setChecked(state.checked);
  }
  // Tests can pick an item through this hook; null means nothing was chosen.
  QAction* chosen = RunPopupMenu(menu, event->globalPos());
  if (!chosen) return;
  const int id = chosen->data().toInt();
  if (frame)
    frame->OnCommand(id);
  else
    OnCommand(id);
}

}  // namespace lumora
