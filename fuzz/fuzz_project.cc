// A project file (".opj") opened beside a few images with companions, saved under
// another name and opened again: the second opening must bring the same images.

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "images/image_file.h"
#include "project/project_document.h"

namespace {

// Writes a 5 by 4 picture at the given depth. It aborts on failure because every input depends on
// these images existing.
void MakeImage(const std::string& path, int bpp) {
  lumora::CImageFile picture;
  if (!picture.Create(5, 4, bpp) || !picture.Save(path)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumora;
  static fuzz::SilentMessages silence;
  // Built once per process: the two images and a camera companion for a.bmp, all in the scratch
  // folder beside p.opj, where a project input may refer to them.
  static const bool ready = [] {
    const std::string& dir = fuzz::ScratchFolder();
    MakeImage(dir + "/a.bmp", 24);
    MakeImage(dir + "/b.pgm", 8);
    const char camera[] = "1 0 0 0\n0 1 0 0\n0 0 1 0\n";
    fuzz::WriteInput("a.pa", reinterpret_cast<const uint8_t*>(camera), sizeof camera - 1);
    return true;
  }();
  static_cast<void>(ready);
  const std::string path = fuzz::WriteInput("p.opj", data, size);
  const std::string saved = fuzz::ScratchFolder() + "/q.opj";
  CLumoraDoc doc;
  doc.SetPathName(path);
  // Inputs that fail to open, or that open with no image, end here. Only a project with images
  // goes on to the save and reopen.
  if (!doc.OnOpenDocument(path) || doc.GetImageCount() == 0) return 0;
  if (!doc.SaveProjectAs(saved, true)) return 0;
  CLumoraDoc reopened;
  reopened.SetPathName(saved);
  // From here on, any mismatch aborts: the saved copy must reopen with the same image count and
  // the same path text at each index.
  if (!reopened.OnOpenDocument(saved)) std::abort();
  if (reopened.GetImageCount() != doc.GetImageCount()) std::abort();
  for (int i = 0; i < doc.GetImageCount(); ++i)
    if (reopened.GetImagePath(i).Text() != doc.GetImagePath(i).Text()) std::abort();
  return 0;
}
