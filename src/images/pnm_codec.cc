// Binary PGM (P5) and PPM (P6).

#include <cctype>
#include <cstdio>
#include <vector>

#include "base/messages.h"
#include "images/file_io.h"
#include "images/image_codecs.h"

namespace lumora {

using images::FilePtr;
using images::IndexAt;
using images::OpenFile;
using images::RemainingBytes;

int CPnmImage::Read(const std::string& argument) {
  FilePtr file = OpenFile(UsePath(argument), "rb");
  if (!file) return 0;
  std::FILE* f = file.get();
  int type = 0;
  if (std::fscanf(f, "P%d\n", &type) != 1 || (type != 5 && type != 6)) return 0;
  char line[1024];
  do {
    if (!std::fgets(line, sizeof line, f)) return 0;
  } while (line[0] == '#');
  int w = 0, h = 0, maxValue = 0;
  if (std::sscanf(line, "%d %d", &w, &h) != 2) return 0;
  // The maximum value must follow directly: a comment here is refused.
  if (!std::fgets(line, sizeof line, f) || std::sscanf(line, "%d", &maxValue) != 1) return 0;
  // Only one byte per sample is read; wider samples would be misread as pixels.
  if (w <= 0 || h <= 0 || maxValue < 1 || maxValue > 255) return 0;
  const int channels = type == 5 ? 1 : 3;
  if (int64_t{w} * h > kMaxImagePixels) return 0;
  const size_t rowBytes = static_cast<size_t>(w) * channels;
  int64_t available = RemainingBytes(f);
  if (available < 0 || static_cast<uint64_t>(available) < rowBytes * h) return 0;

  parameter = type;
  if (type == 5) {
    if (!Create(w, h, 8, 1) || !SetGreyPalette(256)) return 0;
  } else if (!Create(w, h, 24, 2)) {
    return 0;
  }
  for (int y = h - 1; y >= 0; --y) {
    uint8_t* row = bits + static_cast<size_t>(y) * stride;
    if (std::fread(row, 1, rowBytes, f) != rowBytes) return 0;
    if (channels == 3)
      for (int x = 0; x < w; ++x) std::swap(row[3 * x], row[3 * x + 2]);
  }
  return 1;
}

int CPnmImage::Write(const std::string& argument) {
  const std::string& target = UsePath(argument);
  if (!bits) return 0;
  bool pgm = false;
  if (target.size() >= 4) {
    std::string ending = target.substr(target.size() - 4);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    pgm = ending == ".pgm";
  }
  // Refused before the file is created, so no empty file is left behind.
  if (pgm && bitsPerPixel > 8) {
    ShowMessage("PGM Images must be 8 bit or less");
    return 0;
  }
  FilePtr file = OpenFile(target, "wb");
  if (!file) return 0;
  std::FILE* f = file.get();
  bool ok = std::fprintf(f, pgm ? "P5\n" : "P6\n") > 0 &&
            std::fprintf(f, "%d %d\n", width, height) > 0 && std::fprintf(f, "255\n") > 0;
  std::vector<uint8_t> line(static_cast<size_t>(width) * (pgm ? 1 : 3));
  for (int y = height - 1; ok && y >= 0; --y) {
    const uint8_t* row = bits + static_cast<size_t>(y) * stride;
    if (pgm) {
      // Pixel values as they are; sub-byte depths one value per byte.
      for (int x = 0; x < width; ++x) line[x] = static_cast<uint8_t>(IndexAt(row, x, bitsPerPixel));
    } else if (!GetRowRGB(y, line.data())) {
      ok = false;
      break;
    }
    ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  }
  ok = std::fclose(file.release()) == 0 && ok;
  return ok ? 1 : 0;
}

}  // namespace lumora
