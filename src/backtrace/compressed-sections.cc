// Until the library has its decoders, compressed sections and mini debug
// information count as absent, which the reader already handles as the
// outcome of a failed expansion.
#include "backtrace/compressed-sections.h"

namespace framewalk {

void expand_compressed_sections(backtrace_state *, debug_section_info *plain,
                                const debug_section_info *, error_callback, void *) {
  for (int i = 0; i < debug_section_count; ++i)
    if (plain[i].compressed)
      plain[i].present = false;
}

int decode_mini_debuginfo(backtrace_state *, const file_view &, const unsigned char **, size_t *) {
  return 0;
}

} // namespace framewalk
