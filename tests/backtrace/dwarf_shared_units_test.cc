// What many units name is kept once per module: a line program read by
// units of different names and compilation directories, and a range list
// named by many units or their subprograms. The tests check every unit's
// answers and count what the module keeps.
#include "dwarf-writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dwarf_test;

std::string text(const char *prefix, int k, const char *suffix = "") {
  return prefix + std::to_string(k) + suffix;
}

// UNITS units of VERSION, unit k named "u<k>.c" in compilation directory
// "/d<k % 3>", over [0x1000 + 0x20 k, + 0x20), all naming one line program
// of the same version. Each unit's stretch has four rows: 0x00 file 1
// ("n.c" in directory 0), 0x08 file 0, 0x10 file 2 ("m.c" in "/inc") and
// 0x18 a file the program defines ("def.c" in directory 0), on lines 1 to
// 4. Subprogram "f" covers the stretch; into it "g" was inlined over the
// last row, called from file 0 at line 5.
void write_units_over_one_program(harness &h, int version, int units) {
  directory_unit_abbrev(h.abbrevs(), 1, true, extent::pcs);
  subprogram_abbrev(h.abbrevs(), 2, true, extent::pcs);
  inlined_call_abbrev(h.abbrevs(), 3, false).u8(0);
  for (int k = 0; k < units; ++k) {
    const uint64_t low = 0x1000 + 0x20 * uint64_t(k);
    bytes d;
    d.uleb(1).str(text("u", k, ".c")).str(text("/d", k % 3)).u32(0).u64(low).u32(0x20);
    d.uleb(2).str("f").u64(low).u32(0x20);
    d.uleb(3).str("g").u64(low + 0x18).u32(8).uleb(0).uleb(5);
    d.uleb(0).uleb(0);
    unit(h.info(), version, false, 0, d);
  }
  program p;
  p.set_address(0x1000);
  for (int k = 0; k < units; ++k) {
    p.set_file(1).copy().advance_pc(8).advance_line(1);
    p.set_file(0).copy().advance_pc(8).advance_line(1);
    p.set_file(2).copy().advance_pc(8).advance_line(1);
    // The defined file, then back to line 1 for the next unit.
    p.u8(0).uleb(8).u8(3).str("def.c").uleb(0).uleb(0).uleb(0);
    p.copy().advance_pc(8).advance_line(-3);
  }
  p.end_sequence();
  line_shape shape;
  shape.version = version;
  if (version < 5)
    line_program(h.lines(), shape, {"/inc"}, {{"n.c", 0}, {"m.c", 1}}, p);
  else
    line_program(h.lines(), shape, {"/cu", "/inc"}, {{"n0.c", 0}, {"n.c", 0}, {"m.c", 1}}, p);
}

TEST(DwarfSharedUnits, UnitsOfDifferentNamesShareOneLineTable) {
  constexpr int units = 60;
  for (int version : {4, 5}) {
    harness h;
    write_units_over_one_program(h, version, units);
    ASSERT_EQ(h.build(), 1) << version;
    // Directory 0 and file 0 are each unit's own before version 5, and the
    // program's from then on.
    auto expected = [&](int k, int row) -> frame {
      const std::string dir = version < 5 ? text("/d", k % 3) : "/cu";
      const std::string file0 = version < 5 ? text("u", k, ".c") : "/cu/n0.c";
      const std::string files[] = {dir + "/n.c", file0, "/inc/m.c", dir + "/def.c"};
      return {files[row], row + 1, row == 3 ? "g" : "f"};
    };
    for (int round = 0; round < 2; ++round) {
      for (int k = 0; k < units; ++k) {
        for (int row = 0; row < 4; ++row) {
          std::vector<frame> frames{expected(k, row)};
          if (row == 3)
            frames.push_back({expected(k, 1).file, 5, "f"});
          EXPECT_EQ(h.lookup(0x1000 + 0x20 * uintptr_t(k) + 8 * uintptr_t(row) + 3), frames)
              << version << " unit " << k << " row " << row;
        }
      }
      const framewalk::dwarf_module_stats stats = framewalk::module_stats(*h.module);
      EXPECT_EQ(stats.line_tables, 1u) << version;
      EXPECT_EQ(stats.line_rows, size_t(4 * units)) << version;
      // Each unit joins its own directory to "n.c" and "def.c" once, however
      // often it is looked up (its directory text is its own).
      EXPECT_EQ(stats.joined_paths, version < 5 ? size_t(2 * units) : 0u) << version;
    }
    EXPECT_EQ(h.errors, std::vector<std::string>{}) << version;
  }
}

TEST(DwarfSharedUnits, UnitsReadingOneProgramDifferentlyKeepTheirOwnTables) {
  // What the header's reading depends on still separates tables: the
  // address size of the older versions' programs, and the unit's version.
  harness h;
  write_unit_with_directory_abbrev(h);
  const struct {
    int version;
    int address_size;
  } units[] = {{4, 8}, {4, 8}, {3, 8}, {4, 4}};
  for (size_t k = 0; k < std::size(units); ++k) {
    bytes d;
    d.uleb(1).str(text("u", int(k), ".c")).str("/a").u32(0);
    d.fixed(0x1000 + 0x10 * k, units[k].address_size).u32(0x10);
    unit(h.info(), units[k].version, false, 0, d, units[k].address_size);
  }
  program p;
  // Set address with 4 bytes: only the units of address size 4 read the
  // program whole.
  p.u8(0).uleb(5).u8(2).u32(0x1000);
  p.copy().advance_pc(0x40).end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{"/n.c", 0}}, p);
  ASSERT_EQ(h.build(), 1);
  const auto &u = h.module->units;
  EXPECT_EQ(u[0]->table, u[1]->table);
  EXPECT_NE(u[0]->table, u[2]->table);
  EXPECT_NE(u[0]->table, u[3]->table);
  EXPECT_NE(u[2]->table, u[3]->table);
  EXPECT_EQ(h.lookup(0x1031), (std::vector<frame>{{"/n.c", 1, "(null)"}}));
}

TEST(DwarfSharedUnits, RangeListNamedByManyUnitsIsStoredOnce) {
  constexpr int units = 400;
  constexpr int pairs = 200;
  const list_case cases[] = {
      {"units, rnglists", 5, false, false, false, false},
      {"units, rnglists by index", 5, false, true, false, false},
      {"units, ranges", 4, false, false, false, false},
      {"subprograms, rnglists", 5, true, false, false, false},
      {"subprograms, ranges", 4, true, false, false, false},
      {"units, some apart", 5, false, false, true, false},
      {"subprograms, some apart", 4, true, false, true, false},
      {"units, first with a later program", 5, false, false, false, true},
      {"subprograms, first with a later program", 4, true, false, false, true},
  };
  for (const list_case &c : cases) {
    harness h;
    write_units_naming_one_list(h, c, units, pairs);
    ASSERT_EQ(h.build(), 1) << c.name << ": " << (h.errors.empty() ? "" : h.errors[0]);
    // Of equal ranges the lookup reports the unit whose line program comes
    // last in .debug_line, and of those the last unit.
    const int owner = c.first_unit_later_program ? 0 : c.odd_units_apart ? units - 2 : units - 1;
    for (int pair : {0, 1, pairs / 2, pairs - 1})
      EXPECT_EQ(h.lookup(0x1000 + 16 * uintptr_t(pair) + 3),
                (std::vector<frame>{{"/src/u.c", 7, text("f", owner)}}))
          << c.name << " pair " << pair;
    EXPECT_EQ(h.lookup(0x1000 + 16 * 7 + 9), (std::vector<frame>{{"(null)", 0, "(null)"}}))
        << c.name;
    const int apart = c.odd_units_apart ? units / 2 : 0;
    for (int k = 1; k < units && apart; k += 2)
      EXPECT_EQ(h.lookup(0x100000 + 16 * uintptr_t(k) + 1),
                (std::vector<frame>{{"/src/u.c", 7, text("f", k)}}))
          << c.name << " unit " << k;
    EXPECT_EQ(framewalk::module_stats(*h.module).unit_ranges, size_t(pairs + apart)) << c.name;
    EXPECT_EQ(h.errors, std::vector<std::string>{}) << c.name;
  }
}

// Where the unit a lookup tries first for a shared list has no usable
// lines, each other unit naming the list answers in turn, in the order the
// lookup tries them: the unit whose line program comes later first, and of
// those the later unit. The list is still kept once.
TEST(DwarfSharedUnits, UnitsNamingOneListAnswerInTurnWhenLinesAreUnusable) {
  constexpr int units = 400;
  constexpr int pairs = 200;
  const list_case v5 = {"units, rnglists", 5, false, false, false, false};
  const list_case by_index = {"units, rnglists by index", 5, false, true, false, false};
  const list_case ranges = {"units, ranges", 4, false, false, false, false};
  const list_case subprograms = {"subprograms, ranges", 4, true, false, false, false};
  const list_case apart = {"units, some apart", 5, false, false, true, false};
  const list_case later = {"subprograms, first with a later program", 4, true, false, false, true};
  std::vector<int> every_unit;
  for (int k = 0; k < units; ++k)
    every_unit.push_back(k);
  const struct {
    const list_case &shape;
    std::vector<int> past_end;
    // The unit whose function answers; -1 for none.
    int answering;
  } cases[] = {
      {v5, {0}, units - 1},
      {by_index, {7}, units - 1},
      {ranges, {units - 1}, units - 2},
      {subprograms, {0, units - 1, units - 2}, units - 3},
      // Odd units name lists of their own: of the even ones, units - 2 comes
      // first (its program is the later one), then 0, then units - 4.
      {apart, {0, units - 2}, units - 4},
      // Unit 0's program comes after the others' but before the section's end.
      {later, {units - 1}, 0},
      {ranges, every_unit, -1},
  };
  for (const auto &c : cases) {
    const std::string name = std::string(c.shape.name) + ", " + std::to_string(c.past_end.size()) +
                             " past the end, first " + std::to_string(c.past_end[0]);
    harness h;
    write_units_naming_one_list(h, c.shape, units, pairs, c.past_end);
    ASSERT_EQ(h.build(), 1) << name;
    const std::vector<frame> expected =
        c.answering < 0 ? std::vector<frame>{{"(null)", 0, "(null)"}}
                        : std::vector<frame>{{"/src/u.c", 7, text("f", c.answering)}};
    // The second round finds the unusable units marked.
    for (int round = 0; round < 2; ++round)
      for (int pair : {pairs - 1, 0, 1, pairs / 2})
        EXPECT_EQ(h.lookup(0x1000 + 16 * uintptr_t(pair) + 3), expected)
            << name << " round " << round << " pair " << pair;
    for (int k = 1; k < units && c.shape.odd_units_apart; k += 2)
      EXPECT_EQ(h.lookup(0x100000 + 16 * uintptr_t(k) + 1),
                (std::vector<frame>{{"/src/u.c", 7, text("f", k)}}))
          << name << " unit " << k;
    const framewalk::dwarf_module_stats stats = framewalk::module_stats(*h.module);
    const int namers = c.shape.odd_units_apart ? units / 2 : units;
    EXPECT_EQ(stats.unit_ranges, size_t(pairs + units - namers)) << name;
    EXPECT_EQ(stats.shared_list_ranges, size_t(pairs)) << name;
    EXPECT_EQ(stats.list_sharers, size_t(namers - 1)) << name;
    // Each unusable unit is read once, however often it is passed.
    EXPECT_EQ(h.errors,
              std::vector<std::string>(c.past_end.size(), "unit line offset out of range"))
        << name;
  }
}

// A unit's range inside one of the shared list's ranges cuts that range in
// the unit map; on both sides of it the list's other units still answer.
TEST(DwarfSharedUnits, UnitsNamingOneListAnswerAroundARangeInsideIt) {
  constexpr int units = 5;
  constexpr int pairs = 4;
  for (int version : {4, 5}) {
    harness h;
    const list_case shape = {"units", version, false, false, false, false};
    write_units_naming_one_list(h, shape, units, pairs, {units - 1});
    // Unit "in.c" over [0x1012, 0x1014), inside the list's second range,
    // with a table of abbreviations of its own.
    const uint64_t table = h.abbrevs().size();
    plain_unit_abbrev(h.abbrevs(), 1, true);
    subprogram_abbrev(h.abbrevs(), 2, false, extent::pcs).u8(0);
    bytes d;
    d.uleb(1).str("in.c").u32(0).u64(0x1012).u32(2);
    d.uleb(2).str("inner").u64(0x1012).u32(2).uleb(0);
    unit(h.info(), 4, false, table, d);
    ASSERT_EQ(h.build(), 1) << version;
    const std::vector<frame> shared{{"/src/u.c", 7, text("f", units - 2)}};
    for (uintptr_t pc : {0x1011, 0x1014, 0x1017, 0x1001})
      EXPECT_EQ(h.lookup(pc), shared) << version << " pc " << pc;
    EXPECT_EQ(h.lookup(0x1013), (std::vector<frame>{{"/src/u.c", 7, "inner"}})) << version;
    EXPECT_EQ(h.errors, std::vector<std::string>{"unit line offset out of range"}) << version;
  }
}

} // namespace
