// Machine-readable fix-it lines and the string escaping they use.
#include "diagnostics/context.h"

#include "../input-test-support.h"
#include "../portability/scratch-directory.h"
#include "diagnostics/changes.h"
#include "diagnostics/file-cache.h"
#include "diagnostics/sink.h"
#include "libpreproc/include/rich-location.h"
#include "line-table-test.h"
#include "pretty-print.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using diagnostics::column_unit;

namespace {

// The result includes the surrounding double quotes. The returned string is built while the
// printer still exists, so it does not depend on the printer's buffer afterwards.
std::string escaped(const char *text) {
  text_printer pp;
  diagnostics::print_escaped_string(&pp, text);
  return pp_formatted_text(&pp);
}

TEST(PrintEscapedString, Cases) {
  EXPECT_EQ(escaped(""), "\"\"");
  EXPECT_EQ(escaped("hello world"), "\"hello world\"");
  EXPECT_EQ(escaped("a\\b"), "\"a\\\\b\"");
  EXPECT_EQ(escaped("t\tn\nq\""), "\"t\\tn\\nq\\\"\"");
  // Bytes without a short escape become three octal digits: \a is 7 and gives \007, \v is 11 and
  // gives \013, and 0xff is 255 and gives \377.
  EXPECT_EQ(escaped("\a\v\xff"), "\"\\007\\013\\377\"");
}

std::string fixit_lines(rich_location &richloc, column_unit unit) {
  file_cache cache;
  text_printer pp;
  // The prefix is set to show that it stays out of the fix-it lines, which a reader expects to
  // start with "fix-it:", and that it is back in place afterwards.
  pp_replace_prefix(&pp, strdup_or_die("PREFIX: "));
  diagnostics::print_parseable_fixits(cache, &pp, &richloc, unit, 8);
  EXPECT_STREQ(pp.m_prefix, "PREFIX: ");
  return pp_formatted_text(&pp);
}

TEST(PrintParseableFixits, InsertionRemovalReplacement) {
  line_table_test fixture;
  source_positions positions("test.c");
  const location_t c10 = positions.at(5, 10), c20 = positions.at(5, 20);

  rich_location none(line_table, c10);
  EXPECT_EQ(fixit_lines(none, column_unit::byte), "");

  // An insertion covers no text, so its start and end columns are equal.
  rich_location insertion(line_table, c10);
  insertion.add_insertion_before(c10, "added content");
  EXPECT_EQ(fixit_lines(insertion, column_unit::byte),
            "fix-it:\"test.c\":{5:10-5:10}:\"added content\"\n");

  // The range given is inclusive but the printed end is the column after it: removing columns 10
  // to 20 prints 5:10-5:21. A removal is written as a replacement by an empty string.
  rich_location removal(line_table, c10);
  removal.add_removal(c10, c20);
  EXPECT_EQ(fixit_lines(removal, column_unit::byte), "fix-it:\"test.c\":{5:10-5:21}:\"\"\n");

  rich_location replacement(line_table, c10);
  replacement.add_replacement(c10, c20, "replacement");
  EXPECT_EQ(fixit_lines(replacement, column_unit::byte),
            "fix-it:\"test.c\":{5:10-5:21}:\"replacement\"\n");
}

TEST(PrintParseableFixits, DisplayColumnsCountWideCharacters) {
  scratch_directory dir;
  const std::string path = dir.write("smile.c", "smile \xf0\x9f\x98\x82 colour\n");
  line_table_test fixture;
  source_positions positions(path.c_str());
  // The emoji takes four bytes, 7 to 10, but two display columns, 7 and 8. The word "colour" is
  // therefore at bytes 12 to 17 and at display columns 10 to 15, and each printed end is one more.
  rich_location richloc(line_table, positions.at(1, 12));
  richloc.add_replacement(positions.at(1, 12), positions.at(1, 17), "color");
  // The name goes through the escaping checked above: TMPDIR may hold
  // bytes it writes in octal.
  const std::string quoted_path = "fix-it:" + escaped(path.c_str()) + ":";
  EXPECT_EQ(fixit_lines(richloc, column_unit::byte), quoted_path + "{1:12-1:18}:\"color\"\n");
  EXPECT_EQ(fixit_lines(richloc, column_unit::display), quoted_path + "{1:10-1:16}:\"color\"\n");
}

// A hint on a tab covers the columns the tab covers, from the first: it
// starts where the tab starts and ends where the next character starts.
TEST(PrintParseableFixits, DisplayColumnsOfATab) {
  scratch_directory dir;
  const std::string path = dir.write("tab.c", "a\tb\tc\n");
  line_table_test fixture;
  source_positions positions(path.c_str());
  const std::string quoted_path = "fix-it:" + escaped(path.c_str()) + ":";
  // With tab stops every 8 columns, the tab at byte 2 fills display columns 2 to 8, so "b" starts
  // at column 9.
  rich_location tab(line_table, positions.at(1, 2));
  tab.add_replacement(positions.at(1, 2), positions.at(1, 2), " ");
  EXPECT_EQ(fixit_lines(tab, column_unit::display), quoted_path + "{1:2-1:9}:\" \"\n");
  // This range holds both tabs and the "b" between them. The second tab fills columns 10 to 16,
  // which puts the end at 17, while in bytes the end is simply 5.
  rich_location both(line_table, positions.at(1, 2));
  both.add_replacement(positions.at(1, 2), positions.at(1, 4), "x");
  EXPECT_EQ(fixit_lines(both, column_unit::display), quoted_path + "{1:2-1:17}:\"x\"\n");
  EXPECT_EQ(fixit_lines(both, column_unit::byte), quoted_path + "{1:2-1:5}:\"x\"\n");
}

} // namespace

namespace {

// A context with the fix-it hints of every report collected and printed.
TEST(ReportFixits, ChangeSetAndParseableLines) {
  line_table_test fixture;
  source_positions positions("test.c");
  const location_t c10 = positions.at(5, 10);

  diagnostics::context ctx;
  ctx.initialize(10);
  ctx.initialize_fixits_change_set();
  ctx.m_extra_output_kind = 1;
  FILE *out = std::tmpfile();
  // Both printers write to the one temporary file, so the text read back shows the reports and
  // their fix-it lines in the order they were printed.
  ctx.get_reference_printer()->m_buffer->m_stream = out;
  ctx.get_sink(0).get_printer()->m_buffer->m_stream = out;
  static const char source[] = "1\n2\n3\n4\nint value;\n";
  // The content is registered under the name the locations use, because the diff needs the text of
  // the lines and this test writes no such file. The size leaves out the terminating null.
  ctx.get_file_cache()->add_buffered_content("test.c", source, sizeof source - 1);

  rich_location applicable(line_table, c10);
  applicable.add_insertion_before(c10, "x");
  diagnostics::report_at_context(&ctx, diagnostics::kind::error, &applicable, nullptr, -1, "e");
  // This hint has the same column as the first, so if it were collected too, the diff would show a
  // "y" in the changed line. Its fix-it line is still printed.
  rich_location shown_only(line_table, c10);
  shown_only.add_insertion_before(c10, "y");
  shown_only.fixits_cannot_be_auto_applied();
  diagnostics::report_at_context(&ctx, diagnostics::kind::warning, &shown_only, nullptr, 0, "w");
  // Only the hint that may be applied reaches the change set.
  char *diff = ctx.m_fixits_change_set->generate_diff(false);
  ASSERT_NE(diff, nullptr);
  EXPECT_STREQ(diff, "@@ -2,4 +2,4 @@\n 2\n 3\n 4\n-int value;\n+int valuex;\n");
  std::free(diff);

  // The position after the last write is the length of the output, so it must be taken before
  // rewinding.
  std::string text(size_t(std::ftell(out)), '\0');
  std::rewind(out);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
  EXPECT_EQ(text, "test.c:5: error: e\nfix-it:\"test.c\":{5:10-5:10}:\"x\"\n"
                  "test.c:5: warning: w\nfix-it:\"test.c\":{5:10-5:10}:\"y\"\n");
  // The context is finished and its sinks released before the file is closed, because their
  // printers still point to it.
  ctx.finish();
  ctx.m_sinks.free_storage();
  std::fclose(out);
}

} // namespace
