#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace lumora {

// A bold sans-serif bitmap font of about 8 x 15 pixels for the 3D view's labels,
// as glBitmap data: rows bottom to top, most significant bit leftmost, each row
// padded to whole bytes (unpack alignment 1).
struct LabelGlyph {
  int width = 0;
  int height = 0;
  int xorig = 0;
  int yorig = 0;  // pixels below the baseline
  int advance = 0;
  std::vector<uint8_t> bits;
};

using LabelFont = std::array<LabelGlyph, 255>;  // character codes 0 .. 254 (Latin-1)

// Context current: compiles one bitmap display list per character code, list
// `base` + code. The font itself comes from the window system's font machinery
// (label_font_qt.h) or from any other source of such bitmaps.
void BuildLabelFontLists(const LabelFont& font, unsigned base);

}  // namespace lumora
