/*
 * Holds an image in memory as one byte block laid out like a bitmap: a 40-byte info header, a
 * colour table of 4-byte entries, then the pixel rows. CImageImpl keeps that block and caches
 * width, height, depth and stride from the header; InstallBlock derives these fields and the bits
 * pointer, so it must run each time the block changes. An optional CPalette takes over colour
 * lookup from the table, and GetPixelRGB, GetRowRGB and the drawing calls read colours through it.
 * CImageFile wraps one codec object, chosen by file extension through ImageFormat and MakeCodec.
 * Load swaps in a new codec only after a successful read, and Save moves the pixels into a new
 * codec when the format changes.
 */
#include "images/image_file.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

#include "base/boundary.h"
#include "base/messages.h"
#include "images/file_io.h"
#include "images/image_codecs.h"

namespace lumora {

using images::IndexAt;
using images::Le16;
using images::Le32;
using images::PutIndex;
using images::PutLe16;

// GetHeader and PutHeader memcpy the header struct straight into the block, so the block's byte
// order must match the machine's.
static_assert(std::endian::native == std::endian::little,
              "the bitmap header is copied to and from the block as it is laid out in memory");

// Create copies these into the colour table as i % 16, so a 256-entry table repeats this 16-colour
// set sixteen times.
const Rgb kDefaultColours[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

namespace {

// Kept sorted by name: searched by bisection.
struct FormatEntry {
  // Upper case, without the dot: ImageFormat upper-cases the extension before it compares.
  const char* extension;
  ImageFormatCode code;
};
// Must stay in strcmp order, because ImageFormat bisects it and an entry out of place can become
// unreachable. MakeCodec has no case for Xpm, so that code gives no codec.
constexpr FormatEntry kFormats[] = {
    {"BMP", ImageFormatCode::Bmp}, {"GIF", ImageFormatCode::Gif}, {"JPG", ImageFormatCode::Jpeg},
    {"PGM", ImageFormatCode::Pnm}, {"PNG", ImageFormatCode::Png}, {"PPM", ImageFormatCode::Pnm},
    {"XPM", ImageFormatCode::Xpm},
};

// biClrUsed wins when it is set. Otherwise depths up to 8 get 2^depth entries (1 bit gives 2, 2
// bits give 4), and deeper images get 0. The cap of 256 keeps any table inside the 1024 bytes
// Create reserves.
int ColourCountOf(const BitmapInfoHeader& h) {
  uint32_t n = h.biClrUsed;
  if (n == 0 && h.biBitCount <= 8) n = 1u << h.biBitCount;
  return static_cast<int>(std::min<uint32_t>(n, 256));
}

// The levels of an indexed image without a palette: 2^depth evenly spaced greys.
uint8_t GreyLevel(int index, int bpp) {
  if (bpp >= 8) return static_cast<uint8_t>(index);
  int top = (1 << bpp) - 1;
  // Spreads the indices over 0..255. At 2 bits, top is 3 and indices 0..3 give 0, 85, 170 and 255;
  // at 1 bit they give 0 and 255.
  return static_cast<uint8_t>(index * 255 / top);
}

// Channel value of a packed 16/32-bit pixel under a bit mask, scaled to 0..255.
uint8_t MaskedChannel(uint32_t value, uint32_t mask) {
  // A zero mask would give countr_zero 32 and a zero divisor below, so it returns 0 first.
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  uint32_t top = mask >> shift;
  uint32_t v = (value & mask) >> shift;
  // Scales with rounding. For mask 0x7C00, shift is 10 and top is 31; v = 16 gives (4080 + 15) /
  // 31 = 132.
  return static_cast<uint8_t>((v * 255 + top / 2) / top);
}

// Returns nullptr for None and for any code without a case; every caller tests for that.
std::unique_ptr<CImageFileImpl> MakeCodec(ImageFormatCode format, const std::string& path) {
  switch (format) {
    case ImageFormatCode::Bmp:
      return std::make_unique<CBmpImage>(path);
    case ImageFormatCode::Jpeg:
      return std::make_unique<CJpegImage>(path);
    case ImageFormatCode::Gif:
      return std::make_unique<CGifImage>(path);
    case ImageFormatCode::Png:
      return std::make_unique<CPngImage>(path);
    case ImageFormatCode::Pnm:
      return std::make_unique<CPnmImage>(path);
    default:
      return nullptr;
  }
}

}  // namespace

// Takes the text after the last dot, so "a.tar.gif" gives GIF. A name with no dot, or ending in a
// dot, gives None.
ImageFormatCode ImageFormat(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return ImageFormatCode::None;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Bisection trace for "PNG": mid 3 is PGM and PNG is greater, so lo = 4; mid 5 is PPM and PNG is
  // smaller, so hi = 4; mid 4 matches.
  int lo = 0, hi = static_cast<int>(std::size(kFormats)) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int cmp = ext.compare(kFormats[mid].extension);
    if (cmp == 0) return kFormats[mid].code;
    if (cmp < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return ImageFormatCode::None;
}

// ---- CPalette

bool CPalette::GetEntry(int index, Rgb& colour) const {
  // Out of range leaves colour untouched and returns false.
  if (index < 0 || index >= GetEntryCount()) return false;
  colour = entries[index];
  return true;
}

// Picks the least squared RGB distance. The strict < keeps the lowest index on a tie, and an empty
// palette returns -1.
int CPalette::GetNearestIndex(Rgb colour) const {
  int best = -1;
  int bestDistance = 0;
  for (int i = 0; i < GetEntryCount(); ++i) {
    int dr = entries[i].r - colour.r, dg = entries[i].g - colour.g, db = entries[i].b - colour.b;
    int d = dr * dr + dg * dg + db * db;
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// ---- CImageImpl

CImageImpl::CImageImpl() = default;
CImageImpl::~CImageImpl() = default;

// Resets everything except transparentIndex, which AdoptPixels resets by hand for its source.
void CImageImpl::Clear() {
  dib.clear();
  dib.shrink_to_fit();
  bits = nullptr;
  width = height = bitsPerPixel = stride = 0;
  colourType = 0;
  imagePalette.reset();
}

int CImageImpl::IsInside(int x, int y) const {
  return x >= 0 && x < width && y >= 0 && y < height ? 1 : 0;
}

// A negative type picks 0 for indexed depths and 2 above 8 bits. Clear runs before the checks, so
// any refusal leaves the image empty.
int CImageImpl::Create(int w, int h, int bpp, int type) {
  if (type < 0) type = bpp <= 8 ? 0 : 2;
  Clear();
  if (w < 0 || h < 0) return 0;
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  // The 64-bit product stops a large width times height from wrapping before it is compared.
  if (int64_t{w} * h > kMaxImagePixels) return 0;
  // Rows are padded to 4 bytes: 7 pixels at 4 bits take (28 + 31) / 32 * 4 = 4 bytes.
  int64_t rowBytes = ((int64_t{bpp} * w + 31) / 32) * 4;
  // Callers in every part of the program test the result: running out of memory
  // ends here as a 0, with the image left empty.
  std::vector<uint8_t> block;
  if (!CatchAtBoundary(false, [&] {
        // Reserves the full 1024-byte table space at every depth, so the rows always fit behind a
        // table of any size up to 256 entries.
        block.assign(40 + 1024 + static_cast<size_t>(rowBytes * h), 0);
        return true;
      }))
    return 0;
  BitmapInfoHeader header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = static_cast<uint16_t>(bpp);
  header.biSizeImage = static_cast<uint32_t>(rowBytes * h);
  // Leaves 1- and 2-bit depths at 0, so ColourCountOf falls back to 2^depth entries for them;
  // deeper images get no table.
  header.biClrUsed = bpp == 4 ? 16 : bpp == 8 ? 256 : 0;
  std::memcpy(block.data(), &header, sizeof header);
  // 1- and 2-bit images also get their table (2^depth entries) ahead of the rows,
  // so that the table never overlaps the pixels.
  int count = ColourCountOf(header);
  for (int i = 0; i < count; ++i) {
    // Entries are stored blue, green, red, and the fourth byte stays 0 from the zeroed block.
    const Rgb& c = kDefaultColours[i % 16];
    uint8_t* q = block.data() + 40 + 4 * i;
    q[0] = c.b;
    q[1] = c.g;
    q[2] = c.r;
  }
  InstallBlock(std::move(block), 40 + 4 * static_cast<size_t>(count), type);
  return 1;
}

// The block must hold a header and at least bitsOffset + stride * height bytes, because bits is
// set without a check. The palette is dropped because it belongs to the old pixels.
void CImageImpl::InstallBlock(std::vector<uint8_t> block, size_t bitsOffset, int type) {
  imagePalette.reset();
  dib = std::move(block);
  BitmapInfoHeader header = GetHeader();
  width = header.biWidth;
  height = header.biHeight;
  bitsPerPixel = header.biBitCount;
  // Same row padding as Create, so stride matches the layout Create built.
  stride = static_cast<int>(((int64_t{bitsPerPixel} * width + 31) / 32) * 4);
  colourType = type;
  bits = dib.data() + bitsOffset;
}

BitmapInfoHeader CImageImpl::GetHeader() const {
  BitmapInfoHeader header;
  // A block shorter than the header gives a default-constructed header.
  if (dib.size() >= sizeof header) std::memcpy(&header, dib.data(), sizeof header);
  return header;
}

void CImageImpl::PutHeader(const BitmapInfoHeader& header) {
  // Does nothing when the block is too small to hold a header.
  if (dib.size() >= sizeof header) std::memcpy(dib.data(), &header, sizeof header);
}

int CImageImpl::GetColourTableCount() const {
  if (dib.empty()) return 0;
  return ColourCountOf(GetHeader());
}

bool CImageImpl::GetColourTableEntry(int i, uint8_t quad[4]) const {
  if (i < 0 || i >= GetColourTableCount()) return false;
  // Copies the raw quad in its stored order: blue, green, red, then the fourth byte.
  std::memcpy(quad, dib.data() + 40 + 4 * i, 4);
  return true;
}

int CImageImpl::GetColourTableIndex(int i) const {
  if (i < 0 || i >= GetColourTableCount()) return -1;
  // Reads the 2-byte entries that SetIndexMode writes, not colour quads.
  return Le16(dib.data() + 40 + 2 * i);
}

// Rewrites the table as 16-bit indices 0..count-1 and zeroes the rest of the table, so 4 entries
// become 00 00 01 00 02 00 03 00 and eight zeros. Bit-field blocks (compression 3) are skipped,
// because those bytes hold the masks PackedMasks reads.
void CImageImpl::SetIndexMode() {
  if (dib.empty() || GetHeader().biCompression == 3) return;
  int count = GetColourTableCount();
  uint8_t* table = dib.data() + 40;
  std::memset(table, 0, 4 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) PutLe16(table + 2 * i, static_cast<uint32_t>(i));
}

int CImageImpl::GetPixel(int x, int y) const {
  if (!bits || !IsInside(x, y) || bitsPerPixel > 8) return -1;
  // Returns the whole byte at x * depth / 8. Below 8 bits that byte packs several pixels;
  // GetPixelRGB and GetRowRGB use IndexAt instead.
  return bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * bitsPerPixel / 8];
}

int CImageImpl::SetPixel(int x, int y, int index) {
  if (!bits || !IsInside(x, y) || bitsPerPixel > 8) return 0;
  bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * bitsPerPixel / 8] =
      static_cast<uint8_t>(index);
  return 1;
}

Rgb CImageImpl::GetIndexColour(int index) const {
  if (imagePalette) {
    Rgb c;
    imagePalette->GetEntry(index, c);  // beyond the palette: black
    return c;
  }
  // With no palette, the index becomes the grey ramp of the image's depth.
  uint8_t v = GreyLevel(index, bitsPerPixel);
  return {v, v, v};
}

int CImageImpl::GetPixelRGB(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) const {
  if (!bits || !IsInside(x, y)) return 0;
  const uint8_t* row = bits + static_cast<size_t>(y) * stride;
  Rgb c;
  if (bitsPerPixel <= 8) {
    // Sub-byte depths look up the pixel's own bits, not the whole byte.
    int index = IndexAt(row, x, bitsPerPixel);
    if (imagePalette) {
      // Unlike GetIndexColour, an index past the palette fails here rather than turning black.
      if (!imagePalette->GetEntry(index, c)) return 0;
    } else {
      c = GetIndexColour(index);
    }
  } else if (bitsPerPixel == 24) {
    const uint8_t* p = row + 3 * static_cast<size_t>(x);
    // 24-bit pixels are stored blue first.
    c = {p[2], p[1], p[0]};
  } else if (bitsPerPixel == 16 || bitsPerPixel == 32) {
    uint32_t masks[3];
    PackedMasks(masks);
    // Packed pixels are little-endian, 2 or 4 bytes each.
    uint32_t v = bitsPerPixel == 16 ? Le16(row + 2 * x) : Le32(row + 4 * x);
    c = {MaskedChannel(v, masks[0]), MaskedChannel(v, masks[1]), MaskedChannel(v, masks[2])};
  } else {
    return 0;
  }
  r = c.r;
  g = c.g;
  b = c.b;
  return 1;
}

int CImageImpl::SetPixelRGB(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  if (!bits || !IsInside(x, y)) return 0;
  // Bit 0 of colourType marks palette mode, which SetPalette sets; the nearest palette entry is
  // stored as the pixel's index.
  if (colourType & 1) {
    if (!imagePalette || imagePalette->GetEntryCount() == 0) return 0;
    return SetPixel(x, y, imagePalette->GetNearestIndex({r, g, b}));
  }
  uint8_t* row = bits + static_cast<size_t>(y) * stride;
  if (bitsPerPixel == 24 || bitsPerPixel == 32) {
    // 32-bit pixels get only their first three bytes written.
    uint8_t* p = row + static_cast<size_t>(x) * (bitsPerPixel / 8);
    p[0] = b;
    p[1] = g;
    p[2] = r;
    return 1;
  }
  if (bitsPerPixel == 8) {  // grey image
    // Rounded average: 10, 10, 11 gives 32 / 3 = 10.
    row[x] = static_cast<uint8_t>((r + g + b + 1) / 3);
    return 1;
  }
  // 16-bit, and indexed images below 8 bits without a palette, are refused.
  return 0;
}

std::vector<Rgb> CImageImpl::IndexColours() const {
  std::vector<Rgb> table;
  if (bitsPerPixel <= 8) {
    // Always 2^depth entries, as GetRowRGB requires, whatever the palette's own size.
    table.resize(size_t{1} << bitsPerPixel);
    for (size_t i = 0; i < table.size(); ++i) table[i] = GetIndexColour(static_cast<int>(i));
  }
  return table;
}

bool CImageImpl::GetRowRGB(int y, uint8_t* rgb) const {
  // Builds the lookup table on each call. Code converting many rows can build it once with
  // IndexColours and pass it to the overload.
  return GetRowRGB(y, rgb, bitsPerPixel <= 8 ? IndexColours() : std::vector<Rgb>());
}

bool CImageImpl::GetRowRGB(int y, uint8_t* rgb, const std::vector<Rgb>& indexColours) const {
  if (!bits || y < 0 || y >= height) return false;
  const uint8_t* row = bits + static_cast<size_t>(y) * stride;
  if (bitsPerPixel == 24) {
    for (int x = 0; x < width; ++x, row += 3, rgb += 3) {
      rgb[0] = row[2];
      rgb[1] = row[1];
      rgb[2] = row[0];
    }
    return true;
  }
  if (bitsPerPixel <= 8) {
    // A table of exactly 2^depth entries covers every value IndexAt can return. rgb must have room
    // for 3 * width bytes.
    if (indexColours.size() != size_t{1} << bitsPerPixel) return false;
    for (int x = 0; x < width; ++x, rgb += 3) {
      const Rgb& c = indexColours[IndexAt(row, x, bitsPerPixel)];
      rgb[0] = c.r;
      rgb[1] = c.g;
      rgb[2] = c.b;
    }
    return true;
  }
  if (bitsPerPixel == 16 || bitsPerPixel == 32) {
    uint32_t masks[3];
    PackedMasks(masks);
    for (int x = 0; x < width; ++x, rgb += 3) {
      uint32_t v = bitsPerPixel == 16 ? Le16(row + 2 * x) : Le32(row + 4 * x);
      for (int i = 0; i < 3; ++i) rgb[i] = MaskedChannel(v, masks[i]);
    }
    return true;
  }
  return false;
}

void CImageImpl::PackedMasks(uint32_t masks[3]) const {
  // Bit-field masks follow the header when the block says so; the defaults are
  // 5-5-5 and 8-8-8.
  if (GetHeader().biCompression == 3 && dib.size() >= 52) {
    for (int i = 0; i < 3; ++i) masks[i] = Le32(dib.data() + 40 + 4 * i);
  } else if (bitsPerPixel == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else {
    masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
  }
}

// The base image has no file format; codecs override both.
int CImageImpl::Read(const std::string&) { return 0; }
int CImageImpl::Write(const std::string&) { return 0; }

// A null palette returns 0 and leaves the old one in place. |= 3 sets bit 0, the palette mode
// SetPixelRGB tests, and SetIndexMode then turns the colour table into indices.
int CImageImpl::SetPalette(std::unique_ptr<CPalette> palette) {
  if (!palette) return 0;
  imagePalette = std::move(palette);
  colourType |= 3;
  SetIndexMode();
  return 1;
}

int CImageImpl::SetPalette(int n, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
  if (n < 1 || n > 256 || !red) return 0;
  // A missing green or blue channel reuses red, which gives greys.
  if (!green) green = red;
  if (!blue) blue = red;
  std::vector<Rgb> colours(n);
  for (int i = 0; i < n; ++i) colours[i] = {red[i], green[i], blue[i]};
  return SetPalette(std::make_unique<CPalette>(std::move(colours)));
}

int CImageImpl::SetPalette(int n, const uint8_t* rgb) {
  if (n < 1 || n > 256 || !rgb) return 0;
  // The message is only a warning: the old palette is still replaced.
  if (imagePalette) ShowMessage("CImageImpl::imagePalette already exists!");
  std::vector<Rgb> colours(n);
  for (int i = 0; i < n; ++i) colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  return SetPalette(std::make_unique<CPalette>(std::move(colours)));
}

int CImageImpl::SetGreyPalette(int n) {
  if (n < 1 || n > 256) return 0;
  std::vector<Rgb> colours(n);
  for (int i = 0; i < n; ++i) {
    // n = 256 gives entry i the value i; n = 4 gives 0, 64, 128 and 192.
    uint8_t v = static_cast<uint8_t>(i * 256 / n);
    colours[i] = {v, v, v};
  }
  return SetPalette(std::make_unique<CPalette>(std::move(colours)));
}

namespace {

// The colours a drawing passes the indices through.
std::vector<Rgb> DrawColours(const CImageImpl& image) {
  std::vector<Rgb> colours;
  if (image.GetBpp() > 8) return colours;
  // A palette is passed as it stands, so it may have fewer than 2^depth entries.
  if (image.GetPalette()) return image.GetPalette()->entries;
  // Without a palette, indices map to the grey ramp of the depth.
  for (int i = 0; i < (1 << image.GetBpp()); ++i) colours.push_back(image.GetIndexColour(i));
  return colours;
}

}  // namespace

int CImageImpl::Draw(DrawContext* dc, int xDest, int yDest, int w, int h, int xSrc, int ySrc) {
  // No pixels returns 0; a null context draws nothing but counts as success.
  if (!bits) return 0;
  if (!dc) return 1;
  // -1 means the whole image; source and destination sizes are equal, so nothing is scaled.
  if (w == -1) w = width;
  if (h == -1) h = height;
  std::vector<Rgb> colours = DrawColours(*this);
  BitmapRef ref{
      width, height, bitsPerPixel, stride, bits, colours.data(), static_cast<int>(colours.size())};
  dc->DrawBitmap(ref, xDest, yDest, w, h, xSrc, ySrc, w, h, RasterOp::Copy);
  return 1;
}

int CImageImpl::StretchDraw(DrawContext* dc, int xDest, int yDest, int wDest, int hDest, int xSrc,
                            int ySrc, int wSrc, int hSrc) {
  if (!bits) return 0;
  if (!dc) return 1;
  if (wDest == -1) wDest = width;
  if (hDest == -1) hDest = height;
  // A source size of -1 runs from xSrc or ySrc to the image's edge.
  if (wSrc == -1) wSrc = width - xSrc;
  if (hSrc == -1) hSrc = height - ySrc;
  std::vector<Rgb> colours = DrawColours(*this);
  BitmapRef ref{
      width, height, bitsPerPixel, stride, bits, colours.data(), static_cast<int>(colours.size())};
  if (transparentIndex == -1 || bitsPerPixel > 8 || colours.empty()) {
    dc->DrawBitmap(ref, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, RasterOp::Copy);
    return 1;
  }
  // The two passes work on copies of the rows, so the image's own pixels never
  // change, not even for the duration of the call.
  CPalette lookup(colours);
  // Uses the palette's nearest match when it has no exact black or white.
  int black = lookup.GetNearestIndex({0, 0, 0});
  int white = lookup.GetNearestIndex({255, 255, 255});
  size_t size = static_cast<size_t>(stride) * height;
  // The mask gets white where a pixel is transparent and black elsewhere. ANDing it keeps the
  // destination under transparent pixels and clears it under the rest. The image copy has black at
  // transparent pixels, so ORing it paints only the opaque ones.
  std::vector<uint8_t> mask(bits, bits + size);
  std::vector<uint8_t> image(bits, bits + size);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bits + static_cast<size_t>(y) * stride;
    uint8_t* m = mask.data() + static_cast<size_t>(y) * stride;
    uint8_t* p = image.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      bool transparent = IndexAt(src, x, bitsPerPixel) == transparentIndex;
      PutIndex(m, x, bitsPerPixel, transparent ? white : black);
      if (transparent) PutIndex(p, x, bitsPerPixel, black);
    }
  }
  ref.bits = mask.data();
  dc->DrawBitmap(ref, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, RasterOp::And);
  ref.bits = image.data();
  dc->DrawBitmap(ref, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, RasterOp::Or);
  return 1;
}

void CImageImpl::AdoptPixels(CImageImpl& other) {
  // Self-adoption returns early, because Clear would otherwise wipe the pixels first.
  if (&other == this) return;
  Clear();
  dib = std::move(other.dib);  // the buffer moves, so bits stays valid
  bits = other.bits;
  width = other.width;
  height = other.height;
  bitsPerPixel = other.bitsPerPixel;
  colourType = other.colourType;
  stride = other.stride;
  transparentIndex = other.transparentIndex;
  imagePalette = std::move(other.imagePalette);
  // Leaves other empty, with no palette and no transparency, so only this object refers to the
  // buffer.
  other.Clear();
  other.transparentIndex = -1;
}

// ---- CImageFileImpl

const std::string& CImageFileImpl::UsePath(const std::string& argument) {
  // An empty argument keeps the stored path.
  if (!argument.empty()) path = argument;
  return path;
}

// ---- CImageFile

CImageFile::CImageFile() = default;
CImageFile::CImageFile(const std::string& p, ImageFormatCode f) {
  static_cast<void>(Load(p, f));  // IsValid tells whether it loaded
}
CImageFile::~CImageFile() = default;
CImageFile::CImageFile(CImageFile&&) noexcept = default;
CImageFile& CImageFile::operator=(CImageFile&&) noexcept = default;

int CImageFile::GetStride() const { return impl ? impl->GetStride() : 0; }
int CImageFile::GetWidth() const { return impl ? impl->GetWidth() : 0; }
int CImageFile::GetHeight() const { return impl ? impl->GetHeight() : 0; }
int CImageFile::GetBpp() const { return impl ? impl->GetBpp() : 0; }
int CImageFile::GetFlags() const { return impl ? impl->GetColourType() : 0; }
int CImageFile::GetTransparentIndex() const { return impl ? impl->GetTransparentIndex() : -1; }
int CImageFile::IsInside(int x, int y) const { return impl ? impl->IsInside(x, y) : 0; }

int CImageFile::Create(int w, int h, int bpp, int type) {
  if (!impl) {
    ImageFormatCode bmp = ImageFormatCode::Bmp;
    // Creating without a codec makes a BMP one with no path; an existing codec and its format are
    // kept.
    static_cast<void>(CreateImpl(std::string(), bmp));  // there is always a BMP codec
    format = ImageFormatCode::Bmp;
    path.clear();
  }
  return impl->Create(w, h, bpp, type);
}

int CImageFile::CreateImpl(const std::string& p, ImageFormatCode& f) {
  // The old codec is dropped first, so a format with no codec leaves impl null. A None format is
  // resolved from p and written back through f.
  impl.reset();
  if (f == ImageFormatCode::None) f = ImageFormat(p);
  impl = MakeCodec(f, p);
  return impl ? 1 : 0;
}

int CImageFile::Draw(DrawContext* dc, int xDest, int yDest, int w, int h, int xSrc, int ySrc) {
  return impl ? impl->Draw(dc, xDest, yDest, w, h, xSrc, ySrc) : 0;
}

int CImageFile::StretchDraw(DrawContext* dc, int xDest, int yDest, int wDest, int hDest, int xSrc,
                            int ySrc, int wSrc, int hSrc) {
  return impl ? impl->StretchDraw(dc, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc) : 0;
}

int CImageFile::GetPixel(int x, int y) const { return impl ? impl->GetPixel(x, y) : -1; }
int CImageFile::GetPixelRGB(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) const {
  return impl ? impl->GetPixelRGB(x, y, r, g, b) : 0;
}
int CImageFile::SetPixel(int x, int y, uint8_t index) {
  return impl ? impl->SetPixel(x, y, index) : 0;
}
int CImageFile::SetPixelRGB(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  return impl ? impl->SetPixelRGB(x, y, r, g, b) : 0;
}
int CImageFile::SetPalette(int n, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
  return impl ? impl->SetPalette(n, red, green, blue) : 0;
}
int CImageFile::SetPalette(int n, const uint8_t* rgb) {
  return impl ? impl->SetPalette(n, rgb) : 0;
}
int CImageFile::SetPalette(std::unique_ptr<CPalette> palette) {
  return impl ? impl->SetPalette(std::move(palette)) : 0;
}
const CPalette* CImageFile::GetPalette() const { return impl ? impl->GetPalette() : nullptr; }
// Needs both a codec and pixels in it.
bool CImageFile::IsValid() const { return impl && !impl->IsEmpty(); }
CImageImpl* CImageFile::GetImpl() const { return impl.get(); }
uint8_t* CImageFile::GetBits() const { return impl ? impl->GetBits() : nullptr; }

int CImageFile::Load(const std::string& p, ImageFormatCode f) {
  return CatchAtBoundary(0, [&] {
    // With None, the format comes from p's extension.
    if (f == ImageFormatCode::None) f = ImageFormat(p);
    // Read into a fresh codec object so that a failed load keeps the current image.
    std::unique_ptr<CImageFileImpl> fresh = MakeCodec(f, p);
    if (!fresh || !fresh->Read(p)) return 0;
    std::string newPath = p;  // the last thing that can fail
    impl = std::move(fresh);
    format = f;
    path = std::move(newPath);
    return 1;
  });
}

int CImageFile::Save(const std::string& p, ImageFormatCode f) {
  // Without a codec there is nothing to write.
  if (!impl) return 0;
  return CatchAtBoundary(0, [&] {
    // The stored path takes p first, whatever the outcome below.
    path = p;
    if (f == ImageFormatCode::None) f = ImageFormat(p);
    if (f != format) {
      std::unique_ptr<CImageFileImpl> fresh = MakeCodec(f, p);
      if (!fresh) return 0;
      // The new codec takes the pixels, palette and transparency; the old one is left empty and
      // then destroyed on the next line.
      fresh->AdoptPixels(*impl);
      impl = std::move(fresh);
      format = f;
    }
    // Same format: the current codec writes, and it stores p through UsePath.
    return impl->Write(p);
  });
}

}  // namespace lumora
