// Multilib texts come from specs files: any well-formed set of texts must
// select and print without reading outside them, and the table printed
// ends with a complete line.
#include "wox-driver.h"
#include "wox-multilib.h"
#include "wox-specs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace builtin_specs;

const char *const names[] = {"-m32", "-mbe", "-mabi=ilp32", "-EB", "-mfoo"};

bool prepared = [] {
  for (const char *name : names)
    append_switch(name, 0, nullptr, false, true);
  terminate_switches_and_inputs();
  return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Seven texts separated by NUL bytes: select, matches, exclusions, reuse,
  // options, defaults, extra.
  std::vector<std::string> texts(7);
  size_t which = 0;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0) {
      if (++which == texts.size())
        break;
    } else {
      texts[which] += char(data[i]);
    }
  }
  const static_spec_id ids[] = {
      spec_multilib,         spec_multilib_matches,  spec_multilib_exclusions, spec_multilib_reuse,
      spec_multilib_options, spec_multilib_defaults, spec_multilib_extra};
  for (size_t i = 0; i < texts.size(); i++)
    set_static_spec(ids[i], texts[i].c_str(), false);
  reset_multilib_state();
  if (multilib_texts_well_formed()) {
    select_multilib_directories();
    char *printed = nullptr;
    size_t length = 0;
    FILE *saved = stdout;
    stdout = open_memstream(&printed, &length);
    print_multilib_info();
    std::fclose(stdout);
    stdout = saved;
    // Every printed entry ends its line (words may hold newlines of
    // their own, so lines are not counted).
    if (length && printed[length - 1] != '\n')
      __builtin_trap();
    std::free(printed);
  }
  set_static_spec(spec_multilib_options, "", false);
  set_static_spec(spec_multilib_extra, "", false);
  build_multilib_option_strings();
  return 0;
}
