// Specs files are outside input: read one from memory, then evaluate every
// spec it leaves in the store against a small fixed switch array, with the
// nesting limits in force and commands only echoed (-###).  A bad file
// ends the driver with a fatal error, so each input runs in a child
// process; only a child killed by a signal (a sanitizer report aborts) is
// a failure.
#include "builtin-specs.h"
#include "wox-compilers.h"
#include "wox-driver.h"
#include "wox-spec.h"
#include "wox-specs.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

extern "C" const char *__asan_default_options() {
  return "abort_on_error=1";
}
extern "C" const char *__ubsan_default_options() {
  return "abort_on_error=1:halt_on_error=1";
}

namespace {

const char *const names[] = {"-O2", "-c", "-mabi=lp64", "-Wall", "-fno-x", "-std=c++17", "-pipe"};

bool prepared = [] {
  for (const char *name : names)
    append_switch(name, 0, nullptr, true, true);
  const char *output[] = {"x.o", nullptr};
  append_switch("-o", 1, output, true, true);
  terminate_switches_and_inputs();
  set_current_input("dir/in.cc");
  init_compilers_table();
  verbose_only_flag = 1;
  return true;
}();

void evaluate_named(const char *, const char *text, bool) {
  if (text)
    evaluate_spec(text, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  pid_t child = fork();
  if (child < 0)
    return 0;
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    load_specs_text("fuzz.specs", reinterpret_cast<const char *>(data), size, false, true);
    for_each_named_spec(evaluate_named);
    evaluate_spec(link_command_spec, nullptr);
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status))
    __builtin_trap();
  return 0;
}
