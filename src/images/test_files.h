#pragma once

// Helpers of the image tests: scratch files and byte buffers.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/test_support.h"

namespace lumora::test {

// A path in the test program's scratch folder, which is removed at exit.
inline std::string ScratchPath(const std::string& name) {
  static test::ScratchFolder folder("images");
  return folder / name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void Append16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Append32(std::vector<uint8_t>& v, uint32_t x) {
  Append16(v, x);
  Append16(v, x >> 16);
}

}  // namespace lumora::test
