// Include guards over a generated corpus of N headers: two thirds guarded
// by #ifndef G, which the file layer remembers, and one third by
// #if !defined(G) && 1, which it cannot, so those are read again and
// skipped whole. The headers sit beside the main file. Each body includes
// two headers before it (so none is included while it is open), holds a
// skipped group whose directive lines carry built-ins, pastes and
// wrong-count calls, and uses __COUNTER__ and macro calls in live text; the
// main file includes every header twice.
//
// Targets: every #ifndef-guarded header entered once (counter
// "ifndef_enters_max" stays 1), every body printed once (counter "bodies"
// equals N), and linear time: 4x the headers in at most 5x the time
// (Complexity reports the fit; compare the 64 and 256 rows, 256 and 1024).
#include "../tests/libpreproc/pp-memory-files.h"
#include "libpreproc/include/preproc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string header_name(int i) {
  return "h" + std::to_string(i) + ".h";
}

std::string header_text(int i) {
  const std::string n = std::to_string(i);
  std::string text = i % 3 == 2 ? "#if !defined(G" + n + ") && 1\n" : "#ifndef G" + n + "\n";
  text += "#define G" + n + "\n";
  // Only headers before this one: no header is included while it is open.
  for (int step : {7, 13})
    if (i > 0)
      text += "#include \"" + header_name((i * step + 1) % i) + "\"\n";
  text += "#if 0\n#define SKIPPED" + n + " __LINE__ cat(s, " + n + ") F(1, 2)\n";
  text += "#include __FILE__\n#error never __COUNTER__\n#elif __has_include(<none.h>)\n";
  text += "#line __LINE__\n#endif\n";
  text += "int body" + n + " = __COUNTER__ + F(" + n + ") + cat(v, " + n + ");\n";
  text += "#endif\n";
  return text;
}

struct corpus {
  explicit corpus(int count) {
    main_text = "#define F(x) (x)\n#define cat(a, b) a##b\n";
    for (int pass = 0; pass < 2; pass++)
      for (int i = 0; i < count; i++)
        main_text += "#include \"" + header_name(i) + "\"\n";
    for (int i = 0; i < count; i++) {
      names.push_back(header_name(i));
      texts.push_back(header_text(i));
    }
  }
  std::string main_text;
  std::vector<std::string> names, texts;
};

// Enters per file, counted from the file-change callback.
std::vector<int> *enters_seen = nullptr;

void count_enter(cpp_preprocessor *, const ordinary_line_map *ordinary) {
  if (!ordinary || !enters_seen)
    return;
  if (ordinary->reason != LC_ENTER || !ordinary->file_name)
    return;
  const char *slash = std::strrchr(ordinary->file_name, '/');
  int index = -1;
  if (std::sscanf(slash ? slash + 1 : ordinary->file_name, "h%d.h", &index) == 1 && index >= 0 &&
      std::size_t(index) < enters_seen->size())
    (*enters_seen)[std::size_t(index)]++;
}

void BM_include_guards(benchmark::State &state) {
  const int count = int(state.range(0));
  const corpus files(count);
  std::vector<int> enters;
  int bodies = 0;
  for (auto _ : state) {
    pp_memory_files memory;
    memory.add("main.c", files.main_text);
    for (int i = 0; i < count; i++)
      memory.add(files.names[std::size_t(i)], files.texts[std::size_t(i)]);
    pp_text_reader reader(lang_zebc17);
    enters.assign(std::size_t(count), 0);
    enters_seen = &enters;
    cpp_reader_callbacks(reader.get())->on_file_change = count_enter;
    if (!memory.open_main(reader, "main.c")) {
      state.SkipWithError("main.c not found");
      break;
    }
    bodies = 0;
    for (const cpp_token *token; (token = cpp_next_token(reader.get()))->type != CPP_EOF;)
      if (token->type == CPP_NAME &&
          std::strncmp(cpp_node_name(token->val.ident.node), "body", 4) == 0)
        bodies++;
    enters_seen = nullptr;
  }
  int ifndef_max = 0;
  for (int i = 0; i < count; i++)
    if (i % 3 != 2)
      ifndef_max = std::max(ifndef_max, enters[std::size_t(i)]);
  state.counters["ifndef_enters_max"] = ifndef_max;
  state.counters["bodies"] = bodies;
  state.SetComplexityN(count);
}
BENCHMARK(BM_include_guards)->RangeMultiplier(4)->Range(64, 1024)->Complexity(benchmark::oN);

} // namespace
