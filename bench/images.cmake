# Image codecs: decode and encode of a 4000 x 3000 image, beside giflib, libpng and
# libjpeg called directly.
find_library(LUMORA_BENCH_GIFLIB gif REQUIRED)
find_path(LUMORA_BENCH_GIFLIB_INCLUDE gif_lib.h REQUIRED)
lumora_add_benchmark(images_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/images_bench.cc
                     DEPS lumora_images PNG::PNG JPEG::JPEG ${LUMORA_BENCH_GIFLIB})
target_include_directories(images_bench PRIVATE ${LUMORA_BENCH_GIFLIB_INCLUDE})
