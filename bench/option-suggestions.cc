// The candidate list behind "did you mean" and --completion=: building it
// once, one completion pass over it, and one suggestion.
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "opt-suggestions.h"
#include "opts-handler.h"
#include "opts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void build_and_complete(benchmark::State &state) {
  for (auto _ : state) {
    option_suggester suggester;
    auto_vec<char *> out;
    suggester.get_completions("-fsani", out);
    for (char *completion : out)
      std::free(completion);
    benchmark::DoNotOptimize(suggester.candidates());
  }
}
BENCHMARK(build_and_complete);

void complete_on_a_built_list(benchmark::State &state) {
  option_suggester suggester;
  auto_vec<char *> warm;
  suggester.get_completions("-W", warm);
  for (char *completion : warm)
    std::free(completion);
  for (auto _ : state) {
    auto_vec<char *> out;
    suggester.get_completions("-Wno-", out);
    for (char *completion : out)
      std::free(completion);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * suggester.candidates()->length());
}
BENCHMARK(complete_on_a_built_list);

void suggest(benchmark::State &state) {
  option_suggester suggester;
  suggester.suggest_option("Wall");
  for (auto _ : state)
    benchmark::DoNotOptimize(suggester.suggest_option("fsanitize=adress"));
}
BENCHMARK(suggest);

// One-letter typos of real options, the commonest unknown option: every
// 40th candidate with one letter in its middle changed.  The closest
// candidate is the option itself, two half-edits away, wherever it is in
// the list.
void suggest_one_letter_typos(benchmark::State &state) {
  option_suggester suggester;
  suggester.suggest_option("Wall");
  std::vector<std::string> typos;
  const vec<const char *> &candidates = *suggester.candidates();
  for (unsigned i = 0; i < candidates.length(); i += 40) {
    std::string typo = candidates[i];
    if (typo.size() < 4)
      continue;
    char &middle = typo[typo.size() / 2];
    middle = middle == 'q' ? 'z' : 'q';
    typos.push_back(typo);
  }
  for (auto _ : state)
    for (const std::string &typo : typos)
      benchmark::DoNotOptimize(suggester.suggest_option(typo.c_str()));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(typos.size()));
}
BENCHMARK(suggest_one_letter_typos);

// Unknown -Werror= arguments through the common handler: N of them cost
// one build of the process's list (made by the first iteration) plus N
// lookups, so the time per iteration grows with N at the rate of a lookup.
void unknown_werror_arguments(benchmark::State &state) {
  if (!global_context->get_reference_printer()) {
    progname = "bench";
    global_context->initialize(OPTION_COUNT);
  }
  init_option_obstack();
  option_values opts, set;
  init_options_struct(&opts, &set);
  const char *elements[] = {"-Werror=unusd", nullptr};
  decoded_option decoded;
  decode_cmdline_option(elements, LANG_C | OPTION_COMMON, &decoded);
  option_handlers handlers = {nullptr, nullptr, nullptr, 0, {}};
  // The errors go nowhere while the loop runs.
  std::fflush(stderr);
  int saved_stderr = dup(STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDERR_FILENO);
  for (auto _ : state)
    for (int64_t i = 0; i < state.range(0); ++i)
      common_handle_option(&opts, &set, &decoded, LANG_C, diagnostics::kind::unspecified, 0,
                           &handlers, global_context, nullptr);
  std::fflush(stderr);
  dup2(saved_stderr, STDERR_FILENO);
  close(null);
  close(saved_stderr);
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(unknown_werror_arguments)->Arg(1)->Arg(10)->Arg(100);

} // namespace
