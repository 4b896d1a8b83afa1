#pragma once

#include <functional>
#include <iosfwd>
#include <string>

// Every file the project writes goes through a temporary file in the target's own
// folder that is renamed over the target only after it was written completely. A
// failed or interrupted save therefore leaves the previous file as it was (and at
// worst a stray temporary, never a half-written target).

namespace lumora {

// Opens a temporary binary stream, lets `write` fill it, and on success (write
// returned true and the stream is sound after closing) renames it to `path`.
// Returns false and removes the temporary on any failure.
[[nodiscard]] bool WriteFileAtomically(const std::string& path,
                                       const std::function<bool(std::ostream&)>& write);

// The same for writers that want a file name (the image codecs): `write` gets the
// temporary's name and returns whether it wrote it.
[[nodiscard]] bool WriteViaTemporary(const std::string& path,
                                     const std::function<bool(const std::string& tempPath)>& write);

// The temporary name used for `path`: a hidden file beside it whose name ends
// with the target's file name (so writers that look at the extension still see it).
std::string TemporaryPathFor(const std::string& path);

}  // namespace lumora
