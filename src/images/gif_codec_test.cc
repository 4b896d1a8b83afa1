// GIF reading and writing, checked against giflib as an independent decoder and
// encoder.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "images/image_codecs.h"
#include "testing/files.h"

namespace lumora {

using test::ReadBytes;
using test::ScratchPath;

namespace {

struct GifPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // top row first
  std::vector<Rgb> colours;
};

// Decodes the last image of a file with giflib.
bool DecodeWithGiflib(const std::string& path, GifPicture& out) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return false;
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
  if (ok) {
    const SavedImage& image = gif->SavedImages[gif->ImageCount - 1];
    out.width = image.ImageDesc.Width;
    out.height = image.ImageDesc.Height;
    out.pixels.assign(image.RasterBits, image.RasterBits + out.width * out.height);
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    out.colours.clear();
    for (int i = 0; map && i < map->ColorCount; ++i)
      out.colours.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  }
  DGifCloseFile(gif, &error);
  return ok;
}

struct GiflibImage {
  int width, height;
  std::vector<uint8_t> pixels;  // top row first
  bool interlaced = false;
  int transparent = -1;
  std::vector<Rgb> local = {};  // a local colour table when not empty
};

// Writes a GIF89a with giflib: a global table, then the images in order.
bool EncodeWithGiflib(const std::string& path, const std::vector<Rgb>& colours,
                      const std::vector<GiflibImage>& images) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  EGifSetGifVersion(gif, true);
  std::vector<GifColorType> table;
  for (const Rgb& c : colours) table.push_back({c.r, c.g, c.b});
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(table.size()), table.data());
  bool ok = EGifPutScreenDesc(gif, images[0].width, images[0].height, 8, 0, map) == GIF_OK;
  for (const GiflibImage& image : images) {
    if (image.transparent >= 0) {
      GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(image.transparent)};
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    std::vector<GifColorType> localTable;
    for (const Rgb& c : image.local) localTable.push_back({c.r, c.g, c.b});
    ColorMapObject* localMap =
        localTable.empty()
            ? nullptr
            : GifMakeMapObject(static_cast<int>(localTable.size()), localTable.data());
    ok = ok && EGifPutImageDesc(gif, 0, 0, image.width, image.height, image.interlaced, localMap) ==
                   GIF_OK;
    if (localMap) GifFreeMapObject(localMap);
    std::vector<int> order;
    if (image.interlaced) {
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < image.height; y += step[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < image.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> line(image.pixels.begin() + y * image.width,
                                     image.pixels.begin() + (y + 1) * image.width);
      ok = ok && EGifPutLine(gif, line.data(), image.width) == GIF_OK;
    }
  }
  GifFreeMapObject(map);
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  return ok;
}

std::vector<Rgb> RandomColours(int n) {
  std::vector<Rgb> colours(n);
  for (Rgb& c : colours)
    c = {static_cast<uint8_t>(std::rand()), static_cast<uint8_t>(std::rand()),
         static_cast<uint8_t>(std::rand())};
  return colours;
}

// Noise mixed with runs, so that the encoder's table fills and clears several times.
std::vector<uint8_t> TestPixels(int width, int height, int levels) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>((i / 7) % 5 == 0 ? std::rand() % levels : (i / 13) % levels);
  return pixels;
}

// Our pixels, top row first, for comparison with the other decoder.
std::vector<uint8_t> TopDownIndices(const CImageImpl& image) {
  std::vector<uint8_t> out;
  for (int y = image.GetHeight() - 1; y >= 0; --y)
    for (int x = 0; x < image.GetWidth(); ++x)
      out.push_back(static_cast<uint8_t>(image.GetPixel(x, y)));
  return out;
}

TEST(GifCodec, OurFilesDecodeEquallyWithGiflib) {
  struct Case {
    int width, height, levels;
  } cases[] = {{1, 1, 2}, {4, 2, 256}, {300, 200, 256}, {257, 33, 7}, {640, 480, 64}};
  for (const Case& c : cases) {
    CGifImage image;
    ASSERT_TRUE(image.Create(c.width, c.height, 8, -1));
    std::vector<Rgb> colours = RandomColours(c.levels);
    std::vector<uint8_t> rgb;
    for (const Rgb& col : colours) rgb.insert(rgb.end(), {col.r, col.g, col.b});
    ASSERT_TRUE(image.SetPalette(c.levels, rgb.data()));
    std::vector<uint8_t> pixels = TestPixels(c.width, c.height, c.levels);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        image.SetPixel(x, c.height - 1 - y, pixels[static_cast<size_t>(y) * c.width + x]);
    std::string path = ScratchPath("ours.gif");
    ASSERT_EQ(image.Write(path), 1);

    GifPicture decoded;
    ASSERT_TRUE(DecodeWithGiflib(path, decoded)) << c.width << "x" << c.height;
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_EQ(decoded.pixels, pixels) << c.width << "x" << c.height;
    ASSERT_EQ(decoded.colours.size(), 256u);
    for (int i = 0; i < 256; ++i)
      EXPECT_EQ(decoded.colours[i], i < c.levels ? colours[i] : Rgb{}) << i;

    CGifImage back;
    ASSERT_EQ(back.Read(path), 1);
    EXPECT_EQ(TopDownIndices(back), pixels);
  }
}

TEST(GifCodec, GiflibFilesDecodeEquallyWithOurs) {
  std::vector<Rgb> colours = RandomColours(256);
  struct Case {
    const char* name;
    std::vector<GiflibImage> images;
  };
  std::vector<Case> cases = {
      {"plain", {{123, 77, TestPixels(123, 77, 256)}}},
      {"interlaced", {{64, 45, TestPixels(64, 45, 256), true}}},
      {"interlaced tall", {{3, 10, TestPixels(3, 10, 256), true}}},
      {"multi-image", {{20, 10, TestPixels(20, 10, 256)}, {31, 17, TestPixels(31, 17, 50), true}}},
  };
  for (const Case& c : cases) {
    std::string path = ScratchPath("giflib.gif");
    ASSERT_TRUE(EncodeWithGiflib(path, colours, c.images)) << c.name;
    CGifImage image;
    ASSERT_EQ(image.Read(path), 1) << c.name;
    const GiflibImage& last = c.images.back();
    EXPECT_EQ(image.GetWidth(), last.width) << c.name;
    EXPECT_EQ(image.GetHeight(), last.height) << c.name;
    EXPECT_EQ(TopDownIndices(image), last.pixels) << c.name;
    ASSERT_NE(image.GetPalette(), nullptr);
    EXPECT_EQ(image.GetPalette()->entries, colours) << c.name;
    EXPECT_EQ(image.GetTransparentIndex(), -1);
    EXPECT_EQ(image.GetColourType(), 3);
  }
}

TEST(GifCodec, SmallCodeSizesFromGiflib) {
  // giflib picks the minimum code size from the table: 2 bits for 4 colours, 5 for 32.
  for (int colours : {2, 4, 32}) {
    std::vector<Rgb> table = RandomColours(colours);
    GiflibImage image{29, 13, TestPixels(29, 13, colours)};
    std::string path = ScratchPath("small.gif");
    ASSERT_TRUE(EncodeWithGiflib(path, table, {image}));
    CGifImage ours;
    ASSERT_EQ(ours.Read(path), 1) << colours;
    EXPECT_EQ(TopDownIndices(ours), image.pixels) << colours;
    EXPECT_EQ(ours.GetPalette()->entries, table) << colours;
  }
  // A local table replaces the global one for its image.
  std::vector<Rgb> local = RandomColours(8);
  GiflibImage image{10, 5, TestPixels(10, 5, 8), false, -1, local};
  std::string path = ScratchPath("local.gif");
  ASSERT_TRUE(EncodeWithGiflib(path, RandomColours(256), {image}));
  CGifImage ours;
  ASSERT_EQ(ours.Read(path), 1);
  EXPECT_EQ(TopDownIndices(ours), image.pixels);
  EXPECT_EQ(ours.GetPalette()->entries, local);
}

TEST(GifCodec, InterlacedLinesLandInPassOrder) {
  // Line k of the data holds the value k: the row that receives line k shows it.
  GiflibImage image{2, 10, std::vector<uint8_t>(20), true};
  const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  for (int k = 0; k < 10; ++k) image.pixels[order[k] * 2] = image.pixels[order[k] * 2 + 1] = k;
  std::string path = ScratchPath("interlaced.gif");
  ASSERT_TRUE(EncodeWithGiflib(path, RandomColours(16), {image}));
  CGifImage ours;
  ASSERT_EQ(ours.Read(path), 1);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(ours.GetPixel(1, 9 - order[k]), k) << "line " << k;
}

TEST(GifCodec, TransparentIndexGetsBlackAndWhiteFill) {
  std::vector<Rgb> colours = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  GiflibImage frame{5, 3, TestPixels(5, 3, 4), false, 2};
  std::string path = ScratchPath("transparent.gif");
  ASSERT_TRUE(EncodeWithGiflib(path, colours, {frame}));
  CGifImage image;
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetTransparentIndex(), 2);
  EXPECT_EQ(TopDownIndices(image), frame.pixels);
  ASSERT_NE(image.GetPalette(), nullptr);
  const std::vector<Rgb>& p = image.GetPalette()->entries;
  ASSERT_EQ(p.size(), 256u);
  EXPECT_EQ(p[0], colours[0]);
  EXPECT_EQ(p[1], colours[1]);
  EXPECT_EQ(p[2], (Rgb{0, 0, 0}));
  EXPECT_EQ(p[3], colours[3]);
  for (int i = 4; i < 256; ++i) EXPECT_EQ(p[i], (Rgb{255, 255, 255})) << i;

  // A full table without pure white gets white in its last entry.
  std::vector<Rgb> full(256, Rgb{1, 2, 3});
  ASSERT_TRUE(EncodeWithGiflib(path, full, {frame}));
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetPalette()->entries[255], (Rgb{255, 255, 255}));
  EXPECT_EQ(image.GetPalette()->entries[254], (Rgb{1, 2, 3}));
}

TEST(GifCodec, HeaderBytesAndFirstClearCode) {
  CGifImage image;
  ASSERT_TRUE(image.Create(4, 2, 8, -1));
  ASSERT_TRUE(image.SetGreyPalette(256));
  std::string path = ScratchPath("header.gif");
  ASSERT_EQ(image.Write(path), 1);
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_GT(bytes.size(), 13u + 768 + 10 + 1 + 3);
  const uint8_t screen[13] = {'G', 'I', 'F', '8', '7', 'a', 4, 0, 2, 0, 0xE7, 0, 0};
  EXPECT_EQ(0, std::memcmp(bytes.data(), screen, 13));
  EXPECT_EQ(bytes[13 + 3 * 5], 5);  // grey ramp, red of entry 5
  const uint8_t descriptor[11] = {',', 0, 0, 0, 0, 4, 0, 2, 0, 0, 8};
  EXPECT_EQ(0, std::memcmp(bytes.data() + 13 + 768, descriptor, 11));
  size_t data = 13 + 768 + 11;
  EXPECT_GT(bytes[data], 0);          // first sub-block length
  EXPECT_EQ(bytes[data + 1], 0x00);   // low 8 bits of 256
  EXPECT_EQ(bytes[data + 2] & 1, 1);  // its ninth bit
  EXPECT_EQ(bytes[bytes.size() - 1], ';');
  EXPECT_EQ(bytes[bytes.size() - 2], 0);
}

TEST(GifCodec, SubBlocksHoldAtMost254Bytes) {
  CGifImage image;
  ASSERT_TRUE(image.Create(200, 200, 8, -1));
  std::vector<uint8_t> noise = TestPixels(200, 200, 256);
  for (int i = 0; i < 200 * 200; ++i) image.SetPixel(i % 200, i / 200, noise[i]);
  std::string path = ScratchPath("blocks.gif");
  ASSERT_EQ(image.Write(path), 1);
  std::vector<uint8_t> bytes = ReadBytes(path);
  size_t pos = 13 + 768 + 11;
  int blocks = 0;
  while (pos < bytes.size() && bytes[pos] != 0) {
    EXPECT_LE(bytes[pos], 254);
    pos += 1 + bytes[pos];
    ++blocks;
  }
  EXPECT_GT(blocks, 10);
  EXPECT_EQ(pos + 2, bytes.size());  // zero-length block and trailer end the file
}

TEST(GifCodec, ImagesWithoutPaletteOrBelowEightBits) {
  // A 4-bit image is written one index per pixel; an image without a palette
  // carries the grey ramp of its depth.
  CGifImage image;
  ASSERT_TRUE(image.Create(7, 3, 4, -1));
  uint8_t* bits = image.GetBits();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      bits[y * image.GetStride() + x] = static_cast<uint8_t>(0x10 * (x + y) + (x + 2 * y + 1));
  std::string path = ScratchPath("four.gif");
  ASSERT_EQ(image.Write(path), 1);
  GifPicture decoded;
  ASSERT_TRUE(DecodeWithGiflib(path, decoded));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      const uint8_t* row = bits + (2 - y) * image.GetStride();
      int expected = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
      EXPECT_EQ(decoded.pixels[y * 7 + x], expected) << x << "," << y;
    }
  EXPECT_EQ(decoded.colours[1], (Rgb{17, 17, 17}));
  EXPECT_EQ(decoded.colours[15], (Rgb{255, 255, 255}));
  EXPECT_EQ(decoded.colours[16], (Rgb{0, 0, 0}));
}

TEST(GifCodec, DataWithoutLeadingClearCode) {
  // Codes 1, 6, 1 and the end code 5 (the last in 4 bits) of a 2 x 2 image, with no
  // clear code first: four pixels of index 1.
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0};
  file.insert(file.end(), {0, 0, 0, 255, 255, 255, 1, 1, 1, 2, 2, 2});
  file.insert(file.end(), {',', 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x71, 0x0A, 0, ';'});
  std::string path = ScratchPath("noclear.gif");
  test::WriteBytes(path, file);
  GifPicture theirs;
  ASSERT_TRUE(DecodeWithGiflib(path, theirs));
  EXPECT_EQ(theirs.pixels, (std::vector<uint8_t>{1, 1, 1, 1}));
  CGifImage ours;
  ASSERT_EQ(ours.Read(path), 1);
  EXPECT_EQ(TopDownIndices(ours), theirs.pixels);
}

TEST(GifCodec, CodeAboveTheTableRepeatsTheLastString) {
  // 3 x 2 image, code size 2. Codes: clear 4, 2, then 7 while the next free code is
  // 6 (damaged: taken as 6, giving 2 2), 1, then 6 in 4 bits (2 2) and the end code 5.
  // Worked by hand: pixels 2 | 2 2 | 1 | 2 2.
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x81, 0, 0};
  file.insert(file.end(), {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3});
  file.insert(file.end(), {',', 0, 0, 0, 0, 3, 0, 2, 0, 0, 2, 3, 0xD4, 0x63, 0x05, 0, ';'});
  std::string path = ScratchPath("badcode.gif");
  test::WriteBytes(path, file);
  CGifImage ours;
  ASSERT_EQ(ours.Read(path), 1);
  EXPECT_EQ(TopDownIndices(ours), (std::vector<uint8_t>{2, 2, 2, 1, 2, 2}));
}

TEST(GifCodec, BytesAfterTheEndCodeDoNotHideTheNextImage) {
  // Two 2 x 1 images. The first one's only sub-block holds a padding byte after the
  // end code (codes clear, 1, 1, end); the second holds clear, 2, 3, end.
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x81, 0, 0};
  file.insert(file.end(), {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3});
  file.insert(file.end(), {',', 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 3, 0x4C, 0x0A, 0x00, 0});
  file.insert(file.end(), {',', 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0xD4, 0x0A, 0, ';'});
  std::string path = ScratchPath("padded.gif");
  test::WriteBytes(path, file);
  GifPicture theirs;
  ASSERT_TRUE(DecodeWithGiflib(path, theirs));
  EXPECT_EQ(theirs.pixels, (std::vector<uint8_t>{2, 3}));
  CGifImage ours;
  ASSERT_EQ(ours.Read(path), 1);
  EXPECT_EQ(TopDownIndices(ours), theirs.pixels);
}

TEST(GifCodec, WriterRefusals) {
  RecordingMessageSink messages;
  CGifImage colour;
  ASSERT_TRUE(colour.Create(2, 2, 24, -1));
  EXPECT_EQ(colour.Write(ScratchPath("colour.gif")), 0);
  CGifImage grey;
  ASSERT_TRUE(grey.Create(2, 2, 8, -1));
  EXPECT_EQ(grey.Write("/nonexistent-folder/x.gif"), 0);
  EXPECT_EQ(messages.texts, (std::vector<std::string>{"GIF Images must be 8 bit or less",
                                                      "Can't open GIF for writing"}));
}

}  // namespace

}  // namespace lumora
