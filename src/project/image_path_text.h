#pragma once

#include <string>

#include "images/image_file.h"

// Whether the image container lets us set an image's own path text (its display
// name) without touching any file.
template <typename Image>
inline constexpr bool kImagePathSettable = requires(Image& image, const std::string& text) {
  image.SetPath(text);
};

// Gives an image its own path text. Saving an image stores the name it was saved
// under; export puts the former text back and a project save puts the new file's
// name there. Containers without a setter keep the text Save left them.
template <typename Image = CImageFile>
void SetImagePathText(Image& image, const std::string& text) {
  if constexpr (kImagePathSettable<Image>) {
    image.SetPath(text);
  } else {
    (void)image;
    (void)text;
  }
}
