// Which unit answers for a pc that several units cover: an owner of
// several shared range lists passes a pc on to the units of every one of
// its lists that holds it, in lookup order, and a unit without a line
// program has no lines of its own and never takes another unit's.
#include "dwarf-writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dwarf_test;

// Abbreviations of the units below.
enum : uint64_t {
  // A unit naming a range list.
  unit_with_list = 1,
  // A unit whose subprograms name the lists.
  unit_of_subprograms,
  subprogram_with_list,
  // Units over one low and high pc, without and with a line program.
  unit_without_program,
  unit_with_program,
  // A unit without a line program naming a range list.
  list_without_program,
};

void write_abbreviations(harness &h) {
  directory_unit_abbrev(h.abbrevs(), unit_with_list, true, extent::list);
  directory_unit_abbrev(h.abbrevs(), unit_of_subprograms, true, extent::none);
  subprogram_abbrev(h.abbrevs(), subprogram_with_list, false, extent::list);
  abbrev(h.abbrevs(), unit_without_program, tag_compile_unit, true,
         {{at_name, form_string},
          {at_comp_dir, form_string},
          {at_low_pc, form_addr},
          {at_high_pc, form_data4}});
  directory_unit_abbrev(h.abbrevs(), unit_with_program, true, extent::pcs);
  abbrev(h.abbrevs(), list_without_program, tag_compile_unit, true,
         {{at_name, form_string}, {at_comp_dir, form_string}, {at_ranges, form_sec_offset}})
      .u8(0);
}

// A unit NAME in "/src" with the line program at LINES naming the list at
// LIST from its own DIE.
void write_unit_naming(harness &h, const std::string &name, uint64_t lines, uint64_t list) {
  bytes d;
  d.uleb(unit_with_list).str(name).str("/src").u32(uint32_t(lines)).u32(uint32_t(list)).uleb(0);
  unit(h.info(), 4, false, 0, d);
}

// A unit "owner.c" with the line program at LINES and a subprogram naming
// each list of LISTS.
void write_owner(harness &h, uint64_t lines, const std::vector<uint64_t> &lists) {
  bytes d;
  d.uleb(unit_of_subprograms).str("owner.c").str("/src").u32(uint32_t(lines));
  for (size_t k = 0; k < lists.size(); ++k)
    d.uleb(subprogram_with_list).str("g" + std::to_string(k)).u32(uint32_t(lists[k]));
  d.uleb(0);
  unit(h.info(), 4, false, 0, d);
}

const frame no_frame{"(null)", 0, "(null)"};

// Unit u1 names list A and unit u2 list B; the owner, whose line program
// lies past the end of .debug_line (so it comes last and is unusable),
// names both from two subprograms. u1 and u2 answer with lines 11 and 22,
// unless their programs lie past the end too.
TEST(DwarfLookupOrder, OwnerOfSeveralListsTriesTheUnitsOfEveryListHoldingThePc) {
  enum shape { nested, overlapping, equal };
  enum unusable { owner_only, also_u1, also_u2 };
  const struct {
    shape lists;
    unusable damaged;
    // Whether u1's line program comes after u2's, so that u1 is tried
    // first where both lists hold the pc with equal ranges.
    bool u1_later;
    // Who answers at 0x1004, 0x1014 and 0x1024: '1', '2' or '-' for none.
    const char *answers;
  } cases[] = {
      // A = [0x1000, 0x1030) holds B = [0x1010, 0x1020).
      // B is inside A: where it holds the pc its units come first.
      {nested, owner_only, true, "121"},
      {nested, owner_only, false, "121"},
      {nested, also_u1, true, "-2-"},
      {nested, also_u1, false, "-2-"},
      {nested, also_u2, true, "111"},
      {nested, also_u2, false, "111"},
      // A = [0x1000, 0x1020), B = [0x1010, 0x1030).
      {overlapping, owner_only, true, "122"},
      {overlapping, owner_only, false, "122"},
      {overlapping, also_u1, true, "-22"},
      {overlapping, also_u1, false, "-22"},
      {overlapping, also_u2, true, "11-"},
      {overlapping, also_u2, false, "11-"},
      // A and B, two lists, both [0x1000, 0x1030).
      {equal, owner_only, true, "111"},
      {equal, owner_only, false, "222"},
      {equal, also_u1, true, "222"},
      {equal, also_u1, false, "222"},
      {equal, also_u2, true, "111"},
      {equal, also_u2, false, "111"},
  };
  const std::vector<pc_range> lists[][2] = {
      {{{0x1000, 0x1030}}, {{0x1010, 0x1020}}},
      {{{0x1000, 0x1020}}, {{0x1010, 0x1030}}},
      {{{0x1000, 0x1030}}, {{0x1000, 0x1030}}},
  };
  for (const auto &c : cases) {
    const std::string name = std::to_string(c.lists) + " " + std::to_string(c.damaged) + " " +
                             (c.u1_later ? "u1 later" : "u2 later");
    harness h;
    write_abbreviations(h);
    const uint64_t a = write_list(h, lists[c.lists][0]);
    const uint64_t b = write_list(h, lists[c.lists][1]);
    uint64_t u1_lines = 0;
    uint64_t u2_lines = 0;
    if (c.u1_later) {
      u2_lines = write_program(h, "/src/u2.c", 22);
      u1_lines = write_program(h, "/src/u1.c", 11);
    } else {
      u1_lines = write_program(h, "/src/u1.c", 11);
      u2_lines = write_program(h, "/src/u2.c", 22);
    }
    const uint64_t past_end = h.lines().size();
    if (c.damaged == also_u1)
      u1_lines = past_end;
    if (c.damaged == also_u2)
      u2_lines = past_end;
    write_unit_naming(h, "u1.c", u1_lines, a);
    write_unit_naming(h, "u2.c", u2_lines, b);
    write_owner(h, past_end + 1, {a, b});
    ASSERT_EQ(h.build(), 1) << name;
    const frame answers[] = {{"/src/u1.c", 11, "(null)"}, {"/src/u2.c", 22, "(null)"}};
    // The second round finds the unusable units marked.
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < 3; ++i) {
        const char who = c.answers[i];
        const frame expected = who == '-' ? no_frame : answers[who - '1'];
        EXPECT_EQ(h.lookup(0x1004 + 0x10 * uintptr_t(i)), std::vector<frame>{expected})
            << name << " round " << round << " pc " << i;
      }
    // Each list's ranges are kept once beside the map.
    EXPECT_EQ(framewalk::module_stats(*h.module).shared_list_ranges, 2u) << name;
    EXPECT_EQ(h.errors, std::vector<std::string>(c.damaged == owner_only ? 1 : 2,
                                                 "unit line offset out of range"))
        << name;
  }
}

// An owner of many small lists, each named by one other unit, and of one
// long list over all of them named by unit "x.c", whose line program comes
// first. At each small range, its own unit answers when its program can be
// read (the odd ones), and x.c otherwise; between them, x.c.
TEST(DwarfLookupOrder, LongListOfAnOwnerIsFoundUnderManySmallOnes) {
  constexpr int small = 200;
  harness h;
  write_abbreviations(h);
  const uint64_t x_lines = write_program(h, "/src/x.c", 5);
  const uint64_t odd_lines = write_program(h, "/src/odd.c", 9);
  const uint64_t past_end = h.lines().size();
  const uint64_t long_list = write_list(h, {{0x1000, 0x1000 + 0x10 * small}});
  std::vector<uint64_t> lists{long_list};
  for (int k = 0; k < small; ++k)
    lists.push_back(write_list(h, {{0x1000 + 0x10 * uint64_t(k), 0x1008 + 0x10 * uint64_t(k)}}));
  write_unit_naming(h, "x.c", x_lines, long_list);
  for (int k = 0; k < small; ++k)
    write_unit_naming(h, "s" + std::to_string(k) + ".c", k % 2 ? odd_lines : past_end,
                      lists[size_t(k) + 1]);
  write_owner(h, past_end + 1, lists);
  ASSERT_EQ(h.build(), 1);
  const std::vector<frame> x{{"/src/x.c", 5, "(null)"}};
  const std::vector<frame> odd{{"/src/odd.c", 9, "(null)"}};
  for (int k = 0; k < small; ++k) {
    const uintptr_t low = 0x1000 + 0x10 * uintptr_t(k);
    EXPECT_EQ(h.lookup(low + 3), k % 2 ? odd : x) << k;
    EXPECT_EQ(h.lookup(low + 0xc), x) << k;
  }
  EXPECT_EQ(h.lookup(0x1000 + 0x10 * small), std::vector<frame>{no_frame});
  EXPECT_EQ(framewalk::module_stats(*h.module).shared_list_ranges, size_t(small + 1));
}

// Units in "/src" and "/other" beside a unit u0.c whose line program, at
// offset 0 of .debug_line, names "u0.c" in directory 0 with lines 10 and
// 11 at 0x1000 and 0x1008. A unit without DW_AT_stmt_list reports its own
// name with line 0 for its pcs, and a unit with a program answers before it
// where both cover a pc.
TEST(DwarfLookupOrder, UnitWithoutLineProgramHasNoLines) {
  enum layout {
    // u0 names an empty list; u1, without a program, covers u0's rows.
    beside_empty_list,
    // u0 and, after it, u1 without a program over the same range.
    equal_ranges,
    // "bad.c" (its program past the end), u0 and, after them, u1 without
    // a program, all naming one list.
    sharing_a_list,
  };
  const struct {
    layout units;
    frame at_1000;
    frame at_1008;
  } cases[] = {
      {beside_empty_list, {"/other/u1.c", 0, "(null)"}, {"/other/u1.c", 0, "(null)"}},
      {equal_ranges, {"/src/u0.c", 10, "(null)"}, {"/src/u0.c", 11, "(null)"}},
      {sharing_a_list, {"/src/u0.c", 10, "(null)"}, {"/src/u0.c", 11, "(null)"}},
  };
  for (const auto &c : cases) {
    harness h;
    write_abbreviations(h);
    program p;
    p.set_address(0x1000).advance_line(9).copy().advance_pc(8).advance_line(1).copy();
    p.advance_pc(8).end_sequence();
    line_program(h.lines(), line_shape{}, {}, {{"u0.c", 0}}, p);
    const uint64_t list =
        write_list(h, c.units == beside_empty_list ? std::vector<pc_range>{}
                                                   : std::vector<pc_range>{{0x1000, 0x1010}});
    if (c.units == sharing_a_list)
      write_unit_naming(h, "bad.c", h.lines().size(), list);
    if (c.units == equal_ranges) {
      bytes d;
      d.uleb(unit_with_program).str("u0.c").str("/src").u32(0).u64(0x1000).u32(0x10).uleb(0);
      unit(h.info(), 4, false, 0, d);
    } else {
      write_unit_naming(h, "u0.c", 0, list);
    }
    bytes d;
    if (c.units == sharing_a_list)
      d.uleb(list_without_program).str("u1.c").str("/other").u32(uint32_t(list));
    else
      d.uleb(unit_without_program).str("u1.c").str("/other").u64(0x1000).u32(0x10);
    d.uleb(0);
    unit(h.info(), 4, false, 0, d);
    ASSERT_EQ(h.build(), 1) << c.units;
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(h.lookup(0x1003), std::vector<frame>{c.at_1000}) << c.units;
      EXPECT_EQ(h.lookup(0x100b), std::vector<frame>{c.at_1008}) << c.units;
    }
  }
}

} // namespace
