// ELF files come from outside: any image must be read or refused without
// faulting, and lookups afterwards must stay inside it. The image is read
// from memory, without separate debug files.
#include "backtrace/elf-reader.h"
#include "backtrace/symbols.h"

#include <cstdint>
#include <cstring>

#include "backtrace-checks.h"

namespace {

using fuzz_backtrace::check_frame;
using fuzz_backtrace::ignore_error;

void check_symbol(void *, uintptr_t, const char *name, uintptr_t, uintptr_t) {
  if (name)
    (void)std::strlen(name);
}

// Addresses worth looking up: the start, middle and last byte of the first
// symbols, and a few that no image is likely to cover.
void look_up_addresses(backtrace_state *state) {
  const auto *module = static_cast<const framewalk::module_symbols *>(state->symbol_resolver_data);
  uintptr_t probes[] = {0, 1, 0x1000, UINTPTR_MAX};
  for (uintptr_t pc : probes) {
    resolve_pc_to_symbol(state, pc, check_symbol, ignore_error, nullptr);
    resolve_pc_to_lines(state, pc, check_frame, ignore_error, nullptr);
  }
  for (; module; module = module->next)
    for (size_t i = 0; i < module->count && i < 64; ++i) {
      const framewalk::symbol_table_entry &entry = module->symbols[i];
      for (uintptr_t pc :
           {entry.address, entry.address + entry.size / 2, entry.address + entry.size - 1}) {
        resolve_pc_to_symbol(state, pc, check_symbol, ignore_error, nullptr);
        resolve_pc_to_lines(state, pc, check_frame, ignore_error, nullptr);
      }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static backtrace_state *state = [] {
    backtrace_state *made = create_backtrace_state(nullptr, 0, nullptr, nullptr);
    framewalk::set_debug_files(made, false);
    return made;
  }();
  if (!state)
    return 0;
  if (framewalk::init_image_reader(state, data, size, ignore_error, nullptr))
    look_up_addresses(state);
  framewalk::forget_image(state);
  return 0;
}
