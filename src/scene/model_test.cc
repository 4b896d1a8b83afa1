#include "scene/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/messages.h"
#include "scene/model_difference.h"
#include "scene/primitives.h"

namespace {

namespace fs = std::filesystem;

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("lumora_model_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path dir_;
};

TEST_F(ModelTest, PointCloudHasNoTriangles) {
  C3DModel model;
  ASSERT_EQ(model.LoadModel(Write("cloud.lys", "2 0\n1 2 3\n-4.5 5e-1 +6\n").c_str(), nullptr), 1);
  EXPECT_EQ(model.GetVertexCount(), 2);
  EXPECT_EQ(model.GetTriangleCount(), 0);
  double x, y, z;
  model.GetVertex(1, x, y, z);
  EXPECT_EQ(x, -4.5);
  EXPECT_EQ(y, 0.5);
  EXPECT_EQ(z, 6.0);
  EXPECT_EQ(model.DistanceTo(0, 0, 0), 0.0);  // no surface
  model.Draw();                               // no triangles: returns before any GL call
}

TEST_F(ModelTest, AreaWeightedNormals) {
  // Vertex 0 is shared by a triangle of face vector (0, 0, 4) and one of (1, 0, 0);
  // vertex 5 belongs to no triangle.
  const std::string text =
      "6 2  0 0 0  2 0 0  0 2 0  0 0 1  0 1 0  9 9 9\n"
      "0 1 2\n0 4 3\n";
  C3DModel model;
  ASSERT_EQ(model.LoadModel(Write("two.lys", text).c_str(), nullptr), 1);
  const auto& n = model.Normals();
  const double s = std::sqrt(17.0);
  EXPECT_NEAR(n[0], 1 / s, 1e-15);
  EXPECT_NEAR(n[1], 0.0, 1e-15);
  EXPECT_NEAR(n[2], 4 / s, 1e-15);
  EXPECT_NEAR(n[3 * 1 + 2], 1.0, 1e-15);  // only the first triangle: +z
  EXPECT_NEAR(n[3 * 3 + 0], 1.0, 1e-15);  // only the second: +x
  EXPECT_EQ(n[15], 0.0);
  EXPECT_EQ(n[16], 0.0);
  EXPECT_EQ(n[17], 0.0);
}

TEST_F(ModelTest, MalformedFilesAreRejected) {
  struct Case {
    const char* text;
    bool keepsOldModel;  // counts unreadable or refused: nothing is cleared
  };
  const Case cases[] = {
      {"0 0", true},
      {"3 -1 0 0 0 1 0 0 0 1 0", true},
      {"x 0", true},                             // not even counts: nothing read, nothing cleared
      {"3 1 0 0 0 1 0 0 0 1", false},            // fewer numbers than announced
      {"3 1 0 0 0 1 0 0 0 1 0 0 1", false},      // one index short
      {"3 1 0 0 0 1 0 abc 0 1 0 0 1 2", false},  // non-numeric coordinate
      {"3 1 0 0 0 1 0 0 0 1 0 0 1 3", false},    // index out of range
      {"3 1 0 0 0 1 0 0 0 1 0 0 -1 2", false},   // negative index
      {"3 1 0 0 0 1 0 0 0 1 0 0 1 2.0", false},  // real where an index is due
      {"3 1 0 0 0 1 0 nan 0 1 0 0 1 2", false},  // non-finite coordinate
      {"1.5 0 0 0 0", true},
      {"400000000 400000000 1 2 3", false},  // counts the file cannot hold
      {"2147483647 2147483647 0", false},
  };
  const std::string good = Write("good.lys", "3 1 0 0 0 1 0 0 0 1 0 0 1 2");
  for (const Case& c : cases) {
    C3DModel model;
    ASSERT_EQ(model.LoadModel(good.c_str(), nullptr), 1);
    EXPECT_EQ(model.LoadModel(Write("bad.lys", c.text).c_str(), nullptr), 0) << c.text;
    const bool wasKept = model.GetVertexCount() == 3 && model.GetTriangleCount() == 1;
    const bool isEmpty = model.GetVertexCount() == 0 && model.GetTriangleCount() == 0;
    if (c.keepsOldModel)
      EXPECT_TRUE(wasKept) << c.text;
    else
      EXPECT_TRUE(isEmpty) << c.text;
  }
  C3DModel model;
  EXPECT_EQ(model.LoadModel((dir_ / "missing.lys").string().c_str(), nullptr), 0);
}

TEST_F(ModelTest, TextureLookupOrder) {
  const std::string model = Write("cube.lys", "1 0 0 0 0");
  EXPECT_EQ(FindModelTexture(model), "");
  Write("cube.pgm", "");
  EXPECT_EQ(FindModelTexture(model), (dir_ / "cube.pgm").string());
  Write("cube.bmp", "");
  EXPECT_EQ(FindModelTexture(model), (dir_ / "cube.bmp").string());
  Write("cube.jpg", "");
  EXPECT_EQ(FindModelTexture(model), (dir_ / "cube.jpg").string());
  Write("other.gif", "");
  EXPECT_EQ(FindModelTexture((dir_ / "other.lys").string()), (dir_ / "other.gif").string());
}

TEST_F(ModelTest, TexturePaddedToPowersOfTwo) {
  const int w = 300, h = 200;
  std::vector<uint8_t> bgr(3 * w * h);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(1 + i % 251);
  int pw = 0, ph = 0;
  std::vector<uint8_t> padded;
  C3DModel::PadTexture(w, h, bgr, pw, ph, padded);
  EXPECT_EQ(pw, 512);
  EXPECT_EQ(ph, 256);
  ASSERT_EQ(padded.size(), 3u * 512 * 256);
  for (int r = 0; r < ph; ++r)
    for (int c = 0; c < pw; ++c)
      for (int k = 0; k < 3; ++k) {
        const uint8_t want = (r < h && c < w) ? bgr[3 * (r * w + c) + k] : 0;
        ASSERT_EQ(padded[3 * (r * pw + c) + k], want) << r << " " << c;
      }
  C3DModel::PadTexture(256, 1, std::vector<uint8_t>(3 * 256, 7), pw, ph, padded);
  EXPECT_EQ(pw, 256);
  EXPECT_EQ(ph, 1);

  C3DModel model;
  EXPECT_TRUE(model.SetTexturePixels(w, h, bgr));
  EXPECT_TRUE(model.HasTexture());
  EXPECT_FALSE(model.TextureReady());
  EXPECT_FALSE(model.SetTexturePixels(w, h, std::vector<uint8_t>(5)));
  EXPECT_FALSE(model.HasTexture());
}

TEST_F(ModelTest, ClosedModelDistanceMatchesCube) {
  // The default cube as a shared-vertex model file, wound outward.
  const std::string text =
      "8 12\n"
      "-1 -1 -1  1 -1 -1  1 1 -1  -1 1 -1  -1 -1 1  1 -1 1  1 1 1  -1 1 1\n"
      "0 2 1  0 3 2  4 5 6  4 6 7  0 1 5  0 5 4  3 7 6  3 6 2  0 4 7  0 7 3  1 2 6  1 6 5\n";
  C3DModel model;
  ASSERT_EQ(model.LoadModel(Write("box.lys", text).c_str(), nullptr), 1);
  EXPECT_TRUE(model.HasSignedDistance());
  C3DCube cube;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-2.5, 2.5);
  for (int i = 0; i < 2000; ++i) {
    const double x = u(rng), y = u(rng), z = u(rng);
    ASSERT_NEAR(model.DistanceTo(x, y, z), cube.DistanceTo(x, y, z), 1e-12)
        << x << " " << y << " " << z;
  }
}

TEST_F(ModelTest, ModelDifferenceMessages) {
  RecordingMessageSink sink;
  C3DCube cube;
  C3DModel one, two, empty;
  ASSERT_EQ(one.LoadModel(Write("one.lys", "1 0 2 0 0").c_str(), nullptr), 1);
  ASSERT_EQ(two.LoadModel(Write("two.lys", "2 0 0 0 0 2 2 0").c_str(), nullptr), 1);
  double mean = -1;
  EXPECT_TRUE(ModelDifference(&cube, &one, &mean));
  EXPECT_DOUBLE_EQ(mean, 1.0);
  EXPECT_TRUE(ModelDifference(&cube, &two, nullptr));
  EXPECT_FALSE(ModelDifference(nullptr, &two, &mean));
  EXPECT_FALSE(ModelDifference(&cube, nullptr, &mean));
  EXPECT_FALSE(ModelDifference(&cube, &empty, &mean));
  const std::string ask =
      "Please load both original model and point cloud before commencing a comparison.";
  EXPECT_EQ(sink.texts, (std::vector<std::string>{"Average distance to the surface is 1.000000\n",
                                                  "Average distance to the surface is 1.207107\n",
                                                  ask, ask, ask}));
}

}  // namespace
