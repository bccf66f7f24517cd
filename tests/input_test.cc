// Location expansion and queries, in every layout a line table can start in.

#include "input.h"

#include "diagnostics/file-cache.h"
#include "input-test-support.h"
#include "libpreproc/line_map_test_support.h"
#include "portability/scratch-directory.h"
#include "selftest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pairs the C library's free with text handed over as a raw char pointer; the default deleter
// would use delete, which does not match it.
struct free_deleter {
  void operator()(char *p) const { free(p); }
};
using heap_text = std::unique_ptr<char, free_deleter>;

// Takes ownership of the text and frees it after copying. A null result becomes a marker text, so
// that it differs from an empty string in a comparison and can be printed when a check fails.
std::string text_or_null(char *text) {
  heap_text owned(text);
  return owned ? std::string(owned.get()) : std::string("<null>");
}

TEST(LocationExpansion, ReservedLocations) {
  for (expanded_location x :
       {expand_location(0), expand_location_at_spelling_point(0, aspect_start),
        expand_location_1(line_table, 0, false, aspect_finish)}) {
    EXPECT_EQ(x.file, nullptr);
    EXPECT_EQ(x.line, 0);
    EXPECT_EQ(x.column, 0);
    EXPECT_FALSE(x.sysp);
  }
  EXPECT_TRUE(is_location_from_builtin_token(BUILTINS_LOCATION));
  EXPECT_FALSE(is_location_from_builtin_token(0));
  expanded_location builtin = expand_location(BUILTINS_LOCATION);
  EXPECT_STREQ(builtin.file, "<built-in>");
  // Compares the pointers, where the line above compares the text: the expansion hands out the
  // same string as the accessor.
  EXPECT_EQ(builtin.file, builtin_location_file_name());
  EXPECT_EQ(builtin.line, 0);
  EXPECT_EQ(builtin.column, 0);
}

TEST(LocationExpansion, LinesAndColumnsInEveryLayout) {
  // Line, the column hint its line starts with, the column asked for and
  // the column it expands to.
  struct position {
    linenum_type line;
    std::uint32_t hint, column;
    int expanded_column;
  };
  static const position positions[] = {
      {1, 100, 1, 1},        {1, 100, 23, 23},          {2, 100, 1, 1},
      {2, 100, 17, 17},      {3, 2000, 700, 700},       {4, 0, 100, 100},
      {5, 2000, 2000, 2000}, {5, 2000, 0x80000000u, 0}, {5, 2000, 0x80000001u, 0},
      {6, 100, 10, 10},
  };
  for_all_layouts([](const line_table_variant &) {
    linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
    linenum_type current = 0;
    for (const position &p : positions) {
      // A line is started once, when its number changes. Rows that share a line must stay next to
      // each other, with the hint of the first one counting.
      if (p.line != current)
        linemap_line_start(line_table, p.line, p.hint);
      current = p.line;
      location_t loc = linemap_position_for_column(line_table, p.column);
      assert_loceq("foo.c", int(p.line), p.expanded_column, loc);
      if (p.line == 1 && p.column == 1) {
        EXPECT_FALSE(is_location_from_builtin_token(loc));
        EXPECT_TRUE(pure_location_p(line_table, loc));
      }
    }
    linemap_add(line_table, LC_LEAVE, 0, nullptr, 0);
    // Entering a second file after leaving the first shows that positions of the new file do not
    // pick up the old file's name or lines.
    linemap_add(line_table, LC_ENTER, 0, "bar.c", 1);
    linemap_line_start(line_table, 1, 200);
    location_t bar = linemap_position_for_column(line_table, 150);
    assert_loceq("bar.c", 1, 150, bar);
    // Data and the system-header flag come through the expansion forms.
    expanded_location x = expand_location_at_spelling_point(bar, aspect_caret);
    EXPECT_EQ(x.data, nullptr);
    EXPECT_FALSE(x.sysp);
  });
}

TEST(LocationExpansion, CaretAndRangeOfCombinedLocations) {
  for_all_layouts([](const line_table_variant &) {
    source_positions foo("foo.c");
    location_t start = foo.at(1, 23), caret = foo.at(2, 1), finish = foo.at(2, 17);

    location_t combined = make_location(caret, start, finish);
    // In layouts where locations no longer carry columns, a range cannot be told from its caret,
    // so the remaining checks do not apply.
    if (!carries_columns(finish))
      return;
    EXPECT_FALSE(pure_location_p(line_table, combined));
    EXPECT_EQ(get_pure_location(line_table, combined), caret);
    location_extent range = get_source_range_of_loc(line_table, combined);
    EXPECT_EQ(range.m_start, start);
    EXPECT_EQ(range.m_finish, finish);

    // The aspects pick the caret, the start and the finish.
    assert_loceq("foo.c", 2, 1, combined);
    expanded_location s = expand_location_at_spelling_point(combined, aspect_start);
    EXPECT_EQ(s.line, 1);
    EXPECT_EQ(s.column, 23);
    expanded_location f = expand_location_at_spelling_point(combined, aspect_finish);
    EXPECT_EQ(f.line, 2);
    EXPECT_EQ(f.column, 17);
  });
}

TEST(LocationExpansion, MakeLocationTakesTheEndsOfRanges) {
  for_all_layouts([](const line_table_variant &) {
    // "     r += !aaa == bbb;"
    source_positions foo("foo.c");
    location_t c11 = foo.at(1, 11), c12 = foo.at(1, 12), c13 = foo.at(1, 13), c14 = foo.at(1, 14);
    location_t c21 = foo.at(1, 21);
    if (!carries_columns(c21))
      return;
    // The ends of a stored range must be plain locations. If an end could itself be a combined
    // location, readers of a range would have to unpack it again.
    auto expect_parts = [](location_t loc, location_t pure, location_t start, location_t finish) {
      EXPECT_EQ(get_pure_location(line_table, loc), pure);
      location_extent range = get_source_range_of_loc(line_table, loc);
      EXPECT_EQ(range.m_start, start);
      EXPECT_EQ(range.m_finish, finish);
      EXPECT_FALSE(IS_ADHOC_LOC(range.m_start));
      EXPECT_FALSE(IS_ADHOC_LOC(range.m_finish));
    };
    location_t aaa = make_location(c13, c12, c14);
    expect_parts(aaa, c13, c12, c14);
    // The start argument is itself a range with its caret at column 13 and its start at column 12.
    // The result starts at 12, so the start of the range is taken and not its caret.
    expect_parts(make_location(c11, aaa, c14), c11, c12, c14);
    location_t whole = make_location(c12, c12, c21);
    expect_parts(whole, c12, c12, c21);
    // Here the finish argument is a range with its caret at column 12, and the result ends at its
    // finish, column 21.
    expect_parts(make_location(c11, c12, whole), c11, c12, c21);
    // The extent form takes the range as it is.
    expect_parts(make_location(aaa, location_extent{c11, c21}), c13, c11, c21);
  });
}

// Starts from a layout with 5 range bits and follows how the map is laid out as line numbers jump
// ahead and the width hint grows.
TEST(LocationExpansion, LongLinesWithRangeBits) {
  line_table_test fixture({5, 0});
  linemap_add(line_table, LC_ENTER, 0, "foo.c", 0);
  linemap_line_start(line_table, 1, 100);
  location_t line2578 = linemap_line_start(line_table, 2578, 255);
  assert_loceq("foo.c", 2578, 0, line2578);
  // Of the 13 bits 5 hold ranges, which leaves 8 for columns, enough for the hint of 255.
  EXPECT_EQ(LINEMAPS_LAST_ORDINARY_MAP(line_table)->m_column_and_range_bits, 13);
  EXPECT_EQ(LINEMAPS_LAST_ORDINARY_MAP(line_table)->m_range_bits, 5);
  const std::uint64_t maps = LINEMAPS_ORDINARY_USED(line_table);
  // A hint of 512 does not fit in 8 column bits, so this line needs a wider layout. That must cost
  // exactly one new map.
  location_t line404198 = linemap_line_start(line_table, 404198, 512);
  assert_loceq("foo.c", 404198, 0, line404198);
  EXPECT_EQ(LINEMAPS_ORDINARY_USED(line_table), maps + 1);
}

// A token spelled in one place and expanded in another: the spelling
// forms report where it was written, the default form where it was used.
TEST(LocationExpansion, MacroTokensAndSystemHeaders) {
  for_all_layouts([](const line_table_variant &) {
    source_positions main_c("main.c");
    location_t definition = main_c.at(3, 9), use = main_c.at(7, 5);
    const macro_line_map *map = linemap_start_macro_map(line_table, nullptr, use, 1);
    ASSERT_NE(map, nullptr);
    location_t token = linemap_add_macro_token(map, 0, definition, definition);
    assert_loceq("main.c", 7, 5, token);
    expanded_location spelled = expand_location_at_spelling_point(token, aspect_caret);
    EXPECT_EQ(spelled.line, 3);
    EXPECT_EQ(location_expansion_point(token), use);
    EXPECT_EQ(system_header_expansion_point(use), use);

    linemap_add(line_table, LC_ENTER, 1, "sys.h", 1);
    linemap_line_start(line_table, 1, 100);
    location_t in_header = linemap_position_for_column(line_table, 2);
    EXPECT_TRUE(expand_location(in_header).sysp);
    // A location that does not come from a macro is returned as it is, even in a system header.
    // Only the token of the next map, spelled in the header but expanded in main.c, is moved to
    // its point of use.
    EXPECT_EQ(system_header_expansion_point(in_header), in_header);
    const macro_line_map *sys_map = linemap_start_macro_map(line_table, nullptr, use, 1);
    ASSERT_NE(sys_map, nullptr);
    location_t sys_token = linemap_add_macro_token(sys_map, 0, in_header, in_header);
    EXPECT_EQ(system_header_expansion_point(sys_token), use);
  });
}

TEST(LocationExpansion, DataOfAdHocLocations) {
  for_all_layouts([](const line_table_variant &) {
    location_t caret = source_positions("foo.c").at(4, 3);
    int marker;
    // Caret, start and finish are the same, so the attached data alone makes this a combined
    // location. Only the address of marker matters and its value is never read.
    location_t with_data = get_or_create_combined_loc(line_table, caret, caret, caret, &marker, 0);
    EXPECT_EQ(expand_location(with_data).data, &marker);
    EXPECT_EQ(expand_location_at_spelling_point(with_data, aspect_start).data, &marker);
    assert_loceq("foo.c", 4, 3, with_data);
  });
}

// A client expands against its own table, whatever the global one is: the
// same results as through the global table, with none installed.
TEST(LocationExpansion, ClientExpansionUsesOnlyTheTableGiven) {
  for_all_layouts([](const line_table_variant &) {
    location_t caret = source_positions("foo.c").at(4, 3);
    // The second temporary enters foo.c again, so the caret and the finish are recorded under
    // separate entries of the same file.
    location_t finish = source_positions("foo.c").at(4, 9);
    int marker;
    line_map_table *table = line_table;
    location_t with_data = get_or_create_combined_loc(table, caret, caret, finish, &marker, 0);
    for (expansion_aspect aspect : {aspect_caret, aspect_start, aspect_finish}) {
      // The reference result has to be computed while the global table is still installed, since
      // this form reads it.
      expanded_location expected = expand_location_at_spelling_point(with_data, aspect);
      // With the global pointer null, any use of it in the client form would show up as a crash.
      // It is put back before the expectations, so the next round and the fixture find it in
      // place.
      line_table = nullptr;
      expanded_location got = client_expand_location_to_spelling_point(table, with_data, aspect);
      line_table = table;
      EXPECT_STREQ(got.file, expected.file);
      EXPECT_EQ(got.line, expected.line);
      EXPECT_EQ(got.column, expected.column);
      EXPECT_EQ(got.data, expected.data);
    }
    EXPECT_EQ(client_expand_location_to_spelling_point(table, with_data, aspect_caret).data,
              &marker);
  });
}

TEST(LocationExpansionDeathTest, UnknownAspect) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
  location_t loc = linemap_line_start(line_table, 1, 100);
  // The value 3 is none of the three aspects. The empty pattern accepts any message, so only the
  // abnormal end is checked.
  EXPECT_DEATH(expand_location_1(line_table, loc, false, expansion_aspect(3)), "");
}

TEST(DisplayColumns, ComputedFromTheSourceLine) {
  scratch_directory dir;
  const std::string path = dir.write("tabs.c", "x\n\tab\xe4\xb8\x80z\n");
  file_cache cache;
  cpp_char_column_policy policy(8, cpp_wcwidth);
  auto column = [&](const char *file, int line, int col) {
    // The expanded location is built by hand, so the conversion can be checked without a line
    // table and with field values that no real location would give.
    expanded_location x = {file, line, col, nullptr, false};
    return location_compute_display_column(cache, x, policy);
  };
  EXPECT_EQ(column(path.c_str(), 2, 1), 8);
  EXPECT_EQ(column(path.c_str(), 2, 3), 10);
  // The three bytes of a wide character take two cells.
  EXPECT_EQ(column(path.c_str(), 2, 6), 12);
  EXPECT_EQ(column(path.c_str(), 2, 7), 13);
  // Without a file, line or column, or a readable line, the byte column.
  EXPECT_EQ(column(path.c_str(), 2, 0), 0);
  EXPECT_EQ(column(nullptr, 2, 5), 5);
  EXPECT_EQ(column("", 2, 5), 5);
  EXPECT_EQ(column(path.c_str(), 0, 5), 5);
  EXPECT_EQ(column(path.c_str(), 9, 5), 5);
}

// Source text between two locations, on a file whose content is known to
// the cache.
class source_text : public testing::Test {
protected:
  // Lives for one test and is shared by all its layouts, so enter registers the same name again
  // for each layout.
  file_cache cache;

  // Registers CONTENT as "src.c" and enters it.
  source_positions enter(const char *content) {
    cache.add_buffered_content("src.c", content, strlen(content));
    return source_positions("src.c");
  }
};

TEST_F(source_text, BetweenTwoLocations) {
  for_all_layouts([&](const line_table_variant &) {
    source_positions src = enter("int foo(int a,\n \t  int b,\n\n\t\tint c);\nend\n");
    location_t foo = src.at(1, 5), foo_end = src.at(1, 7), a = src.at(1, 13), b = src.at(2, 9);
    location_t empty_line = src.at(3, 1), int_c = src.at(4, 3), c = src.at(4, 7),
               semicolon = src.at(4, 9);
    location_t end_line = src.at(5, 1);
    // The last location is tested because columns can run out partway through a file. The first
    // line may then still have them, which is why foo is checked by itself before text is expected
    // to be missing.
    if (!carries_columns(end_line)) {
      // Without columns there is no text to take.
      if (LOCATION_COLUMN(foo) == 0)
        EXPECT_EQ(text_or_null(source_text_between(cache, foo, a)), "<null>");
      return;
    }
    EXPECT_EQ(text_or_null(source_text_between(cache, foo, a)), "foo(int a");
    EXPECT_EQ(text_or_null(source_text_between(cache, foo, foo)), "f");
    EXPECT_EQ(text_or_null(source_text_between(cache, a, b)), "a, int b");
    EXPECT_EQ(text_or_null(source_text_between(cache, foo, semicolon)),
              "foo(int a, int b, int c);");
    // The end lies before the start, on an earlier line here and on the same line in the next
    // check. Both give null and not an empty text.
    EXPECT_EQ(text_or_null(source_text_between(cache, c, foo)), "<null>");
    EXPECT_EQ(text_or_null(source_text_between(cache, a, foo)), "<null>");
    // The empty line 3 as the last line.
    EXPECT_EQ(text_or_null(source_text_between(cache, foo, empty_line)), "<null>");
    // Ranges count: from the start of the first to the finish of the last.
    location_t foo_range = make_location(foo, foo, foo_end);
    // The caret is on c but the range begins at int, so the text starts with "int" and not with
    // "c".
    location_t c_range = make_location(c, int_c, c);
    EXPECT_EQ(text_or_null(source_text_between(cache, c_range, semicolon)), "int c);");
    EXPECT_EQ(text_or_null(source_text_between(cache, foo_range, foo_range)), "foo");
  });
}

TEST_F(source_text, NeverReadsPastALine) {
  for_all_layouts([&](const line_table_variant &) {
    // Each line has two bytes, so column 3 is just after the text and columns 4 and 5 are beyond
    // it.
    source_positions src = enter("ab\ncd\n");
    location_t a = src.at(1, 1), after_b = src.at(1, 3), past = src.at(1, 4),
               far_past = src.at(1, 5);
    location_t d = src.at(2, 2), d_past = src.at(2, 3), line3 = src.at(3, 1);
    // These three expect null in every layout, with or without columns, and so stand outside the
    // condition below.
    EXPECT_EQ(text_or_null(source_text_between(cache, a, past)), "<null>");
    EXPECT_EQ(text_or_null(source_text_between(cache, a, d_past)), "<null>");
    EXPECT_EQ(text_or_null(source_text_between(cache, far_past, d)), "<null>");
    if (carries_columns(d)) {
      // No space is put between the lines because the second one has no indentation. The space in
      // joined text comes from leading blanks and not from the line break.
      EXPECT_EQ(text_or_null(source_text_between(cache, a, d)), "abcd");
      // Starting just after the first line's text takes none of it.
      EXPECT_EQ(text_or_null(source_text_between(cache, after_b, d)), "cd");
      // As an end, column 3 is already past the two bytes of the line, although the same location
      // is accepted as a start above.
      EXPECT_EQ(text_or_null(source_text_between(cache, a, after_b)), "<null>");
    }
    // A file with no line 3, and another file.
    EXPECT_EQ(text_or_null(source_text_between(cache, a, line3)), "<null>");
    linemap_add(line_table, LC_ENTER, 0, "other.c", 1);
    linemap_line_start(line_table, 1, 100);
    EXPECT_EQ(
        text_or_null(source_text_between(cache, a, linemap_position_for_column(line_table, 1))),
        "<null>");
    // Location 0 belongs to no file, so there is no line to read from.
    EXPECT_EQ(text_or_null(source_text_between(cache, 0, a)), "<null>");
  });
}

TEST(Discriminators, PackAndUnpack) {
  for_all_layouts([](const line_table_variant &) {
    source_positions foo("foo.c");
    location_t loc = foo.at(1, 4);
    EXPECT_FALSE(location_has_discriminator(loc));
    EXPECT_EQ(location_discriminator(loc), 0u);

    // These are the largest values of the parts, taking 8, 7 and 11 bits. Together they fill 26
    // bits, which gives 0x3ffffff.
    location_t full = location_with_discriminator_components(loc, {255, 127, 2047});
    EXPECT_EQ(location_discriminator(full), 0x3ffffffu);
    EXPECT_TRUE(location_has_discriminator(full));
    discriminator_parts parts = discriminator_components_of(full);
    EXPECT_EQ(parts.low, 255u);
    EXPECT_EQ(parts.middle, 127u);
    EXPECT_EQ(parts.high, 2047u);
    EXPECT_EQ(get_pure_location(line_table, full), get_pure_location(line_table, loc));
    assert_loceq("foo.c", 1, 4, full);

    // Three different small values would reveal parts that are swapped or overlap, which the
    // all-ones case above cannot show.
    parts = discriminator_components_of(location_with_discriminator_components(loc, {1, 2, 3}));
    EXPECT_EQ(parts.low, 1u);
    EXPECT_EQ(parts.middle, 2u);
    EXPECT_EQ(parts.high, 3u);

    // The range and the client data of an ad-hoc location are kept.
    int marker;
    location_t end = foo.at(1, 9);
    location_t ranged = get_or_create_combined_loc(line_table, loc, loc, end, &marker, 0);
    // A discriminator is stored in a combined location too, so attaching one to a location that
    // already has a range and data must build a new one that carries both over.
    location_t tagged = attach_discriminator(ranged, 7);
    EXPECT_EQ(location_discriminator(tagged), 7u);
    EXPECT_EQ(get_data_from_adhoc_loc(line_table, tagged), &marker);
    EXPECT_EQ(get_source_range_of_loc(line_table, tagged).m_finish, end);

    // The unknown location has no place to attach a discriminator to and stays 0.
    EXPECT_EQ(attach_discriminator(0, 5), 0u);
  });
}

TEST(DiscriminatorsDeathTest, ComponentsAboveTheirBounds) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
  location_t loc = linemap_line_start(line_table, 1, 100);
  // Each call exceeds one bound by one and leaves the other parts at zero, so a missing check
  // cannot hide behind another.
  EXPECT_DEATH(location_with_discriminator_components(loc, {256, 0, 0}), "");
  EXPECT_DEATH(location_with_discriminator_components(loc, {0, 128, 0}), "");
  EXPECT_DEATH(location_with_discriminator_components(loc, {0, 0, 2048}), "");
}

// The statistics report on standard error, for the counters given.
std::string statistics_report() {
  // The capture takes everything written to standard error until it is read back, so nothing but
  // the report may run in between.
  testing::internal::CaptureStderr();
  print_line_table_statistics();
  return testing::internal::GetCapturedStderr();
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Empty lines are kept, since the layout of the report is checked by line index. Text after the
  // last newline would be dropped, and an empty text gives no lines.
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

TEST(LineTableDumps, Statistics) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "foo.c", 1);
  linemap_line_start(line_table, 1, 100);
  // Counts are printed in full below 10240 and in units of 1024 from there on, so these neighbours
  // give 10239 and 10k.
  line_table->optimized_ranges = 10239;
  line_table->unoptimized_ranges = 10240;
  std::vector<std::string> lines = lines_of(statistics_report());
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[0], "Number of expanded macros:                         0");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Line Table allocations during the compilation process");
  EXPECT_EQ(lines[3], "Number of ordinary maps used:            1 ");
  EXPECT_EQ(lines[7], "Number of macro maps used:               0 ");
  EXPECT_EQ(lines[16], "optimized_ranges:                    10239 ");
  EXPECT_EQ(lines[17], "unoptimized_ranges:                     10k");
  EXPECT_EQ(lines[18], "");

  // Sizes in megabytes from 10 MiB on; the average appears with macros.
  line_table->optimized_ranges = 10485759;
  line_table->unoptimized_ranges = 10485760;
  // The counters are global to the program. They are put back before the assertions, because a
  // failed ASSERT returns from the test at once and would leave the changed values to later tests.
  const std::uint64_t saved_macros = num_expanded_macros_counter;
  const std::uint64_t saved_tokens = num_macro_tokens_counter;
  num_expanded_macros_counter = 3;
  // 11 tokens over 3 macros print as 3, since the average drops the fraction. Its extra line moves
  // the following ones down by one, from index 16 to 17 for the optimized ranges.
  num_macro_tokens_counter = 11;
  lines = lines_of(statistics_report());
  num_expanded_macros_counter = saved_macros;
  num_macro_tokens_counter = saved_tokens;
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "Number of expanded macros:                         3");
  EXPECT_EQ(lines[1], "Average number of tokens per macro expansion:      3");
  EXPECT_EQ(lines[17], "optimized_ranges:                    10239k");
  EXPECT_EQ(lines[18], "unoptimized_ranges:                     10M");
}

TEST(LineTableDumps, LocationListing) {
  scratch_directory dir;
  // The listing quotes the source lines, so the file has to exist on disk with this content.
  const std::string path = dir.write("d.c", "ab\ncd\n");
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, path.c_str(), 1);
  linemap_line_start(line_table, 1, 10);
  linemap_position_for_column(line_table, 2);
  linemap_line_start(line_table, 2, 10);
  linemap_position_for_column(line_table, 2);
  struct {
    const char *spelling;
  } node{"MAC"};
  const macro_line_map *map = linemap_start_macro_map(
      line_table, reinterpret_cast<const cpp_identifier_node *>(&node), 5, 2);
  ASSERT_NE(map, nullptr);
  // One token has equal locations and the other has different ones, because the notes on standard
  // error word the two cases differently.
  linemap_add_macro_token(map, 0, 5, 5);
  linemap_add_macro_token(map, 1, 6, 7);
  const ordinary_line_map *ordinary = LINEMAPS_ORDINARY_MAP_AT(line_table, 0);
  ASSERT_EQ(ordinary->start_location, 2u);
  ASSERT_EQ(ordinary->m_column_and_range_bits, 7);
  ASSERT_EQ(line_table->highest_location, 132u);
  const std::string macro_start = std::to_string(map->start_location);

  char *text = nullptr;
  std::size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  testing::internal::CaptureStderr();
  dump_location_info(out);
  const std::string notes = testing::internal::GetCapturedStderr();
  // The buffer and size of a memory stream are only settled once it is flushed or closed, so this
  // must come before the text is copied. The buffer then belongs to the caller and is freed.
  fclose(out);
  const std::string listing(text, size);
  free(text);

  const std::string bar(path.size() + 14, ' ');
  EXPECT_EQ(listing,
            "RESERVED LOCATIONS\n"
            "  location_t interval: 0 <= loc < 2\n"
            "\n"
            "ORDINARY MAP: 0\n"
            "  location_t interval: 2 <= loc < 132\n"
            "  file: " +
                path +
                "\n"
                "  starting at line: 1\n"
                "  column and range bits: 7\n"
                "  column bits: 7\n"
                "  range bits: 0\n"
                "  reason: 0 (LC_ENTER)\n"
                "  included from location: 0\n" +
                path + ":  1|loc:    2|ab\n" + bar + "|00\n" + bar + "|00\n" + bar + "|34\n" +
                path + ":  2|loc:  130|cd\n" + bar + "|11\n" + bar + "|33\n" + bar +
                "|12\n"
                "\n"
                "UNALLOCATED LOCATIONS\n"
                "  location_t interval: 132 <= loc < " +
                macro_start +
                "\n"
                "\n"
                "MACRO 0: MAC (2 tokens)\n"
                "  location_t interval: " +
                macro_start +
                " <= loc < 4611686018427387904\n"
                "  map->start_location: " +
                macro_start +
                "\n"
                "  macro_locations:\n"
                "    0: 5, 5\n"
                "    1: 6, 7\n"
                "\n"
                "MAX_LOCATION_T\n"
                "  location_t interval: 4611686018427387903 <= loc < 4611686018427387904\n"
                "\n"
                "AD-HOC LOCATIONS\n"
                "  location_t interval: 4611686018427387904 <= loc < 18446744073709551615\n"
                "\n");
  EXPECT_NE(notes.find("expansion point is location 5\n"), std::string::npos) << notes;
  EXPECT_NE(notes.find("token 0 has 'x-location == y-location == 5'\n"), std::string::npos);
  EXPECT_NE(notes.find("token 1 has 'x-location == 6'\n"), std::string::npos);
  EXPECT_NE(notes.find("token 1 has 'y-location == 7'\n"), std::string::npos);
}

TEST(LocationSelfTestChecks, AssertLoceq) {
  line_table_test fixture;
  source_positions foo("foo.c");
  location_t loc = foo.at(3, 7);
  const int passes = selftest::selftest_pass_count;
  assert_loceq("foo.c", 3, 7, loc);
  // One passed check each for the file, the line and the column.
  EXPECT_EQ(selftest::selftest_pass_count, passes + 3);
  // Each call has one wrong part, and the message shows which kind of check stopped it. The
  // failures happen in child processes, so the test program itself goes on.
  EXPECT_DEATH(assert_loceq("bar.c", 3, 7, loc), "FAIL: ASSERT_STREQ");
  EXPECT_DEATH(assert_loceq("foo.c", 4, 7, loc), "FAIL: ASSERT_EQ");
  EXPECT_DEATH(assert_loceq("foo.c", 3, 8, loc), "FAIL: ASSERT_EQ");
}

} // namespace
