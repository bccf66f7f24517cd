// The one contract check of subsystems 2 to 9: a broken precondition is an
// internal error, never a user-facing message.
#pragma once

// Reports an internal error naming the source file, line and function, and
// ends the process.
[[noreturn]] void report_assertion_failure(const char *file, int line, const char *function);

// Reports ERROR_TEXT as an error and then INTERNAL_ERROR_TEXT as an internal
// error, and ends the process: for checks that can say what went wrong.
[[noreturn]] void report_contract_failure(const char *error_text, const char *internal_error_text);

// The core library sits below the diagnostics engine, so it reports
// contract failures through these hooks, which the engine installs when it
// sets up its global context. Without them (in a program that carries no
// engine) the failure is printed plainly and the process aborts. A hook
// that returns is followed by the same abort.
struct contract_failure_hooks {
  void (*assertion)(const char *file, int line, const char *function);
  void (*failure)(const char *error_text, const char *internal_error_text);
};

// Installs HOOKS (which must live until exit); null restores the plain
// reports.
void set_contract_failure_hooks(const contract_failure_hooks *hooks);

#define wox_assert(EXPR) ((EXPR) ? (void)0 : report_assertion_failure(__FILE__, __LINE__, __func__))

// Marks a path that a correct caller never reaches.
#define wox_unreachable() report_assertion_failure(__FILE__, __LINE__, __func__)
