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
//
// Then -D NAME[=VALUE], -U NAME and -A PRED=ANSWER, applied in order after
// the standard macros of a hosted reader.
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

namespace probe {

class preproc_session {
public:
  preproc_session();
  ~preproc_session();
  preproc_session(const preproc_session &) = delete;
  preproc_session &operator=(const preproc_session &) = delete;

  // Takes the leading PPOPTS words off ARGS and makes the reader; false
  // (after a message) on a word it does not know or a value that does not
  // fit.
  bool start(std::span<char *const> &args);

  cpp_preprocessor *reader() const { return m_reader; }
  // 1 when a diagnostic of level 3, 4 or 6 was reported, else 0.
  int exit_status() const;

private:
  fresh_line_table m_table;
  line_map_table *m_displaced;
  cpp_preprocessor *m_reader = nullptr;
};

} // namespace probe

// Pushes the file at PATH as the main file; false (after a message) when it
// cannot be read.
bool enter_main_file(cpp_preprocessor *reader, const char *path);
