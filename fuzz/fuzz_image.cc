// One image format (LUMORA_FUZZ_EXTENSION) through the image container's Load,
// which picks the codec from the extension as the program does; a loaded image
// has every row converted to colour, so a block shorter than its header claims
// shows up under AddressSanitizer.

#include <vector>

#include "fuzz/fuzz_support.h"
#include "images/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumora;
  static fuzz::SilentMessages silence;
  const std::string path = fuzz::WriteInput("input." LUMORA_FUZZ_EXTENSION, data, size);
  CImageFile image;
  if (!image.Load(path) || !image.IsValid()) return 0;
  const CImageImpl* impl = image.GetImpl();
  std::vector<uint8_t> rgb(3 * static_cast<size_t>(impl->GetWidth()));
  const std::vector<Rgb> colours = impl->IndexColours();
  unsigned sum = 0;
  for (int y = 0; y < impl->GetHeight(); ++y)
    if (impl->GetRowRGB(y, rgb.data(), colours))
      for (uint8_t c : rgb) sum += c;
  fuzz::Keep(sum);
  return 0;
}
