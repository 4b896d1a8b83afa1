/*
 * Checks CArchive's byte layout by writing into a string stream, comparing the result with
 * explicit bytes and then reading those bytes back through a loading archive. Each test builds its
 * own archive, so the class index counter and the failure flag start fresh every time.
 */
#include "base/archive.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/bytes.h"

namespace lumora {

namespace {

using test::ByteString;

TEST(ArchiveTest, ScalarsAreLittleEndian) {
  std::ostringstream out;
  CArchive ar(out);
  ar.WriteInt32(-2);
  ar.WriteUInt16(0x1234);
  ar.WriteDouble(1.5);
  EXPECT_EQ(out.str(),
            ByteString({0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
}

TEST(ArchiveTest, CountsEscapeAtFFFF) {
  std::ostringstream out;
  CArchive ar(out);
  // 0xFFFE still fits in the 16-bit form, but 0xFFFF is the escape value itself, so it goes out as
  // FF FF followed by the 32-bit 0x0000FFFF, six bytes in all.
  ar.WriteCount(0xFFFE);
  ar.WriteCount(0xFFFF);
  EXPECT_EQ(out.str(), ByteString({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
  std::istringstream in(out.str());
  CArchive ld(in);
  uint32_t a = 0, b = 0;
  EXPECT_TRUE(ld.ReadCount(a));
  EXPECT_TRUE(ld.ReadCount(b));
  EXPECT_EQ(a, 0xFFFEu);
  EXPECT_EQ(b, 0xFFFFu);
}

// Two classes sharing one index counter: the first class takes 1, its object 2,
// the second class 3, its object 4; later objects refer back by class index.
TEST(ArchiveTest, ClassReferencesShareOneCounter) {
  std::ostringstream out;
  CArchive ar(out);
  ar.WriteClassRef("CBSpline");
  ar.WriteClassRef("CCtrlPt");
  ar.WriteClassRef("CCtrlPt");
  ar.WriteClassRef("CBSpline");
  // The two back-references are 0x8000 | 3 for CCtrlPt and 0x8000 | 1 for CBSpline, each stored
  // low byte first.
  std::string expected = ByteString({0xFF, 0xFF, 0, 0, 8, 0}) + "CBSpline" +
                         ByteString({0xFF, 0xFF, 0, 0, 7, 0}) + "CCtrlPt" +
                         ByteString({3, 0x80, 1, 0x80});
  EXPECT_EQ(out.str(), expected);

  std::istringstream in(expected);
  CArchive ld(in);
  std::string name;
  for (const char* want : {"CBSpline", "CCtrlPt", "CCtrlPt", "CBSpline"}) {
    ASSERT_TRUE(ld.ReadClassRef(name));
    EXPECT_EQ(name, want);
  }
}

TEST(ArchiveTest, BadClassReferencesFail) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case must both return false and mark the archive failed; {2, 0} is a tag below 0x8000 and
  // so an object index, and 0x7FFF announces a 32-bit tag, here 1, which lacks the 0x80000000
  // class bit.
  const Case cases[] = {
      {"schema 1", ByteString({0xFF, 0xFF, 1, 0, 1, 0}) + "A"},
      {"unknown class index", ByteString({5, 0x80})},
      {"null object", ByteString({0, 0})},
      {"object back-reference", ByteString({2, 0})},
      {"truncated name", ByteString({0xFF, 0xFF, 0, 0, 9, 0}) + "CBSp"},
      {"big tag without class bit", ByteString({0xFF, 0x7F, 1, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.bytes);
    CArchive ld(in);
    std::string name = "unchanged";
    EXPECT_FALSE(ld.ReadClassRef(name)) << c.what;
    EXPECT_TRUE(ld.Failed()) << c.what;
  }
}

// Three bytes cannot fill an int32, so the read fails before touching v, and the archive stays
// failed from then on.
TEST(ArchiveTest, ShortReadFailsAndLeavesValue) {
  std::istringstream in(ByteString({1, 2, 3}));
  CArchive ld(in);
  int32_t v = 7;
  EXPECT_FALSE(ld.ReadInt32(v));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(ld.Failed());
}

// Both "\r\n" and "\n" end a line, the empty line between two "\n" comes back as "", and the last
// line without a line end is still returned; the loop stops only at end of stream.
TEST(ArchiveTest, ReadStringSplitsLines) {
  std::istringstream in("first\r\nsecond\n\nlast");
  CArchive ld(in);
  std::string line;
  std::vector<std::string> lines;
  while (ld.ReadString(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last"}));
}

TEST(ArchiveTest, BytesRemainingCountsWhatIsLeft) {
  // Five bytes minus one 16-bit read leaves 3, minus a second leaves 1.
  std::istringstream in(ByteString({1, 2, 3, 4, 5}));
  CArchive ld(in);
  uint16_t v;
  ASSERT_TRUE(ld.ReadUInt16(v));
  EXPECT_EQ(ld.BytesRemaining(), 3);
  ASSERT_TRUE(ld.ReadUInt16(v));
  EXPECT_EQ(ld.BytesRemaining(), 1);
}

}  // namespace

}  // namespace lumora
