/*
 * Splits path text at its last "/" or "\\" and derives from that the folder, file name, title,
 * extension, companion names and a project's stored image paths. All of it works on text alone
 * except IsRegularFile, which asks the file system.
 */
#include "project/file_path.h"

#include <filesystem>

namespace lumora {

namespace {

// Position of the last separator, or npos.
size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path give false instead of throwing.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string FilePath::GetDirectory() const {
  size_t pos = LastSeparator(path_);
  // pos 0 is the root separator: "/file.bmp" gives an empty folder, not "/".
  if (pos == std::string::npos || pos == 0) return {};
  return path_.substr(0, pos);
}

std::string FilePath::GetFileName() const {
  size_t pos = LastSeparator(path_);
  if (pos == std::string::npos) return path_;
  return path_.substr(pos + 1);
}

std::string FilePath::GetTitle() const {
  std::string name = GetFileName();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  return name.substr(0, dot);  // empty for ".hidden"
}

std::string FilePath::GetExtension() const {
  // Only a dot inside the file name starts an extension: "/a.b/noext" has none.
  std::string name = GetFileName();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return name.substr(dot + 1);
}

std::string DirectoryPrefix(const std::string& path) {
  size_t pos = LastSeparator(path);
  if (pos == std::string::npos) return {};
  return path.substr(0, pos + 1);
}

std::string CompanionPath(const std::string& imagePath, const char* extension) {
  return DirectoryPrefix(imagePath) + FilePath(imagePath).GetTitle() + extension;
}

std::string MakeRelativePath(const std::string& imagePath, const std::string& projectPath) {
  std::string dir = FilePath(projectPath).GetDirectory();
  // Example: image "/work/shots/a.jpg" with project "/work/p.opj" gives dir "/work"; the prefix
  // matches and the next character is '/', so the result is "./shots/a.jpg".
  if (dir.empty() || imagePath.size() <= dir.size() || imagePath.compare(0, dir.size(), dir) != 0)
    return imagePath;
  // For "/proj2/a.jpg" under "/proj" the character after the prefix is '2', so the path is kept
  // unchanged.
  if (!IsPathSeparator(imagePath[dir.size()])) return imagePath;
  std::string stored = ".";
  stored.append(imagePath, dir.size(), std::string::npos);
  return stored;
}

std::string MakeAbsolutePath(const std::string& stored, const std::string& projectPath) {
  if (stored.size() < 2 || stored[0] != '.' || !IsPathSeparator(stored[1])) return stored;
  std::string prefix = DirectoryPrefix(projectPath);
  // A project path with no folder gives an empty prefix, and the rest is then joined with '/'.
  char separator = prefix.empty() ? '/' : prefix.back();
  std::string rest = stored.substr(2);
  for (char& c : rest)
    if (IsPathSeparator(c)) c = separator;
  return prefix + rest;
}

}  // namespace lumora
