/*
 * Exercises C3DModel end to end through scratch files. The text model format is a vertex count, a
 * triangle count, three coordinates per vertex and three indices per triangle. The tests cover
 * that format and its rejection rules and messages, area-weighted normals, texture lookup, loading
 * and power-of-two padding, and the mesh distance against the exact cube. Each test writes its
 * inputs into a scratch folder keyed to the running test's name. ModelDifference is checked both
 * by its returned mean and by the messages a RecordingMessageSink collects.
 */
#include "scene/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/messages.h"
#include "images/image_file.h"
#include "scene/model_difference.h"
#include "scene/primitives.h"
#include "testing/files.h"

namespace lumora {

namespace {

namespace fs = std::filesystem;

class ModelTest : public ::testing::Test {
 protected:
  // Returns what test::WriteFile returns, and the tests pass that straight to LoadModel and
  // FindModelTexture as the file's path.
  std::string Write(const std::string& name, const std::string& text) {
    return test::WriteFile(folder_ / name, text);
  }

  // Named after the current test so each test writes into its own folder; dir_ below reads
  // folder_, so folder_ must stay declared first, since members are initialised in declaration
  // order.
  test::ScratchFolder folder_{std::string("model_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  const fs::path& dir_ = folder_.Path();
};

TEST_F(ModelTest, PointCloudHasNoTriangles) {
  C3DModel model;
  // "2 0" announces two vertices and no triangles; coordinates may carry a leading plus sign or an
  // exponent, so "5e-1" reads as 0.5 and "+6" as 6.
  ASSERT_EQ(model.LoadModel(Write("cloud.lys", "2 0\n1 2 3\n-4.5 5e-1 +6\n").c_str(), nullptr), 1);
  EXPECT_EQ(model.GetVertexCount(), 2);
  EXPECT_EQ(model.GetTriangleCount(), 0);
  double x, y, z;
  model.GetVertex(1, x, y, z);
  EXPECT_EQ(x, -4.5);
  EXPECT_EQ(y, 0.5);
  EXPECT_EQ(z, 6.0);
  // With no triangles DistanceTo returns 0 rather than a distance to the loaded points.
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
  // Normals holds three doubles per vertex. Vertex 0 sums the unnormalised face vectors to (1, 0,
  // 4), of length sqrt(17), so the larger triangle weighs in proportion to its area.
  const auto& n = model.Normals();
  const double s = std::sqrt(17.0);
  EXPECT_NEAR(n[0], 1 / s, 1e-15);
  EXPECT_NEAR(n[1], 0.0, 1e-15);
  EXPECT_NEAR(n[2], 4 / s, 1e-15);
  EXPECT_NEAR(n[3 * 1 + 2], 1.0, 1e-15);  // only the first triangle: +z
  EXPECT_NEAR(n[3 * 3 + 0], 1.0, 1e-15);  // only the second: +x
  // Vertex 5 (entries 15 to 17) touches no triangle, so its normal stays exactly zero instead of
  // being normalised.
  EXPECT_EQ(n[15], 0.0);
  EXPECT_EQ(n[16], 0.0);
  EXPECT_EQ(n[17], 0.0);
}

TEST_F(ModelTest, MalformedFilesAreRejected) {
  struct Case {
    const char* text;
    bool keepsOldModel;  // counts unreadable or refused: nothing is cleared
  };
  // The cases marked true fail at the counts themselves: a zero vertex count, a negative triangle
  // count, an unreadable count or a fractional one. Every other case gets past the counts and must
  // leave the model empty after failing, including counts too large for the file and counts whose
  // array sizes overflow.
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
      {"9223372036854775807 9223372036854775807 0", false},  // 3 v + 3 t would overflow
      {"3074457345618258603 1 0", false},
  };
  const std::string good = Write("good.lys", "3 1 0 0 0 1 0 0 0 1 0 0 1 2");
  for (const Case& c : cases) {
    C3DModel model;
    // Each case starts from the same three-vertex, one-triangle model, so wasKept can tell a kept
    // model from a cleared one.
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
  // A file that cannot be opened also returns 0.
  EXPECT_EQ(model.LoadModel((dir_ / "missing.lys").string().c_str(), nullptr), 0);
}

TEST_F(ModelTest, AbsurdCoordinatesAreRefusedWithAMessage) {
  RecordingMessageSink sink;
  // Values beyond plus or minus 1e15, infinities and NaN all take the same path: one message
  // naming the file, and the model left empty.
  const char* coordinates[] = {"1e16", "-2e15", "inf", "-inf", "nan", "1e400", "-1e309"};
  for (const char* c : coordinates) {
    C3DModel model;
    const std::string path =
        Write("absurd.lys", std::string("3 1 0 0 0 1 0 ") + c + " 0 1 0 0 1 2");
    EXPECT_EQ(model.LoadModel(path.c_str(), nullptr), 0) << c;
    EXPECT_EQ(model.GetVertexCount(), 0) << c;
    // Exactly one message per refused load; the sink is cleared below so the next coordinate is
    // counted on its own.
    ASSERT_EQ(sink.texts.size(), 1u) << c;
    EXPECT_EQ(sink.texts[0], "The model \"" + path +
                                 "\" was not loaded: its coordinates must be finite numbers "
                                 "between -1e15 and 1e15.");
    sink.texts.clear();
  }
  // Exactly 1e15 and -1e15 load without a message, so both bounds are inclusive.
  C3DModel edge;  // the bounds themselves are fine
  EXPECT_EQ(edge.LoadModel(Write("edge.lys", "2 0 1e15 -1e15 0 0 0 0").c_str(), nullptr), 1);
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(ModelTest, TextureLookupOrder) {
  // No file shares the model's stem yet, so the lookup gives an empty string.
  const std::string model = Write("cube.lys", "1 0 0 0 0");
  EXPECT_EQ(FindModelTexture(model), "");
  // The texture files are empty because the lookup goes by name only. Each newly written extension
  // takes over the answer, so jpg wins over bmp and bmp over pgm.
  Write("cube.pgm", "");
  EXPECT_EQ(FindModelTexture(model), (dir_ / "cube.pgm").string());
  Write("cube.bmp", "");
  EXPECT_EQ(FindModelTexture(model), (dir_ / "cube.bmp").string());
  Write("cube.jpg", "");
  EXPECT_EQ(FindModelTexture(model), (dir_ / "cube.jpg").string());
  // gif is searched as well.
  Write("other.gif", "");
  EXPECT_EQ(FindModelTexture((dir_ / "other.lys").string()), (dir_ / "other.gif").string());
  // Stem and extension match regardless of case: shout.lys finds SHOUT.JPG, and the returned path
  // keeps the file's own spelling.
  Write("SHOUT.JPG", "");
  EXPECT_EQ(FindModelTexture((dir_ / "shout.lys").string()), (dir_ / "SHOUT.JPG").string());
}

TEST_F(ModelTest, TexturePaddedToPowersOfTwo) {
  // 300 by 200 pads to 512 by 256, the next powers of two. The bytes run 1 to 251 and never 0, so
  // a misplaced copy or unzeroed padding shows.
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
        // Each source row keeps its place at the start of its wider row; columns from 300 and rows
        // from 200 upward must be zero.
        const uint8_t want = (r < h && c < w) ? bgr[3 * (r * w + c) + k] : 0;
        ASSERT_EQ(padded[3 * (r * pw + c) + k], want) << r << " " << c;
      }
  // Sizes that are already powers of two, here 256 by 1, stay as they are.
  C3DModel::PadTexture(256, 1, std::vector<uint8_t>(3 * 256, 7), pw, ph, padded);
  EXPECT_EQ(pw, 256);
  EXPECT_EQ(ph, 1);

  C3DModel model;
  const uint64_t revision = model.GetRevision();
  EXPECT_TRUE(model.SetTexturePixels(w, h, bgr));
  EXPECT_TRUE(model.HasTexture());
  EXPECT_NE(model.GetRevision(), revision);  // drawers upload the new texture
  // A buffer whose size is not 3 * w * h is refused, and the texture set before is dropped rather
  // than kept.
  EXPECT_FALSE(model.SetTexturePixels(w, h, std::vector<uint8_t>(5)));
  EXPECT_FALSE(model.HasTexture());
}

TEST_F(ModelTest, ClosedModelDistanceMatchesCube) {
  // The default cube as a shared-vertex model file, wound outward.
  const std::string text =
      "8 12\n"
      "-1 -1 -1  1 -1 -1  1 1 -1  -1 1 -1  -1 -1 1  1 -1 1  1 1 1  -1 1 1\n"
      "0 2 1  0 3 2  4 5 6  4 6 7  0 1 5  0 5 4  3 7 6  3 6 2  0 4 7  0 7 3  1 2 6  1 6 5\n";
  // This closed mesh must report HasSignedDistance and match C3DCube's exact signed distance,
  // negative inside, at 2000 points in [-2.5, 2.5] cubed. The fixed seed gives the same points on
  // every run.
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
  // One point at (2, 0, 0) lies 1 outside the default cube of edge 2, so the mean is 1.
  ASSERT_EQ(one.LoadModel(Write("one.lys", "1 0 2 0 0").c_str(), nullptr), 1);
  // (0, 0, 0) is -1 inside and (2, 2, 0) sqrt(2) outside; the reported 1.207107 is (1 + sqrt(2)) /
  // 2, so distances are averaged by magnitude.
  ASSERT_EQ(two.LoadModel(Write("two.lys", "2 0 0 0 0 2 2 0").c_str(), nullptr), 1);
  double mean = -1;
  EXPECT_TRUE(ModelDifference(&cube, &one, &mean));
  EXPECT_DOUBLE_EQ(mean, 1.0);
  EXPECT_TRUE(ModelDifference(&cube, &two, nullptr));
  // The same cube as an imported mesh gives the same average.
  C3DModel box;
  ASSERT_EQ(
      box.LoadModel(Write("box.lys",
                          "8 12\n"
                          "-1 -1 -1  1 -1 -1  1 1 -1  -1 1 -1  -1 -1 1  1 -1 1  1 1 1  -1 1 1\n"
                          "0 2 1  0 3 2  4 5 6  4 6 7  0 1 5  0 5 4  3 7 6  3 6 2  0 4 7  0 7 3  1 "
                          "2 6  1 6 5\n")
                        .c_str(),
                    nullptr),
      1);
  EXPECT_TRUE(ModelDifference(&box, &two, &mean));
  EXPECT_NEAR(mean, (1 + std::sqrt(2.0)) / 2, 1e-15);
  // A null model, a null point cloud and an empty point cloud each return false, and each adds the
  // request to load both.
  EXPECT_FALSE(ModelDifference(nullptr, &two, &mean));
  EXPECT_FALSE(ModelDifference(&cube, nullptr, &mean));
  EXPECT_FALSE(ModelDifference(&cube, &empty, &mean));
  const std::string ask =
      "Please load both original model and point cloud before commencing a comparison.";
  // Each successful call sends one line with six decimals and a newline, followed by the three
  // requests, in call order.
  EXPECT_EQ(sink.texts, (std::vector<std::string>{"Average distance to the surface is 1.000000\n",
                                                  "Average distance to the surface is 1.207107\n",
                                                  "Average distance to the surface is 1.207107\n",
                                                  ask, ask, ask}));
}

}  // namespace

namespace {

// Texture rows come out packed (no 4-byte padding), bottom row first, blue-green-red,
// whatever depth the file had.
TEST_F(ModelTest, TextureFromImageFiles) {
  const std::string model = Write("tex.lys", "3 1 0 0 0 1 0 0 0 1 0 0 1 2");
  CImageFile colour;
  ASSERT_EQ(colour.Create(3, 2, 24), 1);  // rows of 9 bytes, padded to 12 in the file
  // Each channel encodes the pixel's position (red 10x + 1, green 100 + y, blue 200 + x), so a
  // swap of channels, columns or rows fails a check.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      ASSERT_EQ(colour.SetPixelRGB(x, y, static_cast<uint8_t>(10 * x + 1),
                                   static_cast<uint8_t>(100 + y), static_cast<uint8_t>(200 + x)),
                1);
  const std::string bmp = (dir_ / "tex.bmp").string();
  ASSERT_EQ(colour.Save(bmp), 1);
  C3DModel textured;
  ASSERT_EQ(textured.LoadModel(model.c_str(), bmp.c_str()), 1);
  ASSERT_TRUE(textured.HasTexture());
  EXPECT_EQ(textured.TextureWidth(), 3);
  EXPECT_EQ(textured.TextureHeight(), 2);
  const auto& px = textured.TexturePixels();
  // 3 by 2 pixels at 3 bytes is 18: the file's row padding is gone.
  ASSERT_EQ(px.size(), 18u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint8_t* p = &px[3 * (3 * y + x)];
      EXPECT_EQ(p[0], 200 + x);     // blue
      EXPECT_EQ(p[1], 100 + y);     // green
      EXPECT_EQ(p[2], 10 * x + 1);  // red
    }

  CImageFile grey;
  ASSERT_EQ(grey.Create(5, 1, 8), 1);
  // Grey levels 0, 50, 100, 150 and 200 along one row of an 8-bit image.
  for (int x = 0; x < 5; ++x) ASSERT_EQ(grey.SetPixel(x, 0, static_cast<uint8_t>(50 * x)), 1);
  const std::string pgm = (dir_ / "grey.pgm").string();
  ASSERT_EQ(grey.Save(pgm), 1);
  int w = 0, h = 0;
  std::vector<uint8_t> bgr;
  ASSERT_TRUE(LoadTextureImage(pgm, w, h, bgr));
  ASSERT_EQ(bgr.size(), 15u);
  // Each grey level comes out as equal blue, green and red bytes.
  for (int x = 0; x < 5; ++x)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bgr[3 * x + k], 50 * x);

  // A texture that does not load leaves the model untextured.
  C3DModel plain;
  // "BM?" is too short to be an image, yet the model still loads, just untextured.
  ASSERT_EQ(plain.LoadModel(model.c_str(), Write("broken.bmp", "BM?").c_str()), 1);
  EXPECT_FALSE(plain.HasTexture());
  EXPECT_EQ(plain.GetVertexCount(), 3);
}

TEST_F(ModelTest, JpegTextureChosenOverBitmap) {
  const std::string model = Write("cube.lys", "3 1 0 0 0 1 0 0 0 1 0 0 1 2");
  // A solid colour survives JPEG compression only approximately, which is why the checks below use
  // loose thresholds.
  auto save = [&](const char* name, uint8_t r, uint8_t b) {
    CImageFile image;
    ASSERT_EQ(image.Create(8, 8, 24), 1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) image.SetPixelRGB(x, y, r, 0, b);
    ASSERT_EQ(image.Save((dir_ / name).string()), 1);
  };
  save("cube.bmp", 255, 0);  // red
  save("cube.jpg", 0, 255);  // blue
  // Both files exist and the jpg is chosen, so the texture is blue: px[0] is the first pixel's
  // blue byte and px[2] its red byte.
  const std::string texture = FindModelTexture(model);
  C3DModel textured;
  ASSERT_EQ(textured.LoadModel(model.c_str(), texture.c_str()), 1);
  ASSERT_TRUE(textured.HasTexture());
  const auto& px = textured.TexturePixels();
  EXPECT_GT(px[0], 200);  // blue
  EXPECT_LT(px[2], 60);   // little red
}

}  // namespace

}  // namespace lumora
