// Binary PGM and PPM against byte files built by hand in the test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "images/image_codecs.h"
#include "testing/files.h"

namespace lumora {

using test::ReadBytes;
using test::ScratchPath;
using test::WriteBytes;

namespace {

// Concatenates a text header and raw sample bytes into one file's contents.
std::vector<uint8_t> Bytes(const std::string& header, std::vector<uint8_t> data) {
  std::vector<uint8_t> v(header.begin(), header.end());
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

// A failed GetPixelRGB is reported by EXPECT_EQ, and the zero-initialised values are returned.
Rgb PixelRgb(const CImageImpl& image, int x, int y) {
  uint8_t r = 0, g = 0, b = 0;
  EXPECT_EQ(image.GetPixelRGB(x, y, r, g, b), 1);
  return {r, g, b};
}

TEST(PnmCodec, TwoByTwoPpm) {
  std::string path = ScratchPath("two.ppm");
  WriteBytes(path, Bytes("P6\n2 2\n255\n", {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
  CPnmImage image;
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetParameter(), 6);
  EXPECT_EQ(image.GetBpp(), 24);
  EXPECT_EQ(image.GetColourType(), 2);
  // The file's first row is the top, so its first two pixels land on image row 1 of 2.
  EXPECT_EQ(PixelRgb(image, 0, 1), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelRgb(image, 1, 1), (Rgb{0, 255, 0}));
  EXPECT_EQ(PixelRgb(image, 0, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(PixelRgb(image, 1, 0), (Rgb{255, 255, 255}));
  // Memory holds blue, green, red.
  EXPECT_EQ(image.GetBits()[image.GetStride() + 0], 0);
  // Row 1, pixel 0 is red: byte 0 is its blue 0 and byte 2 its red 255.
  EXPECT_EQ(image.GetBits()[image.GetStride() + 2], 255);
}

TEST(PnmCodec, HeaderVariants) {
  // Six bytes, exactly 3 x 2 one-byte samples.
  const std::vector<uint8_t> grey = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* header;
    int result;
  } cases[] = {
      {"P5\n3 2\n255\n", 1},
      {"P5\n# made by hand\n3 2\n255\n", 1},
      {"P5\n3 2\n# comment after the size\n255\n", 0},
      {"P2\n3 2\n255\n", 0},
      {"P4\n3 2\n", 0},
      {"P5\n3 2\n65535\n", 0},  // two-byte samples are not read
      {"P5\n3\n255\n", 0},
      {"P5\n-3 2\n255\n", 0},
      {"P5\n3 3\n255\n", 0},  // more rows than the file holds
      {"Q5\n3 2\n255\n", 0},
  };
  // A valid header has one comment-free line each for the size and the maximum, after any leading
  // comments. Two-byte maxima, missing or negative sizes, other magic numbers and files shorter
  // than w * h * channels all fail.
  for (const Case& c : cases) {
    std::string path = ScratchPath("header.pgm");
    WriteBytes(path, Bytes(c.header, grey));
    CPnmImage image;
    EXPECT_EQ(image.Read(path), c.result) << c.header;
    if (c.result) {
      EXPECT_EQ(image.GetParameter(), 5);
      EXPECT_EQ(image.GetColourType(), 3);
      // File row 0, holding (1, 2, 3), is image row 1, so (0, 1) is 1 and (2, 0) is the last byte,
      // 6.
      EXPECT_EQ(image.GetPixel(0, 1), 1);
      EXPECT_EQ(image.GetPixel(2, 0), 6);
      EXPECT_EQ(PixelRgb(image, 2, 0), (Rgb{6, 6, 6}));
    }
  }
}

TEST(PnmCodec, TypeFollowsTheName) {
  CImageFile image;
  // An 8-bit image with a 256-level grey palette, saved under four names.
  ASSERT_TRUE(image.Create(2, 1, 8, -1));
  ASSERT_TRUE(image.GetImpl()->SetGreyPalette(256));
  image.SetPixel(0, 0, 10);
  image.SetPixel(1, 0, 200);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"upper.PGM", Bytes("P5\n2 1\n255\n", {10, 200})},
      {"lower.pgm", Bytes("P5\n2 1\n255\n", {10, 200})},
      {"colour.ppm", Bytes("P6\n2 1\n255\n", {10, 10, 10, 200, 200, 200})},
      {"other.pnm", Bytes("P6\n2 1\n255\n", {10, 10, 10, 200, 200, 200})},
  };
  // Only a name ending in .pgm, in any letter case, gives P5 with one byte per pixel. Other
  // endings give P6, with each grey value repeated as R, G and B.
  for (const Case& c : cases) {
    std::string path = ScratchPath(c.name);
    ASSERT_EQ(image.Save(path, ImageFormatCode::Pnm), 1) << c.name;
    EXPECT_EQ(image.GetFormat(), ImageFormatCode::Pnm);
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.name;
  }
}

TEST(PnmCodec, ColourRoundTripAndGreyRefusal) {
  CPnmImage image;
  ASSERT_TRUE(image.Create(3, 2, 24, -1));
  const Rgb colours[6] = {{1, 2, 3},    {4, 5, 6},    {7, 8, 9},
                          {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
  for (int i = 0; i < 6; ++i)
    image.SetPixelRGB(i % 3, 1 - i / 3, colours[i].r, colours[i].g, colours[i].b);
  std::string path = ScratchPath("colour.ppm");
  ASSERT_EQ(image.Write(path), 1);
  EXPECT_EQ(ReadBytes(path), Bytes("P6\n3 2\n255\n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                      15, 16, 17, 18}));
  RecordingMessageSink messages;
  std::string grey = ScratchPath("refused.pgm");
  // Removed first, so an empty read shows that the refused write created no file.
  std::remove(grey.c_str());
  EXPECT_EQ(image.Write(grey), 0);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"PGM Images must be 8 bit or less"});
  EXPECT_TRUE(ReadBytes(grey).empty());
}

}  // namespace

}  // namespace lumora
