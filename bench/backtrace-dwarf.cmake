wox_benchmark(backtrace-dwarf LIBS wox_backtrace)
# The program whose debug information is looked up.
target_compile_definitions(bench-backtrace-dwarf PRIVATE WOX_PROBE_PATH="$<TARGET_FILE:wox-probe>")
add_dependencies(bench-backtrace-dwarf wox-probe)
