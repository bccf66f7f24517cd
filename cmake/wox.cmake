# Helpers shared by the CMake files of every subsystem.

# wox_library(NAME SOURCES ... [DEPS ...])
# One static library per subsystem; DEPS names the libraries it builds on,
# which keeps the layering visible in one place per subsystem.
function(wox_library name)
  cmake_parse_arguments(W "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${W_SOURCES})
  if(W_DEPS)
    target_link_libraries(${name} PUBLIC ${W_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY WOX_LIBRARIES ${name})
endfunction()

# wox_test(NAME SOURCES ... [LIBS ...])
# A GoogleTest program whose tests CTest lists one by one.
function(wox_test name)
  cmake_parse_arguments(W "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${W_SOURCES})
  target_link_libraries(${name} PRIVATE ${W_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    WOX_PROBE_PATH="$<TARGET_FILE:wox-probe>"
    WOX_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests"
    WOX_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}/tests")
  add_dependencies(${name} wox-probe)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "WOX_PROBE=$<TARGET_FILE:wox-probe>")
endfunction()

# wox_add_subsystems()
# Adds, from the current source folder (src/ or tests/), every subsystem that
# exists yet: those owning a folder through its CMakeLists.txt, and those
# whose files sit at the top of the tree through a fragment in cmake/.
macro(wox_add_subsystems)
  foreach(wox_dir portability text-art libpreproc backtrace archive-wrappers cp fortran
                  config/aarch64)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${wox_dir}/CMakeLists.txt)
      add_subdirectory(${wox_dir})
    endif()
  endforeach()
  foreach(wox_area core locations diagnostics options driver source-printing
                   structured-output)
    include(${CMAKE_CURRENT_SOURCE_DIR}/cmake/${wox_area}.cmake OPTIONAL)
  endforeach()
endmacro()

# wox_fuzz_target(NAME [LIBS ...])
# Called from fuzz/NAME.cmake for the libFuzzer entry point in fuzz/NAME.cc.
# A fuzzing build (WOX_FUZZ) makes the libFuzzer program fuzz-NAME; every
# other build makes fuzz-replay-NAME, which feeds the committed seeds and the
# inputs that once failed through the same entry point as a CTest test.
function(wox_fuzz_target name)
  cmake_parse_arguments(W "" "" "LIBS" ${ARGN})
  set(source ${PROJECT_SOURCE_DIR}/fuzz/${name}.cc)
  if(WOX_FUZZ)
    add_executable(fuzz-${name} ${source})
    target_link_libraries(fuzz-${name} PRIVATE ${W_LIBS})
    target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(wox_fuzz_all fuzz-${name})
  else()
    add_executable(fuzz-replay-${name} ${source} ${PROJECT_SOURCE_DIR}/fuzz/replay-main.cc)
    target_link_libraries(fuzz-replay-${name} PRIVATE ${W_LIBS})
    add_test(NAME fuzz_replay.${name}
             COMMAND fuzz-replay-${name}
                     ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}
                     ${PROJECT_SOURCE_DIR}/fuzz/regressions/${name})
  endif()
endfunction()

# wox_benchmark(NAME [LIBS ...])
# Called from bench/NAME.cmake for the Google Benchmark program in
# bench/NAME.cc; built and run only by `make bench`.
function(wox_benchmark name)
  cmake_parse_arguments(W "" "" "LIBS" ${ARGN})
  add_executable(bench-${name} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/${name}.cc)
  target_link_libraries(bench-${name} PRIVATE ${W_LIBS} benchmark::benchmark_main)
  add_dependencies(wox_bench_all bench-${name})
endfunction()
