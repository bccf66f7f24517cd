// Tests of the enumerations and of the prefix remapping table.
#include "option-rows.h"
#include "options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks the generated enumerations, the options that use them and the table that rewrites option
// prefixes. enum_of() goes from an option's text through its row and enum_index to the
// enumeration, and texts() collects that enumeration's value names for comparison. The tests on
// enumerations cover counts, value order, flags, set numbers and the get and set accessors. The
// prefix tests first pin the table's contents and order, then the lookup whose results depend on
// that order.
const enum_descriptor &enum_of(const char *option) {
  const option_descriptor &r = row(option);
  EXPECT_EQ(r.variable_kind, VAR_ENUM) << option;
  return enum_table[r.enum_index];
}

std::vector<std::string> texts(const enum_descriptor &e) {
  std::vector<std::string> out;
  // The value array has no stored length; a row with a null value_text ends it. The other loops
  // over values in these tests rely on the same end row.
  for (const enum_value *v = e.values; v->value_text; v++)
    out.push_back(v->value_text);
  return out;
}

TEST(OptionEnums, TableShape) {
  EXPECT_EQ(ENUM_COUNT, 81u);
  size_t values = 0, users = 0;
  std::set<unsigned> used;
  for (const enum_descriptor &e : enum_table) {
    EXPECT_EQ(e.variable_size, 4u);
    for (const enum_value *v = e.values; v->value_text; v++)
      values++;
  }
  for (unsigned i = 0; i < OPTION_COUNT; i++)
    if (option_table[i].variable_kind == VAR_ENUM) {
      users++;
      // Stops the test on an index outside enum_table. As the indices collected are all below
      // ENUM_COUNT, a set of ENUM_COUNT members further down proves that none is unused.
      ASSERT_LT(option_table[i].enum_index, ENUM_COUNT);
      used.insert(option_table[i].enum_index);
    }
  EXPECT_EQ(values, 285u);
  // 85 rows for 81 enumerations: some are shared, as the two zero-init-padding-bits options both
  // use number 80.
  EXPECT_EQ(users, 85u);
  EXPECT_EQ(used.size(), ENUM_COUNT); // every enumeration has a user
  EXPECT_STREQ(enum_table[0].help_heading, "Known AArch64 ABIs (for use with the -mabi= option):");
  EXPECT_EQ(&enum_of("-mabi="), &enum_table[0]);
  EXPECT_EQ(&enum_of("-Wzero-init-padding-bits="), &enum_table[80]);
  EXPECT_EQ(&enum_of("-fzero-init-padding-bits="), &enum_table[80]);
  EXPECT_STREQ(enum_of("-fcf-protection=").unknown_value_message,
               "unknown Control-Flow Protection Level %qs");
  EXPECT_EQ(enum_of("-fdiagnostics-color=").unknown_value_message, nullptr);
}

TEST(OptionEnums, ValuesSortedAndSharedValuesNotCanonical) {
  for (const enum_descriptor &e : enum_table) {
    // Counts how many texts carry each value. The canonical check needs the finished counts, hence
    // the second walk over the same values.
    std::map<int32_t, int> uses;
    for (const enum_value *v = e.values; v->value_text; v++) {
      uses[v->value]++;
      // The first value has no predecessor, so v[-1] may only be read from the second one on. A
      // strict "less than" also rules out duplicate texts.
      if (v != e.values)
        EXPECT_LT(std::strcmp(v[-1].value_text, v->value_text), 0) << v->value_text;
    }
    for (const enum_value *v = e.values; v->value_text; v++)
      if (uses[v->value] > 1)
        EXPECT_FALSE(v->flags & ENUM_CANONICAL) << v->value_text;
  }
  const enum_descriptor &tp = enum_of("-mtp=");
  EXPECT_EQ(texts(tp),
            (std::vector<std::string>{"el0", "el1", "el2", "el3", "tpidr_el0", "tpidr_el1",
                                      "tpidr_el2", "tpidr_el3", "tpidrro_el0"}));
  // "el0" and "tpidr_el0" are two spellings of one value, so by the loop above neither may be
  // canonical.
  EXPECT_EQ(tp.values[0].value, tp.values[4].value);
  EXPECT_EQ(texts(enum_of("-fdiagnostics-color=")),
            (std::vector<std::string>{"always", "auto", "never"}));
  const enum_descriptor &dialect = enum_of("-dialect");
  EXPECT_EQ(texts(dialect), (std::vector<std::string>{"ibm", "iso", "mf", "wox", "zeb"}));
  EXPECT_EQ(dialect.values[3].flags, ENUM_CANONICAL);
  for (const enum_descriptor &e : enum_table)
    for (const enum_value *v = e.values; v->value_text; v++)
      EXPECT_FALSE(v->flags & ENUM_DRIVER_ONLY);
}

TEST(OptionEnums, ListEnumerations) {
  // Lists drawn from exclusive sets carry set numbers without gap from 1;
  // OR-ed lists carry powers of two without sets.
  for (unsigned i = 0; i < OPTION_COUNT; i++) {
    const option_descriptor &r = option_table[i];
    // For an enumeration row variable_value tells how the argument is read: 0 is a single value, 1
    // a list drawn from exclusive sets, 2 a list whose values are OR-ed. Only lists are checked
    // here.
    if (r.variable_kind != VAR_ENUM || r.variable_value == 0)
      continue;
    const enum_descriptor &e = enum_table[r.enum_index];
    std::set<unsigned> sets;
    for (const enum_value *v = e.values; v->value_text; v++) {
      // The set number sits above the flag bits such as ENUM_CANONICAL, so shifting those out
      // leaves the number, 0 for no set.
      unsigned set = v->flags >> ENUM_SET_SHIFT;
      if (r.variable_value == 2) {
        EXPECT_EQ(set, 0u) << v->value_text;
        // A power of two shares no bit with the number below it: 4 & 3 is 0, but 6 & 5 is 4. Zero
        // would pass that test too, so it is excluded first.
        EXPECT_TRUE(v->value > 0 && (v->value & (v->value - 1)) == 0) << v->value_text;
      } else {
        EXPECT_TRUE(set >= 1 && set <= 64) << v->value_text;
        sets.insert(set);
      }
    }
    if (r.variable_value == 1) {
      EXPECT_GE(sets.size(), 2u) << r.option_text;
      // With every number at least 1, the largest equals the count only if there is no gap: sets
      // 1, 2, 3 give 3 and 3, while 1 and 3 give 3 and 2.
      EXPECT_EQ(*sets.rbegin(), sets.size()) << r.option_text;
    }
  }
  const enum_descriptor &cf = enum_of("-fcf-protection=");
  std::map<std::string, unsigned> set_of;
  for (const enum_value *v = cf.values; v->value_text; v++)
    set_of[v->value_text] = v->flags >> ENUM_SET_SHIFT;
  // "full" shares a set with "none", whereas "branch", "return" and "check" each have one of their
  // own, which makes four different numbers.
  EXPECT_EQ(set_of["full"], set_of["none"]);
  EXPECT_EQ(
      (std::set<unsigned>{set_of["full"], set_of["branch"], set_of["return"], set_of["check"]})
          .size(),
      4u);
}

TEST(OptionEnums, Accessors) {
  int variable = 0;
  for (const enum_descriptor &e : enum_table) {
    e.set(&variable, -7);
    EXPECT_EQ(variable, -7);
    // Written directly and not through set(), so get() is checked on its own and cannot merely
    // mirror an error in set().
    variable = 42;
    EXPECT_EQ(e.get(&variable), 42);
  }
}

TEST(PrefixRemapping, Table) {
  const struct {
    const char *old_prefix, *second, *new_prefix;
    bool needs_more, negated;
  } expected[] = {
      {"-Wno-", nullptr, "-W", false, true},
      {"-fno-", nullptr, "-f", false, true},
      {"-gno-", nullptr, "-g", false, true},
      {"-mno-", nullptr, "-m", false, true},
      {"--debug=", nullptr, "-g", false, false},
      {"--machine-", nullptr, "-m", true, false},
      {"--machine-no-", nullptr, "-m", false, true},
      {"--machine=", nullptr, "-m", false, false},
      {"--machine=no-", nullptr, "-m", false, true},
      {"--machine", "", "-m", false, false},
      {"--machine", "no-", "-m", false, true},
      {"--optimize=", nullptr, "-O", false, false},
      {"--std=", nullptr, "-std=", false, false},
      {"--std", "", "-std=", false, false},
      {"--warn-", nullptr, "-W", true, false},
      {"--warn-no-", nullptr, "-W", false, true},
      {"--", nullptr, "-f", true, false},
      {"--no-", nullptr, "-f", false, true},
  };
  ASSERT_EQ(PREFIX_REMAP_COUNT, 18u);
  for (size_t i = 0; i < PREFIX_REMAP_COUNT; i++) {
    const prefix_remap_row &r = prefix_remap_table[i];
    EXPECT_STREQ(r.old_prefix, expected[i].old_prefix) << i;
    // EXPECT_STREQ tells a null pointer from an empty string, which matters here: "--machine" has
    // one row with "" and "--machine=" has null.
    EXPECT_STREQ(r.second_prefix, expected[i].second) << i;
    EXPECT_STREQ(r.new_prefix, expected[i].new_prefix) << i;
    EXPECT_EQ(r.needs_more, expected[i].needs_more) << i;
    EXPECT_EQ(r.negated, expected[i].negated) << i;
  }
}

// The lookup takes the first row whose old prefix fits within the given length, even if a later
// one is longer. "--no-pic" therefore stops at "--", which stands before "--no-". With
// "--machine-foo" cut to 4 bytes only "--ma" is seen, so "--" matches; "-Wno-x" cut to 4 is one
// byte short of "-Wno-" and finds nothing.
TEST(PrefixRemapping, FirstMatchInTableOrder) {
  const struct {
    const char *text;
    size_t length;
    const char *old_prefix, *new_prefix;
  } cases[] = {
      {"-Wno-unused-variable", 20, "-Wno-", "-W"},
      {"-fno-pic", 8, "-fno-", "-f"},
      {"-gno-pubnames", 13, "-gno-", "-g"},
      {"--machine-no-foo", 16, "--machine-", "-m"}, // row 5 wins over row 6
      {"--machine=no-foo", 16, "--machine=", "-m"},
      {"--machine", 9, "--machine", "-m"},
      {"--std=c++17", 11, "--std=", "-std="},
      {"--std", 5, "--std", "-std="},
      {"--warn-no-unused", 16, "--warn-", "-W"},
      {"--no-pic", 8, "--", "-f"},
      {"--", 2, "--", "-f"},
      {"--optimize=2", 12, "--optimize=", "-O"},
      {"--debug=3", 9, "--debug=", "-g"},
      {"--machine-foo", 4, "--", "-f"}, // only the first four bytes count
      {"-Wno-x", 4, nullptr, nullptr},
      {"-Wall", 5, nullptr, nullptr},
      {"-", 1, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    // A marker to show that a lookup without a match returns null and leaves the caller's
    // new_prefix alone.
    const char *new_prefix = "unchanged";
    const char *old_prefix = find_option_prefix_remapping(c.text, c.length, &new_prefix);
    EXPECT_STREQ(old_prefix, c.old_prefix) << c.text;
    EXPECT_STREQ(new_prefix, c.new_prefix ? c.new_prefix : "unchanged") << c.text;
  }
}

} // namespace
