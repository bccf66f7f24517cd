// zlib streams come from outside (compressed debug sections): any input
// must inflate or fail without touching memory outside its buffers, and no
// claimed size beyond what DEFLATE can produce (1032 bytes per input byte)
// may ever be allocated. The first byte picks the section form (bit 0: the
// old "ZLIB" form, else SHF_COMPRESSED), the next 4 (little-endian) give
// the claimed size; the rest is the stream.
#include "backtrace/compressed-sections.h"
#include "backtrace/expansion-bounds.h"

#include <cstdint>
#include <string>

#include "backtrace-checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  if (!state || size < 5)
    return 0;
  const bool old_form = data[0] & 1;
  const uint64_t claim =
      data[1] | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
  const std::string stream(reinterpret_cast<const char *>(data + 5), size - 5);
  std::string section;
  if (old_form) {
    section = "ZLIB";
    for (int i = 7; i >= 0; --i)
      section += char(claim >> (8 * i));
  } else {
    section = std::string("\1\0\0\0\0\0\0\0", 8);
    for (int i = 0; i < 8; ++i)
      section += char(claim >> (8 * i));
    section += std::string(8, '\0');
  }
  section += stream;
  framewalk::debug_section_info plain[framewalk::debug_section_count] = {};
  framewalk::debug_section_info old[framewalk::debug_section_count] = {};
  framewalk::file_view views[framewalk::debug_section_count] = {};
  (old_form ? old : plain)[framewalk::debug_info] = {
      0, section.size(), reinterpret_cast<const unsigned char *>(section.data()), true, !old_form};
  const fuzz_backtrace::mapping_watch watch(state);
  framewalk::expand_compressed_sections(state, plain, old, false, views, nullptr, nullptr);
  watch.check(stream.size(), framewalk::deflate_expansion);
  if (plain[framewalk::debug_info].present && plain[framewalk::debug_info].size != claim)
    std::abort();
  framewalk::free_expanded_sections(state, plain, nullptr, nullptr);
  return 0;
}
