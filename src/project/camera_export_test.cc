// Cameras written as COLMAP text and OpenCV YAML, read back by a reader written
// here (plain text parsing, the quaternion turned into a matrix by the textbook
// formula) that rebuilds P = K [R | t] in our pixel convention and compares it
// with the camera that went in.
#include "project/camera_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lumora {
namespace {

using Mat34 = std::array<double, 12>;

// Rotation about a unit axis by an angle (Rodrigues).
std::array<double, 9> Rotation(double ax, double ay, double az, double angle) {
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  ax /= n, ay /= n, az /= n;
  const double c = std::cos(angle), s = std::sin(angle), C = 1 - c;
  return {c + ax * ax * C,      ax * ay * C - az * s, ax * az * C + ay * s,
          ay * ax * C + az * s, c + ay * ay * C,      ay * az * C - ax * s,
          az * ax * C - ay * s, az * ay * C + ax * s, c + az * az * C};
}

Mat34 Compose(const std::array<double, 9>& K, const std::array<double, 9>& R,
              const std::array<double, 3>& t, double scale) {
  Mat34 P{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += K[3 * r + k] * (c < 3 ? R[3 * k + c] : t[k]);
      P[4 * r + c] = scale * v;
    }
  return P;
}

// P scaled so that the third row's left block has unit length and positive
// determinant: the form two equal cameras share.
Mat34 Normalised(Mat34 P) {
  const double det = P[0] * (P[5] * P[10] - P[6] * P[9]) - P[1] * (P[4] * P[10] - P[6] * P[8]) +
                     P[2] * (P[4] * P[9] - P[5] * P[8]);
  const double n = std::sqrt(P[8] * P[8] + P[9] * P[9] + P[10] * P[10]) * (det < 0 ? -1 : 1);
  for (double& v : P) v /= n;
  return P;
}

void ExpectSameCamera(const Mat34& a, const Mat34& b, const std::string& what) {
  const Mat34 na = Normalised(a), nb = Normalised(b);
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(na[i], nb[i], 1e-9 * std::max(1.0, std::abs(na[i]))) << what << " element " << i;
}

std::vector<CameraView> TestViews() {
  const std::array<double, 9> K = {800, 0, 319.5, 0, 800, 239, 0, 0, 1};
  const std::array<double, 9> Kaniso = {900, 0, 300, 0, 700, 250.25, 0, 0, 1};
  std::vector<CameraView> views;
  views.push_back({"a_0.png", 640, 480, Compose(K, Rotation(0, 1, 0, 0), {0, 0, 12}, 1)});
  views.push_back(
      {"a_1.png", 640, 480, Compose(K, Rotation(0.3, -0.8, 0.5, 2.1), {0.5, -1.25, 10}, -3.5)});
  views.push_back(
      {"a_2.png", 640, 480, Compose(Kaniso, Rotation(1, 1, 1, 3.0), {-2, 0.75, 9}, 0.01)});
  return views;
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Folder(const std::string& name) {
  const std::string dir = (std::filesystem::path(::testing::TempDir()) / name).string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(CameraExportTest, ColmapTextRebuildsEveryCamera) {
  const auto views = TestViews();
  const std::string dir = Folder("lumora_colmap");
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(WriteColmapText(dir, views, notes, error)) << error;
  ASSERT_EQ(notes.size(), 1u);  // the non-square pixels of view 2
  EXPECT_NE(notes[0].find("a_2.png"), std::string::npos);

  // cameras.txt: id -> K (COLMAP's pixel centres at +0.5: our v is theirs minus 1).
  std::map<int, std::array<double, 9>> Ks;
  std::istringstream cams(Read(dir + "/cameras.txt"));
  for (std::string line; std::getline(cams, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    int id, w, h;
    std::string model;
    double fx, fy, cx, cy;
    ASSERT_TRUE(f >> id >> model >> w >> h >> fx >> fy >> cx >> cy) << line;
    EXPECT_EQ(model, "PINHOLE");
    EXPECT_EQ(w, 640);
    Ks[id] = {fx, 0, cx, 0, fy, cy - 1.0, 0, 0, 1};
  }
  // images.txt: two lines per image, the second (points) empty.
  std::istringstream imgs(Read(dir + "/images.txt"));
  int seen = 0;
  for (std::string line; std::getline(imgs, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    int id, camId;
    double qw, qx, qy, qz;
    std::array<double, 3> t;
    std::string name;
    ASSERT_TRUE(f >> id >> qw >> qx >> qy >> qz >> t[0] >> t[1] >> t[2] >> camId >> name) << line;
    std::string points;
    std::getline(imgs, points);
    EXPECT_TRUE(points.empty());
    EXPECT_GE(qw, 0.0);
    const std::array<double, 9> R = {
        1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw),     2 * (qx * qz + qy * qw),
        2 * (qx * qy + qz * qw),     1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qx * qw),
        2 * (qx * qz - qy * qw),     2 * (qy * qz + qx * qw),     1 - 2 * (qx * qx + qy * qy)};
    ASSERT_EQ(name, views[id - 1].imageName);
    ExpectSameCamera(Compose(Ks.at(camId), R, t, 1), views[id - 1].P, name);
    ++seen;
  }
  EXPECT_EQ(seen, 3);
  EXPECT_NE(Read(dir + "/points3D.txt").find("# 3D point list"), std::string::npos);
}

// Reads "data: [ a, b, ... ]" of the matrix called `name` after position `from`.
std::vector<double> YamlMatrix(const std::string& text, const std::string& name, size_t& from) {
  const size_t at = text.find(name + ": !!opencv-matrix", from);
  const size_t open = text.find('[', at), close = text.find(']', open);
  from = close;
  std::string body = text.substr(open + 1, close - open - 1);
  for (char& c : body)
    if (c == ',') c = ' ';
  std::istringstream in(body);
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

TEST(CameraExportTest, OpenCvYamlKeepsSkewAndRebuildsEveryCamera) {
  auto views = TestViews();
  // A skewed camera: the YAML holds it, COLMAP's PINHOLE cannot and says so.
  views.push_back(
      {"a_3.png", 320, 200,
       Compose({500, 7.5, 160, 0, 510, 99, 0, 0, 1}, Rotation(-1, 2, 0.5, -1.2), {1, 2, 15}, 2)});
  const std::string dir = Folder("lumora_opencv");
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(WriteOpenCvYaml(dir + "/cameras.yml", views, notes, error)) << error;
  const std::string text = Read(dir + "/cameras.yml");
  ASSERT_EQ(text.rfind("%YAML:1.0\n---\n", 0), 0u);
  size_t at = 0;
  for (const CameraView& view : views) {
    ASSERT_NE(text.find("name: \"" + view.imageName + "\"", at), std::string::npos);
    auto K = YamlMatrix(text, "camera_matrix", at);
    const auto dist = YamlMatrix(text, "distortion_coefficients", at);
    const auto R = YamlMatrix(text, "R", at);
    const auto t = YamlMatrix(text, "t", at);
    ASSERT_EQ(K.size(), 9u);
    ASSERT_EQ(R.size(), 9u);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(dist, std::vector<double>(5, 0.0));
    // OpenCV's pixel centres lie on whole numbers; ours at (c + 0.5, r - 0.5).
    K[2] += 0.5;
    K[5] -= 0.5;
    std::array<double, 9> k, r;
    std::copy(K.begin(), K.end(), k.begin());
    std::copy(R.begin(), R.end(), r.begin());
    ExpectSameCamera(Compose(k, r, {t[0], t[1], t[2]}, 1), view.P, view.imageName);
  }
  std::vector<std::string> colmapNotes;
  ASSERT_TRUE(WriteColmapText(dir, views, colmapNotes, error));
  bool skewNoted = false;
  for (const auto& note : colmapNotes)
    skewNoted |= note.find("a_3.png: camera skew 7.") != std::string::npos &&
                 note.find("dropped") != std::string::npos;
  EXPECT_TRUE(skewNoted);
}

TEST(CameraExportTest, DecomposeRefusesDegenerateCameras) {
  PinholeCamera cam;
  EXPECT_FALSE(DecomposeCamera(Mat34{}, cam));
  EXPECT_FALSE(DecomposeCamera({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0}, cam));  // rank 2
  EXPECT_FALSE(DecomposeCamera({NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, cam));
  ASSERT_TRUE(DecomposeCamera({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 4}, cam));
  EXPECT_DOUBLE_EQ(cam.scale, 2.0);
  EXPECT_DOUBLE_EQ(cam.t[2], 2.0);
}

}  // namespace
}  // namespace lumora
