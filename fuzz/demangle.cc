// The whole demangler on untrusted names: reading and printing under any
// option bits, through the string and callback forms, a tree printed
// twice and agreeing with what the entry points printed, and the structor
// queries. The first four bytes are the option word (little-endian), the
// rest the name.
#include "demangle-render-checks.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

void check_structor_kind(int kind) {
  if (kind < 0 || kind > 5)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4)
    return 0;
  uint32_t word = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                  uint32_t(data[3]) << 24;
  int options = int(word);
  std::string name(reinterpret_cast<const char *>(data + 4), size - 4);
  const char *text = name.c_str();

  std::string itanium;
  int status = demangle_itanium_symbol_to_callback(text, options, fuzz_demangle::collect, &itanium);
  fuzz_demangle::check_agreement(demangle_itanium_symbol(text, options), status, itanium);
  fuzz_demangle::entry_point_result printed{status, itanium, std::strlen(text)};
  fuzz_demangle::render_check check{text, &printed};
  demangle_parse(text, options, fuzz_demangle::check_renders, &check);

  std::string java;
  status = demangle_java_symbol_to_callback(text, fuzz_demangle::collect, &java);
  fuzz_demangle::check_agreement(demangle_java_symbol(text), status, java);

  int constructor = constructor_kind_of(text);
  int destructor = destructor_kind_of(text);
  check_structor_kind(constructor);
  check_structor_kind(destructor);
  if (constructor != 0 && destructor != 0)
    __builtin_trap();
  return 0;
}
