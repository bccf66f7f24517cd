// Debug sections come from outside: any bytes must be read or refused
// without faulting, and lookups must stay inside them. The input is a
// flags byte (bit 0: big-endian; bit 1: an alternate file comes first;
// bit 2: units are added; bit 3: they name two lists; bit 4: some have
// ranges of their own and the lists are named in several ways), then the
// nine sections in their fixed order, each as a 4-byte little-endian
// length and its bytes (nine for the alternate file's module first, when
// there is one), then, with bit 2, the description of the added units,
// then the pcs to look up, 8 bytes each.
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
// With bit 4 of the flags, 9 more bytes follow: a base address (4 bytes),
// a byte whose bit k % 8 gives unit k a low and high pc of its own (a
// range of 1 to 8 four-byte steps from one of 8 steps past the base, drawn
// from the next byte and k, so that equal, nested and overlapping unit
// ranges are common): on the unit in place of any list, or, when the lists
// are named from subprograms, on a subprogram before those, with one more
// after them starting where it ends; then a byte whose bit k % 8
// moves that range 1 MB on (apart from the others, where it may nest with
// other moved ranges), a byte whose low 4 bits k % 4 have unit k name its
// lists by their offset where the others use the index form (the offset
// the index leads to), and whose bit 4 lets the unit tried first name
// only its own lists, so that the two lists may have two owners; and the
// added unit the locality check below leaves out (modulo the count).
//
// Whatever the units share, each unit's answers are its own: the pcs are
// looked up in order in one module and in the opposite order in a second
// one built alike, and every pc must get the same frames in both. When the
// added units are the only ones, each pc, and the ends of each range of
// the unit map, must also get the frames of a model that builds each unit
// alone in a module of its own: of the units holding the pc, taken with
// the range starting last first, then the one ending first, then among
// equal ranges the unit a lookup tries first (the unit whose line program
// comes later, and of those the later unit; units without a program
// last), the first with usable lines, or without a line program (which
// answers with its own name and line 0), answers. And the frames of a pc
// must not change when one added unit whose ranges do not hold it is left
// out of the module.
#include "backtrace/dwarf-internal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "backtrace-checks.h"

namespace {

using fuzz_backtrace::ignore_error;

constexpr size_t max_lookups = 64;
constexpr size_t max_added_units = 64;
constexpr size_t description_size = 11;
constexpr size_t second_list_size = 5;
constexpr size_t widened_size = 9;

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

uint32_t little_u32(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// What the 11 bytes describing the added units ask for, the 5 of a second
// list when SECOND, and the 9 of the widened choices when WIDENED.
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
  bool widened = false;
  uint32_t own_base = 0;
  unsigned own_mask = 0;
  unsigned own_seed = 0;
  unsigned apart_mask = 0;
  unsigned offset_mask = 0;
  bool two_owners = false;
  size_t left_out = 0;

  added_units(const unsigned char *description, bool second, bool widen) {
    count = 1 + description[0] % max_added_units;
    version = 2 + description[1] % 4;
    line_offset = little_u32(description + 2);
    list = little_u32(description + 6);
    const unsigned choices = description[10];
    by_index = version >= 5 && (choices & 1);
    on_subprogram = choices & 2;
    every_other = choices & 4;
    if (choices & 8)
      damaged = (choices >> 4) % count;
    const unsigned char *more = description + description_size;
    if (second) {
      two_lists = true;
      on_subprogram = true;
      second_list = little_u32(more);
      list_choices = more[4];
      more += second_list_size;
    }
    if (widen) {
      widened = true;
      own_base = little_u32(more);
      own_mask = more[4];
      own_seed = more[5];
      apart_mask = more[6];
      offset_mask = by_index ? more[7] & 15 : 0;
      two_owners = more[7] & 16;
      left_out = more[8] % count;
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
  // Unit K's own range, when it has one in place of lists.
  std::optional<std::pair<uint64_t, uint64_t>> own_range(size_t k) const {
    if (!widened || !(own_mask & (1u << (k % 8))))
      return std::nullopt;
    const unsigned mixed = (own_seed + 37 * unsigned(k)) * 0x9e37u >> 5;
    const uint64_t low = own_base + (apart_mask & (1u << (k % 8)) ? 0x100000 : 0) + 4 * (mixed & 7);
    return std::pair{low, low + 4 * (1 + (mixed >> 3 & 7))};
  }
  // Whether unit K names its lists by offset where the others use the
  // index form.
  bool by_offset(size_t k) const { return offset_mask & (1u << (k % 4)); }
  // Which lists unit K names: bit 0 the first, bit 1 the second. FIRST,
  // the unit tried first, names both unless the lists may have two owners.
  unsigned lists_of(size_t k, size_t first) const {
    if (own_range(k) && !on_subprogram)
      return 0;
    if (!two_lists)
      return 1;
    if (k == first && !two_owners)
      return 3;
    const unsigned choice = (list_choices >> (2 * (k % 4))) & 3;
    return choice == 0 ? 3 : choice;
  }
};

// Abbreviation codes of the added units: a unit DIE by how it names its
// ranges, plus 1 when it has no line program; then the subprograms.
enum unit_code : uint64_t {
  unit_naming_list = 1,
  unit_naming_list_by_offset = 3,
  unit_of_subprograms = 5,
  unit_with_own_range = 7,
  subprogram_naming_list = 9,
  subprogram_naming_list_by_offset,
  subprogram_with_own_range,
};

void put_abbreviation(section_bytes &out, uint64_t code, uint64_t tag, bool children,
                      const std::vector<std::pair<uint64_t, uint64_t>> &attributes) {
  put_uleb(out, code);
  put_uleb(out, tag);
  out.push_back(children ? 1 : 0);
  for (const auto &[name, form] : attributes) {
    put_uleb(out, name);
    put_uleb(out, form);
  }
  out.insert(out.end(), {0, 0});
}

// The offset of the list that index INDEX names from a base at LIST, as
// the index form reads it from SECTIONS; LIST itself when the table entry
// lies outside .debug_rnglists.
uint64_t offset_of_index(const framewalk::dwarf_sections &sections, uint32_t list, unsigned index,
                         bool big_endian) {
  const size_t size = sections.size[framewalk::debug_rnglists];
  const uint64_t entry = uint64_t(list) + 4 * index;
  if (entry + 4 > size)
    return list;
  return list +
         framewalk::read_fixed(sections.data[framewalk::debug_rnglists] + entry, 4, big_endian);
}

// The sections with the units that UNITS describes added to .debug_info
// (only unit ONLY when given, and never unit LEFT_OUT) and their
// abbreviations to .debug_abbrev: copies in INFO and ABBREVS, which
// SECTIONS then points at.
void add_units(const added_units &units, std::optional<size_t> only, std::optional<size_t> left_out,
               bool big_endian, framewalk::dwarf_sections *sections, section_bytes *info,
               section_bytes *abbrevs) {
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
  for (uint64_t code = unit_naming_list; code < subprogram_naming_list; ++code) {
    const bool with_program = (code - unit_naming_list) % 2 == 0;
    const uint64_t kind = code - (with_program ? 0 : 1);
    std::vector<std::pair<uint64_t, uint64_t>> attributes{{0x03, 0x08}, {0x1b, 0x08}};
    if (with_program)
      attributes.push_back({0x10, offset_form});
    if (version >= 5)
      attributes.push_back({0x74, 0x17});
    if (kind == unit_naming_list)
      attributes.push_back({0x55, ranges_form});
    else if (kind == unit_naming_list_by_offset)
      attributes.push_back({0x55, 0x17});
    else if (kind == unit_with_own_range)
      attributes.insert(attributes.end(), {{0x11, 0x01}, {0x12, 0x06}});
    put_abbreviation(*abbrevs, code, 0x11, true, attributes);
  }
  put_abbreviation(*abbrevs, subprogram_naming_list, 0x2e, false,
                   {{0x03, 0x08}, {0x55, ranges_form}});
  put_abbreviation(*abbrevs, subprogram_naming_list_by_offset, 0x2e, false,
                   {{0x03, 0x08}, {0x55, 0x17}});
  put_abbreviation(*abbrevs, subprogram_with_own_range, 0x2e, false,
                   {{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x06}});
  abbrevs->push_back(0);

  const size_t first = units.lookup_order(sections->size[framewalk::debug_line]).front();
  for (size_t k = 0; k < units.count; ++k) {
    if ((only && k != *only) || left_out == k)
      continue;
    section_bytes dies;
    const std::optional<uint64_t> line_offset =
        units.line_offset_of(k, sections->size[framewalk::debug_line]);
    const std::optional<std::pair<uint64_t, uint64_t>> own = units.own_range(k);
    const bool by_offset = units.by_offset(k);
    const uint64_t kind = on_subprogram ? unit_of_subprograms
                          : own         ? unit_with_own_range
                          : by_offset   ? unit_naming_list_by_offset
                                        : unit_naming_list;
    put_uleb(dies, kind + (line_offset ? 0 : 1));
    put_text(dies, "u" + std::to_string(k) + ".c");
    put_text(dies, "/d" + std::to_string(k % 3));
    if (line_offset)
      put(dies, *line_offset, 4, big_endian);
    // The index form counts from a base of LIST: its entries lead to the
    // lists.
    if (version >= 5)
      put(dies, by_index ? list : 0, 4, big_endian);
    auto name_list = [&](bool second) {
      if (!by_index)
        put(dies, second ? units.second_list : list, 4, big_endian);
      else if (by_offset)
        put(dies, offset_of_index(*sections, list, second ? 1 : 0, big_endian), 4, big_endian);
      else
        put_uleb(dies, second ? 1 : 0);
    };
    auto own_subprogram = [&](const char *name, uint64_t low, uint64_t high) {
      put_uleb(dies, subprogram_with_own_range);
      put_text(dies, name + std::to_string(k));
      put(dies, low, 8, big_endian);
      put(dies, high - low, 4, big_endian);
    };
    if (own && !on_subprogram) {
      put(dies, own->first, 8, big_endian);
      put(dies, own->second - own->first, 4, big_endian);
    } else if (!on_subprogram) {
      name_list(false);
    }
    // Subprograms of their own before and after those naming lists, the
    // second starting where the first ends.
    if (own && on_subprogram)
      own_subprogram("h", own->first, own->second);
    const unsigned lists = units.lists_of(k, first);
    for (bool second : {false, true}) {
      if (!(lists & (second ? 2 : 1)))
        continue;
      put_uleb(dies, by_offset ? subprogram_naming_list_by_offset : subprogram_naming_list);
      put_text(dies, (second ? "g" : "f") + std::to_string(k));
      name_list(second);
    }
    if (own && on_subprogram)
      own_subprogram("i", own->second, own->second + 4);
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
  const bool second = data[0] & 8;
  const bool widened = data[0] & 16;
  const size_t described =
      description_size + (second ? second_list_size : 0) + (widened ? widened_size : 0);
  if ((data[0] & 4) && size - at >= described) {
    input.units.emplace(data + at, second, widened);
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
  // Every range of the unit map.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
};

// Which of the added units a build takes, and in which order the pcs are
// looked up.
struct build_choice {
  bool reversed = false;
  std::optional<size_t> only;
  std::optional<size_t> left_out;
};

// Builds the modules of INPUT as CHOICE says and looks PCS up.
lookups look_up(backtrace_state *state, const fuzz_input &input, const std::vector<uint64_t> &pcs,
                const build_choice &choice) {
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
    add_units(*input.units, choice.only, choice.left_out, input.big_endian, &sections, &info,
              &abbrevs);
  lookups out;
  framewalk::dwarf_module *module = nullptr;
  out.built = framewalk::build_dwarf_module(state, 0, sections, input.big_endian, alternate,
                                            ignore_error, nullptr, &resolver, &module);
  if (out.built) {
    out.frames.resize(pcs.size());
    for (size_t n = 0; n < pcs.size(); ++n) {
      const size_t i = choice.reversed ? pcs.size() - 1 - n : n;
      resolver(state, uintptr_t(pcs[i]), record_frame, ignore_error, &out.frames[i]);
    }
    for (size_t i = 0; i < module->range_count; ++i) {
      const framewalk::unit_range &range = module->ranges[i];
      out.ranges.emplace_back(range.low, range.high);
      if (out.map_ends.size() < max_lookups) {
        out.map_ends.push_back(range.low);
        out.map_ends.push_back(range.high - 1);
      }
    }
  }
  framewalk::release_dwarf_modules(state);
  return out;
}

bool holds(const lookups &unit, uint64_t pc) {
  return std::any_of(unit.ranges.begin(), unit.ranges.end(),
                     [pc](const auto &range) { return range.first <= pc && pc < range.second; });
}

// Each added unit alone in a module of its own: its ranges, from a build
// of it alone, and its frames for the pcs, looked up only when the model
// asks for them.
class units_alone {
public:
  units_alone(backtrace_state *state, const fuzz_input &input, const std::vector<uint64_t> &pcs)
      : state_(state), input_(input), pcs_(pcs), frames_(input.units->count) {
    for (size_t k = 0; k < input.units->count && built_; ++k) {
      ranges_.push_back(look_up(state, input, {}, {.only = k}));
      built_ = ranges_.back().built;
    }
  }
  // Whether every unit was built alone.
  bool built() const { return built_; }
  const lookups &ranges(size_t k) const { return ranges_[k]; }
  const std::string &frames(size_t k, size_t i) {
    if (!frames_[k])
      frames_[k] = look_up(state_, input_, pcs_, {.only = k}).frames;
    return (*frames_[k])[i];
  }

private:
  backtrace_state *state_;
  const fuzz_input &input_;
  const std::vector<uint64_t> &pcs_;
  bool built_ = true;
  std::vector<lookups> ranges_;
  std::vector<std::optional<std::vector<std::string>>> frames_;
};

// The frames of the model for PCS, from the added units ALONE: for each
// pc, the units holding it are taken in one order, the range starting last
// first, then the one ending first, then the unit tried first among equal
// ranges (the order's earliest); the first that answers with a file
// (usable lines, or no line program) gives the frames; no file when none
// does.
std::vector<std::string> model_frames(const fuzz_input &input, units_alone &alone,
                                      const std::vector<uint64_t> &pcs) {
  const std::vector<size_t> order =
      input.units->lookup_order(input.sections.size[framewalk::debug_line]);
  std::vector<std::string> frames(pcs.size());
  for (size_t i = 0; i < pcs.size(); ++i) {
    const uint64_t pc = pcs[i];
    // A pc without a file: "PC -:0 -".
    frames[i] = std::to_string(pc) + " -:0 -\n";
    // (start, end, rank in the order) of each range holding the pc.
    std::vector<std::tuple<uint64_t, uint64_t, size_t>> holders;
    for (size_t rank = 0; rank < order.size(); ++rank)
      for (const auto &range : alone.ranges(order[rank]).ranges)
        if (range.first <= pc && pc < range.second)
          holders.emplace_back(range.first, range.second, rank);
    std::sort(holders.begin(), holders.end(), [](const auto &a, const auto &b) {
      if (std::get<0>(a) != std::get<0>(b))
        return std::get<0>(a) > std::get<0>(b);
      if (std::get<1>(a) != std::get<1>(b))
        return std::get<1>(a) < std::get<1>(b);
      return std::get<2>(a) < std::get<2>(b);
    });
    for (const auto &holder : holders) {
      const std::string &answer = alone.frames(order[std::get<2>(holder)], i);
      if (answer != frames[i]) {
        frames[i] = answer;
        break;
      }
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
  const lookups forward = look_up(state, input, input.pcs, {});
  if (forward.frames != look_up(state, input, input.pcs, {.reversed = true}).frames)
    std::abort();
  if (!forward.built || !input.units || input.sections.size[framewalk::debug_info] != 0)
    return 0;
  std::vector<uint64_t> pcs = input.pcs;
  pcs.insert(pcs.end(), forward.map_ends.begin(), forward.map_ends.end());
  units_alone alone(state, input, pcs);
  if (!alone.built())
    return 0;
  const lookups all = look_up(state, input, pcs, {});
  if (all.frames != model_frames(input, alone, pcs))
    std::abort();
  // Locality: leaving out a unit that does not hold a pc changes nothing
  // there.
  const added_units &units = *input.units;
  const size_t left_out = units.widened ? units.left_out : units.count - 1;
  const lookups without = look_up(state, input, pcs, {.left_out = left_out});
  if (without.built)
    for (size_t i = 0; i < pcs.size(); ++i)
      if (!holds(alone.ranges(left_out), pcs[i]) && without.frames[i] != all.frames[i])
        std::abort();
  return 0;
}
