/*
 * Rasterises Latin-1 glyphs with Qt into the bitmap form that BuildLabelFontLists expects.
 * Rasterise draws each printable code black on white into an image one advance wide and ascent
 * plus descent tall. It then thresholds that image into rows running bottom to top, most
 * significant bit leftmost. GetLabelFont keeps the result in a function-local static, so only the
 * first caller pays for rasterising.
 */
#include "view3d/label_font_qt.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace lumora {

namespace {

LabelFont Rasterise() {
  LabelFont font;
  QFont qfont("Arial");
  qfont.setStyleHint(QFont::SansSerif, QFont::PreferBitmap);
  qfont.setWeight(QFont::Bold);
  qfont.setPixelSize(12);  // a 15-pixel cell once ascent and descent are added
  qfont.setHintingPreference(QFont::PreferFullHinting);
  qfont.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(qfont);
  const int ascent = metrics.ascent();
  const int descent = metrics.descent();
  const int height = ascent + descent;
  // Codes below 32 stay default glyphs with zero size and zero advance, so they draw nothing and
  // do not move the pen.
  for (int code = 32; code < 255; ++code) {
    if (code >= 127 && code < 160) continue;  // control codes of Latin-1
    const QChar ch(static_cast<char16_t>(code));
    const int advance = metrics.horizontalAdvance(ch);
    if (advance <= 0 || height <= 0) continue;
    QImage image(advance, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setFont(qfont);
      painter.setPen(Qt::black);
      painter.drawText(0, ascent, QString(ch));
    }
    LabelGlyph& glyph = font[code];
    glyph.width = advance;
    glyph.height = height;
    glyph.xorig = 0;
    glyph.yorig = descent;
    glyph.advance = advance;
    // Whole bytes per row, e.g. an advance of 9 needs 2 bytes, and the last 7 bits of the second
    // byte stay zero.
    const int rowBytes = (advance + 7) / 8;
    glyph.bits.assign(static_cast<size_t>(rowBytes) * height, 0);
    for (int row = 0; row < height; ++row) {
      // glBitmap rows run bottom to top.
      uint8_t* out = glyph.bits.data() + static_cast<size_t>(height - 1 - row) * rowBytes;
      for (int x = 0; x < advance; ++x)
        if (qGray(image.pixel(x, row)) < 128) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  // Space and the other blank codes still move the raster position.
  if (font[' '].advance == 0) font[' '].advance = 4;
  return font;
}

}  // namespace

const LabelFont& GetLabelFont() {
  // Initialised once under the C++ rules for function-local statics; every later call returns the
  // same font.
  static const LabelFont font = Rasterise();
  return font;
}

}  // namespace lumora
