// A small writer of debugging-format bytes for the DWARF reader's tests:
// numbers in either byte order, LEB128, abbreviations, unit headers and
// line-program headers, and a harness that builds a module from the
// sections and looks pcs up in it.
#pragma once

#include "backtrace/dwarf-internal.h"

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace dwarf_test {

struct bytes {
  std::vector<unsigned char> data;
  bool big_endian = false;

  size_t size() const { return data.size(); }
  bytes &u8(uint64_t v) { return fixed(v, 1); }
  bytes &u16(uint64_t v) { return fixed(v, 2); }
  bytes &u32(uint64_t v) { return fixed(v, 4); }
  bytes &u64(uint64_t v) { return fixed(v, 8); }
  bytes &fixed(uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
      data.push_back(static_cast<unsigned char>(v >> (8 * (big_endian ? width - 1 - i : i))));
    return *this;
  }
  bytes &uleb(uint64_t v) {
    do {
      unsigned char byte = v & 0x7f;
      v >>= 7;
      data.push_back(byte | (v ? 0x80 : 0));
    } while (v);
    return *this;
  }
  bytes &sleb(int64_t v) {
    for (;;) {
      unsigned char byte = v & 0x7f;
      v >>= 7;
      const bool done = (v == 0 && !(byte & 0x40)) || (v == -1 && (byte & 0x40));
      data.push_back(byte | (done ? 0 : 0x80));
      if (done)
        return *this;
    }
  }
  bytes &str(const std::string &s) {
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(0);
    return *this;
  }
  bytes &raw(const bytes &other) {
    data.insert(data.end(), other.data.begin(), other.data.end());
    return *this;
  }
  bytes &raw(std::initializer_list<unsigned char> list) {
    data.insert(data.end(), list);
    return *this;
  }
};

// Forms and codes the tests write.
enum : uint64_t {
  form_addr = 0x01,
  form_data1 = 0x0b,
  form_data2 = 0x05,
  form_data4 = 0x06,
  form_udata = 0x0f,
  form_string = 0x08,
  form_strp = 0x0e,
  form_ref4 = 0x13,
  form_sec_offset = 0x17,
  form_indirect = 0x16,
  form_strx1 = 0x25,
  form_addrx = 0x1b,
  form_rnglistx = 0x23,
  tag_compile_unit = 0x11,
  tag_subprogram = 0x2e,
  tag_inlined = 0x1d,
  tag_lexical_block = 0x0b,
  tag_variable = 0x34,
  at_name = 0x03,
  at_stmt_list = 0x10,
  at_low_pc = 0x11,
  at_high_pc = 0x12,
  at_comp_dir = 0x1b,
  at_abstract_origin = 0x31,
  at_specification = 0x47,
  at_ranges = 0x55,
  at_call_file = 0x58,
  at_call_line = 0x59,
  at_linkage_name = 0x6e,
  at_str_offsets_base = 0x72,
  at_addr_base = 0x73,
  at_rnglists_base = 0x74,
};

// One abbreviation: code, tag, children flag, then (name, form) pairs.
inline bytes &abbrev(bytes &out, uint64_t code, uint64_t tag, bool children,
                     std::initializer_list<std::pair<uint64_t, uint64_t>> attributes) {
  out.uleb(code).uleb(tag).u8(children ? 1 : 0);
  for (const auto &[name, form] : attributes)
    out.uleb(name).uleb(form);
  return out.uleb(0).uleb(0);
}

// What a unit or function DIE of the abbreviations below gives after its
// name: one range by its low pc and a 4-byte length, the offset of a range
// list, or nothing.
enum class extent { pcs, list, none };

// A unit abbreviation: a name, a compilation directory (both strings) and
// the offset of a line program, then EXTENT.
inline bytes &directory_unit_abbrev(bytes &out, uint64_t code, bool children, extent what) {
  switch (what) {
  case extent::pcs:
    return abbrev(out, code, tag_compile_unit, children,
                  {{at_name, form_string},
                   {at_comp_dir, form_string},
                   {at_stmt_list, form_sec_offset},
                   {at_low_pc, form_addr},
                   {at_high_pc, form_data4}});
  case extent::list:
    return abbrev(out, code, tag_compile_unit, children,
                  {{at_name, form_string},
                   {at_comp_dir, form_string},
                   {at_stmt_list, form_sec_offset},
                   {at_ranges, form_sec_offset}});
  case extent::none:
    break;
  }
  return abbrev(
      out, code, tag_compile_unit, children,
      {{at_name, form_string}, {at_comp_dir, form_string}, {at_stmt_list, form_sec_offset}});
}

// A unit abbreviation without a compilation directory: a name (a
// string), the offset of a line program and one range by its low pc and a
// 4-byte length.
inline bytes &plain_unit_abbrev(bytes &out, uint64_t code, bool children) {
  return abbrev(out, code, tag_compile_unit, children,
                {{at_name, form_string},
                 {at_stmt_list, form_sec_offset},
                 {at_low_pc, form_addr},
                 {at_high_pc, form_data4}});
}

// A subprogram abbreviation: a name (a string), then EXTENT.
inline bytes &subprogram_abbrev(bytes &out, uint64_t code, bool children, extent what) {
  switch (what) {
  case extent::pcs:
    return abbrev(out, code, tag_subprogram, children,
                  {{at_name, form_string}, {at_low_pc, form_addr}, {at_high_pc, form_data4}});
  case extent::list:
    return abbrev(out, code, tag_subprogram, children,
                  {{at_name, form_string}, {at_ranges, form_sec_offset}});
  case extent::none:
    break;
  }
  return abbrev(out, code, tag_subprogram, children, {{at_name, form_string}});
}

// An inlined call's abbreviation: a name (a string), one range by its low
// pc and a 4-byte length, and the call's file and line.
inline bytes &inlined_call_abbrev(bytes &out, uint64_t code, bool children) {
  return abbrev(out, code, tag_inlined, children,
                {{at_name, form_string},
                 {at_low_pc, form_addr},
                 {at_high_pc, form_data4},
                 {at_call_file, form_udata},
                 {at_call_line, form_udata}});
}

// The header size before the first DIE of a unit.
inline size_t unit_header_size(int version, bool dwarf64) {
  return (dwarf64 ? 12 : 4) + 2 + (version >= 5 ? 2 : 1) + (dwarf64 ? 8 : 4);
}

// A compile unit (or, in version 5, a unit of TYPE) holding DIES.
inline bytes &unit(bytes &out, int version, bool dwarf64, uint64_t abbrev_offset, const bytes &dies,
                   int address_size = 8, int type = 1) {
  const uint64_t length = unit_header_size(version, dwarf64) - (dwarf64 ? 12 : 4) + dies.size();
  if (dwarf64)
    out.u32(0xffffffff).u64(length);
  else
    out.u32(length);
  out.u16(version);
  if (version >= 5)
    out.u8(type).u8(address_size).fixed(abbrev_offset, dwarf64 ? 8 : 4);
  else
    out.fixed(abbrev_offset, dwarf64 ? 8 : 4).u8(address_size);
  return out.raw(dies);
}

struct line_file {
  std::string name;
  uint64_t directory;
};

// Line-program header fields.
struct line_shape {
  int version = 4;
  unsigned min_insn_length = 1;
  unsigned max_ops = 1;
  int line_base = -5;
  unsigned line_range = 14;
  unsigned opcode_base = 13;
};

// A line program: header with DIRECTORIES and FILES, then PROGRAM. For
// versions 2 to 4 the tables hold the entries after the implicit 0.
inline bytes &line_program(bytes &out, const line_shape &shape,
                           const std::vector<std::string> &directories,
                           const std::vector<line_file> &files, const bytes &program) {
  bytes header;
  header.big_endian = out.big_endian;
  header.u8(shape.min_insn_length);
  if (shape.version >= 4)
    header.u8(shape.max_ops);
  header.u8(1).u8(uint8_t(shape.line_base)).u8(shape.line_range).u8(shape.opcode_base);
  const unsigned char standard[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
  for (unsigned i = 1; i < shape.opcode_base; ++i)
    header.u8(i <= 12 ? standard[i - 1] : 1);
  if (shape.version < 5) {
    for (const std::string &d : directories)
      header.str(d);
    header.u8(0);
    for (const line_file &f : files)
      header.str(f.name).uleb(f.directory).uleb(0).uleb(0);
    header.u8(0);
  } else {
    header.u8(1).uleb(1).uleb(form_string).uleb(directories.size());
    for (const std::string &d : directories)
      header.str(d);
    header.u8(2).uleb(1).uleb(form_string).uleb(2).uleb(form_udata).uleb(files.size());
    for (const line_file &f : files)
      header.str(f.name).uleb(f.directory);
  }
  bytes body;
  body.big_endian = out.big_endian;
  body.u16(shape.version);
  if (shape.version >= 5)
    body.u8(8).u8(0);
  body.u32(header.size()).raw(header).raw(program);
  return out.u32(body.size()).raw(body);
}

// Line-program opcodes.
struct program : bytes {
  program &set_address(uint64_t a) { return static_cast<program &>(u8(0).uleb(9).u8(2).u64(a)); }
  program &end_sequence() { return static_cast<program &>(u8(0).uleb(1).u8(1)); }
  program &advance_pc(uint64_t n) { return static_cast<program &>(u8(2).uleb(n)); }
  program &advance_line(int64_t n) { return static_cast<program &>(u8(3).sleb(n)); }
  program &set_file(uint64_t n) { return static_cast<program &>(u8(4).uleb(n)); }
  program &copy() { return static_cast<program &>(u8(1)); }
};

struct frame {
  std::string file;
  int line;
  std::string function;
  bool operator==(const frame &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const frame &f) {
  return out << "{" << f.file << ":" << f.line << " " << f.function << "}";
}

// A module built from the sections, with what was reported.
struct harness {
  bytes sections[framewalk::debug_section_count];
  backtrace_state *state = nullptr;
  framewalk::dwarf_module *module = nullptr;
  framewalk::lines_resolver_fn resolver = nullptr;
  std::vector<std::string> errors;
  std::vector<int> errnums;
  std::vector<frame> frames;
  int stop_after = 0;

  bytes &info() { return sections[framewalk::debug_info]; }
  bytes &abbrevs() { return sections[framewalk::debug_abbrev]; }
  bytes &lines() { return sections[framewalk::debug_line]; }
  bytes &operator[](framewalk::debug_section s) { return sections[s]; }

  static void on_error(void *data, const char *message, int errnum) {
    static_cast<harness *>(data)->errors.push_back(message);
    static_cast<harness *>(data)->errnums.push_back(errnum);
  }
  static int on_frame(void *data, uintptr_t, const char *file, int line, const char *function) {
    auto *self = static_cast<harness *>(data);
    self->frames.push_back({file ? file : "(null)", line, function ? function : "(null)"});
    return self->stop_after && int(self->frames.size()) == self->stop_after ? 9 : 0;
  }

  int build(uintptr_t load = 0, framewalk::dwarf_module *alternate = nullptr) {
    if (!state)
      state = create_backtrace_state(nullptr, 0, on_error, this);
    framewalk::dwarf_sections s{};
    for (int i = 0; i < framewalk::debug_section_count; ++i) {
      s.data[i] = sections[i].data.data();
      s.size[i] = sections[i].size();
    }
    return framewalk::build_dwarf_module(state, load, s, sections[0].big_endian, alternate,
                                         on_error, this, &resolver, &module);
  }
  std::vector<frame> lookup(uintptr_t pc, int *result = nullptr) {
    frames.clear();
    const int r = resolver(state, pc, on_frame, on_error, this);
    if (result)
      *result = r;
    return frames;
  }
};

struct pc_range {
  uint64_t low;
  uint64_t high;
};

// A .debug_ranges list of RANGES; returns its offset.
inline uint64_t write_list(harness &h, const std::vector<pc_range> &ranges) {
  bytes &section = h[framewalk::debug_ranges];
  const uint64_t offset = section.size();
  for (const pc_range &r : ranges)
    section.u64(r.low).u64(r.high);
  section.u64(0).u64(0);
  return offset;
}

// A line program with one row at 0x1000, line LINE of FILE (a name in
// directory 0 unless absolute), up to 0x2000; returns its offset.
inline uint64_t write_program(harness &h, const std::string &file, int line) {
  const uint64_t offset = h.lines().size();
  program p;
  p.set_address(0x1000).advance_line(line - 1).copy().advance_pc(0x1000).end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{file, 0}}, p);
  return offset;
}

// A unit NAME of VERSION over [LOW, LOW + SIZE) whose line program lies at
// offset 0 of .debug_line: abbreviation 1 is its DIE's, MORE_ABBREVS
// follow, and DIES are its DIE's children.
inline void write_unit_die(harness &h, int version, const std::string &name, uint64_t low,
                           uint32_t size, const bytes &more_abbrevs = {}, const bytes &dies = {}) {
  plain_unit_abbrev(h.abbrevs(), 1, true);
  h.abbrevs().raw(more_abbrevs).u8(0);
  bytes d;
  d.uleb(1).str(name).u32(0).u64(low).u32(size).raw(dies).uleb(0);
  unit(h.info(), version, false, 0, d);
}

// A unit without ranges of its own whose FUNCTIONS subprograms all name one
// .debug_ranges list of PAIRS pairs [0x1000 + 16k, 0x1000 + 16k + 8), with
// one line row at 0x1000 (line 7). NAME(k) names subprogram k.
template <class Name>
inline void write_shared_range_list(harness &h, int functions, int pairs, Name name) {
  abbrev(h.abbrevs(), 1, tag_compile_unit, true,
         {{at_name, form_string}, {at_stmt_list, form_sec_offset}});
  subprogram_abbrev(h.abbrevs(), 2, false, extent::list).u8(0);
  bytes d;
  d.uleb(1).str("/n.c").u32(0);
  for (int k = 0; k < functions; ++k)
    d.uleb(2).str(name(k)).u32(0);
  d.uleb(0);
  unit(h.info(), 4, false, 0, d);
  for (int k = 0; k < pairs; ++k)
    h[framewalk::debug_ranges].u64(0x1000 + 16 * k).u64(0x1000 + 16 * k + 8);
  h[framewalk::debug_ranges].u64(0).u64(0);
  program p;
  p.set_address(0x1000).advance_line(6).copy().advance_pc(16 * pairs).end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{"/n.c", 0}}, p);
}

// The abbreviation table of childless units with a name, a compilation
// directory, a line program and one address range: code 1, alone.
inline void write_unit_with_directory_abbrev(harness &h) {
  directory_unit_abbrev(h.abbrevs(), 1, false, extent::pcs).u8(0);
}

// How the units of write_unusable_holders hold their pc.
enum class holders_shape {
  // Each over the same range.
  equal,
  // Each inside the one before.
  nested,
  // Each over the same range as unit 0, the others two by two naming one
  // .debug_ranges list of that range.
  list_pairs,
};

// UNITS units "u0.c", "u1.c", ... in compilation directory "/src" whose
// ranges all hold 0x1000 + UNITS: unit 0 covers [0x1000, 0x1000 + 2 UNITS
// + 1), and unit k the same or, when they nest, [0x1000 + k, 0x1000 + 2
// UNITS + 1 - k); when in list pairs, units 2 i + 1 and 2 i + 2 name list
// i. Unit 0 names the section's first line program, one row at 0x1000
// (line 10 of "u0.c") up to past them all; the units in USABLE name its
// second, whose one row lies far away at 0x100000; every other unit names
// a program past the end of .debug_line, unit k at the section's size + k.
// So a lookup tries the unusable units first (after the inner ones, when
// they nest) and unit 0 last.
inline void write_unusable_holders(harness &h, int units, holders_shape shape,
                                   const std::vector<int> &usable = {}) {
  directory_unit_abbrev(h.abbrevs(), 1, false, extent::pcs);
  directory_unit_abbrev(h.abbrevs(), 2, false, extent::list).u8(0);
  const uint64_t span = 2 * uint64_t(units) + 1;
  program near;
  near.set_address(0x1000).advance_line(9).copy().advance_pc(span).end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{"u0.c", 0}}, near);
  const uint64_t far_lines = h.lines().size();
  program far;
  far.set_address(0x100000).copy().advance_pc(4).end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{"far.c", 0}}, far);
  const uint64_t past_end = h.lines().size();
  std::vector<uint64_t> lists;
  for (int i = 0; shape == holders_shape::list_pairs && 2 * i + 1 < units; ++i)
    lists.push_back(write_list(h, {{0x1000, 0x1000 + span}}));
  for (int k = 0; k < units; ++k) {
    uint64_t lines = k == 0 ? 0 : past_end + uint64_t(k);
    for (int u : usable)
      if (u == k)
        lines = far_lines;
    const bool by_list = k > 0 && shape == holders_shape::list_pairs;
    bytes d;
    d.uleb(by_list ? 2 : 1).str("u" + std::to_string(k) + ".c").str("/src").u32(uint32_t(lines));
    if (by_list) {
      d.u32(uint32_t(lists[size_t(k - 1) / 2]));
    } else {
      const uint64_t inset = shape == holders_shape::nested ? uint64_t(k) : 0;
      d.u64(0x1000 + inset).u32(uint32_t(span - 2 * inset));
    }
    unit(h.info(), 4, false, 0, d);
  }
}

// UNITS units "u0.c", "u1.c", ... in compilation directory "/src" that all
// name one line program of ROWS rows (in file "n.c" of directory 0), a row every 4 bytes from
// 0x1000 with lines 1, 2, ...; the units cover equal parts of it, unit k from 0x1000 + k *
// span(UNITS, ROWS).
inline uint64_t line_unit_span(int units, int rows) {
  return 4 * uint64_t(rows) / uint64_t(units);
}
inline void write_shared_line_program(harness &h, int units, int rows) {
  write_unit_with_directory_abbrev(h);
  const uint64_t span = line_unit_span(units, rows);
  for (int k = 0; k < units; ++k) {
    bytes d;
    d.uleb(1)
        .str("u" + std::to_string(k) + ".c")
        .str("/src")
        .u32(0)
        .u64(0x1000 + k * span)
        .u32(uint32_t(span));
    unit(h.info(), 4, false, 0, d);
  }
  program p;
  p.set_address(0x1000).copy();
  // Special opcode 13 + 4 * 14 + 6: four bytes on and one line down the file.
  for (int i = 1; i < rows; ++i)
    p.u8(13 + 4 * 14 + 6);
  p.advance_pc(4).end_sequence();
  line_program(h.lines(), line_shape{}, {}, {{"n.c", 0}}, p);
}

// UNITS units that name successive entries of one abbreviation table of
// ENTRIES entries (UNITS at most ENTRIES): unit k the table's entry k, so
// that each sees the rest of the table. The last entry is the units' own;
// the codes rise through the table, or fall when DESCENDING. Returns that
// entry's code.
inline uint64_t write_abbreviation_suffixes(harness &h, int units, int entries,
                                            bool descending = false) {
  std::vector<uint64_t> offsets;
  for (int i = 0; i + 1 < entries; ++i) {
    offsets.push_back(h.abbrevs().size());
    abbrev(h.abbrevs(), descending ? uint64_t(entries - i) : uint64_t(i + 1), tag_variable, false,
           {{at_name, form_string}});
  }
  const uint64_t unit_code = descending ? 1 : uint64_t(entries);
  offsets.push_back(h.abbrevs().size());
  abbrev(h.abbrevs(), unit_code, tag_compile_unit, false, {{at_name, form_string}}).u8(0);
  for (int k = 0; k < units; ++k) {
    bytes d;
    d.uleb(unit_code).str("u.c");
    unit(h.info(), 4, false, offsets[size_t(k)], d);
  }
  return unit_code;
}

// COUNT units that all name one abbreviation table of ENTRIES entries
// (the last of them the units' own), each unit one DIE long.
inline void write_shared_abbreviation_table(harness &h, int count, int entries) {
  for (int code = 2; code <= entries; ++code)
    abbrev(h.abbrevs(), code, tag_variable, false, {{at_name, form_string}});
  abbrev(h.abbrevs(), entries + 1, tag_compile_unit, false, {{at_name, form_string}}).u8(0);
  for (int i = 0; i < count; ++i) {
    bytes d;
    d.uleb(entries + 1).str("u.c");
    unit(h.info(), 4, false, 0, d);
  }
}

// How the units name the list, and which units do.
struct list_case {
  const char *name;
  int version;
  // DW_AT_ranges on the unit, or on its one subprogram.
  bool on_subprogram;
  // Through DW_FORM_rnglistx rather than an offset (version 5).
  bool by_index;
  // Only even units name the shared list; odd ones have a list each.
  bool odd_units_apart;
  // Unit 0's line program starts later in .debug_line than the others'.
  bool first_unit_later_program;
};

// UNITS units, unit k named "u<k>.c", each with a subprogram "f<k>",
// naming one list of PAIRS ranges [0x1000 + 16 i, + 8). Line programs of
// one row at 0x1000 (line 7 of "/src/u.c", up to 0x1000 + 16 PAIRS).
// Lists of their own, for odd units when the case asks, cover
// [0x100000 + 16 k, + 8), where the program's one row still answers. The
// units in PAST_END name line programs past the end of .debug_line, the
// n-th of them at the section's size + n.
inline void write_units_naming_one_list(harness &h, const list_case &c, int units, int pairs,
                                        const std::vector<int> &past_end = {}) {
  const bool v5 = c.version >= 5;
  const uint64_t ranges_form = c.by_index ? form_rnglistx : form_sec_offset;
  abbrev(h.abbrevs(), 1, tag_compile_unit, true,
         {{at_name, form_string},
          {at_stmt_list, form_sec_offset},
          {at_rnglists_base, form_sec_offset},
          {at_ranges, ranges_form}});
  abbrev(h.abbrevs(), 2, tag_compile_unit, true,
         {{at_name, form_string},
          {at_stmt_list, form_sec_offset},
          {at_rnglists_base, form_sec_offset}});
  abbrev(h.abbrevs(), 3, tag_subprogram, false, {{at_name, form_string}, {at_ranges, ranges_form}})
      .u8(0);
  // Lists: the shared one, then one per odd unit.
  bytes lists;
  std::vector<uint64_t> starts;
  auto add_list = [&](uint64_t low, int count) {
    starts.push_back(lists.size());
    for (int i = 0; i < count; ++i) {
      if (v5)
        lists.u8(7).u64(low + 16 * uint64_t(i)).uleb(8);
      else
        lists.u64(low + 16 * uint64_t(i)).u64(low + 16 * uint64_t(i) + 8);
    }
    if (v5)
      lists.u8(0);
    else
      lists.u64(0).u64(0);
  };
  add_list(0x1000, pairs);
  for (int k = 1; k < units && c.odd_units_apart; k += 2)
    add_list(0x100000 + 16 * uint64_t(k), 1);
  // A version 5 section has a header and a table of offsets to the lists,
  // relative to the base after the header.
  const uint64_t base = v5 ? 12 : 0;
  const uint64_t table = 4 * starts.size();
  if (v5) {
    bytes &rng = h[framewalk::debug_rnglists];
    rng.u32(8 + table + lists.size()).u16(5).u8(8).u8(0).u32(uint32_t(starts.size()));
    for (uint64_t start : starts)
      rng.u32(uint32_t(table + start));
    rng.raw(lists);
  } else {
    h[framewalk::debug_ranges].raw(lists);
  }
  auto reference = [&](int list) -> uint64_t {
    return c.by_index ? uint64_t(list) : (v5 ? base + table : 0) + starts[size_t(list)];
  };
  // Two programs alike; unit 0 may name the second.
  program p;
  p.set_address(0x1000).advance_line(6).copy().advance_pc(16 * uint64_t(pairs)).end_sequence();
  line_shape shape;
  shape.version = c.version;
  const std::vector<std::string> dirs =
      v5 ? std::vector<std::string>{"/src"} : std::vector<std::string>{};
  const std::vector<line_file> files =
      v5 ? std::vector<line_file>{{"u.c", 0}, {"u.c", 0}} : std::vector<line_file>{{"/src/u.c", 0}};
  line_program(h.lines(), shape, dirs, files, p);
  const uint64_t second_program = h.lines().size();
  line_program(h.lines(), shape, dirs, files, p);
  int own = 0;
  for (int k = 0; k < units; ++k) {
    const bool apart = c.odd_units_apart && k % 2 == 1;
    const uint64_t list = reference(apart ? 1 + own++ : 0);
    uint64_t line_offset = k == 0 && c.first_unit_later_program ? second_program : 0;
    for (size_t n = 0; n < past_end.size(); ++n)
      if (past_end[n] == k)
        line_offset = h.lines().size() + n;
    bytes d;
    auto write = [&](auto &&write_list) {
      d.uleb(c.on_subprogram ? 2 : 1)
          .str("u" + std::to_string(k) + ".c")
          .u32(uint32_t(line_offset));
      d.u32(uint32_t(base));
      if (!c.on_subprogram)
        write_list();
      d.uleb(3).str("f" + std::to_string(k));
      write_list();
      d.uleb(0);
    };
    write([&] {
      if (c.by_index)
        d.uleb(list);
      else
        d.u32(uint32_t(list));
    });
    unit(h.info(), c.version, false, 0, d);
  }
}

} // namespace dwarf_test
