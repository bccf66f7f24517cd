// Literal values on the preprocessor's hot paths: interpreting string
// literals with escapes, classifying numbers and reading their values,
// and looking up character names.
#include "libpreproc/include/preproc.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool quiet(cpp_preprocessor *, int, int, rich_location *, const char *, va_list *) {
  return true;
}

// Returns a reader the caller must release with cpp_delete_reader. The callback is installed
// first, so that a diagnostic from the later steps is silenced too, and the conversions are set up
// once the options are final.
cpp_preprocessor *make_reader() {
  cpp_preprocessor *reader = cpp_new_reader(lang_cxx23, nullptr, nullptr, nullptr);
  cpp_reader_callbacks(reader)->report_diagnostic = quiet;
  cpp_finalize_options(reader);
  cpp_setup_conversions(reader);
  return reader;
}

// The token borrows the characters of the text: the string must outlive it and must not change
// meanwhile. The remaining fields are zero.
cpp_token token_of(cpp_token_kind kind, const std::string &text) {
  cpp_token token = {};
  token.type = kind;
  token.val.str = {std::uint32_t(text.size()),
                   reinterpret_cast<const unsigned char *>(text.data())};
  return token;
}

// The kind must agree with the prefix, as CPP_STRING32 does with U, because the text is a full
// spelling with prefix and quotes.
void interpret_string(benchmark::State &state, cpp_token_kind kind, const char *prefix) {
  cpp_preprocessor *reader = make_reader();
  std::string text = std::string(prefix) + "\"";
  // The doubled backslashes leave the escapes spelled out in the text, so a piece of 32 bytes
  // mixes plain runs, simple, hexadecimal and universal character escapes, and raw UTF-8. For 64
  // and no prefix, the length goes 1, 33, 65, and the closing quote makes it 66.
  while (text.size() < std::size_t(state.range(0)))
    text += "plain text \\n\\t\\x41\\u00e9 caf\xc3\xa9 ";
  text += "\"";
  // Built after the closing quote is added, since appending could move the characters and leave
  // the token with a dangling pointer.
  const cpp_token token = token_of(kind, text);
  for (auto _ : state) {
    cpp_byte_string result;
    cpp_interpret_string(reader, &token.val.str, 1, &result, kind);
    free(result.text);
  }
  // Counts the bytes of the spelling, not of the interpreted result, which takes four bytes per
  // character for char32.
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
  cpp_delete_reader(reader);
}
BENCHMARK_CAPTURE(interpret_string, narrow, CPP_STRING, "")->Arg(64)->Arg(65536);
BENCHMARK_CAPTURE(interpret_string, char32, CPP_STRING32, "U")->Arg(65536);

void classify_and_interpret_numbers(benchmark::State &state) {
  cpp_preprocessor *reader = make_reader();
  // Nine spellings cover octal, decimal, hexadecimal and binary integers, a suffix, digit
  // separators and two floating forms.
  const std::string spellings[] = {"0",        "42",       "0x7fffffffULL", "1234567890123456789",
                                   "0b101010", "3.14159f", "0x1.8p-3",      "1'000'000",
                                   "077"};
  for (auto _ : state)
    for (const std::string &s : spellings) {
      const cpp_token token = token_of(CPP_NUMBER, s);
      const std::uint32_t flags = cpp_classify_number(reader, token, nullptr, 0);
      // The category bits are masked out of the flags first. 3.14159f and 0x1.8p-3 are floating,
      // so they are classified but not evaluated; both still count as items below.
      if ((flags & CPP_NUM_CATEGORY) == CPP_NUM_INTEGER)
        benchmark::DoNotOptimize(cpp_interpret_integer(reader, token, flags));
    }
  state.SetItemsProcessed(state.iterations() * std::int64_t(std::size(spellings)));
  cpp_delete_reader(reader);
}
BENCHMARK(classify_and_interpret_numbers);

void lookup_character_names(benchmark::State &state) {
  // Besides listed names, the CJK and Hangul entries are ones that Unicode derives by rule, from
  // the code point or from the syllable's parts.
  const char *const names[] = {"LATIN SMALL LETTER A WITH GRAVE",
                               "GREEK CAPITAL LETTER OMEGA",
                               "CJK UNIFIED IDEOGRAPH-4E00",
                               "HANGUL SYLLABLE GAG",
                               "SNOWMAN",
                               "ZERO WIDTH SPACE"};
  for (auto _ : state)
    for (const char *name : names)
      benchmark::DoNotOptimize(cpp_lookup_character_name(name, std::uint32_t(std::strlen(name)),
                                                         cpp_unicode_name_tree(), nullptr));
  state.SetItemsProcessed(state.iterations() * std::int64_t(std::size(names)));
}
BENCHMARK(lookup_character_names);

void lookup_loose_character_names(benchmark::State &state) {
  // Loose matching ignores case, spaces and most hyphens, so the second name stands for ZERO WIDTH
  // SPACE. The third is the special case: HANGUL JUNGSEONG OE and HANGUL JUNGSEONG O-E are
  // different characters, told apart by the hyphen alone.
  const char *const names[] = {"latin small letter a with grave", "zero-width space",
                               "hangul jungseong oe"};
  // One buffer serves all the lookups, and its contents are not read here.
  char canonical[cpp_character_name_buffer_size];
  for (auto _ : state)
    for (const char *name : names)
      benchmark::DoNotOptimize(
          cpp_lookup_loose_character_name(name, std::uint32_t(std::strlen(name)), canonical));
  state.SetItemsProcessed(state.iterations() * std::int64_t(std::size(names)));
}
BENCHMARK(lookup_loose_character_names);

} // namespace
