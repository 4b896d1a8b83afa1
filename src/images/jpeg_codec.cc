// JPEG through libjpeg. Library errors come back here by longjmp, on reading and
// on writing alike (a compression error fails the write instead of ending the
// program). As in the PNG codec, the setjmp frames hold no object with a
// destructor; buffers live in the callers.

#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
// jerror.h builds on the types of jpeglib.h.
#include <jerror.h>

#include "images/file_io.h"
#include "images/image_codecs.h"

namespace lumora {

using images::FilePtr;
using images::LibraryRelease;
using images::OpenFile;

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];  // formatted, never shown
};

void JumpBack(j_common_ptr cinfo) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings stay silent, except that running out of data is a failure: a truncated
// file would otherwise load with its missing part filled in grey.
void FilterMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) JumpBack(cinfo);
}

void Quiet(j_common_ptr) {}

void InstallErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = JumpBack;
  err.pub.emit_message = FilterMessage;
  err.pub.output_message = Quiet;
}

#ifdef JCS_EXTENSIONS
constexpr J_COLOR_SPACE kContainerOrder = JCS_EXT_BGR;  // rows go straight to the image
#endif

// Pixels per byte of file, at most. Progressive end-of-band runs let a few hundred
// bytes describe a flat image of hundreds of megapixels; real photographs take
// a byte for a few pixels, and even a blank baseline picture a byte for about
// 500. A header claiming more than this is refused before the image is made.
constexpr int64_t kMaxPixelsPerByte = 4096;

bool Decompress(jpeg_decompress_struct& cinfo, ErrorManager& err, std::FILE* f, int64_t fileSize,
                CImageImpl& image) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  const uint64_t pixels = uint64_t{cinfo.image_width} * cinfo.image_height;
  if (pixels > static_cast<uint64_t>(kMaxImagePixels) ||
      pixels > static_cast<uint64_t>(fileSize) * kMaxPixelsPerByte + (uint64_t{1} << 20))
    return false;
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
#ifdef JCS_EXTENSIONS
  if (!grey) cinfo.out_color_space = kContainerOrder;
#else
  if (!grey) cinfo.out_color_space = JCS_RGB;
#endif
  jpeg_start_decompress(&cinfo);
  const int w = static_cast<int>(cinfo.output_width);
  const int h = static_cast<int>(cinfo.output_height);
  const int components = cinfo.output_components;
  if ((components != 1 && components != 3) || !image.Create(w, h, 8 * components, -1)) return false;
  if (grey && !image.SetGreyPalette(256)) return false;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row =
        image.GetBits() +
        static_cast<size_t>(h - 1 - static_cast<int>(cinfo.output_scanline)) * image.GetStride();
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return false;
#ifndef JCS_EXTENSIONS
    if (components == 3)
      for (int x = 0; x < w; ++x) std::swap(row[3 * x], row[3 * x + 2]);
#endif
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

bool Compress(jpeg_compress_struct& cinfo, ErrorManager& err, std::FILE* f, const CImageImpl& image,
              int quality, std::vector<uint8_t>& line) {
  if (setjmp(err.jump)) return false;
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(image.GetWidth());
  cinfo.image_height = static_cast<JDIMENSION>(image.GetHeight());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
#ifdef JCS_EXTENSIONS
  // True-colour rows are handed over as they are held.
  const bool direct = image.GetBpp() == 24;
  if (direct) cinfo.in_color_space = kContainerOrder;
#else
  const bool direct = false;
#endif
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = image.GetHeight() - 1 - static_cast<int>(cinfo.next_scanline);
    JSAMPROW row;
    if (direct) {
      row = const_cast<JSAMPROW>(image.GetBits() + static_cast<size_t>(y) * image.GetStride());
    } else {
      // Palette images through their palette, grey ones as grey levels.
      if (!image.GetRowRGB(y, line.data())) return false;
      row = line.data();
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

int CJpegImage::Read(const std::string& argument) {
  FilePtr file = OpenFile(UsePath(argument), "rb");
  if (!file) return 0;
  jpeg_decompress_struct cinfo = {};
  ErrorManager err;
  InstallErrors(err);
  cinfo.err = &err.pub;
  // Also when an exception (no memory for the palette) leaves through Decompress.
  const LibraryRelease release([&] { jpeg_destroy_decompress(&cinfo); });
  const int64_t fileSize = images::RemainingBytes(file.get());
  if (fileSize < 0) return 0;
  return Decompress(cinfo, err, file.get(), fileSize, *this) ? 1 : 0;
}

int CJpegImage::Write(const std::string& argument) {
  const std::string& target = UsePath(argument);
  if (!bits) return 0;
  std::vector<uint8_t> line(3 * static_cast<size_t>(width));
  FilePtr file = OpenFile(target, "wb");
  if (!file) return 0;
  jpeg_compress_struct cinfo = {};
  ErrorManager err;
  InstallErrors(err);
  cinfo.err = &err.pub;
  bool ok = false;
  {
    const LibraryRelease release([&] { jpeg_destroy_compress(&cinfo); });
    ok = Compress(cinfo, err, file.get(), *this, parameter, line);
  }
  ok = std::fclose(file.release()) == 0 && ok;
  return ok ? 1 : 0;
}

}  // namespace lumora
