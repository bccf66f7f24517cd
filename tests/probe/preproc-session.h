// What every preprocessor subcommand of wox-probe shares: a reader over a
// fresh line table, set up from the PPOPTS words, whose diagnostics go to
// standard error one line each.
//
// PPOPTS, applied in order, then cpp_finalize_options and
// cpp_setup_conversions:
//   --lang=NAME         a language table name (default lang_zebc17)
//   --opt=FIELD=VALUE   an options-block field by name (deps.FIELD for the
//                       dependency settings): 0/1, decimal, a string, null
//   --ranges            print each diagnostic's ranges and fix-it hints
//   --source-date-epoch=N   the source_date_epoch callback answers N
//   --has-callbacks     has-attribute, has-builtin and has-feature callbacks
//                       that consume their parenthesised operand and answer 0
//   --drop-pedwarns     pedantic warnings are neither printed nor reported
//                       as issued, as a client that is not pedantic does
//   --keyword=NAME      marks NAME as a client keyword: defining or undefining
//                       it warns
//
// The file layer's words, among the PPOPTS:
//   -iquote DIR, -I DIR, -isystem DIR, --embed-dir=DIR   the search chains
//   -include FILE, --implicit-include=FILE   pre-includes, after the main file
//   --markers           "# LINE \"NAME\"" with flags 1, 2, 3 (3 4) per file
//                       change, "# directory \"DIR\"" per directory found
//   --deps=user|all, --deps-out=FILE, --deps-target=T, --deps-target-raw=T,
//   --deps-vpath=LIST, --p1689-out=FILE, --provide=NAME[:FILE][:exported],
//   --require=NAME      dependency output, written when the session ends
//
// Then -D NAME[=VALUE], -U NAME and -A PRED=ANSWER, applied in order after
// the standard macros of a hosted reader.
//
// A pragma no handler is registered for ends the current output line and
// prints as "#pragma " and its line's tokens on a line of its own.
//
// A diagnostic prints as "FILE:LINE:COL: LEVEL[R]: MESSAGE" (":COL" left out
// when 0, "wox-probe: " in place of the location when there is no file,
// "[R]" only for a non-zero reason). With --ranges, "  range I SL:SC-FL:FC"
// (with " label TEXT" when the range's label gives one) per range and
// "  fixit SL:SC-NL:NC TEXT" per hint follow.
#pragma once

#include "../libpreproc/fresh-line-table.h"
#include "libpreproc/include/line-map.h"
#include "libpreproc/include/preproc.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace probe {

// Whether the last session started was given --markers.
bool markers_requested();

// Ends the current output line, when a subcommand writes one, before a
// marker line.
extern void (*marker_line_end)();
// Told the line and file of each file-change marker once it is printed.
extern void (*marker_printed)(unsigned line, const char *file);

class preproc_session {
public:
  // A session for a FILE subcommand keeps the definitions until the main
  // file is open.
  explicit preproc_session(bool file_command = false);
  ~preproc_session();
  preproc_session(const preproc_session &) = delete;
  preproc_session &operator=(const preproc_session &) = delete;

  // Takes the leading PPOPTS words off ARGS and makes the reader; false
  // (after a message) on a word it does not know or a value that does not
  // fit.
  bool start(std::span<char *const> &args);

  cpp_preprocessor *reader() const { return m_reader; }
  // Opens PATH as the main file, then the definitions and pre-includes;
  // false when it cannot be opened.
  bool open_main(const char *path);
  // Finishes the reader and writes the dependency files; false (after a
  // message) when one cannot be written.
  bool finish();
  // 1 when a diagnostic of level 3, 4 or 6 was reported, else 0.
  int exit_status();

private:
  void install_definitions();
  void install_definitions_in_place();

  fresh_line_table m_table;
  std::vector<std::pair<char, const char *>> m_definitions;
  std::vector<cpp_search_dir> m_dirs;
  std::vector<std::pair<int, std::string>> m_dir_names; // 0 quote, 1 bracket, 2 system, 3 embed
  std::vector<std::pair<bool, const char *>> m_pre_includes; // implicit?
  std::vector<std::pair<bool, const char *>> m_targets;      // quoted?
  std::vector<const char *> m_requires;
  std::string m_provide;
  const char *m_vpath = nullptr;
  const char *m_deps_out = nullptr;
  const char *m_p1689_out = nullptr;
  bool m_deps_style_given = false;
  bool m_finished = false;
  bool m_defer_definitions;
  line_map_table *m_displaced;
  cpp_preprocessor *m_reader = nullptr;
};

// A traditional reader has no token stream: its lines are text, read
// through its output buffer. True, after "wox-probe: COMMAND: ..." on
// standard error, when SESSION's reader is one and COMMAND lists tokens.
bool refuses_text_mode(const preproc_session &session, const char *command);

} // namespace probe

// Opens the file at PATH as the session's main file; false when it cannot
// be opened.
bool enter_main_file(probe::preproc_session &session, const char *path);
