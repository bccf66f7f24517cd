// Parsers of the arguments of single common options: -fzero-call-used-regs=,
// -falign-KIND=, -fpatchable-function-entry= and comma-separated lists.
#include "opts-handler.h"

#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the argument text of single options into values: a table lookup for register names,
// colon-separated alignments, a pair of patch-area counts and comma-separated items. The alignment
// and patch-area parsers return false on bad input and report it only if asked, so they can also
// serve as silent checks. Where a text has to be cut into pieces, a heap copy is cut and the
// caller's argument stays as it was. Only push_comma_separated keeps its copy, because its items
// point into it.
struct zero_call_used_regs_row {
  const char *name;
  unsigned value;
};

constexpr zero_call_used_regs_row zero_call_used_regs_table[] = {
#define ZERO_CALL_USED_REGS(NAME, VALUE) {NAME, VALUE},
#include "options/zero-call-used-regs.def"
};

constexpr unsigned max_alignment = 65536;

// A whole decimal number that fits a non-negative int.
bool read_alignment_value(const char *text, unsigned *value) {
  if (!*text)
    return false;
  // strtoull would accept leading blanks and a sign, so texts such as " 8" or "-1" are turned away
  // before it runs.
  for (const char *p = text; *p; p++)
    if (!is_digit_char(*p))
      return false;
  errno = 0;
  const unsigned long long number = std::strtoull(text, nullptr, 10);
  if (errno == ERANGE || number > unsigned(INT_MAX))
    return false;
  *value = unsigned(number);
  return true;
}

} // namespace

unsigned parse_zero_call_used_regs(const char *text, location_t loc) {
  for (const zero_call_used_regs_row &row : zero_call_used_regs_table)
    if (std::strcmp(text, row.name) == 0)
      return row.value;
  error_at(loc, "unrecognized argument to %<-fzero-call-used-regs=%>: %qs", text);
  return 0;
}

bool parse_alignment_values(const char *argument, const char *kind, vec<unsigned> &result,
                            bool report, location_t loc) {
  // strtok_r writes terminators into its text, hence the copy. It also skips empty pieces: "16::8"
  // gives 16 and 8, and an empty argument gives no value and fails the count below.
  char *copy = strdup_or_die(argument);
  char *state = nullptr;
  bool ok = true;
  for (char *piece = strtok_r(copy, ":", &state); piece && ok;
       piece = strtok_r(nullptr, ":", &state)) {
    unsigned value;
    if (read_alignment_value(piece, &value)) {
      result.safe_push(value);
      continue;
    }
    if (report)
      error_at(loc, "invalid arguments for %<-falign-%s%> option: %qs", kind, argument);
    ok = false;
  }
  std::free(copy);
  if (!ok)
    return false;
  // The count covers the whole vector, so result must come in empty. Values pushed before a
  // failure stay in it.
  if (result.length() < 1 || result.length() > 4) {
    if (report)
      error_at(loc, "invalid number of arguments for %<-falign-%s%> option: %qs", kind, argument);
    return false;
  }
  for (unsigned value : result)
    if (value > max_alignment) {
      if (report)
        error_at(loc, "%<-falign-%s%> is not between 0 and %d", kind, int(max_alignment));
      return false;
    }
  return true;
}

// Only a leading 0 changes *flag and *text; otherwise both keep what the caller put there.
void apply_alignment_argument(location_t loc, const char *argument, const char *kind, int *flag,
                              const char **text) {
  auto_vec<unsigned> values;
  parse_alignment_values(argument, kind, values, true, loc);
  // An alignment of 0 means "the default", which is the plain flag.
  if (!values.is_empty() && values[0] == 0) {
    *flag = 1;
    *text = nullptr;
  }
}

// "5,2" gives 5 entries with 2 before; "2,5" fails because the second number may not exceed the
// first, and a missing second number counts as 0. The outputs may be written even when the result
// is false.
bool parse_patch_area(const char *argument, bool report, int64_t *entries, int64_t *before,
                      location_t loc) {
  const char *comma = std::strchr(argument, ',');
  int error = 0;
  *before = 0;
  if (comma) {
    char *first = strndup_or_die(argument, uint64_t(comma - argument));
    *entries = parse_integral_argument(first, &error, false);
    std::free(first);
    if (!error)
      *before = parse_integral_argument(comma + 1, &error, false);
  } else {
    *entries = parse_integral_argument(argument, &error, false);
  }
  if (error || *entries < 0 || *entries > 65535 || *before < 0 || *before > *entries ||
      *before >= 65536) {
    if (report)
      error_at(loc, "invalid arguments for %<-fpatchable-function-entry%>");
    return false;
  }
  return true;
}

void push_comma_separated(vec<const char *> **items, const char *text) {
  if (!*items)
    *items = new vec<const char *>;
  // An empty text has no item that could keep a copy alive.
  if (!*text)
    return;
  char *copy = strdup_or_die(text); // the items point into it until exit
  // Unpacks in place: write never passes read, because "\," shrinks to one character. The text
  // "a\,b,c" yields "a,b" and "c".
  char *read = copy, *write = copy, *start = copy;
  for (; *read; read++) {
    if (read[0] == '\\' && read[1] == ',') {
      *write++ = ',';
      read++;
    } else if (*read == ',') {
      *write++ = '\0';
      (*items)->safe_push(start);
      start = write;
    } else {
      *write++ = *read;
    }
  }
  *write = '\0';
  // An empty last item is dropped but an empty inner one is kept: "a," gives one item, "a,,b"
  // gives three.
  if (*start)
    (*items)->safe_push(start);
}
