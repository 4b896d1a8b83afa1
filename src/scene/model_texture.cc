// Texture images for imported models, read through the image container.
#include <vector>

#include "images/image_file.h"
#include "scene/model.h"

namespace lumora {

// The container's rows are padded to 4 bytes and may hold palette indices or
// grey levels; the texture wants packed blue-green-red rows, bottom row first,
// so every row is converted rather than copied.
bool LoadTextureImage(const std::string& path, int& width, int& height, std::vector<uint8_t>& bgr) {
  CImageFile image;
  if (!image.Load(path) || !image.IsValid()) return false;
  const CImageImpl* impl = image.GetImpl();
  const int w = impl->GetWidth(), h = impl->GetHeight();
  if (w <= 0 || h <= 0) return false;
  std::vector<uint8_t> out(3 * static_cast<size_t>(w) * static_cast<size_t>(h));
  std::vector<uint8_t> rgb(3 * static_cast<size_t>(w));
  // Looked up once: an image of one column and many rows would otherwise spend
  // its time rebuilding the colour table for every row.
  const std::vector<Rgb> indexColours = impl->IndexColours();
  for (int y = 0; y < h; ++y) {
    if (!impl->GetRowRGB(y, rgb.data(), indexColours)) return false;
    uint8_t* row = &out[3 * static_cast<size_t>(w) * static_cast<size_t>(y)];
    for (int x = 0; x < w; ++x) {
      row[3 * x] = rgb[3 * x + 2];
      row[3 * x + 1] = rgb[3 * x + 1];
      row[3 * x + 2] = rgb[3 * x];
    }
  }
  width = w;
  height = h;
  bgr = std::move(out);
  return true;
}

}  // namespace lumora
