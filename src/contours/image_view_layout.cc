/*
 * Computes the image view's geometry. Each setter calls Layout, which derives the displayed size,
 * scale and centring offsets. It then calls UpdateScrollSizes, which reads those results and the
 * old totals to keep the scroll position at the same fraction of the image. OnKey maps keys to
 * zoom or scroll calls, and the mapping and painting functions only read the stored fields.
 */
#include "contours/image_view_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "images/image_file.h"

namespace lumora {

namespace {

// round(size x zoom), half away from zero; an image never shrinks below one pixel.
int DisplayedSize(int size, double zoom) {
  // Example: size 3 at zoom 0.5 rounds 1.5 to 2. The negated comparison also sends NaN to 1.
  const double v = std::round(size * zoom);
  if (!(v >= 1.0)) return 1;
  if (v > ImageViewLayout::kMaxDisplaySize) return ImageViewLayout::kMaxDisplaySize;
  return static_cast<int>(v);
}

int Clamp(int64_t v, int low, int high) {
  return static_cast<int>(std::clamp<int64_t>(v, low, std::max(low, high)));
}

}  // namespace

void ImageViewLayout::SetImageSize(int width, int height) {
  // Both sizes must be positive, otherwise both become 0, so HasImage, which checks the width
  // only, stays right.
  if (width > 0 && height > 0) {
    imageWidth = width;
    imageHeight = height;
  } else {
    imageWidth = imageHeight = 0;
  }
  Layout();
  UpdateScrollSizes();
}

void ImageViewLayout::SetClientSize(int width, int height) {
  clientWidth = std::max(width, 0);
  clientHeight = std::max(height, 0);
  if (fitMode) {
    SetZoom(0.0, true);
  } else {
    Layout();
    UpdateScrollSizes();
  }
}

bool ImageViewLayout::SetZoom(double z, bool fit) {
  if (fit) {
    if (HasImage()) {
      // Example: 640 x 480 in a 320 x 300 client gives min(0.5, 0.625, 1) = 0.5. Without an image
      // the zoom is kept and only the mode is set.
      zoom = std::min({static_cast<double>(clientWidth) / imageWidth,
                       static_cast<double>(clientHeight) / imageHeight, 1.0});
    }
    fitMode = true;
  } else {
    if (!(std::isfinite(z) && z > 0.0)) return false;
    fitMode = false;
    zoom = z;
  }
  if (HasImage()) {
    // Example: a 4096-pixel-wide image allows at most 2^20 / 4096 = 256.
    const double limit = static_cast<double>(kMaxDisplaySize) / std::max(imageWidth, imageHeight);
    zoom = std::min(zoom, limit);
  }
  Layout();
  UpdateScrollSizes();
  return true;
}

void ImageViewLayout::Layout() {
  if (!HasImage()) {
    offsetX = offsetY = 0;
    dispWidth = dispHeight = 0;
    return;
  }
  dispWidth = DisplayedSize(imageWidth, zoom);
  dispHeight = DisplayedSize(imageHeight, zoom);
  scaleX = static_cast<double>(dispWidth) / imageWidth;
  scaleY = static_cast<double>(dispHeight) / imageHeight;
  // An odd margin puts the extra pixel on the right and at the bottom.
  offsetX = dispWidth < clientWidth ? (clientWidth - dispWidth) >> 1 : 0;
  offsetY = dispHeight < clientHeight ? (clientHeight - dispHeight) >> 1 : 0;
}

void ImageViewLayout::UpdateScrollSizes() {
  if (!HasImage()) {
    totalWidth = totalHeight = 1;
    ScrollTo(scrollX, scrollY);
    return;
  }
  // The corner stays at the same fraction of the displayed image.
  const int64_t x =
      clientWidth <= dispWidth ? int64_t{dispWidth} * scrollX / std::max(totalWidth, 1) : 0;
  const int64_t y =
      clientHeight <= dispHeight ? int64_t{dispHeight} * scrollY / std::max(totalHeight, 1) : 0;
  totalWidth = dispWidth;
  totalHeight = dispHeight;
  if (fitMode) {
    ScrollTo(scrollX, scrollY);  // only kept in range: a fitted image does not scroll
  } else {
    ScrollTo(static_cast<int>(x), static_cast<int>(y));
  }
}

int ImageViewLayout::GetMaxScrollX() const { return std::max(totalWidth - clientWidth, 0); }
int ImageViewLayout::GetMaxScrollY() const { return std::max(totalHeight - clientHeight, 0); }

void ImageViewLayout::ScrollTo(int x, int y) {
  scrollX = Clamp(x, 0, GetMaxScrollX());
  scrollY = Clamp(y, 0, GetMaxScrollY());
}

// Example: a total of 1000 gives pages of 100 and lines of 10.
int ImageViewLayout::GetPageWidth() const { return std::max(totalWidth / 10, 1); }
int ImageViewLayout::GetPageHeight() const { return std::max(totalHeight / 10, 1); }
int ImageViewLayout::GetLineWidth() const { return std::max(GetPageWidth() / 10, 1); }
int ImageViewLayout::GetLineHeight() const { return std::max(GetPageHeight() / 10, 1); }

bool ImageViewLayout::OnKey(ViewKey key) {
  // Positions and steps stay below 2^21 (kMaxDisplaySize), so no sum overflows.
  const int x = scrollX, y = scrollY;
  switch (key) {
    case ViewKey::Escape:
      // Zoom keys return SetZoom's result: true unless refused, even when the limit leaves the
      // zoom unchanged. Repeated halving eventually underflows to 0, which is refused.
      return SetZoom(1.0, false);
    case ViewKey::Zero:
      return SetZoom(0.0, true);
    case ViewKey::Plus:
      return SetZoom(zoom * 2.0, false);
    case ViewKey::Minus:
      return SetZoom(zoom * 0.5, false);
    case ViewKey::Left:
      ScrollTo(x - GetLineWidth(), y);
      break;
    case ViewKey::Right:
      ScrollTo(x + GetLineWidth(), y);
      break;
    case ViewKey::Up:
      ScrollTo(x, y - GetLineHeight());
      break;
    case ViewKey::Down:
      ScrollTo(x, y + GetLineHeight());
      break;
    case ViewKey::PageUp:
      ScrollTo(x, y - GetPageHeight());
      break;
    case ViewKey::PageDown:
      ScrollTo(x, y + GetPageHeight());
      break;
    case ViewKey::Home:
      ScrollTo(0, 0);
      break;
    case ViewKey::End:
      ScrollTo(GetMaxScrollX(), GetMaxScrollY());
      break;
    default:
      return false;
  }
  // Scroll keys report a change only when clamping left the position moved, so Home at the
  // top-left returns false.
  return scrollX != x || scrollY != y;
}

void ImageViewLayout::ImageToView(double& x, double& y) const {
  x = scaleX * x + offsetX;
  y = scaleY * y + offsetY;
}

void ImageViewLayout::ViewToImage(double& x, double& y) const {
  // Takes client coordinates, adding the scroll back, so it inverts ImageToClient, not
  // ImageToView.
  x = (x + scrollX - offsetX) / scaleX;
  y = (y + scrollY - offsetY) / scaleY;
}

void ImageViewLayout::ImageToClient(double& x, double& y) const {
  ImageToView(x, y);
  x -= scrollX;
  y -= scrollY;
}

ViewRect ImageViewLayout::GetImageRect() const {
  return {offsetX - scrollX, offsetY - scrollY, dispWidth, dispHeight};
}

ViewRect ImageViewLayout::GetFrameRect() const {
  const ViewRect image = GetImageRect();
  return {image.left - 1, image.top - 1, image.width + 2, image.height + 2};
}

std::vector<ViewRect> ImageViewLayout::GetSurround() const {
  // Example: client 800 x 600, displayed 400 x 300 at (200, 150) gives bands of 800 x 150 above
  // and below and 200 x 300 left and right; empty bands are skipped.
  const int w = std::max(clientWidth, totalWidth), h = std::max(clientHeight, totalHeight);
  const int right = offsetX + dispWidth, bottom = offsetY + dispHeight;
  std::vector<ViewRect> bands;
  auto add = [&](int left, int top, int width, int height) {
    if (width > 0 && height > 0) bands.push_back({left - scrollX, top - scrollY, width, height});
  };
  add(0, 0, w, offsetY);
  add(0, bottom, w, h - bottom);
  add(0, offsetY, offsetX, dispHeight);
  add(right, offsetY, w - right, dispHeight);
  return bands;
}

bool ImageViewLayout::DrawsUnscaled() const {
  return HasImage() && dispWidth == imageWidth && dispHeight == imageHeight;
}

std::string ImageViewTitle(const std::string& documentTitle, const CImageFile* image) {
  if (!image) return documentTitle + " - " + kNoImageTitle;
  const std::string& path = image->GetPath();
  // Both separators are searched, so the name is cut at the last one of either kind.
  const size_t slash = path.find_last_of("/\\");
  return documentTitle + " - " + (slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace lumora
