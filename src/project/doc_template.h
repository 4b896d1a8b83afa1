#pragma once

#include <memory>
#include <string>

namespace lumora {

class CLumoraDoc;

// The windowing half of opening and closing the project, supplied by the shell.
// The defaults suit a shell without windows (tests, batch use).
class TemplateShell {
 public:
  virtual ~TemplateShell() = default;
  // Ask to save the changes of the open project; false when the user refuses.
  virtual bool SaveModified(CLumoraDoc& /*doc*/) { return true; }
  // Make (or reuse) the frame of a document being opened visibly; false on failure.
  virtual bool CreateFrame(CLumoraDoc& /*doc*/, bool /*reused*/) { return true; }
  // Close the frames of a document whose visible open failed.
  virtual void CloseFrames(CLumoraDoc& /*doc*/) {}
  virtual void InitialUpdateFrame(CLumoraDoc& /*doc*/) {}
  virtual void AddToRecentFileList(const std::string& /*path*/) {}
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
};

// The project's document template: at most one document, reused for New and
// Open instead of making a second one. It owns the document.
class CMVSDTemplate {
 public:
  explicit CMVSDTemplate(TemplateShell* shell = nullptr);
  ~CMVSDTemplate();
  CMVSDTemplate(const CMVSDTemplate&) = delete;
  CMVSDTemplate& operator=(const CMVSDTemplate&) = delete;

  // Opens the project file at `path`, or a new project when path is null. A
  // held document is reused after SaveModified. Returns the document, or null
  // when the user refused, a frame could not be made, or a visible open failed.
  // An invisible open returns the document even after a failed read; then
  // LastOpenFailed() tells.
  CLumoraDoc* OpenDocumentFile(const char* path, bool makeVisible);

  // Closes the project: OnCloseDocument, then the document is deleted.
  void CloseDocument();

  CLumoraDoc* GetDocument() const { return m_document.get(); }
  bool LastOpenFailed() const { return m_lastOpenFailed; }
  // The title a new document gets ("Lumora1", "Lumora2", ...).
  void SetDefaultTitle(CLumoraDoc& doc);

 private:
  TemplateShell m_defaultShell;
  TemplateShell* m_shell;
  std::unique_ptr<CLumoraDoc> m_document;
  int m_untitledCount = 0;
  bool m_lastOpenFailed = false;
};

}  // namespace lumora
