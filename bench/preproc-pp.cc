// Preprocessing throughput of the whole pipeline: a generated project of
// guarded headers full of object-like, function-like and variadic macros
// and conditionals, included from a main file that expands them line after
// line. The files are held in memory so that the file system adds nothing.
#include "../tests/libpreproc/pp-memory-files.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The files of a project with HEADERS headers; the main file comes first.
std::vector<std::pair<std::string, std::string>> generate_project(int headers) {
  std::vector<std::pair<std::string, std::string>> files;
  std::string main = "#include \"common.h\"\n";
  for (int k = 0; k < headers; k++) {
    const std::string n = std::to_string(k);
    const std::string previous = std::to_string(k / 2);
    std::string text = "#ifndef H" + n + "_H\n#define H" + n + "_H\n";
    if (k > 0)
      text += "#include \"h" + previous + ".h\"\n";
    text += "#define V" + n + " (" + n + " + V_BASE)\n";
    text += "#define F" + n + "(a, b) ((a) * V" + n + " + CAT(b, _" + n + "))\n";
    text += "#define S" + n + "(first, ...) first(STR(__VA_ARGS__) __VA_OPT__(,) __VA_ARGS__)\n";
    text += "#if defined(H" + previous + "_H) && V" + n + " > 10\nint big_" + n + " = F" + n +
            "(1, x);\n#elif V" + n + " % 2\nint odd_" + n + " = F" + n +
            "(2, y);\n#else\nint even_" + n + ";\n#endif\n";
    text += "#ifdef UNDEFINED_" + n + "\nskipped F" + n + "(1, 2) \"text\" 'c' 1.5e+3\n" +
            "#if nested\n#endif\n#endif\n#endif\n";
    files.emplace_back("h" + n + ".h", std::move(text));
    main += "#include \"h" + n + ".h\"\n";
  }
  for (int line = 0; line < headers * 8; line++) {
    const std::string k = std::to_string(line % headers);
    const std::string j = std::to_string((line * 7) % headers);
    main += "x" + std::to_string(line) + " = F" + k + "(V" + j + ", n) + S" + k +
            "(call, a, b + c, \"s\") - XCAT(V, " + j + ");\n";
    if (line % 4 == 0)
      main += "#if V" + k + " * 2 > V" + j + "\nwide();\n#else\nnarrow();\n#endif\n";
  }
  files.insert(files.begin(), {"main.c", std::move(main)});
  files.emplace_back("common.h", "#pragma once\n#define V_BASE 3\n#define CAT(a, b) a ## b\n"
                                 "#define XCAT(a, b) CAT(a, b)\n#define STR(...) #__VA_ARGS__\n");
  return files;
}

void BM_preprocess_project(benchmark::State &state) {
  const auto project = generate_project(int(state.range(0)));
  std::int64_t bytes = 0;
  for (const auto &file : project)
    bytes += std::int64_t(file.second.size());
  std::int64_t tokens = 0;
  for (auto _ : state) {
    pp_memory_files files;
    for (const auto &[name, text] : project)
      files.add(name, text);
    pp_text_reader reader(lang_zebc23);
    if (!files.open_main(reader, "main.c")) {
      state.SkipWithError("the main file did not open");
      return;
    }
    while (cpp_next_token(reader.get())->type != CPP_EOF)
      tokens++;
    cpp_finish_reader(reader.get(), nullptr, nullptr);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
  state.SetItemsProcessed(tokens);
}
BENCHMARK(BM_preprocess_project)->Arg(16)->Arg(256);

} // namespace

BENCHMARK_MAIN();
