// PNG reading and writing, checked with libpng's own reader and writer called
// directly (no transformations), as an independent path to the pixels.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <vector>

#include "images/image_codecs.h"
#include "testing/files.h"

namespace lumora {

using test::ScratchPath;

namespace {

// Pixel data as libpng stores it with no transformations. Each row holds rowbytes bytes, so 16-bit
// samples take two bytes, high byte first, and depths below 8 pack several pixels into one byte.
struct RawPng {
  int width = 0, height = 0, bitDepth = 0, colourType = 0;
  // Only WriteRawPng uses this; ReadRawPng leaves it as it was.
  bool interlaced = false;
  std::vector<std::vector<uint8_t>> rows;  // top row first, as stored in the file
  // Written as a PLTE chunk only when non-empty. ReadRawPng clears it before filling, so a reused
  // RawPng drops its older palette.
  std::vector<Rgb> palette;
};

// Writes the rows exactly as given. Returns false if the file cannot be opened or libpng raises an
// error; the error longjmps to the setjmp branch, which frees both structs and closes the file.
bool WriteRawPng(const std::string& path, const RawPng& in) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, in.width, in.height, in.bitDepth, in.colourType,
               in.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (const Rgb& c : in.palette) palette.push_back({c.r, c.g, c.b});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // png_write_image takes non-const row pointers, hence the cast.
  for (const auto& row : in.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// Gives each row a buffer of png_get_rowbytes bytes, so the bytes keep the file's depth and
// packing. Returns false on an open failure or a libpng error.
bool ReadRawPng(const std::string& path, RawPng& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bitDepth = png_get_bit_depth(png, info);
  out.colourType = png_get_color_type(png, info);
  png_colorp palette;
  int n = 0;
  out.palette.clear();
  if (png_get_PLTE(png, info, &palette, &n))
    for (int i = 0; i < n; ++i)
      out.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
  out.rows.assign(out.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
  std::vector<png_bytep> rows;
  for (auto& row : out.rows) rows.push_back(row.data());
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

uint8_t Random() { return static_cast<uint8_t>(std::rand()); }

std::vector<std::vector<uint8_t>> RandomRows(int height, size_t rowBytes) {
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(rowBytes));
  for (auto& row : rows)
    for (uint8_t& b : row) b = Random();
  return rows;
}

// A failing GetPixelRGB is reported through EXPECT_EQ, and the zero-initialised values are still
// returned, so one bad pixel does not stop the loops.
Rgb PixelRgb(const CImageImpl& image, int x, int y) {
  uint8_t r = 0, g = 0, b = 0;
  EXPECT_EQ(image.GetPixelRGB(x, y, r, g, b), 1);
  return {r, g, b};
}

TEST(PngCodec, OurFilesReadBackExactlyWithLibpng) {
  // True colour.
  CPngImage colour;
  ASSERT_TRUE(colour.Create(37, 11, 24, -1));
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 37; ++x) colour.SetPixelRGB(x, y, Random(), Random(), Random());
  std::string path = ScratchPath("ours.png");
  ASSERT_EQ(colour.Write(path), 1);
  RawPng raw;
  ASSERT_TRUE(ReadRawPng(path, raw));
  EXPECT_EQ(raw.colourType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(raw.bitDepth, 8);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 37; ++x) {
      // CPngImage rows run bottom-up, while the file stores the top row first. Image row y of 11
      // is therefore file row 10 - y; for example, y = 0 is file row 10. Each pixel is 3 bytes in
      // R, G, B order.
      const uint8_t* p = &raw.rows[10 - y][3 * x];
      EXPECT_EQ(PixelRgb(colour, x, y), (Rgb{p[0], p[1], p[2]})) << x << "," << y;
    }

  // Palette: 256 entries in the file, black beyond the image's own.
  CPngImage indexed;
  ASSERT_TRUE(indexed.Create(9, 4, 8, -1));
  uint8_t rgb[3 * 5];
  for (uint8_t& b : rgb) b = Random();
  ASSERT_TRUE(indexed.SetPalette(5, rgb));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) indexed.SetPixel(x, y, (x * y) % 5);
  ASSERT_EQ(indexed.Write(path), 1);
  ASSERT_TRUE(ReadRawPng(path, raw));
  EXPECT_EQ(raw.colourType, PNG_COLOR_TYPE_PALETTE);
  // The writer pads the palette to 256 entries: entry 4 is rgb[12..14], and entries from 5 onward
  // are black.
  ASSERT_EQ(raw.palette.size(), 256u);
  EXPECT_EQ(raw.palette[4], (Rgb{rgb[12], rgb[13], rgb[14]}));
  EXPECT_EQ(raw.palette[5], (Rgb{0, 0, 0}));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(raw.rows[3 - y][x], (x * y) % 5);

  // Grey without a palette.
  CPngImage grey;
  // No palette is set, so the file is plain grey; y = 0 of a 2-row image is file row 1.
  ASSERT_TRUE(grey.Create(5, 2, 8, -1));
  grey.SetPixel(4, 0, 200);
  ASSERT_EQ(grey.Write(path), 1);
  ASSERT_TRUE(ReadRawPng(path, raw));
  EXPECT_EQ(raw.colourType, PNG_COLOR_TYPE_GRAY);
  EXPECT_EQ(raw.rows[1][4], 200);
}

TEST(PngCodec, FileColourTypeMatchesTheHeldSamples) {
  // Colour types that do not describe the held samples: a true-colour image made
  // with type 0 (as the colour export makes them) or with the alpha bit, and a
  // one-byte image flagged as colour. The file describes what the rows hold.
  struct Case {
    // bpp and colourType are passed to Create; fileType is the PNG colour type expected in the
    // file.
    int bpp, colourType, fileType;
  } cases[] = {
      {24, 0, PNG_COLOR_TYPE_RGB},
      {24, 6, PNG_COLOR_TYPE_RGB},
      {8, 2, PNG_COLOR_TYPE_GRAY},
      {8, 4, PNG_COLOR_TYPE_GRAY},
  };
  for (const Case& c : cases) {
    CPngImage image;
    ASSERT_TRUE(image.Create(4, 2, c.bpp, c.colourType));
    // Fills each row up to the stride with distinct values 16 * y + x + 1.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < image.GetStride(); ++x)
        image.GetBits()[y * image.GetStride() + x] = static_cast<uint8_t>(16 * y + x + 1);
    std::string path = ScratchPath("typed.png");
    ASSERT_EQ(image.Write(path), 1) << c.colourType;
    RawPng raw;
    ASSERT_TRUE(ReadRawPng(path, raw));
    EXPECT_EQ(raw.colourType, c.fileType) << c.colourType;
    EXPECT_EQ(raw.bitDepth, 8);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        // The expected colour is what the image itself reports, so the check holds for either kind
        // of held samples. Grey files repeat their one sample in all three channels.
        Rgb expected = PixelRgb(image, x, y);
        const std::vector<uint8_t>& row = raw.rows[1 - y];
        Rgb got = c.fileType == PNG_COLOR_TYPE_RGB ? Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]}
                                                   : Rgb{row[x], row[x], row[x]};
        EXPECT_EQ(got, expected) << c.colourType << ": " << x << "," << y;
      }
  }
}

TEST(PngCodec, LibpngFilesLoadAsTheirPixels) {
  std::string path = ScratchPath("theirs.png");
  for (bool interlaced : {false, true}) {
    // 17 random rows of 23 * 3 bytes, the exact rowbytes of 8-bit RGB, written once plain and once
    // Adam7-interlaced; both must load as the same pixels.
    RawPng raw{23, 17, 8, PNG_COLOR_TYPE_RGB, interlaced, RandomRows(17, 23 * 3), {}};
    ASSERT_TRUE(WriteRawPng(path, raw));
    CPngImage image;
    ASSERT_EQ(image.Read(path), 1);
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.GetColourType(), 2);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 23; ++x) {
        const uint8_t* p = &raw.rows[16 - y][3 * x];
        ASSERT_EQ(PixelRgb(image, x, y), (Rgb{p[0], p[1], p[2]})) << interlaced;
      }
  }
  // 2-bit pixels become bytes: palette indices, or grey levels 0, 85, 170, 255.
  RawPng twoBit{5, 1, 2, PNG_COLOR_TYPE_PALETTE, false, {{0x1B, 0xC0}}, {}};
  for (int i = 0; i < 4; ++i) twoBit.palette.push_back({Random(), Random(), Random()});
  ASSERT_TRUE(WriteRawPng(path, twoBit));
  CPngImage two;
  ASSERT_EQ(two.Read(path), 1);
  EXPECT_EQ(two.GetBpp(), 8);
  const int indices[5] = {0, 1, 2, 3, 3};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(two.GetPixel(x, 0), indices[x]);
  EXPECT_EQ(PixelRgb(two, 2, 0), twoBit.palette[2]);
  // The same bytes read as grey: each 2-bit level v becomes v * 85, so 3 reads as 255.
  twoBit.colourType = PNG_COLOR_TYPE_GRAY;
  twoBit.palette.clear();
  ASSERT_TRUE(WriteRawPng(path, twoBit));
  ASSERT_EQ(two.Read(path), 1);
  EXPECT_EQ(two.GetBpp(), 8);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(two.GetPixel(x, 0), indices[x] * 85);

  // 4-bit palette: depth and palette as in the file.
  RawPng four{10, 3, 4, PNG_COLOR_TYPE_PALETTE, false, RandomRows(3, 5), {}};
  for (int i = 0; i < 16; ++i) four.palette.push_back({Random(), Random(), Random()});
  ASSERT_TRUE(WriteRawPng(path, four));
  CPngImage image;
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetBpp(), 4);
  EXPECT_EQ(image.GetColourType(), 3);
  for (int x = 0; x < 10; ++x) {
    // High nibble first: x = 0 takes bits 7..4 of byte 0 and x = 1 takes bits 3..0. Image row y =
    // 2 is file row 0 of 3.
    int index = (four.rows[0][x / 2] >> (x % 2 ? 0 : 4)) & 15;
    EXPECT_EQ(PixelRgb(image, x, 2), four.palette[index]);
  }
}

TEST(PngCodec, AlphaIsCompositedAndWideGreyNarrowed) {
  std::string path = ScratchPath("alpha.png");
  // RGBA: transparent, opaque, transparent black.
  RawPng rgba{
      3, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, {{10, 20, 30, 0, 40, 50, 60, 255, 0, 0, 0, 0}}, {}};
  // Pixels 0 and 2 have alpha 0 but different samples, (10, 20, 30) and (0, 0, 0), yet both read
  // back as the same colour, so a transparent pixel's own samples do not show.
  ASSERT_TRUE(WriteRawPng(path, rgba));
  CPngImage image;
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetBpp(), 24);
  EXPECT_EQ(image.GetColourType(), 2);
  EXPECT_EQ(PixelRgb(image, 0, 0), (Rgb{31, 127, 255}));
  // Alpha 255 keeps the pixel's own samples.
  EXPECT_EQ(PixelRgb(image, 1, 0), (Rgb{40, 50, 60}));
  EXPECT_EQ(PixelRgb(image, 2, 0), (Rgb{31, 127, 255}));
  // A composited image writes out as plain RGB.
  ASSERT_EQ(image.Write(ScratchPath("alpha_out.png")), 1);

  // Grey with alpha: 8-bit grey rows composited onto grey 0, no palette.
  RawPng ga{2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, {{200, 255, 90, 0}}, {}};
  // Grey 200 at alpha 255 stays 200; grey 90 at alpha 0 becomes 0.
  ASSERT_TRUE(WriteRawPng(path, ga));
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetBpp(), 8);
  EXPECT_EQ(image.GetColourType(), 0);
  EXPECT_EQ(image.GetPalette(), nullptr);
  EXPECT_EQ(image.GetPixel(0, 0), 200);
  EXPECT_EQ(image.GetPixel(1, 0), 0);

  // 16-bit grey keeps the high byte of each sample.
  RawPng wide{2, 1, 16, PNG_COLOR_TYPE_GRAY, false, {{0x12, 0x34, 0xAB, 0xCD}}, {}};
  // Samples 0x1234 and 0xABCD, stored high byte first.
  ASSERT_TRUE(WriteRawPng(path, wide));
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetBpp(), 8);
  EXPECT_EQ(image.GetPixel(0, 0), 0x12);
  EXPECT_EQ(image.GetPixel(1, 0), 0xAB);
  EXPECT_EQ(PixelRgb(image, 1, 0), (Rgb{0xAB, 0xAB, 0xAB}));

  // 16-bit colour with alpha becomes 24-bit.
  RawPng deep{1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, false, {{1, 2, 3, 4, 5, 6, 0xFF, 0xFF}}, {}};
  // Samples 0x0102, 0x0304, 0x0506 with alpha 0xFFFF, fully opaque, so the high bytes 1, 3 and 5
  // come through unchanged.
  ASSERT_TRUE(WriteRawPng(path, deep));
  ASSERT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetBpp(), 24);
  EXPECT_EQ(PixelRgb(image, 0, 0), (Rgb{1, 3, 5}));
}

}  // namespace

}  // namespace lumora
