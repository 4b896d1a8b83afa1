/*
 * Exercises CMatrixT through its public behaviour: reshaping, failed operations yielding empty
 * results, double and byte arithmetic, range-checked setting operations, diagonal helpers, cross
 * matrices and convolution, the B-spline basis, and the text and binary archive forms, including
 * malformed and random input. Make and Values convert between matrices and row-major value lists,
 * so most checks compare flat storage. Archive tests write through a CArchive over a string
 * stream, then read the produced text or bytes back through another.
 */
#include "numerics/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/archive.h"
#include "testing/bytes.h"

namespace lumora {

namespace {

// Fills r * c elements from v in row-major order; v must hold at least that many values, as
// nothing checks its length.
CMatrix Make(int r, int c, std::vector<double> v) {
  CMatrix m(r, c);
  for (int i = 0; i < r * c; ++i) m.data[i] = v[i];
  return m;
}

// Copies all Count() elements in storage order, so comparisons check values and element count but
// not the split into rows and columns; an empty matrix gives an empty vector.
std::vector<double> Values(const CMatrix& m) {
  return std::vector<double>(m.data.get(), m.data.get() + m.Count());
}

using test::ByteString;

TEST(MatrixTest, SetSizeReshapesSameCountAndRejectsNonPositive) {
  CMatrix m = Make(3, 2, {1, 2, 3, 4, 5, 6});
  const double* buffer = m.data.get();
  // 3 x 2 to 2 x 3 keeps six elements, so the buffer pointer and the values must survive.
  EXPECT_EQ(m.SetSize(2, 3), 1);
  EXPECT_EQ(m.data.get(), buffer);
  EXPECT_EQ(Values(m), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m.SetSize(6), 1);
  EXPECT_EQ(m.rows, 6);
  EXPECT_EQ(m.cols, 1);
  // Sixteen elements is a new count, so the buffer is reallocated with unspecified values; only
  // the count is checked.
  EXPECT_EQ(m.SetSize(4, 4), 1);
  EXPECT_EQ(m.Count(), 16);
  // 65536 x 65536 is 2^32 elements, beyond what an int counts; it is expected to fail and clear
  // like the non-positive sizes.
  for (auto [r, c] : {std::pair{0, 5}, {5, 0}, {-1, 2}, {65536, 65536}}) {
    CMatrix e(2, 2);
    EXPECT_EQ(e.SetSize(r, c), 0) << r << "x" << c;
    EXPECT_EQ(e.rows, 0);
    EXPECT_EQ(e.cols, 0);
    EXPECT_EQ(e.data, nullptr);
  }
}

TEST(MatrixTest, FailedBinaryOperationsGiveEmptyAndKeepOperands) {
  CMatrix a = Make(2, 2, {1, 2, 3, 4}), b = Make(3, 1, {1, 2, 3});
  // a has 2 columns but b has 3 rows, so no product exists.
  EXPECT_EQ((a * b).rows, 0);
  EXPECT_EQ((a + b).rows, 0);
  EXPECT_EQ((a - b).rows, 0);
  EXPECT_EQ(a.ElemMul(b).rows, 0);
  EXPECT_EQ(a.ElemDiv(b).rows, 0);
  EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(Values(b), (std::vector<double>{1, 2, 3}));

  // Each compound form starts from a fresh copy of a and must leave the target empty.
  CMatrix c = a;
  c += b;
  EXPECT_EQ(c.rows, 0);
  c = a;
  c -= b;
  EXPECT_EQ(c.rows, 0);
  c = a;
  c *= b;
  EXPECT_EQ(c.rows, 0);
  c = a;
  c = CMatrix();
  EXPECT_EQ(c.rows, 0);
  EXPECT_EQ(c.data, nullptr);

  // out starts as a 2 x 2 copy so that clearing it is observable.
  CMatrix out = a;
  EXPECT_EQ(a.ElemMul(b, out), 0);
  EXPECT_EQ(out.rows, 0);
}

TEST(MatrixTest, Arithmetic) {
  CMatrix a = Make(2, 3, {1, 2, 3, 4, 5, 6});
  CMatrix b = Make(3, 2, {1, 0, 0, 1, 1, 1});
  // Row 0 of the product: (1*1 + 2*0 + 3*1, 1*0 + 2*1 + 3*1) = (4, 5).
  EXPECT_EQ(Values(a * b), (std::vector<double>{4, 5, 10, 11}));
  EXPECT_EQ(Values(a.Transpose()), (std::vector<double>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(Values(2.0 * a), Values(a * 2.0));
  EXPECT_EQ(Values(-a + 1.0), (std::vector<double>{0, -1, -2, -3, -4, -5}));
  EXPECT_EQ(Values(a / 2.0 - 0.5), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5}));
  EXPECT_EQ(Values(a.ElemDiv(a)), (std::vector<double>(6, 1.0)));
  EXPECT_EQ(Values(a.ElemMul(a)), (std::vector<double>{1, 4, 9, 16, 25, 36}));
  // Scalar division by zero follows floating point and gives infinity, not an empty result.
  EXPECT_TRUE(std::isinf((a / 0.0).data[0]));
  EXPECT_EQ(Values(a.RowMeans()), (std::vector<double>{2, 5}));
  EXPECT_EQ(Values(a.ColMeans()), (std::vector<double>{2.5, 3.5, 4.5}));
  EXPECT_DOUBLE_EQ(a.Mean(), 3.5);
  // Trace is 1 + 5; Norm squares sum to 1 + 4 + 9 + 16 + 25 + 36 = 91.
  EXPECT_DOUBLE_EQ(a.Trace(), 6);
  EXPECT_DOUBLE_EQ(a.Norm(), std::sqrt(91.0));
  EXPECT_EQ(Values(a.Diagonal()), (std::vector<double>{1, 5}));
  // Append takes the first rows (two) elements of storage, 1 and 2, not the first column 1 and 4.
  EXPECT_EQ(Values(a.Append(9)), (std::vector<double>{1, 2, 9}));
  EXPECT_EQ(Values(a.Row(1)), (std::vector<double>{4, 5, 6}));
  EXPECT_EQ(Values(a.Col(2)), (std::vector<double>{3, 6}));
  EXPECT_EQ(a.Col(3).rows, 0);
  // r0 > r1 is an empty range and gives an empty matrix.
  EXPECT_EQ(a.SubMatrix(1, 0, 0, 0).rows, 0);
  // Tile(2, 1) stacks two copies vertically, so storage is a's six values twice; Tile(2, 2)
  // doubles the columns to 6.
  EXPECT_EQ(Values(a.Tile(2, 1)), (std::vector<double>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(a.Tile(2, 2).cols, 6);
  EXPECT_EQ(Values(a.Tile(1, 2).Row(1)), (std::vector<double>{4, 5, 6, 4, 5, 6}));
  CMatrix c = a;
  c *= b;
  EXPECT_EQ(Values(c), (std::vector<double>{4, 5, 10, 11}));
}

TEST(MatrixTest, SettingOperationsCheckRangesAndChangeNothingOnFailure) {
  CMatrix m(3, 3, 0.0);
  CMatrix src = Make(2, 2, {1, 2, 3, 4});
  // A 2 x 2 block at (1, 1) fills rows 1..2 and columns 1..2 of the 3 x 3.
  EXPECT_EQ(m.SetSubMatrix(1, 1, src), 1);  // reaches the last row and column
  EXPECT_EQ(Values(m), (std::vector<double>{0, 0, 0, 0, 1, 2, 0, 3, 4}));
  CMatrix before = m;
  // At row 2 the block would need row 3; the next cases are a negative start, a source row range
  // past src's two rows, a Fill to row 3, a two-element row for three columns, column 3, and
  // linear index 9 of nine elements.
  EXPECT_EQ(m.SetSubMatrix(2, 1, src), 0);
  EXPECT_EQ(m.SetSubMatrix(-1, 0, src), 0);
  EXPECT_EQ(m.SetSubMatrix(0, 0, src, 0, 2, 0, 0), 0);
  EXPECT_EQ(m.Fill(0, 3, 0, 0, 7), 0);
  EXPECT_EQ(m.SetRow(0, Make(1, 2, {1, 1})), 0);
  EXPECT_EQ(m.SetCol(3, Make(3, 1, {1, 1, 1})), 0);
  EXPECT_EQ(m.SwapRows(0, 7), 0);
  EXPECT_EQ(m.SwapCols(-1, 0), 0);
  EXPECT_EQ(m.SwapElements(0, 9), 0);
  EXPECT_EQ(Values(m), Values(before));

  EXPECT_EQ(m.SwapRows(7, 7), 1);  // equal indices pass before the range test
  EXPECT_EQ(m.SwapRows(1, 2), 1);
  EXPECT_EQ(Values(m.Row(1)), (std::vector<double>{0, 3, 4}));
  EXPECT_EQ(m.SwapCols(0, 2), 1);
  EXPECT_EQ(Values(m.Row(1)), (std::vector<double>{4, 3, 0}));
  // After the row and column swaps the matrix is {0,0,0; 4,3,0; 2,1,0}, so element 6 holds 2.
  EXPECT_EQ(m.SwapElements(0, 6), 1);
  EXPECT_EQ(m.data[0], 2);
  EXPECT_EQ(m.Fill(0, 0, 0, 2, 7), 1);
  EXPECT_EQ(Values(m.Row(0)), (std::vector<double>{7, 7, 7}));
  EXPECT_EQ(m.SetCol(1, Make(3, 1, {5, 6, 8})), 1);
  EXPECT_EQ(Values(m.Col(1)), (std::vector<double>{5, 6, 8}));
  // Copies src row 1, columns 0..1 (3, 4) to the start of row 0, leaving the 7 in column 2.
  EXPECT_EQ(m.SetSubMatrix(0, 0, src, 1, 1, 0, 1), 1);
  EXPECT_EQ(Values(m.Row(0)), (std::vector<double>{3, 4, 7}));
}

TEST(MatrixTest, DiagonalAndIdentity) {
  CMatrix m = Make(2, 3, {1, 2, 3, 4, 5, 6});
  // SetIdentity keeps the 2 x 3 shape and puts the value on (0, 0) and (1, 1) only.
  m.SetIdentity(2);
  EXPECT_EQ(Values(m), (std::vector<double>{2, 0, 0, 0, 2, 0}));
  CMatrix v = Make(1, 3, {1, 2, 3});
  v.SetDiagonal(v);  // v is copied before it is overwritten
  EXPECT_EQ(Values(v), (std::vector<double>{1, 0, 0, 0, 2, 0, 0, 0, 3}));
  CMatrix w = Make(2, 1, {4, 5});
  // The source pointer is into w's own buffer; the expected 4 and 5 show both values survive w
  // becoming 2 x 2.
  w.SetDiagonal(w.data.get(), 2);
  EXPECT_EQ(Values(w), (std::vector<double>{4, 0, 0, 5}));
  // An empty source makes the target empty.
  w.SetDiagonal(CMatrix());
  EXPECT_EQ(w.rows, 0);
  EXPECT_EQ(m.Zero(), 0);
  EXPECT_EQ(Values(m), std::vector<double>(6, 0.0));
}

TEST(MatrixTest, CrossMatrixAndConvolve) {
  CMatrix a = Make(3, 1, {1, 2, 3}), b = Make(3, 1, {-2, 0.5, 4});
  // a x b by hand: (2*4 - 3*0.5, 3*(-2) - 1*4, 1*0.5 - 2*(-2))
  EXPECT_EQ(Values(a.CrossMatrix() * b), (std::vector<double>{6.5, -10, 4.5}));
  // [a]x is skew-symmetric, so it cancels its transpose.
  EXPECT_EQ(Values(a.CrossMatrix() + a.CrossMatrix().Transpose()), std::vector<double>(9, 0.0));
  CMatrix out = a;
  // The two forms differ on a four-element vector: the returning one builds 3 x 3 from the first
  // three elements, the out form returns 0 and clears out.
  EXPECT_EQ(Make(4, 1, {1, 2, 3, 4}).CrossMatrix().rows, 3);
  EXPECT_EQ(Make(4, 1, {1, 2, 3, 4}).CrossMatrix(out), 0);
  EXPECT_EQ(out.rows, 0);
  EXPECT_EQ(Make(2, 1, {1, 2}).CrossMatrix().rows, 0);
  // (1 + 2x)(3 + x + x^2) = 3 + 7x + 3x^2 + 2x^3
  CMatrix c = Make(1, 2, {1, 2}).Convolve(Make(3, 1, {3, 1, 1}));
  // A 1 x 2 and a 3 x 1 operand give a (2 + 3 - 1) x 1 = 4 x 1 column whatever their orientation.
  EXPECT_EQ(c.cols, 1);
  EXPECT_EQ(Values(c), (std::vector<double>{3, 7, 3, 2}));
  EXPECT_EQ(a.Convolve(CMatrix()).rows, 0);
  EXPECT_EQ(a.Convolve(CMatrix(), out), 0);
}

TEST(MatrixTest, ByteArithmeticWraps) {
  CByteMatrix a(1, 4), b(1, 4);
  const unsigned char av[] = {200, 0, 16, 7}, bv[] = {100, 1, 16, 0};
  std::copy_n(av, 4, a.data.get());
  std::copy_n(bv, 4, b.data.get());
  auto values = [](const CByteMatrix& m) {
    return std::vector<int>(m.data.get(), m.data.get() + m.Count());
  };
  // 200 + 100 = 300 wraps to 44.
  EXPECT_EQ(values(a + b), (std::vector<int>{44, 1, 32, 7}));
  // 0 - 1 wraps to 255.
  EXPECT_EQ(values(a - b), (std::vector<int>{100, 255, 0, 7}));
  // 200 * 100 = 20000 = 78 * 256 + 32; 16 * 16 = 256 wraps to 0.
  EXPECT_EQ(values(a.ElemMul(b)), (std::vector<int>{32, 0, 0, 0}));
  // Negation wraps: -200 is 56, -16 is 240, -7 is 249.
  EXPECT_EQ(values(-a), (std::vector<int>{56, 0, 240, 249}));
  // A zero divisor gives 0 rather than a trap.
  EXPECT_EQ(values(a.ElemDiv(b)), (std::vector<int>{2, 0, 1, 0}));
  EXPECT_EQ(values(a / static_cast<unsigned char>(0)), (std::vector<int>{0, 0, 0, 0}));
  // The dot product 20000 + 0 + 256 + 0 = 20256 reduces to 32.
  EXPECT_EQ(values(a * b.Transpose()), (std::vector<int>{(20000 + 256) % 256}));
  EXPECT_EQ(values(a.RowMeans()), (std::vector<int>{55}));  // 223 / 4 truncated
  // Mean works in double, so 223 / 4 keeps its fraction.
  EXPECT_DOUBLE_EQ(a.Mean(), 55.75);
}

TEST(MatrixTest, BSplineBasis) {
  CBSplineBasis B;
  EXPECT_TRUE(B.Is4x4());
  // Row 1 is (3, -6, 3, 0) divided by 6.
  EXPECT_EQ(Values(B.Row(1)), (std::vector<double>{0.5, -1, 0.5, 0}));
  EXPECT_DOUBLE_EQ(B.data[12], 1.0 / 6);
  EXPECT_DOUBLE_EQ(B.data[13], 2.0 / 3);
  EXPECT_DOUBLE_EQ(B.data[14], 1.0 / 6);
  EXPECT_EQ(B.data[15], 0);
  // The basis functions sum to one at every parameter.
  CMatrix sums = B * CMatrix(4, 1, 1.0);
  // Each product element is a row sum: rows 0..2 cancel to 0, the last is 1/6 + 2/3 + 1/6 + 0 = 1.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(sums.data[i], i == 3 ? 1 : 0, 1e-15);
}

// --- archive forms ---

std::string StoreText(CMatrix& m) {
  std::ostringstream out;
  CArchive ar(out);
  m.SerializeText(ar);
  return out.str();
}

TEST(MatrixTest, IdentityTextRoundTrip) {
  CMatrix id(2, 2);
  id.SetIdentity(1);
  // 1.000000e+00 is exactly ten characters, so no padding appears; each row ends in a newline,
  // then one empty line.
  const std::string text = "1.000000e+00 0.000000e+00 \n0.000000e+00 1.000000e+00 \n\n";
  EXPECT_EQ(StoreText(id), text);

  // Three-digit exponents load as well.
  for (const std::string& file : {text, std::string("1.000000e+000 0.000000e+000 \n"
                                                    "0.000000e+000 1.000000e+000 \n\n")}) {
    std::istringstream in(file + "next");
    CArchive ar(in);
    // Filled with 5 so any element the load missed would show.
    CMatrix m(2, 2, 5.0);
    m.SerializeText(ar);
    EXPECT_EQ(Values(m), (std::vector<double>{1, 0, 0, 1}));
    std::string line;
    ASSERT_TRUE(ar.ReadString(line));
    EXPECT_EQ(line, "");  // the closing empty line is left for the next reader
  }
}

TEST(MatrixTest, TextWidthAndSignedValues) {
  CMatrix m = Make(1, 3, {-1234.5, 0.000125, NAN});
  std::string text = StoreText(m);
  // -1.234500e+03 is thirteen characters, wider than ten, so it is written unpadded.
  EXPECT_EQ(text.substr(0, 27), "-1.234500e+03 1.250000e-04 ");
  EXPECT_EQ(text.substr(27), "       nan \n\n");  // a short word is padded to ten places
}

TEST(MatrixTest, TextLoadStopsAtFirstUnreadableNumber) {
  struct Case {
    std::string text;
    std::vector<double> expected;
  };
  // Each line supplies one row of three numbers; loading stops at the first unreadable number or
  // missing line, so elements not reached keep the 9 they were filled with.
  const Case cases[] = {
      {"1 2 3\n4 5 6\n", {1, 2, 3, 4, 5, 6}},
      {" \t1.5\t-2e1   +3\n", {1.5, -20, 3, 9, 9, 9}},
      {"1 2\n4 5 6\n", {1, 2, 9, 9, 9, 9}},  // short line ends the load
      {"1 x 3\n4 5 6\n", {1, 9, 9, 9, 9, 9}},
      {"1 2 3\n", {1, 2, 3, 9, 9, 9}},           // no second line
      {"1,5 2 3\n4 5 6\n", {1, 2, 3, 4, 5, 6}},  // the rest of a word is skipped
      {"", {9, 9, 9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    CArchive ar(in);
    CMatrix m(2, 3, 9.0);
    m.SerializeText(ar);
    EXPECT_EQ(Values(m), c.expected) << c.text;
  }
}

TEST(MatrixTest, ByteTextLoadTruncatesAndWraps) {
  // Values truncate toward zero, then wrap modulo 256: 300.7 gives 300 then 44, -1.5 gives -1 then
  // 255, 255.9 gives 255, -256 gives 0, 65537 gives 1; 1e300 is expected to load as 0.
  std::istringstream in("300.7 -1.5 2.559000e+002 -2.560000e+02 6.553700e+04 1e300\n\n");
  CArchive ar(in);
  CByteMatrix m(1, 6, 0);
  m.SerializeText(ar);
  EXPECT_EQ(std::vector<int>(m.data.get(), m.data.get() + 6),
            (std::vector<int>{44, 255, 255, 0, 1, 0}));

  CByteMatrix b(1, 2);
  b.data[0] = 7;
  b.data[1] = 255;
  std::ostringstream out;
  CArchive st(out);
  b.SerializeText(st);
  // Byte elements are written in the same floating-point text form as doubles.
  EXPECT_EQ(out.str(), "7.000000e+00 2.550000e+02 \n\n");
}

TEST(MatrixTest, BinaryRecords) {
  CMatrix m = Make(1, 2, {1.0, -2.0});
  std::ostringstream out;
  {
    CArchive ar(out);
    m.Serialize(ar);
    CByteMatrix b(2, 1);
    b.data[0] = 7;
    b.data[1] = 255;
    b.Serialize(ar);
    CMatrix empty;
    empty.Serialize(ar);
  }
  // Three records back to back: the 1 x 2 double matrix (8-byte header, 16 element bytes), the 2 x
  // 1 byte matrix (8 + 2) and the empty matrix (header only), 42 bytes in all.
  const std::string expected =
      ByteString({1, 0, 0,    0, 2, 0, 0, 0, 0, 0, 0, 0, 0,   0, 0xF0, 0x3F, 0, 0, 0, 0, 0,
                  0, 0, 0xC0, 2, 0, 0, 0, 1, 0, 0, 0, 7, 255, 0, 0,    0,    0, 0, 0, 0, 0});
  EXPECT_EQ(out.str(), expected);

  // The trailing Z shows each load stops exactly at the end of its record.
  std::istringstream in(expected + "Z");
  CArchive ar(in);
  CMatrix m2;
  m2.Serialize(ar);
  EXPECT_EQ(Values(m2), (std::vector<double>{1, -2}));
  CByteMatrix b2;
  b2.Serialize(ar);
  ASSERT_EQ(b2.rows, 2);
  EXPECT_EQ(b2.data[1], 255);
  CMatrix e(3, 3);
  e.Serialize(ar);  // the 0 x 0 record: empty, no element bytes consumed
  EXPECT_EQ(e.rows, 0);
  uint8_t next = 0;
  ASSERT_TRUE(ar.ReadByte(next));
  EXPECT_EQ(next, 'Z');
  EXPECT_FALSE(ar.Failed());
}

TEST(MatrixTest, BadBinaryRecordsLoadEmpty) {
  // Each case is a header whose elements are absent or incomplete, or a header cut short; every
  // one must clear the matrix and fail the archive.
  const std::string cases[] = {
      ByteString({1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}),  // one element short
      ByteString({0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 1, 2, 3}),           // 4 G elements announced
      ByteString({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}),
      ByteString({1, 0, 0}),
  };
  for (const std::string& c : cases) {
    std::istringstream in(c);
    CArchive ar(in);
    CMatrix m(2, 2, 1.0);
    m.Serialize(ar);
    EXPECT_EQ(m.rows, 0);
    EXPECT_EQ(m.data, nullptr);
    EXPECT_TRUE(ar.Failed());
  }
  // A stream that cannot tell its length: a huge header fails on the missing data
  // without first allocating what it announces.
  struct Pipe : std::streambuf {
    explicit Pipe(std::string s) : text(std::move(s)) {
      // The get area spans the whole string, so reads are served from it until it runs out.
      setg(text.data(), text.data(), text.data() + text.size());
    }
    std::string text;
  };
  for (const std::string& c :
       {ByteString({0x40, 0x9C, 0, 0, 0x40, 0x9C, 0, 0, 1, 2, 3, 4}),
        ByteString({1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})}) {
    Pipe pipe(c);
    std::istream in(&pipe);
    CArchive ar(in);
    ASSERT_EQ(ar.BytesRemaining(), -1);
    CMatrix m(2, 2, 1.0);
    m.Serialize(ar);
    EXPECT_EQ(m.rows, 0);
    EXPECT_TRUE(ar.Failed());
  }
  // A negative size is an empty record, as a stored 0 x 0 one.
  std::istringstream in(ByteString({0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}));
  CArchive ar(in);
  CMatrix m(2, 2, 1.0);
  m.Serialize(ar);
  EXPECT_EQ(m.rows, 0);
  EXPECT_FALSE(ar.Failed());
}

TEST(MatrixTest, GarbageLoadsWithoutHarm) {
  std::mt19937 rng(9);
  const std::string alphabet = "0123456789+-.eE \t\nxinfa\r";
  for (int round = 0; round < 500; ++round) {
    std::string text(rng() % 80, ' ');
    // Odd rounds draw from characters that build numbers and words; even rounds use arbitrary
    // bytes.
    for (char& ch : text) ch = round % 2 ? alphabet[rng() % alphabet.size()] : char(rng());
    {
      std::istringstream in(text);
      CArchive ar(in);
      CMatrix m(3, 4, 0.0);
      m.SerializeText(ar);
      CByteMatrix b(2, 2, 0);
      b.SerializeText(ar);
      // Text loading never changes a size, so the counts stay 12 + 4.
      EXPECT_EQ(m.Count() + b.Count(), 16);
    }
    // The same bytes read as binary records: each loaded element consumed one or eight input
    // bytes, so loaded elements cannot exceed the input length.
    std::istringstream in(text);
    CArchive ar(in);
    CByteMatrix b;
    b.Serialize(ar);
    CMatrix m;
    m.Serialize(ar);
    EXPECT_LE(b.Count() + 8 * m.Count(), static_cast<long long>(text.size()));
  }
}

TEST(MatrixTest, DumpText) {
  // %7.4lf pads 1.0000 to seven places with one space; -2.5000 already fills seven and 40.0000
  // exactly seven.
  EXPECT_EQ(Make(2, 2, {1, -2.5, 3, 40}).DumpText(),
            "{{ 1.0000,\t-2.5000},\n{ 3.0000,\t40.0000}\n}\n");
  // An empty matrix has no rows, so only the outer braces and final newline remain.
  EXPECT_EQ(CMatrix().DumpText(), "{}\n");
}

}  // namespace

}  // namespace lumora
