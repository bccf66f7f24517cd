// Regular expressions: compiling, the driver's version check, searches that
// the fastmap speeds up, and the backtracking that counted and nested loops
// cause.
#include "portability/regex.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace regex;

const char version_pattern[] = "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$";

void compile(benchmark::State &state) {
  const char *patterns[] = {version_pattern, "a{1,32767}", "[[:alpha:]_][[:alnum:]_]*",
                            "(ab|cd|ef)*g\\1"};
  const char *pattern = patterns[state.range(0)];
  for (auto _ : state) {
    regex_program compiled;
    benchmark::DoNotOptimize(regcomp(&compiled, pattern, REG_EXTENDED));
    regfree(&compiled);
  }
}
BENCHMARK(compile)->DenseRange(0, 3);

void version_check(benchmark::State &state) {
  regex_program compiled;
  regcomp(&compiled, version_pattern, REG_EXTENDED | REG_NOSUB);
  for (auto _ : state) {
    benchmark::DoNotOptimize(regexec(&compiled, "14.2.1", 0, nullptr, 0));
    benchmark::DoNotOptimize(regexec(&compiled, "14.02", 0, nullptr, 0));
  }
  regfree(&compiled);
}
BENCHMARK(version_check);

// A search through a long subject with subexpression offsets.
void search(benchmark::State &state) {
  std::string subject(size_t(state.range(0)), 'x');
  subject += "key=value;";
  regex_program compiled;
  regcomp(&compiled, "([a-z]+)=([a-z]*);", REG_EXTENDED);
  regmatch_t match[3];
  for (auto _ : state)
    benchmark::DoNotOptimize(regexec(&compiled, subject.c_str(), 3, match, 0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(subject.size()));
  regfree(&compiled);
}
BENCHMARK(search)->Arg(100)->Arg(10000);

// Patterns whose plain backtracking would take exponential time.
void backtracking(benchmark::State &state) {
  const char *patterns[] = {"(a?){30}b", "((a*)*)*b", "(a|aa)*b"};
  regex_program compiled;
  regcomp(&compiled, patterns[state.range(0)], REG_EXTENDED);
  std::string subject(30, 'a');
  for (auto _ : state)
    benchmark::DoNotOptimize(regexec(&compiled, subject.c_str(), 0, nullptr, 0));
  regfree(&compiled);
}
BENCHMARK(backtracking)->DenseRange(0, 2);

} // namespace
