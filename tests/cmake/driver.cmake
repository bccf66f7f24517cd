# Tests of the compiler driver (program driver_test): unit tests of its
# parts, the probe commands, and z++ run end to end through tests/driver/ste.h.
wox_test(driver_test
  SOURCES driver/zxx_test.cc driver/dump_names_test.cc driver/compilers_test.cc
          driver/lang_driver_test.cc driver/switches_test.cc driver/compare_dumps_test.cc
          driver/exit_code_test.cc driver/temp_files_test.cc driver/specgen_test.cc
          driver/self_specs_test.cc driver/driver_options_test.cc driver/env_exports_test.cc
          driver/multilib_test.cc driver/doc_urls_test.cc driver/outputs_equal_test.cc
          driver/option_hints_test.cc
  LIBS wox_driver wox_cplus_driver wox_test_programs)
target_compile_definitions(driver_test PRIVATE
  WOX_ZXX_PROGRAM="$<TARGET_FILE:z++>"
  WOX_ZFORTRAN_PROGRAM="$<TARGET_FILE:zfortran>"
  WOX_SPECGEN_PATH="$<TARGET_FILE:wox-specgen>")
add_dependencies(driver_test z++ zfortran wox-specgen)

# The stand-in tools and the fixture that installs them for the tests that
# run z++ through them.
add_executable(stub-tool driver/stub-tool.cc)
set(WOX_STAND_INS_DIR ${PROJECT_BINARY_DIR}/tests/driver/stand-ins)
add_test(NAME driver_ste_setup
         COMMAND ${CMAKE_COMMAND} -DSTUB=$<TARGET_FILE:stub-tool> -DDIR=${WOX_STAND_INS_DIR}
                 -DASSEMBLER=${WOX_DEFAULT_ASSEMBLER} -DLINKER=${WOX_DEFAULT_LINKER}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/driver/make-stand-ins.cmake)
set_tests_properties(driver_ste_setup PROPERTIES FIXTURES_SETUP driver-ste)

add_executable(driver_run_test driver/run_test.cc driver/specs_file_test.cc
               driver/spec_eval_test.cc driver/prefix_test.cc driver/print_run_test.cc
               driver/exports_run_test.cc driver/crash_run_test.cc driver/probe_doc_url_test.cc
               driver/aarch64_run_test.cc driver/spec_text_run_test.cc driver/link_run_test.cc
               driver/spec_redefine_run_test.cc driver/spec_texts_test.cc
               driver/self_spec_run_test.cc driver/signal_run_test.cc
               driver/own_files_run_test.cc driver/written_names_run_test.cc
               driver/zxx_self_spec_test.cc)
target_link_libraries(driver_run_test PRIVATE wox_driver wox_cplus_driver wox_test_programs
                      GTest::gtest GTest::gtest_main)
target_compile_definitions(driver_run_test PRIVATE
  WOX_ZXX_PROGRAM="$<TARGET_FILE:z++>"
  WOX_ZFORTRAN_PROGRAM="$<TARGET_FILE:zfortran>"
  WOX_PROBE_PATH="$<TARGET_FILE:wox-probe>"
  WOX_STAND_INS_DIR="${WOX_STAND_INS_DIR}/"
  WOX_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests")
add_dependencies(driver_run_test z++ zfortran stub-tool wox-probe)
gtest_discover_tests(driver_run_test DISCOVERY_MODE PRE_TEST
  PROPERTIES FIXTURES_REQUIRED driver-ste)

include(${CMAKE_CURRENT_LIST_DIR}/fortran.cmake)
