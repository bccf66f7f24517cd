// pp-numbers and character names come from any source: classifying a
// number and reading its value must stay in bounds, and name lookups must
// answer for any bytes.
#include "libpreproc/include/preproc.h"

#include <cstdint>
#include <string>

namespace {

bool quiet(cpp_preprocessor *, int, int, rich_location *, const char *, va_list *) {
  return true;
}

const std::int32_t languages[] = {lang_stdc89, lang_zebc17, lang_stdc2y, lang_cxx11, lang_cxx26};

} // namespace

// Byte 0 picks the language and options; the rest is the spelling, which
// also goes to the character-name lookups and the identifier check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  cpp_preprocessor *reader = cpp_new_reader(languages[data[0] % 5], nullptr, nullptr, nullptr);
  cpp_reader_callbacks(reader)->report_diagnostic = quiet;
  cpp_option_block *o = cpp_reader_options(reader);
  o->digit_separators = data[0] & 8;
  o->precision = data[0] & 16 ? 128 : data[0] & 32 ? 32 : 64;
  o->user_defined_literals = data[0] & 64;
  o->pedantic = data[0] & 128;
  cpp_finalize_options(reader);

  const std::string spelling(reinterpret_cast<const char *>(data + 1), size - 1);
  cpp_token token = {};
  token.type = CPP_NUMBER;
  token.val.str = {std::uint32_t(spelling.size()),
                   reinterpret_cast<const unsigned char *>(spelling.data())};
  const unsigned char *ud_suffix = nullptr;
  const std::uint32_t flags = cpp_classify_number(reader, token, &ud_suffix, 0);
  if (ud_suffix && (ud_suffix < token.val.str.text || ud_suffix > token.val.str.text + size - 1))
    __builtin_trap();
  if ((flags & CPP_NUM_CATEGORY) == CPP_NUM_INTEGER) {
    const cpp_wide_number n = cpp_interpret_integer(reader, token, flags);
    // Bits above the precision stay zero.
    const unsigned __int128 value = (static_cast<unsigned __int128>(n.high) << 64) | n.low;
    if (o->precision < 128 && (value >> o->precision) != 0)
      __builtin_trap();
  }

  const auto length = std::uint32_t(spelling.size());
  cpp_lookup_character_name(spelling.data(), length, cpp_unicode_name_tree(), nullptr);
  char canonical[cpp_character_name_buffer_size];
  cpp_lookup_loose_character_name(spelling.data(), length, canonical);
  cpp_is_valid_identifier(reader, reinterpret_cast<const unsigned char *>(spelling.c_str()));
  cpp_delete_reader(reader);
  return 0;
}
