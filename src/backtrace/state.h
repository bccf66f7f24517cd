// The state record behind backtrace_state and the pieces every file of the
// library shares: resolver types and the atomic accessors that matter only
// when several threads use one state.
#pragma once

#include "backtrace/backtrace.h"

#include <cstddef>

namespace framewalk {

struct free_block;
struct spilled_block;
struct kept_buffer;

// Maps a pc to file, line and function through the resolver's data.
using lines_resolver_fn = int (*)(backtrace_state *state, uintptr_t pc, frame_callback on_frame,
                                  error_callback on_error, void *data);
// Maps a pc to the symbol covering it.
using symbol_resolver_fn = void (*)(backtrace_state *state, uintptr_t pc, symbol_callback on_symbol,
                                    error_callback on_error, void *data);

// Where separate debug files are looked up by build ID and as a last resort
// for debug links.
inline constexpr const char *default_debug_root = "/usr/lib/debug";

} // namespace framewalk

struct backtrace_state {
  const char *executable_name;
  int multi_threaded;
  void *reserved;
  framewalk::lines_resolver_fn lines_resolver;
  void *lines_resolver_data;
  framewalk::symbol_resolver_fn symbol_resolver;
  void *symbol_resolver_data;
  int init_failed;
  int alloc_lock;
  framewalk::free_block *free_blocks;
  // Freed blocks the free list has no room for, kept (outside the blocks
  // themselves) until they are merged with their neighbours and whole free
  // pages go back to the system.
  framewalk::spilled_block *spilled;
  size_t spilled_count;
  size_t spilled_capacity;
  size_t spilled_since_merge; // bytes
  // Bytes mapped from the system and not yet given back, and the most
  // there ever were (a test seam may lower it to watch one call).
  size_t mapped_bytes;
  size_t mapped_peak;
  // Expanded debug sections and decoded mini debug information, which
  // live as long as the symbols and DWARF read from them.
  framewalk::kept_buffer *kept_buffers;
  // Test seams: the drivers keep the defaults (default_debug_root, lookups
  // on).
  const char *debug_root;
  bool no_debug_files;
};

namespace framewalk {

// Test seams: where separate debug files are looked for, and whether they
// are looked for at all.
inline void set_debug_root(backtrace_state *state, const char *root) {
  state->debug_root = root;
}
inline void set_debug_files(backtrace_state *state, bool on) {
  state->no_debug_files = !on;
}

// Loads and stores of fields that other threads may touch: atomic with
// acquire/release ordering in multi-threaded states, plain otherwise.
template <class T> T load_shared(const backtrace_state *state, T *field) {
  if (state->multi_threaded)
    return __atomic_load_n(field, __ATOMIC_ACQUIRE);
  return *field;
}

template <class T> void store_shared(const backtrace_state *state, T *field, T value) {
  if (state->multi_threaded)
    __atomic_store_n(field, value, __ATOMIC_RELEASE);
  else
    *field = value;
}

} // namespace framewalk
