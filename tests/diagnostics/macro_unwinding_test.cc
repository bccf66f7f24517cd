// Notes that unwind a location through the macro expansions it came from.
#include "../libpreproc/line_map_test_support.h"
#include "diagnostics/macro-unwinding.h"
#include "text-sink-test-support.h"

#include <gtest/gtest.h>

using diagnostics::unwind_expanded_macro_location;

namespace {

// Builds the line map of a small source file with nested macro expansions by hand, then checks the
// notes printed for locations in it. The scenario records four locations of different depth, and a
// helper unwinds one of them into a fresh text sink and returns the output. The scenario writes to
// the global line table, so the fixture that sets up that table has to be created first in each
// test.
const fake_macro_node macro_m{"M"};
const fake_macro_node macro_n{"N"};

// FILE:
//   1  #define M(x) x + 1
//   2  #define N y
//   3  M(y) N
// M expanded on line 3 gives y (from the argument), + and 1; N is expanded
// once at M's last token and once on its own at column 6.
struct macro_scenario {
  location_t plain, argument_token, nested_token, object_token;

  // A nonzero sysp enters the file as a system header.
  explicit macro_scenario(unsigned sysp = 0) {
    linemap_add(line_table, LC_ENTER, sysp, "m.c", 1);
    linemap_line_start(line_table, 1, 80);
    const location_t def_x = linemap_position_for_column(line_table, 14);
    const location_t def_plus = linemap_position_for_column(line_table, 16);
    const location_t def_one = linemap_position_for_column(line_table, 18);
    linemap_line_start(line_table, 2, 80);
    const location_t def_y = linemap_position_for_column(line_table, 11);
    linemap_line_start(line_table, 3, 80);
    const location_t expansion = linemap_position_for_column(line_table, 1);
    const location_t argument = linemap_position_for_column(line_table, 3);
    const location_t second_n = linemap_position_for_column(line_table, 6);
    plain = argument;

    const macro_line_map *m_map =
        linemap_start_macro_map(line_table, as_node(macro_m), expansion, 3);
    // Each token gets two locations: here the argument as written at 3:3, and the parameter it
    // replaces in the definition at 1:14.
    argument_token = linemap_add_macro_token(m_map, 0, argument, def_x);
    linemap_add_macro_token(m_map, 1, def_plus, def_plus);
    const location_t last = linemap_add_macro_token(m_map, 2, def_one, def_one);
    // The expansion point is itself a token of M's expansion, and that is what nests N inside M.
    const macro_line_map *n_map = linemap_start_macro_map(line_table, as_node(macro_n), last, 1);
    nested_token = linemap_add_macro_token(n_map, 0, def_y, def_y);
    const macro_line_map *n2_map =
        linemap_start_macro_map(line_table, as_node(macro_n), second_n, 1);
    object_token = linemap_add_macro_token(n2_map, 0, def_y, def_y);
  }
};

std::string notes_for(location_t loc) {
  text_sink_context t;
  // The expected texts include columns.
  t.ctx.m_show_column = true;
  unwind_expanded_macro_location(*t.sink, loc);
  // Flushes the printer so that the notes are in the output when it is read.
  pp_flush_output(t.sink->get_printer());
  return t.output();
}

TEST(MacroUnwinding, Notes) {
  line_table_test fixture;
  macro_scenario s;
  EXPECT_EQ(notes_for(0), "");
  EXPECT_EQ(notes_for(s.plain), "");
  EXPECT_EQ(notes_for(s.object_token), "m.c:3:6: note: in expansion of macro 'N'\n");
  EXPECT_EQ(notes_for(s.argument_token), "m.c:1:14: note: in definition of macro 'M'\n");
  // Unwinding goes from the inside out: N was expanded at M's last token, defined at 1:18, and M
  // at 3:1.
  EXPECT_EQ(notes_for(s.nested_token), "m.c:1:18: note: in expansion of macro 'N'\n"
                                       "m.c:3:1: note: in expansion of macro 'M'\n");
}

TEST(MacroUnwinding, NothingInSystemHeaders) {
  line_table_test fixture;
  macro_scenario s(1);
  // The same tokens give one and two notes in an ordinary file.
  EXPECT_EQ(notes_for(s.object_token), "");
  EXPECT_EQ(notes_for(s.nested_token), "");
}

} // namespace
