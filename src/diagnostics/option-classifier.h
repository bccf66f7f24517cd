// Which kind a diagnostic of each option is given: per option from the
// command line (-Werror=, -Wno-...), and for stretches of source from
// pragmas, with push and pop of the whole pragma state.
#pragma once

#include "diagnostics/kinds.h"
#include "libpreproc/include/line-map.h"
#include "vec.h"

#include <cstdint>
#include <cstdio>

namespace diagnostics {

class context;
struct diagnostic_record;

// One pragma classification; a pop marker (kind pop) keeps in its option
// field the history length saved by the matching push, and an option of 0
// applies to every option.
struct pragma_history_entry {
  location_t location;
  option_id option;
  int32_t kind;
};
static_assert(sizeof(pragma_history_entry) == 16);

class option_classifier {
public:
  // Zero-initialised storage is a valid empty classifier.
  void init(int n_opts);
  void fini();

  // Classifies OPTION as NEW_KIND from WHERE on (location 0: for the whole
  // run) and returns the kind it had before; ignores bad options and kinds.
  kind classify_diagnostic(const context *ctx, option_id option, kind new_kind, location_t where);

  void push();
  void pop(location_t where);

  // The kind the pragmas give the diagnostic (0 when none applies); a
  // non-zero kind is also set on the record.
  kind kind_from_pragma_history(diagnostic_record *diagnostic) const;

  kind get_current_override(option_id option) const;

  // The pragma state as a native-byte-order image; -1 on a short write or
  // read.
  int pch_save(FILE *stream) const;
  int pch_restore(FILE *stream);

  int get_option_count() const { return m_n_opts; }
  const vec<pragma_history_entry> &get_history() const { return m_classification_history; }
  const vec<int> &get_push_list() const { return m_push_list; }

private:
  int m_n_opts = 0;
  kind *m_classify_diagnostic = nullptr;
  vec<pragma_history_entry> m_classification_history;
  vec<int> m_push_list;
};

} // namespace diagnostics
