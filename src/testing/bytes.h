#pragma once

// Hand-made file images for the tests: little-endian appenders (the byte order of
// every binary file Lumora reads) and byte strings for streams.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::test {

inline void AppendBytes(std::vector<uint8_t>& v, std::initializer_list<int> bytes) {
  for (int b : bytes) v.push_back(static_cast<uint8_t>(b));
}
inline void Append16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Append32(std::vector<uint8_t>& v, uint32_t x) {
  Append16(v, x);
  Append16(v, x >> 16);
}
// An 8-byte IEEE double, low byte first.
inline void AppendDouble(std::vector<uint8_t>& v, double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  Append32(v, static_cast<uint32_t>(bits));
  Append32(v, static_cast<uint32_t>(bits >> 32));
}
// The characters, without a terminator.
inline void AppendText(std::vector<uint8_t>& v, std::string_view text) {
  v.insert(v.end(), text.begin(), text.end());
}

// The bytes as a string (for string streams).
inline std::string ByteString(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace lumora::test
