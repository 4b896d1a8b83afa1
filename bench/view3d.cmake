# Frames per second of the camera view and captures per second, each beside the
# bare renderer's figure in an off-screen context; needs a display (xvfb-run).
if(TARGET lumora_view3d AND TARGET lumora_view3d_offscreen)
  lumora_add_benchmark(view3d_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/view3d_bench.cc
                       DEPS lumora_view3d_test_support lumora_view3d lumora_view3d_renderer
                            lumora_view3d_offscreen lumora_project lumora_scene)
endif()
