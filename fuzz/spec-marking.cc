// Spec texts come from specs files too: walking any text for the switches
// it names must stay inside the text, and marking only ever validates.
#include "wox-driver.h"

#include <cstdint>
#include <string>

namespace {

const char *const names[] = {"-O2", "-O0", "-Wall", "-Wno-all", "-fno-x", "-fx", "-o", "-c", "-E"};

bool prepared = [] {
  for (const char *name : names)
    append_switch(name, 0, nullptr, false, name[1] != 'f');
  terminate_switches_and_inputs();
  return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  for (int i = 0; i < n_switches; i++) {
    switches[i].validated = false;
    switches[i].live_flags = 0;
  }
  // Only up to the first NUL, as a C string.
  mark_switches_in_spec_text(text.c_str(), size & 1);
  for (int i = 0; i < n_switches; i++)
    if (switch_is_live(i, 2) && (switches[i].live_flags & ~SWITCH_LIVE))
      __builtin_trap();
  return 0;
}
