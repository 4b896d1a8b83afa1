/*
 * Exercises the atomic save path in scratch folders: each test saves through WriteFileAtomically
 * or WriteViaTemporary and then inspects the target's content, its mode bits and the folder's
 * entry count. A leftover temporary shows only as an extra directory entry, so the counts are what
 * prove that failed saves clean up. The Write and FileCount helpers shorten the repeated calls.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <new>
#include <string>
#include <vector>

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
  // One entry, the target: the failed WriteStream left its temporary to the AtomicReplacement
  // destructor, whose Discard removed it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // A writer by name that writes nothing fails too.
  EXPECT_FALSE(WriteViaTemporary(target, [](const std::string&) { return true; }));
  // A folder that does not exist cannot be written.
  EXPECT_FALSE(WriteFileAtomically((dir / "no" / "p.opj").string(),
                                   [](std::ostream& out) { return !!(out << "x"); }));
  // None of the failures above touched the target, so a later save still replaces it.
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
  // The exception leaves the function while its AtomicReplacement is on the stack, so the
  // destructor removes the temporary during unwinding; the cast only drops the nodiscard result.
  EXPECT_THROW(static_cast<void>(WriteFileAtomically(target, halfThenNoMemory)), std::bad_alloc);
  EXPECT_THROW(static_cast<void>(WriteViaTemporary(target, fileThenNoMemory)), std::bad_alloc);
  EXPECT_EQ(test::ReadFile(target), "old");
  // One entry again: neither half-written temporary survived.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

bool Write(const std::string& path, const std::string& text) {
  return WriteFileAtomically(path, [&](std::ostream& out) { return !!(out << text); });
}

int FileCount(const std::filesystem::path& dir) {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir),
                                        std::filesystem::directory_iterator()));
}

TEST(AtomicFileTest, ReplacedFileKeepsItsPermissionBits) {
  test::ScratchFolder folder("atomic_mode");
  const std::string target = folder / "run.sh";
  // 0444 checks that a read-only target is still replaced, since rename needs write permission on
  // the folder, not on the file.
  for (mode_t mode : {0640, 0755, 0600, 0444}) {
    ASSERT_TRUE(Write(target, "old"));
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(Write(target, "new"));
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask keeps only the permission, setuid, setgid and sticky bits, leaving out the file
    // type bits of st_mode.
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(test::ReadFile(target), "new");
    // Resets the mode so every round starts from the same bits before its own chmod.
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  }
}

TEST(AtomicFileTest, SymbolicLinkStaysAndItsTargetIsReplaced) {
  namespace fs = std::filesystem;
  test::ScratchFolder folder("atomic_link");
  fs::create_directories(folder.Path() / "real");
  const std::string real = folder / "real/data.pa";
  ASSERT_TRUE(Write(real, "old"));
  // A relative link to a relative link to the file.
  fs::create_symlink("real/data.pa", folder.Path() / "hop.pa");
  fs::create_symlink("hop.pa", folder.Path() / "link.pa");
  // FollowLinks walks link.pa to hop.pa to real/data.pa, joining each relative target to the
  // folder of the link it came from, so the temporary is made and renamed inside real/ and both
  // links stay links.
  ASSERT_TRUE(Write(folder / "link.pa", "new"));
  EXPECT_TRUE(fs::is_symlink(folder.Path() / "link.pa"));
  EXPECT_TRUE(fs::is_symlink(folder.Path() / "hop.pa"));
  EXPECT_EQ(test::ReadFile(real), "new");
  // Three entries, the folder real and the two links; no temporary is left beside them.
  EXPECT_EQ(FileCount(folder.Path()), 3);
  EXPECT_EQ(FileCount(folder.Path() / "real"), 1);
  // A dangling link creates its target.
  fs::create_symlink("real/later.pa", folder.Path() / "dangling.pa");
  // The walk stops at real/later.pa because a missing path is no link, so the save creates that
  // file and leaves the link dangling no more.
  ASSERT_TRUE(Write(folder / "dangling.pa", "made"));
  EXPECT_TRUE(fs::is_symlink(folder.Path() / "dangling.pa"));
  EXPECT_EQ(test::ReadFile(folder / "real/later.pa"), "made");
}

TEST(AtomicFileTest, FolderAsTargetFailsAndLeavesNothing) {
  namespace fs = std::filesystem;
  test::ScratchFolder folder("atomic_folder");
  fs::create_directories(folder.Path() / "image.bmp");
  // The constructor returns before naming a temporary when the target is a folder, so the
  // replacement is not Ready and both writers fail without creating anything.
  EXPECT_FALSE(Write(folder / "image.bmp", "x"));
  EXPECT_FALSE(WriteViaTemporary(folder / "image.bmp", [](const std::string& temp) {
    test::WriteFile(temp, "x");
    return true;
  }));
  EXPECT_TRUE(fs::is_directory(folder.Path() / "image.bmp"));
  EXPECT_EQ(FileCount(folder.Path()), 1);
  // An empty path leaves the replacement without target or temporary, so the save fails at once.
  EXPECT_FALSE(Write("", "x"));
}

TEST(AtomicFileTest, TemporariesOfKilledSavesGoAtTheNextSave) {
  namespace fs = std::filesystem;
  test::ScratchFolder folder("atomic_stale");
  // A process that has ended: its pid names no live process.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string self = std::to_string(::getpid());
  // pid 1 is always a running process, and kill either succeeds or fails with EPERM, both counted
  // as alive; the last four names lack the counter, a numeric pid or the ".~" prefix and are not
  // taken as temporaries.
  for (const std::string& name : std::vector<std::string>{
           ".~" + dead + "_0.p.opj", ".~" + dead + "_17.other.bmp",  // killed saves: removed
           ".~1_3.p.opj",                                            // a live process's: kept
           ".~" + self + "_9.p.opj",                                 // this process's: kept
           ".~" + dead + ".p.opj", ".~x_1.p.opj", "~" + dead + "_1.p.opj", "notes.txt"})
    test::WriteFile(folder / name, "left");
  // The save's constructor sweeps the folder with RemoveStaleTemporaries before naming its own
  // temporary.
  ASSERT_TRUE(Write(folder / "p.opj", "saved"));
  EXPECT_FALSE(fs::exists(folder / (".~" + dead + "_0.p.opj")));
  EXPECT_FALSE(fs::exists(folder / (".~" + dead + "_17.other.bmp")));
  EXPECT_EQ(FileCount(folder.Path()), 7);  // the six kept and the save
  EXPECT_EQ(test::ReadFile(folder / "p.opj"), "saved");
}

}  // namespace

}  // namespace lumora
