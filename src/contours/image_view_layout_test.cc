/*
 * Unit tests that pin down the arithmetic of ImageViewLayout: displayed size, centring offsets,
 * scale, fit mode, scrolling, key handling, coordinate mapping, the grey surround and the window
 * title. Each test builds a layout from an image size and a client size, then drives it through
 * SetZoom, ScrollTo, OnKey or SetClientSize and checks the derived getters. The expected numbers
 * are worked by hand in the tables and in the comments beside them.
 */
#include "contours/image_view_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "images/image_file.h"

namespace lumora {

namespace {

// Sets the image size before the client size and returns the layout by value, with no zoom chosen
// yet.
ImageViewLayout Layout(int imageWidth, int imageHeight, int clientWidth, int clientHeight) {
  ImageViewLayout layout;
  layout.SetImageSize(imageWidth, imageHeight);
  layout.SetClientSize(clientWidth, clientHeight);
  return layout;
}

TEST(ImageViewLayoutTest, DisplayedSizeOffsetsAndScale) {
  struct Case {
    int imageWidth, imageHeight, clientWidth, clientHeight;
    bool fit;
    double zoom;  // requested; ignored in fit mode
    double expectZoom;
    int dispWidth, dispHeight, offsetX, offsetY;
    double scaleX, scaleY;
  };
  // Scale is displayed size over image size, not the zoom. In the 5 x 3 row, 2.5 rounds to 3 and
  // 1.5 to 2, so scaleX is 3 / 5 = 0.6 and offsetX is (10 - 3) / 2 = 3. In the third row, 100 x
  // 0.001 rounds to 0 and is raised to 1, so the offset is (800 - 1) / 2 = 399.
  const Case cases[] = {
      // Fit shrinks into the client: the width decides.
      {640, 480, 320, 480, true, 0, 0.5, 320, 240, 0, 120, 0.5, 0.5},
      // Fit never enlarges; the image is centred.
      {100, 100, 800, 600, true, 0, 1.0, 100, 100, 350, 250, 1.0, 1.0},
      // A rounded 0 is raised to one pixel.
      {100, 100, 800, 600, false, 0.001, 0.001, 1, 1, 399, 299, 0.01, 0.01},
      // An odd margin rounds down.
      {100, 100, 101, 101, false, 0.5, 0.5, 50, 50, 25, 25, 0.5, 0.5},
      // Rounding half away from zero: 2.5 -> 3, 1.5 -> 2.
      {5, 3, 10, 10, false, 0.5, 0.5, 3, 2, 3, 4, 0.6, 2.0 / 3.0},
      // Larger than the client: no margin.
      {640, 480, 320, 240, false, 1.0, 1.0, 640, 480, 0, 0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.imageWidth << "x" << c.imageHeight << " in " << c.clientWidth << "x"
                 << c.clientHeight << " zoom " << c.zoom);
    ImageViewLayout layout = Layout(c.imageWidth, c.imageHeight, c.clientWidth, c.clientHeight);
    ASSERT_TRUE(layout.SetZoom(c.zoom, c.fit));
    EXPECT_DOUBLE_EQ(layout.GetZoom(), c.expectZoom);
    EXPECT_EQ(layout.GetFitMode(), c.fit);
    EXPECT_EQ(layout.GetDispWidth(), c.dispWidth);
    EXPECT_EQ(layout.GetDispHeight(), c.dispHeight);
    EXPECT_EQ(layout.GetOffsetX(), c.offsetX);
    EXPECT_EQ(layout.GetOffsetY(), c.offsetY);
    EXPECT_DOUBLE_EQ(layout.GetScaleX(), c.scaleX);
    EXPECT_DOUBLE_EQ(layout.GetScaleY(), c.scaleY);
    // Without scrolling, the total scrollable size equals the displayed size.
    EXPECT_EQ(layout.GetTotalWidth(), c.dispWidth);
    EXPECT_EQ(layout.GetTotalHeight(), c.dispHeight);
  }
}

TEST(ImageViewLayoutTest, FitFollowsTheWindowUntilAZoomIsChosen) {
  ImageViewLayout layout = Layout(640, 480, 100, 100);
  // Fit takes the smaller ratio, min(100 / 640, 100 / 480), so the width decides.
  layout.InitialUpdate();
  EXPECT_DOUBLE_EQ(layout.GetZoom(), 100.0 / 640);
  layout.SetClientSize(320, 480);
  EXPECT_DOUBLE_EQ(layout.GetZoom(), 0.5);
  // 640 x 480 at zoom 0.5 is 320 x 240, which leaves (480 - 240) / 2 = 120 above it.
  EXPECT_EQ(layout.GetOffsetY(), 120);
  layout.SetClientSize(2000, 2000);  // never enlarged
  EXPECT_DOUBLE_EQ(layout.GetZoom(), 1.0);
  // Fit stops at zoom 1, so the margin is (2000 - 640) / 2 = 680.
  EXPECT_EQ(layout.GetOffsetX(), 680);

  ASSERT_TRUE(layout.SetZoom(0.25, false));
  layout.SetClientSize(100, 100);  // outside fit mode the zoom stays
  EXPECT_DOUBLE_EQ(layout.GetZoom(), 0.25);
  EXPECT_EQ(layout.GetDispWidth(), 160);
}

// The scroll position is scaled by the ratio of the new displayed size to the old one, then
// clamped to the range 0 to displayed size minus client size.
TEST(ImageViewLayoutTest, ZoomKeepsTheScrollPositionRelative) {
  // 1000 x 1000 in a 200 x 200 window; each step: zoom, expected scroll position.
  ImageViewLayout layout = Layout(1000, 1000, 200, 200);
  ASSERT_TRUE(layout.SetZoom(1.0, false));
  layout.ScrollTo(400, 300);
  ASSERT_EQ(layout.GetScrollX(), 400);
  struct Step {
    double zoom;
    int x, y;
  };
  const Step steps[] = {
      {2.0, 800, 600},  // 2000 x 400 / 1000
      {1.0, 400, 300},  // 1000 x 800 / 2000
      {0.25, 50, 50},   // 250 x 400 / 1000 = 100, then kept inside 250 - 200
      {0.125, 0, 0},    // smaller than the window: no scrolling
      {1.0, 0, 0},      // 1000 x 0 / 125
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(layout.SetZoom(s.zoom, false));
    EXPECT_EQ(layout.GetScrollX(), s.x) << "zoom " << s.zoom;
    EXPECT_EQ(layout.GetScrollY(), s.y) << "zoom " << s.zoom;
  }
}

TEST(ImageViewLayoutTest, KeysZoomAndScroll) {
  ImageViewLayout layout = Layout(1000, 500, 200, 100);
  layout.InitialUpdate();
  EXPECT_DOUBLE_EQ(layout.GetZoom(), 0.2);

  EXPECT_TRUE(layout.OnKey(ViewKey::Escape));
  EXPECT_DOUBLE_EQ(layout.GetZoom(), 1.0);
  EXPECT_FALSE(layout.GetFitMode());
  // Escape leaves fit mode at zoom 1. A page is a tenth of the displayed size, and a line is a
  // tenth of a page.
  EXPECT_EQ(layout.GetPageWidth(), 100);  // a tenth of 1000
  EXPECT_EQ(layout.GetLineWidth(), 10);
  EXPECT_EQ(layout.GetPageHeight(), 50);
  EXPECT_EQ(layout.GetLineHeight(), 5);

  struct Step {
    ViewKey key;
    int x, y;
  };
  // Left from 0 stays at 0. End goes to 1000 - 200 and 500 - 100, and PageDown at the end is
  // clamped there.
  const Step steps[] = {
      {ViewKey::Right, 10, 0},  {ViewKey::Down, 10, 5},        {ViewKey::PageDown, 10, 55},
      {ViewKey::Left, 0, 55},   {ViewKey::Left, 0, 55},        {ViewKey::PageUp, 0, 5},
      {ViewKey::End, 800, 400}, {ViewKey::PageDown, 800, 400}, {ViewKey::Home, 0, 0},
  };
  for (const Step& s : steps) {
    layout.OnKey(s.key);
    EXPECT_EQ(layout.GetScrollX(), s.x) << static_cast<int>(s.key);
    EXPECT_EQ(layout.GetScrollY(), s.y) << static_cast<int>(s.key);
  }
  EXPECT_FALSE(layout.OnKey(ViewKey::Home));  // nothing moved

  // Plus doubles the zoom from 1 to 2, and two Minus presses halve it to 0.5. Zero returns to fit
  // mode and its 0.2.
  EXPECT_TRUE(layout.OnKey(ViewKey::Plus));
  EXPECT_DOUBLE_EQ(layout.GetZoom(), 2.0);
  EXPECT_TRUE(layout.OnKey(ViewKey::Minus));
  EXPECT_TRUE(layout.OnKey(ViewKey::Minus));
  EXPECT_DOUBLE_EQ(layout.GetZoom(), 0.5);
  // The plain image view leaves the keypad's keys to the photo view.
  EXPECT_FALSE(layout.OnKey(ViewKey::KeypadPlus));
  EXPECT_DOUBLE_EQ(layout.GetZoom(), 0.5);
  EXPECT_TRUE(layout.OnKey(ViewKey::Zero));
  EXPECT_TRUE(layout.GetFitMode());
  EXPECT_DOUBLE_EQ(layout.GetZoom(), 0.2);
}

TEST(ImageViewLayoutTest, ClientAndImagePixelsMapBothWays) {
  // 200 x 100 at zoom 2 in a 300 x 300 window: displayed 400 x 200, offsetY 50.
  ImageViewLayout layout = Layout(200, 100, 300, 300);
  ASSERT_TRUE(layout.SetZoom(2.0, false));
  // Horizontally the limit is 400 - 300 = 100, and vertically the image is shorter than the
  // window, so the limit is 0.
  layout.ScrollTo(100, 40);
  EXPECT_EQ(layout.GetScrollX(), 100);
  EXPECT_EQ(layout.GetScrollY(), 0);  // nothing to scroll vertically
  double x = 10, y = 60;
  layout.ViewToImage(x, y);
  EXPECT_DOUBLE_EQ(x, 55.0);  // (10 + 100 - 0) / 2
  EXPECT_DOUBLE_EQ(y, 5.0);   // (60 + 0 - 50) / 2
  // ImageToView returns zoom times the coordinate plus the offset, in scrolled coordinates.
  // ImageToClient also subtracts the scroll, so 110 - 100 gives 10.
  layout.ImageToView(x, y);
  EXPECT_DOUBLE_EQ(x, 110.0);  // scrolled coordinates
  EXPECT_DOUBLE_EQ(y, 60.0);
  x = 55, y = 5;
  layout.ImageToClient(x, y);
  EXPECT_DOUBLE_EQ(x, 10.0);
  EXPECT_DOUBLE_EQ(y, 60.0);
}

TEST(ImageViewLayoutTest, SurroundFrameAndImageRectangles) {
  ImageViewLayout layout = Layout(100, 100, 301, 200);
  ASSERT_TRUE(layout.SetZoom(1.0, false));
  // (301 - 100) / 2 rounds down to 100. The frame lies one pixel outside the image on every side.
  EXPECT_EQ(layout.GetImageRect(), (ViewRect{100, 50, 100, 100}));
  EXPECT_EQ(layout.GetFrameRect(), (ViewRect{99, 49, 102, 102}));
  EXPECT_TRUE(layout.DrawsUnscaled());
  // The surround is the top and bottom bands at full width, then the left and right strips beside
  // the image. The right strip takes the odd pixel: 301 - 200 = 101.
  const std::vector<ViewRect> expected = {
      {0, 0, 301, 50}, {0, 150, 301, 50}, {0, 50, 100, 100}, {200, 50, 101, 100}};
  EXPECT_EQ(layout.GetSurround(), expected);

  // Scrolled: everything moves with the picture; the surround covers the client.
  ASSERT_TRUE(layout.SetZoom(4.0, false));
  layout.ScrollTo(10, 20);
  EXPECT_FALSE(layout.DrawsUnscaled());
  // At zoom 4 the 400 x 400 picture covers the client, so its rectangle starts at minus the scroll
  // position.
  EXPECT_EQ(layout.GetImageRect(), (ViewRect{-10, -20, 400, 400}));
  EXPECT_TRUE(layout.GetSurround().empty());

  // No image: the whole client is grey.
  layout.SetImageSize(0, 0);
  EXPECT_FALSE(layout.HasImage());
  EXPECT_EQ(layout.GetScrollX(), 0);
  EXPECT_EQ(layout.GetSurround(), (std::vector<ViewRect>{{0, 0, 301, 200}}));
  EXPECT_EQ(layout.GetImageRect(), (ViewRect{0, 0, 0, 0}));
}

TEST(ImageViewLayoutTest, BadZoomsAndSizesAreRefusedOrBounded) {
  ImageViewLayout layout = Layout(4000, 3000, 800, 600);
  ASSERT_TRUE(layout.SetZoom(0.5, false));
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    // Each refused zoom leaves the earlier zoom and displayed size unchanged.
    EXPECT_FALSE(layout.SetZoom(bad, false)) << bad;
    EXPECT_DOUBLE_EQ(layout.GetZoom(), 0.5);
    EXPECT_EQ(layout.GetDispWidth(), 2000);
  }
  // Zooming in without end stops at the largest displayed size.
  for (int i = 0; i < 64; ++i) layout.OnKey(ViewKey::Plus);
  EXPECT_EQ(layout.GetDispWidth(), ImageViewLayout::kMaxDisplaySize);
  EXPECT_LE(layout.GetDispHeight(), ImageViewLayout::kMaxDisplaySize);
  layout.OnKey(ViewKey::End);
  EXPECT_EQ(layout.GetScrollX(), ImageViewLayout::kMaxDisplaySize - 800);

  // A negative client size is held at 0, which leaves no margin.
  layout.SetClientSize(-5, -5);
  EXPECT_EQ(layout.GetClientWidth(), 0);
  EXPECT_EQ(layout.GetOffsetX(), 0);
  layout.SetImageSize(-1, 10);
  EXPECT_FALSE(layout.HasImage());
  // With no image, the total width is still 1.
  EXPECT_EQ(layout.GetTotalWidth(), 1);
}

TEST(ImageViewLayoutTest, TitleNamesTheImageOrItsAbsence) {
  CImageFile file, capture, windows;
  file.SetPath("/data/shots/cup.png");
  capture.SetPath("Capture 3");
  windows.SetPath("C:\\shots\\cup.jpg");
  // The title is the given name, " - ", and the last path component, split at either '/' or '\\'.
  // A path with no separator is used whole, and a null file gives "No Image Available".
  EXPECT_EQ(ImageViewTitle("Lab", &file), "Lab - cup.png");
  EXPECT_EQ(ImageViewTitle("Lab", &capture), "Lab - Capture 3");
  EXPECT_EQ(ImageViewTitle("Lab", &windows), "Lab - cup.jpg");
  EXPECT_EQ(ImageViewTitle("Lab", nullptr), "Lab - No Image Available");
}

}  // namespace

}  // namespace lumora
