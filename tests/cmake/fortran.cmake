# Tests of the Fortran language driver (program fortran_test, sources in
# tests/fortran/): the hook over decoded command lines, and zfortran run end
# to end through the standard test environment and the stand-ins of the
# driver's tests.
add_executable(fortran_test fortran/lang_driver_test.cc fortran/zfortran_test.cc)
target_link_libraries(fortran_test PRIVATE wox_fortran_driver wox_driver wox_test_programs
                      GTest::gtest GTest::gtest_main)
target_compile_definitions(fortran_test PRIVATE
  WOX_ZXX_PROGRAM="$<TARGET_FILE:z++>"
  WOX_ZFORTRAN_PROGRAM="$<TARGET_FILE:zfortran>"
  WOX_STAND_INS_DIR="${WOX_STAND_INS_DIR}/")
add_dependencies(fortran_test z++ zfortran stub-tool)
gtest_discover_tests(fortran_test DISCOVERY_MODE PRE_TEST
  PROPERTIES FIXTURES_REQUIRED driver-ste)
