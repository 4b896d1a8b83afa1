// JPEG reading and writing: round trips within a small tolerance, the colour
// layout of written files checked with libjpeg directly.

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "images/image_codecs.h"
#include "testing/files.h"

namespace lumora {

using test::ReadBytes;
using test::ScratchPath;
using test::WriteBytes;

namespace {

// Number of components and colour space of a JPEG file, read by libjpeg.
bool FileLayout(const std::string& path, int& components, J_COLOR_SPACE& space) {
  // Returns false only when the file cannot be opened. It reads just the header: num_components
  // and jpeg_color_space are filled in by jpeg_read_header, and no decompression is started, so
  // the object is destroyed right after.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  components = cinfo.num_components;
  space = cinfo.jpeg_color_space;
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return true;
}

// Writes a one-component JPEG of a horizontal ramp with libjpeg.
void WriteGreyJpeg(const std::string& path, int width, int height) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(width);
  // Ramp: each column maps to 0..255 linearly. For width 52, x=26 gives 26*255/51 = 130 and x=51
  // gives 255. A width of 1 would divide by zero, so width must be at least 2.
  for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(x * 255 / (width - 1));
  // Each jpeg_write_scanlines call advances next_scanline by one. The same row is written every
  // time, so all rows are identical and the picture varies only across.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
}

Rgb PixelRgb(const CImageImpl& image, int x, int y) {
  uint8_t r = 0, g = 0, b = 0;
  // A failed lookup is recorded as a test failure, and the pixel then comes back as black.
  EXPECT_EQ(image.GetPixelRGB(x, y, r, g, b), 1);
  return {r, g, b};
}

TEST(JpegCodec, ColourRoundTripStaysClose) {
  CJpegImage image;
  const int w = 64, h = 48;
  ASSERT_TRUE(image.Create(w, h, 24, -1));
  auto colour = [](int x, int y) {
    // No channel wraps. x*4 reaches at most 252 and y*5 at most 235. The blue channel, 128+(x-y),
    // stays between 81 and 191.
    return Rgb{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5),
               static_cast<uint8_t>(128 + (x - y))};
  };
  // y counts from the bottom: a smooth picture whose top and bottom differ.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.SetPixelRGB(x, y, colour(x, y).r, colour(x, y).g, colour(x, y).b);
  std::string path = ScratchPath("round.jpg");
  ASSERT_EQ(image.Write(path), 1);
  int components = 0;
  J_COLOR_SPACE space;
  ASSERT_TRUE(FileLayout(path, components, space));
  // Three components means the 24-bit image went out as colour rather than grey.
  EXPECT_EQ(components, 3);

  CJpegImage back;
  ASSERT_EQ(back.Read(path), 1);
  EXPECT_EQ(back.GetBpp(), 24);
  EXPECT_EQ(back.GetColourType(), 2);
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb a = colour(x, y), b = PixelRgb(back, x, y);
      // worst is the largest difference in any single channel over every pixel. The bound of 4
      // allows for JPEG's lossy compression.
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
  EXPECT_LE(worst, 4);
}

TEST(JpegCodec, GreyPaletteImageIsWrittenAsColour) {
  CJpegImage image;
  ASSERT_TRUE(image.Create(16, 16, 8, -1));
  ASSERT_TRUE(image.SetGreyPalette(256));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) image.SetPixel(x, y, static_cast<uint8_t>(16 * x));
  std::string path = ScratchPath("grey_as_colour.jpg");
  ASSERT_EQ(image.Write(path), 1);
  int components = 0;
  J_COLOR_SPACE space;
  ASSERT_TRUE(FileLayout(path, components, space));
  EXPECT_EQ(components, 3);
  // Grey content is still stored as three YCbCr components, not as a one-component grayscale file.
  EXPECT_EQ(space, JCS_YCbCr);
  CJpegImage back;
  ASSERT_EQ(back.Read(path), 1);
  Rgb c = PixelRgb(back, 5, 5);
  EXPECT_NEAR(c.r, 80, 4);
  EXPECT_NEAR(c.g, 80, 4);
  EXPECT_NEAR(c.b, 80, 4);
}

TEST(JpegCodec, GreyFileLoadsWithGreyPalette) {
  std::string path = ScratchPath("grey.jpg");
  WriteGreyJpeg(path, 52, 8);
  CJpegImage image;
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetBpp(), 8);
  EXPECT_EQ(image.GetColourType(), 3);
  ASSERT_NE(image.GetPalette(), nullptr);
  EXPECT_EQ(image.GetPalette()->GetEntryCount(), 256);
  // Rows are identical, so the row chosen does not matter. Column 26 should read 26*255/51 = 130
  // within 2.
  EXPECT_NEAR(image.GetPixel(0, 7), 0, 2);
  EXPECT_NEAR(image.GetPixel(51, 0), 255, 2);
  EXPECT_NEAR(image.GetPixel(26, 3), 26 * 255 / 51, 2);
}

TEST(JpegCodec, FailuresAreResults) {
  // Wider than the format allows: the library's error fails the write.
  CJpegImage wide;
  // Create only builds the image in memory. The JPEG frame header stores width in 16 bits, so
  // 70000 cannot be written.
  ASSERT_TRUE(wide.Create(70000, 1, 24, -1));
  EXPECT_EQ(wide.Write(ScratchPath("wide.jpg")), 0);

  // A file cut short fails instead of loading with a grey remainder.
  CJpegImage image;
  ASSERT_TRUE(image.Create(64, 64, 24, -1));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) image.SetPixelRGB(x, y, x * 3, y * 3, static_cast<uint8_t>(x * y));
  std::string path = ScratchPath("cut.jpg");
  ASSERT_EQ(image.Write(path), 1);
  std::vector<uint8_t> bytes = ReadBytes(path);
  // Halving keeps the headers but drops half of the compressed data and the end marker.
  bytes.resize(bytes.size() / 2);
  WriteBytes(path, bytes);
  CJpegImage back;
  EXPECT_EQ(back.Read(path), 0);
  // A path that was never written also reads as 0.
  EXPECT_EQ(back.Read(ScratchPath("missing.jpg")), 0);
}

}  // namespace

}  // namespace lumora
