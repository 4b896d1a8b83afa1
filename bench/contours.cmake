lumora_add_benchmark(contours_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/contours_bench.cc
                     DEPS lumora_contours)
