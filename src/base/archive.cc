/*
 * Reads and writes a binary stream of fixed-size host-order numbers, counts, class references and
 * text lines. Every number passes through Write or Read, which set the sticky failed_ flag on a
 * stream error or a short read. Once the flag is set, every later Write and Read fails too, so
 * callers can chain calls and check the result once. Class references share one running index,
 * nextIndex_, with the objects that follow them. A name is written in full the first time and as
 * an index after that, so a reader must take the references in the same order to keep the indices
 * in step.
 */
#include "base/archive.h"

#include <bit>
#include <cstring>
#include <istream>
#include <ostream>

namespace lumora {

// Values are copied byte for byte from memory, so the file layout is the host's byte order.
static_assert(std::endian::native == std::endian::little,
              "the archive writes host-order values; add byte swapping for big-endian hosts");

namespace {
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
constexpr size_t kMaxClassName = 255;
// Lines longer than this are cut into pieces: no file of ours has such lines, and
// it keeps a hostile file from growing one string without bound.
constexpr size_t kMaxLine = 1 << 20;
}  // namespace

CArchive::CArchive(std::ostream& out) : out_(&out) {}
CArchive::CArchive(std::istream& in) : in_(&in) {}

bool CArchive::Write(const void* data, size_t size) {
  // The comma expression sets the flag and returns false; an archive opened on an input stream
  // fails here as well.
  if (failed_ || !out_) return failed_ = true, false;
  out_->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!*out_) failed_ = true;
  return !failed_;
}

bool CArchive::Read(void* data, size_t size) {
  if (failed_ || !in_) return failed_ = true, false;
  in_->read(static_cast<char*>(data), static_cast<std::streamsize>(size));
  // A short read counts as failure: asking for 4 bytes with 2 left sets failed_.
  if (static_cast<size_t>(in_->gcount()) != size) failed_ = true;
  return !failed_;
}

// Returns 0 on a failed or output archive, and -1 when the stream cannot report its position or
// end.
int64_t CArchive::BytesRemaining() {
  if (!in_ || failed_) return 0;
  std::istream::pos_type here = in_->tellg();
  if (here == std::istream::pos_type(-1)) return -1;
  in_->seekg(0, std::ios::end);
  std::istream::pos_type end = in_->tellg();
  in_->seekg(here);
  if (end == std::istream::pos_type(-1) || !*in_) {
    // The error bits left by the failed seek are cleared first; otherwise the seek back to the old
    // position would not take effect.
    in_->clear();
    in_->seekg(here);
    return -1;
  }
  return static_cast<int64_t>(end - here);
}

bool CArchive::WriteInt32(int32_t v) { return Write(&v, 4); }
bool CArchive::WriteUInt32(uint32_t v) { return Write(&v, 4); }
bool CArchive::WriteUInt16(uint16_t v) { return Write(&v, 2); }
bool CArchive::WriteByte(uint8_t v) { return Write(&v, 1); }
bool CArchive::WriteDouble(double v) { return Write(&v, 8); }

bool CArchive::ReadInt32(int32_t& v) {
  // The value is read into a temporary, so v keeps its old value when the read fails.
  int32_t t;
  if (!Read(&t, 4)) return false;
  v = t;
  return true;
}
bool CArchive::ReadUInt32(uint32_t& v) {
  uint32_t t;
  if (!Read(&t, 4)) return false;
  v = t;
  return true;
}
bool CArchive::ReadUInt16(uint16_t& v) {
  uint16_t t;
  if (!Read(&t, 2)) return false;
  v = t;
  return true;
}
bool CArchive::ReadByte(uint8_t& v) {
  uint8_t t;
  if (!Read(&t, 1)) return false;
  v = t;
  return true;
}
bool CArchive::ReadDouble(double& v) {
  double t;
  if (!Read(&t, 8)) return false;
  v = t;
  return true;
}

bool CArchive::WriteCount(uint32_t count) {
  // Counts below 0xFFFF take two bytes. Any larger count, 0xFFFF itself included, takes the
  // two-byte marker plus four bytes: 65535 needs six bytes in all.
  if (count < 0xFFFF) return WriteUInt16(static_cast<uint16_t>(count));
  return WriteUInt16(0xFFFF) && WriteUInt32(count);
}

bool CArchive::ReadCount(uint32_t& count) {
  uint16_t small;
  if (!ReadUInt16(small)) return false;
  if (small != 0xFFFF) {
    count = small;
    return true;
  }
  return ReadUInt32(count);
}

bool CArchive::WriteClassRef(std::string_view className) {
  auto it = storedClasses_.find(className);
  if (it == storedClasses_.end()) {
    if (className.size() > kMaxClassName) return failed_ = true, false;
    // A new class is written as the tag, a zero schema word, the name length and the name bytes.
    if (!WriteUInt16(kNewClassTag) || !WriteUInt16(0) ||
        !WriteUInt16(static_cast<uint16_t>(className.size())) ||
        !Write(className.data(), className.size()))
      return false;
    // A new class takes one index for itself, and the increment below takes another for its
    // object, so each new class advances nextIndex_ by two and each repeated one by one.
    storedClasses_.emplace(std::string(className), nextIndex_++);
  } else if (it->second < kBigObjectTag) {
    if (!WriteUInt16(static_cast<uint16_t>(kClassTag | it->second))) return false;
  } else {
    if (!WriteUInt16(kBigObjectTag) || !WriteUInt32(kBigClassTag | it->second)) return false;
  }
  ++nextIndex_;  // the object that follows takes the next index
  return true;
}

bool CArchive::ReadClassRef(std::string& className) {
  uint16_t tag;
  if (!ReadUInt16(tag)) return false;
  uint32_t classIndex = 0;
  if (tag == kNewClassTag) {
    uint16_t schema, length;
    if (!ReadUInt16(schema) || !ReadUInt16(length)) return false;
    if (schema != 0 || length == 0 || length > kMaxClassName) return failed_ = true, false;
    std::string name(length, '\0');
    if (!Read(name.data(), length)) return false;
    // Same step as on writing: one index for the class, one for the object that follows.
    loadedClasses_[nextIndex_++] = name;
    ++nextIndex_;
    className = std::move(name);
    return true;
  }
  if (tag == kBigObjectTag) {
    uint32_t big;
    if (!ReadUInt32(big)) return false;
    // A 32-bit value without the class bit is rejected, like the small-tag case below.
    if (!(big & kBigClassTag)) return failed_ = true, false;  // an object back-reference
    classIndex = big & ~kBigClassTag;
  } else if (tag & kClassTag) {
    classIndex = tag & ~kClassTag;
  } else {
    return failed_ = true, false;  // null or an object back-reference: never in our files
  }
  auto it = loadedClasses_.find(classIndex);
  // An index that no earlier new-class record defined fails the archive.
  if (it == loadedClasses_.end()) return failed_ = true, false;
  ++nextIndex_;
  className = it->second;
  return true;
}

// Only the bytes are written, with no length or terminator, so text that ReadString will read back
// must end in '\n'.
bool CArchive::WriteString(std::string_view text) { return Write(text.data(), text.size()); }

// Returns the text up to '\n' without it, and strips one trailing '\r'. Lines longer than kMaxLine
// come back in pieces. The result is false only when nothing could be read.
bool CArchive::ReadString(std::string& line) {
  if (failed_ || !in_) return false;
  std::string result;
  bool any = false;
  for (;;) {
    int c = in_->get();
    if (c == std::char_traits<char>::eof()) break;
    any = true;
    if (c == '\n') break;
    result.push_back(static_cast<char>(c));
    if (result.size() >= kMaxLine) break;
  }
  if (!any) {
    // get() at the end of the stream sets failbit; clearing just that bit keeps the eofbit, so the
    // next call also returns false without failing later reads.
    in_->clear(in_->rdstate() & ~std::ios::failbit);
    return false;
  }
  if (!result.empty() && result.back() == '\r') result.pop_back();
  // After a last line with no newline, only eofbit is kept, so the line counts as read and the
  // next call returns false.
  if (in_->eof()) in_->clear(std::ios::eofbit);
  line = std::move(result);
  return true;
}

}  // namespace lumora
