#include "base/atomic_file.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace lumora {

namespace {

std::atomic<unsigned> temporaryCounter{0};

// Both separators count, as everywhere in Lumora's path handling.
size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// Removes the temporary when the write ends early, also by an exception on its way
// to the save that catches it; a committed temporary has been renamed away.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!committed_) RemoveQuietly(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& Path() const { return path_; }
  void Committed() { committed_ = true; }

 private:
  std::string path_;
  bool committed_ = false;
};

bool RenameOver(const std::string& from, const std::string& to) {
  // rename(2) replaces the target in one step on POSIX file systems.
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec) {
    RemoveQuietly(from);
    return false;
  }
  return true;
}

}  // namespace

std::string TemporaryPathFor(const std::string& path) {
  const size_t split = LastSeparator(path);
  const std::string folder = split == std::string::npos ? std::string() : path.substr(0, split + 1);
  std::string name = split == std::string::npos ? path : path.substr(split + 1);
  // Keep the temporary's name well below the usual 255-byte limit. Its end stays
  // the target's: the PNM writer chooses P5 or P6 from the name's last characters.
  if (name.size() > 120) name.erase(0, name.size() - 120);
  return folder + ".~" + std::to_string(::getpid()) + "_" + std::to_string(temporaryCounter++) +
         "." + name;
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(std::ostream&)>& write) {
  if (path.empty()) return false;
  TemporaryFile temp(TemporaryPathFor(path));
  {
    std::ofstream out(temp.Path(), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    bool ok = write(out);
    out.flush();
    ok = ok && static_cast<bool>(out);
    out.close();
    if (!ok || out.fail()) return false;
  }
  temp.Committed();
  return RenameOver(temp.Path(), path);
}

bool WriteViaTemporary(const std::string& path,
                       const std::function<bool(const std::string& tempPath)>& write) {
  if (path.empty()) return false;
  TemporaryFile temp(TemporaryPathFor(path));
  std::error_code ec;
  if (!write(temp.Path()) || !std::filesystem::is_regular_file(temp.Path(), ec)) return false;
  temp.Committed();
  return RenameOver(temp.Path(), path);
}

}  // namespace lumora
