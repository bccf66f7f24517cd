// Mangled names come from symbol tables of any program: the reader must end
// with a result on any text, under every option, and every tree it builds
// prints the same way each time it is printed.
#include "demangle-render-checks.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  for (int options : {int(demangle_with_parameters), int(demangle_types_too),
                      demangle_with_parameters | demangle_java_style | demangle_verbose,
                      demangle_with_parameters | demangle_no_recursion_limit}) {
    fuzz_demangle::render_check check{text.c_str(), nullptr};
    demangle_parse(text.c_str(), options, fuzz_demangle::check_renders, &check);
  }
  // A name is a constructor or a destructor, never both.
  if (constructor_kind_of(text.c_str()) != 0 && destructor_kind_of(text.c_str()) != 0)
    __builtin_trap();
  return 0;
}
