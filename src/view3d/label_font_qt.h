#pragma once

#include "view3d/label_font.h"

namespace lumora {

// The 3D view's label font, rasterised from the platform's bold sans-serif once
// per process. UI thread only (it uses Qt's font machinery); rendering threads
// compile display lists from the result.
const LabelFont& GetLabelFont();

}  // namespace lumora
