lumora_add_benchmark(scene_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scene_bench.cc
                     DEPS lumora_scene)
