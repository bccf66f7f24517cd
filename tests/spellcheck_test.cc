/*
 * Checks a weighted edit distance, the cutoff that says how far apart two strings may be, and the
 * search that uses both to pick a suggestion. Tables give the expected numbers, and distance and
 * cutoff are asked for in both argument orders, as both must be symmetric. The search tests fill a
 * fresh vector of candidates for each call and expect the nearest one, or null when none is close
 * enough.
 */
#include "spellcheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EditDistanceTest, Table) {
  struct row {
    const char *a, *b;
    edit_distance_t distance;
  };
  // An insertion, a deletion, a replacement or a swap of two neighbours costs 2, and a change of
  // case alone costs 1. So "hello_world" to "HelloWorld" is two case changes and one dropped
  // underscore, 1 + 1 + 2 = 4, and "ba" to "abc" is a swap and an insertion, 2 + 2 = 4.
  const row rows[] = {
      {"", "nonempty", 16},
      {"saturday", "sunday", 6},
      {"foo", "m_foo", 4},
      {"hello_world", "HelloWorld", 4},
      {"the quick brown fox jumps over the lazy dog", "dog", 80},
      {"the quick brown fox jumps over the lazy dog", "the quick brown dog jumps over the lazy fox",
       8},
      {"Lorem ipsum dolor sit amet, consectetur adipiscing elit,", "All your base are belong to us",
       88},
      {"foo", "FOO", 3},
      {"fee", "deed", 4},
      {"coorzd1", "coordx1", 4},
      {"assert", "sqrt", 6},
      {"PATH_MAX", "INT8_MAX", 6},
      {"time", "nice", 4},
      {"bar", "carg", 4},
      {"gtk_widget_show_all", "GtkWidgetShowAll", 10},
      {"m_bar", "bar", 4},
      {"MACRO", "MACRAME", 6},
      {"ab", "ac", 2},
      {"ab", "a", 2},
      {"a", "b", 2},
      {"nanl", "name", 4},
      {"char", "bar", 4},
      {"-optimize", "fsanitize", 10},
      {"__DATE__", "__i386__", 8},
      {"ab", "ba", 2},
      {"ba", "abc", 4},
      {"coorzd1", "coordz1", 2},
      {"abcdefghijklmnopqrstuvwxyz", "bacdefghijklmnopqrstuvwxzy", 4},
      {"saturday", "sundya", 8},
      {"signed", "singed", 2},
  };
  for (const row &r : rows) {
    EXPECT_EQ(edit_distance(r.a, r.b), r.distance) << '"' << r.a << "\" / \"" << r.b << '"';
    EXPECT_EQ(edit_distance(r.b, r.a), r.distance) << '"' << r.b << "\" / \"" << r.a << '"';
  }
}

TEST(EditDistanceTest, ZeroExactlyForEqualStrings) {
  // Eight texts give 64 ordered pairs, each text with itself included, so the test reaches both
  // equal and unequal pairs.
  const std::string texts[] = {
      "",    "foo", "food", "boo",
      "abc", "ac",  "ca",   "1234567890123456789012345678901234567890123456789012345678901"};
  for (const std::string &a : texts)
    for (const std::string &b : texts) {
      const edit_distance_t ab = edit_distance(a.c_str(), b.c_str());
      EXPECT_EQ(ab, edit_distance(b.c_str(), a.c_str()));
      EXPECT_EQ(ab == 0, a == b) << a << " / " << b;
    }
}

TEST(EditDistanceTest, BytesPastTheLengthAreIgnored) {
  // Just "foo" and "fo" count here, one deletion for 2; reading on to the terminators would
  // compare "food" with "fox" and give 4.
  EXPECT_EQ(edit_distance("food", 3, "fox", 2), 2u);
  // With lengths passed, a zero byte is an ordinary character: stopping at it would leave "a" on
  // both sides and a distance of 0.
  EXPECT_EQ(edit_distance("a\0b", 3, "a\0c", 3), 2u);
}

TEST(EditDistanceCutoffTest, Values) {
  struct row {
    size_t goal, candidate;
    edit_distance_t cutoff;
  };
  // When the longer length is 0 or 1 the cutoff is 0, so one letter is never offered for another.
  const row rows[] = {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}, {1, 2, 2}, {0, 2, 2},
                      {3, 3, 2}, {3, 5, 4}, {6, 6, 4}, {5, 6, 4}, {9, 9, 6}, {3, 10, 8}};
  for (const row &r : rows) {
    EXPECT_EQ(get_edit_distance_cutoff(r.goal, r.candidate), r.cutoff)
        << r.goal << ", " << r.candidate;
    EXPECT_EQ(get_edit_distance_cutoff(r.candidate, r.goal), r.cutoff);
  }
  // The largest possible distance is twice the longer length, so this keeps the cutoff at or below
  // half of it.
  for (size_t a = 0; a < 30; a++)
    for (size_t b = 0; b < 30; b++)
      EXPECT_LE(get_edit_distance_cutoff(a, b), std::max(a, b));
}

const char *closest(const char *target, std::initializer_list<const char *> list) {
  auto_vec<const char *> candidates;
  for (const char *c : list)
    candidates.safe_push(c);
  return find_closest_string(target, &candidates);
}

TEST(FindClosestStringTest, Suggestions) {
  struct row {
    const char *target;
    std::vector<const char *> candidates;
    const char *expected;
  };
  const std::vector<const char *> fruit = {"apple", "banana", "cherry"};
  const std::vector<const char *> coords = {"coordx",  "coordy",  "coordz",
                                            "coordx1", "coordy1", "coordz1"};
  // "app" to "apple" costs 4 and lengths 3 and 5 allow 4, so a distance equal to the cutoff still
  // counts. "b" against "a" costs 2 where 0 is allowed. A target that is itself a candidate, such
  // as "banana", gives null too. In the two "-ftrivial" rows both candidates are 2 away, and the
  // one that differs just by the trailing '=' wins wherever it stands in the list.
  const row rows[] = {
      {"app", fruit, "apple"},
      {"banyan", fruit, "banana"},
      {"berry", fruit, "cherry"},
      {"not like the others", fruit, nullptr},
      {"banana", fruit, nullptr},
      {"", {}, nullptr},
      {"coorzd1", coords, "coordz1"},
      {"-ftrivial-auto-var-init",
       {"-Wtrivial-auto-var-init", "-ftrivial-auto-var-init="},
       "-ftrivial-auto-var-init="},
      {"-ftrivial-auto-var-init=",
       {"-ftrivial-auto-var-init", "-ftrivial-auto-var-inix="},
       "-ftrivial-auto-var-init"},
      {"fooBAR", {"fooxyz", "foobar"}, "foobar"},
      {"bar", {"m_bar"}, "m_bar"},
      {"MACRAME", {"MACRO"}, "MACRO"},
      {"GtkWidgetShowAll", {"gtk_widget_show_all"}, "gtk_widget_show_all"},
      {"ac", {"ab"}, "ab"},
      {"a", {"ab"}, "ab"},
      {"b", {"a"}, nullptr},
      {"assert", {"sqrt"}, nullptr},
      {"PATH_MAX", {"INT8_MAX"}, nullptr},
      {"time", {"nice"}, nullptr},
      {"name", {"nanl"}, nullptr},
      {"bar", {"carg"}, nullptr},
      {"bar", {"char"}, nullptr},
      {"fsanitize", {"-optimize"}, nullptr},
      {"__i386__", {"__DATE__"}, nullptr},
      {"InputDevice", {"start_input_device"}, nullptr},
  };
  for (const row &r : rows) {
    auto_vec<const char *> candidates;
    for (const char *c : r.candidates)
      candidates.safe_push(c);
    const char *found = find_closest_string(r.target, &candidates);
    // In the null branch the message is built only when the check fails, so found is not null
    // where it is streamed.
    if (r.expected)
      EXPECT_STREQ(found, r.expected) << r.target;
    else
      EXPECT_EQ(found, nullptr) << r.target << " gave " << found;
  }
  // The case-only candidate (distance 3) beats three changed letters (6).
  EXPECT_EQ(edit_distance("fooBAR", "foobar"), 3u);
  // The table lists these two candidates the other way round, so the nearer one must win from
  // either place.
  EXPECT_STREQ(closest("fooBAR", {"foobar", "fooxyz"}), "foobar");
}

using FindClosestStringDeathTest = testing::Test;

TEST(FindClosestStringDeathTest, NullArguments) {
  // The statement runs in a child process, which must die by SIGABRT with the message on standard
  // error, so the abort does not end the test run.
  EXPECT_EXIT(closest(nullptr, {"a"}), testing::KilledBySignal(SIGABRT), "internal compiler error");
  EXPECT_EXIT(find_closest_string("a", nullptr), testing::KilledBySignal(SIGABRT),
              "internal compiler error");
}

} // namespace
