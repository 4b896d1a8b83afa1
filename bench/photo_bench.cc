// The photo view's two figures a user feels.
//
// Space: one move of a 200-point closed contour onto the edges of a 1024 x 768
// image (the grey copy's edge search and the least-squares fit), beside OpenCV's
// Sobel gradient magnitude over the same image, the first step any edge-following
// contour built on that library would take.
//
// Dragging a control point over a 4000 x 3000 image at zoom 1 in a 1024 x 768
// window, per frame: the pointer move with the inverted disc moved on the
// off-screen picture and the window updated; and the full repaint (image, surround,
// 200-point contour with its normals) that a release or a scroll costs. Peer: a
// bare QPainter copying the visible 1024 x 768 part of a 4000 x 3000 QImage, the
// toolkit's floor for one frame.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bench/photo_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

#include "app/photo_view.h"
#include "contours/bspline.h"
#include "contours/snake.h"
#include "contours/snake_settings.h"
#include "images/image_file.h"
#include "numerics/matrix.h"

#ifdef LUMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace lumora {
namespace {

constexpr int kContourPoints = 200;

// A bright ellipse on a dark, slightly grained ground.
CByteMatrix GreyScene(int w, int h) {
  CByteMatrix grey(h, w);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const double dx = (c - w / 2.0) / (0.35 * w), dy = (r - h / 2.0) / (0.35 * h);
      const bool inside = dx * dx + dy * dy <= 1.0;
      grey.data[static_cast<size_t>(r) * w + c] =
          static_cast<uint8_t>((inside ? 200 : 60) + (c * 31 + r * 17) % 9);
    }
  return grey;
}

// A closed contour of n points just outside the ellipse of GreyScene.
std::unique_ptr<CBSpline> Ellipse(int n, int w, int h, double grow) {
  auto curve = std::make_unique<CBSpline>(1);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    curve->AddCtrlPt(w / 2.0 + grow * 0.35 * w * std::cos(a),
                     h / 2.0 + grow * 0.35 * h * std::sin(a));
  }
  return curve;
}

void BM_SpaceOn200PointContour(benchmark::State& state) {
  const CByteMatrix grey = GreyScene(1024, 768);
  CSnake snake;
  snake.GetSplines().push_back(Ellipse(kContourPoints, 1024, 768, 1.01));
  snake.Select(1);
  const std::unique_ptr<CBSpline> start = Ellipse(kContourPoints, 1024, 768, 1.01);
  for (auto _ : state) {
    state.PauseTiming();
    CBSpline& curve = *snake.GetCurrent();
    for (int i = 0; i < kContourPoints; ++i) {
      curve.ctrlPts[i]->x = start->ctrlPts[i]->x;
      curve.ctrlPts[i]->y = start->ctrlPts[i]->y;
    }
    snake.ClearHistory();
    state.ResumeTiming();
    if (MoveSelectedToEdges(snake, grey, SnakeSettings()) != 1.0)
      state.SkipWithError("move failed");
  }
}
BENCHMARK(BM_SpaceOn200PointContour)->Unit(benchmark::kMillisecond);

#ifdef LUMORA_HAVE_OPENCV
void BM_Peer_OpenCvSobelMagnitude1024x768(benchmark::State& state) {
  const CByteMatrix grey = GreyScene(1024, 768);
  cv::Mat image(768, 1024, CV_8UC1, grey.data.get());
  cv::Mat gx, gy, magnitude;
  for (auto _ : state) {
    cv::Sobel(image, gx, CV_32F, 1, 0);
    cv::Sobel(image, gy, CV_32F, 0, 1);
    cv::magnitude(gx, gy, magnitude);
    benchmark::DoNotOptimize(magnitude.data);
  }
}
BENCHMARK(BM_Peer_OpenCvSobelMagnitude1024x768)->Unit(benchmark::kMillisecond);
#endif

// A 4000 x 3000 image in a photo view of 1024 x 768 at zoom 1, scrolled to the
// middle, with a 200-point contour selected (normals shown).
struct BigView {
  BigView() {
    const bool ok = image.Create(4000, 3000, 24, 0);
    if (!ok) std::abort();
    uint8_t* bits = image.GetBits();
    const int stride = image.GetStride();
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; ++x) {
        uint8_t* p = bits + static_cast<size_t>(y) * stride + 3 * x;
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(x ^ y);
      }
    snake.GetSplines().push_back(Ellipse(kContourPoints, 4000, 3000, 0.2));
    snake.Select(1);
    view.SetImage(&image);
    view.SetSnake(&snake);
    view.resize(1024, 768);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) std::abort();
    view.OnCommand(32858);  // actual pixels
    view.horizontalScrollBar()->setValue(2000 - 512);
    view.verticalScrollBar()->setValue(1500 - 384);
    QCoreApplication::processEvents();
  }
  CImageFile image;
  CSnake snake;
  CPhotoView view;
};

void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(p), QPointF(w->mapToGlobal(p)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

void BM_DragFrameOn4000x3000(benchmark::State& state) {
  BigView big;
  QWidget* port = big.view.viewport();
  // Grab the contour's first control point.
  double x = big.snake.GetCurrent()->ctrlPts[0]->x, y = big.snake.GetCurrent()->ctrlPts[0]->y;
  big.view.Layout().ImageToClient(x, y);
  const QPoint grab(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  Send(port, QEvent::MouseButtonPress, grab, Qt::LeftButton);
  port->repaint();
  if (!big.view.Editor().GetGrabbed()) state.SkipWithError("no point grabbed");
  int step = 0;
  for (auto _ : state) {
    const QPoint to = grab + QPoint(3 + step % 40, step % 25);
    ++step;
    Send(port, QEvent::MouseMove, to, Qt::LeftButton);
    // The update of the marker's region is painted and flushed as the event loop does.
    QCoreApplication::processEvents();
  }
  Send(port, QEvent::MouseButtonRelease, grab, Qt::NoButton);
}
BENCHMARK(BM_DragFrameOn4000x3000)->Unit(benchmark::kMicrosecond);

void BM_FullRepaintOn4000x3000(benchmark::State& state) {
  BigView big;
  for (auto _ : state) {
    big.view.OnUpdate();             // everything must be painted again
    big.view.viewport()->repaint();  // image, surround, contour, normals; then the window
  }
}
BENCHMARK(BM_FullRepaintOn4000x3000)->Unit(benchmark::kMillisecond);

void BM_Peer_QPainterCopy1024x768From4000x3000(benchmark::State& state) {
  QImage source(4000, 3000, QImage::Format_RGB32);
  source.fill(Qt::darkCyan);
  QImage target(1024, 768, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.drawImage(QPoint(-1488, -1116), source);
    painter.end();
    benchmark::DoNotOptimize(target.bits());
  }
}
BENCHMARK(BM_Peer_QPainterCopy1024x768From4000x3000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumora

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
