#include "app/camera_frame.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "app/commands.h"
#include "app/modal.h"
#include "app/print_view.h"
#include "project/project_document.h"
#include "view3d/camera_view.h"

namespace lumora {

// The menus use the camera view's own numbers.
static_assert(cmd::kCaptureCurrent == ID_CAPTURE_CURRENT && cmd::kShowCameras == ID_SHOW_CAMERAS &&
              cmd::kShowAxis == ID_SHOW_AXIS && cmd::kWireframe == ID_WIREFRAME &&
              cmd::kViewport640 == ID_VIEWPORT_640 && cmd::kViewport800 == ID_VIEWPORT_800 &&
              cmd::kViewport1024 == ID_VIEWPORT_1024 && cmd::kIsometric == ID_ISOMETRIC &&
              cmd::kViewpointFirst == ID_VIEWPOINT_FIRST &&
              cmd::kViewpointLast == ID_VIEWPOINT_LAST);

CameraFrameView* CameraFrameView::Create(CLumoraDoc& doc) {
  auto* view = new CLumoraView;
  // The frame's focus stays on the view itself, which takes the keys as its
  // rendering window does. Handed on to the window container, the focus would be
  // passed along to the next frame whenever the rendering window had it last, and
  // the MDI area would activate that frame instead of this one.
  view->setFocusProxy(nullptr);
  view->SetDocument(&doc);
  return new CameraFrameView(view);
}

CameraFrameView::CameraFrameView(CLumoraView* view) : QObject(view), m_pView(view) {}

QWidget* CameraFrameView::Widget() { return m_pView; }

QString CameraFrameView::Title() const {
  CLumoraDoc* doc = m_pView->GetDocument();
  return doc ? QString::fromLocal8Bit(doc->GetTitle().c_str()) : QStringLiteral("Lumora");
}

bool CameraFrameView::Handles(int id) const {
  switch (id) {
    case cmd::kCaptureCurrent:
    case cmd::kShowCameras:
    case cmd::kShowAxis:
    case cmd::kWireframe:
    case cmd::kViewport640:
    case cmd::kViewport800:
    case cmd::kViewport1024:
    case cmd::kIsometric:
    case cmd::kPrint:
    case cmd::kPrintDirect:
    case cmd::kPrintPreview:
      return true;
    default:
      return id >= cmd::kViewpointFirst && id <= cmd::kViewpointLast;
  }
}

void CameraFrameView::OnCommand(int id) {
  if (id == cmd::kPrint || id == cmd::kPrintDirect || id == cmd::kPrintPreview) {
    Print(id);
    return;
  }
  m_pView->OnCommand(id);
}

CommandState CameraFrameView::QueryCommand(int id) const {
  if (id == cmd::kPrint || id == cmd::kPrintDirect || id == cmd::kPrintPreview)
    return {true, false};
  return {m_pView->IsCommandEnabled(id), m_pView->IsCommandChecked(id)};
}

void CameraFrameView::OnInitialUpdate() { m_pView->OnInitialUpdate(); }

void CameraFrameView::Detach() { m_pView->SetDocument(nullptr); }

void CameraFrameView::Print(int id) {
  const QImage picture = GrabWidget(m_pView);
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(Title());
  if (id == cmd::kPrintPreview) {
    QPrintPreviewDialog preview(&printer, m_pView->window());
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
            [&picture](QPrinter* target) { PrintPicture(picture, *target); });
    RunModal(preview);
    return;
  }
  // Printing directly needs a printer to print on; without one the dialog offers
  // the others (a PDF file, for instance).
  if (id == cmd::kPrintDirect && !QPrinterInfo::defaultPrinter().isNull()) {
    PrintPicture(picture, printer);
    return;
  }
  QPrintDialog dialog(&printer, m_pView->window());
  if (RunModal(dialog) == QDialog::Accepted) PrintPicture(picture, printer);
}

}  // namespace lumora
