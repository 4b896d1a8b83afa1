/*
 * Holds the shell's table of fixed commands and answers lookups on it. Each row gives a command's
 * caption, key, status-bar prompt, tooltip, toolbar icon, handler kind and whether it is refused
 * while busy. FindCommand binary-searches the table by id. TargetOf and RefusedWhileBusy use a
 * command's row when it has one. Otherwise they fall back on the id ranges for primitives,
 * viewpoints and recent files, none of which has a row.
 */
#include "app/commands.h"

#include <algorithm>

namespace lumora {

namespace {

using T = CommandTarget;
using I = IconId;

// Prompts and tooltips of the shell's own commands and of the Model menu are the
// program's fixed texts; the others say the same in the same manner.
const std::vector<CommandInfo> kCommands = {
    {cmd::kNewProject, "&New Project ...\tCtrl+N", "Ctrl+N", "Create a new project", "New Project",
     I::NewProject, T::Application, true},
    {cmd::kOpenProject, "&Open Project ...\tCtrl+O", "Ctrl+O", "Open existing project",
     "Open Project", I::OpenProject, T::Application, true},
    {cmd::kCloseProject, "&Close Project", "", "Close current project", "Close Project", I::None,
     T::Application, true},
    {cmd::kCloseWindow, "&Close", "", "Close current child window", "Close Window", I::None,
     T::Application, false},
    {cmd::kSaveCurrentImage, "&Save Current Image", "",
     "Save the image of the active photo view with its camera and contours", "Save Current Image",
     I::SaveCurrentImage, T::ActiveView, false},
    {cmd::kSaveCurrentImageAs, "Save Current Image &As ...", "",
     "Save the image of the active photo view under a new name", "Save Current Image As", I::None,
     T::ActiveView, false},
    {cmd::kOpenImages, "Open Images ...", "", "Add image files to the project", "Open Images",
     I::OpenImages, T::Document, true},
    {cmd::kExportImages, "Export Images ...\tCtrl+E", "Ctrl+E",
     "Export project images as a numbered series", "Export Images", I::ExportImages, T::Document,
     true},
    {cmd::kViewProjectBar, "&Project Bar", "", "Show or hide the project bar", "Toggle Project Bar",
     I::None, T::Application, false},
    {cmd::kSelectTool, "&Select Tool", "", "Select and move contour points", "Select Tool",
     I::SelectTool, T::ActiveView, false},
    {cmd::kSplineTool, "S&pline Tool", "", "Draw a new contour", "Spline Tool", I::SplineTool,
     T::ActiveView, false},
    {cmd::kRemoveImage, "Remove Image", "", "Remove the selected image from the project",
     "Remove Image", I::None, T::Application, true},
    {cmd::kHelpKeys, "Help: Key Mapping", "", "Help", "Help", I::Help, T::Application, false},
    {cmd::kImportModel, "Import &Model ...", "", "Import 3D model from file", "Import 3D Model",
     I::ImportModel, T::Document, false},
    {cmd::kImportTubularSurface, "Import &Tubular Surface ...", "",
     "Import tubular surface from b-spline curve file", "Import Tubular Surface",
     I::ImportTubularSurface, T::Document, false},
    {cmd::kImportPointCloud, "Import Point &Cloud ...", "", "Import point cloud for comparison",
     "Import Point Cloud", I::ImportPointCloud, T::Document, false},
    {cmd::kImportSurfaceOfRevolution, "Import &Surface of Revolution ...", "",
     "Import meridian cubic b-spline file as SOR", "Import SOR", I::ImportSurfaceOfRevolution,
     T::Document, false},
    {cmd::kComputeDifference, "Compute &Difference", "",
     "Compute difference (error) between model and point cloud", "Compute Difference",
     I::ComputeDifference, T::Document, false},
    {cmd::kZoomIn, "Zoom &In\t+", "", "Show the image twice as large", "Zoom In", I::ZoomIn,
     T::ActiveView, false},
    {cmd::kZoomOut, "Zoom &Out\t-", "", "Show the image half as large", "Zoom Out", I::ZoomOut,
     T::ActiveView, false},
    {cmd::kActualPixel, "&Actual Pixel\tESC", "", "Show one image pixel per screen pixel",
     "Actual Pixel", I::ActualPixel, T::ActiveView, false},
    {cmd::kZoomToFit, "Zoom to &Fit\t0", "", "Fit the image into the window", "Zoom to Fit",
     I::ZoomToFit, T::ActiveView, false},
    {cmd::kCaptureCurrent, "&Capture Current !\tC", "",
     "Capture the 3D view as a new project image with its camera", "Capture Current",
     I::CaptureCurrent, T::ActiveView, true},
    {cmd::kNextSpline, "&Next Spline\tTab", "", "Select the next contour", "Next Spline",
     I::NextSpline, T::ActiveView, false},
    {cmd::kPrevSpline, "&Prev Spline", "", "Select the previous contour", "Prev Spline",
     I::PrevSpline, T::ActiveView, false},
    {cmd::kDeleteSpline, "&Delete Spline\tDel", "", "Delete the selected contour", "Delete Spline",
     I::DeleteSpline, T::ActiveView, false},
    {cmd::kRevertSpline, "&Revert Spline\tR", "", "Reverse the direction of the selected contour",
     "Revert Spline", I::RevertSpline, T::ActiveView, false},
    {cmd::kMoveSpline, "&Move Spline\tSpace", "", "Move the selected contour onto the image edges",
     "Move Spline", I::MoveSpline, T::ActiveView, false},
    {cmd::kClosedSpline, "&Closed Spline", "", "Open or close the selected contour",
     "Closed Spline", I::None, T::ActiveView, false},
    {cmd::kExportSpline, "&Export Spline ...", "", "Export the selected contour to a file",
     "Export Spline", I::None, T::ActiveView, false},
    {cmd::kExportSnake, "E&xport Snake ...", "", "Export all contours of the image to a file",
     "Export Snake", I::None, T::ActiveView, false},
    {cmd::kMoveUntilConverged, "Move &Until Converged", "",
     "Move the selected contour onto the image edges until it stops moving", "Move Until Converged",
     I::None, T::ActiveView, false},
    {cmd::kShowCameras, "Show C&ameras\t R", "", "Show or hide the cameras of the project images",
     "Show Cameras", I::ShowCameras, T::ActiveView, false},
    {cmd::kShowAxis, "Show A&xis\tL", "", "Show or hide the axes and the scene statistics",
     "Show Axis", I::ShowAxis, T::ActiveView, false},
    {cmd::kWireframe, "&Wireframe Model\tW", "", "Draw the model as a wireframe", "Wireframe Model",
     I::Wireframe, T::ActiveView, false},
    {cmd::kSnakeSettings, "S&nake Settings ...", "", "Set how contours search for the image edges",
     "Snake Settings", I::None, T::ActiveView, false},
    {cmd::kViewport640, "&640 x 480", "", "Make the 3D view 640 x 480 pixels", "640 x 480", I::None,
     T::ActiveView, false},
    {cmd::kViewport800, "&800 x 600", "", "Make the 3D view 800 x 600 pixels", "800 x 600", I::None,
     T::ActiveView, false},
    {cmd::kViewport1024, "&1024 x 768", "", "Make the 3D view 1024 x 768 pixels", "1024 x 768",
     I::None, T::ActiveView, false},
    {cmd::kIsometric, "&Isometric Projection\tI", "",
     "Switch between perspective and isometric projection", "Isometric Projection", I::None,
     T::ActiveView, false},
    {cmd::kSaveProject, "&Save Project\tCtrl+S", "Ctrl+S", "Save the project and all images",
     "Save Project", I::SaveProject, T::Document, true},
    {cmd::kSaveProjectAs, "Save Project &As...", "",
     "Save the project and all images under a new name", "Save Project As", I::None, T::Document,
     true},
    {cmd::kPrint, "&Print...\tCtrl+P", "Ctrl+P", "Print the 3D view", "Print", I::None,
     T::ActiveView, false},
    {cmd::kPrintDirect, "Print &Direct", "", "Print the 3D view on the default printer",
     "Print Direct", I::None, T::ActiveView, false},
    {cmd::kPrintPreview, "Print Pre&view", "", "Show the printed page of the 3D view",
     "Print Preview", I::None, T::ActiveView, false},
    {cmd::kArrangeIcons, "&Arrange Icons", "", "Arrange the icons of minimised windows",
     "Arrange Icons", I::None, T::Application, false},
    {cmd::kCascade, "&Cascade", "", "Arrange the windows so that they overlap", "Cascade Windows",
     I::None, T::Application, false},
    {cmd::kTile, "&Tile", "", "Arrange the windows as tiles that do not overlap", "Tile Windows",
     I::None, T::Application, false},
    {cmd::kAbout, "&About Lumora...", "", "Show the program's version", "About", I::None,
     T::Application, false},
    {cmd::kExit, "E&xit", "", "Quit the program; asks to save the project's changes", "Exit",
     I::None, T::Application, true},
    {cmd::kViewToolbar, "&Toolbar", "", "Show or hide the toolbar", "Toggle Toolbar", I::None,
     T::Application, false},
    {cmd::kViewStatusBar, "&Status Bar", "", "Show or hide the status bar", "Toggle Status Bar",
     I::None, T::Application, false},
};

}  // namespace

// Menus, toolbars, the status bar and key bindings walk this in id order; the reference stays
// valid for the program's life because the vector is a namespace-scope object.
const std::vector<CommandInfo>& CommandTable() { return kCommands; }

// Answers null for any id without a row, which includes every member of the primitive, viewpoint
// and recent-file ranges, since none of those has a row.
const CommandInfo* FindCommand(int id) {
  // std::lower_bound needs the rows in ascending id order, which the table keeps; a row placed out
  // of order could be missed even though it exists. The comparator takes the row first and the
  // searched id second, the argument order lower_bound passes.
  auto it = std::lower_bound(kCommands.begin(), kCommands.end(), id,
                             [](const CommandInfo& c, int value) { return c.id < value; });
  // lower_bound returns the first row whose id is not below the one asked for, so equality must be
  // checked. For 32852, between the tubular surface import (32851) and the point cloud import
  // (32853), it lands on 32853 and the answer is null. Past the last row (59393) it returns end.
  return it != kCommands.end() && it->id == id ? &*it : nullptr;
}

// Rows win over the ranges, so a command in the table always gets its own target; only ids without
// a row fall through to the range checks.
CommandTarget TargetOf(int id) {
  // FindCommand's binary search runs first on every call, so each lookup costs a logarithmic
  // search over the table before any range is tried.
  if (const CommandInfo* info = FindCommand(id)) return info->target;
  // The placeholder itself is excluded: 33000 falls through to Application, while 33001 to 33255
  // go to the document.
  if (id > cmd::kPrimitivePlaceholder && id <= cmd::kPrimitiveLast) return T::Document;
  // Viewpoint entries 33300 to 33555 go to the active view, the same range the camera frame's
  // Handles accepts.
  if (id >= cmd::kViewpointFirst && id <= cmd::kViewpointLast) return T::ActiveView;
  // Anything else, such as an unknown id like 40000 or a recent-file entry like 57620, is taken by
  // the shell.
  return T::Application;
}

// As in TargetOf, a row's own flag decides first, so the ranges only matter for ids without a row.
bool RefusedWhileBusy(int id) {
  if (const CommandInfo* info = FindCommand(id)) return info->refusedWhileBusy;
  // Of the ranges, only the recent-file entries 57616 to 57631 are refused. For example, 57620
  // gives true, while a primitive such as 33001, a viewpoint such as 33300 and an unknown id all
  // give false.
  return id >= cmd::kRecentFileFirst && id <= cmd::kRecentFileLast;
}

}  // namespace lumora
