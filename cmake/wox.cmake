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

# wox_test_program_options(TARGET)
# For a GoogleTest program: its own code is compiled without optimisation
# (the libraries it tests keep the build's level; optimising test bodies
# only costs build time) and with GoogleTest's header precompiled once for
# all the programs (wox_gtest_pch). WOX_TEST_PCH=OFF turns the precompiled
# header off.
option(WOX_TEST_PCH "Precompile the GoogleTest header the test programs share" ON)
function(wox_test_program_options name)
  set_property(TARGET ${name} PROPERTY WOX_TEST_PROGRAM ON)
  target_compile_options(${name} PRIVATE -O0)
  if(WOX_TEST_PCH)
    if(NOT TARGET wox_gtest_pch)
      # The owner of the shared header has only GoogleTest's definitions: a
      # program may add its own to a precompiled header's, but not
      # contradict them.
      add_library(wox_gtest_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/gtest-pch.cc)
      target_link_libraries(wox_gtest_pch PRIVATE GTest::gtest)
      target_compile_options(wox_gtest_pch PRIVATE -O0 "SHELL:-Xclang -fno-pch-timestamp")
      target_precompile_headers(wox_gtest_pch PRIVATE <gtest/gtest.h>)
    endif()
    target_precompile_headers(${name} REUSE_FROM wox_gtest_pch)
    # Without a time stamp the header's bytes depend only on its inputs, as
    # ccache needs.
    target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    # GoogleTest's header brings the system's <regex.h>, whose macros must
    # not come before our own POSIX-named regex header: a source that
    # includes ours goes without the precompiled header.
    get_target_property(sources ${name} SOURCES)
    get_target_property(dir ${name} SOURCE_DIR)
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      if(source MATCHES "\\.cc$" AND EXISTS ${source})
        file(STRINGS ${source} ours REGEX "^#include \"portability/regex")
        if(ours)
          set_source_files_properties(${source} TARGET_DIRECTORY ${name}
                                      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endif()
    endforeach()
  endif()
endfunction()

# wox_test(NAME SOURCES ... [LIBS ...])
# A GoogleTest program whose tests CTest lists one by one.
function(wox_test name)
  cmake_parse_arguments(W "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${W_SOURCES})
  target_link_libraries(${name} PRIVATE ${W_LIBS} GTest::gtest GTest::gtest_main)
  wox_test_program_options(${name})
  target_compile_definitions(${name} PRIVATE
    WOX_PROBE_PATH="$<TARGET_FILE:wox-probe>"
    WOX_PYTHON="${WOX_PYTHON}"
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
# Every build makes fuzz-replay-NAME, which feeds the committed seeds and the
# inputs that once failed through the entry point as the CTest test
# fuzz_replay.NAME; a fuzzing build (WOX_FUZZ) also makes the libFuzzer
# program fuzz-NAME (target wox_fuzz_all). The entry point is compiled once
# for both.
function(wox_fuzz_target name)
  cmake_parse_arguments(W "" "" "LIBS" ${ARGN})
  add_library(fuzz-entry-${name} OBJECT ${PROJECT_SOURCE_DIR}/fuzz/${name}.cc)
  target_link_libraries(fuzz-entry-${name} PUBLIC ${W_LIBS})
  add_executable(fuzz-replay-${name} $<TARGET_OBJECTS:fuzz-entry-${name}>)
  target_link_libraries(fuzz-replay-${name} PRIVATE ${W_LIBS} wox_fuzz_replay_main)
  add_test(NAME fuzz_replay.${name}
           COMMAND fuzz-replay-${name}
                   ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}
                   ${PROJECT_SOURCE_DIR}/fuzz/regressions/${name})
  if(WOX_FUZZ)
    add_executable(fuzz-${name} $<TARGET_OBJECTS:fuzz-entry-${name}>)
    target_link_libraries(fuzz-${name} PRIVATE ${W_LIBS} wox_fuzz_artifact_prefix)
    target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(wox_fuzz_all fuzz-${name})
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

# wox_targets_below(DIR OUT)
# Every target defined in DIR and the folders below it.
function(wox_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    wox_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# wox_test_programs_options(DIR)
# Gives every GoogleTest program below DIR that was not made by wox_test the
# test-program options all the same.
function(wox_test_programs_options dir)
  wox_targets_below(${dir} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(done ${target} WOX_TEST_PROGRAM)
    if(type STREQUAL "EXECUTABLE" AND "GTest::gtest_main" IN_LIST libs AND NOT done)
      wox_test_program_options(${target})
    endif()
  endforeach()
endfunction()

# wox_link_fallbacks()
# lld 14 cannot write Zstandard-compressed debug sections: a program that
# asks for them links with the GNU linker instead, and so does every other
# program of its folder, whose linked bytes the tests there compare with
# it.
function(wox_link_fallbacks)
  if(NOT WOX_HAVE_LLD)
    return()
  endif()
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld -Wl,--compress-debug-sections=zstd)
  check_cxx_source_compiles("int main() { return 0; }" WOX_LLD_ZSTD)
  if(WOX_LLD_ZSTD)
    return()
  endif()
  wox_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(options ${target} LINK_OPTIONS)
    if(options MATCHES "compress-debug-sections=zstd")
      get_target_property(dir ${target} SOURCE_DIR)
      get_property(neighbours DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(neighbour ${neighbours})
        get_target_property(type ${neighbour} TYPE)
        if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY")
          target_link_options(${neighbour} PRIVATE -fuse-ld=bfd)
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()
