// Debug formats and levels of the -g options, and the structure debug
// levels of -femit-struct-debug-detailed=.
#include "opts-handler.h"

#include "diagnostic-core.h"
#include "opts.h"
#include "wox-assert.h"

#include <cstring>

namespace {

// Indexed by the bit number of a format in a set: bit 1 is "dwarf-2", bit 3 is "ctf". Entry 0
// names the empty set.
constexpr const char *debug_type_names[] = {"none", "dwarf-2", "vms", "ctf", "btf", "codeview"};
// Must match the number of names above, as it bounds the loop in debug_format_names_text. A new
// name also has to fit that function's buffer.
constexpr unsigned debug_format_count = 6;

// An empty set or one with a further bit fails. For a = 2 and b = 8, the sets 2, 8 and 10 pass,
// while 0 and 14 do not.
bool set_is_one_of(uint32_t set, uint32_t a, uint32_t b) {
  return set == a || set == b || set == (a | b);
}

} // namespace

unsigned count_debug_formats(uint32_t formats) {
  return unsigned(__builtin_popcount(formats));
}

// Turns a set of exactly one format into its index in debug_type_names: 4 has its lowest bit at
// position 2, giving "vms". The empty set gives 0; two formats fail the assertion.
unsigned debug_set_to_format(uint32_t formats) {
  if (!formats)
    return 0;
  wox_assert(count_debug_formats(formats) == 1 && "debug_set_to_format");
  const unsigned format = unsigned(__builtin_ctz(formats));
  wox_assert(format <= 6 && "debug_set_to_format");
  return format;
}

// The result is a static buffer that the next call overwrites, so use or copy it first. Names
// follow in bit order: the set 10 (bits 1 and 3) reads "dwarf-2 ctf".
const char *debug_format_names_text(uint32_t formats) {
  // The longest text names every format: 33 characters and the NUL.
  static char text[34];
  if (!formats)
    return std::strcpy(text, debug_type_names[0]);
  text[0] = '\0';
  for (unsigned bit = 1; bit < debug_format_count; bit++)
    if (formats & (1u << bit)) {
      if (text[0])
        std::strcat(text, " ");
      std::strcat(text, debug_type_names[bit]);
    }
  return text;
}

bool btf_debuginfo_p() {
  return global_options.write_symbols & BTF_DEBUG;
}
bool btf_with_core_debuginfo_p() {
  return global_options.write_symbols & BTF_WITH_CORE_DEBUG;
}
bool ctf_debuginfo_p() {
  return global_options.write_symbols & CTF_DEBUG;
}
bool codeview_debuginfo_p() {
  return global_options.write_symbols & CODEVIEW_DEBUG;
}
bool ctf_or_btf_or_codeview_debuginfo_p() {
  return global_options.write_symbols & (CTF_DEBUG | BTF_DEBUG | CODEVIEW_DEBUG);
}
// Reads the given options rather than global_options as the predicates above do, so
// check_debug_tracking can ask about the set it is checking.
bool dwarf_debuginfo_p(const option_values *opts) {
  return opts->write_symbols & DWARF2_DEBUG;
}

void set_debug_level(uint32_t format, const char *level, option_values *opts,
                     option_values *opts_set, location_t loc) {
  uint32_t &formats = opts->write_symbols;
  uint32_t &formats_set = opts_set->write_symbols;
  if (format == 0) {
    // Plain -g: DWARF, also beside the formats that carry no line tables.
    if (formats == 0) {
      // formats_set stays untouched, so this DWARF choice counts as a default: a later -g option
      // for another format can replace it without a conflict error.
      formats = DWARF2_DEBUG;
    } else if (formats & (CTF_DEBUG | BTF_DEBUG | CODEVIEW_DEBUG)) {
      formats |= DWARF2_DEBUG;
      formats_set |= DWARF2_DEBUG;
    }
  } else if ((format == DWARF2_DEBUG || format == CTF_DEBUG) &&
             set_is_one_of(formats, DWARF2_DEBUG, CTF_DEBUG)) {
    // DWARF and CTF may be combined in either order, as may DWARF and BTF below. CTF followed by
    // BTF matches neither pair and ends in the conflict branch.
    formats |= format;
    formats_set |= format;
  } else if ((format == DWARF2_DEBUG || format == BTF_DEBUG) &&
             set_is_one_of(formats, DWARF2_DEBUG, BTF_DEBUG)) {
    formats |= format;
    formats_set |= format;
  } else {
    // Repeating the same format is no conflict. After the error the new format still replaces the
    // earlier ones.
    if (formats_set != 0 && formats != 0 && formats != format) {
      wox_assert(count_debug_formats(format) == 1 && "set_debug_level");
      error_at(loc, "debug format %qs conflicts with prior selection",
               debug_type_names[debug_set_to_format(format)]);
    }
    formats = format;
    formats_set = format;
  }

  // BTF has no levels; any level text is an error, though the format chosen above stays selected.
  if (format == BTF_DEBUG) {
    if (*level)
      error_at(loc, "unrecognized btf debug output level %qs", level);
    return;
  }
  int &target = format == CTF_DEBUG ? opts->ctf_debug_info_level : opts->debug_info_level;
  // Without a number, CTF is always set to 2, while the shared level is just raised to at least 2:
  // after level 3 a plain -g keeps 3, after level 1 it gives 2.
  if (!*level) {
    if (format == CTF_DEBUG)
      target = 2;
    else if (target < 2)
      target = 2;
    return;
  }
  int error = 0;
  // The result is judged by its value, not by error: a number too large for 64 bits reads as -1
  // and is reported as unrecognized, 4 is too high, and both leave the earlier level in place.
  const int64_t value = parse_integral_argument(level, &error, false);
  if (value == -1)
    error_at(loc, "unrecognized debug output level %qs", level);
  else if (value > 3)
    error_at(loc, "debug output level %qs is too high", level);
  else
    target = int(value);
}

// Each comma-separated item is an optional use prefix, an optional kind prefix and a level word,
// in that order. "ind:gen:base" sets just the generic indirect level to 1; "any" sets all six to
// 3.
void parse_struct_debug_detailed(option_values *opts, location_t loc, const char *spec) {
  // Levels of the words, and where each prefix points.
  enum { use_definition = 1, use_direct = 2, use_indirect = 4, use_all = 7 };
  enum { kind_ordinary = 1, kind_generic = 2, kind_both = 3 };
  int *const ordinary[3] = {&opts->debug_struct_ordinary_definition,
                            &opts->debug_struct_ordinary_direct,
                            &opts->debug_struct_ordinary_indirect};
  int *const generic[3] = {&opts->debug_struct_generic_definition,
                           &opts->debug_struct_generic_direct,
                           &opts->debug_struct_generic_indirect};
  const char *p = spec;
  for (;;) {
    int uses = use_all, kinds = kind_both;
    if (std::strncmp(p, "dfn:", 4) == 0) {
      uses = use_definition;
      p += 4;
    } else if (std::strncmp(p, "dir:", 4) == 0) {
      uses = use_direct;
      p += 4;
    } else if (std::strncmp(p, "ind:", 4) == 0) {
      uses = use_indirect;
      p += 4;
    }
    if (std::strncmp(p, "ord:", 4) == 0) {
      kinds = kind_ordinary;
      p += 4;
    } else if (std::strncmp(p, "gen:", 4) == 0) {
      kinds = kind_generic;
      p += 4;
    }
    int level;
    if (std::strncmp(p, "any", 3) == 0) {
      level = 3;
      p += 3;
    } else if (std::strncmp(p, "sys", 3) == 0) {
      level = 2;
      p += 3;
    } else if (std::strncmp(p, "base", 4) == 0) {
      level = 1;
      p += 4;
    } else if (std::strncmp(p, "none", 4) == 0) {
      level = 0;
      p += 4;
    } else {
      // The position does not advance, so unless a comma follows, the loop ends and the leftover
      // text brings the second error below. The item still takes effect with level 3.
      error_at(loc, "argument %qs to %<-femit-struct-debug-detailed%> not recognized", spec);
      level = 3;
    }
    // Bit number and array index agree: use_direct is 1 << 1 and selects entry 1 of both arrays.
    for (int use = 0; use < 3; use++) {
      if (!(uses & (1 << use)))
        continue;
      if (kinds & kind_ordinary)
        *ordinary[use] = level;
      if (kinds & kind_generic)
        *generic[use] = level;
    }
    if (*p != ',')
      break;
    p++;
  }
  if (*p)
    error_at(loc, "argument %qs to %<-femit-struct-debug-detailed%> unknown", spec);
  // Compared after the whole list, so the order of items does not matter, but levels left from
  // earlier settings count too. "dir:sys,ind:any" gives 2 < 3 and is reported; the levels stay as
  // set.
  if (opts->debug_struct_ordinary_direct < opts->debug_struct_ordinary_indirect ||
      opts->debug_struct_generic_direct < opts->debug_struct_generic_indirect)
    error_at(loc, "%<-femit-struct-debug-detailed=dir:...%> must allow at least as much as "
                  "%<-femit-struct-debug-detailed=ind:...%>");
}
