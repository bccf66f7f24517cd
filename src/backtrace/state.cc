// The state and the two lookups that read the executable on first use.
#include "backtrace/state.h"

#include "backtrace/executable-path.h"
#include "backtrace/memory.h"
#include "backtrace/symbols.h"

#include <cstring>

// Only the pointer to the name is stored, so the string must outlive the state. Fields not set
// here start as zero or null, including both resolvers.
backtrace_state *create_backtrace_state(const char *executable_name, int multi_threaded,
                                        error_callback on_error, void *data) {
  // The allocator needs a state to work on before the real one exists.
  backtrace_state local{};
  local.executable_name = executable_name;
  local.multi_threaded = multi_threaded;
  local.debug_root = framewalk::default_debug_root;
  auto *state =
      static_cast<backtrace_state *>(framewalk::block_alloc(&local, sizeof local, on_error, data));
  if (!state)
    return nullptr;
  // The copy waits until after the allocation so that bookkeeping block_alloc left in local moves
  // into the real state.
  std::memcpy(state, &local, sizeof local);
  return state;
}

int resolve_pc_to_lines(backtrace_state *state, uintptr_t pc, frame_callback on_frame,
                        error_callback on_error, void *data) {
  if (!framewalk::init_lines_resolver(state, on_error, data,
                                      framewalk::default_executable_candidates()))
    return 0;
  // In a multi-threaded state this acquire load also makes visible what was written before the
  // matching release store.
  return framewalk::load_shared(state, &state->lines_resolver)(state, pc, on_frame, on_error, data);
}

int resolve_pc_to_symbol(backtrace_state *state, uintptr_t pc, symbol_callback on_symbol,
                         error_callback on_error, void *data) {
  if (!framewalk::init_lines_resolver(state, on_error, data,
                                      framewalk::default_executable_candidates()))
    return 0;
  // The resolver returns nothing, so 1 means only that a lookup ran; with symbol_lookup, a miss
  // arrives as a null name.
  framewalk::load_shared(state, &state->symbol_resolver)(state, pc, on_symbol, on_error, data);
  return 1;
}
