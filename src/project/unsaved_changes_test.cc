/*
 * Checks MayCloseProject against a table of cases, counting how often the ask and save callbacks
 * run and recording the prompt, so each branch shows both its result and its side effects.
 */
#include "project/unsaved_changes.h"

#include <gtest/gtest.h>

#include "project/project_document.h"

namespace lumora {

namespace {

TEST(UnsavedChangesTest, OnlyAModifiedProjectAsks) {
  struct Case {
    bool hasDocument;
    bool modified;
    SaveChoice choice;
    bool saveSucceeds;
    bool mayClose;
    int asked;
    int saved;
  };
  // Each row: document present, modified, answer, save result, expected result, expected asks,
  // expected saves; the first two answer Cancel but must never be asked.
  const Case cases[] = {
      {false, false, SaveChoice::Cancel, false, true, 0, 0},
      {true, false, SaveChoice::Cancel, false, true, 0, 0},
      {true, true, SaveChoice::Cancel, true, false, 1, 0},
      {true, true, SaveChoice::Discard, false, true, 1, 0},
      {true, true, SaveChoice::Save, true, true, 1, 1},
      {true, true, SaveChoice::Save, false, false, 1, 1},  // a cancelled or failed save keeps it
  };
  for (const Case& c : cases) {
    CLumoraDoc doc;
    // The title fixes the expected prompt, "Save changes to Untitled Project?".
    doc.SetTitle("Untitled Project");
    doc.SetModifiedFlag(c.modified);
    int asked = 0, saved = 0;
    std::string prompt;
    const bool mayClose = MayCloseProject(
        c.hasDocument ? &doc : nullptr,
        [&](const std::string& text) {
          ++asked;
          prompt = text;
          return c.choice;
        },
        [&] {
          ++saved;
          return c.saveSucceeds;
        });
    EXPECT_EQ(mayClose, c.mayClose);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(saved, c.saved);
    // The prompt is checked only when asked, since the first two rows leave it empty.
    if (asked) {
      EXPECT_EQ(prompt, "Save changes to Untitled Project?");
    }
  }
}

}  // namespace

}  // namespace lumora
