#pragma once

#include <string>
#include <vector>

namespace lumora {

// One entry of a menu resource.
struct MenuEntry {
  enum class Kind {
    Command,  // a command; caption from the command table unless given here
    Separator,
    Popup,        // a submenu with `children`
    RecentFiles,  // where the recent-file list goes
    Primitives,   // where the primitives go (one item per row of the primitive table)
    WindowList,   // where the open child windows are listed, as MDI programs do
  };
  Kind kind = Kind::Command;
  int id = 0;
  const char* caption = nullptr;
  std::vector<MenuEntry> children;
};

// The menu bar shown while no project is open (resource 128) and while one is
// (resource 129), and the explorer's context menu (130, one popup).
const std::vector<MenuEntry>& NoProjectMenu();
const std::vector<MenuEntry>& ProjectMenu();
const MenuEntry& ProjectViewMenu();
// The photo view's right-click menu: the two tools and the contour commands.
const MenuEntry& PhotoViewMenu();

// The caption an entry shows: its own, or the command table's.
std::string CaptionOf(const MenuEntry& entry);

// A toolbar: its window title and its buttons in order (0 stands for a separator).
struct ToolbarDef {
  const char* title;
  std::vector<int> buttons;
};
const ToolbarDef& GeneralToolbar();
const ToolbarDef& PhotoViewToolbar();

}  // namespace lumora
