/*
 * Runs the desktop shell around the project document. The constructor installs a message sink and
 * an image-view factory and keeps the previous ones, and the destructor puts them back.
 * InitInstance reads the recent files from the profile, builds the main frame, and may open a
 * project named on the command line. OpenProject and CloseProject go through the document
 * template, and opening always closes the current project first. The main frame passes commands it
 * does not handle to OnCommand, which sends document commands to OnDocumentCommand. The object
 * also serves as the template's and document's shell for questions, wait cursors and progress
 * windows.
 */
#include "app/lumora_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>

#include "app/camera_frame.h"
#include "app/child_frame.h"
#include "app/commands.h"
#include "app/ext_file_dlg.h"
#include "app/file_dialogs.h"
#include "app/file_filters.h"
#include "app/help_dialogs.h"
#include "app/image_frame_view.h"
#include "app/main_frame.h"
#include "app/photo_view.h"
#include "app/profile.h"
#include "app/progress_dialog.h"
#include "app/project_view.h"
#include "images/image_file.h"
#include "project/image_export.h"
#include "project/unsaved_changes.h"
#include "view3d/camera_view.h"

namespace lumora {

namespace {

constexpr char kCannotCreateProject[] = "Cannot create the new project!";
constexpr char kCannotOpenImage[] = "Cannot open the image file!";
// Recent files are stored under keys such as "Recent File List/File1", "Recent File List/File2"
// and so on, numbered from 1.
const QString kRecentSection = QStringLiteral("Recent File List");

// Paths are held as std::string in the local 8-bit encoding and turned back into QString with
// fromLocal8Bit.
std::string Local(const QString& text) { return text.toLocal8Bit().toStdString(); }

}  // namespace

// The template gets this object as its shell.
CLumoraApp::CLumoraApp() : m_template(this) {
  // The old sink is kept so the destructor can restore it once this object is gone.
  m_pPreviousSink = SetMessageSink(&m_messageSink);
  // Image frames show the photo view.
  m_previousImageViewFactory = SetImageViewFactory(
      [](CLumoraDoc& doc, int index) -> FrameView* { return CPhotoView::Create(doc, index); });
}

// Teardown runs in reverse order: frames close while the document still exists, and the sink and
// factory are restored last.
CLumoraApp::~CLumoraApp() {
  // Leaving without the user (the program's end, a test): no questions.
  CloseAllFrames();
  // The document is detached from this shell before the template closes it, so no save question is
  // asked here.
  if (CLumoraDoc* doc = Document()) doc->SetShell(nullptr);
  m_template.CloseDocument();
  m_pMainFrame.reset();
  SetImageViewFactory(std::move(m_previousImageViewFactory));
  SetMessageSink(m_pPreviousSink);
}

void CLumoraApp::InitInstance(const QStringList& arguments) {
  QCoreApplication::setOrganizationName(kProfileOrganization);
  QCoreApplication::setApplicationName(kProfileApplication);
  QApplication::setWindowIcon(QIcon(AboutPicture(64)));
  LoadRecentFiles();
  // The main frame must exist before a project opens, because OpenProject uses its explorer and
  // its command UI.
  m_pMainFrame = std::make_unique<CMainFrame>(*this);
  // The first argument that is not an option names a project to open.
  for (const QString& argument : arguments) {
    // With arguments {"--verbose", "site.opj", "b.opj"}, only site.opj opens, made absolute
    // against the current directory.
    if (argument.startsWith(QLatin1Char('-'))) continue;
    OpenProject(Local(QFileInfo(argument).absoluteFilePath()));
    break;
  }
  m_pMainFrame->show();
  m_pMainFrame->UpdateCommandUi();
}

// Each live progress dialog adds to ActiveCount, so this is true while any one is up.
bool CLumoraApp::IsBusy() const { return ProgressDialog::ActiveCount() > 0; }

// ---------------------------------------------------------------- projects

CLumoraDoc* CLumoraApp::OpenProject(const std::optional<std::string>& path) {
  // This is reset on every call so that OnNewProject can tell a user's Cancel apart from a failed
  // open.
  m_lastOpenKept = false;
  if (!CloseProject()) {
    m_lastOpenKept = true;
    return nullptr;
  }
  // Every return after this point first calls EndWaitCursor to keep the wait-cursor count
  // balanced.
  BeginWaitCursor();
  // A null path asks the template for a new, empty document instead of a file.
  CLumoraDoc* doc = m_template.OpenDocumentFile(path ? path->c_str() : nullptr, false);
  // The template can hand back a document even when reading the file failed, so that document is
  // closed here.
  if (doc && path && m_template.LastOpenFailed()) {
    // The file could not be read: no project is open rather than an empty one
    // under the name of a file it does not hold.
    m_template.CloseDocument();
    doc = nullptr;
  }
  if (!doc) {
    // A path that could not be opened leaves the recent list, so stale entries drop out.
    if (path) ForgetRecentFile(*path);
    EndWaitCursor();
    m_pMainFrame->UpdateCommandUi();
    return nullptr;
  }
  if (!path) doc->SetTitle("Untitled Project");
  // The shell is set only once the document is kept. The failure paths above never attach it.
  doc->SetShell(this);
  CProjectView* explorer = m_pMainFrame->ProjectView();
  // The explorer and the document are linked both ways before the first refresh fills the views.
  explorer->Attach(doc);
  doc->SetProjectView(explorer);
  doc->RefreshViews();
  m_pMainFrame->UseMenu(MenuSet::Project);
  explorer->setFocus();
  EndWaitCursor();
  return doc;
}

bool CLumoraApp::CloseProject() {
  CLumoraDoc* doc = Document();
  if (!doc) return true;
  // The save callback saves to the project's own file. A false result means Cancel or a failed
  // save, and then nothing is closed.
  if (!MayCloseProject(doc, AskSaveChanges, [this] { return SaveProject(false); })) return false;
  // Frames go before the document, because views are built on the document.
  CloseAllFrames();
  m_template.CloseDocument();  // its close step detaches the explorer
  m_pMainFrame->UseMenu(MenuSet::NoProject);
  return true;
}

void CLumoraApp::CloseAllFrames() {
  // This guard covers destruction when InitInstance never built the main frame.
  if (!m_pMainFrame) return;
  for (CChildFrame* frame : m_pMainFrame->Children()) frame->close();
}

bool CLumoraApp::SaveProject(bool askName) {
  CLumoraDoc* doc = Document();
  if (!doc) return false;
  // Save As passes an empty name, while Save passes the document's current path.
  const bool saved = doc->SaveProjectAs(askName ? std::string() : doc->GetPathName(), true);
  // The path is read after saving, because Save As may have changed it.
  if (saved) AddToRecentFileList(doc->GetPathName());
  m_pMainFrame->UpdateCommandUi();
  return saved;
}

void CLumoraApp::OnNewProject() {
  // A failure shows a message, but a Cancel on the old project's save question does not.
  if (!OpenProject(std::nullopt) && !m_lastOpenKept) ShowMessage(kCannotCreateProject);
}

void CLumoraApp::OnOpenProject() {
  const QString path = AskOpenFile(QStringLiteral("Open"), ProjectFilters());
  // An empty path means the dialog was cancelled.
  if (!path.isEmpty()) OpenProject(Local(path));
}

void CLumoraApp::OnRecentFile(int index) {
  // Out-of-range indices are ignored, for example index 4 when the list holds 3 entries.
  if (index < 0 || index >= static_cast<int>(m_recentFiles.Entries().size())) return;
  // OpenProject forgets an entry that cannot be opened.
  OpenProject(m_recentFiles.Entries()[index]);
}

// ---------------------------------------------------------------- views

CameraFrameView* CLumoraApp::FindCameraView() const {
  // This returns the first visible frame whose view is a camera view.
  for (CChildFrame* frame : m_pMainFrame->Children())
    if (auto* camera = dynamic_cast<CameraFrameView*>(frame->View())) return camera;
  return nullptr;
}

void CLumoraApp::ShowCameraView() {
  CLumoraDoc* doc = Document();
  if (!doc) return;
  // Only one camera view is created this way: an existing one is activated instead.
  for (CChildFrame* frame : m_pMainFrame->Children())
    if (dynamic_cast<CameraFrameView*>(frame->View())) {
      m_pMainFrame->ActivateChild(frame);
      return;
    }
  CameraFrameView* camera = CameraFrameView::Create(*doc);
  auto* frame = new CChildFrame(camera);
  // The viewport sizes resize this frame, not the main window.
  QObject::connect(camera->View(), &CGLThreadView::ViewportSizeRequested, frame,
                   &CChildFrame::SizeViewTo);
  m_pMainFrame->AddChild(frame);
  // The size is set after AddChild, for the view inside a frame that is already shown.
  frame->SizeViewTo(640, 480);
}

void CLumoraApp::OpenImageView(int index) {
  CLumoraDoc* doc = Document();
  if (!doc) return;
  // A null result means the index has no image, and the user is told.
  CImageFile* image = doc->GetImage(index);
  if (!image) {
    ShowMessage(kCannotOpenImage);
    return;
  }
  for (CChildFrame* frame : m_pMainFrame->Children()) {
    auto* view = dynamic_cast<DocumentView*>(frame->View());
    // Frames are matched on the image pointer they show, so each image gets at most one view from
    // here.
    if (view && view->GetShownImage() == image) {
      m_pMainFrame->ActivateChild(frame);
      return;
    }
  }
  m_pMainFrame->AddChild(new CChildFrame(MakeImageView(*doc, index)));
}

// ---------------------------------------------------------------- commands

CommandState CLumoraApp::QueryCommand(int id) const {
  // A state is {enabled, checked}.
  if (id == cmd::kCloseProject) return {Document() != nullptr, false};
  // The id kRecentFileFirst + 2 is enabled only when the list holds at least three entries.
  if (id >= cmd::kRecentFileFirst && id <= cmd::kRecentFileLast)
    return {id - cmd::kRecentFileFirst < static_cast<int>(m_recentFiles.Entries().size()), false};
  // Document and view commands are decided by the main frame before it reaches this point.
  return {true, false};
}

void CLumoraApp::OnCommand(int id) {
  switch (id) {
    case cmd::kNewProject:
      OnNewProject();
      return;
    case cmd::kOpenProject:
      OnOpenProject();
      return;
    case cmd::kCloseProject:
      CloseProject();
      return;
    default:
      break;
  }
  if (id >= cmd::kRecentFileFirst && id <= cmd::kRecentFileLast) {
    OnRecentFile(id - cmd::kRecentFileFirst);
    return;
  }
  // Document commands are dropped when no project is open.
  if (CLumoraDoc* doc = Document(); doc && TargetOf(id) == CommandTarget::Document)
    OnDocumentCommand(*doc, id);
}

void CLumoraApp::OnDocumentCommand(CLumoraDoc& doc, int id) {
  const QString open = QStringLiteral("Open");
  switch (id) {
    case cmd::kOpenImages: {
      const QStringList paths = AskOpenFiles(open, ImageOpenFilters());
      // An empty list means the dialog was cancelled.
      if (paths.isEmpty()) return;
      std::vector<std::string> files;
      for (const QString& path : paths) files.push_back(Local(path));
      BeginWaitCursor();
      doc.OnOpenImages(files);
      EndWaitCursor();
      return;
    }
    case cmd::kExportImages: {
      std::vector<std::string> lines;
      // The export dialog lists the stored path of every image, in project order.
      for (int i = 0; i < doc.GetImageCount(); ++i) lines.push_back(doc.GetImagePath(i).Text());
      CExtFileDlg dialog(false, lines, m_pMainFrame.get());
      // The export runs only if the dialog is accepted.
      if (RunModal(dialog) != QDialog::Accepted) return;
      ExportRequest request;
      dialog.FillRequest(request);
      doc.OnExportImages(request);
      return;
    }
    case cmd::kImportModel:
      if (QString path = AskOpenFile(open, ModelFilters()); !path.isEmpty())
        doc.OnImportModel(Local(path));
      return;
    case cmd::kImportTubularSurface:
      if (QString path = AskOpenFile(open, TubularSurfaceFilters()); !path.isEmpty())
        doc.OnImportTubularSurface(Local(path));
      return;
    case cmd::kImportSurfaceOfRevolution:
      if (QString path = AskOpenFile(open, SurfaceOfRevolutionFilters()); !path.isEmpty())
        doc.OnImportSurfaceOfRevolution(Local(path));
      return;
    case cmd::kImportPointCloud:
      if (QString path = AskOpenFile(open, PointCloudFilters()); !path.isEmpty())
        doc.OnImportPointCloud(Local(path));
      return;
    case cmd::kComputeDifference:
      doc.OnComputeDifference();
      // Then the cloud shows each point's distance in the camera view.
      static_cast<void>(doc.ColourCloudByDistance());
      return;
    case cmd::kSaveProject:
      SaveProject(false);
      return;
    case cmd::kSaveProjectAs:
      SaveProject(true);
      return;
    default:
      // The placeholder id itself is excluded by the strict comparison, so only the ids after it,
      // up to kPrimitiveLast, reach OnPrimitive.
      if (id > cmd::kPrimitivePlaceholder && id <= cmd::kPrimitiveLast) doc.OnPrimitive(id);
      return;
  }
}

// ---------------------------------------------------------------- recent files

void CLumoraApp::LoadRecentFiles() {
  QSettings profile(kProfileOrganization, kProfileApplication);
  std::vector<std::string> paths;
  // Keys File1 up to the list's capacity are read. Empty values are skipped, so File1 and File3
  // alone give two entries.
  for (int i = 1; i <= m_recentFiles.Capacity(); ++i) {
    const QString path =
        profile.value(kRecentSection + QStringLiteral("/File%1").arg(i)).toString();
    if (!path.isEmpty()) paths.push_back(Local(path));
  }
  m_recentFiles.Assign(paths);
}

void CLumoraApp::StoreRecentFiles() {
  QSettings profile(kProfileOrganization, kProfileApplication);
  // The section is cleared first. Otherwise, when the list shrinks from 4 entries to 3, File4
  // would stay and return on the next load.
  profile.remove(kRecentSection);
  const std::vector<std::string>& entries = m_recentFiles.Entries();
  for (size_t i = 0; i < entries.size(); ++i)
    profile.setValue(kRecentSection + QStringLiteral("/File%1").arg(i + 1),
                     QString::fromLocal8Bit(entries[i].c_str()));
}

void CLumoraApp::AddToRecentFileList(const std::string& path) {
  // Every change is written to the profile at once.
  m_recentFiles.Add(path);
  StoreRecentFiles();
}

void CLumoraApp::ForgetRecentFile(const std::string& path) {
  const std::vector<std::string>& entries = m_recentFiles.Entries();
  // The loop walks backwards so that Remove(i) does not shift entries not yet checked. Every
  // duplicate of the path is removed.
  for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i)
    if (entries[i] == path) m_recentFiles.Remove(i);
  StoreRecentFiles();
}

// ---------------------------------------------------------------- shells

bool CLumoraApp::SaveModified(CLumoraDoc& doc) {
  // This asks the same question with the same save callback as CloseProject.
  return MayCloseProject(&doc, AskSaveChanges, [this] { return SaveProject(false); });
}

void CLumoraApp::CloseFrames(CLumoraDoc&) { CloseAllFrames(); }

void CLumoraApp::BeginWaitCursor() {
  // Only the outermost Begin sets the cursor. After Begin, Begin, End the wait cursor stays until
  // the second End.
  if (m_waitCursors++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CLumoraApp::EndWaitCursor() {
  // An unmatched End does nothing, so the count never goes below 0 and no cursor is restored that
  // was not set.
  if (m_waitCursors > 0 && --m_waitCursors == 0) QApplication::restoreOverrideCursor();
}

bool CLumoraApp::AskImageSeries(const std::vector<std::string>& lines, ExportRequest& request) {
  CExtFileDlg dialog(true, lines, m_pMainFrame.get());
  // A false result means the user cancelled, and the request is left untouched.
  if (RunModal(dialog) != QDialog::Accepted) return false;
  dialog.FillRequest(request);
  return true;
}

std::unique_ptr<ProgressReporter> CLumoraApp::CreateProgress(const std::string& caption) {
  return std::make_unique<ProgressDialog>(m_pMainFrame.get(),
                                          QString::fromLocal8Bit(caption.c_str()));
}

std::string CLumoraApp::AskProjectSaveName(const std::string& proposed) {
  // The dialog starts at the proposed name, with "opj" as its suffix.
  return Local(AskSaveFile(QStringLiteral("Save As"), ProjectFilters(),
                           QString::fromLocal8Bit(proposed.c_str()), QStringLiteral("opj")));
}

// ---------------------------------------------------------------- program

int RunDesktop(int argc, char** argv) {
  // QApplication is built before the application object and, being declared first, outlives it.
  QApplication application(argc, argv);
  CLumoraApp app;
  // mid(1) drops the program's name.
  app.InitInstance(QCoreApplication::arguments().mid(1));
  return application.exec();
}

}  // namespace lumora
