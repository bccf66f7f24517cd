// Expanding @files whose words name @files again: a file named inside its
// own words (alone, or in a cycle of two) must end in its error after work
// in step with its size, not with its size times the two thousand @-files
// the budget allows; a chain of distinct files nested deep and a tree of
// files named twice at each level must cost what their expanded command
// lines hold. The error ends the process, so each of those runs in a child
// whose peak memory is reported beside its time.
#include "portability/response-files.h"
#include "portability/argv.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A folder of its own for the files of one benchmark.
class scratch {
public:
  scratch() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/wox-bench-XXXXXX";
    if (mkdtemp(pattern.data()))
      dir_ = pattern;
  }
  ~scratch() {
    for (const std::string &name : files_)
      unlink(name.c_str());
    rmdir(dir_.c_str());
  }
  scratch(const scratch &) = delete;
  scratch &operator=(const scratch &) = delete;

  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  void write(const std::string &name, const std::string &text) {
    std::string full = path(name);
    FILE *stream = std::fopen(full.c_str(), "w");
    if (stream) {
      std::fwrite(text.data(), 1, text.size(), stream);
      std::fclose(stream);
    }
    files_.push_back(full);
  }

private:
  std::string dir_;
  std::vector<std::string> files_;
};

std::string words(int64_t count) {
  std::string text;
  for (int64_t i = 0; i < count; ++i)
    text += i % 10 ? "w " : "w\n";
  return text;
}

int expand_once(const std::string &first) {
  std::vector<std::string> list = {"bench", first};
  std::vector<char *> argv;
  for (std::string &word : list)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  int count = 2;
  char **vector = argv.data();
  expand_argument_files(&count, &vector);
  if (vector != argv.data())
    free_argument_vector(vector);
  return count;
}

// Runs the expansion of FIRST in a child, which the error ends; the peak
// memory of the last child is reported.
void expand_in_child(benchmark::State &state, const std::string &first) {
  long peak_kib = 0;
  for (auto _ : state) {
    pid_t child = fork();
    if (child == 0) {
      // The error goes to standard error: once per iteration is noise.
      std::freopen("/dev/null", "w", stderr);
      expand_once(first);
      _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1)
      state.SkipWithError("the expansion did not end in its error");
    peak_kib = usage.ru_maxrss;
  }
  state.counters["child_peak_kib"] = double(peak_kib);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

// "@self" then N words, in the file self.
void SelfIncluding(benchmark::State &state) {
  scratch dir;
  dir.write("self", "@" + dir.path("self") + "\n" + words(state.range(0)));
  expand_in_child(state, "@" + dir.path("self"));
}
BENCHMARK(SelfIncluding)->Arg(3000)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

// a holds N words and "@b"; b holds "@a" and N words.
void CycleOfTwo(benchmark::State &state) {
  scratch dir;
  dir.write("a", words(state.range(0)) + "@" + dir.path("b") + "\n");
  dir.write("b", "@" + dir.path("a") + "\n" + words(state.range(0)));
  expand_in_child(state, "@" + dir.path("a"));
}
BENCHMARK(CycleOfTwo)->Arg(3000)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

// Depth D files, each naming the next first and then holding 1000 words:
// the expanded line grows with D, and so must the work, not with D².
void DeepChain(benchmark::State &state) {
  scratch dir;
  const int64_t depth = state.range(0);
  for (int64_t i = 0; i < depth; ++i) {
    std::string next = i + 1 < depth ? "@" + dir.path("f" + std::to_string(i + 1)) + "\n" : "";
    dir.write("f" + std::to_string(i), next + words(1000));
  }
  int count = 0;
  for (auto _ : state)
    count = expand_once("@" + dir.path("f0"));
  state.counters["words"] = double(count);
}
BENCHMARK(DeepChain)->Arg(100)->Arg(500)->Arg(1900)->Unit(benchmark::kMillisecond);

// Nine levels, each naming the level below twice, above a file of 100
// words: 512 copies of it, as asked for, from 1023 @-files.
void TreeOfTwins(benchmark::State &state) {
  scratch dir;
  dir.write("level0", words(100));
  for (int level = 1; level <= 9; ++level) {
    std::string below = "@" + dir.path("level" + std::to_string(level - 1)) + "\n";
    dir.write("level" + std::to_string(level), below + below);
  }
  int count = 0;
  for (auto _ : state)
    count = expand_once("@" + dir.path("level9"));
  state.counters["words"] = double(count);
}
BENCHMARK(TreeOfTwins)->Unit(benchmark::kMillisecond);

} // namespace
