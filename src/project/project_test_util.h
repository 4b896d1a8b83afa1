#pragma once

// Shared pieces of the document and export tests: a scratch folder, small
// images, contours, and recording stand-ins for the shell, views and progress.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "contours/bspline.h"
#include "contours/snake.h"
#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/document_view.h"
#include "project/image_export.h"
#include "project/progress.h"
#include "project/project_document.h"
#include "testing/files.h"

namespace lumora {

namespace project_test {

namespace fs = std::filesystem;

using test::ScratchFolder;

// A 24-bit image whose every pixel differs from its neighbours and from the
// pixels of images made with another seed.
inline std::unique_ptr<CImageFile> MakeImage(int w, int h, int seed) {
  auto image = std::make_unique<CImageFile>();
  EXPECT_TRUE(image->Create(w, h, 24, 0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image->SetPixelRGB(x, y, static_cast<uint8_t>(x * 7 + seed * 31),
                         static_cast<uint8_t>(y * 11 + seed * 17),
                         static_cast<uint8_t>((x + y) * 5 + seed * 3));
  return image;
}

inline bool SamePixels(const CImageFile& a, const CImageFile& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x) {
      uint8_t r1 = 0, g1 = 0, b1 = 0, r2 = 1, g2 = 1, b2 = 1;
      a.GetPixelRGB(x, y, r1, g1, b1);
      b.GetPixelRGB(x, y, r2, g2, b2);
      if (r1 != r2 || g1 != g2 || b1 != b2) return false;
    }
  return true;
}

// The colour of the pixel in column x, row yTop counted from the top (the way
// contours and masks count).
inline void PixelFromTop(const CImageFile& image, int x, int yTop, uint8_t& r, uint8_t& g,
                         uint8_t& b) {
  r = g = b = 77;
  image.GetPixelRGB(x, image.GetHeight() - 1 - yTop, r, g, b);
}

inline std::unique_ptr<CBSpline> ClosedContour(const std::vector<std::pair<double, double>>& pts) {
  auto contour = std::make_unique<CBSpline>(1);
  for (auto [x, y] : pts) contour->AddCtrlPt(x, y);
  return contour;
}

inline CCameraMatrix MakeCamera(double seed) {
  CCameraMatrix camera;
  for (int i = 0; i < 12; ++i) camera.data[i] = seed * (i + 1) * 1.2345678 - 3.3;
  return camera;
}

class RecordingProgress : public ProgressReporter {
 public:
  // With cancelAt = k > 0 the user cancels just before the k-th poll (the
  // operation polls once per project image, after its work).
  explicit RecordingProgress(int cancelAt) : cancelAtPoll(cancelAt) {}
  void SetStatus(const std::string& text) override { status = text; }
  void SetRange(int lower, int upper, int) override { range = {lower, upper}; }
  int SetPos(int position) override {
    int previous = pos;
    pos = position;
    return previous;
  }
  void PumpMessages(bool) override {}
  bool Cancelled() const override { return cancelAtPoll > 0 && ++polls >= cancelAtPoll; }

  std::string status;
  std::pair<int, int> range{0, 0};
  int pos = 0;

 private:
  int cancelAtPoll;
  mutable int polls = 0;
};

class FakeShell : public DocumentShell {
 public:
  bool AskImageSeries(const std::vector<std::string>& lines, ExportRequest& request) override {
    ++asked;
    askedLines = lines;
    if (cancelDialog) return false;
    request.prefixPath = prefix;
    request.format = format;
    return true;
  }
  std::unique_ptr<ProgressReporter> CreateProgress(const std::string& caption) override {
    captions.push_back(caption);
    return std::make_unique<RecordingProgress>(cancelAfterImages);
  }

  int asked = 0;
  std::vector<std::string> askedLines;
  std::vector<std::string> captions;
  bool cancelDialog = false;
  std::string prefix;
  ImageFormatCode format = ImageFormatCode::Bmp;
  int cancelAfterImages = 0;  // 0: never
};

class FakeView : public DocumentView {
 public:
  FakeView(CLumoraDoc& document, const CImageFile* shownImage = nullptr)
      : doc(document), shown(shownImage) {
    doc.AddView(this);
  }
  ~FakeView() override {
    if (!closed) doc.RemoveView(this);
  }
  void OnUpdate() override { ++updates; }
  const CImageFile* GetShownImage() const override { return shown; }
  void CloseFrame() override {
    closed = true;
    doc.RemoveView(this);
  }

  int updates = 0;
  bool closed = false;

 private:
  CLumoraDoc& doc;
  const CImageFile* shown;
};

class FakeExplorer : public ExplorerView {
 public:
  void OnUpdate() override { ++updates; }
  void DetachDocument() override { detached = true; }
  int updates = 0;
  bool detached = false;
};

}  // namespace project_test

}  // namespace lumora
