// `lumora render` without any display: DISPLAY is removed from the environment
// before anything is drawn. The written cameras are read back from the ".pa"
// text here and checked against the silhouettes, the depth maps and the mesh;
// sharded runs in separate processes against one full run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "images/image_file.h"
#include "project/project_document.h"
#include "scene/model.h"
#include "scene/model_import.h"
#include "scene/primitives.h"

namespace lumora::cli {
namespace {

namespace fs = std::filesystem;
using Mat34 = std::array<double, 12>;

std::string Folder(const std::string& name) {
  const std::string dir = (fs::path(::testing::TempDir()) / ("lumora_render_" + name)).string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

int Lumora(const std::vector<std::string>& args, std::string* errText = nullptr) {
  unsetenv("DISPLAY");
  std::ostringstream out, err;
  const int status = RunBatch(args, out, err, false);
  if (errText) *errText = err.str();
  return status;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Mat34 ReadPa(const std::string& path) {
  std::istringstream in(Bytes(path));
  Mat34 P{};
  for (double& v : P) in >> v;
  EXPECT_TRUE(in) << path;
  return P;
}

// Pixel (column, row from the top) that the camera sees the point in: pixel
// centres lie at (c + 0.5, r - 0.5).
bool PixelOf(const Mat34& P, const double* X, int& col, int& row) {
  double h[3];
  for (int r = 0; r < 3; ++r)
    h[r] = P[4 * r] * X[0] + P[4 * r + 1] * X[1] + P[4 * r + 2] * X[2] + P[4 * r + 3];
  if (h[2] == 0) return false;
  col = static_cast<int>(std::floor(h[0] / h[2]));
  row = static_cast<int>(std::floor(h[1] / h[2])) + 1;
  return true;
}

// The series' i-th file name: prefix_NN.ext with two digits for 10..99 views.
std::string Name(const std::string& prefix, int i, const char* ext) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "_%02d.%s", i, ext);
  return prefix + buf;
}

TEST(RenderCommandTest, TorusTurntableSilhouettesHoldTheProjectedVertices) {
  const std::string dir = Folder("turntable");
  const std::string prefix = dir + "/torus";
  std::string err;
  // About the z axis: the torus (symmetric about y) shows a new outline in every view.
  ASSERT_EQ(
      Lumora({"render", "torus", "--out", prefix, "--views", "36", "--up", "z", "--silhouettes"},
             &err),
      0)
      << err;
  const C3DTorus torus;
  const auto& v = torus.Vertices();
  for (int i = 0; i < 36; ++i) {
    const Mat34 P = ReadPa(Name(prefix, i, "pa"));
    CImageFile sil;
    ASSERT_EQ(sil.Load(Name(prefix + "_silhouette", i, "png")), 1) << i;
    ASSERT_EQ(sil.GetWidth(), 640);
    ASSERT_EQ(sil.GetHeight(), 480);
    auto white = [&](int c, int r) {
      uint8_t red = 0, green, blue;
      if (c >= 0 && c < 640 && r >= 0 && r < 480)
        sil.GetPixelRGB(c, 479 - r, red, green, blue);  // the image keeps row 0 at the bottom
      return red == 255;
    };
    // Vertices on the outline lie on the silhouette's boundary, where the pixel
    // holding them may have its centre outside: those count within one pixel.
    int inside = 0, near = 0, total = 0;
    for (size_t k = 0; k < v.size(); k += 3) {
      int c, r;
      ++total;
      if (!PixelOf(P, &v[k], c, r)) continue;
      if (white(c, r)) {
        ++inside;
        ++near;
        continue;
      }
      bool any = false;
      for (int dc = -1; dc <= 1; ++dc)
        for (int dr = -1; dr <= 1; ++dr) any = any || white(c + dc, r + dr);
      if (any) ++near;
    }
    EXPECT_GE(near, 0.995 * total) << "view " << i;
    EXPECT_GE(inside, 0.95 * total) << "view " << i;
  }
  // The project file opens the series with every camera.
  CLumoraDoc doc;
  doc.SetPathName(prefix + ".opj");
  ASSERT_TRUE(doc.OnOpenDocument(prefix + ".opj"));
  ASSERT_EQ(doc.GetImageCount(), 36);
  for (int i = 0; i < 36; ++i) EXPECT_NE(doc.GetCamera(i), nullptr) << i;
  EXPECT_EQ(doc.GetImagePath(5).Text(), Name(prefix, 5, "png"));
}

// A PFM as written: "Pf", width and height, a negative scale (little-endian),
// then float rows from the bottom of the picture up.
std::vector<float> ReadPfm(const std::string& path, int& w, int& h) {
  const std::string bytes = Bytes(path);
  std::istringstream in(bytes);
  std::string magic;
  double scale;
  in >> magic >> w >> h >> scale;
  in.get();
  EXPECT_EQ(magic, "Pf");
  EXPECT_LT(scale, 0);
  std::vector<float> d(static_cast<size_t>(w) * h);
  const size_t at = static_cast<size_t>(in.tellg());
  EXPECT_EQ(bytes.size(), at + 4 * d.size());
  std::memcpy(d.data(), bytes.data() + at, std::min(bytes.size() - at, 4 * d.size()));
  return d;
}

TEST(RenderCommandTest, DepthMapsBackProjectOntoTheSurface) {
  const std::string dir = Folder("depth");
  const std::string prefix = dir + "/torus";
  std::string err;
  ASSERT_EQ(Lumora({"render", "torus", "--out", prefix, "--views", "12", "--depth", "--elevation",
                    "35", "--size", "320x240", "--no-project"},
                   &err),
            0)
      << err;
  EXPECT_FALSE(fs::exists(prefix + ".opj"));
  const C3DTorus torus;
  auto mesh = MakeModel(torus.Vertices(), torus.Triangles());
  ASSERT_TRUE(mesh);
  const double size = 2 * (2.0 + 1.0);  // the torus' diameter
  for (int i = 0; i < 12; i += 4) {
    int w, h;
    const std::vector<float> depth = ReadPfm(Name(prefix, i, "pfm"), w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    CImageFile image;
    ASSERT_EQ(image.Load(Name(prefix, i, "png")), 1);
    Mat34 P = ReadPa(Name(prefix, i, "pa"));
    // Scale P so that its third row's left block is a unit vector: its third
    // coordinate is then the depth along the optical axis.
    const double n = std::sqrt(P[8] * P[8] + P[9] * P[9] + P[10] * P[10]);
    for (double& e : P) e /= n;
    // M^-1 by cofactors.
    const double* m = P.data();
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], hh = m[9],
                 k = m[10];
    const double det = a * (e * k - f * hh) - b * (d * k - f * g) + c * (d * hh - e * g);
    const double inv[9] = {(e * k - f * hh) / det, (c * hh - b * k) / det, (b * f - c * e) / det,
                           (f * g - d * k) / det,  (a * k - c * g) / det,  (c * d - a * f) / det,
                           (d * hh - e * g) / det, (b * g - a * hh) / det, (a * e - b * d) / det};
    double sum = 0;
    int covered = 0, mismatched = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float z = depth[static_cast<size_t>(y) * w + x];
        uint8_t r, g2, b2;
        image.GetPixelRGB(x, y, r, g2, b2);  // both bottom row first
        const bool background = r == 255 && g2 == 255 && b2 == 255;
        if (background != (z == 0.0f)) ++mismatched;
        if (z == 0.0f) continue;
        const int row = h - 1 - y;  // from the top
        const double u = x + 0.5, v = row - 0.5;
        const double q[3] = {z * u - m[3], z * v - m[7], z - m[11]};
        double X[3];
        for (int j = 0; j < 3; ++j)
          X[j] = inv[3 * j] * q[0] + inv[3 * j + 1] * q[1] + inv[3 * j + 2] * q[2];
        sum += std::abs(mesh->DistanceTo(X[0], X[1], X[2]));
        ++covered;
      }
    ASSERT_GT(covered, 1000) << i;
    EXPECT_LT(sum / covered, 0.01 * size) << "view " << i;
    EXPECT_EQ(mismatched, 0) << "view " << i;  // background pixels carry no depth
  }
}

// One shard of the test below, in a process of its own (a process that already
// drew with the software renderer cannot fork safely: its threads stay behind).
TEST(RenderCommandTest, ShardProcess) {
  const char* out = std::getenv("LUMORA_TEST_SHARD_OUT");
  const char* range = std::getenv("LUMORA_TEST_SHARD_RANGE");
  if (!out || !range) GTEST_SKIP() << "run by ThreeShardProcessesWriteTheFilesOfOneRun";
  std::string err;
  ASSERT_EQ(Lumora({"render", "torus", "--out", out, "--views", "36", "--size", "160x120",
                    "--depth", "--range", range},
                   &err),
            0)
      << err;
}

TEST(RenderCommandTest, ThreeShardProcessesWriteTheFilesOfOneRun) {
  const std::string dir = Folder("shards");
  const std::string shards = dir + "/parts", full = dir + "/whole";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const char* ranges[3] = {"0..11", "12..23", "24.."};
  std::vector<pid_t> children;
  for (const char* range : ranges) {
    const std::string outVar = "LUMORA_TEST_SHARD_OUT=" + shards + "/t";
    const std::string rangeVar = std::string("LUMORA_TEST_SHARD_RANGE=") + range;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Only exec after fork: nothing else is safe in the child.
      char* argv[] = {const_cast<char*>(self.c_str()),
                      const_cast<char*>("--gtest_filter=RenderCommandTest.ShardProcess"), nullptr};
      char* envp[] = {const_cast<char*>(outVar.c_str()), const_cast<char*>(rangeVar.c_str()),
                      nullptr};
      execve(self.c_str(), argv, envp);
      _exit(127);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string err;
  ASSERT_EQ(Lumora({"render", "torus", "--out", full + "/t", "--views", "36", "--size", "160x120",
                    "--depth"},
                   &err),
            0)
      << err;
  std::map<std::string, std::string> a, b;
  for (const auto& entry : fs::directory_iterator(shards))
    a[entry.path().filename().string()] = Bytes(entry.path().string());
  for (const auto& entry : fs::directory_iterator(full))
    b[entry.path().filename().string()] = Bytes(entry.path().string());
  EXPECT_EQ(a.size(), 36u * 4 + 1);  // image, .pa, .snk, .pfm per view; the project
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : b) {
    ASSERT_TRUE(a.count(name)) << name;
    EXPECT_TRUE(a[name] == bytes) << name;
  }
}

TEST(RenderCommandTest, CameraListViewsKeepTheirCameras) {
  const std::string dir = Folder("list");
  // A turntable view, and a camera with its principal point off the centre,
  // non-square pixels and skew, looking at the origin from (3, -4, 10).
  ASSERT_EQ(Lumora({"render", "cube", "--out", dir + "/a", "--views", "3", "--size", "200x150"}),
            0);
  const double C[3] = {3, -4, 10};
  double zc[3] = {-C[0], -C[1], -C[2]};
  const double nz = std::sqrt(zc[0] * zc[0] + zc[1] * zc[1] + zc[2] * zc[2]);
  for (double& v : zc) v /= nz;
  double xc[3] = {zc[2], 0, -zc[0]};  // perpendicular to zc and to y
  const double nx = std::sqrt(xc[0] * xc[0] + xc[2] * xc[2]);
  xc[0] /= nx, xc[2] /= nx;
  const double yc[3] = {zc[1] * xc[2] - zc[2] * xc[1], zc[2] * xc[0] - zc[0] * xc[2],
                        zc[0] * xc[1] - zc[1] * xc[0]};
  const double K[9] = {260, 3, 90, 0, 240, 80, 0, 0, 1};
  const double* R[3] = {xc, yc, zc};
  // P = K [R | t] with t = -R C.
  double t[3];
  for (int r = 0; r < 3; ++r) t[r] = -(R[r][0] * C[0] + R[r][1] * C[1] + R[r][2] * C[2]);
  Mat34 P{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 3; ++k) P[4 * r + c] += K[3 * r + k] * (c < 3 ? R[k][c] : t[k]);
  std::ofstream list(dir + "/cameras.txt");
  list << "# two cameras\na_1.pa\n";
  for (double v : P) list << v << " ";
  list << "\n";
  list.close();
  std::string err;
  ASSERT_EQ(Lumora({"render", "cube", "--out", dir + "/b", "--cameras", dir + "/cameras.txt",
                    "--size", "200x150"},
                   &err),
            0)
      << err;
  const Mat34 expected[2] = {ReadPa(dir + "/a_1.pa"), P};
  for (int i = 0; i < 2; ++i) {
    Mat34 got = ReadPa(dir + "/b_" + std::to_string(i) + ".pa");
    Mat34 want = expected[i];
    for (Mat34* m : {&got, &want}) {
      const double n = std::sqrt((*m)[8] * (*m)[8] + (*m)[9] * (*m)[9] + (*m)[10] * (*m)[10]);
      for (double& e : *m) e /= n;
    }
    // GL keeps its matrices in single precision and ".pa" has seven digits.
    for (int k = 0; k < 12; ++k)
      EXPECT_NEAR(got[k], want[k], 2e-5 * std::max(1.0, std::abs(want[k]))) << i << " " << k;
  }
  // The same camera (to the seven digits of ".pa") gives the same picture, up to
  // a few pixels along the edges.
  CImageFile a, b;
  ASSERT_EQ(a.Load(dir + "/a_1.png"), 1);
  ASSERT_EQ(b.Load(dir + "/b_0.png"), 1);
  int differing = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      uint8_t p[3], q[3];
      a.GetPixelRGB(x, y, p[0], p[1], p[2]);
      b.GetPixelRGB(x, y, q[0], q[1], q[2]);
      for (int k = 0; k < 3; ++k)
        if (std::abs(p[k] - q[k]) > 24) {
          ++differing;
          break;
        }
    }
  EXPECT_LT(differing, 200 * 150 / 200);
}

TEST(RenderCommandTest, HeatMapColoursTheCloud) {
  const std::string dir = Folder("heat");
  // A ring of points 0.5 outside the cube's face x = 1: all at the top of the scale.
  std::ofstream cloud(dir + "/ring.xyz");
  for (int i = 0; i < 400; ++i)
    cloud << 1.5 << " " << 0.8 * std::cos(i * 0.0157) << " " << 0.8 * std::sin(i * 0.0157) << "\n";
  cloud.close();
  unsetenv("DISPLAY");
  std::ostringstream out, err;
  ASSERT_EQ(
      RunBatch({"render", "cube", "--cloud", dir + "/ring.xyz", "--heatmap", "--out", dir + "/h",
                "--views", "1", "--elevation", "0", "--up", "z", "--size", "160x120"},
               out, err, false),
      0)
      << err.str();
  EXPECT_EQ(out.str(), "heat map scale: -0.5 (blue) .. 0.5 (red)\n");
  CImageFile image;
  ASSERT_EQ(image.Load(dir + "/h_0.png"), 1);
  int red = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      uint8_t r, g, b;
      image.GetPixelRGB(x, y, r, g, b);
      if (r > 200 && g < 60 && b < 60) ++red;
    }
  EXPECT_GT(red, 20);
  EXPECT_EQ(Lumora({"render", "cube", "--heatmap", "--out", dir + "/x"}), 2);
}

TEST(RenderCommandTest, BadInputGivesOneLineAndTheStatus) {
  const std::string dir = Folder("bad");
  std::ofstream(dir + "/broken.ply") << "ply\nformat ascii 1.0\nelement vertex 3\n";
  std::ofstream(dir + "/bad.txt") << "1 2 3\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string mentions;
  } cases[] = {
      {{"render", dir + "/missing.obj", "--out", dir + "/x"}, 1, "missing.obj"},
      {{"render", dir + "/broken.ply", "--out", dir + "/x"}, 1, "broken.ply"},
      {{"render", "torus", "--out", dir + "/x", "--cameras", dir + "/bad.txt"}, 1, "bad.txt"},
      {{"render", "sphere", "--out", dir + "/x"}, 2, "sphere"},
      {{"render", "torus"}, 2, "--out"},
      {{"render", "torus", "--out", dir + "/x", "--views", "ten"}, 2, "--views"},
      {{"render", "torus", "--out", dir + "/x", "--views", "4", "--range", "2..9"}, 2, "--range"},
      {{"render", "torus", "--out", dir + "/x", "--size", "0x10"}, 2, "--size"},
      {{"render", "torus", "--out", dir + "/x", "--cloud", dir + "/none.xyz"}, 1, "none.xyz"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(Lumora(c.args, &err), c.status) << c.args[1];
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
    EXPECT_EQ(err.rfind("lumora render: ", 0), 0u) << err;
  }
  // Nothing was written by the failed runs.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "broken.ply" || name == "bad.txt") << name;
  }
}

}  // namespace
}  // namespace lumora::cli
