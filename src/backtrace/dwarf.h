// What the ELF reader hands to the DWARF reader: the debug sections of one
// file, in memory and uncompressed.
#pragma once

#include "backtrace/state.h"

#include <string_view>

namespace framewalk {

enum debug_section {
  debug_info,
  debug_line,
  debug_abbrev,
  debug_ranges,
  debug_str,
  debug_addr,
  debug_str_offsets,
  debug_line_str,
  debug_rnglists,
  debug_section_count
};

inline constexpr std::string_view debug_section_names[debug_section_count] = {
    ".debug_info", ".debug_line",        ".debug_abbrev",   ".debug_ranges",  ".debug_str",
    ".debug_addr", ".debug_str_offsets", ".debug_line_str", ".debug_rnglists"};

struct dwarf_sections {
  const unsigned char *data[debug_section_count];
  size_t size[debug_section_count];
};

// The DWARF reader's record of one file.
struct dwarf_module;

// Reads one file's debug information (ALTERNATE: that of its supplementary
// file, or null) and adds it to the state's list. Returns 1 with the lines
// resolver to install and the new record, or 0.
int build_dwarf_module(backtrace_state *state, uintptr_t base_address,
                       const dwarf_sections &sections, bool big_endian, dwarf_module *alternate,
                       error_callback on_error, void *data, lines_resolver_fn *resolver,
                       dwarf_module **module);

// Gives every module of the state's list back to the allocator and empties
// the list (for the fuzzer, which reads many inputs with one state).
void release_dwarf_modules(backtrace_state *state);

} // namespace framewalk
