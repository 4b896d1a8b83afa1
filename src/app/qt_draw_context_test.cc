/*
 * Paints into a 24 x 24 white RGB32 image through a fresh QtDrawContext per Paint call, then reads
 * the pixels back. It checks line end points and pen styles, the half-open extent of ellipses, and
 * bottom-up bitmaps drawn upright, stretched and clipped. It also covers indexed depths, And and
 * Or transfers, rejected bitmaps, and inverted drawing that a second pass removes.
 */
#include "app/qt_draw_context.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <vector>

#include "app/gui_test_application.h"

namespace lumora {

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kBlack{0, 0, 0};

class QtDrawContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    image_ = QImage(24, 24, QImage::Format_RGB32);
    image_.fill(Qt::white);
  }

  // Paints with a fresh context over the white image.
  template <typename F>
  void Paint(F&& draw) {
    // The painter ends when this scope does, so pixels are read only after painting has finished.
    QPainter painter(&image_);
    QtDrawContext dc(painter);
    draw(dc);
  }

  Rgb At(int x, int y) const {
    QRgb p = image_.pixel(x, y);
    return {static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)),
            static_cast<uint8_t>(qBlue(p))};
  }

  // The box of the pixels that are not white: left, top, right, bottom (inclusive).
  std::vector<int> InkBox() const {
    // With no ink the box stays {1000, 1000, -1, -1}, which the rejection test relies on.
    int l = 1000, t = 1000, r = -1, b = -1;
    for (int y = 0; y < image_.height(); ++y)
      for (int x = 0; x < image_.width(); ++x)
        if (!(At(x, y) == kWhite)) {
          l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        }
    return {l, t, r, b};
  }

  QImage image_;
};

TEST_F(QtDrawContextTest, PenAndBrushAreKept) {
  Paint([](QtDrawContext& dc) {
    const Pen pen{kRed, 3, PenStyle::Dash};
    dc.SetPen(pen);
    dc.SetBrush(kBlue);
    EXPECT_EQ(dc.GetPen(), pen);
    EXPECT_EQ(dc.GetBrush(), kBlue);
  });
}

TEST_F(QtDrawContextTest, LinesFollowTheCurrentPosition) {
  Paint([](QtDrawContext& dc) {
    dc.SetPen({kRed, 1, PenStyle::Solid});
    dc.MoveTo(2, 5);
    dc.LineTo(10, 5);
    // An invisible pen moves the position without drawing.
    dc.SetPen({kRed, 1, PenStyle::Null});
    dc.LineTo(20, 20);
    dc.SetPen({kBlue, 1, PenStyle::Solid});
    dc.LineTo(20, 12);
  });
  // The line from x 2 to x 10 colours 2..9; its last point is not checked.
  for (int x = 2; x < 10; ++x) EXPECT_EQ(At(x, 5), kRed) << x;
  EXPECT_EQ(At(1, 5), kWhite);
  EXPECT_EQ(At(11, 5), kWhite);
  // The blue line runs back up from (20, 20), where the invisible pen left the position.
  for (int y = 13; y < 20; ++y) EXPECT_EQ(At(20, y), kBlue) << y;
  EXPECT_EQ(At(15, 15), kWhite);  // no diagonal
}

TEST_F(QtDrawContextTest, PenWidthsAndStyles) {
  Paint([](QtDrawContext& dc) {
    dc.SetPen({kGreen, 5, PenStyle::Dash});  // wide pens are solid
    dc.MoveTo(3, 6);
    dc.LineTo(20, 6);
    dc.SetPen({kBlue, 1, PenStyle::Dot});
    dc.MoveTo(0, 18);
    dc.LineTo(23, 18);
  });
  // A 5-pixel pen centred on y 6 covers rows 4..8.
  for (int x = 4; x < 19; ++x)
    for (int y = 4; y <= 8; ++y) EXPECT_EQ(At(x, y), kGreen) << x << "," << y;
  EXPECT_EQ(At(10, 2), kWhite);
  int dots = 0, gaps = 0;
  for (int x = 1; x < 22; ++x) (At(x, 18) == kBlue ? dots : gaps)++;
  EXPECT_GT(dots, 4);
  EXPECT_GT(gaps, 4);
}

TEST_F(QtDrawContextTest, EllipseFillsTheHalfOpenRectangle) {
  Paint([](QtDrawContext& dc) {
    dc.SetPen({kBlack, 1, PenStyle::Solid});
    dc.SetBrush(kBlue);
    dc.Ellipse(2, 3, 14, 21);
  });
  EXPECT_EQ(InkBox(), (std::vector<int>{2, 3, 13, 20}));
  EXPECT_EQ(At(8, 12), kBlue);
  EXPECT_EQ(At(2, 3), kWhite);  // the corners stay outside
  EXPECT_EQ(At(2, 12), kBlack);
}

// A 2 x 2 picture held bottom-up: red, green at the bottom; blue, white on top.
struct TinyBitmap {
  // Each row is 8 bytes: two 3-byte pixels and 2 bytes of padding, so the stride of 8 exceeds the
  // 6 bytes the width needs.
  uint8_t bits[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // bottom row: red, green (BGR), padding
  uint8_t top[8] = {255, 0, 0, 255, 255, 255, 0, 0};
  std::vector<uint8_t> memory;
  BitmapRef Ref() {
    memory.assign(bits, bits + 8);
    memory.insert(memory.end(), top, top + 8);
    // Width 2, height 2, 24 bits, stride 8, no palette; the reference points into memory, so the
    // struct must outlive it.
    return {2, 2, 24, 8, memory.data(), nullptr, 0};
  }
};

TEST_F(QtDrawContextTest, BitmapsAppearUprightAndStretchToTheNearestPixel) {
  TinyBitmap tiny;
  const BitmapRef ref = tiny.Ref();
  Paint([&](QtDrawContext& dc) {
    dc.DrawBitmap(ref, 1, 1, 2, 2, 0, 0, 2, 2, RasterOp::Copy);
    // Doubled in each direction, every source pixel becomes a 2 x 2 block from (10, 10).
    dc.DrawBitmap(ref, 10, 10, 4, 4, 0, 0, 2, 2, RasterOp::Copy);
    // The source rectangle counts from the bottom-left corner: (1, 0) is green.
    dc.DrawBitmap(ref, 20, 1, 1, 1, 1, 0, 1, 1, RasterOp::Copy);
    // A source partly outside the bitmap draws the part inside, where it belongs.
    dc.DrawBitmap(ref, 16, 16, 6, 2, -1, 1, 3, 1, RasterOp::Copy);
  });
  EXPECT_EQ(At(1, 1), kBlue);
  EXPECT_EQ(At(2, 1), kWhite);
  EXPECT_EQ(At(1, 2), kRed);
  EXPECT_EQ(At(2, 2), kGreen);
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(At(10 + d, 10 + d), kBlue);
    EXPECT_EQ(At(12 + d, 12 + d), kGreen);
    EXPECT_EQ(At(10 + d, 13 - d), kRed);
  }
  EXPECT_EQ(At(20, 1), kGreen);
  EXPECT_EQ(At(17, 16), kWhite);  // the part outside: nothing drawn
  // Clipped at the left, the source keeps its top row of blue and white, shifted by one source
  // pixel, two target pixels, to x 18.
  EXPECT_EQ(At(18, 16), kBlue);
  EXPECT_EQ(At(19, 16), kBlue);
  EXPECT_EQ(At(20, 16), kWhite);  // the bitmap's own white
  EXPECT_EQ(At(18, 18), kWhite);  // one row only
}

TEST_F(QtDrawContextTest, IndexedDepthsUseTheirColours) {
  const Rgb palette[3] = {kBlack, kWhite, kRed};
  // 0xa0 is 1010 0000, so pixels 0..3 take indices 1, 0, 1, 0, white and black in turn; one byte
  // of the stride of 4 holds all 4 pixels.
  const uint8_t one[4] = {0xa0, 0, 0, 0};  // 1 0 1 0 ...
  // High nibble first: indices 1 then 2, white then red.
  const uint8_t four[4] = {0x12, 0, 0, 0};
  const uint8_t eight[4] = {2, 7, 0, 0};  // 7 is beyond the palette: black
  Paint([&](QtDrawContext& dc) {
    dc.DrawBitmap({4, 1, 1, 4, one, palette, 3}, 0, 0, 4, 1, 0, 0, 4, 1, RasterOp::Copy);
    dc.DrawBitmap({2, 1, 4, 4, four, palette, 3}, 0, 2, 2, 1, 0, 0, 2, 1, RasterOp::Copy);
    dc.DrawBitmap({2, 1, 8, 4, eight, palette, 3}, 0, 4, 2, 1, 0, 0, 2, 1, RasterOp::Copy);
  });
  EXPECT_EQ(At(0, 0), kWhite);
  EXPECT_EQ(At(1, 0), kBlack);
  EXPECT_EQ(At(2, 0), kWhite);
  EXPECT_EQ(At(3, 0), kBlack);
  EXPECT_EQ(At(0, 2), kWhite);
  EXPECT_EQ(At(1, 2), kRed);
  EXPECT_EQ(At(0, 4), kRed);
  EXPECT_EQ(At(1, 4), kBlack);
}

TEST_F(QtDrawContextTest, AndAndOrCombineWithTheDestination) {
  const Rgb palette[2] = {kRed, kWhite};
  const uint8_t index[4] = {0, 1, 0, 0};
  image_.setPixel(0, 0, qRgb(255, 255, 255));
  image_.setPixel(1, 0, qRgb(0, 255, 0));
  image_.setPixel(0, 1, qRgb(0, 0, 255));
  image_.setPixel(1, 1, qRgb(10, 20, 30));
  Paint([&](QtDrawContext& dc) {
    // A QImage paints with the raster engine, which has the raster operations that And and Or
    // need.
    const BitmapRef ref{2, 1, 8, 4, index, palette, 2};
    dc.DrawBitmap(ref, 0, 0, 2, 1, 0, 0, 2, 1, RasterOp::And);
    dc.DrawBitmap(ref, 0, 1, 2, 1, 0, 0, 2, 1, RasterOp::Or);
  });
  EXPECT_EQ(At(0, 0), kRed);                // white AND red
  EXPECT_EQ(At(1, 0), kGreen);              // green AND white
  EXPECT_EQ(At(0, 1), (Rgb{255, 0, 255}));  // blue OR red
  EXPECT_EQ(At(1, 1), kWhite);              // anything OR white
}

TEST_F(QtDrawContextTest, BitmapsThatDoNotHoldWhatTheyClaimDrawNothing) {
  uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  Paint([&](QtDrawContext& dc) {
    // In turn: no bits, rows of 12 bytes against a stride of 6, an unsupported 16-bit depth, a
    // negative target width, and a source at x 5 that clipping leaves empty.
    dc.DrawBitmap({2, 1, 24, 6, nullptr, nullptr, 0}, 0, 0, 2, 1, 0, 0, 2, 1, RasterOp::Copy);
    dc.DrawBitmap({4, 1, 24, 6, bytes, nullptr, 0}, 0, 0, 4, 1, 0, 0, 4, 1, RasterOp::Copy);
    dc.DrawBitmap({2, 1, 16, 6, bytes, nullptr, 0}, 0, 0, 2, 1, 0, 0, 2, 1, RasterOp::Copy);
    dc.DrawBitmap({2, 1, 24, 6, bytes, nullptr, 0}, 0, 0, -2, 1, 0, 0, 2, 1, RasterOp::Copy);
    dc.DrawBitmap({2, 1, 24, 6, bytes, nullptr, 0}, 0, 0, 2, 1, 5, 0, 2, 1, RasterOp::Copy);
  });
  EXPECT_EQ(InkBox(), (std::vector<int>{1000, 1000, -1, -1}));
}

TEST_F(QtDrawContextTest, InvertedDrawingUndoesItself) {
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) image_.setPixel(x, y, qRgb(x * 10, y * 10, 77));
  const QImage before = image_.copy();
  Paint([&](QtDrawContext& dc) {
    EXPECT_TRUE(dc.SetDrawMode(DrawMode::Invert));
    EXPECT_EQ(dc.GetDrawMode(), DrawMode::Invert);
    dc.Ellipse(5, 5, 11, 11);
  });
  // The centre of the disc is inverted, a pixel outside it is not.
  EXPECT_EQ(At(8, 8), (Rgb{255 - 80, 255 - 80, 255 - 77}));
  EXPECT_EQ(At(2, 2), (Rgb{20, 20, 77}));
  Paint([&](QtDrawContext& dc) {
    ASSERT_TRUE(dc.SetDrawMode(DrawMode::Invert));
    dc.Ellipse(5, 5, 11, 11);
    dc.MoveTo(0, 20);
    dc.LineTo(20, 20);
    // The position is moved back first because LineTo leaves it at the end point; the second line
    // then covers the first exactly.
    dc.MoveTo(0, 20);
    dc.LineTo(20, 20);
  });
  EXPECT_EQ(image_, before);
}

}  // namespace

}  // namespace lumora
