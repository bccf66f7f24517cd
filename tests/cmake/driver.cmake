# Tests of the compiler driver (program driver_test): unit tests of its
# parts, the probe commands, and z++ run end to end through tests/driver/ste.h.
wox_test(driver_test
  SOURCES driver/zxx_test.cc driver/dump_names_test.cc driver/compilers_test.cc
          driver/lang_driver_test.cc driver/switches_test.cc driver/compare_dumps_test.cc
          driver/exit_code_test.cc driver/temp_files_test.cc driver/specgen_test.cc
          driver/self_specs_test.cc driver/driver_options_test.cc
  LIBS wox_driver wox_cplus_driver wox_test_programs)
target_compile_definitions(driver_test PRIVATE
  WOX_ZXX_PROGRAM="$<TARGET_FILE:z++>"
  WOX_SPECGEN_PATH="$<TARGET_FILE:wox-specgen>")
add_dependencies(driver_test z++ wox-specgen)
