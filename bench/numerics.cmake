# SVD and least squares at the B-snake's size and a large contour's, beside LAPACK.
# LAPACKE is a reference for the benchmark only; the product never links it.
lumora_add_benchmark(numerics_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/numerics_bench.cc
                     DEPS lumora_numerics)
find_library(LUMORA_LAPACKE_LIBRARY lapacke)
find_path(LUMORA_LAPACKE_INCLUDE lapacke.h)
if(LUMORA_LAPACKE_LIBRARY AND LUMORA_LAPACKE_INCLUDE)
  target_include_directories(numerics_bench PRIVATE ${LUMORA_LAPACKE_INCLUDE})
  target_link_libraries(numerics_bench PRIVATE ${LUMORA_LAPACKE_LIBRARY})
  target_compile_definitions(numerics_bench PRIVATE LUMORA_HAVE_LAPACKE=1)
else()
  message(STATUS "LAPACKE not found: numerics_bench runs without the LAPACK reference")
endif()
