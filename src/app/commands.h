#pragma once

#include <string>
#include <vector>

namespace lumora {

// Command identifiers. Menus, toolbars, accelerators and the views agree on these
// numbers; the camera view's own (view3d/camera_view.h) have the same values.
namespace cmd {
inline constexpr int kNewProject = 32771;
inline constexpr int kOpenProject = 32772;
inline constexpr int kCloseProject = 32773;
inline constexpr int kCloseWindow = 32774;
inline constexpr int kSaveCurrentImage = 32775;
inline constexpr int kSaveCurrentImageAs = 32776;
inline constexpr int kOpenImages = 32777;
inline constexpr int kExportImages = 32778;
inline constexpr int kViewProjectBar = 32810;
inline constexpr int kSelectTool = 32830;
inline constexpr int kSplineTool = 32831;
inline constexpr int kRemoveImage = 32840;
inline constexpr int kHelpKeys = 32845;
inline constexpr int kImportModel = 32850;
inline constexpr int kImportTubularSurface = 32851;
inline constexpr int kImportPointCloud = 32853;
inline constexpr int kImportSurfaceOfRevolution = 32854;
inline constexpr int kComputeDifference = 32855;
inline constexpr int kZoomIn = 32856;
inline constexpr int kZoomOut = 32857;
inline constexpr int kActualPixel = 32858;
inline constexpr int kZoomToFit = 32859;
inline constexpr int kCaptureCurrent = 32860;
inline constexpr int kNextSpline = 32861;
inline constexpr int kPrevSpline = 32862;
inline constexpr int kDeleteSpline = 32863;
inline constexpr int kRevertSpline = 32864;
inline constexpr int kMoveSpline = 32865;
inline constexpr int kClosedSpline = 32866;
inline constexpr int kExportSpline = 32867;
inline constexpr int kExportSnake = 32868;
// The photo view's own, beside the Images menu's.
inline constexpr int kMoveUntilConverged = 32869;
inline constexpr int kShowCameras = 32870;
inline constexpr int kShowAxis = 32871;
inline constexpr int kWireframe = 32872;
inline constexpr int kViewport640 = 32882;
inline constexpr int kViewport800 = 32883;
inline constexpr int kViewport1024 = 32884;
inline constexpr int kSnakeSettings = 32879;
inline constexpr int kIsometric = 32891;
inline constexpr int kPrimitivePlaceholder = 33000;  // the first primitive is 33001
inline constexpr int kPrimitiveLast = 33255;
inline constexpr int kViewpointFirst = 33300;
inline constexpr int kViewpointLast = 33555;
inline constexpr int kSaveProject = 57603;
inline constexpr int kSaveProjectAs = 57604;
inline constexpr int kPrint = 57607;
inline constexpr int kPrintDirect = 57608;
inline constexpr int kPrintPreview = 57609;
inline constexpr int kRecentFileFirst = 57616;
inline constexpr int kRecentFileLast = 57631;
inline constexpr int kArrangeIcons = 57649;
inline constexpr int kCascade = 57650;
inline constexpr int kTile = 57651;
inline constexpr int kAbout = 57664;
inline constexpr int kExit = 57665;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
}  // namespace cmd

// The pictures of the toolbar buttons (drawn by the shell, app/icons.h).
enum class IconId {
  None,
  NewProject,
  OpenProject,
  SaveProject,
  SaveCurrentImage,
  ExportImages,
  OpenImages,
  ImportModel,
  ImportTubularSurface,
  ImportSurfaceOfRevolution,
  ImportPointCloud,
  ComputeDifference,
  Help,
  SelectTool,
  SplineTool,
  PrevSpline,
  NextSpline,
  MoveSpline,
  RevertSpline,
  DeleteSpline,
  ZoomIn,
  ZoomOut,
  ActualPixel,
  ZoomToFit,
  CaptureCurrent,
  ShowAxis,
  ShowCameras,
  Wireframe,
};

// Who handles a command.
enum class CommandTarget {
  Application,  // the shell: projects, windows, bars, dialogs
  Document,     // the open project; disabled while none is open
  ActiveView,   // the view of the active child frame; disabled when it has none for it
};

// One row of the command table: menus, toolbars, the status bar and the key
// bindings are all made from it.
struct CommandInfo {
  int id;
  // The menu caption; the text after "\t" shows the key beside it. A menu may
  // give its own caption for the same command.
  const char* caption;
  // The key bound to the command ("Ctrl+N"), empty for none. Keys shown in the
  // captions of view commands ("C", "Tab") are the views' own keys.
  const char* shortcut;
  const char* prompt;   // status-bar prompt
  const char* tooltip;  // toolbar tooltip
  IconId icon;
  CommandTarget target;
  // Refused while a long operation keeps the interface alive through its
  // progress window: the command would close the project, change its image list,
  // or start another series save.
  bool refusedWhileBusy;
};

// Every command with a fixed identifier, in identifier order.
const std::vector<CommandInfo>& CommandTable();
// The row of a command, or null (also for the ranges: primitives, recent files,
// viewpoints).
const CommandInfo* FindCommand(int id);

// Who handles any command, ranges included; Application for unknown ones.
CommandTarget TargetOf(int id);
// Whether the command is refused while a long operation runs, ranges included.
bool RefusedWhileBusy(int id);

}  // namespace lumora
