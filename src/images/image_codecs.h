#pragma once

#include <string>

#include "images/image_file.h"

// The codec objects CImageFile creates by format code. Read(path) and Write(path)
// store a non-empty argument as the object's path and use the stored one otherwise;
// both return 1 on success and 0 on failure. A failed Read may leave the image
// re-created and partly filled; it never reads or writes outside a buffer.

namespace lumora {

// BMP (ImageFormatCode::Bmp): files with a file header or bare bitmaps (core or info header).
class CBmpImage : public CImageFileImpl {
 public:
  explicit CBmpImage(std::string path = {}) : CImageFileImpl(std::move(path), 0) {}
  [[nodiscard]] int Read(const std::string& path) override;
  [[nodiscard]] int Write(const std::string& path) override;
};

// JPEG (ImageFormatCode::Jpeg) through libjpeg; written as colour at the quality in parameter.
class CJpegImage : public CImageFileImpl {
 public:
  explicit CJpegImage(std::string path = {}) : CImageFileImpl(std::move(path), 99) {}
  [[nodiscard]] int Read(const std::string& path) override;
  [[nodiscard]] int Write(const std::string& path) override;
};

// GIF (ImageFormatCode::Gif): GIF87a and GIF89a read, GIF87a written with a 256-entry table.
class CGifImage : public CImageFileImpl {
 public:
  explicit CGifImage(std::string path = {}) : CImageFileImpl(std::move(path), 0) {}
  [[nodiscard]] int Read(const std::string& path) override;
  [[nodiscard]] int Write(const std::string& path) override;
};

// PNG (ImageFormatCode::Png) through libpng.
class CPngImage : public CImageFileImpl {
 public:
  explicit CPngImage(std::string path = {}) : CImageFileImpl(std::move(path), 0) {}
  [[nodiscard]] int Read(const std::string& path) override;
  [[nodiscard]] int Write(const std::string& path) override;
};

// Binary PGM and PPM (ImageFormatCode::Pnm). parameter holds the last subtype read (5 or 6).
class CPnmImage : public CImageFileImpl {
 public:
  explicit CPnmImage(std::string path = {}) : CImageFileImpl(std::move(path), 6) {}
  [[nodiscard]] int Read(const std::string& path) override;
  // P5 when the name ends in ".pgm" (any case), P6 otherwise.
  [[nodiscard]] int Write(const std::string& path) override;
};

}  // namespace lumora
