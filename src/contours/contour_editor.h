#pragma once

#include <memory>
#include <string>

#include "base/draw_context.h"
#include "contours/image_view_layout.h"
#include "contours/snake_settings.h"
#include "numerics/matrix.h"

namespace lumora {

class CBSpline;
class CCtrlPt;
class CSnake;

enum class EditorTool { Select, Spline };

// The pointer shape the photo view shows: its drawing cursor with the spline tool,
// the move cursor over a control point of the selected contour or while dragging
// one, otherwise the window's default.
enum class EditorCursor { Default, Draw, Move };

// The photo view's commands, numbered with the identifiers its menus, toolbar and
// right-click menu use. The last two are ours: "Move &Until Converged" and
// "&Snake Settings ...".
enum class EditorCommand {
  SelectTool = 32830,          // "&Select Tool"
  SplineTool = 32831,          // "S&pline Tool"
  PrevSpline = 32862,          // "&Prev Spline"
  NextSpline = 32861,          // "&Next Spline\tTab"
  MoveSpline = 32865,          // "&Move Spline\tSpace"
  ClosedSpline = 32866,        // "&Closed Spline"
  RevertSpline = 32864,        // "&Revert Spline\tR"
  DeleteSpline = 32863,        // "&Delete Spline\tDel"
  ExportSpline = 32867,        // "&Export Spline ..."
  ExportSnake = 32868,         // "E&xport Snake ..."
  ZoomIn = 32856,              // "Zoom &In\t+"
  ZoomOut = 32857,             // "Zoom &Out\t-"
  ActualPixel = 32858,         // "&Actual Pixel\tESC"
  ZoomToFit = 32859,           // "Zoom to &Fit\t0"
  SaveCurrentImage = 32775,    // "&Save Current Image"
  SaveCurrentImageAs = 32776,  // "Save Current Image &As ..."
  MoveUntilConverged = 32869,
  SnakeSettingsDialog = 32879,
};

// The solid one-pixel pens of the photo view: other contours and the contour being
// drawn (dark green), the selected contour and its control points (green), normals.
inline constexpr Pen kDarkGreenPen{{0, 128, 0}, 1, PenStyle::Solid};
inline constexpr Pen kGreenPen{{0, 255, 0}, 1, PenStyle::Solid};
inline constexpr Pen kBluePen{{0, 0, 255}, 1, PenStyle::Solid};

// What the widget does after an event.
struct EditResult {
  bool repaint = false;        // paint the view again (image, contours)
  bool markerChanged = false;  // the inverted disc appeared, moved or went away
};

// Contour editing in the photo view without the widget: the two tools, the mouse
// (clicks add points, drags move control points, a double click finishes a closed
// contour), the keys and commands acting on the image's CSnake and its undo
// history, the commands' enable and check rules, the cursor, and the painting of
// the contours through the drawing interface.
//
// Pointer positions are client (window) pixels; the editor maps them to image
// pixels through the image view's layout, which it shares with the widget (zoom
// keys and commands change it). Contours are stored in image pixels.
//
// The widget forwards the left button's press, release and double click (a double
// click replaces the second press, as the platform delivers it: press, release,
// double click, release) and every pointer move, and paints in this order: the
// image view (layout), Paint, then DrawMarker.
//
// The marker, an inverted disc under the pointer, shows while a control point is
// held (from the press on it to the release). Inverted drawing undoes itself: a
// widget that draws it straight onto the screen calls DrawMarker before passing an
// event on (which removes it) and again afterwards.
class ContourEditor {
 public:
  explicit ContourEditor(ImageViewLayout& layout);  // the layout outlives the editor
  ~ContourEditor();
  ContourEditor(const ContourEditor&) = delete;
  ContourEditor& operator=(const ContourEditor&) = delete;

  // The grey copy of the image (GreyCopy) that moves read.
  void SetGrey(CByteMatrix grey);
  const CByteMatrix& GetGrey() const { return grey; }
  // The image's contour set, not owned; none until set. Lets go of a held point.
  void SetSnake(CSnake* snake);
  CSnake* GetSnake() const { return snake; }
  // Invalid settings are replaced by the defaults.
  void SetSettings(const SnakeSettings& settings);
  const SnakeSettings& GetSettings() const { return settings; }

  EditResult OnButtonDown(int x, int y);
  EditResult OnPointerMove(int x, int y);
  EditResult OnButtonUp(int x, int y);
  EditResult OnDoubleClick(int x, int y);
  // Backspace (undo, or remove the last point drawn), Tab, Space, Delete, R, N and
  // the keypad's decimal point, Esc, 0, + and - (both keyboards); any other key goes
  // to the layout (scrolling).
  EditResult OnKey(ViewKey key);
  // Does nothing when the command is disabled. Export, save and the settings dialog
  // are the widget's; here they only have their enable rules.
  EditResult OnCommand(EditorCommand command);
  bool IsCommandEnabled(EditorCommand command) const;
  bool IsCommandChecked(EditorCommand command) const;

  // The control point of the selected contour at image position (px, py): the
  // first in list order within 3 / zoom image pixels on both axes (strictly), as
  // an index; -1 for none.
  int HitTest(double px, double py) const;
  EditorCursor GetCursor() const;

  // The contour being drawn and every contour of the set over the image (nothing
  // without a set), in client coordinates, scaled by the zoom.
  void Paint(DrawContext& dc) const;
  // The marker's image position while a point is held.
  bool GetMarker(double& px, double& py) const;
  void DrawMarker(DrawContext& dc) const;

  EditorTool GetTool() const { return tool; }
  bool IsButtonDown() const { return buttonDown; }
  bool IsHovering() const { return hoverPoint; }
  bool IsDragging() const { return dragging; }
  const CCtrlPt* GetGrabbed() const { return GrabbedPoint(); }
  const CBSpline* GetBuilding() const { return building.get(); }
  bool GetShowNormals() const { return showNormals; }
  // The outcome of the last Move Until Converged, for the status bar.
  const ConvergeResult& GetLastConverge() const { return lastConverge; }

 private:
  CCtrlPt* GrabbedPoint() const;
  bool EndGrab();  // true when a point was held
  void ClientToImage(int x, int y, double& px, double& py) const;

  ImageViewLayout* layout;
  CSnake* snake = nullptr;
  CByteMatrix grey;
  SnakeSettings settings;
  EditorTool tool = EditorTool::Select;
  bool buttonDown = false;
  bool hoverPoint = false;
  bool dragging = false;
  // The held point, checked against the selected contour before every use: the
  // contour may have been replaced (undo) or deleted since the press.
  CCtrlPt* grabbed = nullptr;
  const CBSpline* grabbedCurve = nullptr;
  int grabbedIndex = -1;
  int downX = 0, downY = 0, lastX = 0, lastY = 0;
  double markerX = 0.0, markerY = 0.0;  // image position of (lastX, lastY)
  std::unique_ptr<CBSpline> building;
  bool showNormals = true;
  ConvergeResult lastConverge;
};

// The inverted disc of radius 3 around image position (px, py), drawn in client
// coordinates: centre ImageToView(px, py) rounded half away from zero, bounds
// (cx - 3, cy - 3)-(cx + 3, cy + 3). False, drawing nothing, when the surface cannot
// invert or the position is not finite.
bool DrawInvertedDisc(DrawContext& dc, const ImageViewLayout& layout, double px, double py);

// The file kinds of the export dialog, in the order of its filter entries: "B-Spline
// file (*.b)", "B-Spline ASCII file (*.ba)", "Postscript File (*.ps, *.eps)".
enum class ContourExportKind { Binary, Ascii, PostScript };

// What the export commands write under the name as typed (no extension added):
// ExportSpline the selected contour, ExportSnake all contours; PostScript over an
// imageWidth x imageHeight box. Exporting one contour as binary needs a selection;
// as text without one it writes an empty file. False when nothing could be written
// (or for another command); an existing file is then left as it was.
bool ExportContours(CSnake& snake, EditorCommand command, ContourExportKind kind,
                    const std::string& path, int imageWidth, int imageHeight);

}  // namespace lumora
