// Processor time of benchmarks and of the peer programs they are timed
// beside: user and system time apart, in milliseconds per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char **environ;

namespace bench_times {

inline double seconds(const timeval &t) {
  return double(t.tv_sec) + 1e-6 * double(t.tv_usec);
}

// The processor time the benchmark's loop (or one iteration) took from the
// construction to report(), which also returns it in seconds.
class processor_time {
public:
  processor_time() { getrusage(RUSAGE_SELF, &start_); }
  double report(benchmark::State &state) const {
    rusage end{};
    getrusage(RUSAGE_SELF, &end);
    const double user = seconds(end.ru_utime) - seconds(start_.ru_utime);
    const double system = seconds(end.ru_stime) - seconds(start_.ru_stime);
    add(state, user, system);
    return user + system;
  }
  // Adds to the totals, which are shown per iteration. (A counter's +=
  // goes through double and would drop the averaging.)
  static void add(benchmark::State &state, double user, double system) {
    add_milliseconds(state.counters["user_ms"], user);
    add_milliseconds(state.counters["sys_ms"], system);
  }

private:
  static void add_milliseconds(benchmark::Counter &counter, double seconds) {
    counter = benchmark::Counter(counter.value + 1e3 * seconds, benchmark::Counter::kAvgIterations);
  }

  rusage start_{};
};

// Runs ARGS (looked up in PATH) once per iteration with its output to
// /dev/null, counting the whole process's user and system time as the
// iteration's time. False when a run could not be started or failed.
inline bool time_peer(benchmark::State &state, std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (std::string &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  bool ok = true;
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    ok &= posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
          wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    state.SetIterationTime(seconds(usage.ru_utime) + seconds(usage.ru_stime));
    processor_time::add(state, seconds(usage.ru_utime), seconds(usage.ru_stime));
  }
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

} // namespace bench_times
