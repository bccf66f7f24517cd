// The units holding a pc are tried in one order: the range starting last
// first, then the one ending first, then among equal ranges the later line
// program, then the later unit (units without a line program after those
// with one). After an unusable unit the next in that order answers, never
// a unit enclosing it that merely comes later in .debug_info, and an
// unusable unit never changes what answers.
#include "dwarf-writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dwarf_test;

enum lines_kind { sound, past_end, no_program };

struct unit_spec {
  pc_range range;
  // The index of the case's list the unit names, or -1 for its own range.
  int list;
  lines_kind lines;
  int line;
};

struct fallback_case {
  const char *shape;
  std::vector<pc_range> lists;
  std::vector<unit_spec> units;
  uintptr_t pc;
  // The unit that answers, and its line (0 without a line program).
  int answer;
  int line;
};

// The lists as VERSION names them from a unit DIE: .debug_ranges below 5,
// .debug_rnglists from 5; returns their offsets.
std::vector<uint64_t> write_lists(harness &h, int version, const std::vector<pc_range> &lists) {
  std::vector<uint64_t> offsets;
  if (version < 5) {
    for (const pc_range &range : lists)
      offsets.push_back(write_list(h, {range}));
    return offsets;
  }
  constexpr uint64_t header = 12;
  bytes entries;
  for (const pc_range &range : lists) {
    offsets.push_back(header + entries.size());
    entries.u8(6).u64(range.low).u64(range.high).u8(0);
  }
  h[framewalk::debug_rnglists]
      .u32(uint32_t(8 + entries.size()))
      .u16(5)
      .u8(8)
      .u8(0)
      .u32(0)
      .raw(entries);
  return offsets;
}

void write_units(harness &h, int version, const fallback_case &c, bool enclosing) {
  directory_unit_abbrev(h.abbrevs(), 1, false, extent::pcs);
  directory_unit_abbrev(h.abbrevs(), 2, false, extent::list);
  abbrev(h.abbrevs(), 3, tag_compile_unit, false,
         {{at_name, form_string},
          {at_comp_dir, form_string},
          {at_low_pc, form_addr},
          {at_high_pc, form_data4}})
      .u8(0);
  const std::vector<uint64_t> lists = write_lists(h, version, c.lists);
  std::vector<unit_spec> units = c.units;
  // The enclosing unit comes last, its line program the latest one read.
  if (enclosing)
    units.push_back({{0x1000, 0x1030}, -1, sound, 999});
  std::vector<uint64_t> programs;
  for (size_t k = 0; k < units.size(); ++k)
    programs.push_back(units[k].lines == sound
                           ? write_program(h, "/src/u" + std::to_string(k) + ".c", units[k].line)
                           : 0);
  const uint64_t end = h.lines().size();
  for (size_t k = 0; k < units.size(); ++k) {
    const unit_spec &u = units[k];
    bytes d;
    d.uleb(u.lines == no_program ? 3 : u.list >= 0 ? 2 : 1);
    d.str("u" + std::to_string(k) + ".c").str("/src");
    if (u.lines != no_program)
      d.u32(uint32_t(u.lines == sound ? programs[k] : end));
    if (u.list >= 0)
      d.u32(uint32_t(lists[size_t(u.list)]));
    else
      d.u64(u.range.low).u32(uint32_t(u.range.high - u.range.low));
    unit(h.info(), version, false, 0, d);
  }
}

TEST(DwarfFallbackOrder, TheNextUnitInOrderAnswersWhateverEnclosesThem) {
  const fallback_case cases[] = {
      // A list named by u1 and by u3, whose program lies past the end and
      // so is tried first: u1 answers before u2, whose range encloses the
      // list's.
      {"shared list",
       {{0x100c, 0x100e}},
       {{{0x1040, 0x1044}, -1, sound, 11},
        {{}, 0, sound, 110},
        {{0x1008, 0x1016}, -1, sound, 211},
        {{}, 0, past_end, 0}},
       0x100c,
       1,
       110},
      // Three nested ranges, the innermost unusable: the middle one
      // answers, not the outermost that comes later.
      {"nested chain",
       {},
       {{{0x1010, 0x1026}, -1, sound, 11},
        {{0x1018, 0x1022}, -1, past_end, 0},
        {{0x1000, 0x1030}, -1, sound, 211}},
       0x1018,
       0,
       11},
      // The same with the outer range only overlapping the middle one.
      {"overlapping chain",
       {},
       {{{0x1010, 0x1026}, -1, sound, 11},
        {{0x1018, 0x1022}, -1, past_end, 0},
        {{0x1000, 0x1020}, -1, sound, 211}},
       0x1018,
       0,
       11},
      // A unit without a line program inside a sound one answers there,
      // with its name and line 0, whether or not an unusable unit holds
      // the pc with it.
      {"no program",
       {},
       {{{0x1008, 0x1016}, -1, sound, 11}, {{0x100c, 0x100e}, -1, no_program, 0}},
       0x100c,
       1,
       0},
      {"no program beside an unusable unit",
       {},
       {{{0x1008, 0x1016}, -1, sound, 11},
        {{0x100c, 0x100e}, -1, no_program, 0},
        {{0x100c, 0x100e}, -1, past_end, 0}},
       0x100c,
       1,
       0},
  };
  for (const auto &c : cases)
    for (int version : {4, 5})
      for (bool enclosing : {false, true}) {
        const std::string name =
            std::string(c.shape) + " v" + std::to_string(version) + (enclosing ? " enclosed" : "");
        harness h;
        write_units(h, version, c, enclosing);
        ASSERT_EQ(h.build(), 1) << name;
        const frame expected{"/src/u" + std::to_string(c.answer) + ".c", c.line, "(null)"};
        // The second round finds the unusable units marked.
        for (int round = 0; round < 2; ++round)
          EXPECT_EQ(h.lookup(c.pc), std::vector<frame>{expected}) << name << " round " << round;
      }
}

} // namespace
