// Debug sections come from outside: any bytes must be read or refused
// without faulting, and lookups must stay inside them. The input is a
// flags byte (bit 0: big-endian; bit 1: an alternate file comes first;
// bit 2: units are added), then the nine sections in their fixed order,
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
// 2: only every other unit names the line program). They follow the
// section's own units, with an abbreviation table of their own.
//
// Whatever the units share, each unit's answers are its own: the pcs are
// looked up in order in one module and in the opposite order in a second
// one built alike, and every pc must get the same frames in both.
#include "backtrace/dwarf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backtrace-checks.h"

namespace {

using fuzz_backtrace::ignore_error;

constexpr size_t max_lookups = 64;
constexpr size_t max_added_units = 64;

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

// The sections with the units that DESCRIPTION (11 bytes) asks for added
// to .debug_info and their abbreviations to .debug_abbrev: copies in
// INFO and ABBREVS, which SECTIONS then points at.
void add_units(const unsigned char *description, bool big_endian,
               framewalk::dwarf_sections *sections, section_bytes *info, section_bytes *abbrevs) {
  const size_t count = 1 + description[0] % max_added_units;
  const int version = 2 + description[1] % 4;
  uint32_t line_offset = 0;
  uint32_t list = 0;
  for (int i = 0; i < 4; ++i) {
    line_offset |= uint32_t(description[2 + i]) << (8 * i);
    list |= uint32_t(description[6 + i]) << (8 * i);
  }
  const unsigned choices = description[10];
  const bool by_index = version >= 5 && (choices & 1);
  const bool on_subprogram = choices & 2;
  const bool every_other = choices & 4;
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

  for (size_t k = 0; k < count; ++k) {
    section_bytes dies;
    const bool named = !every_other || k % 2 == 0;
    put_uleb(dies, named ? 1 : 2);
    put_text(dies, "u" + std::to_string(k) + ".c");
    put_text(dies, "/d" + std::to_string(k % 3));
    if (named)
      put(dies, line_offset, 4, big_endian);
    // The index form counts from a base of 0: its entry is the list's.
    if (version >= 5)
      put(dies, by_index ? list : 0, 4, big_endian);
    auto name_list = [&] {
      if (by_index)
        put_uleb(dies, 0);
      else
        put(dies, list, 4, big_endian);
    };
    if (!on_subprogram)
      name_list();
    put_uleb(dies, 3);
    put_text(dies, "f" + std::to_string(k));
    name_list();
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

// Builds the modules of the input and looks its pcs up, in the opposite
// order when REVERSED; the frames of each pc, in the input's order. Empty
// when the main module is not built.
std::vector<std::string> look_up(backtrace_state *state, const uint8_t *data, size_t size,
                                 bool reversed) {
  const bool big_endian = data[0] & 1;
  size_t at = 1;
  framewalk::lines_resolver_fn resolver = nullptr;
  framewalk::dwarf_module *alternate = nullptr;
  if (data[0] & 2) {
    // The supplementary file's module, which forms 0x1f20, 0x1f21 and
    // strp_sup of the main one reach into.
    const framewalk::dwarf_sections sections = take_sections(data, size, &at);
    if (!framewalk::build_dwarf_module(state, 0, sections, big_endian, nullptr, ignore_error,
                                       nullptr, &resolver, &alternate))
      alternate = nullptr;
  }
  framewalk::dwarf_sections sections = take_sections(data, size, &at);
  section_bytes info;
  section_bytes abbrevs;
  if ((data[0] & 4) && size - at >= 11) {
    add_units(data + at, big_endian, &sections, &info, &abbrevs);
    at += 11;
  }
  std::vector<uint64_t> pcs;
  for (; pcs.size() < max_lookups && size - at >= 8; at += 8) {
    uint64_t pc = 0;
    std::memcpy(&pc, data + at, 8);
    pcs.push_back(pc);
  }
  std::vector<std::string> frames;
  framewalk::dwarf_module *module = nullptr;
  if (framewalk::build_dwarf_module(state, 0, sections, big_endian, alternate, ignore_error,
                                    nullptr, &resolver, &module)) {
    frames.resize(pcs.size());
    for (size_t n = 0; n < pcs.size(); ++n) {
      const size_t i = reversed ? pcs.size() - 1 - n : n;
      resolver(state, uintptr_t(pcs[i]), record_frame, ignore_error, &frames[i]);
    }
  }
  framewalk::release_dwarf_modules(state);
  return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  if (!state || size < 1)
    return 0;
  if (look_up(state, data, size, false) != look_up(state, data, size, true))
    std::abort();
  return 0;
}
