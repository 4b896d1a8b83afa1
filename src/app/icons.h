#pragma once

#include <QIcon>
#include <QImage>

#include "app/commands.h"

class QPainter;
class QRectF;

namespace lumora {

// The toolbar pictures, drawn for the purpose as vector shapes on a 16 x 15 grid:
// pixel-exact at 16 x 15 and sharp at any multiple of it (high-DPI screens). The
// disabled form is a faded grey of the same picture.
QIcon CommandIcon(IconId id);

// Paints a picture into a rectangle of any size.
void PaintIcon(QPainter& painter, IconId id, const QRectF& rect);

// The picture as an image of width x height device pixels (transparent ground).
QImage RenderIcon(IconId id, int width, int height, bool disabled = false);

}  // namespace lumora
