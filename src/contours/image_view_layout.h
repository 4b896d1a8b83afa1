#pragma once

#include <string>
#include <vector>

#include "base/draw_context.h"

namespace lumora {

class CImageFile;

// Keys of the image and photo views, as the widgets translate them. Plus and Minus
// are the main keyboard's; the numeric keypad's come separately.
enum class ViewKey {
  Escape,
  Zero,
  Plus,
  Minus,
  KeypadPlus,
  KeypadMinus,
  KeypadDecimal,
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End,
  Backspace,
  Tab,
  Space,
  Delete,
  N,
  R,
  Other,
};

// A rectangle in client (window) pixels: x to the right, y downward.
struct ViewRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const ViewRect&, const ViewRect&) = default;
};

// The texts and colour the image view paints.
inline constexpr const char* kNoImageText = "No image available";  // drawn at (1, 1)
inline constexpr const char* kNoImageTitle = "No Image Available";
inline constexpr Rgb kSurroundColour{196, 196, 196};

// Where an image shows in the image view and how the view scrolls: the zoom (or
// zoom-to-fit), the displayed size, the centring margins, the scroll range and
// position, the keys that zoom and scroll, and the mapping between client pixels
// and image pixels. The widget tells it the client size and the keys and paints
// what it says; nothing here needs a display.
//
// Three frames: image pixels (contours live there), scrolled view coordinates (the
// whole displayed area, image corner at (offsetX, offsetY)), and client coordinates
// (the visible window: scrolled coordinates minus the scroll position).
class ImageViewLayout {
 public:
  // Displayed sizes above this are refused: they would overflow the scroll
  // arithmetic long before anyone could look at them.
  static constexpr int kMaxDisplaySize = 1 << 20;

  // The image's size; a width or height of 0 or less means no image. Lays out and
  // recomputes the scroll sizes.
  void SetImageSize(int width, int height);
  bool HasImage() const { return imageWidth > 0; }
  int GetImageWidth() const { return imageWidth; }
  int GetImageHeight() const { return imageHeight; }

  // The widget's size changed (negative sizes count as 0): in fit mode the zoom is
  // fitted again, otherwise the layout and scroll sizes are recomputed.
  void SetClientSize(int width, int height);
  int GetClientWidth() const { return clientWidth; }
  int GetClientHeight() const { return clientHeight; }
  // The view's first showing: zoom to fit.
  void InitialUpdate() { SetZoom(0.0, true); }

  // fit false: the zoom becomes `zoom`. fit true: with an image, the zoom that
  // shrinks it into the client area but never enlarges it (`zoom` is ignored).
  // Then layout and scroll sizes, the scroll position kept relative to the
  // displayed size. A zoom that is not a positive finite number is refused (false,
  // nothing changes); one that would show the image larger than kMaxDisplaySize is
  // lowered to the largest that does not.
  bool SetZoom(double zoom, bool fit);
  double GetZoom() const { return zoom; }
  bool GetFitMode() const { return fitMode; }

  // Escape: actual pixels. 0: fit. + and - on the main keyboard: zoom in and out by
  // 2. Arrows: one line. Page Up / Down: one page up or down. Home: top-left. End:
  // bottom-right. True when the key changed the zoom or the scroll position.
  bool OnKey(ViewKey key);

  // Scroll position (the client's top-left corner in scrolled coordinates), kept
  // inside 0..GetTotalWidth() - client width (and likewise vertically).
  void ScrollTo(int x, int y);
  int GetScrollX() const { return scrollX; }
  int GetScrollY() const { return scrollY; }
  int GetTotalWidth() const { return totalWidth; }
  int GetTotalHeight() const { return totalHeight; }
  int GetMaxScrollX() const;
  int GetMaxScrollY() const;
  // Scroll steps: a page is a tenth of the displayed size, a line a tenth of a page
  // (at least one pixel each).
  int GetPageWidth() const;
  int GetPageHeight() const;
  int GetLineWidth() const;
  int GetLineHeight() const;

  int GetOffsetX() const { return offsetX; }
  int GetOffsetY() const { return offsetY; }
  int GetDispWidth() const { return dispWidth; }
  int GetDispHeight() const { return dispHeight; }
  // The effective magnification: displayed size / image size (1 before any image).
  double GetScaleX() const { return scaleX; }
  double GetScaleY() const { return scaleY; }

  // Image pixels to scrolled view coordinates: scale x + offset.
  void ImageToView(double& x, double& y) const;
  // Client coordinates to image pixels: (x + scroll - offset) / scale.
  void ViewToImage(double& x, double& y) const;
  // Image pixels to client coordinates (ImageToView minus the scroll position).
  void ImageToClient(double& x, double& y) const;

  // Painting, in client coordinates. The image's rectangle (empty without an image);
  // the one-pixel frame drawn with the current pen around it (its outline is the
  // border of this rectangle, one pixel outside the image); the grey surround: the
  // scrolled area max(client, total) minus the image, as at most four rectangles.
  ViewRect GetImageRect() const;
  ViewRect GetFrameRect() const;
  std::vector<ViewRect> GetSurround() const;
  // The image is drawn at its own size (no stretching) at this zoom.
  bool DrawsUnscaled() const;

 private:
  void Layout();
  void UpdateScrollSizes();

  int imageWidth = 0, imageHeight = 0;
  int clientWidth = 0, clientHeight = 0;
  int offsetX = 0, offsetY = 0;
  int dispWidth = 0, dispHeight = 0;
  double zoom = 1.0;
  double scaleX = 1.0, scaleY = 1.0;
  bool fitMode = false;
  int scrollX = 0, scrollY = 0;
  int totalWidth = 1, totalHeight = 1;
};

// The frame title: the document's title, " - ", then the image's name (the file
// name of its path, or the whole path when it has no folder, as a capture's name)
// or "No Image Available" when there is no image.
std::string ImageViewTitle(const std::string& documentTitle, const CImageFile* image);

}  // namespace lumora
