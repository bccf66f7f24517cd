// The check macros of the built-in self-tests. Each records a pass or ends
// the process with the check's text, as written in the test, and where it
// is written. The plain forms check at the place they are written; the _AT
// forms take a selftest_location, for helpers that check on behalf of their
// caller.
#pragma once

#include "selftest.h"

// Turns a test expression into either a counted pass or a reported failure. The comparison macros
// hand their condition and its spelled-out text to SELFTEST_CHECK_AT, whose do/while (0) makes the
// two-way branch a single statement, fit for an unbraced if. The string, JSON and XML macros call
// functions instead, which can report the values compared as well as the text. The forms without
// _AT supply SELFTEST_LOCATION themselves.
#define SELFTEST_CHECK_AT(LOC, CONDITION, DESCRIPTION)                                             \
  do {                                                                                             \
    const char *selftest_description_ = (DESCRIPTION);                                             \
    if (CONDITION)                                                                                 \
      ::selftest::record_pass((LOC), selftest_description_);                                       \
    else                                                                                           \
      ::selftest::fail((LOC), selftest_description_);                                              \
  } while (0)

#define ASSERT_TRUE_AT(LOC, EXPR) SELFTEST_CHECK_AT(LOC, (EXPR), "ASSERT_TRUE (" #EXPR ")")
#define ASSERT_FALSE_AT(LOC, EXPR) SELFTEST_CHECK_AT(LOC, !(EXPR), "ASSERT_FALSE (" #EXPR ")")
// Each operand is evaluated once, and a failure shows the source text but not the values:
// ASSERT_EQ_AT (loc, n, 3) with n at 4 reports "ASSERT_EQ (n, 3)".
#define ASSERT_EQ_AT(LOC, VAL1, VAL2)                                                              \
  SELFTEST_CHECK_AT(LOC, (VAL1) == (VAL2), "ASSERT_EQ (" #VAL1 ", " #VAL2 ")")
#define ASSERT_NE_AT(LOC, VAL1, VAL2)                                                              \
  SELFTEST_CHECK_AT(LOC, (VAL1) != (VAL2), "ASSERT_NE (" #VAL1 ", " #VAL2 ")")
#define ASSERT_GT_AT(LOC, VAL1, VAL2)                                                              \
  SELFTEST_CHECK_AT(LOC, (VAL1) > (VAL2), "ASSERT_GT (" #VAL1 ", " #VAL2 ")")
#define ASSERT_LT_AT(LOC, VAL1, VAL2)                                                              \
  SELFTEST_CHECK_AT(LOC, (VAL1) < (VAL2), "ASSERT_LT (" #VAL1 ", " #VAL2 ")")
// Compares characters, where ASSERT_EQ_AT on two char pointers would compare addresses. A null on
// either side fails, even when both are null.
#define ASSERT_STREQ_AT(LOC, VAL1, VAL2)                                                           \
  ::selftest::check_strings_equal((LOC), #VAL1, #VAL2, (VAL1), (VAL2))
#define ASSERT_STR_CONTAINS_AT(LOC, HAYSTACK, NEEDLE)                                              \
  ::selftest::check_string_contains((LOC), #HAYSTACK, #NEEDLE, (HAYSTACK), (NEEDLE))
#define ASSERT_STR_STARTSWITH_AT(LOC, STR, PREFIX)                                                 \
  ::selftest::check_string_startswith((LOC), #STR, #PREFIX, (STR), (PREFIX))

// The argument reaches the _AT form in parentheses and with its macros already expanded, and the
// reported text shows both: ASSERT_TRUE (n == 3) reads "ASSERT_TRUE ((n == 3))".
#define ASSERT_TRUE(EXPR) ASSERT_TRUE_AT(SELFTEST_LOCATION, (EXPR))
#define ASSERT_FALSE(EXPR) ASSERT_FALSE_AT(SELFTEST_LOCATION, (EXPR))
#define ASSERT_EQ(VAL1, VAL2) ASSERT_EQ_AT(SELFTEST_LOCATION, (VAL1), (VAL2))
#define ASSERT_NE(VAL1, VAL2) ASSERT_NE_AT(SELFTEST_LOCATION, (VAL1), (VAL2))
#define ASSERT_GT(VAL1, VAL2) ASSERT_GT_AT(SELFTEST_LOCATION, (VAL1), (VAL2))
#define ASSERT_LT(VAL1, VAL2) ASSERT_LT_AT(SELFTEST_LOCATION, (VAL1), (VAL2))
#define ASSERT_STREQ(VAL1, VAL2) ASSERT_STREQ_AT(SELFTEST_LOCATION, (VAL1), (VAL2))
#define ASSERT_STR_CONTAINS(HAYSTACK, NEEDLE)                                                      \
  ASSERT_STR_CONTAINS_AT(SELFTEST_LOCATION, (HAYSTACK), (NEEDLE))
#define ASSERT_STR_STARTSWITH(STR, PREFIX)                                                         \
  ASSERT_STR_STARTSWITH_AT(SELFTEST_LOCATION, (STR), (PREFIX))

#define ASSERT_JSON_EQ(A, B)                                                                       \
  ::selftest::check_json_equal(SELFTEST_LOCATION, "ASSERT_JSON_EQ", (A), (B))
#define ASSERT_JSON_NE(A, B)                                                                       \
  ::selftest::check_json_not_equal(SELFTEST_LOCATION, "ASSERT_JSON_NE", (A), (B))
// EXPECTED must match the whole printed text, whitespace included, since the check ends in a
// strcmp.
#define ASSERT_XML_PRINT_EQ(NODE, EXPECTED)                                                        \
  ::selftest::check_xml_print(SELFTEST_LOCATION, (NODE), (EXPECTED))
