// The translation unit that owns GoogleTest's precompiled header, which
// every test program reuses (wox_test_program_options in cmake/wox.cmake).
