#pragma once

#include <string>

namespace lumora {

// One path text and the four queries the project needs on it. Both "/" and "\\"
// count as separators, so project files and paths written on the system the
// project came from still split correctly; the paths we write ourselves use "/".
// Every query returns a new text and leaves the path unchanged.
class FilePath {
 public:
  FilePath() = default;
  FilePath(std::string path) : path_(std::move(path)) {}   // NOLINT: a path is its text
  FilePath(const char* path) : path_(path ? path : "") {}  // NOLINT
  virtual ~FilePath() = default;

  const std::string& Text() const { return path_; }
  bool IsEmpty() const { return path_.empty(); }

  // The text before the last separator; empty when there is none or when the last
  // separator is the first character ("/file.bmp").
  virtual std::string GetDirectory() const;
  // The text after the last separator (empty when the path ends with one); the
  // whole path when there is no separator.
  virtual std::string GetFileName() const;
  // GetFileName cut before its last dot; empty when that dot is the file name's
  // first character (".hidden"); the whole file name when it has no dot.
  virtual std::string GetTitle() const;
  // The text after the last dot of the file name; empty when there is no dot or
  // the dot is the last character.
  virtual std::string GetExtension() const;

  bool operator==(const FilePath& other) const { return path_ == other.path_; }

 private:
  std::string path_;
};

bool IsPathSeparator(char c);

// True for an existing plain file. Only such files are opened: a folder fails at
// once, and a FIFO or device could block the reader forever.
bool IsRegularFile(const std::string& path);

// The path up to and including its last separator ("/data/" for "/data/a.bmp",
// "/" for "/a.bmp"), or empty when it has none. Unlike GetDirectory it keeps the
// root, so names built on it stay in the image's folder even at the root.
std::string DirectoryPrefix(const std::string& path);

// The companion file of an image: same folder, same title, another extension
// (".pa", ".snk", ".sa"). "/p/a.bmp" gives "/p/a.pa"; a bare "a.bmp" gives "a.pa".
std::string CompanionPath(const std::string& imagePath, const char* extension);

// The stored form of an image path in a project file: "." plus the rest when the
// image lies in the project's folder or below it ("./shots/a.jpg"), otherwise the
// path unchanged. The comparison is exact and case-sensitive; an image in a
// sibling folder whose name merely starts with the project folder's name is not
// inside it and is stored unchanged.
std::string MakeRelativePath(const std::string& imagePath, const std::string& projectPath);

// The inverse: a stored line beginning with "./" or ".\\" is resolved against the
// project's folder (its remaining separators become the folder's separator);
// anything else is returned unchanged.
std::string MakeAbsolutePath(const std::string& stored, const std::string& projectPath);

}  // namespace lumora
