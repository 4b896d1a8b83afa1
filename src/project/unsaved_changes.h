#pragma once

#include <functional>
#include <string>

namespace lumora {

class CLumoraDoc;

// The user's answer to "Save changes to ...?".
enum class SaveChoice { Save, Discard, Cancel };

// The question asked before a project with unsaved changes goes away.
std::string SaveChangesPrompt(const CLumoraDoc& doc);

// Whether the open project may go (Close Project, opening another project, exit).
// No project, or one without unsaved changes, goes without a question. Otherwise
// `ask` gets SaveChangesPrompt: Save lets the project go only when `save`
// succeeds, Discard lets it go, Cancel keeps it.
bool MayCloseProject(const CLumoraDoc* doc,
                     const std::function<SaveChoice(const std::string& prompt)>& ask,
                     const std::function<bool()>& save);

}  // namespace lumora
