// Callbacks of the backtrace fuzz targets: they touch every text the
// library hands over, so that a text running past its input shows up.
#pragma once

#include "backtrace/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fuzz_backtrace {

inline void ignore_error(void *, const char *message, int) {
  (void)std::strlen(message);
}

inline int check_frame(void *, uintptr_t, const char *file, int, const char *function) {
  if (file)
    (void)std::strlen(file);
  if (function)
    (void)std::strlen(function);
  return 0;
}

// Watches what a state maps during one decode: nothing may come near a
// claim the compressed bytes cannot produce. SLACK covers work tables and
// the allocator's own records.
class mapping_watch {
public:
  explicit mapping_watch(backtrace_state *state) : state_(state), before_(state->mapped_bytes) {
    state->mapped_peak = before_;
  }
  void check(uint64_t compressed_size, uint64_t expansion) const {
    constexpr uint64_t slack = uint64_t(1) << 20;
    const uint64_t grown = state_->mapped_peak - before_;
    if (grown > slack && (grown - slack) / expansion > compressed_size)
      std::abort();
  }

private:
  backtrace_state *state_;
  size_t before_;
};

} // namespace fuzz_backtrace
