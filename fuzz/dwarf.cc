// Debug sections come from outside: any bytes must be read or refused
// without faulting, and lookups must stay inside them. The input is a
// flags byte (bit 0: big-endian; bit 1: an alternate file comes first;
// bit 2: units are added; bit 3: they name two lists), then the nine
// sections in their fixed order,
// each as a 4-byte little-endian length and its bytes (nine for the
// alternate file's module first, when there is one), then, with bit 2, the
// description of the added units, then the pcs to look up, 8 bytes each.
//
// Added units, which the fuzzer would rarely write itself: many units of
// different names and compilation directories over one line program, and
// naming one range list. Their description is a count (1 to 64), a version
// (2 to 5), the line program's offset and the range list's (4 bytes each,
// little-endian), and a byte of choices (bit 0: the list through a
// DW_FORM_rnglistx index; bit 1: on a subprogram rather than the unit; bit
// 2: only every other unit names the line program; bit 3: unit (choices >>
// 4) modulo the count names a line program at the end of .debug_line,
// which it cannot use). With bit 3 of the flags, 5 more bytes follow: a
// second list (its offset, 4 bytes, or index 1 through the index form),
// and a byte whose 2-bit fields, 4 units apart, say which lists unit k
// names (0 and 3 both, 1 the first, 2 the second); the units then name
// their lists from subprograms, and the unit a lookup tries first names
// both, so that it owns the two lists, which may nest, overlap or repeat
// each other. Units that name no line program (bit 2 of the choices) have
// no DW_AT_stmt_list at all. They follow the section's own units, with an
// abbreviation table of their own.
//
// Whatever the units share, each unit's answers are its own: the pcs are
// looked up in order in one module and in the opposite order in a second
// one built alike, and every pc must get the same frames in both. When the
// added units are the only ones, each pc, and the ends of each range of
// the unit map, must also get the frames of a model that walks the units
// in the order a lookup tries them (the unit whose line program comes
// later first, and of those the later unit; units without a program
// last), each alone in a module of its own, up to the first that covers
// the pc with usable lines, or without a line program (which answers with
// its own name and line 0).
#include "backtrace/dwarf-internal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "backtrace-checks.h"

namespace {

using fuzz_backtrace::ignore_error;

constexpr size_t max_lookups = 64;
constexpr size_t max_added_units = 64;
constexpr size_t description_size = 11;
constexpr size_t second_list_size = 5;

using section_bytes = std::vector<unsigned char>;

void put(section_bytes &out, uint64_t value, int width, bool big_endian) {
  for (int i = 0; i < width; ++i)
    out.push_back(static_cast<unsigned char>(value >> (8 * (big_endian ? width - 1 - i : i))));
}

void put_uleb(section_bytes &out, uint64_t value) {
  do {
    const unsigned char byte = value & 0x7f;
    value >>= 7;
    out.push_back(byte | (value ? 0x80 : 0));
  } while (value);
}

void put_text(section_bytes &out, const std::string &text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// What the 11 bytes describing the added units ask for, and the 5 of a
// second list when SECOND.
struct added_units {
  size_t count;
  int version;
  uint32_t line_offset;
  uint32_t list;
  bool by_index;
  bool on_subprogram;
  bool every_other;
  std::optional<size_t> damaged;
  bool two_lists = false;
  uint32_t second_list = 0;
  unsigned list_choices = 0;

  added_units(const unsigned char *description, bool second) {
    count = 1 + description[0] % max_added_units;
    version = 2 + description[1] % 4;
    line_offset = 0;
    list = 0;
    for (int i = 0; i < 4; ++i) {
      line_offset |= uint32_t(description[2 + i]) << (8 * i);
      list |= uint32_t(description[6 + i]) << (8 * i);
    }
    const unsigned choices = description[10];
    by_index = version >= 5 && (choices & 1);
    on_subprogram = choices & 2;
    every_other = choices & 4;
    if (choices & 8)
      damaged = (choices >> 4) % count;
    if (second) {
      two_lists = true;
      on_subprogram = true;
      for (int i = 0; i < 4; ++i)
        second_list |= uint32_t(description[description_size + i]) << (8 * i);
      list_choices = description[description_size + 4];
    }
  }
  // Unit K's line-program offset, if it names one, in a module whose
  // .debug_line has LINE_SIZE bytes.
  std::optional<uint64_t> line_offset_of(size_t k, size_t line_size) const {
    if (damaged == k)
      return line_size;
    if (every_other && k % 2 == 1)
      return std::nullopt;
    return line_offset;
  }
  // The units in the order a lookup tries them, in a module whose
  // .debug_line has LINE_SIZE bytes.
  std::vector<size_t> lookup_order(size_t line_size) const {
    std::vector<size_t> order;
    for (size_t k = count; k-- > 0;)
      order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const std::optional<uint64_t> left = line_offset_of(a, line_size);
      const std::optional<uint64_t> right = line_offset_of(b, line_size);
      return left && (!right || *left > *right);
    });
    return order;
  }
  // Which lists unit K names: bit 0 the first, bit 1 the second. FIRST,
  // the unit tried first, names both.
  unsigned lists_of(size_t k, size_t first) const {
    if (!two_lists)
      return 1;
    if (k == first)
      return 3;
    const unsigned choice = (list_choices >> (2 * (k % 4))) & 3;
    return choice == 0 ? 3 : choice;
  }
};

// The sections with the units that UNITS describes added to .debug_info
// (only unit ONLY when given) and their abbreviations to .debug_abbrev:
// copies in INFO and ABBREVS, which SECTIONS then points at.
void add_units(const added_units &units, std::optional<size_t> only, bool big_endian,
               framewalk::dwarf_sections *sections, section_bytes *info, section_bytes *abbrevs) {
  const int version = units.version;
  const uint32_t list = units.list;
  const bool by_index = units.by_index;
  const bool on_subprogram = units.on_subprogram;
  const uint64_t ranges_form = by_index ? 0x23 : 0x17;
  const uint64_t offset_form = version >= 4 ? 0x17 : 0x06;

  const framewalk::debug_section info_id = framewalk::debug_info;
  const framewalk::debug_section abbrev_id = framewalk::debug_abbrev;
  abbrevs->assign(sections->data[abbrev_id], sections->data[abbrev_id] + sections->size[abbrev_id]);
  info->assign(sections->data[info_id], sections->data[info_id] + sections->size[info_id]);
  const uint64_t table = abbrevs->size();
  // 1: a unit with a line program and maybe the list; 2: a unit without
  // the program; 3: a subprogram naming the list.
  for (int code = 1; code <= 2; ++code) {
    put_uleb(*abbrevs, code);
    put_uleb(*abbrevs, 0x11);
    abbrevs->push_back(1);
    for (uint64_t pair : {0x03, 0x08, 0x1b, 0x08})
      put_uleb(*abbrevs, pair);
    if (code == 1) {
      put_uleb(*abbrevs, 0x10);
      put_uleb(*abbrevs, offset_form);
    }
    if (version >= 5) {
      put_uleb(*abbrevs, 0x74);
      put_uleb(*abbrevs, 0x17);
    }
    if (!on_subprogram) {
      put_uleb(*abbrevs, 0x55);
      put_uleb(*abbrevs, ranges_form);
    }
    abbrevs->push_back(0);
    abbrevs->push_back(0);
  }
  put_uleb(*abbrevs, 3);
  put_uleb(*abbrevs, 0x2e);
  abbrevs->push_back(0);
  for (uint64_t value : {uint64_t(0x03), uint64_t(0x08), uint64_t(0x55), ranges_form})
    put_uleb(*abbrevs, value);
  // The subprogram's end, then the table's.
  abbrevs->insert(abbrevs->end(), {0, 0, 0});

  const size_t first = units.lookup_order(sections->size[framewalk::debug_line]).front();
  for (size_t k = 0; k < units.count; ++k) {
    if (only && k != *only)
      continue;
    section_bytes dies;
    const std::optional<uint64_t> line_offset =
        units.line_offset_of(k, sections->size[framewalk::debug_line]);
    put_uleb(dies, line_offset ? 1 : 2);
    put_text(dies, "u" + std::to_string(k) + ".c");
    put_text(dies, "/d" + std::to_string(k % 3));
    if (line_offset)
      put(dies, *line_offset, 4, big_endian);
    // The index form counts from a base of 0: its entry is the list's.
    if (version >= 5)
      put(dies, by_index ? list : 0, 4, big_endian);
    auto name_list = [&](bool second) {
      if (by_index)
        put_uleb(dies, second ? 1 : 0);
      else
        put(dies, second ? units.second_list : list, 4, big_endian);
    };
    if (!on_subprogram)
      name_list(false);
    const unsigned lists = units.lists_of(k, first);
    for (bool second : {false, true}) {
      if (!(lists & (second ? 2 : 1)))
        continue;
      put_uleb(dies, 3);
      put_text(dies, (second ? "g" : "f") + std::to_string(k));
      name_list(second);
    }
    dies.insert(dies.end(), {0, 0});
    const uint64_t header = version >= 5 ? 8 : 7;
    put(*info, header + dies.size(), 4, big_endian);
    put(*info, uint64_t(version), 2, big_endian);
    if (version >= 5) {
      info->push_back(1);
      info->push_back(8);
      put(*info, table, 4, big_endian);
    } else {
      put(*info, table, 4, big_endian);
      info->push_back(8);
    }
    info->insert(info->end(), dies.begin(), dies.end());
  }
  sections->data[info_id] = info->data();
  sections->size[info_id] = info->size();
  sections->data[abbrev_id] = abbrevs->data();
  sections->size[abbrev_id] = abbrevs->size();
}

// The frames of one lookup, as texts.
int record_frame(void *data, uintptr_t pc, const char *file, int line, const char *function) {
  auto *out = static_cast<std::string *>(data);
  *out += std::to_string(pc) + ' ' + (file ? file : "-") + ':' + std::to_string(line) + ' ' +
          (function ? function : "-") + '\n';
  return 0;
}

// The next nine sections of the input from AT on.
framewalk::dwarf_sections take_sections(const uint8_t *data, size_t size, size_t *at) {
  framewalk::dwarf_sections sections{};
  for (int i = 0; i < framewalk::debug_section_count; ++i) {
    uint32_t length = 0;
    if (size - *at >= 4) {
      length = uint32_t(data[*at]) | uint32_t(data[*at + 1]) << 8 | uint32_t(data[*at + 2]) << 16 |
               uint32_t(data[*at + 3]) << 24;
      *at += 4;
    }
    if (length > size - *at)
      length = uint32_t(size - *at);
    sections.data[i] = data + *at;
    sections.size[i] = length;
    *at += length;
  }
  return sections;
}

// The input taken apart; the sections point into it.
struct fuzz_input {
  bool big_endian = false;
  std::optional<framewalk::dwarf_sections> alternate;
  framewalk::dwarf_sections sections{};
  std::optional<added_units> units;
  std::vector<uint64_t> pcs;
};

fuzz_input take_input(const uint8_t *data, size_t size) {
  fuzz_input input;
  input.big_endian = data[0] & 1;
  size_t at = 1;
  // The supplementary file's sections, which forms 0x1f20, 0x1f21 and
  // strp_sup of the main module reach into.
  if (data[0] & 2)
    input.alternate = take_sections(data, size, &at);
  input.sections = take_sections(data, size, &at);
  const size_t described = description_size + (data[0] & 8 ? second_list_size : 0);
  if ((data[0] & 4) && size - at >= described) {
    input.units.emplace(data + at, (data[0] & 8) != 0);
    at += described;
  }
  for (; input.pcs.size() < max_lookups && size - at >= 8; at += 8) {
    uint64_t pc = 0;
    std::memcpy(&pc, data + at, 8);
    input.pcs.push_back(pc);
  }
  return input;
}

// What one build of the input's modules answered.
struct lookups {
  bool built = false;
  // The frames of each pc, in the order of the pcs.
  std::vector<std::string> frames;
  // The first and last pc of the leading ranges of the unit map.
  std::vector<uint64_t> map_ends;
};

// Builds the modules of INPUT, with only added unit ONLY when given, and
// looks PCS up, in the opposite order when REVERSED.
lookups look_up(backtrace_state *state, const fuzz_input &input, const std::vector<uint64_t> &pcs,
                bool reversed, std::optional<size_t> only = std::nullopt) {
  framewalk::lines_resolver_fn resolver = nullptr;
  framewalk::dwarf_module *alternate = nullptr;
  if (input.alternate &&
      !framewalk::build_dwarf_module(state, 0, *input.alternate, input.big_endian, nullptr,
                                     ignore_error, nullptr, &resolver, &alternate))
    alternate = nullptr;
  framewalk::dwarf_sections sections = input.sections;
  section_bytes info;
  section_bytes abbrevs;
  if (input.units)
    add_units(*input.units, only, input.big_endian, &sections, &info, &abbrevs);
  lookups out;
  framewalk::dwarf_module *module = nullptr;
  out.built = framewalk::build_dwarf_module(state, 0, sections, input.big_endian, alternate,
                                            ignore_error, nullptr, &resolver, &module);
  if (out.built) {
    out.frames.resize(pcs.size());
    for (size_t n = 0; n < pcs.size(); ++n) {
      const size_t i = reversed ? pcs.size() - 1 - n : n;
      resolver(state, uintptr_t(pcs[i]), record_frame, ignore_error, &out.frames[i]);
    }
    for (size_t i = 0; i < module->range_count && out.map_ends.size() < max_lookups; ++i) {
      out.map_ends.push_back(module->ranges[i].low);
      out.map_ends.push_back(module->ranges[i].high - 1);
    }
  }
  framewalk::release_dwarf_modules(state);
  return out;
}

// The frames of the model for PCS: for each pc, the answer of the first
// added unit, alone in a module of its own and taken in the order a lookup
// tries the units, that covers the pc with usable lines or without a line
// program (any other gives no file); no file when none does. Null when a
// module of one unit is not built.
std::optional<std::vector<std::string>>
model_frames(backtrace_state *state, const fuzz_input &input, const std::vector<uint64_t> &pcs) {
  const added_units &units = *input.units;
  std::vector<std::string> frames(pcs.size());
  std::vector<bool> answered(pcs.size());
  size_t left = pcs.size();
  for (size_t k : units.lookup_order(input.sections.size[framewalk::debug_line])) {
    if (left == 0)
      break;
    const lookups alone = look_up(state, input, pcs, false, k);
    if (!alone.built)
      return std::nullopt;
    for (size_t i = 0; i < pcs.size(); ++i) {
      if (answered[i])
        continue;
      // A pc without a file: "PC -:0 -".
      if (alone.frames[i] == std::to_string(pcs[i]) + " -:0 -\n") {
        if (frames[i].empty())
          frames[i] = alone.frames[i];
        continue;
      }
      frames[i] = alone.frames[i];
      answered[i] = true;
      --left;
    }
  }
  return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  if (!state || size < 1)
    return 0;
  const fuzz_input input = take_input(data, size);
  const lookups forward = look_up(state, input, input.pcs, false);
  if (forward.frames != look_up(state, input, input.pcs, true).frames)
    std::abort();
  if (!forward.built || !input.units || input.sections.size[framewalk::debug_info] != 0)
    return 0;
  std::vector<uint64_t> pcs = input.pcs;
  pcs.insert(pcs.end(), forward.map_ends.begin(), forward.map_ends.end());
  const std::optional<std::vector<std::string>> expected = model_frames(state, input, pcs);
  if (expected && look_up(state, input, pcs, false).frames != *expected)
    std::abort();
  return 0;
}
