// Draws a textured model through a context's object cache into an off-screen GL
// context (an EGL pbuffer, no window system) and reads the pixels back. Skipped
// where no such context is to be had.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "scene/model.h"
#include "scene/scene_object.h"
#include "scene/scene_snapshot.h"
#include "view3d/label_font.h"
#include "view3d/offscreen_context.h"
#include "view3d/scene_object_cache.h"
#include "view3d/scene_renderer.h"

namespace lumora {

namespace {

// Odd texel sizes on screen (15 x 21 pixels) put pixel centres on texel centres.
constexpr int kWidth = 60, kHeight = 42;

// Looks at the model's y-z plane: screen x = model y, screen y = model z, both
// from 0 to 1 across the viewport.
void SetUpView() {
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  const double m[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};  // column-major
  glLoadMatrixd(m);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

TEST(ModelDrawTest, TextureLiesOnTheYZPlane) {
  OffscreenContext gl(kWidth, kHeight);
  if (!gl.Ready()) GTEST_SKIP() << "no GL context on this display";

  // A square in the plane x = 0 over y, z in [0, 1], as two triangles.
  const std::string path =
      (std::filesystem::path(::testing::TempDir()) / "lumora_model_draw.lys").string();
  std::ofstream(path) << "4 2  0 0 0  0 1 0  0 1 1  0 0 1  0 1 2  0 2 3\n";
  C3DModel model;
  ASSERT_EQ(model.LoadModel(path.c_str(), nullptr), 1);
  std::filesystem::remove(path);

  // 3 x 2 texels, bottom row first, blue-green-red; padded to 4 x 2 with black, so
  // the image fills y in [0, 3/4] and z in [0, 1] and the last quarter is black.
  std::vector<uint8_t> bgr;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col)
      bgr.insert(bgr.end(), {static_cast<uint8_t>(40 * col), static_cast<uint8_t>(100 + 100 * row),
                             static_cast<uint8_t>(250 - 60 * col)});
  ASSERT_TRUE(model.SetTexturePixels(3, 2, bgr));

  SceneObjectCache cache;
  SetUpView();
  ASSERT_TRUE(cache.BindTexture(model));
  cache.DrawTriangles(model);
  glFinish();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_NE(cache.TextureName(model), 0u);
  std::vector<uint8_t> rgb(3 * kWidth * kHeight);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  auto pixel = [&](int x, int y) { return &rgb[3 * (y * kWidth + x)]; };
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      const uint8_t* p = pixel(15 * col + 7, 21 * row + 10);
      const uint8_t* texel = &bgr[3 * (3 * row + col)];
      EXPECT_NEAR(p[0], texel[2], 2) << col << " " << row;
      EXPECT_NEAR(p[1], texel[1], 2) << col << " " << row;
      EXPECT_NEAR(p[2], texel[0], 2) << col << " " << row;
    }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(pixel(15 * 3 + 7, 10)[k], 0);  // the padding
  // A texture no frame uses any more is deleted at the end of the next frame, and
  // uploaded afresh when the model is drawn again.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  ASSERT_NE(bound, 0);
  EXPECT_TRUE(glIsTexture(static_cast<GLuint>(bound)));
  cache.EndFrame();  // the frame that drew the model
  EXPECT_TRUE(glIsTexture(static_cast<GLuint>(bound)));
  cache.EndFrame();  // a frame without it
  EXPECT_EQ(cache.TextureName(model), 0u);
  EXPECT_FALSE(glIsTexture(static_cast<GLuint>(bound)));
  ASSERT_TRUE(cache.BindTexture(model));
  cache.DrawTriangles(model);
  EXPECT_NE(cache.TextureName(model), 0u);

  // New texture pixels are a new revision: drawn with the new texture, not the old.
  std::vector<uint8_t> green(bgr.size());
  for (size_t i = 0; i < green.size(); i += 3) green[i + 1] = 200;
  ASSERT_TRUE(model.SetTexturePixels(3, 2, green));
  SetUpView();
  ASSERT_TRUE(cache.BindTexture(model));
  cache.DrawTriangles(model);
  glFinish();
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  EXPECT_NEAR(pixel(7, 10)[0], 0, 2);
  EXPECT_NEAR(pixel(7, 10)[1], 200, 2);
  EXPECT_NEAR(pixel(7, 10)[2], 0, 2);

  // Without a texture the surface is drawn untextured.
  model.ClearGeometry();
  cache.EndFrame();
  C3DModel plain;
  std::ofstream(path) << "3 1  0 0 0  0 1 0  0 0 1  0 1 2\n";
  ASSERT_EQ(plain.LoadModel(path.c_str(), nullptr), 1);
  std::filesystem::remove(path);
  SetUpView();
  glColor3ub(255, 255, 255);
  EXPECT_FALSE(cache.BindTexture(plain));
  cache.DrawTriangles(plain);
  glFinish();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  EXPECT_EQ(pixel(5, 5)[0], 255);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  cache.Release();
  EXPECT_EQ(cache.Size(), 0);
}

}  // namespace

}  // namespace lumora

namespace lumora {

namespace {

// A font of made-up glyphs: 7 x 9 bit patterns that differ from code to code, with
// origins and advances that make neighbours overlap or leave gaps.
LabelFont PatternFont() {
  LabelFont font;
  for (int code = 0; code < static_cast<int>(font.size()); ++code) {
    LabelGlyph& g = font[code];
    if (code == ' ') {
      g.advance = 5;  // no bitmap, only an advance
      continue;
    }
    g.width = 7;
    g.height = 9;
    g.xorig = code % 3 - 1;
    g.yorig = code % 2;
    g.advance = 6 + code % 3;
    g.bits.resize(9);
    uint32_t h = 2166136261u ^ static_cast<uint32_t>(code);
    for (uint8_t& row : g.bits) {
      h = (h ^ (h >> 13)) * 16777619u;
      row = static_cast<uint8_t>(h & 0xFE);  // 7 columns used
    }
  }
  return font;
}

// The frame's statistics line, "Imported Model: ...", drawn at raster position
// (0, 0): each glyph's set bit (column c, row r) lies on pixel (pen - xorig + c,
// r - yorig), the pen moving on by each glyph's advance. Pixels the line does not
// cover keep the background.
TEST(LabelDrawTest, StatisticsLineHasEveryGlyphPixelAndNoOther) {
  constexpr int kW = 400, kH = 300;
  OffscreenContext gl(kW, kH);
  if (!gl.Ready()) GTEST_SKIP() << "no GL context on this display";
  const LabelFont font = PatternFont();
  SceneRenderer renderer(&font);
  renderer.Initialise();
  FrameInputs inputs;
  inputs.width = kW;
  inputs.height = kH;
  inputs.aspect = static_cast<float>(kW) / kH;
  inputs.showAxis = true;
  auto scene = std::make_shared<SceneSnapshot>();
  scene->model = std::make_shared<C3DObject>();  // nothing to draw but its statistics
  inputs.scene = scene;
  // Twice: the second frame draws the line the first one put together.
  for (int frame = 0; frame < 2; ++frame) {
    renderer.Render(inputs);
    CapturedFrame captured;
    ASSERT_TRUE(renderer.ReadBackCapture(captured));
    const std::string line = "Imported Model: 0 triangles, 0 vertices";
    std::vector<uint8_t> expected(static_cast<size_t>(kW) * 12, 0);
    int pen = 0;
    for (unsigned char code : line) {
      const LabelGlyph& g = font[code];
      for (int r = 0; r < g.height; ++r)
        for (int c = 0; c < g.width; ++c) {
          const int x = pen - g.xorig + c, y = r - g.yorig;
          if ((g.bits[r] >> (7 - c)) & 1 && x >= 0 && x < kW && y >= 0 && y < 12)
            expected[y * kW + x] = 1;
        }
      pen += g.advance;
    }
    int glyphPixels = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t r, g, b;
        captured.image.GetPixelRGB(x, y, r, g, b);
        const bool black = r == 0 && g == 0 && b == 0;
        const bool white = r == 255 && g == 255 && b == 255;
        glyphPixels += expected[y * kW + x];
        ASSERT_TRUE(expected[y * kW + x] ? black : white) << frame << ": " << x << "," << y;
      }
    EXPECT_GT(glyphPixels, 100);
  }
  renderer.Release();
}

}  // namespace

}  // namespace lumora
