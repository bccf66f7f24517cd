// The sanitizer names of -fsanitize= and its companions, their masks, and
// the parsing of sanitizer lists.
#pragma once

#include "libpreproc/include/line-map.h"
#include "options.h"

#include <cstddef>
#include <cstdint>

struct sanitizer_row {
  const char *name;
  size_t length;
  uint64_t mask;
  bool can_recover;
  bool can_trap;
};

inline constexpr size_t SANITIZER_COUNT = 34;
extern const sanitizer_row sanitizer_table[SANITIZER_COUNT];

// Bits of the sanitizer masks that the option handling names.
inline constexpr uint64_t SANITIZE_ADDRESS = 0x1;
inline constexpr uint64_t SANITIZE_USER_ADDRESS = 0x2;
inline constexpr uint64_t SANITIZE_KERNEL_ADDRESS = 0x4;
inline constexpr uint64_t SANITIZE_THREAD = 0x8;
inline constexpr uint64_t SANITIZE_LEAK = 0x10;
inline constexpr uint64_t SANITIZE_UNREACHABLE = 0x100;
inline constexpr uint64_t SANITIZE_RETURN = 0x800;
inline constexpr uint64_t SANITIZE_FLOAT_DIVIDE = 0x8000;
inline constexpr uint64_t SANITIZE_FLOAT_CAST = 0x10000;
inline constexpr uint64_t SANITIZE_BOUNDS_STRICT = 0x800000;
inline constexpr uint64_t SANITIZE_VPTR = 0x400000;
inline constexpr uint64_t SANITIZE_POINTER_COMPARE = 0x4000000;
inline constexpr uint64_t SANITIZE_POINTER_SUBTRACT = 0x8000000;
inline constexpr uint64_t SANITIZE_HWADDRESS = 0x10000000;
inline constexpr uint64_t SANITIZE_USER_HWADDRESS = 0x20000000;
inline constexpr uint64_t SANITIZE_KERNEL_HWADDRESS = 0x40000000;
inline constexpr uint64_t SANITIZE_SHADOW_CALL_STACK = 0x80000000;
inline constexpr uint64_t SANITIZE_MEMTAG_STACK = 0x100000000;
// Every undefined-behaviour check.
inline constexpr uint64_t SANITIZE_UNDEFINED_CHECKS = 0x3ffffe0;
// Those that can recover: all but "unreachable" and "return".
inline constexpr uint64_t SANITIZE_RECOVERABLE_CHECKS = 0x3fff6e0;
inline constexpr uint64_t SANITIZE_UNDEFINED_RECOVERABLE = 0x37e76e0;
// What "undefined" adds in a no_sanitize list.
inline constexpr uint64_t SANITIZE_UNDEFINED_NONDEFAULT = 0x818000;
inline constexpr uint64_t SANITIZE_NEVER_RECOVER =
    SANITIZE_THREAD | SANITIZE_LEAK | SANITIZE_UNREACHABLE | SANITIZE_RETURN |
    SANITIZE_SHADOW_CALL_STACK | SANITIZE_MEMTAG_STACK;

struct option_values;

// MASK changed by the comma-separated names of ARGUMENT for option CODE
// (-fsanitize=, -fsanitize-recover= or -fsanitize-trap=), added when VALUE
// is set and removed when not; unknown names are reported when COMPLAIN.
uint64_t parse_sanitizer_list(const char *argument, location_t loc, size_t code, uint64_t mask,
                              bool value, bool complain);
// The first row whose mask lies within the enabled mask of OPTS and
// contains every bit of BITS, or null.
const char *find_sanitizer_name(const option_values *opts, uint64_t bits);
// Reports the two sanitizers as incompatible when both are enabled.
void report_conflicting_sanitizer_options(const option_values *opts, location_t loc, uint64_t left,
                                          uint64_t right);
// The mask of a no_sanitize attribute's argument.
uint64_t parse_no_sanitize_list(const char *text);
