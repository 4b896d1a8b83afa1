// An image's companions as the project loads them beside a picture: the input is
// the ".pa" camera and, the same bytes, the ".snk" contours. What was read is
// then exported with its companions and loaded again.

#include <memory>

#include "fuzz/fuzz_support.h"
#include "images/image_file.h"
#include "project/image_export.h"
#include "project/project_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumora;
  static fuzz::SilentMessages silence;
  static const std::string image = [] {
    const std::string path = fuzz::ScratchFolder() + "/shot.bmp";
    CImageFile picture;
    if (!picture.Create(4, 3, 24)) std::abort();
    if (!picture.Save(path)) std::abort();
    return path;
  }();
  fuzz::WriteInput("shot.pa", data, size);
  fuzz::WriteInput("shot.snk", data, size);
  CLumoraDoc doc;
  if (!doc.LoadImageWithCompanions(image)) std::abort();  // the picture itself is fine
  const std::string copy = fuzz::ScratchFolder() + "/copy.bmp";
  ImageWriteOptions options;
  options.format = ImageFormatCode::Bmp;
  static_cast<void>(WriteImageAndCompanions(copy, doc.GetImage(0), doc.GetSnake(0),
                                            doc.GetCamera(0), options, nullptr));
  CLumoraDoc again;
  static_cast<void>(again.LoadImageWithCompanions(copy));
  return 0;
}
