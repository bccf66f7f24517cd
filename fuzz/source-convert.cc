// Source files and literals arrive in any bytes: converting them must
// either succeed or fail cleanly, always leave a terminated, padded buffer,
// and the built-in UTF rows must give back what they were given.
#include "libpreproc/charset-width.h"
#include "libpreproc/include/preproc.h"
#include "portability/alloc-or-die.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char *const charsets[] = {"UTF-8",    "UTF-16LE", "UTF-16BE",   "UTF-32LE",
                                "UTF-32BE", "utf-8",    "ISO-8859-1", "IBM1047"};
constexpr std::size_t charset_count = sizeof charsets / sizeof charsets[0];

void check_source_buffer(const char *charset, const uint8_t *data, size_t size) {
  auto *buffer = static_cast<unsigned char *>(malloc_or_die(size + 1));
  if (size)
    std::memcpy(buffer, data, size);
  unsigned char *to_free;
  std::size_t length;
  unsigned char *text =
      cpp_convert_source_buffer(nullptr, charset, buffer, size + 1, size, &to_free, &length);
  if (!text) {
    if (to_free || length)
      __builtin_trap();
    return;
  }
  const bool ends_in_cr = length && text[length - 1] == '\r';
  if (text[length] != (ends_in_cr ? '\r' : '\n'))
    __builtin_trap();
  for (std::size_t i = 1; i < 16; i++)
    if (text[length + i] != 0)
      __builtin_trap();
  free(to_free);
}

// Valid UTF-8 survives a trip through UTF-16 or UTF-32 and back. The
// converters also take the long forms of values above U+10FFFF, which the
// wide forms cannot carry back, so only strictly valid text is checked.
void check_round_trip(const char *wide, const uint8_t *data, size_t size) {
  if (!cpp_valid_utf8_p(reinterpret_cast<const char *>(data), size))
    return;
  cpp_converter there = cpp_make_converter(nullptr, wide, "UTF-8");
  cpp_converter back = cpp_make_converter(nullptr, "UTF-8", wide);
  cpp_conversion_buffer middle = {nullptr, 0, 0}, out = {nullptr, 0, 0};
  if (there.func(there.handle, data, size, &middle)) {
    if (!back.func(back.handle, middle.text, middle.length, &out))
      __builtin_trap();
    if (out.length != size || (size && std::memcmp(out.text, data, size) != 0))
      __builtin_trap();
  }
  free(middle.text);
  free(out.text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const char *charset = charsets[data[0] % charset_count];
  check_source_buffer(charset, data + 1, size - 1);
  check_round_trip(data[0] & 1 ? "UTF-16BE" : "UTF-32LE", data + 1, size - 1);
  return 0;
}
