// The stack walk over the language runtime's unwinder.
#include "backtrace/backtrace.h"
#include "backtrace/memory.h"

#include <unwind.h>

namespace {

struct capture_record {
  int skip;
  backtrace_state *state;
  frame_callback on_frame;
  error_callback on_error;
  void *data;
  int result;
  bool can_allocate;
};

_Unwind_Reason_Code unwind_frame_callback(_Unwind_Context *context, void *vrecord) {
  auto *record = static_cast<capture_record *>(vrecord);
  int before_instruction = 0;
  uintptr_t pc = _Unwind_GetIPInfo(context, &before_instruction);
  if (record->skip > 0) {
    --record->skip;
    return _URC_NO_REASON;
  }
  // A return address points after the call; the call itself is the line
  // that matters.
  if (!before_instruction)
    --pc;
  if (record->can_allocate)
    record->result =
        resolve_pc_to_lines(record->state, pc, record->on_frame, record->on_error, record->data);
  else
    record->result = record->on_frame(record->data, pc, nullptr, 0, nullptr);
  return record->result != 0 ? _URC_END_OF_STACK : _URC_NO_REASON;
}

} // namespace

// Kept out of line so that its own frame is the one the walk skips first.
[[gnu::noinline]] int capture_backtrace(backtrace_state *state, int skip, frame_callback on_frame,
                                        error_callback on_error, void *data) {
  capture_record record{skip + 1, state, on_frame, on_error, data, 0, false};
  // When no memory can be had, nothing can be read, but the bare pcs can
  // still be reported.
  if (void *probe = framewalk::block_alloc(state, 4096, nullptr, nullptr)) {
    framewalk::block_free(state, probe, 4096, nullptr, nullptr);
    record.can_allocate = true;
  }
  _Unwind_Backtrace(unwind_frame_callback, &record);
  return record.result;
}
