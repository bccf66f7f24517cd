// The preprocessor's hot foundations: interning identifiers as the lexer
// does, and converting source text between UTF forms.
#include "libpreproc/include/preproc.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The factor 7919 spreads the numbers, so the names share their first 11 characters and differ in
// tail and length: index 1 gives identifier_7919, index 2 gives identifier_15838. No two indexes
// give the same name.
std::vector<std::string> identifier_names(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; i++)
    names.push_back("identifier_" + std::to_string(i * 7919));
  return names;
}

void lookup_existing_identifiers(benchmark::State &state) {
  cpp_preprocessor *reader = cpp_new_reader(lang_cxx20, nullptr, nullptr, nullptr);
  const std::vector<std::string> names = identifier_names(std::size_t(state.range(0)));
  // This untimed pass enters the names beforehand, so the timed loop below measures finding
  // entries that exist and not creating them.
  for (const std::string &name : names)
    cpp_find_identifier(reader, reinterpret_cast<const unsigned char *>(name.data()),
                        std::uint32_t(name.size()));
  for (auto _ : state)
    for (const std::string &name : names)
      benchmark::DoNotOptimize(
          cpp_find_identifier(reader, reinterpret_cast<const unsigned char *>(name.data()),
                              std::uint32_t(name.size())));
  state.SetItemsProcessed(state.iterations() * std::int64_t(names.size()));
  cpp_delete_reader(reader);
}
BENCHMARK(lookup_existing_identifiers)->Arg(1000)->Arg(20000);

std::string mixed_text(std::size_t bytes) {
  std::string text;
  // Whole lines of 27 bytes are appended, so no character is cut in half and the text may run past
  // the size asked for: 65536 gives 2428 lines, 65556 bytes. A line holds UTF-8 sequences of one
  // to four bytes; the four-byte one becomes a surrogate pair in UTF-16.
  while (text.size() < bytes)
    text += "int caf\xc3\xa9 = 0; // \xe2\x82\xac \xf0\x9f\x98\x82\n";
  return text;
}

void convert_utf8(benchmark::State &state, const char *to) {
  const std::string text = mixed_text(std::size_t(state.range(0)));
  cpp_converter converter = cpp_make_converter(nullptr, to, "UTF-8");
  for (auto _ : state) {
    // Starting from an empty buffer puts the allocation of the result, and its release below,
    // inside the timing.
    cpp_conversion_buffer out = {nullptr, 0, 0};
    converter.func(converter.handle, reinterpret_cast<const unsigned char *>(text.data()),
                   text.size(), &out);
    benchmark::DoNotOptimize(out.text);
    free(out.text);
  }
  // The rate counts UTF-8 input bytes, so the UTF-16 and UTF-32 runs compare despite their
  // different output sizes.
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}
BENCHMARK_CAPTURE(convert_utf8, to_utf16, "UTF-16LE")->Arg(1 << 16);
BENCHMARK_CAPTURE(convert_utf8, to_utf32, "UTF-32BE")->Arg(1 << 16);

} // namespace
