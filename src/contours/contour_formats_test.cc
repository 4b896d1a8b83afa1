/*
 * Checks the contour file forms against hand-built byte images and against each other. The binary
 * curve and snake files must match byte for byte and read back, and long lists must use the
 * escaped count. Malformed, truncated and out-of-memory loads must fail while keeping the points
 * read completely, and failed saves must leave no file or temporary. It also covers the ASCII
 * texts and the EPS writer's prolog, number format, y flip and one Bezier per segment. Each test
 * works in its own scratch folder named after the test.
 */
#include "contours/contour_formats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/archive.h"
#include "contours/bspline.h"
#include "contours/eps_writer.h"
#include "contours/snake.h"
#include "testing/allocation_limit.h"
#include "testing/bytes.h"
#include "testing/files.h"

namespace lumora {

namespace {

using Bytes = std::vector<uint8_t>;
using test::AppendBytes;
using test::AppendDouble;
using test::AppendText;

// One char per byte, so expected bytes compare directly with ReadAll's result and embedded zero
// bytes survive.
std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

class ContourFilesTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return folder_ / name; }
  static std::string ReadAll(const std::string& path) { return test::ReadFile(path); }
  static void WriteAll(const std::string& path, const std::string& bytes) {
    test::WriteFile(path, bytes);
  }

  test::ScratchFolder folder_{std::string("contours_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  // Declared after folder_, so it binds only once folder_ is constructed; members initialise in
  // declaration order.
  const std::filesystem::path& dir_ = folder_.Path();
};

// Passes the closed flag to the constructor unchanged (the tests use 1 for closed, 0 for open) and
// appends the points in order.
std::unique_ptr<CBSpline> Curve(int closed, std::initializer_list<std::pair<double, double>> pts) {
  auto curve = std::make_unique<CBSpline>(closed);
  for (auto [x, y] : pts) curve->AddCtrlPt(x, y);
  return curve;
}

// Coordinates are compared exactly: a binary round trip passes only if every coordinate comes back
// bit for bit.
bool SameCurve(const CBSpline& a, const CBSpline& b) {
  if (a.GetClosed() != b.GetClosed() || a.GetCtrlPtCount() != b.GetCtrlPtCount()) return false;
  for (int i = 0; i < a.GetCtrlPtCount(); ++i)
    if (a.ctrlPts[i]->x != b.ctrlPts[i]->x || a.ctrlPts[i]->y != b.ctrlPts[i]->y) return false;
  return true;
}

// The documented example: an open curve through (1.5, 2.0) and (3.0, 4.0).
Bytes ExampleCurveBytes() {
  // The first four bytes hold the closed flag (0 here) and the next two the point count; the
  // malformed-curve test edits this image at fixed offsets.
  Bytes b;
  AppendBytes(b, {0, 0, 0, 0, 2, 0, 0xFF, 0xFF, 0, 0, 7, 0});
  AppendText(b, "CCtrlPt");
  AppendDouble(b, 1.5);
  AppendDouble(b, 2.0);
  AppendBytes(b, {0x01, 0x80});
  AppendDouble(b, 3.0);
  AppendDouble(b, 4.0);
  return b;
}

// Two contours: closed (1, 2), (3, 4), (5, 6); open (7, 8).
Bytes ExampleSnakeBytes() {
  Bytes b;
  // Opens with the two-byte contour count 2; the name CBSpline starts at offset 8, which the
  // malformed-snake test overwrites.
  AppendBytes(b, {2, 0, 0xFF, 0xFF, 0, 0, 8, 0});
  AppendText(b, "CBSpline");  // class 1, object 2
  AppendBytes(b, {1, 0, 0, 0, 3, 0, 0xFF, 0xFF, 0, 0, 7, 0});
  AppendText(b, "CCtrlPt");  // class 3, object 4
  AppendDouble(b, 1);
  AppendDouble(b, 2);
  AppendBytes(b, {0x03, 0x80});
  AppendDouble(b, 3);
  AppendDouble(b, 4);
  AppendBytes(b, {0x03, 0x80});
  AppendDouble(b, 5);
  AppendDouble(b, 6);
  // The second contour refers back to the class already named instead of repeating it, then gives
  // closed flag 0 and count 1; its point does the same, as the test name says one index counter
  // runs through the whole snake.
  AppendBytes(b, {0x01, 0x80, 0, 0, 0, 0, 1, 0, 0x03, 0x80});
  AppendDouble(b, 7);
  AppendDouble(b, 8);
  return b;
}

void FillExampleSnake(CSnake& snake) {
  snake.GetSplines().push_back(Curve(1, {{1, 2}, {3, 4}, {5, 6}}));
  snake.GetSplines().push_back(Curve(0, {{7, 8}}));
}

TEST_F(ContourFilesTest, CurveFileMatchesTheExampleBytesAndReadsBack) {
  auto curve = Curve(0, {{1.5, 2.0}, {3.0, 4.0}});
  ASSERT_TRUE(SaveBSplineFile(Path("c.b"), *curve));
  EXPECT_EQ(ReadAll(Path("c.b")), AsString(ExampleCurveBytes()));
  // A closed curve that already holds a point: matching afterwards shows a load replaces both the
  // closed flag and the points.
  CBSpline loaded(1);
  loaded.AddCtrlPt(9, 9);
  ASSERT_TRUE(LoadBSplineFile(Path("c.b"), loaded));
  EXPECT_TRUE(SameCurve(loaded, *curve));

  // Six bytes only: a four-byte closed flag 1 and a two-byte count 0, with no class name because
  // no point is written.
  CBSpline empty(1);
  ASSERT_TRUE(SaveBSplineFile(Path("e.b"), empty));
  EXPECT_EQ(ReadAll(Path("e.b")), std::string("\x01\0\0\0\0\0", 6));
}

TEST_F(ContourFilesTest, SnakeFileSharesOneIndexCounterAndReadsBack) {
  CSnake snake;
  FillExampleSnake(snake);
  ASSERT_TRUE(SaveSnakeFile(Path("s.snk"), snake));
  EXPECT_EQ(ReadAll(Path("s.snk")), AsString(ExampleSnakeBytes()));
  CSnake loaded;
  // Pre-filled and with a selection, so the load is seen to replace the contours and clear the
  // selection.
  loaded.GetSplines().push_back(Curve(0, {{0, 0}}));
  loaded.Select(1);
  ASSERT_TRUE(LoadSnakeFile(Path("s.snk"), loaded));
  ASSERT_EQ(loaded.GetSplines().size(), 2u);
  EXPECT_TRUE(SameCurve(*loaded.GetSplines()[0], *snake.GetSplines()[0]));
  EXPECT_TRUE(SameCurve(*loaded.GetSplines()[1], *snake.GetSplines()[1]));
  EXPECT_EQ(loaded.GetCurrent(), nullptr);

  CSnake empty;
  ASSERT_TRUE(SaveSnakeFile(Path("e.snk"), empty));
  // An empty snake is just its two-byte count 0.
  EXPECT_EQ(ReadAll(Path("e.snk")), std::string("\0\0", 2));
  // The stream pair round-trips through memory; the read starts at the stream's beginning because
  // nothing was read before.
  std::stringstream stream;
  ASSERT_TRUE(WriteSnake(stream, snake));
  CSnake fromStream;
  ASSERT_TRUE(ReadSnake(stream, fromStream));
  EXPECT_EQ(fromStream.GetSplines().size(), 2u);
}

TEST_F(ContourFilesTest, LongListsUseTheEscapedCount) {
  CBSpline curve(0);
  for (int i = 0; i < 70000; ++i) curve.AddCtrlPt(i, -i);
  ASSERT_TRUE(SaveBSplineFile(Path("long.b"), curve));
  const std::string bytes = ReadAll(Path("long.b"));
  // 70000 does not fit the two-byte count: after FF FF at offsets 4 and 5 comes 70000 = 0x00011170
  // as four little-endian bytes.
  EXPECT_EQ(bytes.substr(4, 6), std::string("\xFF\xFF\x70\x11\x01\x00", 6));
  CBSpline loaded;
  ASSERT_TRUE(LoadBSplineFile(Path("long.b"), loaded));
  EXPECT_TRUE(SameCurve(loaded, curve));
}

TEST_F(ContourFilesTest, MalformedCurveFilesFailCleanly) {
  const Bytes good = ExampleCurveBytes();
  // Copies the good image and overwrites bytes from offset at: 4 is the count, 8 the schema, 10
  // the name length, 12 the name, 35 the two bytes before the second point (12 + 7 name bytes +
  // two 8-byte doubles).
  auto with = [&](size_t at, std::initializer_list<int> values) {
    Bytes b = good;
    size_t i = at;
    for (int v : values) b[i++] = static_cast<unsigned char>(v);
    return AsString(b);
  };
  struct Case {
    const char* what;
    std::string bytes;
    // Points the failed load still holds: 1 when only the second point's reference is bad, since
    // the first was read completely.
    int pointsKept;
  } cases[] = {
      {"wrong class name", with(12, {'D'}), 0},
      {"name length off by one", with(10, {8}), 0},
      {"schema 1", with(8, {1}), 0},
      {"unknown class index", with(35, {0x05, 0x80}), 1},
      {"object back-reference", with(35, {0x01, 0x00}), 1},
      {"count beyond the file", with(4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), 0},
      {"count one too many", with(4, {3}), 0},
  };
  for (const Case& c : cases) {
    WriteAll(Path("bad.b"), c.bytes);
    CBSpline curve;
    EXPECT_FALSE(LoadBSplineFile(Path("bad.b"), curve)) << c.what;
    EXPECT_EQ(curve.GetCtrlPtCount(), c.pointsKept) << c.what;
  }
  // Every truncation fails; the points read completely are kept.
  for (size_t size = 0; size < good.size(); ++size) {
    WriteAll(Path("short.b"), AsString(good).substr(0, size));
    CBSpline curve;
    EXPECT_FALSE(LoadBSplineFile(Path("short.b"), curve)) << size;
    // At most one point, because any cut leaves the second point incomplete.
    EXPECT_LE(curve.GetCtrlPtCount(), 1) << size;
  }
  CBSpline curve;
  // A missing file fails like a malformed one.
  EXPECT_FALSE(LoadBSplineFile(Path("missing.b"), curve));
}

TEST_F(ContourFilesTest, MalformedSnakeFilesKeepTheContoursReadSoFar) {
  const std::string good = AsString(ExampleSnakeBytes());
  int kept = -1;
  // Cut at every length: the contours kept never drop as the cut moves later and never exceed one,
  // since the second contour is always incomplete.
  for (size_t size = 0; size < good.size(); ++size) {
    std::istringstream in(good.substr(0, size));
    CSnake snake;
    EXPECT_FALSE(ReadSnake(in, snake)) << size;
    const int count = static_cast<int>(snake.GetSplines().size());
    EXPECT_GE(count, kept) << size;
    EXPECT_LE(count, 1) << size;
    kept = count;
  }
  EXPECT_EQ(kept, 1);  // the first contour survives a cut in the second

  std::string huge = good;
  huge.replace(0, 2, "\xFF\xFF\x00\x00\x00\x10", 6);  // 2^28 contours in 150 bytes
  std::istringstream in(huge);
  CSnake snake;
  EXPECT_FALSE(ReadSnake(in, snake));
  // The test expects no contour at all, so the huge count is refused before any contour is read.
  EXPECT_TRUE(snake.GetSplines().empty());

  std::string wrongClass = good;
  // Offset 8 is the first letter of CBSpline.
  wrongClass[8] = 'X';
  std::istringstream in2(wrongClass);
  EXPECT_FALSE(ReadSnake(in2, snake));
}

TEST_F(ContourFilesTest, AsciiCurveAndSnakeTexts) {
  auto curve = Curve(0, {{1234.5678, -0.25}, {10.5, 20}});
  ASSERT_TRUE(SaveBSplineText(Path("c.ba"), curve.get()));
  // First line: closed flag and point count; then y before x, six decimals each, in right-aligned
  // columns.
  EXPECT_EQ(ReadAll(Path("c.ba")), "0 2\n     -0.250000 1234.567800\n     20.000000  10.500000\n");
  ASSERT_TRUE(SaveBSplineText(Path("none.ba"), nullptr));
  // A null curve yields an empty file, not a missing one.
  EXPECT_EQ(ReadAll(Path("none.ba")), "");
  CBSpline empty(1);
  ASSERT_TRUE(SaveBSplineText(Path("e.ba"), &empty));
  EXPECT_EQ(ReadAll(Path("e.ba")), "1 0\n");

  CSnake snake;
  snake.GetSplines().push_back(Curve(1, {{10.5, 20}, {1, 2}, {3, 4}, {5, 6}}));
  ASSERT_TRUE(SaveSnakeText(Path("s.sa"), snake));
  // A header line with the contour count, then each contour as in the curve text.
  EXPECT_EQ(ReadAll(Path("s.sa")),
            "SnakeCtrlPtFile 1\n1 4\n"
            "     20.000000  10.500000\n"
            "      2.000000   1.000000\n"
            "      4.000000   3.000000\n"
            "      6.000000   5.000000\n");
  CSnake none;
  ASSERT_TRUE(SaveSnakeText(Path("e.sa"), none));
  EXPECT_EQ(ReadAll(Path("e.sa")), "SnakeCtrlPtFile 0\n");
}

TEST_F(ContourFilesTest, FailedSaveLeavesNoFileBehind) {
  auto curve = Curve(0, {{1, 2}});
  EXPECT_FALSE(SaveBSplineFile(Path("no/such/dir/c.b"), *curve));
  CSnake snake;
  EXPECT_FALSE(SaveSnakeText(Path("no/such/dir/c.sa"), snake));
  // Both saves fail and neither target nor temporary remains.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// Running out of memory in the middle of a save or a load fails it like a fault
// of the file: the old file stays, a load keeps the points read completely.
TEST_F(ContourFilesTest, SavesAndLoadsThatRunOutOfMemoryFail) {
  CBSpline big(1);
  for (int i = 0; i < 20000; ++i) big.AddCtrlPt(i, -i);  // 360 KB stored
  ASSERT_TRUE(SaveBSplineFile(Path("big.b"), big));
  WriteAll(Path("c.b"), "old");

  // 64 KB is far below what the 20000-point curve needs, so both calls run out partway; the limit
  // is set back to 0 before the checks.
  test::SetAllocationLimit(64 * 1024);
  const bool saved = SaveBSplineFile(Path("c.b"), big);
  CBSpline loaded;
  const bool read = LoadBSplineFile(Path("big.b"), loaded);
  test::SetAllocationLimit(0);

  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll(Path("c.b")), "old");
  // Just big.b and c.b: the failed save's temporary is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            2);  // no temporary left
  EXPECT_FALSE(read);
  EXPECT_GT(loaded.GetCtrlPtCount(), 0);
  EXPECT_LT(loaded.GetCtrlPtCount(), 20000);
  // The points kept are a prefix of the saved ones, in order.
  for (int i = 0; i < loaded.GetCtrlPtCount(); ++i) ASSERT_EQ(loaded.ctrlPts[i]->x, i);
  // Loading into the partly filled curve again replaces its points rather than appending to them.
  ASSERT_TRUE(LoadBSplineFile(Path("big.b"), loaded));
  EXPECT_TRUE(SameCurve(loaded, big));
}

const char kProlog[] =
    "%!PS-Adobe-2.0 EPSF-2.0\n"
    "%%Creator: Lumora\n"
    "%%BoundingBox: 0 0 640 480 \n"
    "%%EndComments\n"
    "\n"
    "gsave\n"
    "\n"
    "/c {curveto} bind def\n"
    "/cr {setrgbcolor} bind def\n"
    "/n {newpath} bind def\n"
    "/m {moveto} bind def\n"
    "/l {lineto} bind def\n"
    "/cp {closepath} bind def\n"
    "/s {stroke} bind def\n"
    "/lw {setlinewidth} bind def\n"
    "\n";
const char kTrailer[] = "\ngrestore\nshowpage\n";

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(ContourFilesTest, EpsWriterPrologNumbersAndYFlip) {
  CEpsWriter eps;
  eps.SetColor(1, 2, 3);  // not open: nothing happens
  ASSERT_EQ(eps.Open(Path("w.eps"), 0, 0, 640, 480), 1);
  // 51 / 255 = 0.2, so the colour line reads 1 0 0.2.
  eps.SetColor(255, 0, 51);
  eps.SetLineWidth(0.1);
  // h = lly + ury = 480: y 0 becomes 480, 480 becomes 0, 240 stays, 100.5 becomes 379.5. Default
  // precision gives six significant digits: 123.4567 prints as 123.457 and 1e-7 as 1e-07.
  eps.CurveSegment(320, 0, 123.4567, 480, 0.1, 240, 1e-7, 100.5);
  ASSERT_TRUE(eps.Close());
  EXPECT_EQ(ReadAll(Path("w.eps")), std::string(kProlog) + "1 0 0.2 cr\n0.1 lw\n" +
                                        "320 480 moveto 123.457 0 0.1 240 1e-07 379.5 curveto s\n" +
                                        kTrailer);
  EXPECT_FALSE(eps.IsOpen());
  // Open fails on a missing folder; the following segment is then ignored and Close reports false.
  EXPECT_EQ(eps.Open(Path("no/such/dir/w.eps"), 0, 0, 1, 1), 0);
  eps.CurveSegment(0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(eps.Close());
}

TEST_F(ContourFilesTest, EpsExportNotClosedKeepsThePreviousFile) {
  namespace fs = std::filesystem;
  const std::string target = Path("keep.eps");
  { std::ofstream(target) << "previous"; }
  {
    CEpsWriter eps;
    ASSERT_EQ(eps.Open(target, 0, 0, 10, 10), 1);
    eps.CurveSegment(0, 0, 1, 1, 2, 2, 3, 3);
    EXPECT_EQ(ReadAll(target), "previous");  // written beside it, not in place
  }  // dropped without Close, as when an export fails half-way
  EXPECT_EQ(ReadAll(target), "previous");
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(target).parent_path()))
    files += e.path().filename().string().rfind(".~", 0) == 0 ? 100 : 1;
  EXPECT_LT(files, 100);  // no temporary left
  // A folder is no target.
  fs::create_directories(Path("folder.eps"));
  CEpsWriter eps;
  // A folder is refused as a target and left in place.
  EXPECT_EQ(eps.Open(Path("folder.eps"), 0, 0, 1, 1), 0);
  EXPECT_TRUE(fs::is_directory(Path("folder.eps")));
}

TEST_F(ContourFilesTest, EpsExportWritesOneBezierPerSegment) {
  CSnake snake;
  snake.GetSplines().push_back(Curve(1, {{0, 0}, {60, 0}, {60, 60}, {0, 60}}));
  snake.GetSplines().push_back(Curve(0, {{0, 0}, {60, 0}, {60, 60}, {0, 60}}));
  snake.GetSplines().push_back(Curve(1, {{5, 5}, {6, 6}, {7, 5}}));  // no segment
  ASSERT_TRUE(ExportContoursEps(Path("all.eps"), snake, 640, 480, true));
  const std::string all = ReadAll(Path("all.eps"));
  EXPECT_EQ(all.substr(0, sizeof kProlog - 1), kProlog);
  // 4 segments for the closed square, 1 for the open four-point curve and 0 for the three-point
  // closed one make 5.
  EXPECT_EQ(CountOf(all, "curveto s\n"), 5);
  // The open curve: B0 = (P0 + 4 P1 + P2) / 6 = (50, 10), B1 = (2 P1 + P2) / 3 = (60, 20),
  // B2 = (P1 + 2 P2) / 3 = (60, 40), B3 = (P1 + 4 P2 + P3) / 6 = (50, 50); y' = 480 - y.
  EXPECT_NE(all.find("50 470 moveto 60 460 60 440 50 430 curveto s\n"), std::string::npos);
  EXPECT_EQ(all.substr(all.size() - (sizeof kTrailer - 1)), kTrailer);

  snake.Select(-1);
  snake.Select(-1);  // the open one
  ASSERT_TRUE(ExportContoursEps(Path("one.eps"), snake, 640, 480, false));
  EXPECT_EQ(CountOf(ReadAll(Path("one.eps")), "curveto s\n"), 1);
  snake.Select(0);
  ASSERT_TRUE(ExportContoursEps(Path("none.eps"), snake, 640, 480, false));
  // After Select(0) nothing is selected, so the only curveto is the prolog's definition.
  EXPECT_EQ(CountOf(ReadAll(Path("none.eps")), "curveto"), 1);  // only the prolog's definition
  ASSERT_TRUE(ExportBSplineEps(Path("closed.eps"), *snake.GetSplines()[0], 640, 480));
  // ExportBSplineEps ignores the selection; the closed square alone gives four segments.
  EXPECT_EQ(CountOf(ReadAll(Path("closed.eps")), "curveto s\n"), 4);
  EXPECT_FALSE(ExportContoursEps(Path("no/such/dir/x.eps"), snake, 640, 480, true));
}

}  // namespace

}  // namespace lumora
