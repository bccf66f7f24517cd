# Tests of option processing (program options_test).

# Generated option table, enumerations and prefix remapping.
list(APPEND wox_options_tests options/option_table_test.cc options/option_enums_test.cc
  options/option_lists_test.cc)


# Options record, decoding and handling.
list(APPEND wox_options_tests options/opts_decode_test.cc options/opts_probe_test.cc
  options/opts_record_test.cc)


# Handlers, suggestions, help, documentation URLs, the option list reader
# and the jobserver client.
list(APPEND wox_options_tests options/opts_handler_probe_test.cc options/opts_handler_test.cc
  options/opts_help_test.cc options/opt_suggestions_test.cc
  options/option_urls_test.cc options/opts_jobserver_test.cc options/opts_output_options_test.cc
  options/optgen_urls_test.cc)


# The generator itself.
list(APPEND wox_options_tests options/optgen_test.cc)


if(wox_options_tests)
  wox_test(options_test SOURCES ${wox_options_tests} LIBS wox_options)
  target_compile_definitions(options_test PRIVATE WOX_OPTGEN_PATH="$<TARGET_FILE:wox-optgen>")
  add_dependencies(options_test wox-optgen)
endif()
