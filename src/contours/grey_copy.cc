/*
 * Builds the grey byte copy: grey row height - 1 - y receives image row y, with red, green and
 * blue weighted 0.30, 0.59 and 0.11.
 */
#include "contours/grey_copy.h"

#include <cstdint>

#include "images/image_file.h"

namespace lumora {

CByteMatrix GreyCopy(const CImageFile& image) {
  if (!image.IsValid()) return {};
  const int width = image.GetWidth(), height = image.GetHeight();
  CByteMatrix grey(height, width, 0);
  // Mismatched sizes mean the allocation failed.
  if (grey.rows != height || grey.cols != width) return {};
  for (int y = 0; y < height; ++y) {
    uint8_t* row = grey.data.get() + static_cast<size_t>(height - 1 - y) * width;
    for (int x = 0; x < width; ++x) {
      uint8_t r, g, b;
      if (image.GetPixelRGB(x, y, r, g, b))
        row[x] = static_cast<uint8_t>(0.30 * r + 0.59 * g + 0.11 * b);
    }
  }
  return grey;
}

}  // namespace lumora
