#pragma once

#include <string>
#include <utility>

#include "images/image_file.h"

// Gives an image its own path text (its display name) without touching any file.
// Saving an image stores the name it was saved under; export puts the former
// text back and a project save puts the new file's name there.
template <typename Image = CImageFile>
void SetImagePathText(Image& image, const std::string& text) {
  if constexpr (requires { image.SetPath(text); }) {
    image.SetPath(text);
  } else {
    // Containers without a setter keep the text Save left them.
    (void)image;
    (void)text;
  }
}
