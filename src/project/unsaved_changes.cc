/*
 * Builds the save-changes question from the project title and decides whether a project may go,
 * asking only when it is modified.
 */
#include "project/unsaved_changes.h"

#include "project/project_document.h"

namespace lumora {

std::string SaveChangesPrompt(const CLumoraDoc& doc) {
  return "Save changes to " + doc.GetTitle() + "?";
}

bool MayCloseProject(const CLumoraDoc* doc,
                     const std::function<SaveChoice(const std::string& prompt)>& ask,
                     const std::function<bool()>& save) {
  if (!doc || !doc->IsModified()) return true;
  switch (ask(SaveChangesPrompt(*doc))) {
    case SaveChoice::Save:
      return save();
    case SaveChoice::Discard:
      return true;
    case SaveChoice::Cancel:
      break;
  }
  // Cancel, or any value outside the three choices, keeps the project open.
  return false;
}

}  // namespace lumora
