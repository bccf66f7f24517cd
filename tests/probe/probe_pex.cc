// Subcommands for the process pipelines.
#include "probe.h"

#include "portability/pex.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Prints "status N" for an exit and "signal N" for a killed child.
void print_status(FILE *out, int status) {
  if (WIFSIGNALED(status))
    std::fprintf(out, "signal %d\n", WTERMSIG(status));
  else
    std::fprintf(out, "status %d\n", WEXITSTATUS(status));
}

// The blank-separated words of `command`, as an argument vector whose
// strings live in `words`.
std::vector<char *> split_words(const char *command, std::vector<std::string> &words) {
  words.clear();
  for (const char *p = command; *p;) {
    size_t blanks = std::strspn(p, " \t");
    p += blanks;
    size_t length = std::strcspn(p, " \t");
    if (length)
      words.emplace_back(p, length);
    p += length;
  }
  std::vector<char *> vector;
  for (std::string &word : words)
    vector.push_back(word.data());
  vector.push_back(nullptr);
  return vector;
}

} // namespace

// Runs one program along PATH and prints how it ended.
PROBE_COMMAND(run, "PROGRAM ARG...") {
  if (args.empty())
    return probe::usage_error("run");
  std::vector<char *> argv(args.begin(), args.end());
  argv.push_back(nullptr);
  int status = 0, err = 0;
  const char *errmsg = pex_run_one_program(PEX_FINAL_STAGE | PEX_PATH_LOOKUP, argv[0], argv.data(),
                                           "wox-probe", nullptr, nullptr, &status, &err);
  if (errmsg) {
    std::printf("error %s %d\n", errmsg, err);
    return 1;
  }
  print_status(stdout, status);
  return 0;
}

// Runs the commands as one piped pipeline whose final output is ours, then
// prints one status line per stage on standard error (or, when a stage
// cannot be started, the error, after which the started stages are ended).
PROBE_COMMAND(pipe, "'CMD1 ARGS' 'CMD2 ARGS' ...") {
  if (args.empty())
    return probe::usage_error("pipe");
  std::fflush(stdout);
  pex_pipeline *pex = pex_create(PEX_PIPED, "wox-probe", nullptr);
  int result = 0;
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    std::vector<char *> argv = split_words(args[i], words);
    if (!argv[0]) {
      std::fprintf(stderr, "error empty command\n");
      result = 1;
      break;
    }
    int flags = PEX_PATH_LOOKUP | (i + 1 == args.size() ? PEX_FINAL_STAGE : 0);
    int err = 0;
    if (const char *errmsg =
            pex_add_stage(pex, flags, argv[0], argv.data(), nullptr, nullptr, &err)) {
      std::fprintf(stderr, "error %s %d\n", errmsg, err);
      result = 1;
      break;
    }
  }
  // After a failure the started stages may be blocked on a pipe nobody will
  // read: destroying the pipeline ends them instead.
  if (result) {
    pex_destroy(pex);
    return result;
  }
  std::vector<int> statuses(pex->count);
  if (!pex_get_status(pex, pex->count, statuses.data())) {
    std::perror("wox-probe: pex_get_status");
    result = 1;
  }
  for (int status : statuses)
    print_status(stderr, status);
  pex_destroy(pex);
  return result;
}
