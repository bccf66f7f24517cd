#include "backtrace/growable-buffer.h"

#include "backtrace/memory.h"

#include <cerrno>
#include <cstring>

namespace framewalk {
namespace {

// The size of the new memory when BUFFER needs N more bytes: generous for
// a first allocation, doubling below a page, whole pages above; 0 when the
// size would overflow.
size_t next_size(const growable_buffer &buffer, size_t n) {
  if (buffer.used == 0)
    return n > SIZE_MAX / 16 ? 0 : 16 * n;
  if (n > SIZE_MAX / 4 - buffer.used)
    return 0;
  const size_t total = buffer.used + n;
  const size_t page = page_size();
  if (total < page)
    return 2 * total < page ? 2 * total : page;
  return (2 * total + page - 1) & ~(page - 1);
}

} // namespace

void *buffer_grow(backtrace_state *state, size_t n, error_callback on_error, void *data,
                  growable_buffer *buffer) {
  if (buffer->spare < n) {
    const size_t size = next_size(*buffer, n);
    if (size == 0) {
      if (on_error)
        on_error(data, "mmap", ENOMEM);
      return nullptr;
    }
    unsigned char *base = static_cast<unsigned char *>(block_alloc(state, size, on_error, data));
    if (!base)
      return nullptr;
    if (buffer->base) {
      std::memcpy(base, buffer->base, buffer->used);
      block_free(state, buffer->base, buffer->used + buffer->spare, on_error, data);
    }
    buffer->base = base;
    buffer->spare = size - buffer->used;
  }
  void *fresh = buffer->base + buffer->used;
  buffer->used += n;
  buffer->spare -= n;
  return fresh;
}

void *buffer_finish(backtrace_state *, growable_buffer *buffer, error_callback, void *) {
  void *finished = buffer->base;
  buffer->base += buffer->used;
  buffer->used = 0;
  return finished;
}

int buffer_release(backtrace_state *state, growable_buffer *buffer, error_callback on_error,
                   void *data) {
  const size_t kept = (buffer->used + 7) & ~size_t(7);
  const size_t total = buffer->used + buffer->spare;
  if (buffer->base && kept < total)
    block_free(state, buffer->base + kept, total - kept, on_error, data);
  buffer->spare = 0;
  if (buffer->used == 0)
    buffer->base = nullptr;
  return 1;
}

} // namespace framewalk
