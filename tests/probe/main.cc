// wox-probe: runs library functions of wox from the command line so tests can
// drive them as a black box. The subcommands: docs/probe.md.
#include "probe.h"

#include "portability/alloc-or-die.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace probe {
namespace {

std::vector<command> &registry() {
  static std::vector<command> commands;
  return commands;
}

const command *find_command(std::string_view name) {
  for (const command &cmd : registry())
    if (cmd.name == name)
      return &cmd;
  return nullptr;
}

void print_commands(FILE *out) {
  std::vector<command> sorted = registry();
  std::sort(sorted.begin(), sorted.end(),
            [](const command &a, const command &b) { return a.name < b.name; });
  for (const command &cmd : sorted)
    std::fprintf(out, "  wox-probe %.*s %.*s\n", int(cmd.name.size()), cmd.name.data(),
                 int(cmd.usage.size()), cmd.usage.data());
}

extern "C" void note_broken_pipe(int) {}

// A write to a closed pipe fails (EPIPE) rather than ending the probe, so
// that the status tells the output was lost, as for a full disk. A handler
// that does nothing rather than an ignored signal: programs the probe
// starts get the default back when they are executed, where an ignored
// signal would stay ignored in them.
void survive_broken_pipes() {
  struct sigaction action = {};
  action.sa_handler = note_broken_pipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}

// STATUS, or 2 with a message when standard output lost some of what was
// written to it (a full disk, a closed pipe): a result nobody received is
// no success. What is still buffered is written here, before the exit.
int status_after_output(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "wox-probe: cannot write to standard output\n");
    return 2;
  }
  return status;
}

} // namespace

bool add_command(const command &cmd) {
  registry().push_back(cmd);
  return true;
}

int usage_error(std::string_view name) {
  const command *cmd = find_command(name);
  std::fprintf(stderr, "wox-probe: usage: wox-probe %.*s %.*s\n", int(name.size()), name.data(),
               cmd ? int(cmd->usage.size()) : 0, cmd ? cmd->usage.data() : "");
  return 2;
}

} // namespace probe

// Not a tail call into the subcommand: backtraces taken inside it must
// still find main below it.
[[clang::disable_tail_calls]] int main(int argc, char **argv) {
  set_message_program_name("wox-probe");
  if (argc < 2) {
    std::fprintf(stderr, "wox-probe: usage: wox-probe COMMAND ARG...\ncommands:\n");
    probe::print_commands(stderr);
    return 2;
  }
  const probe::command *cmd = probe::find_command(argv[1]);
  if (!cmd) {
    std::fprintf(stderr, "wox-probe: unknown command '%s'\n", argv[1]);
    return 2;
  }
  probe::survive_broken_pipes();
  return probe::status_after_output(cmd->run(std::span<char *const>(argv + 2, size_t(argc - 2))));
}
