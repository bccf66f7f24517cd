// A program that reports its own facts for the backtrace tests:
//   backtrace-demo facts           NAME 0xOFFSET for each demo function
//                                  (address minus the program's load address)
//   backtrace-demo capture ROOT    the function name of each frame of a
//                                  capture from a known chain ("???" when
//                                  none), down to main, with separate debug
//                                  files looked up under ROOT
#include "backtrace/backtrace.h"
#include "backtrace/state.h"

#include <cstdio>
#include <cstring>
#include <link.h>

// A function of exactly 16 bytes, so that its size is known too.
asm(".text\n"
    ".globl demo_sized\n"
    ".type demo_sized, @function\n"
    "demo_sized:\n"
    "  ret\n"
    "  .fill 15, 1, 0x90\n"
    ".size demo_sized, 16\n");

extern "C" {
void demo_sized();

int print_function(void *, uintptr_t, const char *, int, const char *function) {
  std::printf("%s\n", function ? function : "???");
  return function && std::strcmp(function, "main") == 0;
}

void print_error(void *, const char *message, int errnum) {
  std::fprintf(stderr, "error: %s (%d)\n", message, errnum);
}

[[gnu::noinline, clang::disable_tail_calls]] int demo_inner(backtrace_state *state) {
  const int result = capture_backtrace(state, 0, print_function, print_error, nullptr);
  asm volatile("" ::: "memory");
  return result;
}

[[gnu::noinline, clang::disable_tail_calls]] int demo_outer(backtrace_state *state) {
  const int result = demo_inner(state);
  asm volatile("" ::: "memory");
  return result;
}
}

namespace {

int first_object_base(dl_phdr_info *info, size_t, void *data) {
  *static_cast<uintptr_t *>(data) = info->dlpi_addr;
  return 1;
}

} // namespace

[[clang::disable_tail_calls]] int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "facts") == 0) {
    uintptr_t base = 0;
    dl_iterate_phdr(first_object_base, &base);
    const struct {
      const char *name;
      uintptr_t address;
    } facts[] = {{"demo_inner", uintptr_t(&demo_inner)},
                 {"demo_outer", uintptr_t(&demo_outer)},
                 {"demo_sized", uintptr_t(&demo_sized)}};
    for (const auto &fact : facts)
      std::printf("%s 0x%lx\n", fact.name, (unsigned long)(fact.address - base));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "capture") == 0) {
    backtrace_state *state = create_backtrace_state(nullptr, 0, print_error, nullptr);
    if (!state)
      return 1;
    framewalk::set_debug_root(state, argv[2]);
    const int result = demo_outer(state);
    asm volatile("" ::: "memory");
    return result == 1 ? 0 : 1;
  }
  std::fprintf(stderr, "usage: backtrace-demo facts | capture DEBUG-ROOT\n");
  return 2;
}
