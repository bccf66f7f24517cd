// AMASS_WOX_OPTIONS comes from the environment of whoever started the
// program: any well-formed list must split into words that quote back into
// the same words, and a malformed one must be recognised as such before the
// reader would end the program.
#include "opts-amass.h"
#include "opts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    init_option_obstack();
    return true;
  }();
  (void)ready;
  const std::string text(reinterpret_cast<const char *>(data),
                         strnlen(reinterpret_cast<const char *>(data), size));
  if (!amass_wox_options_valid_p(text.c_str()))
    return 0;
  void *mark = obstack_current_base(&opts_obstack);
  int count = -1;
  char **words = split_amass_wox_options(text.c_str(), &opts_obstack, &count);
  if (count < 0 || words[count] != nullptr)
    __builtin_trap();
  // Quoting the words again and splitting the result gives them back.
  std::string list;
  for (int i = 0; i < count; i++) {
    list += " '";
    for (const char *p = words[i]; *p; p++)
      list += *p == '\'' ? std::string("'\\''") : std::string(1, *p);
    list += "'";
  }
  int again = -1;
  char **copies = split_amass_wox_options(list.c_str(), &opts_obstack, &again);
  if (again != count)
    __builtin_trap();
  for (int i = 0; i < count; i++)
    if (std::strcmp(words[i], copies[i]) != 0)
      __builtin_trap();
  // The words live in one copy each split made; it starts at the first word.
  if (count > 0) {
    std::free(words[0]);
    std::free(copies[0]);
  }
  obstack_free_to(&opts_obstack, mark);
  return 0;
}
