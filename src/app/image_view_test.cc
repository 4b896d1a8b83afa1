/*
 * Drives a real, shown CImageView with synthetic images and checks both the layout's numbers and
 * the rendered pixels. It covers fit, centring, tiny zooms, the no-image note, palette images,
 * keys and scroll bars. The gradient image encodes each pixel's coordinates in its colour, so a
 * rendered pixel shows which image pixel landed there. Settle waits for the scroll bars to settle,
 * because the viewport size feeds the layout.
 */
#include "app/image_view.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <memory>

#include "app/app_test_support.h"
#include "images/image_file.h"

namespace lumora {

namespace {

using test::EnsureDesktopApplication;

// The surround grey the tests expect in rendered shots.
const QRgb kGrey = qRgb(196, 196, 196);

// A w x h picture whose pixel (x, y from the top) has red x, green y, blue 90.
std::unique_ptr<CImageFile> Gradient(int w, int h) {
  auto image = std::make_unique<CImageFile>();
  EXPECT_TRUE(image->Create(w, h, 24, 0));
  // The image stores its rows bottom-up, so row h - 1 - y is written to make the row y from the
  // top carry green y.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image->SetPixelRGB(x, h - 1 - y, static_cast<uint8_t>(x % 256), static_cast<uint8_t>(y % 256),
                         90);
  return image;
}

class ImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureDesktopApplication(); }

  // Shows the view in a window of w x h pixels.
  void Show(CImageView& view, int w, int h) {
    view.resize(w, h);
    view.show();
    // Waits until the window is exposed, so the viewport has its real size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  // Lets the scroll bars come and go: the viewport becomes w x h when none is needed.
  void Settle(CImageView& view, int w, int h) {
    // Polls until the viewport reaches the expected size and prints the actual size on failure.
    EXPECT_TRUE(test::WaitFor([&] { return view.viewport()->size() == QSize(w, h); }))
        << view.viewport()->width() << " x " << view.viewport()->height();
  }
};

TEST_F(ImageViewTest, FitShrinksIntoTheWindowAndCentres) {
  auto image = Gradient(640, 480);
  CImageView view;
  view.SetImage(image.get());
  Show(view, 320, 480);
  // With fit on, the window decides the zoom and the 0 passed here plays no part.
  view.SetZoom(0, true);
  Settle(view, 320, 480);
  const ImageViewLayout& l = view.Layout();
  EXPECT_TRUE(l.GetFitMode());
  // The width ratio 320/640 = 0.5 is smaller than the height ratio 480/480, so the picture is 320
  // x 240 and sits (480 - 240)/2 = 120 down.
  EXPECT_DOUBLE_EQ(l.GetZoom(), 0.5);
  EXPECT_EQ(l.GetDispWidth(), 320);
  EXPECT_EQ(l.GetDispHeight(), 240);
  EXPECT_EQ(l.GetOffsetX(), 0);
  EXPECT_EQ(l.GetOffsetY(), 120);
  // Grey above and below the picture, the frame line just above it, the picture
  // (every second pixel of the image) inside.
  const QImage shot = view.Render();
  EXPECT_EQ(shot.pixel(100, 50), kGrey);
  EXPECT_EQ(shot.pixel(100, 400), kGrey);
  // The frame line lies one pixel outside the picture, at 119 above it and at 120 + 240 = 360
  // below it.
  EXPECT_EQ(shot.pixel(100, 119), qRgb(0, 0, 0));
  EXPECT_EQ(shot.pixel(100, 360), qRgb(0, 0, 0));
  // Window (100, 170) is picture (100, 50), which at zoom 0.5 is image (200, 100).
  EXPECT_EQ(shot.pixel(100, 120 + 50), qRgb(200, 100, 90));
  // Window pixels map back onto image pixels.
  double x = 100, y = 170;
  view.ViewToImage(x, y);
  EXPECT_DOUBLE_EQ(x, 200);
  EXPECT_DOUBLE_EQ(y, 100);
}

TEST_F(ImageViewTest, SmallImagesStayAtActualSizeCentred) {
  auto image = Gradient(100, 100);
  CImageView view;
  view.SetImage(image.get());
  Show(view, 800, 600);
  view.InitialUpdate();
  Settle(view, 800, 600);
  EXPECT_DOUBLE_EQ(view.Layout().GetZoom(), 1.0);
  // (800 - 100)/2 = 350 and (600 - 100)/2 = 250.
  EXPECT_EQ(view.Layout().GetOffsetX(), 350);
  EXPECT_EQ(view.Layout().GetOffsetY(), 250);
  const QImage shot = view.Render();
  EXPECT_EQ(shot.pixel(350 + 17, 250 + 33), qRgb(17, 33, 90));
  // The frame sits just outside the picture's 100 pixels, at 349 and 350 + 100 = 450.
  EXPECT_EQ(shot.pixel(349, 300), qRgb(0, 0, 0));  // the frame
  EXPECT_EQ(shot.pixel(348, 300), kGrey);
  EXPECT_EQ(shot.pixel(450, 300), qRgb(0, 0, 0));
  EXPECT_EQ(shot.pixel(451, 300), kGrey);
}

TEST_F(ImageViewTest, TinyZoomsKeepOnePixelAndOddMarginsRoundDown) {
  auto image = Gradient(100, 100);
  CImageView view;
  view.SetImage(image.get());
  Show(view, 101, 101);
  view.SetZoom(0.001, false);
  Settle(view, 101, 101);
  // 100 × 0.001 is 0.1 pixel, kept at 1, so the scale becomes 1/100. The offset is (101 - 1)/2 =
  // 50.
  EXPECT_EQ(view.Layout().GetDispWidth(), 1);
  EXPECT_EQ(view.Layout().GetDispHeight(), 1);
  EXPECT_DOUBLE_EQ(view.Layout().GetScaleX(), 0.01);
  EXPECT_EQ(view.Layout().GetOffsetX(), 50);
  view.SetZoom(0.5, false);
  // (101 - 50)/2 = 25.5, which rounds down to 25.
  EXPECT_EQ(view.Layout().GetDispWidth(), 50);
  EXPECT_EQ(view.Layout().GetOffsetX(), 25);
  EXPECT_EQ(view.Layout().GetOffsetY(), 25);
}

TEST_F(ImageViewTest, WithoutAnImageTheSurroundAndTheNote) {
  CImageView view;
  view.SetDocumentTitle("p.opj");
  Show(view, 300, 200);
  view.SetImage(nullptr);
  EXPECT_TRUE(view.windowTitle().endsWith(QStringLiteral(" - No Image Available")));
  EXPECT_EQ(view.windowTitle(), QStringLiteral("p.opj - No Image Available"));
  const QImage shot = view.Render();
  test::SaveScreenshot(&view, QStringLiteral("image-view-no-image"));
  // Grey everywhere but for the dark text in the top-left corner.
  int dark = 0, other = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y);
      // Counts dark pixels and requires all of them to lie in the top-left text area.
      if (qGray(p) < 120) {
        ++dark;
        EXPECT_LT(x, 150);
        EXPECT_LT(y, 30);
      } else if (p != kGrey) {
        ++other;
      }
    }
  EXPECT_GT(dark, 30);
  EXPECT_EQ(shot.pixel(299, 199), kGrey);
  EXPECT_EQ(shot.pixel(0, 0), kGrey);  // the text starts at (1, 1)
  // Pixels that are neither grey nor dark are anti-aliased text edges, so there are few of them.
  EXPECT_LT(other, dark * 2);          // text edges only
}

TEST_F(ImageViewTest, PaletteImagesShowTheirColours) {
  CImageFile image;
  // An 8-bit palette image of 4 x 2 pixels; row 1 is the top row.
  ASSERT_TRUE(image.Create(4, 2, 8, 0));
  const uint8_t rgb[3 * 3] = {10, 20, 30, 250, 0, 0, 0, 0, 250};
  ASSERT_TRUE(image.SetPalette(3, rgb));
  for (int x = 0; x < 4; ++x) {
    ASSERT_TRUE(image.SetPixel(x, 1, static_cast<uint8_t>(x % 3)));  // top row
    ASSERT_TRUE(image.SetPixel(x, 0, 1));
  }
  CImageView view;
  view.SetImage(&image);
  Show(view, 100, 100);
  view.SetZoom(1.0, false);
  const QImage shot = view.Render();
  const int ox = view.Layout().GetOffsetX(), oy = view.Layout().GetOffsetY();
  // The top row has indices 0, 1, 2 from the left, and the bottom row has index 1 throughout.
  EXPECT_EQ(shot.pixel(ox, oy), qRgb(10, 20, 30));
  EXPECT_EQ(shot.pixel(ox + 1, oy), qRgb(250, 0, 0));
  EXPECT_EQ(shot.pixel(ox + 2, oy), qRgb(0, 0, 250));
  EXPECT_EQ(shot.pixel(ox + 2, oy + 1), qRgb(250, 0, 0));
}

TEST_F(ImageViewTest, KeysZoomAndScroll) {
  auto image = Gradient(400, 300);
  CImageView view;
  view.SetImage(image.get());
  Show(view, 200, 150);
  view.InitialUpdate();
  Settle(view, 200, 150);
  // 400 x 300 in 200 x 150 fits at 0.5.
  EXPECT_DOUBLE_EQ(view.Layout().GetZoom(), 0.5);
  // Escape sets actual size and turns fit off.
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_DOUBLE_EQ(view.Layout().GetZoom(), 1.0);
  EXPECT_FALSE(view.Layout().GetFitMode());
  // From 1, plus gives 2 and two minus steps give 0.5, one halving or doubling per key here.
  QTest::keyClick(&view, Qt::Key_Plus);
  EXPECT_DOUBLE_EQ(view.Layout().GetZoom(), 2.0);
  QTest::keyClick(&view, Qt::Key_Minus);
  QTest::keyClick(&view, Qt::Key_Minus);
  EXPECT_DOUBLE_EQ(view.Layout().GetZoom(), 0.5);
  QTest::keyClick(&view, Qt::Key_Escape);
  // End: bottom-right; the scroll bars follow; Home: back to the top-left.
  QTest::keyClick(&view, Qt::Key_End);
  const int maxX = view.Layout().GetMaxScrollX(), maxY = view.Layout().GetMaxScrollY();
  EXPECT_GT(maxX, 0);
  EXPECT_EQ(view.Layout().GetScrollX(), maxX);
  EXPECT_EQ(view.Layout().GetScrollY(), maxY);
  EXPECT_EQ(view.horizontalScrollBar()->value(), maxX);
  const QImage shot = view.Render();
  const int w = view.viewport()->width(), h = view.viewport()->height();
  // The bottom-right window pixel shows image pixel (399, 299), with green 299 % 256.
  EXPECT_EQ(shot.pixel(w - 1, h - 1), qRgb(399 % 256, 299 % 256, 90));
  QTest::keyClick(&view, Qt::Key_Home);
  EXPECT_EQ(view.Layout().GetScrollX(), 0);
  EXPECT_EQ(view.Layout().GetScrollY(), 0);
  QTest::keyClick(&view, Qt::Key_Right);
  // Right scrolls by one line width.
  EXPECT_EQ(view.Layout().GetScrollX(), view.Layout().GetLineWidth());
  // Dragging a scroll bar scrolls the picture.
  view.verticalScrollBar()->setValue(40);
  EXPECT_EQ(view.Layout().GetScrollY(), 40);
  // At zoom 1 the top-left window pixel is image pixel (line width, 40).
  EXPECT_EQ(view.Render().pixel(0, 0), qRgb(view.Layout().GetLineWidth(), 40, 90));
  // Main-keyboard 0 turns fit back on, giving 0.5 again.
  QTest::keyClick(&view, Qt::Key_0);
  Settle(view, 200, 150);
  EXPECT_TRUE(view.Layout().GetFitMode());
  EXPECT_DOUBLE_EQ(view.Layout().GetZoom(), 0.5);
}

}  // namespace

}  // namespace lumora
