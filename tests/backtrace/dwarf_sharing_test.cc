// What many DIEs or units name once is built once: a range list named by
// many functions, a line program read alike by many units, and one
// abbreviation table whose entries many units start at. The tests count
// the ranges and tables built, and check the answers stay those of one
// copy per name.
#include "dwarf-writer.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace dwarf_test;

std::string numbered(const char *prefix, int k) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%03d", prefix, k);
  return name;
}

TEST(DwarfSharing, RangeListNamedByManyFunctionsIsStoredOnce) {
  constexpr int count = 200;
  // Among functions with equal ranges the lookup reports the greatest name,
  // wherever it comes in the unit.
  struct naming_case {
    const char *name;
    std::string (*name_of)(int);
    std::string reported;
  } cases[] = {
      {"rising", [](int k) { return numbered("f", k); }, "f199"},
      {"falling", [](int k) { return numbered("f", count - 1 - k); }, "f199"},
      {"in the middle", [](int k) { return numbered(k == 77 ? "z" : "f", k); }, "z077"},
      {"equal", [](int) { return std::string("g"); }, "g"},
  };
  for (const naming_case &c : cases) {
    harness h;
    write_shared_range_list(h, count, count, c.name_of);
    ASSERT_EQ(h.build(), 1) << c.name;
    EXPECT_EQ(h.module->range_count, size_t(count)) << c.name;
    for (int pair : {0, 5, count - 1})
      EXPECT_EQ(h.lookup(0x1000 + 16 * pair + 2), (std::vector<frame>{{"/n.c", 7, c.reported}}))
          << c.name << " pair " << pair;
    EXPECT_EQ(h.lookup(0x1000 + 16 * 5 + 9), (std::vector<frame>{{"(null)", 0, "(null)"}}));
    EXPECT_EQ(h.module->units[0]->function_count, size_t(count)) << c.name;
    EXPECT_EQ(h.errors, std::vector<std::string>{}) << c.name;
  }
}

TEST(DwarfSharing, RangeListNamedByManyInlinedCallsIsStoredOnceInTheirTable) {
  // One function over [0x1000, 0x1000 + 16 * count) into which COUNT calls
  // were inlined, all naming one list; a second list, named once, stays
  // apart.
  constexpr int count = 150;
  harness h;
  bytes a;
  subprogram_abbrev(a, 2, true, extent::pcs);
  abbrev(a, 3, tag_inlined, false,
         {{at_name, form_string},
          {at_ranges, form_sec_offset},
          {at_call_file, form_udata},
          {at_call_line, form_udata}});
  // The lists are relative to the unit's low pc, 0x1000.
  bytes &ranges = h[framewalk::debug_ranges];
  for (int k = 0; k < count; ++k)
    ranges.u64(16 * k).u64(16 * k + 8);
  ranges.u64(0).u64(0);
  const uint64_t second = ranges.size();
  ranges.u64(16 * count - 4).u64(16 * count).u64(0).u64(0);
  bytes d;
  d.uleb(2).str("outer").u64(0x1000).u32(16 * count);
  for (int k = 0; k < count; ++k)
    d.uleb(3).str(numbered("in", (k * 37) % count)).u32(0).uleb(1).uleb(100 + k);
  d.uleb(3).str("last").u32(uint32_t(second)).uleb(1).uleb(99);
  d.uleb(0);
  write_unit_die(h, 4, "/n.c", 0x1000, 16 * count, a, d);
  program p;
  p.set_address(0x1000).advance_line(6).copy().advance_pc(16 * count).end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{"/n.c", 0}}, p);
  ASSERT_EQ(h.build(), 1);
  // The greatest name, "in149", is the call whose site is reported.
  int greatest = 0;
  for (int k = 0; k < count; ++k)
    if ((k * 37) % count == count - 1)
      greatest = k;
  EXPECT_EQ(h.lookup(0x1000 + 16 * 3 + 1),
            (std::vector<frame>{{"/n.c", 7, "in149"}, {"/n.c", 100 + greatest, "outer"}}));
  EXPECT_EQ(h.lookup(0x1000 + 16 * count - 2),
            (std::vector<frame>{{"/n.c", 7, "last"}, {"/n.c", 99, "outer"}}));
  EXPECT_EQ(h.lookup(0x1000 + 16 * 3 + 9), (std::vector<frame>{{"/n.c", 7, "outer"}}));
  ASSERT_EQ(h.module->units[0]->function_count, 1u);
  EXPECT_EQ(h.module->units[0]->functions[0].function->nested_count, size_t(count + 1));
  EXPECT_EQ(h.errors, std::vector<std::string>{});
}

TEST(DwarfSharing, UnitsReadingOneLineProgramAlikeShareItsTable) {
  constexpr int units = 40;
  constexpr int rows = 400;
  harness h;
  write_shared_line_program(h, units, rows);
  const uint64_t span = line_unit_span(units, rows);
  ASSERT_EQ(h.build(), 1);
  for (int k = 0; k < units; ++k) {
    const uint64_t pc = 0x1000 + k * span + 4 * 3 + 1;
    EXPECT_EQ(h.lookup(pc),
              (std::vector<frame>{{"/src/n.c", int((pc - 0x1000) / 4) + 1, "(null)"}}))
        << k;
  }
  ASSERT_EQ(h.module->unit_count, size_t(units));
  for (int k = 1; k < units; ++k) {
    EXPECT_EQ(h.module->units[k]->lines, h.module->units[0]->lines) << k;
    EXPECT_EQ(h.module->units[k]->line_count, size_t(rows)) << k;
  }
  EXPECT_EQ(h.errors, std::vector<std::string>{});
}

TEST(DwarfSharing, UnitsDifferingInNameOrDirectoryShareOneTable) {
  // Directory 0 and file 0 of a program are its unit's (file 0 its name
  // unchanged): units that differ there still read the program into one
  // table, and each reports its own names.
  harness h;
  write_unit_with_directory_abbrev(h);
  struct unit_case {
    const char *name;
    const char *comp_dir;
    std::string reported;
  } cases[] = {
      {"n.c", "/a", "n.c"}, {"n.c", "/b", "n.c"}, {"m.c", "/a", "m.c"}, {"n.c", "/a", "n.c"}};
  for (size_t k = 0; k < std::size(cases); ++k) {
    bytes d;
    d.uleb(1).str(cases[k].name).str(cases[k].comp_dir).u32(0).u64(0x1000 + 0x10 * k).u32(0x10);
    unit(h.info(), 4, false, 0, d);
  }
  // File 1 in directory 0; file 0 (the unit's name) at 0x1008 of each unit.
  program p;
  p.set_address(0x1000);
  for (size_t k = 0; k < std::size(cases); ++k)
    p.copy().advance_pc(8).set_file(0).copy().advance_pc(8).set_file(1);
  p.end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{"n.c", 0}}, p);
  ASSERT_EQ(h.build(), 1);
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(h.lookup(0x1000 + 0x10 * k),
              (std::vector<frame>{{cases[k].comp_dir + std::string("/n.c"), 1, "(null)"}}))
        << k;
    EXPECT_EQ(h.lookup(0x1008 + 0x10 * k), (std::vector<frame>{{cases[k].reported, 1, "(null)"}}))
        << k;
  }
  const framewalk::dwarf_module_stats stats = framewalk::module_stats(*h.module);
  EXPECT_EQ(stats.line_tables, 1u);
  EXPECT_EQ(stats.line_rows, 2 * std::size(cases));
}

TEST(DwarfSharing, ALineProgramThatCannotBeUsedIsReadOnce) {
  // File 9 does not exist: the program is read, and reported, once for all
  // the units that share it; each of them then has no line information.
  constexpr int units = 25;
  harness h;
  plain_unit_abbrev(h.abbrevs(), 1, false).u8(0);
  for (int k = 0; k < units; ++k) {
    bytes d;
    d.uleb(1).str("/n.c").u32(0).u64(0x1000 + 0x10 * k).u32(0x10);
    unit(h.info(), 4, false, 0, d);
  }
  program p;
  p.set_address(0x1000).copy().set_file(9).copy().end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{"/n.c", 0}}, p);
  ASSERT_EQ(h.build(), 1);
  for (int k = 0; k < units; ++k)
    EXPECT_EQ(h.lookup(0x1004 + 0x10 * k), (std::vector<frame>{{"(null)", 0, "(null)"}})) << k;
  ASSERT_EQ(h.errors.size(), 1u);
  EXPECT_EQ(h.errors[0].rfind("invalid file number in line number program in .debug_line", 0), 0u)
      << h.errors[0];
  for (int k = 0; k < units; ++k)
    EXPECT_EQ(h.module->units[k]->lines, framewalk::unusable_lines) << k;
}

TEST(DwarfSharing, UnitsStartingAtEntriesOfOneTableSeeViewsOfIt) {
  constexpr int entries = 300;
  // Units naming the entries in the order of the table, and the other way.
  for (bool reversed : {false, true}) {
    harness h;
    const int units = entries;
    std::vector<uint64_t> offsets;
    for (int i = 0; i + 1 < entries; ++i) {
      offsets.push_back(h.abbrevs().size());
      abbrev(h.abbrevs(), uint64_t(i + 1), tag_variable, false, {{at_name, form_string}});
    }
    offsets.push_back(h.abbrevs().size());
    abbrev(h.abbrevs(), entries, tag_compile_unit, false, {{at_name, form_string}}).u8(0);
    for (int k = 0; k < units; ++k) {
      bytes d;
      d.uleb(entries).str("u.c");
      unit(h.info(), 4, false, offsets[size_t(reversed ? units - 1 - k : k)], d);
    }
    ASSERT_EQ(h.build(), 1) << reversed;
    const auto &u = h.module->units;
    const framewalk::abbreviation *whole = u[reversed ? units - 1 : 0]->abbrevs.entries;
    for (int k = 0; k < units; ++k) {
      const int entry = reversed ? units - 1 - k : k;
      EXPECT_EQ(u[k]->abbrevs.entries, whole + entry) << reversed << " " << k;
      EXPECT_EQ(u[k]->abbrevs.count, size_t(entries - entry)) << reversed << " " << k;
    }
    EXPECT_EQ(h.errors, std::vector<std::string>{});
  }
}

TEST(DwarfSharing, OverlappingTablesThatCannotBeViewsAreBounded) {
  // Codes that fall through the table cannot be looked up in a view: each
  // unit's table is read and sorted for it. A few such units are read;
  // thousands, which would read the table's rest thousands of times, drop
  // the module.
  harness few;
  write_abbreviation_suffixes(few, 5, 5, true);
  ASSERT_EQ(few.build(), 1);
  EXPECT_EQ(few.errors, std::vector<std::string>{});
  EXPECT_EQ(few.module->units[2]->abbrevs.count, 3u);
  EXPECT_EQ(few.module->units[2]->abbrevs.entries[0].code, 1u);

  harness many;
  write_abbreviation_suffixes(many, 2000, 2000, true);
  EXPECT_EQ(many.build(), 0);
  EXPECT_EQ(many.errors,
            std::vector<std::string>{"abbreviation tables overlap beyond their section"});
}

} // namespace
