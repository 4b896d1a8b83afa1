/*
 * Runs the project file through in-memory streams. Write returns the text WriteProjectFile
 * produced, and Read collects each path ReadProjectFile reports along with its header verdict. The
 * tests check the stored paths, the line order and the header rejection.
 */
#include "project/project_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/archive.h"

namespace lumora {

namespace {

std::string Write(const std::vector<std::string>& paths, const std::string& project) {
  std::ostringstream out;
  CArchive ar(out);
  EXPECT_TRUE(WriteProjectFile(ar, paths, project));
  return out.str();
}

struct ReadResult {
  bool compatible;
  std::vector<std::string> paths;
};

ReadResult Read(const std::string& text, const std::string& project) {
  std::istringstream in(text);
  CArchive ar(in);
  ReadResult result;
  result.compatible =
      ReadProjectFile(ar, project, [&](const std::string& p) { result.paths.push_back(p); });
  return result;
}

TEST(ProjectFileTest, WritesHeaderAndStoredPaths) {
  EXPECT_EQ(Write({}, "/work/p.opj"), "Orbatex Project, Version 1.0\n");
  // Paths under the project's folder /work are stored as "./" relative paths, while /pics/x.bmp,
  // outside it, stays absolute.
  EXPECT_EQ(Write({"/work/p_0.jpg", "/pics/x.bmp", "/work/sub/y.png"}, "/work/p.opj"),
            "Orbatex Project, Version 1.0\n./p_0.jpg\n/pics/x.bmp\n./sub/y.png\n");
}

TEST(ProjectFileTest, ReadsLinesInOrder) {
  // A CRLF header, a backslash relative path, an empty line and a final line without a newline
  // each still give one path.
  ReadResult r =
      Read("Orbatex Project, Version 1.0\r\n.\\a_00.jpg\n./b.jpg\n/abs/c.png\n\nlast-without-lf",
           "/home/u/proj/p.opj");
  ASSERT_TRUE(r.compatible);
  std::vector<std::string> expected = {"/home/u/proj/a_00.jpg", "/home/u/proj/b.jpg", "/abs/c.png",
                                       "", "last-without-lf"};
  EXPECT_EQ(r.paths, expected);  // the empty line is one (failing) image path
}

TEST(ProjectFileTest, RejectsAnyOtherHeader) {
  // Trailing space, another version, other letter case, a leading blank line, an empty file and
  // garbage are each rejected with no paths.
  for (const char* text : {"Orbatex Project, Version 1.0 \n./a.jpg\n",
                           "Orbatex Project, Version 1.1\n", "orbatex project, version 1.0\n",
                           "\nOrbatex Project, Version 1.0\n", "", "\x01\x02\xff garbage"}) {
    ReadResult r = Read(text, "/p/p.opj");
    EXPECT_FALSE(r.compatible) << text;
    EXPECT_TRUE(r.paths.empty());
  }
}

}  // namespace

}  // namespace lumora
