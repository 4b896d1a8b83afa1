/*
 * Puts an ImageViewLayout on screen with Qt. SetImage converts the image once into m_picture and
 * gives the layout its size. Resizes, keys, zoom changes and scroll bar moves update the layout,
 * then LayoutChanged pushes the ranges to the scroll bars and marks the off-screen buffer invalid.
 * Buffer repaints the whole window into m_buffer only when it is invalid or its size changed, and
 * paintEvent copies the exposed rectangle from it. m_syncing keeps SyncScrollBars' own scroll bar
 * changes from feeding back into the layout through scrollContentsBy.
 */
#include "app/image_view.h"

#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "app/qt_draw_context.h"
#include "images/image_file.h"

namespace lumora {

namespace {

// Copies the fields one to one; both rectangles use left, top, width and height.
QRect RectOf(const ViewRect& r) { return QRect(r.left, r.top, r.width, r.height); }

}  // namespace

CImageView::CImageView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  // Painting covers the whole window: no background erase first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_NoSystemBackground);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The viewport's size before the first show may not be final; resizeEvent and InitialUpdate set
  // it again.
  m_layout.SetClientSize(viewport()->width(), viewport()->height());
  UpdateTitle();
}

CImageView::~CImageView() = default;

void CImageView::SetImage(CImageFile* image) {
  m_pImage = image;
  CacheImage();
  // An image with a zero or negative side counts as no image, so the layout gets 0 x 0.
  const bool has = image && image->GetWidth() > 0 && image->GetHeight() > 0;
  m_layout.SetImageSize(has ? image->GetWidth() : 0, has ? image->GetHeight() : 0);
  UpdateTitle();
  LayoutChanged();
}

void CImageView::SetDocumentTitle(const std::string& title) {
  m_documentTitle = title;
  UpdateTitle();
}

QString CImageView::ViewTitle() const {
  return QString::fromLocal8Bit(ImageViewTitle(m_documentTitle, m_pImage).c_str());
}

void CImageView::UpdateTitle() {
  const QString title = ViewTitle();
  setWindowTitle(title);
  // Like the frame view, it updates only the nearest enclosing MDI subwindow.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
      frame->setWindowTitle(title);
      break;
    }
}

void CImageView::CacheImage() {
  m_picture = QImage();
  if (!m_pImage || m_pImage->GetWidth() <= 0 || m_pImage->GetHeight() <= 0) return;
  // The white fill shows wherever Draw leaves pixels untouched.
  QImage picture(m_pImage->GetWidth(), m_pImage->GetHeight(), QImage::Format_RGB32);
  if (picture.isNull()) return;  // no memory: the view shows the surround only
  picture.fill(Qt::white);
  {
    // The painter lives in its own block so that it ends before the picture is moved into
    // m_picture.
    QPainter painter(&picture);
    QtDrawContext dc(painter);
    m_pImage->Draw(&dc, 0, 0);
  }
  m_picture = std::move(picture);
}

void CImageView::SetZoom(double zoom, bool fit) {
  static_cast<void>(m_layout.SetZoom(zoom, fit));  // a refused zoom leaves the view as it was
  LayoutChanged();
}

void CImageView::InitialUpdate() {
  // Reads the client size again because the viewport may have been resized since construction.
  m_layout.SetClientSize(viewport()->width(), viewport()->height());
  m_layout.InitialUpdate();
  LayoutChanged();
}

void CImageView::LayoutChanged() {
  SyncScrollBars();
  Invalidate();
}

void CImageView::Invalidate() {
  m_bufferValid = false;
  viewport()->update();
}

void CImageView::SyncScrollBars() {
  // While set, each setRange and setValue call below reaches scrollContentsBy, which returns at
  // once. Otherwise a value clamped by a range change could overwrite the layout's scroll
  // position.
  m_syncing = true;
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  h->setRange(0, m_layout.GetMaxScrollX());
  v->setRange(0, m_layout.GetMaxScrollY());
  // The page step is at least 1, even when the viewport has collapsed to nothing.
  h->setPageStep(std::max(1, m_layout.GetClientWidth()));
  v->setPageStep(std::max(1, m_layout.GetClientHeight()));
  h->setSingleStep(m_layout.GetLineWidth());
  v->setSingleStep(m_layout.GetLineHeight());
  h->setValue(m_layout.GetScrollX());
  v->setValue(m_layout.GetScrollY());
  m_syncing = false;
}

void CImageView::scrollContentsBy(int, int) {
  // A user's scroll bar move goes into the layout, then the whole buffer is repainted rather than
  // Qt's pixel shift being used.
  if (m_syncing) return;
  m_layout.ScrollTo(horizontalScrollBar()->value(), verticalScrollBar()->value());
  Invalidate();
}

void CImageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Called after the base class so that the viewport already has its new size.
  m_layout.SetClientSize(viewport()->width(), viewport()->height());
  LayoutChanged();
}

bool CImageView::focusNextPrevChild(bool) { return false; }  // Tab is a key of the view

ViewKey CImageView::KeyOf(const QKeyEvent& event) {
  // The keypad modifier tells the keypad keys apart: keypad 0 becomes Other, so only the main 0 is
  // Zero.
  const bool keypad = event.modifiers() & Qt::KeypadModifier;
  switch (event.key()) {
    case Qt::Key_Escape:
      return ViewKey::Escape;
    case Qt::Key_0:
      return keypad ? ViewKey::Other : ViewKey::Zero;
    case Qt::Key_Plus:
    case Qt::Key_Equal:  // the key that carries + on the main keyboard
      return keypad ? ViewKey::KeypadPlus : ViewKey::Plus;
    case Qt::Key_Minus:
      return keypad ? ViewKey::KeypadMinus : ViewKey::Minus;
    case Qt::Key_Period:
    // On the keypad, both period and comma count as the decimal key; elsewhere they are ignored.
    case Qt::Key_Comma:
      return keypad ? ViewKey::KeypadDecimal : ViewKey::Other;
    case Qt::Key_Left:
      return ViewKey::Left;
    case Qt::Key_Right:
      return ViewKey::Right;
    case Qt::Key_Up:
      return ViewKey::Up;
    case Qt::Key_Down:
      return ViewKey::Down;
    case Qt::Key_PageUp:
      return ViewKey::PageUp;
    case Qt::Key_PageDown:
      return ViewKey::PageDown;
    case Qt::Key_Home:
      return ViewKey::Home;
    case Qt::Key_End:
      return ViewKey::End;
    case Qt::Key_Backspace:
      return ViewKey::Backspace;
    case Qt::Key_Tab:
      return ViewKey::Tab;
    case Qt::Key_Space:
      return ViewKey::Space;
    case Qt::Key_Delete:
      return ViewKey::Delete;
    case Qt::Key_N:
      return ViewKey::N;
    case Qt::Key_R:
      return ViewKey::R;
    default:
      return ViewKey::Other;
  }
}

bool CImageView::HandleViewKey(ViewKey key) { return m_layout.OnKey(key); }

void CImageView::keyPressEvent(QKeyEvent* event) {
  // Keys with Ctrl or Alt belong to the menus.
  const ViewKey key = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                          ? ViewKey::Other
                          : KeyOf(*event);
  // Keys the view does not know go to the base class, which may pass them on to the parent.
  if (key == ViewKey::Other) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  // Repaints only when the layout reports a change, but accepts the key either way so it goes no
  // further.
  if (HandleViewKey(key)) LayoutChanged();
  event->accept();
}

void CImageView::PaintAll(QImage& target) {
  QPainter painter(&target);
  const QColor surround(kSurroundColour.r, kSurroundColour.g, kSurroundColour.b);
  // The layout lists the rectangles around the image; each one is filled with the surround grey.
  for (const ViewRect& r : m_layout.GetSurround()) painter.fillRect(RectOf(r), surround);
  // Whatever lies beyond the scrolled area (nothing in practice) is surround too.
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::NoBrush);
  if (m_layout.HasImage()) {
    const QRect frame = RectOf(m_layout.GetFrameRect());
    // The frame uses a cosmetic one-pixel pen. drawRect with such a pen covers width + 1 pixels,
    // hence the shrink by one.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    const QRect rect = RectOf(m_layout.GetImageRect());
    if (!m_picture.isNull()) {
      if (m_layout.DrawsUnscaled()) {
        painter.drawImage(rect.topLeft(), m_picture);
      } else {
        // Only the visible part is scaled.
        const QRect visible = rect.intersected(target.rect());
        if (!visible.isEmpty()) {
          // Maps the visible part back to image pixels. For example, at scale 0.5 with rect.left
          // at -100 and visible.left at 0, the source x is 100 / 0.5 = 200, and a 320-pixel-wide
          // visible part reads 640 image pixels.
          const double sx = m_layout.GetScaleX(), sy = m_layout.GetScaleY();
          const QRectF source((visible.left() - rect.left()) / sx,
                              (visible.top() - rect.top()) / sy, visible.width() / sx,
                              visible.height() / sy);
          painter.drawImage(QRectF(visible), m_picture, source);
        }
      }
    } else {
      // The image has a size but no cached pixels because allocation failed, so a white area
      // stands in.
      painter.fillRect(rect, Qt::white);
    }
  } else {
    // The max with 1 keeps the text rectangle non-empty in a window of one pixel or less.
    painter.drawText(QRect(1, 1, std::max(1, target.width() - 1), std::max(1, target.height() - 1)),
                     Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(kNoImageText));
  }
  QtDrawContext dc(painter);
  // The overlay is drawn last, over the surround, frame and picture.
  PaintOverlay(dc);
}

QImage& CImageView::Buffer() {
  // At least 1 x 1, so the buffer is never a zero-sized image.
  const QSize size = viewport()->size().expandedTo(QSize(1, 1));
  if (!m_bufferValid || m_buffer.size() != size) {
    // Reallocates only on a size change; otherwise the same image is repainted in place.
    if (m_buffer.size() != size) m_buffer = QImage(size, QImage::Format_RGB32);
    // If allocation failed, the null buffer has size 0 x 0, so the next call tries again even
    // though it is marked valid.
    if (!m_buffer.isNull()) {
      PaintAll(m_buffer);
      QPainter painter(&m_buffer);
      QtDrawContext dc(painter);
      // Runs after PaintAll, so subclasses can redraw inverted overlays on the fresh picture.
      BufferRepainted(dc);
    }
    m_bufferValid = true;
  }
  return m_buffer;
}

QImage CImageView::Render() {
  // Forces a full repaint so the copy matches the current state, even if the buffer was already
  // valid.
  m_bufferValid = false;
  return Buffer().copy();
}

void CImageView::paintEvent(QPaintEvent* event) {
  QImage& buffer = Buffer();
  QPainter painter(viewport());
  if (buffer.isNull()) {
    painter.fillRect(event->rect(),
                     QColor(kSurroundColour.r, kSurroundColour.g, kSurroundColour.b));
    return;
  }
  // The buffer and the viewport share coordinates, so the exposed rectangle is copied one to one.
  painter.drawImage(event->rect(), buffer, event->rect());
}

}  // namespace lumora
