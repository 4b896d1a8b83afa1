// Decode and encode of a 4000 x 3000 image in every format, file to file. GIF runs
// side by side with giflib; PNG and JPEG with libpng and libjpeg called directly
// with the same settings as our codecs.

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "images/image_codecs.h"

namespace lumora {

namespace {

// The size of every picture in these benchmarks; Shade centres its rings on (2000, 1500), the
// middle of this size.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Scratch files, removed when the program ends.
struct ScratchFiles {
  // Runs at program exit because the only instance is a function-local static in BenchPath; a path
  // listed twice is just removed once, since the result of std::remove is ignored.
  ~ScratchFiles() {
    for (const std::string& path : paths) std::remove(path.c_str());
  }
  std::vector<std::string> paths;
};

std::string BenchPath(const std::string& name) {
  static ScratchFiles files;
  // The process id keeps two runs at once from sharing files; each call also records the path for
  // removal at exit.
  std::string path = "/tmp/lumora_images_bench_" + std::to_string(::getpid()) + "_" + name;
  files.paths.push_back(path);
  return path;
}

// A picture that compresses like a photograph: smooth shading with some noise.
uint8_t Shade(int x, int y, int channel) {
  // Squared distance from the centre over a per-channel divisor gives rings that wrap when cast to
  // uint8_t: at (3000, 1500), channel 0 gives 1000000 / 1500 = 666, plus 0..3 of noise, stored as
  // 666 mod 256 = 154. With no srand call, rand follows the same sequence on every run.
  int v = ((x - 2000) * (x - 2000) + (y - 1500) * (y - 1500)) / (1500 + 400 * channel);
  return static_cast<uint8_t>(v + (std::rand() & 3));
}

// Built once on first use and shared by the four GIF benchmarks; it is never freed, and the
// program aborts if creating the 8-bit picture or its palette fails.
const CGifImage& IndexedImage() {
  static CGifImage* image = [] {
    auto* im = new CGifImage;
    if (!im->Create(kWidth, kHeight, 8, -1) || !im->SetGreyPalette(256)) std::abort();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) im->SetPixel(x, y, Shade(x, y, 0));
    return im;
  }();
  return *image;
}

template <typename Codec>
Codec& ColourImage() {
  // Each codec type gets its own static picture, filled the same way, 3 bytes per pixel at
  // GetStride per row; the library peers read these rows as BGR, stored bottom to top.
  static Codec* image = [] {
    auto* im = new Codec;
    if (!im->Create(kWidth, kHeight, 24, -1)) std::abort();
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = im->GetBits() + static_cast<size_t>(y) * im->GetStride();
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) row[3 * x + c] = Shade(x, y, c);
    }
    return im;
  }();
  return *image;
}

// ---- GIF

void BM_GifEncodeOurs(benchmark::State& state) {
  CGifImage& image = const_cast<CGifImage&>(IndexedImage());
  std::string path = BenchPath("ours.gif");
  // Every iteration writes the whole file to the same path, so opening and closing the file are in
  // the timing.
  for (auto _ : state) benchmark::DoNotOptimize(image.Write(path));
}

void BM_GifEncodeGiflib(benchmark::State& state) {
  const CGifImage& image = IndexedImage();
  std::string path = BenchPath("giflib.gif");
  // A 256-entry ramp where entry i is (i, i, i), handed to giflib as its global colour map.
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  for (auto _ : state) {
    int error = 0;
    // The file is opened and closed inside each iteration, matching the file-to-file work of our
    // Write.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    // Rows are fed from the last buffer row to the first, so the bottom-up buffer comes out top
    // row first in the file.
    for (int y = kHeight - 1; y >= 0; --y)
      EGifPutLine(
          gif,
          const_cast<GifPixelType*>(image.GetBits() + static_cast<size_t>(y) * image.GetStride()),
          kWidth);
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
  }
}

void BM_GifDecodeOurs(benchmark::State& state) {
  std::string path = BenchPath("ours_in.gif");
  // The input is written once, before timing starts; a failed write skips the benchmark rather
  // than timing reads of a missing file.
  if (!const_cast<CGifImage&>(IndexedImage()).Write(path)) {
    state.SkipWithError("the input file was not written");
    return;
  }
  for (auto _ : state) {
    CGifImage image;
    benchmark::DoNotOptimize(image.Read(path));
  }
}

void BM_GifDecodeGiflib(benchmark::State& state) {
  std::string path = BenchPath("giflib_in.gif");
  if (!const_cast<CGifImage&>(IndexedImage()).Write(path)) {
    state.SkipWithError("the input file was not written");
    return;
  }
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    // DGifSlurp decodes every frame into memory, the full decode our Read is compared with.
    benchmark::DoNotOptimize(DGifSlurp(gif));
    DGifCloseFile(gif, &error);
  }
}

// ---- PNG

void BM_PngEncodeOurs(benchmark::State& state) {
  CPngImage& image = ColourImage<CPngImage>();
  std::string path = BenchPath("ours.png");
  for (auto _ : state) benchmark::DoNotOptimize(image.Write(path));
}

void BM_PngEncodeLibpng(benchmark::State& state) {
  CPngImage& image = ColourImage<CPngImage>();
  std::string path = BenchPath("libpng.png");
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    // Eight bits per channel, RGB, no interlace, default compression and filter methods.
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, 0, 0);
    png_write_info(png, info);
    // Set after png_write_info so the BGR source rows are swapped to RGB as each row is written.
    png_set_bgr(png);
    for (int y = kHeight - 1; y >= 0; --y)
      png_write_row(png, image.GetBits() + static_cast<size_t>(y) * image.GetStride());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
  }
}

void BM_PngDecodeOurs(benchmark::State& state) {
  std::string path = BenchPath("ours_in.png");
  if (!ColourImage<CPngImage>().Write(path)) {
    state.SkipWithError("the input file was not written");
    return;
  }
  for (auto _ : state) {
    CPngImage image;
    benchmark::DoNotOptimize(image.Read(path));
  }
}

void BM_PngDecodeLibpng(benchmark::State& state) {
  std::string path = BenchPath("libpng_in.png");
  if (!ColourImage<CPngImage>().Write(path)) {
    state.SkipWithError("the input file was not written");
    return;
  }
  for (auto _ : state) {
    // A new destination each time, as our reader creates a new image.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * 3 * kHeight);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y)
      rows[y] = pixels.data() + static_cast<size_t>(kHeight - 1 - y) * kWidth * 3;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    // The BGR transform has to be requested before png_read_update_info, or it does not take
    // effect for png_read_image.
    png_set_bgr(png);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
  }
}

// ---- JPEG

void BM_JpegEncodeOurs(benchmark::State& state) {
  CJpegImage& image = ColourImage<CJpegImage>();
  std::string path = BenchPath("ours.jpg");
  for (auto _ : state) benchmark::DoNotOptimize(image.Write(path));
}

void BM_JpegEncodeLibjpeg(benchmark::State& state) {
  CJpegImage& image = ColourImage<CJpegImage>();
  std::string path = BenchPath("libjpeg.jpg");
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    // in_color_space has to be set before jpeg_set_defaults, which picks its defaults from it;
    // JCS_EXT_BGR lets the rows be passed without conversion.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 99, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      // next_scanline counts from the top of the picture, so scanline 0 is taken from buffer row
      // 2999.
      JSAMPROW row = image.GetBits() +
                     static_cast<size_t>(kHeight - 1 - static_cast<int>(cinfo.next_scanline)) *
                         image.GetStride();
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
  }
}

void BM_JpegDecodeOurs(benchmark::State& state) {
  std::string path = BenchPath("ours_in.jpg");
  if (!ColourImage<CJpegImage>().Write(path)) {
    state.SkipWithError("the input file was not written");
    return;
  }
  for (auto _ : state) {
    CJpegImage image;
    benchmark::DoNotOptimize(image.Read(path));
  }
}

void BM_JpegDecodeLibjpeg(benchmark::State& state) {
  std::string path = BenchPath("libjpeg_in.jpg");
  if (!ColourImage<CJpegImage>().Write(path)) {
    state.SkipWithError("the input file was not written");
    return;
  }
  for (auto _ : state) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * 3 * kHeight);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // Set after jpeg_read_header, which fills in a default output space, and before
    // jpeg_start_decompress, which fixes it.
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row =
          pixels.data() +
          static_cast<size_t>(kHeight - 1 - static_cast<int>(cinfo.output_scanline)) * kWidth * 3;
      // Each scanline goes into the mirrored buffer row, so the result has our reader's bottom-up
      // BGR layout.
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
  }
}

// ---- BMP and PPM (our own code only)

template <typename Codec>
void BM_EncodeOurs(benchmark::State& state, const char* name) {
  Codec& image = ColourImage<Codec>();
  std::string path = BenchPath(name);
  for (auto _ : state) benchmark::DoNotOptimize(image.Write(path));
}

template <typename Codec>
void BM_DecodeOurs(benchmark::State& state, const char* name) {
  std::string path = BenchPath(std::string("in_") + name);
  // The decode input is written once, outside the timing; the "in_" prefix keeps it apart from the
  // file the matching encode benchmark overwrites.
  if (!ColourImage<Codec>().Write(path)) {
    state.SkipWithError("the input file was not written");
    return;
  }
  for (auto _ : state) {
    Codec image;
    benchmark::DoNotOptimize(image.Read(path));
  }
}

// A fixed count of 5 iterations, so every result is the mean of exactly five file round trips.
#define IMAGE_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(5)
IMAGE_BENCH(BM_GifDecodeOurs);
IMAGE_BENCH(BM_GifDecodeGiflib);
IMAGE_BENCH(BM_GifEncodeOurs);
IMAGE_BENCH(BM_GifEncodeGiflib);
IMAGE_BENCH(BM_PngDecodeOurs);
IMAGE_BENCH(BM_PngDecodeLibpng);
// The two PNG encoders run only 2 iterations each instead of the 5 the macro gives.
BENCHMARK(BM_PngEncodeOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PngEncodeLibpng)->Unit(benchmark::kMillisecond)->Iterations(2);
IMAGE_BENCH(BM_JpegDecodeOurs);
IMAGE_BENCH(BM_JpegDecodeLibjpeg);
IMAGE_BENCH(BM_JpegEncodeOurs);
IMAGE_BENCH(BM_JpegEncodeLibjpeg);
// BMP and PPM share the template benchmarks; "bench.bmp" is written by the encoder, while the
// decoder reads its own "in_bench.bmp".
void BM_BmpDecodeOurs(benchmark::State& state) { BM_DecodeOurs<CBmpImage>(state, "bench.bmp"); }
void BM_BmpEncodeOurs(benchmark::State& state) { BM_EncodeOurs<CBmpImage>(state, "bench.bmp"); }
void BM_PpmDecodeOurs(benchmark::State& state) { BM_DecodeOurs<CPnmImage>(state, "bench.ppm"); }
void BM_PpmEncodeOurs(benchmark::State& state) { BM_EncodeOurs<CPnmImage>(state, "bench.ppm"); }
IMAGE_BENCH(BM_BmpDecodeOurs);
IMAGE_BENCH(BM_BmpEncodeOurs);
IMAGE_BENCH(BM_PpmDecodeOurs);
IMAGE_BENCH(BM_PpmEncodeOurs);

}  // namespace

}  // namespace lumora
