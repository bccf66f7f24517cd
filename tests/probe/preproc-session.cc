// The reader and diagnostic printer of the preprocessor subcommands; see
// preproc-session.h.
#include "preproc-session.h"

#include "diagnostics/file-cache.h"
#include "input.h"
#include "libpreproc/include/rich-location.h"
#include "libpreproc/macro-internal.h"
#include "portability/alloc-or-die.h"
#include "pretty-print.h"
#include "spellcheck.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace probe {

void (*marker_line_end)() = nullptr;
void (*marker_printed)(unsigned line, const char *file) = nullptr;

namespace {

bool print_ranges = false;
bool quote_lines = false;
// Set by report() for errors, internal errors and fatal errors, and by finish() when an output
// file cannot be written; exit_status() turns it into 1.
bool serious_reported = false;
bool print_markers = false;

// Writes the line, the file name and flags: 1 on entering an included file, 2 on returning from
// one, 3 for a system header, and 4 after it when sysp is 2. Entering such a header gives 1 3 4.
// The main file has no includer, so it gets no 1.
void print_marker(cpp_preprocessor *, const ordinary_line_map *map) {
  if (!map || !print_markers)
    return;
  // Lets the subcommand end an output line it has begun, since a marker needs a line of its own.
  // The constructor clears both hooks, so they have to be set after the session is constructed.
  if (marker_line_end)
    marker_line_end();
  std::printf("# %u \"%s\"", map->first_line, map->file_name);
  if (map->reason == LC_ENTER && map->included_from != 0)
    std::fputs(" 1", stdout);
  else if (map->reason == LC_LEAVE)
    std::fputs(" 2", stdout);
  if (map->sysp)
    std::fputs(map->sysp == 2 ? " 3 4" : " 3", stdout);
  std::fputc('\n', stdout);
  if (marker_printed)
    marker_printed(map->first_line, map->file_name);
}

} // namespace

bool markers_requested() {
  return print_markers;
}

// True means the message is already printed and the caller should stop. It reads the reader's
// options, so start() must have run.
bool refuses_text_mode(const preproc_session &session, const char *command) {
  if (!cpp_reader_options(session.reader())->traditional)
    return false;
  std::fprintf(stderr, "wox-probe: %s: traditional mode has no token stream; read it with pp\n",
               command);
  return true;
}

namespace {

void print_directory(cpp_preprocessor *, const char *directory) {
  if (marker_line_end)
    marker_line_end();
  std::printf("# directory \"%s\"\n", directory);
}

// An unregistered pragma's line, on a line of its own: "#pragma " and its
// tokens, a blank before each later one that had whitespace before it.
void print_unknown_pragma(cpp_preprocessor *reader, location_t) {
  if (marker_line_end)
    marker_line_end();
  std::fputs("#pragma ", stdout);
  bool first = true;
  for (const cpp_token *token; (token = cpp_next_token(reader))->type != CPP_EOF;) {
    if (token->type == CPP_PADDING)
      continue;
    // The first token needs no blank, as the heading already ends in one.
    if (!first && (token->flags & TOKEN_PREV_WHITE))
      std::fputc(' ', stdout);
    cpp_write_token_to_stream(*token, stdout);
    first = false;
  }
  std::fputc('\n', stdout);
}

// Two-word PPOPTS naming a search directory; its chain, or -1.
int directory_chain(const char *word) {
  if (std::strcmp(word, "-iquote") == 0)
    return 0;
  if (std::strcmp(word, "-I") == 0)
    return 1;
  if (std::strcmp(word, "-isystem") == 0)
    return 2;
  return -1;
}

// On a match REST points into WORD just past the prefix, so nothing is copied and it lives as long
// as the argument; otherwise it is left untouched.
bool starts_with(const char *word, const char *prefix, const char **rest) {
  std::size_t length = std::strlen(prefix);
  if (std::strncmp(word, prefix, length) != 0)
    return false;
  *rest = word + length;
  return true;
}

// Checks a dependency stream the client owns: a full disk must not pass
// for success.
bool close_checked(std::FILE *stream, const char *name) {
  // The error flag has to be read before fclose, after which the stream is gone. fclose runs in
  // either case and adds its own result, because the last buffered bytes may fail only there.
  bool failed = std::ferror(stream) != 0;
  failed |= std::fclose(stream) != 0;
  if (failed)
    std::fprintf(stderr, "wox-probe: fatal error: cannot write %s: %s\n", name,
                 std::strerror(errno));
  return !failed;
}

// Indexed by the diagnostic level; report() prints "?" for levels outside 0 to 6.
const char *const level_names[] = {"warning",        "warning", "pedwarn",    "error",
                                   "internal error", "note",    "fatal error"};

// Line and column of LOC as the printer shows them.
void print_line_column(location_t loc) {
  expanded_location x = expand_location(loc);
  std::fprintf(stderr, "%d:%d", x.line, x.column);
}

bool drop_pedwarns = false;

// Prints one diagnostic as place, level, optional reason number and message, then the quoted line,
// ranges and fix-its if they were asked for. The result tells the reader whether it was reported;
// false comes only from dropped pedwarns.
bool report(cpp_preprocessor *reader, int level, int reason, rich_location *where,
            const char *message, va_list *args) {
  if (level == CPP_DL_PEDWARN && drop_pedwarns)
    return false;
  // Saved before any output call can change it, since the formatter is given the value that held
  // when the diagnostic was raised.
  const int saved_errno = errno;
  // Warnings, notes and pedwarns leave the exit status alone.
  if (level == CPP_DL_ERROR || level == CPP_DL_ICE || level == CPP_DL_FATAL)
    serious_reported = true;

  expanded_location x = expand_location(where->get_loc());
  // A nonzero override replaces the column computed from the location; a column of 0 is left out
  // of the output.
  if (where->get_column_override())
    x.column = where->get_column_override();
  // Names and texts from the source show their control bytes as the
  // diagnostics engine's text output does.
  if (x.file) {
    std::fprintf(stderr, "%s:%d", show_control_bytes(x.file).c_str(), x.line);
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
  pp.m_show_control_pictures = true;
  format_call_info info = {message, args, saved_errno, nullptr, where};
  pp_format(&pp, &info);
  pp_output_formatted_text(&pp);
  pp_add_newline(&pp);
  pp_write_buffer_to_stream(&pp);

  // The source line, read as a diagnostic quoting it reads it: through a
  // file cache, from the file the location names (a #line name too).
  if (quote_lines && x.file && x.line > 0) {
    // Static, so the cache outlives this call and serves later diagnostics too.
    static file_cache cache;
    const char_span line = cache.read_source_line(x.file, std::size_t(x.line));
    // The line is a counted span, not a terminated string, so its length is passed along. An empty
    // result of the read prints "(not read)" instead.
    std::fprintf(stderr, "  | %s\n",
                 line ? show_control_bytes(std::string_view(line.get_buffer(), line.length())).c_str()
                      : "(not read)");
  }

  if (print_ranges) {
    line_map_table *table = cpp_get_line_table(reader);
    // Prints each range as start and finish, for example "  range 0 3:5-3:9", with the label after
    // it when there is one. A label may yield no text for a range, hence the second test.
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
          std::fprintf(stderr, " label %s", show_control_bytes(text.get()).c_str());
      }
      std::fputc('\n', stderr);
    }
    for (unsigned i = 0; i < where->get_num_fixit_hints(); i++) {
      const fixit_hint *hint = where->get_fixit_hint(i);
      std::fputs("  fixit ", stderr);
      print_line_column(hint->get_start_loc());
      std::fputc('-', stderr);
      // The second position is the hint's next location, not a finish as in the ranges above.
      print_line_column(hint->get_next_loc());
      std::fprintf(stderr, " %s\n", show_control_bytes(hint->get_string()).c_str());
    }
  }
  return true;
}

std::time_t source_date_epoch_value = -1;

std::time_t source_date_epoch(cpp_preprocessor *) {
  return source_date_epoch_value;
}

// Answers 0 for whatever is asked, but must still consume the parenthesised operand, or the reader
// would find it left over in the expression.
int skip_attribute_operand(cpp_preprocessor *reader, bool) {
  _cpp_skip_parenthesised_operand(reader);
  return 0;
}

int skip_builtin_operand(cpp_preprocessor *reader) {
  return skip_attribute_operand(reader, false);
}

// A decimal time stamp, sign allowed.
bool parse_time_stamp(const char *text, std::time_t *value) {
  char *end;
  errno = 0;
  const long long number = std::strtoll(text, &end, 10);
  if (end == text || *end || errno)
    return false;
  *value = std::time_t(number);
  return true;
}

const char *suggest(cpp_preprocessor *, const char *goal, const char *const *candidates) {
  auto_vec<const char *> list;
  // The candidates end with a null pointer and are gathered into the vector that the search takes.
  for (; *candidates; candidates++)
    list.safe_push(*candidates);
  return find_closest_string(goal, &list);
}

} // namespace

// With FILE_COMMAND set, definitions wait until open_main() has opened the main file; otherwise
// start() installs them.
preproc_session::preproc_session(bool file_command) : m_defer_definitions(file_command) {
  marker_line_end = nullptr;
  marker_printed = nullptr;
  // expand_location takes no table argument, so this session's table has to be the global one
  // while it lives. The displaced one is put back by the destructor, so nested sessions must end
  // in reverse order.
  m_displaced = line_table;
  line_table = m_table.get();
  print_ranges = false;
  quote_lines = false;
  serious_reported = false;
}

preproc_session::~preproc_session() {
  // Finishing needs the reader, so it comes before the deletion. The global table is restored
  // last, so that diagnostics raised by finish() still resolve against this session's locations.
  if (m_reader && m_defer_definitions && !m_finished)
    finish();
  if (m_reader)
    cpp_delete_reader(m_reader);
  line_table = m_displaced;
}

// Consumes the session's words from the front of ARGS and leaves the subcommand's own. On false a
// message has been printed and ARGS may be partly consumed.
bool preproc_session::start(std::span<char *const> &args) {
  m_reader = cpp_new_reader(lang_zebc17, nullptr, m_table.get(), nullptr);
  cpp_reader_callbacks(m_reader)->report_diagnostic = report;
  cpp_option_block *options = cpp_reader_options(m_reader);
  print_markers = false;
  // The first word of another form ends the loop, so -D, -U and -A have to come after all of
  // these.
  while (!args.empty() && (std::strncmp(args[0], "--", 2) == 0 || directory_chain(args[0]) >= 0 ||
                           std::strcmp(args[0], "-include") == 0)) {
    const char *word = args[0];
    const char *rest;
    if (directory_chain(word) >= 0 || std::strcmp(word, "-include") == 0) {
      if (args.size() < 2) {
        std::fprintf(stderr, "wox-probe: '%s' wants a value\n", word);
        return false;
      }
      if (directory_chain(word) >= 0)
        m_dir_names.emplace_back(directory_chain(word), args[1]);
      else
        m_pre_includes.emplace_back(false, args[1]);
      // Drops the first word of the pair; the step shared by all branches at the end of the loop
      // drops the value.
      args = args.subspan(1);
    } else if (starts_with(word, "--embed-dir=", &rest)) {
      m_dir_names.emplace_back(3, rest);
    } else if (starts_with(word, "--implicit-include=", &rest)) {
      m_pre_includes.emplace_back(true, rest);
    } else if (std::strcmp(word, "--markers") == 0) {
      print_markers = true;
    } else if (starts_with(word, "--deps=", &rest)) {
      options->deps.style = std::strcmp(rest, "all") == 0 ? 2 : 1;
      m_deps_style_given = true;
    } else if (starts_with(word, "--deps-out=", &rest)) {
      m_deps_out = rest;
    } else if (starts_with(word, "--deps-target=", &rest)) {
      m_targets.emplace_back(true, rest);
    } else if (starts_with(word, "--deps-target-raw=", &rest)) {
      m_targets.emplace_back(false, rest);
    } else if (starts_with(word, "--deps-vpath=", &rest)) {
      m_vpath = rest;
    } else if (starts_with(word, "--p1689-out=", &rest)) {
      m_p1689_out = rest;
      options->deps.format = 1;
      // Module output needs dependency tracking, so style 1 is switched on unless --deps= has
      // already chosen one.
      if (!m_deps_style_given && options->deps.style == 0)
        options->deps.style = 1;
    } else if (starts_with(word, "--provide=", &rest)) {
      m_provide = rest;
    } else if (starts_with(word, "--require=", &rest)) {
      m_requires.push_back(rest);
    } else if (std::strncmp(word, "--lang=", 7) == 0) {
      int language = cpp_language_by_name(word + 7);
      if (language < 0) {
        std::fprintf(stderr, "wox-probe: unknown language '%s'\n", word + 7);
        return false;
      }
      cpp_set_language(m_reader, language);
    } else if (std::strncmp(word, "--opt=", 6) == 0) {
      const char *equals = std::strchr(word + 6, '=');
      // The name lies between "--opt=" and the first "=", and the value is the rest:
      // "--opt=name=1" gives "name" and "1". Without "=" the whole rest is taken as the name, and
      // the test below refuses it.
      std::string name(word + 6, equals ? equals - word - 6 : std::strlen(word + 6));
      const cpp_option_field *field = cpp_find_option_field(name.c_str());
      if (!equals || !field || !cpp_set_option_field(options, *field, equals + 1)) {
        std::fprintf(stderr, "wox-probe: bad option setting '%s'\n", word + 6);
        return false;
      }
    } else if (std::strcmp(word, "--ranges") == 0) {
      print_ranges = true;
    } else if (std::strcmp(word, "--quote") == 0) {
      quote_lines = true;
    } else if (starts_with(word, "--source-date-epoch=", &rest)) {
      if (!parse_time_stamp(rest, &source_date_epoch_value)) {
        std::fprintf(stderr, "wox-probe: bad time stamp '%s'\n", rest);
        return false;
      }
      // Installed only once a stamp has parsed, so without this word the reader gets no such
      // callback.
      cpp_reader_callbacks(m_reader)->source_date_epoch = source_date_epoch;
    } else if (std::strcmp(word, "--drop-pedwarns") == 0) {
      drop_pedwarns = true;
    } else if (starts_with(word, "--keyword=", &rest)) {
      cpp_node_set_warn(cpp_find_identifier(m_reader, reinterpret_cast<const unsigned char *>(rest),
                                            std::uint32_t(std::strlen(rest))));
    } else if (std::strcmp(word, "--has-callbacks") == 0) {
      cpp_client_hooks *hooks = cpp_reader_callbacks(m_reader);
      hooks->has_attribute = skip_attribute_operand;
      hooks->has_builtin = skip_builtin_operand;
      hooks->has_feature = skip_attribute_operand;
    } else {
      std::fprintf(stderr, "wox-probe: unknown word '%s'\n", word);
      return false;
    }
    args = args.subspan(1);
  }
  // Both calls wait until the loop is over, so that the option words have taken effect.
  cpp_finalize_options(m_reader);
  cpp_setup_conversions(m_reader);
  cpp_reader_callbacks(m_reader)->suggest_spelling = suggest;
  cpp_reader_callbacks(m_reader)->on_file_change = print_marker;
  cpp_reader_callbacks(m_reader)->on_unknown_pragma = print_unknown_pragma;
  if (print_markers)
    cpp_reader_callbacks(m_reader)->on_directory = print_directory;

  // The quote chain is the -iquote directories followed by the bracket
  // chain: the -I ones, then the -isystem ones.
  m_dirs.resize(m_dir_names.size());
  std::size_t slot = 0;
  cpp_search_dir *heads[4] = {};
  // Each tail is the address of the pointer the next directory goes into, at first the head
  // itself, so an empty chain needs no special case.
  cpp_search_dir **tails[4] = {&heads[0], &heads[1], &heads[2], &heads[3]};
  for (auto &[chain, name] : m_dir_names) {
    cpp_search_dir &dir = m_dirs[slot++];
    // The entry borrows the name's characters and is itself linked by address. Neither m_dir_names
    // nor m_dirs may be resized once this loop has begun.
    dir = {nullptr, name.data(), 0, std::uint8_t(chain == 2 ? 1 : 0), nullptr, nullptr, 0, 0};
    *tails[chain] = &dir;
    tails[chain] = &dir.next;
  }
  *tails[1] = heads[2];
  // With "-iquote q -isystem s" the -I chain is empty, so joining puts s into its head. The
  // bracket chain is then s, and the quote chain is q followed by s.
  cpp_search_dir *bracket = heads[1] ? heads[1] : heads[2];
  *tails[0] = bracket;
  cpp_search_dir *quote = heads[0] ? heads[0] : bracket;
  cpp_install_search_chains(m_reader, quote, bracket, heads[3], false);

  if (cpp_deps *deps = cpp_dependency_state(m_reader)) {
    if (m_vpath)
      deps_add_vpath_list(deps, m_vpath);
    for (auto &[quoted, target] : m_targets)
      deps_add_target_name(deps, target, quoted);
    for (const char *module : m_requires)
      deps_add_required_module(deps, module);
    // The form is name, file and "exported", split by colons. "m:m.o:exported" gives "m" and
    // "m.o:exported", whose last 9 bytes are cut to leave "m.o"; "m:exported" leaves the file
    // empty.
    if (!m_provide.empty()) {
      std::string name = m_provide, file;
      bool exported = false;
      if (std::size_t colon = name.find(':'); colon != std::string::npos) {
        file = name.substr(colon + 1);
        name.resize(colon);
        if (file == "exported" || file.ends_with(":exported")) {
          exported = true;
          file.resize(file == "exported" ? 0 : file.size() - 9);
        }
      }
      deps_add_module_target(deps, name.c_str(), file.c_str(), false, exported);
    }
  }

  // -D, -U and -A in command order.
  while (args.size() >= 2 && args[0][0] == '-' && std::strchr("DUA", args[0][1]) && args[0][1] &&
         !args[0][2]) {
    // Only the two-word form gets here: "-D X=1" is taken, while "-DX" has a third character and
    // ends the loop.
    m_definitions.emplace_back(args[0][1], args[1]);
    args = args.subspan(2);
  }
  if (!m_defer_definitions)
    install_definitions();
  return true;
}

void preproc_session::install_definitions() {
  // The standard macros and command-line definitions live in a file of
  // their own, which the main file renames.
  linemap_add(m_table.get(), LC_ENTER, 0, "<built-in>", 1);
  install_definitions_in_place();
}

void preproc_session::install_definitions_in_place() {
  cpp_option_block *options = cpp_reader_options(m_reader);
  // The standard macros are never reported as unused.
  const bool warn_unused = options->warn_unused_macros;
  // Switched off for the built-in macros alone and put back before the command line's definitions,
  // which are still subject to it.
  options->warn_unused_macros = false;
  cpp_install_builtins(m_reader, true);
  options->warn_unused_macros = warn_unused;
  // Command order matters: -D X followed by -U X leaves X undefined.
  for (auto &[kind, text] : m_definitions) {
    switch (kind) {
    case 'D':
      cpp_define_macro(m_reader, text);
      break;
    case 'U':
      cpp_undefine_macro(m_reader, text);
      break;
    // Only 'A' is left, as start() lets no other letter in.
    default:
      cpp_add_assertion(m_reader, text);
      break;
    }
  }
}

bool preproc_session::open_main(const char *path) {
  const char *name = cpp_open_main_file(m_reader, path, false);
  if (!name)
    return false;
  // The definitions get a file of their own, which the main file renames
  // back, at the line where a leading marker of preprocessed input left it.
  line_map_table *table = m_table.get();
  const ordinary_line_map *main_map = LINEMAPS_LAST_ORDINARY_MAP(table);
  // The main file's state is read before new maps are added, since afterwards its map is no longer
  // the last one and the table's highest line may have moved.
  const unsigned sysp = main_map->sysp;
  const linenum_type line = SOURCE_LINE(main_map, table->highest_line);
  const char *current = main_map->file_name;
  linemap_add(table, LC_RENAME, 0, "<built-in>", 1);
  install_definitions_in_place();
  linemap_add(table, LC_RENAME, sysp, current, line);
  linemap_line_start(table, line, 127);
  // Pushed last first, so they are read in command order.
  for (auto entry = m_pre_includes.rbegin(); entry != m_pre_includes.rend(); ++entry) {
    if (entry->first)
      cpp_push_implicit_include(m_reader, entry->second);
    else
      cpp_push_command_line_include(m_reader, entry->second);
  }
  return true;
}

bool preproc_session::finish() {
  // Set before any work, so that neither the destructor nor exit_status() finishes a second time,
  // even after a failure.
  m_finished = true;
  std::FILE *make_stream = m_deps_out ? std::fopen(m_deps_out, "w") : nullptr;
  std::FILE *p1689_stream = m_p1689_out ? std::fopen(m_p1689_out, "w") : nullptr;
  bool ok = true;
  if ((m_deps_out && !make_stream) || (m_p1689_out && !p1689_stream)) {
    std::fprintf(stderr, "wox-probe: fatal error: cannot write %s: %s\n",
                 m_deps_out && !make_stream ? m_deps_out : m_p1689_out, std::strerror(errno));
    ok = false;
  }
  // Runs even if a file could not be opened; that stream is then null, just as when no output was
  // asked for.
  cpp_finish_reader(m_reader, make_stream, p1689_stream);
  if (make_stream)
    ok &= close_checked(make_stream, m_deps_out);
  if (p1689_stream)
    ok &= close_checked(p1689_stream, m_p1689_out);
  if (!ok)
    serious_reported = true;
  return ok;
}

int preproc_session::exit_status() {
  // Finishing can still raise errors or fail to write, so it has to happen before the flag is
  // read.
  if (m_defer_definitions && !m_finished)
    finish();
  return serious_reported ? 1 : 0;
}

} // namespace probe
