#pragma once

#include <QImage>

class QPrinter;
class QWidget;

namespace lumora {

// The widget as the screen shows it, native child windows (the 3D view's
// rendering surface) included; a null image when it is not on a screen.
QImage GrabWidget(QWidget* widget);

// Prints the picture on one page, as large as the page allows with its
// proportions kept, centred. False when the printer cannot start or finish.
bool PrintPicture(const QImage& picture, QPrinter& printer);

}  // namespace lumora
