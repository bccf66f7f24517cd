// The per-kind tables.
#include "diagnostics/kinds.h"

#include <gtest/gtest.h>

#include <csignal>

using diagnostics::kind;

namespace {

// Holds one expected table for three lookups by kind, the debug name, the message prefix and the
// colour name, and compares them for the integer values 0 to 15. A second test checks that values
// on either side of that range abort the process.
struct kind_row {
  int value;
  const char *debug_name;
  const char *prefix;
  const char *color; // null: uncoloured
};

const kind_row expected_rows[] = {
    {0, "unspecified", "", nullptr},
    {1, "ignored", "", nullptr},
    {2, "fatal", "fatal error: ", "error"},
    {3, "ice", "internal compiler error: ", "error"},
    {4, "error", "error: ", "error"},
    {5, "sorry", "sorry, unimplemented: ", "error"},
    {6, "warning", "warning: ", "warning"},
    {7, "anachronism", "anachronism: ", "warning"},
    {8, "note", "note: ", "note"},
    {9, "debug", "debug: ", "note"},
    {10, "path", "path: ", "path"},
    {11, "pedwarn", "pedwarn: ", nullptr},
    {12, "permerror", "permerror: ", nullptr},
    {13, "werror", "error: ", nullptr},
    {14, "ice_nobt", "internal compiler error: ", "error"},
    {15, "must-not-happen", "must-not-happen", nullptr},
};

TEST(Kinds, TablesForEveryValue) {
  for (const kind_row &row : expected_rows) {
    const kind k = kind(row.value);
    // The integer is streamed into each check because it is what identifies the failing row.
    EXPECT_STREQ(diagnostics::kind_debug_name(k), row.debug_name) << row.value;
    EXPECT_STREQ(diagnostics::kind_prefix_text(k), row.prefix) << row.value;
    // A null colour demands a null pointer from the lookup. Value 13 has the same prefix as value
    // 4, "error: ", but no colour.
    if (row.color)
      EXPECT_STREQ(diagnostics::kind_color_name(k), row.color) << row.value;
    else
      EXPECT_EQ(diagnostics::kind_color_name(k), nullptr) << row.value;
  }
}

TEST(KindsDeathTest, ValuesOutsideTheTableAreContractFailures) {
  // The statement runs in a child process, so the abort does not end the test run.
  EXPECT_EXIT(diagnostics::kind_debug_name(kind::pop), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in row_of");
  EXPECT_EXIT(diagnostics::kind_prefix_text(kind(-1)), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in row_of");
}

} // namespace
