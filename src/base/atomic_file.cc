#include "base/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace lumora {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned> temporaryCounter{0};

constexpr char kTemporaryPrefix[] = ".~";

// Both separators count, as everywhere in Lumora's path handling.
size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string FolderOf(const std::string& path) {
  const size_t split = LastSeparator(path);
  return split == std::string::npos ? std::string() : path.substr(0, split + 1);
}

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link). A loop or an unreadable link ends the walk where it stands.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec)) || ec) return path;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return path;
    path = target.is_absolute() ? target.string() : (fs::path(FolderOf(path)) / target).string();
  }
  return path;
}

// fsync of a file or folder by name. Only a real input/output error counts: file
// systems that cannot flush a folder say so with other codes.
bool FlushToDisk(const std::string& path, bool folder) {
  const int fd =
      ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return folder;  // a folder we may not open still holds the rename
  const bool ok = ::fsync(fd) == 0 || errno != EIO;
  ::close(fd);
  return ok;
}

// The process number in a temporary's name (".~<pid>_<n>.<name>"), or 0 when the
// name is not one of ours.
long ProcessOfTemporary(const std::string& name) {
  if (name.compare(0, 2, kTemporaryPrefix) != 0) return 0;
  size_t i = 2;
  long pid = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000)
    pid = pid * 10 + (name[i++] - '0');
  if (i == 2 || i >= name.size() || name[i] != '_') return 0;
  const size_t counter = ++i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == counter || i >= name.size() || name[i] != '.') return 0;
  return pid;
}

}  // namespace

std::string TemporaryPathFor(const std::string& path) {
  const size_t split = LastSeparator(path);
  std::string name = split == std::string::npos ? path : path.substr(split + 1);
  // Keep the temporary's name well below the usual 255-byte limit. Its end stays
  // the target's: the PNM writer chooses P5 or P6 from the name's last characters.
  if (name.size() > 120) name.erase(0, name.size() - 120);
  return FolderOf(path) + kTemporaryPrefix + std::to_string(::getpid()) + "_" +
         std::to_string(temporaryCounter++) + "." + name;
}

int RemoveStaleTemporaries(const std::string& folder) {
  int removed = 0;
  std::error_code ec;
  const long self = ::getpid();
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const long pid = ProcessOfTemporary(name);
    if (pid <= 0 || pid == self) continue;  // not ours, or a save of this process
    // A live process (another Lumora saving into the same folder) keeps its file.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code fileError;
    if (!it->is_regular_file(fileError)) continue;
    if (fs::remove(it->path(), fileError)) ++removed;
  }
  return removed;
}

AtomicReplacement::AtomicReplacement(const std::string& path) {
  if (path.empty()) return;
  target_ = FollowLinks(path);
  std::error_code ec;
  if (fs::is_directory(target_, ec)) return;
  RemoveStaleTemporaries(FolderOf(target_));
  temporary_ = TemporaryPathFor(target_);
}

AtomicReplacement::~AtomicReplacement() { Discard(); }

void AtomicReplacement::Discard() {
  if (!done_ && !temporary_.empty()) RemoveQuietly(temporary_);
  done_ = true;
}

bool AtomicReplacement::Commit() {
  if (done_ || temporary_.empty()) return false;
  struct stat written;
  if (::stat(temporary_.c_str(), &written) != 0 || !S_ISREG(written.st_mode) ||
      !FlushToDisk(temporary_, false)) {
    Discard();
    return false;
  }
  struct stat replaced;
  if (::stat(target_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
    // Owner first (only a privileged save can), then the bits, which chown may clear.
    if (replaced.st_uid != written.st_uid || replaced.st_gid != written.st_gid)
      static_cast<void>(::chown(temporary_.c_str(), replaced.st_uid, replaced.st_gid));
    if (::chmod(temporary_.c_str(), replaced.st_mode & 07777) != 0) {
      Discard();
      return false;
    }
  }
  // rename(2) replaces the target in one step on POSIX file systems.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Discard();
    return false;
  }
  done_ = true;
  return FlushToDisk(FolderOf(target_), true);
}

bool AtomicReplacement::WriteStream(const std::function<bool(std::ostream&)>& write) {
  if (done_ || temporary_.empty()) return false;
  std::ofstream out(temporary_, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  bool ok = write(out);
  out.flush();
  ok = ok && static_cast<bool>(out);
  out.close();
  return ok && !out.fail();
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(std::ostream&)>& write) {
  AtomicReplacement replacement(path);
  return replacement.WriteStream(write) && replacement.Commit();
}

bool WriteViaTemporary(const std::string& path,
                       const std::function<bool(const std::string& tempPath)>& write) {
  AtomicReplacement replacement(path);
  if (!replacement.Ready() || !write(replacement.TemporaryPath())) return false;
  return replacement.Commit();
}

}  // namespace lumora
