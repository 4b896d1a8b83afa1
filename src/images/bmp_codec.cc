// BMP files and bare device-independent bitmaps. Whatever the file holds (core or
// info header, top-down rows, run-length compression), the block we install is
// the plain bottom-up layout the rest of the program expects.

#include <algorithm>
#include <cstring>
#include <vector>

#include "images/file_io.h"
#include "images/image_codecs.h"

namespace lumora {

using images::FilePtr;
using images::Le16;
using images::Le32;
using images::OpenFile;
using images::PutIndex;
using images::PutLe16;
using images::PutLe32;
using images::RemainingBytes;

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
// Image bytes per byte of run-length data, at most (beyond the first megabyte): a
// run fills 255 pixels with two bytes, an end of line a blank row; real files,
// which end every row, stay below this.
constexpr int64_t kMaxRleRatio = 4096;

bool ReadExactly(std::FILE* f, void* out, size_t n) {
  return n == 0 || std::fread(out, 1, n, f) == n;
}
bool WriteAll(std::FILE* f, const void* data, size_t n) {
  return n == 0 || std::fwrite(data, 1, n, f) == n;
}

// Expands RLE8 or RLE4 data into zeroed bottom-up rows. Damaged data ends the
// decoding (what was decoded stays); nothing is written outside the rows. Runs and
// moves stop at the row's end, so the column never grows past the width however
// many runs a row holds.
void DecodeRle(const std::vector<uint8_t>& data, bool four, uint8_t* rows, int width, int height,
               int stride) {
  const int bpp = four ? 4 : 8;
  size_t pos = 0;
  int x = 0, y = 0;
  auto put = [&](int value) {
    if (y < height) PutIndex(rows + static_cast<size_t>(y) * stride, x, bpp, value);
    ++x;
  };
  while (pos + 1 < data.size() && y < height) {
    int count = data[pos], value = data[pos + 1];
    pos += 2;
    if (count > 0) {  // a run
      for (int i = 0; i < count && x < width; ++i)
        put(four ? (i % 2 ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // move
      if (pos + 1 >= data.size()) return;
      x = std::min(width, x + data[pos]);
      y += data[pos + 1];
      pos += 2;
    } else {  // value literal pixels, padded to 16 bits
      size_t bytes = four ? (static_cast<size_t>(value) + 1) / 2 : static_cast<size_t>(value);
      if (pos + bytes > data.size()) return;
      for (int i = 0; i < value && x < width; ++i) {
        int b = data[pos + (four ? i / 2 : i)];
        put(four ? (i % 2 ? b & 15 : b >> 4) : b);
      }
      pos += (bytes + 1) & ~size_t{1};
    }
  }
}

}  // namespace

int CBmpImage::Read(const std::string& argument) {
  FilePtr file = OpenFile(UsePath(argument), "rb");
  if (!file) return 0;
  std::FILE* f = file.get();

  uint8_t fileHeader[14];
  bool hasFileHeader =
      std::fread(fileHeader, 1, 14, f) == 14 && fileHeader[0] == 'B' && fileHeader[1] == 'M';
  uint32_t offBits = 0;
  if (hasFileHeader)
    offBits = Le32(fileHeader + 10);
  else if (std::fseek(f, 0, SEEK_SET) != 0)
    return 0;
  const long headerStart = std::ftell(f);

  uint8_t raw[40] = {};
  size_t got = std::fread(raw, 1, 40, f);
  if (got < 12) return 0;
  const uint32_t headerSize = Le32(raw);
  BitmapInfoHeader header;
  if (headerSize == 12) {  // core header: 16-bit sizes, no further fields
    header.biWidth = Le16(raw + 4);
    header.biHeight = Le16(raw + 6);
    header.biPlanes = Le16(raw + 8);
    header.biBitCount = Le16(raw + 10);
  } else if (headerSize >= 40 && headerSize <= 1024 && got == 40) {
    std::memcpy(&header, raw, 40);
  } else {
    return 0;
  }
  header.biSize = 40;

  const int bpp = header.biBitCount;
  const uint32_t compression = header.biCompression;
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  if (!(compression == kRgb || (compression == kRle8 && bpp == 8) ||
        (compression == kRle4 && bpp == 4) || (compression == kBitFields && bpp >= 16)))
    return 0;
  const bool topDown = header.biHeight < 0;
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight < -0x7FFFFFFF) return 0;
  if (topDown && compression != kRgb && compression != kBitFields) return 0;
  const int w = header.biWidth;
  const int h = topDown ? -header.biHeight : header.biHeight;
  if (int64_t{w} * h > kMaxImagePixels) return 0;
  const int64_t rowBytes = ((int64_t{bpp} * w + 31) / 32) * 4;
  const int64_t imageBytes = rowBytes * h;

  // Bit-field masks come right after the first 40 header bytes, for the plain info
  // header (as three extra fields) as well as for the longer ones (inside them).
  uint8_t masks[12] = {};
  if (compression == kBitFields) {
    if (std::fseek(f, headerStart + 40, SEEK_SET) != 0 || !ReadExactly(f, masks, 12)) return 0;
  }
  long tablePos = headerStart + (headerSize == 40 && compression == kBitFields ? 52 : headerSize);
  if (std::fseek(f, tablePos, SEEK_SET) != 0) return 0;

  int colourCount = 0;
  if (bpp <= 8) {
    uint32_t used = header.biClrUsed ? header.biClrUsed : (1u << bpp);
    if (used > 256) return 0;
    colourCount = static_cast<int>(used);
  }
  const size_t entrySize = headerSize == 12 ? 3 : 4;
  std::vector<uint8_t> table(static_cast<size_t>(colourCount) * entrySize);
  if (!ReadExactly(f, table.data(), table.size())) return 0;

  if (hasFileHeader) {
    if (std::fseek(f, headerStart - 14 + static_cast<long>(offBits), SEEK_SET) != 0) return 0;
  } else if (bpp > 8 && header.biClrUsed != 0) {
    // A bare true-colour bitmap may still carry a colour table (a hint for palette
    // displays) before its rows; the rows follow it.
    const int64_t skip = int64_t{header.biClrUsed} * static_cast<int64_t>(entrySize);
    const int64_t rest = RemainingBytes(f);
    if (rest < skip || std::fseek(f, static_cast<long>(skip), SEEK_CUR) != 0) return 0;
  }
  int64_t available = RemainingBytes(f);
  if (available < 0) return 0;
  const bool rle = compression == kRle8 || compression == kRle4;
  if (!rle && available < imageBytes) return 0;  // the file cannot hold its rows
  // Run-length data may end the bitmap at any point, so it can describe any size;
  // but a real file's rows compress by a bounded ratio. A header claiming far more
  // than its data could fill is damage, refused before allocating.
  if (rle && imageBytes > available * kMaxRleRatio + (int64_t{1} << 20)) return 0;

  const uint32_t fileSizeImage = header.biSizeImage;
  const size_t tableBytes = compression == kBitFields ? 12 : 4 * static_cast<size_t>(colourCount);
  header.biCompression = rle ? kRgb : compression;
  header.biHeight = h;
  header.biSizeImage = static_cast<uint32_t>(imageBytes);
  header.biClrUsed = static_cast<uint32_t>(colourCount);
  header.biClrImportant = std::min<uint32_t>(header.biClrImportant, colourCount);
  std::vector<uint8_t> block(40 + tableBytes + static_cast<size_t>(imageBytes), 0);
  std::memcpy(block.data(), &header, 40);
  if (compression == kBitFields) std::memcpy(block.data() + 40, masks, 12);
  for (int i = 0; i < colourCount; ++i) {
    std::memcpy(block.data() + 40 + 4 * i, table.data() + entrySize * i, 3);
  }
  uint8_t* rows = block.data() + 40 + tableBytes;
  if (rle) {
    size_t size = static_cast<size_t>(available);
    if (fileSizeImage != 0) size = std::min<size_t>(size, fileSizeImage);
    std::vector<uint8_t> data(size);
    if (!ReadExactly(f, data.data(), size)) return 0;
    DecodeRle(data, compression == kRle4, rows, w, h, static_cast<int>(rowBytes));
  } else if (topDown) {
    for (int y = h - 1; y >= 0; --y)
      if (!ReadExactly(f, rows + static_cast<size_t>(y) * rowBytes, static_cast<size_t>(rowBytes)))
        return 0;
  } else if (!ReadExactly(f, rows, static_cast<size_t>(imageBytes))) {
    return 0;
  }

  InstallBlock(std::move(block), 40 + tableBytes, bpp <= 8 ? 0 : 2);
  if (colourCount > 0) {
    std::vector<Rgb> colours(colourCount);
    for (int i = 0; i < colourCount; ++i) {
      const uint8_t* q = table.data() + entrySize * i;
      colours[i] = {q[2], q[1], q[0]};
    }
    static_cast<void>(SetPalette(std::make_unique<CPalette>(std::move(colours))));  // never null
  }
  return 1;
}

int CBmpImage::Write(const std::string& argument) {
  const std::string& target = UsePath(argument);
  if (!bits) return 0;
  BitmapInfoHeader header = GetHeader();
  const bool bitFields = header.biCompression == kBitFields;
  const int colourCount = bitFields ? 0 : GetColourTableCount();
  // The colour table goes out in colour mode; ours stays in index mode throughout.
  std::vector<uint8_t> table(bitFields ? 12 : 4 * static_cast<size_t>(colourCount), 0);
  if (bitFields) {
    std::memcpy(table.data(), dib.data() + 40, 12);
  } else {
    for (int i = 0; i < colourCount; ++i) {
      Rgb c = GetIndexColour(i);
      table[4 * i] = c.b;
      table[4 * i + 1] = c.g;
      table[4 * i + 2] = c.r;
    }
  }
  const size_t imageBytes = static_cast<size_t>(stride) * height;
  header.biSize = 40;
  header.biSizeImage = static_cast<uint32_t>(imageBytes);

  uint8_t fileHeader[14] = {'B', 'M'};
  PutLe32(fileHeader + 2, static_cast<uint32_t>(imageBytes + table.size() + 40 + 14));
  PutLe16(fileHeader + 6, 0);
  PutLe16(fileHeader + 8, 0);
  PutLe32(fileHeader + 10, static_cast<uint32_t>(14 + 40 + table.size()));

  FilePtr file = OpenFile(target, "wb");
  if (!file) return 0;
  std::FILE* f = file.get();
  bool ok = std::fwrite(fileHeader, 1, 14, f) == 14 && std::fwrite(&header, 1, 40, f) == 40 &&
            WriteAll(f, table.data(), table.size());
  for (size_t done = 0; ok && done < imageBytes;) {
    size_t piece = std::min<size_t>(32768, imageBytes - done);
    ok = std::fwrite(bits + done, 1, piece, f) == piece;
    done += piece;
  }
  ok = ok && std::fclose(file.release()) == 0;
  return ok ? 1 : 0;
}

}  // namespace lumora
