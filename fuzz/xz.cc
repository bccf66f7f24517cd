// xz streams come from outside (mini debug information): any input must
// decode or fail without touching memory outside its buffers, every
// allocation must be given back, and no size the index claims beyond what
// LZMA2 can produce (8192 bytes per input byte) may ever be allocated.
#include "backtrace/xz.h"
#include "backtrace/backtrace.h"
#include "backtrace/decode-buffers.h"
#include "backtrace/expansion-bounds.h"

#include <cstdint>

#include "backtrace-checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  if (!state)
    return 0;
  unsigned char *out = nullptr;
  size_t out_size = 0;
  const fuzz_backtrace::mapping_watch watch(state);
  if (framewalk::decode_xz(state, data, size, nullptr, nullptr, &out, &out_size) && out)
    framewalk::free_decode_buffer(state, out, out_size, nullptr, nullptr);
  watch.check(size, framewalk::lzma2_expansion);
  return 0;
}
