// A source in another character set, converted through iconv as it is
// read, against the same text in UTF-8, which needs no conversion: 16 MiB
// of accented text in a comment, then one declaration.
//
// Target: the Latin-1 form takes at most twice the time of the UTF-8 form
// (compare the two rows).
#include "../tests/libpreproc/pp-memory-files.h"
#include "libpreproc/include/preproc.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t comment_bytes = std::size_t(16) << 20;

// The comment's text: "caf" and an e with acute accent, in Latin-1 (one
// byte) or UTF-8 (two), repeated to about comment_bytes.
std::string source(bool latin1) {
  const std::string word = latin1 ? std::string("caf\xe9 ") : std::string("caf\xc3\xa9 ");
  std::string text = "/* ";
  while (text.size() < comment_bytes)
    text += word;
  text += "*/\nint x;\n";
  return text;
}

void preprocess(benchmark::State &state, bool latin1) {
  const std::string text = source(latin1);
  for (auto _ : state) {
    pp_memory_files memory;
    memory.add("main.c", text);
    pp_text_reader reader(lang_zebc17);
    if (latin1)
      reader.options()->input_charset = "ISO-8859-1";
    if (!memory.open_main(reader, "main.c")) {
      state.SkipWithError("main.c not found");
      break;
    }
    std::size_t tokens = 0;
    while (cpp_next_token(reader.get())->type != CPP_EOF)
      tokens++;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_latin1_through_iconv(benchmark::State &state) {
  preprocess(state, true);
}
BENCHMARK(BM_latin1_through_iconv)->Unit(benchmark::kMillisecond);

void BM_same_text_in_utf8(benchmark::State &state) {
  preprocess(state, false);
}
BENCHMARK(BM_same_text_in_utf8)->Unit(benchmark::kMillisecond);

} // namespace
