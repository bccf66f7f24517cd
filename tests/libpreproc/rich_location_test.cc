// Rich locations: ranges, the cached primary expansion, and fix-it hints
// with their validation and merging, in every line-table layout.

#include "libpreproc/include/rich-location.h"

#include "../input-test-support.h"
#include "input.h"
#include "line_map_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The locations of line 1 of "test.c".
struct one_line {
  location_t col(std::uint32_t column) { return positions.at(1, column); }
  source_positions positions{"test.c"};
};

// Whether the hints of these tests can exist: their columns must be
// expressible and non-zero.
bool has_columns(location_t loc) {
  return loc <= LINE_MAP_MAX_LOCATION_WITH_COLS && LOCATION_COLUMN(loc) != 0;
}

void expect_hint(const fixit_hint *hint, int start_column, int next_column, const char *text) {
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(LOCATION_COLUMN(hint->get_start_loc()), start_column);
  EXPECT_EQ(LOCATION_COLUMN(hint->get_next_loc()), next_column);
  EXPECT_STREQ(hint->get_string(), text);
  EXPECT_EQ(hint->get_length(), std::strlen(text));
}

TEST(RichLocation, RangesLiveInPlaceThenOnTheHeap) {
  for_all_layouts([](const line_table_variant &) {
    one_line l;
    location_t c10 = l.col(10);
    rich_location richloc(line_table, c10);
    EXPECT_EQ(richloc.get_num_locations(), 1u);
    EXPECT_EQ(richloc.get_loc(), c10);
    EXPECT_EQ(richloc.get_range(0)->display_kind, DISPLAY_WITH_CARET);
    for (unsigned i = 1; i < 4; i++)
      richloc.push_range(c10, DISPLAY_WITHOUT_CARET, nullptr, "highlight-a");
    EXPECT_EQ(richloc.ranges_heap_capacity(), 16);
    for (unsigned i = 4; i < 19; i++)
      richloc.push_range(c10, DISPLAY_LINES_ONLY, nullptr, nullptr);
    EXPECT_EQ(richloc.ranges_heap_capacity(), 16);
    richloc.push_range(c10, DISPLAY_LINES_ONLY, nullptr, nullptr);
    EXPECT_EQ(richloc.get_num_locations(), 20u);
    EXPECT_EQ(richloc.ranges_heap_capacity(), 32);
    EXPECT_STREQ(richloc.get_range(3)->highlight_colour, "highlight-a");
    EXPECT_EQ(richloc.get_range(19)->display_kind, DISPLAY_LINES_ONLY);

    // A copy gets its own heap array of the same capacity.
    rich_location copy(richloc);
    EXPECT_EQ(copy.ranges_heap_capacity(), 32);
    copy.get_range(5)->loc = l.col(11);
    EXPECT_EQ(richloc.location_of_range(5), c10);
  });
}

class fixed_label : public location_label {
public:
  explicit fixed_label(const char *text) : m_text(text) {}
  maybe_owned_text text_for_range(unsigned) const override {
    return maybe_owned_text::borrowed(m_text);
  }

private:
  const char *m_text;
};

TEST(RichLocation, SetRangeAndColumnOverride) {
  for_all_layouts([](const line_table_variant &) {
    one_line l;
    location_t c4 = l.col(4), c9 = l.col(9);
    fixed_label label("here");
    rich_location richloc(line_table, c4, &label, "colour-1");
    EXPECT_EQ(richloc.get_range(0)->label, &label);
    EXPECT_EQ(richloc.get_range(0)->label->effects_for_range(0), nullptr);
    EXPECT_STREQ(richloc.get_range(0)->label->text_for_range(0).get(), "here");

    // One past the end appends a range without a label.
    richloc.set_range(1, c9, DISPLAY_WITHOUT_CARET, "colour-2");
    ASSERT_EQ(richloc.get_num_locations(), 2u);
    EXPECT_EQ(richloc.get_range(1)->label, nullptr);
    EXPECT_EQ(richloc.expanded_range_location(1).line, 1);

    if (richloc.expanded_range_location(0).column == 0)
      return;
    EXPECT_EQ(richloc.expanded_range_location(0).column, 4);
    // Overwriting range 0 keeps its label and drops the cached expansion.
    richloc.set_range(0, c9, DISPLAY_LINES_ONLY);
    EXPECT_EQ(richloc.get_range(0)->label, &label);
    EXPECT_EQ(richloc.get_range(0)->highlight_colour, nullptr);
    EXPECT_EQ(richloc.get_range(0)->display_kind, DISPLAY_LINES_ONLY);
    EXPECT_EQ(richloc.expanded_range_location(0).column, 9);

    richloc.set_column_override(42);
    EXPECT_EQ(richloc.expanded_range_location(0).column, 42);
    EXPECT_STREQ(richloc.expanded_range_location(0).file, "test.c");
    EXPECT_EQ(richloc.expanded_range_location(1).column, 9);
    richloc.set_column_override(0);
    EXPECT_EQ(richloc.expanded_range_location(0).column, 9);
    richloc.set_primary_highlight_colour("colour-3");
    EXPECT_STREQ(richloc.get_range(0)->highlight_colour, "colour-3");
  });
}

TEST(RichLocationDeathTest, IndexesPastTheEnd) {
  line_table_test fixture;
  one_line l;
  rich_location richloc(line_table, l.col(3));
  EXPECT_DEATH(richloc.set_range(2, l.col(3), DISPLAY_WITH_CARET), "");
  EXPECT_DEATH(richloc.get_range(1), "");
  EXPECT_DEATH(richloc.get_fixit_hint(0), "");
}

// Hints on adjacent and separate column ranges of one line, each case run
// in a fresh rich location.
TEST(FixitHints, MergingOnOneLine) {
  for_all_layouts([](const line_table_variant &) {
    one_line l;
    location_t c10 = l.col(10), c15 = l.col(15), c16 = l.col(16), c17 = l.col(17), c20 = l.col(20);
    const bool expressible = has_columns(l.col(21));

    struct hint_case {
      const char *name;
      void (*add)(rich_location &, location_t, location_t, location_t, location_t, location_t);
      // Expected hints as (start column, next column, text).
      std::vector<std::tuple<int, int, const char *>> hints;
    };
    const hint_case cases[] = {
        {"adjacent replacements",
         [](rich_location &r, location_t a, location_t b, location_t c, location_t, location_t e) {
           r.add_replacement(a, b, "foo");
           r.add_replacement(c, e, "bar");
         },
         {{10, 21, "foobar"}}},
        {"replacement then adjacent removal",
         [](rich_location &r, location_t a, location_t b, location_t c, location_t, location_t e) {
           r.add_replacement(a, b, "foo");
           r.add_removal(c, e);
         },
         {{10, 21, "foo"}}},
        {"adjacent removals",
         [](rich_location &r, location_t a, location_t b, location_t c, location_t, location_t e) {
           r.add_removal(location_extent{a, b});
           r.add_removal(location_extent{c, e});
         },
         {{10, 21, ""}}},
        {"insertions at two points",
         [](rich_location &r, location_t a, location_t b, location_t, location_t, location_t) {
           r.add_insertion_before(a, "x");
           r.add_insertion_before(b, "y");
         },
         {{10, 10, "x"}, {15, 15, "y"}}},
        {"replacements with a gap",
         [](rich_location &r, location_t a, location_t b, location_t, location_t d, location_t e) {
           r.add_replacement(a, b, "foo");
           r.add_replacement(d, e, "bar");
         },
         {{10, 16, "foo"}, {17, 21, "bar"}}},
        {"replacement then insertion past the gap",
         [](rich_location &r, location_t a, location_t b, location_t, location_t d, location_t) {
           r.add_replacement(a, b, "foo");
           r.add_insertion_before(d, "bar");
         },
         {{10, 16, "foo"}, {17, 17, "bar"}}},
        {"insertions at one point",
         [](rich_location &r, location_t a, location_t, location_t, location_t, location_t) {
           r.add_insertion_before(a, "x");
           r.add_insertion_before(a, "yz");
         },
         {{10, 10, "xyz"}}},
        {"replacement then insertion at its end",
         [](rich_location &r, location_t a, location_t b, location_t c, location_t, location_t) {
           r.add_replacement(a, b, "foo");
           r.add_insertion_before(c, ";");
         },
         {{10, 16, "foo;"}}},
    };
    for (const hint_case &c : cases) {
      SCOPED_TRACE(c.name);
      rich_location richloc(line_table, c10);
      c.add(richloc, c10, c15, c16, c17, c20);
      if (!expressible) {
        EXPECT_EQ(richloc.get_num_fixit_hints(), 0u);
        EXPECT_TRUE(richloc.seen_impossible_fixit_p());
        continue;
      }
      EXPECT_FALSE(richloc.seen_impossible_fixit_p());
      ASSERT_EQ(richloc.get_num_fixit_hints(), c.hints.size());
      for (unsigned i = 0; i < c.hints.size(); i++)
        expect_hint(richloc.get_fixit_hint(i), std::get<0>(c.hints[i]), std::get<1>(c.hints[i]),
                    std::get<2>(c.hints[i]));
      EXPECT_EQ(richloc.last_fixit(), richloc.get_fixit_hint(c.hints.size() - 1));
    }
  });
}

TEST(FixitHints, AddersOfThePrimaryLocationAndOfRanges) {
  for_all_layouts([](const line_table_variant &) {
    one_line l;
    location_t c3 = l.col(3), c5 = l.col(5), c7 = l.col(7);
    if (!has_columns(l.col(8)))
      return;
    location_t word = make_location(c5, c3, c7);
    {
      rich_location richloc(line_table, word);
      richloc.add_insertion_before_primary("(");
      richloc.add_insertion_after_primary(")");
      ASSERT_EQ(richloc.get_num_fixit_hints(), 2u);
      expect_hint(richloc.get_fixit_hint(0), 3, 3, "(");
      expect_hint(richloc.get_fixit_hint(1), 8, 8, ")");
    }
    {
      rich_location richloc(line_table, word);
      richloc.add_replacement_primary("xyz");
      ASSERT_EQ(richloc.get_num_fixit_hints(), 1u);
      expect_hint(richloc.get_fixit_hint(0), 3, 8, "xyz");
    }
    {
      rich_location richloc(line_table, c5);
      richloc.add_removal_primary();
      richloc.add_replacement_at(word, "w");
      richloc.add_removal(word);
      ASSERT_EQ(richloc.get_num_fixit_hints(), 3u);
      expect_hint(richloc.get_fixit_hint(0), 5, 6, "");
      expect_hint(richloc.get_fixit_hint(1), 3, 8, "w");
      expect_hint(richloc.get_fixit_hint(2), 3, 8, "");
      EXPECT_TRUE(richloc.get_fixit_hint(0)->on_line_p(line_table, LOCATION_FILE(c5), 1));
      EXPECT_FALSE(richloc.get_fixit_hint(0)->on_line_p(line_table, LOCATION_FILE(c5), 2));
      // File names are compared as pointers.
      std::string copy = "test.c";
      EXPECT_FALSE(richloc.get_fixit_hint(0)->on_line_p(line_table, copy.c_str(), 1));
    }
  });
}

TEST(FixitHints, NewlinesOnlyEndWholeLineInsertions) {
  for_all_layouts([](const line_table_variant &) {
    one_line l;
    location_t c1 = l.col(1), c5 = l.col(5), c6 = l.col(6);
    if (!has_columns(c6)) {
      rich_location richloc(line_table, c1);
      richloc.add_insertion_before(c1, "x\n");
      EXPECT_TRUE(richloc.seen_impossible_fixit_p());
      return;
    }
    {
      rich_location richloc(line_table, c1);
      richloc.add_insertion_before(c1, "#include <x>\n");
      richloc.add_insertion_before(c1, "#include <y>\n");
      ASSERT_EQ(richloc.get_num_fixit_hints(), 2u);
      EXPECT_TRUE(richloc.get_fixit_hint(0)->text_ends_in_newline_p());
      expect_hint(richloc.get_fixit_hint(1), 1, 1, "#include <y>\n");
      // Only the last hint can grow.
      richloc.add_insertion_before(c1, "z");
      ASSERT_EQ(richloc.get_num_fixit_hints(), 3u);
    }
    auto dropped_by = [&](void (*add)(rich_location &, location_t, location_t)) {
      rich_location richloc(line_table, c1);
      richloc.add_insertion_before(c1, "ok");
      add(richloc, c5, c6);
      EXPECT_EQ(richloc.get_num_fixit_hints(), 0u);
      EXPECT_TRUE(richloc.seen_impossible_fixit_p());
      // Nothing is accepted afterwards.
      richloc.add_insertion_before(c1, "ok");
      EXPECT_EQ(richloc.get_num_fixit_hints(), 0u);
      EXPECT_EQ(richloc.last_fixit(), nullptr);
    };
    dropped_by(
        [](rich_location &r, location_t c5, location_t) { r.add_insertion_before(c5, "line\n"); });
    dropped_by([](rich_location &r, location_t c5, location_t c6) {
      r.add_replacement(c5, c6, "two\nlines");
    });
    dropped_by(
        [](rich_location &r, location_t c5, location_t) { r.add_insertion_before(c5, "\n"); });
    dropped_by([](rich_location &r, location_t, location_t) {
      r.add_insertion_before(linemap_position_for_column(line_table, 1), "a\nb\n");
    });
  });
}

TEST(FixitHints, UnexpressibleHintsDropEverything) {
  for_all_layouts([](const line_table_variant &) {
    one_line l;
    location_t c2 = l.col(2), c3 = l.col(3), line1 = l.positions.line_start();
    linemap_line_start(line_table, 2, 100);
    location_t line2_c2 = linemap_position_for_column(line_table, 2);
    const bool expressible = has_columns(line2_c2);

    auto keeps_nothing = [&](const char *what, auto add) {
      SCOPED_TRACE(what);
      rich_location richloc(line_table, c2);
      richloc.add_insertion_before(c2, "a");
      EXPECT_EQ(richloc.get_num_fixit_hints(), expressible ? 1u : 0u);
      add(richloc);
      EXPECT_EQ(richloc.get_num_fixit_hints(), 0u);
      EXPECT_TRUE(richloc.seen_impossible_fixit_p());
    };
    keeps_nothing("two lines", [&](rich_location &r) { r.add_replacement(c3, line2_c2, "x"); });
    keeps_nothing("column 0", [&](rich_location &r) { r.add_insertion_before(line1, "x"); });
    keeps_nothing("no columns", [&](rich_location &r) {
      r.add_insertion_before(LINE_MAP_MAX_LOCATION_WITH_COLS + 1, "x");
    });
    keeps_nothing("cleared", [&](rich_location &r) { r.disable_fixits(); });
  });
}

TEST(FixitHints, InsertionAfterTheLastColumn) {
  for_all_layouts([](const line_table_variant &) {
    one_line l;
    l.col(1);
    const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP(line_table);
    const std::uint32_t last_column =
        (1u << (map->m_column_and_range_bits - map->m_range_bits)) - 1;
    location_t last = l.col(last_column);
    rich_location richloc(line_table, last);
    richloc.add_insertion_after(last, ";");
    EXPECT_EQ(richloc.get_num_fixit_hints(), 0u);
    EXPECT_TRUE(richloc.seen_impossible_fixit_p());

    // The column after a location is the start of another file's map.
    linemap_add(line_table, LC_ENTER, 0, "a.c", 1);
    linemap_line_start(line_table, 1, 100);
    location_t end_of_a = linemap_position_for_column(line_table, 4);
    const ordinary_line_map *b = linemap_add(line_table, LC_ENTER, 0, "b.c", 1);
    if (b->start_location ==
        end_of_a + (location_t{1} << linemap_check_ordinary(linemap_find_map(line_table, end_of_a))
                                         ->m_range_bits)) {
      rich_location at_end(line_table, end_of_a);
      at_end.add_insertion_after(end_of_a, ";");
      EXPECT_EQ(at_end.get_num_fixit_hints(), 0u);
      EXPECT_TRUE(at_end.seen_impossible_fixit_p());
    }
  });
}

TEST(FixitHints, CopiesOwnTheirHints) {
  for_all_layouts([](const line_table_variant &) {
    one_line l;
    location_t c2 = l.col(2), c4 = l.col(4);
    if (!has_columns(l.col(5)))
      return;
    auto *original = new rich_location(line_table, c2);
    original->add_insertion_before(c2, "abc");
    original->add_replacement(c4, c4, "d");
    original->set_escape_on_output(true);
    original->fixits_cannot_be_auto_applied();
    rich_location copy(*original);
    delete original;
    ASSERT_EQ(copy.get_num_fixit_hints(), 2u);
    expect_hint(copy.get_fixit_hint(0), 2, 2, "abc");
    expect_hint(copy.get_fixit_hint(1), 4, 5, "d");
    EXPECT_TRUE(copy.escape_on_output_p());
    EXPECT_FALSE(copy.fixits_can_be_auto_applied_p());
    EXPECT_EQ(copy.get_path(), nullptr);
  });
}

} // namespace
