// BMP reading and writing against byte files built by hand in the test.

#include <gtest/gtest.h>

#include <vector>

#include "images/image_codecs.h"
#include "testing/bytes.h"
#include "testing/files.h"

namespace lumora {

using test::Append16;
using test::Append32;
using test::ReadBytes;
using test::ScratchPath;
using test::WriteBytes;

namespace {

std::vector<uint8_t> InfoHeader(int width, int height, int bpp, uint32_t compression,
                                uint32_t sizeImage, uint32_t colours) {
  std::vector<uint8_t> v;
  Append32(v, 40);
  Append32(v, static_cast<uint32_t>(width));
  Append32(v, static_cast<uint32_t>(height));
  Append16(v, 1);
  Append16(v, static_cast<uint32_t>(bpp));
  Append32(v, compression);
  Append32(v, sizeImage);
  Append32(v, 0);
  Append32(v, 0);
  Append32(v, colours);
  Append32(v, 0);
  return v;
}

std::vector<uint8_t> FileHeader(uint32_t size, uint32_t offBits) {
  std::vector<uint8_t> v = {'B', 'M'};
  Append32(v, size);
  Append32(v, 0);
  Append32(v, offBits);
  return v;
}

void ExpectRgb(const CImageImpl& image, int x, int y, Rgb expected) {
  uint8_t r = 0, g = 0, b = 0;
  ASSERT_EQ(image.GetPixelRGB(x, y, r, g, b), 1) << x << "," << y;
  EXPECT_EQ((Rgb{r, g, b}), expected) << x << "," << y;
}

// A 3 x 2 true-colour file: bottom row red, green, blue; top row white, black, grey.
std::vector<uint8_t> TrueColourFile() {
  std::vector<uint8_t> rows = {0,   0,   255, 0, 255, 0, 255, 0,   0,   0, 0, 0,   // bottom row
                               255, 255, 255, 0, 0,   0, 128, 128, 128, 0, 0, 0};  // top row
  std::vector<uint8_t> file = FileHeader(14 + 40 + 24, 54);
  std::vector<uint8_t> info = InfoHeader(3, 2, 24, 0, 24, 0);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

TEST(BmpCodec, TrueColourFileRoundTripsByteForByte) {
  std::vector<uint8_t> file = TrueColourFile();
  std::string in = ScratchPath("in.bmp"), out = ScratchPath("out.bmp");
  WriteBytes(in, file);
  CBmpImage image;
  ASSERT_EQ(image.Read(in), 1);
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 2);
  EXPECT_EQ(image.GetBpp(), 24);
  EXPECT_EQ(image.GetColourType(), 2);
  ExpectRgb(image, 0, 0, {255, 0, 0});
  ExpectRgb(image, 2, 0, {0, 0, 255});
  ExpectRgb(image, 0, 1, {255, 255, 255});
  ExpectRgb(image, 2, 1, {128, 128, 128});
  ASSERT_EQ(image.Write(out), 1);
  EXPECT_EQ(ReadBytes(out), file);
}

TEST(BmpCodec, TopDownRowsAreStoredBottomUp) {
  std::vector<uint8_t> file = TrueColourFile();
  // Negate the height and swap the two rows.
  file[22] = 0xFE, file[23] = 0xFF, file[24] = 0xFF, file[25] = 0xFF;
  std::swap_ranges(file.begin() + 54, file.begin() + 66, file.begin() + 66);
  std::string in = ScratchPath("topdown.bmp");
  WriteBytes(in, file);
  CBmpImage image;
  ASSERT_EQ(image.Read(in), 1);
  EXPECT_EQ(image.GetHeight(), 2);
  EXPECT_EQ(image.GetHeader().biHeight, 2);
  ExpectRgb(image, 0, 0, {255, 0, 0});
  ExpectRgb(image, 0, 1, {255, 255, 255});
}

TEST(BmpCodec, HeaderlessAndCoreHeaderBitmapsLoad) {
  // A bare 8-bit bitmap with a 3-entry colour table: 5 x 2, index = x + y.
  std::vector<uint8_t> bare = InfoHeader(5, 2, 8, 0, 0, 3);
  for (Rgb c : {Rgb{10, 20, 30}, Rgb{40, 50, 60}, Rgb{70, 80, 90}})
    bare.insert(bare.end(), {c.b, c.g, c.r, 0});
  for (int y = 0; y < 2; ++y)
    bare.insert(bare.end(), {uint8_t(y), uint8_t(y + 1), 2, 0, 1, 0, 0, 0});
  std::string path = ScratchPath("bare.dib");
  WriteBytes(path, bare);
  CBmpImage image;
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetColourType(), 3);
  ASSERT_NE(image.GetPalette(), nullptr);
  EXPECT_EQ(image.GetPalette()->GetEntryCount(), 3);
  EXPECT_EQ(image.GetPixel(1, 1), 2);
  ExpectRgb(image, 1, 0, {40, 50, 60});
  ExpectRgb(image, 2, 1, {70, 80, 90});
  EXPECT_EQ(image.GetColourTableIndex(2), 2);  // index mode

  // A core header (12 bytes, 3-byte table entries) with a file header, 1 bit deep.
  std::vector<uint8_t> core = FileHeader(0, 14 + 12 + 6);
  Append32(core, 12);
  Append16(core, 10);  // width
  Append16(core, 2);   // height
  Append16(core, 1);
  Append16(core, 1);
  core.insert(core.end(), {0, 0, 0, 255, 255, 255});  // black, white
  core.insert(core.end(), {0xA0, 0x40, 0, 0, 0xFF, 0xC0, 0, 0});
  WriteBytes(path, core);
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetWidth(), 10);
  EXPECT_EQ(image.GetBpp(), 1);
  ExpectRgb(image, 0, 0, {255, 255, 255});
  ExpectRgb(image, 1, 0, {0, 0, 0});
  ExpectRgb(image, 2, 0, {255, 255, 255});
  ExpectRgb(image, 9, 0, {255, 255, 255});
  ExpectRgb(image, 8, 0, {0, 0, 0});
  ExpectRgb(image, 9, 1, {255, 255, 255});
  ExpectRgb(image, 8, 1, {255, 255, 255});
  ExpectRgb(image, 7, 1, {255, 255, 255});
  ExpectRgb(image, 0, 1, {255, 255, 255});
}

TEST(BmpCodec, HeaderlessTrueColourBitmapSkipsItsColourTable) {
  // A bare 2 x 1 true-colour bitmap that carries a 2-entry colour table (biClrUsed 2)
  // between its header and its row: the row follows the table.
  std::vector<uint8_t> bare = InfoHeader(2, 1, 24, 0, 8, 2);
  bare.insert(bare.end(), {9, 9, 9, 0, 7, 7, 7, 0});
  bare.insert(bare.end(), {30, 20, 10, 60, 50, 40, 0, 0});  // (10, 20, 30), (40, 50, 60)
  std::string path = ScratchPath("bare24.dib");
  WriteBytes(path, bare);
  CBmpImage image;
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetBpp(), 24);
  ExpectRgb(image, 0, 0, {10, 20, 30});
  ExpectRgb(image, 1, 0, {40, 50, 60});
}

TEST(BmpCodec, RunLengthDataIsExpanded) {
  // RLE8, 6 x 3: a run, a literal, end of line; a move; end of bitmap.
  std::vector<uint8_t> data = {3, 7, 0, 3, 1, 2, 3, 0, 0, 0,  // row 0: 7 7 7 1 2 3
                               0, 2, 2, 1,                    // move to (2, 2)
                               2, 9, 0, 1};                   // row 2: . . 9 9
  std::vector<uint8_t> file = InfoHeader(6, 3, 8, 1, static_cast<uint32_t>(data.size()), 2);
  file.insert(file.end(), {0, 0, 0, 0, 255, 255, 255, 0});
  file.insert(file.end(), data.begin(), data.end());
  std::string path = ScratchPath("rle.bmp");
  WriteBytes(path, file);
  CBmpImage image;
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetHeader().biCompression, 0u);
  const int expected[3][6] = {{7, 7, 7, 1, 2, 3}, {0, 0, 0, 0, 0, 0}, {0, 0, 9, 9, 0, 0}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(image.GetPixel(x, y), expected[y][x]) << x << "," << y;
}

TEST(BmpCodec, RunsPastTheRowEndAreDropped) {
  // RLE8, 2 x 2. Row 0: a run of 3 (one pixel too many), a literal of 3 (one too
  // many), end of line. Row 1: a move far past the end, then more than 2^31 / 255
  // runs, whose column would pass INT_MAX if it kept counting.
  std::vector<uint8_t> data = {3, 1,                // row 0: 1 1, the third pixel dropped
                               0, 3, 2,   2, 2, 0,  // a literal of three past the end, dropped
                               0, 0,                // end of line
                               0, 2, 250, 0};       // row 1: a move far past the end
  for (int i = 0; i < 8500000; ++i) data.insert(data.end(), {255, 1});
  data.insert(data.end(), {0, 1});
  std::vector<uint8_t> file = InfoHeader(2, 2, 8, 1, 0, 3);
  file.insert(file.end(), {0, 0, 0, 0, 255, 255, 255, 0, 9, 9, 9, 0});
  file.insert(file.end(), data.begin(), data.end());
  std::string path = ScratchPath("rle_overflow.bmp");
  WriteBytes(path, file);
  CBmpImage image;
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetPixel(0, 0), 1);
  EXPECT_EQ(image.GetPixel(1, 0), 1);
  EXPECT_EQ(image.GetPixel(0, 1), 0);
  EXPECT_EQ(image.GetPixel(1, 1), 0);
}

TEST(BmpCodec, RunLengthHeaderClaimingFarMoreThanItsDataIsRefused) {
  // 1 x 2^28 (a gigabyte of padded rows) from an end of bitmap: refused before the
  // block is allocated (this test program fails on a larger allocation). The same
  // data under a header of 1 x 100000 loads, all zero.
  for (int height : {1 << 28, 100000}) {
    std::vector<uint8_t> file = InfoHeader(1, height, 8, 1, 2, 2);
    file.insert(file.end(), {0, 0, 0, 0, 255, 255, 255, 0, 0, 1});
    std::string path = ScratchPath("rle_tall.bmp");
    WriteBytes(path, file);
    CBmpImage image;
    ASSERT_EQ(image.Read(path), height == 100000 ? 1 : 0) << height;
  }
}

TEST(BmpCodec, PaletteImageIsWrittenWithColourTable) {
  CBmpImage image;
  ASSERT_TRUE(image.Create(2, 1, 8, -1));
  uint8_t rgb[6] = {1, 2, 3, 250, 251, 252};
  ASSERT_TRUE(image.SetPalette(2, rgb));
  image.SetPixel(1, 0, 1);
  std::string path = ScratchPath("pal.bmp");
  ASSERT_EQ(image.Write(path), 1);
  std::vector<uint8_t> bytes = ReadBytes(path);
  std::vector<uint8_t> expected = FileHeader(14 + 40 + 1024 + 4, 14 + 40 + 1024);
  std::vector<uint8_t> info = InfoHeader(2, 1, 8, 0, 4, 256);
  expected.insert(expected.end(), info.begin(), info.end());
  expected.insert(expected.end(), {3, 2, 1, 0, 252, 251, 250, 0});
  expected.resize(expected.size() + 254 * 4, 0);  // beyond the palette: black
  expected.insert(expected.end(), {0, 1, 0, 0});
  EXPECT_EQ(bytes, expected);
  // The table is back in index mode, the palette unchanged.
  EXPECT_EQ(image.GetColourTableIndex(1), 1);

  CBmpImage back;
  ASSERT_EQ(back.Read(path), 1);
  EXPECT_EQ(back.GetPixel(1, 0), 1);
  ExpectRgb(back, 1, 0, {250, 251, 252});
}

TEST(BmpCodec, OneBitImageKeepsTableAndRowsApart) {
  CBmpImage image;
  ASSERT_TRUE(image.Create(9, 2, 1, 0));
  ASSERT_TRUE(image.SetGreyPalette(2));
  image.GetBits()[0] = 0x80;                      // pixel (0, 0)
  image.GetBits()[image.GetStride() + 1] = 0x80;  // pixel (8, 1)
  std::string path = ScratchPath("one.bmp");
  ASSERT_EQ(image.Write(path), 1);
  CBmpImage back;
  ASSERT_EQ(back.Read(path), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) {
      uint8_t expected = (x == 0 && y == 0) || (x == 8 && y == 1) ? 128 : 0;
      ExpectRgb(back, x, y, {expected, expected, expected});
    }
}

}  // namespace

}  // namespace lumora
