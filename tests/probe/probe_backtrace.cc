// Subcommands for the backtrace library: backtrace, symbolize, symbol.
// Words and output: docs/probe.md, section "Backtrace library".
#include "probe.h"

#include "backtrace/backtrace.h"
#include "backtrace/elf-reader.h"
#include "backtrace/symbols.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <link.h>

namespace {

// Drives the backtrace library from the command line, either on this process's own stack or on
// addresses in a given file. The backtrace command captures through a fixed chain of functions,
// while symbolize and symbol share one loop that opens the file and looks up the addresses after
// it. Results arrive through callbacks that print to standard output; library errors go to
// standard error. Capture and line lookup both print through print_frame, whose state travels
// behind the data pointer.
void print_error(void *, const char *message, int errnum) {
  std::fprintf(stderr, "wox-probe: %s (error %d)\n", message, errnum);
}

struct frame_counter {
  long stop; // 0: never
  long seen;
};

int print_frame(void *data, uintptr_t pc, const char *filename, int lineno, const char *function) {
  std::printf("0x%lx %s\n\t%s:%d\n", (unsigned long)pc, function ? function : "???",
              filename ? filename : "???", lineno);
  auto *counter = static_cast<frame_counter *>(data);
  // The count is raised before the comparison, so it is at least 1 and a stop of 0 does not match.
  // With stop 2 the first frame returns 0 and the second returns 7.
  return ++counter->seen == counter->stop ? 7 : 0;
}

int first_object_base(dl_phdr_info *info, size_t, void *data) {
  *static_cast<uintptr_t *>(data) = info->dlpi_addr;
  // A nonzero return ends dl_iterate_phdr after the first object, the main program. Its load
  // address is what relates a printed pc to an address within the file.
  return 1;
}

bool parse_number(const char *word, unsigned long long *value) {
  // The base is chosen here and passed explicitly, so a leading zero does not mean octal: 010 is
  // ten and 0x10 is sixteen.
  const bool hex = word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const char *digits = hex ? word + 2 : word;
  // strtoull would also take blanks, a sign (negating the number), a
  // second 0x after the first, and a number past 64 bits, which it clamps:
  // only digits may follow.
  if (!*digits)
    return false;
  for (const char *c = digits; *c; ++c)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(*c)) : *c >= '0' && *c <= '9'))
      return false;
  char *end = nullptr;
  // strtoull sets errno only on failure, so a stale ERANGE would reject a good number.
  errno = 0;
  *value = std::strtoull(digits, &end, hex ? 16 : 10);
  return *end == '\0' && errno != ERANGE;
}

} // namespace

// The chain the backtrace subcommand captures from. Kept apart from one
// another (no tail calls, only the middle one inlined) so that each stays
// a frame of its own on the stack.
extern "C" {
[[gnu::noinline, clang::disable_tail_calls]] int wox_probe_bt_capture(backtrace_state *state,
                                                                      int skip, void *data) {
  const int result = capture_backtrace(state, skip, print_frame, print_error, data);
  // Work left after the call keeps it out of tail position, so this function's frame is still on
  // the stack during the capture.
  asm volatile("" ::: "memory");
  return result;
}

// Inlined into wox_probe_bt_middle, this function has no machine frame of its own; only debug
// information can tell the two apart.
[[gnu::always_inline, clang::disable_tail_calls]] inline int
wox_probe_bt_inline(backtrace_state *state, int skip, void *data) {
  const int result = wox_probe_bt_capture(state, skip, data);
  asm volatile("" ::: "memory");
  return result;
}

[[gnu::noinline, clang::disable_tail_calls]] int wox_probe_bt_middle(backtrace_state *state,
                                                                     int skip, void *data) {
  const int result = wox_probe_bt_inline(state, skip, data);
  asm volatile("" ::: "memory");
  return result;
}

[[gnu::noinline, clang::disable_tail_calls]] int wox_probe_bt_outer(backtrace_state *state,
                                                                    int skip, void *data) {
  const int result = wox_probe_bt_middle(state, skip, data);
  asm volatile("" ::: "memory");
  return result;
}
}

PROBE_COMMAND(backtrace, "[--exe PATH] [SKIP [STOP]]") {
  const char *executable = nullptr;
  size_t next = 0;
  if (args.size() >= 2 && std::strcmp(args[0], "--exe") == 0) {
    executable = args[1];
    next = 2;
  }
  unsigned long long skip = 0;
  unsigned long long stop = 0;
  // Each index is tested against the size before it is read, and a missing SKIP or STOP stays 0. A
  // lone --exe is not taken as an option above and fails here as a number.
  if (args.size() > next + 2 || (args.size() > next && !parse_number(args[next], &skip)) ||
      (args.size() > next + 1 && !parse_number(args[next + 1], &stop)))
    return probe::usage_error("backtrace");
  backtrace_state *state = create_backtrace_state(executable, 0, print_error, nullptr);
  if (!state)
    return 1;
  uintptr_t base = 0;
  dl_iterate_phdr(first_object_base, &base);
  std::printf("base 0x%lx\n", (unsigned long)base);
  frame_counter counter{long(stop), 0};
  const int result = wox_probe_bt_outer(state, int(skip), &counter);
  std::printf("result %d\n", result);
  return 0;
}

namespace {

void print_symbol(void *, uintptr_t pc, const char *symname, uintptr_t symval, uintptr_t symsize) {
  std::printf("0x%lx %s 0x%lx %lu\n", (unsigned long)pc, symname ? symname : "???",
              (unsigned long)symval, (unsigned long)symsize);
}

// Reads FILE of ARGS and runs LOOKUP for every address after it.
int look_up_addresses(std::span<char *const> args, const char *command,
                      int (*lookup)(backtrace_state *, uintptr_t)) {
  const char *debug_root = "/usr/lib/debug";
  size_t next = 0;
  if (args.size() >= 2 && std::strcmp(args[0], "--debug-root") == 0) {
    debug_root = args[1];
    next = 2;
  }
  if (args.size() <= next)
    return probe::usage_error(command);
  backtrace_state *state = create_backtrace_state(nullptr, 0, print_error, nullptr);
  if (!state || !framewalk::init_file_reader(state, args[next], debug_root, print_error, nullptr))
    return 1;
  int status = 0;
  for (size_t i = next + 1; i < args.size(); ++i) {
    unsigned long long value = 0;
    uintptr_t address = 0;
    // Numbers are tried first; a word such as 12ab, or a number past 64 bits, is then looked up as
    // a symbol name.
    if (parse_number(args[i], &value)) {
      address = uintptr_t(value);
    } else if (!framewalk::find_symbol_by_name(state, args[i], &address)) {
      std::fprintf(stderr, "wox-probe: no symbol %s\n", args[i]);
      // An unknown name makes the exit status 1, but the remaining addresses are still looked up.
      status = 1;
      continue;
    }
    lookup(state, address);
  }
  return status;
}

} // namespace

PROBE_COMMAND(symbolize, "[--debug-root DIR] FILE ADDRESS...") {
  return look_up_addresses(args, "symbolize", [](backtrace_state *state, uintptr_t pc) {
    frame_counter counter{0, 0};
    return resolve_pc_to_lines(state, pc, print_frame, print_error, &counter);
  });
}

PROBE_COMMAND(symbol, "[--debug-root DIR] FILE ADDRESS...") {
  return look_up_addresses(args, "symbol", [](backtrace_state *state, uintptr_t pc) {
    return resolve_pc_to_symbol(state, pc, print_symbol, print_error, nullptr);
  });
}
