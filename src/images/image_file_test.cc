// The image container and the format-choosing wrapper.

#include "images/image_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/messages.h"
#include "images/image_codecs.h"
#include "testing/allocation_limit.h"
#include "testing/draw_recorder.h"
#include "testing/files.h"

namespace lumora {

using test::ScratchPath;

namespace {

TEST(ImageFormat, ByExtension) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"a.bmp", 0},        {"A.BMP", 0},  {"x.Jpg", 1},         {"x.JPEG", -1}, {"x.gif", 2},
      {"x.xpm", 3},        {"x.png", 4},  {"x.pgm", 5},         {"x.PPM", 5},   {"x.pnm", -1},
      {"noextension", -1}, {"ends.", -1}, {"dir.v2\\file", -1}, {"a.b.gif", 2}, {"", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ImageFormat(c.name), static_cast<ImageFormatCode>(c.code)) << c.name;
}

// Three 24-bit pixels take 9 bytes, padded to the next multiple of 4, which is 12. Two such rows
// give biSizeImage 24.
TEST(ImageImpl, CreateLayout) {
  CImageImpl colour;
  ASSERT_TRUE(colour.Create(3, 2, 24, -1));
  EXPECT_EQ(colour.GetStride(), 12);
  EXPECT_EQ(colour.GetColourType(), 2);
  EXPECT_EQ(colour.GetColourTableCount(), 0);
  BitmapInfoHeader h = colour.GetHeader();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 3);
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biSizeImage, 24u);
  EXPECT_EQ(h.biClrUsed, 0u);
  // The block reserves a 1024-byte colour table (256 four-byte entries) after the 40-byte header,
  // even here where the 24-bit image's table count is 0.
  EXPECT_EQ(colour.GetDib().size(), 40u + 1024 + 24);

  CImageImpl indexed;
  ASSERT_TRUE(indexed.Create(3, 2, 8, -1));
  EXPECT_EQ(indexed.GetStride(), 4);
  EXPECT_EQ(indexed.GetColourType(), 0);
  ASSERT_EQ(indexed.GetColourTableCount(), 256);
  const uint8_t expected[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                   {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  // A new 8-bit table holds the sixteen default colours repeated, so entry i is colour i % 16,
  // stored as blue, green, red, 0.
  for (int i = 0; i < 256; ++i) {
    uint8_t quad[4];
    ASSERT_TRUE(indexed.GetColourTableEntry(i, quad));
    const uint8_t* c = expected[i % 16];
    EXPECT_EQ(quad[0], c[2]) << i;  // blue, green, red, 0
    EXPECT_EQ(quad[1], c[1]) << i;
    EXPECT_EQ(quad[2], c[0]) << i;
    EXPECT_EQ(quad[3], 0) << i;
  }
  // Rows start right after the header and the table. The two zeroed 4-byte rows are the 8 bytes
  // checked next.
  EXPECT_EQ(indexed.GetBits() - indexed.GetDib().data(), 40 + 1024);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(indexed.GetBits()[i], 0);

  CImageImpl one;
  ASSERT_TRUE(one.Create(1, 1, 1, 0));
  // A single 1-bit pixel still fills a whole 4-byte row. With biClrUsed 0, the table count falls
  // back to 2^1.
  EXPECT_EQ(one.GetStride(), 4);
  EXPECT_EQ(one.GetHeader().biClrUsed, 0u);
  EXPECT_EQ(one.GetColourTableCount(), 2);
  ASSERT_TRUE(one.Create(33, 1, 4, 0));
  // 33 pixels of 4 bits are 132 bits, or 16.5 bytes, rounded up to 17 and padded to 20.
  EXPECT_EQ(one.GetStride(), 20);
  EXPECT_EQ(one.GetHeader().biClrUsed, 16u);

  // Refused sizes leave the image empty.
  EXPECT_FALSE(one.Create(-1, 2, 8, -1));
  EXPECT_TRUE(one.IsEmpty());
  // 2^15 x 2^14 is 2^29 pixels, which is over kMaxImagePixels (2^28).
  EXPECT_FALSE(one.Create(1 << 15, 1 << 14, 8, -1));
  EXPECT_FALSE(one.Create(4, 4, 7, -1));
}

TEST(ImageImpl, PixelAccess) {
  CImageImpl image;
  ASSERT_TRUE(image.Create(2, 3, 8, -1));
  // Memory row y is picture row y counted from the bottom, which is how GetPixel and SetPixel
  // number y. So row 0 is the bottom and row 2 the top of this 3-row image.
  image.GetBits()[0] = 11;                          // memory row 0
  image.GetBits()[2 * image.GetStride() + 1] = 22;  // memory row 2
  EXPECT_EQ(image.GetPixel(0, 0), 11);              // bottom row of the picture
  EXPECT_EQ(image.GetPixel(1, 2), 22);              // top row
  EXPECT_EQ(image.GetPixel(2, 0), -1);
  EXPECT_EQ(image.GetPixel(0, -1), -1);
  EXPECT_EQ(image.SetPixel(1, 1, 7), 1);
  EXPECT_EQ(image.GetBits()[image.GetStride() + 1], 7);
  EXPECT_EQ(image.SetPixel(0, 3, 7), 0);
  uint8_t r = 1, g = 2, b = 3;
  // r, g and b start non-zero so that overwriting shows. With no palette, an 8-bit value is its
  // own grey level.
  EXPECT_EQ(image.GetPixelRGB(1, 2, r, g, b), 1);  // grey without a palette
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{22, 22, 22}));

  CImageImpl colour;
  ASSERT_TRUE(colour.Create(2, 2, 24, -1));
  EXPECT_EQ(colour.GetPixel(0, 0), -1);
  EXPECT_EQ(colour.SetPixel(0, 0, 1), 0);
  // The fourth byte of memory row 1 starts pixel (1, 1). Bytes are blue, green, red, so 10, 20, 30
  // read back as red 30, green 20, blue 10.
  uint8_t* p = colour.GetBits() + colour.GetStride() + 3;  // (1, 1)
  p[0] = 10, p[1] = 20, p[2] = 30;
  EXPECT_EQ(colour.GetPixelRGB(1, 1, r, g, b), 1);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{30, 20, 10}));
  EXPECT_EQ(colour.SetPixelRGB(0, 1, 1, 2, 3), 1);
  // SetPixelRGB stores blue first, so the first byte of row 1 becomes 3.
  EXPECT_EQ(colour.GetBits()[colour.GetStride()], 3);
  EXPECT_EQ(colour.GetPixelRGB(2, 1, r, g, b), 0);
  EXPECT_EQ(colour.SetPixelRGB(0, 2, 1, 2, 3), 0);

  // Indexed without a palette: nothing to map a colour to.
  CImageImpl flagged;
  // colourType 1 marks the image indexed. With no palette there is no entry to choose, so
  // SetPixelRGB fails.
  ASSERT_TRUE(flagged.Create(2, 2, 8, 1));
  EXPECT_EQ(flagged.SetPixelRGB(0, 0, 1, 2, 3), 0);
}

TEST(ImageImpl, Palettes) {
  RecordingMessageSink messages;
  CImageImpl image;
  ASSERT_TRUE(image.Create(4, 1, 8, -1));
  // The four grey entries are i * 256 / 4: 0, 64, 128 and 192. colourType gains bits 0 and 1,
  // giving 3.
  ASSERT_TRUE(image.SetGreyPalette(4));
  EXPECT_EQ(image.GetColourType(), 3);
  EXPECT_EQ(image.GetPalette()->entries,
            (std::vector<Rgb>{{0, 0, 0}, {64, 64, 64}, {128, 128, 128}, {192, 192, 192}}));
  // Index mode maps table entry i to palette index i for all 256 entries, though the palette has
  // only four.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(image.GetColourTableIndex(i), i);
  EXPECT_TRUE(messages.texts.empty());

  const uint8_t rgb[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  ASSERT_TRUE(image.SetPalette(3, rgb));
  EXPECT_EQ(messages.texts, std::vector<std::string>{"CImageImpl::imagePalette already exists!"});
  // Against (10, 20, 200), blue is 10^2 + 20^2 + 55^2 = 3525 away, far closer than red or green,
  // so index 2 is stored.
  EXPECT_EQ(image.SetPixelRGB(2, 0, 10, 20, 200), 1);  // nearest: blue
  EXPECT_EQ(image.GetPixel(2, 0), 2);
  uint8_t r, g, b;
  EXPECT_EQ(image.GetPixelRGB(2, 0, r, g, b), 1);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{0, 0, 255}));
  // Index 9 is outside the three-entry palette, so GetPixelRGB fails and the preset 77s stay.
  image.SetPixel(3, 0, 9);  // beyond the palette
  r = g = b = 77;
  EXPECT_EQ(image.GetPixelRGB(3, 0, r, g, b), 0);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{77, 77, 77}));

  // Separate channel arrays; missing ones repeat red.
  const uint8_t red[2] = {5, 6}, green[2] = {7, 8};
  ASSERT_TRUE(image.SetPalette(2, red, green, nullptr));
  EXPECT_EQ(image.GetPalette()->entries, (std::vector<Rgb>{{5, 7, 5}, {6, 8, 6}}));
  EXPECT_FALSE(image.SetPalette(std::unique_ptr<CPalette>()));
}

TEST(ImageImpl, DrawPassesRowsAndDefaults) {
  CImageImpl image;
  test::DrawRecorder dc;
  EXPECT_EQ(image.Draw(&dc, 0, 0), 0);  // empty
  ASSERT_TRUE(image.Create(5, 4, 8, -1));
  // A null context still counts as success but records nothing, so only the next two calls appear
  // among the transfers.
  EXPECT_EQ(image.Draw(nullptr, 0, 0), 1);
  EXPECT_EQ(image.Draw(&dc, 7, 8), 1);
  EXPECT_EQ(image.StretchDraw(&dc, 1, 2, 50, 40, 1, 1), 1);
  ASSERT_EQ(dc.transfers.size(), 2u);
  const int draw[8] = {7, 8, 5, 4, 0, 0, 5, 4};
  // Each record is destination x, y, w, h, then source x, y, w, h. A default source size runs from
  // the source corner to the edge: 5 - 1 = 4 wide and 4 - 1 = 3 high.
  const int stretch[8] = {1, 2, 50, 40, 1, 1, 4, 3};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(dc.transfers[0].args[i], draw[i]);
    EXPECT_EQ(dc.transfers[1].args[i], stretch[i]);
  }
  EXPECT_EQ(dc.transfers[0].op, RasterOp::Copy);
  EXPECT_EQ(dc.transfers[0].colours.size(), 256u);
}

TEST(ImageImpl, TransparentStretchDrawMasksAndKeepsPixels) {
  CImageImpl image;
  ASSERT_TRUE(image.Create(3, 2, 8, -1));
  std::vector<uint8_t> rgb(3 * 8);
  for (int i = 0; i < 8; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = 30 + 10 * i;
  // The mask and image passes use a black and a white entry; this palette puts them at 6 and 7.
  rgb[3 * 6] = rgb[3 * 6 + 1] = rgb[3 * 6 + 2] = 0;    // black: 6
  rgb[3 * 7] = rgb[3 * 7 + 1] = rgb[3 * 7 + 2] = 255;  // white: 7
  ASSERT_TRUE(image.SetPalette(8, rgb.data()));
  const int pixels[6] = {5, 1, 5, 2, 3, 5};
  for (int i = 0; i < 6; ++i) image.SetPixel(i % 3, i / 3, pixels[i]);
  image.SetTransparentIndex(5);
  std::vector<uint8_t> before = image.GetDib();

  test::DrawRecorder dc;
  EXPECT_EQ(image.StretchDraw(&dc, 0, 0, 6, 4), 1);
  ASSERT_EQ(dc.transfers.size(), 2u);
  EXPECT_EQ(dc.transfers[0].op, RasterOp::And);
  EXPECT_EQ(dc.transfers[1].op, RasterOp::Or);
  for (int i = 0; i < 6; ++i) {
    size_t at = (i / 3) * image.GetStride() + i % 3;
    bool transparent = pixels[i] == 5;
    // Under And, then Or, a transparent pixel is white in the mask and black in the image pass, so
    // the destination survives both. An opaque pixel is black in the mask, then its own index.
    EXPECT_EQ(dc.transfers[0].rows[at], transparent ? 7 : 6) << i;
    EXPECT_EQ(dc.transfers[1].rows[at], transparent ? 6 : pixels[i]) << i;
  }
  // Drawing leaves the block byte-for-byte as it was before.
  EXPECT_EQ(image.GetDib(), before);
}

TEST(ImageImpl, AdoptPixelsEmptiesTheOther) {
  CImageImpl from, to;
  ASSERT_TRUE(from.Create(4, 4, 8, -1));
  ASSERT_TRUE(from.SetGreyPalette(256));
  from.SetPixel(1, 2, 99);
  from.SetTransparentIndex(3);
  // to starts with a different 1x1 24-bit image, so the checks show it is replaced entirely, not
  // merged.
  ASSERT_TRUE(to.Create(1, 1, 24, -1));
  to.AdoptPixels(from);
  EXPECT_EQ(to.GetWidth(), 4);
  EXPECT_EQ(to.GetBpp(), 8);
  EXPECT_EQ(to.GetPixel(1, 2), 99);
  EXPECT_EQ(to.GetTransparentIndex(), 3);
  EXPECT_NE(to.GetPalette(), nullptr);
  EXPECT_TRUE(from.IsEmpty());
  EXPECT_EQ(from.GetBits(), nullptr);
  EXPECT_EQ(from.GetPalette(), nullptr);
  EXPECT_EQ(from.GetWidth(), 0);
  EXPECT_EQ(from.GetTransparentIndex(), -1);
}

TEST(ImageFile, SaveInAnotherFormatMovesThePixels) {
  CImageFile image;
  EXPECT_EQ(image.GetFormat(), ImageFormatCode::None);
  EXPECT_FALSE(image.IsValid());
  // There is no codec object yet, so Save fails without writing.
  EXPECT_EQ(image.Save(ScratchPath("nothing.bmp")), 0);
  // Create on a codec-less object makes it a BMP with no path.
  ASSERT_TRUE(image.Create(3, 2, 24, -1));
  EXPECT_EQ(image.GetFormat(), ImageFormatCode::Bmp);
  EXPECT_NE(dynamic_cast<CBmpImage*>(image.GetImpl()), nullptr);
  image.SetPixelRGB(2, 1, 9, 8, 7);
  std::string bmp = ScratchPath("move.bmp"), png = ScratchPath("move.png");
  ASSERT_EQ(image.Save(bmp), 1);

  CImageFile loaded(bmp);
  ASSERT_TRUE(loaded.IsValid());
  EXPECT_EQ(loaded.GetFormat(), ImageFormatCode::Bmp);
  EXPECT_EQ(loaded.GetPath(), bmp);
  CImageImpl* old = loaded.GetImpl();
  // Saving under another extension moves the pixels into a new PNG codec object. The impl pointer
  // changes while the pixel stays.
  ASSERT_EQ(loaded.Save(png), 1);
  EXPECT_EQ(loaded.GetFormat(), ImageFormatCode::Png);
  EXPECT_NE(dynamic_cast<CPngImage*>(loaded.GetImpl()), nullptr);
  EXPECT_NE(loaded.GetImpl(), old);
  uint8_t r, g, b;
  EXPECT_EQ(loaded.GetPixelRGB(2, 1, r, g, b), 1);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{9, 8, 7}));

  CImageFile fromPng;
  ASSERT_EQ(fromPng.Load(png), 1);
  EXPECT_EQ(fromPng.GetPixelRGB(2, 1, r, g, b), 1);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{9, 8, 7}));
}

TEST(ImageFile, FormatsWithoutCodecFailAndKeepTheImage) {
  CImageFile image;
  ASSERT_TRUE(image.Create(2, 2, 8, -1));
  image.SetPixel(1, 1, 42);
  // XPM is known but has no codec, and ".jpeg" has no format at all. Both fail and leave the BMP
  // codec and its pixels unchanged.
  EXPECT_EQ(image.Save(ScratchPath("x.xpm")), 0);
  EXPECT_EQ(image.Save(ScratchPath("x.jpeg")), 0);
  EXPECT_EQ(image.GetPixel(1, 1), 42);
  EXPECT_EQ(image.GetFormat(), ImageFormatCode::Bmp);

  std::string jpg = ScratchPath("real.jpg");
  // This save succeeds and switches the object to the JPEG codec. The pixels in memory stay exact;
  // only the file is lossy.
  ASSERT_EQ(image.Save(jpg), 1);
  std::string jpeg = ScratchPath("real.JPEG");
  std::rename(jpg.c_str(), jpeg.c_str());
  // The content is JPEG, but the extension ".JPEG" maps to None, so the load fails.
  EXPECT_EQ(image.Load(jpeg), 0);
  EXPECT_EQ(image.Load(ScratchPath("x.xpm")), 0);
  EXPECT_EQ(image.Load(ScratchPath("missing.bmp")), 0);
  EXPECT_TRUE(image.IsValid());  // a failed load keeps what was there
  EXPECT_EQ(image.GetFormat(), ImageFormatCode::Jpeg);
  EXPECT_EQ(image.GetPixel(1, 1), 42);

  ImageFormatCode format = ImageFormatCode::Xpm;
  // A format without a codec drops the codec object. Every getter then falls back to 0, and
  // GetPixel to -1.
  EXPECT_EQ(image.CreateImpl("x.xpm", format), 0);
  EXPECT_EQ(image.GetImpl(), nullptr);
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetPixel(0, 0), -1);
}

// Running out of memory half-way through a load or a save fails it like any other
// fault: the image stays as it was, no exception leaves, and the codec library's
// state is released (the sanitizer build checks for leaks).
TEST(ImageFile, LoadsAndSavesThatRunOutOfMemoryFail) {
  // One column of 60000 rows: 240 KB of pixels, and 480 KB for libpng's row table.
  const std::string tallPng = ScratchPath("tall.png"), tallBmp = ScratchPath("tall.bmp");
  {
    CImageFile tall;
    // One 24-bit pixel pads to a 4-byte row, so 60000 rows take 240000 bytes. The row table takes
    // 8 bytes a row, 480000 bytes.
    ASSERT_TRUE(tall.Create(1, 60000, 24));
    tall.SetPixelRGB(0, 0, 1, 2, 3);
    ASSERT_EQ(tall.Save(tallPng), 1);
    ASSERT_EQ(tall.Save(tallBmp), 1);
  }
  CImageFile image;
  ASSERT_TRUE(image.Create(2, 2, 8, -1));
  image.SetPixel(1, 1, 42);
  // A distinct path shows that a failed load also leaves the path unchanged, not only the pixels.
  image.SetPath("mine");

  test::SetAllocationLimit(300 * 1024);  // the pixels fit, the row table does not
  const int png = image.Load(tallPng);
  test::SetAllocationLimit(200 * 1024);  // not even the pixels fit
  const int bmp = image.Load(tallBmp);
  // A grey row of 30000 pixels fits (30 KB), the JPEG writer's colour line (90 KB)
  // does not.
  test::SetAllocationLimit(64 * 1024);
  CImageFile wide;
  // 30000 one-byte pixels make a 30000-byte row, already a multiple of 4. CJpegImage::Write
  // allocates its 3 x 30000 = 90000-byte colour line before opening the file, so the refused save
  // creates no file.
  const bool created = wide.Create(30000, 1, 8, -1);
  const int jpg = created ? wide.Save(ScratchPath("wide.jpg")) : -1;
  // Results are kept in locals and checked only after the limit is lifted. That way no check runs
  // with the limit still set, and no ASSERT returns early before the limit is lifted.
  test::SetAllocationLimit(0);

  EXPECT_EQ(png, 0);
  EXPECT_EQ(bmp, 0);
  EXPECT_EQ(image.GetWidth(), 2);
  EXPECT_EQ(image.GetPixel(1, 1), 42);
  EXPECT_EQ(image.GetPath(), "mine");
  EXPECT_EQ(image.GetFormat(), ImageFormatCode::Bmp);
  ASSERT_TRUE(created);
  EXPECT_EQ(jpg, 0);
  EXPECT_FALSE(std::filesystem::exists(ScratchPath("wide.jpg")));

  // With the memory back, the same files load and the same image saves.
  ASSERT_EQ(image.Load(tallPng), 1);
  uint8_t r, g, b;
  ASSERT_EQ(image.GetPixelRGB(0, 0, r, g, b), 1);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{1, 2, 3}));
  // The BMP load now succeeds too, replacing the PNG image just loaded.
  EXPECT_EQ(image.Load(tallBmp), 1);
  EXPECT_EQ(wide.Save(ScratchPath("wide.jpg")), 1);
}

}  // namespace

}  // namespace lumora
