// The second unit of the DWARF demo, linked into it or into a shared
// object of its own.
extern "C" int demo_mark(const char *tag);

extern "C" [[gnu::noinline, clang::disable_tail_calls]] int dwarf_demo_more(int v) {
  return demo_mark("more") + v; // @more
}
