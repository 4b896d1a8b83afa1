/*
 * Puts one FrameView into an MDI sub-window that deletes itself when closed and takes its title
 * from the view, and calls the view's Detach at most once, from closeEvent or else from the
 * destructor.
 */
#include "app/child_frame.h"

#include <QCloseEvent>

namespace lumora {

CChildFrame::CChildFrame(FrameView* view, QWidget* parent) : QMdiSubWindow(parent), m_view(view) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWidget(m_view->Widget());
  setWindowTitle(m_view->Title());
}

CChildFrame::~CChildFrame() {
  // The view's widget is still alive here; Qt deletes it after this body.
  if (!m_detached) m_view->Detach();
}

void CChildFrame::SizeViewTo(int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (isMinimized() || isMaximized()) showNormal();
  QWidget* view = widget();
  if (!view) return;
  const int dw = width - view->width();
  const int dh = height - view->height();
  resize(this->width() + dw, this->height() + dh);
}

void CChildFrame::InitialUpdate() {
  if (m_initialised) return;
  m_initialised = true;
  m_view->OnInitialUpdate();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  // The flag keeps the destructor from detaching the view a second time after a close.
  if (!m_detached) {
    m_detached = true;
    m_view->Detach();
  }
  QMdiSubWindow::closeEvent(event);
}

}  // namespace lumora
