# lumora_add_library(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   A static library whose headers are included as "folder/header.h" from src/.
function(lumora_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# lumora_add_test_library(name SOURCES ... [DEPS ...])
#   Support code shared by the tests of one folder (fixtures, a QApplication).
#   Links GoogleTest and the shared test helpers (src/testing); skipped, like the
#   tests, when LUMORA_BUILD_TESTS is off.
function(lumora_add_test_library name)
  if(NOT LUMORA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} lumora_testing)
endfunction()

# lumora_add_test(name SOURCES ... [DEPS ...] [DISPLAY])
#   A GoogleTest program registered with ctest as folder/name. DISPLAY marks
#   tests that need an X display (the test command runs ctest under xvfb-run);
#   they take turns on it.
#   Every test program links lumora_testing (src/testing): the shared main, which
#   fixes the random seed, and the shared helpers. In a folder that sets
#   LUMORA_TESTS_BOUND_ALLOCATIONS, every allocation of the test is bounded. Does
#   nothing when LUMORA_BUILD_TESTS is off.
function(lumora_add_test name)
  if(NOT LUMORA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} lumora_testing)
  # Readers' tests run with every allocation bounded (src/testing/allocation_limit.h).
  if(LUMORA_TESTS_BOUND_ALLOCATIONS)
    target_link_libraries(${name} PRIVATE lumora_testing_allocation_limit)
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  add_test(NAME ${folder}/${name} COMMAND ${name}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${folder}/${name} PROPERTIES TIMEOUT 600)
  if(ARG_DISPLAY)
    # One at a time on the shared X display: their screenshots grab the screen,
    # where another test's windows would otherwise show through.
    set_tests_properties(${folder}/${name} PROPERTIES LABELS display RESOURCE_LOCK display)
  endif()
endfunction()

# lumora_add_benchmark(name SOURCES ... [DEPS ...]): built, never run by ctest.
function(lumora_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
