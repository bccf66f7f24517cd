// The kinds a diagnostic can be reported as, with the texts and colours
// each kind is shown with, and the code of the option that controls a
// diagnostic.
#pragma once

#include <cstdint>

// An option of the option table that controls a diagnostic; 0 is none.
using option_id = int32_t;

namespace diagnostics {

// The numbering is shared by every output and by the counters; do not
// reorder.
enum class kind : int32_t {
  unspecified = 0,
  ignored = 1,
  fatal = 2,
  ice = 3,
  error = 4,
  sorry = 5,
  warning = 6,
  anachronism = 7,
  note = 8,
  debug = 9,
  path = 10,
  // Requests that the context maps to warning or error before printing.
  pedwarn = 11,
  permerror = 12,
  // Only a counter slot: a warning turned into an error by -Werror.
  werror = 13,
  // An internal error whose report carries no backtrace.
  ice_nobt = 14,
  // Closes the tables; never reported.
  last_diagnostic_kind = 15,
  // Values the option classifier keeps beside the real kinds: a popped
  // pragma state in its history, and "the diagnostic keeps its own kind".
  pop = 16,
  any = 17,
};

// The number of real kinds, and so of counter slots.
inline constexpr int num_kinds = 15;

// For kinds 0 to 15; any other value is a contract failure.
const char *kind_prefix_text(kind k);
const char *kind_debug_name(kind k);
// Null for a kind shown uncoloured.
const char *kind_color_name(kind k);

} // namespace diagnostics
