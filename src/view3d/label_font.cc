/*
 * Compiles each label-font glyph into display list base + code as one glBitmap call, with unpack
 * alignment 1 so byte-padded rows are read as stored.
 */
#include "view3d/label_font.h"

#include <GL/gl.h>

namespace lumora {

void BuildLabelFontLists(const LabelFont& font, unsigned base) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (unsigned code = 0; code < font.size(); ++code) {
    const LabelGlyph& g = font[code];
    glNewList(base + code, GL_COMPILE);
    glBitmap(g.width, g.height, static_cast<float>(g.xorig), static_cast<float>(g.yorig),
             static_cast<float>(g.advance), 0.0f, g.bits.empty() ? nullptr : g.bits.data());
    glEndList();
  }
}

}  // namespace lumora
