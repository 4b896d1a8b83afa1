#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_view.h"
#include "app/image_frame_view.h"
#include "app/modal.h"
#include "app/recent_files.h"
#include "project/doc_template.h"
#include "project/project_document.h"

namespace lumora {

class CChildFrame;
class CMainFrame;
class CameraFrameView;

// The application object: the document template with at most one project, the
// main window, the recent-file list, and the project-open and project-close
// operations. It is the template's and the document's window for asking and
// showing things (TemplateShell, DocumentShell). One instance per program, made
// after the QApplication.
class CLumoraApp : public TemplateShell, public DocumentShell {
 public:
  CLumoraApp();
  ~CLumoraApp() override;
  CLumoraApp(const CLumoraApp&) = delete;
  CLumoraApp& operator=(const CLumoraApp&) = delete;

  // Start-up: the profile and its recent files, the main window with its bars,
  // then the project named by the first argument (if any), then the window shows.
  // `arguments` are the command line without the program's name. A plain start
  // opens no project.
  void InitInstance(const QStringList& arguments);

  CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
  // The open project, or null.
  CLumoraDoc* Document() const { return m_template.GetDocument(); }
  const RecentFileList& RecentFiles() const { return m_recentFiles; }
  // A progress window is up: a long operation keeps the interface alive.
  bool IsBusy() const;

  // The project-open operation: closes the open project (asking about unsaved
  // changes), then opens the project file at `path`, or a new project "Untitled
  // Project" without one, attaches the explorer and puts up the project menu. Null
  // when the user kept the old project or the file could not be opened.
  CLumoraDoc* OpenProject(const std::optional<std::string>& path);
  // The project-close operation: false when the user kept the project (Cancel,
  // or a save that did not happen). Without a project there is nothing to do.
  bool CloseProject();
  // Save Project (the project's own file, asking for one if it has none) or Save
  // Project As (always asking).
  bool SaveProject(bool askName);

  // The explorer's double-clicks: the image's view (brought forward when it is
  // open), the one camera view.
  void OpenImageView(int index);
  void ShowCameraView();
  CameraFrameView* FindCameraView() const;

  // Commands of the shell and the document that the main frame does not handle
  // itself.
  void OnCommand(int id);
  CommandState QueryCommand(int id) const;

  // TemplateShell
  bool SaveModified(CLumoraDoc& doc) override;
  void CloseFrames(CLumoraDoc& doc) override;
  void AddToRecentFileList(const std::string& path) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

  // DocumentShell
  bool AskImageSeries(const std::vector<std::string>& lines, ExportRequest& request) override;
  std::unique_ptr<ProgressReporter> CreateProgress(const std::string& caption) override;
  std::string AskProjectSaveName(const std::string& proposed) override;

 private:
  void LoadRecentFiles();
  void StoreRecentFiles();
  void ForgetRecentFile(const std::string& path);
  void OnNewProject();
  void OnOpenProject();
  void OnRecentFile(int index);
  void OnDocumentCommand(CLumoraDoc& doc, int id);
  void CloseAllFrames();

  MessageBoxSink m_messageSink;
  MessageSink* m_pPreviousSink = nullptr;
  ImageViewFactory m_previousImageViewFactory;
  CMVSDTemplate m_template;
  RecentFileList m_recentFiles;
  std::unique_ptr<CMainFrame> m_pMainFrame;
  bool m_lastOpenKept = false;  // the last project-open stopped at the user's Cancel
  int m_waitCursors = 0;
};

// Runs the desktop program: one QApplication, the application object, the event
// loop. `argc`/`argv` as main received them.
int RunDesktop(int argc, char** argv);

}  // namespace lumora
