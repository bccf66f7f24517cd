// Regular expressions: compiling, the driver's version check, searches that
// the fastmap speeds up, the backtracking that counted and nested loops
// cause, and ordinary searches over subjects of 1, 10 and 100 MB, whose
// time must grow in step with the subject and whose memory beyond the
// subject must stay within a few bytes per subject byte.
#include "portability/regex.h"
#include "portability/regex-code.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

// Heap bytes in use and their peak, counted by wrapping the C library's
// allocator, so a search's memory is measured from outside the engine.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

int64_t heap_in_use = 0;
int64_t heap_peak = 0;

void *counted(void *block) {
  if (block) {
    heap_in_use += int64_t(malloc_usable_size(block));
    if (heap_in_use > heap_peak)
      heap_peak = heap_in_use;
  }
  return block;
}

} // namespace

extern "C" {
void *malloc(size_t size) {
  return counted(__libc_malloc(size));
}
void *calloc(size_t count, size_t size) {
  return counted(__libc_calloc(count, size));
}
void *realloc(void *block, size_t size) {
  int64_t old = block ? int64_t(malloc_usable_size(block)) : 0;
  void *moved = __libc_realloc(block, size);
  if (moved || size == 0)
    heap_in_use -= old;
  return counted(moved);
}
void *aligned_alloc(size_t alignment, size_t size) {
  return counted(__libc_memalign(alignment, size));
}
void *memalign(size_t alignment, size_t size) {
  return counted(__libc_memalign(alignment, size));
}
int posix_memalign(void **block, size_t alignment, size_t size) {
  *block = counted(__libc_memalign(alignment, size));
  return *block ? 0 : ENOMEM;
}
void free(void *block) {
  if (block)
    heap_in_use -= int64_t(malloc_usable_size(block));
  __libc_free(block);
}
}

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
  const char *patterns[] = {"(a?){30}b", "((a*)*)*b", "(a|aa)*b", "a**********b"};
  regex_program compiled;
  regcomp(&compiled, patterns[state.range(0)], REG_EXTENDED);
  std::string subject(30, 'a');
  for (auto _ : state)
    benchmark::DoNotOptimize(regexec(&compiled, subject.c_str(), 0, nullptr, 0));
  regfree(&compiled);
}
BENCHMARK(backtracking)->DenseRange(0, 3);

// Subjects of `size` bytes.
enum subject_kind {
  a_run,
  text,
  one_then_zeros,
  words,
  words_then_x,
  versions,
  a_run_then_cb,
  random_ab
};

std::string make_subject(subject_kind kind, size_t size) {
  std::string subject;
  subject.reserve(size);
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  switch (kind) {
  case a_run:
    subject.assign(size, 'a');
    break;
  case a_run_then_cb:
    subject.assign(size - 2, 'a');
    subject += "cb";
    break;
  case random_ab:
    for (size_t i = 0; i < size; ++i)
      subject += "ab"[next(2)];
    break;
  case one_then_zeros:
    subject.assign(size, '0');
    subject[0] = '1';
    break;
  case versions:
    subject = "1";
    while (subject.size() + 2 <= size)
      subject += ".2";
    break;
  case text:
  case words:
  case words_then_x:
    // Words of two to nine letters, none of them "q" or "x"; the text
    // breaks its lines now and then.
    while (subject.size() + 11 < size) {
      for (uint32_t n = 2 + next(8); n > 0; --n)
        subject += "abcdefghijklmnoprstuvwyz"[next(24)];
      subject += kind == text && next(10) == 0 ? '\n' : ' ';
    }
    if (kind == words_then_x)
      subject += 'x';
    break;
  }
  return subject;
}

struct long_search {
  const char *pattern;
  int cflags;
  subject_kind subject;
  size_t nmatch;
  int expected;               // regexec's result
  int bytes_per_subject_byte; // the most memory a search may take
};

const long_search long_searches[] = {
    {"a*c", REG_EXTENDED, a_run, 0, REG_NOMATCH, 1},
    {"^.*$", REG_EXTENDED | REG_NOSUB, text, 0, 0, 1},
    {".*q", REG_EXTENDED, text, 0, REG_NOMATCH, 1},
    {"[a-p ]*q", REG_EXTENDED, text, 0, REG_NOMATCH, 1},
    {"[[:alpha:]]+[0-9]", REG_EXTENDED, text, 0, REG_NOMATCH, 1},
    {version_pattern, REG_EXTENDED, one_then_zeros, 4, 0, 1},
    {"([a-z]+ )+x", REG_EXTENDED, words, 0, REG_NOMATCH, 32},
    {"([a-z]+ )+x", REG_EXTENDED, words_then_x, 2, 0, 32},
    {version_pattern, REG_EXTENDED | REG_NOSUB, versions, 0, 0, 32},
};

// Searches of long_searches[range(0)] over range(1) MB. Every size runs the
// same number of timed searches after one untimed search that warms the
// subject and the allocator alike, so the sizes' times compare. The answer
// and the peak memory beyond the subject are checked, the memory reported
// per subject byte.
void long_subject(benchmark::State &state) {
  const long_search &c = long_searches[state.range(0)];
  size_t size = size_t(state.range(1)) * 1000000;
  std::string subject = make_subject(c.subject, size);
  regex_program compiled;
  if (regcomp(&compiled, c.pattern, c.cflags) != 0) {
    state.SkipWithError("the pattern does not compile");
    return;
  }
  regmatch_t match[4];
  int64_t before = heap_in_use;
  heap_peak = heap_in_use;
  int result = regexec(&compiled, subject.c_str(), c.nmatch, match, 0);
  for (auto _ : state) {
    int again = regexec(&compiled, subject.c_str(), c.nmatch, match, 0);
    if (again != result)
      result = REG_BADPAT; // the same search answered differently
  }
  double per_byte = double(heap_peak - before) / double(subject.size());
  regfree(&compiled);
  state.SetLabel(c.pattern);
  state.counters["heap_per_byte"] = per_byte;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(subject.size()));
  if (result != c.expected)
    state.SkipWithError(result == REG_ESPACE ? "memory exhausted" : "wrong answer");
  else if (per_byte > c.bytes_per_subject_byte)
    state.SkipWithError("takes too much memory");
}
BENCHMARK(long_subject)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(long_searches) - 1, 1), {1, 10, 100}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Loops whose every iteration leaves a choice point (the way out, or an
// alternative in the body) over subjects of the sizes given and a tenth of
// them: range(0) picks the case, range(1) is 1 for the tenth. The answer is
// checked, the peak heap beyond the subject reported per subject byte and
// held against the search's budget, 64 MiB and 32 bytes per subject byte.
struct choice_search {
  const char *pattern;
  subject_kind subject;
  size_t size; // every match ends at the subject's end
};

const choice_search choice_searches[] = {
    {"(.)*", a_run, 1800000},
    {"(a)*", a_run, 1800000},
    {"(a|aa)*b", a_run_then_cb, 2 << 20},
    {"(a|b)+", random_ab, 10000000},
    {"([a-z ])*", words, 10000000},
    {"([a-z]| )+", words, 10000000},
    {"(a|b)*(ab|ba|aa|bb)", random_ab, 10000000},
};

void choice_loop(benchmark::State &state) {
  const choice_search &c = choice_searches[state.range(0)];
  size_t size = state.range(1) ? c.size / 10 : c.size;
  std::string subject = make_subject(c.subject, size);
  regex_program compiled;
  if (regcomp(&compiled, c.pattern, REG_EXTENDED) != 0) {
    state.SkipWithError("the pattern does not compile");
    return;
  }
  regmatch_t match[2];
  int64_t before = heap_in_use;
  heap_peak = heap_in_use;
  int result = regexec(&compiled, subject.c_str(), 2, match, 0);
  bool right = result == 0 && match[0].rm_eo == int(subject.size());
  for (auto _ : state) {
    regmatch_t again[2];
    right = right && regexec(&compiled, subject.c_str(), 2, again, 0) == 0 &&
            again[0].rm_so == match[0].rm_so && again[1].rm_so == match[1].rm_so;
  }
  double per_byte = double(heap_peak - before) / double(subject.size());
  regfree(&compiled);
  state.SetLabel(c.pattern);
  state.counters["heap_per_byte"] = per_byte;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(subject.size()));
  double budget = double(size_t(64) << 20) / double(subject.size()) + 32;
  if (!right)
    state.SkipWithError("wrong answer");
  else if (per_byte > budget)
    state.SkipWithError("takes more memory than its budget");
}
BENCHMARK(choice_loop)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(choice_searches) - 1, 1), {1, 0}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A back-reference after a loop over a group, over `n` bytes "a" then
// "xaab": every start before the "x" fails, and its work must serve the
// next start rather than be done again. The answer is the match at n + 1,
// or for the largest subjects the budgets' no.
void back_reference_search(benchmark::State &state) {
  // Groups of every length from every start, and one group read twice or
  // three times.
  const char *patterns[] = {"(a*)*\\1b", "(a*)*\\1\\1b", "((a*)b*)*\\2c", "(a*)\\1b",
                            "(a+)\\1\\1b"};
  const char *pattern = patterns[state.range(0)];
  std::string subject = std::string(size_t(state.range(1)), 'a') + "xaaaab";
  regex_program compiled;
  if (regcomp(&compiled, pattern, REG_EXTENDED) != 0) {
    state.SkipWithError("the pattern does not compile");
    return;
  }
  regmatch_t match[1];
  int result = 0;
  for (auto _ : state)
    result = regexec(&compiled, subject.c_str(), 1, match, 0);
  regfree(&compiled);
  state.SetLabel(pattern);
  state.counters["steps"] = double(regex::code::last_search_steps());
  state.counters["matched"] = result == 0 ? 1 : 0;
}
BENCHMARK(back_reference_search)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {100, 300, 1000, 3000, 6000}})
    ->Unit(benchmark::kMillisecond);

} // namespace
