// A source in another character set, converted through iconv as it is
// read, against the same text in UTF-8, which needs no conversion: 4 and
// 16 MiB of accented text in a comment, then one declaration.
//
// Targets: the conversion is linear (the 16 MiB rows take at most 5x the
// 4 MiB rows; the output once grew by a fixed step, which made it
// quadratic in the reallocations' copies). For the whole program
// (wox-probe pp with --opt=input_charset=ISO-8859-1 on 20 MB) the Latin-1
// form takes at most twice the time of the UTF-8 form; in process the rows
// below are dominated by iconv's own per-byte work.
#include "../tests/libpreproc/pp-memory-files.h"
#include "libpreproc/include/preproc.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The comment's text: "caf" and an e with acute accent, in Latin-1 (one
// byte) or UTF-8 (two), repeated to about COMMENT_BYTES.
std::string source(bool latin1, std::size_t comment_bytes) {
  const std::string word = latin1 ? std::string("caf\xe9 ") : std::string("caf\xc3\xa9 ");
  std::string text = "/* ";
  while (text.size() < comment_bytes)
    text += word;
  text += "*/\nint x;\n";
  return text;
}

void preprocess(benchmark::State &state, bool latin1) {
  const std::string text = source(latin1, std::size_t(state.range(0)) << 20);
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
BENCHMARK(BM_latin1_through_iconv)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_same_text_in_utf8(benchmark::State &state) {
  preprocess(state, false);
}
BENCHMARK(BM_same_text_in_utf8)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
