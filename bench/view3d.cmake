# Frames per second of the camera view and captures per second; needs a display
# (run under xvfb-run).
if(TARGET lumora_view3d)
  lumora_add_benchmark(view3d_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/view3d_bench.cc
                       DEPS lumora_view3d_test_support lumora_view3d lumora_project lumora_scene)
endif()
