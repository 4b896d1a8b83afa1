# Start-up of the desktop program to an idle main window, each run a fresh
# process; needs a display (run under xvfb-run).
if(TARGET lumora_app)
  add_executable(app_startup_probe ${CMAKE_CURRENT_SOURCE_DIR}/app_startup_probe.cc)
  target_link_libraries(app_startup_probe PRIVATE lumora_app)
  lumora_add_benchmark(app_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/app_bench.cc
                       DEPS lumora_project lumora_images lumora_base)
  target_compile_definitions(app_bench
                             PRIVATE LUMORA_STARTUP_PROBE="$<TARGET_FILE:app_startup_probe>")
  add_dependencies(app_bench app_startup_probe)
endif()
