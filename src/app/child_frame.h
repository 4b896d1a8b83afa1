#pragma once

#include <QMdiSubWindow>

#include "app/frame_view.h"

namespace lumora {

// An MDI child frame holding one view (the camera view, an image view). The
// frame owns the view's widget, and the view lives as long as its widget (it is
// the widget, or an object the widget owns).
class CChildFrame : public QMdiSubWindow {
  Q_OBJECT

 public:
  explicit CChildFrame(FrameView* view, QWidget* parent = nullptr);
  ~CChildFrame() override;

  FrameView* View() const { return m_view; }

  // Sizes the frame so that its view gets width x height pixels (the camera
  // view's viewport sizes); a maximised or minimised frame is restored first.
  void SizeViewTo(int width, int height);

  // Runs the view's initial update once, when the frame is first shown.
  void InitialUpdate();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  FrameView* m_view;
  bool m_initialised = false;
  bool m_detached = false;
};

}  // namespace lumora
