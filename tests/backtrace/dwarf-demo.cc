// A program whose own debug information the DWARF tests read, built with
// several debugging-format versions and options. Calls made at lines
// marked "@TAG" record their return addresses:
//   dwarf-demo            TAG OBJECT 0xOFFSET for each recorded call (OBJECT
//                         "-" for the program itself, else the shared
//                         object's path; OFFSET from its load address)
//   dwarf-demo capture    the frames of a stack capture at each recorded
//                         call: "capture TAG", then "FUNCTION FILE:LINE"
//                         lines down to main
#include "backtrace/backtrace.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <link.h>

extern "C" int dwarf_demo_more(int v);

namespace {

struct demo_record {
  const char *tag;
  uintptr_t pc;
};

demo_record records[8];
int record_count;
backtrace_state *capture_state;

int print_frame(void *, uintptr_t, const char *file, int line, const char *function) {
  std::printf("%s %s:%d\n", function ? function : "???", file ? file : "???", line);
  return function && std::strcmp(function, "main") == 0;
}

void print_error(void *, const char *message, int errnum) {
  std::printf("error %s %d\n", message, errnum);
}

struct object_search {
  uintptr_t pc;
  const char *name;
  uintptr_t base;
};

int find_object(dl_phdr_info *info, size_t, void *data) {
  auto *search = static_cast<object_search *>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD && search->pc - start < segment.p_memsz) {
      search->name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "-";
      search->base = info->dlpi_addr;
      return 1;
    }
  }
  return 0;
}

} // namespace

extern "C" [[gnu::noinline, clang::disable_tail_calls]] int demo_mark(const char *tag) {
  const uintptr_t pc = uintptr_t(__builtin_return_address(0)) - 1;
  if (capture_state) {
    std::printf("capture %s\n", tag);
    capture_backtrace(capture_state, 1, print_frame, print_error, nullptr);
  }
  if (record_count < 8)
    records[record_count++] = {tag, pc};
  asm volatile("" ::: "memory");
  return 1;
}

namespace demo_space {

template <class T> struct box {
  T value;
  [[gnu::always_inline]] inline int twice() {
    return demo_mark("method_inline") + int(value) * 2; // @method_inline
  }
  [[gnu::noinline, clang::disable_tail_calls]] int out_of_line();
};

template <class T> int box<T>::out_of_line() {
  return twice() + 1; // @out_of_line_call
}

} // namespace demo_space

[[gnu::always_inline]] inline int level_two(int v) {
  return demo_mark("level_two") + v; // @level_two
}

[[gnu::always_inline]] inline int level_one(int v) {
  return level_two(v) * 3; // @level_one_call
}

[[gnu::noinline, clang::disable_tail_calls]] int demo_top(int v) {
  return level_one(v) + 1; // @top_call
}

[[clang::disable_tail_calls]] int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "capture") == 0)
    capture_state = create_backtrace_state(nullptr, 0, print_error, nullptr);
  int total = demo_top(1); // @main_top
  demo_space::box<int> b{3};
  total += b.out_of_line();    // @main_method
  total += dwarf_demo_more(2); // @main_more
  if (!capture_state)
    for (int i = 0; i < record_count; ++i) {
      object_search search{records[i].pc, nullptr, 0};
      dl_iterate_phdr(find_object, &search);
      std::printf("%s %s 0x%lx\n", records[i].tag, search.name ? search.name : "?",
                  (unsigned long)(records[i].pc - search.base));
    }
  return total > 0 ? 0 : 1;
}
