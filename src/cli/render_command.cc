// `lumora render`: a scene seen from a turntable of views or from a list of
// cameras, drawn by the camera view's renderer into an off-screen EGL context and
// written as a numbered series, as Save Project writes captures.

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "cli/command_runs.h"
#include "contours/snake.h"
#include "numerics/camera_matrix.h"
#include "project/camera_export.h"
#include "project/file_path.h"
#include "project/image_export.h"
#include "project/project_file.h"
#include "scene/distance_cloud.h"
#include "scene/model.h"
#include "scene/primitives.h"
#include "scene/scene_object.h"
#include "scene/scene_snapshot.h"
#include "view3d/camera_math.h"
#include "view3d/offscreen_context.h"
#include "view3d/scene_renderer.h"

namespace lumora::cli {

namespace {

constexpr double kPi = 3.14159265358979323846;

using view3d::Mat4;

// One view to draw: model-view and projection (column-major, as GL takes them).
struct View {
  Mat4 modelview{};
  Mat4 projection{};
  double zNear = 1, zFar = 100;
};

// The renderer sets its own projection from the frame inputs; a view from a
// camera list needs the one its K gives, loaded before anything is drawn (the
// read-back takes the matrices GL drew with, so the ".pa" follows).
class ProjectionHook : public RenderHooks {
 public:
  Mat4 projection{};
  void BeforeScene(const FrameInputs&) override {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection.data());
    glMatrixMode(GL_MODELVIEW);
  }
};

struct Sphere {
  double c[3] = {0, 0, 0};
  double r = 1;
};

Sphere BoundingSphere(const C3DObject* a, const C3DObject* b) {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const C3DObject* o : {a, b}) {
    if (!o) continue;
    const auto& v = o->Vertices();
    for (size_t i = 0; i + 2 < v.size(); i += 3)
      for (int k = 0; k < 3; ++k)
        lo[k] = std::min(lo[k], v[i + k]), hi[k] = std::max(hi[k], v[i + k]);
  }
  Sphere s;
  if (lo[0] > hi[0]) return s;
  double r2 = 0;
  for (int k = 0; k < 3; ++k) s.c[k] = 0.5 * (lo[k] + hi[k]);
  for (const C3DObject* o : {a, b}) {
    if (!o) continue;
    const auto& v = o->Vertices();
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
      const double d[3] = {v[i] - s.c[0], v[i + 1] - s.c[1], v[i + 2] - s.c[2]};
      r2 = std::max(r2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
  }
  s.r = std::max(std::sqrt(r2), 1e-9);
  return s;
}

// Near and far planes that hold the whole sphere for an eye at `eye` looking along
// the unit `forward`.
bool ClipPlanes(const Sphere& s, const double eye[3], const double forward[3], double& zNear,
                double& zFar) {
  const double dc = (s.c[0] - eye[0]) * forward[0] + (s.c[1] - eye[1]) * forward[1] +
                    (s.c[2] - eye[2]) * forward[2];
  zFar = dc + 1.02 * s.r;
  zNear = std::max(dc - 1.02 * s.r, 1e-3 * zFar);
  return zFar > 0 && zNear < zFar;
}

void Normalise(double v[3]) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int k = 0; k < 3; ++k) v[k] /= n;
}

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// GL's projection for a camera K of a w x h image in our pixel convention (u from
// 0 to w, v from -1 at the top to h - 1): V * projection * model-view = K [R | t].
Mat4 ProjectionFromK(const std::array<double, 9>& K, int w, int h, double n, double f) {
  Mat4 m{};
  m[0] = 2 * K[0] / w;
  m[4] = -2 * K[1] / w;
  m[8] = 1 - 2 * K[2] / w;
  m[5] = 2 * K[4] / h;
  m[9] = 2 * (K[5] + 1) / h - 1;
  m[10] = -(f + n) / (f - n);
  m[14] = -2 * f * n / (f - n);
  m[11] = -1;
  return m;
}

bool ReadNumbers(const std::string& text, std::vector<double>& out) {
  std::istringstream in(text);
  for (std::string tok; in >> tok;) {
    double v;
    if (!ParseNumber(tok, v)) return false;
    out.push_back(v);
  }
  return true;
}

// A camera list: per line 12 numbers (P row by row) or the path of a ".pa" file
// (relative to the list's folder); "#" starts a comment.
bool ReadCameraList(const std::string& path, std::vector<std::array<double, 12>>& cameras,
                    std::string& error) {
  std::ifstream in(path);
  if (!IsRegularFile(path) || !in) {
    error = path + ": cannot open the camera list";
    return false;
  }
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    size_t start = 0;
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
    line = line.substr(start);
    if (line.empty()) continue;
    std::vector<double> v;
    const std::string where = path + ": line " + std::to_string(lineNo) + ": ";
    if (!ReadNumbers(line, v)) {
      std::string pa = line;
      if (!std::filesystem::path(pa).is_absolute()) pa = DirectoryPrefix(path) + pa;
      std::ifstream file(pa);
      std::stringstream text;
      text << file.rdbuf();
      v.clear();
      if (!IsRegularFile(pa) || !file || !ReadNumbers(text.str(), v) || v.size() != 12) {
        error = where + "\"" + line + "\" is neither 12 numbers nor a readable .pa camera file";
        return false;
      }
    } else if (v.size() != 12) {
      error =
          where + "expected the 12 numbers of a 3 x 4 camera, found " + std::to_string(v.size());
      return false;
    }
    std::array<double, 12> P;
    std::copy(v.begin(), v.end(), P.begin());
    cameras.push_back(P);
  }
  if (cameras.empty()) {
    error = path + ": no cameras in the list";
    return false;
  }
  return true;
}

// Depth along the optical axis from the depth buffer of a perspective view; 0
// where nothing was drawn (the buffer's clear value).
void LinearDepth(std::vector<float>& d, double n, double f) {
  for (float& z : d) {
    if (z >= 1.0f) {
      z = 0.0f;
      continue;
    }
    const double ndc = 2.0 * z - 1.0;
    z = static_cast<float>(2.0 * f * n / (f + n - ndc * (f - n)));
  }
}

// PFM: "Pf", the size, a negative scale for little-endian floats, then the rows
// from the bottom of the picture up, which is how GL reads them back.
bool WritePfm(const std::string& path, int w, int h, const std::vector<float>& depth) {
  return WriteFileAtomically(path, [&](std::ostream& out) {
    out << "Pf\n" << w << " " << h << "\n-1\n";
    for (float v : depth) {
      unsigned char b[4];
      std::memcpy(b, &v, 4);
      if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + 4);
      out.write(reinterpret_cast<const char*>(b), 4);
    }
    return true;
  });
}

bool ParseSize(const std::string& text, int& w, int& h) {
  const size_t x = text.find('x');
  long long a, b;
  if (x == std::string::npos || !ParseWhole(text.substr(0, x), a) ||
      !ParseWhole(text.substr(x + 1), b) || a < 1 || b < 1 || a > 8192 || b > 8192)
    return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

ImageFormatCode FormatOfName(const std::string& name, bool& ok) {
  ok = true;
  if (name == "png") return ImageFormatCode::Png;
  if (name == "jpg" || name == "jpeg") return ImageFormatCode::Jpeg;
  if (name == "bmp") return ImageFormatCode::Bmp;
  if (name == "pgm" || name == "ppm") return ImageFormatCode::Pnm;
  ok = false;
  return ImageFormatCode::Png;
}

}  // namespace

Exit RunRender(Invocation& inv) {
  std::string error;
  const std::string out = inv.args.Text("out");
  if (out.empty()) return inv.Usage("--out PREFIX is required");
  int w = 640, h = 480;
  if (inv.args.Has("size") && !ParseSize(inv.args.Text("size"), w, h))
    return inv.Usage("--size: \"" + inv.args.Text("size") + "\" is not WIDTHxHEIGHT (1..8192)");
  bool formatOk = true;
  const ImageFormatCode format = FormatOfName(inv.args.Text("format", "png"), formatOk);
  if (!formatOk) return inv.Usage("--format: expected png, jpg, bmp or pgm");
  int count = 36;
  double elevation, distance, fov, zNearOpt, zFarOpt;
  if (!inv.Int("views", 36, 1, 100000, count, error) ||
      !inv.Double("elevation", 20, -89.999, 89.999, elevation, error) ||
      !inv.Double("distance", 12, 1e-6, 1e9, distance, error) ||
      !inv.Double("fov", 45, 1e-3, 179, fov, error) ||
      !inv.Double("near", 0, 0, 1e12, zNearOpt, error) ||
      !inv.Double("far", 0, 0, 1e12, zFarOpt, error))
    return inv.Usage(error);
  const std::string up = inv.args.Text("up", "y");
  if (up != "y" && up != "z") return inv.Usage("--up: expected y or z");
  if (inv.args.Has("cameras") && (inv.args.Has("views") || inv.args.Has("elevation") ||
                                  inv.args.Has("distance") || inv.args.Has("fov")))
    return inv.Usage(
        "--cameras replaces the turntable options (--views, --elevation, "
        "--distance, --fov)");

  bool usage = false;
  std::shared_ptr<C3DObject> model = LoadScene(inv, inv.args.positional[0], error, usage);
  if (!model) return usage ? inv.Usage(error) : inv.Fail(error);
  std::shared_ptr<C3DObject> cloud;
  if (inv.args.Has("cloud")) {
    cloud = LoadCloud(inv.args.Text("cloud"), error);
    if (!cloud) return inv.Fail(error);
  }
  if (inv.args.Has("heatmap")) {
    if (!cloud) return inv.Usage("--heatmap needs --cloud");
    // The points coloured by their distance to the model, as after Compute
    // Difference in the window; the scale is printed (the pictures show no text).
    const size_t n = static_cast<size_t>(cloud->GetVertexCount());
    std::vector<double> d(n);
    model->DistancesTo(cloud->Vertices().data(), n, d.data());
    const SceneClass* cls = model->GetRuntimeClass();
    const bool isSigned = cls == &C3DCube::classC3DCube || cls == &C3DTorus::classC3DTorus ||
                          cls == &CCylinder::classCCylinder ||
                          (cls == &C3DModel::classC3DModel &&
                           static_cast<C3DModel*>(model.get())->HasSignedDistance());
    std::shared_ptr<CDistanceCloud> heat = CDistanceCloud::Make(*cloud, std::move(d), isSigned);
    if (!heat) return inv.Fail("out of memory");
    inv.out << "heat map scale: " << heat->ScaleLow() << " (blue) .. " << heat->ScaleHigh()
            << " (red)\n";
    cloud = heat;
  }
  const Sphere sphere = BoundingSphere(model.get(), cloud.get());

  // The views: eye, forward direction, model-view and projection of each.
  std::vector<View> views;
  std::vector<std::array<double, 12>> cameras;
  if (inv.args.Has("cameras")) {
    if (!ReadCameraList(inv.args.Text("cameras"), cameras, error)) return inv.Fail(error);
    count = static_cast<int>(cameras.size());
  }
  int first = 0, last = count - 1;
  if (inv.args.Has("range") && !ParseRange(inv.args.Text("range"), count, first, last, error))
    return inv.Usage(error);

  for (int i = 0; i < count; ++i) {
    View view;
    double eye[3], forward[3];
    std::array<double, 9> K{};
    if (cameras.empty()) {
      const double az = 2 * kPi * i / count, el = elevation * kPi / 180;
      const double around[3] = {std::cos(el) * std::sin(az), std::sin(el),
                                std::cos(el) * std::cos(az)};
      const double dir[3] = {around[0], up == "y" ? around[1] : -around[2],
                             up == "y" ? around[2] : around[1]};
      const double upv[3] = {0, up == "y" ? 1.0 : 0.0, up == "z" ? 1.0 : 0.0};
      for (int k = 0; k < 3; ++k) {
        eye[k] = sphere.c[k] + distance * dir[k];
        forward[k] = -dir[k];
      }
      double side[3], upr[3];
      Cross(forward, upv, side);
      Normalise(side);
      Cross(side, forward, upr);
      Mat4& m = view.modelview;
      m = view3d::IdentityMatrix();
      for (int k = 0; k < 3; ++k) {
        m[4 * k + 0] = side[k];
        m[4 * k + 1] = upr[k];
        m[4 * k + 2] = -forward[k];
      }
      m[12] = -(side[0] * eye[0] + side[1] * eye[1] + side[2] * eye[2]);
      m[13] = -(upr[0] * eye[0] + upr[1] * eye[1] + upr[2] * eye[2]);
      m[14] = forward[0] * eye[0] + forward[1] * eye[1] + forward[2] * eye[2];
    } else {
      PinholeCamera cam;
      if (!DecomposeCamera(cameras[i], cam))
        return inv.Fail(inv.args.Text("cameras") + ": camera " + std::to_string(i) +
                        " is not a finite pinhole camera");
      view.modelview = view3d::ModelviewFromCamera(cam.R, cam.t);
      K = cam.K;
      for (int k = 0; k < 3; ++k) {
        eye[k] = -(cam.R[k] * cam.t[0] + cam.R[3 + k] * cam.t[1] + cam.R[6 + k] * cam.t[2]);
        forward[k] = cam.R[6 + k];
      }
    }
    if (!ClipPlanes(sphere, eye, forward, view.zNear, view.zFar))
      return inv.Fail("view " + std::to_string(i) + " looks away from the scene");
    if (zNearOpt > 0) view.zNear = zNearOpt;
    if (zFarOpt > 0) view.zFar = zFarOpt;
    if (!(view.zNear < view.zFar)) return inv.Usage("--near must be below --far");
    view.projection = cameras.empty() ? view3d::PerspectiveMatrix(fov, static_cast<double>(w) / h,
                                                                  view.zNear, view.zFar)
                                      : ProjectionFromK(K, w, h, view.zNear, view.zFar);
    views.push_back(view);
  }

  OffscreenContext gl(w, h);
  if (!gl.Ready()) return inv.Fail("no off-screen OpenGL context (EGL with Mesa) is available");

  // Names as a project's series: prefix + "_" + view number padded to the digits
  // of the whole series, so every shard names its views as a full run does.
  std::error_code ec;
  const std::string prefix = std::filesystem::absolute(out, ec).lexically_normal().string();
  const std::string base = SeriesBase(prefix);
  if (!DirectoryPrefix(base).empty())
    std::filesystem::create_directories(DirectoryPrefix(base), ec);
  const char* ext = ExtensionOfFormat(format);
  auto hook = std::make_shared<ProjectionHook>();
  SceneRenderer renderer(nullptr, hook);
  renderer.Initialise();
  FrameInputs inputs;
  inputs.width = w;
  inputs.height = h;
  inputs.aspect = static_cast<float>(w) / h;
  auto snapshot = std::make_shared<SceneSnapshot>();
  snapshot->model = model;
  snapshot->pointCloud = cloud;
  snapshot->revision = 1;
  inputs.scene = snapshot;

  ImageWriteOptions options;
  options.format = format;
  // PGM holds grey pictures only.
  if (format == ImageFormatCode::Pnm) options.colorMode = ColorMode::Grayscale;
  const bool depth = inv.args.Has("depth"), silhouettes = inv.args.Has("silhouettes"),
             masked = inv.args.Has("masked");
  ProgressBar progress(inv, "render", last - first + 1);
  std::vector<float> zbuf;
  for (int i = first; i <= last; ++i) {
    const View& view = views[i];
    inputs.modelview = view.modelview;
    inputs.zNear = static_cast<float>(view.zNear);
    inputs.zFar = static_cast<float>(view.zFar);
    hook->projection = view.projection;
    renderer.Render(inputs);
    CapturedFrame frame;
    if (!renderer.ReadBackCapture(frame)) return inv.Fail("reading the frame back failed");
    zbuf.assign(static_cast<size_t>(w) * h, 1.0f);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, zbuf.data());
    if (glGetError() != GL_NO_ERROR) return inv.Fail("OpenGL failed while drawing the view");

    CCameraMatrix camera;
    for (int k = 0; k < 12; ++k) camera.data[k] = frame.camera[k];
    CSnake snake;
    const std::string name = SeriesFileName(base, count, i, ext);
    std::vector<std::string> failed;
    if (!WriteImageAndCompanions(name, &frame.image, &snake, &camera, options, &failed))
      return inv.Fail((failed.empty() ? name : failed.front()) + ": cannot write the file");
    // Silhouettes (white where the scene covers the pixel) and the picture with
    // its background blacked out: series of their own beside the images.
    for (int pass = 0; pass < 2; ++pass) {
      if (!(pass == 0 ? silhouettes : masked)) continue;
      CImageFile image;
      if (!image.Create(w, h, 24, -1)) return inv.Fail("out of memory");
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool inside = zbuf[static_cast<size_t>(y) * w + x] < 1.0f;
          uint8_t r = 0, g = 0, b = 0;
          if (inside && pass == 0) r = g = b = 255;
          if (inside && pass == 1) frame.image.GetPixelRGB(x, y, r, g, b);
          image.SetPixelRGB(x, y, r, g, b);
        }
      ImageWriteOptions o = options;
      if (pass == 0) o.colorMode = ColorMode::Grayscale;
      const std::string n2 =
          SeriesFileName(base + (pass == 0 ? "_silhouette" : "_masked"), count, i, ext);
      CSnake none;
      if (!WriteImageAndCompanions(n2, &image, &none, &camera, o, &failed))
        return inv.Fail(n2 + ": cannot write the file");
    }
    if (depth) {
      LinearDepth(zbuf, view.zNear, view.zFar);
      const std::string pfm = CompanionPath(name, ".pfm");
      if (!WritePfm(pfm, w, h, zbuf)) return inv.Fail(pfm + ": cannot write the file");
    }
    progress.Step(i - first + 1);
  }
  renderer.Release();

  // The project file of the whole series: written by the run that draws view 0,
  // so shards do not race for it; it is the same in every run.
  if (first == 0 && !inv.args.Has("no-project")) {
    const std::string projectPath = base + kProjectExtension;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(SeriesFileName(base, count, i, ext));
    const bool ok = WriteFileAtomically(projectPath, [&](std::ostream& os) {
      os << kProjectHeader << "\n";
      for (const std::string& n : names) os << MakeRelativePath(n, projectPath) << "\n";
      return true;
    });
    if (!ok) return inv.Fail(projectPath + ": cannot write the file");
  }
  return Exit::Done;
}

}  // namespace lumora::cli
