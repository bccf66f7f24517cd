// The reader and diagnostic printer of the preprocessor subcommands; see
// preproc-session.h.
#include "preproc-session.h"

#include "input.h"
#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"
#include "pretty-print.h"
#include "spellcheck.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace probe {
namespace {

bool print_ranges = false;
bool serious_reported = false;

const char *const level_names[] = {"warning",        "warning", "pedwarn",    "error",
                                   "internal error", "note",    "fatal error"};

// Line and column of LOC as the printer shows them.
void print_line_column(location_t loc) {
  expanded_location x = expand_location(loc);
  std::fprintf(stderr, "%d:%d", x.line, x.column);
}

bool report(cpp_preprocessor *reader, int level, int reason, rich_location *where,
            const char *message, va_list *args) {
  const int saved_errno = errno;
  if (level == CPP_DL_ERROR || level == CPP_DL_ICE || level == CPP_DL_FATAL)
    serious_reported = true;

  expanded_location x = expand_location(where->get_loc());
  if (where->get_column_override())
    x.column = where->get_column_override();
  if (x.file) {
    std::fprintf(stderr, "%s:%d", x.file, x.line);
    if (x.column)
      std::fprintf(stderr, ":%d", x.column);
    std::fputs(": ", stderr);
  } else {
    std::fputs("wox-probe: ", stderr);
  }
  std::fputs(level >= 0 && level <= 6 ? level_names[level] : "?", stderr);
  if (reason)
    std::fprintf(stderr, "[%d]", reason);
  std::fputs(": ", stderr);

  text_printer pp;
  format_call_info info = {message, args, saved_errno, nullptr, where};
  pp_format(&pp, &info);
  pp_output_formatted_text(&pp);
  std::fprintf(stderr, "%s\n", pp_formatted_text(&pp));

  if (print_ranges) {
    line_map_table *table = cpp_get_line_table(reader);
    for (unsigned i = 0; i < where->get_num_locations(); i++) {
      const location_range *range = where->get_range(i);
      location_extent extent = get_source_range_of_loc(table, range->loc);
      std::fprintf(stderr, "  range %u ", i);
      print_line_column(extent.m_start);
      std::fputc('-', stderr);
      print_line_column(extent.m_finish);
      if (range->label) {
        maybe_owned_text text = range->label->text_for_range(i);
        if (text.get())
          std::fprintf(stderr, " label %s", text.get());
      }
      std::fputc('\n', stderr);
    }
    for (unsigned i = 0; i < where->get_num_fixit_hints(); i++) {
      const fixit_hint *hint = where->get_fixit_hint(i);
      std::fputs("  fixit ", stderr);
      print_line_column(hint->get_start_loc());
      std::fputc('-', stderr);
      print_line_column(hint->get_next_loc());
      std::fprintf(stderr, " %s\n", hint->get_string());
    }
  }
  return true;
}

const char *suggest(cpp_preprocessor *, const char *goal, const char *const *candidates) {
  auto_vec<const char *> list;
  for (; *candidates; candidates++)
    list.safe_push(*candidates);
  return find_closest_string(goal, &list);
}

} // namespace

preproc_session::preproc_session() {
  m_displaced = line_table;
  line_table = m_table.get();
  print_ranges = false;
  serious_reported = false;
}

preproc_session::~preproc_session() {
  if (m_reader)
    cpp_delete_reader(m_reader);
  line_table = m_displaced;
}

bool preproc_session::start(std::span<char *const> &args) {
  m_reader = cpp_new_reader(lang_zebc17, nullptr, m_table.get(), nullptr);
  cpp_reader_callbacks(m_reader)->report_diagnostic = report;
  cpp_option_block *options = cpp_reader_options(m_reader);
  while (!args.empty() && std::strncmp(args[0], "--", 2) == 0) {
    const char *word = args[0];
    if (std::strncmp(word, "--lang=", 7) == 0) {
      int language = cpp_language_by_name(word + 7);
      if (language < 0) {
        std::fprintf(stderr, "wox-probe: unknown language '%s'\n", word + 7);
        return false;
      }
      cpp_set_language(m_reader, language);
    } else if (std::strncmp(word, "--opt=", 6) == 0) {
      const char *equals = std::strchr(word + 6, '=');
      std::string name(word + 6, equals ? equals - word - 6 : std::strlen(word + 6));
      const cpp_option_field *field = cpp_find_option_field(name.c_str());
      if (!equals || !field || !cpp_set_option_field(options, *field, equals + 1)) {
        std::fprintf(stderr, "wox-probe: bad option setting '%s'\n", word + 6);
        return false;
      }
    } else if (std::strcmp(word, "--ranges") == 0) {
      print_ranges = true;
    } else {
      std::fprintf(stderr, "wox-probe: unknown word '%s'\n", word);
      return false;
    }
    args = args.subspan(1);
  }
  cpp_finalize_options(m_reader);
  cpp_setup_conversions(m_reader);
  cpp_reader_callbacks(m_reader)->suggest_spelling = suggest;
  // The standard macros and command-line definitions live in a file of
  // their own, which the main file renames.
  linemap_add(m_table.get(), LC_ENTER, 0, "<built-in>", 1);
  // The standard macros are never reported as unused.
  const bool warn_unused = options->warn_unused_macros;
  options->warn_unused_macros = false;
  cpp_install_builtins(m_reader, true);
  options->warn_unused_macros = warn_unused;
  // -D, -U and -A in command order.
  while (args.size() >= 2 && args[0][0] == '-' && std::strchr("DUA", args[0][1]) &&
         args[0][1] && !args[0][2]) {
    switch (args[0][1]) {
    case 'D':
      cpp_define_macro(m_reader, args[1]);
      break;
    case 'U':
      cpp_undefine_macro(m_reader, args[1]);
      break;
    default:
      cpp_add_assertion(m_reader, args[1]);
      break;
    }
    args = args.subspan(2);
  }
  return true;
}

int preproc_session::exit_status() const {
  return serious_reported ? 1 : 0;
}

} // namespace probe
