/*
 * Draws the command icons as vector strokes on a 16 x 15 grid and renders them at whatever size Qt
 * asks for. PaintOn picks the drawing for an IconId, using Sketch helpers that shift grid points
 * onto pixel centres. PaintIcon scales the grid into a rectangle, and RenderIcon paints it into an
 * image and can grey it out. VectorIconEngine, created by CommandIcon, calls RenderIcon whenever
 * QIcon needs a pixmap.
 */
#include "app/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace lumora {

namespace {

// The grid every picture is drawn on.
constexpr double kGridWidth = 16;
// PaintIcon scales width and height separately, so a square 16 x 16 target stretches the grid
// vertically by 16 / 15.
constexpr double kGridHeight = 15;

const QColor kInk(0x30, 0x30, 0x30);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kFolder(0xf0, 0xc8, 0x50);
const QColor kFolderInk(0x8a, 0x68, 0x10);
const QColor kDisk(0x30, 0x5c, 0xb0);
const QColor kSky(0x7c, 0xb8, 0xe8);
const QColor kGround(0x4c, 0x9c, 0x48);
const QColor kSun(0xf4, 0xc0, 0x20);
const QColor kModel(0x66, 0x4d, 0xb3);  // the camera view's model colour
const QColor kModelLight(0x9a, 0x88, 0xd8);
const QColor kCloud(0xcc, 0x4c, 0x00);  // the camera view's point cloud colour
const QColor kContour(0x10, 0x90, 0x30);
const QColor kRed(0xd0, 0x28, 0x20);
const QColor kGreen(0x20, 0xa0, 0x30);
const QColor kBlue(0x28, 0x48, 0xd0);
const QColor kGrey(0x80, 0x80, 0x80);

// Drawing helpers on the grid; coordinates of thin lines sit on pixel centres.
class Sketch {
 public:
  // Turns antialiasing on for the wrapped painter; the save and restore in PaintIcon undo it
  // afterwards.
  explicit Sketch(QPainter& p) : p_(p) { p_.setRenderHint(QPainter::Antialiasing, true); }

  // Flat caps and mitre joins make straight strokes end exactly at their coordinates, instead of
  // running half a pen width past them.
  void Pen(const QColor& c, double w = 1) {
    QPen pen(c, w);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    p_.setPen(pen);
  }
  void RoundPen(const QColor& c, double w) {
    QPen pen(c, w);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p_.setPen(pen);
  }
  void NoPen() { p_.setPen(Qt::NoPen); }
  void Fill(const QColor& c) { p_.setBrush(c); }
  void NoFill() { p_.setBrush(Qt::NoBrush); }
  // A box whose outline runs through the pixels (x0, y0) .. (x1, y1).
  void Box(double x0, double y0, double x1, double y1) {
    // The half-pixel shift and the width x1 - x0 put a 1-pixel pen on pixel centres. Box(1, 6, 13,
    // 12) draws QRectF(1.5, 6.5, 12, 6), which covers columns 1 to 13 and rows 6 to 12.
    p_.drawRect(QRectF(x0 + 0.5, y0 + 0.5, x1 - x0, y1 - y0));
  }
  // A solid block covering the pixels (x0, y0) .. (x1, y1).
  void Block(double x0, double y0, double x1, double y1, const QColor& c) {
    // The ends are inclusive, hence the + 1: Block(0, 0, 15, 1) fills a 16 x 2 strip. fillRect
    // ignores the current pen and brush.
    p_.fillRect(QRectF(x0, y0, x1 - x0 + 1, y1 - y0 + 1), c);
  }
  void Line(double x0, double y0, double x1, double y1) {
    // Uses the same half-pixel shift as Box, so a 1-pixel horizontal line covers one row instead
    // of blurring over two.
    p_.drawLine(QPointF(x0 + 0.5, y0 + 0.5), QPointF(x1 + 0.5, y1 + 0.5));
  }
  void Poly(std::initializer_list<QPointF> pts) {
    QPolygonF poly;
    for (QPointF pt : pts) poly << pt + QPointF(0.5, 0.5);
    p_.drawPolygon(poly);
  }
  void Polyline(std::initializer_list<QPointF> pts) {
    QPolygonF poly;
    for (QPointF pt : pts) poly << pt + QPointF(0.5, 0.5);
    p_.drawPolyline(poly);
  }
  void Ellipse(double cx, double cy, double rx, double ry) {
    p_.drawEllipse(QPointF(cx + 0.5, cy + 0.5), rx, ry);
  }
  // Applies the same half-pixel shift to a prebuilt path.
  void Path(const QPainterPath& path) { p_.drawPath(path.translated(0.5, 0.5)); }
  QPainter& Painter() { return p_; }

 private:
  QPainter& p_;
};

// A small landscape picture: frame, sky, hill and sun, pixels (x0, y0) .. (x1, y1).
void Picture(Sketch& s, int x0, int y0, int x1, int y1) {
  // The sky fills x0..x1 inclusive, and the hill runs to x1 + 1 and y1 + 1 so that it reaches the
  // sky's right and bottom edges. For Picture(0, 0, 12, 9), the hill starts at y = 9 - 3.15 = 5.85
  // and ends at y = 4.95.
  s.Block(x0, y0, x1, y1, kSky);
  QPainterPath hill;
  hill.moveTo(x0, y1 + 1);
  hill.lineTo(x0, y1 - (y1 - y0) * 0.35);
  hill.quadTo((x0 + x1) * 0.5, y0 + (y1 - y0) * 0.25, x1 + 1, y1 - (y1 - y0) * 0.45);
  hill.lineTo(x1 + 1, y1 + 1);
  hill.closeSubpath();
  s.NoPen();
  s.Fill(kGround);
  s.Painter().drawPath(hill);
  s.Fill(kSun);
  s.Painter().drawEllipse(QPointF(x0 + (x1 - x0) * 0.28 + 0.5, y0 + (y1 - y0) * 0.3 + 0.5), 1.5,
                          1.5);
  s.Pen(kInk);
  s.NoFill();
  // The frame is stroked last so that it lies over the edges of the sky and the hill.
  s.Box(x0, y0, x1, y1);
}

void Floppy(Sketch& s, int x0, int y0, int size) {
  // size is the side in pixels, so x1 and y1 are the last pixels covered. Floppy(1, 1, 14) gives
  // x1 = y1 = 14, a white strip on rows 2 to 5 (size / 3 = 4) and a grey one on rows 11 to 13.
  const int x1 = x0 + size - 1, y1 = y0 + size - 1;
  s.Pen(kInk);
  s.Fill(kDisk);
  s.Poly({{double(x0), double(y0)},
          {double(x1 - 1), double(y0)},
          {double(x1), double(y0 + 1)},
          {double(x1), double(y1)},
          {double(x0), double(y1)}});
  s.Block(x0 + 2, y0 + 1, x1 - 2, y0 + size / 3, kPaper);                        // shutter label
  s.Block(x0 + 2, y1 - size / 3 + 1, x1 - 2, y1 - 1, QColor(0xdd, 0xdd, 0xdd));  // label
}

void Folder(Sketch& s, bool open) {
  s.Pen(kFolderInk);
  // The back panel and its tab use a darker shade. The front panel drawn over it is slanted when
  // open and a plain box when closed.
  s.Fill(kFolder.darker(115));
  s.Poly({{1, 3}, {5, 3}, {6, 4}, {13, 4}, {13, 12}, {1, 12}});
  s.Fill(kFolder);
  if (open)
    s.Poly({{3, 7}, {15, 7}, {13, 12}, {1, 12}});
  else
    s.Box(1, 6, 13, 12);
}

void Arrow(Sketch& s, double x0, double y, double x1, const QColor& c) {
  s.Pen(c, 1.6);
  s.NoFill();
  // The shaft stops one pixel short of x1, so the head forms the tip rather than the flat end of
  // the thick line.
  s.Line(x0, y, x1 - 1, y);
  // dir lets the same code point either way: Arrow(s, 12, 12, 2, ...) gives dir = -1, the tip at
  // 1.5 and the head's base at 4.5, before the shift in Poly.
  const double dir = x1 > x0 ? 1 : -1;
  s.NoPen();
  s.Fill(c);
  // The head is 6 units tall and 3 long, drawn without a pen so its edges match the fill.
  s.Poly({{x1 + dir * 0.5, y}, {x1 - dir * 2.5, y - 3}, {x1 - dir * 2.5, y + 3}});
}

// An open B-spline-like contour with its control points.
void Contour(Sketch& s, bool points = true) {
  // Drawn through Painter with a manual half-pixel shift, the same shift Path would apply. The
  // handles are 3 x 3 boxes centred on the listed points.
  QPainterPath path;
  path.moveTo(1.5, 11);
  path.cubicTo(3, 2, 9, 2, 10, 7);
  path.cubicTo(11, 11, 13, 11, 14.5, 5);
  s.RoundPen(kContour, 1.5);
  s.NoFill();
  s.Painter().drawPath(path.translated(0.5, 0.5));
  if (!points) return;
  s.Pen(kInk);
  s.Fill(kPaper);
  for (QPointF pt : {QPointF(1, 11), QPointF(6, 3), QPointF(10, 7), QPointF(14, 5)})
    s.Box(pt.x() - 1, pt.y() - 1, pt.x() + 1, pt.y() + 1);
}

void Magnifier(Sketch& s) {
  // The handle is drawn first so that the filled lens covers its inner end.
  s.RoundPen(kInk, 2.5);
  s.Line(9.5, 9.5, 13.5, 13.5);
  s.Pen(kInk, 1.2);
  s.Fill(QColor(0xe4, 0xf0, 0xfc));
  s.Ellipse(6, 6, 4.8, 4.8);
}

void IsoCube(Sketch& s, bool solid) {
  const QPointF top[4] = {{8, 1}, {14, 4}, {8, 7}, {2, 4}};
  // Solid cube: three faces, shaded from a light top to a dark right side. Wireframe cube: the
  // front edges in the model colour, then the three hidden edges meeting at (8, 7.5) in a lighter
  // shade.
  if (solid) {
    s.Pen(kInk);
    s.Fill(kModelLight);
    s.Poly({top[0], top[1], top[2], top[3]});
    s.Fill(kModel);
    s.Poly({top[3], top[2], {8, 14}, {2, 10.5}});
    s.Fill(kModel.darker(130));
    s.Poly({top[2], top[1], {14, 10.5}, {8, 14}});
    return;
  }
  s.Pen(kModel, 1);
  s.NoFill();
  s.Poly({top[0], top[1], top[2], top[3]});
  s.Poly({{2, 4}, {2, 10.5}, {8, 14}, {14, 10.5}, {14, 4}});
  s.Line(8, 7, 8, 14);
  s.Pen(kModel.lighter(140), 1);
  s.Polyline({{2, 10.5}, {8, 7.5}, {14, 10.5}});
  s.Line(8, 1, 8, 7.5);
}

// A smaller version of the About picture's camera pyramid, placed on the icon grid.
void CameraPyramid(Sketch& s) {
  s.Pen(kInk);
  s.Fill(QColor(0xb0, 0xb0, 0xb0));
  s.Poly({{2, 7}, {13, 2}, {13, 12}});
  s.Fill(QColor(0x88, 0x88, 0x88));
  s.Poly({{2, 7}, {13, 12}, {10, 14}});
  s.Line(2, 7, 10, 14);
}

// The caller's pen and brush are still set on entry, so each case sets the ones it needs before
// stroking or filling. None paints nothing.
void PaintOn(Sketch& s, IconId id) {
  switch (id) {
    case IconId::None:
      break;
    case IconId::NewProject:
      s.Pen(kInk);
      s.Fill(kPaper);
      s.Poly({{3, 1}, {9, 1}, {12, 4}, {12, 14}, {3, 14}});
      s.Fill(QColor(0xdd, 0xdd, 0xdd));
      s.Poly({{9, 1}, {9, 4}, {12, 4}});
      s.NoPen();
      s.Fill(kSun);
      s.Poly({{12.5, 8},
              {13.5, 10},
              {15, 10.5},
              {13.5, 11},
              {12.5, 13},
              {11.5, 11},
              {10, 10.5},
              {11.5, 10}});
      break;
    case IconId::OpenProject:
      Folder(s, true);
      break;
    case IconId::SaveProject:
      Floppy(s, 1, 1, 14);
      break;
    case IconId::SaveCurrentImage:
      Picture(s, 0, 0, 12, 9);
      Floppy(s, 7, 6, 9);
      break;
    case IconId::ExportImages:
      s.Pen(kInk);
      s.Fill(kPaper);
      s.Box(3, 0, 13, 7);
      Picture(s, 0, 3, 10, 10);
      Arrow(s, 6, 12.5, 15, kBlue);
      break;
    case IconId::OpenImages:
      Folder(s, false);
      Picture(s, 5, 1, 15, 8);
      break;
    case IconId::ImportModel:
      IsoCube(s, true);
      break;
    case IconId::ImportTubularSurface: {
      QPainterPath tube;
      tube.moveTo(2, 12);
      tube.cubicTo(2, 2, 13, 12, 13, 2.5);
      // The tube is one path stroked three times, widest first: a dark 5.2 outline, the 3.4 body
      // in the model colour, and a thin highlight shifted up and left.
      s.RoundPen(kInk, 5.2);
      s.NoFill();
      s.Path(tube);
      s.RoundPen(kModel, 3.4);
      s.Path(tube);
      s.RoundPen(kModelLight, 1.2);
      s.Path(tube.translated(-0.6, -0.4));
      break;
    }
    case IconId::ImportSurfaceOfRevolution: {
      QPainterPath vase;
      vase.moveTo(4, 1.5);
      vase.cubicTo(7, 5, 1, 8, 3, 13.5);
      vase.lineTo(12, 13.5);
      vase.cubicTo(14, 8, 8, 5, 11, 1.5);
      vase.closeSubpath();
      s.Pen(kInk);
      s.Fill(kModel);
      s.Path(vase);
      s.Fill(kModelLight);
      s.Ellipse(7.5, 1.5, 3.5, 1.2);
      s.Pen(kModelLight, 1);
      s.Line(5, 8, 5, 12);
      break;
    }
    case IconId::ImportPointCloud:
      s.NoPen();
      s.Fill(kCloud);
      for (QPointF pt : {QPointF(2, 9), QPointF(4, 5), QPointF(5, 11), QPointF(7, 3), QPointF(8, 8),
                         QPointF(10, 12), QPointF(11, 5), QPointF(13, 9), QPointF(14, 3),
                         QPointF(6, 13), QPointF(12, 1)})
        s.Block(pt.x(), pt.y(), pt.x() + 1, pt.y() + 1, kCloud);
      break;
    case IconId::ComputeDifference: {
      QPainterPath surface;
      surface.moveTo(0.5, 11);
      surface.cubicTo(5, 3, 10, 3, 15.5, 11);
      s.RoundPen(kModel, 2);
      s.NoFill();
      s.Path(surface);
      s.Pen(kRed, 1);
      // Each point gets a short red stick below it and a 3 x 3 dot in the point cloud colour.
      for (QPointF pt : {QPointF(3, 2), QPointF(8, 1), QPointF(12, 3)}) {
        s.Line(pt.x(), pt.y() + 1.5, pt.x(), pt.y() + 3.5);
        s.Block(pt.x() - 1, pt.y() - 1, pt.x() + 1, pt.y() + 1, kCloud);
      }
      s.Block(5, 12, 10, 12, kInk);
      s.Block(5, 14, 10, 14, kInk);
      break;
    }
    case IconId::Help:
      s.Pen(kInk);
      s.Fill(QColor(0xee, 0xee, 0xee));
      s.Box(1, 1, 14, 13);
      s.Block(2, 11, 13, 12, QColor(0xbb, 0xbb, 0xbb));
      s.RoundPen(kBlue, 1.8);
      s.NoFill();
      {
        QPainterPath q;
        q.moveTo(5.2, 5);
        q.cubicTo(5.2, 2.2, 10.3, 2.2, 10.3, 4.8);
        q.cubicTo(10.3, 6.6, 7.8, 6.6, 7.8, 8.4);
        s.Path(q);
      }
      s.Block(7, 9.8, 8, 10.6, kBlue);
      break;
    case IconId::SelectTool:
      s.Pen(kInk);
      s.Fill(kPaper);
      s.Poly({{4, 1}, {4, 13}, {7, 10}, {9, 14}, {11, 13}, {9, 9}, {13, 9}});
      break;
    case IconId::SplineTool:
      Contour(s);
      s.Pen(kInk);
      s.Fill(kSun);
      s.Poly({{9, 14}, {10, 11}, {15, 6}, {16, 7}, {11, 12}});
      break;
    case IconId::PrevSpline:
      Contour(s, false);
      Arrow(s, 12, 12, 2, kBlue);
      break;
    case IconId::NextSpline:
      Contour(s, false);
      Arrow(s, 3, 12, 13, kBlue);
      break;
    case IconId::MoveSpline:
      s.Block(0, 0, 15, 1, kInk);  // the edge the contour moves onto
      s.Block(0, 13, 15, 14, kInk);
      s.RoundPen(kContour, 1.5);
      s.NoFill();
      s.Line(1, 7, 14, 7);
      s.Pen(kBlue, 1);
      // Three blue markers at x = 3, 8 and 13 run from the green line toward each edge, each with
      // a crossbar above and below.
      for (double x : {3.0, 8.0, 13.0}) {
        s.Line(x, 5, x, 3);
        s.Line(x, 9, x, 11);
        s.Line(x - 1, 4, x + 1, 4);
        s.Line(x - 1, 10, x + 1, 10);
      }
      break;
    case IconId::RevertSpline:
      Contour(s, false);
      Arrow(s, 2, 13, 8, kBlue);
      Arrow(s, 14, 1, 8, kRed);
      break;
    case IconId::DeleteSpline:
      Contour(s, false);
      s.RoundPen(kRed, 2.2);
      s.Line(8, 7, 14, 13);
      s.Line(14, 7, 8, 13);
      break;
    case IconId::ZoomIn:
      Magnifier(s);
      s.Block(4, 5.5, 8, 6.5, kInk);
      s.Block(5.5, 4, 6.5, 8, kInk);
      break;
    case IconId::ZoomOut:
      Magnifier(s);
      s.Block(4, 5.5, 8, 6.5, kInk);
      break;
    case IconId::ActualPixel:
      s.Pen(kInk);
      s.NoFill();
      s.Box(0, 0, 15, 14);
      // Two vertical bars, each with a one-pixel serif, and two blue dots between them, reading
      // "1:1".
      s.Block(3, 3, 4, 11, kInk);
      s.Block(2, 4, 2, 4, kInk);
      s.Block(11, 3, 12, 11, kInk);
      s.Block(10, 4, 10, 4, kInk);
      s.Block(7, 5, 8, 6, kBlue);
      s.Block(7, 9, 8, 10, kBlue);
      break;
    case IconId::ZoomToFit:
      s.Pen(kInk);
      s.Fill(QColor(0xe4, 0xf0, 0xfc));
      s.Box(4, 4, 11, 10);
      s.NoPen();
      s.Fill(kBlue);
      s.Poly({{0, 0}, {4, 0}, {0, 4}});
      s.Poly({{15, 0}, {11, 0}, {15, 4}});
      s.Poly({{0, 14}, {4, 14}, {0, 10}});
      s.Poly({{15, 14}, {11, 14}, {15, 10}});
      break;
    case IconId::CaptureCurrent:
      s.Pen(kInk);
      s.Fill(QColor(0x50, 0x50, 0x58));
      s.Box(1, 4, 14, 13);
      s.Box(4, 2, 8, 4);
      s.Fill(QColor(0xdd, 0xdd, 0xdd));
      s.Ellipse(8, 8.5, 3.6, 3.6);
      s.Fill(kBlue);
      s.Ellipse(8, 8.5, 1.8, 1.8);
      s.Block(11, 5, 12, 5, kSun);
      break;
    case IconId::ShowAxis:
      s.RoundPen(kRed, 1.6);
      s.Line(4, 11, 14, 11);
      s.RoundPen(kGreen, 1.6);
      s.Line(4, 11, 4, 1);
      s.RoundPen(kBlue, 1.6);
      s.Line(4, 11, 0.5, 14);
      break;
    case IconId::ShowCameras:
      CameraPyramid(s);
      break;
    case IconId::Wireframe:
      IsoCube(s, false);
      break;
  }
}

class VectorIconEngine : public QIconEngine {
 public:
  explicit VectorIconEngine(IconId id) : id_(id) {}

  // Renders at device pixels and draws into the logical rect. A 16 x 16 rect on a device with
  // ratio 2 gets a 32 x 32 image. A painter without a device uses ratio 1.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage image = RenderIcon(id_, qRound(rect.width() * dpr), qRound(rect.height() * dpr),
                                    mode == QIcon::Disabled);
    painter->drawImage(QRectF(rect), image);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // `size` is already in device pixels: the logical size times `scale`.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    QPixmap pixmap =
        QPixmap::fromImage(RenderIcon(id_, size.width(), size.height(), mode == QIcon::Disabled));
    // Setting the ratio makes Qt show the pixmap at its logical size: 32 x 32 pixels at scale 2
    // display as 16 x 16.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new VectorIconEngine(id_); }
  QString key() const override { return QStringLiteral("lumora-vector"); }

 private:
  IconId id_;
};

}  // namespace

// Save and restore keep the caller's transform, pen, brush and render hints. The scale maps the
// grid onto the rect: a 32 x 30 rect gives factors 2 and 2, and a 16 x 16 rect gives 1 and 16 /
// 15.
void PaintIcon(QPainter& painter, IconId id, const QRectF& rect) {
  painter.save();
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / kGridWidth, rect.height() / kGridHeight);
  Sketch sketch(painter);
  PaintOn(sketch, id);
  painter.restore();
}

QImage RenderIcon(IconId id, int width, int height, bool disabled) {
  // Returns a null image when either side is zero or negative.
  if (width <= 0 || height <= 0) return QImage();
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The painter lives in its own block, so it has finished with the image before the pixels are
    // read.
    QPainter painter(&image);
    PaintIcon(painter, id, QRectF(0, 0, width, height));
  }
  if (disabled) {
    for (int y = 0; y < height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width; ++x) {
        const QRgb p = line[x];
        const int a = qAlpha(p) * 2 / 5;
        // Grey from the premultiplied colour, lightened toward the button face.
        const int grey = qAlpha(p) ? (qGray(p) * 255 / qAlpha(p) + 255) / 2 : 0;
        // Premultiplies the result again. Opaque black becomes grey 127 at alpha 102, and fully
        // transparent pixels stay 0.
        line[x] = qPremultiply(qRgba(grey, grey, grey, a));
      }
    }
  }
  return image;
}

QIcon CommandIcon(IconId id) {
  // None maps to a null QIcon rather than to an engine that paints nothing.
  if (id == IconId::None) return QIcon();
  return QIcon(new VectorIconEngine(id));
}

}  // namespace lumora
