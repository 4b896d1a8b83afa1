/*
 * Checks the Wavefront curve reader, the B-spline basis, curve evaluation and the moving frame
 * against hand-written files and closed-form values. Reader tests write their text through the
 * fixture into a scratch folder, then check either the fields of the result or that a faulty file
 * is refused with nothing kept. Basis and curve tests build their inputs directly and compare with
 * Bernstein polynomials, a scanned span definition and finite differences.
 */
#include "scene/wavefront_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/files.h"

namespace lumora {

namespace {

namespace fs = std::filesystem;

class WavefrontTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    return test::WriteFile(folder_ / ("curve" + std::to_string(count_++) + ".obj"), text);
  }
  // The folder name carries the test's name, and ScratchFolder adds the process id, so tests never
  // read each other's files.
  test::ScratchFolder folder_{std::string("wavefront_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  // Members are initialised in declaration order, so dir_ must stay below folder_ or it would bind
  // to an unbuilt folder.
  const fs::path& dir_ = folder_.Path();
  int count_ = 0;
};

// The group line comes first, so the four vertices are kept and curve indices 1 to 4 refer to
// them.
const char* kFourVertices = "g curve\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST_F(WavefrontTest, PeriodicAndOpenIndexLists) {
  WavefrontCurve c;
  // "curv 0 4" needs 4 + 3 - 0 = 7 indices, split here by a continuation; the tail 1 2 3 repeats
  // the head, so the curve is periodic with 4 points. There are 11 = 7 + 3 + 1 knots. The
  // capitalised CSTYPE is accepted.
  ASSERT_TRUE(ReadWavefrontCurve(
      Write(std::string(kFourVertices) + "CSTYPE bspline\ndeg 3\ncurv 0 4 1 2 3 4 \\\n 1 2 3\nparm "
                                         "u 0 1 2 3 4 5 6 7 8 9 10\nend\n"),
      c));
  EXPECT_EQ(c.periodic, 1);
  EXPECT_EQ(c.degree, 3);
  ASSERT_EQ(c.ctrlPts.size(), 4u);
  EXPECT_EQ(c.ctrlPts[2]->x, 1.0);
  EXPECT_EQ(c.ctrlPts[2]->y, 1.0);
  EXPECT_EQ(c.u0, 0.0);
  EXPECT_EQ(c.u1, 4.0);
  EXPECT_EQ(c.knots.size(), 11u);

  // "curv 0 2" needs 5 indices with no repeated tail, so the curve is open. The same c is reused,
  // and 5 points show that the read replaced the earlier result rather than appending to it.
  ASSERT_TRUE(ReadWavefrontCurve(
      Write(std::string(kFourVertices) +
            "v 2 2 2\ncstype bspline\ndeg 3\ncurv 0 2 1 2 3 4 5\nparm u 0 0 0 0 1 2 2 2 2\nend\n"),
      c));
  EXPECT_EQ(c.periodic, 0);
  ASSERT_EQ(c.ctrlPts.size(), 5u);
  EXPECT_EQ(c.ctrlPts[4]->z, 2.0);
}

TEST_F(WavefrontTest, KnotTokens) {
  WavefrontCurve c;
  // "curv 0 1" takes 1 + 3 - 0 = 4 indices.
  ASSERT_TRUE(ReadWavefrontCurve(
      Write(std::string(kFourVertices) +
            "cstype bspline\ndeg 3\ncurv 0 1 1 2 3 4\nparm u 0.5 1.9 \\\n 2 .5 7\nparm u 3 4\n"),
      c));
  // Leading integer values; ".5" ends the first list, a second "parm" appends.
  EXPECT_EQ(c.knots, (std::vector<double>{0, 1, 2, 3, 4}));
}

TEST_F(WavefrontTest, VerticesBeforeGroupLineAreIgnored) {
  WavefrontCurve c;
  // Without indices there is nothing to reference: no control points.
  ASSERT_TRUE(ReadWavefrontCurve(Write("v 0 0 0\nv 1 0 0\ng curve\ncstype bspline\ndeg 3\n"), c));
  EXPECT_TRUE(c.ctrlPts.empty());
  // Indices into the ignored vertices are out of range.
  EXPECT_FALSE(ReadWavefrontCurve(
      Write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ng curve\ndeg 3\ncurv 0 1 1 2 3 4\n"), c));
}

TEST_F(WavefrontTest, FaultyFilesFail) {
  const std::string v = kFourVertices;
  const std::string cases[] = {
      "v 0 0 0\n",                                         // no group line
      std::string(5000, 'x') + "\ng curve\n",              // over-long line
      v + "cstype rat bspline\n",                          // rational
      v + "cstype bezier\n",                               // another type
      v + "deg 2\n",                                       // another degree
      v + "deg x\n",                                       // unreadable degree
      v + "deg 3\ncurv 0 2 1 2 3 4\n",                     // count != u1 + 3 - u0
      v + "deg 3\ncurv 0 1 1 2 3 5\n",                     // index past the vertices
      v + "deg 3\ncurv 0 1 0 2 3 4\n",                     // index 0
      v + "deg 3\ncurv 0 1 -1 2 3 4\n",                    // negative index
      v + "deg 3\ncurv 0 x 1 2 3 4\n",                     // unreadable parameter
      v + "deg 3\ncurv 0 1 1 2 3 99999999999999999999\n",  // index out of int range
      v + "parm u 0 1 3 2\n",                              // decreasing knot
      v + "v 1 abc 2\n",                                   // unreadable vertex
      v + "v 1 2\n",                                       // vertex cut short
  };
  // Besides returning false, each case must leave the curve without control points.
  for (const std::string& text : cases) {
    WavefrontCurve c;
    EXPECT_FALSE(ReadWavefrontCurve(Write(text), c)) << text.substr(0, 80);
    EXPECT_TRUE(c.ctrlPts.empty());
  }
  WavefrontCurve c;
  EXPECT_FALSE(ReadWavefrontCurve((dir_ / "missing.obj").string(), c));
}

// Knots 0 0 0 0 1 1 1 1: the cubic Bernstein polynomials.
TEST(BasisFunctionsTest, BezierBasisAndDerivatives) {
  // Four functions of degree 3 need 4 + 3 + 1 = 8 knots.
  BasisFunctions basis(4, 3, {0, 0, 0, 0, 1, 1, 1, 1}, true);
  for (double t : {0.0, 0.2, 0.5, 0.9}) {
    int first = -1, last = -1;
    // Only [u3, u4) = [0, 1) has length, so at every t the span is 3 and the non-zero functions
    // run from 0 to 3.
    basis.Evaluate(t, 3, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 3);
    const double s = 1 - t;
    const double b[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
    const double d1[4] = {-3 * s * s, 3 * s * s - 6 * t * s, 6 * t * s - 3 * t * t, 3 * t * t};
    const double d2[4] = {6 * s, -12 * s + 6 * t, 6 * s - 12 * t, 6 * t};
    const double d3[4] = {-6, 18, -18, 6};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(basis.Value(0, k), b[k], 1e-14);
      EXPECT_NEAR(basis.Value(1, k), d1[k], 1e-13);
      EXPECT_NEAR(basis.Value(2, k), d2[k], 1e-12);
      EXPECT_NEAR(basis.Value(3, k), d3[k], 1e-12);
    }
  }
}

// The non-zero functions start at the first knot interval [u_i, u_i+1) holding t
// (or (u_i, u_i+1] at a right end), i >= degree, over repeated knots too.
TEST(BasisFunctionsTest, SpanIsTheFirstIntervalHoldingT) {
  const std::vector<std::vector<double>> knotLists = {
      {0, 0, 0, 0, 0.25, 0.5, 0.5, 0.75, 1, 1, 1, 1},
      {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1},
      {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1},
  };
  for (const std::vector<double>& u : knotLists) {
    // n + p + 1 knots with p = 3 give n = size - 4; the first list has 8 functions.
    const int count = static_cast<int>(u.size()) - 4;
    BasisFunctions basis(count, 3, u, true);
    for (double t : {-0.1, 0.0, 0.05, 0.1, 0.25, 0.3, 0.5, 0.55, 0.75, 0.9, 1.0, 1.2}) {
      // When no interval among the first `count` holds t, as at -0.1 or 1.2, the last span count -
      // 1 is expected.
      int expected = count - 1;  // the definition, scanned
      for (int i = 0; i < count; ++i)
        if ((u[i] <= t && t < u[i + 1]) || (u[i] < t && t <= u[i + 1])) {
          // Spans below the degree are raised to it: in the uniform list t = 0.05 lies in [u0,
          // u1), so last is 3 and first is 0. In the third list t = 0.5 first matches (u3, u4] =
          // (0, 0.5], so last is 3, not 6.
          expected = std::max(i, 3);
          break;
        }
      int first = -1, last = -1;
      basis.Evaluate(t, 0, first, last);
      EXPECT_EQ(last, expected) << "t " << t << " knots " << u.size();
      EXPECT_EQ(first, expected - 3);
    }
  }
}

TEST(SplineCurve3Test, DerivativesMatchDifferences) {
  // Open curve over normalised knots with interior knots.
  SplineCurve3 curve({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 0, 2}, {6, 1, 0}, {7, 3, 3}},
                     {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1}, true);
  // The second difference divides by h * h = 1e-10, which magnifies rounding, hence its looser
  // 1e-2 tolerance.
  const double h = 1e-5;
  for (double t : {0.1, 0.45, 0.8}) {
    Vec3d c, d1, d2, d3, cp, cm, d2p, d2m;
    curve.Evaluate(t, &c, &d1, &d2, &d3);
    // Asking for d2 without d1 checks that a null derivative is skipped while later ones are still
    // filled.
    curve.Evaluate(t + h, &cp, nullptr, &d2p);
    curve.Evaluate(t - h, &cm, nullptr, &d2m);
    EXPECT_NEAR(d1.x, (cp.x - cm.x) / (2 * h), 1e-5);
    EXPECT_NEAR(d1.y, (cp.y - cm.y) / (2 * h), 1e-5);
    EXPECT_NEAR(d2.z, (cp.z - 2 * c.z + cm.z) / (h * h), 1e-2);
    // The third derivative is checked against a central difference of the second.
    EXPECT_NEAR(d3.x, (d2p.x - d2m.x) / (2 * h), 1e-3);
  }
  // Clamped ends: the curve starts and ends at its end control points.
  Vec3d start, end;
  curve.Evaluate(0.0, &start);
  curve.Evaluate(1.0, &end);
  EXPECT_NEAR(start.x, 0.0, 1e-14);
  EXPECT_NEAR(end.x, 7.0, 1e-14);
  EXPECT_NEAR(end.z, 3.0, 1e-14);
}

TEST(CurveFrameTest, StraightCurveHasZeroNormal) {
  for (const std::vector<Vec3d>& points :
       {std::vector<Vec3d>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {4, 0, 0}},
        std::vector<Vec3d>{{0.1, 0.2, 0.3}, {1.1, 2.2, 3.3}, {2.6, 5.2, 7.8}, {4.1, 8.2, 12.3}}}) {
    // Both point sets lie on one line but are spaced unevenly, so the second derivative is
    // non-zero yet runs along the tangent, and the normal must still come out exactly zero.
    SplineCurve3 line(points, {0, 0, 0, 0, 1, 1, 1, 1}, true);
    for (double t : {0.0, 0.3, 0.7}) {
      const CurveFrame f = ComputeCurveFrame(line, t);
      EXPECT_NEAR(std::hypot(f.tangent.x, f.tangent.y, f.tangent.z), 1.0, 1e-14);
      EXPECT_EQ(f.normal.x, 0.0);
      EXPECT_EQ(f.normal.y, 0.0);
      EXPECT_EQ(f.normal.z, 0.0);
      EXPECT_EQ(f.binormal.x, 0.0);
      EXPECT_EQ(f.binormal.y, 0.0);
      EXPECT_EQ(f.binormal.z, 0.0);
    }
  }
  // A planar bend: unit normal across the tangent, binormal the plane's normal.
  SplineCurve3 bend({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}, true);
  const CurveFrame f = ComputeCurveFrame(bend, 0.5);
  // The bend lies in z = 0, so only x and y enter the dot product.
  EXPECT_NEAR(f.tangent.x * f.normal.x + f.tangent.y * f.normal.y, 0.0, 1e-14);
  EXPECT_NEAR(std::hypot(f.normal.x, f.normal.y, f.normal.z), 1.0, 1e-14);
  EXPECT_NEAR(f.binormal.z, 1.0, 1e-14);  // bending to the left, counter-clockwise
}

}  // namespace

}  // namespace lumora
