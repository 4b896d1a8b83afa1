#pragma once

#include "numerics/matrix.h"

namespace lumora {

class CImageFile;

// The grey copy of an image that the B-snake reads: rows = height, cols = width,
// row 0 the top row on screen (the container counts rows from the bottom), each
// byte truncate(0.30 r + 0.59 g + 0.11 b) of the pixel's colour. Pixels whose colour
// cannot be read stay 0. Empty for an image without pixels or when the copy cannot
// be allocated.
CByteMatrix GreyCopy(const CImageFile& image);

}  // namespace lumora
