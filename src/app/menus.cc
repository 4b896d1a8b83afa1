/*
 * Defines, as plain data, the two menu bars (without and with an open project), the explorer's and
 * the photo view's context menus, and the two toolbars' button lists. Each accessor builds its
 * data on its first call into a function-local static and returns a const reference, so callers
 * may keep the reference for the rest of the program. Command entries usually carry only an
 * identifier, and CaptionOf looks their text up in the command table. The RecentFiles, Primitives
 * and WindowList kinds carry no items of their own; they mark where the menu builder inserts
 * entries at run time.
 */
#include "app/menus.h"

#include "app/commands.h"

namespace lumora {

namespace {

using K = MenuEntry::Kind;

// A null caption means CaptionOf will take the command table's caption for this id.
MenuEntry Item(int id, const char* caption = nullptr) { return {K::Command, id, caption, {}}; }
// Separators and popups use id 0 and are never looked up as commands by the shown code.
MenuEntry Separator() { return {K::Separator, 0, nullptr, {}}; }
MenuEntry Popup(const char* caption, std::vector<MenuEntry> children) {
  return {K::Popup, 0, caption, std::move(children)};
}

// Both menu bars call this, so each set gets its own copy of the Help popup.
MenuEntry HelpMenu() { return Popup("&Help", {Item(cmd::kHelpKeys), Item(cmd::kAbout)}); }

// The View menu's toolbar entry reads "&Toolbar" here but "&General Toolbar" in the project set,
// under the same command identifier.
std::vector<MenuEntry> MakeNoProjectMenu() {
  return {
      Popup("&File",
            {Item(cmd::kNewProject), Item(cmd::kOpenProject), Item(cmd::kCloseProject), Separator(),
             MenuEntry{K::RecentFiles, 0, nullptr, {}}, Separator(), Item(cmd::kExit)}),
      Popup("&View", {Item(cmd::kViewToolbar, "&Toolbar"), Item(cmd::kViewStatusBar),
                      Item(cmd::kViewProjectBar)}),
      HelpMenu(),
  };
}

// Gives six top-level popups in this order: File, View, Images, Model, Window, Help. The
// Primitives submenu holds only a placeholder, which becomes one item per row of the primitive
// table.
std::vector<MenuEntry> MakeProjectMenu() {
  return {
      // Print and Print Preview are not in the original File menu; without them
      // the camera view's printing could only be reached with Ctrl+P.
      Popup("&File", {Item(cmd::kOpenImages),
                      Item(cmd::kSaveCurrentImage),
                      Item(cmd::kSaveCurrentImageAs),
                      Item(cmd::kCloseWindow),
                      Separator(),
                      Item(cmd::kNewProject),
                      Item(cmd::kOpenProject),
                      Item(cmd::kCloseProject, "Close Projec&t"),
                      Separator(),
                      Item(cmd::kSaveProject),
                      Item(cmd::kSaveProjectAs),
                      Separator(),
                      Item(cmd::kExportImages),
                      Separator(),
                      Item(cmd::kPrint),
                      Item(cmd::kPrintPreview),
                      Separator(),
                      MenuEntry{K::RecentFiles, 0, nullptr, {}},
                      Separator(),
                      Item(cmd::kExit)}),
      Popup("&View", {Item(cmd::kViewToolbar, "&General Toolbar"), Item(cmd::kViewStatusBar),
                      Item(cmd::kViewProjectBar)}),
      Popup("&Images", {Item(cmd::kSelectTool), Item(cmd::kSplineTool), Item(cmd::kPrevSpline),
                        Item(cmd::kNextSpline), Item(cmd::kMoveSpline), Item(cmd::kClosedSpline),
                        Item(cmd::kRevertSpline), Item(cmd::kDeleteSpline),
                        Item(cmd::kExportSpline), Item(cmd::kExportSnake), Separator(),
                        Item(cmd::kMoveUntilConverged), Item(cmd::kSnakeSettings), Separator(),
                        Popup("&Zoom", {Item(cmd::kZoomIn), Item(cmd::kZoomOut),
                                        Item(cmd::kActualPixel), Item(cmd::kZoomToFit)})}),
      Popup("&Model", {Popup("&Primitives", {MenuEntry{K::Primitives, 0, nullptr, {}}}),
                       Item(cmd::kImportModel), Item(cmd::kImportTubularSurface),
                       Item(cmd::kImportSurfaceOfRevolution), Separator(),
                       Item(cmd::kImportPointCloud), Item(cmd::kComputeDifference), Separator(),
                       Item(cmd::kCaptureCurrent), Separator(), Item(cmd::kShowCameras),
                       Item(cmd::kShowAxis), Item(cmd::kWireframe), Item(cmd::kIsometric),
                       Popup("&Viewport Size", {Item(cmd::kViewport640), Item(cmd::kViewport800),
                                                Item(cmd::kViewport1024)})}),
      Popup("&Window", {Item(cmd::kCascade), Item(cmd::kTile), Item(cmd::kArrangeIcons),
                        MenuEntry{K::WindowList, 0, nullptr, {}}}),
      HelpMenu(),
  };
}

}  // namespace

// The static is built once, on first use, and C++11 makes that first initialization thread-safe.
const std::vector<MenuEntry>& NoProjectMenu() {
  static const std::vector<MenuEntry> menu = MakeNoProjectMenu();
  return menu;
}

const std::vector<MenuEntry>& ProjectMenu() {
  static const std::vector<MenuEntry> menu = MakeProjectMenu();
  return menu;
}

// This is one popup, not a bar; its only command is Remove Image.
const MenuEntry& ProjectViewMenu() {
  static const MenuEntry menu = Popup("Project View", {Item(cmd::kRemoveImage)});
  return menu;
}

// It repeats the Images menu's tool and contour commands, without the zoom and snake entries.
const MenuEntry& PhotoViewMenu() {
  static const MenuEntry menu = Popup(
      "Photo View", {Item(cmd::kSelectTool), Item(cmd::kSplineTool), Separator(),
                     Item(cmd::kPrevSpline), Item(cmd::kNextSpline), Item(cmd::kMoveSpline),
                     Item(cmd::kClosedSpline), Item(cmd::kRevertSpline), Item(cmd::kDeleteSpline),
                     Item(cmd::kExportSpline), Item(cmd::kExportSnake)});
  return menu;
}

// For example, Item(cmd::kCloseProject, "Close Projec&t") yields its own text, while
// Item(cmd::kSaveProject) yields the table's caption.
std::string CaptionOf(const MenuEntry& entry) {
  if (entry.caption) return entry.caption;
  const CommandInfo* info = FindCommand(entry.id);
  // If FindCommand knows nothing of the id, the result is an empty string rather than a failure.
  return info ? info->caption : std::string();
}

// In buttons, 0 stands for a separator, so identifier 0 can never appear here as a button.
const ToolbarDef& GeneralToolbar() {
  static const ToolbarDef bar{
      "Genernal",
      {cmd::kNewProject, cmd::kOpenProject, 0, cmd::kSaveProject, cmd::kSaveCurrentImage,
       cmd::kExportImages, 0, cmd::kOpenImages, cmd::kImportModel, cmd::kImportTubularSurface,
       cmd::kImportSurfaceOfRevolution, cmd::kImportPointCloud, cmd::kComputeDifference, 0,
       cmd::kHelpKeys}};
  return bar;
}

// This bar mixes photo commands (tools, contours, zoom) with 3D view commands (capture, axis,
// cameras, wireframe).
const ToolbarDef& PhotoViewToolbar() {
  static const ToolbarDef bar{
      "PhotoView",
      {cmd::kSelectTool, cmd::kSplineTool, 0, cmd::kPrevSpline, cmd::kNextSpline, cmd::kMoveSpline,
       cmd::kRevertSpline, cmd::kDeleteSpline, 0, cmd::kZoomIn, cmd::kZoomOut, cmd::kActualPixel,
       cmd::kZoomToFit, 0, cmd::kCaptureCurrent, 0, cmd::kShowAxis, cmd::kShowCameras,
       cmd::kWireframe}};
  return bar;
}

}  // namespace lumora
