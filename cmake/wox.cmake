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
