#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <new>

#include "testing/files.h"

namespace lumora {

namespace {

TEST(AtomicFileTest, FailedWriteKeepsThePreviousFile) {
  namespace fs = std::filesystem;
  test::ScratchFolder folder("atomic");
  const fs::path& dir = folder.Path();
  std::string target = folder / "p.opj";
  ASSERT_TRUE(WriteFileAtomically(target, [](std::ostream& out) { return !!(out << "old\n"); }));
  // A writer that gives up half-way leaves the old file and no temporary.
  EXPECT_FALSE(WriteFileAtomically(target, [](std::ostream& out) {
    out << "half";
    return false;
  }));
  EXPECT_EQ(test::ReadFile(target), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // A writer by name that writes nothing fails too.
  EXPECT_FALSE(WriteViaTemporary(target, [](const std::string&) { return true; }));
  // A folder that does not exist cannot be written.
  EXPECT_FALSE(WriteFileAtomically((dir / "no" / "p.opj").string(),
                                   [](std::ostream& out) { return !!(out << "x"); }));
  ASSERT_TRUE(WriteFileAtomically(target, [](std::ostream& out) { return !!(out << "new\n"); }));
  EXPECT_EQ(test::ReadFile(target), "new\n");
}

// An exception from a writer (no memory, on its way to the save that catches it)
// takes the temporary with it and leaves the previous file.
TEST(AtomicFileTest, ExceptionFromTheWriterLeavesNoTemporary) {
  namespace fs = std::filesystem;
  test::ScratchFolder folder("atomic_exception");
  const std::string target = folder / "s.snk";
  ASSERT_TRUE(WriteFileAtomically(target, [](std::ostream& out) { return !!(out << "old"); }));
  auto halfThenNoMemory = [](std::ostream& out) -> bool {
    out << "half";
    throw std::bad_alloc();
  };
  auto fileThenNoMemory = [](const std::string& temp) -> bool {
    test::WriteFile(temp, "half");
    throw std::bad_alloc();
  };
  EXPECT_THROW(static_cast<void>(WriteFileAtomically(target, halfThenNoMemory)), std::bad_alloc);
  EXPECT_THROW(static_cast<void>(WriteViaTemporary(target, fileThenNoMemory)), std::bad_alloc);
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

}  // namespace

}  // namespace lumora
