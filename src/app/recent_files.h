#pragma once

#include <string>
#include <vector>

namespace lumora {

// The recent-file list of the File menu: the most recent first, at most
// `capacity` entries, no entry twice.
class RecentFileList {
 public:
  explicit RecentFileList(int capacity = 4);

  // Puts the path first (moving it up when it is already listed) and drops what
  // falls off the end. An empty path is ignored.
  void Add(const std::string& path);
  // Removes entry i; out-of-range indices are ignored.
  void Remove(int index);
  // Replaces the list, keeping its order (duplicates and empties dropped, trimmed).
  void Assign(const std::vector<std::string>& paths);

  const std::vector<std::string>& Entries() const { return entries_; }
  int Capacity() const { return capacity_; }

  // The menu caption of entry i: "&1 " plus the path, shortened to about
  // `maxLength` characters by leaving out folders in the middle ("/home/.../a.opj"),
  // with "&" doubled so that it shows. Empty for an out-of-range index.
  std::string MenuCaption(int index, size_t maxLength = 30) const;

 private:
  int capacity_;
  std::vector<std::string> entries_;
};

// A path shortened for display: the first folder, "...", and as many of the last
// parts as fit in maxLength; the file name alone when even that is too long.
std::string AbbreviatePath(const std::string& path, size_t maxLength);

}  // namespace lumora
