// The batch command line: help, version, exit statuses, and the commands other
// than render, each checked against facts computed here (distances to a cube,
// a camera made here, cameras read back by a reader written here).
#include "cli/cli.h"

#include <gtest/gtest.h>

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

#include "base/archive.h"
#include "cli/manual_page.h"
#include "contours/bspline.h"
#include "contours/snake.h"
#include "images/image_file.h"
#include "scene/primitives.h"

namespace lumora::cli {
namespace {

namespace fs = std::filesystem;
using Mat34 = std::array<double, 12>;

// Exit status together with everything the command wrote to stdout and stderr.
struct Result {
  int status;
  std::string out, err;
};

// Unsets DISPLAY so commands run as they would without a display, and passes false for the
// terminal flag so no progress bar mixes into err.
Result Lumora(const std::vector<std::string>& args) {
  unsetenv("DISPLAY");
  std::ostringstream out, err;
  const int status = RunBatch(args, out, err, false);
  return {status, out.str(), err.str()};
}

// Gives each test its own directory under the test temp dir, emptying whatever an earlier run left
// so existence checks see only this run's files.
std::string Folder(const std::string& name) {
  const std::string dir = (fs::path(::testing::TempDir()) / ("lumora_cli_" + name)).string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which then
// fails the comparisons.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Finds the first "label: " in the output and reads the number after it with atof; a missing label
// is reported and yields NaN, which fails any EXPECT_NEAR.
double Field(const std::string& text, const std::string& label) {
  const size_t at = text.find(label + ": ");
  EXPECT_NE(at, std::string::npos) << label << " in " << text;
  return at == std::string::npos ? NAN : std::atof(text.c_str() + at + label.size() + 2);
}

TEST(CliTest, HelpVersionAndExitStatus) {
  // render is found in the command table; project.opj is no command, so it belongs to the window.
  EXPECT_TRUE(IsBatchCommandLine({"render"}));
  EXPECT_TRUE(IsBatchCommandLine({"--version"}));
  EXPECT_FALSE(IsBatchCommandLine({}));
  EXPECT_FALSE(IsBatchCommandLine({"project.opj"}));

  Result r = Lumora({"--version"});
  EXPECT_EQ(r.status, 0);
  // The printed label must equal kVersionLabel exactly.
  EXPECT_EQ(r.out, "Lumora Version 0.3.1.0b\n");
  r = Lumora({"help"});
  EXPECT_EQ(r.status, 0);
  // Every command appears in the overview indented by two spaces.
  for (const BatchCommand& c : Commands()) EXPECT_NE(r.out.find("  " + c.name), std::string::npos);
  for (const BatchCommand& c : Commands()) {
    r = Lumora({c.name, "--help"});
    EXPECT_EQ(r.status, 0) << c.name;
    // rfind at position 0 checks that the help begins with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: lumora " + c.name, 0), 0u) << c.name;
    for (const CommandOption& o : c.options)
      EXPECT_NE(r.out.find("--" + o.name), std::string::npos);
    // help COMMAND must print exactly what COMMAND --help prints.
    EXPECT_EQ(Lumora({"help", c.name}).out, r.out);
  }
  // Status 2 covers bad usage, including an output format that cannot be written and a cameras
  // call with no output option; status 1 covers inputs that cannot be read. err need only contain
  // the given text.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"frobnicate"}, 2, "lumora: unknown command \"frobnicate\"\n"},
      {{"help", "frobnicate"}, 2, "lumora help: unknown command"},
      {{"diff", "cube"}, 2, "lumora diff: missing argument"},
      {{"diff", "cube", "a.xyz", "b.xyz"}, 2, "lumora diff: unexpected argument \"b.xyz\""},
      {{"convert", "a.bmp", "b.png", "--grey=1"}, 2, "takes no value"},
      {{"calibrate", "pts.txt", "--out"}, 2, "--out needs a value"},
      {{"info", "/no/such/file.ply"}, 1, "lumora info: /no/such/file.ply: no such file\n"},
      {{"diff", "cube", "/no/where.xyz"}, 1, "lumora diff: /no/where.xyz: no such file\n"},
      {{"convert", "/no/in.bmp", "out.png"}, 1, "/no/in.bmp: cannot read the image"},
      {{"convert", "in.bmp", "out.tif"}, 2, "out.tif: cannot write this format"},
      {{"export", "/no/p.opj", "--out", "x"}, 1, "/no/p.opj: cannot open the project"},
      {{"cameras", "/no/p.opj"}, 2, "nothing to write"},
  };
  for (const auto& c : cases) {
    r = Lumora(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// The manual page lists what `lumora help` does: every command with every option,
// written as roff shows a minus sign; no line is a stray request.
TEST(CliTest, ManualPageListsEveryCommandAndOption) {
  std::ostringstream page;
  WriteManualPage(page);
  const std::string text = page.str();
  // The .TH header must open the page.
  EXPECT_EQ(text.rfind(".TH LUMORA 1 ", 0), 0u);
  for (const BatchCommand& c : Commands()) {
    EXPECT_NE(text.find(".SS \"" + c.name), std::string::npos) << c.name;
    for (const CommandOption& o : c.options) {
      std::string roff;
      // roff writes a minus sign as \-, so an option such as no-project appears as no\-project.
      for (char ch : o.name) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
      // A flag appears as a bold line of its own; an option with a value appears as .BI with the
      // name and a trailing space before the italic value.
      const std::string tag =
          o.value.empty() ? "\n.B \\-\\-" + roff + "\n" : "\n.BI \"\\-\\-" + roff + " \" ";
      EXPECT_NE(text.find(tag), std::string::npos) << c.name << " --" << o.name;
    }
  }
  // Every line beginning with a dot must be one of the listed requests, so help text that happened
  // to start with a dot would be caught here.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '.') continue;
    // The request name runs from after the dot up to the first space; without a space, npos - 1 is
    // still larger than the line, so substr takes the rest.
    const std::string request = line.substr(1, line.find(' ') - 1);
    EXPECT_TRUE(request == "TH" || request == "SH" || request == "SS" || request == "PP" ||
                request == "TP" || request == "B" || request == "BI" || request == "I" ||
                request == "BR" || request == "RI" || request == "IR" || request == "br" ||
                request == "nf" || request == "fi" || request == "RS" || request == "RE")
        << line;
  }
}

TEST(CliTest, ProgressBarOnlyOnATerminal) {
  // render is first in the table; the bar only needs some command for its Invocation.
  const BatchCommand& render = Commands().front();
  for (bool terminal : {false, true}) {
    std::ostringstream out, err;
    Invocation inv{render, {}, out, err, terminal};
    {
      // The bar is destroyed before the checks. On a terminal the output is two redraws, each led
      // by a carriage return, and a closing newline; the bar is 30 wide, and 1/4 fills 7 of it
      // (7.5 rounded down).
      ProgressBar bar(inv, "render", 4);
      bar.Step(1);
      bar.Step(4);
    }
    // The bar never writes to out.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), terminal ? "\rrender [=======                       ] 1/4"
                                    "\rrender [==============================] 4/4\n"
                                  : "");
  }
}

TEST(CliTest, DiffAgainstTheCubeAndAnImportedMesh) {
  const std::string dir = Folder("diff");
  // The default cube has edge 2: (2, 0, 0) is 1 outside, (0, 0, 0) 1 inside,
  // (2, 2, 0) sqrt 2 outside, (0, 0, 0.5) 0.5 inside.
  std::ofstream(dir + "/cloud.xyz") << "# test points\n2 0 0\n0 0 0\n2 2 0\n0 0 0.5\n";
  Result r = Lumora(
      {"diff", "cube", dir + "/cloud.xyz", "--csv", dir + "/d.csv", "--ply", dir + "/d.ply"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Expected signed distances in file order; the unsigned statistics use their absolute values.
  const double d[4] = {1, -1, std::sqrt(2.0), -0.5};
  // The count must be exactly 4: the tolerance is zero.
  EXPECT_NEAR(Field(r.out, "points"), 4, 0);
  // Mean of the absolute values: (1 + 1 + 1.414 + 0.5) / 4 ≈ 0.979.
  EXPECT_NEAR(Field(r.out, "mean distance"), (1 + 1 + std::sqrt(2.0) + 0.5) / 4, 1e-8);
  // RMS: sqrt(4.25 / 4) = sqrt(1.0625) ≈ 1.031.
  EXPECT_NEAR(Field(r.out, "rms distance"), std::sqrt((1 + 1 + 2 + 0.25) / 4), 1e-8);
  EXPECT_NEAR(Field(r.out, "max distance"), std::sqrt(2.0), 1e-8);
  // Signed mean: (1 - 1 + 1.414 - 0.5) / 4 ≈ 0.229; the cube is closed, so the line is printed.
  EXPECT_NEAR(Field(r.out, "signed mean"), (1 - 1 + std::sqrt(2.0) - 0.5) / 4, 1e-8);
  // CSV: a header, then x,y,z,distance per point.
  std::istringstream csv(Bytes(dir + "/d.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "x,y,z,distance");
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(std::getline(csv, line));
    // The distance is the last comma-separated field and keeps its sign, matching the negative
    // entries of d.
    EXPECT_NEAR(std::atof(line.substr(line.rfind(',') + 1).c_str()), d[i], 1e-12) << line;
  }
  // PLY: four little-endian doubles per point after the header.
  const std::string ply = Bytes(dir + "/d.ply");
  // 11 is the length of "end_header\n"; the binary body starts right after it.
  const size_t body = ply.find("end_header\n") + 11;
  ASSERT_NE(ply.find("property double distance"), std::string::npos);
  // Four points, each four 8-byte doubles (x, y, z, distance): 4 × 32 bytes, with nothing after
  // them.
  ASSERT_EQ(ply.size(), body + 4 * 32);
  for (int i = 0; i < 4; ++i) {
    double rec[4];
    std::memcpy(rec, ply.data() + body + 32 * i, 32);
    // rec[3] is the distance, after x, y and z.
    EXPECT_NEAR(rec[3], d[i], 1e-12);
  }

  // The torus mesh written as binary PLY and as ".lys": the same distances.
  const C3DTorus torus;
  // Vertices are flat x, y, z triples and triangles flat index triples, hence the divisions by 3.
  const auto& v = torus.Vertices();
  const auto& t = torus.Triangles();
  std::ofstream lys(dir + "/torus.lys");
  // The .lys written here holds the vertex and triangle counts, then all coordinates, then all
  // indices, separated by whitespace.
  lys << v.size() / 3 << " " << t.size() / 3 << "\n";
  // 17 significant digits carry a double through text unchanged, so both files hold the same
  // vertices.
  lys.precision(17);
  for (double x : v) lys << x << " ";
  for (int32_t i : t) lys << i << " ";
  lys.close();
  std::string bin =
      "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(v.size() / 3) +
      "\nproperty double x\nproperty double y\nproperty double z\nelement face " +
      std::to_string(t.size() / 3) + "\nproperty list uchar int vertex_indices\nend_header\n";
  // Each double's 8 bytes are appended as they lie in memory, which the little-endian header
  // describes on a little-endian machine.
  for (size_t i = 0; i < v.size(); ++i) bin.append(reinterpret_cast<const char*>(&v[i]), 8);
  for (size_t i = 0; i < t.size(); i += 3) {
    // Each face is a uchar count of 3 followed by three 4-byte ints, as "property list uchar int"
    // declares.
    bin.push_back(3);
    bin.append(reinterpret_cast<const char*>(&t[i]), 12);
  }
  std::ofstream(dir + "/torus.ply", std::ios::binary) << bin;
  std::ofstream pts(dir + "/pts.xyz");
  for (int i = 0; i < 50; ++i)
    pts << 3 * std::cos(i * 0.7) << " " << 1.5 * std::sin(i * 1.3) << " " << 2.5 * std::sin(i * 0.4)
        << "\n";
  pts.close();
  const Result a = Lumora({"diff", dir + "/torus.lys", dir + "/pts.xyz"});
  const Result b = Lumora({"diff", dir + "/torus.ply", dir + "/pts.xyz"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  // The two readers must give identical output, that is, the same mesh.
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("signed mean"), std::string::npos);  // the torus mesh is closed
  // The mesh of the torus is close to its exact surface.
  const Result exact = Lumora({"diff", "torus", dir + "/pts.xyz"});
  // The primitive name measures against the exact torus; the mesh's mean distance must differ from
  // it by at most 0.02.
  EXPECT_NEAR(Field(exact.out, "mean distance"), Field(a.out, "mean distance"), 0.02);
}

TEST(CliTest, ConvertKeepsThePixels) {
  const std::string dir = Folder("convert");
  CImageFile image;
  ASSERT_TRUE(image.Create(7, 5, 24, -1));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) image.SetPixelRGB(x, y, 30 * x, 40 * y, 200 - 10 * x);
  ASSERT_EQ(image.Save(dir + "/a.bmp"), 1);
  ASSERT_EQ(Lumora({"convert", dir + "/a.bmp", dir + "/b.png"}).status, 0);
  // The second step converts the PNG just written, so that file is read back as well.
  ASSERT_EQ(Lumora({"convert", dir + "/b.png", dir + "/c.pgm", "--grey"}).status, 0);
  CImageFile b, c;
  ASSERT_EQ(b.Load(dir + "/b.png"), 1);
  ASSERT_EQ(c.Load(dir + "/c.pgm"), 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      uint8_t r, g, bl, gr, gg, gb;
      b.GetPixelRGB(x, y, r, g, bl);
      EXPECT_EQ(r, 30 * x);
      EXPECT_EQ(g, 40 * y);
      EXPECT_EQ(bl, 200 - 10 * x);
      c.GetPixelRGB(x, y, gr, gg, gb);
      // Grey is 0.299 R + 0.587 G + 0.114 B rounded half up. At x = 1, y = 1 that is 8.97 + 23.48
      // + 21.66 = 54.11, giving 54.
      EXPECT_EQ(gr, static_cast<int>(0.587 * g + 0.299 * r + 0.114 * bl + 0.5));
    }
}

TEST(CliTest, CalibrateRecoversACamera) {
  const std::string dir = Folder("calibrate");
  // P = K [R | t]: a rotation of 0.4 rad about (1, 2, 2)/3, t = (0.3, -0.2, 8).
  const double K[9] = {700, 0, 320, 0, 710, 240, 0, 0, 1};
  // The axis (1, 2, 2)/3 has unit length, since 1 + 4 + 4 = 9, as the rotation formula below
  // needs.
  const double ax[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3}, an = 0.4, c = std::cos(an), s = std::sin(an);
  double R[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double cross[3][3] = {{0, -ax[2], ax[1]}, {ax[2], 0, -ax[0]}, {-ax[1], ax[0], 0}};
      // Rodrigues' formula: R = cos θ I + (1 - cos θ) a aᵀ + sin θ [a]×, where cross is the
      // cross-product matrix of the axis.
      R[3 * i + j] = (i == j ? c : 0) + (1 - c) * ax[i] * ax[j] + s * cross[i][j];
    }
  const double t[3] = {0.3, -0.2, 8};
  Mat34 P{};
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 4; ++col)
      for (int k = 0; k < 3; ++k)
        P[4 * r + col] += K[3 * r + k] * (col < 3 ? R[3 * k + col] : t[k]);
  std::ofstream pts(dir + "/pts.txt");
  pts.precision(17);
  pts << "# X Y Z u v\n";
  // Twelve points, above the minimum of 6 the help asks for, each projected through P and divided
  // by its third homogeneous coordinate.
  for (int i = 0; i < 12; ++i) {
    const double X[3] = {std::cos(i * 1.1) * 2, std::sin(i * 0.7) * 1.5, std::cos(i * 0.3)};
    double h[3];
    for (int r = 0; r < 3; ++r)
      h[r] = P[4 * r] * X[0] + P[4 * r + 1] * X[1] + P[4 * r + 2] * X[2] + P[4 * r + 3];
    pts << X[0] << " " << X[1] << " " << X[2] << " " << h[0] / h[2] << " " << h[1] / h[2] << "\n";
  }
  pts.close();
  const Result r = Lumora({"calibrate", dir + "/pts.txt", "--out", dir + "/cam.pa"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The correspondences are exact, so the fitted camera reproduces them to rounding.
  EXPECT_LT(Field(r.out, "rms reprojection error"), 1e-6);
  std::istringstream pa(Bytes(dir + "/cam.pa"));
  Mat34 got;
  for (double& v : got) ASSERT_TRUE(pa >> v);
  // Same camera up to scale (and the seven digits of ".pa").
  const double scale = got[11] / P[11];
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(got[k], scale * P[k], 1e-5 * std::abs(scale) * 700);
  const size_t kAt = r.out.find("K:\n");
  ASSERT_NE(kAt, std::string::npos);
  // K's nine numbers follow the "K:" line of the output.
  std::istringstream kText(r.out.substr(kAt + 3));
  double k[9];
  for (double& v : k) kText >> v;
  // K must be recovered to within 0.07 pixels (1e-4 of 700).
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(k[i], K[i], 1e-4 * 700) << i;

  // One correspondence, fewer than 6: the command fails while running (status 1) rather than
  // reporting bad usage.
  std::ofstream(dir + "/few.txt") << "1 2 3 4 5\n";
  EXPECT_EQ(Lumora({"calibrate", dir + "/few.txt"}).status, 1);
  std::ofstream(dir + "/word.txt") << "1 2 3 4 five\n";
  const Result bad = Lumora({"calibrate", dir + "/word.txt"});
  EXPECT_EQ(bad.status, 1);
  // The message names the file, the line number and the offending token.
  EXPECT_NE(bad.err.find("word.txt: line 1: \"five\" is not a number"), std::string::npos);
}

// The rendered series as COLMAP text and OpenCV YAML, read back here: P rebuilt
// from K, the quaternion and t equals the ".pa" of every view.
TEST(CliTest, CamerasOfARenderedSeriesMatchTheirMatrixFiles) {
  const std::string dir = Folder("cameras");
  // Five views turning about z at 30 degrees elevation, rendered at 160x100.
  ASSERT_EQ(Lumora({"render", "cube", "--out", dir + "/s", "--views", "5", "--elevation", "30",
                    "--up", "z", "--size", "160x100"})
                .status,
            0);
  const Result r = Lumora(
      {"cameras", dir + "/s.opj", "--colmap", dir + "/colmap", "--opencv", dir + "/cams.yml"});
  ASSERT_EQ(r.status, 0) << r.err;
  // One camera per rendered view.
  EXPECT_EQ(r.out, "5 cameras written\n");
  std::map<int, std::array<double, 4>> intrinsics;
  std::istringstream cams(Bytes(dir + "/colmap/cameras.txt"));
  for (std::string line; std::getline(cams, line);) {
    // Blank and comment lines are skipped; each other line holds id, model, width, height and fx,
    // fy, cx, cy.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    int id, w, h;
    std::string model;
    std::array<double, 4> p;
    ASSERT_TRUE(f >> id >> model >> w >> h >> p[0] >> p[1] >> p[2] >> p[3]);
    EXPECT_EQ(model, "PINHOLE");
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 100);
    intrinsics[id] = p;
  }
  std::istringstream imgs(Bytes(dir + "/colmap/images.txt"));
  int seen = 0;
  for (std::string line; std::getline(imgs, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    int id, cam;
    double q[4], t[3];
    std::string name;
    ASSERT_TRUE(f >> id >> q[0] >> q[1] >> q[2] >> q[3] >> t[0] >> t[1] >> t[2] >> cam >> name);
    // Each image line is followed by a line of 2D points, read here and dropped.
    std::getline(imgs, line);
    // COLMAP puts w first; R is the standard rotation matrix of a unit quaternion.
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double R[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                         2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                         2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    const auto& p = intrinsics.at(cam);
    // COLMAP's pixel centres sit at +0.5: our v is theirs minus one.
    const double K[9] = {p[0], 0, p[2], 0, p[1], p[3] - 1, 0, 0, 1};
    Mat34 rebuilt{};
    for (int rr = 0; rr < 3; ++rr)
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k)
          rebuilt[4 * rr + c] += K[3 * rr + k] * (c < 3 ? R[3 * k + c] : t[k]);
    // The image name without its extension locates the .pa beside it in the render folder.
    std::istringstream pa(Bytes(dir + "/" + name.substr(0, name.rfind('.')) + ".pa"));
    Mat34 stored;
    for (double& v : stored) ASSERT_TRUE(pa >> v);
    // The stored P is divided by the length of its third row's first three entries, the scale K [R
    // | t] has when K's last row is 0 0 1 and R is a rotation.
    const double n =
        std::sqrt(stored[8] * stored[8] + stored[9] * stored[9] + stored[10] * stored[10]);
    // The seven digits of ".pa" leave a trace of skew (about 1e-6 of the focal
    // length) that PINHOLE cannot hold; the YAML below keeps it exactly.
    for (int k = 0; k < 12; ++k)
      EXPECT_NEAR(rebuilt[k], stored[k] / n, 1e-7 * std::max(100.0, std::abs(rebuilt[k])))
          << name << " " << k;
    if (id == 3) {
      EXPECT_LT(q[0], 0.9);  // a view turned well away from the first
    }
    ++seen;
  }
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(r.err, "");  // rounding is not reported as skew or non-square pixels

  // OpenCV YAML: per view "name", then the matrices' "data: [ ... ]" in the order
  // camera_matrix, distortion_coefficients, R, t.
  const std::string yml = Bytes(dir + "/cams.yml");
  // The file must begin with OpenCV's %YAML:1.0 header.
  EXPECT_EQ(yml.rfind("%YAML:1.0\n", 0), 0u);
  size_t at = 0;
  // Each search starts from the previous match, so the views must appear in order s_0 to s_4.
  for (int i = 0; i < 5; ++i) {
    const std::string name = "s_" + std::to_string(i);
    at = yml.find("name: \"" + name + ".png\"", at);
    ASSERT_NE(at, std::string::npos) << name;
    std::vector<double> m[4];
    for (auto& values : m) {
      // The +7 skips "data: [" itself; commas become spaces so the values read as a stream.
      const size_t open = yml.find("data: [", at) + 7, close = yml.find(']', open);
      std::string body = yml.substr(open, close - open);
      for (char& ch : body)
        if (ch == ',') ch = ' ';
      std::istringstream in(body);
      for (double v; in >> v;) values.push_back(v);
      // Moving past the closing bracket makes the next search find the next matrix.
      at = close;
    }
    ASSERT_EQ(m[0].size(), 9u);
    ASSERT_EQ(m[2].size(), 9u);
    ASSERT_EQ(m[3].size(), 3u);
    // Zero distortion is written as five coefficients.
    EXPECT_EQ(m[1], std::vector<double>(5, 0.0));
    // OpenCV's pixel centres lie on whole numbers; ours at (c + 0.5, r - 0.5).
    m[0][2] += 0.5;
    m[0][5] -= 0.5;
    Mat34 rebuilt{};
    for (int rr = 0; rr < 3; ++rr)
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k)
          rebuilt[4 * rr + c] += m[0][3 * rr + k] * (c < 3 ? m[2][3 * k + c] : m[3][k]);
    std::istringstream pa(Bytes(dir + "/" + name + ".pa"));
    Mat34 stored;
    for (double& v : stored) ASSERT_TRUE(pa >> v);
    const double n =
        std::sqrt(stored[8] * stored[8] + stored[9] * stored[9] + stored[10] * stored[10]);
    for (int k = 0; k < 12; ++k)
      EXPECT_NEAR(rebuilt[k], stored[k] / n, 1e-9 * std::max(1.0, std::abs(rebuilt[k])))
          << name << " " << k;
  }
}

TEST(CliTest, ExportRangeWritesTheFilesOfAFullExport) {
  const std::string dir = Folder("export");
  // Four views of a cylinder at 80x60, listed in the project r.opj.
  ASSERT_EQ(
      Lumora({"render", "cylinder", "--out", dir + "/r", "--views", "4", "--size", "80x60"}).status,
      0);
  const Result all =
      Lumora({"export", dir + "/r.opj", "--out", dir + "/all/e", "--format", "bmp", "--grey"});
  ASSERT_EQ(all.status, 0) << all.err;
  // The same export restricted to images 2 and 3, with the same prefix.
  const Result part = Lumora({"export", dir + "/r.opj", "--out", dir + "/part/e", "--format", "bmp",
                              "--grey", "--range", "2..3"});
  ASSERT_EQ(part.status, 0) << part.err;
  // The range files must equal the full export's byte for byte and carry the same names, so
  // numbering follows image position, not the start of the range.
  for (const char* name : {"e_2.bmp", "e_2.pa", "e_2.snk", "e_3.bmp", "e_3.pa"})
    EXPECT_EQ(Bytes(dir + "/part/" + name), Bytes(dir + "/all/" + name)) << name;
  EXPECT_FALSE(fs::exists(dir + "/part/e_0.bmp"));
  CImageFile grey;
  ASSERT_EQ(grey.Load(dir + "/all/e_1.bmp"), 1);
  // --grey writes 8-bit images.
  EXPECT_EQ(grey.GetBpp(), 8);
  // Silhouettes of images without contours are black.
  ASSERT_EQ(Lumora({"export", dir + "/r.opj", "--out", dir + "/bin/e", "--format", "png", "--kind",
                    "binary", "--images", "0,2-3", "--sa"})
                .status,
            0);
  EXPECT_TRUE(fs::exists(dir + "/bin/e_2.png"));  // three images written: 0 .. 2
  EXPECT_FALSE(fs::exists(dir + "/bin/e_3.png"));
  // --sa writes silhouettes as .sa text files instead of .snk.
  EXPECT_TRUE(fs::exists(dir + "/bin/e_0.sa"));
}

TEST(CliTest, SnakeMovesAContourOntoADisc) {
  const std::string dir = Folder("snake");
  // A dark disc of radius 20 around (50, 50) on white, and a closed contour of
  // radius 24 around it.
  CImageFile image;
  ASSERT_TRUE(image.Create(100, 100, 24, -1));
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      // Pixel centres sit at +0.5, so the disc is symmetric about (50, 50): grey 20 inside radius
      // 20, 230 outside.
      const double dx = x + 0.5 - 50, dy = y + 0.5 - 50;
      const uint8_t v = dx * dx + dy * dy < 400 ? 20 : 230;
      image.SetPixelRGB(x, y, v, v, v);
    }
  ASSERT_EQ(image.Save(dir + "/disc.bmp"), 1);
  CSnake snake;
  snake.NewSpline(1);
  // Twelve points at 30-degree steps on radius 24, 4 pixels outside the disc's edge.
  for (int i = 0; i < 12; ++i)
    snake.AddPointToCurrent(50 + 24 * std::cos(i * M_PI / 6), 50 + 24 * std::sin(i * M_PI / 6));
  {
    std::ofstream out(dir + "/disc.snk", std::ios::binary);
    // The archive and stream close at the end of the block, so the file is complete before the
    // command reads it.
    CArchive ar(out);
    ASSERT_TRUE(snake.Serialize(ar));
  }
  // --range 6 lets the search reach 6 pixels along the normals, more than the 4-pixel gap.
  const Result r = Lumora({"snake", dir + "/disc.bmp", "--range", "6"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("contour 0: "), std::string::npos);
  CSnake moved;
  // Without --out, the moved contours are written back over disc.snk.
  std::ifstream in(dir + "/disc.snk", std::ios::binary);
  CArchive ar(in);
  ASSERT_TRUE(moved.Serialize(ar));
  ASSERT_EQ(moved.GetSplines().size(), 1u);
  double sum = 0;
  int n = 0;
  const CBSpline& contour = *moved.GetSplines()[0];
  // Samples each segment's midpoint and averages its distance from the radius-20 circle.
  for (int seg = 0; seg < contour.GetSegmentCount(); ++seg) {
    double x, y;
    ASSERT_TRUE(contour.PointAt(seg, 0.5, x, y));
    sum += std::abs(std::hypot(x - 50, y - 50) - 20);
    ++n;
  }
  ASSERT_GT(n, 0);
  EXPECT_LT(sum / n, 1.5);  // the curve runs along the disc's edge, not 4 pixels out
}

TEST(CliTest, InfoTellsWhatAFileHolds) {
  const std::string dir = Folder("info");
  // Two points give the bounds 0 0 0 .. 1 2 3.
  std::ofstream(dir + "/c.xyz") << "0 0 0\n1 2 3\n";
  Result r = Lumora({"info", dir + "/c.xyz"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("point cloud: 2 vertices, 0 triangles"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bounds: 0 0 0 .. 1 2 3"), std::string::npos) << r.out;
  ASSERT_EQ(
      Lumora({"render", "cube", "--out", dir + "/s", "--views", "2", "--size", "64x48"}).status, 0);
  r = Lumora({"info", dir + "/s.opj"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("project: 2 images"), std::string::npos) << r.out;
  // Rendered images carry a camera and no contours.
  EXPECT_NE(r.out.find("64x48, camera, 0 contours"), std::string::npos) << r.out;
  r = Lumora({"info", dir + "/s_1.png"});
  EXPECT_NE(r.out.find("image: 64x48, 24 bits per pixel, PNG"), std::string::npos) << r.out;
  r = Lumora({"info", dir + "/s_0.pa"});
  EXPECT_NE(r.out.find("camera: fx "), std::string::npos) << r.out;
  // Text under a .bmp name makes info fail with status 1; the extension alone does not make the
  // file an image.
  std::ofstream(dir + "/junk.bmp") << "not an image";
  EXPECT_EQ(Lumora({"info", dir + "/junk.bmp"}).status, 1);
}

}  // namespace
}  // namespace lumora::cli
