// Sanitizer names and masks.
#include "opts-sanitizers.h"

#include "diagnostic-core.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "spellcheck.h"
#include "wox-assert.h"

#include <cstdlib>

#include <cstring>

// Translates between sanitizer names and bit masks, in both directions, from one table. Option
// arguments are folded item by item into a mask the caller passes in, while the names of an
// attribute are gathered into a new mask. In the other direction, a name is looked up for bits
// that are enabled, so that a conflict can be reported in the words of the options. Lookups take
// the first row that fits, so the order of the rows matters when masks overlap.
const sanitizer_row sanitizer_table[SANITIZER_COUNT] = {
#define SANITIZER(NAME, MASK, RECOVER, TRAP) {NAME, sizeof NAME - 1, MASK, RECOVER, TRAP},
#include "options/sanitizers.def"
};

namespace {

// A row with this mask is the "all" entry, which the parser handles apart from ordinary rows.
constexpr uint64_t all_bits = ~uint64_t(0);

// The closest row name to the unknown item, among the rows that could be
// meant for CODE with VALUE.
const char *suggest_sanitizer(const char *item, size_t length, size_t code, bool value) {
  // When enabling, names that the option at hand would not accept are left out, so the hint does
  // not lead to another error. When disabling, every row is a candidate.
  auto_vec<const char *> candidates;
  for (const sanitizer_row &row : sanitizer_table) {
    if (value && code == OPT_fsanitize_ && row.mask == all_bits)
      continue;
    if (value && code == OPT_fsanitize_recover_ && !row.can_recover)
      continue;
    if (value && code == OPT_fsanitize_trap_ && !row.can_trap)
      continue;
    candidates.safe_push(row.name);
  }
  // The item runs on to the next comma or the end of the argument, so it is copied to get a
  // terminated string.
  char *goal = strndup_or_die(item, length);
  const char *found = find_closest_string(goal, &candidates);
  std::free(goal);
  return found;
}

} // namespace

// Applies the items from left to right to mask and returns the result, so a later list can build
// on an earlier one. Errors leave the mask as it was, and parsing goes on with the next item.
uint64_t parse_sanitizer_list(const char *argument, location_t loc, size_t code, uint64_t mask,
                              bool value, bool complain) {
  const char *item = argument;
  for (;;) {
    const char *comma = std::strchr(item, ',');
    const size_t length = comma ? size_t(comma - item) : std::strlen(item);
    // Empty items, as in "a,,b" or after a final comma, are passed over without a message.
    if (length == 0) {
      if (!comma)
        break;
      item = comma + 1;
      continue;
    }
    const sanitizer_row *found = nullptr;
    // Lengths are compared first, so a mere prefix of a name does not match.
    for (const sanitizer_row &row : sanitizer_table)
      if (row.length == length && std::memcmp(row.name, item, length) == 0) {
        found = &row;
        break;
      }
    if (found && !value) {
      // For "all" the complement is 0, so everything is cleared.
      mask &= ~found->mask;
      // Removing one address sanitizer leaves the bit they share to the
      // other.
      if (mask & (SANITIZE_USER_ADDRESS | SANITIZE_KERNEL_ADDRESS))
        mask |= SANITIZE_ADDRESS;
    } else if (found && found->mask == all_bits) {
      // "all" depends on the option: it is refused for -fsanitize=, leaves out what can never
      // recover for the recover form, and means the undefined checks otherwise.
      if (code == OPT_fsanitize_)
        error_at(loc, "%<-fsanitize=all%> option is not valid");
      else if (code == OPT_fsanitize_recover_)
        mask |= ~SANITIZE_NEVER_RECOVER;
      else
        mask |= SANITIZE_UNDEFINED_CHECKS;
    } else if (found && code == OPT_fsanitize_recover_ &&
               std::strcmp(found->name, "undefined") == 0) {
      // Adds only the recoverable part instead of the row's full mask.
      mask |= SANITIZE_UNDEFINED_RECOVERABLE;
    } else if (found && code == OPT_fsanitize_trap_ && found->mask == SANITIZE_VPTR) {
      error_at(loc, "%<-fsanitize-trap=%s%> is not supported", found->name);
    } else if (found) {
      mask |= found->mask;
    } else if (complain) {
      const char *kind = code == OPT_fsanitize_recover_ ? "-recover"
                         : code == OPT_fsanitize_trap_  ? "-trap"
                                                        : "";
      const char *hint = suggest_sanitizer(item, length, code, value);
      if (hint)
        error_at(loc,
                 "unrecognized argument to %<-f%ssanitize%s=%> option: %q.*s; did you mean %qs?",
                 value ? "" : "no-", kind, int(length), item, hint);
      else
        error_at(loc, "unrecognized argument to %<-f%ssanitize%s=%> option: %q.*s",
                 value ? "" : "no-", kind, int(length), item);
    }
    if (!comma)
      break;
    item = comma + 1;
  }
  return mask;
}

// The row must be enabled in full and cover all of bits. Null is returned when no single row does
// both.
const char *find_sanitizer_name(const option_values *opts, uint64_t bits) {
  for (const sanitizer_row &row : sanitizer_table)
    if ((row.mask & ~opts->sanitize_mask) == 0 && (row.mask & bits) == bits)
      return row.name;
  return nullptr;
}

void report_conflicting_sanitizer_options(const option_values *opts, location_t loc, uint64_t left,
                                          uint64_t right) {
  const uint64_t enabled = opts->sanitize_mask;
  // One enabled bit on each side is enough to go on, but the names need a fully enabled row
  // covering the whole side. Callers must pass masks for which that holds, or the assertion fails.
  if (!(enabled & left) || !(enabled & right))
    return;
  const char *left_name = find_sanitizer_name(opts, left);
  const char *right_name = find_sanitizer_name(opts, right);
  wox_assert(left_name && right_name);
  error_at(loc, "%<-fsanitize=%s%> is incompatible with %<-fsanitize=%s%>", left_name, right_name);
}

uint64_t parse_no_sanitize_list(const char *text) {
  uint64_t mask = 0;
  // strtok_r writes into the text it splits, so it works on a copy. The names point into that copy
  // and are valid only until it is freed.
  char *copy = strdup_or_die(text);
  char *state = nullptr;
  for (char *name = strtok_r(copy, ",", &state); name; name = strtok_r(nullptr, ",", &state)) {
    const sanitizer_row *found = nullptr;
    for (const sanitizer_row &row : sanitizer_table)
      if (std::strcmp(row.name, name) == 0) {
        found = &row;
        break;
      }
    if (!found) {
      warning(OPT_Wattributes, "%qs attribute directive ignored", name);
      continue;
    }
    mask |= found->mask;
    // The name also covers undefined checks that its own row does not turn on by default.
    if (std::strcmp(found->name, "undefined") == 0)
      mask |= SANITIZE_UNDEFINED_NONDEFAULT;
  }
  std::free(copy);
  return mask;
}
