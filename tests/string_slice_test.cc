/*
 * Checks a view of characters made of a pointer and a size: its ordering, stripping of white
 * space, splitting into tokens, and the rule for which slices are valid. A helper copies slices
 * into strings so that they can be compared and printed. To split, each call takes one token off
 * the front of the source, and the source turning invalid is the sign that the last token was
 * handed out.
 */
#include "string-slice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null slice reads from an empty literal instead, so it must have size 0.
std::string text(string_slice s) {
  return std::string(s.data() ? s.data() : "", s.size());
}

TEST(StringSliceTest, Compare) {
  struct row {
    string_slice a, b;
    int expected;
  };
  // Results are exactly -1, 0 or 1. Bytes compare as unsigned, so 0xFF (255) sorts after 'a' (97),
  // and a zero byte does not end the text, so the last row is decided by its third byte.
  const row rows[] = {
      {string_slice(), string_slice(), 0},
      {string_slice("test"), string_slice(), 1},
      {string_slice("test"), string_slice("test"), 0},
      {string_slice("a"), string_slice("b"), -1},
      {string_slice("ab", 1), string_slice("a"), 0},
      {string_slice("ab", 2), string_slice("a"), 1},
      {string_slice("\xff"), string_slice("a"), 1},
      {string_slice("a\0b", 3), string_slice("a\0c", 3), -1},
  };
  for (const row &r : rows) {
    EXPECT_EQ(string_slice::strcmp(r.a, r.b), r.expected) << text(r.a) << " vs " << text(r.b);
    EXPECT_EQ(string_slice::strcmp(r.b, r.a), -r.expected);
    EXPECT_EQ(r.a == r.b, r.expected == 0);
    EXPECT_EQ(r.a != r.b, r.expected != 0);
  }
  EXPECT_TRUE(string_slice("test") == "test");
  EXPECT_TRUE(string_slice("test") != "tests");
}

TEST(StringSliceTest, Strip) {
  struct row {
    string_slice input;
    const char *expected;
  };
  const row rows[] = {
      {"   test   ", "test"}, {"\t   test string\t   \n ", "test string"},
      {"test", "test"},       {string_slice(), ""},
      {"\t  \n \t   ", ""},   {"\v\f\rx\r", "x"},
  };
  for (const row &r : rows)
    EXPECT_EQ(text(r.input.strip()), r.expected);
  string_slice blank("  ");
  EXPECT_EQ(blank.strip().data(), blank.data() + 2) << "an empty result points at the end";
}

// source is a copy, since tokenize shortens the slice it is given. An empty source is still valid,
// so it yields one empty token before the loop ends.
std::vector<std::string> tokens(string_slice source, string_slice delimiters) {
  std::vector<std::string> out;
  while (source.is_valid())
    out.push_back(text(string_slice::tokenize(source, delimiters)));
  return out;
}

TEST(StringSliceTest, Tokenize) {
  static const char with_nul[] = "This is the test string, it \0 is for testing, 123 ,,";
  // Keeps the length written in the table in step with the text, whose zero byte must be counted
  // too.
  static_assert(sizeof with_nul - 1 == 52);
  struct row {
    string_slice source, delimiters;
    std::vector<std::string> expected;
  };
  // Each delimiter character splits, so n of them give n + 1 tokens: the six in the fourth row
  // give seven, with an empty token between neighbours.
  const row rows[] = {
      {string_slice(""), ",", {""}},
      {string_slice(), ",", {""}},
      {",", ",", {"", ""}},
      {",test.,.test, ,  test  ", ",.", {"", "test", "", "", "test", " ", "  test  "}},
      {string_slice(with_nul, 52),
       string_slice(",\0", 2),
       {"This is the test string", " it ", " is for testing", " 123 ", "", ""}},
      {"no delimiters", string_slice(), {"no delimiters"}},
  };
  for (const row &r : rows)
    EXPECT_EQ(tokens(r.source, r.delimiters), r.expected) << text(r.source);
}

TEST(StringSliceTest, Validity) {
  EXPECT_FALSE(string_slice::invalid().is_valid());
  // A null pointer is valid only with size 0.
  EXPECT_FALSE(string_slice(nullptr, 1).is_valid());
  EXPECT_TRUE(string_slice(nullptr, 0).is_valid());
  EXPECT_TRUE(string_slice("Test", 0).is_valid());
  EXPECT_TRUE(string_slice().is_valid());
}

using StringSliceDeathTest = testing::Test;

// tokenize changes its source, so it needs a named slice; invalid delimiters abort even when the
// source is valid.
TEST(StringSliceDeathTest, InvalidSlices) {
  EXPECT_EXIT(
      {
        string_slice source = string_slice::invalid();
        string_slice::tokenize(source, ",");
      },
      testing::KilledBySignal(SIGABRT), "internal compiler error");
  EXPECT_EXIT(
      {
        string_slice source("a,b");
        string_slice::tokenize(source, string_slice(nullptr, 1));
      },
      testing::KilledBySignal(SIGABRT), "internal compiler error");
  EXPECT_EXIT(string_slice::invalid().strip(), testing::KilledBySignal(SIGABRT),
              "internal compiler error");
}

} // namespace
