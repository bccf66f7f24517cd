// The frames at a pc depend only on the units whose ranges, their own or
// range lists named with others, hold it: the range starting last first,
// then the one ending first, then among equal ranges the later line
// program, then the later unit, up to the first with usable lines. What
// else the unit map holds, how a list is named, and which unit owns a list
// change nothing.
#include "dwarf-writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace dwarf_test;

const frame no_frame{"(null)", 0, "(null)"};

// A line program of FILE (in directory 0) with a row at 0x1000 for line
// LINE and, when SECOND_LINE, a row at 0x1002 for it, up to 0x1020;
// returns its offset.
uint64_t write_rows(harness &h, const std::string &file, int line, int second_line = 0) {
  const uint64_t offset = h.lines().size();
  program p;
  p.set_address(0x1000).advance_line(line - 1).copy();
  if (second_line)
    p.advance_pc(2).advance_line(second_line - line).copy();
  p.advance_pc(0x10).end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{file, 0}}, p);
  return offset;
}

// A line program whose version no reader knows, so that units naming it
// have no usable lines while it keeps its place among the programs.
uint64_t write_unknown_program(harness &h) {
  const uint64_t offset = h.lines().size();
  h.lines().u32(2).u16(9);
  return offset;
}

// u0 has rows at 0x1000 (line 10) and 0x1002 (line 11) over [0x1000,
// 0x1010); u1, whose line program comes later, covers a range equal to
// u0's, inside it, or over its end. Elsewhere, far from them, u2 covers
// [0x3000, 0x3100) and u3 a range apart from it or inside it.
TEST(DwarfPcHolders, EqualAndNestedUnitRangesKeepTheirFallbackWhateverElseNests) {
  enum shape { equal, inside, over_the_end };
  enum elsewhere { nothing, apart, nested };
  const pc_range u1_ranges[] = {{0x1000, 0x1010}, {0x1002, 0x1004}, {0x1008, 0x1018}};
  const uintptr_t pcs[] = {0x1000, 0x1002, 0x1003, 0x100a};
  const frame u0_10{"/src/u0.c", 10, "(null)"};
  const frame u0_11{"/src/u0.c", 11, "(null)"};
  const frame u1_20{"/src/u1.c", 20, "(null)"};
  // What the pcs get when u1 can be read: the innermost unit answers.
  const std::vector<frame> with_u1[] = {
      {u1_20, u1_20, u1_20, u1_20},
      {u0_10, u1_20, u1_20, u0_11},
      {u0_10, u0_11, u0_11, u1_20},
  };
  // Without u1's lines, u0 answers everywhere.
  const std::vector<frame> without_u1{u0_10, u0_11, u0_11, u0_11};
  for (int version : {4, 5})
    for (shape u1_shape : {equal, inside, over_the_end})
      for (bool u1_usable : {false, true})
        for (elsewhere other : {nothing, apart, nested})
          for (bool other_first : {false, true}) {
            const std::string name = "v" + std::to_string(version) + " shape " +
                                     std::to_string(u1_shape) + (u1_usable ? " u1 read" : "") +
                                     " elsewhere " + std::to_string(other) +
                                     (other_first ? " first" : "");
            harness h;
            write_unit_with_directory_abbrev(h);
            write_rows(h, "u0.c", 10, 11);
            const uint64_t u1_lines = u1_usable ? write_rows(h, "u1.c", 20) : 0;
            // Far from them, with no row at their pcs.
            const uint64_t elsewhere_lines = h.lines().size();
            program far;
            far.set_address(0x5000).copy().advance_pc(4).end_sequence();
            line_program(h.lines(), line_shape{}, {}, {{"far.c", 0}}, far);
            auto write_unit = [&](const std::string &unit_name, uint64_t lines,
                                  const pc_range &range) {
              bytes d;
              d.uleb(1).str(unit_name).str("/src").u32(uint32_t(lines)).u64(range.low);
              d.u32(uint32_t(range.high - range.low));
              unit(h.info(), version, false, 0, d);
            };
            auto write_elsewhere = [&] {
              if (other == nothing)
                return;
              write_unit("u2.c", elsewhere_lines, {0x3000, 0x3100});
              write_unit("u3.c", elsewhere_lines,
                         other == nested ? pc_range{0x3010, 0x3020} : pc_range{0x4000, 0x4010});
            };
            if (other_first)
              write_elsewhere();
            write_unit("u0.c", 0, {0x1000, 0x1010});
            write_unit("u1.c", u1_usable ? u1_lines : h.lines().size(), u1_ranges[u1_shape]);
            if (!other_first)
              write_elsewhere();
            ASSERT_EQ(h.build(), 1) << name;
            const std::vector<frame> &expected = u1_usable ? with_u1[u1_shape] : without_u1;
            for (int round = 0; round < 2; ++round)
              for (size_t i = 0; i < std::size(pcs); ++i)
                EXPECT_EQ(h.lookup(pcs[i]), std::vector<frame>{expected[i]})
                    << name << " round " << round << " pc " << std::hex << pcs[i];
            if (other != nothing)
              EXPECT_EQ(
                  h.lookup(0x3018),
                  (std::vector<frame>{{other == nested ? "/src/u3.c" : "/src/u2.c", 0, "(null)"}}))
                  << name;
          }
}

// One .debug_rnglists list [0x1000, 0x1010) that the units u0, u1 and u2
// name from their unit DIEs by its offset, or by an index: entry 0 or 1 of
// the first offset table, or entry 0 of a second one. u2's line program
// lies past the end of .debug_line and u1's comes after u0's, so a lookup
// tries u2, u1, u0: u1 answers, with its own name since its program has no
// row there.
TEST(DwarfPcHolders, OneListNamedByOffsetAndByIndexIsOneList) {
  enum naming { by_offset, first_table_0, first_table_1, second_table_0 };
  harness h;
  // Abbreviation 1 names the list by its offset, 2 by an index.
  uint64_t code = 1;
  for (uint64_t form : {form_sec_offset, form_rnglistx})
    abbrev(h.abbrevs(), code++, tag_compile_unit, false,
           {{at_name, form_string},
            {at_comp_dir, form_string},
            {at_stmt_list, form_sec_offset},
            {at_rnglists_base, form_sec_offset},
            {at_ranges, form}});
  h.abbrevs().u8(0);
  // Two contributions, each a header and a table of offsets from the base
  // after the header; the list follows both.
  constexpr uint64_t first_base = 12;
  constexpr uint64_t second_base = first_base + 8 + 12;
  constexpr uint64_t list = second_base + 4;
  bytes &rng = h[framewalk::debug_rnglists];
  rng.u32(8 + 8).u16(5).u8(8).u8(0).u32(2).u32(list - first_base).u32(list - first_base);
  rng.u32(8 + 4 + 11).u16(5).u8(8).u8(0).u32(1).u32(list - second_base);
  rng.u8(7).u64(0x1000).uleb(0x10).u8(0);
  ASSERT_EQ(rng.size(), list + 11);
  const uint64_t u0_lines = write_rows(h, "u0.c", 10);
  const uint64_t u1_lines = h.lines().size();
  program p;
  p.set_address(0x5000).copy().advance_pc(4).end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{"u1.c", 0}}, p);
  const uint64_t past_end = h.lines().size();
  const uint64_t lines[] = {u0_lines, u1_lines, past_end};
  const naming namings[] = {by_offset, first_table_0, first_table_1, second_table_0};
  for (naming n0 : namings)
    for (naming n1 : namings)
      for (naming n2 : namings) {
        const naming chosen[] = {n0, n1, n2};
        const std::string name =
            "namings " + std::to_string(n0) + std::to_string(n1) + std::to_string(n2);
        harness each;
        for (auto s : {framewalk::debug_abbrev, framewalk::debug_rnglists, framewalk::debug_line})
          each[s] = h[s];
        for (int k = 0; k < 3; ++k) {
          const naming n = chosen[k];
          bytes d;
          d.uleb(n == by_offset ? 1 : 2).str("u" + std::to_string(k) + ".c").str("/src");
          d.u32(uint32_t(lines[k])).u32(uint32_t(n == second_table_0 ? second_base : first_base));
          if (n == by_offset)
            d.u32(uint32_t(list));
          else
            d.uleb(n == first_table_1 ? 1 : 0);
          unit(each.info(), 5, false, 0, d);
        }
        ASSERT_EQ(each.build(), 1) << name;
        for (int round = 0; round < 2; ++round)
          EXPECT_EQ(each.lookup(0x1004), (std::vector<frame>{{"/src/u1.c", 0, "(null)"}}))
              << name << " round " << round;
        const framewalk::dwarf_module_stats stats = framewalk::module_stats(*each.module);
        EXPECT_EQ(stats.shared_list_ranges, 1u) << name;
        EXPECT_EQ(stats.list_sharers, 2u) << name;
      }
}

// Lists A and B of two owners: u1 names A and u0 and u2 name B from their
// unit DIEs, and u3 names both from two subprograms. The line programs come
// in the order u0, u1, u3, u2, so that u3 owns A and u2 owns B; each unit's
// program is readable (lines 5, 11, 22 and 33) or of an unknown version.
// At each pc the case gives the order in which the units holding it are
// tried; every mix of readable units is checked against it.
TEST(DwarfPcHolders, ListsOfTwoOwnersAreTriedWithTheOthers) {
  const struct {
    const char *shape;
    pc_range a;
    pc_range b;
    // For 0x1004, 0x1014 and 0x1024: the units tried, in order, and the
    // function u3 reports there (its subprograms "ga" over A and "gb"
    // over B; the later one starting, or the greater name).
    const char *orders[3];
    const char *u3_functions[3];
  } cases[] = {
      // Where B holds the pc it starts last, so its units come first, u0
      // among them, before u1 whose A encloses or only overlaps it.
      {"nested", {0x1000, 0x1030}, {0x1010, 0x1020}, {"31", "2301", "31"}, {"ga", "gb", "ga"}},
      {"overlapping",
       {0x1000, 0x1020},
       {0x1010, 0x1030},
       {"31", "2301", "230"},
       {"ga", "gb", "gb"}},
      {"equal", {0x1000, 0x1030}, {0x1000, 0x1030}, {"2310", "2310", "2310"}, {"gb", "gb", "gb"}},
  };
  const int lines_of[] = {5, 11, 22, 33};
  for (const auto &c : cases)
    for (unsigned readable = 0; readable < 16; ++readable) {
      const std::string name = std::string(c.shape) + " readable " + std::to_string(readable);
      harness h;
      directory_unit_abbrev(h.abbrevs(), 1, true, extent::list);
      directory_unit_abbrev(h.abbrevs(), 2, true, extent::none);
      subprogram_abbrev(h.abbrevs(), 3, false, extent::list).u8(0);
      const uint64_t a = write_list(h, {c.a});
      const uint64_t b = write_list(h, {c.b});
      uint64_t program_of[4] = {};
      for (int k : {0, 1, 3, 2})
        program_of[k] = readable & (1u << k)
                            ? write_rows(h, "u" + std::to_string(k) + ".c", lines_of[k])
                            : write_unknown_program(h);
      auto write_unit = [&](int k, uint64_t list) {
        bytes d;
        d.uleb(1).str("u" + std::to_string(k) + ".c").str("/src");
        d.u32(uint32_t(program_of[k])).u32(uint32_t(list)).uleb(0);
        unit(h.info(), 4, false, 0, d);
      };
      write_unit(0, b);
      write_unit(1, a);
      write_unit(2, b);
      bytes d;
      d.uleb(2).str("u3.c").str("/src").u32(uint32_t(program_of[3]));
      d.uleb(3).str("ga").u32(uint32_t(a)).uleb(3).str("gb").u32(uint32_t(b)).uleb(0);
      unit(h.info(), 4, false, 0, d);
      ASSERT_EQ(h.build(), 1) << name;
      for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 3; ++i) {
          frame expected = no_frame;
          for (const char *unit = c.orders[i]; *unit; ++unit) {
            const int k = *unit - '0';
            if (readable & (1u << k)) {
              expected = {"/src/u" + std::to_string(k) + ".c", lines_of[k],
                          k == 3 ? c.u3_functions[i] : "(null)"};
              break;
            }
          }
          EXPECT_EQ(h.lookup(0x1004 + 0x10 * uintptr_t(i)), std::vector<frame>{expected})
              << name << " round " << round << " pc " << i;
        }
    }
}

// u0's subprograms cover [0x1000, 0x1010) and, after one naming a list L
// far away, [0x1010, 0x1020); u1 covers [0x1008, 0x1020). Where both hold
// the pc, the range starting last answers, so u0 at 0x1014 and u1 at
// 0x100c, whether or not another unit, p, names L too, before or after u0:
// the ranges of u0 do not depend on who else names its lists.
TEST(DwarfPcHolders, UnitRangesDoNotDependOnWhoElseNamesTheirLists) {
  enum other { none, before, after };
  for (other p_at : {none, before, after}) {
    harness h;
    directory_unit_abbrev(h.abbrevs(), 1, true, extent::none);
    subprogram_abbrev(h.abbrevs(), 2, false, extent::pcs);
    subprogram_abbrev(h.abbrevs(), 3, false, extent::list);
    directory_unit_abbrev(h.abbrevs(), 4, true, extent::pcs);
    directory_unit_abbrev(h.abbrevs(), 5, true, extent::list).u8(0);
    const uint64_t list = write_list(h, {{0x8000, 0x8010}});
    const uint64_t u0_lines = write_program(h, "u0.c", 50);
    const uint64_t u1_lines = write_program(h, "u1.c", 60);
    const uint64_t p_lines = write_program(h, "p.c", 70);
    auto write_p = [&] {
      bytes d;
      d.uleb(5).str("p.c").str("/src").u32(uint32_t(p_lines)).u32(uint32_t(list)).uleb(0);
      unit(h.info(), 4, false, 0, d);
    };
    if (p_at == before)
      write_p();
    bytes d;
    d.uleb(1).str("u0.c").str("/src").u32(uint32_t(u0_lines));
    d.uleb(2).str("f").u64(0x1000).u32(0x10);
    d.uleb(3).str("g").u32(uint32_t(list));
    d.uleb(2).str("h").u64(0x1010).u32(0x10).uleb(0);
    unit(h.info(), 4, false, 0, d);
    if (p_at == after)
      write_p();
    bytes e;
    e.uleb(4).str("u1.c").str("/src").u32(uint32_t(u1_lines)).u64(0x1008).u32(0x18).uleb(0);
    unit(h.info(), 4, false, 0, e);
    ASSERT_EQ(h.build(), 1) << p_at;
    EXPECT_EQ(h.lookup(0x1014), (std::vector<frame>{{"/src/u0.c", 50, "h"}})) << p_at;
    EXPECT_EQ(h.lookup(0x100c), (std::vector<frame>{{"/src/u1.c", 60, "(null)"}})) << p_at;
    EXPECT_EQ(h.lookup(0x1004), (std::vector<frame>{{"/src/u0.c", 50, "f"}})) << p_at;
  }
}

// Forty units holding 0x1000 + 40, all with equal ranges (their own or
// lists that two units name) or each inside the one before, none with
// usable lines but unit 0, which a lookup tries last, and the units of a
// case that name a program without rows there. Among equal ranges the
// later unit of those answers; where the ranges nest, the innermost of
// those holding the pc, and unit 0 where none does. Each pc is looked up
// twice, from the inside out and back.
TEST(DwarfPcHolders, ManyUnusableHoldersAreEachTriedInTurn) {
  constexpr int units = 40;
  const std::vector<int> usable_sets[] = {{}, {7}, {7, 23}, {8, 23}, {39}, {1, 2, 3}};
  const frame u0{"/src/u0.c", 10, "(null)"};
  const char *const shape_names[] = {"equal", "nested", "list pairs"};
  for (holders_shape shape :
       {holders_shape::equal, holders_shape::nested, holders_shape::list_pairs})
    for (const std::vector<int> &usable : usable_sets) {
      std::string name = shape_names[int(shape)];
      for (int k : usable)
        name += " " + std::to_string(k);
      harness h;
      write_unusable_holders(h, units, shape, usable);
      ASSERT_EQ(h.build(), 1) << name;
      // The deepest unit holding the pc at 0x1000 + J.
      auto expected_at = [&](int j) {
        const int deepest = shape == holders_shape::nested ? std::min(j, 2 * units - j) : units - 1;
        int answer = 0;
        for (int k : usable)
          if (k <= deepest)
            answer = std::max(answer, k);
        return answer ? frame{"/src/u" + std::to_string(answer) + ".c", 0, "(null)"} : u0;
      };
      std::vector<int> order;
      for (int j = units; j >= 0; --j)
        order.push_back(j);
      for (int j = 0; j <= 2 * units; ++j)
        order.push_back(j);
      for (int j : order)
        EXPECT_EQ(h.lookup(0x1000 + uintptr_t(j)), std::vector<frame>{expected_at(j)})
            << name << " pc 0x1000 + " << j;
      EXPECT_EQ(h.lookup(0x1000 + 2 * units + 1), std::vector<frame>{no_frame}) << name;
    }
}

// Forty .debug_ranges lists, all [0x1000, 0x1010), each named from the unit
// DIE of three units, and a fifth of the units over that range by their
// own bounds; the line programs come in a shuffled order, each of an
// unknown version but for a few units. Whatever list, owner or place names
// them, the unit whose readable program comes last answers.
TEST(DwarfPcHolders, UnitsOfManyListsSharingOneRangeAreTriedInOneOrder) {
  constexpr int lists = 40;
  constexpr int units = 150;
  for (unsigned seed = 0; seed < 12; ++seed) {
    const std::string name = "seed " + std::to_string(seed);
    std::mt19937 random(seed);
    std::vector<int> program_order(units);
    for (int k = 0; k < units; ++k)
      program_order[size_t(k)] = k;
    std::shuffle(program_order.begin(), program_order.end(), random);
    std::vector<bool> readable(units);
    for (unsigned n = seed % 4; n > 0; --n)
      readable[random() % units] = true;
    harness h;
    directory_unit_abbrev(h.abbrevs(), 1, false, extent::list);
    directory_unit_abbrev(h.abbrevs(), 2, false, extent::pcs).u8(0);
    std::vector<uint64_t> list_offsets;
    for (int l = 0; l < lists; ++l)
      list_offsets.push_back(write_list(h, {{0x1000, 0x1010}}));
    std::vector<uint64_t> program_of(units);
    frame expected = no_frame;
    for (int k : program_order) {
      const std::string file = "u" + std::to_string(k) + ".c";
      if (readable[size_t(k)]) {
        program_of[size_t(k)] = write_rows(h, file, 100 + k);
        expected = {"/src/" + file, 100 + k, "(null)"};
      } else {
        program_of[size_t(k)] = write_unknown_program(h);
      }
    }
    int namers = 0;
    for (int k = 0; k < units; ++k) {
      bytes d;
      const bool own = k % 5 == 4;
      d.uleb(own ? 2 : 1).str("u" + std::to_string(k) + ".c").str("/src");
      d.u32(uint32_t(program_of[size_t(k)]));
      if (own)
        d.u64(0x1000).u32(0x10);
      else
        d.u32(uint32_t(list_offsets[size_t(namers++ % lists)]));
      unit(h.info(), 4, false, 0, d);
    }
    ASSERT_EQ(h.build(), 1) << name;
    for (int round = 0; round < 2; ++round)
      EXPECT_EQ(h.lookup(0x1004), std::vector<frame>{expected}) << name << " round " << round;
  }
}

} // namespace
