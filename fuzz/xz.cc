// xz streams come from outside (mini debug information): any input must
// decode or fail without touching memory outside its buffers, and every
// allocation must be given back. Streams whose index claims more than
// 16 MiB are skipped, as their output alone would dominate the run.
#include "backtrace/xz.h"
#include "backtrace/backtrace.h"
#include "backtrace/decode-buffers.h"

#include <cstdint>

namespace {

constexpr uint64_t output_limit = uint64_t(1) << 24;

// The uncompressed size the index's record claims, or 0 when there is none
// to read; decode_xz makes the real checks.
uint64_t claimed_size(const uint8_t *data, size_t size) {
  if (size < 24)
    return 0;
  const uint8_t *footer = data + size - 12;
  const uint64_t index_size =
      (uint64_t(footer[4] | footer[5] << 8 | footer[6] << 16 | uint32_t(footer[7]) << 24) + 1) * 4;
  if (index_size > size - 24)
    return 0;
  const uint8_t *p = footer - index_size + 1;
  uint64_t value = 0;
  for (int field = 0; field < 3; ++field) {
    value = 0;
    for (int i = 0; i < 9 && p < footer; ++i) {
      value |= uint64_t(*p & 0x7f) << (7 * i);
      if (!(*p++ & 0x80))
        break;
    }
  }
  return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  if (!state || claimed_size(data, size) > output_limit)
    return 0;
  unsigned char *out = nullptr;
  size_t out_size = 0;
  if (framewalk::decode_xz(state, data, size, nullptr, nullptr, &out, &out_size) && out)
    framewalk::free_decode_buffer(state, out, out_size, nullptr, nullptr);
  return 0;
}
