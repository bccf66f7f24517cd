// Directive lines: #if expressions with their operator stack and two-word
// arithmetic, and #define with its parameter and body checks, over
// generated sources made only of such lines.
#include "../tests/libpreproc/fresh-line-table.h"
#include "libpreproc/include/preproc.h"
#include "libpreproc/lex-internal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool quiet(cpp_preprocessor *, int, int, rich_location *, const char *, va_list *) {
  return true;
}

std::string conditions(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; i++)
    text += "#if (" + std::to_string(i) + " * 3 + 7) % 5 == 2 || defined NAME_" +
            std::to_string(i) + " && (1 << 40) / 3 > 'a' ? -1 : ~0u >> 3\n#else\n#endif\n";
  return text;
}

std::string definitions(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; i++)
    text += "#define MACRO_" + std::to_string(i) +
            "(first, second, ...) ((first) ## _x + #second __VA_OPT__(, __VA_ARGS__))\n";
  return text;
}

void run_directives(benchmark::State &state, const std::string &source) {
  for (auto _ : state) {
    fresh_line_table table;
    cpp_preprocessor *reader = cpp_new_reader(lang_zebc23, nullptr, table.get(), nullptr);
    cpp_reader_callbacks(reader)->report_diagnostic = quiet;
    cpp_finalize_options(reader);
    cpp_setup_conversions(reader);
    auto *text = static_cast<unsigned char *>(std::malloc(source.size() + 16));
    std::memcpy(text, source.data(), source.size());
    std::memset(text + source.size(), '\n', 16);
    cpp_input_buffer *buffer = cpp_push_input_buffer(reader, text, source.size(), false);
    buffer->to_free = text;
    _cpp_do_file_change(reader, LC_ENTER, "bench.c", 1, 0);
    benchmark::DoNotOptimize(_cpp_lex_token(reader)->type);
    cpp_delete_reader(reader);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}

void BM_if_expressions(benchmark::State &state) {
  run_directives(state, conditions(std::size_t(state.range(0))));
}
BENCHMARK(BM_if_expressions)->Arg(1 << 16)->Arg(1 << 20);

void BM_definitions(benchmark::State &state) {
  run_directives(state, definitions(std::size_t(state.range(0))));
}
BENCHMARK(BM_definitions)->Arg(1 << 16)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
