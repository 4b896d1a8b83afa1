lumora_add_benchmark(project_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/project_bench.cc
                     DEPS lumora_project)
