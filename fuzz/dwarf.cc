// Debug sections come from outside: any bytes must be read or refused
// without faulting, and lookups must stay inside them. The input is a
// flags byte (bit 0: big-endian; bit 1: an alternate file comes first),
// then the nine sections in their fixed order, each as a 4-byte
// little-endian length and its bytes (nine for the alternate file's
// module first, when there is one), then the pcs to look up, 8 bytes each.
#include "backtrace/dwarf.h"

#include <cstdint>
#include <cstring>

#include "backtrace-checks.h"

namespace {

using fuzz_backtrace::check_frame;
using fuzz_backtrace::ignore_error;

constexpr size_t max_lookups = 64;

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  if (!state || size < 1)
    return 0;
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
  const framewalk::dwarf_sections sections = take_sections(data, size, &at);
  framewalk::dwarf_module *module = nullptr;
  if (framewalk::build_dwarf_module(state, 0, sections, big_endian, alternate, ignore_error,
                                    nullptr, &resolver, &module)) {
    for (size_t n = 0; n < max_lookups && size - at >= 8; ++n, at += 8) {
      uint64_t pc = 0;
      std::memcpy(&pc, data + at, 8);
      resolver(state, uintptr_t(pc), check_frame, ignore_error, nullptr);
    }
  }
  framewalk::release_dwarf_modules(state);
  return 0;
}
