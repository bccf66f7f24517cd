// Command lines come from users, @files and specs files: any argument
// vector must decode and prune without a crash, and every decoded option
// must be well formed, and the vector is only read (its owner, an @file's
// vector for one, frees the words it holds).  The first byte chooses the class mask; the rest is
// cut into elements at NUL bytes.
#include "opts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned masks[] = {
    OPTION_DRIVER,
    OPTION_COMMON | OPTION_TARGET | LANG_C,
    OPTION_COMMON | OPTION_TARGET | LANG_CXX | LANG_FORTRAN,
    ~0u,
};

void check(const decoded_option &d) {
  bool pseudo = d.code >= OPTION_COUNT;
  if ((pseudo && d.code > SPECIAL_INPUT_FILE) || d.code == OPTION_COUNT || !d.command_line_text ||
      d.canonical_count < 1 || d.canonical_count > 4)
    __builtin_trap();
  if (d.code != SPECIAL_IGNORE && d.code != SPECIAL_REMOVED)
    for (size_t i = 0; i < d.canonical_count; i++)
      if (!d.canonical[i])
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    init_option_obstack();
    return true;
  }();
  (void)ready;
  if (size == 0 || size > 4096)
    return 0;
  unsigned mask = masks[data[0] % (sizeof masks / sizeof *masks)];
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  std::vector<const char *> argv = {"fuzz"};
  for (size_t start = 0; start <= text.size() && argv.size() < 64;) {
    argv.push_back(text.c_str() + start);
    size_t end = text.find('\0', start);
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  unsigned argc = unsigned(argv.size());
  argv.push_back(nullptr);

  // Everything decoding makes goes on the options obstack; give it back.
  void *mark = obstack_new_object(&opts_obstack, 1);
  const std::vector<const char *> before = argv;
  decoded_option *decoded;
  unsigned count;
  decode_argv_options(argc, argv.data(), mask, &decoded, &count);
  if (argv != before)
    __builtin_trap();
  for (unsigned i = 0; i < count; i++)
    check(decoded[i]);
  std::free(gen_command_line_string(decoded, count));
  std::free(decoded);
  obstack_free_to(&opts_obstack, mark);
  return 0;
}
