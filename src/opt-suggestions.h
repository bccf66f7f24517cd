// The candidate list behind "did you mean" hints for unknown options and
// behind --completion=: every option form without its leading '-'.
#pragma once

#include "options.h"
#include "vec.h"

class option_suggester {
public:
  option_suggester() = default;
  ~option_suggester();
  option_suggester(const option_suggester &) = delete;
  option_suggester &operator=(const option_suggester &) = delete;

  // The candidate closest to BAD_OPTION (given without its '-'), or null.
  const char *suggest_option(const char *bad_option);
  // Appends '-' and every candidate that starts with PREFIX (whose one
  // leading '-' is dropped) to OUT, as new heap strings.
  void get_completions(const char *prefix, auto_vec<char *> &out);
  // Prints the completions of PREFIX, one per line.
  void print_completions(const char *prefix);

  // Tells, for each of COUNT spellings, whether the program takes it as
  // typed; the candidates it refuses are left out of the list.
  using acceptance_filter = void (*)(const char *const *spellings, size_t count, bool *accepted);
  // Set by a program that refuses some spellings of the table (the driver,
  // whose specs decide which switches it recognises), before the first
  // query.
  void set_acceptance_filter(acceptance_filter filter) { m_filter = filter; }

  // The list; null until the first query.
  const vec<const char *> *candidates() const { return m_option_suggestions; }
  // How many lists this process has built, over all suggesters.
  static unsigned lists_built() { return s_lists_built; }

private:
  void build_option_suggestions(const char *prefix);
  void keep_first_accepted();

  auto_vec<const char *> *m_option_suggestions = nullptr;
  acceptance_filter m_filter = nullptr;
  static inline unsigned s_lists_built = 0;
};

// Adds OPTION_TEXT of ROW without its '-', and its long and negative forms.
void add_misspelling_candidates(auto_vec<const char *> *candidates, const option_descriptor *row,
                                const char *option_text);
