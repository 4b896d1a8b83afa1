/*
 * A plain picture view for an image frame. On construction it registers with the document as one
 * of its views; Detach, called from the destructor and from CloseFrame, unregisters it and drops
 * both pointers. This way the document never calls back into a view that has gone, and the view
 * never touches an image that has gone. paintEvent fills grey and draws the image centred, shrunk
 * with its aspect kept when it is larger than the widget. A process-wide factory lets another view
 * take this one's place, and MakeImageView falls back to this class when no factory is installed.
 */
#include "app/image_frame_view.h"

#include <QMdiSubWindow>
#include <QPainter>
#include <algorithm>

#include "app/qt_draw_context.h"
#include "images/image_file.h"
#include "project/file_path.h"
#include "project/project_document.h"

namespace lumora {

namespace {

// Built on first call and empty until a factory is installed.
ImageViewFactory& CurrentFactory() {
  static ImageViewFactory factory;
  return factory;
}

}  // namespace

CImageFrameView::CImageFrameView(CLumoraDoc& doc, int index)
    : m_pDocument(&doc), m_pImage(doc.GetImage(index)) {
  // paintEvent fills the whole rectangle, so Qt need not erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(64, 48);
  resize(sizeHint());
  doc.AddView(this);
}

CImageFrameView::~CImageFrameView() { Detach(); }

void CImageFrameView::OnUpdate() { update(); }

QSize CImageFrameView::sizeHint() const {
  // Each side is clamped on its own. For example, a 1000 x 100 image hints 800 x 240.
  if (!m_pImage) return QSize(320, 240);
  return QSize(std::clamp(m_pImage->GetWidth(), 320, 800),
               std::clamp(m_pImage->GetHeight(), 240, 600));
}

QString CImageFrameView::Title() const {
  if (!m_pDocument || !m_pImage) return QString();
  const int index = m_pDocument->IndexOfImage(m_pImage);
  std::string name = m_pDocument->GetImagePath(index).Text();
  // When the document holds no path text for the image, the image's own path is used. Only the
  // file name part is shown.
  if (name.empty()) name = m_pImage->GetPath();
  return QString::fromLocal8Bit(FilePath(name).GetFileName().c_str());
}

void CImageFrameView::CloseFrame() {
  // The image is about to go: let go of it and the document before the frame
  // closes, which may be later than this call.
  Detach();
  // Closes the nearest enclosing QMdiSubWindow. Without one, only the detach happens.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
      frame->close();
      break;
    }
}

void CImageFrameView::Detach() {
  // Can be called again safely: after the first call the document pointer is null, so nothing is
  // removed twice.
  if (m_pDocument) m_pDocument->RemoveView(this);
  m_pDocument = nullptr;
  m_pImage = nullptr;
}

void CImageFrameView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
  if (!m_pImage || m_pImage->GetWidth() <= 0 || m_pImage->GetHeight() <= 0) return;
  QSize size(m_pImage->GetWidth(), m_pImage->GetHeight());
  // Only a picture larger than the widget in either direction is scaled. For example, 1000 x 500
  // in 400 x 400 becomes 400 x 200 at y = 100. Smaller pictures stay at actual size.
  if (size.width() > width() || size.height() > height())
    size = size.scaled(this->size(), Qt::KeepAspectRatio);
  const int x = (width() - size.width()) / 2;
  const int y = (height() - size.height()) / 2;
  QtDrawContext dc(painter);
  m_pImage->StretchDraw(&dc, x, y, size.width(), size.height());
}

ImageViewFactory SetImageViewFactory(ImageViewFactory factory) {
  // Moves the old factory out before storing the new one, and hands the old one back so a caller
  // can restore it.
  ImageViewFactory previous = std::move(CurrentFactory());
  CurrentFactory() = std::move(factory);
  return previous;
}

FrameView* MakeImageView(CLumoraDoc& doc, int index) {
  // A non-empty installed factory wins over the plain view.
  if (const ImageViewFactory& factory = CurrentFactory()) return factory(doc, index);
  return new CImageFrameView(doc, index);
}

}  // namespace lumora
