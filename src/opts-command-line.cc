// The switches recorded in the output, and the producer string.
#include "build-config.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cstring>
#include <string_view>

namespace {

// Options that say where files go or how diagnostics look, not how the code
// is built, are not recorded.
bool never_recorded(size_t code) {
  // The SPECIAL_ codes are settled here, before recorded_text uses the code as an index into
  // option_table.
  switch (code) {
  case SPECIAL_PROGRAM_NAME:
  case SPECIAL_INPUT_FILE:
  case SPECIAL_UNKNOWN:
  case SPECIAL_IGNORE:
  case SPECIAL_REMOVED:
  case OPT____:
  case OPT__output_pch:
  case OPT_d:
  case OPT_dumpbase:
  case OPT_dumpbase_ext:
  case OPT_dumpdir:
  case OPT__sysroot_:
  case OPT_I:
  case OPT_L:
  case OPT_o:
  case OPT_v:
  case OPT_version:
  case OPT_w:
  case OPT_quiet:
  case OPT_nostdinc:
  case OPT_nostdincxx:
  case OPT_fpreprocessed:
  case OPT_fverbose_asm:
  case OPT_fcompare_debug:
  case OPT_fchecking:
  case OPT_fchecking_:
  case OPT_fcanon_prefix_map:
  case OPT_fdebug_prefix_map_:
  case OPT_ffile_prefix_map_:
  case OPT_fmacro_prefix_map_:
  case OPT_fprofile_prefix_map_:
  case OPT_fltrans_output_list_:
  case OPT_fresolution_:
  case OPT_frecord_wox_switches:
  case OPT_grecord_wox_switches:
  case OPT_fdiagnostics_color_:
  case OPT_fdiagnostics_format_:
  case OPT_fdiagnostics_show_caret:
  case OPT_fdiagnostics_show_event_links:
  case OPT_fdiagnostics_show_highlight_colors:
  case OPT_fdiagnostics_show_labels:
  case OPT_fdiagnostics_show_line_numbers:
  case OPT_fdiagnostics_show_location_:
  case OPT_fdiagnostics_show_nesting:
  case OPT_fdiagnostics_show_nesting_levels:
  case OPT_fdiagnostics_show_nesting_locations:
  case OPT_fdiagnostics_show_option:
    return true;
  default:
    return false;
  }
}

// The text an option is recorded as, or null when it is left out.
const char *recorded_text(const decoded_option &d) {
  if (never_recorded(d.code))
    return nullptr;
  // Only the fortification macro changes the code that is built.
  constexpr std::string_view fortify = "_FORTIFY_SOURCE";
  if (d.code == OPT_D || d.code == OPT_U) {
    // A string_view must not be built from a null pointer, so a missing argument becomes an empty
    // text and is left out.
    std::string_view argument = d.argument ? d.argument : "";
    if (!argument.starts_with(fortify))
      return nullptr;
    // The next character tells the macro from longer names: "_FORTIFY_SOURCE" and, for -D only,
    // "_FORTIFY_SOURCE=2" are recorded, while "_FORTIFY_SOURCE_X" is not. The size test avoids
    // reading past the view.
    char next = argument.size() > fortify.size() ? argument[fortify.size()] : '\0';
    return next == '\0' || (next == '=' && d.code == OPT_D) ? d.command_line_text : nullptr;
  }
  // The argument is dropped, so "-flto=8" is recorded as plain "-flto".
  if (d.code == OPT_flto_)
    return "-flto";
  if (option_table[d.code].flags & OPTION_NOT_RECORDED)
    return nullptr;
  // The families -M, -W, -i and -fdump are recognised by the canonical form, though the text
  // returned is the one from the command line. The assertion also ensures that first[1] exists, if
  // only as the terminator.
  const char *first = d.canonical[0];
  wox_assert(first[0] == '-');
  if (first[1] == 'M' || first[1] == 'W' || first[1] == 'i' || !std::strncmp(first, "-fdump", 6))
    return nullptr;
  return d.command_line_text;
}

} // namespace

char *gen_command_line_string(const decoded_option *decoded, unsigned count) {
  // The first pass measures and the second copies, so both must get the same answer from
  // recorded_text. Each text counts one extra byte for a separator: "-O2" and "-g" give 4 + 3 = 7,
  // plus 1 for the terminator.
  size_t length = 0;
  for (unsigned i = 0; i < count; i++)
    if (const char *text = recorded_text(decoded[i]))
      length += std::strlen(text) + 1;
  char *out = static_cast<char *>(malloc_or_die(length + 1));
  char *p = out;
  for (unsigned i = 0; i < count; i++) {
    const char *text = recorded_text(decoded[i]);
    if (!text)
      continue;
    // A space goes in only once something has been written, so left-out options cause no leading
    // or double spaces. With nothing recorded the result is an empty heap string, not null.
    if (p != out)
      *p++ = ' ';
    size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    p += n;
  }
  *p = '\0';
  return out;
}

char *make_producer_string(const char *language, const decoded_option *decoded, unsigned count) {
  // The switches are copied into the producer text and then freed; the caller owns the returned
  // string. Without recorded switches it ends in the space after the version.
  char *switches = gen_command_line_string(decoded, count);
  char *producer = asprintf_or_die("%s %s %s", language, WOX_VERSION_STRING, switches);
  std::free(switches);
  return producer;
}
