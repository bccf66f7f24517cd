// Zstandard frames come from outside (compressed debug sections): any
// input must decode or fail without touching memory outside its buffers,
// and no claimed size beyond what Zstandard can produce (32768 bytes per
// input byte, from the block maximum) may ever be allocated. The first 4
// bytes (little-endian) give the size the section claims; the rest is the
// frame.
#include "backtrace/compressed-sections.h"
#include "backtrace/expansion-bounds.h"

#include <cstdint>
#include <string>

#include "backtrace-checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  if (!state || size < 4)
    return 0;
  const uint64_t claim =
      data[0] | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  std::string section("\2\0\0\0\0\0\0\0", 8);
  for (int i = 0; i < 8; ++i)
    section += char(claim >> (8 * i));
  section += std::string(8, '\0');
  section.append(reinterpret_cast<const char *>(data + 4), size - 4);
  framewalk::debug_section_info plain[framewalk::debug_section_count] = {};
  framewalk::debug_section_info old[framewalk::debug_section_count] = {};
  framewalk::file_view views[framewalk::debug_section_count] = {};
  plain[framewalk::debug_info] = {
      0, section.size(), reinterpret_cast<const unsigned char *>(section.data()), true, true};
  const fuzz_backtrace::mapping_watch watch(state);
  framewalk::expand_compressed_sections(state, plain, old, false, views, nullptr, nullptr);
  watch.check(size - 4, framewalk::zstd_expansion);
  if (plain[framewalk::debug_info].present && plain[framewalk::debug_info].size != claim)
    std::abort();
  framewalk::free_expanded_sections(state, plain, nullptr, nullptr);
  return 0;
}
