// Every text file the program writes or reads, under a locale whose decimal
// separator is a comma (as a German desktop session sets it): the files keep
// their decimal point and read back the same.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "contours/bspline.h"
#include "contours/contour_formats.h"
#include "contours/snake.h"
#include "scene/model.h"
#include "scene/wavefront_curve.h"
#include "testing/files.h"

namespace lumora {

namespace {

// Switches the process to a German locale for each test and checks that printf really writes a
// comma, so a passing test ran under the comma rather than with the locale silently absent.
class DecimalCommaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (Debian package locales-all)";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
    ASSERT_STREQ(buffer, "2,5");  // the locale is in force
  }
  // Restores the C locale so later tests in the same process format numbers with a point again.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  std::string Path(const std::string& name) { return folder_ / name; }

  test::ScratchFolder folder_{"decimal_comma"};
};

TEST_F(DecimalCommaTest, ContourTextFilesKeepTheirPoint) {
  CBSpline curve(1);
  curve.AddCtrlPt(1.25, 2.5);
  curve.AddCtrlPt(-3.125, 40.0625);
  ASSERT_TRUE(SaveBSplineText(Path("c.ba"), &curve));
  // Values appear as y then x, each with six decimals and a point despite the locale.
  EXPECT_EQ(test::ReadFile(Path("c.ba")),
            "1 2\n"
            "      2.500000   1.250000\n"
            "     40.062500  -3.125000\n");
  CSnake snake;
  snake.GetSplines().push_back(std::make_unique<CBSpline>(curve));
  ASSERT_TRUE(SaveSnakeText(Path("s.sa"), snake));
  const std::string sa = test::ReadFile(Path("s.sa"));
  EXPECT_NE(sa.find("      2.500000   1.250000\n"), std::string::npos) << sa;
  // Any comma in the snake file would mean a number was written with the locale's separator.
  EXPECT_EQ(sa.find(','), std::string::npos) << sa;
}

TEST_F(DecimalCommaTest, EpsNumbersKeepTheirPoint) {
  CBSpline curve(1);
  for (auto [x, y] : {std::pair{0.5, 0.25}, {10.5, 0.25}, {10.5, 8.75}, {0.5, 8.75}})
    curve.AddCtrlPt(x, y);
  ASSERT_TRUE(ExportBSplineEps(Path("c.eps"), curve, 20, 10));
  const std::string eps = test::ReadFile(Path("c.eps"));
  // One written number must keep its point, and no comma may appear anywhere in the file.
  EXPECT_NE(eps.find("0.1 lw"), std::string::npos);
  EXPECT_EQ(eps.find(','), std::string::npos);
}

TEST_F(DecimalCommaTest, WavefrontCurveAndModelRead) {
  test::WriteFile(Path("c.obj"),
                  "g curve\nv 0.5 0 0\nv 1.5 0 0\nv 1.5 1.25 0\nv 0 1 -2.75\n"
                  "cstype bspline\ndeg 3\ncurv 0 1 1 2 3 4\nparm u 0 0 0 0 1 1 1 1\nend\n");
  WavefrontCurve curve;
  // Reading must take 0.5 as one half; a parser that follows the locale would stop at the point.
  ASSERT_TRUE(ReadWavefrontCurve(Path("c.obj"), curve));
  ASSERT_EQ(curve.ctrlPts.size(), 4u);
  EXPECT_EQ(curve.ctrlPts[0]->x, 0.5);
  EXPECT_EQ(curve.ctrlPts[2]->y, 1.25);
  EXPECT_EQ(curve.ctrlPts[3]->z, -2.75);

  C3DModel model;
  // The model text gives 3 vertices and 1 triangle, nine coordinates, then the indices 0 1 2;
  // index 7 is the y of the third vertex, 2.25.
  ASSERT_EQ(
      model.LoadModel(test::WriteFile(Path("m.lys"), "3 1 0.5 0 0 1.5 0 0 0 2.25 0 0 1 2").c_str(),
                      nullptr),
      1);
  EXPECT_EQ(model.Vertices()[0], 0.5);
  EXPECT_EQ(model.Vertices()[7], 2.25);
}

}  // namespace

}  // namespace lumora
