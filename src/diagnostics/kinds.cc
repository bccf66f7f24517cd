// The per-kind tables, indexed by the kind's value.
#include "diagnostics/kinds.h"

#include "wox-assert.h"

namespace diagnostics {
namespace {

struct kind_row {
  const char *debug_name;
  const char *prefix_text;
  const char *color_name;
};

// The rows carry no kind of their own, so their order must follow the enum: kind::warning is 6 and
// picks the seventh row. The werror row shares its text with error but has no colour.
constexpr kind_row kind_table[] = {
    {"unspecified", "", nullptr},
    {"ignored", "", nullptr},
    {"fatal", "fatal error: ", "error"},
    {"ice", "internal compiler error: ", "error"},
    {"error", "error: ", "error"},
    {"sorry", "sorry, unimplemented: ", "error"},
    {"warning", "warning: ", "warning"},
    {"anachronism", "anachronism: ", "warning"},
    {"note", "note: ", "note"},
    {"debug", "debug: ", "note"},
    {"path", "path: ", "path"},
    {"pedwarn", "pedwarn: ", nullptr},
    {"permerror", "permerror: ", nullptr},
    {"werror", "error: ", nullptr},
    {"ice_nobt", "internal compiler error: ", "error"},
    {"must-not-happen", "must-not-happen", nullptr},
};
// Sixteen rows match the closing kind's value of 15 plus one. A missing row stops the build, but
// two swapped rows would go unnoticed.
static_assert(sizeof kind_table / sizeof kind_table[0] == int(kind::last_diagnostic_kind) + 1);

const kind_row &row_of(kind k) {
  // Keeps out pop (16) and any (17), which have no row.
  wox_assert(int(k) >= 0 && int(k) <= int(kind::last_diagnostic_kind));
  return kind_table[int(k)];
}

} // namespace

const char *kind_prefix_text(kind k) {
  return row_of(k).prefix_text;
}

const char *kind_debug_name(kind k) {
  return row_of(k).debug_name;
}

const char *kind_color_name(kind k) {
  return row_of(k).color_name;
}

} // namespace diagnostics
