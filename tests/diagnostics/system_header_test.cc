// Warnings whose locations lie in system headers, against real line maps.
#include "diagnostics/context.h"

#include "diagnostics/option-classifier.h"
#include "libpreproc/include/rich-location.h"
#include "line-table-test.h"
#include "recording-sink.h"

#include <gtest/gtest.h>

using diagnostics::kind;

namespace {

// Line 3, column 5 of a file entered with the given system-header flag.
location_t location_in(const char *file, unsigned sysp) {
  // The system-header flag belongs to the map made here, so the location carries it. No LC_LEAVE
  // follows, so a second call enters its file from inside the first one.
  linemap_add(line_table, LC_ENTER, sysp, file, 1);
  linemap_line_start(line_table, 3, 100);
  return linemap_position_for_column(line_table, 5);
}

// Returns whether the diagnostic was emitted, which is what the first test checks. The
// rich_location lives on the stack, so it is good for this one call.
bool report_at(diagnostics::context &ctx, kind k, location_t loc, option_id option) {
  rich_location richloc(line_table, loc);
  return diagnostics::report_at_context(&ctx, k, &richloc, nullptr, option, "text");
}

TEST(SystemHeaders, WarningsThereAreDroppedUnlessAsked) {
  line_table_test fixture;
  const location_t user = location_in("user.c", 0);
  const location_t system = location_in("sys.h", 1);

  diagnostics::context ctx;
  ctx.initialize(10);
  recording_sink *sink = new recording_sink(ctx);
  ctx.set_sink(sink);

  // The same option is used at both places, so the location alone decides the outcome for
  // warnings.
  EXPECT_TRUE(report_at(ctx, kind::warning, user, 3));
  EXPECT_FALSE(report_at(ctx, kind::warning, system, 3));
  EXPECT_FALSE(report_at(ctx, kind::pedwarn, system, 3));
  // Errors are let through from a system header; the drop concerns warnings and pedwarns.
  EXPECT_TRUE(report_at(ctx, kind::error, system, 0));
  EXPECT_TRUE(ctx.warning_active_at_p(user, 3));
  EXPECT_FALSE(ctx.warning_active_at_p(system, 3));

  ctx.m_warn_system_headers = true;
  EXPECT_TRUE(report_at(ctx, kind::warning, system, 3));
  EXPECT_TRUE(ctx.warning_active_at_p(system, 3));
  // Three were emitted: the user warning, the system error and the system warning sent after the
  // flag was set. Dropped ones are not counted either, hence two warnings below.
  EXPECT_EQ(sink->m_diagnostics.size(), 3u);
  EXPECT_EQ(ctx.diagnostic_count(kind::warning), 2);

  ctx.finish();
  ctx.m_sinks.free_storage();
}

// Pragma windows compare locations through the line maps.
TEST(SystemHeaders, PragmaHistoryFollowsTheLineMaps) {
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, "a.c", 1);
  linemap_line_start(line_table, 1, 100);
  const location_t before = linemap_position_for_column(line_table, 1);
  linemap_line_start(line_table, 10, 100);
  const location_t pragma = linemap_position_for_column(line_table, 1);
  linemap_line_start(line_table, 12, 100);
  const location_t after = linemap_position_for_column(line_table, 1);

  diagnostics::context ctx;
  ctx.initialize(10);
  recording_sink *sink = new recording_sink(ctx);
  ctx.set_sink(sink);
  ctx.classify_diagnostics(3, kind::error, pragma);
  report_at(ctx, kind::warning, before, 3);
  report_at(ctx, kind::warning, after, 3);
  ASSERT_EQ(sink->m_diagnostics.size(), 2u);
  EXPECT_EQ(sink->m_diagnostics[0].k, kind::warning);
  EXPECT_EQ(sink->m_diagnostics[1].k, kind::error);
  ctx.finish();
  ctx.m_sinks.free_storage();
}

} // namespace
