/*
 * Turns the photo view's pointer, key and command events into edits of the shared CSnake and
 * reports, through EditResult, whether to repaint and whether the marker changed. In the Select
 * tool a press records the held control point as a pointer, its contour and its index, moves keep
 * the marker under the pointer, and a release after a drag writes the release position into the
 * point. In the Spline tool each click adds a point to a contour being built, and a double click
 * closes it and appends it to the set. Commands pass IsCommandEnabled first and let go of a held
 * point before editing. Paint draws through OriginShift so zoom-scaled contours land at the
 * layout's offset minus its scroll.
 */
#include "contours/contour_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "contours/bspline.h"
#include "contours/contour_formats.h"
#include "contours/snake.h"

namespace lumora {

namespace {

// v + by, saturated: a diverged contour may already sit at the ends of the int range.
int Shift(int v, int by) {
  // Both operands are int, so the 64-bit sum cannot overflow; it is then clamped, e.g. v =
  // INT_MAX, by = 10 gives INT_MAX rather than wrapping negative.
  return static_cast<int>(std::clamp<int64_t>(int64_t{v} + by, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

// Forwards to another surface with the origin moved to (dx, dy): the contours draw
// in image pixels times the zoom, the image's corner is at the layout's offset.
class OriginShift : public DrawContext {
 public:
  // Keeps a reference to the target, which must outlive this object; Paint only builds it on the
  // stack.
  OriginShift(DrawContext& target, int dx, int dy) : target(target), dx(dx), dy(dy) {}

  Pen GetPen() const override { return target.GetPen(); }
  void SetPen(const Pen& pen) override { target.SetPen(pen); }
  Rgb GetBrush() const override { return target.GetBrush(); }
  void SetBrush(Rgb colour) override { target.SetBrush(colour); }
  void MoveTo(int x, int y) override { target.MoveTo(Shift(x, dx), Shift(y, dy)); }
  void LineTo(int x, int y) override { target.LineTo(Shift(x, dx), Shift(y, dy)); }
  void Ellipse(int left, int top, int right, int bottom) override {
    target.Ellipse(Shift(left, dx), Shift(top, dy), Shift(right, dx), Shift(bottom, dy));
  }
  // Only the destination corner is moved; the destination size and the whole source rectangle pass
  // through unchanged.
  void DrawBitmap(const BitmapRef& bitmap, int xDest, int yDest, int wDest, int hDest, int xSrc,
                  int ySrc, int wSrc, int hSrc, RasterOp op) override {
    target.DrawBitmap(bitmap, Shift(xDest, dx), Shift(yDest, dy), wDest, hDest, xSrc, ySrc, wSrc,
                      hSrc, op);
  }
  DrawMode GetDrawMode() const override { return target.GetDrawMode(); }
  bool SetDrawMode(DrawMode mode) override { return target.SetDrawMode(mode); }

 private:
  DrawContext& target;
  int dx, dy;
};

}  // namespace

ContourEditor::ContourEditor(ImageViewLayout& layout) : layout(&layout) {}

ContourEditor::~ContourEditor() = default;

void ContourEditor::SetGrey(CByteMatrix g) { grey = std::move(g); }

void ContourEditor::SetSnake(CSnake* s) {
  // Ending the hold before swapping sets keeps no pointer into the old set's contours; the hover
  // flag belonged to the old set too.
  EndGrab();
  hoverPoint = false;
  snake = s;
}

void ContourEditor::SetSettings(const SnakeSettings& s) {
  // An invalid value is replaced by default-constructed settings, so later moves always get valid
  // settings.
  settings = s.IsValid() ? s : SnakeSettings();
}

void ContourEditor::ClientToImage(int x, int y, double& px, double& py) const {
  px = x;
  py = y;
  layout->ViewToImage(px, py);
}

CCtrlPt* ContourEditor::GrabbedPoint() const {
  if (!grabbed || !snake) return nullptr;
  CBSpline* curve = snake->GetCurrent();
  // The hold counts only while the selected contour is the same object as at the press and the
  // same slot still holds the same point; undo, delete or reversing the order drops it. The index
  // is range-checked before ctrlPts is indexed.
  if (!curve || curve != grabbedCurve || grabbedIndex >= curve->GetCtrlPtCount() ||
      curve->ctrlPts[grabbedIndex].get() != grabbed)
    return nullptr;
  return grabbed;
}

bool ContourEditor::EndGrab() {
  // The returned flag doubles as markerChanged: clearing a hold removes the marker.
  const bool held = grabbed != nullptr;
  grabbed = nullptr;
  grabbedCurve = nullptr;
  grabbedIndex = -1;
  return held;
}

int ContourEditor::HitTest(double px, double py) const {
  const CBSpline* curve = snake ? snake->GetCurrent() : nullptr;
  if (!curve) return -1;
  // With zoom 2 the tolerance is 1.5 image pixels, so a point at (10, 10) is hit from (11.4, 10)
  // but not from (11.5, 10), since the test is strict.
  const double tolerance = 3.0 / layout->GetZoom();
  for (int i = 0; i < curve->GetCtrlPtCount(); ++i) {
    const CCtrlPt& p = *curve->ctrlPts[i];
    if (std::abs(px - p.x) < tolerance && std::abs(py - p.y) < tolerance) return i;
  }
  return -1;
}

EditorCursor ContourEditor::GetCursor() const {
  if (tool == EditorTool::Spline) return EditorCursor::Draw;
  if (hoverPoint || GrabbedPoint()) return EditorCursor::Move;
  return EditorCursor::Default;
}

EditResult ContourEditor::OnButtonDown(int x, int y) {
  EditResult result;
  // A press first drops any earlier hold, so a stale marker is reported as changed even when
  // nothing new is grabbed.
  result.markerChanged = EndGrab();
  downX = lastX = x;
  downY = lastY = y;
  buttonDown = true;
  dragging = false;
  if (tool == EditorTool::Select) {
    ClientToImage(x, y, markerX, markerY);
    const int hit = HitTest(markerX, markerY);
    if (hit >= 0) {
      // A hit implies HitTest found a snake with a current contour, so snake is not null here.
      grabbedCurve = snake->GetCurrent();
      grabbedIndex = hit;
      grabbed = grabbedCurve->ctrlPts[hit].get();
      result.markerChanged = true;
    }
  }
  return result;
}

EditResult ContourEditor::OnPointerMove(int x, int y) {
  EditResult result;
  double px, py;
  ClientToImage(x, y, px, py);
  hoverPoint = tool == EditorTool::Select && HitTest(px, py) >= 0;
  if (GrabbedPoint()) {
    // The marker follows the pointer from the start, also inside the one-pixel
    // dead zone before a drag begins.
    lastX = x;
    lastY = y;
    markerX = px;
    markerY = py;
    result.markerChanged = true;
  }
  if (buttonDown) {
    // The drag starts once the pointer is more than one pixel from the press on either axis: press
    // at (100, 100), (101, 101) is no drag, (102, 100) is; it stays set until the release.
    if (std::abs(x - downX) > 1 || std::abs(y - downY) > 1) dragging = true;
    if (dragging) {
      lastX = x;
      lastY = y;
    }
  }
  return result;
}

EditResult ContourEditor::OnButtonUp(int x, int y) {
  EditResult result;
  double px, py;
  ClientToImage(x, y, px, py);
  // Requiring buttonDown means the release after a double click, which follows a release that
  // already cleared the flag, adds no extra point. The contour being built is created closed.
  if (tool == EditorTool::Spline && !dragging && buttonDown) {
    if (!building) building = std::make_unique<CBSpline>(1);
    building->AddCtrlPt(px, py);
    result.repaint = true;
  } else if (tool == EditorTool::Select && dragging) {
    // The point is written only if the hold is still valid; the release position is used, not the
    // marker.
    if (CCtrlPt* point = GrabbedPoint()) {
      point->x = px;
      point->y = py;
      result.repaint = true;
    }
  }
  result.markerChanged = EndGrab();
  buttonDown = false;
  dragging = false;
  // A dropped point lies under the pointer again.
  hoverPoint = tool == EditorTool::Select && HitTest(px, py) >= 0;
  return result;
}

EditResult ContourEditor::OnDoubleClick(int, int) {
  EditResult result;
  // Without a contour being built or a set nothing happens and any points drawn stay.
  if (tool != EditorTool::Spline || !building || !snake) return result;
  building->SetClosed(1);
  // The contour moves into the set, leaving building empty, so the next click starts a new one.
  snake->GetSplines().push_back(std::move(building));
  snake->Select(1);
  tool = EditorTool::Select;
  result.repaint = true;
  return result;
}

EditResult ContourEditor::OnKey(ViewKey key) {
  EditResult result;
  switch (key) {
    case ViewKey::Backspace:
      result.markerChanged = EndGrab();
      if (tool == EditorTool::Spline) {
        // Removing the last point leaves an empty contour being built in place; the Select tool
        // instead undoes on the snake, after the hold has already been let go.
        if (building && !building->ctrlPts.empty()) building->ctrlPts.pop_back();
      } else if (snake) {
        snake->Undo();
      }
      result.repaint = true;
      return result;
    case ViewKey::Tab:
      return OnCommand(EditorCommand::NextSpline);
    case ViewKey::Space:
      return OnCommand(EditorCommand::MoveSpline);
    case ViewKey::Delete:
      return OnCommand(EditorCommand::DeleteSpline);
    case ViewKey::R:
      return OnCommand(EditorCommand::RevertSpline);
    case ViewKey::N:
    case ViewKey::KeypadDecimal:
      showNormals = !showNormals;
      result.repaint = true;
      return result;
    case ViewKey::Escape:
      layout->SetZoom(1.0, false);
      result.repaint = true;
      return result;
    case ViewKey::Zero:
      layout->SetZoom(0.0, true);
      result.repaint = true;
      return result;
    case ViewKey::Plus:
    case ViewKey::KeypadPlus:
      layout->SetZoom(layout->GetZoom() * 2.0, false);
      result.repaint = true;
      return result;
    case ViewKey::Minus:
    case ViewKey::KeypadMinus:
      layout->SetZoom(layout->GetZoom() * 0.5, false);
      result.repaint = true;
      return result;
    default:
      // Any other key goes to the layout, and a repaint is requested only when the layout reports
      // it used the key.
      result.repaint = layout->OnKey(key);
      return result;
  }
}

bool ContourEditor::IsCommandEnabled(EditorCommand command) const {
  // Commands acting on one contour need a selection; browsing and exporting the set only need a
  // non-empty set.
  const bool selected = snake && snake->GetCurrent();
  const bool hasContour = snake && !snake->GetSplines().empty();
  switch (command) {
    case EditorCommand::PrevSpline:
    case EditorCommand::NextSpline:
    case EditorCommand::ExportSnake:
      return hasContour;
    case EditorCommand::MoveSpline:
    case EditorCommand::MoveUntilConverged:
    case EditorCommand::ClosedSpline:
    case EditorCommand::RevertSpline:
    case EditorCommand::DeleteSpline:
    case EditorCommand::ExportSpline:
      return selected;
    case EditorCommand::ZoomIn:
    case EditorCommand::ZoomOut:
    case EditorCommand::ActualPixel:
    case EditorCommand::ZoomToFit:
      return layout->HasImage();
    case EditorCommand::SelectTool:
    case EditorCommand::SplineTool:
    case EditorCommand::SaveCurrentImage:
    case EditorCommand::SaveCurrentImageAs:
    case EditorCommand::SnakeSettingsDialog:
      return true;
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

bool ContourEditor::IsCommandChecked(EditorCommand command) const {
  switch (command) {
    case EditorCommand::SelectTool:
      return tool == EditorTool::Select;
    case EditorCommand::SplineTool:
      return tool == EditorTool::Spline;
    case EditorCommand::ClosedSpline: {
      const CBSpline* curve = snake ? snake->GetCurrent() : nullptr;
      return curve && curve->GetClosed();
    }
    default:
      return false;
  }
}

EditResult ContourEditor::OnCommand(EditorCommand command) {
  EditResult result;
  if (!IsCommandEnabled(command)) return result;
  // Read before any change of tool: Tab, R and Delete act only when the Select tool was active,
  // yet they still end a hold and request a repaint.
  const bool selectTool = tool == EditorTool::Select;
  switch (command) {
    case EditorCommand::ZoomIn:
      layout->SetZoom(layout->GetZoom() * 2.0, false);
      break;
    case EditorCommand::ZoomOut:
      layout->SetZoom(layout->GetZoom() * 0.5, false);
      break;
    case EditorCommand::ActualPixel:
      layout->SetZoom(1.0, false);
      break;
    case EditorCommand::ZoomToFit:
      layout->SetZoom(0.0, true);
      break;
    case EditorCommand::ExportSpline:
    case EditorCommand::ExportSnake:
    case EditorCommand::SaveCurrentImage:
    case EditorCommand::SaveCurrentImageAs:
    case EditorCommand::SnakeSettingsDialog:
      // These are the widget's to carry out; no repaint is requested.
      return result;
    default:
      // Everything else edits or reselects contours: a held point is let go first,
      // since its contour may be replaced, reordered or deleted.
      result.markerChanged = EndGrab();
      break;
  }
  result.repaint = true;
  // Every case below that dereferences curve or snake is enabled only when they exist, as checked
  // by IsCommandEnabled above.
  CBSpline* curve = snake ? snake->GetCurrent() : nullptr;
  switch (command) {
    case EditorCommand::SelectTool:
      building.reset();  // leaving the spline tool discards an unfinished contour
      tool = EditorTool::Select;
      break;
    case EditorCommand::SplineTool:
      tool = EditorTool::Spline;
      hoverPoint = false;
      // Switching to the Spline tool changes only the cursor, so no repaint.
      result.repaint = false;
      break;
    case EditorCommand::PrevSpline:
    case EditorCommand::NextSpline:
      if (selectTool) snake->Select(command == EditorCommand::NextSpline ? 1 : -1);
      break;
    case EditorCommand::MoveSpline:
      // Moves read the grey copy from SetGrey with the current settings.
      MoveSelectedToEdges(*snake, grey, settings);  // a failed move changes nothing
      break;
    case EditorCommand::MoveUntilConverged:
      lastConverge = MoveUntilConverged(*snake, grey, settings);
      break;
    case EditorCommand::ClosedSpline:
      curve->SetClosed(curve->GetClosed() ? 0 : 1);
      break;
    case EditorCommand::RevertSpline:
      // The same point objects, in reverse order.
      if (selectTool) std::reverse(curve->ctrlPts.begin(), curve->ctrlPts.end());
      break;
    case EditorCommand::DeleteSpline:
      if (selectTool) snake->DeleteCurrent();
      break;
    default:
      break;
  }
  return result;
}

void ContourEditor::Paint(DrawContext& dc) const {
  if (!snake) return;
  // Drawing coordinates are image pixels times zoom; the shift adds the layout's offset minus its
  // scroll.
  OriginShift shifted(dc, layout->GetOffsetX() - layout->GetScrollX(),
                      layout->GetOffsetY() - layout->GetScrollY());
  // Contours scale by the zoom itself, not by the rounded display ratio.
  const double zoom = layout->GetZoom();
  if (building) {
    // The contour being built is drawn first, its points and curve with 5 samples per segment,
    // then the whole set with 10, with blue normals only when toggled on.
    building->DrawCtrlPts(shifted, 3, zoom, kGreenPen);
    building->Draw(shifted, zoom, 5, kDarkGreenPen);
  }
  snake->DrawAll(shifted, 3, zoom, 10, kDarkGreenPen, kGreenPen, showNormals ? &kBluePen : nullptr);
}

bool ContourEditor::GetMarker(double& px, double& py) const {
  // The marker shows only while GrabbedPoint still validates the hold.
  if (!GrabbedPoint()) return false;
  px = markerX;
  py = markerY;
  return true;
}

void ContourEditor::DrawMarker(DrawContext& dc) const {
  double px, py;
  if (GetMarker(px, py)) DrawInvertedDisc(dc, *layout, px, py);
}

bool DrawInvertedDisc(DrawContext& dc, const ImageViewLayout& layout, double px, double py) {
  layout.ImageToView(px, py);
  constexpr double kLimit = 1 << 30;  // far outside any window, still an int after the bounds
  // Written as a negated comparison so NaN fails too; infinite or far-off positions draw nothing.
  if (!(std::abs(px) < kLimit && std::abs(py) < kLimit)) return false;
  // lround rounds half away from zero, so 10.5 becomes 11 and -10.5 becomes -11, before the scroll
  // is subtracted.
  const int cx = static_cast<int>(std::lround(px)) - layout.GetScrollX();
  const int cy = static_cast<int>(std::lround(py)) - layout.GetScrollY();
  const DrawMode previous = dc.GetDrawMode();
  // If inverting is not supported, nothing is drawn and the mode is not touched; otherwise the
  // previous mode is put back after the ellipse.
  if (!dc.SetDrawMode(DrawMode::Invert)) return false;
  dc.Ellipse(cx - 3, cy - 3, cx + 3, cy + 3);
  dc.SetDrawMode(previous);
  return true;
}

bool ExportContours(CSnake& snake, EditorCommand command, ContourExportKind kind,
                    const std::string& path, int imageWidth, int imageHeight) {
  CBSpline* selected = snake.GetCurrent();
  if (command == EditorCommand::ExportSpline) {
    switch (kind) {
      case ContourExportKind::Binary:
        // The binary single-contour export needs a selection; the text export takes the pointer as
        // it is, null included.
        return selected && SaveBSplineFile(path, *selected);
      case ContourExportKind::Ascii:
        return SaveBSplineText(path, selected);
      case ContourExportKind::PostScript:
        // The two PostScript exports differ only in this last flag.
        return ExportContoursEps(path, snake, imageWidth, imageHeight, false);
    }
  } else if (command == EditorCommand::ExportSnake) {
    switch (kind) {
      case ContourExportKind::Binary:
        // The whole set, selected contour or not.
        return SaveSnakeFile(path, snake);
      case ContourExportKind::Ascii:
        return SaveSnakeText(path, snake);
      case ContourExportKind::PostScript:
        return ExportContoursEps(path, snake, imageWidth, imageHeight, true);
    }
  }
  // Any other command writes nothing.
  return false;
}

}  // namespace lumora
