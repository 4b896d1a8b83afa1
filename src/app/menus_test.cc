/*
 * Pins the shell's menus, toolbars and command table to exact expected values. A recursive helper
 * flattens each menu into text lines, so a whole menu bar compares as one vector of strings and a
 * failure shows the first line that differs. The toolbar test checks the button order, and checks
 * that every non-zero button resolves through FindCommand to an entry with an icon and a tooltip.
 * The command table tests check rising ids, lookups that return the table's own rows, the shell's
 * texts, routing targets, refusals while busy and the exact set of shortcuts.
 */
#include "app/menus.h"

#include <gtest/gtest.h>

#include <set>

#include "app/commands.h"

namespace lumora {

namespace {

// A menu as lines: "caption id" per command, "-" per separator, "[caption]" opens
// a popup and "]" closes it.
void Flatten(const MenuEntry& entry, std::vector<std::string>& lines) {
  // A command line is CaptionOf's text, a space and the decimal id, so "&New Project ...\tCtrl+N
  // 32771" is that caption for id 32771; a popup prints its caption field as is.
  switch (entry.kind) {
    case MenuEntry::Kind::Command:
      lines.push_back(CaptionOf(entry) + " " + std::to_string(entry.id));
      break;
    case MenuEntry::Kind::Separator:
      lines.push_back("-");
      break;
    // These kinds print a fixed marker, so the expected lines stay the same whatever recent files,
    // primitives or open windows there are.
    case MenuEntry::Kind::RecentFiles:
      lines.push_back("(recent files)");
      break;
    case MenuEntry::Kind::Primitives:
      lines.push_back("(primitives)");
      break;
    case MenuEntry::Kind::WindowList:
      lines.push_back("(windows)");
      break;
    // Children sit between the popup's own "[caption" line and a "]", so nesting shows as nested
    // brackets, as with Zoom inside Images.
    case MenuEntry::Kind::Popup:
      lines.push_back(std::string("[") + entry.caption);
      for (const MenuEntry& child : entry.children) Flatten(child, lines);
      lines.push_back("]");
      break;
  }
}

// A whole menu bar: each top-level entry in turn, appended to the same vector.
std::vector<std::string> Flatten(const std::vector<MenuEntry>& menu) {
  std::vector<std::string> lines;
  for (const MenuEntry& popup : menu) Flatten(popup, lines);
  return lines;
}

TEST(MenusTest, NoProjectMenu) {
  const std::vector<std::string> expected = {
      "[&File",
      "&New Project ...\tCtrl+N 32771",
      "&Open Project ...\tCtrl+O 32772",
      "&Close Project 32773",
      "-",
      "(recent files)",
      "-",
      "E&xit 57665",
      "]",
      "[&View",
      "&Toolbar 59392",
      "&Status Bar 59393",
      "&Project Bar 32810",
      "]",
      "[&Help",
      "Help: Key Mapping 32845",
      "&About Lumora... 57664",
      "]",
  };
  EXPECT_EQ(Flatten(NoProjectMenu()), expected);
}

TEST(MenusTest, ProjectMenu) {
  const std::vector<std::string> expected = {
      "[&File",
      "Open Images ... 32777",
      "&Save Current Image 32775",
      "Save Current Image &As ... 32776",
      "&Close 32774",
      "-",
      "&New Project ...\tCtrl+N 32771",
      "&Open Project ...\tCtrl+O 32772",
      "Close Projec&t 32773",
      "-",
      "&Save Project\tCtrl+S 57603",
      "Save Project &As... 57604",
      "-",
      "Export Images ...\tCtrl+E 32778",
      "-",
      "&Print...\tCtrl+P 57607",
      "Print Pre&view 57609",
      "-",
      "(recent files)",
      "-",
      "E&xit 57665",
      "]",
      "[&View",
      "&General Toolbar 59392",
      "&Status Bar 59393",
      "&Project Bar 32810",
      "]",
      "[&Images",
      "&Select Tool 32830",
      "S&pline Tool 32831",
      "&Prev Spline 32862",
      "&Next Spline\tTab 32861",
      "&Move Spline\tSpace 32865",
      "&Closed Spline 32866",
      "&Revert Spline\tR 32864",
      "&Delete Spline\tDel 32863",
      "&Export Spline ... 32867",
      "E&xport Snake ... 32868",
      "-",
      "Move &Until Converged 32869",
      "S&nake Settings ... 32879",
      "-",
      "[&Zoom",
      "Zoom &In\t+ 32856",
      "Zoom &Out\t- 32857",
      "&Actual Pixel\tESC 32858",
      "Zoom to &Fit\t0 32859",
      "]",
      "]",
      "[&Model",
      "[&Primitives",
      "(primitives)",
      "]",
      "Import &Model ... 32850",
      "Import &Tubular Surface ... 32851",
      "Import &Surface of Revolution ... 32854",
      "-",
      "Import Point &Cloud ... 32853",
      "Compute &Difference 32855",
      "-",
      "&Capture Current !\tC 32860",
      "-",
      "Show C&ameras\t R 32870",
      "Show A&xis\tL 32871",
      "&Wireframe Model\tW 32872",
      "&Isometric Projection\tI 32891",
      "[&Viewport Size",
      "&640 x 480 32882",
      "&800 x 600 32883",
      "&1024 x 768 32884",
      "]",
      "]",
      "[&Window",
      "&Cascade 57650",
      "&Tile 57651",
      "&Arrange Icons 57649",
      "(windows)",
      "]",
      "[&Help",
      "Help: Key Mapping 32845",
      "&About Lumora... 57664",
      "]",
  };
  EXPECT_EQ(Flatten(ProjectMenu()), expected);

  std::vector<std::string> context;
  // The right-click menus are single popups, so the one-entry overload is used and their first
  // line is the popup's own caption.
  Flatten(ProjectViewMenu(), context);
  EXPECT_EQ(context, (std::vector<std::string>{"[Project View", "Remove Image 32840", "]"}));

  std::vector<std::string> photo;
  // CPhotoView builds its right-click menu from this popup's children, so these lines are exactly
  // what that menu offers, in order.
  Flatten(PhotoViewMenu(), photo);
  EXPECT_EQ(photo,
            (std::vector<std::string>{"[Photo View", "&Select Tool 32830", "S&pline Tool 32831",
                                      "-", "&Prev Spline 32862", "&Next Spline\tTab 32861",
                                      "&Move Spline\tSpace 32865", "&Closed Spline 32866",
                                      "&Revert Spline\tR 32864", "&Delete Spline\tDel 32863",
                                      "&Export Spline ... 32867", "E&xport Snake ... 32868", "]"}));
}

TEST(MenusTest, ToolbarsInTheirOrder) {
  EXPECT_STREQ(GeneralToolbar().title, "Genernal");
  // The lists are compared whole, so adding, dropping or moving a button fails here.
  EXPECT_EQ(GeneralToolbar().buttons,
            (std::vector<int>{32771, 32772, 0, 57603, 32775, 32778, 0, 32777, 32850, 32851, 32854,
                              32853, 32855, 0, 32845}));
  EXPECT_STREQ(PhotoViewToolbar().title, "PhotoView");
  EXPECT_EQ(PhotoViewToolbar().buttons,
            (std::vector<int>{32830, 32831, 0, 32862, 32861, 32865, 32864, 32863, 0, 32856, 32857,
                              32858, 32859, 0, 32860, 0, 32871, 32870, 32872}));
  // Every button has a picture and a tooltip.
  for (const ToolbarDef* bar : {&GeneralToolbar(), &PhotoViewToolbar()})
    for (int id : bar->buttons) {
      // Zero entries are skipped as no command. Any other id must have a table entry, and the
      // ASSERT ends the test before a null entry's icon or tooltip is read.
      if (id == 0) continue;
      const CommandInfo* info = FindCommand(id);
      ASSERT_NE(info, nullptr) << id;
      EXPECT_NE(info->icon, IconId::None) << id;
      EXPECT_STRNE(info->tooltip, "") << id;
    }
}

TEST(CommandsTest, TableIsOrderedAndComplete) {
  std::set<int> ids;
  // Starting at 0 and requiring each id to exceed the one before means the table is sorted, holds
  // no duplicates and has only positive ids.
  int previous = 0;
  for (const CommandInfo& info : CommandTable()) {
    EXPECT_GT(info.id, previous);
    previous = info.id;
    // FindCommand must give the address of the table's own row, so its result can be compared with
    // table entries by pointer.
    EXPECT_EQ(FindCommand(info.id), &info);
    EXPECT_STRNE(info.prompt, "") << info.id;
    ids.insert(info.id);
  }
  // An id with no entry gives null.
  EXPECT_EQ(FindCommand(33001), nullptr);
  // The shell's own prompts and tooltips.
  struct Text {
    int id;
    const char* prompt;
    const char* tooltip;
  };
  // Only these ids have their texts pinned; every other entry is held only to a non-empty prompt
  // above.
  const Text texts[] = {
      {32771, "Create a new project", "New Project"},
      {32772, "Open existing project", "Open Project"},
      {32773, "Close current project", "Close Project"},
      {32774, "Close current child window", "Close Window"},
      {32810, "Show or hide the project bar", "Toggle Project Bar"},
      {32845, "Help", "Help"},
      {57603, "Save the project and all images", "Save Project"},
      {32850, "Import 3D model from file", "Import 3D Model"},
      {32851, "Import tubular surface from b-spline curve file", "Import Tubular Surface"},
      {32854, "Import meridian cubic b-spline file as SOR", "Import SOR"},
      {32853, "Import point cloud for comparison", "Import Point Cloud"},
      {32855, "Compute difference (error) between model and point cloud", "Compute Difference"},
  };
  for (const Text& t : texts) {
    const CommandInfo* info = FindCommand(t.id);
    ASSERT_NE(info, nullptr) << t.id;
    EXPECT_STREQ(info->prompt, t.prompt);
    EXPECT_STREQ(info->tooltip, t.tooltip);
  }
}

TEST(CommandsTest, TargetsKeysAndRefusals) {
  struct Case {
    int id;
    CommandTarget target;
    bool refused;
  };
  // 33001 has no table entry, as checked above, yet has a target and a refusal flag: TargetOf and
  // RefusedWhileBusy answer for ids beyond the table.
  const Case cases[] = {
      {32771, CommandTarget::Application, true},  {32773, CommandTarget::Application, true},
      {32774, CommandTarget::Application, false}, {32777, CommandTarget::Document, true},
      {32840, CommandTarget::Application, true},  {32855, CommandTarget::Document, false},
      {32860, CommandTarget::ActiveView, true},   {32830, CommandTarget::ActiveView, false},
      {33001, CommandTarget::Document, false},    {33000, CommandTarget::Application, false},
      {33301, CommandTarget::ActiveView, false},  {57603, CommandTarget::Document, true},
      {57616, CommandTarget::Application, true},  {57619, CommandTarget::Application, true},
      {57665, CommandTarget::Application, true},  {59392, CommandTarget::Application, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TargetOf(c.id), c.target) << c.id;
    EXPECT_EQ(RefusedWhileBusy(c.id), c.refused) << c.id;
  }
  std::vector<std::pair<int, std::string>> keys;
  for (const CommandInfo& info : CommandTable())
    if (*info.shortcut) keys.emplace_back(info.id, info.shortcut);
  EXPECT_EQ(keys, (std::vector<std::pair<int, std::string>>{{32771, "Ctrl+N"},
                                                            {32772, "Ctrl+O"},
                                                            {32778, "Ctrl+E"},
                                                            {57603, "Ctrl+S"},
                                                            {57607, "Ctrl+P"}}));
}

}  // namespace

}  // namespace lumora
