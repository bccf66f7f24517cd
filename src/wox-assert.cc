// Contract failures of the libraries below the diagnostics engine: plain
// reports until the engine installs its own.
#include "wox-assert.h"

#include <cstdio>
#include <cstdlib>

namespace {

void print_assertion(const char *file, int line, const char *function) {
  std::fprintf(stderr, "internal compiler error: in %s, at %s:%d\n", function, file, line);
}

void print_failure(const char *error_text, const char *internal_error_text) {
  std::fprintf(stderr, "error: %s\ninternal compiler error: %s\n", error_text, internal_error_text);
}

constexpr contract_failure_hooks plain_hooks = {print_assertion, print_failure};

// Never null, so the reporters call through it unchecked. It starts out as a constant address, so
// a failure while other globals are being constructed is still printed.
const contract_failure_hooks *installed_hooks = &plain_hooks;

} // namespace

void set_contract_failure_hooks(const contract_failure_hooks *hooks) {
  installed_hooks = hooks ? hooks : &plain_hooks;
}

void report_assertion_failure(const char *file, int line, const char *function) {
  installed_hooks->assertion(file, line, function);
  // Reached when the hook returns: the function is declared noreturn, so a failed check must not
  // come back to its caller.
  std::abort();
}

void report_contract_failure(const char *error_text, const char *internal_error_text) {
  installed_hooks->failure(error_text, internal_error_text);
  std::abort();
}
