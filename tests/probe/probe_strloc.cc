// wox-probe pp-strloc: the byte ranges of the strings of the expanded stream.
// Words and output: docs/probe.md, section "Preprocessor".
#include "preproc-session.h"
#include "probe.h"

#include "diagnostics/file-cache.h"
#include "input.h"
#include "libpreproc/include/string-locations.h"

#include <cstdio>
#include <vector>

namespace {

bool string_literal_p(cpp_token_kind kind) {
  switch (kind) {
  case CPP_STRING:
  case CPP_WSTRING:
  case CPP_STRING16:
  case CPP_STRING32:
  case CPP_UTF8STRING:
    return true;
  default:
    return false;
  }
}

// The strings of one group: their locations, where the first was expanded
// or written, and the kind the group is read as (a prefixed literal gives
// its kind to the whole string).
struct string_group {
  std::vector<location_t> locations;
  location_t expansion_point = 0;
  cpp_token_kind kind = CPP_STRING;

  void add(const cpp_token &token, location_t virtual_location) {
    // Only the first string sets the expansion point; the locations of the others are stored, and
    // their virtual locations are dropped.
    if (locations.empty())
      expansion_point = virtual_location;
    locations.push_back(token.loc);
    // A plain string leaves the kind alone, so u8"a" "b" and "a" u8"b" both end as CPP_UTF8STRING;
    // of two different prefixes the last one wins.
    if (token.type != CPP_STRING)
      kind = token.type;
  }
};

void print_point(location_t loc) {
  const expanded_location point = expand_location(loc);
  std::printf("%d:%d", point.line, point.column);
}

void print_group(cpp_preprocessor *reader, file_cache &cache, string_concatenation_table &table,
                 const string_group &group) {
  // The query below is given only the first location, so the table must already hold the whole
  // group by then. A lone string needs no record.
  if (group.locations.size() > 1)
    record_string_concatenation(&table, int(group.locations.size()), group.locations.data());
  std::fputs("string ", stdout);
  print_point(group.expansion_point);
  cpp_substring_range_list ranges;
  if (const char *error = get_substring_ranges_for_loc(reader, cache, &table, group.locations[0],
                                                       group.kind, ranges)) {
    std::printf(" error %s\n", error);
    return;
  }
  std::printf(" %u\n", ranges.count());
  for (unsigned i = 0; i < ranges.count(); i++) {
    std::printf("  %u ", i);
    print_point(ranges[i].m_start);
    std::fputc('-', stdout);
    print_point(ranges[i].m_finish);
    std::fputc('\n', stdout);
  }
}

} // namespace

PROBE_NAMED_COMMAND(pp_strloc, "pp-strloc", "[PPOPTS] FILE") {
  probe::preproc_session session(true);
  if (!session.start(args) || args.size() != 1)
    return probe::usage_error("pp-strloc");
  if (probe::refuses_text_mode(session, "pp-strloc"))
    return 2;
  cpp_preprocessor *reader = session.reader();
  if (!enter_main_file(session, args[0]))
    return 1;
  // The cache and the table outlive the groups: the loop hands the same two to each print_group
  // call.
  file_cache cache;
  string_concatenation_table table;
  string_group group;
  for (;;) {
    location_t virtual_location = 0;
    const cpp_token *token = cpp_next_token_with_location(reader, &virtual_location);
    // Padding between two strings must not end their group.
    if (token->type == CPP_PADDING)
      continue;
    if (string_literal_p(token->type)) {
      group.add(*token, virtual_location);
      continue;
    }
    // Whatever other token follows ends the group, CPP_EOF included; this runs before the test for
    // the end, so a string at the very end of the file is still printed.
    if (!group.locations.empty()) {
      print_group(reader, cache, table, group);
      // Resetting brings the kind back to CPP_STRING and lets the next string set a new expansion
      // point.
      group = {};
    }
    if (token->type == CPP_EOF)
      break;
  }
  return session.exit_status();
}
