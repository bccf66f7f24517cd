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

// Gives [START, END) back from its first 8-byte boundary on: after
// buffer_finish the buffer's base may sit anywhere, and a misaligned free
// block would later be handed out as misaligned memory.
void free_range(backtrace_state *state, unsigned char *start, unsigned char *end,
                error_callback on_error, void *data) {
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(start) + 7) & ~uintptr_t(7);
  const uintptr_t limit = reinterpret_cast<uintptr_t>(end);
  if (aligned < limit)
    block_free(state, reinterpret_cast<void *>(aligned), limit - aligned, on_error, data);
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
      free_range(state, buffer->base, buffer->base + buffer->used + buffer->spare, on_error, data);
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
  if (buffer->base)
    free_range(state, buffer->base + buffer->used, buffer->base + buffer->used + buffer->spare,
               on_error, data);
  buffer->spare = 0;
  if (buffer->used == 0)
    buffer->base = nullptr;
  return 1;
}

} // namespace framewalk
