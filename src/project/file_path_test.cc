#include "project/file_path.h"

#include <gtest/gtest.h>

namespace lumora {

namespace {

struct QueryCase {
  const char* path;
  const char* directory;
  const char* fileName;
  const char* title;
  const char* extension;
};

TEST(FilePathTest, Queries) {
  const QueryCase cases[] = {
      {"D:\\data\\shot.old.jpg", "D:\\data", "shot.old.jpg", "shot.old", "jpg"},
      {"D:\\data\\.hidden", "D:\\data", ".hidden", "", "hidden"},
      {"D:\\data\\noext", "D:\\data", "noext", "noext", ""},
      {"\\file.bmp", "", "file.bmp", "file", "bmp"},
      {"/file.bmp", "", "file.bmp", "file", "bmp"},
      {"D:\\data\\file.", "D:\\data", "file.", "file", ""},
      {"/home/u/p/", "/home/u/p", "", "", ""},
      {"plain.png", "", "plain.png", "plain", "png"},
      {"/a.b/noext", "/a.b", "noext", "noext", ""},
      {"/mixed\\dir/x.y\\a.pgm", "/mixed\\dir/x.y", "a.pgm", "a", "pgm"},
      {"", "", "", "", ""},
  };
  for (const QueryCase& c : cases) {
    FilePath path(c.path);
    EXPECT_EQ(path.GetDirectory(), c.directory) << c.path;
    EXPECT_EQ(path.GetFileName(), c.fileName) << c.path;
    EXPECT_EQ(path.GetTitle(), c.title) << c.path;
    EXPECT_EQ(path.GetExtension(), c.extension) << c.path;
    EXPECT_EQ(path.Text(), c.path);  // queries leave the path alone
  }
}

TEST(FilePathTest, CompanionNames) {
  EXPECT_EQ(CompanionPath("D:\\p\\a.bmp", ".pa"), "D:\\p\\a.pa");
  EXPECT_EQ(CompanionPath("D:\\p\\a.bmp", ".snk"), "D:\\p\\a.snk");
  EXPECT_EQ(CompanionPath("/work/shots/a.b.jpg", ".sa"), "/work/shots/a.b.sa");
  EXPECT_EQ(CompanionPath("/a.bmp", ".pa"), "/a.pa");  // root keeps its separator
  EXPECT_EQ(CompanionPath("a.bmp", ".pa"), "a.pa");
  EXPECT_EQ(CompanionPath("/p/noext", ".pa"), "/p/noext.pa");
}

struct StoreCase {
  const char* image;
  const char* project;
  const char* stored;
  const char* resolved;  // what the stored line reads back as
};

TEST(FilePathTest, RelativeStoringAndResolving) {
  const StoreCase cases[] = {
      // inside the project folder, below it, outside it
      {"/work/p_0.jpg", "/work/p.opj", "./p_0.jpg", "/work/p_0.jpg"},
      {"/work/shots/a_00.jpg", "/work/p.opj", "./shots/a_00.jpg", "/work/shots/a_00.jpg"},
      {"/pics/x.bmp", "/work/p.opj", "/pics/x.bmp", "/pics/x.bmp"},
      {"/wor/x.bmp", "/work/p.opj", "/wor/x.bmp", "/wor/x.bmp"},
      // sibling folder whose name starts with the project folder's name
      {"/proj2/a.jpg", "/proj/p.opj", "/proj2/a.jpg", "/proj2/a.jpg"},
      // case-sensitive comparison
      {"/Work/a.jpg", "/work/p.opj", "/Work/a.jpg", "/Work/a.jpg"},
      // the project at the file-system root: no folder part, stored unchanged
      {"/img/a.jpg", "/p.opj", "/img/a.jpg", "/img/a.jpg"},
      // at the root of a drive the folder is "D:"
      {"D:\\img\\a.jpg", "D:\\p.opj", ".\\img\\a.jpg", "D:\\img\\a.jpg"},
      {"D:\\work\\p_0.jpg", "D:\\work\\p.opj", ".\\p_0.jpg", "D:\\work\\p_0.jpg"},
      {"E:\\pics\\x.bmp", "D:\\work\\p.opj", "E:\\pics\\x.bmp", "E:\\pics\\x.bmp"},
      // the project folder itself is no image below it
      {"/work", "/work/p.opj", "/work", "/work"},
  };
  for (const StoreCase& c : cases) {
    std::string stored = MakeRelativePath(c.image, c.project);
    EXPECT_EQ(stored, c.stored) << c.image;
    EXPECT_EQ(MakeAbsolutePath(stored, c.project), c.resolved) << c.image;
  }
}

TEST(FilePathTest, BackslashLinesResolveAgainstSlashProject) {
  // A project written with backslashes, opened from a folder with slashes.
  EXPECT_EQ(MakeAbsolutePath(".\\a_00.jpg", "/home/u/proj/p.opj"), "/home/u/proj/a_00.jpg");
  EXPECT_EQ(MakeAbsolutePath(".\\shots\\a.jpg", "/home/u/proj/p.opj"), "/home/u/proj/shots/a.jpg");
  EXPECT_EQ(MakeAbsolutePath("./a.jpg", "/p.opj"), "/a.jpg");
  // Anything that is not ".\" or "./" stays as it is.
  EXPECT_EQ(MakeAbsolutePath("", "/home/p.opj"), "");
  EXPECT_EQ(MakeAbsolutePath(".", "/home/p.opj"), ".");
  EXPECT_EQ(MakeAbsolutePath("..\\a.jpg", "/home/p.opj"), "..\\a.jpg");
  EXPECT_EQ(MakeAbsolutePath("rel/a.jpg", "/home/p.opj"), "rel/a.jpg");
}

}  // namespace

}  // namespace lumora
