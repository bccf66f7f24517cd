// Buffers the decoders fill, taken in whole pages: a fresh mapping then
// leaves no tail behind on the allocator's short free list, and a large
// buffer goes straight back to the system when it is freed. Free a buffer
// with the size it was asked for with.
#pragma once

#include "backtrace/memory.h"

namespace framewalk {

inline size_t decode_buffer_size(size_t size) {
  const size_t page = page_size();
  return size > SIZE_MAX - (page - 1) ? size : (size + page - 1) & ~(page - 1);
}

inline void *alloc_decode_buffer(backtrace_state *state, size_t size, error_callback on_error,
                                 void *data) {
  return block_alloc(state, decode_buffer_size(size), on_error, data);
}

inline void free_decode_buffer(backtrace_state *state, void *buffer, size_t size,
                               error_callback on_error, void *data) {
  block_free(state, buffer, decode_buffer_size(size), on_error, data);
}

} // namespace framewalk
