/*
 * Keeps paths most recent first, with no duplicates and at most the capacity (one or more), and
 * formats them for a menu. Long paths are shortened to the root, the first folder and as many
 * trailing folders as fit.
 */
#include "app/recent_files.h"

#include <algorithm>

#include "project/file_path.h"

namespace lumora {

RecentFileList::RecentFileList(int capacity) : capacity_(std::max(capacity, 1)) {}

void RecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  // An equal path is taken out before inserting, so adding it again moves it to the front.
  entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
  entries_.insert(entries_.begin(), path);
  if (static_cast<int>(entries_.size()) > capacity_) entries_.resize(capacity_);
}

void RecentFileList::Remove(int index) {
  if (index >= 0 && index < static_cast<int>(entries_.size()))
    entries_.erase(entries_.begin() + index);
}

void RecentFileList::Assign(const std::vector<std::string>& paths) {
  entries_.clear();
  // Added last to first so that paths[0] ends at the front: with capacity 2, {a, b, c} gives a, b.
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) Add(*it);
}

std::string RecentFileList::MenuCaption(int index, size_t maxLength) const {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return std::string();
  std::string shown;
  for (char c : AbbreviatePath(entries_[index], maxLength)) {
    shown += c;
    // Doubled so the menu shows a literal ampersand; the leading &1 makes the number the
    // accelerator.
    if (c == '&') shown += '&';
  }
  return "&" + std::to_string(index + 1) + " " + shown;
}

std::string AbbreviatePath(const std::string& path, size_t maxLength) {
  if (path.size() <= maxLength) return path;
  // Split into parts, keeping the separators with the part they end.
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    part += c;
    if (IsPathSeparator(c)) {
      parts.push_back(part);
      part.clear();
    }
  }
  const std::string fileName = part;
  // Without a separator the name is returned whole, even past maxLength.
  if (parts.empty()) return fileName;
  // The head: the root and the first folder ("/home/" or "D:\data\").
  std::string head = parts[0];
  size_t next = 1;
  // A bare root (/ or D:\) takes in the next folder too.
  const bool rootOnly = head.size() == 1 || (head.size() == 3 && head[1] == ':');
  if (rootOnly && parts.size() > 1) head += parts[next++];
  const char separator = parts.back().back();
  std::string tail = fileName;
  // For /home/user/projects/photos/a.jpg and 24, photos/ fits (22 characters) but projects/ does
  // not, giving /home/.../photos/a.jpg.
  for (size_t i = parts.size(); i > next; --i) {
    const std::string longer = parts[i - 1] + tail;
    if (head.size() + 4 + longer.size() > maxLength) break;
    tail = longer;
  }
  const std::string shortened = head + "..." + separator + tail;
  // If even head, dots and file name are too long, only the file name is left.
  return shortened.size() <= maxLength ? shortened : fileName;
}

}  // namespace lumora
