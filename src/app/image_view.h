#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <string>

#include "base/draw_context.h"
#include "contours/image_view_layout.h"

class QKeyEvent;

namespace lumora {

class CImageFile;

// A scrolling view of one image at a zoom factor: centred on a grey surround when
// it is smaller than the window, framed by a one-pixel line, "No image available"
// without an image. The arithmetic (zoom, fit, margins, scroll range, keys) is
// ImageViewLayout's; this widget feeds it the window's size and keys and paints
// what it says. Everything is painted into an off-screen picture first, which is
// then copied to the window.
class CImageView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CImageView(QWidget* parent = nullptr);
  ~CImageView() override;

  // The image shown, not owned (null for none). Lays the view out again and sets
  // the window title: the document's title, " - ", the image's name.
  virtual void SetImage(CImageFile* image);
  CImageFile* GetImage() const { return m_pImage; }
  void SetDocumentTitle(const std::string& title);
  QString ViewTitle() const;

  // fit off: the zoom becomes `zoom`; fit on: the image is shrunk into the window
  // (never enlarged). The scroll bars follow; the view repaints.
  void SetZoom(double zoom, bool fit);
  const ImageViewLayout& Layout() const { return m_layout; }

  // The first showing: zoom to fit.
  void InitialUpdate();

  // Image pixels to scrolled view coordinates, window pixels to image pixels.
  void ImageToView(double& x, double& y) const { m_layout.ImageToView(x, y); }
  void ViewToImage(double& x, double& y) const { m_layout.ViewToImage(x, y); }

  // Paints the whole window as it shows now into an image of the viewport's size.
  QImage Render();

  // The key of a key event as the image and photo views know it.
  static ViewKey KeyOf(const QKeyEvent& event);

 protected:
  ImageViewLayout& MutableLayout() { return m_layout; }

  // A key the view takes: true when it changed what the view shows. The image
  // view zooms and scrolls; the photo view handles its own keys first.
  virtual bool HandleViewKey(ViewKey key);
  // Draws over the image (contours), in window coordinates.
  virtual void PaintOverlay(DrawContext& /*dc*/) {}
  // The off-screen picture was painted afresh; overlays drawn by inversion on it
  // are gone with the old one.
  virtual void BufferRepainted(DrawContext& /*dc*/) {}

  // The layout changed (zoom, scroll position): scroll bars follow, full repaint.
  void LayoutChanged();
  // Everything must be painted again at the next paint event.
  void Invalidate();
  // The off-screen picture as it stands, painted afresh when invalid.
  QImage& Buffer();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void PaintAll(QImage& target);
  void SyncScrollBars();
  void UpdateTitle();
  void CacheImage();

  ImageViewLayout m_layout;
  CImageFile* m_pImage = nullptr;
  std::string m_documentTitle;
  QImage m_picture;  // the image's pixels, converted once
  QImage m_buffer;
  bool m_bufferValid = false;
  bool m_syncing = false;
};

}  // namespace lumora
