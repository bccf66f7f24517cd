// The one contract check of subsystems 2 to 9: a broken precondition is an
// internal error, never a user-facing message.
#pragma once

// Reports an internal error naming the source file, line and function, and
// ends the process. Until the diagnostics context exists it prints the
// message and aborts.
[[noreturn]] void report_assertion_failure(const char *file, int line, const char *function);

#define wox_assert(EXPR)                                                                    \
  ((EXPR) ? (void)0 : report_assertion_failure(__FILE__, __LINE__, __func__))

// Marks a path that a correct caller never reaches.
#define wox_unreachable() report_assertion_failure(__FILE__, __LINE__, __func__)
