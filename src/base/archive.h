#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// A storing or loading archive over a std stream, with the byte layout of the
// files Lumora shares with other tools:
//  - binary values are little-endian, doubles are 8-byte IEEE, no padding;
//  - counts are 16-bit, or 0xFFFF followed by a 32-bit value from 0xFFFF up;
//  - objects in a list are introduced by a class reference: 0xFFFF, schema (16
//    bits), name length (16 bits) and name the first time a class is met, later
//    0x8000 | k (or 0x7FFF and 0x80000000 | k for k >= 0x7FFF), with one index
//    counter per archive that numbers classes and objects from 1 in order of
//    first appearance;
//  - text is written byte for byte; lines read back lose their "\n" or "\r\n".
//
// Nothing here throws. The first failed read or write marks the archive failed;
// later reads return false and leave their outputs alone. So a writer may leave
// its writes unchecked and ask Failed() once at the end; a reader must look at
// every result.
class CArchive {
 public:
  enum Mode { store, load };

  explicit CArchive(std::ostream& out);  // storing
  explicit CArchive(std::istream& in);   // loading
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsStoring() const { return out_ != nullptr; }
  bool IsLoading() const { return in_ != nullptr; }
  bool Failed() const { return failed_; }
  void SetFailed() { failed_ = true; }

  // Raw bytes.
  bool Write(const void* data, size_t size);
  [[nodiscard]] bool Read(void* data, size_t size);

  // Bytes left to load, or -1 when the stream cannot tell. Readers use it to
  // refuse counts that the rest of the file could not hold.
  int64_t BytesRemaining();

  // Little-endian scalars.
  bool WriteInt32(int32_t v);
  bool WriteUInt32(uint32_t v);
  bool WriteUInt16(uint16_t v);
  bool WriteByte(uint8_t v);
  bool WriteDouble(double v);
  [[nodiscard]] bool ReadInt32(int32_t& v);
  [[nodiscard]] bool ReadUInt32(uint32_t& v);
  [[nodiscard]] bool ReadUInt16(uint16_t& v);
  [[nodiscard]] bool ReadByte(uint8_t& v);
  [[nodiscard]] bool ReadDouble(double& v);

  // Element counts of object lists.
  bool WriteCount(uint32_t count);
  [[nodiscard]] bool ReadCount(uint32_t& count);

  // Class reference ahead of an object's data (see above). Reading accepts only
  // schema 0, a known class index and a new-class name of at most 255 characters;
  // anything else (including null or back-references to objects) fails.
  bool WriteClassRef(std::string_view className);
  [[nodiscard]] bool ReadClassRef(std::string& className);

  // Text: WriteString writes the bytes as they are; ReadString reads one line,
  // without its line end. ReadString returns false at the end of the stream when
  // no character was read.
  bool WriteString(std::string_view text);
  [[nodiscard]] bool ReadString(std::string& line);

 private:
  std::ostream* out_ = nullptr;
  std::istream* in_ = nullptr;
  bool failed_ = false;
  uint32_t nextIndex_ = 1;
  std::map<std::string, uint32_t, std::less<>> storedClasses_;
  std::map<uint32_t, std::string> loadedClasses_;
};

// An object list of one class T (T::kClassName, T::Serialize(CArchive&) -> bool):
// the count, then per object its class reference and its data.
template <class T>
[[nodiscard]] bool WriteObjectList(CArchive& ar, const std::vector<std::unique_ptr<T>>& list) {
  if (!ar.WriteCount(static_cast<uint32_t>(list.size()))) return false;
  for (const auto& object : list) {
    if (!ar.WriteClassRef(T::kClassName) || !object->Serialize(ar)) return false;
  }
  return true;
}

// Reads such a list and appends the objects to `list`. A count that the rest of
// the archive could not hold, at `minObjectBytes` (class reference included) per
// object, is refused before anything is read; so is a class reference to another
// class. On failure the archive is failed, false is returned and `list` keeps the
// objects read completely (a half-read object is dropped).
template <class T>
[[nodiscard]] bool ReadObjectList(CArchive& ar, int64_t minObjectBytes,
                                  std::vector<std::unique_ptr<T>>& list) {
  uint32_t count;
  if (!ar.ReadCount(count)) return false;
  const int64_t remaining = ar.BytesRemaining();
  if (remaining >= 0 && static_cast<int64_t>(count) > remaining / minObjectBytes) {
    ar.SetFailed();
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    if (!ar.ReadClassRef(name)) return false;
    if (name != T::kClassName) {
      ar.SetFailed();
      return false;
    }
    auto object = std::make_unique<T>();
    if (!object->Serialize(ar)) {
      ar.SetFailed();
      return false;
    }
    list.push_back(std::move(object));
  }
  return true;
}

}  // namespace lumora
