// Writes the seed corpus of every fuzz target into <folder>/<target>/, with the
// program's own writers wherever it has one (images, contours, cameras, project
// files) and small hand-written files for the formats it only reads.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "base/archive.h"
#include "contours/bspline.h"
#include "contours/contour_formats.h"
#include "contours/snake.h"
#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/project_document.h"

namespace fs = std::filesystem;
using namespace lumora;

namespace {

// The output folder from the command line. It must be set before any call to Seed.
std::string g_root;

// Creates <root>/<target> if needed and returns the path of the named seed inside it. It writes no
// file itself.
std::string Seed(const std::string& target, const std::string& name) {
  fs::create_directories(g_root + "/" + target);
  return g_root + "/" + target + "/" + name;
}

// Writes the text as raw bytes. A failed open is neither reported nor counted in ok.
void Text(const std::string& target, const std::string& name, const std::string& text) {
  std::ofstream(Seed(target, name), std::ios::binary) << text;
}

// Builds a w by h image filled with a pattern so the seed is not blank, saves it, and reports
// whether every step succeeded. colourType goes to Create unchanged.
bool Image(const std::string& target, const std::string& name, int w, int h, int bpp,
           int colourType) {
  CImageFile image;
  if (!image.Create(w, h, bpp, colourType)) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Images of 8 bits or less store indices masked to their depth. For example, at 1 bpp, x=1,
      // y=0 gives (3+0)&1 = 1.
      if (bpp <= 8)
        image.SetPixel(x, y, (x * 3 + y * 5) & ((1 << bpp) - 1));
      else
        image.SetPixelRGB(x, y, static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 60),
                          static_cast<uint8_t>((x + y) * 20));
    }
  // An indexed image with a non-zero colour type gets a palette of 1<<bpp entries taken from a
  // 256-entry ramp. Colour type 0 skips this step.
  if (bpp <= 8 && colourType != 0) {
    uint8_t ramp[3 * 256];
    for (int i = 0; i < 256; ++i)
      ramp[3 * i] = static_cast<uint8_t>(i), ramp[3 * i + 1] = static_cast<uint8_t>(255 - i),
               ramp[3 * i + 2] = static_cast<uint8_t>(i * 7);
    if (!image.SetPalette(1 << bpp, ramp)) return false;
  }
  // Any non-zero result from Save counts as written.
  return image.Save(Seed(target, name)) != 0;
}

// Five fixed control points, each multiplied by scale. The closed flag goes to the constructor: 1
// for the closed seed, 0 for the open one.
CBSpline Contour(int closed, double scale) {
  CBSpline curve(closed);
  for (auto [x, y] : {std::pair{1.5, 2.25}, {40.0, 3.0}, {38.5, 30.75}, {2.0, 28.0}, {20.0, 15.5}})
    curve.AddCtrlPt(x * scale, y * scale);
  return curve;
}

}  // namespace

// Exits with 2 on wrong usage, 1 when any writer failed, and 0 otherwise. Each result is folded
// into ok with &=, so one failure does not stop the remaining seeds.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds <folder>\n";
    return 2;
  }
  g_root = argv[1];
  bool ok = true;
  // Images, by our own codecs.
  ok &= Image("image_bmp", "rgb.bmp", 7, 5, 24, 2);
  ok &= Image("image_bmp", "palette.bmp", 9, 4, 8, 1);
  ok &= Image("image_bmp", "bits.bmp", 13, 3, 1, 1);
  ok &= Image("image_gif", "palette.gif", 9, 6, 8, 1);
  ok &= Image("image_png", "rgb.png", 6, 5, 24, 2);
  ok &= Image("image_png", "palette.png", 9, 4, 8, 3);
  ok &= Image("image_png", "grey.png", 8, 8, 8, 0);
  ok &= Image("image_jpeg", "rgb.jpg", 16, 9, 24, 2);
  ok &= Image("image_jpeg", "grey.jpg", 8, 8, 8, 0);
  ok &= Image("image_pnm", "grey.pgm", 7, 3, 8, 1);
  // Run-length BMP: no writer of ours makes one; a small file by hand (RLE8, 4 x 2).
  {
    std::string rle = "BM";
    auto le32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) rle += static_cast<char>((v >> (8 * i)) & 255);
    };
    auto le16 = [&](uint32_t v) {
      for (int i = 0; i < 2; ++i) rle += static_cast<char>((v >> (8 * i)) & 255);
    };
    // Twelve bytes of RLE8 pixel data, written after the headers and palette below.
    const std::string data("\x03\x01\x00\x00\x00\x03\x01\x02\x01\x00\x00\x01", 12);
    // File size: 14-byte file header, 40-byte info header, 8 palette bytes, then the 12 data
    // bytes.
    le32(14 + 40 + 8 + static_cast<uint32_t>(data.size()));
    le32(0);
    // Offset of the pixel data, which starts right after the headers and the 8 palette bytes.
    le32(14 + 40 + 8);
    // Info header fields in BMP order: its size, width 4, height 2, one plane, 8 bits per pixel,
    // compression 1 and the data size.
    le32(40), le32(4), le32(2), le16(1), le16(8), le32(1), le32(static_cast<uint32_t>(data.size()));
    le32(0), le32(0), le32(2), le32(0);
    rle += std::string("\0\0\0\0\xff\xff\xff\0", 8) + data;
    Text("image_bmp", "rle8.bmp", rle);
  }
  // Models and clouds: text, no writer of ours.
  Text("model", "tetra.lys", "4 4\n0 0 0  1 0 0  0 1 0  0 0 1\n0 2 1  0 1 3  0 3 2  1 2 3\n");
  // Same layout as tetra.lys, but the second count is zero and there are no index rows.
  Text("model", "cloud.lys", "3 0\n0.5 0.25 -1  2 2 2  1e3 -4 7.5\n");
  // Wavefront curves: text, no writer of ours.
  Text("tube", "periodic.obj",
       "g curve\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ncstype bspline\ndeg 3\n"
       "curv 0 4 1 2 3 4 \\\n 1 2 3\nparm u 0 1 2 3 4 5 6 7 8 9 10\nend\n");
  // Five points with nine parameter values. The periodic seed above instead repeats its first
  // three indices after a line continuation.
  Text("tube", "open.obj",
       "g curve\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 2 2\ncstype bspline\ndeg 3\n"
       "curv 0 2 1 2 3 4 5\nparm u 0 0 0 0 1 2 2 2 2\nend\n");
  // Contours by our writers.
  CBSpline closed = Contour(1, 1.0), open = Contour(0, 0.5);
  ok &= SaveBSplineFile(Seed("bspline", "closed.b"), closed);
  ok &= SaveBSplineFile(Seed("bspline", "open.b"), open);
  // The open contour at half scale also serves as the revolution target's meridian.
  ok &= SaveBSplineFile(Seed("revolution", "meridian.b"), open);
  CSnake snake;
  // The snake holds copies, so closed and open remain usable afterwards.
  snake.GetSplines().push_back(std::make_unique<CBSpline>(closed));
  snake.GetSplines().push_back(std::make_unique<CBSpline>(open));
  ok &= SaveSnakeFile(Seed("snake", "two.snk"), snake);
  // The archive target gets both contour files, since its input ends with an object list of
  // contours.
  ok &= SaveBSplineFile(Seed("archive", "closed.b"), closed);
  ok &= SaveSnakeFile(Seed("archive", "two.snk"), snake);
  // Cameras by our matrix text form, contours as above.
  {
    CCameraMatrix camera;
    // Distinct, non-round values for all twelve entries. For example, i=0 gives 1.2345678 - 3.3 =
    // -2.0654322.
    for (int i = 0; i < 12; ++i) camera.data[i] = 1.2345678 * (i + 1) - 3.3;
    std::ostringstream text(std::ios::binary);
    CArchive ar(text);
    camera.SerializeText(ar);
    Text("companions", "camera.pa", text.str());
    // Reuses the bytes of snake/two.snk, so that file must already have been saved above.
    std::ifstream snk(Seed("snake", "two.snk"), std::ios::binary);
    std::stringstream bytes;
    bytes << snk.rdbuf();
    Text("companions", "contours.snk", bytes.str());
  }
  // A project file by the project's own save, over the images the target provides.
  {
    // A work folder holds images with the same names, sizes and depths that the project target
    // creates in its scratch folder. It is removed once p.opj has been copied out.
    const std::string dir = g_root + "/.project_work";
    fs::create_directories(dir);
    CImageFile a, b;
    ok &= a.Create(5, 4, 24) && a.Save(dir + "/a.bmp");
    ok &= b.Create(5, 4, 8) && b.Save(dir + "/b.pgm");
    CLumoraDoc doc;
    ok &= doc.LoadImageWithCompanions(dir + "/a.bmp");
    ok &= doc.LoadImageWithCompanions(dir + "/b.pgm");
    ok &= doc.SaveProjectAs(dir + "/p.opj", true);
    fs::create_directories(g_root + "/project");
    // overwrite_existing lets the tool run again over a folder that already has seeds.
    fs::copy_file(dir + "/p.opj", Seed("project", "two.opj"), fs::copy_options::overwrite_existing);
    fs::remove_all(dir);
  }
  // Only the overall result is reported, not which seed failed.
  if (!ok) std::cerr << "make_seeds: a seed could not be written\n";
  return ok ? 0 : 1;
}
