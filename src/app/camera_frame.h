#pragma once

#include <QObject>

#include "app/frame_view.h"

namespace lumora {

class CLumoraDoc;
class CLumoraView;

// The camera view in a child frame: the Model menu's view commands (capture,
// toggles, projection, viewport sizes), the viewpoint entries and printing. It
// belongs to the view's widget and goes with it.
class CameraFrameView : public QObject, public FrameView {
  Q_OBJECT

 public:
  // A new camera view of the document, with its frame view.
  static CameraFrameView* Create(CLumoraDoc& doc);

  CLumoraView* View() const { return m_pView; }

  QWidget* Widget() override;
  QString Title() const override;
  bool Handles(int id) const override;
  void OnCommand(int id) override;
  CommandState QueryCommand(int id) const override;
  void OnInitialUpdate() override;
  void Detach() override;

 private:
  explicit CameraFrameView(CLumoraView* view);
  void Print(int id);

  CLumoraView* m_pView;
};

}  // namespace lumora
