#include "project/doc_template.h"

#include "base/boundary.h"
#include "base/messages.h"
#include "project/project_document.h"

namespace lumora {

namespace {
constexpr char kFailedToCreateDocument[] = "Failed to create empty document.";
}

CMVSDTemplate::CMVSDTemplate(TemplateShell* shell) : m_shell(shell ? shell : &m_defaultShell) {}

CMVSDTemplate::~CMVSDTemplate() = default;

void CMVSDTemplate::SetDefaultTitle(CLumoraDoc& doc) {
  doc.SetTitle("Lumora" + std::to_string(++m_untitledCount));
}

CLumoraDoc* CMVSDTemplate::OpenDocumentFile(const char* path, bool makeVisible) {
  m_lastOpenFailed = false;
  bool created = false;
  if (m_document) {
    if (!m_shell->SaveModified(*m_document)) return nullptr;
  } else {
    m_document = CatchAtBoundary(std::unique_ptr<CLumoraDoc>(),
                                 [] { return std::make_unique<CLumoraDoc>(); });
    if (!m_document) {
      ShowMessage(kFailedToCreateDocument);
      return nullptr;
    }
    created = true;
  }
  CLumoraDoc& doc = *m_document;

  if (makeVisible && !m_shell->CreateFrame(doc, !created)) {
    ShowMessage(kFailedToCreateDocument);
    if (created) m_document.reset();
    return nullptr;
  }

  if (path) {
    m_shell->BeginWaitCursor();
    const bool wasModified = doc.IsModified();
    const std::string formerPath = doc.GetPathName();
    const std::string formerTitle = doc.GetTitle();
    doc.SetModifiedFlag(false);
    // The project's folder must be known while the file is read: relative image
    // lines resolve against it.
    doc.SetPathName(path);
    m_shell->AddToRecentFileList(path);
    const bool opened = doc.OnOpenDocument(path);
    m_shell->EndWaitCursor();
    if (!opened) {
      m_lastOpenFailed = true;
      // A reused document whose file could not be opened still holds the former
      // project: it keeps that project's name, so that a later Save does not
      // write it under the name that failed.
      const bool keepsFormerProject = !created && !doc.IsModified();
      if (keepsFormerProject) {
        doc.SetPathName(formerPath);
        doc.SetTitle(formerTitle);
      }
      if (makeVisible) {
        if (created) {
          m_shell->CloseFrames(doc);
          m_document.reset();
        } else if (doc.IsModified()) {
          SetDefaultTitle(doc);
          doc.OnNewDocument();
        } else {
          doc.SetModifiedFlag(wasModified);
        }
        return nullptr;
      }
    }
  } else {
    SetDefaultTitle(doc);
    if (!doc.OnNewDocument()) {
      m_lastOpenFailed = true;
      if (makeVisible) {
        m_shell->CloseFrames(doc);
        return nullptr;
      }
    }
  }

  if (makeVisible) m_shell->InitialUpdateFrame(doc);
  return &doc;
}

void CMVSDTemplate::CloseDocument() {
  if (!m_document) return;
  m_document->OnCloseDocument();
  m_document.reset();
}

}  // namespace lumora
