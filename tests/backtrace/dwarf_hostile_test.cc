// Inputs that once led the reader astray: reference cycles, long runs of
// indirect forms, deep nesting and absolute names in version 5 tables.
#include "dwarf-writer.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace dwarf_test;

// A version 4 unit "/n.c" over [0x1000, 0x1100) with one line row at
// 0x1000 (line 7), MORE_ABBREVS, and DIES as its DIE's children.
void write_unit(harness &h, const bytes &more_abbrevs, const bytes &dies) {
  write_unit_die(h, 4, "/n.c", 0x1000, 0x100, more_abbrevs, dies);
  program p;
  p.set_address(0x1000).advance_line(6).copy().advance_pc(0x100).end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{"/n.c", 0}}, p);
}

// Abbreviations 2 (a subprogram with name and pcs), 3 (an inlined call
// with name, pcs and call site) and 4 (a lexical block), all with children.
void named_function_abbrevs(bytes &a) {
  subprogram_abbrev(a, 2, true, extent::pcs);
  inlined_call_abbrev(a, 3, true);
  abbrev(a, 4, tag_lexical_block, true, {});
}

constexpr size_t first_die = 11 + 1 + 5 + 4 + 8 + 4;

TEST(DwarfHostile, SpecificationCyclesEndWithTheNameFound) {
  struct cycle_case {
    const char *name;
    bool self; // a DIE naming itself, or two naming each other
    std::string function;
  } cases[] = {{"self", true, "loop"}, {"pair", false, "second"}};
  for (const cycle_case &c : cases) {
    harness h;
    bytes a;
    abbrev(a, 2, tag_subprogram, false, {{at_name, form_string}, {at_specification, form_ref4}});
    abbrev(a, 3, tag_subprogram, false,
           {{at_abstract_origin, form_ref4}, {at_low_pc, form_addr}, {at_high_pc, form_data4}});
    bytes d;
    const uint64_t first = first_die;
    d.uleb(2).str("loop");
    const uint64_t second = first + d.size() + 4;
    d.u32(c.self ? first : second);
    if (!c.self)
      d.uleb(2).str("second").u32(first);
    d.uleb(3).u32(first).u64(0x1000).u32(0x10);
    write_unit(h, a, d);
    ASSERT_EQ(h.build(), 1);
    EXPECT_EQ(h.lookup(0x1004), (std::vector<frame>{{"/n.c", 7, c.function}})) << c.name;
    EXPECT_EQ(h.errors, std::vector<std::string>{}) << c.name;
  }
}

TEST(DwarfHostile, LongRunOfIndirectForms) {
  harness h;
  bytes a;
  abbrev(a, 2, tag_subprogram, false,
         {{at_name, form_indirect}, {at_low_pc, form_addr}, {at_high_pc, form_data4}});
  bytes d;
  d.uleb(2);
  for (int i = 0; i < 200000; ++i)
    d.uleb(form_indirect);
  d.uleb(form_string).str("named").u64(0x1000).u32(0x10);
  write_unit(h, a, d);
  ASSERT_EQ(h.build(), 1);
  EXPECT_EQ(h.lookup(0x1004), (std::vector<frame>{{"/n.c", 7, "named"}}));

  harness implicit;
  bytes b;
  abbrev(b, 2, tag_subprogram, false, {{at_name, form_indirect}});
  bytes e;
  e.uleb(2).uleb(form_indirect).uleb(0x21);
  write_unit(implicit, b, e);
  // The function table is read on the first lookup; without it the unit
  // keeps its lines.
  ASSERT_EQ(implicit.build(), 1);
  EXPECT_EQ(implicit.lookup(0x1004), (std::vector<frame>{{"/n.c", 7, "(null)"}}));
  EXPECT_EQ(
      implicit.errors,
      std::vector<std::string>{"DW_FORM_indirect to DW_FORM_implicit_const in .debug_info at 36"});
}

TEST(DwarfHostile, DeeplyNestedDies) {
  // 200,000 nested blocks in a function (far deeper than a stack of
  // recursive calls could go), with an inlined call at the
  // bottom: read without recursion, and the call is still found.
  constexpr int depth = 200000;
  harness h;
  bytes a;
  named_function_abbrevs(a);
  bytes d;
  d.uleb(2).str("outer").u64(0x1000).u32(0x100);
  d.data.insert(d.data.end(), depth, 4);
  d.uleb(3).str("inner").u64(0x1000).u32(0x10).uleb(1).uleb(99);
  d.data.insert(d.data.end(), depth + 2, 0);
  write_unit(h, a, d);
  ASSERT_EQ(h.build(), 1);
  EXPECT_EQ(h.lookup(0x1004), (std::vector<frame>{{"/n.c", 7, "inner"}, {"/n.c", 99, "outer"}}));
  EXPECT_EQ(h.lookup(0x1080), (std::vector<frame>{{"/n.c", 7, "outer"}}));
}

TEST(DwarfHostile, LongChainsOfInlinedCalls) {
  // f0 holds f1 inlined at line 1, f1 holds f2 at line 2, and so on.
  constexpr int levels = 100;
  harness h;
  bytes a;
  named_function_abbrevs(a);
  bytes d;
  d.uleb(2).str("f0").u64(0x1000).u32(0x10);
  for (int i = 1; i <= levels; ++i)
    d.uleb(3).str("f" + std::to_string(i)).u64(0x1000).u32(0x10).uleb(1).uleb(i);
  d.data.insert(d.data.end(), levels + 1, 0);
  write_unit(h, a, d);
  ASSERT_EQ(h.build(), 1);
  std::vector<frame> expected = {{"/n.c", 7, "f" + std::to_string(levels)}};
  for (int i = levels - 1; i >= 0; --i)
    expected.push_back({"/n.c", i + 1, "f" + std::to_string(i)});
  EXPECT_EQ(h.lookup(0x1004), expected);
  h.stop_after = 50;
  int result = 0;
  EXPECT_EQ(h.lookup(0x1004, &result).size(), 50u);
  EXPECT_EQ(result, 9);
}

TEST(DwarfHostile, AbsoluteNamesInVersionFiveTables) {
  harness h;
  write_unit_die(h, 5, "x.c", 0x1000, 0x100);
  program p;
  p.set_address(0x1000).copy().advance_pc(0x10).set_file(2).copy().advance_pc(0x10).end_sequence();
  line_shape shape;
  shape.version = 5;
  line_program(h.lines(), shape, {"/src"}, {{"x.c", 0}, {"y.c", 0}, {"/abs/z.c", 0}}, p);
  ASSERT_EQ(h.build(), 1);
  EXPECT_EQ(h.lookup(0x1000), (std::vector<frame>{{"/src/y.c", 1, "(null)"}}));
  EXPECT_EQ(h.lookup(0x1010), (std::vector<frame>{{"/abs/z.c", 1, "(null)"}}));
}

} // namespace

namespace {

TEST(DwarfAlternate, NamesFromTheSupplementaryFile) {
  harness alternate;
  abbrev(alternate.abbrevs(), 1, tag_compile_unit, true, {{at_name, form_string}});
  subprogram_abbrev(alternate.abbrevs(), 2, false, extent::none).u8(0);
  alternate[framewalk::debug_str].str("").str("alt_string");
  bytes alternate_dies;
  alternate_dies.uleb(1).str("alt.c");
  const uint64_t origin = 11 + alternate_dies.size();
  alternate_dies.uleb(2).str("alt_origin").uleb(0);
  unit(alternate.info(), 4, false, 0, alternate_dies);
  ASSERT_EQ(alternate.build(), 1);

  bytes a;
  abbrev(a, 2, tag_subprogram, false,
         {{at_name, 0x1f21}, {at_low_pc, form_addr}, {at_high_pc, form_data4}});
  abbrev(a, 3, tag_subprogram, false,
         {{at_abstract_origin, 0x1f20}, {at_low_pc, form_addr}, {at_high_pc, form_data4}});
  bytes d;
  d.uleb(2).u32(1).u64(0x1000).u32(0x10);
  d.uleb(3).u32(origin).u64(0x1020).u32(0x10);
  struct alternate_case {
    bool with_alternate;
    std::string at_string;
    std::string at_origin;
  } cases[] = {{true, "alt_string", "alt_origin"}, {false, "(null)", "(null)"}};
  for (const alternate_case &c : cases) {
    harness h;
    write_unit(h, a, d);
    ASSERT_EQ(h.build(0, c.with_alternate ? alternate.module : nullptr), 1);
    EXPECT_EQ(h.lookup(0x1004), (std::vector<frame>{{"/n.c", 7, c.at_string}}));
    EXPECT_EQ(h.lookup(0x1024), (std::vector<frame>{{"/n.c", 7, c.at_origin}}));
    EXPECT_EQ(h.errors, std::vector<std::string>{});
  }
}

// Ties in every sort: ranges the same for many functions or units, and an
// abbreviation code defined again and again. Where keys tie fully, any
// order gives the same answer; otherwise the lookup reports the last of
// the equal ranges, the greatest name.
TEST(DwarfHostile, TiedKeysKeepTheirAnswers) {
  constexpr int count = 250;
  harness distinct;
  write_shared_range_list(distinct, count, count, [](int k) {
    char name[8];
    std::snprintf(name, sizeof name, "f%03d", k);
    return std::string(name);
  });
  ASSERT_EQ(distinct.build(), 1);
  EXPECT_EQ(distinct.lookup(0x1000 + 16 * 5 + 2), (std::vector<frame>{{"/n.c", 7, "f249"}}));
  // Between the ranges no unit answers.
  EXPECT_EQ(distinct.lookup(0x1000 + 16 * 5 + 9), (std::vector<frame>{{"(null)", 0, "(null)"}}));

  harness same;
  write_shared_range_list(same, count, count, [](int) { return std::string("g"); });
  ASSERT_EQ(same.build(), 1);
  EXPECT_EQ(same.lookup(0x1000 + 16 * 249), (std::vector<frame>{{"/n.c", 7, "g"}}));

  // Three units over one range with one line program, and a table that
  // defines its subprogram code 2,000 times over.
  harness units;
  plain_unit_abbrev(units.abbrevs(), 1, true);
  for (int i = 0; i < 2000; ++i)
    subprogram_abbrev(units.abbrevs(), 2, false, extent::pcs);
  units.abbrevs().u8(0);
  for (const char *name : {"a.c", "b.c", "c.c"}) {
    bytes d;
    d.uleb(1).str(name).u32(0).u64(0x1000).u32(0x100);
    d.uleb(2).str("inside").u64(0x1000).u32(0x10).uleb(0);
    unit(units.info(), 4, false, 0, d);
  }
  program p;
  p.set_address(0x1000).advance_line(6).copy().advance_pc(0x100).end_sequence();
  line_program(units.lines(), line_shape{}, {}, {{"/n.c", 0}}, p);
  ASSERT_EQ(units.build(), 1);
  EXPECT_EQ(units.lookup(0x1004), (std::vector<frame>{{"/n.c", 7, "inside"}}));
  EXPECT_EQ(units.lookup(0x1084), (std::vector<frame>{{"/n.c", 7, "(null)"}}));
  EXPECT_EQ(units.errors, std::vector<std::string>{});
}

// Units that name one abbreviation offset share one table, however many
// there are; a unit naming another offset gets a table of its own.
TEST(DwarfHostile, UnitsNamingOneAbbreviationOffsetShareItsTable) {
  harness h;
  abbrev(h.abbrevs(), 1, tag_compile_unit, false, {{at_name, form_string}}).u8(0);
  const uint64_t second_table = h.abbrevs().size();
  abbrev(h.abbrevs(), 1, tag_compile_unit, false, {{at_name, form_string}}).u8(0);
  for (uint64_t offset : {uint64_t(0), second_table, uint64_t(0), uint64_t(0), second_table}) {
    bytes d;
    d.uleb(1).str("u.c");
    unit(h.info(), 4, false, offset, d);
  }
  ASSERT_EQ(h.build(), 1);
  ASSERT_EQ(h.module->unit_count, 5u);
  const framewalk::abbreviation *first = h.module->units[0]->abbrevs.entries;
  const framewalk::abbreviation *second = h.module->units[1]->abbrevs.entries;
  EXPECT_NE(first, second);
  EXPECT_EQ(h.module->units[2]->abbrevs.entries, first);
  EXPECT_EQ(h.module->units[3]->abbrevs.entries, first);
  EXPECT_EQ(h.module->units[4]->abbrevs.entries, second);
}

} // namespace
