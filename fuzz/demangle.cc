// The whole demangler on untrusted names: reading and printing under any
// option bits, through the string and callback forms, and the structor
// queries. The first four bytes are the option word (little-endian), the
// rest the name.
#include "portability/demangle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct collected {
  std::string text;
};

void collect(const char *chunk, size_t length, void *context) {
  if (length > 255 || chunk[length] != '\0')
    __builtin_trap();
  static_cast<collected *>(context)->text.append(chunk, length);
}

// The string form and the callback form agree: the same text, or both fail.
void check_agreement(char *text, int status, const collected &chunks) {
  if ((text != nullptr) != (status != 0))
    __builtin_trap();
  if (text && chunks.text != text)
    __builtin_trap();
  std::free(text);
}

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

  collected itanium;
  int status = demangle_itanium_symbol_to_callback(text, options, collect, &itanium);
  check_agreement(demangle_itanium_symbol(text, options), status, itanium);

  collected java;
  status = demangle_java_symbol_to_callback(text, collect, &java);
  check_agreement(demangle_java_symbol(text), status, java);

  int constructor = constructor_kind_of(text);
  int destructor = destructor_kind_of(text);
  check_structor_kind(constructor);
  check_structor_kind(destructor);
  if (constructor != 0 && destructor != 0)
    __builtin_trap();
  return 0;
}
