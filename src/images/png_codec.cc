// PNG through libpng. libpng reports errors by longjmp: everything that owns
// memory lives in the outer functions, and the setjmp frames below hold only plain
// pointers and numbers, so a jump skips no destructor.

#include <png.h>

#include <algorithm>
#include <new>
#include <vector>

#include "images/file_io.h"
#include "images/image_codecs.h"

namespace lumora {

using images::FilePtr;
using images::LibraryRelease;
using images::OpenFile;
using images::RemainingBytes;

namespace {

// The library's own messages go nowhere visible: errors jump back, warnings vanish.
void SilentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void SilentWarning(png_structp, png_const_charp) {}

// deflate cannot pack more than about 1032 bytes into one.
constexpr int64_t kMaxInflateRatio = 1100;

// Ancillary chunks (text, profiles, calibration) beyond this are skipped rather
// than allocated: their length field alone would otherwise decide the allocation.
constexpr png_uint_32 kMaxImageSide = 1u << 20;
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;
constexpr png_uint_32 kMaxCachedChunks = 256;

// The library's allocations go through operator new, so they count against the
// same limits as ours (and a test's allocation bound sees them). libpng allocates
// a text or calibration chunk by its length field before reading it; no single
// allocation may exceed what the file can really feed: its size (a chunk's bytes)
// times the deflate ratio (a row or an inflated chunk), plus fixed state.
struct LibraryBudget {
  png_alloc_size_t largest = 0;
};
png_voidp AllocateForLibrary(png_structp png, png_alloc_size_t size) {
  const auto* budget = static_cast<const LibraryBudget*>(png_get_mem_ptr(png));
  if (budget != nullptr && size > budget->largest) return nullptr;
  return ::operator new(size, std::nothrow);
}
void FreeForLibrary(png_structp, png_voidp p) { ::operator delete(p); }

}  // namespace

// Runs with the library's jump buffer set; false after a library error.
static bool ReadPng(png_structp png, png_infop info, std::FILE* f, int64_t fileSize,
                    CImageImpl& image, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  if (uint64_t{w} * h > static_cast<uint64_t>(kMaxImagePixels)) return false;
  uint64_t rawBytes = (uint64_t{png_get_rowbytes(png, info)} + 1) * h;
  if (rawBytes > static_cast<uint64_t>(fileSize) * kMaxInflateRatio + 4096) return false;

  png_color_16 background = {};
  background.red = 31;
  background.green = 127;
  background.blue = 255;
  png_set_background(png, &background, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  png_set_strip_16(png);
  // Two-bit pixels, which drawing and the other formats do not know, become bytes:
  // palette indices as they are, grey levels scaled to 0..255.
  if (bitDepth == 2) {
    if (colourType == PNG_COLOR_TYPE_PALETTE)
      png_set_packing(png);
    else
      png_set_expand_gray_1_2_4_to_8(png);
  }
  png_set_bgr(png);  // the container's blue, green, red order
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  // Grey with alpha and 16-bit grey arrive as 8-bit grey rows: the image gets the
  // depth and colour type of the rows the library delivers.
  const int depth = png_get_channels(png, info) * png_get_bit_depth(png, info);
  const int outType = png_get_color_type(png, info) & ~PNG_COLOR_MASK_ALPHA;
  if (depth > 24 || !image.Create(static_cast<int>(w), static_cast<int>(h), depth, outType))
    return false;
  if (png_get_rowbytes(png, info) > static_cast<size_t>(image.GetStride())) return false;
  png_colorp palette = nullptr;
  int paletteSize = 0;
  if ((outType & PNG_COLOR_MASK_PALETTE) && png_get_PLTE(png, info, &palette, &paletteSize) &&
      paletteSize > 0) {
    uint8_t rgb[3 * 256];
    if (paletteSize > 256) paletteSize = 256;
    for (int i = 0; i < paletteSize; ++i) {
      rgb[3 * i] = palette[i].red;
      rgb[3 * i + 1] = palette[i].green;
      rgb[3 * i + 2] = palette[i].blue;
    }
    if (!image.SetPalette(paletteSize, rgb)) return false;
  }
  rows.resize(h);  // running out of memory leaves through our own frames only
  for (png_uint_32 y = 0; y < h; ++y)
    rows[y] = image.GetBits() + static_cast<size_t>(h - 1 - y) * image.GetStride();
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

int CPngImage::Read(const std::string& argument) {
  FilePtr file = OpenFile(UsePath(argument), "rb");
  if (!file) return 0;
  int64_t fileSize = RemainingBytes(file.get());
  LibraryBudget budget;
  if (fileSize >= 0)
    budget.largest = static_cast<png_alloc_size_t>(
        std::min<int64_t>(fileSize, INT32_MAX) * kMaxInflateRatio + (int64_t{1} << 20));
  png_structp png =
      png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning, &budget,
                               AllocateForLibrary, FreeForLibrary);
  if (!png) return 0;
  // Width and height within what the image container takes; chunk sizes within
  // what a real file's metadata needs.
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxCachedChunks);
  png_infop info = png_create_info_struct(png);
  // Also when an exception (no memory for the row table) leaves through ReadPng.
  const LibraryRelease release(
      [&] { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); });
  std::vector<png_bytep> rows;
  const bool ok = info && fileSize >= 0 && ReadPng(png, info, file.get(), fileSize, *this, rows);
  return ok ? 1 : 0;
}

// Runs with the library's jump buffer set; false after a library error.
static bool WritePng(png_structp png, png_infop info, std::FILE* f, const CImageImpl& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  const int depth = image.GetBpp();
  const int channels = depth <= 8 ? 1 : 3;
  const int bitDepth = depth / channels;
  // The file's colour type must describe the samples each row holds, whatever flags
  // the image was created with (a colour export makes true-colour images of type 0;
  // an alpha or colour flag on fewer channels would make the library read past the
  // row): true colour for three channels, palette or grey for one.
  const int fileType = channels == 3                                      ? PNG_COLOR_TYPE_RGB
                       : (image.GetColourType() & PNG_COLOR_MASK_PALETTE) ? PNG_COLOR_TYPE_PALETTE
                                                                          : PNG_COLOR_TYPE_GRAY;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.GetWidth()),
               static_cast<png_uint_32>(image.GetHeight()), bitDepth, fileType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256] = {};
  const CPalette* imagePalette = image.GetPalette();
  if (fileType == PNG_COLOR_TYPE_PALETTE && imagePalette) {
    // A palette may not have more entries than the depth can index.
    int count = bitDepth < 8 ? 1 << bitDepth : 256;
    for (int i = 0; i < count && i < imagePalette->GetEntryCount(); ++i) {
      const Rgb& c = imagePalette->entries[i];
      palette[i] = {c.r, c.g, c.b};
    }
    png_set_PLTE(png, info, palette, count);
  }
  png_write_info(png, info);
  if (channels == 3) png_set_bgr(png);
  for (int y = image.GetHeight() - 1; y >= 0; --y) {
    // libpng copies the row before transforming it: our pixels stay as they are.
    png_write_row(png, image.GetBits() + static_cast<size_t>(y) * image.GetStride());
  }
  png_write_end(png, nullptr);
  return true;
}

int CPngImage::Write(const std::string& argument) {
  const std::string& target = UsePath(argument);
  if (!bits) return 0;
  FilePtr file = OpenFile(target, "wb");
  if (!file) return 0;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  {
    const LibraryRelease release([&] { png_destroy_write_struct(&png, info ? &info : nullptr); });
    ok = info && WritePng(png, info, file.get(), *this);
  }
  ok = std::fclose(file.release()) == 0 && ok;
  return ok ? 1 : 0;
}

}  // namespace lumora
