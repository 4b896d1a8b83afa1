#pragma once

#include <QWidget>
#include <functional>

#include "app/frame_view.h"
#include "project/document_view.h"

namespace lumora {

class CImageFile;
class CLumoraDoc;

// The view of an image frame until the photo view takes its place: the picture,
// centred on a grey ground and reduced to fit when it is larger than the window.
// It is one of the document's views, so removing its image or closing the project
// closes its frame.
class CImageFrameView : public QWidget, public DocumentView, public FrameView {
  Q_OBJECT

 public:
  CImageFrameView(CLumoraDoc& doc, int index);
  ~CImageFrameView() override;

  // DocumentView
  void OnUpdate() override;
  const CImageFile* GetShownImage() const override { return m_pImage; }
  void CloseFrame() override;

  // FrameView
  QWidget* Widget() override { return this; }
  QString Title() const override;
  void Detach() override;

  // The picture's size, kept between 320 x 240 and 800 x 600.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CLumoraDoc* m_pDocument;
  CImageFile* m_pImage;
};

// Makes the view of a new image frame for image `index` of the document; the
// photo view installs its own. The view's widget goes into the frame.
using ImageViewFactory = std::function<FrameView*(CLumoraDoc& doc, int index)>;

// Installs a factory (an empty one restores the plain picture view) and returns
// the previous one.
ImageViewFactory SetImageViewFactory(ImageViewFactory factory);
FrameView* MakeImageView(CLumoraDoc& doc, int index);

}  // namespace lumora
