#pragma once

#include <QString>

#include "app/frame_view.h"
#include "app/image_view.h"
#include "contours/contour_editor.h"
#include "project/document_view.h"

class QContextMenuEvent;
class QMouseEvent;

namespace lumora {

class CCameraMatrix;
class CLumoraDoc;
class CSnake;

// The view of one project image in which its contours are drawn and edited: the
// image view with a grey copy of the image for moving contours onto edges, the
// select and spline tools, dragging of control points (an inverted disc marks the
// held point), the contour commands of the Images menu, of the right-click menu
// and of the keys, export of contours, and saving the image with its camera and
// contours. The editing itself is ContourEditor's; this widget hands it the mouse,
// the keys and the commands and paints what it draws.
class CPhotoView : public CImageView, public DocumentView, public FrameView {
  Q_OBJECT

 public:
  // A view of the document's image `index` with its contours and camera,
  // registered with the document (the image frame's view).
  static CPhotoView* Create(CLumoraDoc& doc, int index);

  // A view without a document (no right-click menu, no saving).
  explicit CPhotoView(CLumoraDoc* doc = nullptr, QWidget* parent = nullptr);
  ~CPhotoView() override;

  // The image view's SetImage, then the grey copy of the image.
  void SetImage(CImageFile* image) override;
  // The image's contours and camera, not owned (null for none).
  void SetSnake(CSnake* snake);
  void SetCamera(const CCameraMatrix* camera) { m_pCamera = camera; }
  CSnake* GetSnake() const { return m_pSnake; }
  CLumoraDoc* GetDocument() const { return m_pDocument; }
  const ContourEditor& Editor() const { return m_editor; }
  // The last message this view put in the status bar (Move Until Converged).
  const QString& LastStatus() const { return m_lastStatus; }

  // DocumentView
  void OnUpdate() override;
  const CImageFile* GetShownImage() const override { return GetImage(); }
  void CloseFrame() override;

  // FrameView
  QWidget* Widget() override { return this; }
  QString Title() const override { return ViewTitle(); }
  bool Handles(int id) const override;
  void OnCommand(int id) override;
  CommandState QueryCommand(int id) const override;
  void OnInitialUpdate() override { InitialUpdate(); }
  void Detach() override;

  // The image's size, kept between 320 x 240 and 800 x 600.
  QSize sizeHint() const override;

 protected:
  bool HandleViewKey(ViewKey key) override;
  void PaintOverlay(DrawContext& dc) override;
  void BufferRepainted(DrawContext& dc) override;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Repaints or moves the marker as the editor says; `edited` marks the project
  // as changed.
  void Apply(const EditResult& result, bool edited);
  void MoveMarker();
  void UpdateCursor();
  void ShowStatus(const QString& text);
  void Export(int id);
  void SaveCurrentImage();
  void SaveCurrentImageAs();
  void RefreshOtherViews();

  ContourEditor m_editor;
  CLumoraDoc* m_pDocument = nullptr;
  CSnake* m_pSnake = nullptr;
  const CCameraMatrix* m_pCamera = nullptr;
  // The inverted disc on the off-screen picture: shown, and at which image position.
  bool m_markerShown = false;
  double m_markerX = 0.0, m_markerY = 0.0;
  QString m_lastStatus;
};

// The message shown when an image could not be written with its companions.
inline constexpr const char* kFailedImageOutput =
    "Failed to output image, snake and projection matrix.";

}  // namespace lumora
