// Least form of the spec language until its interpreter lands: a spec
// builds no command and runs nothing.  A compilers-table row cannot
// compile without it, so its spec fails the input with a "sorry"; any
// other spec succeeds, so that the link decision and its warnings behave
// as they will.
#include "diagnostic-core.h"
#include "wox-compilers.h"
#include "wox-spec.h"
#include "wox.h"

int do_spec(const char *spec) {
  if (current_compiler && spec == current_compiler->spec) {
    sorry("compiling %qs needs the spec language", current_input_name);
    return -1;
  }
  return 0;
}

void init_spec_evaluation() {}

int evaluate_self_spec(const char *, const char ***words, unsigned *count) {
  *words = nullptr;
  *count = 0;
  return 0;
}
