// xz streams come from outside (mini debug information): any input must
// decode or fail without touching memory outside its buffers, every
// allocation must be given back, and no size the index claims beyond what
// LZMA2 can produce (8192 bytes per input byte) may ever be allocated.
// A wrong output would be silent, so the same bytes also make a text that
// the tests' encoder codes and the decoder must give back whole.
#include "backtrace/xz.h"
#include "backtrace/backtrace.h"
#include "backtrace/decode-buffers.h"
#include "backtrace/expansion-bounds.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../tests/backtrace/stream-builders.h"
#include "backtrace-checks.h"

namespace {

// The input after its first byte, folded onto 1 to 8 letters (from the
// first byte) so that it repeats: matches then follow one another and read
// what the ones before them wrote, near and far. The first byte also picks
// the literal and position bits.
void check_round_trip(backtrace_state *state, const uint8_t *data, size_t size) {
  if (size < 2)
    return;
  static constexpr unsigned properties[] = {93, 0, 4 + 45 * 4, 1 + 9 * 3};
  const unsigned letters = (data[0] & 7) + 1;
  backtrace_test::bytes text;
  for (size_t i = 1; i < size; ++i)
    text.push_back(char('a' + data[i] % letters));
  const backtrace_test::bytes stream = backtrace_test::xz_stream(
      backtrace_test::lzma2_lzma_chunks(text, properties[data[0] >> 3 & 3]), text, 1);
  unsigned char *out = nullptr;
  size_t out_size = 0;
  if (!framewalk::decode_xz(state, reinterpret_cast<const unsigned char *>(stream.data()),
                            stream.size(), nullptr, nullptr, &out, &out_size) ||
      out_size != text.size() || std::memcmp(out, text.data(), out_size) != 0)
    std::abort();
  framewalk::free_decode_buffer(state, out, out_size, nullptr, nullptr);
}

} // namespace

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
  check_round_trip(state, data, size);
  return 0;
}
