// The locations that format decoders read from and write to the rich
// location of a formatting call.
#include "libpreproc/include/rich-location.h"
#include "pretty-print.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatCallInfo, GetAndSetLocation) {
  rich_location richloc(line_table, BUILTINS_LOCATION);
  format_call_info info = {"", nullptr, 0, nullptr, &richloc};
  EXPECT_EQ(info.get_location(0), BUILTINS_LOCATION);
  EXPECT_EQ(info.get_location(1), location_t(0));

  // Index 1 is one past the only location, so this call adds an entry and the count becomes 2.
  // Before it, reading index 1 gave 0. An index already in use, as with 0 below, has its location
  // and display kind replaced.
  info.set_location(1, 0, DISPLAY_WITHOUT_CARET);
  ASSERT_EQ(richloc.get_num_locations(), 2u);
  EXPECT_EQ(richloc.get_range(1)->display_kind, DISPLAY_WITHOUT_CARET);
  EXPECT_EQ(richloc.get_range(1)->label, nullptr);
  info.set_location(0, 0, DISPLAY_LINES_ONLY);
  EXPECT_EQ(info.get_location(0), location_t(0));
  EXPECT_EQ(richloc.get_range(0)->display_kind, DISPLAY_LINES_ONLY);
}

TEST(FormatCallInfo, LocationsNeedRichLocation) {
  // The last field is the rich location. With none there, neither reading nor writing has anything
  // to work on, and both stop.
  format_call_info info = {"", nullptr, 0, nullptr, nullptr};
  EXPECT_DEATH(info.get_location(0), "internal compiler error");
  EXPECT_DEATH(info.set_location(0, 0, DISPLAY_WITH_CARET), "internal compiler error");
}

} // namespace
