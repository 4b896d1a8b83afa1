// Every codec fed truncated, bit-flipped and hostile variants of valid files: Read
// returns 0 or 1 and never touches memory outside its buffers (run it in the
// sanitizer build), never hangs and never allocates from an absurd header.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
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

using Factory = std::function<std::unique_ptr<CImageFileImpl>()>;

// Reads every pixel of an image that loaded, so that a block shorter than its
// header claims shows up under the sanitizer.
void TouchAllPixels(const CImageImpl& image) {
  if (image.IsEmpty()) return;
  ASSERT_GE(image.GetWidth(), 0);
  ASSERT_GE(image.GetHeight(), 0);
  const uint8_t* end = image.GetDib().data() + image.GetDib().size();
  ASSERT_LE(image.GetBits() + static_cast<size_t>(image.GetStride()) * image.GetHeight(), end);
  // Every pixel of small images; the border of large ones (a flipped size bit).
  const bool all = int64_t{image.GetWidth()} * image.GetHeight() <= 1 << 16;
  unsigned sum = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (!all && y != 0 && y != image.GetHeight() - 1 && x != 0 && x != image.GetWidth() - 1) {
        x = image.GetWidth() - 2;
        continue;
      }
      uint8_t r = 0, g = 0, b = 0;
      image.GetPixelRGB(x, y, r, g, b);
      sum += r + g + b + image.GetPixel(x, y);
    }
  (void)sum;
}

void ExpectSoundRead(const Factory& make, const std::vector<uint8_t>& bytes,
                     const std::string& path, const std::string& what) {
  WriteBytes(path, bytes);
  std::unique_ptr<CImageFileImpl> image = make();
  int result = image->Read(path);
  ASSERT_TRUE(result == 0 || result == 1) << what;
  TouchAllPixels(*image);
}

// A few hundred variants per file: cut at many lengths, single and multiple bit
// flips, bytes forced to 0x00 or 0xFF.
void FeedVariants(const Factory& make, const std::vector<uint8_t>& valid, const std::string& name) {
  std::string path = ScratchPath("malformed_" + name);
  {
    WriteBytes(path, valid);
    std::unique_ptr<CImageFileImpl> image = make();
    ASSERT_EQ(image->Read(path), 1) << name << " must be valid to start with";
  }
  const size_t n = valid.size();
  for (size_t cut = 0; cut < n; cut += std::max<size_t>(1, n / 120)) {
    std::vector<uint8_t> bytes(valid.begin(), valid.begin() + cut);
    ExpectSoundRead(make, bytes, path, name + " cut at " + std::to_string(cut));
  }
  for (int i = 0; i < 240; ++i) {
    std::vector<uint8_t> bytes = valid;
    int flips = 1 + i % 4;
    for (int k = 0; k < flips; ++k) {
      // Half the flips land in the first 64 bytes, where the headers are.
      size_t at = (i % 2 ? std::rand() % std::min<size_t>(n, 64) : std::rand() % n);
      bytes[at] ^= static_cast<uint8_t>(1 << (std::rand() % 8));
    }
    ExpectSoundRead(make, bytes, path, name + " flip " + std::to_string(i));
  }
  for (int i = 0; i < 60; ++i) {
    std::vector<uint8_t> bytes = valid;
    bytes[std::rand() % std::min<size_t>(n, 128)] = i % 2 ? 0xFF : 0x00;
    ExpectSoundRead(make, bytes, path, name + " forced byte " + std::to_string(i));
  }
}

template <typename Codec>
Factory MakerOf() {
  return [] { return std::make_unique<Codec>(); };
}

// Writes the image with our codec and returns the file's bytes.
template <typename Codec>
std::vector<uint8_t> Written(Codec& image, const std::string& name) {
  std::string path = ScratchPath("valid_" + name);
  EXPECT_EQ(image.Write(path), 1) << name;
  return ReadBytes(path);
}

template <typename Codec>
void FillNoise(Codec& image) {
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (image.GetBpp() > 8)
        image.SetPixelRGB(x, y, std::rand(), x * 7, y * 9);
      else
        image.SetPixel(x, y, static_cast<uint8_t>((x * 3 + y) % 17 + (std::rand() % 3)));
}

TEST(MalformedInput, Bmp) {
  CBmpImage colour;
  ASSERT_TRUE(colour.Create(13, 7, 24, -1));
  FillNoise(colour);
  FeedVariants(MakerOf<CBmpImage>(), Written(colour, "colour.bmp"), "colour.bmp");
  CBmpImage indexed;
  ASSERT_TRUE(indexed.Create(9, 5, 8, -1));
  ASSERT_TRUE(indexed.SetGreyPalette(20));
  FillNoise(indexed);
  std::vector<uint8_t> file = Written(indexed, "indexed.bmp");
  FeedVariants(MakerOf<CBmpImage>(), file, "indexed.bmp");
  // The same without its file header, and as 4-bit run-length data.
  FeedVariants(MakerOf<CBmpImage>(), std::vector<uint8_t>(file.begin() + 14, file.end()),
               "bare.dib");
  std::vector<uint8_t> rle;
  for (uint32_t v : {40u, 8u, 3u}) Append32(rle, v);
  Append16(rle, 1);
  Append16(rle, 4);
  for (uint32_t v : {2u, 14u, 0u, 0u, 16u, 0u}) Append32(rle, v);
  for (int i = 0; i < 16; ++i) Append32(rle, 0x010101u * i * 16);
  rle.insert(rle.end(), {4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 8, 0xAB, 0, 2, 1, 1, 0, 1});
  FeedVariants(MakerOf<CBmpImage>(), rle, "rle4.bmp");
}

TEST(MalformedInput, Gif) {
  CGifImage ours;
  ASSERT_TRUE(ours.Create(40, 30, 8, -1));
  ASSERT_TRUE(ours.SetGreyPalette(256));
  FillNoise(ours);
  FeedVariants(MakerOf<CGifImage>(), Written(ours, "ours.gif"), "ours.gif");

  // Interlaced, transparent and two images, from giflib.
  std::string path = ScratchPath("valid_giflib.gif");
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  EGifSetGifVersion(gif, true);
  GifColorType colours[16] = {};
  for (int i = 0; i < 16; ++i) colours[i] = {uint8_t(i * 16), uint8_t(255 - i), uint8_t(i)};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  EGifPutScreenDesc(gif, 12, 10, 4, 0, map);
  GifByteType control[4] = {1, 0, 0, 3};
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  for (int image = 0; image < 2; ++image) {
    EGifPutImageDesc(gif, 0, 0, 12, 10, image == 1, nullptr);
    for (int y = 0; y < 10; ++y) {
      GifPixelType line[12];
      for (int x = 0; x < 12; ++x) line[x] = static_cast<GifPixelType>((x + y * image) % 16);
      EGifPutLine(gif, line, 12);
    }
  }
  GifFreeMapObject(map);
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  FeedVariants(MakerOf<CGifImage>(), ReadBytes(path), "giflib.gif");
}

TEST(MalformedInput, GifDataOfOnlyOnesEndsAtTheEndOfTheFile) {
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 8, 0, 8, 0, 0, 0, 0};
  file.insert(file.end(), {',', 0, 0, 0, 0, 8, 0, 8, 0, 0, 8});
  for (int block = 0; block < 400; ++block) file.insert(file.end(), 256, 0xFF);
  std::string path = ScratchPath("ones.gif");
  WriteBytes(path, file);
  CGifImage image;
  EXPECT_EQ(image.Read(path), 1);
  EXPECT_EQ(image.GetWidth(), 8);
  // Only the header, then 255 bytes of 0xFF without end: the same.
  file.resize(13 + 11 + 200);
  WriteBytes(path, file);
  EXPECT_EQ(image.Read(path), 1);
}

TEST(MalformedInput, GifOfManyLargeDescriptorsCreatesOnlyTheLastImage) {
  // Twenty 16384 x 16384 images of two codes each (clear, end), then a 2 x 2 one,
  // then 70 KB of comment so that every header passes the size check. Only the
  // last image remains, so only it is allocated and decoded.
  std::vector<uint8_t> file = {'G',  'I', 'F', '8', '9', 'a', 2,   0,   2,  0,
                               0x80, 0,   0,   0,   0,   0,   255, 255, 255};
  for (int i = 0; i < 20; ++i)
    file.insert(file.end(), {',', 0, 0, 0, 0, 0, 0x40, 0, 0x40, 0, 2, 1, 0x2C, 0});
  // 2 x 2: codes clear, 1, 0, 0 in 3 bits, then 1, end in 4 (least significant first).
  file.insert(file.end(), {',', 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 3, 0x0C, 0x10, 0x05, 0});
  file.insert(file.end(), {'!', 0xFE});
  for (int block = 0; block < 280; ++block) {
    file.push_back(255);
    file.insert(file.end(), 255, 'x');
  }
  file.insert(file.end(), {0, ';'});
  std::string path = ScratchPath("many_descriptors.gif");
  WriteBytes(path, file);
  CGifImage image;
  ASSERT_EQ(image.Read(path), 1);
  ASSERT_EQ(image.GetWidth(), 2);
  ASSERT_EQ(image.GetHeight(), 2);
  // First line (the top row) 1 0, second 0 1.
  EXPECT_EQ(image.GetPixel(0, 1), 1);
  EXPECT_EQ(image.GetPixel(1, 1), 0);
  EXPECT_EQ(image.GetPixel(0, 0), 0);
  EXPECT_EQ(image.GetPixel(1, 0), 1);
}

TEST(MalformedInput, PngChunksClaimingGigabytesAreNotAllocated) {
  // A valid 1 x 1 file with an ancillary chunk after its header whose length
  // field claims about 2 GiB (the file holds 12 bytes of it). The bound of this
  // test program fails the test if the library allocates the claimed size.
  CPngImage small;
  ASSERT_TRUE(small.Create(1, 1, 24, -1));
  const std::vector<uint8_t> valid = Written(small, "one_pixel.png");
  for (const char* type : {"zTXt", "pCAL", "iCCP", "tEXt", "sPLT", "prVt"}) {
    SCOPED_TRACE(type);
    std::vector<uint8_t> png(valid.begin(), valid.begin() + 33);  // signature and IHDR
    png.insert(png.end(), {0x7F, 0xFF, 0xFF, 0xF0});
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), {'k', 'e', 'y', 0, 0, 0x78, 0x9C, 1, 2, 3, 4, 5});
    png.insert(png.end(), valid.begin() + 33, valid.end());
    std::string path = ScratchPath("huge_chunk.png");
    WriteBytes(path, png);
    CPngImage image;
    EXPECT_EQ(image.Read(path), 0) << type;  // the chunk runs past the end of the file
  }
}

// Found by fuzzing: 441 bytes of progressive JPEG whose end-of-band runs describe
// a flat 1040 x 65024 picture (200 MB of pixels). Refused before it is made.
TEST(MalformedInput, JpegFarLargerThanItsBytesIsRefused) {
  CJpegImage image;
  EXPECT_EQ(image.Read("testdata/flat_1040x65024_progressive.jpg"), 0);
  EXPECT_EQ(image.GetWidth(), 0);
}

TEST(MalformedInput, AbsurdSizesAreRefusedBeforeAllocating) {
  std::string path = ScratchPath("absurd");
  // GIF: 65535 x 65535 in a few bytes.
  std::vector<uint8_t> gif = {'G',  'I',  'F', '8', '7', 'a',  0xFF, 0xFF, 0xFF, 0xFF,
                              0,    0,    0,   ',', 0,   0,    0,    0,    0xFF, 0xFF,
                              0xFF, 0xFF, 0,   8,   2,   0x00, 0x01, 0,    ';'};
  WriteBytes(path, gif);
  EXPECT_EQ(CGifImage().Read(path), 0);
  // BMP: 60000 x 60000 24-bit with no rows behind it.
  std::vector<uint8_t> bmp = {'B', 'M'};
  for (uint32_t v : {0u, 0u, 54u, 40u, 60000u, 60000u}) Append32(bmp, v);
  Append16(bmp, 1);
  Append16(bmp, 24);
  for (int i = 0; i < 6; ++i) Append32(bmp, 0);
  WriteBytes(path, bmp);
  EXPECT_EQ(CBmpImage().Read(path), 0);
  // PNM.
  std::string pnm = "P6\n100000 100000\n255\nabc";
  WriteBytes(path, std::vector<uint8_t>(pnm.begin(), pnm.end()));
  EXPECT_EQ(CPnmImage().Read(path), 0);
  // PNG: a valid 1 x 1 file whose header is made to claim 100000 x 100000.
  CPngImage small;
  ASSERT_TRUE(small.Create(1, 1, 24, -1));
  std::vector<uint8_t> png = Written(small, "small.png");
  for (int field : {16, 20})
    png[field] = 0, png[field + 1] = 1, png[field + 2] = 0x86, png[field + 3] = 0xA0;
  uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  WriteBytes(path, png);
  EXPECT_EQ(CPngImage().Read(path), 0);
  // JPEG: the frame header of a small file made to claim 65000 x 65000.
  CJpegImage jpeg;
  ASSERT_TRUE(jpeg.Create(8, 8, 24, -1));
  std::vector<uint8_t> jpg = Written(jpeg, "small.jpg");
  for (size_t i = 2; i + 8 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
      jpg[i + 5] = 0xFD, jpg[i + 6] = 0xE8, jpg[i + 7] = 0xFD, jpg[i + 8] = 0xE8;
      break;
    }
  WriteBytes(path, jpg);
  EXPECT_EQ(CJpegImage().Read(path), 0);
}

TEST(MalformedInput, Png) {
  CPngImage colour;
  ASSERT_TRUE(colour.Create(20, 9, 24, -1));
  FillNoise(colour);
  FeedVariants(MakerOf<CPngImage>(), Written(colour, "colour.png"), "colour.png");
  CPngImage indexed;
  ASSERT_TRUE(indexed.Create(11, 6, 8, -1));
  ASSERT_TRUE(indexed.SetGreyPalette(32));
  FillNoise(indexed);
  FeedVariants(MakerOf<CPngImage>(), Written(indexed, "indexed.png"), "indexed.png");

  // Interlaced grey with alpha, 16 bits, from libpng.
  std::string path = ScratchPath("valid_interlaced.png");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 9, 9, 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_ADAM7, 0, 0);
  png_write_info(png, info);
  std::vector<std::vector<uint8_t>> rows(9, std::vector<uint8_t>(9 * 4));
  std::vector<png_bytep> pointers;
  for (auto& row : rows) {
    for (uint8_t& b : row) b = static_cast<uint8_t>(std::rand());
    pointers.push_back(row.data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  FeedVariants(MakerOf<CPngImage>(), ReadBytes(path), "interlaced.png");
}

TEST(MalformedInput, Jpeg) {
  CJpegImage colour;
  ASSERT_TRUE(colour.Create(40, 24, 24, -1));
  FillNoise(colour);
  FeedVariants(MakerOf<CJpegImage>(), Written(colour, "colour.jpg"), "colour.jpg");

  // Progressive grey, from libjpeg.
  std::string path = ScratchPath("valid_progressive.jpg");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = 24;
  cinfo.image_height = 16;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(24);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (uint8_t& b : row) b = static_cast<uint8_t>(std::rand());
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
  FeedVariants(MakerOf<CJpegImage>(), ReadBytes(path), "progressive.jpg");
}

TEST(MalformedInput, Pnm) {
  CPnmImage colour;
  ASSERT_TRUE(colour.Create(10, 6, 24, -1));
  FillNoise(colour);
  FeedVariants(MakerOf<CPnmImage>(), Written(colour, "colour.ppm"), "colour.ppm");
  CPnmImage grey;
  ASSERT_TRUE(grey.Create(7, 5, 8, -1));
  FillNoise(grey);
  FeedVariants(MakerOf<CPnmImage>(), Written(grey, "grey.pgm"), "grey.pgm");
}

}  // namespace

}  // namespace lumora
