// wox-probe option: one row of the option table, field by field.
// Words and output: docs/probe.md, section "Options".
#include "probe-quote.h"
#include "probe.h"

#include "options.h"

#include <cstdio>
#include <cstring>

namespace {

// Looks up one option by its exact text and prints its table row, a line for each group of fields.
// The command searches option_table by halves, which works only while the rows are sorted by
// option_text in strcmp order, and passes the index found to print_row. That function turns row
// numbers into option texts with code_text and writes its strings through print_string. Text that
// matches no row prints "unknown" and exits with 1.
void print_string(const char *field, const char *text) {
  std::printf("%s: ", field);
  probe::print_quoted(text);
  std::putchar('\n');
}

// The bound check lets a field that refers to no row be passed straight in: it reads "none"
// instead of indexing past the table.
const char *code_text(unsigned code) {
  return code < OPTION_COUNT ? option_table[code].option_text : "none";
}

void print_row(unsigned code) {
  const option_descriptor &row = option_table[code];
  std::printf("code: %u\n", code);
  print_string("text", row.option_text);
  std::printf("flags: 0x%08x", row.flags);
  // Bits 16 to 25 are option classes, so bit 18 takes word 2. The bits from 0 up are languages and
  // are printed by the next loop.
  for (unsigned bit = 16; bit < 26; bit++)
    if (row.flags & (1u << bit))
      std::printf(" %s", option_class_words[bit - 16]);
  std::printf("\nlanguages: ");
  bool any = false;
  for (unsigned l = 0; l < LANGUAGE_COUNT; l++)
    if (row.flags & (1u << l)) {
      std::printf("%s%s", any ? "," : "", language_names[l]);
      any = true;
    }
  std::printf("%s\nswitches:", any ? "" : "-");
  // Pairs each name with its value so one loop can print them. A nonzero field shows its name
  // alone, so the size of a count such as separate_nargs is not visible.
  const struct {
    const char *name;
    unsigned value;
  } switches[] = {{"disabled", row.disabled},
                  {"separate_nargs", row.separate_nargs},
                  {"separate_alias", row.separate_alias},
                  {"negative_alias", row.negative_alias},
                  {"no_driver_argument", row.no_driver_argument},
                  {"reject_driver", row.reject_driver},
                  {"reject_negative", row.reject_negative},
                  {"missing_argument_ok", row.missing_argument_ok},
                  {"unsigned_integer", row.unsigned_integer},
                  {"wide_variable", row.wide_variable},
                  {"lower_case", row.lower_case},
                  {"byte_size", row.byte_size}};
  any = false;
  for (const auto &s : switches)
    if (s.value) {
      std::printf(" %s", s.name);
      any = true;
    }
  std::printf("%s\n", any ? "" : " -");
  // The two special targets are picked out first because they are markers, not rows for code_text
  // to look up.
  const char *alias = row.alias_target == SPECIAL_IGNORE    ? "ignore"
                      : row.alias_target == SPECIAL_REMOVED ? "removed"
                                                            : code_text(row.alias_target);
  std::printf("alias: %s\n", alias);
  print_string("alias_argument", row.alias_argument);
  print_string("negative_alias_argument", row.negative_alias_argument);
  std::printf("back_chain: %s\n", code_text(row.back_chain));
  // The negative case must go first: the casts below would turn it into a huge unsigned number.
  if (row.negative_index < 0)
    std::printf("negative_index: none\n");
  else if (static_cast<unsigned>(row.negative_index) == code)
    std::printf("negative_index: self\n");
  else
    std::printf("negative_index: %s\n", code_text(static_cast<unsigned>(row.negative_index)));
  if (row.variable_offset == NO_VARIABLE_OFFSET)
    std::printf("variable: none\n");
  else
    std::printf("variable: offset %u\n", row.variable_offset);
  std::printf("kind: %s\nvalue: %lld\n", option_variable_kind_names[row.variable_kind].constant,
              static_cast<long long>(row.variable_value));
  // The index is shown for enum options only, as it selects an enum table entry for that kind
  // alone.
  if (row.variable_kind == VAR_ENUM)
    std::printf("enum: %u\n", row.enum_index);
  else
    std::printf("enum: none\n");
  // Both ends must be -1 to mean no range; -1 with 5 still prints "-1..5".
  if (row.range_min == -1 && row.range_max == -1)
    std::printf("range: none\n");
  else
    std::printf("range: %d..%d\n", row.range_min, row.range_max);
  print_string("missing", row.missing_argument_message);
  print_string("warning", row.warning_message);
  print_string("help", row.help);
}

} // namespace

PROBE_COMMAND(option, "TEXT") {
  if (args.size() != 1)
    return probe::usage_error("option");
  // The match, if there is one, stays within lo up to but not including hi. So hi becomes mid,
  // already ruled out, while lo has to step past it or the loop might not end.
  unsigned lo = 0, hi = OPTION_COUNT;
  while (lo < hi) {
    unsigned mid = lo + (hi - lo) / 2;
    int cmp = std::strcmp(option_table[mid].option_text, args[0]);
    if (cmp == 0) {
      print_row(mid);
      return 0;
    }
    if (cmp < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  std::puts("unknown");
  return 1;
}
