/*
 * Exercises RecentFileList and AbbreviatePath only through their public calls. It covers the
 * order, capacity and removal rules of the list, the accelerator prefix and doubled "&" of its
 * captions, and the shortening of slash and backslash paths, including names too long to shorten
 * at all.
 */
#include "app/recent_files.h"

#include <gtest/gtest.h>

namespace lumora {

namespace {

using Paths = std::vector<std::string>;

TEST(RecentFilesTest, MostRecentFirstAtMostFour) {
  RecentFileList list;
  EXPECT_EQ(list.Capacity(), 4);
  // Five adds into the default capacity of four, so the first path added, /a.opj, falls off the
  // end.
  for (const char* path : {"/a.opj", "/b.opj", "/c.opj", "/d.opj", "/e.opj"}) list.Add(path);
  EXPECT_EQ(list.Entries(), (Paths{"/e.opj", "/d.opj", "/c.opj", "/b.opj"}));
  list.Add("/c.opj");  // moves up, no duplicate
  EXPECT_EQ(list.Entries(), (Paths{"/c.opj", "/e.opj", "/d.opj", "/b.opj"}));
  list.Add("");
  list.Remove(1);
  // After Remove(1) three entries are left, so index 4 and index -1 are both out of range and
  // change nothing.
  list.Remove(4);
  list.Remove(-1);
  EXPECT_EQ(list.Entries(), (Paths{"/c.opj", "/d.opj", "/b.opj"}));
  // The empty path and the second /x.opj are dropped, and /v.opj is the fifth distinct path, one
  // past the capacity.
  list.Assign({"/x.opj", "", "/y.opj", "/x.opj", "/z.opj", "/w.opj", "/v.opj"});
  EXPECT_EQ(list.Entries(), (Paths{"/x.opj", "/y.opj", "/z.opj", "/w.opj"}));
}

TEST(RecentFilesTest, MenuCaptions) {
  RecentFileList list;
  list.Add("/home/user/projects/2026/december/scenes/teapot.opj");
  list.Add("/tmp/R&D.opj");
  EXPECT_EQ(list.MenuCaption(0), "&1 /tmp/R&&D.opj");
  EXPECT_EQ(list.MenuCaption(1), "&2 /home/.../scenes/teapot.opj");
  EXPECT_EQ(list.MenuCaption(2), "");
}

TEST(RecentFilesTest, AbbreviatedPaths) {
  struct Case {
    const char* path;
    size_t max;
    const char* shown;
  };
  const Case cases[] = {
      {"/short/a.opj", 30, "/short/a.opj"},
      {"/home/user/projects/2026/december/scenes/teapot.opj", 30, "/home/.../scenes/teapot.opj"},
      {"/home/user/projects/2026/december/scenes/teapot.opj", 40,
       "/home/.../december/scenes/teapot.opj"},
      {"D:\\data\\very long folder name\\more\\shot.opj", 30, "D:\\data\\...\\more\\shot.opj"},
      {"/home/user/a-file-name-that-is-far-too-long.opj", 30,
       "a-file-name-that-is-far-too-long.opj"},
      {"no-folder-but-a-long-long-long-name.opj", 20, "no-folder-but-a-long-long-long-name.opj"},
  };
  // Streaming the input path into the failure message tells the failing case apart among the six.
  for (const Case& c : cases) EXPECT_EQ(AbbreviatePath(c.path, c.max), c.shown) << c.path;
}

}  // namespace

}  // namespace lumora
