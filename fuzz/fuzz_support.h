#pragma once

// What the fuzz targets share: a private scratch folder per process, the input
// written to a file there (the program's readers take paths), and a drawing
// surface that only checks its coordinates.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/draw_context.h"
#include "base/messages.h"

namespace lumora::fuzz {

// Created on first use, in memory where the system offers it (/dev/shm): the
// saves a target makes flush every file to disk. Removed when the run ends.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    for (const char* base : {"/dev/shm", "/tmp"}) {
      std::string name = std::string(base) + "/lumora_fuzz_XXXXXX";
      if (::mkdtemp(name.data()) != nullptr) {
        static std::string made;
        made = name;
        std::atexit([] {
          std::error_code ec;
          std::filesystem::remove_all(made, ec);
        });
        return name;
      }
    }
    std::abort();
  }();
  return folder;
}

inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

// Results are stored here so that no computation is optimised away.
inline volatile double kept = 0;
inline void Keep(double v) { kept = v; }

// Messages the readers show go nowhere (a fuzz run shows millions).
class SilentMessages : public MessageSink {
 public:
  SilentMessages() : previous_(SetMessageSink(this)) {}
  ~SilentMessages() override { SetMessageSink(previous_); }
  void Show(const std::string&) override {}

 private:
  MessageSink* previous_;
};

// Draws nothing; keeps a sum of the coordinates so none is optimised away.
class NullDrawContext : public DrawContext {
 public:
  Pen GetPen() const override { return pen_; }
  void SetPen(const Pen& pen) override { pen_ = pen; }
  Rgb GetBrush() const override { return brush_; }
  void SetBrush(Rgb colour) override { brush_ = colour; }
  void MoveTo(int x, int y) override { Use(x, y); }
  void LineTo(int x, int y) override { Use(x, y); }
  void Ellipse(int left, int top, int right, int bottom) override {
    Use(left, top);
    Use(right, bottom);
  }
  void DrawBitmap(const BitmapRef&, int, int, int, int, int, int, int, int, RasterOp) override {}

  uint64_t sum = 0;

 private:
  void Use(int x, int y) { sum += static_cast<uint32_t>(x) ^ static_cast<uint32_t>(y); }
  Pen pen_{};
  Rgb brush_{};
};

}  // namespace lumora::fuzz
