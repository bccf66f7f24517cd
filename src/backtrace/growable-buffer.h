// A buffer that grows at its end, for arrays whose length is known only
// once they are read; the zero record is an empty buffer.
#pragma once

#include "backtrace/state.h"

namespace framewalk {

struct growable_buffer {
  unsigned char *base;
  size_t used;
  size_t spare;
};

// N fresh bytes at the end of BUFFER, or null when memory runs out (the
// buffer is then unchanged). Earlier pointers into the buffer go stale.
void *buffer_grow(backtrace_state *state, size_t n, error_callback on_error, void *data,
                  growable_buffer *buffer);

// The used bytes as a block of their own; the spare bytes stay for the
// buffer's next contents.
void *buffer_finish(backtrace_state *state, growable_buffer *buffer, error_callback on_error,
                    void *data);

// Gives the spare bytes back. Returns 1.
int buffer_release(backtrace_state *state, growable_buffer *buffer, error_callback on_error,
                   void *data);

} // namespace framewalk
