// Throughput of the two text modes of the preprocessor: directives-only
// processing, which scans raw text for what can hide a '#', and
// traditional mode, which copies each line with macros replaced as text.
// The source mixes comments, literals, splices, macro invocations and
// conditionals, line after line.
#include "../tests/libpreproc/pp-text-reader.h"
#include "libpreproc/traditional-internal.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string generate_source(int lines) {
  std::string text = "#define OBJ value + 1\n#define F(a, b) ((a) * (b) + OBJ)\n"
                     "#define S(x) \"x\"\n";
  for (int line = 0; line < lines; line++) {
    const std::string n = std::to_string(line);
    text += "int v" + n + " = F(" + n + ", OBJ) /* a # comment */ + 1'000 + S(it's " + n +
            ");\n";
    text += "const char *s" + n + " = \"text # \\\" here\"; // line comment\n";
    if (line % 8 == 0)
      text += "#if " + n + " % 3\nint three" + n + ";\n#else\nint other" + n + ";\n#endif\n";
    if (line % 16 == 0)
      text += "long call" + n + " = F(\n  1,\n  2) \\\n  + 3;\n";
  }
  return text;
}

void ignore_task(cpp_preprocessor *, cpp_dironly_task, void *, ...) {}

// Reads TEXT in the mode MODE sets: 0 directives-only, 1 traditional.
void read_source(const std::string &text, int mode) {
  pp_text_reader reader(lang_cxx17);
  cpp_option_block *o = reader.options();
  o->directives_only = mode == 0;
  o->traditional = mode == 1;
  reader.start();
  reader.enter_text(text.data(), text.size());
  if (mode == 0) {
    cpp_directive_only_process(reader.get(), nullptr, ignore_task);
    return;
  }
  std::size_t produced = 0;
  while (_cpp_read_trad_line(reader.get())) {
    const unsigned char *base = nullptr;
    std::size_t length = 0;
    _cpp_trad_output(reader.get(), &base, &length);
    produced += length;
  }
  benchmark::DoNotOptimize(produced);
}

void BM_text_mode(benchmark::State &state) {
  const std::string text = generate_source(int(state.range(1)));
  for (auto _ : state)
    read_source(text, int(state.range(0)));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_text_mode)->ArgNames({"traditional", "lines"})->Args({0, 2000})->Args({1, 2000});

} // namespace

BENCHMARK_MAIN();
