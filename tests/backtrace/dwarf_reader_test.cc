// The DWARF reader over bytes written by the tests: unit headers, forms,
// ranges, line programs, function tables and the lookup's frames.
#include "dwarf-writer.h"

#include <gtest/gtest.h>

namespace {

using namespace dwarf_test;
using framewalk::debug_section;

// The pc ranges of the module's unit map, with the index of each unit.
std::vector<std::array<uint64_t, 3>> unit_map(const harness &h) {
  // A range holds a pointer to its unit, so the index is found by comparing pointers along the
  // units array. Only a match ends that search: each range must belong to a unit listed in units.
  // The maps are compared whole, so the order of the ranges is tested too.
  std::vector<std::array<uint64_t, 3>> map;
  for (size_t i = 0; i < h.module->range_count; ++i) {
    const framewalk::unit_range &r = h.module->ranges[i];
    uint64_t unit = 0;
    while (h.module->units[unit] != r.unit)
      ++unit;
    map.push_back({r.low, r.high, unit});
  }
  return map;
}

TEST(DwarfUnits, VersionsOutsideTwoToFiveStopTheModule) {
  // The offset in each message is where the reader stands once it has taken the version. A 32-bit
  // header has 4 bytes of length and 2 of version, giving 6; the 64-bit one has a 4-byte escape, 8
  // bytes of length and 2 of version, giving 14.
  struct version_case {
    int version;
    bool dwarf64;
    std::string message;
  } cases[] = {{1, false, "unrecognized DWARF version in .debug_info at 6"},
               {6, false, "unrecognized DWARF version in .debug_info at 6"},
               {6, true, "unrecognized DWARF version in .debug_info at 14"}};
  for (const version_case &c : cases) {
    harness h;
    abbrev(h.abbrevs(), 1, tag_compile_unit, false, {}).u8(0);
    bytes dies;
    dies.uleb(1);
    unit(h.info(), c.version, c.dwarf64, 0, dies);
    EXPECT_EQ(h.build(), 0);
    EXPECT_EQ(h.errors, std::vector<std::string>{c.message});
    EXPECT_EQ(h.errnums, std::vector<int>{-1});
  }
}

TEST(DwarfUnits, AbbreviationsDenseAndSparse) {
  // Codes here run 1, 2, 3 without a gap, so a code also gives its position; the sparse table
  // below has gaps, so there only the stored codes can decide a match.
  framewalk::abbreviation dense[] = {
      {1, 10, false, 0, nullptr}, {2, 20, false, 0, nullptr}, {3, 30, false, 0, nullptr}};
  framewalk::abbreviation sparse[] = {
      {2, 20, false, 0, nullptr}, {5, 50, false, 0, nullptr}, {9, 90, false, 0, nullptr}};
  // The misses lie at different places: 7 falls in the gap between 5 and 9, 0 lies below the first
  // code, and 4 is one past the end of the dense table.
  struct abbrev_case {
    framewalk::abbreviation_table table;
    uint64_t code;
    uint64_t tag; // 0: not found
  } cases[] = {{{dense, 3}, 1, 10},  {{dense, 3}, 3, 30},  {{sparse, 3}, 5, 50},
               {{sparse, 3}, 2, 20}, {{sparse, 3}, 9, 90}, {{sparse, 3}, 7, 0},
               {{sparse, 3}, 0, 0},  {{dense, 3}, 4, 0}};
  for (const abbrev_case &c : cases) {
    // A fresh harness for each case keeps the error list down to what this one lookup reported.
    harness h;
    const framewalk::abbreviation *found =
        framewalk::lookup_abbrev(c.table, c.code, harness::on_error, &h);
    EXPECT_EQ(found ? found->tag : 0, c.tag) << c.code;
    EXPECT_EQ(h.errors, c.tag ? std::vector<std::string>{}
                              : std::vector<std::string>{"invalid abbreviation code"});
  }
}

// A unit a.c in /work with f [0x1000, 0x1100), into which g was inlined
// at line 20 and h (named through an abstract origin and a specification)
// into g at line 30, and a nameless subprogram [0x1100, 0x1180).
void write_inlining_unit(harness &h, int version, bool dwarf64) {
  // From version 4 on, the high pc may be a constant, which counts as a size from the low pc;
  // before that it must be an address. The section offset form is also new in version 4, so older
  // units carry the line program's offset as plain data.
  const bool constant_high = version >= 4;
  const uint64_t high_form = constant_high ? form_data4 : form_addr;
  const uint64_t stmt_form = version >= 4 ? form_sec_offset : form_data4;
  bytes &a = h.abbrevs();
  abbrev(a, 1, tag_compile_unit, true,
         {{at_name, form_string},
          {at_comp_dir, form_string},
          {at_stmt_list, stmt_form},
          {at_low_pc, form_addr},
          {at_high_pc, high_form}});
  abbrev(a, 2, tag_subprogram, true,
         {{at_name, form_strp}, {at_low_pc, form_addr}, {at_high_pc, high_form}});
  abbrev(a, 3, tag_inlined, true,
         {{at_abstract_origin, form_ref4},
          {at_low_pc, form_addr},
          {at_high_pc, high_form},
          {at_call_file, form_udata},
          {at_call_line, form_udata}});
  abbrev(a, 4, tag_subprogram, false, {{at_name, form_string}});
  abbrev(a, 5, tag_subprogram, false, {{at_specification, form_ref4}});
  abbrev(a, 6, tag_subprogram, false, {{at_low_pc, form_addr}, {at_high_pc, high_form}});
  a.u8(0);
  // The empty string takes one byte, so "f" sits at offset 1. A name offset wrongly read as 0
  // would give an empty name instead of "f".
  h[framewalk::debug_str].str("").str("f");

  // A ref4 value counts from the first byte of the unit's header, not from its first DIE, so the
  // header's size is added to each position taken in the DIE buffer.
  const size_t base = unit_header_size(version, dwarf64);
  const int offset_width = dwarf64 ? 8 : 4;
  // Writes the end of a range in the form the abbreviations above chose: for low 0x1010 and size
  // 0x30, either the constant 0x30 or the address 0x1040. Both must stay in step with high_form,
  // or the attributes after it are misread.
  auto high = [&](bytes &out, uint64_t low, uint64_t size) {
    if (constant_high)
      out.u32(size);
    else
      out.u64(low + size);
  };
  bytes d;
  d.uleb(1).str("a.c").str("/work");
  if (version >= 4)
    d.fixed(0, offset_width);
  else
    d.u32(0);
  d.u64(0x1000);
  high(d, 0x1000, 0x180);
  // The position is taken before the abbreviation code is written, because a reference must point
  // at the DIE's code. The same holds for h_abstract and g_decl below.
  const uint64_t h_decl = base + d.size();
  d.uleb(4).str("h_decl");
  const uint64_t h_abstract = base + d.size();
  // This DIE has no name of its own. The inlined call names this one as its origin, and the reader
  // has to follow the specification one step further to reach "h_decl".
  d.uleb(5).u32(h_decl);
  const uint64_t g_decl = base + d.size();
  d.uleb(4).str("g");
  d.uleb(2).fixed(1, offset_width).u64(0x1000);
  high(d, 0x1000, 0x100);
  d.uleb(3).u32(g_decl).u64(0x1010);
  high(d, 0x1010, 0x30);
  d.uleb(1).uleb(20);
  d.uleb(3).u32(h_abstract).u64(0x1010);
  high(d, 0x1010, 0x10);
  d.uleb(1).uleb(30);
  // The three zeros close the child lists of h, g and f, in that order, so the nameless subprogram
  // that follows is a sibling of f. With one zero fewer it would be nested inside f.
  d.uleb(0).uleb(0).uleb(0);
  d.uleb(6).u64(0x1100);
  high(d, 0x1100, 0x80);
  d.uleb(0);
  unit(h.info(), version, dwarf64, 0, d);

  program p;
  p.set_address(0x1000).advance_line(9).copy();
  p.advance_pc(0x10).advance_line(30).copy();
  p.advance_pc(0x20).advance_line(10).copy();
  p.advance_pc(0xd0).advance_line(10).copy();
  p.advance_pc(0x80).end_sequence();
  // File number 1 has to mean /src/a.c in every version. Before version 5 files and listed
  // directories count from 1; in version 5 both count from 0, so an extra entry goes in front of
  // each table to keep the numbers the same.
  line_shape shape;
  shape.version = version;
  if (version < 5)
    line_program(h.lines(), shape, {"/src"}, {{"a.c", 1}}, p);
  else
    line_program(h.lines(), shape, {"/work", "/src"}, {{"a.c", 1}, {"a.c", 1}}, p);
}

TEST(DwarfLookup, InlinedCallsInnermostFirstInEveryVersion) {
  const std::string file = "/src/a.c";
  const uintptr_t load = 0x10000;
  struct lookup_case {
    uintptr_t pc;
    std::vector<frame> frames;
  } cases[] = {
      {0x1018, {{file, 40, "h_decl"}, {file, 30, "g"}, {file, 20, "f"}}},
      {0x1030, {{file, 50, "g"}, {file, 20, "f"}}},
      {0x1040, {{file, 50, "f"}}},
      {0x1000, {{file, 10, "f"}}},
      {0x1120, {{file, 60, "(null)"}}},
      {0x2000, {{"(null)", 0, "(null)"}}},
      {~uintptr_t(0) - load, {{"(null)", 0, "(null)"}}},
  };
  for (int version = 2; version <= 5; ++version)
    for (bool dwarf64 : {false, true}) {
      harness h;
      write_inlining_unit(h, version, dwarf64);
      // The DWARF data holds addresses without the load offset. The build is given the offset and
      // each lookup pc has it added, so the last case asks for the highest address there is.
      ASSERT_EQ(h.build(load), 1) << version << " " << (h.errors.empty() ? "" : h.errors[0]);
      for (const lookup_case &c : cases)
        EXPECT_EQ(h.lookup(c.pc + load), c.frames) << version << " " << dwarf64 << " " << c.pc;
      EXPECT_EQ(h.errors, std::vector<std::string>{});
      // A callback that stops at the innermost frame ends the lookup.
      h.stop_after = 1;
      int result = 0;
      EXPECT_EQ(h.lookup(0x1018 + load, &result), (std::vector<frame>{{file, 40, "h_decl"}}));
      EXPECT_EQ(result, 9);
    }
}

TEST(DwarfLookup, VersionFiveIndexesRangeListsAndTypeUnits) {
  harness h;
  bytes &a = h.abbrevs();
  // The name's index comes before the attribute that gives the string offsets base, so the name
  // cannot be resolved while the attributes are first read; it has to wait until the bases are
  // known.
  abbrev(a, 1, tag_compile_unit, false,
         {{at_name, form_strx1},
          {at_str_offsets_base, form_sec_offset},
          {at_addr_base, form_sec_offset},
          {at_rnglists_base, form_sec_offset},
          {at_comp_dir, form_string},
          {at_stmt_list, form_sec_offset},
          {at_low_pc, form_addrx},
          {at_ranges, form_rnglistx}});
  a.u8(0);
  h[framewalk::debug_str].str("").str("b.c");
  // The length 8 covers the version, the padding and one 4-byte entry. The base the unit gives is
  // 8, just past the header, and entry 0 there holds offset 1, the text "b.c".
  h[framewalk::debug_str_offsets].u32(8).u16(5).u16(0).u32(1);
  // The length 36 is 4 bytes of header fields and four 8-byte addresses. With the base at 8, index
  // 0 is 0x2000, 1 is 0x2100, 2 is 0x2200 and 3 is 0x2300.
  h[framewalk::debug_addr].u32(36).u16(5).u8(8).u8(0).u64(0x2000).u64(0x2100).u64(0x2200).u64(
      0x2300);
  bytes list;
  list.u8(1).uleb(0);                 // base 0x2000 by index
  list.u8(4).uleb(0).uleb(0x10);      // [0x2000, 0x2010)
  list.u8(2).uleb(1).uleb(2);         // [0x2100, 0x2200)
  list.u8(3).uleb(3).uleb(0x10);      // [0x2300, 0x2310)
  list.u8(5).u64(0x3000);             // base 0x3000
  list.u8(4).uleb(0).uleb(8);         // [0x3000, 0x3008)
  list.u8(6).u64(0x4000).u64(0x4010); // [0x4000, 0x4010)
  list.u8(7).u64(0x5000).uleb(0x10);  // [0x5000, 0x5010)
  list.u8(0);
  bytes &rng = h[framewalk::debug_rnglists];
  // The header takes 12 bytes, which is the base the unit names. The single offset, 4, counts from
  // that base and skips the offset table itself, so the list starts at byte 16 of the section.
  rng.u32(8 + 4 + list.size()).u16(5).u8(8).u8(0).u32(1).u32(4).raw(list);

  // A type unit first: skipped whole, though its DIEs mean nothing here.
  bytes junk;
  // An 8-byte signature and a 4-byte type offset complete a type unit's header; the bytes after
  // them match no abbreviation. Reading them would report an error, and keeping the unit would
  // shift the index 0 expected in the map below.
  junk.u64(0x1234).u32(0).raw({0xff, 0xff, 0xff});
  unit(h.info(), 5, false, 0, junk, 8, 2);
  bytes d;
  d.uleb(1).u8(0).u32(8).u32(8).u32(12).str("/work").u32(0).uleb(0).uleb(0);
  unit(h.info(), 5, false, 0, d);
  program p;
  // The rows cover only [0x2100, 0x2200), which leaves 0x2005 inside the unit but before the first
  // row. Nothing moves the line register, so 0x2150 gets its starting value, 1. File 0 is a valid
  // number in version 5.
  p.set_address(0x2100).set_file(0).copy().advance_pc(0x100).end_sequence();
  line_shape shape;
  shape.version = 5;
  line_program(h.lines(), shape, {"/work"}, {{"b.c", 0}}, p);

  ASSERT_EQ(h.build(), 1) << (h.errors.empty() ? "" : h.errors[0]);
  EXPECT_EQ(unit_map(h), (std::vector<std::array<uint64_t, 3>>{{0x2000, 0x2010, 0},
                                                               {0x2100, 0x2200, 0},
                                                               {0x2300, 0x2310, 0},
                                                               {0x3000, 0x3008, 0},
                                                               {0x4000, 0x4010, 0},
                                                               {0x5000, 0x5010, 0}}));
  // Below the first row: the unit's own name.
  EXPECT_EQ(h.lookup(0x2005), (std::vector<frame>{{"/work/b.c", 0, "(null)"}}));
  EXPECT_EQ(h.lookup(0x2150), (std::vector<frame>{{"/work/b.c", 1, "(null)"}}));
  EXPECT_EQ(h.errors, std::vector<std::string>{});
}

// A version 4 unit covering RANGES (through .debug_ranges, written by the
// caller at RANGES_OFFSET) or [LOW, HIGH).
void write_range_unit(harness &h, uint64_t ranges_offset, uint64_t low, uint64_t high) {
  // Equal bounds select the range list, so a caller wanting one passes 0 for both. Otherwise
  // ranges_offset is ignored, and high is written as an end address, not a size.
  bytes d;
  if (low == high)
    d.uleb(1).u32(ranges_offset);
  else
    d.uleb(2).u64(low).u64(high);
  d.uleb(0);
  unit(h.info(), 4, false, 0, d);
}

void write_range_abbrevs(harness &h) {
  abbrev(h.abbrevs(), 1, tag_compile_unit, false, {{at_ranges, form_sec_offset}});
  abbrev(h.abbrevs(), 2, tag_compile_unit, false,
         {{at_low_pc, form_addr}, {at_high_pc, form_addr}});
  h.abbrevs().u8(0);
}

TEST(DwarfUnits, RangeListsTouchingAndNestedUnits) {
  {
    // A base entry, two touching ranges of one unit, and a second unit
    // that touches the first.
    harness h;
    write_range_abbrevs(h);
    // The pair with all bits set makes 0x7000 the base for the pairs after it. [0, 0x10) and
    // [0x10, 0x20) then become the single range [0x7000, 0x7020), and two zeros end the list.
    h[framewalk::debug_ranges]
        .u64(~uint64_t(0))
        .u64(0x7000)
        .u64(0)
        .u64(0x10)
        .u64(0x10)
        .u64(0x20)
        .u64(0x40)
        .u64(0x50)
        .u64(0)
        .u64(0);
    write_range_unit(h, 0, 0, 0);
    write_range_unit(h, 0, 0x7050, 0x7060);
    ASSERT_EQ(h.build(), 1);
    // Touching ranges are joined only within one unit: 0x7050 ends one range and starts the next,
    // yet they stay apart because their units differ.
    EXPECT_EQ(unit_map(h), (std::vector<std::array<uint64_t, 3>>{
                               {0x7000, 0x7020, 0}, {0x7040, 0x7050, 0}, {0x7050, 0x7060, 1}}));
  }
  {
    // Units inside another keep their whole ranges, and so does the outer
    // one: a lookup finds the innermost, and the outer one when the inner
    // one cannot answer.
    harness h;
    write_range_abbrevs(h);
    write_range_unit(h, 0, 0x1000, 0x2000);
    write_range_unit(h, 0, 0x1400, 0x1500);
    write_range_unit(h, 0, 0x1800, 0x1900);
    ASSERT_EQ(h.build(), 1);
    EXPECT_EQ(unit_map(h), (std::vector<std::array<uint64_t, 3>>{
                               {0x1000, 0x2000, 0}, {0x1400, 0x1500, 1}, {0x1800, 0x1900, 2}}));
  }
  {
    harness h;
    write_range_abbrevs(h);
    h[framewalk::debug_ranges].u64(0).u64(0);
    // The section holds 16 bytes and the offset is 0x40. Such an offset fails the whole module
    // rather than leaving a unit without ranges.
    write_range_unit(h, 0x40, 0, 0);
    EXPECT_EQ(h.build(), 0);
    EXPECT_EQ(h.errors, std::vector<std::string>{"ranges offset out of range"});
  }
}

TEST(DwarfUnits, SixtyFourBitOffsetsAndStringChecks) {
  // The strp offset is 8 bytes: a 4-byte read would take the wrong text.
  harness h;
  abbrev(h.abbrevs(), 1, tag_compile_unit, false,
         {{at_name, form_strp}, {at_low_pc, form_addr}, {at_high_pc, form_data4}});
  h.abbrevs().u8(0);
  h[framewalk::debug_str].str("").str("wide.c");
  bytes d;
  // If only 4 bytes of the offset were read, the low pc would start inside it, so the range check
  // below tests the width as well.
  d.uleb(1).u64(1).u64(0x100).u32(0x10);
  unit(h.info(), 4, true, 0, d);
  ASSERT_EQ(h.build(), 1);
  EXPECT_STREQ(h.module->units[0]->filename, "wide.c");
  EXPECT_EQ(unit_map(h), (std::vector<std::array<uint64_t, 3>>{{0x100, 0x110, 0}}));

  harness bad;
  abbrev(bad.abbrevs(), 1, tag_compile_unit, false, {{at_name, form_strp}}).u8(0);
  // The text and its terminator fill 2 bytes, so offset 2 is the first one out of range. The error
  // is placed after the attribute: 11 bytes of header, 1 of abbreviation code and 4 of offset make
  // 16.
  bad[framewalk::debug_str].str("x");
  bytes e;
  e.uleb(1).u32(2);
  unit(bad.info(), 4, false, 0, e);
  EXPECT_EQ(bad.build(), 0);
  EXPECT_EQ(bad.errors, std::vector<std::string>{"DW_FORM_strp out of range in .debug_info at 16"});
}

// Line tables of one unit over [0x1000, 0x1100) from PROGRAM.
std::vector<int> lines_at(const line_shape &shape, const program &p,
                          std::initializer_list<uintptr_t> pcs) {
  harness h;
  write_unit_die(h, 4, "/l.c", 0x1000, 0x100);
  line_program(h.lines(), shape, {}, {{"/l.c", 0}}, p);
  // A failed build returns an empty list, and a lookup that gives anything but one frame is
  // recorded as -1, so neither can pass for an expected line.
  std::vector<int> lines;
  if (h.build() != 1)
    return lines;
  for (uintptr_t pc : pcs) {
    const std::vector<frame> frames = h.lookup(pc);
    lines.push_back(frames.size() == 1 ? frames[0].line : -1);
  }
  return lines;
}

TEST(DwarfLines, StateMachine) {
  struct machine_case {
    const char *name;
    line_shape shape;
    program program;
    std::vector<int> lines; // at 0x1000, 0x1003, 0x1004, 0x1008
  };
  auto vliw = [](unsigned max_ops) {
    program p;
    p.set_address(0x1000).copy();
    p.advance_pc(5).advance_line(1).copy();
    p.advance_pc(3).advance_line(1).copy();
    p.advance_pc(8).end_sequence();
    (void)max_ops;
    return p;
  };
  program shared;
  shared.set_address(0x1000).copy().advance_line(1).copy();
  shared.advance_pc(4).advance_line(1).copy().advance_pc(4).advance_line(1).copy();
  shared.advance_pc(4).end_sequence();
  program special;
  // Opcode 18 with a line range of 0: no advance, line + 0 + 5.
  special.set_address(0x1000).u8(18);
  static_cast<program &>(special.advance_pc(4)).advance_line(1).copy().advance_pc(8).end_sequence();
  line_shape four_by_four;
  four_by_four.min_insn_length = 4;
  four_by_four.max_ops = 4;
  line_shape four_by_one;
  four_by_one.min_insn_length = 4;
  // A special opcode's advance is normally found by dividing by the line range, so a range of 0
  // needs its own handling in the reader.
  line_shape no_range;
  no_range.line_range = 0;
  no_range.line_base = 0;
  machine_case cases[] = {
      // Advance 5 from index 0: the address grows by 4, index 1; then 3
      // more reach the next instruction.
      {"four operations per instruction", four_by_four, vliw(4), {1, 1, 2, 3}},
      {"one operation per instruction", four_by_one, vliw(1), {1, 1, 1, 1}},
      {"rows sharing a pc", line_shape{}, shared, {2, 2, 3, 4}},
      {"line range 0", no_range, special, {6, 6, 7, 7}},
  };
  for (const machine_case &c : cases)
    EXPECT_EQ(lines_at(c.shape, c.program, {0x1000, 0x1003, 0x1004, 0x1008}), c.lines) << c.name;
}

} // namespace

namespace {

TEST(DwarfLines, ProgramsThatCannotBeUsed) {
  // A sound program, so that in the directory case the header alone is to blame.
  program rows;
  rows.set_address(0x1000).copy().advance_pc(0x10).end_sequence();
  // File 5 is well past the single file in the table; the error comes from running the program,
  // not from its header.
  program bad_file;
  bad_file.set_address(0x1000).set_file(5).copy().end_sequence();
  line_shape v5;
  v5.version = 5;
  auto written = [](const line_shape &shape, const std::vector<std::string> &directories,
                    const std::vector<line_file> &files, const bytes &p) {
    bytes out;
    line_program(out, shape, directories, files, p);
    return out;
  };
  // An unsupported format is reported with errnum -1, and damaged data with 0. An empty message
  // means the case must report nothing, as for a program without rows.
  struct unusable_case {
    const char *name;
    bytes line;
    std::string message; // up to the offset
    int errnum;
  } cases[] = {
      {"no program", bytes{}, "unit line offset out of range", 0},
      {"version 6", bytes().u32(6).u16(6).u32(0),
       "unsupported line number version in .debug_line at 6", -1},
      {"segment selectors", bytes().u32(8).u16(5).u8(8).u8(1).u32(0),
       "non-zero segment_selector_size not supported in .debug_line at 8", -1},
      {"file number", written(line_shape{}, {}, {{"/a.c", 0}}, bad_file),
       "invalid file number in line number program in .debug_line at ", 0},
      {"directory index", written(line_shape{}, {"/d"}, {{"a.c", 2}}, rows),
       "invalid directory index in line number program header in .debug_line at ", 0},
      {"no rows", written(v5, {"/d"}, {{"a.c", 0}}, program()), "", 0},
  };
  for (const unusable_case &c : cases) {
    harness h;
    write_unit_die(h, 4, "/u.c", 0x1000, 0x100);
    h.lines() = c.line;
    // An unusable line program does not fail the module: the build still succeeds, and lookups in
    // the unit give the empty frame.
    ASSERT_EQ(h.build(), 1) << c.name;
    EXPECT_EQ(h.lookup(0x1000), (std::vector<frame>{{"(null)", 0, "(null)"}})) << c.name;
    // Read once: the second lookup reports nothing new.
    EXPECT_EQ(h.lookup(0x1004), (std::vector<frame>{{"(null)", 0, "(null)"}})) << c.name;
    ASSERT_EQ(h.errors.size(), c.message.empty() ? 0u : 1u) << c.name;
    if (!c.message.empty()) {
      // Only the start is compared, because the offset that ends some messages depends on how many
      // bytes the writer produced.
      EXPECT_EQ(h.errors[0].substr(0, c.message.size()), c.message) << c.name;
      EXPECT_EQ(h.errnums[0], c.errnum) << c.name;
    }
  }
}

} // namespace
