#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

// Small helpers the codecs share: an owned C stream and little-endian fields.
namespace lumora::images {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

inline FilePtr OpenFile(const std::string& path, const char* mode) {
  return FilePtr(std::fopen(path.c_str(), mode));
}

// Runs `release` when the scope ends, however it ends: the codec libraries' state
// is freed also when an exception passes on its way to the load or save that
// catches it.
template <class Release>
class LibraryRelease {
 public:
  explicit LibraryRelease(Release release) : release_(std::move(release)) {}
  ~LibraryRelease() { release_(); }
  LibraryRelease(const LibraryRelease&) = delete;
  LibraryRelease& operator=(const LibraryRelease&) = delete;

 private:
  Release release_;
};

// Bytes from the current position to the end of the file; -1 when unknown.
inline int64_t RemainingBytes(std::FILE* f) {
  long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(f);
  if (std::fseek(f, here, SEEK_SET) != 0 || end < here) return -1;
  return end - here;
}

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

// Pixel index x of a row of 1, 2, 4 or 8 bits per pixel (leftmost pixel in the
// high bits of a byte).
inline int IndexAt(const uint8_t* row, int x, int bpp) {
  if (bpp == 8) return row[x];
  int bit = x * bpp;
  int shift = 8 - bpp - (bit & 7);
  return (row[bit >> 3] >> shift) & ((1 << bpp) - 1);
}
inline void PutIndex(uint8_t* row, int x, int bpp, int value) {
  if (bpp == 8) {
    row[x] = static_cast<uint8_t>(value);
    return;
  }
  int bit = x * bpp;
  int shift = 8 - bpp - (bit & 7);
  int mask = ((1 << bpp) - 1) << shift;
  row[bit >> 3] = static_cast<uint8_t>((row[bit >> 3] & ~mask) | ((value << shift) & mask));
}

}  // namespace lumora::images
