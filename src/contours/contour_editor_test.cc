#include "contours/contour_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "contours/bspline.h"
#include "contours/contour_formats.h"
#include "contours/grey_copy.h"
#include "contours/snake.h"
#include "images/image_file.h"
#include "testing/draw_recorder.h"
#include "testing/files.h"

namespace lumora {

namespace {

struct Xy {
  double x, y;
  friend bool operator==(const Xy&, const Xy&) = default;
};

std::vector<Xy> Points(const CBSpline& curve) {
  std::vector<Xy> v;
  for (const auto& p : curve.ctrlPts) v.push_back({p->x, p->y});
  return v;
}

std::unique_ptr<CBSpline> Contour(std::vector<Xy> points, int closed = 1) {
  auto curve = std::make_unique<CBSpline>(closed);
  for (const Xy& p : points) curve->AddCtrlPt(p.x, p.y);
  return curve;
}

// An editor over a 200 x 100 image. With the default client of 200 x 100 at zoom 1
// client and image pixels coincide.
struct EditorFixture : testing::Test {
  void Show(int clientWidth, int clientHeight, double zoom) {
    layout.SetImageSize(200, 100);
    layout.SetClientSize(clientWidth, clientHeight);
    ASSERT_TRUE(layout.SetZoom(zoom, false));
  }
  void SetUp() override {
    Show(200, 100, 1.0);
    editor.SetSnake(&snake);
  }
  void Click(int x, int y) {
    editor.OnButtonDown(x, y);
    editor.OnButtonUp(x, y);
  }
  // Press, move past the one-pixel dead zone, move to the end, release there.
  void Drag(int x0, int y0, int x1, int y1) {
    editor.OnButtonDown(x0, y0);
    editor.OnPointerMove(x0 + 2, y0);
    editor.OnPointerMove(x1, y1);
    editor.OnButtonUp(x1, y1);
  }

  ImageViewLayout layout;
  CSnake snake;
  ContourEditor editor{layout};
};

// A bright disc (radius 30, centre (100, 50)) on a dark ground as a 24-bit image,
// anti-aliased by the fraction of each pixel inside.
CImageFile DiscPhoto() {
  CImageFile image;
  EXPECT_TRUE(image.Create(200, 100, 24));
  constexpr int kSub = 4;
  for (int r = 0; r < 100; ++r) {
    for (int c = 0; c < 200; ++c) {
      int inside = 0;
      for (int i = 0; i < kSub; ++i) {
        for (int j = 0; j < kSub; ++j)
          inside += std::hypot(c + (j + 0.5) / kSub - 100, r + (i + 0.5) / kSub - 50) <= 30;
      }
      const auto v = static_cast<uint8_t>(40 + 160 * inside / (kSub * kSub));
      image.SetPixelRGB(c, 99 - r, v, v, v);  // the container counts rows from the bottom
    }
  }
  return image;
}

double MeanRadius(const CBSpline& curve, double cx, double cy) {
  double sum = 0;
  int count = 0;
  CMatrix points;
  for (int i = 0; i < curve.GetSegmentCount(); ++i) {
    EXPECT_TRUE(curve.SampleSegment(i, 20, points));
    for (int k = 0; k < 20; ++k, ++count)
      sum += std::hypot(points.data[2 * k] - cx, points.data[2 * k + 1] - cy);
  }
  return sum / count;
}

TEST_F(EditorFixture, ThreeClicksAndADoubleClickMakeAClosedFourPointContour) {
  // Zoom 2 with margins: image pixel (x, y) shows at client (50 + 2x, 50 + 2y).
  Show(500, 300, 2.0);
  ASSERT_EQ(layout.GetOffsetX(), 50);
  ASSERT_EQ(layout.GetOffsetY(), 50);
  editor.OnCommand(EditorCommand::SplineTool);
  EXPECT_EQ(editor.GetCursor(), EditorCursor::Draw);
  Click(70, 70);
  Click(150, 70);
  Click(150, 150);
  // The double click: its first click adds the fourth point, the double-click event
  // (in place of the second press) finishes, the last release does nothing.
  editor.OnButtonDown(70, 150);
  editor.OnButtonUp(70, 150);
  ASSERT_EQ(editor.GetBuilding()->GetCtrlPtCount(), 4);
  EXPECT_TRUE(editor.OnDoubleClick(70, 150).repaint);
  editor.OnButtonUp(70, 150);

  ASSERT_EQ(snake.GetSplines().size(), 1u);
  const CBSpline& made = *snake.GetSplines()[0];
  EXPECT_EQ(Points(made), (std::vector<Xy>{{10, 10}, {50, 10}, {50, 50}, {10, 50}}));
  EXPECT_TRUE(made.GetClosed());
  EXPECT_EQ(made.GetSegmentCount(), 4);
  EXPECT_EQ(snake.GetCurrentIndex(), 0);
  EXPECT_EQ(editor.GetBuilding(), nullptr);
  EXPECT_EQ(editor.GetTool(), EditorTool::Select);
  EXPECT_EQ(editor.GetCursor(), EditorCursor::Move);  // over the last point, now selected
}

TEST_F(EditorFixture, AFinishedContourIsSelectedByTheNextRule) {
  // Existing contours, the selection before finishing, the selection after.
  struct Case {
    int existing, selectedBefore, selectedAfter;
  };
  const Case cases[] = {
      {0, -1, 0},  // an empty set: the new contour
      {2, 1, 2},   // the last one was selected: the new one
      {2, -1, 0},  // nothing selected: the first of the set
      {2, 0, 1},   // the first was selected: the one after it
  };
  for (const Case& c : cases) {
    CSnake set;
    for (int i = 0; i < c.existing; ++i)
      set.GetSplines().push_back(Contour({{1, 1}, {5, 1}, {5, 5}, {1, 5}}));
    set.Select(0);
    if (c.selectedBefore == 0) set.Select(1);
    if (c.selectedBefore == 1) set.Select(-1);
    ASSERT_EQ(set.GetCurrentIndex(), c.selectedBefore);
    editor.SetSnake(&set);
    editor.OnCommand(EditorCommand::SplineTool);
    for (int i = 0; i < 4; ++i) Click(20 + 10 * (i % 2), 20 + 10 * (i / 2));
    editor.OnDoubleClick(30, 30);
    EXPECT_EQ(set.GetSplines().size(), static_cast<size_t>(c.existing + 1));
    EXPECT_EQ(set.GetCurrentIndex(), c.selectedAfter) << "existing " << c.existing;
  }
  editor.SetSnake(&snake);
}

TEST_F(EditorFixture, SplineToolDetailsAndTheSelectToolDiscardingPoints) {
  editor.OnCommand(EditorCommand::SplineTool);
  Click(10, 10);
  Click(40, 10);
  Click(40, 40);
  editor.OnKey(ViewKey::Backspace);  // takes back the last point drawn
  EXPECT_EQ(Points(*editor.GetBuilding()), (std::vector<Xy>{{10, 10}, {40, 10}}));
  Drag(60, 60, 90, 90);  // a drag adds no point
  EXPECT_EQ(editor.GetBuilding()->GetCtrlPtCount(), 2);
  EXPECT_TRUE(editor.GetBuilding()->GetClosed());

  EXPECT_TRUE(editor.IsCommandChecked(EditorCommand::SplineTool));
  editor.OnCommand(EditorCommand::SelectTool);
  EXPECT_EQ(editor.GetBuilding(), nullptr);
  EXPECT_TRUE(snake.GetSplines().empty());
  EXPECT_TRUE(editor.IsCommandChecked(EditorCommand::SelectTool));
  editor.OnDoubleClick(10, 10);  // nothing to finish with the select tool
  EXPECT_TRUE(snake.GetSplines().empty());
}

TEST_F(EditorFixture, AThreePointContourJoinsButDrawsOnlyItsPoints) {
  editor.OnCommand(EditorCommand::SplineTool);
  Click(10, 10);
  Click(40, 10);
  editor.OnButtonDown(40, 40);
  editor.OnButtonUp(40, 40);
  editor.OnDoubleClick(40, 40);
  ASSERT_EQ(snake.GetSplines().size(), 1u);
  EXPECT_EQ(snake.GetCurrent()->GetCtrlPtCount(), 3);
  EXPECT_EQ(snake.GetCurrent()->GetSegmentCount(), 0);
  test::DrawRecorder dc;
  editor.Paint(dc);
  EXPECT_EQ(dc.Count("ellipse"), 3);
  EXPECT_EQ(dc.Count("line"), 0);
}

TEST_F(EditorFixture, ADraggedPointLandsAtTheReleaseAndBackspaceUndoesAMove) {
  const CImageFile photo = DiscPhoto();
  editor.SetGrey(GreyCopy(photo));
  snake.GetSplines().push_back(Contour({{130, 50}, {100, 80}, {70, 50}, {100, 20}}));
  snake.Select(1);
  const std::vector<Xy> original = Points(*snake.GetCurrent());

  // A click on a point without moving, or within the dead zone, moves nothing.
  Click(130, 50);
  editor.OnButtonDown(100, 80);
  editor.OnPointerMove(101, 81);
  editor.OnButtonUp(101, 81);
  EXPECT_EQ(Points(*snake.GetCurrent()), original);

  editor.OnKey(ViewKey::Space);
  ASSERT_EQ(snake.GetHistoryCount(), 1);
  const std::vector<Xy> moved = Points(*snake.GetCurrent());
  ASSERT_NE(moved, original);

  const CCtrlPt* point = snake.GetCurrent()->ctrlPts[2].get();
  const int x = static_cast<int>(std::lround(point->x)),
            y = static_cast<int>(std::lround(point->y));
  Drag(x, y, 20, 90);
  EXPECT_EQ(point->x, 20.0);
  EXPECT_EQ(point->y, 90.0);
  EXPECT_EQ(snake.GetHistoryCount(), 1);  // dragging keeps no history

  // Backspace restores the contour as it was before the move; the drag is lost.
  EXPECT_TRUE(editor.OnKey(ViewKey::Backspace).repaint);
  EXPECT_EQ(Points(*snake.GetCurrent()), original);
}

TEST_F(EditorFixture, HitToleranceIsThreeScreenPixels) {
  snake.GetSplines().push_back(Contour({{100, 50}, {150, 50}, {150, 80}, {100, 80}}));
  snake.Select(1);
  // Zoom, image offset of the pointer from point (100, 50), hit or not.
  struct Case {
    double zoom, dx, dy;
    bool hit;
  };
  const Case cases[] = {
      {0.5, 5.9, 0, true},  {0.5, 6.0, 0, false},  {0.5, 0, -5.9, true},     {0.5, -6.0, 0, false},
      {4.0, 0.74, 0, true}, {4.0, 0, 0.75, false}, {4.0, -0.74, 0.74, true},
  };
  for (const Case& c : cases) {
    Show(200, 100, c.zoom);
    EXPECT_EQ(editor.HitTest(100 + c.dx, 50 + c.dy) == 0, c.hit)
        << "zoom " << c.zoom << " offset " << c.dx << ", " << c.dy;
  }

  // The same through the pointer. At zoom 0.5 the image shows at (50, 25), half size:
  // the point is at client (100, 50) and one client pixel is two image pixels.
  Show(200, 100, 0.5);
  editor.OnPointerMove(102, 50);  // 4 image pixels away
  EXPECT_TRUE(editor.IsHovering());
  EXPECT_EQ(editor.GetCursor(), EditorCursor::Move);
  editor.OnPointerMove(103, 50);  // 6
  EXPECT_FALSE(editor.IsHovering());
  EXPECT_EQ(editor.GetCursor(), EditorCursor::Default);
  // At zoom 4 the image fills the client from (0, 0): the point is at (400, 200).
  Show(200, 100, 4.0);
  layout.ScrollTo(350, 150);
  editor.OnButtonDown(52, 52);  // image (100.5, 50.5)
  EXPECT_NE(editor.GetGrabbed(), nullptr);
  editor.OnButtonUp(52, 52);
  editor.OnButtonDown(53, 50);  // image (100.75, 50)
  EXPECT_EQ(editor.GetGrabbed(), nullptr);
  editor.OnButtonUp(53, 50);
}

TEST_F(EditorFixture, SpaceMovesTheSelectedContourOntoTheDiscEdge) {
  const CImageFile photo = DiscPhoto();
  editor.SetGrey(GreyCopy(photo));
  // Eight control points whose curve is a circle of radius 32 around the disc's centre.
  const double shrink = (4 + 2 * std::cos(std::numbers::pi / 4)) / 6;
  auto curve = std::make_unique<CBSpline>(1);
  for (int i = 0; i < 8; ++i) {
    const double a = std::numbers::pi * i / 4;
    curve->AddCtrlPt(100 + 32 / shrink * std::cos(a), 50 + 32 / shrink * std::sin(a));
  }
  snake.GetSplines().push_back(std::move(curve));
  const std::vector<Xy> start = Points(*snake.GetSplines()[0]);

  // Nothing selected: Space does nothing.
  EXPECT_FALSE(editor.IsCommandEnabled(EditorCommand::MoveSpline));
  editor.OnKey(ViewKey::Space);
  EXPECT_EQ(Points(*snake.GetSplines()[0]), start);
  EXPECT_EQ(snake.GetHistoryCount(), 0);

  snake.Select(1);
  EXPECT_NEAR(MeanRadius(*snake.GetCurrent(), 100, 50), 32.0, 0.1);
  EXPECT_TRUE(editor.OnKey(ViewKey::Space).repaint);
  EXPECT_NEAR(MeanRadius(*snake.GetCurrent(), 100, 50), 30.0, 0.3);
  EXPECT_EQ(snake.GetHistoryCount(), 1);

  // Move Until Converged: one more history entry, the count for the status bar.
  editor.OnCommand(EditorCommand::MoveUntilConverged);
  EXPECT_TRUE(editor.GetLastConverge().converged);
  EXPECT_GE(editor.GetLastConverge().moves, 1);
  EXPECT_EQ(snake.GetHistoryCount(), 2);
  EXPECT_NEAR(MeanRadius(*snake.GetCurrent(), 100, 50), 30.0, 0.3);
}

TEST_F(EditorFixture, SpaceUsesTheSettings) {
  const CImageFile photo = DiscPhoto();
  editor.SetGrey(GreyCopy(photo));
  const SnakeSettings wide{10, 5, 1.0, EdgeSearch::StrongestEdge, true};
  editor.SetSettings(wide);
  EXPECT_EQ(editor.GetSettings(), wide);
  CSnake direct;
  for (CSnake* set : {&snake, &direct}) {
    set->GetSplines().push_back(Contour({{135, 50}, {100, 85}, {65, 50}, {100, 15}}));
    set->Select(1);
  }
  editor.OnKey(ViewKey::Space);
  ASSERT_EQ(direct.MoveToEdges(editor.GetGrey(), 10, 5, 1.0, 0, 0), 1.0);
  EXPECT_EQ(Points(*snake.GetCurrent()), Points(*direct.GetCurrent()));

  editor.SetSettings({0, 3, 0.0, EdgeSearch::NearestPeak, false});  // stored nonsense
  EXPECT_EQ(editor.GetSettings(), SnakeSettings());
}

TEST(GreyCopyTest, WeightsTheColoursAndPutsTheTopRowFirst) {
  CImageFile image;
  ASSERT_TRUE(image.Create(2, 2, 24));
  // Container row 1 is the top row of the picture.
  image.SetPixelRGB(0, 1, 255, 0, 0);   // 0.30 x 255 = 76.5
  image.SetPixelRGB(1, 1, 0, 255, 0);   // 0.59 x 255 = 150.45
  image.SetPixelRGB(0, 0, 0, 0, 255);   // 0.11 x 255 = 28.05
  image.SetPixelRGB(1, 0, 10, 20, 30);  // 3 + 11.8 + 3.3 = 18.1
  const CByteMatrix grey = GreyCopy(image);
  ASSERT_EQ(grey.rows, 2);
  ASSERT_EQ(grey.cols, 2);
  EXPECT_EQ(std::vector<int>(grey.data.get(), grey.data.get() + 4),
            (std::vector<int>{76, 150, 28, 18}));
  EXPECT_EQ(GreyCopy(CImageFile()).rows, 0);
}

TEST_F(EditorFixture, CommandsEnableCheckAndAct) {
  // Without a set, only the tools, the zooms (an image is shown) and saving.
  editor.SetSnake(nullptr);
  const EditorCommand all[] = {
      EditorCommand::SelectTool,
      EditorCommand::SplineTool,
      EditorCommand::PrevSpline,
      EditorCommand::NextSpline,
      EditorCommand::MoveSpline,
      EditorCommand::ClosedSpline,
      EditorCommand::RevertSpline,
      EditorCommand::DeleteSpline,
      EditorCommand::ExportSpline,
      EditorCommand::ExportSnake,
      EditorCommand::ZoomIn,
      EditorCommand::ZoomOut,
      EditorCommand::ActualPixel,
      EditorCommand::ZoomToFit,
      EditorCommand::SaveCurrentImage,
      EditorCommand::SaveCurrentImageAs,
      EditorCommand::MoveUntilConverged,
      EditorCommand::SnakeSettingsDialog,
  };
  auto enabled = [&] {
    std::string s;
    for (EditorCommand c : all) s += editor.IsCommandEnabled(c) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(enabled(), "110000000011111101");
  editor.SetSnake(&snake);
  EXPECT_EQ(enabled(), "110000000011111101");
  snake.GetSplines().push_back(Contour({{10, 10}, {30, 10}, {30, 30}, {10, 30}}, 0));
  snake.GetSplines().push_back(Contour({{50, 50}, {70, 50}, {70, 70}, {50, 70}}));
  EXPECT_EQ(enabled(), "111100000111111101");  // contours, none selected
  snake.Select(1);
  EXPECT_EQ(enabled(), "111111111111111111");
  layout.SetImageSize(0, 0);
  EXPECT_EQ(enabled(), "111111111100001111");
  layout.SetImageSize(200, 100);

  // Closed toggles and is checked while closed.
  EXPECT_FALSE(editor.IsCommandChecked(EditorCommand::ClosedSpline));
  editor.OnCommand(EditorCommand::ClosedSpline);
  EXPECT_TRUE(editor.IsCommandChecked(EditorCommand::ClosedSpline));
  editor.OnCommand(EditorCommand::ClosedSpline);
  EXPECT_FALSE(snake.GetCurrent()->GetClosed());

  // Revert keeps the point objects and reverses their order.
  std::vector<const CCtrlPt*> before;
  for (const auto& p : snake.GetCurrent()->ctrlPts) before.push_back(p.get());
  editor.OnKey(ViewKey::R);
  ASSERT_EQ(snake.GetCurrent()->GetCtrlPtCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(snake.GetCurrent()->ctrlPts[i].get(), before[3 - i]);

  // Next, previous and delete act only with the select tool.
  editor.OnCommand(EditorCommand::SplineTool);
  editor.OnKey(ViewKey::Tab);
  editor.OnKey(ViewKey::Delete);
  editor.OnKey(ViewKey::R);
  EXPECT_EQ(snake.GetCurrentIndex(), 0);
  EXPECT_EQ(snake.GetSplines().size(), 2u);
  EXPECT_EQ(snake.GetCurrent()->ctrlPts[0].get(), before[3]);
  editor.OnCommand(EditorCommand::SelectTool);
  editor.OnKey(ViewKey::Tab);
  EXPECT_EQ(snake.GetCurrentIndex(), 1);
  editor.OnCommand(EditorCommand::PrevSpline);
  EXPECT_EQ(snake.GetCurrentIndex(), 0);
  editor.OnKey(ViewKey::Delete);
  EXPECT_EQ(snake.GetSplines().size(), 1u);
  EXPECT_EQ(snake.GetCurrentIndex(), 0);

  // An identifier that is not one of ours is neither enabled nor acted on.
  EXPECT_FALSE(editor.IsCommandEnabled(static_cast<EditorCommand>(12345)));
  EXPECT_FALSE(editor.OnCommand(static_cast<EditorCommand>(12345)).repaint);
}

TEST_F(EditorFixture, KeysZoomAndToggleTheNormals) {
  struct Step {
    ViewKey key;
    double zoom;
    bool fit;
  };
  const Step steps[] = {
      {ViewKey::KeypadPlus, 2.0, false},  {ViewKey::Plus, 4.0, false},
      {ViewKey::KeypadMinus, 2.0, false}, {ViewKey::Minus, 1.0, false},
      {ViewKey::Minus, 0.5, false},       {ViewKey::Escape, 1.0, false},
      {ViewKey::Zero, 1.0, true},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(editor.OnKey(s.key).repaint);
    EXPECT_DOUBLE_EQ(layout.GetZoom(), s.zoom);
    EXPECT_EQ(layout.GetFitMode(), s.fit);
  }
  EXPECT_TRUE(editor.GetShowNormals());
  editor.OnKey(ViewKey::N);
  EXPECT_FALSE(editor.GetShowNormals());
  editor.OnKey(ViewKey::KeypadDecimal);
  EXPECT_TRUE(editor.GetShowNormals());

  // Other keys scroll through the layout.
  Show(100, 50, 1.0);
  EXPECT_TRUE(editor.OnKey(ViewKey::End).repaint);
  EXPECT_EQ(layout.GetScrollX(), 100);
  EXPECT_EQ(layout.GetScrollY(), 50);
}

TEST_F(EditorFixture, PaintingUsesTheThreePensAtTheZoomAndOffset) {
  Show(500, 300, 2.0);  // image corner at client (50, 50)
  snake.GetSplines().push_back(Contour({{10, 10}, {30, 10}, {30, 30}, {10, 30}}));
  snake.GetSplines().push_back(Contour({{60, 10}, {80, 10}, {80, 30}, {60, 30}}));
  snake.Select(1);
  editor.OnCommand(EditorCommand::SplineTool);
  Click(50 + 2 * 40, 50 + 2 * 60);  // a contour being drawn, one point at (40, 60)

  test::DrawRecorder dc;
  editor.Paint(dc);
  const std::string green = "pen " + test::DrawRecorder::Name(kGreenPen);
  const std::string darkGreen = "pen " + test::DrawRecorder::Name(kDarkGreenPen);
  const std::string blue = "pen " + test::DrawRecorder::Name(kBluePen);
  auto pens = [&] {
    std::vector<std::string> v;  // leaving out the black of the surface, put back after each
    for (const std::string& c : dc.calls) {
      if (c.rfind("pen ", 0) == 0 && c != "pen 0,0,0/1") v.push_back(c);
    }
    return v;
  };
  // The contour being drawn: its control point in green (radius 3 around client
  // (130, 170)), its outline in dark green (no segment yet). Then the selected
  // contour in green, its control points in green, its normals in blue; the other
  // contour in dark green.
  ASSERT_GE(dc.calls.size(), 3u);
  EXPECT_EQ(dc.calls[2], "ellipse 127 167 134 174");
  EXPECT_EQ(pens(), (std::vector<std::string>{green, darkGreen, green, green, blue, darkGreen}));
  // The selected contour's first point (10, 10) at client (70, 70).
  EXPECT_EQ(std::count(dc.calls.begin(), dc.calls.end(), "ellipse 67 67 74 74"), 1);
  // Its curve and its first normal start at (P0 + 4 P1 + P2) / 6 = (26.67, 13.33),
  // zoomed and truncated (53, 26), shifted by the image's corner (50, 50).
  EXPECT_EQ(std::count(dc.calls.begin(), dc.calls.end(), "move 103 76"), 2);
  // 10 samples on each of 4 segments: two outlines of 40 lines, 40 normals.
  EXPECT_EQ(dc.Count("line"), 120);

  dc.calls.clear();
  editor.OnKey(ViewKey::N);
  editor.Paint(dc);
  EXPECT_EQ(dc.Count(blue), 0);

  dc.calls.clear();
  editor.SetSnake(nullptr);
  editor.Paint(dc);
  EXPECT_TRUE(dc.calls.empty());
}

TEST(InvertedDiscTest, DrawingItTwiceRestoresTheScreen) {
  ImageViewLayout layout;
  layout.SetImageSize(40, 40);
  layout.SetClientSize(40, 40);
  ASSERT_TRUE(layout.SetZoom(1.0, false));
  test::DrawRecorder dc;
  dc.SetCanvas(40, 40, {});
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) dc.Pixel(x, y) = {uint8_t(6 * x), uint8_t(6 * y), 100};
  }
  const std::vector<Rgb> screen = dc.pixels;

  // Centre (10.4, 12.6) rounds to (10, 13): the disc inside (7, 10)-(13, 16).
  ASSERT_TRUE(DrawInvertedDisc(dc, layout, 10.4, 12.6));
  EXPECT_EQ(dc.calls.back(), "mode copy");
  EXPECT_EQ(dc.Pixel(10, 13), (Rgb{195, 177, 155}));  // 255 - (60, 78, 100)
  EXPECT_EQ(dc.Pixel(7, 13), (Rgb{213, 177, 155}));   // the left edge of the disc
  EXPECT_EQ(dc.Pixel(6, 13), (Rgb{36, 78, 100}));     // outside: untouched
  EXPECT_EQ(dc.Pixel(13, 13), (Rgb{78, 78, 100}));
  int changed = 0;
  for (size_t i = 0; i < screen.size(); ++i) changed += !(dc.pixels[i] == screen[i]);
  EXPECT_EQ(changed, 32);  // a 6 x 6 box without its 4 corners
  ASSERT_TRUE(DrawInvertedDisc(dc, layout, 10.4, 12.6));
  EXPECT_EQ(dc.pixels, screen);

  // A surface that cannot invert gets nothing rather than a disc that stays.
  struct CopyOnly : test::DrawRecorder {
    bool SetDrawMode(DrawMode mode) override { return DrawContext::SetDrawMode(mode); }
  } plain;
  EXPECT_FALSE(DrawInvertedDisc(plain, layout, 10, 10));
  EXPECT_EQ(plain.Count("ellipse"), 0);
}

TEST_F(EditorFixture, TheMarkerFollowsAHeldPointAndLeavesNoTrace) {
  snake.GetSplines().push_back(Contour({{20, 20}, {60, 20}, {60, 60}, {20, 60}}));
  snake.Select(1);
  test::DrawRecorder screen;
  screen.SetCanvas(200, 100, {});
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) screen.Pixel(x, y) = {uint8_t(x), uint8_t(2 * y), 7};
  }
  const std::vector<Rgb> before = screen.pixels;
  // A widget drawing the marker straight onto the screen: off before an event, on
  // after it.
  auto event = [&](auto&& handle) {
    editor.DrawMarker(screen);
    handle();
    editor.DrawMarker(screen);
  };
  double mx, my;
  EXPECT_FALSE(editor.GetMarker(mx, my));
  event([&] { EXPECT_TRUE(editor.OnButtonDown(61, 19).markerChanged); });
  ASSERT_TRUE(editor.GetMarker(mx, my));
  EXPECT_EQ((Xy{mx, my}), (Xy{61, 19}));
  EXPECT_EQ(screen.pixels[19 * 200 + 61], (Rgb{255 - 61, 255 - 38, 248}));
  event([&] { editor.OnPointerMove(62, 19); });  // inside the dead zone
  event([&] { editor.OnPointerMove(61, 20); });
  EXPECT_FALSE(editor.IsDragging());
  event([&] { editor.OnPointerMove(90, 40); });
  EXPECT_TRUE(editor.IsDragging());
  ASSERT_TRUE(editor.GetMarker(mx, my));
  EXPECT_EQ((Xy{mx, my}), (Xy{90, 40}));
  EXPECT_EQ(editor.GetCursor(), EditorCursor::Move);
  event([&] { EXPECT_TRUE(editor.OnButtonUp(90, 40).markerChanged); });
  EXPECT_FALSE(editor.GetMarker(mx, my));
  EXPECT_EQ(screen.pixels, before);
  EXPECT_EQ(Points(*snake.GetCurrent())[1], (Xy{90, 40}));
}

TEST_F(EditorFixture, KeysAndCommandsDuringADragLetGoOfThePoint) {
  const CImageFile photo = DiscPhoto();
  editor.SetGrey(GreyCopy(photo));
  snake.GetSplines().push_back(Contour({{130, 50}, {100, 80}, {70, 50}, {100, 20}}));
  snake.Select(1);
  editor.OnKey(ViewKey::Space);
  ASSERT_EQ(snake.GetHistoryCount(), 1);
  const std::vector<Xy> original = Points(*snake.GetCurrent());
  auto startDrag = [&] {
    const CCtrlPt& p = *snake.GetCurrent()->ctrlPts[0];
    const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    editor.OnButtonDown(x, y);
    ASSERT_NE(editor.GetGrabbed(), nullptr);
    editor.OnPointerMove(x + 10, y + 10);
  };

  // Backspace replaces the held point's contour by its earlier state: the release
  // must not write into the old one.
  startDrag();
  EXPECT_TRUE(editor.OnKey(ViewKey::Backspace).markerChanged);
  EXPECT_EQ(editor.GetGrabbed(), nullptr);
  const std::vector<Xy> undone = Points(*snake.GetCurrent());
  editor.OnButtonUp(5, 5);
  EXPECT_EQ(Points(*snake.GetCurrent()), undone);

  // Delete removes it.
  startDrag();
  editor.OnKey(ViewKey::Delete);
  editor.OnButtonUp(5, 5);
  EXPECT_TRUE(snake.GetSplines().empty());
  EXPECT_NE(undone, original);
}

TEST(ExportTest, WritesTheChosenFormOfOneOrAllContours) {
  test::ScratchFolder folder("contour_export");
  CSnake snake;
  snake.GetSplines().push_back(Contour({{1.5, 2.0}, {3.0, 4.0}}, 0));
  snake.GetSplines().push_back(Contour({{10.5, 20}, {30, 20}, {30, 40}, {10, 40}}));
  snake.GetSplines().push_back(Contour({{1, 1}, {2, 1}, {2, 2}, {1, 2}}, 0));
  snake.Select(1);  // the open two-point contour

  auto exported = [&](EditorCommand command, ContourExportKind kind) {
    const std::string path = folder / "out";
    std::filesystem::remove(path);
    EXPECT_TRUE(ExportContours(snake, command, kind, path, 640, 480));
    return test::ReadFile(path);
  };
  auto le = [](const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); };
  const double a = 1.5, b = 2.0, c = 3.0, d = 4.0;
  const std::string binary = std::string("\0\0\0\0\x02\0\xff\xff\0\0\x07\0CCtrlPt", 19) +
                             le(&a, 8) + le(&b, 8) + std::string("\x01\x80", 2) + le(&c, 8) +
                             le(&d, 8);
  EXPECT_EQ(exported(EditorCommand::ExportSpline, ContourExportKind::Binary), binary);
  EXPECT_EQ(exported(EditorCommand::ExportSpline, ContourExportKind::Ascii),
            "0 2\n      2.000000   1.500000\n      4.000000   3.000000\n");
  auto curves = [](const std::string& eps) {
    int n = 0;
    for (size_t at = 0; (at = eps.find(" curveto s", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  // The selected contour has no segment; all contours: 4 (closed) + 0 + 1 (open).
  EXPECT_EQ(curves(exported(EditorCommand::ExportSpline, ContourExportKind::PostScript)), 0);
  const std::string eps = exported(EditorCommand::ExportSnake, ContourExportKind::PostScript);
  EXPECT_EQ(curves(eps), 5);
  EXPECT_NE(eps.find("%%BoundingBox: 0 0 640 480 \n"), std::string::npos);
  EXPECT_EQ(exported(EditorCommand::ExportSnake, ContourExportKind::Ascii)
                .rfind("SnakeCtrlPtFile 3\n0 2\n", 0),
            0u);

  // The whole set in binary, with or without a selection.
  snake.Select(0);
  exported(EditorCommand::ExportSnake, ContourExportKind::Binary);
  CSnake loaded;
  ASSERT_TRUE(LoadSnakeFile(folder / "out", loaded));
  ASSERT_EQ(loaded.GetSplines().size(), 3u);
  EXPECT_EQ(Points(*loaded.GetSplines()[1]), Points(*snake.GetSplines()[1]));

  // One contour in binary needs a selection; a folder that does not exist fails.
  EXPECT_FALSE(ExportContours(snake, EditorCommand::ExportSpline, ContourExportKind::Binary,
                              folder / "none.b", 640, 480));
  EXPECT_FALSE(std::filesystem::exists(folder / "none.b"));
  EXPECT_FALSE(ExportContours(snake, EditorCommand::ExportSnake, ContourExportKind::Ascii,
                              folder / "missing/out.ba", 640, 480));
  EXPECT_FALSE(ExportContours(snake, EditorCommand::MoveSpline, ContourExportKind::Ascii,
                              folder / "other", 640, 480));
}

}  // namespace

}  // namespace lumora
