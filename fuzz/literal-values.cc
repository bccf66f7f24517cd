// String literals and character constants come from any source: their
// interpretation, counting and substring ranges must stay in bounds and
// agree with one another, whatever escapes and names the text holds.
#include "libpreproc/include/preproc.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool quiet(cpp_preprocessor *, int, int, rich_location *, const char *, va_list *) {
  return true;
}

const char *const prefixes[] = {"", "L", "u", "U", "u8"};
const cpp_token_kind string_kinds[] = {CPP_STRING, CPP_WSTRING, CPP_STRING16, CPP_STRING32,
                                       CPP_UTF8STRING};
const cpp_token_kind char_kinds[] = {CPP_CHAR, CPP_WCHAR, CPP_CHAR16, CPP_CHAR32, CPP_UTF8CHAR};
const std::int32_t languages[] = {lang_stdc89, lang_zebc17, lang_stdc23, lang_cxx98, lang_cxx23};

} // namespace

// Byte 0 picks the prefix, the quote, raw or not and the language; byte 1
// the options; the rest is the literal's body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  const unsigned prefix = data[0] % 5;
  const bool character = data[0] & 0x08;
  const bool raw = !character && (data[0] & 0x10);
  cpp_preprocessor *reader =
      cpp_new_reader(languages[(data[0] >> 5) % 5], nullptr, nullptr, nullptr);
  cpp_reader_callbacks(reader)->report_diagnostic = quiet;
  cpp_option_block *o = cpp_reader_options(reader);
  o->pedantic = data[1] & 1;
  o->target_big_endian = data[1] & 2;
  o->wchar_bits = data[1] & 4 ? 16 : 32;
  o->unsigned_char = data[1] & 8;
  o->c11_c23_compat = data[1] & 16 ? 1 : -1;
  o->warn_traditional = data[1] & 32;
  cpp_finalize_options(reader);
  cpp_setup_conversions(reader);

  const std::string body(reinterpret_cast<const char *>(data + 2), size - 2);
  std::string spelling = prefixes[prefix];
  if (raw)
    spelling += "R\"(" + body + ")\"";
  else if (character)
    spelling += "'" + body + "'";
  else
    spelling += "\"" + body + "\"";
  const cpp_token_kind kind = character ? char_kinds[prefix] : string_kinds[prefix];
  cpp_token token = {};
  token.type = kind;
  token.val.str = {std::uint32_t(spelling.size()),
                   reinterpret_cast<const unsigned char *>(spelling.data())};

  cpp_byte_string result;
  if (cpp_interpret_string(reader, &token.val.str, 1, &result, kind)) {
    if (result.len == 0)
      __builtin_trap();
    free(result.text);
  }
  cpp_count_literal_characters(reader, token.val.str, kind);
  if (character) {
    unsigned seen;
    bool is_unsigned;
    cpp_evaluate_char_constant(reader, token, &seen, &is_unsigned);
  } else if (kind == CPP_STRING || kind == CPP_UTF8STRING) {
    // With the identity converter every output byte gets a range.
    cpp_literal_location_reader locations(1000, 1);
    cpp_substring_range_list ranges;
    cpp_byte_string interpreted;
    if (!cpp_string_literal_ranges(reader, &token.val.str, &locations, 1, &ranges, kind) &&
        cpp_interpret_string(reader, &token.val.str, 1, &interpreted, kind)) {
      if (ranges.count() != interpreted.len)
        __builtin_trap();
      free(interpreted.text);
    }
  }
  cpp_delete_reader(reader);
  return 0;
}
