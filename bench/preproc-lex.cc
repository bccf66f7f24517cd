// Lexing a generated source to the end: line cleaning, the scanner's
// switch, identifier hashing and comment skipping, on a text shaped like
// ordinary code and on one full of splices and comments.
#include "../tests/libpreproc/pp-text-reader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The counter gives every copy of the function a new name, while its other identifiers repeat; the
// lexer thus meets both new and known identifiers.
std::string code_like(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; i++)
    text += "static int function_" + std::to_string(i) +
            "(const char *name, unsigned long count) {\n"
            "  /* Count the characters of the name. */\n"
            "  for (unsigned long i = 0; i < count; ++i) // bounded\n"
            "    if (name[i] == '\\n' || name[i] >= 0x7f) return -1;\n"
            "  return \"done\"[0] + 1.5e+3;\n}\n";
  return text;
}

// In the generated text each definition covers four physical lines joined by three
// backslash-newlines, one of them right after a comment. The copies are identical, which the
// language allows as a redefinition.
std::string spliced(std::size_t size) {
  std::string text;
  while (text.size() < size)
    text += "#define LONG_MACRO(a, b) \\\n  ((a) + \\\n   (b)) /* what? */ \\\n  + 1\n";
  return text;
}

// A new lexer for each iteration keeps identifiers and other state from carrying over, at the
// price of timing its setup and destruction too. The options are finalized before the text is
// entered.
void lex_text(benchmark::State &state, const std::string &source) {
  for (auto _ : state) {
    pp_text_reader lexer(lang_cxx20);
    lexer.finalize();
    lexer.enter_text(source.data(), source.size(), "bench.c", LC_ENTER);
    std::size_t tokens = 0;
    // The end-of-file token stops the loop and is not counted.
    while (_cpp_lex_token(lexer.get())->type != CPP_EOF)
      tokens++;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}

void BM_lex_code(benchmark::State &state) {
  // The temporary string lives until lex_text returns, so the source is built once, outside the
  // timed loop.
  lex_text(state, code_like(std::size_t(state.range(0))));
}
BENCHMARK(BM_lex_code)->Arg(1 << 16)->Arg(1 << 20);

void BM_lex_spliced(benchmark::State &state) {
  lex_text(state, spliced(std::size_t(state.range(0))));
}
BENCHMARK(BM_lex_spliced)->Arg(1 << 20);

void BM_search_line(benchmark::State &state,
                    const unsigned char *(*search)(const unsigned char *)) {
  std::string line(std::size_t(state.range(0)), 'x');
  line += "\n";
  // The search should stop at the newline before these; the extra 16 bytes keep a search that
  // reads in blocks inside the string. For 80 the first newline is at offset 80 and the string
  // holds 97 bytes.
  line += std::string(16, '\n');
  const auto *text = reinterpret_cast<const unsigned char *>(line.data());
  for (auto _ : state)
    benchmark::DoNotOptimize(search(text));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK_CAPTURE(BM_search_line, portable, _cpp_search_line_portable)->Arg(80)->Arg(4000);
// Both variants are called through the same function pointer parameter, so the call costs them
// alike.
BENCHMARK_CAPTURE(BM_search_line, chosen, _cpp_search_line)->Arg(80)->Arg(4000);

} // namespace
