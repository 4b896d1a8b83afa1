#pragma once

#include <functional>
#include <iosfwd>
#include <string>

// Every file the project writes goes through a temporary file in the target's own
// folder that is renamed over the target only after it was written completely and
// flushed to disk. A failed or interrupted save therefore leaves the previous file
// as it was (and at worst a stray temporary, which the next save to that folder
// removes, never a half-written target). A replaced file keeps its permission
// bits; a symbolic link keeps pointing where it did, and its target is replaced.

namespace lumora {

// One replacement in progress: the temporary to write and the file it replaces.
class AtomicReplacement {
 public:
  // Follows `path` through symbolic links, removes the temporaries that killed
  // saves left in the target's folder, and names this save's temporary. Not
  // Ready when the path is empty or names a folder.
  explicit AtomicReplacement(const std::string& path);
  ~AtomicReplacement();  // removes the temporary unless it was committed
  AtomicReplacement(const AtomicReplacement&) = delete;
  AtomicReplacement& operator=(const AtomicReplacement&) = delete;

  bool Ready() const { return !temporary_.empty(); }
  // Lets `write` fill the temporary as a binary stream; true when write returned
  // true and the stream is sound after closing. Nothing is committed yet.
  [[nodiscard]] bool WriteStream(const std::function<bool(std::ostream&)>& write);
  const std::string& TemporaryPath() const { return temporary_; }
  const std::string& TargetPath() const { return target_; }

  // Flushes the temporary to disk, gives it the replaced file's permission bits,
  // renames it over the target and flushes the folder. False (and the temporary
  // removed, the target untouched) when any step before the rename fails.
  [[nodiscard]] bool Commit();
  // Removes the temporary; the target stays as it was.
  void Discard();

 private:
  std::string target_;
  std::string temporary_;
  bool done_ = false;
};

// Opens a temporary binary stream, lets `write` fill it, and on success (write
// returned true and the stream is sound after closing) commits it over `path`.
// Returns false and removes the temporary on any failure.
[[nodiscard]] bool WriteFileAtomically(const std::string& path,
                                       const std::function<bool(std::ostream&)>& write);

// The same for writers that want a file name (the image codecs): `write` gets the
// temporary's name and returns whether it wrote it.
[[nodiscard]] bool WriteViaTemporary(const std::string& path,
                                     const std::function<bool(const std::string& tempPath)>& write);

// The temporary name used for `path`: a hidden file beside it whose name ends
// with the target's file name (so writers that look at the extension still see
// it), and names this process (so a later save can tell a killed save's leftover).
std::string TemporaryPathFor(const std::string& path);

// Removes the temporaries in `folder` ("" for the current one) whose process is
// gone: what saves killed part-way left behind. Returns how many it removed.
int RemoveStaleTemporaries(const std::string& folder);

}  // namespace lumora
